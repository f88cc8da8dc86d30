/*
 * Builds the plugin window: a fixed layout of three knobs, two visible selectors, two toggle
 * buttons and a needle meter, each bound to a parameter of the processor's state. The constructor
 * styles the controls first and creates the attachments last. A timer then calls tickMeter at a
 * fixed interval; it reads the meter-mode parameter and either the engine's gain reduction or the
 * processor's output level, and eases the meter's needle toward the matching scale position. The
 * static panel is painted once into a device-resolution image and reused. The nested VuMeter and
 * VintageLookAndFeel draw the meter face and the rotary knobs.
 */
#include "PluginEditor.h"

#include <cmath>
#include <utility>

#include "ControlProfile.h"
#include "ParameterIds.h"
#include "UiProfile.h"

namespace
{
using tavro::control_profile::ParameterId;
using tavro::ui_profile::Colours;
namespace ui = tavro::ui_profile;

// Starts from a plain font of the given height and applies ui::Fonts::style over it, so every
// caption shares one style.
juce::Font boldFont (float height)
{
    return juce::Font (juce::FontOptions (height, juce::Font::plain).withStyle (ui::Fonts::style));
}

// Angle of a meter scale position: straight up at mid-scale, growing clockwise.
float meterAngle (float position)
{
    // Maps position 0..1 linearly onto the span centred on zero: 0 gives minus half the span, 0.5
    // gives 0, and 1 gives plus half the span. JUCE's getPointOnCircumference measures such angles
    // clockwise from twelve o'clock.
    return ui::Meter::scaleAngleSpan * position - 0.5f * ui::Meter::scaleAngleSpan;
}

// Only even ticks get a label. In gain-reduction mode, tick 0 reads "20", tick 4 reads "12" and
// tick 10 reads "0". In VU mode the scale offset is truncated to an int before it is added, so
// position 0 reads the integer part of vuScaleBottom.
juce::String meterLabelText (int tick, float position, bool showsGainReduction)
{
    // In gain-reduction mode a label reads the reduction that puts the needle on its tick.
    if (showsGainReduction)
        return juce::String (20 - 2 * tick);

    // The VU reading at the tick, to the nearest whole dB.
    return juce::String (juce::roundToInt (ui::Meter::vuScaleSpanDb * static_cast<double> (position))
                         + static_cast<int> (ui::Meter::vuScaleBottom));
}
} // namespace

//==============================================================================
CobaltineAudioProcessorEditor::CobaltineAudioProcessorEditor (CobaltineAudioProcessor& ownerProcessor)
    : juce::AudioProcessorEditor (ownerProcessor),
      processorRef (ownerProcessor),
      vintageLookAndFeel (std::make_unique<VintageLookAndFeel>()),
      vuMeter (std::make_unique<VuMeter>())
{
    using Defaults = tavro::dsp::cobaltine_profile::Controls;
    using Names = tavro::control_profile::Names;

    // Set before any child is added so that every control draws with it. The destructor detaches
    // it again before vintageLookAndFeel is destroyed.
    setLookAndFeel (vintageLookAndFeel.get());
    // The cached panel image fills the whole editor at full opacity, so nothing behind the editor
    // needs painting.
    setOpaque (true);
    // Setting the size calls resized(), whose fixed coordinates assume this window size.
    setSize (ui::Window::width, ui::Window::height);

    // A double-click sets the knob back to the profile's default; the attachment passes that on
    // like any other drag.
    configureKnob (peakReductionKnob, Names::peakReduction, Defaults::peakReductionDefault);
    configureKnob (gainKnob, Names::gain, Defaults::gainDefault);
    configureKnob (emphasisKnob, Names::emphasis, Defaults::emphasisDefault);

    // Items are passed in the order of the names arrays, which must match the parameters' choice
    // order for the index mapping to hold.
    configureChoice (modeSelector, Names::mode, { Names::modeChoices[0], Names::modeChoices[1] });
    configureChoice (stereoSelector, Names::stereoMode, { Names::stereoModeChoices[0], Names::stereoModeChoices[1] });
    configureChoice (meterSelector, Names::meterMode,
                     { Names::meterModeChoices[0], Names::meterModeChoices[1], Names::meterModeChoices[2] });

    // The meter mode is a host-side setting: its selector exists only to keep the binding.
    meterSelector.setVisible (false);
    // configureChoice attached this label to the hidden selector, so it is hidden with it.
    meterLabel.setVisible (false);

    // The title and description are what accessibility clients announce; the button face shows
    // only "IN".
    limitingInButton.setButtonText ("IN");
    limitingInButton.setTitle (Names::limitingIn);
    limitingInButton.setDescription ("Bypass the complete Cobaltine effect");

    analogNoiseButton.setButtonText (Names::analogNoise);
    analogNoiseButton.setTitle (Names::analogNoise);
    analogNoiseButton.setDescription ("Enable calibrated analogue noise");

    addAndMakeVisible (limitingInButton);
    addAndMakeVisible (analogNoiseButton);
    addAndMakeVisible (*vuMeter);

    // Bound last: nothing done to a control while configuring it reaches a parameter, and each
    // selector holds its items before its first update.
    auto& state = processorRef.parameterState;
    // Each attachment copies the parameter's current value into its control on construction, and
    // from then on it carries changes both ways.
    peakReductionAttachment = std::make_unique<SliderAttachment> (state, ParameterId::peakReduction, peakReductionKnob);
    gainAttachment = std::make_unique<SliderAttachment> (state, ParameterId::gain, gainKnob);
    emphasisAttachment = std::make_unique<SliderAttachment> (state, ParameterId::emphasis, emphasisKnob);
    modeAttachment = std::make_unique<ComboBoxAttachment> (state, ParameterId::mode, modeSelector);
    stereoModeAttachment = std::make_unique<ComboBoxAttachment> (state, ParameterId::stereoMode, stereoSelector);
    // Bound even though hidden, so the selector keeps tracking the parameter.
    meterModeAttachment = std::make_unique<ComboBoxAttachment> (state, ParameterId::meterMode, meterSelector);
    limitingInAttachment = std::make_unique<ButtonAttachment> (state, ParameterId::limitingIn, limitingInButton);
    analogNoiseAttachment = std::make_unique<ButtonAttachment> (state, ParameterId::analogNoise, analogNoiseButton);

    // Started after binding, so the first tick already sees the parameters attached.
    startTimer (ui::Meter::tickMilliseconds);
}

