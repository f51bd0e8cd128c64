#include "version/CloudConfiguration.h"

#include "protocol/JsonObjectReader.h"

#include <QFile>

namespace quillfern::version {

namespace {

bool isWebAddress(const QUrl &url)
{
    return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"))
           && !url.host().isEmpty();
}

} // namespace

std::optional<CloudConfiguration> readCloudConfiguration(QByteArrayView json)
{
    const auto reader = protocol::JsonObjectReader::fromBytes(json);
    if (!reader) {
        return std::nullopt;
    }
    std::optional<QString> projectId;
    std::optional<QString> apiKey;
    std::optional<QString> endpoint;
    if (!reader->readOptional("projectId", projectId) || !reader->readOptional("apiKey", apiKey)
        || !reader->readOptional("endpoint", endpoint)) {
        return std::nullopt;
    }
    CloudConfiguration configuration;
    configuration.projectId = projectId.value_or(QString());
    configuration.apiKey = apiKey.value_or(QString());
    if (endpoint) {
        configuration.endpoint = QUrl(*endpoint, QUrl::StrictMode);
        if (!isWebAddress(configuration.endpoint)) {
            return std::nullopt;
        }
    }
    return configuration;
}

CloudConfiguration loadCloudConfiguration(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return CloudConfiguration{};
    }
    return readCloudConfiguration(file.readAll()).value_or(CloudConfiguration{});
}

} // namespace quillfern::version
