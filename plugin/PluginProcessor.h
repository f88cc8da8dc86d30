#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "HalfBandOversampler.h"
#include "dsp/RealtimeCobaltine.h"

namespace tavro::processor_profile
{
// The output meter's floor: what silence reads, and the lowest level it shows.
inline constexpr double silentLevelDb = -120.0;
} // namespace tavro::processor_profile

namespace tavro
{
// The output meter's level, published by the audio thread at the end of every block and read by
// the editor 30 times a second. What crosses between them is the mean square, one lock-free
// 64-bit value; the reader takes its root and logarithm, so that a block, however short, pays
// for neither.
class PublishedOutputLevel
{
public:
    // In dB, never below the meter's floor.
    double load() const noexcept;
    void publishMeanSquare (double meanSquare) noexcept { published.store (meanSquare, std::memory_order_relaxed); }

private:
    std::atomic<double> published { 0.0 };

    static_assert (std::atomic<double>::is_always_lock_free, "the published level must be lock-free");
};
} // namespace tavro

class CobaltineAudioProcessor : public juce::AudioProcessor
{
public:
    CobaltineAudioProcessor();
    ~CobaltineAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;

    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;

    bool supportsDoublePrecisionProcessing() const override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    void reset() override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Host bypass: the model runs on as if processing, and the output crossfades to
    // the input delayed by the reported latency, so a host that compensates the
    // latency keeps the bypassed track in time and switching back in continues from
    // the running state.
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;

    // Takes the seeds from the state tree where it holds usable ones, writes the
    // instance's seeds back into it and hands them to the audio thread, whose next
    // block restarts the engine's noise from them. Never waits for a running block.
    // It writes the live tree without the parameter state's lock, so it serves a
    // tree no save can see yet: the constructor's. A restore settles the seeds on
    // its own tree before handing it over.
    void restoreOrStoreNoiseSeeds();

    juce::AudioProcessorValueTreeState parameterState;
    tavro::dsp::RealtimeCobaltine engine;

private:
    std::uint32_t leftNoiseSeed = 0;
    std::uint32_t rightNoiseSeed = 0;
    std::unique_ptr<tavro::HalfBandOversampler<float>> floatOversampler;
    std::unique_ptr<tavro::HalfBandOversampler<double>> doubleOversampler;
    size_t oversamplingFactor = 1;
    double outputMeanSquare = 0.0;
    double outputMeterCoefficient = 0.001;

public:
    tavro::PublishedOutputLevel outputLevelDb;

private:
    std::atomic<float>* peakReductionRaw = nullptr;
    std::atomic<float>* gainRaw = nullptr;
    std::atomic<float>* emphasisRaw = nullptr;
    std::atomic<float>* modeRaw = nullptr;
    std::atomic<float>* stereoModeRaw = nullptr;
    std::atomic<float>* limitingInRaw = nullptr;
    std::atomic<float>* analogNoiseRaw = nullptr;

    // Seeds restored on a state thread wait here for the audio thread, which hands
    // them to the engine between two blocks. Both halves share one word so they
    // always arrive together; 0 means nothing is waiting (a seed is never 0).
    std::atomic<std::uint64_t> pendingNoiseSeeds { 0 };

    // Held by the state calls and prepareToPlay, never by the audio thread: it
    // guards the two seed members and keeps the tree a restore hands over, the
    // seeds it publishes and those prepareToPlay gives the engine in one order.
    juce::CriticalSection noiseSeedLock;

    // Host samples per block that the oversamplers were built for; longer blocks
    // are processed in pieces of this size.
    int preparedBlockSize = 0;

    // The single-precision path runs the engine on widened copies of the
    // oversampled channels.
    std::vector<double> leftEngineScratch;
    std::vector<double> rightEngineScratch;

    // The dry signal: the sanitised input, late by the reported latency, so it
    // leaves as late as the processed signal. The line holds the last latency's
    // worth of input; dryPiece holds one prepared block of the delayed input.
    juce::AudioBuffer<double> dryDelay;
    int dryDelayPosition = 0;
    juce::AudioBuffer<double> dryPiece;

    // How much of the processed signal leaves, the rest being the dry signal: 1 with
    // the effect in, 0 with LIMITING IN off or the host's bypass on. It glides at
    // the host rate with the engine's control smoothing, and the first block of audio
    // after prepareToPlay or reset starts at its target.
    double wetMix = 1.0;
    double wetMixCoefficient = 1.0;
    bool wetMixStartsAtTarget = true;

    bool isPrepared() const noexcept;

    void settleNoiseSeeds (juce::ValueTree& tree);
    void handOverNoiseSeeds() noexcept;
    void applyPendingNoiseSeeds() noexcept;
    tavro::dsp::CobaltineParameters snapshotParameters() const noexcept;

    template <typename Sample>
    void processHostBlock (juce::AudioBuffer<Sample>& buffer, juce::MidiBuffer& midiMessages,
                           tavro::HalfBandOversampler<Sample>* oversampler, bool hostBypassed) noexcept;
    template <typename Sample>
    void processPrepared (juce::AudioBuffer<Sample>& buffer, tavro::HalfBandOversampler<Sample>& oversampler, double wetTarget) noexcept;
    template <typename Sample>
    void runEngineOversampled (juce::dsp::AudioBlock<Sample>& piece, tavro::HalfBandOversampler<Sample>& oversampler) noexcept;
    void runEngine (juce::dsp::AudioBlock<double>& oversampled) noexcept;
    void runEngine (juce::dsp::AudioBlock<float>& oversampled) noexcept;
    template <typename Sample>
    void updateOutputLevel (const juce::AudioBuffer<Sample>& buffer) noexcept;

    template <typename Sample>
    void keepInputForDry (const juce::dsp::AudioBlock<Sample>& piece) noexcept;
    template <typename Sample>
    void delayDryInput (const juce::dsp::AudioBlock<Sample>& piece) noexcept;
    template <typename Sample>
    void mixWithDry (juce::dsp::AudioBlock<Sample>& piece, double wetTarget) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CobaltineAudioProcessor)
};