CobaltineAudioProcessorEditor::~CobaltineAudioProcessorEditor()
{
    // Stopping the timer first keeps tickMeter from running while the editor is being torn down.
    stopTimer();
    // Must run here in the body, because the attachments are members and are destroyed only after
    // it.
    endGesturesOfHeldKnobs();
    // Clears the look and feel from the editor before the member that owns it is destroyed.
    setLookAndFeel (nullptr);
}

// A knob still held when the window closes sends its drag end only as it is destroyed, after its
// attachment has stopped listening: without this the host would see a change gesture begin and
// never end, and its touch automation would stay latched.
void CobaltineAudioProcessorEditor::endGesturesOfHeldKnobs()
{
    // References bind each live knob to the ID of the parameter it drives.
    const std::pair<juce::Slider&, const char*> knobs[] { { peakReductionKnob, ParameterId::peakReduction },
                                                          { gainKnob, ParameterId::gain },
                                                          { emphasisKnob, ParameterId::emphasis } };

    // getThumbBeingDragged returns a non-negative thumb index only while a mouse drag is in
    // progress. An ID that finds no parameter is skipped.
    for (const auto& [knob, parameterId] : knobs)
        if (knob.getThumbBeingDragged() >= 0)
            if (auto* parameter = processorRef.parameterState.getParameter (parameterId))
                parameter->endChangeGesture();
}

//==============================================================================
void CobaltineAudioProcessorEditor::configureKnob (juce::Slider& slider, const juce::String& name, double defaultValue)
{
    // Shared styling for all three knobs. The slider is added to the editor here, and its caption
    // label is added through addLabel.
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, ui::Knob::valueBoxWidth, ui::Knob::valueBoxHeight);
    slider.setRotaryParameters (ui::Knob::startAngle, ui::Knob::endAngle, true);
    slider.setDoubleClickReturnValue (true, defaultValue);
    slider.setTitle (name);
    slider.setDescription (name + " control");
    addAndMakeVisible (slider);

    // The label is picked by the slider's identity: any slider other than the peak-reduction and
    // emphasis knobs gets gainLabel.
    auto& label = &slider == &peakReductionKnob ? peakReductionLabel
                : &slider == &emphasisKnob      ? emphasisLabel
                                                : gainLabel;
    addLabel (label, name, slider);
}

