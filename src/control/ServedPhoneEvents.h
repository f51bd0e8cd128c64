#pragma once

#include "control/EventServices.h"

namespace quillfern::control {

// The backend as the dispatcher's commands post to it: input posted while a
// phone's event is served goes on that phone's behalf, so that the phone's
// end takes it along; input posted between events, by a timer, is the
// desktop's own. The commands need not know which phone they serve.
class ServedPhoneEvents final : public EventServices {
public:
    explicit ServedPhoneEvents(EventServices &backend)
        : m_backend(backend)
    {
    }

    // Serves `phone` for as long as it lives.
    class Serving {
    public:
        Serving(ServedPhoneEvents &events, PhoneId phone)
            : m_events(events)
        {
            m_events.m_served = phone;
        }
        ~Serving() { m_events.m_served = noPhone; }

        Serving(const Serving &) = delete;
        Serving &operator=(const Serving &) = delete;

    private:
        ServedPhoneEvents &m_events;
    };

    using EventServices::isOverloaded;
    using EventServices::post;
    bool post(const SynthesizedEvent &event, PhoneId phone) override
    {
        return m_backend.post(event, phone == noPhone ? m_served : phone);
    }
    void endPhone(PhoneId phone) override { m_backend.endPhone(phone); }
    void releaseAll() override { m_backend.releaseAll(); }
    bool isOverloaded(PhoneId phone) const override { return m_backend.isOverloaded(phone); }

private:
    EventServices &m_backend;
    PhoneId m_served = noPhone;
};

} // namespace quillfern::control
