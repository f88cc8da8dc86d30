/*
 * Renders the editor to images and checks them against the palette: single pixels at reference
 * points, partial repaints against full paints, and paints at several display scales and window
 * sizes. It also checks a knob drawn alone and the meter's scale and caption in each mode. faceAt
 * and largeKnobBodyAt recompute the panel's and the large knob's gradients, so expected colours
 * follow the palette. PixelCase tables pair a point with a colour worked out when checked and a
 * largest allowed channel difference, and expectPixels walks a table. The last test writes two
 * renders as PNG files into pictureFolder() and reads one back.
 */
#include "EditorTestSupport.h"

#include <cmath>
#include <functional>

#include "UiProfile.h"

namespace
{
using namespace cobaltine_test;
using tavro::ui_profile::Colours;

// The panel face's vertical shading at a pixel row.
juce::Colour faceAt (int y)
{
    // The colour is sampled at the row's centre: row 19 gives (19.5 − 16) / 398 ≈ 0.009, nearly
    // all highlight, and row 410 gives 394.5 / 398 ≈ 0.991, nearly all panel.
    return Colours::panelHighlight.interpolatedWith (Colours::panel, (static_cast<float> (y) + 0.5f - 16.0f) / 398.0f);
}

// The knob body's diagonal shading at a pixel of the large knob, in the knob's own coordinates.
juce::Colour largeKnobBodyAt (int x, int y)
{
    // Position along the diagonal, sampled at the pixel centre: the table's point (182, 190) lies
    // at (120, 60) in the knob, which gives (100.5 + 50.5) / 300 ≈ 0.503.
    const auto along = ((static_cast<float> (x) + 0.5f - 20.0f) + (static_cast<float> (y) + 0.5f - 10.0f)) / 300.0f;
    return Colours::knobHighlight.interpolatedWith (Colours::knob, along);
}

struct PixelCase
{
    const char* what;
    int x, y;
    // A std::function, so colours taken from the gradients are computed only when checked.
    std::function<juce::Colour()> expected;
    // Largest allowed difference in any one channel; 0 demands an exact match.
    int tolerance;
};

juce::Colour fixed (juce::Colour c) { return c; }

// Reference points of the editor at its default settings, in editor coordinates. The peak
// reduction knob sits at (62, 130) with its centre at (157, 215); the meter at (290, 120).
const PixelCase defaultEditorPixels[] {
    { "surround, top left", 5, 5, [] { return fixed (Colours::panelDark); }, 0 },
    { "surround, bottom right", 915, 425, [] { return fixed (Colours::panelDark); }, 0 },
    { "surround, above the face", 460, 8, [] { return fixed (Colours::panelDark); }, 0 },
    { "face border, top", 460, 16, [] { return fixed (Colours::panelBorder); }, 2 },
    { "face border, left", 16, 200, [] { return fixed (Colours::panelBorder); }, 2 },
    { "face border, bottom", 460, 413, [] { return fixed (Colours::panelBorder); }, 2 },
    { "face, top of the shading", 460, 19, [] { return faceAt (19); }, 2 },
    { "face, bottom of the shading", 460, 410, [] { return faceAt (410); }, 2 },
    { "face, beside the meter", 280, 200, [] { return faceAt (200); }, 2 },
    { "header rule, upper row", 460, 79, [] { return faceAt (79).interpolatedWith (Colours::ink, 0.6f); }, 14 },
    { "header rule, lower row", 460, 80, [] { return faceAt (80).interpolatedWith (Colours::ink, 0.6f); }, 14 },
    { "screw head, top left", 31, 31, [] { return fixed (Colours::screw); }, 2 },
    { "screw head, top right", 883, 31, [] { return fixed (Colours::screw); }, 2 },
    { "screw head, bottom left", 31, 393, [] { return fixed (Colours::screw); }, 2 },
    { "screw head, bottom right", 883, 393, [] { return fixed (Colours::screw); }, 2 },
    { "screw slot, top left", 33, 34, [] { return fixed (Colours::ink); }, 25 },
    { "screw slot, top right", 885, 34, [] { return fixed (Colours::ink); }, 25 },
    { "screw slot, bottom left", 33, 396, [] { return fixed (Colours::ink); }, 25 },
    { "screw slot, bottom right", 885, 396, [] { return fixed (Colours::ink); }, 25 },
    { "meter corner shows the panel", 290, 120, [] { return faceAt (120); }, 2 },
    { "meter border, top", 460, 123, [] { return fixed (Colours::ink); }, 2 },
    { "meter face", 310, 220, [] { return fixed (Colours::meterFace); }, 0 },
    { "meter face, left of the caption", 300, 240, [] { return fixed (Colours::meterFace); }, 0 },
    { "knob scale, top tick", 157, 137, [] { return faceAt (137).interpolatedWith (Colours::ink, 0.5f); }, 20 },
    { "knob body, upper right", 182, 190, [] { return largeKnobBodyAt (120, 60); }, 2 },
    { "knob body, above the centre", 157, 185, [] { return largeKnobBodyAt (95, 55); }, 2 },
    { "knob pointer at 0, lower left", 140, 240, [] { return fixed (Colours::pointer); }, 2 },
};

// The same knob at mid-travel: the pointer stands straight up.
const PixelCase midTravelKnobPixels[] {
    { "knob pointer at 50, above the centre", 157, 185, [] { return fixed (Colours::pointer); }, 2 },
    { "knob pointer at 50, further up", 156, 165, [] { return fixed (Colours::pointer); }, 2 },
    { "knob body where the pointer was", 140, 240, [] { return largeKnobBodyAt (78, 110); }, 2 },
};

// A vertical needle of 2.2 px covers the two pixel columns either side of x = 460 completely.
const PixelCase midScaleNeedlePixels[] {
    { "needle, 60 px from the pivot", 459, 234, [] { return fixed (Colours::red); }, 1 },
    { "needle, 60 px from the pivot", 460, 234, [] { return fixed (Colours::red); }, 1 },
    { "needle, 120 px from the pivot", 459, 174, [] { return fixed (Colours::red); }, 1 },
    { "needle, 120 px from the pivot", 460, 174, [] { return fixed (Colours::red); }, 1 },
    { "meter face right of the needle", 470, 174, [] { return fixed (Colours::meterFace); }, 0 },
};

// Checks each case in [begin, end) and, on failure, reports the point and the actual and expected
// colours with alpha.
void expectPixels (const juce::Image& image, const PixelCase* begin, const PixelCase* end)
{
    for (auto* c = begin; c != end; ++c)
    {
        const auto actual = image.getPixelAt (c->x, c->y);
        const auto expected = c->expected();
        EXPECT_LE (largestChannelDifference (actual, expected), c->tolerance)
            << c->what << " at (" << c->x << ", " << c->y << "): " << actual.toDisplayString (true)
            << ", expected " << expected.toDisplayString (true);
    }
}

// Deduces the table's length so callers can pass a plain array.
template <size_t n>
void expectPixels (const juce::Image& image, const PixelCase (&cases)[n])
{
    expectPixels (image, cases, cases + n);
}

TEST (EditorPixels, DefaultEditorPaintsPanelMeterAndKnobsInThePaletteColours)
{
    EditorHarness h;
    expectPixels (renderEditor (*h.editor), defaultEditorPixels);
}

TEST (EditorPixels, KnobPointerFollowsTheValue)
{
    EditorHarness h;
    // 50 is mid-travel, where the pointer stands straight up; the pixel it covered at 0 must now
    // show the knob body.
    h.setParameter ("peakReduction", 50.0f);
    expectPixels (renderEditor (*h.editor), midTravelKnobPixels);
}

TEST (EditorPixels, NeedleAtMidScaleStandsUpright)
{
    EditorHarness h;
    // needlePosition is set straight on the meter, without publishing any gain reduction.
    h.meter().needlePosition = 0.5;
    expectPixels (renderEditor (*h.editor), midScaleNeedlePixels);
}

TEST (EditorPixels, NeedleAtTheRightEndLeansToTheRight)
{
    EditorHarness h;
    // Untouched, the needle rests at 1.0, the right end of the scale.
    const auto image = renderEditor (*h.editor);

    // Pixels whose centres lie on the needle's axis are fully covered by its 2.2 px width.
    const juce::Point<float> pivot (460.0f, 294.0f);
    // The axis leans clockwise from straight up by this angle in radians: its direction is (sin,
    // −cos), since screen y grows downwards.
    const auto angle = 0.72f;
    const juce::Point<float> direction (std::sin (angle), -std::cos (angle));
    int checked = 0;

    // Samples every quarter pixel from 60 to 139 px out; checked counts samples, so a pixel hit by
    // several samples counts more than once.
    for (auto distance = 60.0f; distance < 139.0f; distance += 0.25f)
    {
        const auto point = pivot + direction * distance;
        const auto pixel = point.toInt();
        const auto centre = pixel.toFloat() + juce::Point<float> (0.5f, 0.5f);
        // The pixel centre's distance from the axis, as a 2D cross product with the unit
        // direction. At 60 px the sample near (499.56, 248.89) falls in pixel (499, 248), whose
        // centre lies about 0.31 px off the axis, so it is skipped.
        const auto offAxis = std::abs ((centre - pivot).x * direction.y - (centre - pivot).y * direction.x);

        if (offAxis > 0.3f)
            continue;

        ++checked;
        EXPECT_LE (largestChannelDifference (image.getPixelAt (pixel.x, pixel.y), Colours::red), 2)
            << "needle pixel (" << pixel.x << ", " << pixel.y << ")";
    }

    // At least two hits keep the test from passing with no pixel checked.
    EXPECT_GE (checked, 2);
}

TEST (EditorPixels, RepaintClippedToTheMeterMatchesAFullPaintThere)
{
    EditorHarness h;
    // The meter is given a gain reduction of 7.0 and ticked five times before both renders.
    h.publishGainReduction (7.0);
    h.tick (5);

    const juce::Rectangle<int> meterArea (290, 120, 340, 135);
    const auto full = renderEditor (*h.editor);
    const auto clipped = renderEditor (*h.editor, meterArea);

    // JUCE's rasteriser stops a shape 1/256 px short of the clip's right edge, so where the
    // panel face crosses that edge its last column may come out one level darker.
    const auto lastColumn = meterArea.getRight() - 1;
    int differing = 0;

    for (int y = meterArea.getY(); y < meterArea.getBottom(); ++y)
        for (int x = meterArea.getX(); x < meterArea.getRight(); ++x)
            if (largestChannelDifference (full.getPixelAt (x, y), clipped.getPixelAt (x, y)) > (x == lastColumn ? 1 : 0))
                ++differing;

    EXPECT_EQ (differing, 0);
    // The clipped render leaves pixels outside the meter's area transparent.
    EXPECT_EQ (clipped.getPixelAt (200, 200).getAlpha(), 0) << "nothing is painted outside the clip";
}

// How many pixels of a part differ by more than the tolerance from the whole's pixels under it,
// the part's top left lying at origin.
int pixelsDifferingFrom (const juce::Image& whole, const juce::Image& part, juce::Point<int> origin, int tolerance)
{
    int differing = 0;

    // The part must fit inside the whole when placed at origin.
    for (int y = 0; y < part.getHeight(); ++y)
        for (int x = 0; x < part.getWidth(); ++x)
            if (largestChannelDifference (part.getPixelAt (x, y), whole.getPixelAt (origin.x + x, origin.y + y)) > tolerance)
                ++differing;

    return differing;
}

// Counts pixels whose alpha is below full; an opaque window's repaint should have none.
int translucentPixels (const juce::Image& image)
{
    int translucent = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 255)
                ++translucent;

