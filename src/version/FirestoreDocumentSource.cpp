#include "version/FirestoreDocumentSource.h"

#include "version/DocumentDownload.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include <utility>

namespace quillfern::version {

namespace {

// The address of the versions document, API key included.
QUrl documentUrl(const CloudConfiguration &configuration)
{
    QUrl url = configuration.endpoint;
    QString path = url.path(QUrl::FullyEncoded);
    while (path.endsWith(u'/')) {
        path.chop(1);
    }
    // The id is encoded as one path segment, so that no character in it can
    // reach another path.
    path += QLatin1String("/v1/projects/") + QString::fromLatin1(QUrl::toPercentEncoding(configuration.projectId))
            + QLatin1String("/databases/(default)/documents/app_config/versions");
    url.setPath(path, QUrl::StrictMode);
    // Encoded beforehand so that "+" and "%" in the key reach the server as
    // themselves; QUrlQuery keeps existing percent-encoding as it is.
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("key"), QString::fromLatin1(QUrl::toPercentEncoding(configuration.apiKey)));
    url.setQuery(query);
    return url;
}

} // namespace

FirestoreDocumentSource::FirestoreDocumentSource(CloudConfiguration configuration, std::chrono::milliseconds timeout,
                                                 QObject *parent)
    : QObject(parent)
    , m_configuration(std::move(configuration))
    , m_timeout(timeout)
{
}

FirestoreDocumentSource::~FirestoreDocumentSource()
{
    // Downloads use replies of the network access manager, which goes before
    // this object's children would.
    qDeleteAll(findChildren<DocumentDownload *>(Qt::FindDirectChildrenOnly));
}

void FirestoreDocumentSource::configure(CloudConfiguration configuration)
{
    m_configuration = std::move(configuration);
}

void FirestoreDocumentSource::fetch(Completion completion)
{
    if (!m_configuration.isConfigured()) {
        completion(std::nullopt);
        return;
    }
    QNetworkRequest request(documentUrl(m_configuration));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    new DocumentDownload(m_network.get(request), std::move(completion), m_timeout, this);
}

} // namespace quillfern::version
