#pragma once

#include "version/CloudConfiguration.h"
#include "version/VersionDocumentSource.h"

#include <QNetworkAccessManager>
#include <QObject>

#include <chrono>

namespace quillfern::version {

// Reads app_config/versions through the Firestore REST interface, one GET per
// fetch, with nothing cached between fetches. Redirects are never followed.
// Without a configured project no request is made and every fetch completes
// with nullopt before fetch returns. Destroying the source completes the
// fetches still under way with nullopt.
class FirestoreDocumentSource : public QObject, public VersionDocumentSource {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultTimeout{10'000};

    // `timeout` bounds each fetch from request to the last byte of the answer.
    explicit FirestoreDocumentSource(CloudConfiguration configuration,
                                     std::chrono::milliseconds timeout = defaultTimeout, QObject *parent = nullptr);
    ~FirestoreDocumentSource() override;

    // Points later fetches at another project; the application does this
    // once, at launch.
    void configure(CloudConfiguration configuration);

    void fetch(Completion completion) override;

private:
    CloudConfiguration m_configuration;
    const std::chrono::milliseconds m_timeout;
    QNetworkAccessManager m_network;
};

} // namespace quillfern::version
