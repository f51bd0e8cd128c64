#pragma once

#include <QDBusMessage>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillfern::platform::portal {

// What a SelectionOwnerChanged signal of the portal's clipboard says.
struct OwnerChange {
    // The remote-desktop session it was sent for.
    QString sessionPath;
    // Whether that session put what the clipboard now holds there itself.
    bool bySession = false;
    QStringList types;
};

// Nothing when `message` is not such a signal.
std::optional<OwnerChange> readOwnerChange(const QDBusMessage &message);

} // namespace quillfern::platform::portal
