#include "PluginProcessor.h"

#include "ControlProfile.h"
#include "ParameterIds.h"
#include "SavedStateProfile.h"
#include "StateNumbers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using tavro::control_profile::Names;
using tavro::control_profile::ParameterId;
namespace saved = tavro::saved_state_profile;
using Controls = tavro::dsp::cobaltine_profile::Controls;

// Every instance in the process takes the next id; its noise seeds derive from it,
// so instances side by side never share a noise sequence.
std::atomic<std::uint64_t> nextInstanceId { 1 };

// Finaliser of a 64-bit splittable mixer, cut to 32 bits; never yields 0, which
// the engine would read as "use the built-in seed".
std::uint32_t mixSeed (std::uint64_t z) noexcept
{
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    const auto r = static_cast<std::uint32_t> (z ^ (z >> 31));
    return r == 0 ? 1u : r;
}

constexpr std::uint64_t leftSeedSalt = 0x51F15E1Dull;
constexpr std::uint64_t rightSeedSalt = 0xC2B2AE35ull;
constexpr std::uint64_t goldenRatioIncrement = 0x9E3779B97F4A7C15ull;

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    const juce::NormalisableRange<float> percentRange { 0.0f, 100.0f, 0.01f, 1.0f };

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (ParameterId::peakReduction, Names::peakReduction, percentRange, Controls::peakReductionDefault));
    layout.add (std::make_unique<juce::AudioParameterFloat> (ParameterId::gain, Names::gain, percentRange, Controls::gainDefault));
    layout.add (std::make_unique<juce::AudioParameterFloat> (ParameterId::emphasis, Names::emphasis, percentRange, Controls::emphasisDefault));
    layout.add (std::make_unique<juce::AudioParameterChoice> (ParameterId::mode, Names::mode, juce::StringArray { Names::modeChoices[0], Names::modeChoices[1] }, Controls::modeDefaultChoice));
    layout.add (std::make_unique<juce::AudioParameterChoice> (ParameterId::stereoMode, Names::stereoMode, juce::StringArray { Names::stereoModeChoices[0], Names::stereoModeChoices[1] }, Controls::stereoModeDefaultChoice));
    layout.add (std::make_unique<juce::AudioParameterChoice> (ParameterId::meterMode, Names::meterMode,
                                                              juce::StringArray { Names::meterModeChoices[0], Names::meterModeChoices[1], Names::meterModeChoices[2] },
                                                              Controls::meterDefaultChoice));
    layout.add (std::make_unique<juce::AudioParameterBool> (ParameterId::limitingIn, Names::limitingIn, Controls::limitingInDefault));
    layout.add (std::make_unique<juce::AudioParameterBool> (ParameterId::analogNoise, Names::analogNoise, Controls::analogNoiseDefault));
    return layout;
}
} // namespace

namespace tavro::processor_profile
{
constexpr double halfOversamplingFromRate = 88200.0;   // from here on 2x is enough
constexpr double noOversamplingFromRate = 176400.0;    // from here on the host rate is enough
constexpr size_t stagesBelowHalfRate = 2;              // 4x
constexpr size_t stagesBelowFullRate = 1;              // 2x
constexpr size_t stagesAtFullRate = 0;                 // 1x
constexpr double meterTimeConstantSeconds = 0.3;
constexpr float switchThreshold = 0.5f;

// The in/out crossfade stops gliding once it is nearer its target than a float
// sample's rounding (2^-24), so the step it leaves is no larger than that rounding.
constexpr double wetMixSnapDistance = 1.0 / 16777216.0;
} // namespace tavro::processor_profile

