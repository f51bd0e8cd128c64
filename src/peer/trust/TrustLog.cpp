#include "peer/trust/TrustLog.h"

namespace quillfern::peer {

Q_LOGGING_CATEGORY(trustLog, "quillfern.trust")

} // namespace quillfern::peer
