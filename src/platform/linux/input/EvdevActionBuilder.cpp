#include "platform/linux/input/EvdevActionBuilder.h"

#include "control/Overloaded.h"
#include "platform/linux/input/EvdevMouseAction.h"
#include "platform/linux/xkb/KeyPresses.h"
#include "platform/linux/xkb/MediaKeys.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillfern::platform {

namespace {

double wholeRelative(double amount)
{
    return std::clamp(amount, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                      static_cast<double>(std::numeric_limits<std::int32_t>::max()));
}

} // namespace

EvdevActionBuilder::EvdevActionBuilder(EvdevActionSink &sink, Motion motion)
    : m_sink(sink)
    , m_motion(motion)
{
}

bool EvdevActionBuilder::build(const control::SynthesizedEvent &event)
{
    return std::visit(control::Overloaded{
                          [this](const control::KeyboardEvent &keyboard) { return buildKeyboard(keyboard); },
                          [this](const control::MouseEvent &mouse) { return buildMouse(mouse); },
                          [this](const control::ScrollWheelEvent &scroll) { return m_sink.addScroll(scroll); },
                          [this](const control::TextEvent &text) { return m_sink.addText(text); },
                          [this](const control::MediaKeyEvent &media) { return buildMediaKey(media); },
                      },
                      event);
}

bool EvdevActionBuilder::moveTo(control::Point position)
{
    control::Point target =
        m_motion == Motion::wholePoints ? control::Point{std::round(position.x), std::round(position.y)} : position;
    if (!std::isfinite(target.x) || !std::isfinite(target.y)) {
        return false;
    }
    double dx = target.x - m_position.x;
    double dy = target.y - m_position.y;
    if (m_motion == Motion::wholePoints) {
        // A move too far for one kernel record goes as far as one goes.
        dx = wholeRelative(dx);
        dy = wholeRelative(dy);
        target = {m_position.x + dx, m_position.y + dy};
    }
    if (dx == 0 && dy == 0) {
        return true;
    }
    m_sink.addMotion(dx, dy);
    m_position = target;
    return true;
}

void EvdevActionBuilder::releaseAll(const xkb::EvdevKeySet &held)
{
    m_heldKeys = held;
    for (std::size_t code = 0; code < m_heldKeys.size(); ++code) {
        if (m_heldKeys.test(code)) {
            addKey(static_cast<std::uint16_t>(code), false);
        }
    }
}

void EvdevActionBuilder::restore(const Snapshot &snapshot)
{
    m_heldKeys = snapshot.heldKeys;
    m_position = snapshot.position;
}

bool EvdevActionBuilder::buildKeyboard(const control::KeyboardEvent &event)
{
    return m_sink.hasKeyboard() && xkb::postKeyEvent(*this, event);
}

bool EvdevActionBuilder::buildMouse(const control::MouseEvent &event)
{
    // clickState is not used: the desktop tells a double click from two
    // clicks by the time between them, which posting in order preserves.
    const auto action = evdevMouseAction(event.type);
    if (!action || !m_sink.hasPointer() || !moveTo(event.position)) {
        return false;
    }
    if (action->button != 0) {
        addKey(action->button, action->down);
    }
    return true;
}

bool EvdevActionBuilder::buildMediaKey(const control::MediaKeyEvent &event)
{
    const auto index = xkb::mediaKeyIndex(event.key);
    if (!index || !m_sink.hasKeyboard()) {
        return false;
    }
    addKey(xkb::mediaKeys[*index].evdevCode, event.keyDown);
    return true;
}

void EvdevActionBuilder::addKey(std::uint16_t code, bool down)
{
    // The kernel passes on no release of a key that is up, such as the
    // dispatcher's release of a switcher key it may not hold; the stream
    // stays as the desktop sees it, and mutter counts no key below zero.
    if (!down && !m_heldKeys.test(code)) {
        return;
    }
    m_sink.addKey(code, down);
    m_heldKeys.set(code, down);
}

} // namespace quillfern::platform
