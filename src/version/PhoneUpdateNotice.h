#pragma once

#include "control/PhoneVersionCheck.h"
#include "control/ResponseSender.h"
#include "version/VersionDocumentSource.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace quillfern::version {

// Answers a phone that reports its app version: one that is older than the
// minimum is sent a "forceUpdate" reply with the phone store's address when
// there is one; a recent enough phone, or a failed check, gets no answer.
class PhoneUpdateNotice : public control::PhoneVersionCheck {
public:
    // `documents` must outlive every check started here.
    explicit PhoneUpdateNotice(VersionDocumentSource &documents);

    // Sends later replies through `sender` for as long as `senderLifetime`
    // exists; a check that ends after it is gone sends nothing. The object
    // that sends replies is usually built after this one, hence not a
    // constructor argument. Until then checks send nothing.
    void replyThrough(control::ResponseSender &sender, QObject &senderLifetime);

    void checkPhoneVersion(const QString &phoneVersion) override;

private:
    VersionDocumentSource &m_documents;
    control::ResponseSender *m_sender = nullptr;
    QPointer<QObject> m_senderLifetime;
};

} // namespace quillfern::version
