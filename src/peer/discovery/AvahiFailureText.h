#pragma once

#include <QString>

namespace quillfern::peer {

// What to tell the user when avahi-daemon cannot do what was asked, for an
// Avahi error code. A daemon that is not running is by far the common case,
// and the one the user can fix, so it gets its own sentence.
QString avahiFailureText(int avahiError);

} // namespace quillfern::peer