namespace
{
namespace processor_profile = tavro::processor_profile;

size_t oversamplingStagesFor (double sampleRate) noexcept
{
    // An unknown rate is treated as a low one: oversampling too much is only slower.
    if (sampleRate >= processor_profile::noOversamplingFromRate)
        return processor_profile::stagesAtFullRate;
    if (sampleRate >= processor_profile::halfOversamplingFromRate)
        return processor_profile::stagesBelowFullRate;
    return processor_profile::stagesBelowHalfRate;
}

// The per-sample fraction of a one-pole smoother that moves by 1 - 1/e in the given
// number of samples; at least one sample.
double onePoleCoefficient (double timeConstantSamples) noexcept
{
    return 1.0 - std::exp (-1.0 / std::max (1.0, timeConstantSamples));
}

double meterCoefficientFor (double sampleRate) noexcept
{
    const auto timeConstantSamples = processor_profile::meterTimeConstantSeconds * sampleRate;
    return onePoleCoefficient (std::isnan (timeConstantSamples) ? 1.0 : timeConstantSamples);
}

// The engine's control smoothing, counted in host samples. An unknown rate glides
// as if it were one sample long rather than never.
double wetMixCoefficientFor (double sampleRate) noexcept
{
    const auto timeConstantSamples = tavro::dsp::engine_profile::controlSmoothingSeconds * sampleRate;
    return onePoleCoefficient (std::isfinite (timeConstantSamples) ? timeConstantSamples : 1.0);
}

// v = sqrt (2 * mean square), so a steady sine reads its amplitude.
double levelDbFromMeanSquare (double meanSquare) noexcept
{
    const auto amplitude = meanSquare > 0.0 ? std::sqrt (2.0 * meanSquare) : 0.0;

    if (! (amplitude > 0.0))
        return processor_profile::silentLevelDb;

    return std::max (20.0 * std::log10 (amplitude), processor_profile::silentLevelDb);
}

// Not a number counts as off.
bool isSwitchedOn (float rawValue) noexcept
{
    return rawValue >= processor_profile::switchThreshold;
}

// The engine's own in/out crossfade stays open: the processor switches the effect at
// the host rate against the delayed input, which no oversampling filter has touched.
tavro::dsp::CobaltineParameters withWetPathRunning (tavro::dsp::CobaltineParameters controls) noexcept
{
    controls.limitingIn = true;
    return controls;
}

// Non-finite samples become silence and the rest are held to the engine's input
// limit, before the oversampler's filters see them; a select rather than a
// branch, so the loop vectorises.
template <typename Sample>
void sanitiseInPlace (Sample* samples, int numSamples) noexcept
{
    constexpr auto limit = static_cast<Sample> (tavro::dsp::engine_profile::inputLimit);
    constexpr auto infinity = std::numeric_limits<Sample>::infinity();

    for (auto i = 0; i < numSamples; ++i)
    {
        const auto x = samples[i];
        const auto held = std::min (std::max (x, -limit), limit);
        samples[i] = std::abs (x) < infinity ? held : Sample (0);
    }
}

void widen (const float* source, double* destination, size_t numSamples) noexcept
{
    for (size_t i = 0; i < numSamples; ++i)
        destination[i] = static_cast<double> (source[i]);
}

void widen (const double* source, double* destination, size_t numSamples) noexcept
{
    std::copy_n (source, numSamples, destination);
}

void roundBack (const double* source, float* destination, size_t numSamples) noexcept
{
    for (size_t i = 0; i < numSamples; ++i)
        destination[i] = static_cast<float> (source[i]);
}

std::uint64_t packSeeds (std::uint32_t left, std::uint32_t right) noexcept
{
    return (static_cast<std::uint64_t> (left) << 32) | right;
}

// A seed taken from a tree must be a whole number in the generator's range. It is
// read the way the state's reader accepted it, so "7.94895903e8" is that seed, not 7.
void takeSeedFromTree (const juce::ValueTree& tree, const juce::Identifier& property, std::uint32_t& seed)
{
    if (! tree.hasProperty (property))
        return;

    if (const auto value = tavro::state_numbers::readNoiseSeed (tree[property]))
        seed = *value;
}
} // namespace

double tavro::PublishedOutputLevel::load() const noexcept
{
    return levelDbFromMeanSquare (published.load (std::memory_order_relaxed));
}

//==============================================================================
CobaltineAudioProcessor::CobaltineAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameterState (*this, nullptr, saved::stateType, createParameterLayout())
{
    parameterState.state.setProperty (saved::schemaVersionProperty, saved::currentSchemaVersion, nullptr);

    const auto id = nextInstanceId.fetch_add (1, std::memory_order_seq_cst);
    leftNoiseSeed = mixSeed (id ^ leftSeedSalt);
    rightNoiseSeed = mixSeed ((id + goldenRatioIncrement) ^ rightSeedSalt);
    restoreOrStoreNoiseSeeds();
    applyPendingNoiseSeeds(); // no audio thread exists yet

    peakReductionRaw = parameterState.getRawParameterValue (ParameterId::peakReduction);
    gainRaw = parameterState.getRawParameterValue (ParameterId::gain);
    emphasisRaw = parameterState.getRawParameterValue (ParameterId::emphasis);
    modeRaw = parameterState.getRawParameterValue (ParameterId::mode);
    stereoModeRaw = parameterState.getRawParameterValue (ParameterId::stereoMode);
    limitingInRaw = parameterState.getRawParameterValue (ParameterId::limitingIn);
    analogNoiseRaw = parameterState.getRawParameterValue (ParameterId::analogNoise);
}

