#include "peer/link/LinkLog.h"

namespace quillfern::peer {

Q_LOGGING_CATEGORY(linkLog, "quillfern.link")

} // namespace quillfern::peer
