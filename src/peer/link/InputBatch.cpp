#include "peer/link/InputBatch.h"

namespace quillfern::peer {

std::optional<QList<QByteArrayView>> splitInputBatch(QByteArrayView body, qsizetype maxMessageBytes)
{
    QList<QByteArrayView> messages;
    QByteArrayView rest = body;
    while (!rest.isEmpty()) {
        const qsizetype end = rest.indexOf('\n');
        const QByteArrayView line = end < 0 ? rest : rest.first(end);
        if (line.size() > maxMessageBytes)
            return std::nullopt;
        if (!line.isEmpty())
            messages.append(line);
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
    }
    return messages;
}

} // namespace quillfern::peer
