#pragma once

#include "protocol/InputEvent.h"
#include "protocol/PeerResponse.h"

#include <QByteArray>
#include <QString>

#include <limits>
#include <optional>
#include <ostream>
#include <type_traits>

// GoogleTest finds these through argument-dependent lookup, so they live in
// the namespace of the types they print.
namespace quillfern::protocol {

namespace printing {

template <typename T>
void printField(std::ostream &out, const char *name, const std::optional<T> &value)
{
    if (!value)
        return;
    out << ' ' << name << '=';
    if constexpr (std::is_same_v<T, QString>) {
        out << '"' << value->toStdString() << '"';
    } else {
        const auto precision = out.precision(std::numeric_limits<T>::max_digits10);
        out << *value;
        out.precision(precision);
    }
}

} // namespace printing

inline void PrintTo(const InputEvent &event, std::ostream *out)
{
    *out << "InputEvent{" << inputTypeName(event.type);
    printing::printField(*out, "dx", event.dx);
    printing::printField(*out, "dy", event.dy);
    printing::printField(*out, "char", event.text);
    printing::printField(*out, "keyCode", event.keyCode);
    printing::printField(*out, "level", event.level);
    printing::printField(*out, "tile", event.tile);
    *out << '}';
}

inline void PrintTo(const PeerResponse &response, std::ostream *out)
{
    *out << "PeerResponse{" << response.action.toStdString() << (response.success ? " ok" : " failed");
    printing::printField(*out, "volumeLevel", response.volumeLevel);
    printing::printField(*out, "brightnessLevel", response.brightnessLevel);
    printing::printField(*out, "storeURL", response.storeURL);
    *out << '}';
}

} // namespace quillfern::protocol

QT_BEGIN_NAMESPACE
inline void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    *out << '\'' << bytes.toStdString() << '\'';
}
QT_END_NAMESPACE
