#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace quillfern::version {

// The minimum versions of both ends of the link and where each is updated,
// from the document app_config/versions. A field is present only when the
// document holds it as a string.
struct VersionDocument {
    std::optional<QString> macMinVersion;
    std::optional<QString> macStoreUrl;
    std::optional<QString> iosMinVersion;
    std::optional<QString> iosStoreUrl;

    friend bool operator==(const VersionDocument &, const VersionDocument &) = default;
};

// Reads the body of a Firestore REST document: a JSON object with a string
// "name" and, unless the document has no fields, a "fields" object mapping
// each field name to a typed value such as {"stringValue": "1.2"}. Only
// top-level fields with a "stringValue" count; a field of any other type reads
// as absent. When a key appears more than once the last one wins. nullopt when
// the body is not such a document.
std::optional<VersionDocument> readVersionDocument(QByteArrayView body);

} // namespace quillfern::version
