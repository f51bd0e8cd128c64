#include "platform/linux/clipboard/QtClipboard.h"

#include "platform/linux/clipboard/PlainTextFormat.h"

#include <QClipboard>
#include <QMimeData>

namespace quillfern::platform::clipboard {

QtClipboard::QtClipboard(QClipboard &clipboard)
    : m_clipboard(clipboard)
    , m_watch(QObject::connect(&clipboard, &QClipboard::dataChanged, [this] { ++m_changes; }))
{
}

QtClipboard::~QtClipboard()
{
    QObject::disconnect(m_watch);
}

std::int64_t QtClipboard::changeCount()
{
    return m_changes;
}

bool QtClipboard::hasText()
{
    // Asking the owner for its formats is a round trip that the toolkit makes
    // without running a nested event loop.
    const QMimeData *data = m_clipboard.mimeData(QClipboard::Clipboard);
    if (data == nullptr) {
        return false;
    }
    return offersPlainText(data->formats());
}

} // namespace quillfern::platform::clipboard
