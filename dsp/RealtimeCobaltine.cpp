#include "dsp/RealtimeCobaltine.h"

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
    if (! std::isfinite (x))
        return 0.0;
    return x > engine_profile::inputLimit ? engine_profile::inputLimit
         : x < -engine_profile::inputLimit ? -engine_profile::inputLimit
                                           : x;
}

double RealtimeCobaltine::inputTransformer (ChannelState& state, double x) noexcept
{
    using namespace transformer_profile;
    const auto level = nominalImpedanceOhms / (inputSourceImpedance + nominalImpedanceOhms);
    const auto u = inputStepUp * (level * x);

    const auto h = (state.inputHighpassOutput + u - state.inputHighpassInput) * inputHighpassCoeff;
    state.inputHighpassInput = u;
    state.inputHighpassOutput = h;

    const auto a = state.inputLowpassState + (h - state.inputLowpassState) * inputLowpassCoeff;
    state.inputLowpassState = a;

    // Only the band below the core's corner saturates.
    const auto b = state.inputCoreState + (a - state.inputCoreState) * inputCoreCoeff;
    state.inputCoreState = b;

    return b / std::sqrt (1.0 + inputCoreSaturation * (b * b)) + (a - b);
}

double RealtimeCobaltine::feedbackAmplifier (double drive) noexcept
{
    using namespace amplifier_profile;
    // Solve y = G(x - 0.9 F(y)) with a fixed number of Newton steps from y = x, so the cost never
    // depends on the signal.
    auto y = drive;
    for (int step = 0; step < newtonSteps; ++step)
    {
        const auto s = std::sqrt (1.0 + feedbackSaturation * (y * y));
        const auto v = drive - feedbackFraction * (y / s);
        const auto t = std::tanh (v / tubeSwing);
        const auto q = 1.0 + v * v;
        const auto a = tubeSwing * t + evenHarmonicAmount * (v * v) / q;
        const auto slope = (1.0 - t * t) + 2.0 * evenHarmonicAmount * v / (q * q);
        auto d = 1.0 + openLoopGain * feedbackFraction * slope / (s * s * s);
        d = d < derivativeFloor ? derivativeFloor : d;
        y = y - (y - openLoopGain * a) / d;
    }
    return y / std::sqrt (1.0 + feedbackSaturation * (y * y));
}

double RealtimeCobaltine::outputTransformer (ChannelState& state, double x) noexcept
{
    using namespace transformer_profile;
    const auto saturation = outputCoreSaturation * std::sqrt (nominalImpedanceOhms / outputLoadImpedance);
    const auto level = outputLoadImpedance / (outputWindingOhms + outputLoadImpedance) * outputMakeUp;

    const auto c = state.outputCoreState + (x - state.outputCoreState) * outputCoreCoeff;
    state.outputCoreState = c;
    const auto y = c / std::sqrt (1.0 + saturation * (c * c)) + (x - c);

    const auto l = state.outputLowpassState + (y - state.outputLowpassState) * outputLowpassCoeff;
    state.outputLowpassState = l;
    return l * level;
}

double RealtimeCobaltine::noiseSample (ChannelState& state, double noiseLevel) noexcept
{
    using namespace noise_profile;
    auto s = state.noiseState;
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    state.noiseState = s;

    const auto white = (2.0 * (static_cast<double> (s) / fullScaleState) - 1.0) * whiteScale;
    const auto coloured = state.noiseLowpassState + (white - state.noiseLowpassState) * noiseLowpassCoeff;
    state.noiseLowpassState = coloured;
    return (noiseLevel * noiseCalibrationGain) * (whiteWeight * white + colouredWeight * coloured);
}

double RealtimeCobaltine::outputAmplifier (ChannelState& state, double drive, double noiseLevel) noexcept
{
    const auto amplified = feedbackAmplifier (drive);
    const auto transformed = outputTransformer (state, amplified);
    const auto v = noiseSample (state, noiseLevel) + transformed;

    const auto h = (state.outputHighpassOutput + v - state.outputHighpassInput) * outputHighpassCoeff;
    state.outputHighpassInput = v;
    state.outputHighpassOutput = h;

    const auto r = std::abs (h) / amplifier_profile::softClipCeiling;
    return h / std::sqrt (1.0 + r * r);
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
    const auto yL = outputAmplifier (left, (tL * gL) * gc, nc);
    const auto yR = outputAmplifier (right, (tR * gR) * gc, nc);

    const auto bc = bypassControlLinear();
    return { xL + (yL - xL) * bc, xR + (yR - xR) * bc };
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
    return x + (y - x) * bc;
}

float RealtimeCobaltine::processSample (float in) noexcept
{
    return static_cast<float> (processSample (static_cast<double> (in)));
}

void RealtimeCobaltine::processStereoBlock (double* leftSamples, double* rightSamples, int numFrames) noexcept
{
    for (int i = 0; i < numFrames; ++i)
    {
        const auto [l, r] = processStereoSample (leftSamples[i], rightSamples[i]);
        leftSamples[i] = l;
        rightSamples[i] = r;
    }
}

void RealtimeCobaltine::processMonoBlock (double* samples, int numFrames) noexcept
{
    for (int i = 0; i < numFrames; ++i)
        samples[i] = processSample (samples[i]);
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
