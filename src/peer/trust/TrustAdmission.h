#pragma once

#include "peer/PhoneAdmission.h"
#include "peer/trust/PairingCode.h"
#include "peer/trust/TrustedPhones.h"

namespace quillfern::peer {

// Lets in without the prompt whoever holds what the user gave earlier: the
// code on the panel, or a credential of a phone still trusted. Whoever
// joins by the code is trusted from then on, as the user meant by showing
// it. GUI thread only.
class TrustAdmission final : public PhoneAdmission {
public:
    TrustAdmission(PairingCode &code, TrustedPhones &phones)
        : m_code(code)
        , m_phones(phones)
    {
    }

    Admission judge(const PeerId &peer, const PresentedSecrets &secrets) override;
    Admission remember(const PeerId &peer) override;

private:
    PairingCode &m_code;
    TrustedPhones &m_phones;
};

} // namespace quillfern::peer
