#include "protocol/JsonObjectWriter.h"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <type_traits>

namespace quillfern::protocol {

JsonObjectWriter::JsonObjectWriter()
{
    m_json.reserve(96);
    m_json.append('{');
}

void JsonObjectWriter::appendKey(std::string_view key)
{
    const bool holdsOnlyTheOpeningBrace = m_json.size() == 1;
    if (!holdsOnlyTheOpeningBrace)
        m_json.append(',');
    m_json.append('"');
    m_json.append(key.data(), static_cast<qsizetype>(key.size()));
    m_json.append("\":");
}

template <typename Number>
void JsonObjectWriter::appendNumber(std::string_view key, Number value)
{
    if constexpr (std::is_floating_point_v<Number>) {
        if (!std::isfinite(value)) {
            m_failed = true;
            return;
        }
    }
    // Room for the longest shortest-form double, "-2.2250738585072014e-308".
    std::array<char, 32> digits{};
    const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    appendKey(key);
    m_json.append(digits.data(), written.ptr - digits.data());
}

void JsonObjectWriter::add(std::string_view key, std::string_view utf8Text)
{
    // Invalid UTF-8 becomes U+FFFD instead of throwing: a reply must never
    // abort on one bad byte.
    const std::string quoted = nlohmann::json(std::string(utf8Text))
                                   .dump(-1, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace);
    appendKey(key);
    m_json.append(quoted.data(), static_cast<qsizetype>(quoted.size()));
}

void JsonObjectWriter::add(std::string_view key, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    add(key, std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

void JsonObjectWriter::add(std::string_view key, bool value)
{
    appendKey(key);
    m_json.append(value ? "true" : "false");
}

void JsonObjectWriter::add(std::string_view key, std::int64_t value)
{
    appendNumber(key, value);
}

void JsonObjectWriter::add(std::string_view key, double value)
{
    appendNumber(key, value);
}

void JsonObjectWriter::add(std::string_view key, float value)
{
    appendNumber(key, value);
}

void JsonObjectWriter::add(std::string_view key, const QStringList &texts)
{
    nlohmann::json array = nlohmann::json::array();
    for (const QString &text : texts) {
        array.push_back(text.toStdString());
    }
    const std::string written = array.dump(-1, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace);
    appendKey(key);
    m_json.append(written.data(), static_cast<qsizetype>(written.size()));
}

void JsonObjectWriter::add(std::string_view key, const std::vector<TileEntry> &tiles)
{
    nlohmann::json array = nlohmann::json::array();
    for (const TileEntry &tile : tiles) {
        array.push_back({{"id", tile.id}, {"name", tile.name.toStdString()}});
    }
    const std::string written = array.dump(-1, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace);
    appendKey(key);
    m_json.append(written.data(), static_cast<qsizetype>(written.size()));
}

std::optional<QByteArray> JsonObjectWriter::finish() &&
{
    if (m_failed)
        return std::nullopt;
    m_json.append('}');
    return std::move(m_json);
}

} // namespace quillfern::protocol
