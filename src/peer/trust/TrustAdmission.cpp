#include "peer/trust/TrustAdmission.h"

namespace quillfern::peer {

Admission TrustAdmission::judge(const PeerId &peer, const PresentedSecrets &secrets)
{
    if (m_code.redeem(secrets.pairingSecret, peer.address))
        return remember(peer);
    if (secrets.credential.isEmpty())
        return {};
    const TrustedPhones::Recognition recognition = m_phones.recognise(secrets.credential);
    switch (recognition.standing) {
    case TrustedPhones::Standing::trusted:
        return {Admission::Verdict::admit, recognition.phoneId, recognition.name, {}};
    case TrustedPhones::Standing::forgotten:
        return {Admission::Verdict::refuseForgotten, {}, {}, {}};
    case TrustedPhones::Standing::notOurs:
        break;
    }
    return {};
}

Admission TrustAdmission::remember(const PeerId &peer)
{
    const TrustedPhones::Issued issued = m_phones.remember(peer.displayName);
    return {Admission::Verdict::admit, issued.phoneId, peer.displayName, issued.credential};
}

} // namespace quillfern::peer