CobaltineAudioProcessor::~CobaltineAudioProcessor() = default;

//==============================================================================
const juce::String CobaltineAudioProcessor::getName() const { return "Cobaltine"; }
bool CobaltineAudioProcessor::supportsDoublePrecisionProcessing() const { return true; }
double CobaltineAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool CobaltineAudioProcessor::acceptsMidi() const { return false; }
bool CobaltineAudioProcessor::producesMidi() const { return false; }
bool CobaltineAudioProcessor::isMidiEffect() const { return false; }
bool CobaltineAudioProcessor::hasEditor() const { return true; }
int CobaltineAudioProcessor::getNumPrograms() { return 1; }
int CobaltineAudioProcessor::getCurrentProgram() { return 0; }
void CobaltineAudioProcessor::setCurrentProgram (int) {}
const juce::String CobaltineAudioProcessor::getProgramName (int index) { return index == 0 ? "Default" : juce::String(); }
void CobaltineAudioProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
void CobaltineAudioProcessor::restoreOrStoreNoiseSeeds()
{
    const juce::ScopedLock lock (noiseSeedLock);
    settleNoiseSeeds (parameterState.state);
    handOverNoiseSeeds();
}

// The tree's usable seeds become the instance's; the instance's seeds then stand in
// the tree as whole numbers, in place of its own or where it had none.
void CobaltineAudioProcessor::settleNoiseSeeds (juce::ValueTree& tree)
{
    if (! tree.isValid())
        return;

    takeSeedFromTree (tree, saved::leftNoiseSeedProperty, leftNoiseSeed);
    tree.setProperty (saved::leftNoiseSeedProperty, static_cast<juce::int64> (leftNoiseSeed), nullptr);
    takeSeedFromTree (tree, saved::rightNoiseSeedProperty, rightNoiseSeed);
    tree.setProperty (saved::rightNoiseSeedProperty, static_cast<juce::int64> (rightNoiseSeed), nullptr);
}

// A block may be running on the audio thread right now, and the engine's noise
// generators advance inside it: the audio thread takes the seeds over before its
// next block. The state call never waits for it.
void CobaltineAudioProcessor::handOverNoiseSeeds() noexcept
{
    pendingNoiseSeeds.store (packSeeds (leftNoiseSeed, rightNoiseSeed), std::memory_order_release);
}

void CobaltineAudioProcessor::applyPendingNoiseSeeds() noexcept
{
    if (pendingNoiseSeeds.load (std::memory_order_relaxed) == 0)
        return;

    const auto packed = pendingNoiseSeeds.exchange (0, std::memory_order_acquire);

    if (packed != 0)
        engine.setNoiseSeeds (static_cast<std::uint32_t> (packed >> 32), static_cast<std::uint32_t> (packed));
}

// prepareToPlay builds everything the audio thread uses; releaseResources drops it.
bool CobaltineAudioProcessor::isPrepared() const noexcept
{
    return preparedBlockSize > 0;
}

tavro::dsp::CobaltineParameters CobaltineAudioProcessor::snapshotParameters() const noexcept
{
    tavro::dsp::CobaltineParameters snapshot;
    snapshot.peakReduction = peakReductionRaw->load (std::memory_order_relaxed);
    snapshot.gain = gainRaw->load (std::memory_order_relaxed);
    snapshot.emphasis = emphasisRaw->load (std::memory_order_relaxed);
    snapshot.mode = isSwitchedOn (modeRaw->load (std::memory_order_relaxed)) ? 1 : 0;
    snapshot.stereoMode = isSwitchedOn (stereoModeRaw->load (std::memory_order_relaxed)) ? 1 : 0;
    snapshot.limitingIn = isSwitchedOn (limitingInRaw->load (std::memory_order_relaxed));
    snapshot.analogNoise = isSwitchedOn (analogNoiseRaw->load (std::memory_order_relaxed));
    return snapshot;
}

