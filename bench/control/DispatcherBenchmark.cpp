#include "NullControlServices.h"
#include "control/CommandDispatcher.h"

#include <benchmark/benchmark.h>

namespace {

using namespace quillfern::control;
using quillfern::control::testing::NullControlServices;

void BM_HandleEventMove(benchmark::State &state)
{
    NullControlServices services;
    CommandDispatcher dispatcher(services.services(), services, ShortcutProfile::linuxDesktop(QStringLiteral("GNOME")));
    quillfern::protocol::InputEvent move;
    move.type = quillfern::protocol::InputType::move;
    move.dx = 3;
    move.dy = -1;
    for (auto _ : state) {
        dispatcher.handleEvent(move);
        // Keep the tracked position near the live pointer, as a real pointer
        // following the moves would.
        services.location = *dispatcher.state().trackedCursorPos;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HandleEventMove);

} // namespace
