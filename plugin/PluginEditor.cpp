#include "PluginProcessor.h"

juce::AudioProcessorEditor* CobaltineAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}
