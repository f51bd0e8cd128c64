#include "protocol/HiddenCharacters.h"

#include <QChar>
#include <QList>

#include <algorithm>

namespace quillfern::protocol {

bool isHiddenCharacter(char32_t codePoint)
{
    switch (QChar::category(codePoint)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

bool holdsHiddenCharacter(const QString &text)
{
    const QList<uint> codePoints = text.toUcs4();
    return std::any_of(codePoints.begin(), codePoints.end(),
                       [](uint codePoint) { return isHiddenCharacter(static_cast<char32_t>(codePoint)); });
}

} // namespace quillfern::protocol
