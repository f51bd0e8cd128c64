#include "platform/linux/portal/InputCall.h"

#include "platform/linux/portal/PortalNames.h"

#include <QDBusObjectPath>
#include <QVariantMap>

#include <array>

namespace quillfern::platform::portal {

namespace {

struct MethodShape {
    const char *name;
    // Whether the two values travel as a code (i) and a state (u) rather
    // than as two doubles.
    bool codeAndState;
    bool finishes;
};

// In the order of InputCall::Method.
constexpr std::array<MethodShape, 5> methodShapes{{
    {"NotifyPointerMotion", false, false},
    {"NotifyPointerButton", true, false},
    {"NotifyPointerAxis", false, false},
    {"NotifyPointerAxis", false, true},
    {"NotifyKeyboardKeycode", true, false},
}};

} // namespace

QDBusMessage InputCall::message(const QString &sessionPath) const
{
    const MethodShape &shape = methodShapes.at(static_cast<std::size_t>(method));
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(names::service), QString::fromLatin1(names::objectPath),
                                       QString::fromLatin1(names::remoteDesktop), QString::fromLatin1(shape.name));
    QVariantMap options;
    if (shape.finishes) {
        options.insert(QStringLiteral("finish"), true);
    }
    QVariantList arguments{QVariant::fromValue(QDBusObjectPath(sessionPath)), options};
    if (shape.codeAndState) {
        arguments << static_cast<qint32>(first) << static_cast<quint32>(second);
    } else {
        arguments << first << second;
    }
    call.setArguments(arguments);
    return call;
}

std::optional<InputCall::KeyChange> InputCall::keyChange() const
{
    if (!methodShapes.at(static_cast<std::size_t>(method)).codeAndState) {
        return std::nullopt;
    }
    return KeyChange{static_cast<std::uint16_t>(first), second != 0};
}

} // namespace quillfern::platform::portal
