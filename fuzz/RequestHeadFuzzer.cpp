// Any request head a client on the network sends before it is approved.
#include "peer/link/HttpRequestHead.h"
#include "peer/link/RequestRoute.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView head(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    if (const auto parsed = quillfern::peer::parseRequestHead(head)) {
        parsed->fieldValue("host");
    }
    quillfern::peer::routeRequest(head);
    return 0;
}
