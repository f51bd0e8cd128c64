#include "control/PowerCommands.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <utility>

namespace quillfern::control {

using protocol::PeerResponse;

namespace {

constexpr std::size_t confirmationBytes = 16;

QString reasonFor(SessionPower::Outcome outcome)
{
    switch (outcome) {
    case SessionPower::Outcome::accepted:
        break;
    case SessionPower::Outcome::notOffered:
        return QStringLiteral("notOffered");
    case SessionPower::Outcome::refused:
        return QStringLiteral("refused");
    }
    return {};
}

// Compares in time that does not depend on where the two differ.
bool sameText(const QString &left, const QString &right)
{
    const QByteArray a = left.toUtf8();
    const QByteArray b = right.toUtf8();
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

} // namespace

QString powerActionName(PowerAction action)
{
    switch (action) {
    case PowerAction::lockScreen:
        return QStringLiteral("lockScreen");
    case PowerAction::suspend:
        return QStringLiteral("suspend");
    case PowerAction::restart:
        return QStringLiteral("restart");
    case PowerAction::powerOff:
        return QStringLiteral("powerOff");
    case PowerAction::logOut:
        return QStringLiteral("logOut");
    }
    return {};
}

PowerCommands::PowerCommands(SessionPower &power, ResponseSender &responses, const Clock &clock,
                             ConfirmationSource confirmations)
    : m_power(power)
    , m_responses(responses)
    , m_clock(clock)
    , m_confirmations(std::move(confirmations))
{
}

QString PowerCommands::randomConfirmation()
{
    std::array<quint32, confirmationBytes / sizeof(quint32)> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char *>(words.data()), static_cast<qsizetype>(confirmationBytes));
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

void PowerCommands::answerOfferedActions()
{
    m_power.findOfferedActions([&responses = m_responses](const std::vector<PowerAction> &actions) {
        PeerResponse response;
        response.action = QStringLiteral("powerActions");
        response.success = true;
        response.offered = QStringList();
        for (PowerAction action : actions) {
            response.offered->append(powerActionName(action));
        }
        responses.sendResponse(response);
    });
}

void PowerCommands::request(PowerAction action, const std::optional<QString> &confirmation)
{
    if (!needsConfirmation(action)) {
        perform(action);
        return;
    }
    if (!confirmation) {
        const QString issued = m_confirmations();
        m_pending[static_cast<std::size_t>(action)] = Pending{issued, m_clock.now()};
        reply(action, false, QStringLiteral("needsConfirmation"), issued);
        return;
    }
    if (!takeConfirmation(action, *confirmation)) {
        reply(action, false, QStringLiteral("unconfirmed"));
        return;
    }
    perform(action);
}

// A confirmation counts once, for the action it was issued for, within its
// lifetime; a wrong one is used up too, so it cannot be guessed at.
bool PowerCommands::takeConfirmation(PowerAction action, const QString &confirmation)
{
    std::optional<Pending> pending = std::exchange(m_pending[static_cast<std::size_t>(action)], std::nullopt);
    return pending && m_clock.now() - pending->issued <= confirmationLifetime
           && sameText(pending->confirmation, confirmation);
}

void PowerCommands::perform(PowerAction action)
{
    m_power.perform(action, [this, action](SessionPower::Outcome outcome) {
        const bool accepted = outcome == SessionPower::Outcome::accepted;
        reply(action, accepted, accepted ? std::nullopt : std::optional(reasonFor(outcome)));
    });
}

void PowerCommands::reply(PowerAction action, bool success, std::optional<QString> reason,
                          std::optional<QString> confirmation)
{
    PeerResponse response;
    response.action = powerActionName(action);
    response.success = success;
    response.reason = std::move(reason);
    response.confirmation = std::move(confirmation);
    m_responses.sendResponse(response);
}

} // namespace quillfern::control
