#pragma once

// The constants of the engine's channel stages, shared by the engine and its vector kernels.

#include <cstdint>

namespace tavro::dsp
{

namespace engine_profile
{
constexpr double defaultSampleRate = 176400.0;
constexpr double minimumSampleRate = 8000.0;
constexpr double controlSmoothingSeconds = 0.02;
constexpr double publicationsPerSecond = 60.0;
constexpr double inputLimit = 64.0;
constexpr float controlMinimum = 0.0f;
constexpr float controlMaximum = 100.0f;
constexpr double silentDetectorLevelDb = -120.0;
constexpr double telemetryFloor = 1e-12;
} // namespace engine_profile

namespace transformer_profile
{
// Both transformers load a 600 Ohm line; other impedances change their level and saturation.
constexpr double nominalImpedanceOhms = 600.0;
constexpr double minSourceImpedanceOhms = 1.0;
constexpr double minLoadImpedanceOhms = 75.0;
constexpr double maxImpedanceOhms = 100000.0;
constexpr double inputStepUp = 2.0;               // a matched 600 Ohm source halves, the winding restores it
constexpr double outputWindingOhms = 150.0;
constexpr double outputMakeUp = 1.25;             // 600 / (150 + 600) * 1.25 == 1

constexpr double inputHighpassSeconds = 0.05305164769729845;  // 1 / (2 pi * 3 Hz)
constexpr double inputLowpassRadiansPerSecond = 816814.0899333463; // 2 pi * 130 kHz
constexpr double inputCoreRadiansPerSecond = 439.822971502571;     // 2 pi * 70 Hz
constexpr double inputCoreSaturation = 0.018;
constexpr double outputCoreRadiansPerSecond = 534.0707511102648;   // 2 pi * 85 Hz
constexpr double outputLowpassRadiansPerSecond = 691150.3837897545; // 2 pi * 110 kHz
constexpr double outputCoreSaturation = 0.055;
constexpr double dcBlockerSeconds = 0.07957747154594767;           // 1 / (2 pi * 2 Hz)
} // namespace transformer_profile

namespace amplifier_profile
{
// A saturating stage with open-loop gain 10 under 0.9 of overall feedback (closed-loop gain 1).
constexpr double openLoopGain = 10.0;
constexpr double feedbackFraction = 0.9;
constexpr double tubeSwing = 1.35;          // tanh knee of the open-loop curve
constexpr double evenHarmonicAmount = 0.006;
constexpr double feedbackSaturation = 0.018;
constexpr double derivativeFloor = 0.25;
constexpr int newtonSteps = 4;
constexpr double softClipCeiling = 5.6;
} // namespace amplifier_profile

namespace noise_profile
{
constexpr std::uint32_t defaultLeftSeed = 0x51F15E1Du;
constexpr std::uint32_t defaultRightSeed = 0xC2B2AE35u;
constexpr double fullScaleState = 4294967295.0; // 2^32 - 1
constexpr double whiteScale = 0.000139;
constexpr double colourRadiansPerSecond = 1130.9733552923256; // 2 pi * 180 Hz
constexpr double whiteWeight = 0.78;
constexpr double colouredWeight = 0.66;
constexpr double maxCalibrationGain = 8.0;
} // namespace noise_profile

} // namespace tavro::dsp
