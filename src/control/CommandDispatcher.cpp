#include "control/CommandDispatcher.h"

#include "control/VirtualKey.h"
#include "control/WebAddress.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace quillfern::control {

using protocol::InputEvent;
using protocol::InputType;
using protocol::PeerResponse;

namespace {

// A live pointer further than this from the tracked position means the user
// moved it by hand, so the next move starts from where it really is.
constexpr double trackingTolerance = 40.0;

bool fitsScrollAmount(const std::optional<double> &amount)
{
    if (!amount) {
        return true;
    }
    if (!std::isfinite(*amount)) {
        return false;
    }
    const double truncated = std::trunc(*amount);
    return truncated >= std::numeric_limits<std::int32_t>::min()
           && truncated <= std::numeric_limits<std::int32_t>::max();
}

std::int32_t scrollAmount(const std::optional<double> &amount)
{
    return amount ? static_cast<std::int32_t>(std::trunc(*amount)) : 0;
}

// Takes the whole points out of `remainder`, leaving it in [0, 1). A tiny
// negative remainder rounds up to exactly 1.0 after subtracting its floor;
// that whole point belongs to the step.
double takeWholePoints(double &remainder)
{
    double step = std::floor(remainder);
    remainder -= step;
    if (remainder >= 1.0) {
        remainder -= 1.0;
        step += 1.0;
    }
    return step;
}

} // namespace

