#include "platform/linux/portal/OwnerChange.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QVariantMap>

namespace quillfern::platform::portal {

namespace {

// The portal documents the types as an array, and GNOME's sends them as a
// structure that holds one, (as).
QStringList announcedTypes(const QVariant &mimeTypes)
{
    if (mimeTypes.metaType() != QMetaType::fromType<QDBusArgument>()) {
        return mimeTypes.toStringList();
    }
    const QDBusArgument argument = mimeTypes.value<QDBusArgument>();
    QStringList types;
    if (argument.currentSignature() == QLatin1String("as")) {
        argument >> types;
    } else if (argument.currentSignature() == QLatin1String("(as)")) {
        argument.beginStructure();
        argument >> types;
        argument.endStructure();
    }
    return types;
}

} // namespace

std::optional<OwnerChange> readOwnerChange(const QDBusMessage &message)
{
    const QVariantList arguments = message.arguments();
    if (arguments.size() != 2) {
        return std::nullopt;
    }
    const QVariantMap options = qdbus_cast<QVariantMap>(arguments.at(1).value<QDBusArgument>());
    return OwnerChange{arguments.at(0).value<QDBusObjectPath>().path(),
                       options.value(QStringLiteral("session_is_owner")).toBool(),
                       announcedTypes(options.value(QStringLiteral("mime_types")))};
}

} // namespace quillfern::platform::portal
