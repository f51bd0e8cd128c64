#pragma once

#include "control/Clock.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <deque>

namespace quillfern::peer {

// The secret that the panel's code carries: whoever reads it off this
// screen may join without being asked. It exists only while the panel shows
// it, for at most five minutes, and lets in one phone. GUI thread only.
class PairingCode : public QObject {
    Q_OBJECT
    // Empty while the panel is closed.
    Q_PROPERTY(QString secret READ secret NOTIFY secretChanged)

public:
    static constexpr std::chrono::minutes lifetime{5};
    // Wrong secrets from one address within failureWindow after which its
    // secrets are no longer even compared until the window moves on.
    static constexpr int maxFailuresPerAddress = 5;
    static constexpr std::chrono::minutes failureWindow{1};

    explicit PairingCode(const control::Clock &clock, QObject *parent = nullptr);

    QString secret() const { return QString::fromLatin1(m_secret); }

    // The panel shows the code: a fresh secret, renewed when it runs out.
    void show();
    // The panel is closed: no secret is good any more.
    void hide();

    // True exactly once for the secret on show, within its lifetime; the
    // panel then gets a fresh one. Anything else counts against `address`.
    bool redeem(const QString &presented, const QString &address);

signals:
    void secretChanged();

private:
    void renew();
    bool tooManyFailures(const QString &address);
    void forgetPastFailures();

    const control::Clock &m_clock;
    QByteArray m_secret;
    control::Clock::TimePoint m_expiry{};
    QTimer m_renewal;
    QHash<QString, std::deque<control::Clock::TimePoint>> m_failures;
};

} // namespace quillfern::peer
