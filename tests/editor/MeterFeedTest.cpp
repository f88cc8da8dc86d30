/*
 * Checks how the editor's meter turns published levels into a needle position: the processor's
 * atomics are written directly, each tick() call is one meter frame, and the test reads the
 * VuMeter's public fields afterwards. Gain-reduction mode maps 0 to 20 dB onto needle positions 1
 * down to 0. The two output modes map -20 to +3 VU onto 0 to 1, with 0 VU at +4 or +10 dBu. The
 * needle follows its target with a 300 ms attack and a 650 ms release; the cases imply about 33.3
 * ms per tick. Only the meter's area is repainted on each tick.
 */
#include "EditorTestSupport.h"

#include <cmath>

namespace
{
using namespace cobaltine_test;

// Enough release ticks for the needle to settle on its target to within 1e-9.
constexpr int settleTicks = 600;

struct GainReductionCase
{
    double reductionDb;
    double target;
};

TEST (MeterFeed, GainReductionPutsTheNeedleOnItsScale)
{
    // The target is 1 minus reduction/20, clamped to 0..1, so 5 dB gives 0.75 and 35 dB stops at
    // 0.
    const GainReductionCase cases[] {
        { 0.0, 1.0 }, { 5.0, 0.75 }, { 10.0, 0.5 }, { 20.0, 0.0 }, { 35.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reductionDb);
        EditorHarness h;
        h.publishGainReduction (c.reductionDb);
        h.tick (settleTicks);
        EXPECT_NEAR (h.meter().needlePosition, c.target, 1e-9);
        EXPECT_TRUE (h.meter().showsGainReduction);
        EXPECT_EQ (h.meter().referenceLevelDbu, 4);
    }
}

struct OutputCase
{
    int meterMode;
    double levelDb;
    double target;
};

TEST (MeterFeed, OutputLevelReadsAgainstTheReference)
{
    // The cases imply a position of (VU + 20) / 23, where VU is the level plus 12 dB in mode 1 and
    // plus 6 dB in mode 2. For example, -20.5 dB in mode 1 is -8.5 VU, giving 11.5 / 23 = 0.5.
    const OutputCase cases[] {
        { 1, -12.0, 20.0 / 23.0 },  // 0 VU at +4 dBu
        { 1, -9.0, 1.0 },           // +3 VU, the right end
        { 1, -2.0, 1.0 },
        { 1, -20.5, 0.5 },
        { 1, -32.0, 0.0 },          // -20 VU, the left end
        { 1, -120.0, 0.0 },
        { 2, -6.0, 20.0 / 23.0 },   // 0 VU at +10 dBu
        { 2, -3.0, 1.0 },
        { 2, -14.5, 0.5 },
        { 2, -26.0, 0.0 },
        { 2, -120.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "meter mode " << c.meterMode << ", " << c.levelDb << " dB");
        EditorHarness h;
        h.setParameter ("meterMode", static_cast<float> (c.meterMode));
        h.publishOutputLevel (c.levelDb);
        // In gain-reduction mode, 20 dB would pin the needle at 0, so any case that expects more
        // than 0 shows the reduction is ignored.
        h.publishGainReduction (20.0);  // must not reach the needle in output mode
        h.tick (settleTicks);
        EXPECT_NEAR (h.meter().needlePosition, c.target, 1e-9);
        EXPECT_FALSE (h.meter().showsGainReduction);
        EXPECT_EQ (h.meter().referenceLevelDbu, c.meterMode == 1 ? 4 : 10);
    }
}

struct ModeCase
{
    float rawValue;
    bool showsGainReduction;
    int referenceLevelDbu;
};

TEST (MeterFeed, TheRoundedMeterModeChoosesScaleAndReference)
{
    // The raw value is rounded: 0 gives gain reduction, 1 gives the +4 reference, and every other
    // whole number gives +10.
    const ModeCase cases[] {
        { 0.0f, true, 4 }, { 1.0f, false, 4 }, { 2.0f, false, 10 },
        { 0.49f, true, 4 }, { 0.51f, false, 4 }, { 1.49f, false, 4 }, { 1.51f, false, 10 },
        { 7.0f, false, 10 }, { -3.0f, false, 10 },  // any other whole number takes the +10 reference
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rawValue);
        EditorHarness h;
        // Both fields start at the wrong values, so a single tick must write each of them.
        h.meter().showsGainReduction = ! c.showsGainReduction;
        h.meter().referenceLevelDbu = 0;
        // The value is stored straight into the raw atomic, which skips the parameter's own range
        // and rounding, so out-of-range values reach the editor as they are.
        h.processor.parameterState.getRawParameterValue ("meterMode")->store (c.rawValue);
        h.tick();
        EXPECT_EQ (h.meter().showsGainReduction, c.showsGainReduction);
        EXPECT_EQ (h.meter().referenceLevelDbu, c.referenceLevelDbu);
    }
}

enum class Mode
{
    gainReduction,
    output
};

struct BallisticsCase
{
    const char* what;
    Mode mode;
    double start;
    double targetLevel;  // gain reduction or output level in dB
    int ticks;
    double expected;
};

