#include "version/DocumentDownload.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <utility>

namespace quillfern::version {

DocumentDownload::DocumentDownload(QNetworkReply *reply, VersionDocumentSource::Completion completion,
                                   std::chrono::milliseconds timeout, QObject *parent)
    : QObject(parent)
    , m_reply(reply)
    , m_completion(std::move(completion))
{
    // Bounds what the network thread buffers ahead of us to one byte past
    // the largest body we would take.
    m_reply->setReadBufferSize(maxBodyBytes + 1);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &DocumentDownload::checkHead);
    connect(m_reply, &QNetworkReply::readyRead, this, &DocumentDownload::readBody);
    connect(m_reply, &QNetworkReply::finished, this, &DocumentDownload::readLast);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] { finish(std::nullopt); });
    m_deadline.start(timeout);
}

DocumentDownload::~DocumentDownload()
{
    if (m_completion) {
        release();
        std::exchange(m_completion, nullptr)(std::nullopt);
    }
}

// Gives up as soon as the head shows that the body cannot be the document or
// would be too large, rather than downloading it first.
void DocumentDownload::checkHead()
{
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() != 200) {
        finish(std::nullopt);
        return;
    }
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > maxBodyBytes) {
        finish(std::nullopt);
    }
}

void DocumentDownload::readBody()
{
    m_body += m_reply->readAll();
    if (m_body.size() > maxBodyBytes) {
        finish(std::nullopt);
    }
}

void DocumentDownload::readLast()
{
    if (m_reply->error() != QNetworkReply::NoError
        || m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
        finish(std::nullopt);
        return;
    }
    readBody();
    if (m_completion) {
        finish(readVersionDocument(m_body));
    }
}

void DocumentDownload::finish(std::optional<VersionDocument> document)
{
    if (!m_completion) {
        return;
    }
    release();
    deleteLater();
    std::exchange(m_completion, nullptr)(std::move(document));
}

void DocumentDownload::release()
{
    m_deadline.stop();
    m_reply->disconnect(this);
    // Aborting inside the reply's own signal about an error status makes it
    // report a second error; once control is back in the event loop is soon
    // enough, since nothing listens any more.
    QMetaObject::invokeMethod(m_reply, &QNetworkReply::abort, Qt::QueuedConnection);
    m_reply->deleteLater();
}

} // namespace quillfern::version