void CobaltineAudioProcessorEditor::configureChoice (juce::ComboBox& box, const juce::String& name,
                                                     std::initializer_list<const char*> items)
{
    // The attachment maps a choice index to the item at that position, so the items follow the
    // parameter's choices exactly.
    int itemId = 1;
    for (auto* text : items)
        box.addItem (text, itemId++);

    box.setTitle (name);
    box.setDescription (name + " selector");
    addAndMakeVisible (box);

    // As with the knobs, any box other than the mode and stereo selectors falls through to
    // meterLabel.
    auto& label = &box == &modeSelector   ? modeLabel
                : &box == &stereoSelector ? stereoLabel
                                          : meterLabel;
    addLabel (label, name, box);
}

void CobaltineAudioProcessorEditor::addLabel (juce::Label& label, const juce::String& text, juce::Component& owner)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (boldFont (ui::Fonts::caption));
    label.setColour (juce::Label::textColourId, Colours::ink);
    label.setJustificationType (juce::Justification::centred);
    // With false, the label sits above its control and moves with it whenever the control's bounds
    // change.
    label.attachToComponent (&owner, false);

    // The control announces the same text as its title.
    label.setAccessible (false);
    addAndMakeVisible (label);
}

//==============================================================================
void CobaltineAudioProcessorEditor::resized()
{
    // Absolute pixel positions: the layout does not scale if the window's size changes.
    peakReductionKnob.setBounds (62, 130, 190, 190);
    gainKnob.setBounds (668, 130, 190, 190);
    vuMeter->setBounds (290, 120, 340, 135);
    emphasisKnob.setBounds (255, 280, 105, 105);
    modeSelector.setBounds (380, 310, 120, 32);
    stereoSelector.setBounds (520, 310, 130, 32);
    limitingInButton.setBounds (340, 38, 65, 38);
    analogNoiseButton.setBounds (405, 38, 160, 38);
}

//==============================================================================
void CobaltineAudioProcessorEditor::timerCallback()
{
    tickMeter();
}

void CobaltineAudioProcessorEditor::tickMeter()
{
    using Meter = ui::Meter;

    // Fallbacks for a state without a meter-mode parameter: the gain-reduction display with the
    // low reference.
    auto showsGainReduction = true;
    auto referenceDbu = Meter::lowReferenceDbu;

    if (const auto* meterMode = processorRef.parameterState.getRawParameterValue (ParameterId::meterMode))
    {
        // The choice is rounded from the raw float. Choice 0 shows gain reduction, choice 1 shows
        // output against the low reference, and any other value shows output against the high
        // reference.
        const auto choice = juce::roundToInt (meterMode->load());
        showsGainReduction = choice == 0;
        referenceDbu = choice == 0 || choice == 1 ? Meter::lowReferenceDbu : Meter::highReferenceDbu;
    }

    // The needle's position from the previous tick, the starting point for this tick's easing.
    const auto position = vuMeter->needlePosition;
    double target = 0.0;
    bool attacking = false;

    if (showsGainReduction)
    {
        // More reduction swings the needle left.
        const auto reductionDb = processorRef.engine.getGainReductionDb();
        // Reduction equal to half of gainReductionFullScaleDb gives a target of 0.5. Negative
        // reduction clamps to 1 (needle right) and reduction past full scale clamps to 0. A needle
        // moving left is therefore attacking.
        target = 1.0 - juce::jlimit (0.0, 1.0, reductionDb / Meter::gainReductionFullScaleDb);
        attacking = target < position;
    }
    else
    {
        // 0 VU sits at the reference level in dBu.
        const auto levelDb = processorRef.outputLevelDb.load();
        // The level is shifted so that the chosen dBu reference lands on 0 VU. When the reference
        // equals dbuAtZeroDbOutput, the VU reading equals levelDb.
        const auto vu = levelDb - (referenceDbu - Meter::dbuAtZeroDbOutput);
        // Normalised over the VU scale: vuScaleBottom maps to 0 and vuScaleBottom plus
        // vuScaleSpanDb maps to 1, with anything beyond clamped.
        target = juce::jlimit (0.0, 1.0, (vu - Meter::vuScaleBottom) / Meter::vuScaleSpanDb);
        attacking = target > position;
    }

    const auto timeConstant = attacking ? Meter::attackSeconds : Meter::releaseSeconds;
    // A one-pole smoother per tick. With secondsPerTick equal to the time constant, retention is
    // e^-1 ≈ 0.368, so the needle closes about 63% of the remaining gap each tick.
    const auto retention = std::exp (-Meter::secondsPerTick / timeConstant);

    vuMeter->showsGainReduction = showsGainReduction;
    vuMeter->referenceLevelDbu = referenceDbu;
    vuMeter->needlePosition = position + (target - position) * (1.0 - retention);
    // The meter is not opaque, so this repaint also makes the editor's paint run for the area
    // under it.
    vuMeter->repaint();
}

