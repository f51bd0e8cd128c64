// Any bytes a phone sends: reading never crashes, and whatever reads as an
// event writes back to bytes that read as the same event.
#include "protocol/InputEvent.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace quillfern::protocol;
    const std::optional<InputEvent> event =
        readInputEvent(QByteArrayView(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    if (!event) {
        return 0;
    }
    // Numbers beyond the double range read as infinite and have no JSON form.
    const std::optional<QByteArray> written = writeInputEvent(*event);
    if (!written) {
        return 0;
    }
    const std::optional<InputEvent> again = readInputEvent(*written);
    if (!again || !(*again == *event)) {
        std::abort();
    }
    return 0;
}