    return translucent;
}

// The window is opaque: a repaint of the meter's area sets every pixel of it, the meter's corners
// and margins too, and so does a repaint whose edges cut through the meter's face, as when part of
// the window is uncovered. Painted from another device origin, the meter's antialiased needle and
// text may come out a level or two apart; a panel copied out of place would differ by far more.
TEST (EditorPixels, RepaintsAroundTheMeterMatchTheFullPaintAtEveryDisplayScale)
{
    EditorHarness h;
    // The meter's own bounds, and a 101 by 61 area whose edges cut through the meter's face.
    const juce::Rectangle<int> areas[] { { 290, 120, 340, 135 }, { 400, 150, 101, 61 } };

    for (const auto scale : { 1.0f, 1.25f, 1.5f, 2.0f })
    {
        // The reduction depends on the scale, so each pass draws a different reading.
        h.publishGainReduction (4.0 * scale);
        h.tick (5);
        const auto full = renderEditorAt (*h.editor, scale, h.editor->getLocalBounds());

        for (const auto area : areas)
        {
            SCOPED_TRACE (testing::Message() << "scale " << scale << ", area " << area.toString());
            const auto repaint = renderEditorAt (*h.editor, scale, area);
            EXPECT_EQ (translucentPixels (repaint), 0);
            // deviceArea maps the logical area to device pixels at this scale; the repaint is
            // compared with the full render at that offset, within 2 levels.
            EXPECT_EQ (pixelsDifferingFrom (full, repaint, deviceArea (area, scale).getPosition(), 2), 0);
        }
    }
}

