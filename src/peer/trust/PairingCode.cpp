#include "peer/trust/PairingCode.h"

#include "peer/trust/SecretText.h"

namespace quillfern::peer {

namespace {

constexpr int secretBytes = 32;
constexpr qsizetype maxAddressesRemembered = 256;

} // namespace

PairingCode::PairingCode(const control::Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
    // The timer only keeps the code on screen current; whether a secret is
    // still good is decided by the clock alone.
    m_renewal.setSingleShot(true);
    connect(&m_renewal, &QTimer::timeout, this, &PairingCode::renew);
}

void PairingCode::show()
{
    if (m_secret.isEmpty())
        renew();
}

void PairingCode::hide()
{
    m_renewal.stop();
    if (m_secret.isEmpty())
        return;
    m_secret.clear();
    emit secretChanged();
}

bool PairingCode::redeem(const QString &presented, const QString &address)
{
    if (presented.isEmpty() || tooManyFailures(address))
        return false;
    const bool good =
        !m_secret.isEmpty() && m_clock.now() < m_expiry && equalInConstantTime(presented.toLatin1(), m_secret);
    if (!good) {
        m_failures[address].push_back(m_clock.now());
        return false;
    }
    renew();
    return true;
}

void PairingCode::renew()
{
    m_secret = randomSecretText(secretBytes);
    m_expiry = m_clock.now() + lifetime;
    m_renewal.start(lifetime);
    emit secretChanged();
}

bool PairingCode::tooManyFailures(const QString &address)
{
    // Addresses that stopped guessing are forgotten once there are many, so
    // a guesser that keeps changing its address cannot grow the book.
    if (m_failures.size() > maxAddressesRemembered)
        forgetPastFailures();
    const auto found = m_failures.find(address);
    if (found == m_failures.end())
        return false;
    auto &times = *found;
    const auto windowStart = m_clock.now() - failureWindow;
    while (!times.empty() && times.front() <= windowStart)
        times.pop_front();
    if (times.empty()) {
        m_failures.erase(found);
        return false;
    }
    return times.size() >= maxFailuresPerAddress;
}

void PairingCode::forgetPastFailures()
{
    const auto windowStart = m_clock.now() - failureWindow;
    m_failures.removeIf([windowStart](const auto &entry) { return entry.value().back() <= windowStart; });
}

} // namespace quillfern::peer
