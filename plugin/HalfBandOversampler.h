#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cstddef>
#include <vector>

namespace tavro
{
// Two, four or no times oversampling around the engine, built from half-band
// polyphase IIR stages (two cascades of first-order allpass sections per stage,
// one running at the even and one at the odd samples of the faster rate),
// followed on the way down by a first-order allpass fractional delay that rounds
// the latency up to whole host samples.
//
// The filters come from JUCE's half-band polyphase design at maximum quality,
// and every output value is computed with the same operations in the same order
// as juce::dsp::Oversampling with filterHalfBandPolyphaseIIR, maximum quality and
// integer latency: the results are bit-identical. What differs is the order of
// the work: channels go through in pairs, side by side in one loop (in SIMD lanes
// where the processor has them), with every filter state held in registers for a
// whole block, so the channels' independent recurrences overlap.
//
// initProcessing allocates; processing, reset and the queries do not.
template <typename Sample>
class HalfBandOversampler
{
public:
    // numStages 0, 1 or 2: factor 1, 2 or 4.
    HalfBandOversampler (size_t numChannels, size_t numStages);

    // Room for blocks of up to this many host samples; clears every history.
    void initProcessing (size_t maximumHostSamples);
    void reset() noexcept;

    size_t getNumChannels() const noexcept { return numChannels; }
    size_t getOversamplingFactor() const noexcept { return factor; }

    // Whole samples at the host rate when there is at least one stage.
    Sample getLatencyInSamples() const noexcept { return uncompensatedLatency + fractionalDelay; }

    // Upsamples the input's channels (at most getNumChannels()) into the
    // oversampler's own buffers and returns them: the input's channel count,
    // factor times its length.
    juce::dsp::AudioBlock<Sample> processSamplesUp (const juce::dsp::AudioBlock<const Sample>& input) noexcept;

    // Downsamples what the last processSamplesUp returned (changed in place by
    // the caller) into the output block, which has the upsampled block's host
    // length and at most as many channels.
    void processSamplesDown (juce::dsp::AudioBlock<Sample>& output) noexcept;

    // One polyphase stage's allpass coefficients: the direct branch's sections
    // first, then the delayed branch's.
    struct Branches
    {
        std::vector<Sample> alphas;
        size_t numDirect = 0;
    };

private:
    struct Stage
    {
        Branches up, down;
        std::vector<Sample> upStates, downStates; // sections per channel, channel after channel
        std::vector<Sample> downDelays;           // the delayed branch's last output, per channel
        juce::AudioBuffer<Sample> buffer;         // this stage's output at its faster rate
    };

    // The first-order allpass (Thiran) delay after the last stage down.
    struct FractionalDelay
    {
        Sample alpha = 0;
        std::vector<Sample> lastInputs, lastOutputs; // per channel
    };

    size_t numChannels;
    size_t factor = 1;
    std::vector<Stage> stages;
    juce::AudioBuffer<Sample> unfiltered; // the block itself, when there is no stage
    FractionalDelay delay;
    Sample uncompensatedLatency = 0;
    Sample fractionalDelay = 0;

    template <typename Destination>
    void downsampleInto (Stage& stage, Destination&& destination, size_t channels, size_t length, bool delayFractionally) noexcept;
};

extern template class HalfBandOversampler<float>;
extern template class HalfBandOversampler<double>;
} // namespace tavro
