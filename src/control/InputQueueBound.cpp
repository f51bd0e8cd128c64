#include "control/InputQueueBound.h"

namespace quillfern::control {

bool InputQueueBound::admits(std::size_t queued, std::size_t amount)
{
    if (m_overloaded) {
        return false;
    }
    if (queued <= m_limit && amount <= m_limit - queued) {
        return true;
    }
    // Input larger than the whole limit is refused on its own: with nothing
    // waiting, there is nothing it would overload.
    m_overloaded = queued > 0;
    return false;
}

} // namespace quillfern::control
