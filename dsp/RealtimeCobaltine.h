#pragma once

#include "dsp/CobaltineParameters.h"
#include "dsp/RealtimeT4B.h"

#include <atomic>
#include <cstdint>
#include <utility>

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

// The leveling amplifier for one or two channels: input transformer, T4B optical attenuator with
// the GAIN control, feedback amplifier stage, output transformer, calibrated noise, DC blocker and
// soft clip, crossfaded with the dry input by LIMITING IN. Runs per sample at the oversampled rate.
//
// No process call may overlap a setter; only the two published levels may be read from another thread.
class RealtimeCobaltine
{
public:
    struct ChannelState
    {
        double inputHighpassInput = 0.0;
        double inputHighpassOutput = 0.0;
        double inputLowpassState = 0.0;
        double inputCoreState = 0.0;
        double outputCoreState = 0.0;
        double outputLowpassState = 0.0;
        double outputHighpassInput = 0.0;
        double outputHighpassOutput = 0.0;
        double noiseLowpassState = 0.0;
        std::uint32_t noiseSeed = noise_profile::defaultLeftSeed;
        std::uint32_t noiseState = noise_profile::defaultLeftSeed;
    };

    RealtimeCobaltine() = default;
    RealtimeCobaltine (const RealtimeCobaltine& other) noexcept;
    RealtimeCobaltine& operator= (const RealtimeCobaltine& other) noexcept;

    // Set-up
    void prepare (double rate) noexcept;
    void reset() noexcept;
    static double gainPotDb (double percent) noexcept;
    void setParameters (const CobaltineParameters& record) noexcept;
    void setNoiseSeeds (std::uint32_t leftSeed, std::uint32_t rightSeed) noexcept;
    void setNoiseCalibrationGain (double gain) noexcept;
    void setInputSourceImpedance (double ohms) noexcept;
    void setOutputLoadImpedance (double ohms) noexcept;
    double getInputSourceImpedance() const noexcept { return inputSourceImpedance; }
    double getOutputLoadImpedance() const noexcept { return outputLoadImpedance; }

    // Processing, one frame per call
    std::pair<double, double> processStereoSample (double leftIn, double rightIn) noexcept;
    std::pair<double, double> processStereoSample (float leftIn, float rightIn) noexcept;
    double processSample (double in) noexcept;
    float processSample (float in) noexcept;

    // Processing in place; same samples, state and telemetry as the per-frame calls.
    void processStereoBlock (double* leftSamples, double* rightSamples, int numFrames) noexcept;
    void processMonoBlock (double* samples, int numFrames) noexcept;

    // Telemetry
    void updateTelemetry (double detector, double gainA, double gainB) noexcept;
    double getGainReductionDb() const noexcept { return gainReductionDb.load (std::memory_order_relaxed); }
    double getDetectorLevelDb() const noexcept { return detectorLevelDb.load (std::memory_order_relaxed); }
    double getInstantaneousGainReductionDb() const noexcept;
    double getInstantaneousDetectorLevelDb() const noexcept;

    // Channel stages
    static double sanitizeAudioInput (double x) noexcept;
    double inputTransformer (ChannelState& state, double x) noexcept;
    static double feedbackAmplifier (double drive) noexcept;
    double outputTransformer (ChannelState& state, double x) noexcept;
    double outputAmplifier (ChannelState& state, double drive, double noiseLevel) noexcept;

    // Control smoothers, one step per frame
    double gainControlLinear() noexcept;
    double noiseControlLinear() noexcept;
    double bypassControlLinear() noexcept;

    // State. Public for the tests; only the engine writes it.
    ChannelState left;
    ChannelState right; // same seed as the left until setNoiseSeeds
    RealtimeT4B leftCell;
    RealtimeT4B rightCell;
    CobaltineParameters parameters;
    double sampleRate = engine_profile::defaultSampleRate;
    double inputHighpassCoeff = 0.999;
    double inputLowpassCoeff = 0.5;
    double inputCoreCoeff = 0.01;
    double outputCoreCoeff = 0.01;
    double outputLowpassCoeff = 0.5;
    double outputHighpassCoeff = 0.999;
    double noiseLowpassCoeff = 0.01;
    double gainCurrent = 1.0;
    double gainTarget = 1.0;
    double gainSmoothingCoeff = 1.0;
    double noiseControl = 0.0;
    double noiseSmoothingCoeff = 1.0;
    double bypassControl = 1.0;
    double bypassSmoothingCoeff = 1.0;
    double noiseCalibrationGain = 1.0;
    double inputSourceImpedance = transformer_profile::nominalImpedanceOhms;
    double outputLoadImpedance = transformer_profile::nominalImpedanceOhms;
    std::int32_t telemetryPeriod = 1;
    std::int32_t telemetryCountdown = 0;
    double instantaneousDetector = 0.0;
    double instantaneousGain = 1.0;
    double heldDetector = 0.0;
    double heldGain = 1.0;
    std::atomic<double> gainReductionDb { 0.0 };
    std::atomic<double> detectorLevelDb { engine_profile::silentDetectorLevelDb };

    static_assert (std::atomic<double>::is_always_lock_free, "the published levels must be lock-free");

private:
    double outputStage (ChannelState& state, double amplified, double noiseLevel) noexcept;
};

} // namespace tavro::dsp
