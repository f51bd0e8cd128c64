#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quillfern::control {

// What a phone may ask of the session and the machine it runs on.
enum class PowerAction : std::uint8_t { lockScreen, suspend, restart, powerOff, logOut };

inline constexpr std::array<PowerAction, 5> allPowerActions = {
    PowerAction::lockScreen, PowerAction::suspend, PowerAction::restart, PowerAction::powerOff, PowerAction::logOut};

// The wire name of the action, which is also the name of its message.
QString powerActionName(PowerAction action);

// Locking the screen loses nothing; every other action ends what the user
// was doing, so a phone confirms it first.
constexpr bool needsConfirmation(PowerAction action)
{
    return action != PowerAction::lockScreen;
}

// The desktop's session and power management. Answers come later, on the
// GUI thread, and may never come once the desktop is gone.
class SessionPower {
public:
    enum class Outcome { accepted, notOffered, refused };
    using Offered = std::function<void(std::vector<PowerAction>)>;
    using Done = std::function<void(Outcome)>;

    virtual ~SessionPower() = default;
    // The actions this session and machine offer now.
    virtual void findOfferedActions(Offered offered) = 0;
    virtual void perform(PowerAction action, Done done) = 0;
};

} // namespace quillfern::control
