#pragma once

#include "ManualClock.h"
#include "MemoryTileStore.h"
#include "ScriptedMediaPlayers.h"

#include "control/Clipboard.h"
#include "control/CommandDispatcher.h"
#include "control/EventServices.h"
#include "control/KeyboardLayout.h"
#include "control/LinkOpener.h"
#include "control/PhoneVersionCheck.h"
#include "control/PointerLocation.h"
#include "control/PresenterPointer.h"
#include "control/ResponseSender.h"
#include "control/SessionPower.h"
#include "control/SystemServices.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillfern::control::testing {

class RecordingEventServices : public EventServices {
public:
    using EventServices::isOverloaded;
    using EventServices::post;
    bool post(const SynthesizedEvent &event, PhoneId phone) override
    {
        if (overloadedPhones.contains(phone) || (refuse && refuse(event))) {
            return false;
        }
        posted.push_back(event);
        postedBy.push_back(phone);
        return true;
    }
    void endPhone(PhoneId phone) override
    {
        releasedAllAt.push_back(posted.size());
        endedPhones.push_back(phone);
        overloadedPhones.erase(phone);
    }
    void releaseAll() override
    {
        releasedAllAt.push_back(posted.size());
        overloadedPhones.clear();
    }
    bool isOverloaded(PhoneId phone) const override { return overloadedPhones.contains(phone); }

    std::vector<SynthesizedEvent> posted;
    // The phone each posted event went on behalf of.
    std::vector<PhoneId> postedBy;
    // How many events had been posted at each call of endPhone or releaseAll.
    std::vector<std::size_t> releasedAllAt;
    std::vector<PhoneId> endedPhones;
    // Events it matches cannot be created.
    std::function<bool(const SynthesizedEvent &)> refuse;
    // Their input is refused, as a backend with too much of theirs waiting
    // refuses it, until their end.
    std::set<PhoneId> overloadedPhones;
};

class ScriptedPointer : public PointerLocation {
public:
    Point cursorLocation() override
    {
        ++queries;
        return location;
    }

    Point location{500, 400};
    int queries = 0;
};

// A keyboard layout given as the text of each key without modifiers.
class TableLayout : public KeyboardLayout {
public:
    explicit TableLayout(std::map<std::uint16_t, QString> keys)
        : keys(std::move(keys))
    {
    }

    QString textForKey(std::uint16_t virtualKey) override
    {
        const auto found = keys.find(virtualKey);
        return found == keys.end() ? QString() : found->second;
    }

    std::map<std::uint16_t, QString> keys;

    static TableLayout us()
    {
        return TableLayout({{0, "a"},
                            {1, "s"},
                            {2, "d"},
                            {6, "z"},
                            {7, "x"},
                            {8, "c"},
                            {9, "v"},
                            {12, "q"},
                            {13, "w"},
                            {14, "e"},
                            {17, "t"},
                            {49, " "}});
    }

    // AZERTY: the keys at the US positions of A, Q, W and Z type q, a, z and w.
    static TableLayout french()
    {
        return TableLayout({{0, "q"},
                            {1, "s"},
                            {2, "d"},
                            {6, "w"},
                            {7, "x"},
                            {8, "c"},
                            {9, "v"},
                            {12, "a"},
                            {13, "z"},
                            {14, "e"},
                            {17, "t"},
                            {49, " "}});
    }

    static TableLayout russian()
    {
        return TableLayout({{0, QString::fromUtf8("ф")},
                            {2, QString::fromUtf8("в")},
                            {8, QString::fromUtf8("с")},
                            {9, QString::fromUtf8("м")},
                            {12, QString::fromUtf8("й")},
                            {13, QString::fromUtf8("ц")}});
    }
};

class RecordingSystemServices : public OutputVolume, public DisplayBrightness, public DisplayPower {
public:
    void setOutputVolume(float level) override { calls.push_back("setOutputVolume " + std::to_string(level)); }
    float outputVolume() override { return volume; }
    void setDisplayBrightness(float level) override
    {
        calls.push_back("setDisplayBrightness " + std::to_string(level));
    }
    float displayBrightness() override { return brightness; }
    void toggleDisplaySleep() override { calls.push_back("toggleDisplaySleep"); }

