#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tavro::ui_profile
{
// The editor's palette. Every colour the window paints comes from here.
struct Colours
{
    static const juce::Colour panel;
    static const juce::Colour panelDark;
    static const juce::Colour ink;
    static const juce::Colour red;
    static const juce::Colour knob;
    static const juce::Colour metal;
    static const juce::Colour meterFace;
    static const juce::Colour panelHighlight;
    static const juce::Colour panelBorder;
    static const juce::Colour strongShadow;
    static const juce::Colour knobEdge;
    static const juce::Colour knobHighlight;
    static const juce::Colour pointer;
    static const juce::Colour screw;
};
} // namespace tavro::ui_profile
