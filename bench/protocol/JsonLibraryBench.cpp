// Decoding cost of the two JSON libraries considered for the wire format, on
// the two most frequent messages. Each decoder parses, looks up every key an
// input message may carry and extracts the values, as the real reader does.
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QString>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <array>
#include <string>

namespace {

const QByteArray moveMessage = R"({"type":"move","dx":6,"dy":-2})";
const QByteArray keystrokeMessage = R"({"type":"keystroke","char":"a"})";

constexpr std::array<const char *, 6> inputKeys = {"type", "dx", "dy", "char", "keyCode", "level"};

void qtDecode(benchmark::State &state, const QByteArray &message)
{
    for (auto _ : state) {
        QJsonParseError error;
        const QJsonObject object = QJsonDocument::fromJson(message, &error).object();
        for (const char *key : inputKeys) {
            const QJsonValue value = object.value(QLatin1StringView(key));
            if (value.isString()) {
                QString text = value.toString();
                benchmark::DoNotOptimize(text);
            } else {
                double number = value.toDouble();
                benchmark::DoNotOptimize(number);
            }
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void nlohmannDecode(benchmark::State &state, const QByteArray &message)
{
    for (auto _ : state) {
        const auto object = nlohmann::json::parse(message.begin(), message.end(), nullptr, false);
        for (const char *key : inputKeys) {
            const auto value = object.find(key);
            if (value == object.end())
                continue;
            if (value->is_string()) {
                const auto &utf8 = value->get_ref<const std::string &>();
                QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
                benchmark::DoNotOptimize(text);
            } else {
                double number = value->get<double>();
                benchmark::DoNotOptimize(number);
            }
        }
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(qtDecode, move, moveMessage);
BENCHMARK_CAPTURE(nlohmannDecode, move, moveMessage);
BENCHMARK_CAPTURE(qtDecode, keystroke, keystrokeMessage);
BENCHMARK_CAPTURE(nlohmannDecode, keystroke, keystrokeMessage);

} // namespace
