/*
 * Checks that the editor's knobs, selectors and toggles stay bound to the processor's parameters
 * in both directions. Each test builds an EditorHarness and drives a control, either through a
 * setter with sendNotificationSync or through hand-made mouse events. It then reads the parameter
 * back through the harness, or sets the parameter there and reads the control. The tables
 * knobCases, selectorCases and toggleCases pair a control's Child handle with its parameter ID and
 * its expected default or choice count, and SCOPED_TRACE names the failing row. GestureCounter
 * counts gesture begins and ends per parameter index, so the tests can check that closing the
 * editor mid-drag ends each open gesture exactly once.
 */
#include "EditorTestSupport.h"

#include <iterator>
#include <map>

namespace
{
using namespace cobaltine_test;

// One knob row: the handle the harness resolves to a slider, the parameter ID, and the plain
// default the slider must show and return to on double-click.
struct KnobCase
{
    Child knob;
    const char* id;
    double defaultValue;
};

// Only gain starts away from 0; the other two knobs default to the bottom of their 0 to 100 range.
const KnobCase knobCases[] {
    { peakReductionKnob, "peakReduction", 0.0 },
    { gainKnob, "gain", 21.5 },
    { emphasisKnob, "emphasis", 0.0 },
};

TEST (EditorBinding, KnobsTakeTheirParametersRangeAndDefault)
{
    EditorHarness h;

    for (const auto& c : knobCases)
    {
        auto& knob = h.knob (c.knob);
        SCOPED_TRACE (c.id);
        EXPECT_DOUBLE_EQ (knob.getMinimum(), 0.0);
        EXPECT_DOUBLE_EQ (knob.getMaximum(), 100.0);
        // The interval is a double that can carry rounding, hence a near comparison rather than an
        // exact one.
        EXPECT_NEAR (knob.getInterval(), 0.01, 1e-6);
        EXPECT_DOUBLE_EQ (knob.getValue(), c.defaultValue);
        EXPECT_TRUE (knob.isDoubleClickReturnEnabled());
        // The double-click return value must equal the parameter's default, or a reset would leave
        // the knob somewhere else.
        EXPECT_DOUBLE_EQ (knob.getDoubleClickReturnValue(), c.defaultValue);
    }
}

TEST (EditorBinding, KnobsAreRotaryWithAStoppedSweepAndAnEditableValueBoxBelow)
{
    EditorHarness h;

    for (const auto& c : knobCases)
    {
        auto& knob = h.knob (c.knob);
        SCOPED_TRACE (c.id);
        EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);

        const auto rotary = knob.getRotaryParameters();
        // EXPECT_FLOAT_EQ allows only a few ULPs, so these angles must match the editor's exactly;
        // the pixel test that draws a knob at mid-travel passes the same pair.
        EXPECT_FLOAT_EQ (rotary.startAngleRadians, 3.7070792f);
        EXPECT_FLOAT_EQ (rotary.endAngleRadians, 8.859291f);
        EXPECT_TRUE (rotary.stopAtEnd);

        // TypingIntoTheValueBoxSetsTheParameter relies on this box below the knob being editable.
        EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_EQ (knob.getTextBoxWidth(), 62);
        EXPECT_EQ (knob.getTextBoxHeight(), 20);
        EXPECT_TRUE (knob.isTextBoxEditable());
    }
}

