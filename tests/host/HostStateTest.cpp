/*
 * Checks that a saved state carries the first eight parameters into another instance and makes
 * that instance reproduce the saver's analog noise. An instance given the same settings but no
 * state must make noise of its own.
 */
#include "HostHarness.h"

#include <gtest/gtest.h>

namespace host_test
{
namespace
{
const std::pair<const char*, float> busySettings[] {
    { "PEAK REDUCTION", 0.4f },
    { "GAIN", 0.6f },
    { "EMPHASIS", 0.25f },
    { "MODE", 1.0f },
    { "STEREO", 1.0f },
    { "METER", 0.5f },
    { "LIMITING IN", 1.0f },
    { "ANALOG NOISE", 1.0f },
};

// Prepares stereo at 48 kHz and takes 24000 samples, half a second, from processedSilence before
// releasing the instance.
juce::AudioBuffer<float> noiseOfSilence (juce::AudioPluginInstance& instance)
{
    EXPECT_TRUE (prepare (instance, juce::AudioChannelSet::stereo(), juce::AudioProcessor::singlePrecision, 48000.0, 512));
    auto audio = processedSilence<float> (instance, 2, 24000, 512);
    instance.releaseResources();
    return audio;
}
} // namespace

TEST (HostState, AnotherInstanceTakesTheParametersAndTheNoise)
{
    auto saver = createInstance();
    auto loader = createInstance();
    auto stranger = createInstance();
    ASSERT_TRUE (saver != nullptr && loader != nullptr && stranger != nullptr);

    for (const auto& [name, value] : busySettings)
    {
        setNormalised (*saver, name, value);
        setNormalised (*stranger, name, value);
    }

    juce::MemoryBlock state;
    saver->getStateInformation (state);
    loader->setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    // Index 8, the bypass, is left out of the comparison.
    for (int index = 0; index < 8; ++index)
        EXPECT_NEAR (loader->getParameters()[index]->getValue(), saver->getParameters()[index]->getValue(), 1e-6f)
            << saver->getParameters()[index]->getName (128);

    const auto saved = noiseOfSilence (*saver);
    const auto loaded = noiseOfSilence (*loader);
    const auto strange = noiseOfSilence (*stranger);

    // Nonzero noise keeps the two comparisons below from passing on a pair of silent buffers.
    EXPECT_GT (saved.getMagnitude (0, saved.getNumSamples()), 0.0f);
    EXPECT_TRUE (sameSamples (saved, loaded)) << "the restored instance makes the saver's noise";
    // Same settings and same input, so only state the saver didn't hand over can make this differ.
    EXPECT_FALSE (sameSamples (saved, strange)) << "an instance of its own makes noise of its own";
}
} // namespace host_test
