#pragma once

#include "MemoryTileStore.h"

#include "control/Clipboard.h"
#include "control/Clock.h"
#include "control/CommandDispatcher.h"
#include "control/EventServices.h"
#include "control/KeyboardLayout.h"
#include "control/LinkOpener.h"
#include "control/MediaPlayers.h"
#include "control/PhoneVersionCheck.h"
#include "control/PointerLocation.h"
#include "control/PresenterPointer.h"
#include "control/ResponseSender.h"
#include "control/SessionPower.h"
#include "control/SystemServices.h"

#include <cstddef>

namespace quillfern::control::testing {

// Every service the dispatcher needs, accepting everything and keeping
// nothing but a count, so that what is measured or watched is the dispatcher
// alone.
class NullControlServices : public EventServices,
                            public PointerLocation,
                            public KeyboardLayout,
                            public OutputVolume,
                            public DisplayBrightness,
                            public DisplayPower,
                            public Clipboard,
                            public PhoneVersionCheck,
                            public ResponseSender,
                            public SessionPower,
                            public LinkOpener,
                            public PresenterPointer {
public:
    using EventServices::isOverloaded;
    using EventServices::post;
    bool post(const SynthesizedEvent &, PhoneId) override
    {
        ++postedCount;
        return true;
    }
    void endPhone(PhoneId) override {}
    void releaseAll() override {}
    bool isOverloaded(PhoneId) const override { return false; }
    Point cursorLocation() override { return location; }
    QString textForKey(std::uint16_t) override { return {}; }
    void setOutputVolume(float) override {}
    float outputVolume() override { return 0.5f; }
    void setDisplayBrightness(float) override {}
    float displayBrightness() override { return 0.5f; }
    void toggleDisplaySleep() override {}
    std::int64_t changeCount() override { return 0; }
    bool hasText() override { return false; }
    void checkPhoneVersion(const QString &) override {}
    void showAt(Point) override {}
    void hide() override {}
    void sendResponse(const protocol::PeerResponse &) override {}
    void findOfferedActions(Offered) override {}
    void perform(PowerAction, Done) override {}
    bool openLink(const QUrl &) override { return false; }
    void sendToPhone(PhoneId, const QByteArray &) override {}

    CommandServices services()
    {
        return {*this, *this, *this, *this, *this, *this, *this, *this, players, clock, *this, *this, *this, tiles};
    }

    // No player is ever there.
    class NoMediaPlayers : public MediaPlayers {
    public:
        std::vector<MediaPlayerState> players() const override { return {}; }
        bool command(const QString &, PlayerCommand) override { return false; }
        bool seek(const QString &, double) override { return false; }
        bool setVolume(const QString &, double) override { return false; }
        std::optional<QByteArray> artwork(const QString &) override { return std::nullopt; }
    };

    NoMediaPlayers players;
    SteadyClock clock;
    MemoryTileStore tileStore;
    ShortcutTiles tiles{tileStore};
    Point location{640, 400};
    std::size_t postedCount = 0;
};

} // namespace quillfern::control::testing
