/*
 * Helpers that load the bundle through JUCE's VST3 format. One cached scan produces the plug-in's
 * description, and each instance is created from it. Buses, precision and rate are then set before
 * activation, and parameters are found and set by display name. The helpers report failures to
 * googletest themselves, so callers only check for null or false.
 */
#include "HostHarness.h"

#include <gtest/gtest.h>

namespace host_test
{
const juce::PluginDescription& bundleDescription()
{
    // Scanned once per process; later calls return this same object.
    static const auto description = []
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, COBALTINE_VST3_BUNDLE);
        // Zero or several types yield a default description, and createInstance reads its empty
        // name as failure.
        return found.size() == 1 ? *found[0] : juce::PluginDescription();
    }();

    return description;
}

std::unique_ptr<juce::AudioPluginInstance> createInstance()
{
    const auto& description = bundleDescription();

    if (description.name.isEmpty())
    {
        ADD_FAILURE() << "no single plug-in found in " << COBALTINE_VST3_BUNDLE;
        return {};
    }

    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (description, 48000.0, 512, error);

    if (instance == nullptr)
        ADD_FAILURE() << "could not create an instance: " << error;

    return instance;
}

bool prepare (juce::AudioPluginInstance& instance, const juce::AudioChannelSet& channels,
              juce::AudioProcessor::ProcessingPrecision precision, double sampleRate, int blockSize)
{
    // Input and output get the same set; a refused layout stops here, before anything is
    // activated.
    if (! instance.setBusesLayout (busesLayout (channels, channels)))
        return false;

    instance.setProcessingPrecision (precision);
    instance.setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance.prepareToPlay (sampleRate, blockSize);
    // True only if the instance kept the precision asked for.
    return instance.getProcessingPrecision() == precision;
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (128) == name)
            return parameter;

    return nullptr;
}

void setNormalised (juce::AudioPluginInstance& instance, const juce::String& name, float normalisedValue)
{
    auto* parameter = parameterNamed (instance, name);
    // A fatal assertion here leaves only this helper; the calling test goes on.
    ASSERT_NE (parameter, nullptr) << name;
    parameter->setValueNotifyingHost (normalisedValue);
}
} // namespace host_test
