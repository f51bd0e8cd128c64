#pragma once

#include <QLoggingCategory>

namespace quillfern::app {

// What the application tells the user who started it from a terminal: each
// line reads "quillfern: …", and QT_LOGGING_RULES governs it as every other
// category of the program's.
Q_DECLARE_LOGGING_CATEGORY(appLog)

} // namespace quillfern::app