//==============================================================================
void CobaltineAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The meter is not opaque, so each of its ticks repaints the panel under it. The panel changes
    // only with the window's size and the display's scale: it is painted once into an image of
    // device pixels and copied from there, one to one onto the pixels a direct painting would give.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    // The image is rebuilt only when it is missing or when the scale or the bounds it was made for
    // have changed. Otherwise each meter tick just copies pixels.
    if (panelImage.isNull() || ! juce::exactlyEqual (panelImageScale, scale) || panelImageBounds != getLocalBounds())
        renderPanelImage (scale);

    // Nothing of the panel shows under the meter's face. The exception stays a pixel inside the
    // repainted area's edges, where JUCE's rasteriser leaves a fill a shade short of opaque.
    if (vuMeter->isVisible())
    {
        // getCoveredArea is in the meter's own coordinates; adding its position moves it into the
        // editor's coordinates.
        const auto underFace = vuMeter->getCoveredArea() + vuMeter->getPosition();
        g.excludeClipRegion (underFace.getIntersection (g.getClipBounds().reduced (1)));
    }

    // Makes sure the image is drawn fully opaque, whatever opacity the context already carries.
    g.setOpacity (1.0f);
    // The image holds scale times as many pixels in each direction; scaling by 1/scale maps it
    // back onto logical coordinates, one image pixel per device pixel.
    g.drawImageTransformed (panelImage, juce::AffineTransform::scale (1.0f / scale));
}

void CobaltineAudioProcessorEditor::renderPanelImage (float scale)
{
    // For example, 100 by 50 logical pixels at scale 1.25 give 125 by 62.5, which the smallest
    // integer container rounds up to 125 by 63.
    const auto deviceArea = (getLocalBounds().toFloat() * scale).getSmallestIntegerContainer();
    // Clamped to at least 1 by 1 so a zero-sized editor still gets a valid image; the final true
    // clears it to transparent.
    panelImage = juce::Image (juce::Image::ARGB, juce::jmax (1, deviceArea.getWidth()),
                              juce::jmax (1, deviceArea.getHeight()), true);
    panelImageScale = scale;
    panelImageBounds = getLocalBounds();

    juce::Graphics g (panelImage);
    // paintPanel draws in logical coordinates, and this transform places its output at device
    // resolution.
    g.addTransform (juce::AffineTransform::scale (scale));
    paintPanel (g);
}

void CobaltineAudioProcessorEditor::paintPanel (juce::Graphics& g) const
{
    using Panel = ui::Panel;

    // The dark fill covers the whole image, corners included, before the rounded face is drawn
    // inset over it.
    g.fillAll (Colours::panelDark);

    const auto face = getLocalBounds().toFloat().reduced (Panel::faceInset);
    // A vertical gradient: highlight at the face's top, plain panel colour at its bottom.
    g.setGradientFill (juce::ColourGradient (Colours::panelHighlight, face.getX(), face.getY(),
                                             Colours::panel, face.getX(), face.getBottom(), false));
    g.fillRoundedRectangle (face, Panel::faceCornerSize);

    g.setColour (Colours::panelBorder);
    g.drawRoundedRectangle (face, Panel::faceCornerSize, Panel::borderThickness);

    g.setColour (Colours::ink);
    g.setFont (boldFont (ui::Fonts::productName));
    // Header texts sit in fixed rectangles along one band; the final true allows an ellipsis where
    // a string is too long for its box.
    g.drawText ("COBALTINE", juce::Rectangle<float> (40.0f, 34.0f, 214.0f, 46.0f), juce::Justification::centredLeft, true);

    g.setColour (Colours::red);
    g.setFont (boldFont (ui::Fonts::makerLine));
    g.drawText ("BY Tavro", juce::Rectangle<float> (254.0f, 34.0f, 86.0f, 46.0f), juce::Justification::centredLeft, true);

    g.setColour (Colours::ink);
    g.setFont (boldFont (ui::Fonts::subtitle));
    g.drawText ("ELECTRO-OPTICAL LEVELING AMPLIFIER", juce::Rectangle<float> (565.0f, 34.0f, 315.0f, 46.0f),
                juce::Justification::centredRight, true);

    g.drawLine ({ Panel::headerRuleLeft, Panel::headerRuleY, Panel::headerRuleRight, Panel::headerRuleY },
                Panel::headerRuleThickness);

    // The screws sit 18 px inside the face's corners, all slots at the same angle.
    constexpr juce::Point<float> screwCentres[] { { 34.0f, 34.0f }, { 886.0f, 34.0f }, { 34.0f, 396.0f }, { 886.0f, 396.0f } };
    constexpr auto screwRadius = 0.5f * Panel::screwDiameter;

    for (const auto centre : screwCentres)
    {
        g.setColour (Colours::screw);
        // Each screw is a filled disc centred on its point.
        g.fillEllipse (centre.x - screwRadius, centre.y - screwRadius, Panel::screwDiameter, Panel::screwDiameter);

        g.setColour (Colours::ink);
        // The slot runs from lower left to upper right, because y grows downward.
        g.drawLine ({ centre.x - Panel::screwSlotHalfWidth, centre.y + Panel::screwSlotHalfRise,
                      centre.x + Panel::screwSlotHalfWidth, centre.y - Panel::screwSlotHalfRise },
                    Panel::screwSlotThickness);
    }
}