//==============================================================================
void CobaltineAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const auto stages = oversamplingStagesFor (sampleRate);
    const auto channels = static_cast<size_t> (juce::jmax (1, getTotalNumInputChannels()));

    floatOversampler = std::make_unique<tavro::HalfBandOversampler<float>> (channels, stages);
    doubleOversampler = std::make_unique<tavro::HalfBandOversampler<double>> (channels, stages);

    preparedBlockSize = juce::jmax (1, samplesPerBlock);
    floatOversampler->initProcessing (static_cast<size_t> (preparedBlockSize));
    doubleOversampler->initProcessing (static_cast<size_t> (preparedBlockSize));
    oversamplingFactor = floatOversampler->getOversamplingFactor();

    const auto latency = static_cast<int> (std::lround (floatOversampler->getLatencyInSamples()));
    setLatencySamples (latency);

    outputMeanSquare = 0.0;
    outputMeterCoefficient = meterCoefficientFor (sampleRate);

    const auto oversampledBlockSize = static_cast<size_t> (preparedBlockSize) * oversamplingFactor;
    leftEngineScratch.assign (oversampledBlockSize, 0.0);
    rightEngineScratch.assign (oversampledBlockSize, 0.0);

    dryDelay.setSize (static_cast<int> (channels), latency);
    dryDelay.clear();
    dryDelayPosition = 0;
    dryPiece.setSize (static_cast<int> (channels), preparedBlockSize);
    wetMixCoefficient = wetMixCoefficientFor (sampleRate);
    wetMixStartsAtTarget = true;

    // The engine's reset at the end of prepare sets its smoothed controls straight
    // to these values and restarts the noise from these seeds, so the first block
    // starts without a glide.
    engine.setParameters (withWetPathRunning (snapshotParameters()));
    {
        // A restore on another thread lands before this, and its seeds are read
        // here, or after it, and its hand-over waits for the first block.
        const juce::ScopedLock lock (noiseSeedLock);
        pendingNoiseSeeds.store (0, std::memory_order_relaxed);
        engine.setNoiseSeeds (leftNoiseSeed, rightNoiseSeed);
    }
    engine.setNoiseCalibrationGain (std::sqrt (static_cast<double> (oversamplingFactor)));
    engine.prepare (sampleRate * static_cast<double> (oversamplingFactor));
}

void CobaltineAudioProcessor::releaseResources()
{
    floatOversampler.reset();
    doubleOversampler.reset();
    oversamplingFactor = 1;
    preparedBlockSize = 0;
    leftEngineScratch = {};
    rightEngineScratch = {};
    dryDelay.setSize (0, 0);
    dryDelayPosition = 0;
    dryPiece.setSize (0, 0);
}

void CobaltineAudioProcessor::reset()
{
    engine.reset();
    outputMeanSquare = 0.0;
    outputLevelDb.publishMeanSquare (0.0);

    if (isPrepared())
    {
        floatOversampler->reset();
        doubleOversampler->reset();
    }

    dryDelay.clear();
    dryDelayPosition = 0;
    wetMixStartsAtTarget = true;
}

//==============================================================================
void CobaltineAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    processHostBlock (buffer, midiMessages, floatOversampler.get(), false);
}

void CobaltineAudioProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midiMessages)
{
    processHostBlock (buffer, midiMessages, doubleOversampler.get(), false);
}

void CobaltineAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    processHostBlock (buffer, midiMessages, floatOversampler.get(), true);
}

void CobaltineAudioProcessor::processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midiMessages)
{
    processHostBlock (buffer, midiMessages, doubleOversampler.get(), true);
}

// Processed or bypassed, the whole model runs, so the cells, the filters and the
// meters go on as the input asks; only the mix of what leaves differs.
template <typename Sample>
void CobaltineAudioProcessor::processHostBlock (juce::AudioBuffer<Sample>& buffer, juce::MidiBuffer& midiMessages,
                                                tavro::HalfBandOversampler<Sample>* oversampler, bool hostBypassed) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    midiMessages.clear();
    const auto controls = snapshotParameters();
    engine.setParameters (withWetPathRunning (controls));
    applyPendingNoiseSeeds();

    if (isPrepared())
        processPrepared (buffer, *oversampler, controls.limitingIn && ! hostBypassed ? 1.0 : 0.0);
}

