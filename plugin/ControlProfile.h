#pragma once

#include <array>

namespace tavro::control_profile
{
// Display names of the controls: the host's parameter names and the editor's
// captions and accessible titles come from here, so the two never drift apart.
struct Names
{
    static constexpr const char* peakReduction = "PEAK REDUCTION";
    static constexpr const char* gain = "GAIN";
    static constexpr const char* emphasis = "EMPHASIS";
    static constexpr const char* mode = "MODE";
    static constexpr std::array<const char*, 2> modeChoices { "COMPRESS", "LIMIT" };
    static constexpr const char* stereoMode = "STEREO";
    static constexpr std::array<const char*, 2> stereoModeChoices { "LINKED", "DUAL MONO" };
    static constexpr const char* meterMode = "METER";
    static constexpr std::array<const char*, 3> meterModeChoices { "GR", "+4", "+10" };
    static constexpr const char* limitingIn = "LIMITING IN";
    static constexpr const char* analogNoise = "ANALOG NOISE";
};
} // namespace tavro::control_profile
