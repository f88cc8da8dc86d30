#pragma once

#include <cstdint>

namespace tavro::dsp
{

namespace cobaltine_profile
{
// The default of every control, shared by the host-facing parameter layout and the engine's record.
struct Controls
{
    static constexpr float peakReductionDefault = 0.0f;
    static constexpr float gainDefault = 21.5f;
    static constexpr float emphasisDefault = 0.0f;
    static constexpr std::int32_t modeDefaultChoice = 0;       // COMPRESS
    static constexpr std::int32_t stereoModeDefaultChoice = 0; // LINKED
    static constexpr std::int32_t meterDefaultChoice = 0;      // GR; the engine has no meter setting
    static constexpr bool limitingInDefault = true;
    static constexpr bool analogNoiseDefault = false;
};
} // namespace cobaltine_profile

// The control values handed to the engine once per block. Knob values are percent of travel,
// choices are indices from 0.
struct CobaltineParameters
{
    float peakReduction = cobaltine_profile::Controls::peakReductionDefault;
    float gain = cobaltine_profile::Controls::gainDefault;
    float emphasis = cobaltine_profile::Controls::emphasisDefault;
    std::int32_t mode = cobaltine_profile::Controls::modeDefaultChoice;             // 0 COMPRESS, 1 LIMIT
    std::int32_t stereoMode = cobaltine_profile::Controls::stereoModeDefaultChoice; // 0 LINKED, 1 DUAL MONO
    bool limitingIn = cobaltine_profile::Controls::limitingInDefault;
    bool analogNoise = cobaltine_profile::Controls::analogNoiseDefault;
};

} // namespace tavro::dsp
