#include "version/PhoneUpdateNotice.h"

#include "version/VersionCheckService.h"

namespace quillfern::version {

PhoneUpdateNotice::PhoneUpdateNotice(VersionDocumentSource &documents)
    : m_documents(documents)
{
}

void PhoneUpdateNotice::replyThrough(control::ResponseSender &sender, QObject &senderLifetime)
{
    m_sender = &sender;
    m_senderLifetime = &senderLifetime;
}

void PhoneUpdateNotice::checkPhoneVersion(const QString &phoneVersion)
{
    // The check may end after this object or the sender is gone, so the
    // completion carries its own weak hold on the sender and nothing of this.
    VersionCheckService(m_documents)
        .checkPhoneVersion(phoneVersion, [sender = m_sender, senderLifetime = m_senderLifetime](
                                             bool needsUpdate, std::optional<QUrl> storeAddress) {
            if (!needsUpdate || senderLifetime.isNull()) {
                return;
            }
            std::optional<QString> storeURL;
            if (storeAddress) {
                storeURL = storeAddress->toString(QUrl::FullyEncoded);
            }
            sender->sendResponse(
                protocol::PeerResponse{QStringLiteral("forceUpdate"), false, std::nullopt, std::nullopt, storeURL});
        });
}

} // namespace quillfern::version
