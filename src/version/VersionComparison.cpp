#include "version/VersionComparison.h"

#include <QList>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace quillfern::version {

namespace {

std::optional<std::int64_t> pieceNumber(QStringView piece)
{
    const bool negative = piece.startsWith(u'-');
    if (negative || piece.startsWith(u'+')) {
        piece = piece.sliced(1);
    }
    if (piece.isEmpty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const QChar character : piece) {
        const char16_t code = character.unicode();
        if (code < u'0' || code > u'9') {
            return std::nullopt;
        }
        const int digit = code - u'0';
        // Growing the value towards its sign keeps the most negative 64-bit
        // number readable.
        const bool overflowed =
            __builtin_mul_overflow(value, 10, &value)
            || (negative ? __builtin_sub_overflow(value, digit, &value) : __builtin_add_overflow(value, digit, &value));
        if (overflowed) {
            return std::nullopt;
        }
    }
    return value;
}

std::vector<std::int64_t> versionNumbers(QStringView text)
{
    std::vector<std::int64_t> numbers;
    for (const QStringView piece : text.split(u'.', Qt::SkipEmptyParts)) {
        if (const auto number = pieceNumber(piece)) {
            numbers.push_back(*number);
        }
    }
    return numbers;
}

} // namespace

bool isVersionLower(QStringView version, QStringView minimum)
{
    const auto versionParts = versionNumbers(version);
    const auto minimumParts = versionNumbers(minimum);
    const auto numberAt = [](const std::vector<std::int64_t> &numbers, std::size_t index) {
        return index < numbers.size() ? numbers[index] : 0;
    };
    for (std::size_t index = 0; index < std::max(versionParts.size(), minimumParts.size()); ++index) {
        const std::int64_t ours = numberAt(versionParts, index);
        const std::int64_t least = numberAt(minimumParts, index);
        if (ours != least) {
            return ours < least;
        }
    }
    return false;
}

} // namespace quillfern::version