// One row per event type, in the order of InputType.
constexpr std::array<CommandDispatcher::Row, protocol::inputTypeCount> CommandDispatcher::s_rows = {{
    {InputType::move, CommandRelease::none, &CommandDispatcher::move},
    {InputType::click, CommandRelease::always, &CommandDispatcher::click},
    {InputType::rightClick, CommandRelease::always, &CommandDispatcher::rightClick},
    {InputType::doubleClick, CommandRelease::always, &CommandDispatcher::doubleClick},
    {InputType::scroll, CommandRelease::always, &CommandDispatcher::scroll},
    {InputType::dragStart, CommandRelease::always, &CommandDispatcher::dragStart},
    {InputType::dragEnd, CommandRelease::always, &CommandDispatcher::dragEnd},
    {InputType::keystroke, CommandRelease::whenHeld, &CommandDispatcher::typeText},
    {InputType::keyCode, CommandRelease::whenHeld, &CommandDispatcher::pressKey},
    {InputType::cmdTab, CommandRelease::none, &CommandDispatcher::switchApplication},
    {InputType::cmdTabRelease, CommandRelease::whenHeld, &CommandDispatcher::endSwitching},
    {InputType::missionControl, CommandRelease::whenHeld, &CommandDispatcher::showOverview},
    {InputType::spotlight, CommandRelease::whenHeld, &CommandDispatcher::openSearch},
    {InputType::cmdCopy, CommandRelease::whenHeld, &CommandDispatcher::copy},
    {InputType::cmdPaste, CommandRelease::whenHeld, &CommandDispatcher::paste},
    {InputType::cmdClose, CommandRelease::whenHeld, &CommandDispatcher::closeWindow},
    {InputType::cmdNewTab, CommandRelease::whenHeld, &CommandDispatcher::newTab},
    {InputType::cmdQuit, CommandRelease::whenHeld, &CommandDispatcher::quitApplication},
    {InputType::cmdSelectAll, CommandRelease::whenHeld, &CommandDispatcher::selectAll},
    {InputType::toggleDock, CommandRelease::whenHeld, &CommandDispatcher::showDesktop},
    {InputType::toggleDisplay, CommandRelease::whenHeld, &CommandDispatcher::toggleDisplay},
    {InputType::volumeUp, CommandRelease::whenHeld, &CommandDispatcher::pressMediaKey<MediaKey::soundUp>},
    {InputType::volumeDown, CommandRelease::whenHeld, &CommandDispatcher::pressMediaKey<MediaKey::soundDown>},
    {InputType::brightnessUp, CommandRelease::whenHeld, &CommandDispatcher::pressMediaKey<MediaKey::brightnessUp>},
    {InputType::brightnessDown, CommandRelease::whenHeld, &CommandDispatcher::pressMediaKey<MediaKey::brightnessDown>},
    {InputType::playPause, CommandRelease::whenHeld, &CommandDispatcher::pressMediaKey<MediaKey::play>},
    {InputType::next, CommandRelease::whenHeld, &CommandDispatcher::pressMediaKey<MediaKey::next>},
    {InputType::previous, CommandRelease::whenHeld, &CommandDispatcher::pressMediaKey<MediaKey::previous>},
    {InputType::stop, CommandRelease::whenHeld, &CommandDispatcher::pressMediaKey<MediaKey::play>},
    {InputType::requestMediaState, CommandRelease::whenHeld, &CommandDispatcher::answerMediaState},
    {InputType::setVolume, CommandRelease::whenHeld, &CommandDispatcher::setVolume},
    {InputType::setBrightness, CommandRelease::whenHeld, &CommandDispatcher::setBrightness},
    {InputType::scrollEnd, CommandRelease::none, &CommandDispatcher::endScroll},
    {InputType::ping, CommandRelease::none, &CommandDispatcher::doNothing},
    {InputType::appVersion, CommandRelease::none, &CommandDispatcher::checkPhoneVersion},
    {InputType::requestPowerActions, CommandRelease::whenHeld, &CommandDispatcher::answerPowerActions},
    {InputType::lockScreen, CommandRelease::whenHeld, &CommandDispatcher::requestPowerAction<PowerAction::lockScreen>},
    {InputType::suspend, CommandRelease::whenHeld, &CommandDispatcher::requestPowerAction<PowerAction::suspend>},
    {InputType::restart, CommandRelease::whenHeld, &CommandDispatcher::requestPowerAction<PowerAction::restart>},
    {InputType::powerOff, CommandRelease::whenHeld, &CommandDispatcher::requestPowerAction<PowerAction::powerOff>},
    {InputType::logOut, CommandRelease::whenHeld, &CommandDispatcher::requestPowerAction<PowerAction::logOut>},
    {InputType::openLink, CommandRelease::whenHeld, &CommandDispatcher::openLink},
    {InputType::requestNowPlaying, CommandRelease::none, &CommandDispatcher::followNowPlaying},
    {InputType::choosePlayer, CommandRelease::none, &CommandDispatcher::choosePlayer},
    {InputType::playerPlay, CommandRelease::none, &CommandDispatcher::commandPlayer<PlayerCommand::play>},
    {InputType::playerPause, CommandRelease::none, &CommandDispatcher::commandPlayer<PlayerCommand::pause>},
    {InputType::playerPlayPause, CommandRelease::none, &CommandDispatcher::commandPlayer<PlayerCommand::playPause>},
    {InputType::playerNext, CommandRelease::none, &CommandDispatcher::commandPlayer<PlayerCommand::next>},
    {InputType::playerPrevious, CommandRelease::none, &CommandDispatcher::commandPlayer<PlayerCommand::previous>},
    {InputType::playerSeek, CommandRelease::none, &CommandDispatcher::seekPlayer},
    {InputType::playerSetVolume, CommandRelease::none, &CommandDispatcher::setPlayerVolume},
    {InputType::requestArtwork, CommandRelease::none, &CommandDispatcher::sendArtwork},
    {InputType::keyDown, CommandRelease::whenHeld, &CommandDispatcher::holdKey},
    {InputType::keyUp, CommandRelease::whenHeld, &CommandDispatcher::letGoOfKey},
    {InputType::presenterPointer, CommandRelease::none, &CommandDispatcher::showPresenterPointer},
    {InputType::presenterPointerEnd, CommandRelease::none, &CommandDispatcher::hidePresenterPointer},
    {InputType::requestShortcuts, CommandRelease::none, &CommandDispatcher::answerShortcuts},
    {InputType::pressTile, CommandRelease::whenHeld, &CommandDispatcher::pressTile},
}};

