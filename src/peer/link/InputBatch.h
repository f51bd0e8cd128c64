#pragma once

#include <QByteArrayView>
#include <QList>

#include <optional>

namespace quillfern::peer {

// The messages of a POSTed batch of input: one per LF-ended line, the last
// line's LF optional, empty lines left out, in order. nullopt when a line is
// longer than `maxMessageBytes`, as a WebSocket message that long would be
// refused. The views point into `body`.
std::optional<QList<QByteArrayView>> splitInputBatch(QByteArrayView body, qsizetype maxMessageBytes);

} // namespace quillfern::peer
