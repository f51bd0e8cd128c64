#include "peer/link/DisplayName.h"

#include "protocol/HiddenCharacters.h"

#include <QList>
#include <QTextBoundaryFinder>

namespace quillfern::peer {

namespace {

QString withoutHiddenCharacters(const QString &text)
{
    QString visible;
    visible.reserve(text.size());
    for (const uint codePoint : text.toUcs4()) {
        if (protocol::isHiddenCharacter(static_cast<char32_t>(codePoint)))
            continue;
        if (QChar::requiresSurrogates(codePoint)) {
            visible += QChar(QChar::highSurrogate(codePoint));
            visible += QChar(QChar::lowSurrogate(codePoint));
        } else {
            visible += QChar(static_cast<char16_t>(codePoint));
        }
    }
    return visible;
}

// Cuts between graphemes so that a base letter never loses its accent and a
// flag never loses half of its pair.
QString cutToUtf8Bytes(const QString &text, qsizetype maxBytes)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype kept = 0;
    qsizetype keptBytes = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end != -1; end = graphemes.toNextBoundary()) {
        const qsizetype bytes = QStringView(text).sliced(kept, end - kept).toUtf8().size();
        if (keptBytes + bytes > maxBytes)
            break;
        keptBytes += bytes;
        kept = end;
    }
    return text.left(kept);
}

} // namespace

QString cleanDisplayName(QByteArrayView utf8)
{
    const QString visible = withoutHiddenCharacters(QString::fromUtf8(utf8)).trimmed();
    const QString name = cutToUtf8Bytes(visible, maxDisplayNameBytes).trimmed();
    return name.isEmpty() ? unnamedDevice.toString() : name;
}

} // namespace quillfern::peer
