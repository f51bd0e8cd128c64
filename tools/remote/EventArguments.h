#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillfern::remote {

// Turns command-line words into the JSON messages a phone would send:
//   move DX DY, scroll DX DY, click, rightclick, doubleclick, scrollend,
//   dragstart, dragend, type TEXT, key CODE, media NAME (volumeUp,
//   volumeDown, playPause, next, previous, stop), open URL, lock, power
//   (the power actions on offer), any input type by its wire
//   name (e.g. requestMediaState), or a raw JSON object ('{...}', sent as
//   given). nullopt with `error` set at the first word that does not fit.
std::optional<QList<QByteArray>> messagesFromArguments(const QStringList &words, QString *error);

} // namespace quillfern::remote