template <typename Sample>
void CobaltineAudioProcessor::processPrepared (juce::AudioBuffer<Sample>& buffer, tavro::HalfBandOversampler<Sample>& oversampler,
                                               double wetTarget) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    const auto numInputs = juce::jmin (getTotalNumInputChannels(), buffer.getNumChannels());
    const auto numOutputs = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());

    for (auto channel = numInputs; channel < numOutputs; ++channel)
        buffer.clear (channel, 0, numSamples);

    for (auto channel = 0; channel < numInputs; ++channel)
        sanitiseInPlace (buffer.getWritePointer (channel), numSamples);

    // A block of no samples brings no audio to start from: the first block that does starts at its target.
    if (wetMixStartsAtTarget && numSamples > 0)
    {
        wetMix = wetTarget;
        wetMixStartsAtTarget = false;
    }

    const auto oversampledChannels = juce::jmin (static_cast<size_t> (buffer.getNumChannels()), oversampler.getNumChannels());
    auto block = juce::dsp::AudioBlock<Sample> (buffer).getSubsetChannelBlock (0, oversampledChannels);

    // The oversamplers hold room for one prepared block; a longer one goes through
    // in pieces, exactly as if the host had sent them one by one.
    for (auto offset = 0; offset < numSamples; offset += preparedBlockSize)
    {
        const auto length = juce::jmin (preparedBlockSize, numSamples - offset);
        auto piece = block.getSubBlock (static_cast<size_t> (offset), static_cast<size_t> (length));
        const auto settledIn = juce::exactlyEqual (wetMix, 1.0) && juce::exactlyEqual (wetTarget, 1.0);

        if (settledIn)
            keepInputForDry (piece);
        else
            delayDryInput (piece);

        runEngineOversampled (piece, oversampler);

        if (! settledIn)
            mixWithDry (piece, wetTarget);
    }

    updateOutputLevel (buffer);
}

// At the host's rate the oversampler would only copy the samples out and back, which counts
// when blocks are a sample or two long: the engine then runs on the host's samples themselves.
template <typename Sample>
void CobaltineAudioProcessor::runEngineOversampled (juce::dsp::AudioBlock<Sample>& piece, tavro::HalfBandOversampler<Sample>& oversampler) noexcept
{
    if (oversamplingFactor == 1)
    {
        runEngine (piece);
        return;
    }

    auto oversampled = oversampler.processSamplesUp (piece);
    runEngine (oversampled);
    oversampler.processSamplesDown (piece);
}

void CobaltineAudioProcessor::runEngine (juce::dsp::AudioBlock<double>& oversampled) noexcept
{
    const auto numFrames = static_cast<int> (oversampled.getNumSamples());

    if (oversampled.getNumChannels() >= 2)
        engine.processStereoBlock (oversampled.getChannelPointer (0), oversampled.getChannelPointer (1), numFrames);
    else if (oversampled.getNumChannels() == 1)
        engine.processMonoBlock (oversampled.getChannelPointer (0), numFrames);
}

void CobaltineAudioProcessor::runEngine (juce::dsp::AudioBlock<float>& oversampled) noexcept
{
    const auto numFrames = oversampled.getNumSamples();
    auto* const left = leftEngineScratch.data();
    auto* const right = rightEngineScratch.data();

    if (oversampled.getNumChannels() >= 2)
    {
        widen (oversampled.getChannelPointer (0), left, numFrames);
        widen (oversampled.getChannelPointer (1), right, numFrames);
        engine.processStereoBlock (left, right, static_cast<int> (numFrames));
        roundBack (left, oversampled.getChannelPointer (0), numFrames);
        roundBack (right, oversampled.getChannelPointer (1), numFrames);
    }
    else if (oversampled.getNumChannels() == 1)
    {
        widen (oversampled.getChannelPointer (0), left, numFrames);
        engine.processMonoBlock (left, static_cast<int> (numFrames));
        roundBack (left, oversampled.getChannelPointer (0), numFrames);
    }
}

template <typename Sample>
void CobaltineAudioProcessor::updateOutputLevel (const juce::AudioBuffer<Sample>& buffer) noexcept
{
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();
    const auto* const* channels = buffer.getArrayOfReadPointers();
    const auto coefficient = outputMeterCoefficient;
    auto meanSquare = outputMeanSquare;

    for (auto sample = 0; sample < numSamples; ++sample)
    {
        auto frameMeanSquare = 0.0;

        if (numChannels > 0)
        {
            for (auto channel = 0; channel < numChannels; ++channel)
            {
                const auto x = static_cast<double> (channels[channel][sample]);
                frameMeanSquare += x * x;
            }

            frameMeanSquare /= numChannels;
        }

        meanSquare += (frameMeanSquare - meanSquare) * coefficient;
    }

    outputMeanSquare = meanSquare;
    outputLevelDb.publishMeanSquare (meanSquare);
}

