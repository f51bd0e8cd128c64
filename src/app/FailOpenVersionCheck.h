#pragma once

#include "control/PhoneVersionCheck.h"

namespace quillfern::app {

// With no cloud project configured there is no minimum version to hold a
// phone to, so every phone passes and hears nothing.
class FailOpenVersionCheck : public control::PhoneVersionCheck {
public:
    void checkPhoneVersion(const QString &) override {}
};

} // namespace quillfern::app
