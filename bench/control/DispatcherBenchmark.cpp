#include "control/CommandDispatcher.h"

#include <benchmark/benchmark.h>

namespace {

using namespace quillfern::control;

// Accepts everything and does nothing, so that only the dispatcher is timed.
class NullServices : public EventServices,
                     public PointerLocation,
                     public KeyboardLayout,
                     public OutputVolume,
                     public DisplayBrightness,
                     public DisplayPower,
                     public Clipboard,
                     public PhoneVersionCheck,
                     public ResponseSender {
public:
    bool post(const SynthesizedEvent &event) override
    {
        benchmark::DoNotOptimize(&event);
        return true;
    }
    Point cursorLocation() override { return location; }
    QString textForKey(std::uint16_t) override { return {}; }
    void setOutputVolume(float) override {}
    float outputVolume() override { return 0.5f; }
    void setDisplayBrightness(float) override {}
    float displayBrightness() override { return 0.5f; }
    void toggleDisplaySleep() override {}
    std::int64_t changeCount() override { return 0; }
    bool hasText() override { return false; }
    void checkPhoneVersion(const QString &) override {}
    void sendResponse(const quillfern::protocol::PeerResponse &) override {}

    Point location{640, 400};
};

void BM_HandleEventMove(benchmark::State &state)
{
    NullServices services;
    CommandDispatcher dispatcher({services, services, services, services, services, services, services, services}, services,
                                 ShortcutProfile::linuxDesktop(QStringLiteral("GNOME")));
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