TEST (MeterFeed, NeedleAttacksIn300MillisecondsAndReleasesIn650)
{
    // Attack multiplies the distance to the target by e^(-1/9) per tick, and release by
    // e^(-1/19.5). After 9 ticks the attack has closed 1 - e^-1 of the gap. A rising reduction and
    // a rising level both count as attack, even though they move the needle in opposite
    // directions.
    const BallisticsCase cases[] {
        { "reduction rises: attack", Mode::gainReduction, 1.0, 20.0, 1, 0.8948393168143698 },
        { "reduction rises: attack", Mode::gainReduction, 1.0, 20.0, 9, 0.3678794411714424 },
        { "reduction falls: release", Mode::gainReduction, 0.0, 0.0, 1, 0.04998931898973191 },
        { "reduction falls: release", Mode::gainReduction, 0.0, 0.0, 9, 0.3696868134032799 },
        { "level rises: attack", Mode::output, 0.0, 0.0, 1, 0.10516068318563021 },
        { "level rises: attack", Mode::output, 0.0, 0.0, 9, 0.6321205588285577 },
        { "level falls: release", Mode::output, 1.0, -120.0, 1, 0.9500106810102681 },
        { "level falls: release", Mode::output, 1.0, -120.0, 9, 0.6303131865967201 },
        { "standing still", Mode::gainReduction, 0.5, 10.0, 9, 0.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.what << ", " << c.ticks << " ticks");
        EditorHarness h;

        if (c.mode == Mode::gainReduction)
            h.publishGainReduction (c.targetLevel);
        else
        {
            h.setParameter ("meterMode", 1.0f);
            h.publishOutputLevel (c.targetLevel);
        }

        h.meter().needlePosition = c.start;
        h.tick (c.ticks);
        EXPECT_NEAR (h.meter().needlePosition, c.expected, 1e-12);
    }
}

TEST (MeterFeed, AModeChangeKeepsTheNeedleAndSwitchesTheScaleAtOnce)
{
    EditorHarness h;
    h.publishGainReduction (10.0);
    h.publishOutputLevel (-120.0);
    h.tick (9);
    const auto before = h.meter().needlePosition;
    // 9 attack ticks from 1.0 towards 0.5 leave the needle at about 0.684, which lies strictly
    // between the two bounds.
    ASSERT_GT (before, 0.5);
    ASSERT_LT (before, 1.0);

    h.setParameter ("meterMode", 2.0f);
    h.tick();

    // Silence in output mode: the needle releases towards the left end from where it stood.
    EXPECT_NEAR (h.meter().needlePosition, before * 0.9500106810102681, 1e-12);
    EXPECT_FALSE (h.meter().showsGainReduction);
    EXPECT_EQ (h.meter().referenceLevelDbu, 10);

    h.setParameter ("meterMode", 1.0f);
    h.tick();
    EXPECT_EQ (h.meter().referenceLevelDbu, 4);

    h.setParameter ("meterMode", 0.0f);
    h.tick();
    EXPECT_TRUE (h.meter().showsGainReduction);
    EXPECT_EQ (h.meter().referenceLevelDbu, 4);
}

// Records the areas of the editor that are marked for repainting.
struct RepaintRecorder final : juce::CachedComponentImage
{
    explicit RepaintRecorder (std::vector<juce::Rectangle<int>>& log) : areas (log) {}
    void paint (juce::Graphics&) override {}
    // {0, 0, -1, -1} stands for a whole-component invalidation, so a repaint of the full editor
    // would also show up as an entry in the log.
    bool invalidateAll() override { areas.push_back ({ 0, 0, -1, -1 }); return false; }
    bool invalidate (const juce::Rectangle<int>& area) override { areas.push_back (area); return false; }
    void releaseResources() override {}
    std::vector<juce::Rectangle<int>>& areas;
};

TEST (MeterFeed, EveryTickRepaintsTheMeterAndNothingElse)
{
    EditorHarness h;
    std::vector<juce::Rectangle<int>> repainted;
    h.editor->setVisible (true);
    h.editor->setCachedComponentImage (new RepaintRecorder (repainted));
    // Installing the recorder may itself log an area, so the log is cleared before the ticks are
    // counted.
    repainted.clear();

    h.tick();
    h.tick();  // nothing changed; it repaints all the same

    h.editor->setCachedComponentImage (nullptr);
    ASSERT_EQ (repainted.size(), 2u);
    // The meter's bounds within the editor.
    EXPECT_EQ (repainted[0], juce::Rectangle<int> (290, 120, 340, 135));
    EXPECT_EQ (repainted[1], juce::Rectangle<int> (290, 120, 340, 135));
}

TEST (MeterFeed, ReadsTheGainReductionThatTheRunningEnginePublishes)
{
    EditorHarness h;
    auto& engine = h.processor.engine;
    tavro::dsp::CobaltineParameters settings;
    settings.peakReduction = 100.0f;
    engine.setParameters (settings);
    engine.prepare (48000.0);

    // Half a second at 48 kHz of a 0.9-peak 1 kHz tone.
    for (int n = 0; n < 24000; ++n)
    {
        const auto x = 0.9 * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * n / 48000.0);
        engine.processStereoSample (x, x);
    }

    const auto reductionDb = engine.getGainReductionDb();
    ASSERT_GT (reductionDb, 1.0) << "a loud tone with full peak reduction compresses";

    h.tick();
    const auto target = 1.0 - juce::jlimit (0.0, 1.0, reductionDb / 20.0);
    // A fresh editor's needle rests at 1.0, so one attack tick moves it 1 - e^(-1/9) of the way to
    // the target.
    EXPECT_NEAR (h.meter().needlePosition, 1.0 + (target - 1.0) * 0.10516068318563021, 1e-12);
}
} // namespace