//==============================================================================
// With the effect in, the dry signal is not heard, but the line keeps the newest
// input, so that switching out continues it without a gap.
template <typename Sample>
void CobaltineAudioProcessor::keepInputForDry (const juce::dsp::AudioBlock<Sample>& piece) noexcept
{
    const auto length = dryDelay.getNumSamples();

    if (length == 0)
        return;

    const auto numSamples = static_cast<int> (piece.getNumSamples());
    const auto firstKept = juce::jmax (0, numSamples - length);
    const auto numChannels = juce::jmin (static_cast<int> (piece.getNumChannels()), dryDelay.getNumChannels());

    for (auto channel = 0; channel < numChannels; ++channel)
    {
        const auto* input = piece.getChannelPointer (static_cast<size_t> (channel));
        auto* line = dryDelay.getWritePointer (channel);
        auto position = dryDelayPosition;

        for (auto sample = firstKept; sample < numSamples; ++sample)
        {
            line[position] = static_cast<double> (input[sample]);
            position = position + 1 == length ? 0 : position + 1;
        }
    }

    dryDelayPosition = (dryDelayPosition + (numSamples - firstKept)) % length;
}

// Fills dryPiece with the piece's input as it was one reported latency ago and
// keeps the piece's own input for later pieces.
template <typename Sample>
void CobaltineAudioProcessor::delayDryInput (const juce::dsp::AudioBlock<Sample>& piece) noexcept
{
    const auto numSamples = static_cast<int> (piece.getNumSamples());
    const auto numChannels = juce::jmin (static_cast<int> (piece.getNumChannels()), dryDelay.getNumChannels());
    const auto length = dryDelay.getNumSamples();

    for (auto channel = 0; channel < numChannels; ++channel)
    {
        const auto* input = piece.getChannelPointer (static_cast<size_t> (channel));
        auto* dry = dryPiece.getWritePointer (channel);

        if (length == 0)
        {
            widen (input, dry, static_cast<size_t> (numSamples));
            continue;
        }

        auto* line = dryDelay.getWritePointer (channel);
        auto position = dryDelayPosition;

        for (auto sample = 0; sample < numSamples; ++sample)
        {
            dry[sample] = line[position];
            line[position] = static_cast<double> (input[sample]);
            position = position + 1 == length ? 0 : position + 1;
        }
    }

    if (length > 0)
        dryDelayPosition = (dryDelayPosition + numSamples) % length;
}

// Settled out, the dry samples replace the processed ones exactly. Only the glide
// mixes the two, and it ends on the first sample that would come within the snap
// distance of its target.
template <typename Sample>
void CobaltineAudioProcessor::mixWithDry (juce::dsp::AudioBlock<Sample>& piece, double wetTarget) noexcept
{
    const auto numSamples = static_cast<int> (piece.getNumSamples());
    const auto numChannels = juce::jmin (static_cast<int> (piece.getNumChannels()), dryPiece.getNumChannels());
    const auto* const* dry = dryPiece.getArrayOfReadPointers();
    auto sample = 0;

    for (; sample < numSamples; ++sample)
    {
        const auto moved = wetMix + (wetTarget - wetMix) * wetMixCoefficient;

        if (std::abs (wetTarget - moved) < processor_profile::wetMixSnapDistance)
        {
            wetMix = wetTarget;
            break;
        }

        wetMix = moved;

        for (auto channel = 0; channel < numChannels; ++channel)
        {
            auto& out = piece.getChannelPointer (static_cast<size_t> (channel))[sample];
            out = static_cast<Sample> (dry[channel][sample] + (static_cast<double> (out) - dry[channel][sample]) * wetMix);
        }
    }

    if (! juce::exactlyEqual (wetMix, 0.0))
        return;

    for (auto channel = 0; channel < numChannels; ++channel)
    {
        auto* out = piece.getChannelPointer (static_cast<size_t> (channel));

        for (auto i = sample; i < numSamples; ++i)
            out[i] = static_cast<Sample> (dry[channel][i]);
    }
}

bool CobaltineAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    return in == out && (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new CobaltineAudioProcessor();
}
