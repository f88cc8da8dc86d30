/*
 * Checks the editor's layout and fixed appearance: window size, the order, bounds and visibility
 * of its children, and caption attachment and font. It also covers accessible titles, selector
 * items, look-and-feel colours, the meter's starting state, and how editors are created and
 * destroyed. childCases holds the children in stacking order, so a Child value is also its index
 * in the editor's child list; the tests walk it for bounds, visibility and pairwise overlap.
 * Expected colours come from tavro::ui_profile::Colours.
 */
#include "EditorTestSupport.h"

#include "UiProfile.h"

namespace
{
using namespace cobaltine_test;

// The window is a fixed 920 by 430 and opaque, so it must paint every pixel of its area itself.
TEST (EditorConstruction, IsAFixedOpaqueWindowOf920By430)
{
    EditorHarness h;
    EXPECT_EQ (h.editor->getWidth(), 920);
    EXPECT_EQ (h.editor->getHeight(), 430);
    EXPECT_FALSE (h.editor->isResizable());
    EXPECT_TRUE (h.editor->isOpaque());
}

// Where a child should sit and whether it shows, with the words that name it in failure messages.
struct ChildCase
{
    Child child;
    const char* what;
    juce::Rectangle<int> bounds;
    bool visible;
};

// In stacking order: each label follows its control; the meter lies on top.
const ChildCase childCases[] {
    { peakReductionKnob, "PEAK REDUCTION knob", { 62, 130, 190, 190 }, true },
    { peakReductionLabel, "PEAK REDUCTION caption", { 62, 108, 190, 22 }, true },
    { gainKnob, "GAIN knob", { 668, 130, 190, 190 }, true },
    { gainLabel, "GAIN caption", { 668, 108, 190, 22 }, true },
    { emphasisKnob, "EMPHASIS knob", { 255, 280, 105, 105 }, true },
    { emphasisLabel, "EMPHASIS caption", { 255, 258, 105, 22 }, true },
    { modeSelector, "MODE selector", { 380, 310, 120, 32 }, true },
    { modeLabel, "MODE caption", { 380, 288, 120, 22 }, true },
    { stereoSelector, "STEREO selector", { 520, 310, 130, 32 }, true },
    { stereoLabel, "STEREO caption", { 520, 288, 130, 22 }, true },
    { meterSelector, "METER selector", { 0, 0, 0, 0 }, false },
    { meterLabel, "METER caption", { 0, -22, 0, 22 }, false },
    { limitingInButton, "IN toggle", { 340, 38, 65, 38 }, true },
    { analogNoiseButton, "ANALOG NOISE toggle", { 405, 38, 160, 38 }, true },
    { vuMeter, "VU meter", { 290, 120, 340, 135 }, true },
};

TEST (EditorConstruction, ChildrenStackInOrderAtTheirPlaces)
{
    EditorHarness h;
    // The child count is asserted first so each getChildComponent lookup below stays in range.
    ASSERT_EQ (h.editor->getNumChildComponents(), childCount);

    for (const auto& c : childCases)
    {
        SCOPED_TRACE (c.what);
        const auto* component = h.editor->getChildComponent (c.child);
        // The hidden meter selector has empty bounds at the origin, and its caption, kept 22 px
        // above it, lands at y -22.
        EXPECT_EQ (component->getBounds(), c.bounds);
        EXPECT_EQ (component->isVisible(), c.visible);
    }

    // Passes only if none of the harness's typed accessors throws for these children.
    EXPECT_NO_THROW ({
        h.knob (peakReductionKnob);
        h.knob (gainKnob);
        h.knob (emphasisKnob);
        h.selector (modeSelector);
        h.selector (stereoSelector);
        h.selector (meterSelector);
        h.toggle (limitingInButton);
        h.toggle (analogNoiseButton);
        h.meter();
    });
}

TEST (EditorConstruction, VisibleChildrenLieInsideTheWindowWithoutOverlap)
{
    EditorHarness h;
    const auto window = h.editor->getLocalBounds();

    for (const auto& a : childCases)
    {
        // Hidden children are skipped: the meter selector and its caption have empty bounds, and
        // the caption even lies outside the window.
        if (! a.visible)
            continue;

        EXPECT_TRUE (window.contains (a.bounds)) << a.what;

        for (const auto& b : childCases)
            if (b.visible && a.child < b.child)
            {
                EXPECT_FALSE (a.bounds.intersects (b.bounds)) << a.what << " overlaps " << b.what;
            }
    }
}

TEST (EditorConstruction, CaptionsAreAttachedAboveTheirControls)
{
    EditorHarness h;
    const std::pair<Child, Child> captionOf[] {
        { peakReductionLabel, peakReductionKnob }, { gainLabel, gainKnob }, { emphasisLabel, emphasisKnob },
        { modeLabel, modeSelector }, { stereoLabel, stereoSelector }, { meterLabel, meterSelector },
    };

    for (const auto& [label, owner] : captionOf)
    {
        auto& caption = h.label (label);
        SCOPED_TRACE (caption.getText().toStdString());
        // Each caption is attached to its own control; isAttachedOnLeft being false means it sits
        // above, as its bounds 22 px over the control show.
        EXPECT_EQ (caption.getAttachedComponent(), h.editor->getChildComponent (owner));
        EXPECT_FALSE (caption.isAttachedOnLeft());
    }
}

struct CaptionCase
{
    Child label;
    const char* text;
};

TEST (EditorConstruction, CaptionsUseTheBoldDefaultFontInInkCentredAndStayOutOfAccessibility)
{
    EditorHarness h;
    const CaptionCase cases[] {
        { peakReductionLabel, "PEAK REDUCTION" }, { gainLabel, "GAIN" }, { emphasisLabel, "EMPHASIS" },
        { modeLabel, "MODE" }, { stereoLabel, "STEREO" }, { meterLabel, "METER" },
    };

    for (const auto& c : cases)
    {
        auto& label = h.label (c.label);
        SCOPED_TRACE (c.text);
        EXPECT_EQ (label.getText(), c.text);
        // Height 13 px, the default sans-serif typeface and a bold style.
        EXPECT_EQ (label.getFont().getHeight(), 13.0f);
        EXPECT_EQ (label.getFont().getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
        EXPECT_EQ (label.getFont().getTypefaceStyle(), "bold");
        // The ink colour must be set on the label itself, not found through the look-and-feel.
        EXPECT_TRUE (label.isColourSpecified (juce::Label::textColourId));
        EXPECT_EQ (label.findColour (juce::Label::textColourId), tavro::ui_profile::Colours::ink);
        EXPECT_EQ (label.getJustificationType(), juce::Justification::centred);
        // Captions are not accessible; the controls' own titles carry the same words.
        EXPECT_FALSE (label.isAccessible());
        EXPECT_FALSE (label.isEditable());
    }
}

struct AccessibleTextCase
{
    Child control;
    const char* title;
    const char* description;
};

TEST (EditorConstruction, ControlsCarryTheirTitlesAndDescriptions)
{
    EditorHarness h;
    const AccessibleTextCase cases[] {
        { peakReductionKnob, "PEAK REDUCTION", "PEAK REDUCTION control" },
        { gainKnob, "GAIN", "GAIN control" },
        { emphasisKnob, "EMPHASIS", "EMPHASIS control" },
        { modeSelector, "MODE", "MODE selector" },
        { stereoSelector, "STEREO", "STEREO selector" },
        { meterSelector, "METER", "METER selector" },
        { limitingInButton, "LIMITING IN", "Bypass the complete Cobaltine effect" },
        { analogNoiseButton, "ANALOG NOISE", "Enable calibrated analogue noise" },
    };

    for (const auto& c : cases)
    {
        const auto* control = h.editor->getChildComponent (c.control);
        SCOPED_TRACE (c.title);
        EXPECT_EQ (control->getTitle(), c.title);
        EXPECT_EQ (control->getDescription(), c.description);
        // Help text stays empty on every control, and the meter alone has neither a title nor a
        // description.
        EXPECT_TRUE (control->getHelpText().isEmpty());
        EXPECT_TRUE (control->isAccessible());
    }

    EXPECT_TRUE (h.meter().getTitle().isEmpty());
    EXPECT_TRUE (h.meter().getDescription().isEmpty());
}

TEST (EditorConstruction, TogglesShowTheirButtonTexts)
{
    EditorHarness h;
    EXPECT_EQ (h.toggle (limitingInButton).getButtonText(), "IN");
    EXPECT_EQ (h.toggle (analogNoiseButton).getButtonText(), "ANALOG NOISE");
}

TEST (EditorConstruction, SelectorsHoldTheirParametersChoicesInOrder)
{
    EditorHarness h;
    const std::pair<Child, juce::StringArray> cases[] {
        { modeSelector, { "COMPRESS", "LIMIT" } },
        { stereoSelector, { "LINKED", "DUAL MONO" } },
        { meterSelector, { "GR", "+4", "+10" } },
    };

    for (const auto& [which, items] : cases)
    {
        auto& box = h.selector (which);
        // The item count is asserted first so the loop's index stays within the box.
        ASSERT_EQ (box.getNumItems(), items.size());

        for (int i = 0; i < items.size(); ++i)
        {
            EXPECT_EQ (box.getItemText (i), items[i]);
            // Item IDs run from 1, since a ComboBox reserves ID 0 for nothing selected.
            EXPECT_EQ (box.getItemId (i), i + 1);
        }

        EXPECT_EQ (box.getSelectedItemIndex(), 0) << "a new instance starts at the first choice";
    }
}

TEST (EditorConstruction, EveryChildInheritsTheEditorsLookAndFeel)
{
    EditorHarness h;
    // The editor's look-and-feel must be the nested VintageLookAndFeel; ASSERT stops here if not,
    // since it is compared against next.
    auto* vintage = dynamic_cast<CobaltineAudioProcessorEditor::VintageLookAndFeel*> (&h.editor->getLookAndFeel());
    ASSERT_NE (vintage, nullptr);

    // Each child must resolve to that same object, whether it was set on the child or inherited
    // from the editor.
    for (int i = 0; i < childCount; ++i)
        EXPECT_EQ (&h.editor->getChildComponent (i)->getLookAndFeel(), vintage) << "child " << i;
}

TEST (EditorConstruction, LookAndFeelGivesSelectorsAndTogglesThePaletteColours)
{
    using tavro::ui_profile::Colours;
    EditorHarness h;

    // findColour falls back on the look-and-feel when a component sets no colour of its own, so
    // these checks pass by either route.
    EXPECT_EQ (h.selector (modeSelector).findColour (juce::ComboBox::backgroundColourId), Colours::metal);
    EXPECT_EQ (h.selector (modeSelector).findColour (juce::ComboBox::textColourId), Colours::ink);
    EXPECT_EQ (h.selector (stereoSelector).findColour (juce::ComboBox::outlineColourId), Colours::ink);
    EXPECT_EQ (h.toggle (limitingInButton).findColour (juce::ToggleButton::textColourId), Colours::ink);
    EXPECT_EQ (h.toggle (analogNoiseButton).findColour (juce::ToggleButton::textColourId), Colours::ink);
}

TEST (EditorConstruction, MeterStartsAtTheRightEndOfTheGainReductionScale)
{
    EditorHarness h;
    // A new meter's needle rests at 1.0 and it shows gain reduction with a reference of 4; it is
    // not opaque, so the panel shows through its corners.
    EXPECT_EQ (h.meter().needlePosition, 1.0);
    EXPECT_TRUE (h.meter().showsGainReduction);
    EXPECT_EQ (h.meter().referenceLevelDbu, 4);
    EXPECT_FALSE (h.meter().isOpaque());
}

TEST (EditorConstruction, ReopenedEditorShowsCurrentValuesAndAFreshMeter)
{
    EditorHarness h;
    h.setParameter ("gain", 64.0f);
    // needlePosition is written straight onto this meter to mark the instance.
    h.meter().needlePosition = 0.25;

    // Closing destroys the editor and its meter but leaves the processor.
    h.editor.reset();
    EXPECT_FLOAT_EQ (h.parameterValue ("gain"), 64.0f) << "closing the editor leaves the parameters alone";

    // The new editor takes the current gain of 64, while its meter starts over at 1.0 rather than
    // 0.25.
    h.editor.reset (static_cast<CobaltineAudioProcessorEditor*> (h.processor.createEditor()));
    EXPECT_DOUBLE_EQ (h.knob (gainKnob).getValue(), 64.0);
    EXPECT_EQ (h.meter().needlePosition, 1.0);
}

TEST (EditorConstruction, EachCallMakesANewEditor)
{
    CobaltineAudioProcessor processor;
    ASSERT_TRUE (processor.hasEditor());
    // Two editors made from one processor exist at once and are distinct objects.
    std::unique_ptr<juce::AudioProcessorEditor> first (processor.createEditor());
    std::unique_ptr<juce::AudioProcessorEditor> second (processor.createEditor());
    EXPECT_NE (first.get(), second.get());
    EXPECT_NE (dynamic_cast<CobaltineAudioProcessorEditor*> (first.get()), nullptr);
}
TEST (EditorConstruction, CaptionFontIsARealBoldFaceOfTheDefaultSansSerif)
{
    // The machine must have the default sans-serif family with its bold face installed; a
    // synthesised or missing bold would set the captions in the regular width.
    EditorHarness h;
    // The caption's bold font is compared with a plain 13 px font of the default typeface.
    const auto bold = h.label (peakReductionLabel).getFont();
    const auto regular = juce::Font (juce::FontOptions (13.0f, juce::Font::plain));
    const juce::String text ("PEAK REDUCTION");

    // Draws the text in black and centred into a transparent 200 by 30 software image, then sums
    // every pixel's alpha as a measure of how much ink the face lays down.
    auto inkOf = [&text] (const juce::Font& font)
    {
        juce::Image image (juce::Image::ARGB, 200, 30, true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            g.setColour (juce::Colours::black);
            g.setFont (font);
            g.drawText (text, image.getBounds(), juce::Justification::centred, false);
        }
        double ink = 0.0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ink += image.getPixelAt (x, y).getFloatAlpha();
        return ink;
    };

    ASSERT_NE (bold.getTypefacePtr(), nullptr);
    // Both must come from the same family name.
    EXPECT_EQ (bold.getTypefacePtr()->getName(), regular.getTypefacePtr()->getName());
    // Bold must lay down more than 1.25 times the ink of plain; the typeface name goes into the
    // failure message.
    EXPECT_GT (inkOf (bold), 1.25 * inkOf (regular)) << bold.getTypefacePtr()->getName();
}
} // namespace
