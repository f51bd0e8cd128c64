#pragma once

namespace quillfern::control {

// Builds one visitor of a SynthesizedEvent out of one lambda per kind.
template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

} // namespace quillfern::control
