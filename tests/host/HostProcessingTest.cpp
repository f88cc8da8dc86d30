#include "HostHarness.h"

#include <gtest/gtest.h>

namespace host_test
{
namespace
{
using Precision = juce::AudioProcessor::ProcessingPrecision;

struct ProcessingCase
{
    double sampleRate;
    int latency;
};

const ProcessingCase processingCases[] {
    { 44100.0, 6 },
    { 48000.0, 6 },
    { 96000.0, 4 },
    { 192000.0, 0 },
};

juce::String describe (const juce::AudioChannelSet& channels, Precision precision, double sampleRate)
{
    return channels.getDescription() + (precision == Precision::doublePrecision ? ", 64 bit, " : ", 32 bit, ")
         + juce::String (sampleRate) + " Hz";
}

template <typename Sample>
juce::AudioBuffer<Sample> noiseRamp (int numChannels, int numSamples)
{
    juce::AudioBuffer<Sample> buffer (numChannels, numSamples);
    juce::Random random (99);

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i, static_cast<Sample> (random.nextFloat() - 0.5f + 0.0005f * i));

    return buffer;
}

// With LIMITING IN off the plug-in passes a low tone through its oversampling
// filters only, so the output is the input, late by the reported latency.
template <typename Sample>
void checkProcessing (const juce::AudioChannelSet& channels, Precision precision, const ProcessingCase& c)
{
    SCOPED_TRACE (describe (channels, precision, c.sampleRate));
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (prepare (*instance, channels, precision, c.sampleRate, 256));
    EXPECT_EQ (instance->getLatencySamples(), c.latency);

    // Busy settings first: finite output from a hot input.
    setNormalised (*instance, "PEAK REDUCTION", 0.9f);
    setNormalised (*instance, "ANALOG NOISE", 1.0f);
    auto hot = sineBuffer<Sample> (channels.size(), 8192, 0.01, 4.0);
    processInBlocks (*instance, hot, 256);
    EXPECT_TRUE (allFinite (hot));

    setNormalised (*instance, "LIMITING IN", 0.0f);
    setNormalised (*instance, "ANALOG NOISE", 0.0f);
    instance->reset();
    const auto cyclesPerSample = 100.0 / c.sampleRate;
    const auto input = sineBuffer<Sample> (channels.size(), 16384, cyclesPerSample, 0.5);
    juce::AudioBuffer<Sample> output;
    output.makeCopyOf (input);
    processInBlocks (*instance, output, 256);

    double largestError = 0.0;
    for (int channel = 0; channel < channels.size(); ++channel)
        for (int i = 8192; i < input.getNumSamples(); ++i) // after the limiting-in crossfade has settled
            largestError = std::max (largestError, std::abs (static_cast<double> (output.getSample (channel, i) - input.getSample (channel, i - c.latency))));

    EXPECT_LT (largestError, 1e-3);
    instance->releaseResources();
}

template <typename Sample>
void checkBypass (const juce::AudioChannelSet& channels, Precision precision, const ProcessingCase& c)
{
    SCOPED_TRACE (describe (channels, precision, c.sampleRate));
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (prepare (*instance, channels, precision, c.sampleRate, 128));

    const auto input = noiseRamp<Sample> (channels.size(), 2000);
    juce::AudioBuffer<Sample> output;
    output.makeCopyOf (input);
    processInBlocks (*instance, output, 128, true);

    const auto latency = instance->getLatencySamples();
    EXPECT_EQ (latency, c.latency);
    expectDelayedCopy (input, output, latency);
    instance->releaseResources();
}
} // namespace

TEST (HostProcessing, MonoAndStereoInBothPrecisionsAreFiniteAndLateByTheLatency)
{
    for (const auto& c : processingCases)
        for (const auto& channels : { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() })
        {
            checkProcessing<float> (channels, Precision::singlePrecision, c);
            checkProcessing<double> (channels, Precision::doublePrecision, c);
        }
}

TEST (HostProcessing, HostBypassPassesTheInputLateByExactlyTheLatency)
{
    for (const auto& c : processingCases)
        for (const auto& channels : { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() })
        {
            checkBypass<float> (channels, Precision::singlePrecision, c);
            checkBypass<double> (channels, Precision::doublePrecision, c);
        }
}
} // namespace host_test
