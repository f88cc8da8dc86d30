/*
 * Runs the built plug-in at four sample rates, in mono and stereo, at 32- and 64-bit precision,
 * and checks the latency each rate must report. One test first drives busy settings with a loud
 * sine. It then turns LIMITING IN off and requires the output to equal the input delayed by that
 * latency. The other test processes a seeded noise ramp and compares the result with a delayed
 * copy. Every check uses a fresh instance and releases it at the end.
 */
#include "HostHarness.h"

#include <gtest/gtest.h>

namespace host_test
{
namespace
{
using Precision = juce::AudioProcessor::ProcessingPrecision;

// Pairs a sample rate with the latency, in samples, that the instance must report once prepared at
// that rate.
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

// Text for SCOPED_TRACE, so a failure names the layout, precision and rate it came from.
juce::String describe (const juce::AudioChannelSet& channels, Precision precision, double sampleRate)
{
    return channels.getDescription() + (precision == Precision::doublePrecision ? ", 64 bit, " : ", 32 bit, ")
         + juce::String (sampleRate) + " Hz";
}

template <typename Sample>
juce::AudioBuffer<Sample> noiseRamp (int numChannels, int numSamples)
{
    juce::AudioBuffer<Sample> buffer (numChannels, numSamples);
    // A fixed seed gives every instance and every run identical input. Each sample is uniform
    // noise in [-0.5, 0.5) plus 0.0005 per sample index, so the offset reaches 0.9995 at sample
    // 1999.
    juce::Random random (99);

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i, static_cast<Sample> (random.nextFloat() - 0.5f + 0.0005f * i));

    return buffer;
}

// With LIMITING IN off, once its crossfade has settled, the plug-in gives the input
// late by the reported latency, sample for sample: a square shows no overshoot of the
// oversampling filters, and the reduction and noise the model goes on making stay out.
template <typename Sample>
void checkProcessing (const juce::AudioChannelSet& channels, Precision precision, const ProcessingCase& c)
{
    SCOPED_TRACE (describe (channels, precision, c.sampleRate));
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (prepare (*instance, channels, precision, c.sampleRate, 256));
    // Checked right after preparing, before any audio or parameter change.
    EXPECT_EQ (instance->getLatencySamples(), c.latency);

    // Busy settings first: finite output from a hot input.
    setNormalised (*instance, "PEAK REDUCTION", 0.9f);
    setNormalised (*instance, "ANALOG NOISE", 1.0f);
    // Amplitude 4 at 0.01 cycles per sample gives a 100-sample period, driving the model well past
    // full scale.
    auto hot = sineBuffer<Sample> (channels.size(), 8192, 0.01, 4.0);
    processInBlocks (*instance, hot, 256);
    EXPECT_TRUE (allFinite (hot));

    setNormalised (*instance, "LIMITING IN", 0.0f);
    // At 48 kHz this is 28800 samples and the comparison starts at 19200, so i - latency never
    // goes below zero.
    const auto numSamples = static_cast<int> (0.6 * c.sampleRate);
    const auto input = squareBuffer<Sample> (channels.size(), numSamples, 100.0, c.sampleRate);
    juce::AudioBuffer<Sample> output;
    output.makeCopyOf (input);
    // Processed in place in 256-sample blocks, the size the instance was prepared with.
    processInBlocks (*instance, output, 256);

    // After the crossfade's glide, which settles within 0.35 s.
    for (int channel = 0; channel < channels.size(); ++channel)
        for (int i = static_cast<int> (0.4 * c.sampleRate); i < numSamples; ++i)
            ASSERT_EQ (output.getSample (channel, i), input.getSample (channel, i - c.latency)) << "channel " << channel << ", sample " << i;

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

    // Read after processing, so it is the value in force while the ramp ran.
    const auto latency = instance->getLatencySamples();
    EXPECT_EQ (latency, c.latency);
    expectDelayedCopy (input, output, latency);
    instance->releaseResources();
}
} // namespace

TEST (HostProcessing, MonoAndStereoInBothPrecisionsAreFiniteAndTheEffectOutIsTheInputLateByTheLatency)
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
