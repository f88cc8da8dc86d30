#include "PluginProcessor.h"

// Saving and restoring the processor's state.

void CobaltineAudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void CobaltineAudioProcessor::setStateInformation (const void*, int) {}
