#pragma once

#include <QString>
#include <QUrl>

#include <variant>

namespace quillfern::control {

// Why an address from a phone is not opened.
enum class AddressRefusal { noAddress, tooLong, controlCharacter, notWebAddress };

// The word a reply carries for the refusal.
QString addressRefusalName(AddressRefusal refusal);

// At most 2 KiB of UTF-8: every page address worth sharing fits, and a
// longer one is more likely a payload than a page.
inline constexpr qsizetype maximumWebAddressBytes = 2048;

// An address a phone sent, read as a web page's: http or https with a host,
// no user name or password (an address such as
// https://bank.example@evil.example shows one site and opens another), no
// control or invisible formatting characters, within the size above.
// Anything else, a local file, a script, another program's scheme, a bare
// path, is refused whole.
std::variant<QUrl, AddressRefusal> readWebAddress(const QString &text);

} // namespace quillfern::control
