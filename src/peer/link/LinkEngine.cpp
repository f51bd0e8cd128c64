#include "peer/link/LinkEngine.h"

namespace quillfern::peer {

LinkEngine::LinkEngine(const LinkLimits &limits, const QSslConfiguration &tls, QObject *parent)
    : QObject(parent)
    , m_sessions(limits)
    , m_desk(limits, tls, m_sessions)
{
    // Children, so that they move to the link's thread with the engine.
    m_sessions.setParent(this);
    m_desk.setParent(this);
    connect(&m_desk, &AdmissionDesk::invitationOpened, this, &LinkEngine::invitationOpened);
    connect(&m_desk, &AdmissionDesk::invitationWithdrawn, this, &LinkEngine::invitationWithdrawn);
    connect(&m_sessions, &SessionRegistry::sessionStateChanged, this, &LinkEngine::sessionStateChanged);
    connect(&m_sessions, &SessionRegistry::eventDecoded, this, &LinkEngine::eventDecoded);
}

} // namespace quillfern::peer
