#pragma once

#include "version/VersionDocumentSource.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <chrono>

class QNetworkReply;

namespace quillfern::version {

// One GET of the versions document, held to a time and size bound. It ends in
// exactly one call of the completion: with the document when the server
// answered 200 with one, with nullopt on any error, any other status, a body
// over the size bound, or no complete answer in time. Being destroyed before
// then ends it with nullopt. It deletes itself and the reply once it has
// ended.
class DocumentDownload : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 maxBodyBytes = 1024 * 1024;

    // `reply` stays owned by its network access manager, which must outlive
    // this download.
    DocumentDownload(QNetworkReply *reply, VersionDocumentSource::Completion completion,
                     std::chrono::milliseconds timeout, QObject *parent);
    ~DocumentDownload() override;

private:
    void checkHead();
    void readBody();
    void readLast();
    void finish(std::optional<VersionDocument> document);
    void release();

    QNetworkReply *const m_reply;
    VersionDocumentSource::Completion m_completion;
    QTimer m_deadline;
    QByteArray m_body;
};

} // namespace quillfern::version
