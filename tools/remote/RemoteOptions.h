#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace quillfern::remote {

struct RemoteOptions {
    // Either a host and port (from --host and --port, or from --pair)...
    QString host;
    quint16 port = 47913;
    // ...or a desktop found by browsing, by its instance name.
    QString instanceName;
    bool listDesktops = false;

    // The secret from the desktop's code (--pair), which stands for the
    // user's approval; empty when the desktop is to ask.
    QString pairingSecret;
    // --forget: the desktop whose stored credential is dropped; nothing else
    // is done then.
    std::optional<QByteArray> forgetDesktop;

    // How this client names itself in the desktop's prompt.
    QString name;
    // The desktop's certificate fingerprint as 64 upper-case hex digits;
    // absent means trust on first use.
    std::optional<QByteArray> pin;
    // Bounds connecting plus waiting for the user, and waiting for replies.
    std::chrono::milliseconds timeout{std::chrono::seconds(90)};
    // Leave as soon as this many replies arrived after the input ended...
    int waitReplies = 0;
    // ...or, when none are awaited, this long after the last message left.
    std::chrono::milliseconds linger{std::chrono::seconds(1)};

    // Event words; none means one message per line of standard input.
    QStringList eventWords;

    bool browses() const { return host.isEmpty(); }
};

// What the command line asked for.
struct ParsedCommandLine {
    std::optional<RemoteOptions> options;
    // Set for --help, or for a mistake (then options is empty).
    QString message;
};

// `arguments` includes the program name. `defaultName` is used when --name
// is not given.
ParsedCommandLine parseCommandLine(const QStringList &arguments, const QString &defaultName);

// A fingerprint in the form certificateFingerprint() prints, or without the
// colons, in any case; nullopt when it is not 32 bytes of hex.
std::optional<QByteArray> normalizedPin(const QString &text);

} // namespace quillfern::remote
