/*
 * Defines the palette constants that the header declares, each as one packed ARGB value, so
 * changing a value here changes that colour wherever the editor paints with its name.
 */
#include "UiProfile.h"

namespace tavro::ui_profile
{
const juce::Colour Colours::panel { 0xFFC5C6C1 };
const juce::Colour Colours::panelDark { 0xFF969892 };
const juce::Colour Colours::ink { 0xFF24231F };
const juce::Colour Colours::red { 0xFF8C2721 };
const juce::Colour Colours::knob { 0xFF282A29 };
const juce::Colour Colours::metal { 0xFFDEDFDA };
const juce::Colour Colours::meterFace { 0xFFFFF1C7 };
const juce::Colour Colours::panelHighlight { 0xFFD4D5D0 };
const juce::Colour Colours::panelBorder { 0xFF464640 };
// The only entry whose alpha byte is below full, so whatever it is painted over shows through.
const juce::Colour Colours::strongShadow { 0x59000000 };
const juce::Colour Colours::knobEdge { 0xFF555750 };
const juce::Colour Colours::knobHighlight { 0xFF3B3E3C };
const juce::Colour Colours::pointer { 0xFFE3DBBF };
const juce::Colour Colours::screw { 0xFF777365 };
} // namespace tavro::ui_profile
