#pragma once

#include <QString>

namespace quillfern::control {

// Tells a phone whose app is older than the supported minimum to update; a
// recent enough phone hears nothing.
class PhoneVersionCheck {
public:
    virtual ~PhoneVersionCheck() = default;
    virtual void checkPhoneVersion(const QString &phoneVersion) = 0;
};

} // namespace quillfern::control
