#pragma once

#include "control/Clock.h"
#include "control/ResponseSender.h"
#include "control/SessionPower.h"

#include <QString>

#include <array>
#include <chrono>
#include <functional>
#include <optional>

namespace quillfern::control {

// Power actions asked by a phone. The ones that end the user's work take two
// messages: the first is answered with a confirmation that the phone sends
// back once its user agreed, so that no single message, a stray or a
// replayed one, suspends or powers off the computer.
class PowerCommands {
public:
    // How long a phone's user has to confirm.
    static constexpr std::chrono::seconds confirmationLifetime{60};
    // Makes the confirmations; random outside tests.
    using ConfirmationSource = std::function<QString()>;

    PowerCommands(SessionPower &power, ResponseSender &responses, const Clock &clock,
                  ConfirmationSource confirmations = randomConfirmation);

    // Answers with the actions on offer.
    void answerOfferedActions();
    // `confirmation` is what the phone sent back, or nothing on its first ask.
    void request(PowerAction action, const std::optional<QString> &confirmation);

    static QString randomConfirmation();

private:
    struct Pending {
        QString confirmation;
        Clock::TimePoint issued;
    };

    bool takeConfirmation(PowerAction action, const QString &confirmation);
    void perform(PowerAction action);
    void reply(PowerAction action, bool success, std::optional<QString> reason,
               std::optional<QString> confirmation = std::nullopt);

    SessionPower &m_power;
    ResponseSender &m_responses;
    const Clock &m_clock;
    ConfirmationSource m_confirmations;
    // At most one confirmation waits per action: a second ask replaces it.
    std::array<std::optional<Pending>, allPowerActions.size()> m_pending;
};

} // namespace quillfern::control
