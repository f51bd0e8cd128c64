#pragma once

#include "peer/PeerId.h"

#include <functional>

namespace quillfern::peer {

enum class PromptAnswer {
    decline,
    allowOnce,
    // Allow, and let this phone in without asking from now on.
    allowAlways,
};

// Asks the user at the desktop whether a phone may join. Lives and is called
// on the GUI thread.
class InvitationPrompt {
public:
    virtual ~InvitationPrompt() = default;

    // Shows one prompt for `peer`; several may be open at once. `answer` is
    // called at most once, with the user's decision.
    virtual void ask(const PeerId &peer, std::function<void(PromptAnswer)> answer) = 0;

    // The invitation ended without an answer (the phone gave up, or nobody
    // answered in time): the prompt goes away and `answer` is never called.
    // Nothing happens for a phone that is not being asked about, or no longer.
    virtual void withdraw(quint64 peerId) = 0;
};

} // namespace quillfern::peer
