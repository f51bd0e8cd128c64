// Any request head a client on the network sends before it is approved.
#include "peer/link/HttpRequestHead.h"
#include "peer/link/LocalNames.h"
#include "peer/link/RequestRoute.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView head(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    if (const auto parsed = quillfern::peer::parseRequestHead(head)) {
        parsed->fieldValue("host");
    }
    // Fixed names, so that a Host the fuzzer finds reaches the routing
    // behind the host check as well.
    static const quillfern::peer::LocalNames names{{QHostAddress(QStringLiteral("192.0.2.7"))}, QStringLiteral("desk")};
    quillfern::peer::routeRequest(head, names);
    return 0;
}