//==============================================================================
CobaltineAudioProcessorEditor::VuMeter::~VuMeter() = default;

juce::Rectangle<float> CobaltineAudioProcessorEditor::VuMeter::getFace() const
{
    // The face is 6 px narrower and shorter than the component, offset by faceInset, with sizes
    // clamped at zero for tiny bounds.
    const auto faceWidth = static_cast<float> (juce::jmax (0, getWidth() - 6));
    const auto faceHeight = static_cast<float> (juce::jmax (0, getHeight() - 6));
    return { ui::Meter::faceInset, ui::Meter::faceInset, faceWidth, faceHeight };
}

juce::Rectangle<int> CobaltineAudioProcessorEditor::VuMeter::getCoveredArea() const
{
    // Between the rounded corners the face runs from its top edge to its bottom edge.
    return getFace().reduced (ui::Meter::faceCornerSize, 0.0f).getLargestIntegerWithin();
}

void CobaltineAudioProcessorEditor::VuMeter::paint (juce::Graphics& g)
{
    using Meter = ui::Meter;

    const auto face = getFace();
    const auto faceWidth = face.getWidth();
    const auto faceHeight = face.getHeight();

    g.setColour (Colours::strongShadow);
    // The shadow is the face shape dropped by shadowDrop and drawn first, so only its lower edge
    // shows below the face.
    g.fillRoundedRectangle (face.translated (0.0f, Meter::shadowDrop), Meter::faceCornerSize);
    g.setColour (Colours::meterFace);
    g.fillRoundedRectangle (face, Meter::faceCornerSize);
    g.setColour (Colours::ink);
    g.drawRoundedRectangle (face, Meter::faceCornerSize, Meter::borderThickness);

    // The pivot sits below the face, centred horizontally, so only the upper part of the arc falls
    // on the face. The radius scales with the face's width.
    const juce::Point<float> pivot (face.getX() + faceWidth * 0.5f, face.getBottom() + Meter::pivotBelowFace);
    const auto radius = Meter::radiusPerFaceWidth * faceWidth;

    // Only the height changes here; the typeface stays whatever the context already holds.
    g.setFont (ui::Fonts::meterScale);

    for (int i = 0; i < Meter::scaleTicks; ++i)
    {
        // t runs from 0 at the first tick to 1 at the last. Every fifth tick is major, and every
        // second tick gets a label.
        const auto t = static_cast<float> (i) / static_cast<float> (Meter::scaleTicks - 1);
        const auto angle = meterAngle (t);
        const auto major = i % 5 == 0;
        const auto length = major ? Meter::majorTickLength : Meter::minorTickLength;

        g.drawLine ({ pivot.getPointOnCircumference (radius - length, angle), pivot.getPointOnCircumference (radius, angle) },
                    major ? Meter::majorTickThickness : Meter::minorTickThickness);

        if (i % 2 == 0)
        {
            const auto anchor = pivot.getPointOnCircumference (radius - Meter::labelInsetFromScale, angle);
            // The anchor is truncated to whole pixels, and the label box is centred on it.
            const auto x = static_cast<int> (anchor.x);
            const auto y = static_cast<int> (anchor.y);
            const juce::Rectangle<int> box (x - Meter::labelWidth / 2, y - Meter::labelHeight / 2,
                                            Meter::labelWidth, Meter::labelHeight);
            g.drawText (meterLabelText (i, t, showsGainReduction), box.toFloat(), juce::Justification::centred, true);
        }
    }

    g.setFont (boldFont (ui::Fonts::meterCaption));
    const auto caption = showsGainReduction ? juce::String ("GAIN REDUCTION dB")
                                            : "OUTPUT  0 VU = +" + juce::String (referenceLevelDbu) + " dBu";
    // The caption starts at a fixed fraction of the face's height, and its area's height is
    // clamped at zero.
    const auto captionTop = face.getY() + Meter::captionTopPerFaceHeight * faceHeight;
    const juce::Rectangle<float> captionArea (face.getX(), captionTop, faceWidth,
                                              juce::jmax (0.0f, face.getBottom() - captionTop));
    g.drawText (caption, captionArea, juce::Justification::centredTop, true);

    // Painted unclamped: the feed keeps the needle on the scale.
    g.setColour (Colours::red);
    const auto needleAngle = meterAngle (static_cast<float> (needlePosition));
    g.drawLine ({ pivot, pivot.getPointOnCircumference (radius - Meter::needleShortOfScale, needleAngle) },
                Meter::needleThickness);
}

