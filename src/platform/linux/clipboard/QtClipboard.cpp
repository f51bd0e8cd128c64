#include "platform/linux/clipboard/QtClipboard.h"

#include <QClipboard>
#include <QMimeData>

#include <algorithm>

namespace quillfern::platform::clipboard {

namespace {

// Programs offer text under the bare type or with a charset parameter, and
// some offer only the latter.
bool isPlainText(const QString &format)
{
    return format == QLatin1String("text/plain") || format.startsWith(QLatin1String("text/plain;"));
}

} // namespace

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
    const QStringList formats = data->formats();
    return std::any_of(formats.cbegin(), formats.cend(), isPlainText);
}

} // namespace quillfern::platform::clipboard