CommandDispatcher::CommandDispatcher(CommandServices services, ResponseSender &responses, ShortcutProfile profile,
                                     CopyPasteCommands::Timing copyTiming, NowPlayingFeed::Timing nowPlayingTiming,
                                     HeldKeys::Timing heldKeyTiming)
    : m_services(services)
    , m_responses(responses)
    , m_profile(std::move(profile))
    , m_events(services.events)
    , m_heldKeys(m_events, services.clock, heldKeyTiming)
    , m_chords(m_events, services.layout, m_heldKeys)
    , m_copyPaste(services.clipboard, m_chords, responses, services.clock, copyTiming)
    , m_power(services.power, responses, services.clock)
    , m_nowPlaying(services.players, responses, services.clock, nowPlayingTiming)
{
}

void CommandDispatcher::handleEvent(const InputEvent &event, PhoneId phone)
{
    static_assert(protocol::firstMisplacedRow(s_rows) == s_rows.size(),
                  "every InputType needs one dispatch row, at its ordinal");
    if (!isWithinRange(event)) {
        return;
    }
    const ServedPhoneEvents::Serving serving(m_events, phone);
    // A phone's keep-alive says nothing about whether its user is still
    // there to let go of a held key.
    if (event.type != InputType::ping) {
        m_heldKeys.noteInput();
    }
    const Row &row = s_rows[static_cast<std::size_t>(event.type)];
    switch (row.release) {
    case CommandRelease::none:
        break;
    case CommandRelease::always:
        releaseCommand();
        break;
    case CommandRelease::whenHeld:
        releaseHeldCommand();
        break;
    }
    if (const auto *pointerAction = std::get_if<PointerAction>(&row.action)) {
        (this->**pointerAction)(event, m_services.pointer.cursorLocation());
    } else if (const auto *phoneAction = std::get_if<PhoneAction>(&row.action)) {
        (this->**phoneAction)(event, phone);
    } else {
        (this->*std::get<Action>(row.action))(event);
    }
}

// Key codes, scroll amounts and levels that no backend can express are
// dropped whole, before anything is posted for them.
bool CommandDispatcher::isWithinRange(const InputEvent &event)
{
    switch (event.type) {
    case InputType::keyCode:
    case InputType::keyDown:
    case InputType::keyUp:
        return !event.keyCode || (*event.keyCode >= 0 && *event.keyCode <= 0xFFFF);
    case InputType::scroll:
        return fitsScrollAmount(event.dx) && fitsScrollAmount(event.dy);
    case InputType::setVolume:
    case InputType::setBrightness:
        return !event.level || std::isfinite(*event.level);
    case InputType::playerSeek:
        return event.player && event.position && std::isfinite(*event.position);
    case InputType::playerSetVolume:
        return event.player && event.level && std::isfinite(*event.level);
    case InputType::choosePlayer:
    case InputType::playerPlay:
    case InputType::playerPause:
    case InputType::playerPlayPause:
    case InputType::playerNext:
    case InputType::playerPrevious:
    case InputType::requestArtwork:
        return event.player.has_value();
    case InputType::presenterPointer:
        return (!event.dx || std::isfinite(*event.dx)) && (!event.dy || std::isfinite(*event.dy));
    default:
        return true;
    }
}

void CommandDispatcher::releaseCommand()
{
    // The phone holds that key on purpose, to click or type with it: it goes
    // up when the phone lets go of it.
    if (m_heldKeys.isHeld(m_profile.switcherHeldKey)) {
        m_state.isCmdHeld = false;
        return;
    }
    m_events.post(KeyboardEvent{m_profile.switcherHeldKey, false, EventFlags::none});
    m_state.isCmdHeld = false;
}

void CommandDispatcher::releaseHeldCommand()
{
    if (m_state.isCmdHeld) {
        releaseCommand();
    }
}

