#pragma once

#include <QStringList>
#include <QVariant>

namespace quillfern::platform::portal {

// The types that a SelectionOwnerChanged announces. The portal documents
// them as an array, and GNOME's sends them as a structure that holds one,
// (as).
QStringList announcedTypes(const QVariant &mimeTypes);

} // namespace quillfern::platform::portal
