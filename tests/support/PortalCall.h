#pragma once

#include <QDBusObjectPath>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace quillfern::testing {

// One method call that the stand-in portal received.
struct PortalCall {
    QString interface;
    QString member;
    QDBusObjectPath path;
    // As QtDBus demarshalled them, with containers turned into plain
    // QVariantMap and QVariantList values.
    QVariantList arguments;
    // The D-Bus error answered; empty when the call was accepted.
    QString error;
};

// One compact line per call, such as "NotifyPointerAxis {finish:true} 0 -40"
// or "NotifyPointerMotion 1.5 -2 -> Failed": session handles and empty
// options are left out, so that tests compare whole sequences.
QString describe(const PortalCall &call);
QStringList describe(const QList<PortalCall> &calls);

} // namespace quillfern::testing
