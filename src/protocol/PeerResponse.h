#pragma once

#include "protocol/TileEntry.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace quillfern::protocol {

// The desktop's reply to a message that asks for one.
struct PeerResponse {
    QString action;
    bool success = false;
    std::optional<float> volumeLevel;
    std::optional<float> brightnessLevel;
    std::optional<QString> storeURL;
    // What a phone presents from now on to join without being asked.
    std::optional<QString> credential{};
    // What the desktop calls the Super key, in the shortcuts reply.
    std::optional<QString> superKey{};
    // The user's own shortcut tiles, in the shortcuts reply.
    std::optional<std::vector<TileEntry>> tiles{};

    // Power actions and links.
    // Why an action was not done, as a fixed word the phone shows in its
    // own language: "needsConfirmation", "unconfirmed", "notOffered",
    // "refused", "noAddress", "tooLong", "controlCharacter",
    // "notWebAddress", "notOpened".
    std::optional<QString> reason{};
    // What the phone sends back, once its user confirmed, to have the
    // action done.
    std::optional<QString> confirmation{};
    // The power actions this desktop offers, by their wire names.
    std::optional<QStringList> offered{};

    friend bool operator==(const PeerResponse &, const PeerResponse &) = default;
};

// Compact JSON with keys in a fixed order; nullopt when a level is not finite.
std::optional<QByteArray> writePeerResponse(const PeerResponse &response);

// nullopt when the bytes are not exactly one well-formed reply.
std::optional<PeerResponse> readPeerResponse(QByteArrayView bytes);

} // namespace quillfern::protocol