void CommandDispatcher::resetInputState()
{
    // A phone that drops off mid-drag can never send the drag's end: the
    // button would stay down on the desktop, selecting or dragging with
    // every move of the real mouse. It is let go where the pointer is.
    if (m_leftButtonDown) {
        postMouse(MouseEventType::leftMouseUp, m_services.pointer.cursorLocation(), MouseButton::left);
    }
    m_heldKeys.releaseAll();
    releaseHeldCommand();
    m_services.presenter.hide();
    forgetTrackedPosition();
    m_state.isDragging = false;
    m_state.scrollIsActive = false;
}

void CommandDispatcher::endLink(PhoneId phone)
{
    // Dropped first, so that the releases below are not queued behind text
    // the phone can no longer stop.
    m_events.endPhone(phone);
    resetInputState();
}

void CommandDispatcher::forgetPhone(PhoneId phone)
{
    m_nowPlaying.forget(phone);
}

bool CommandDispatcher::isInputOverloaded(PhoneId phone) const
{
    return m_events.isOverloaded(phone);
}

void CommandDispatcher::move(const InputEvent &event, Point location)
{
    Point base = location;
    if (m_state.trackedCursorPos) {
        const Point tracked = *m_state.trackedCursorPos;
        if (std::hypot(tracked.x - location.x, tracked.y - location.y) <= trackingTolerance) {
            base = tracked;
        }
    }
    if (event.dx) {
        m_moveRemainder.x += 0.5 * *event.dx;
    }
    if (event.dy) {
        m_moveRemainder.y += 0.5 * *event.dy;
    }
    const Point step{takeWholePoints(m_moveRemainder.x), takeWholePoints(m_moveRemainder.y)};
    const Point target{base.x + step.x, base.y + step.y};
    m_state.trackedCursorPos = target;
    postMouse(m_state.isDragging ? MouseEventType::leftMouseDragged : MouseEventType::mouseMoved, target,
              MouseButton::left);
}

void CommandDispatcher::click(const InputEvent &, Point location)
{
    postMouse(MouseEventType::leftMouseDown, location, MouseButton::left);
    postMouse(MouseEventType::leftMouseUp, location, MouseButton::left);
}

void CommandDispatcher::rightClick(const InputEvent &, Point location)
{
    postMouse(MouseEventType::rightMouseDown, location, MouseButton::right);
    postMouse(MouseEventType::rightMouseUp, location, MouseButton::right);
}

void CommandDispatcher::doubleClick(const InputEvent &, Point location)
{
    for (std::int64_t clickState : {1, 2}) {
        postMouse(MouseEventType::leftMouseDown, location, MouseButton::left, clickState);
        postMouse(MouseEventType::leftMouseUp, location, MouseButton::left, clickState);
    }
}

void CommandDispatcher::scroll(const InputEvent &event)
{
    const ScrollWheelEvent wheel{scrollAmount(event.dy), scrollAmount(event.dx),
                                 m_state.scrollIsActive ? ScrollPhase::changed : ScrollPhase::began};
    if (m_events.post(wheel)) {
        m_state.scrollIsActive = true;
    }
}

void CommandDispatcher::dragStart(const InputEvent &, Point location)
{
    m_state.isDragging = true;
    postMouse(MouseEventType::leftMouseDown, location, MouseButton::left);
}

void CommandDispatcher::dragEnd(const InputEvent &, Point location)
{
    m_state.isDragging = false;
    postMouse(MouseEventType::leftMouseUp, location, MouseButton::left);
}

void CommandDispatcher::typeText(const InputEvent &event)
{
    if (event.text) {
        m_events.post(TextEvent{*event.text});
    }
}

void CommandDispatcher::pressKey(const InputEvent &event)
{
    if (!event.keyCode) {
        return;
    }
    const auto key = static_cast<std::uint16_t>(*event.keyCode);
    m_events.post(KeyboardEvent{key, true, EventFlags::none});
    m_events.post(KeyboardEvent{key, false, EventFlags::none});
}

