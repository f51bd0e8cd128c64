#pragma once

// xcb's XKB header names a structure member "explicit", a keyword in C++, so
// the keyword is renamed while that header is read. Include this header after
// every C++ header.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wkeyword-macro"
#endif
#define explicit explicitComponents
#include <xcb/xkb.h>
#undef explicit
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