TEST (EditorBinding, MovingAKnobSetsItsParameter)
{
    EditorHarness h;

    for (const auto& c : knobCases)
    {
        SCOPED_TRACE (c.id);
        // 73.25 lies inside 0 to 100 and on the 0.01 grid, so snapping leaves it unchanged and it
        // reads back exactly; the synchronous notification makes the write happen before the
        // check.
        h.knob (c.knob).setValue (73.25, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (h.parameterValue (c.id), 73.25f);
    }
}

// Builds a press at the target's centre with no movement: the down position equals the current
// one, the pressure is the default, orientation and tilts are zero, and mouseWasDragged is false.
juce::MouseEvent clickOn (juce::Component& target, juce::ModifierKeys modifiers, int clicks)
{
    const auto now = juce::Time::getCurrentTime();
    const auto centre = target.getLocalBounds().getCentre().toFloat();
    return { juce::Desktop::getInstance().getMainMouseSource(), centre, modifiers,
             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
             &target, &target, now, centre, now, clicks, false };
}

// A left-button drag from the centre of a knob, the pointer now offset from where it went down.
juce::MouseEvent dragOn (juce::Component& target, juce::Point<float> offset)
{
    const auto now = juce::Time::getCurrentTime();
    const auto centre = target.getLocalBounds().getCentre().toFloat();
    // mouseWasDragged is true only for a non-zero offset, so dragOn (knob, {}) serves as the press
    // that starts a drag.
    return { juce::Desktop::getInstance().getMainMouseSource(), centre + offset, juce::ModifierKeys::leftButtonModifier,
             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
             &target, &target, now, centre, now, 1, ! offset.isOrigin() };
}

// The change gestures a host sees, per parameter index.
struct GestureCounter final : juce::AudioProcessorListener
{
    // Registers itself here and unregisters in its destructor, so the watched processor must
    // outlive it; the tests declare it after the harness, so it is destroyed first.
    explicit GestureCounter (juce::AudioProcessor& processorToWatch) : processor (processorToWatch)
    {
        processor.addListener (this);
    }

    ~GestureCounter() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    // Only gesture notifications are counted; value and processor changes are ignored.
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[index]; }

    juce::AudioProcessor& processor;
    // Reading with operator[] inserts a zero entry, so a whole-map comparison also sees indices
    // that were only read; the tests read only the watched index before comparing.
    std::map<int, int> begins, ends;
};

int parameterIndex (EditorHarness& h, const char* id)
{
    return h.processor.parameterState.getParameter (id)->getParameterIndex();
}

// Pressed and moved up by 30 px, not released.
void holdAndTurn (juce::Slider& knob)
{
    // The press and the drag go straight to the slider's handlers and no release follows, so the
    // knob's gesture stays open.
    knob.mouseDown (dragOn (knob, {}));
    knob.mouseDrag (dragOn (knob, { 0.0f, -30.0f }));
}

TEST (EditorBinding, ClosingTheWindowDuringADragEndsTheKnobsGesture)
{
    // A fresh harness and counter for each row keep one knob's gestures out of the next row's
    // counts.
    for (const auto& c : knobCases)
    {
        SCOPED_TRACE (c.id);
        EditorHarness h;
        GestureCounter gestures (h.processor);
        const auto index = parameterIndex (h, c.id);

        holdAndTurn (h.knob (c.knob));
        EXPECT_NE (h.parameterValue (c.id), static_cast<float> (c.defaultValue)) << "the drag turned the knob";
        EXPECT_EQ (gestures.begins[index], 1);
        EXPECT_EQ (gestures.ends[index], 0) << "still held";

        // Destroying the editor while the knob is held must end its open gesture; comparing whole
        // maps shows that no other parameter began or ended one.
        h.editor.reset();
        EXPECT_EQ (gestures.begins, (std::map<int, int> { { index, 1 } }));
        EXPECT_EQ (gestures.ends, gestures.begins);
    }
}

TEST (EditorBinding, ClosingTheWindowWithEveryKnobHeldEndsEachGestureOnce)
{
    EditorHarness h;
    GestureCounter gestures (h.processor);

    for (const auto& c : knobCases)
        holdAndTurn (h.knob (c.knob));

    h.editor.reset();
    // One begin entry per table row shows that each knob drives its own parameter index.
    EXPECT_EQ (gestures.begins.size(), std::size (knobCases));
    EXPECT_EQ (gestures.ends, gestures.begins);

    for (const auto& c : knobCases)
        EXPECT_EQ (gestures.ends[parameterIndex (h, c.id)], 1) << c.id;
}

TEST (EditorBinding, AFinishedDragIsOneGestureAlsoAfterTheWindowCloses)
{
    EditorHarness h;
    GestureCounter gestures (h.processor);
    const auto index = parameterIndex (h, "gain");
    auto& knob = h.knob (gainKnob);

    holdAndTurn (knob);
    // Releasing at the same offset ends the gesture the normal way.
    knob.mouseUp (dragOn (knob, { 0.0f, -30.0f }));
    EXPECT_EQ (gestures.begins[index], 1);
    EXPECT_EQ (gestures.ends[index], 1);

    // Closing afterwards must not send a second end for a gesture that has already ended.
    h.editor.reset();
    EXPECT_EQ (gestures.begins, (std::map<int, int> { { index, 1 } }));
    EXPECT_EQ (gestures.ends, gestures.begins);
}