void CommandDispatcher::switchApplication(const InputEvent &)
{
    if (!m_state.isCmdHeld) {
        m_events.post(KeyboardEvent{m_profile.switcherHeldKey, true, m_profile.switcherFlags});
        m_state.isCmdHeld = true;
    }
    m_events.post(KeyboardEvent{m_profile.switcherKey, true, m_profile.switcherFlags});
    m_events.post(KeyboardEvent{m_profile.switcherKey, false, m_profile.switcherFlags});
}

void CommandDispatcher::endSwitching(const InputEvent &)
{
    forgetGesture();
}

void CommandDispatcher::showOverview(const InputEvent &)
{
    forgetGesture();
    m_chords.post(m_profile.overview);
}

void CommandDispatcher::openSearch(const InputEvent &)
{
    forgetGesture();
    m_chords.post(m_profile.search);
}

void CommandDispatcher::copy(const InputEvent &)
{
    m_copyPaste.copy(m_profile.copy);
}

void CommandDispatcher::paste(const InputEvent &)
{
    m_copyPaste.paste(m_profile.paste);
}

void CommandDispatcher::closeWindow(const InputEvent &)
{
    m_chords.post(m_profile.close);
}

void CommandDispatcher::newTab(const InputEvent &)
{
    m_chords.post(m_profile.newTab);
}

void CommandDispatcher::quitApplication(const InputEvent &)
{
    m_chords.post(m_profile.quit);
}

void CommandDispatcher::selectAll(const InputEvent &)
{
    m_chords.post(m_profile.selectAll);
}

void CommandDispatcher::showDesktop(const InputEvent &)
{
    forgetGesture();
    m_chords.post(m_profile.showDesktop);
}

void CommandDispatcher::toggleDisplay(const InputEvent &)
{
    m_services.displayPower.toggleDisplaySleep();
}

template <MediaKey key>
void CommandDispatcher::pressMediaKey(const InputEvent &)
{
    postMediaKey(key);
}

void CommandDispatcher::postMediaKey(MediaKey key)
{
    m_events.post(MediaKeyEvent{key, true});
    m_events.post(MediaKeyEvent{key, false});
}

void CommandDispatcher::answerMediaState(const InputEvent &)
{
    const float volume = m_services.volume.outputVolume();
    const float brightness = m_services.brightness.displayBrightness();
    m_responses.sendResponse(PeerResponse{QStringLiteral("mediaState"), true, volume, brightness, std::nullopt});
}

void CommandDispatcher::setVolume(const InputEvent &event)
{
    if (event.level) {
        m_services.volume.setOutputVolume(*event.level);
    }
}

void CommandDispatcher::setBrightness(const InputEvent &event)
{
    if (event.level) {
        m_services.brightness.setDisplayBrightness(*event.level);
    }
}

void CommandDispatcher::endScroll(const InputEvent &)
{
    if (!m_state.scrollIsActive) {
        return;
    }
    m_state.scrollIsActive = false;
    m_events.post(ScrollWheelEvent{0, 0, ScrollPhase::ended});
}

void CommandDispatcher::doNothing(const InputEvent &)
{
}

void CommandDispatcher::checkPhoneVersion(const InputEvent &event)
{
    if (event.text) {
        m_services.versionCheck.checkPhoneVersion(*event.text);
    }
}

void CommandDispatcher::answerPowerActions(const InputEvent &)
{
    m_power.answerOfferedActions();
}

template <PowerAction action>
void CommandDispatcher::requestPowerAction(const InputEvent &event)
{
    m_power.request(action, event.text);
}

void CommandDispatcher::openLink(const InputEvent &event)
{
    PeerResponse response;
    response.action = QStringLiteral("openLink");
    const auto address = readWebAddress(event.text.value_or(QString()));
    if (const auto *refusal = std::get_if<AddressRefusal>(&address)) {
        response.reason = addressRefusalName(*refusal);
    } else if (m_services.links.openLink(std::get<QUrl>(address))) {
        response.success = true;
    } else {
        response.reason = QStringLiteral("notOpened");
    }
    m_responses.sendResponse(response);
}

