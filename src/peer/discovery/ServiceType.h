#pragma once

namespace quillfern::peer {

// The DNS-SD service type the phone browses for.
inline constexpr char dnsSdServiceType[] = "_tamblix._tcp";

} // namespace quillfern::peer
