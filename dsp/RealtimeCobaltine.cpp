#include "dsp/RealtimeCobaltine.h"

#include "dsp/AmplifierBatch.h"
#include "dsp/EngineKernels.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace tavro::dsp
{
namespace
{

double lowpassCoefficient (double radiansPerSecond, double rate) noexcept
{
    return 1.0 - std::exp (-radiansPerSecond / rate);
}

double highpassCoefficient (double rcSeconds, double period) noexcept
{
    return rcSeconds / (rcSeconds + period);
}

// A finite value clamped to the knob's travel; an unusable one keeps the stored value.
float acceptedKnob (float value, float stored) noexcept
{
    using namespace engine_profile;
    if (! std::isfinite (value))
        return stored;
    return value < controlMinimum ? controlMinimum : (value > controlMaximum ? controlMaximum : value);
}

std::int32_t acceptedChoice (std::int32_t value, std::int32_t stored) noexcept
{
    return (value == 0 || value == 1) ? value : stored;
}

double linearGainOfPot (float percent) noexcept
{
    return std::pow (10.0, RealtimeCobaltine::gainPotDb (static_cast<double> (percent)) / 20.0);
}

double switchTarget (bool on) noexcept
{
    return on ? 1.0 : 0.0;
}

//==============================================================================
// Between the engine's channel records and the kernels' lane records.
using lanes::Lanes2;
using ChannelState = RealtimeCobaltine::ChannelState;

kernels::InputTransformerCoefficients inputCoefficients (const RealtimeCobaltine& e) noexcept
{
    using namespace transformer_profile;
    return { nominalImpedanceOhms / (e.inputSourceImpedance + nominalImpedanceOhms), e.inputHighpassCoeff,
             e.inputLowpassCoeff, e.inputCoreCoeff };
}

kernels::OutputCoefficients outputCoefficients (const RealtimeCobaltine& e) noexcept
{
    using namespace transformer_profile;
    const auto z = e.outputLoadImpedance;
    return { e.outputCoreCoeff,
             e.outputLowpassCoeff,
             outputCoreSaturation * std::sqrt (nominalImpedanceOhms / z),
             z / (outputWindingOhms + z) * outputMakeUp,
             e.noiseLowpassCoeff,
             e.noiseCalibrationGain,
             e.outputHighpassCoeff };
}

kernels::InputTransformerState<double> inputStateOf (const ChannelState& c) noexcept
{
    return { c.inputHighpassInput, c.inputHighpassOutput, c.inputLowpassState, c.inputCoreState };
}

void storeInputState (const kernels::InputTransformerState<double>& s, ChannelState& c) noexcept
{
    c.inputHighpassInput = s.highpassInput;
    c.inputHighpassOutput = s.highpassOutput;
    c.inputLowpassState = s.lowpassState;
    c.inputCoreState = s.coreState;
}

kernels::OutputState<double> outputStateOf (const ChannelState& c) noexcept
{
    return { c.outputCoreState, c.outputLowpassState, c.noiseLowpassState, c.outputHighpassInput, c.outputHighpassOutput };
}

void storeOutputState (const kernels::OutputState<double>& s, ChannelState& c) noexcept
{
    c.outputCoreState = s.coreState;
    c.outputLowpassState = s.lowpassState;
    c.noiseLowpassState = s.noiseLowpassState;
    c.outputHighpassInput = s.highpassInput;
    c.outputHighpassOutput = s.highpassOutput;
}

kernels::InputTransformerState<Lanes2> pairOf (const kernels::InputTransformerState<double>& l,
                                               const kernels::InputTransformerState<double>& r) noexcept
{
    return { Lanes2::of (l.highpassInput, r.highpassInput), Lanes2::of (l.highpassOutput, r.highpassOutput),
             Lanes2::of (l.lowpassState, r.lowpassState), Lanes2::of (l.coreState, r.coreState) };
}

void storeInputState (const kernels::InputTransformerState<Lanes2>& s, ChannelState& l, ChannelState& r) noexcept
{
    storeInputState ({ s.highpassInput.lane0(), s.highpassOutput.lane0(), s.lowpassState.lane0(), s.coreState.lane0() }, l);
    storeInputState ({ s.highpassInput.lane1(), s.highpassOutput.lane1(), s.lowpassState.lane1(), s.coreState.lane1() }, r);
}

kernels::OutputState<Lanes2> pairOf (const kernels::OutputState<double>& l, const kernels::OutputState<double>& r) noexcept
{
    return { Lanes2::of (l.coreState, r.coreState), Lanes2::of (l.lowpassState, r.lowpassState),
             Lanes2::of (l.noiseLowpassState, r.noiseLowpassState), Lanes2::of (l.highpassInput, r.highpassInput),
             Lanes2::of (l.highpassOutput, r.highpassOutput) };
}

void storeOutputState (const kernels::OutputState<Lanes2>& s, ChannelState& l, ChannelState& r) noexcept
{
    storeOutputState ({ s.coreState.lane0(), s.lowpassState.lane0(), s.noiseLowpassState.lane0(),
                        s.highpassInput.lane0(), s.highpassOutput.lane0() }, l);
    storeOutputState ({ s.coreState.lane1(), s.lowpassState.lane1(), s.noiseLowpassState.lane1(),
                        s.highpassInput.lane1(), s.highpassOutput.lane1() }, r);
}

kernels::CellState<Lanes2> pairOf (const kernels::CellState<double>& l, const kernels::CellState<double>& r) noexcept
{
    return { Lanes2::of (l.emphasisLowpass, r.emphasisLowpass), Lanes2::of (l.detectorLevel, r.detectorLevel),
             Lanes2::of (l.panelPosition, r.panelPosition),     Lanes2::of (l.lightHistory, r.lightHistory),
             Lanes2::of (l.fastComponent, r.fastComponent),     Lanes2::of (l.mediumComponent, r.mediumComponent),
             Lanes2::of (l.slowComponent, r.slowComponent),     Lanes2::of (l.longComponent, r.longComponent),
             Lanes2::of (l.cellPosition, r.cellPosition),       Lanes2::of (l.opticalGain, r.opticalGain) };
}

void storeCellState (const kernels::CellState<Lanes2>& s, RealtimeT4B& l, RealtimeT4B& r) noexcept
{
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

RealtimeCobaltine::RealtimeCobaltine (const RealtimeCobaltine& other) noexcept
{
    *this = other;
}

RealtimeCobaltine& RealtimeCobaltine::operator= (const RealtimeCobaltine& other) noexcept
{
    if (this == &other)
        return *this;

    left = other.left;
    right = other.right;
    leftCell = other.leftCell;
    rightCell = other.rightCell;
    parameters = other.parameters;
    sampleRate = other.sampleRate;
    inputHighpassCoeff = other.inputHighpassCoeff;
    inputLowpassCoeff = other.inputLowpassCoeff;
    inputCoreCoeff = other.inputCoreCoeff;
    outputCoreCoeff = other.outputCoreCoeff;
    outputLowpassCoeff = other.outputLowpassCoeff;
    outputHighpassCoeff = other.outputHighpassCoeff;
    noiseLowpassCoeff = other.noiseLowpassCoeff;
    gainCurrent = other.gainCurrent;
    gainTarget = other.gainTarget;
    gainSmoothingCoeff = other.gainSmoothingCoeff;
    noiseControl = other.noiseControl;
    noiseSmoothingCoeff = other.noiseSmoothingCoeff;
    bypassControl = other.bypassControl;
    bypassSmoothingCoeff = other.bypassSmoothingCoeff;
    noiseCalibrationGain = other.noiseCalibrationGain;
    inputSourceImpedance = other.inputSourceImpedance;
    outputLoadImpedance = other.outputLoadImpedance;
    telemetryPeriod = other.telemetryPeriod;
    telemetryCountdown = other.telemetryCountdown;
    instantaneousDetector = other.instantaneousDetector;
    instantaneousGain = other.instantaneousGain;
    heldDetector = other.heldDetector;
    heldGain = other.heldGain;
    gainReductionDb.store (other.gainReductionDb.load (std::memory_order_relaxed), std::memory_order_relaxed);
    detectorLevelDb.store (other.detectorLevelDb.load (std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
}

//==============================================================================
void RealtimeCobaltine::prepare (double rate) noexcept
{
    using namespace transformer_profile;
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

    const auto smoothing = 1.0 - std::exp (-1.0 / std::max (engine_profile::controlSmoothingSeconds * sampleRate, 1.0));
    gainSmoothingCoeff = smoothing;
    noiseSmoothingCoeff = smoothing;
    bypassSmoothingCoeff = smoothing;

    // About 60 publications a second; round() rounds halves away from zero like lround.
    const auto samplesPerPublication = std::round (sampleRate / engine_profile::publicationsPerSecond);
    telemetryPeriod = samplesPerPublication < 2.0 ? 1
                    : samplesPerPublication > static_cast<double> (INT_MAX) ? INT_MAX
                                                                           : static_cast<std::int32_t> (samplesPerPublication);

    leftCell.prepare (sampleRate);
    rightCell.prepare (sampleRate);
    reset();
}

void RealtimeCobaltine::reset() noexcept
{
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
    leftCell.setParameters (parameters);
    rightCell.reset();
    rightCell.setParameters (parameters);

    gainTarget = linearGainOfPot (parameters.gain);
    gainCurrent = gainTarget;
    noiseControl = switchTarget (parameters.analogNoise);
    bypassControl = switchTarget (parameters.limitingIn);

    telemetryCountdown = 0;
    instantaneousDetector = 0.0;
    instantaneousGain = 1.0;
    heldDetector = 0.0;
    heldGain = 1.0;
    gainReductionDb.store (0.0, std::memory_order_relaxed);
    detectorLevelDb.store (engine_profile::silentDetectorLevelDb, std::memory_order_relaxed);
}

double RealtimeCobaltine::gainPotDb (double percent) noexcept
{
    // A cubic taper, +40 dB at full travel; the very bottom of the travel is pinned at -100 dB.
    const auto x = std::clamp (percent / 100.0, 0.0, 1.0);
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
    parameters.limitingIn = record.limitingIn;
    parameters.analogNoise = record.analogNoise;

    // Linking continues both cells from the deeper reduction instead of jumping.
    if (previousStereoMode == 1 && parameters.stereoMode == 0)
    {
        if (rightCell.getOpticalGain() >= leftCell.getOpticalGain())
            rightCell.copyDynamicStateFrom (leftCell);
        else
            leftCell.copyDynamicStateFrom (rightCell);
    }

    leftCell.setParameters (parameters);
    rightCell.setParameters (parameters);
    gainTarget = linearGainOfPot (parameters.gain);
}

void RealtimeCobaltine::setNoiseSeeds (std::uint32_t leftSeed, std::uint32_t rightSeed) noexcept
{
    const auto l = leftSeed != 0 ? leftSeed : noise_profile::defaultLeftSeed;
    const auto r = rightSeed != 0 ? rightSeed : noise_profile::defaultRightSeed;
    left.noiseSeed = l;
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
    gainCurrent += (gainTarget - gainCurrent) * gainSmoothingCoeff;
    return gainCurrent;
}

double RealtimeCobaltine::noiseControlLinear() noexcept
{
    noiseControl += (switchTarget (parameters.analogNoise) - noiseControl) * noiseSmoothingCoeff;
    return noiseControl;
}

double RealtimeCobaltine::bypassControlLinear() noexcept
{
    bypassControl += (switchTarget (parameters.limitingIn) - bypassControl) * bypassSmoothingCoeff;
    return bypassControl;
}

//==============================================================================
std::pair<double, double> RealtimeCobaltine::processStereoSample (double leftIn, double rightIn) noexcept
{
    const auto xL = sanitizeAudioInput (leftIn);
    const auto xR = sanitizeAudioInput (rightIn);
    const auto tL = inputTransformer (left, xL);
    const auto tR = inputTransformer (right, xR);

    // The detectors listen behind the attenuator, one sample late.
    const auto dL = leftCell.detect (leftCell.getOpticalGain() * tL);
    const auto dR = rightCell.detect (rightCell.getOpticalGain() * tR);

    double gL, gR;
    if (parameters.stereoMode == 0)
    {
        const auto d = dR > dL ? dR : dL;
        gL = leftCell.update (d);
        gR = rightCell.update (d);
    }
    else
    {
        gL = leftCell.update (dL);
        gR = rightCell.update (dR);
    }

    updateTelemetry (dL < dR ? dR : dL, gL, gR);

    const auto gc = gainControlLinear();
    const auto nc = noiseControlLinear();

    // Both channels' amplifier stages in one two-lane solve.
    const auto amplified = kernels::feedbackAmplifier (lanes::Lanes2::of ((tL * gL) * gc, (tR * gR) * gc));
    const auto yL = outputStage (left, amplified.lane0(), nc);
    const auto yR = outputStage (right, amplified.lane1(), nc);

    const auto bc = bypassControlLinear();
    return { kernels::crossfade (xL, yL, bc), kernels::crossfade (xR, yR, bc) };
}

std::pair<double, double> RealtimeCobaltine::processStereoSample (float leftIn, float rightIn) noexcept
{
    return processStereoSample (static_cast<double> (leftIn), static_cast<double> (rightIn));
}

double RealtimeCobaltine::processSample (double in) noexcept
{
    const auto x = sanitizeAudioInput (in);
    const auto t = inputTransformer (left, x);
    const auto d = leftCell.detect (leftCell.getOpticalGain() * t);
    const auto g = leftCell.update (d);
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
    for (int start = 0; start < numFrames; start += chunkFrames)
    {
        const auto n = std::min (chunkFrames, numFrames - start);
        if (parameters.stereoMode == 0)
            processStereoChunk<true> (leftSamples + start, rightSamples + start, n);
        else
            processStereoChunk<false> (leftSamples + start, rightSamples + start, n);
    }
}

void RealtimeCobaltine::processMonoBlock (double* samples, int numFrames) noexcept
{
    for (int start = 0; start < numFrames; start += chunkFrames)
        processMonoChunk (samples + start, std::min (chunkFrames, numFrames - start));
}

template <bool linked>
void RealtimeCobaltine::processStereoChunk (double* leftSamples, double* rightSamples, int numFrames) noexcept
{
    using lanes::Lanes2;
    const auto inputCoeffs = inputCoefficients (*this);
    const auto cellSettings = kernels::settingsOf (leftCell); // both cells always share their settings
    const auto tables = kernels::cellTables();

    // Cells, detectors, input transformers and smoothers: strictly frame after frame.
    auto input = pairOf (inputStateOf (left), inputStateOf (right));
    auto cells = pairOf (kernels::stateOf (leftCell), kernels::stateOf (rightCell));
    for (int i = 0; i < numFrames; ++i)
    {
        const auto x = kernels::sanitize (Lanes2::of (leftSamples[i], rightSamples[i]));
        const auto t = kernels::inputTransformer (input, inputCoeffs, x);
        const auto d = kernels::detect (cells, cellSettings, cells.opticalGain * t);
        const auto louder = lanes::select (d.swapped() > d, d.swapped(), d);

        const auto g = kernels::updateCell (cells, cellSettings, tables, linked ? louder : d);
        const auto dL = d.lane0(), dR = d.lane1();
        updateTelemetry (dL < dR ? dR : dL, g.lane0(), g.lane1());

        const auto gc = gainControlLinear();
        chunkNoiseLevels[i] = noiseControlLinear();
        chunkBypass[i] = bypassControlLinear();
        ((t * g) * Lanes2 (gc)).store (chunkDrives + 2 * i);
    }
    storeInputState (input, left, right);
    storeCellState (cells, leftCell, rightCell);

    detail::solveFeedbackAmplifiers (chunkDrives, chunkAmplified, 2 * numFrames);

    // Output stages and the crossfade with the dry input, read again from the block.
    const auto outputCoeffs = outputCoefficients (*this);
    auto output = pairOf (outputStateOf (left), outputStateOf (right));
    for (int i = 0; i < numFrames; ++i)
    {
        const auto white = Lanes2::of (kernels::whiteNoise (left.noiseState), kernels::whiteNoise (right.noiseState));
        const auto wet = kernels::outputStage (output, outputCoeffs, Lanes2::load (chunkAmplified + 2 * i), white,
                                               Lanes2 (chunkNoiseLevels[i]));
        const auto dry = kernels::sanitize (Lanes2::of (leftSamples[i], rightSamples[i]));
        const auto out = kernels::crossfade (dry, wet, Lanes2 (chunkBypass[i]));
        leftSamples[i] = out.lane0();
        rightSamples[i] = out.lane1();
    }
    storeOutputState (output, left, right);
}

void RealtimeCobaltine::processMonoChunk (double* samples, int numFrames) noexcept
{
    const auto inputCoeffs = inputCoefficients (*this);
    const auto cellSettings = kernels::settingsOf (leftCell);
    const auto tables = kernels::cellTables();

    auto input = inputStateOf (left);
    auto cell = kernels::stateOf (leftCell);
    for (int i = 0; i < numFrames; ++i)
    {
        const auto x = kernels::sanitize (samples[i]);
        const auto t = kernels::inputTransformer (input, inputCoeffs, x);
        const auto d = kernels::detect (cell, cellSettings, cell.opticalGain * t);
        const auto g = kernels::updateCell (cell, cellSettings, tables, d);
        updateTelemetry (d, g, g);

        const auto gc = gainControlLinear();
        chunkNoiseLevels[i] = noiseControlLinear();
        chunkBypass[i] = bypassControlLinear();
        chunkDrives[i] = (t * g) * gc;
    }
    storeInputState (input, left);
    kernels::storeState (cell, leftCell);

    detail::solveFeedbackAmplifiers (chunkDrives, chunkAmplified, numFrames);

    const auto outputCoeffs = outputCoefficients (*this);
    auto output = outputStateOf (left);
    for (int i = 0; i < numFrames; ++i)
    {
        const auto white = kernels::whiteNoise (left.noiseState);
        const auto wet = kernels::outputStage (output, outputCoeffs, chunkAmplified[i], white, chunkNoiseLevels[i]);
        samples[i] = kernels::crossfade (kernels::sanitize (samples[i]), wet, chunkBypass[i]);
    }
    storeOutputState (output, left);
}

//==============================================================================
void RealtimeCobaltine::updateTelemetry (double detector, double gainA, double gainB) noexcept
{
    using namespace engine_profile;
    const auto g = gainB < gainA ? gainB : gainA;
    instantaneousDetector = detector < 0.0 ? 0.0 : detector;
    instantaneousGain = g < telemetryFloor ? telemetryFloor : (g > 1.0 ? 1.0 : g);

    if (instantaneousDetector > heldDetector)
        heldDetector = instantaneousDetector;
    if (instantaneousGain < heldGain)
        heldGain = instantaneousGain;

    if (telemetryCountdown <= 0)
    {
        detectorLevelDb.store (20.0 * std::log10 (std::max (telemetryFloor, heldDetector)), std::memory_order_relaxed);
        gainReductionDb.store (-20.0 * std::log10 (heldGain), std::memory_order_relaxed);
        heldDetector = 0.0;
        heldGain = 1.0;
        telemetryCountdown = telemetryPeriod;
    }
    --telemetryCountdown;
}

double RealtimeCobaltine::getInstantaneousGainReductionDb() const noexcept
{
    using namespace engine_profile;
    const auto g = instantaneousGain < telemetryFloor ? telemetryFloor : (instantaneousGain > 1.0 ? 1.0 : instantaneousGain);
    return -20.0 * std::log10 (g);
}

double RealtimeCobaltine::getInstantaneousDetectorLevelDb() const noexcept
{
    return 20.0 * std::log10 (std::max (engine_profile::telemetryFloor, instantaneousDetector));
}

} // namespace tavro::dsp
