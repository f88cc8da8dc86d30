/*
 * Runs the leveling amplifier once per frame: sanitised input, input transformer, T4B cell detect
 * and update, GAIN smoother and feedback amplifier, output stage with noise, then a crossfade with
 * the dry input by the bypass smoother. prepare turns the sample rate into filter and smoother
 * coefficients and a telemetry period, then calls reset, which clears the channel and cell state
 * and snaps each smoother to its target. setParameters validates the record and re-derives the
 * cell settings and gain target only when the relevant control bits change. The stereo path runs
 * both channels in two lanes through the same kernels that the mono stage methods wrap.
 */
#include "dsp/RealtimeCobaltine.h"

#include "dsp/vector/BlockPaths.h"
#include "dsp/vector/BlockPipeline.h"
#include "dsp/vector/EngineKernels.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace tavro::dsp
{
namespace
{

double lowpassCoefficient (double radiansPerSecond, double rate) noexcept
{
    // One-pole lowpass coefficient 1 − exp(−ω / fs); for example, ω equal to the rate gives about
    // 0.632.
    return 1.0 - std::exp (-radiansPerSecond / rate);
}

double highpassCoefficient (double rcSeconds, double period) noexcept
{
    // RC highpass coefficient RC / (RC + T); it approaches 1 when the time constant is much longer
    // than one sample period.
    return rcSeconds / (rcSeconds + period);
}

// A finite value clamped to the knob's travel; an unusable one keeps the stored value.
float acceptedKnob (float value, float stored) noexcept
{
    using namespace engine_profile;
    // NaN or infinity keeps the previous knob value rather than being clamped.
    if (! std::isfinite (value))
        return stored;
    return value < controlMinimum ? controlMinimum : (value > controlMaximum ? controlMaximum : value);
}

std::int32_t acceptedChoice (std::int32_t value, std::int32_t stored) noexcept
{
    // Any value other than 0 or 1 leaves the stored choice unchanged.
    return (value == 0 || value == 1) ? value : stored;
}

bool sameBits (float a, float b) noexcept
{
    // The comparison is bitwise, so 0.0 and −0.0 count as different, while a NaN matches only the
    // identical NaN bit pattern.
    return std::memcmp (&a, &b, sizeof a) == 0;
}

double linearGainOfPot (float percent) noexcept
{
    // Percent goes to dB through gainPotDb, then to linear gain; for example, 100 % gives +40 dB,
    // which is a factor of 100.
    return std::pow (10.0, RealtimeCobaltine::gainPotDb (static_cast<double> (percent)) / 20.0);
}

using namespace blocks;

// Both cells side by side, for the per-frame stereo path.
kernels::CellState<Lanes2> pairOf (const kernels::CellState<double>& l, const kernels::CellState<double>& r) noexcept
{
    // Lane 0 carries the left cell and lane 1 the right, field by field in CellState order.
    return { Lanes2::of (l.emphasisLowpass, r.emphasisLowpass), Lanes2::of (l.detectorLevel, r.detectorLevel),
             Lanes2::of (l.panelPosition, r.panelPosition),     Lanes2::of (l.lightHistory, r.lightHistory),
             Lanes2::of (l.fastComponent, r.fastComponent),     Lanes2::of (l.mediumComponent, r.mediumComponent),
             Lanes2::of (l.slowComponent, r.slowComponent),     Lanes2::of (l.longComponent, r.longComponent),
             Lanes2::of (l.cellPosition, r.cellPosition),       Lanes2::of (l.opticalGain, r.opticalGain) };
}

void storeCellState (const kernels::CellState<Lanes2>& s, RealtimeT4B& l, RealtimeT4B& r) noexcept
{
    // Lane 0 is written back to the left cell and lane 1 to the right, undoing pairOf.
    kernels::storeState ({ s.emphasisLowpass.lane0(), s.detectorLevel.lane0(), s.panelPosition.lane0(),
                           s.lightHistory.lane0(), s.fastComponent.lane0(), s.mediumComponent.lane0(),
                           s.slowComponent.lane0(), s.longComponent.lane0(), s.cellPosition.lane0(),
                           s.opticalGain.lane0() }, l);
    kernels::storeState ({ s.emphasisLowpass.lane1(), s.detectorLevel.lane1(), s.panelPosition.lane1(),
                           s.lightHistory.lane1(), s.fastComponent.lane1(), s.mediumComponent.lane1(),
                           s.slowComponent.lane1(), s.longComponent.lane1(), s.cellPosition.lane1(),
                           s.opticalGain.lane1() }, r);
}

} // namespace

namespace detail
{
void publishTelemetry (RealtimeCobaltine& e) noexcept
{
    using engine_profile::telemetryFloor;
    // The detector is floored at telemetryFloor so that silence publishes a finite dB value
    // instead of −infinity.
    e.detectorLevelDb.store (20.0 * std::log10 (std::max (telemetryFloor, e.heldDetector)), std::memory_order_relaxed);
    e.gainReductionDb.store (-20.0 * std::log10 (e.heldGain), std::memory_order_relaxed);
    // Resetting the held values to silence and unity gain starts the next hold window afresh, and
    // the countdown restarts a full period.
    e.heldDetector = 0.0;
    e.heldGain = 1.0;
    e.telemetryCountdown = e.telemetryPeriod;
}
} // namespace detail

//==============================================================================
void RealtimeCobaltine::prepare (double rate) noexcept
{
    using namespace transformer_profile;
    // A NaN or infinite rate falls back to the default; finite rates below the minimum are raised
    // to it.
    sampleRate = std::isfinite (rate) ? std::max (rate, engine_profile::minimumSampleRate)
                                      : engine_profile::defaultSampleRate;
    const auto period = 1.0 / sampleRate;

    inputHighpassCoeff = highpassCoefficient (inputHighpassSeconds, period);
    inputLowpassCoeff = lowpassCoefficient (inputLowpassRadiansPerSecond, sampleRate);
    inputCoreCoeff = lowpassCoefficient (inputCoreRadiansPerSecond, sampleRate);
    outputCoreCoeff = lowpassCoefficient (outputCoreRadiansPerSecond, sampleRate);
    outputLowpassCoeff = lowpassCoefficient (outputLowpassRadiansPerSecond, sampleRate);
    outputHighpassCoeff = highpassCoefficient (dcBlockerSeconds, period);
    noiseLowpassCoeff = lowpassCoefficient (noise_profile::colourRadiansPerSecond, sampleRate);

    // Per-sample smoothing with time constant controlSmoothingSeconds; the one-sample floor keeps
    // the coefficient at or below 1 − e^−1.
    const auto smoothing = 1.0 - std::exp (-1.0 / std::max (engine_profile::controlSmoothingSeconds * sampleRate, 1.0));
    gainSmoothingCoeff = smoothing;
    noiseSmoothingCoeff = smoothing;
    bypassSmoothingCoeff = smoothing;

    // About 60 publications a second; round() rounds halves away from zero like lround.
    const auto samplesPerPublication = std::round (sampleRate / engine_profile::publicationsPerSecond);
    // A rounded period below 2 becomes 1, so at least one sample separates publications; the
    // INT_MAX cap keeps the cast defined.
    telemetryPeriod = samplesPerPublication < 2.0 ? 1
                    : samplesPerPublication > static_cast<double> (INT_MAX) ? INT_MAX
                                                                           : static_cast<std::int32_t> (samplesPerPublication);

    leftCell.prepare (sampleRate);
    rightCell.prepare (sampleRate);
    detail::fastestBlockPath(); // times the builds here, once per process, rather than on the audio thread
    // Reset runs last so that all state starts from zero under the new coefficients.
    reset();
}

void RealtimeCobaltine::reset() noexcept
{
    // Clearing the filters and restarting each noise generator from its seed makes a reset replay
    // the same noise.
    for (auto* state : { &left, &right })
    {
        state->inputHighpassInput = 0.0;
        state->inputHighpassOutput = 0.0;
        state->inputLowpassState = 0.0;
        state->inputCoreState = 0.0;
        state->outputCoreState = 0.0;
        state->outputLowpassState = 0.0;
        state->outputHighpassInput = 0.0;
        state->outputHighpassOutput = 0.0;
        state->noiseLowpassState = 0.0;
        state->noiseState = state->noiseSeed;
    }

    leftCell.reset();
    rightCell.reset();
    // Clearing derivedFrom back to NaN and −1 makes both derive calls recompute whatever the
    // stored controls are.
    derivedFrom = {};
    deriveCellSettings();
    deriveGainTarget();
    // The gain starts at its target, so no ramp follows a reset.
    gainCurrent = gainTarget;
    noiseControl = switchTarget (parameters.analogNoise);
    bypassControl = switchTarget (parameters.limitingIn);

    telemetryCountdown = 0;
    instantaneousDetector = 0.0;
    instantaneousGain = 1.0;
    heldDetector = 0.0;
    heldGain = 1.0;
    // The published levels go back to their silent values right away, without waiting for the
    // first publication.
    gainReductionDb.store (0.0, std::memory_order_relaxed);
    detectorLevelDb.store (engine_profile::silentDetectorLevelDb, std::memory_order_relaxed);
}

double RealtimeCobaltine::gainPotDb (double percent) noexcept
{
    // A cubic taper, +40 dB at full travel; the very bottom of the travel is pinned at -100 dB.
    const auto x = std::clamp (percent / 100.0, 0.0, 1.0);
    // The taper at the bottom of its travel is pinned here; above it, 50 % gives 40 +
    // 60·log10(0.5), about 21.9 dB, and 10 % gives −20 dB.
    if (x <= 0.00001)
        return -100.0;
    return 40.0 + 60.0 * std::log10 (x);
}

void RealtimeCobaltine::setParameters (const CobaltineParameters& record) noexcept
{
    parameters.peakReduction = acceptedKnob (record.peakReduction, parameters.peakReduction);
    parameters.gain = acceptedKnob (record.gain, parameters.gain);
    parameters.emphasis = acceptedKnob (record.emphasis, parameters.emphasis);
    parameters.mode = acceptedChoice (record.mode, parameters.mode);

    const auto previousStereoMode = parameters.stereoMode;
    parameters.stereoMode = acceptedChoice (record.stereoMode, parameters.stereoMode);
    // These two switches are taken from the record without validation.
    parameters.limitingIn = record.limitingIn;
    parameters.analogNoise = record.analogNoise;

    // Linking continues both cells from the deeper reduction instead of jumping.
    if (previousStereoMode == 1 && parameters.stereoMode == 0)
    {
        // A higher optical gain means less reduction, so the cell with the lower gain is copied
        // into the other; on equal gains, left is copied into right.
        if (rightCell.getOpticalGain() >= leftCell.getOpticalGain())
            rightCell.copyDynamicStateFrom (leftCell);
        else
            leftCell.copyDynamicStateFrom (rightCell);
    }

    // Both calls return early when their controls are unchanged, so calling them on every update
    // is cheap.
    deriveCellSettings();
    deriveGainTarget();
}

void RealtimeCobaltine::deriveCellSettings() noexcept
{
    if (sameBits (parameters.peakReduction, derivedFrom.peakReduction) && sameBits (parameters.emphasis, derivedFrom.emphasis)
        && parameters.mode == derivedFrom.mode)
        return;

    leftCell.setParameters (parameters);
    rightCell.setParameters (parameters);
    derivedFrom.peakReduction = parameters.peakReduction;
    derivedFrom.emphasis = parameters.emphasis;
    derivedFrom.mode = parameters.mode;
}

void RealtimeCobaltine::deriveGainTarget() noexcept
{
    if (sameBits (parameters.gain, derivedFrom.gain))
        return;

    gainTarget = linearGainOfPot (parameters.gain);
    derivedFrom.gain = parameters.gain;
}

void RealtimeCobaltine::setNoiseSeeds (std::uint32_t leftSeed, std::uint32_t rightSeed) noexcept
{
    // A zero seed is replaced with the channel's default seed.
    const auto l = leftSeed != 0 ? leftSeed : noise_profile::defaultLeftSeed;
    const auto r = rightSeed != 0 ? rightSeed : noise_profile::defaultRightSeed;
    left.noiseSeed = l;
    // Setting both seed and state makes reset restart the generator from this seed.
    left.noiseState = l;
    right.noiseSeed = r;
    right.noiseState = r;
}

void RealtimeCobaltine::setNoiseCalibrationGain (double gain) noexcept
{
    if (std::isfinite (gain))
        noiseCalibrationGain = gain < 0.0 ? 0.0 : std::min (noise_profile::maxCalibrationGain, gain);
}

void RealtimeCobaltine::setInputSourceImpedance (double ohms) noexcept
{
    using namespace transformer_profile;
    if (std::isfinite (ohms))
        inputSourceImpedance = ohms < minSourceImpedanceOhms ? minSourceImpedanceOhms : std::min (maxImpedanceOhms, ohms);
}

void RealtimeCobaltine::setOutputLoadImpedance (double ohms) noexcept
{
    using namespace transformer_profile;
    if (std::isfinite (ohms))
        outputLoadImpedance = ohms < minLoadImpedanceOhms ? minLoadImpedanceOhms : std::min (maxImpedanceOhms, ohms);
}

//==============================================================================
double RealtimeCobaltine::sanitizeAudioInput (double x) noexcept
{
    return kernels::sanitize (x);
}

double RealtimeCobaltine::inputTransformer (ChannelState& state, double x) noexcept
{
    // The state is copied into the kernel's form, the kernel runs, and the state is stored back;
    // the output stages follow the same pattern.
    auto s = inputStateOf (state);
    const auto t = kernels::inputTransformer (s, inputCoefficients (*this), x);
    storeInputState (s, state);
    return t;
}

double RealtimeCobaltine::feedbackAmplifier (double drive) noexcept
{
    return kernels::feedbackAmplifier (drive);
}

double RealtimeCobaltine::outputTransformer (ChannelState& state, double x) noexcept
{
    auto s = outputStateOf (state);
    const auto o = kernels::outputTransformer (s, outputCoefficients (*this), x);
    storeOutputState (s, state);
    return o;
}

double RealtimeCobaltine::outputStage (ChannelState& state, double amplified, double noiseLevel) noexcept
{
    auto s = outputStateOf (state);
    // One noise value is drawn per call, advancing this channel's generator by one step.
    const auto white = kernels::whiteNoise (state.noiseState);
    const auto y = kernels::outputStage (s, outputCoefficients (*this), amplified, white, noiseLevel);
    storeOutputState (s, state);
    return y;
}

double RealtimeCobaltine::outputAmplifier (ChannelState& state, double drive, double noiseLevel) noexcept
{
    return outputStage (state, feedbackAmplifier (drive), noiseLevel);
}

double RealtimeCobaltine::gainControlLinear() noexcept
{
    return smoothGain (*this);
}

double RealtimeCobaltine::noiseControlLinear() noexcept
{
    return smoothNoise (*this);
}

double RealtimeCobaltine::bypassControlLinear() noexcept
{
    return smoothBypass (*this);
}

//==============================================================================
std::pair<double, double> RealtimeCobaltine::processStereoSample (double leftIn, double rightIn) noexcept
{
    // Both channels side by side in two lanes; each lane computes exactly what its channel's own
    // stages would (processSample is the left lane alone).
    const auto x = kernels::sanitize (Lanes2::of (leftIn, rightIn));
    // Both channels' input filter states travel in lanes through one kernel call.
    auto input = pairOf (inputStateOf (left), inputStateOf (right));
    const auto t = kernels::inputTransformer (input, inputCoefficients (*this), x);
    storeInputState (input, left, right);

    // The detectors listen behind the attenuator, one sample late; LINKED hands both cells the louder.
    const auto cellSettings = kernels::settingsOf (leftCell);
    auto cells = pairOf (kernels::stateOf (leftCell), kernels::stateOf (rightCell));
    const auto d = kernels::detect (cells, cellSettings, cells.opticalGain * t);
    const auto dL = d.lane0(), dR = d.lane1();
    // On a tie the left detector is chosen.
    const auto louder = dR > dL ? dR : dL;
    // In linked mode (stereoMode 0) both lanes receive the louder detector; otherwise each cell
    // follows its own.
    const auto g = kernels::updateCell (cells, cellSettings, kernels::cellTables(), parameters.stereoMode == 0 ? Lanes2 (louder) : d);
    storeCellState (cells, leftCell, rightCell);

    updateTelemetry (dL < dR ? dR : dL, g.lane0(), g.lane1());

    const auto gc = gainControlLinear();
    const auto nc = noiseControlLinear();
    const auto amplified = kernels::feedbackAmplifier ((t * g) * Lanes2 (gc));

    auto output = pairOf (outputStateOf (left), outputStateOf (right));
    // Noise is drawn left first, then right, each from its own generator.
    const auto white = Lanes2::of (kernels::whiteNoise (left.noiseState), kernels::whiteNoise (right.noiseState));
    const auto y = kernels::outputStage (output, outputCoefficients (*this), amplified, white, Lanes2 (nc));
    storeOutputState (output, left, right);

    const auto bc = bypassControlLinear();
    // The dry side of the crossfade is the sanitised input, not the raw value.
    const auto out = kernels::crossfade (x, y, Lanes2 (bc));
    return { out.lane0(), out.lane1() };
}

std::pair<double, double> RealtimeCobaltine::processStereoSample (float leftIn, float rightIn) noexcept
{
    return processStereoSample (static_cast<double> (leftIn), static_cast<double> (rightIn));
}

double RealtimeCobaltine::processSample (double in) noexcept
{
    const auto x = sanitizeAudioInput (in);
    const auto t = inputTransformer (left, x);
    // Only the left cell and the left channel state advance here; the right side is untouched.
    const auto d = leftCell.detect (leftCell.getOpticalGain() * t);
    const auto g = leftCell.update (d);
    // With one cell, its gain fills both gain slots.
    updateTelemetry (d, g, g);

    const auto gc = gainControlLinear();
    const auto nc = noiseControlLinear();
    const auto y = outputAmplifier (left, (t * g) * gc, nc);

    const auto bc = bypassControlLinear();
    return kernels::crossfade (x, y, bc);
}

float RealtimeCobaltine::processSample (float in) noexcept
{
    return static_cast<float> (processSample (static_cast<double> (in)));
}

//==============================================================================
void RealtimeCobaltine::processStereoBlock (double* leftSamples, double* rightSamples, int numFrames) noexcept
{
    // The path was already chosen in prepare, so this call only reuses that choice.
    detail::processStereoBlockOn (detail::fastestBlockPath(), *this, leftSamples, rightSamples, numFrames);
}

void RealtimeCobaltine::processMonoBlock (double* samples, int numFrames) noexcept
{
    detail::processMonoBlockOn (detail::fastestBlockPath(), *this, samples, numFrames);
}

//==============================================================================
void RealtimeCobaltine::updateTelemetry (double detector, double gainA, double gainB) noexcept
{
    holdTelemetry (*this, detector, gainA, gainB);
}

double RealtimeCobaltine::getInstantaneousGainReductionDb() const noexcept
{
    using namespace engine_profile;
    // Clamping the gain to the range from telemetryFloor to 1 keeps the reading finite and never
    // negative.
    const auto g = instantaneousGain < telemetryFloor ? telemetryFloor : (instantaneousGain > 1.0 ? 1.0 : instantaneousGain);
    return -20.0 * std::log10 (g);
}

double RealtimeCobaltine::getInstantaneousDetectorLevelDb() const noexcept
{
    // The floor keeps a silent detector at a finite dB value.
    return 20.0 * std::log10 (std::max (engine_profile::telemetryFloor, instantaneousDetector));
}

} // namespace tavro::dsp