    float volume = 0.25f;
    float brightness = 0.75f;
    std::vector<std::string> calls;
};

class ScriptedClipboard : public Clipboard {
public:
    std::int64_t changeCount() override
    {
        ++reads;
        return count;
    }
    bool hasText() override { return text; }

    std::int64_t count = 7;
    bool text = true;
    int reads = 0;
};

class RecordingVersionCheck : public PhoneVersionCheck {
public:
    void checkPhoneVersion(const QString &phoneVersion) override { versions.push_back(phoneVersion); }

    std::vector<QString> versions;
};

// Where the dot was shown, in order; a hide is an empty entry.
class RecordingPresenter : public PresenterPointer {
public:
    void showAt(Point where) override { shown.emplace_back(where); }
    void hide() override { shown.emplace_back(std::nullopt); }

    std::vector<std::optional<Point>> shown;
};

class RecordingResponses : public ResponseSender {
public:
    void sendResponse(const protocol::PeerResponse &response) override { sent.push_back(response); }
    void sendToPhone(PhoneId phone, const QByteArray &message) override { sentToPhone.emplace_back(phone, message); }

    std::vector<protocol::PeerResponse> sent;
    std::vector<std::pair<PhoneId, QByteArray>> sentToPhone;
};

// Answers with what the test offers, and holds each request until the test
// lets the desktop answer it, as the bus answers later.
class ScriptedSessionPower : public SessionPower {
public:
    struct Request {
        PowerAction action;
        Done done;
    };

    void findOfferedActions(Offered answer) override { answer(offered); }
    void perform(PowerAction action, Done done) override { requests.push_back({action, std::move(done)}); }

    std::vector<PowerAction> offered{allPowerActions.begin(), allPowerActions.end()};
    std::vector<Request> requests;
};

class RecordingLinkOpener : public LinkOpener {
public:
    bool openLink(const QUrl &address) override
    {
        opened.push_back(address);
        return opens;
    }

    std::vector<QUrl> opened;
    // Whether a browser starts for the address.
    bool opens = true;
};

// Every service the dispatcher acts on, recorded or scripted. A fixture that
// derives from it names the doubles directly.
struct RecordingServices {
    CommandServices commandServices() { return commandServices(clipboard); }
    CommandServices commandServices(Clipboard &otherClipboard)
    {
        return {events,       pointer, layout, system, system, system,    otherClipboard,
                versionCheck, players, clock,  power,  links,  presenter, tiles};
    }

    RecordingEventServices events;
    ScriptedPointer pointer;
    TableLayout layout = TableLayout::us();
    RecordingSystemServices system;
    ScriptedClipboard clipboard;
    RecordingVersionCheck versionCheck;
    ScriptedMediaPlayers players;
    RecordingResponses responses;
    RecordingPresenter presenter;
    // Stands still unless the test moves it.
    ManualClock clock;
    ScriptedSessionPower power;
    RecordingLinkOpener links;
    MemoryTileStore tileStore;
    ShortcutTiles tiles{tileStore};
};

// The services beside input, recorded or scripted, for a dispatcher that
// drives a real input backend as the application does.
struct ServicesBesideInput {
    CommandServices commandServices(EventServices &events, PointerLocation &pointer, KeyboardLayout &layout,
                                    const Clock &clock)
    {
        return {events,       pointer, layout, system, system, system,    clipboard,
                versionCheck, players, clock,  power,  links,  presenter, tiles};
    }

    RecordingSystemServices system;
    ScriptedClipboard clipboard;
    RecordingVersionCheck versionCheck;
    ScriptedMediaPlayers players;
    RecordingResponses responses;
    ScriptedSessionPower power;
    RecordingLinkOpener links;
    RecordingPresenter presenter;
    MemoryTileStore tileStore;
    ShortcutTiles tiles{tileStore};
};

} // namespace quillfern::control::testing
