#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace quillfern::testing {

// CI starts every facility and sets QUILLFERN_REQUIRE_ALL=1, so a facility that
// is missing there is a broken environment, not a reason to skip.
inline bool facilitiesRequired()
{
    const char *value = std::getenv("QUILLFERN_REQUIRE_ALL");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

} // namespace quillfern::testing

// Skips the current test with `reason` when `available` is false, or fails it
// when the environment demands every facility.
#define QUILLFERN_REQUIRE_FACILITY(available, reason)                                                                  \
    do {                                                                                                               \
        if (!(available)) {                                                                                            \
            if (::quillfern::testing::facilitiesRequired()) {                                                          \
                FAIL() << "required facility missing: " << (reason);                                                   \
            }                                                                                                          \
            GTEST_SKIP() << (reason);                                                                                  \
        }                                                                                                              \
    } while (false)
