#pragma once

#include "control/EventServices.h"
#include "control/PresenterPointer.h"

namespace quillfern::platform::presenter {

// The presenter's dot where the compositor lets no program draw above
// full-screen windows (GNOME's mutter has no layer shell): the desktop's own
// pointer goes where the dot would be, so that the audience follows that.
// Nothing is drawn, and nothing is left to take away.
class PointerPresenterDot final : public control::PresenterPointer {
public:
    // `events` must outlive it.
    explicit PointerPresenterDot(control::EventServices &events);

    void showAt(control::Point where) override;
    void hide() override {}

private:
    control::EventServices &m_events;
};

} // namespace quillfern::platform::presenter
