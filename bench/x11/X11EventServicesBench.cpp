#include "control/Clock.h"
#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/X11EventServices.h"

#include <benchmark/benchmark.h>

namespace {

using quillfern::control::MouseEvent;
using quillfern::control::MouseEventType;
using quillfern::control::Point;
using quillfern::platform::x11::X11Connection;
using quillfern::platform::x11::X11EventServices;

// The whole per-event path of a pointer move: scaling and the XTEST request,
// which waits in the buffer as it does during a backlog. The server's share is
// counted by waiting for it at the end.
void postMouseMove(benchmark::State &state)
{
    X11Connection connection;
    if (!connection.isOpen() || !connection.canInjectInput()) {
        state.SkipWithError("needs an X display with XTEST in DISPLAY");
        return;
    }
    const quillfern::control::SteadyClock clock;
    X11EventServices services(connection, clock);
    long index = 0;
    for (auto _ : state) {
        const double x = 100 + static_cast<double>(index % 500);
        const double y = 100 + static_cast<double>((index / 500) % 500);
        benchmark::DoNotOptimize(services.post(MouseEvent{MouseEventType::mouseMoved, Point{x, y}}));
        ++index;
    }
    connection.waitForServer();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(postMouseMove)->UseRealTime();

} // namespace
