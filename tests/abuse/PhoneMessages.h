#pragma once

#include <QByteArray>

namespace quillfern::abuse {

inline QByteArray moveMessage(double dx, double dy)
{
    return QByteArrayLiteral(R"({"type":"move","dx":)") + QByteArray::number(dx, 'g', 17) + R"(,"dy":)"
           + QByteArray::number(dy, 'g', 17) + '}';
}

// Letting go of the switcher also forgets where the moves were heading, so
// the next move starts from the live pointer, wherever the test put it.
// With no switcher key held it posts nothing.
inline const QByteArray forgetTracking = QByteArrayLiteral(R"({"type":"cmdTabRelease"})");

// Answered with the media state, to every phone.
inline const QByteArray requestMediaState = QByteArrayLiteral(R"({"type":"requestMediaState"})");

} // namespace quillfern::abuse
