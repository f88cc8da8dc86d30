#pragma once

#include <array>

namespace tavro::control_profile
{
// The parameter IDs in host order. The layout creates the parameters from these
// texts, and a restored state is checked against them in this order.
inline constexpr std::array<const char*, 8> parameterIds {
    "peakReduction", "gain", "emphasis", "mode", "stereoMode", "meterMode", "limitingIn", "analogNoise"
};
} // namespace tavro::control_profile
