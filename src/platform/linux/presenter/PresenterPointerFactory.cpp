#include "platform/linux/presenter/PresenterPointerFactory.h"

#include "platform/linux/presenter/LayerShellPresenterDot.h"
#include "platform/linux/presenter/PointerPresenterDot.h"
#include "platform/linux/presenter/X11PresenterDot.h"

#include <QLoggingCategory>

namespace quillfern::platform::presenter {

namespace {
Q_LOGGING_CATEGORY(presenterLog, "quillfern.presenter")
} // namespace

std::unique_ptr<control::PresenterPointer> createPresenterPointer(const QByteArray &waylandDisplay,
                                                                  control::EventServices &events)
{
    if (waylandDisplay.isEmpty()) {
        return std::make_unique<X11PresenterDot>();
    }
    auto layerShell = std::make_unique<LayerShellPresenterDot>(waylandDisplay);
    if (layerShell->isAvailable()) {
        qCInfo(presenterLog, "the presenter's dot is drawn on the compositor's overlay layer");
        return layerShell;
    }
    qCInfo(presenterLog, "the presenter's dot moves the pointer: %s", qPrintable(layerShell->failureReason()));
    return std::make_unique<PointerPresenterDot>(events);
}

} // namespace quillfern::platform::presenter
