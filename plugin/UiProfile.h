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

// The window is a fixed hardware front; nothing in it scales.
struct Window
{
    static constexpr int width = 920;
    static constexpr int height = 430;
};

// Every text the editor chooses is the default typeface in its bold style, at a height in pixels.
struct Fonts
{
    static constexpr const char* style = "bold";
    static constexpr float caption = 13.0f;
    static constexpr float productName = 34.0f;
    static constexpr float makerLine = 11.0f;
    static constexpr float subtitle = 14.0f;
    static constexpr float meterScale = 11.0f;
    static constexpr float meterCaption = 14.0f;
};

struct Knob
{
    // A 295.2 degree travel, symmetric about straight up, with the gap at the bottom.
    static constexpr float startAngle = 1.18f * juce::MathConstants<float>::pi;
    static constexpr float endAngle = 2.82f * juce::MathConstants<float>::pi;
    static constexpr int valueBoxWidth = 62;
    static constexpr int valueBoxHeight = 20;

    static constexpr int drawingMargin = 20;  // room for the scale ticks and the shadow
    static constexpr float shadowDrop = 4.0f;
    static constexpr float outerRingInset = 3.0f;
    static constexpr float outerRingThickness = 3.0f;
    static constexpr float innerRingInsetPerDiameter = 0.15f;
    static constexpr float innerRingThickness = 1.2f;
    static constexpr int scaleTicks = 11;
    static constexpr float tickLength = 5.0f;
    static constexpr float tickThickness = 1.0f;
    static constexpr float pointerLengthPerDiameter = 0.38f;
    static constexpr float pointerThickness = 4.0f;
};

struct Meter
{
    // The feed ticks 30 times a second. The timer takes whole milliseconds, so its period is a
    // thirtieth of a second rounded down (33 ms); the needle counts every tick as a full thirtieth,
    // so a late tick never makes it jump.
    static constexpr int ticksPerSecond = 30;
    static constexpr int tickMilliseconds = 1000 / ticksPerSecond;
    static constexpr double secondsPerTick = 1.0 / ticksPerSecond;

    // Needle ballistics: the attack and release time constants.
    static constexpr double attackSeconds = 0.3;
    static constexpr double releaseSeconds = 0.65;

    // Gain-reduction scale: 0 dB at the right end, this much reduction at the left end.
    static constexpr double gainReductionFullScaleDb = 20.0;

    // Output scale: -20 VU to +3 VU; the output level in dB plus 16 is read as dBu.
    static constexpr double vuScaleBottom = -20.0;
    static constexpr double vuScaleSpanDb = 23.0;
    static constexpr double dbuAtZeroDbOutput = 16.0;
    static constexpr int lowReferenceDbu = 4;
    static constexpr int highReferenceDbu = 10;

    // Face and scale geometry, in pixels of the meter.
    static constexpr float faceInset = 3.0f;
    static constexpr float faceCornerSize = 8.0f;
    static constexpr float shadowDrop = 3.0f;
    static constexpr float borderThickness = 2.0f;
    static constexpr float pivotBelowFace = 42.0f;  // the pivot hides below the meter's bottom edge
    static constexpr float radiusPerFaceWidth = 0.43f;
    static constexpr float scaleAngleSpan = 1.44f;  // radians, centred on straight up
    static constexpr int scaleTicks = 11;
    static constexpr float majorTickLength = 14.0f;
    static constexpr float majorTickThickness = 1.5f;
    static constexpr float minorTickLength = 8.0f;
    static constexpr float minorTickThickness = 0.8f;
    static constexpr float labelInsetFromScale = 27.0f;
    static constexpr int labelWidth = 24;
    static constexpr int labelHeight = 14;
    static constexpr float captionTopPerFaceHeight = 0.8f;
    static constexpr float needleShortOfScale = 4.0f;
    static constexpr float needleThickness = 2.2f;
};

struct Panel
{
    static constexpr float faceInset = 16.0f;
    static constexpr float faceCornerSize = 6.0f;
    static constexpr float borderThickness = 2.0f;
    static constexpr float headerRuleY = 80.0f;
    static constexpr float headerRuleLeft = 38.0f;
    static constexpr float headerRuleRight = 882.0f;
    static constexpr float headerRuleThickness = 1.2f;
    static constexpr float screwDiameter = 14.0f;
    static constexpr float screwSlotHalfWidth = 4.0f;
    static constexpr float screwSlotHalfRise = 3.0f;
    static constexpr float screwSlotThickness = 1.3f;
};
} // namespace tavro::ui_profile
