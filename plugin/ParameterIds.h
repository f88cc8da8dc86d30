#pragma once

#include <array>

namespace tavro::control_profile
{
// Each parameter's ID: the layout, the editor's bindings and the state's rules
// all name a parameter through these.
struct ParameterId
{
    static constexpr const char* peakReduction = "peakReduction";
    static constexpr const char* gain = "gain";
    static constexpr const char* emphasis = "emphasis";
    static constexpr const char* mode = "mode";
    static constexpr const char* stereoMode = "stereoMode";
    static constexpr const char* meterMode = "meterMode";
    static constexpr const char* limitingIn = "limitingIn";
    static constexpr const char* analogNoise = "analogNoise";
};

// The parameter IDs in host order. The layout creates the parameters in this
// order, and a restored state is checked against them in this order.
inline constexpr std::array<const char*, 8> parameterIds {
    ParameterId::peakReduction, ParameterId::gain, ParameterId::emphasis, ParameterId::mode,
    ParameterId::stereoMode, ParameterId::meterMode, ParameterId::limitingIn, ParameterId::analogNoise
};
} // namespace tavro::control_profile
