#include "protocol/InputEvent.h"
#include "protocol/PeerResponse.h"

#include <benchmark/benchmark.h>

namespace quillfern::protocol {
namespace {

void readEach(benchmark::State &state, const QByteArray &message)
{
    for (auto _ : state) {
        auto event = readInputEvent(message);
        benchmark::DoNotOptimize(event);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ReadInputEventMove(benchmark::State &state)
{
    readEach(state, R"({"type":"move","dx":6,"dy":-2})");
}
BENCHMARK(BM_ReadInputEventMove);

void BM_ReadInputEventKeystroke(benchmark::State &state)
{
    readEach(state, R"({"type":"keystroke","char":"a"})");
}
BENCHMARK(BM_ReadInputEventKeystroke);

void BM_WritePeerResponseMediaState(benchmark::State &state)
{
    const PeerResponse response{.action = "mediaState",
                                .success = true,
                                .volumeLevel = 0.5f,
                                .brightnessLevel = 0.75f,
                                .storeURL = std::nullopt};
    for (auto _ : state) {
        auto written = writePeerResponse(response);
        benchmark::DoNotOptimize(written);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WritePeerResponseMediaState);

} // namespace
} // namespace quillfern::protocol
