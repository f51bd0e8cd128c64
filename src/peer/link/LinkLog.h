#pragma once

#include <QLoggingCategory>

namespace quillfern::peer {

Q_DECLARE_LOGGING_CATEGORY(linkLog)

} // namespace quillfern::peer
