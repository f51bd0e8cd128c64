#pragma once

#include <QLoggingCategory>

namespace quillfern::peer {

Q_DECLARE_LOGGING_CATEGORY(trustLog)

} // namespace quillfern::peer
