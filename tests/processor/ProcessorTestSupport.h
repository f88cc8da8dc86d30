#pragma once

#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace processor_test
{
constexpr double pi = 3.14159265358979323846;

inline void setPlainValue (CobaltineAudioProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.parameterState.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

inline void setRawValue (CobaltineAudioProcessor& processor, const char* id, float rawValue)
{
    processor.parameterState.getRawParameterValue (id)->store (rawValue);
}

inline std::unique_ptr<CobaltineAudioProcessor> makeProcessor (const juce::AudioChannelSet& channels = juce::AudioChannelSet::stereo())
{
    auto processor = std::make_unique<CobaltineAudioProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channels);
    layout.outputBuses.add (channels);
    EXPECT_TRUE (processor->setBusesLayout (layout));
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
        const auto f = frequency * (1.0 + detunePerChannel * channel);

        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i, static_cast<Sample> (amplitude * std::sin (2.0 * pi * f * i / sampleRate)));
    }

    return buffer;
}

// Hands the audio to the processor in host blocks of the given size, in place.
template <typename Sample>
void processInBlocks (juce::AudioProcessor& processor, juce::AudioBuffer<Sample>& audio, int blockSize, bool bypassed = false)
{
    juce::MidiBuffer midi;

    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const auto length = std::min (blockSize, audio.getNumSamples() - start);
        juce::AudioBuffer<Sample> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);

        if (bypassed)
            processor.processBlockBypassed (block, midi);
        else
            processor.processBlock (block, midi);
    }
}

template <typename Sample>
bool allFinite (const juce::AudioBuffer<Sample>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (channel, i)))
                return false;

    return true;
}

template <typename Sample>
void expectSameSamples (const juce::AudioBuffer<Sample>& expected, const juce::AudioBuffer<Sample>& actual)
{
    ASSERT_EQ (expected.getNumChannels(), actual.getNumChannels());
    ASSERT_EQ (expected.getNumSamples(), actual.getNumSamples());

    for (int channel = 0; channel < expected.getNumChannels(); ++channel)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            if (expected.getSample (channel, i) != actual.getSample (channel, i))
            {
                ADD_FAILURE() << "channel " << channel << ", sample " << i << ": expected " << expected.getSample (channel, i)
                              << ", got " << actual.getSample (channel, i);
                return;
            }
}

inline juce::int64 treeSeed (const CobaltineAudioProcessor& processor, const char* property)
{
    return static_cast<juce::int64> (processor.parameterState.state[property]);
}

using Precisions = ::testing::Types<float, double>;
} // namespace processor_test
