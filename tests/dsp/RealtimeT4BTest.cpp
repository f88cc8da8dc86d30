/*
 * Tests RealtimeT4B, the single optical cell, by driving it through detect and update and reading
 * its fields and getters directly. The tests pin its coefficients at 176400 Hz, how unusable
 * sample rates are replaced, and that reset and prepare return it to rest. They check how peak
 * reduction, emphasis and mode map to detector gain, emphasis gain and curve slope. They also
 * trace the soft-knee reduction curve in both modes, and how the fast, medium, slow and long
 * components attack and release, with release stretched by the light history. Copying dynamic
 * state between cells must make them track identically from then on.
 */
#include "dsp/RealtimeT4B.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavro::dsp
{
namespace
{

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

double decibels (double linear) { return 20.0 * std::log10 (linear); }

// Only these three controls matter to the cell tests; everything else keeps its default.
CobaltineParameters cellControls (float peakReduction, int mode = 0, float emphasis = 0.0f)
{
    CobaltineParameters p;
    p.peakReduction = peakReduction;
    p.mode = mode;
    p.emphasis = emphasis;
    return p;
}

// Parameters are set before prepare, so prepare derives its state from them; 176400 Hz is the rate
// every pinned coefficient assumes.
RealtimeT4B preparedCell (const CobaltineParameters& p, double rate = 176400.0)
{
    RealtimeT4B cell;
    cell.setParameters (p);
    cell.prepare (rate);
    return cell;
}

TEST (RealtimeT4B, CoefficientsAt176400Hz)
{
    const auto cell = preparedCell (cellControls (50.0f));
    EXPECT_NEAR (cell.fastAttackCoeff, 0.0014162298, 1e-10);
    EXPECT_NEAR (cell.fastReleaseCoeff, 0.0000603060, 1e-10);
    EXPECT_NEAR (cell.historyReleaseCoeff, 0.0000000945, 1e-10);
    EXPECT_NEAR (cell.emphasisCoeff, 0.0349921, 1e-7);
    // A panel coefficient of 1 means the panel jumps to its target in a single sample.
    EXPECT_EQ (cell.panelAttackCoeff, 1.0);
    EXPECT_EQ (cell.panelReleaseCoeff, 1.0);
    EXPECT_EQ (cell.samplePeriod, 1.0 / 176400.0);
    // A one-second constant gives about 1/176400 ≈ 5.6689e-6 per sample.
    EXPECT_NEAR (cell.dynamicAlpha (1.0), 0.0000056689, 1e-10);
}

struct RateCase
{
    double requested;
    double used;
};

class T4BRateValidation : public ::testing::TestWithParam<RateCase> {};

// NaN and infinities fall back to 176400 Hz, rates below 8000 Hz are raised to 8000 Hz, and valid
// rates are kept. The period is always the reciprocal of the rate used.
TEST_P (T4BRateValidation, UnusableRatesAreReplaced)
{
    RealtimeT4B cell;
    cell.prepare (GetParam().requested);
    EXPECT_EQ (cell.sampleRate, GetParam().used);
    EXPECT_EQ (cell.samplePeriod, 1.0 / GetParam().used);
}

INSTANTIATE_TEST_SUITE_P (Rates, T4BRateValidation,
                          ::testing::Values (RateCase { nan, 176400.0 }, RateCase { infinity, 176400.0 },
                                             RateCase { -infinity, 176400.0 }, RateCase { 1000.0, 8000.0 },
                                             RateCase { 0.0, 8000.0 }, RateCase { 96000.0, 96000.0 }));

TEST (RealtimeT4B, PrepareAndResetPutTheCellAtRest)
{
    auto cell = preparedCell (cellControls (80.0f));
    // A thousand samples at 0.9 pull the gain below unity, so a return to rest can be observed.
    for (int i = 0; i < 1000; ++i)
        cell.update (cell.detect (0.9));
    ASSERT_LT (cell.getOpticalGain(), 1.0);

    // The unary plus turns each captureless lambda into a plain function pointer, so both share
    // one type in the initializer list.
    for (auto restart : { +[] (RealtimeT4B& c) { c.reset(); }, +[] (RealtimeT4B& c) { c.prepare (48000.0); } })
    {
        auto copy = cell;
        restart (copy);
        EXPECT_EQ (copy.getOpticalGain(), 1.0);
        EXPECT_EQ (copy.getCellPosition(), 0.0);
        EXPECT_EQ (copy.getPanelPosition(), 0.0);
        EXPECT_EQ (copy.getDetectorLevel(), 0.0);
        EXPECT_EQ (copy.lightHistory, 0.0);
        EXPECT_EQ (copy.emphasisLowpass, 0.0);
        // Resting clears the dynamic state only; control-derived values such as detectorGain stay
        // as they were.
        EXPECT_EQ (copy.detectorGain, cell.detectorGain); // the controls survive
    }
}

struct EnableCase
{
    float peakReduction;
    bool enabled;
};

class DetectorEnable : public ::testing::TestWithParam<EnableCase> {};

TEST_P (DetectorEnable, NeedsMoreThanATenthOfAPercent)
{
    auto cell = preparedCell (cellControls (GetParam().peakReduction));
    EXPECT_EQ (cell.detectorEnabled, GetParam().enabled) << GetParam().peakReduction;
}

// 0.1 enables the detector; anything below it, negatives and NaN do not.
INSTANTIATE_TEST_SUITE_P (Threshold, DetectorEnable,
                          ::testing::Values (EnableCase { 0.1f, true }, EnableCase { 0.09f, false },
                                             EnableCase { 0.0999999f, false }, EnableCase { 0.0f, false },
                                             EnableCase { 50.0f, true }, EnableCase { -20.0f, false },
                                             EnableCase { std::numeric_limits<float>::quiet_NaN(), false }));

struct ControlLawCase
{
    float peakReduction;
    float emphasis;
    int mode;
    double detectorGain;
    double emphasisGain;
    double slope;
};

class T4BControlLaw : public ::testing::TestWithParam<ControlLawCase> {};

TEST_P (T4BControlLaw, DerivesDetectorAndCurve)
{
    const auto c = GetParam();
    const auto cell = preparedCell (cellControls (c.peakReduction, c.mode, c.emphasis));
    EXPECT_NEAR (cell.detectorGain, c.detectorGain, c.detectorGain * 1e-12);
    EXPECT_NEAR (cell.emphasisGain, c.emphasisGain, c.emphasisGain * 1e-12);
    EXPECT_EQ (cell.reductionSlope, c.slope);
}

// Detector gain is 1 at peak 0, 10 at 50 and 100 at 100; 150 is held at 100 and infinity gives 1.
// Emphasis 100 gives +11 dB, 50 gives +5.5 dB and a negative value gives 0 dB. Mode 1 sets a slope
// of 99, while modes 0 and 7 give 2.
INSTANTIATE_TEST_SUITE_P (
    Controls, T4BControlLaw,
    ::testing::Values (ControlLawCase { 0.0f, 0.0f, 0, 1.0, 1.0, 2.0 },
                       ControlLawCase { 100.0f, 100.0f, 1, 100.0, std::pow (10.0, 11.0 / 20.0), 99.0 },
                       ControlLawCase { 50.0f, 50.0f, 0, 10.0, std::pow (10.0, 5.5 / 20.0), 2.0 },
                       ControlLawCase { 150.0f, -3.0f, 7, 100.0, 1.0, 2.0 },
                       ControlLawCase { std::numeric_limits<float>::infinity(), 0.0f, 1, 1.0, 1.0, 99.0 }));

TEST (RealtimeT4B, DisabledDetectorReadsNothingButKeepsSettling)
{
    // One detect call at 1.0 leaves the emphasis lowpass above zero, so its decay can be watched
    // after the detector is switched off.
    auto cell = preparedCell (cellControls (50.0f));
    cell.detect (1.0);
    const auto settled = cell.emphasisLowpass;
    ASSERT_GT (settled, 0.0);

    cell.setParameters (cellControls (0.0f));
    for (double input : { 1.0, -3.0, nan, infinity })
        EXPECT_EQ (cell.detect (input), 0.0);
    EXPECT_EQ (cell.getDetectorLevel(), 0.0);
    EXPECT_LT (cell.emphasisLowpass, settled);
    for (double d : { 0.0, 1.0, 10.0, nan })
        EXPECT_EQ (cell.targetReductionDb (d), 0.0);
}

TEST (RealtimeT4B, NonFiniteDetectorInputCountsAsZero)
{
    auto reference = preparedCell (cellControls (50.0f));
    reference.detect (0.3);
    for (double input : { nan, infinity, -infinity })
    {
        auto cell = reference;
        auto zero = reference;
        // Both the returned value and the lowpass state must equal those produced by a plain zero.
        EXPECT_EQ (cell.detect (input), zero.detect (0.0));
        EXPECT_EQ (cell.emphasisLowpass, zero.emphasisLowpass);
    }
}

TEST (RealtimeT4B, EmphasisRaisesOnlyTheBandAboveTheSplit)
{
    // A constant input is all below the split; a sign-alternating one is almost all above it.
    auto flat = preparedCell (cellControls (50.0f, 0, 0.0f));
    auto lifted = preparedCell (cellControls (50.0f, 0, 100.0f));
    double flatConstant = 0.0, liftedConstant = 0.0, flatAlternating = 0.0, liftedAlternating = 0.0;
    for (int i = 0; i < 20000; ++i)
    {
        flatConstant = flat.detect (0.1);
        liftedConstant = lifted.detect (0.1);
    }
    // 20000 samples settle the filter; for DC the emphasis ratio stays at 1.
    EXPECT_NEAR (liftedConstant / flatConstant, 1.0, 1e-6);

    for (int i = 0; i < 20000; ++i)
    {
        const auto x = (i % 2 == 0) ? 0.1 : -0.1;
        flatAlternating = flat.detect (x);
        liftedAlternating = lifted.detect (x);
    }
    // At the alternating rate the lift approaches the full 11 dB of emphasis 100.
    EXPECT_NEAR (decibels (liftedAlternating / flatAlternating), 11.0, 0.2);
}

struct CurveCase
{
    double levelAboveKneeDb;
    double compressDb;
    double limitDb;
};

class TargetReductionCurve : public ::testing::TestWithParam<CurveCase> {};

TEST_P (TargetReductionCurve, SoftKneeThenSlopePerMode)
{
    const auto c = GetParam();
    // The knee sits 4 dB above a detector level of 1.0, so a level of 0 dB above the knee means a
    // detector of 10^(-4/20).
    const auto detector = std::pow (10.0, (c.levelAboveKneeDb - 4.0) / 20.0);
    EXPECT_NEAR (preparedCell (cellControls (50.0f, 0)).targetReductionDb (detector), c.compressDb, 1e-4);
    EXPECT_NEAR (preparedCell (cellControls (50.0f, 1)).targetReductionDb (detector), c.limitDb, 1e-4);
}

// Below the knee both modes give 0 dB. Limit reaches its 40 dB cap by 2 dB above the knee, while
// compress climbs more gently, for example 10 dB above gives 14.2857 dB, and reaches the cap at 24
// dB.
INSTANTIATE_TEST_SUITE_P (Rows, TargetReductionCurve,
                          ::testing::Values (CurveCase { -3.0, 0.0, 0.0 }, CurveCase { 0.5, 0.1111, 5.5 },
                                             CurveCase { 1.0, 0.4, 19.8 }, CurveCase { 2.0, 1.3333, 40.0 },
                                             CurveCase { 4.0, 4.0, 40.0 }, CurveCase { 10.0, 14.2857, 40.0 },
                                             CurveCase { 20.0, 33.3333, 40.0 }, CurveCase { 24.0, 40.0, 40.0 }));

TEST (RealtimeT4B, CurveEdges)
{
    const auto compress = preparedCell (cellControls (50.0f, 0));
    const auto limit = preparedCell (cellControls (50.0f, 1));
    EXPECT_EQ (compress.targetReductionDb (1.0), 4.0);
    EXPECT_EQ (limit.targetReductionDb (1.0), 40.0);
    // 0.63 is about -4.013 dB, just under the knee, so the result is exactly 0.
    EXPECT_EQ (compress.targetReductionDb (0.63), 0.0);
    EXPECT_EQ (compress.targetReductionDb (0.0), 0.0);
    // An enabled cell passes NaN straight through the curve.
    EXPECT_TRUE (std::isnan (compress.targetReductionDb (nan)));
    // These are the exact points where each mode meets the 40 dB cap: about 1.489 dB above the
    // knee in limit, about 23.416 dB in compress.
    EXPECT_NEAR (limit.targetReductionDb (std::pow (10.0, (1.489255 - 4.0) / 20.0)), 40.0, 1e-4);
    EXPECT_NEAR (compress.targetReductionDb (std::pow (10.0, (23.416408 - 4.0) / 20.0)), 40.0, 1e-4);
}

TEST (RealtimeT4B, SteadyDetectorOfOneSettlesAtFourDecibelsInCompress)
{
    auto cell = preparedCell (cellControls (50.0f, 0));
    cell.update (1.0);
    EXPECT_NEAR (cell.getPanelPosition(), 0.461663, 1e-6); // the panel takes its target at once

    // 10584000 updates, that is 60 seconds at 176400 Hz.
    for (int i = 0; i < 60 * 176400; ++i) // long enough for the 80 ms component and the history
        cell.update (1.0);
    EXPECT_NEAR (cell.getCellPosition(), 0.461663, 1e-6);
    // 0.630958 is 10^(-4/20): the 4 dB that the curve gives at detector 1.0.
    EXPECT_NEAR (cell.getOpticalGain(), 0.630958, 1e-6);
    EXPECT_NEAR (-decibels (cell.getOpticalGain()), 4.0, 0.001);
}

TEST (RealtimeT4B, ComponentsAttackTowardsAHigherPanel)
{
    auto cell = preparedCell (cellControls (50.0f, 0));
    cell.update (1.0);
    const auto target = cell.getPanelPosition();
    // Starting from rest, one attack step moves each component from 0 to target × its attack
    // coefficient.
    EXPECT_DOUBLE_EQ (cell.fastComponent, target * cell.fastAttackCoeff);
    EXPECT_DOUBLE_EQ (cell.mediumComponent, target * cell.mediumAttackCoeff);
    EXPECT_DOUBLE_EQ (cell.slowComponent, target * cell.slowAttackCoeff);
    EXPECT_DOUBLE_EQ (cell.longComponent, target * cell.longAttackCoeff);
    EXPECT_DOUBLE_EQ (cell.lightHistory, target * cell.historyAttackCoeff);
}

struct ReleaseCase
{
    double lightHistory;
    double mediumSeconds;
    double slowSeconds;
    double longSeconds;
};

class ComponentRelease : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P (ComponentRelease, StretchesWithTheLightHistory)
{
    const auto c = GetParam();
    auto cell = preparedCell (cellControls (50.0f, 0));
    // All components start at 0.5, so each release step is 0.5 × (1 − alpha) with the alpha of its
    // stretched time constant.
    cell.fastComponent = cell.mediumComponent = cell.slowComponent = cell.longComponent = 0.5;
    cell.lightHistory = c.lightHistory;
    cell.update (0.0); // target 0: the panel drops at once, every component releases

    EXPECT_DOUBLE_EQ (cell.fastComponent, 0.5 * (1.0 - cell.fastReleaseCoeff));
    EXPECT_DOUBLE_EQ (cell.mediumComponent, 0.5 * (1.0 - cell.dynamicAlpha (c.mediumSeconds)));
    EXPECT_DOUBLE_EQ (cell.slowComponent, 0.5 * (1.0 - cell.dynamicAlpha (c.slowSeconds)));
    EXPECT_DOUBLE_EQ (cell.longComponent, 0.5 * (1.0 - cell.dynamicAlpha (c.longSeconds)));
}

// A history at or beyond 1 stretches fully; a negative one counts as none.
INSTANTIATE_TEST_SUITE_P (History, ComponentRelease,
                          ::testing::Values (ReleaseCase { 0.0, 0.35, 1.0, 15.0 },
                                             ReleaseCase { 2.0, 0.35 + 1.15, 1.0 + 4.0, 15.0 + 75.0 },
                                             ReleaseCase { -1.0, 0.35, 1.0, 15.0 }));

TEST (RealtimeT4B, DynamicAlphaOfAShortConstantIsTwoThirds)
{
    const auto cell = preparedCell (cellControls (0.0f));
    // Zero, one sample period or a negative time all give 2/3 rather than a larger step.
    EXPECT_EQ (cell.dynamicAlpha (0.0), 2.0 / 3.0);
    EXPECT_EQ (cell.dynamicAlpha (cell.samplePeriod), 2.0 / 3.0);
    EXPECT_EQ (cell.dynamicAlpha (-1.0), 2.0 / 3.0);
}

TEST (RealtimeT4B, NanDetectorAimsAtFullReduction)
{
    auto cell = preparedCell (cellControls (50.0f, 0));
    // NaN runs the curve to full reduction, yet the resulting gain stays finite.
    cell.update (nan);
    EXPECT_EQ (cell.getPanelPosition(), photocell_profile::fullReductionPosition);
    EXPECT_TRUE (std::isfinite (cell.getOpticalGain()));
}

TEST (RealtimeT4B, ReleasesToRestWhenTheDetectorFallsSilent)
{
    auto cell = preparedCell (cellControls (50.0f, 0));
    // One second at detector 2.0 drives the cell into deep reduction before it is released.
    for (int i = 0; i < 176400; ++i)
        cell.update (2.0);
    const auto reduced = cell.getOpticalGain();
    cell.update (0.0);
    EXPECT_GT (cell.getOpticalGain(), reduced);
    EXPECT_LT (cell.getOpticalGain(), 1.0); // not at once
}

TEST (RealtimeT4B, CopiedDynamicStateMakesCellsTrackIdentically)
{
    // Same controls for both cells, so only the dynamic state differs after their different
    // warm-ups.
    auto a = preparedCell (cellControls (60.0f, 0, 30.0f));
    auto b = preparedCell (cellControls (60.0f, 0, 30.0f));
    for (int i = 0; i < 5000; ++i)
    {
        a.update (a.detect (std::sin (i * 0.05)));
        b.update (b.detect (0.2 * std::sin (i * 0.01)));
    }
    ASSERT_NE (a.getOpticalGain(), b.getOpticalGain());

    // After the copy, the same input must produce identical updates on every sample.
    b.copyDynamicStateFrom (a);
    for (int i = 0; i < 5000; ++i)
    {
        const auto x = std::sin (i * 0.03);
        EXPECT_EQ (a.update (a.detect (x)), b.update (b.detect (x))) << i;
    }
}

} // namespace
} // namespace tavro::dsp
