#pragma once

#include <QByteArrayView>
#include <QLatin1String>
#include <QString>
#include <QUrl>

#include <optional>

namespace quillfern::version {

// Which Firestore project holds the versions document and how to reach it.
// The API key identifies the application to the project; it is never written
// to any output.
struct CloudConfiguration {
    // Empty means no project: every check passes without asking anyone.
    QString projectId;
    QString apiKey;
    QUrl endpoint{QStringLiteral("https://firestore.googleapis.com")};

    bool isConfigured() const { return !projectId.isEmpty(); }
};

// The configuration bundled with the application.
inline constexpr QLatin1String bundledCloudConfigurationPath{":/cloud/configuration.json"};

// Reads a JSON object with the strings "projectId", "apiKey" and, optionally,
// "endpoint" (an http or https address). A missing or null id or key reads as
// empty. nullopt when the text is not such an object.
std::optional<CloudConfiguration> readCloudConfiguration(QByteArrayView json);

// The configuration in the file at `path`; one with no project when the file
// cannot be read or does not hold a configuration, so that checks pass.
CloudConfiguration loadCloudConfiguration(const QString &path = bundledCloudConfigurationPath);

} // namespace quillfern::version
