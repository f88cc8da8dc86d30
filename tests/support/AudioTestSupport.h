#pragma once

// Helpers for tests that drive a juce::AudioProcessor the way a host does, whether
// the processor in process or an instance loaded from the built bundle.

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace audio_test
{
// One input and one output bus of the given sets.
inline juce::AudioProcessor::BusesLayout busesLayout (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (output);
    return layout;
}

// A bus layout a test offers, and whether the processor should take it.
struct LayoutCase
{
    juce::AudioChannelSet input, output;
    bool accepted;
};

// Hands the audio to the processor in host blocks of the given size, in place,
// processed or bypassed.
template <typename Sample>
void processInBlocks (juce::AudioProcessor& processor, juce::AudioBuffer<Sample>& audio, int blockSize, bool bypassed = false)
{
    juce::MidiBuffer midi;

    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const auto length = juce::jmin (blockSize, audio.getNumSamples() - start);
        juce::AudioBuffer<Sample> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);

        if (bypassed)
            processor.processBlockBypassed (block, midi);
        else
            processor.processBlock (block, midi);
    }
}

// Silence handed through the processor in host blocks: what comes out is all its own.
template <typename Sample>
juce::AudioBuffer<Sample> processedSilence (juce::AudioProcessor& processor, int numChannels, int numSamples, int blockSize)
{
    juce::AudioBuffer<Sample> audio (numChannels, numSamples);
    audio.clear();
    processInBlocks (processor, audio, blockSize);
    return audio;
}

// A ±1 square wave, the same on every channel, starting on its high half: the
// waveform whose edges show any filter's phase as overshoot.
template <typename Sample>
juce::AudioBuffer<Sample> squareBuffer (int numChannels, int numSamples, double frequency, double sampleRate)
{
    juce::AudioBuffer<Sample> buffer (numChannels, numSamples);

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i, std::fmod (frequency * i / sampleRate, 1.0) < 0.5 ? Sample (1) : Sample (-1));

    return buffer;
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

// Bit for bit the same, so even a difference in the sign of a zero counts.
template <typename Sample>
bool sameSamples (const juce::AudioBuffer<Sample>& a, const juce::AudioBuffer<Sample>& b)
{
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        if (std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel), sizeof (Sample) * static_cast<size_t> (a.getNumSamples())) != 0)
            return false;

    return true;
}

// The output is the input late by the delay, with silence before it; the first
// sample that is not fails the calling test.
template <typename Sample>
void expectDelayedCopy (const juce::AudioBuffer<Sample>& input, const juce::AudioBuffer<Sample>& output, int delay)
{
    for (int channel = 0; channel < input.getNumChannels(); ++channel)
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            const auto expected = i < delay ? Sample (0) : input.getSample (channel, i - delay);
            if (! juce::exactlyEqual (output.getSample (channel, i), expected))
            {
                ADD_FAILURE() << "channel " << channel << ", sample " << i << ": expected " << expected << ", got " << output.getSample (channel, i);
                return;
            }
        }
}
} // namespace audio_test
