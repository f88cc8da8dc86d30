#pragma once

// Loads the built Cobaltine.vst3 through JUCE's own VST3 hosting, the way a host
// does: scan the bundle, create instances, lay out buses and prepare them.
// Tests run on the message thread (see HostTestMain.cpp).

#include "AudioTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <memory>
#include <vector>

namespace host_test
{
using audio_test::allFinite;
using audio_test::busesLayout;
using audio_test::expectDelayedCopy;
using audio_test::processedSilence;
using audio_test::processInBlocks;
using audio_test::sameSamples;
using audio_test::squareBuffer;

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

template <typename Sample>
juce::AudioBuffer<Sample> sineBuffer (int numChannels, int numSamples, double cyclesPerSample, double amplitude)
{
    juce::AudioBuffer<Sample> buffer (numChannels, numSamples);

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i, static_cast<Sample> (amplitude * std::sin (juce::MathConstants<double>::twoPi * cyclesPerSample * (i + 7 * channel))));

    return buffer;
}
} // namespace host_test
