#pragma once

#include "protocol/TileEntry.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quillfern::protocol {

// Writes one compact JSON object with its keys in the order they are added.
// Keys are written as given, so they must be plain ASCII names that need no
// escaping; every caller passes a literal.
class JsonObjectWriter {
public:
    JsonObjectWriter();

    void add(std::string_view key, std::string_view utf8Text);
    void add(std::string_view key, const QString &text);
    void add(std::string_view key, bool value);
    void add(std::string_view key, std::int64_t value);
    // Floating-point values are written in the shortest form that reads back
    // to the same value of their own type. A non-finite one has no JSON form
    // and makes finish() fail.
    void add(std::string_view key, double value);
    void add(std::string_view key, float value);
    // An array of strings.
    void add(std::string_view key, const QStringList &texts);
    // An array of objects of an id and a name.
    void add(std::string_view key, const std::vector<TileEntry> &tiles);

    // A string literal would otherwise silently pick the bool overload.
    void add(std::string_view key, const char *value) = delete;

    template <typename T>
    void addIfPresent(std::string_view key, const std::optional<T> &value)
    {
        if (value)
            add(key, *value);
    }

    // nullopt when a value could not be written.
    std::optional<QByteArray> finish() &&;

private:
    void appendKey(std::string_view key);
    template <typename Number>
    void appendNumber(std::string_view key, Number value);

    QByteArray m_json;
    bool m_failed = false;
};

} // namespace quillfern::protocol
