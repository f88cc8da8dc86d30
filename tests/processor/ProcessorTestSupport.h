/*
 * Shared helpers for the processor tests. They create a processor with a matching input and output
 * layout and optionally prepare it. They also set parameters either through the host-facing path
 * or by writing the raw value directly, build sine test buffers, compare buffers sample by sample,
 * measure the largest jump between neighbouring samples, and read the noise seeds stored in the
 * state tree. Most of the buffer helpers are templates, so the same test can run at float and at
 * double precision through Precisions.
 */
#pragma once

#include "AudioTestSupport.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace processor_test
{
using audio_test::allFinite;
using audio_test::busesLayout;
using audio_test::expectDelayedCopy;
using audio_test::processedSilence;
using audio_test::processInBlocks;
using audio_test::squareBuffer;

constexpr double pi = 3.14159265358979323846;

// Converts the plain value to the parameter's 0 to 1 range and sets it with host notification, as
// an automation change would arrive. The id must name an existing parameter.
inline void setPlainValue (CobaltineAudioProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.parameterState.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// Writes the atomic raw value directly, without going through the parameter's setValue, so the
// host is not notified.
inline void setRawValue (CobaltineAudioProcessor& processor, const char* id, float rawValue)
{
    processor.parameterState.getRawParameterValue (id)->store (rawValue);
}

// The layout is set before any prepare call. A refused layout is only a non-fatal failure, so the
// processor is still returned.
inline std::unique_ptr<CobaltineAudioProcessor> makeProcessor (const juce::AudioChannelSet& channels = juce::AudioChannelSet::stereo())
{
    auto processor = std::make_unique<CobaltineAudioProcessor>();
    EXPECT_TRUE (processor->setBusesLayout (busesLayout (channels, channels)));
    return processor;
}

inline std::unique_ptr<CobaltineAudioProcessor> makePrepared (double sampleRate, int blockSize,
                                                              const juce::AudioChannelSet& channels = juce::AudioChannelSet::stereo())
{
    auto processor = makeProcessor (channels);
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

// A sine of the same phase on every channel, or a slightly detuned one per channel
// so the two sides of a stereo pair differ.
template <typename Sample>
juce::AudioBuffer<Sample> sineBuffer (int numChannels, int numSamples, double frequency, double amplitude,
                                      double sampleRate, double detunePerChannel = 0.0)
{
    juce::AudioBuffer<Sample> buffer (numChannels, numSamples);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        // Each channel is detuned by its index times detunePerChannel. For example, 440 Hz with a
        // detune of 0.01 gives 440 Hz on channel 0 and 444.4 Hz on channel 1.
        const auto f = frequency * (1.0 + detunePerChannel * channel);

        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i, static_cast<Sample> (amplitude * std::sin (2.0 * pi * f * i / sampleRate)));
    }

    return buffer;
}

template <typename Sample>
juce::AudioBuffer<Sample> copyOf (const juce::AudioBuffer<Sample>& source)
{
    juce::AudioBuffer<Sample> copy;
    copy.makeCopyOf (source);
    return copy;
}

template <typename Sample>
void expectSameSamples (const juce::AudioBuffer<Sample>& expected, const juce::AudioBuffer<Sample>& actual)
{
    // These are fatal assertions, so a size mismatch ends the helper before any samples are read.
    ASSERT_EQ (expected.getNumChannels(), actual.getNumChannels());
    ASSERT_EQ (expected.getNumSamples(), actual.getNumSamples());

    for (int channel = 0; channel < expected.getNumChannels(); ++channel)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            if (! juce::exactlyEqual (expected.getSample (channel, i), actual.getSample (channel, i)))
            {
                // The comparison is exact, with no tolerance. Only the first differing sample is
                // reported, and then the helper returns so that one fault does not flood the
                // output.
                ADD_FAILURE() << "channel " << channel << ", sample " << i << ": expected " << expected.getSample (channel, i)
                              << ", got " << actual.getSample (channel, i);
                return;
            }
}

// The largest difference between neighbouring samples of any channel, over the
// samples from `from` to the end.
template <typename Sample>
double largestStep (const juce::AudioBuffer<Sample>& buffer, int from = 0)
{
    double largest = 0.0;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = std::max (from, 1); i < buffer.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (static_cast<double> (buffer.getSample (channel, i)) - buffer.getSample (channel, i - 1)));

    return largest;
}

// Reads a seed property from the processor's state tree as a 64-bit integer.
inline juce::int64 treeSeed (const CobaltineAudioProcessor& processor, const char* property)
{
    return static_cast<juce::int64> (processor.parameterState.state[property]);
}

using Precisions = ::testing::Types<float, double>;
} // namespace processor_test