struct PaintStep
{
    float scale;
    int width, height;
};

// One window painted at one display scale and size after another, as a host moves it between
// screens: each paint matches that of a window painted only there.
const PaintStep paintSteps[] {
    { 1.0f, 920, 430 }, { 2.0f, 920, 430 }, { 1.5f, 920, 430 }, { 1.5f, 600, 300 }, { 1.0f, 920, 430 },
};

// One harness goes through every step, while a fresh harness is made at each step and painted once
// at that size and scale. Any state the first editor keeps from an earlier paint must not change a
// single pixel.
TEST (EditorPixels, ANewDisplayScaleOrWindowSizePaintsThePanelAfresh)
{
    EditorHarness h;

    for (const auto& step : paintSteps)
    {
        SCOPED_TRACE (testing::Message() << "scale " << step.scale << ", " << step.width << " x " << step.height);
        // The 600 by 300 step is smaller than the default, so the face must shrink as well as
        // scale.
        h.editor->setSize (step.width, step.height);
        EditorHarness fresh;
        fresh.editor->setSize (step.width, step.height);

        const auto bounds = h.editor->getLocalBounds();
        EXPECT_EQ (pixelsDifferingFrom (renderEditorAt (*fresh.editor, step.scale, bounds),
                                        renderEditorAt (*h.editor, step.scale, bounds), {}, 0), 0);
    }
}

