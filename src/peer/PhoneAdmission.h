#pragma once

#include "peer/PeerId.h"

#include <QMetaType>
#include <QString>

namespace quillfern::peer {

// What a phone showed when asking to join, besides its name: the panel's
// pairing secret, or a credential this desktop gave it earlier. Secrets:
// never logged, never shown.
struct PresentedSecrets {
    QString pairingSecret;
    QString credential;
};

// What becomes of a phone that asks to join.
struct Admission {
    enum class Verdict {
        // The user is asked, as for any phone.
        ask,
        admit,
        decline,
        // It presented a credential of this desktop that is no longer
        // trusted: it is told so, without asking the user.
        refuseForgotten,
    };

    Verdict verdict = Verdict::ask;
    // For a remembered phone: which one, and the name the user trusted.
    QString trustedPhoneId;
    QString trustedName;
    // Handed to the phone as it joins, when it was just remembered.
    QString newCredential;
};

// Decides who joins without the prompt. GUI thread only.
class PhoneAdmission {
public:
    virtual ~PhoneAdmission() = default;

    // Judges what a joining phone presented; ask when nothing it presented
    // counts.
    virtual Admission judge(const PeerId &peer, const PresentedSecrets &secrets) = 0;
    // The user allowed the phone and chose to always allow it.
    virtual Admission remember(const PeerId &peer) = 0;
};

} // namespace quillfern::peer

Q_DECLARE_METATYPE(quillfern::peer::PresentedSecrets)
Q_DECLARE_METATYPE(quillfern::peer::Admission)
