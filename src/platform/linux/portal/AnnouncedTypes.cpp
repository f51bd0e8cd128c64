#include "platform/linux/portal/AnnouncedTypes.h"

#include <QDBusArgument>

namespace quillfern::platform::portal {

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

} // namespace quillfern::platform::portal
