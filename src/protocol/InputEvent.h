#pragma once

#include "protocol/InputType.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

namespace quillfern::protocol {

// One message from the phone. Which optional fields matter depends on type;
// the others are carried as they arrived.
struct InputEvent {
    InputType type = InputType::ping;
    std::optional<double> dx;
    std::optional<double> dy;
    std::optional<QString> text; // wire key "char": text to type, or the phone app's version
    std::optional<std::int64_t> keyCode;
    std::optional<float> level;
    // The media player a now-playing command is for: its D-Bus name.
    std::optional<QString> player;
    // Where a seek goes, in seconds from the track's start.
    std::optional<double> position;
    // The shortcut tile a press is for: its id, as the shortcuts reply gave it.
    std::optional<std::int64_t> tile;

    friend bool operator==(const InputEvent &, const InputEvent &) = default;
};

// nullopt when the bytes are not exactly one well-formed input message.
std::optional<InputEvent> readInputEvent(QByteArrayView bytes);

// Compact JSON; nullopt when dx, dy, level or position is not finite or type is not a
// known InputType.
std::optional<QByteArray> writeInputEvent(const InputEvent &event);

} // namespace quillfern::protocol
