#pragma once

// Loads the built Cobaltine.vst3 through JUCE's own VST3 hosting, the way a host
// does: scan the bundle, create instances, lay out buses and prepare them.
// Tests run on the message thread (see HostTestMain.cpp).

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace host_test
{
// The description the bundle gives of its one plug-in; the first call scans it.
const juce::PluginDescription& bundleDescription();

// A new instance of the plug-in; fails the calling test if none can be made.
std::unique_ptr<juce::AudioPluginInstance> createInstance();

// Lays out one input and one output bus of the given set, chooses the sample
// precision and activates the instance.
bool prepare (juce::AudioPluginInstance& instance, const juce::AudioChannelSet& channels,
              juce::AudioProcessor::ProcessingPrecision precision, double sampleRate, int blockSize);

// The host's parameter with this display name, or null.
juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name);

// Sets a parameter to a normalised value the way a host's automation does.
void setNormalised (juce::AudioPluginInstance& instance, const juce::String& name, float normalisedValue);

// Hands the audio to the instance in host blocks, in place, processed or bypassed.
template <typename Sample>
void processInBlocks (juce::AudioPluginInstance& instance, juce::AudioBuffer<Sample>& audio, int blockSize, bool bypassed = false)
{
    juce::MidiBuffer midi;

    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const auto length = juce::jmin (blockSize, audio.getNumSamples() - start);
        juce::AudioBuffer<Sample> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);

        if (bypassed)
            instance.processBlockBypassed (block, midi);
        else
            instance.processBlock (block, midi);
    }
}

template <typename Sample>
juce::AudioBuffer<Sample> sineBuffer (int numChannels, int numSamples, double cyclesPerSample, double amplitude)
{
    juce::AudioBuffer<Sample> buffer (numChannels, numSamples);

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i, static_cast<Sample> (amplitude * std::sin (juce::MathConstants<double>::twoPi * cyclesPerSample * (i + 7 * channel))));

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
} // namespace host_test
