#include "ProcessorTestSupport.h"

namespace processor_test
{
namespace
{
template <typename Sample>
class HostBypass : public ::testing::Test
{
};

TYPED_TEST_SUITE (HostBypass, Precisions);

template <typename Sample>
juce::AudioBuffer<Sample> rampWithNoise (int numChannels, int numSamples)
{
    juce::AudioBuffer<Sample> buffer (numChannels, numSamples);
    juce::Random random (1234);

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i, static_cast<Sample> (random.nextFloat() - 0.5f + 0.001f * i + channel));

    return buffer;
}

// Sends the audio in blocks of varying length, some shorter than the latency and
// some longer than the prepared block size.
template <typename Sample>
void bypassInUnevenBlocks (CobaltineAudioProcessor& processor, juce::AudioBuffer<Sample>& audio)
{
    const int lengths[] { 1, 2, 700, 5, 0, 129, 3, 64 };
    juce::MidiBuffer midi;
    int start = 0;

    for (int i = 0; start < audio.getNumSamples(); ++i)
    {
        const auto length = std::min (lengths[i % 8], audio.getNumSamples() - start);
        juce::AudioBuffer<Sample> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);
        processor.processBlockBypassed (block, midi);
        start += length;
    }
}
} // namespace

TYPED_TEST (HostBypass, PassesTheInputDelayedByTheReportedLatency)
{
    using Sample = TypeParam;

    for (const auto sampleRate : { 44100.0, 96000.0, 192000.0 })
    {
        for (const auto& channels : { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() })
        {
            SCOPED_TRACE (juce::String (sampleRate) + " Hz " + channels.getDescription());
            auto processor = makePrepared (sampleRate, 128, channels);
            const auto latency = processor->getLatencySamples();
            EXPECT_EQ (latency, sampleRate < 176400.0 ? (sampleRate < 88200.0 ? 6 : 4) : 0);

            const auto input = rampWithNoise<Sample> (channels.size(), 3000);
            juce::AudioBuffer<Sample> output;
            output.makeCopyOf (input);
            bypassInUnevenBlocks (*processor, output);

            expectDelayedCopy (input, output, latency);
        }
    }
}

TYPED_TEST (HostBypass, ContinuesTheDrySignalWhereProcessingStopped)
{
    using Sample = TypeParam;
    auto processor = makePrepared (48000.0, 256);
    const auto latency = processor->getLatencySamples();
    ASSERT_GT (latency, 0);

    const auto input = rampWithNoise<Sample> (2, 1024);
    juce::AudioBuffer<Sample> audio;
    audio.makeCopyOf (input);
    juce::AudioBuffer<Sample> processed (audio.getArrayOfWritePointers(), 2, 0, 512);
    juce::AudioBuffer<Sample> bypassed (audio.getArrayOfWritePointers(), 2, 512, 512);
    juce::MidiBuffer midi;

    processor->processBlock (processed, midi);
    processor->processBlockBypassed (bypassed, midi);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (audio.getSample (channel, 512 + i), input.getSample (channel, 512 + i - latency)) << channel << ", " << i;
}

TYPED_TEST (HostBypass, UnpreparedBypassPassesThrough)
{
    using Sample = TypeParam;

    for (const auto released : { false, true })
    {
        SCOPED_TRACE (released ? "after release" : "before prepare");
        auto processor = makeProcessor();
        if (released)
        {
            processor->prepareToPlay (44100.0, 64);
            processor->releaseResources();
        }

        const auto input = rampWithNoise<Sample> (2, 200);
        juce::AudioBuffer<Sample> output;
        output.makeCopyOf (input);
        bypassInUnevenBlocks (*processor, output);
        expectSameSamples (input, output);
    }
}

TYPED_TEST (HostBypass, ResetForgetsTheDelayedSamples)
{
    using Sample = TypeParam;
    auto processor = makePrepared (48000.0, 64);
    const auto latency = processor->getLatencySamples();

    auto first = rampWithNoise<Sample> (2, 64);
    bypassInUnevenBlocks (*processor, first);
    processor->reset();

    const auto input = rampWithNoise<Sample> (2, 64);
    juce::AudioBuffer<Sample> output;
    output.makeCopyOf (input);
    bypassInUnevenBlocks (*processor, output);
    expectDelayedCopy (input, output, latency);
}
} // namespace processor_test
