#pragma once

#include "dsp/CobaltineParameters.h"
#include "dsp/EngineProfile.h"
#include "dsp/RealtimeT4B.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <utility>

namespace tavro::dsp
{

// A level the audio thread publishes while any thread may read it: one lock-free
// atomic double. A copy takes the value over, so the engine that holds two of these
// keeps the copy operations the compiler writes for every other field.
class PublishedLevel
{
public:
    constexpr explicit PublishedLevel (double initial) noexcept : level (initial) {}
    PublishedLevel (const PublishedLevel& other) noexcept : level (other.load (std::memory_order_relaxed)) {}

    PublishedLevel& operator= (const PublishedLevel& other) noexcept
    {
        store (other.load (std::memory_order_relaxed), std::memory_order_relaxed);
        return *this;
    }

    double load (std::memory_order order = std::memory_order_seq_cst) const noexcept { return level.load (order); }
    void store (double value, std::memory_order order = std::memory_order_seq_cst) noexcept { level.store (value, order); }

private:
    std::atomic<double> level;

    static_assert (std::atomic<double>::is_always_lock_free, "a published level must be lock-free");
};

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
    PublishedLevel gainReductionDb { 0.0 };
    PublishedLevel detectorLevelDb { engine_profile::silentDetectorLevelDb };

private:
    // The controls that the cells' settings and gainTarget were last derived from. The processor
    // hands the controls over before every block, mostly unchanged, and at one sample per block the
    // exponentials, logarithm and power of deriving them again would cost as much as the sample.
    struct DerivedControls
    {
        float peakReduction = std::numeric_limits<float>::quiet_NaN(); // never accepted: derive on first use
        float emphasis = std::numeric_limits<float>::quiet_NaN();
        std::int32_t mode = -1;
        float gain = std::numeric_limits<float>::quiet_NaN();
    };
    DerivedControls derivedFrom;

    void deriveCellSettings() noexcept;
    void deriveGainTarget() noexcept;
    double outputStage (ChannelState& state, double amplified, double noiseLevel) noexcept;
};

} // namespace tavro::dsp
