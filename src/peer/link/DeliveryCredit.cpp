#include "peer/link/DeliveryCredit.h"

namespace quillfern::peer {

DeliveryCredit::DeliveryCredit(int limit)
    : m_limit(limit)
{
}

bool DeliveryCredit::tryAcquire()
{
    // Only this thread adds, so a count seen below the limit stays below it.
    if (m_inFlight.load() < m_limit) {
        m_inFlight.fetch_add(1);
        return true;
    }
    m_linkWaiting.store(true);
    // The GUI thread may have handled everything between the load and the
    // store without seeing the flag; whoever clears the flag owns the resume.
    if (m_inFlight.load() < m_limit && m_linkWaiting.exchange(false)) {
        m_inFlight.fetch_add(1);
        return true;
    }
    return false;
}

bool DeliveryCredit::release()
{
    const int left = m_inFlight.fetch_sub(1) - 1;
    return left <= m_limit / 2 && m_linkWaiting.load() && m_linkWaiting.exchange(false);
}

} // namespace quillfern::peer
