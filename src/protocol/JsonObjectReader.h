#pragma once

#include "protocol/TileEntry.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quillfern::protocol {

// Typed access to the fields of a message that must be exactly one JSON
// object. A key that is missing or whose value is null counts as absent.
// When a key appears more than once the last occurrence wins; earlier ones are
// neither used nor type-checked.
//
// Each read returns false when the key holds a value of the wrong JSON type or
// one that the target type cannot hold; target is then left as it was.
class JsonObjectReader {
public:
    static std::optional<JsonObjectReader> fromBytes(QByteArrayView bytes);

    // target views into this reader and must not outlive it.
    bool readRequired(std::string_view key, std::string_view &target) const;
    bool readRequired(std::string_view key, QString &target) const;
    bool readRequired(std::string_view key, bool &target) const;

    bool readOptional(std::string_view key, std::optional<double> &target) const;
    bool readOptional(std::string_view key, std::optional<float> &target) const;
    bool readOptional(std::string_view key, std::optional<std::int64_t> &target) const;
    bool readOptional(std::string_view key, std::optional<QString> &target) const;
    bool readOptional(std::string_view key, std::optional<QStringList> &target) const;
    // An array of objects each with a whole-number "id" and a string "name".
    bool readOptional(std::string_view key, std::optional<std::vector<TileEntry>> &target) const;

private:
    explicit JsonObjectReader(nlohmann::json object);

    // nullptr when the key is missing or null.
    const nlohmann::json *presentValue(std::string_view key) const;

    nlohmann::json m_object;
};

} // namespace quillfern::protocol