TEST (EditorBinding, DoubleClickOrAltClickResetsAKnobToItsDefault)
{
    EditorHarness h;
    const auto altClick = juce::ModifierKeys (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier);

    for (const auto& c : knobCases)
    {
        SCOPED_TRACE (c.id);
        auto& knob = h.knob (c.knob);

        // Moving to 58 first makes the reset visible even for knobs whose default is 0.
        knob.setValue (58.0, juce::sendNotificationSync);
        knob.mouseDoubleClick (clickOn (knob, juce::ModifierKeys::leftButtonModifier, 2));
        EXPECT_FLOAT_EQ (h.parameterValue (c.id), static_cast<float> (c.defaultValue));

        knob.setValue (58.0, juce::sendNotificationSync);
        // Alt-click is a press and a release, each carrying the alt and left-button modifiers.
        knob.mouseDown (clickOn (knob, altClick, 1));
        knob.mouseUp (clickOn (knob, altClick, 1));
        EXPECT_FLOAT_EQ (h.parameterValue (c.id), static_cast<float> (c.defaultValue));
    }
}

TEST (EditorBinding, TypingIntoTheValueBoxSetsTheParameter)
{
    EditorHarness h;

    for (const auto& c : knobCases)
    {
        SCOPED_TRACE (c.id);
        auto& knob = h.knob (c.knob);
        // The slider's value box is found as its Label child; if there are several, the last one
        // wins.
        juce::Label* valueBox = nullptr;

        for (auto* child : knob.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                valueBox = label;

        // ASSERT ends this test here, since the box is dereferenced next.
        ASSERT_NE (valueBox, nullptr);
        // The synchronous notification pushes the text through the slider's text-to-value path
        // into the parameter.
        valueBox->setText ("42.5", juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (h.parameterValue (c.id), 42.5f);
    }
}

TEST (EditorBinding, KnobsFollowTheHostsChanges)
{
    EditorHarness h;

    for (const auto& c : knobCases)
    {
        SCOPED_TRACE (c.id);
        // The knob is read right after the host-side change, with no h.tick() in between.
        h.setParameter (c.id, 88.5f);
        EXPECT_DOUBLE_EQ (h.knob (c.knob).getValue(), 88.5);
    }
}

TEST (EditorBinding, DraggingBeyondAnEndStopsThere)
{
    EditorHarness h;
    auto& knob = h.knob (gainKnob);
    // Values outside 0 to 100 clamp to the nearer end: 250 gives 100 and -5 gives 0.
    knob.setValue (250.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (h.parameterValue ("gain"), 100.0f);
    knob.setValue (-5.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (h.parameterValue ("gain"), 0.0f);
}

// One selector row: its handle, its parameter ID and its number of items; each item's index is
// also the parameter's value.
struct SelectorCase
{
    Child selector;
    const char* id;
    int choices;
};

const SelectorCase selectorCases[] {
    { modeSelector, "mode", 2 },
    { stereoSelector, "stereoMode", 2 },
    { meterSelector, "meterMode", 3 },
};

TEST (EditorBinding, ChoosingAnItemSetsTheChoiceIndex)
{
    EditorHarness h;

    for (const auto& c : selectorCases)
    {
        SCOPED_TRACE (c.id);
        auto& box = h.selector (c.selector);

        // Counting down from the last item makes the first step a real change, since a new editor
        // starts at item 0.
        for (int index = c.choices - 1; index >= 0; --index)
        {
            box.setSelectedItemIndex (index, juce::sendNotificationSync);
            EXPECT_FLOAT_EQ (h.parameterValue (c.id), static_cast<float> (index));
        }
    }
}

TEST (EditorBinding, SelectorsFollowTheHostsChanges)
{
    EditorHarness h;

    for (const auto& c : selectorCases)
    {
        SCOPED_TRACE (c.id);

        for (int index = 0; index < c.choices; ++index)
        {
            h.setParameter (c.id, static_cast<float> (index));
            EXPECT_EQ (h.selector (c.selector).getSelectedItemIndex(), index);
        }
    }
}

TEST (EditorBinding, LimitSetsModeOneAndDualMonoSetsStereoModeOne)
{
    EditorHarness h;
    // Choosing by visible text: LIMIT and DUAL MONO are each the second item, so both parameters
    // read 1.
    h.selector (modeSelector).setText ("LIMIT", juce::sendNotificationSync);
    h.selector (stereoSelector).setText ("DUAL MONO", juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (h.parameterValue ("mode"), 1.0f);
    EXPECT_FLOAT_EQ (h.parameterValue ("stereoMode"), 1.0f);
}

TEST (EditorBinding, TheMeterSelectorStaysHiddenWhenTheHostChangesTheMeterMode)
{
    EditorHarness h;
    // Value 2 picks the third meter choice; after one h.tick() the meter uses a reference of 10
    // while the meter selector and its caption stay hidden.
    h.setParameter ("meterMode", 2.0f);
    h.tick();
    EXPECT_FALSE (h.selector (meterSelector).isVisible());
    EXPECT_FALSE (h.label (meterLabel).isVisible());
    EXPECT_EQ (h.meter().referenceLevelDbu, 10);
}

struct ToggleCase
{
    Child toggle;
    const char* id;
    bool defaultState;
};

// Limiting starts on and analog noise starts off, so flipping each from its default covers both
// directions of a toggle.
const ToggleCase toggleCases[] {
    { limitingInButton, "limitingIn", true },
    { analogNoiseButton, "analogNoise", false },
};

TEST (EditorBinding, TogglesShowAndSetTheirSwitches)
{
    EditorHarness h;

    for (const auto& c : toggleCases)
    {
        SCOPED_TRACE (c.id);
        auto& toggle = h.toggle (c.toggle);
        EXPECT_EQ (toggle.getToggleState(), c.defaultState);

        // Flipping writes the opposite of the default as 0 or 1; the host then writes the default
        // back, and the toggle must follow.
        toggle.setToggleState (! c.defaultState, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (h.parameterValue (c.id), c.defaultState ? 0.0f : 1.0f);

        h.setParameter (c.id, c.defaultState ? 1.0f : 0.0f);
        EXPECT_EQ (toggle.getToggleState(), c.defaultState);
    }
}

TEST (EditorBinding, ChangesMadeBeforeTheEditorOpensShowOnItsControls)
{
    CobaltineAudioProcessor processor;
    // These values are set before any editor exists, so the editor must read the current state
    // when it builds its controls.
    setPlainValue (processor, "peakReduction", 40.0f);
    setPlainValue (processor, "mode", 1.0f);
    setPlainValue (processor, "stereoMode", 1.0f);
    setPlainValue (processor, "limitingIn", 0.0f);
    setPlainValue (processor, "analogNoise", 1.0f);

    EditorHarness h;  // another instance stays at its defaults
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    // Child values double as indices into the editor's child components.
    auto child = [&editor] (Child which) { return editor->getChildComponent (which); };

    EXPECT_DOUBLE_EQ (dynamic_cast<juce::Slider*> (child (peakReductionKnob))->getValue(), 40.0);
    EXPECT_EQ (dynamic_cast<juce::ComboBox*> (child (modeSelector))->getText(), "LIMIT");
    EXPECT_EQ (dynamic_cast<juce::ComboBox*> (child (stereoSelector))->getText(), "DUAL MONO");
    EXPECT_FALSE (dynamic_cast<juce::ToggleButton*> (child (limitingInButton))->getToggleState());
    EXPECT_TRUE (dynamic_cast<juce::ToggleButton*> (child (analogNoiseButton))->getToggleState());
    // The harness's own processor still shows COMPRESS, so the changes above stayed with the other
    // instance.
    EXPECT_EQ (h.selector (modeSelector).getText(), "COMPRESS");
}

TEST (EditorBinding, ConfiguringTheControlsTouchesNoParameter)
{
    CobaltineAudioProcessor processor;
    juce::StringArray changed;

    // Logs the index of each parameter whose value changes; gesture changes are ignored.
    struct Recorder final : juce::AudioProcessorParameter::Listener
    {
        explicit Recorder (juce::StringArray& log) : changes (log) {}
        void parameterValueChanged (int index, float) override { changes.add (juce::String (index)); }
        void parameterGestureChanged (int, bool) override {}
        juce::StringArray& changes;
    } recorder { changed };

    for (auto* parameter : processor.getParameters())
        parameter->addListener (&recorder);

    {
        // The editor lives only inside this block, so both its construction and its destruction
        // happen while recording.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    }

    // The listeners come off before the result is read; any recorded change names its parameter
    // index in the failure message.
    for (auto* parameter : processor.getParameters())
        parameter->removeListener (&recorder);

    EXPECT_TRUE (changed.isEmpty()) << changed.joinIntoString (",");
}
} // namespace
