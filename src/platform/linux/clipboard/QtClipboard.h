#pragma once

#include "control/Clipboard.h"

#include <QMetaObject>

class QClipboard;

namespace quillfern::platform::clipboard {

// The desktop clipboard as the toolkit sees it; GUI thread only. Changes are
// counted as the toolkit announces them, so a change by any program counts,
// this one's included.
class QtClipboard : public control::Clipboard {
public:
    explicit QtClipboard(QClipboard &clipboard);
    ~QtClipboard() override;

    QtClipboard(const QtClipboard &) = delete;
    QtClipboard &operator=(const QtClipboard &) = delete;

    std::int64_t changeCount() override;
    bool hasText() override;

private:
    QClipboard &m_clipboard;
    std::int64_t m_changes = 0;
    QMetaObject::Connection m_watch;
};

} // namespace quillfern::platform::clipboard
