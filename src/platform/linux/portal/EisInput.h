#pragma once

#include "platform/linux/portal/InputCall.h"

#include <QObject>

#include <linux/input-event-codes.h>

#include <bitset>
#include <cstddef>

namespace quillfern::platform::portal {

// The road a started session's input takes when the portal hands out an EIS
// socket (ConnectToEIS, from version 2 on): the compositor's own emulated
// input protocol, with no call to wait on per event. Once a session has
// asked for the socket the portal refuses its Notify* calls, so everything,
// the paste chord included, goes this way.
class EisInput : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Speaks EIS on `fd`, which it takes whether or not that works; false
    // when no conversation can start on it.
    virtual bool connectTo(int fd) = 0;
    // Ends the conversation, with whatever it kept.
    virtual void disconnect() = 0;

    // Sends the call, built for `phone`, or keeps it until the compositor's
    // devices take input and fewer calls are unconfirmed.
    virtual void send(const InputCall &call, control::PhoneId phone) = 0;
    // Calls kept or sent that the compositor has not confirmed yet.
    virtual std::size_t callsUnconfirmed() const = 0;
    // The calls kept and not yet sent.
    virtual const WaitingCalls &waitingCalls() const = 0;
    // Forgets the calls of `phone` kept and not yet sent.
    virtual void dropWaitingCalls(control::PhoneId phone) = 0;
    // Forgets every call kept and not yet sent.
    virtual void dropWaitingCalls() = 0;
    // The keys and buttons that calls sent pressed and did not let go of
    // since, by their kernel codes.
    virtual const std::bitset<KEY_CNT> &keysDown() const = 0;

signals:
    // The compositor has taken every call sent or kept.
    void callsConfirmed();
    // The compositor ended the conversation.
    void lost();
};

} // namespace quillfern::platform::portal