void CommandDispatcher::followNowPlaying(const InputEvent &, PhoneId phone)
{
    m_nowPlaying.follow(phone);
}

void CommandDispatcher::choosePlayer(const InputEvent &event, PhoneId phone)
{
    m_nowPlaying.choose(phone, *event.player);
}

template <PlayerCommand command>
void CommandDispatcher::commandPlayer(const InputEvent &event, PhoneId phone)
{
    m_nowPlaying.command(phone, *event.player, command);
}

void CommandDispatcher::seekPlayer(const InputEvent &event, PhoneId phone)
{
    m_nowPlaying.seek(phone, *event.player, *event.position);
}

void CommandDispatcher::setPlayerVolume(const InputEvent &event, PhoneId phone)
{
    m_nowPlaying.setVolume(phone, *event.player, *event.level);
}

void CommandDispatcher::sendArtwork(const InputEvent &event, PhoneId phone)
{
    m_nowPlaying.sendArtwork(phone, *event.player);
}

void CommandDispatcher::holdKey(const InputEvent &event)
{
    if (event.keyCode) {
        m_heldKeys.press(static_cast<std::uint16_t>(*event.keyCode));
    }
}

void CommandDispatcher::letGoOfKey(const InputEvent &event)
{
    if (event.keyCode) {
        m_heldKeys.release(static_cast<std::uint16_t>(*event.keyCode));
    }
}

// A finger that slides off the phone's pointer area keeps the dot at the
// screen's edge rather than losing it.
void CommandDispatcher::showPresenterPointer(const InputEvent &event)
{
    if (event.dx && event.dy) {
        m_services.presenter.showAt({std::clamp(*event.dx, 0.0, 1.0), std::clamp(*event.dy, 0.0, 1.0)});
    }
}

void CommandDispatcher::hidePresenterPointer(const InputEvent &)
{
    m_services.presenter.hide();
}

void CommandDispatcher::answerShortcuts(const InputEvent &)
{
    announceShortcuts();
}

void CommandDispatcher::announceShortcuts()
{
    PeerResponse reply{QStringLiteral("shortcuts"), true, std::nullopt, std::nullopt, std::nullopt};
    reply.superKey = m_profile.superKeyName;
    std::vector<protocol::TileEntry> tiles;
    for (const ShortcutTile &tile : m_services.tiles.tiles()) {
        tiles.push_back({tile.id, tile.name});
    }
    reply.tiles = std::move(tiles);
    m_responses.sendResponse(reply);
}

// The phone names a tile and nothing else: what it presses is what the user
// recorded at the desktop, and a name no tile has presses nothing.
void CommandDispatcher::pressTile(const InputEvent &event)
{
    if (!event.tile) {
        return;
    }
    if (const ShortcutTile *tile = m_services.tiles.find(*event.tile)) {
        m_chords.post(chordOf(tile->chord));
    }
}

void CommandDispatcher::postMouse(MouseEventType type, Point location, MouseButton button, std::int64_t clickState)
{
    if (type == MouseEventType::leftMouseDown || type == MouseEventType::leftMouseUp) {
        m_leftButtonDown = type == MouseEventType::leftMouseDown;
    }
    m_events.post(MouseEvent{type, location, button, clickState});
}

void CommandDispatcher::forgetGesture()
{
    m_state.isDragging = false;
    forgetTrackedPosition();
}

// The next move starts from the live pointer, which the user may have moved
// a moment ago: a position the pointer reader guesses from this side's own
// motion would hide that.
void CommandDispatcher::forgetTrackedPosition()
{
    m_state.trackedCursorPos.reset();
    m_services.pointer.forgetExpectedPosition();
}

} // namespace quillfern::control
