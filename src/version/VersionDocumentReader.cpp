#include "version/VersionDocument.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>

namespace quillfern::version {

namespace {

using Json = nlohmann::json;

std::optional<QString> stringField(const Json &fields, const char *name)
{
    const auto field = fields.find(name);
    if (field == fields.end() || !field->is_object()) {
        return std::nullopt;
    }
    const auto value = field->find("stringValue");
    if (value == field->end() || !value->is_string()) {
        return std::nullopt;
    }
    const auto &utf8 = value->get_ref<const std::string &>();
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

} // namespace

std::optional<VersionDocument> readVersionDocument(QByteArrayView body)
{
    // The parser takes a NUL byte for the end of the input and would accept
    // anything after it. Valid JSON text never holds a raw NUL.
    if (std::find(body.begin(), body.end(), '\0') != body.end()) {
        return std::nullopt;
    }
    const auto document = Json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
    if (!document.is_object()) {
        return std::nullopt;
    }
    const auto name = document.find("name");
    if (name == document.end() || !name->is_string()) {
        return std::nullopt;
    }
    // Firestore leaves "fields" out of a document that has none.
    const auto fields = document.find("fields");
    if (fields == document.end()) {
        return VersionDocument{};
    }
    if (!fields->is_object()) {
        return std::nullopt;
    }
    return VersionDocument{
        stringField(*fields, "mac_min_version"),
        stringField(*fields, "mac_store_url"),
        stringField(*fields, "ios_min_version"),
        stringField(*fields, "ios_store_url"),
    };
}

} // namespace quillfern::version
