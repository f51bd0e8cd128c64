#include "protocol/JsonObjectReader.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace quillfern::protocol {

namespace {

using Json = nlohmann::json;

std::optional<double> toDouble(const Json &value)
{
    if (!value.is_number())
        return std::nullopt;
    return value.get<double>();
}

// Halfway between FLT_MAX and 2^128: a double of this magnitude or more rounds
// to an infinite float, anything smaller rounds to a finite one.
constexpr double floatOverflowThreshold = 0x1.ffffffp127;

std::optional<float> toFloat(const Json &value)
{
    const auto number = toDouble(value);
    if (!number || !(std::fabs(*number) < floatOverflowThreshold))
        return std::nullopt;
    return static_cast<float>(*number);
}

// The parser keeps a number written with a fraction or an exponent, and an
// integer too long for 64 bits, as a double. A double of exactly -2^63 may
// thus stand for -9223372036854775809 rounded, so both bounds are exclusive;
// -9223372036854775808 written as an integer never reaches this path.
std::optional<std::int64_t> wholeDoubleToInt64(double number)
{
    constexpr double twoToThe63 = 9223372036854775808.0;
    if (!(number > -twoToThe63 && number < twoToThe63) || std::trunc(number) != number)
        return std::nullopt;
    return static_cast<std::int64_t>(number);
}

std::optional<std::int64_t> toInt64(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::number_integer:
        return value.get<std::int64_t>();
    case Json::value_t::number_unsigned: {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    case Json::value_t::number_float:
        return wholeDoubleToInt64(value.get<double>());
    default:
        return std::nullopt;
    }
}

std::optional<QString> toQString(const Json &value)
{
    if (!value.is_string())
        return std::nullopt;
    const auto &utf8 = value.get_ref<const std::string &>();
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// An array whose every element is a string; anything else is no list.
std::optional<QStringList> toQStringList(const Json &value)
{
    if (!value.is_array())
        return std::nullopt;
    QStringList list;
    for (const Json &element : value) {
        auto text = toQString(element);
        if (!text)
            return std::nullopt;
        list.append(std::move(*text));
    }
    return list;
}

std::optional<std::vector<TileEntry>> toTileEntries(const Json &value)
{
    if (!value.is_array())
        return std::nullopt;
    std::vector<TileEntry> tiles;
    for (const Json &element : value) {
        if (!element.is_object() || !element.contains("id") || !element.contains("name"))
            return std::nullopt;
        auto id = toInt64(element.at("id"));
        auto name = toQString(element.at("name"));
        if (!id || !name)
            return std::nullopt;
        tiles.push_back({*id, std::move(*name)});
    }
    return tiles;
}

template <typename T, typename Convert>
bool readInto(const Json *value, T &target, Convert convert)
{
    if (value == nullptr)
        return false;
    auto converted = convert(*value);
    if (!converted)
        return false;
    target = std::move(*converted);
    return true;
}

template <typename T, typename Convert>
bool readOptionalInto(const Json *value, std::optional<T> &target, Convert convert)
{
    if (value == nullptr) {
        target.reset();
        return true;
    }
    return readInto(value, target, convert);
}

} // namespace

JsonObjectReader::JsonObjectReader(Json object)
    : m_object(std::move(object))
{
}

std::optional<JsonObjectReader> JsonObjectReader::fromBytes(QByteArrayView bytes)
{
    // The parser takes a NUL byte for the end of the input and would accept
    // anything after it. Valid JSON text never holds a raw NUL.
    if (std::find(bytes.begin(), bytes.end(), '\0') != bytes.end())
        return std::nullopt;
    auto object = Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    if (!object.is_object())
        return std::nullopt;
    return JsonObjectReader(std::move(object));
}

const Json *JsonObjectReader::presentValue(std::string_view key) const
{
    const auto found = m_object.find(key);
    if (found == m_object.end() || found->is_null())
        return nullptr;
    return &*found;
}

bool JsonObjectReader::readRequired(std::string_view key, std::string_view &target) const
{
    return readInto(presentValue(key), target, [](const Json &value) -> std::optional<std::string_view> {
        if (!value.is_string())
            return std::nullopt;
        return value.get_ref<const std::string &>();
    });
}

bool JsonObjectReader::readRequired(std::string_view key, QString &target) const
{
    return readInto(presentValue(key), target, toQString);
}

bool JsonObjectReader::readRequired(std::string_view key, bool &target) const
{
    return readInto(presentValue(key), target, [](const Json &value) -> std::optional<bool> {
        if (!value.is_boolean())
            return std::nullopt;
        return value.get<bool>();
    });
}

bool JsonObjectReader::readOptional(std::string_view key, std::optional<double> &target) const
{
    return readOptionalInto(presentValue(key), target, toDouble);
}

bool JsonObjectReader::readOptional(std::string_view key, std::optional<float> &target) const
{
    return readOptionalInto(presentValue(key), target, toFloat);
}

bool JsonObjectReader::readOptional(std::string_view key, std::optional<std::int64_t> &target) const
{
    return readOptionalInto(presentValue(key), target, toInt64);
}

bool JsonObjectReader::readOptional(std::string_view key, std::optional<QString> &target) const
{
    return readOptionalInto(presentValue(key), target, toQString);
}

bool JsonObjectReader::readOptional(std::string_view key, std::optional<QStringList> &target) const
{
    return readOptionalInto(presentValue(key), target, toQStringList);
}

bool JsonObjectReader::readOptional(std::string_view key, std::optional<std::vector<TileEntry>> &target) const
{
    return readOptionalInto(presentValue(key), target, toTileEntries);
}

} // namespace quillfern::protocol