//==============================================================================
CobaltineAudioProcessorEditor::VintageLookAndFeel::VintageLookAndFeel()
{
    // Colours for the selectors and toggle buttons; the knobs are drawn entirely by
    // drawRotarySlider.
    setColour (juce::ComboBox::backgroundColourId, Colours::metal);
    setColour (juce::ComboBox::textColourId, Colours::ink);
    setColour (juce::ComboBox::outlineColourId, Colours::ink);
    setColour (juce::ToggleButton::textColourId, Colours::ink);
}

CobaltineAudioProcessorEditor::VintageLookAndFeel::~VintageLookAndFeel() = default;

void CobaltineAudioProcessorEditor::VintageLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y,
                                                                           int width, int height,
                                                                           float sliderPosProportional,
                                                                           float rotaryStartAngle,
                                                                           float rotaryEndAngle, juce::Slider&)
{
    using Knob = ui::Knob;

    // The knob's diameter comes from the smaller side minus the drawing margin, and its centre is
    // computed with integer halves.
    const auto diameter = static_cast<float> (juce::jmin (width, height) - Knob::drawingMargin);
    const auto radius = diameter / 2.0f;
    const juce::Point<float> centre (static_cast<float> (x + width / 2), static_cast<float> (y + height / 2));
    const juce::Rectangle<float> body (centre.x - radius, centre.y - radius, diameter, diameter);

    g.setColour (Colours::strongShadow);
    // A shadow disc offset downward, drawn before the body so only its lower rim shows.
    g.fillEllipse (body.translated (0.0f, Knob::shadowDrop));

    // Lit from the top left.
    g.setGradientFill (juce::ColourGradient (Colours::knobHighlight, body.getX(), body.getY(),
                                             Colours::knob, body.getRight(), body.getBottom(), false));
    g.fillEllipse (body);

    g.setColour (Colours::knobEdge);
    g.drawEllipse (body.reduced (Knob::outerRingInset), Knob::outerRingThickness);
    // The outer ring's inset is fixed, while the inner ring's inset scales with the diameter.
    g.drawEllipse (body.reduced (Knob::innerRingInsetPerDiameter * diameter), Knob::innerRingThickness);

    const auto span = rotaryEndAngle - rotaryStartAngle;

    g.setColour (Colours::ink);
    for (int i = 0; i < Knob::scaleTicks; ++i)
    {
        // Ticks are evenly spaced and include both ends: tick 0 lies at the start angle and the
        // last tick at the end angle.
        const auto angle = rotaryStartAngle + (static_cast<float> (i) / static_cast<float> (Knob::scaleTicks - 1)) * span;
        g.drawLine ({ centre.getPointOnCircumference (radius, angle),
                      centre.getPointOnCircumference (radius + Knob::tickLength, angle) },
                    Knob::tickThickness);
    }

    // A proportional position of 0.5 puts the pointer midway between the start and end angles.
    const auto pointerAngle = rotaryStartAngle + sliderPosProportional * span;
    g.setColour (Colours::pointer);
    g.drawLine ({ centre, centre.getPointOnCircumference (Knob::pointerLengthPerDiameter * diameter, pointerAngle) },
                Knob::pointerThickness);
}

//==============================================================================
juce::AudioProcessorEditor* CobaltineAudioProcessor::createEditor()
{
    // The caller takes ownership of the new editor.
    return new CobaltineAudioProcessorEditor (*this);
}
