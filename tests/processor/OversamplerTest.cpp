// The processor's oversampler against juce::dsp::Oversampling built with the same
// settings (half-band polyphase IIR, maximum quality, whole-sample latency): the
// upsampled blocks and the downsampled output must agree bit for bit.

#include "HalfBandOversampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
template <typename Sample>
class OversamplerAgainstJuce : public ::testing::Test
{
};

using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE (OversamplerAgainstJuce, Precisions);

struct Case
{
    size_t stages;
    size_t channels;
    int preparedBlockSize;
    juce::int64 seed;
};

// Noise with loud bursts at the processor's input limit and stretches of silence
// long enough for the filter states to decay to the snap-to-zero threshold.
template <typename Sample>
juce::AudioBuffer<Sample> programme (size_t channels, int length, juce::Random& random)
{
    juce::AudioBuffer<Sample> audio (static_cast<int> (channels), length);

    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        for (int i = 0; i < length; ++i)
        {
            const auto section = (i / 700 + c) % 4;
            const auto noise = 2.0 * random.nextDouble() - 1.0;
            const auto value = section == 0 ? 0.0 : section == 1 ? 64.0 * (noise < 0.0 ? -1.0 : 1.0) : section == 2 ? 1.0e-7 * noise : noise;
            audio.setSample (c, i, static_cast<Sample> (value));
        }
    }

    return audio;
}

// Stands in for the engine between up and down: changes every oversampled value,
// the same way in both runs.
template <typename Sample>
void shape (juce::dsp::AudioBlock<Sample>& block)
{
    for (size_t c = 0; c < block.getNumChannels(); ++c)
    {
        auto* samples = block.getChannelPointer (c);

        for (size_t i = 0; i < block.getNumSamples(); ++i)
            samples[i] = static_cast<Sample> (std::tanh (1.5 * static_cast<double> (samples[i])) * 0.8);
    }
}

template <typename Sample>
bool sameBits (const juce::dsp::AudioBlock<Sample>& a, const juce::dsp::AudioBlock<Sample>& b)
{
    if (a.getNumSamples() != b.getNumSamples() || a.getNumChannels() != b.getNumChannels())
        return false;

    for (size_t c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getChannelPointer (c), b.getChannelPointer (c), a.getNumSamples() * sizeof (Sample)) != 0)
            return false;

    return true;
}
} // namespace

TYPED_TEST (OversamplerAgainstJuce, UpsampledAndDownsampledBitsAreIdenticalOverUnevenBlocksAndResets)
{
    using Sample = TypeParam;

    const Case cases[] {
        { 0, 1, 64, 1 },  { 0, 2, 64, 2 },  { 1, 1, 61, 3 }, { 1, 2, 128, 4 },
        { 2, 1, 97, 5 },  { 2, 2, 512, 6 }, { 2, 2, 1, 7 },  { 1, 2, 1, 8 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "stages " << c.stages << ", channels " << c.channels << ", block " << c.preparedBlockSize);

        juce::dsp::Oversampling<Sample> reference (c.channels, c.stages, juce::dsp::Oversampling<Sample>::filterHalfBandPolyphaseIIR, true, true);
        tavro::HalfBandOversampler<Sample> ours (c.channels, c.stages);
        reference.initProcessing (static_cast<size_t> (c.preparedBlockSize));
        ours.initProcessing (static_cast<size_t> (c.preparedBlockSize));

        ASSERT_EQ (ours.getOversamplingFactor(), reference.getOversamplingFactor());
        ASSERT_EQ (ours.getNumChannels(), c.channels);
        // The same value, not a close one: the host is told its rounding.
        ASSERT_TRUE (juce::exactlyEqual (ours.getLatencyInSamples(), reference.getLatencyInSamples()));

        juce::Random random (c.seed);
        auto input = programme<Sample> (c.channels, 6000, random);
        auto expected = input;
        auto actual = input;
        juce::dsp::AudioBlock<Sample> expectedWhole (expected), actualWhole (actual);
        int blocks = 0;

        for (int start = 0; start < input.getNumSamples(); ++blocks)
        {
            // Every length from 0 to the prepared size, the prepared size itself often.
            const auto drawn = random.nextInt (c.preparedBlockSize + 4);
            const auto length = juce::jmin (drawn > c.preparedBlockSize ? c.preparedBlockSize : drawn, input.getNumSamples() - start);

            if (blocks % 37 == 36)
            {
                reference.reset();
                ours.reset();
            }

            auto expectedBlock = expectedWhole.getSubBlock (static_cast<size_t> (start), static_cast<size_t> (length));
            auto actualBlock = actualWhole.getSubBlock (static_cast<size_t> (start), static_cast<size_t> (length));

            auto expectedUp = reference.processSamplesUp (expectedBlock);
            auto actualUp = ours.processSamplesUp (actualBlock);
            ASSERT_TRUE (sameBits (juce::dsp::AudioBlock<Sample> (actualUp), juce::dsp::AudioBlock<Sample> (expectedUp))) << "upsampled block " << blocks;

            shape (expectedUp);
            shape (actualUp);
            reference.processSamplesDown (expectedBlock);
            ours.processSamplesDown (actualBlock);
            ASSERT_TRUE (sameBits (actualBlock, expectedBlock)) << "downsampled block " << blocks;

            start += length;
        }
    }
}

// What the processor reports to the host: the design's latency made whole.
TYPED_TEST (OversamplerAgainstJuce, LatencyIsWholeHostSamples)
{
    using Sample = TypeParam;

    const struct
    {
        size_t stages;
        long hostSamples;
    } cases[] { { 2, 6 }, { 1, 4 }, { 0, 0 } };

    for (const auto& c : cases)
    {
        tavro::HalfBandOversampler<Sample> oversampler (2, c.stages);
        oversampler.initProcessing (32);
        const auto latency = oversampler.getLatencyInSamples();
        EXPECT_EQ (std::lround (latency), c.hostSamples) << "stages " << c.stages;
        EXPECT_NEAR (static_cast<double> (latency), static_cast<double> (c.hostSamples), 1.0e-4) << "stages " << c.stages;
    }
}