TEST (EditorPixels, FlatColoursOfTheDefaultEditorHoldAtDisplayScales)
{
    EditorHarness h;

    for (const auto scale : { 1.5f, 2.0f })
    {
        const auto image = renderEditorAt (*h.editor, scale, h.editor->getLocalBounds());

        // The device pixel under each reference point's centre; edges of lines and text are left out.
        for (const auto& c : defaultEditorPixels)
        {
            // Only flat colours with a tolerance of 2 or less are checked; rules, slots and ticks
            // have antialiased edges.
            if (c.tolerance > 2)
                continue;

            // The logical pixel centre is scaled and truncated: (5, 5) at 1.5 maps to 8.25, pixel
            // (8, 8), and (915, 425) at 2.0 maps to pixel (1831, 851).
            const auto x = static_cast<int> ((static_cast<float> (c.x) + 0.5f) * scale);
            const auto y = static_cast<int> ((static_cast<float> (c.y) + 0.5f) * scale);
            const auto actual = image.getPixelAt (x, y);
            EXPECT_LE (largestChannelDifference (actual, c.expected()), c.tolerance)
                << c.what << " at scale " << scale << ": " << actual.toDisplayString (true);
        }
    }
}

TEST (EditorPixels, MeterScaleAndCaptionSwitchWithTheMode)
{
    EditorHarness h;
    auto& meter = h.meter();
    // Both areas are in the meter's own coordinates: the caption band near its bottom, and the
    // left end label of its scale.
    const juce::Rectangle<int> captionArea (3, 106, 334, 26);
    const juce::Rectangle<int> leftLabel (81, 79, 24, 14);

    // Sets the mode fields straight on the meter and takes a snapshot of the meter alone at scale
    // 1.
    auto render = [&meter] (bool showsGainReduction, int reference)
    {
        meter.showsGainReduction = showsGainReduction;
        meter.referenceLevelDbu = reference;
        return meter.createComponentSnapshot (meter.getLocalBounds(), false, 1.0f);
    };

    // An exact comparison that returns true at the first pixel that differs inside the area.
    auto differs = [] (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return true;
        return false;
    };

    const auto reduction = render (true, 4);
    const auto plus4 = render (false, 4);
    const auto plus10 = render (false, 10);

    EXPECT_TRUE (differs (reduction, plus4, captionArea));
    EXPECT_TRUE (differs (plus4, plus10, captionArea));
    EXPECT_TRUE (differs (reduction, plus4, leftLabel)) << "\"20\" becomes \"-20\"";
    // The +4 and +10 scales share the same left label; only the caption tells them apart.
    EXPECT_FALSE (differs (plus4, plus10, leftLabel)) << "both output scales read the same";
}

