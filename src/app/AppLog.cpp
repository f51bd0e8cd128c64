#include "app/AppLog.h"

namespace quillfern::app {

Q_LOGGING_CATEGORY(appLog, "quillfern")

} // namespace quillfern::app