TEST (EditorPixels, KnobLooksTheSameEnabledOrDisabled)
{
    EditorHarness h;
    auto& knob = h.knob (emphasisKnob);
    // The emphasis knob is 105 px square with a 20 px value box below, so the top 85 rows hold the
    // knob alone.
    const auto enabled = knob.createComponentSnapshot ({ 0, 0, 105, 85 }, false, 1.0f);
    // Disabling must not dim or otherwise change the knob's drawing.
    knob.setEnabled (false);
    const auto disabled = knob.createComponentSnapshot ({ 0, 0, 105, 85 }, false, 1.0f);

    for (int y = 0; y < 85; ++y)
        for (int x = 0; x < 105; ++x)
            ASSERT_EQ (enabled.getPixelAt (x, y), disabled.getPixelAt (x, y)) << "(" << x << ", " << y << ")";
}

TEST (EditorPixels, OddKnobAreaCentresOnTruncatedHalves)
{
    // 105 x 85: a 65 px knob centred at (52, 42); at mid-travel its pointer runs 24.7 px straight up.
    CobaltineAudioProcessorEditor::VintageLookAndFeel lookAndFeel;
    juce::Slider slider;
    juce::Image image (juce::Image::ARGB, 105, 85, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        // Draws straight through the look-and-feel into a transparent 105 by 85 image at position
        // 0.5, using the knobs' rotary angles; the centre comes from integer halves, 105 / 2 = 52
        // and 85 / 2 = 42.
        lookAndFeel.drawRotarySlider (g, 0, 0, 105, 85, 0.5f, 3.7070792f, 8.859291f, slider);
    }

    // Pixels at x 50 and 53 on row 25 lie on the pointer, either side of the centre column.
    EXPECT_LE (largestChannelDifference (image.getPixelAt (50, 25), Colours::pointer), 2);
    EXPECT_LE (largestChannelDifference (image.getPixelAt (53, 25), Colours::pointer), 2);
    // Row 14 is 28 px above the centre row of 42, beyond the pointer's 24.7 px.
    EXPECT_NE (image.getPixelAt (52, 14), Colours::pointer) << "the pointer ends 24.7 px from the centre";
    EXPECT_EQ (image.getPixelAt (52, 77), Colours::strongShadow) << "the shadow shows 4 px below the body";
    EXPECT_EQ (image.getPixelAt (2, 42).getAlpha(), 0) << "outside the knob nothing is drawn";
}

TEST (EditorPixels, FaceFollowsTheWindowSizeWhileTheHeaderStays)
{
    EditorHarness h;
    // Shrinking moves the face's borders: its bottom border row is the height less 17, so 413 at
    // 430 becomes 283 at 300, and the right border is likewise at 583; the top-left screw stays at
    // (31, 31).
    h.editor->setSize (600, 300);
    const auto image = renderEditor (*h.editor);

    EXPECT_LE (largestChannelDifference (image.getPixelAt (40, 283), Colours::panelBorder), 2);
    EXPECT_EQ (image.getPixelAt (40, 292), Colours::panelDark);
    EXPECT_LE (largestChannelDifference (image.getPixelAt (583, 100), Colours::panelBorder), 2);
    EXPECT_EQ (image.getPixelAt (590, 100), Colours::panelDark);
    EXPECT_LE (largestChannelDifference (image.getPixelAt (31, 31), Colours::screw), 2);
}

TEST (EditorPictures, WritesTheDefaultAndTheMidScalePicture)
{
    auto writePicture = [] (const juce::Image& image, const juce::String& name)
    {
        // The file name is joined to pictureFolder(), whose directory is created if it is missing.
        const auto file = pictureFolder().getChildFile (name);
        EXPECT_TRUE (pictureFolder().createDirectory().wasOk());
        // A FileOutputStream opened on an existing file writes at its end, so deleting first keeps
        // stale bytes from staying ahead of the new image.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        EXPECT_TRUE (stream.openedOk());
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
        // Flushed before returning so the file is complete when it is read back.
        stream.flush();
        return file;
    };

    EditorHarness h;
    const auto defaultFile = writePicture (renderEditor (*h.editor), "editor.png");
    // The second picture shows the needle at mid-scale, set straight on the meter.
    h.meter().needlePosition = 0.5;
    writePicture (renderEditor (*h.editor), "editor-needle-mid-scale.png");

    // Reading the first PNG back checks that it decodes at the editor's 920 by 430.
    const auto readBack = juce::ImageFileFormat::loadFrom (defaultFile);
    EXPECT_EQ (readBack.getWidth(), 920);
    EXPECT_EQ (readBack.getHeight(), 430);
}
} // namespace
