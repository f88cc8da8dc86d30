/*
 * Checks how RealtimeCobaltine is set up outside the sample loop. This covers its defaults and the
 * coefficients it derives at the oversampled rate, how it replaces unusable rates, repeated
 * prepare and reset, and copying by construction and by assignment. It also covers how knobs,
 * choices, seeds, noise calibration and impedances are validated, the gain pot law, and the
 * hand-over of cell state from DUAL MONO to LINKED. Many checks compare exact bit patterns through
 * bitsOf or pin constants to 1e-10, so any change to the derivation arithmetic or its order will
 * show up here.
 */
#include "EngineTestSupport.h"

#include <limits>

namespace tavro::dsp::test
{
namespace
{

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr float nanf = std::numeric_limits<float>::quiet_NaN();

TEST (EngineSetup, ControlDefaults)
{
    using C = cobaltine_profile::Controls;
    EXPECT_EQ (C::peakReductionDefault, 0.0f);
    EXPECT_EQ (C::gainDefault, 21.5f);
    EXPECT_EQ (C::emphasisDefault, 0.0f);
    EXPECT_EQ (C::modeDefaultChoice, 0);
    EXPECT_EQ (C::stereoModeDefaultChoice, 0);
    EXPECT_EQ (C::meterDefaultChoice, 0);
    EXPECT_TRUE (C::limitingInDefault);
    EXPECT_FALSE (C::analogNoiseDefault);

    // A default CobaltineParameters record must agree with the profile defaults above.
    const CobaltineParameters p;
    EXPECT_EQ (p.gain, 21.5f);
    EXPECT_TRUE (p.limitingIn);
    EXPECT_FALSE (p.analogNoise);
}

TEST (EngineSetup, DefaultConstructedEngine)
{
    // This engine has never been prepared, so the telemetry period is 1, the detector reads its
    // -120 dB floor and the impedances sit at 600. The right channel's state holds the same fixed
    // seed as the left, although setNoiseSeeds (0, 0) gives the right channel a different one.
    const RealtimeCobaltine engine;
    EXPECT_EQ (engine.getGainReductionDb(), 0.0);
    EXPECT_EQ (engine.getDetectorLevelDb(), -120.0);
    EXPECT_EQ (engine.telemetryPeriod, 1);
    EXPECT_EQ (engine.left.noiseSeed, 0x51F15E1Du);
    EXPECT_EQ (engine.right.noiseState, 0x51F15E1Du);
    EXPECT_EQ (engine.getInputSourceImpedance(), 600.0);
    EXPECT_EQ (engine.getOutputLoadImpedance(), 600.0);
}

TEST (EngineSetup, CoefficientsAt176400Hz)
{
    const auto engine = preparedEngine ({});
    EXPECT_NEAR (engine.inputHighpassCoeff, 0.9998931545, 1e-10);
    EXPECT_NEAR (engine.inputLowpassCoeff, 0.9902497793, 1e-10);
    EXPECT_NEAR (engine.inputCoreCoeff, 0.0024902217, 1e-10);
    EXPECT_NEAR (engine.outputCoreCoeff, 0.0030230334, 1e-10);
    EXPECT_NEAR (engine.outputLowpassCoeff, 0.9801208945, 1e-10);
    EXPECT_NEAR (engine.outputHighpassCoeff, 0.9999287671, 1e-10);
    EXPECT_NEAR (engine.noiseLowpassCoeff, 0.0063909043, 1e-10);
    // All three smoothers share k = 1 - exp(-1/(0.02 * 176400)), a 20 ms time constant.
    for (double coeff : { engine.gainSmoothingCoeff, engine.noiseSmoothingCoeff, engine.bypassSmoothingCoeff })
        EXPECT_NEAR (coeff, 0.0002834065, 1e-10);
    // The telemetry period is the rate divided by 60: 176400 / 60 = 2940.
    EXPECT_EQ (engine.telemetryPeriod, 2940);
    EXPECT_EQ (engine.leftCell.sampleRate, 176400.0);
    EXPECT_EQ (engine.rightCell.sampleRate, 176400.0);
}

struct RateCase
{
    double requested;
    double used;
    int telemetryPeriod;
};

class EngineRateValidation : public ::testing::TestWithParam<RateCase> {};

TEST_P (EngineRateValidation, UnusableRatesAreReplaced)
{
    const auto engine = preparedEngine ({}, GetParam().requested);
    EXPECT_EQ (engine.sampleRate, GetParam().used);
    EXPECT_EQ (engine.telemetryPeriod, GetParam().telemetryPeriod);
}

// NaN and both infinities fall back to 176400. Finite rates below 8000 are raised to 8000, and the
// period is the rate / 60 rounded, so 8000 gives 133.33, rounded to 133, and 192000 gives 3200.
INSTANTIATE_TEST_SUITE_P (Rates, EngineRateValidation,
                          ::testing::Values (RateCase { nan, 176400.0, 2940 }, RateCase { infinity, 176400.0, 2940 },
                                             RateCase { -infinity, 176400.0, 2940 }, RateCase { 0.0, 8000.0, 133 },
                                             RateCase { 1000.0, 8000.0, 133 }, RateCase { 192000.0, 192000.0, 3200 },
                                             RateCase { 88230.0, 88230.0, 1471 })); // 1470.5 rounds up

TEST (EngineSetup, PreparingTwiceEqualsPreparingOnce)
{
    auto once = preparedEngine (controls (40.0f));
    auto twice = preparedEngine (controls (40.0f));
    // A second prepare at the same rate must leave every piece of state as a single prepare left
    // it.
    twice.prepare (oversampledRate);
    expectSameEngineState (once, twice);
    EXPECT_EQ (once.inputCoreCoeff, twice.inputCoreCoeff);
}

TEST (EngineSetup, ResetRestartsTheStreamWithTheCurrentSettings)
{
    auto p = controls (60.0f);
    p.analogNoise = true;
    auto engine = preparedEngine (p);
    // The seeds are set before the snapshot, so reset must bring the noise back to these seeds and
    // not to the defaults.
    engine.setNoiseSeeds (11, 12);
    const auto fresh = engine;
    for (double x : sine (1000.0, 0.8, 4000))
        engine.processStereoSample (x, -x);
    engine.reset();
    expectSameEngineState (fresh, engine);
    // With analogNoise on, reset puts the noise smoother straight at its target of 1 instead of
    // gliding to it.
    EXPECT_EQ (engine.noiseControl, 1.0);
}

// A running engine in the middle of everything a copy must carry: gliding
// controls, noise, DUAL MONO cells, telemetry between two publications.
RealtimeCobaltine runningEngine()
{
    // The engine starts in DUAL MONO, so the two cells run apart and each one's state has to
    // survive the copy.
    auto p = controls (70.0f, 1, 1);
    p.emphasis = 40.0f;
    p.analogNoise = true;
    auto engine = preparedEngine (p);
    engine.setNoiseSeeds (21, 22);
    engine.setNoiseCalibrationGain (2.0);
    engine.setInputSourceImpedance (150.0);
    engine.setOutputLoadImpedance (10000.0);

    // 5003 samples are one telemetry period of 2940 plus 2063, which leaves the telemetry partway
    // through its second period.
    for (double x : sine (700.0, 0.9, 5003))
        engine.processStereoSample (x, 0.3 * x);

    p.gain = 60.0f;
    p.limitingIn = false;
    engine.setParameters (p);
    // One sample after the change, the gain and bypass glides have just started, so the copy has
    // to carry their positions mid-glide.
    engine.processStereoSample (0.5, -0.5);
    return engine;
}

// A copy goes on exactly as the original would, whether it was built from it or
// assigned over an engine prepared otherwise.
void expectTheCopyCarriesOn (RealtimeCobaltine& original, RealtimeCobaltine& copy)
{
    // Comparing bit patterns means even NaN payloads or a -0 against a +0 count as differences.
    EXPECT_EQ (bitsOf (copy.getGainReductionDb()), bitsOf (original.getGainReductionDb()));
    EXPECT_EQ (bitsOf (copy.getDetectorLevelDb()), bitsOf (original.getDetectorLevelDb()));

    auto left = sine (300.0, 0.8, 4000);
    auto right = sine (450.0, 0.6, 4000);
    auto copyLeft = left;
    auto copyRight = right;
    original.processStereoBlock (left.data(), right.data(), static_cast<int> (left.size()));
    copy.processStereoBlock (copyLeft.data(), copyRight.data(), static_cast<int> (copyLeft.size()));

    for (std::size_t i = 0; i < left.size(); ++i)
    {
        // ASSERT stops at the first sample that differs, which keeps the output short.
        ASSERT_EQ (bitsOf (copyLeft[i]), bitsOf (left[i])) << i;
        ASSERT_EQ (bitsOf (copyRight[i]), bitsOf (right[i])) << i;
    }

    expectSameEngineState (original, copy);
}

TEST (EngineSetup, ACopyConstructedEngineCarriesOn)
{
    auto original = runningEngine();
    auto copy = original;
    expectTheCopyCarriesOn (original, copy);
}

TEST (EngineSetup, AnAssignedEngineCarriesOn)
{
    auto original = runningEngine();
    // The target is prepared at 48000 with other controls and seeds and has processed audio, so
    // the assignment must overwrite both the rate-derived coefficients and the running state.
    auto copy = preparedEngine (controls (10.0f), 48000.0);
    copy.setNoiseSeeds (5, 6);
    for (double x : sine (2000.0, 0.4, 1000))
        copy.processSample (x);

    copy = original;
    expectTheCopyCarriesOn (original, copy);
}

struct KnobCase
{
    float requested;
    float stored;
};

class KnobClamping : public ::testing::TestWithParam<KnobCase> {};

TEST_P (KnobClamping, FiniteValuesAreClampedOthersIgnored)
{
    const auto c = GetParam();
    auto engine = preparedEngine ({});
    CobaltineParameters before;
    before.peakReduction = 33.0f;
    before.gain = 44.0f;
    before.emphasis = 55.0f;
    engine.setParameters (before);

    auto p = before;
    p.peakReduction = p.gain = p.emphasis = c.requested;
    engine.setParameters (p);
    // A stored NaN in the case marks an ignored value: the knobs must then keep 33, 44 and 55.
    const auto keep = std::isnan (c.stored);
    EXPECT_EQ (engine.parameters.peakReduction, keep ? 33.0f : c.stored);
    EXPECT_EQ (engine.parameters.gain, keep ? 44.0f : c.stored);
    EXPECT_EQ (engine.parameters.emphasis, keep ? 55.0f : c.stored);
}

// Finite values are clamped to [0, 100]. NaN and both infinities leave the knobs as they were.
INSTANTIATE_TEST_SUITE_P (Values, KnobClamping,
                          ::testing::Values (KnobCase { 150.0f, 100.0f }, KnobCase { -3.0f, 0.0f },
                                             KnobCase { 12.5f, 12.5f }, KnobCase { nanf, nanf },
                                             KnobCase { std::numeric_limits<float>::infinity(), nanf },
                                             KnobCase { -std::numeric_limits<float>::infinity(), nanf }));

struct ChoiceCase
{
    int requested;
    int stored;
};

class ChoiceValidation : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P (ChoiceValidation, OnlyZeroAndOneAreAccepted)
{
    // The engine starts at mode 1 and stereo mode 1. Any request other than 0 is stored as 1, so
    // -1, 2 and 7 all give 1.
    auto engine = preparedEngine (controls (0.0f, 1, 1));
    auto p = engine.parameters;
    p.mode = GetParam().requested;
    p.stereoMode = GetParam().requested;
    engine.setParameters (p);
    EXPECT_EQ (engine.parameters.mode, GetParam().stored);
    EXPECT_EQ (engine.parameters.stereoMode, GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P (Values, ChoiceValidation,
                          ::testing::Values (ChoiceCase { 0, 0 }, ChoiceCase { 1, 1 }, ChoiceCase { 2, 1 },
                                             ChoiceCase { -1, 1 }, ChoiceCase { 7, 1 }));

TEST (EngineSetup, SetParametersMovesOnlyTheGainTarget)
{
    auto engine = preparedEngine ({});
    const auto start = engine.gainCurrent;
    auto p = engine.parameters;
    p.gain = 50.0f;
    engine.setParameters (p);
    // 50 % on the pot gives 21.9382 dB, and 10^(21.9382/20) ≈ 12.5 linear.
    EXPECT_NEAR (engine.gainTarget, 12.5, 1e-12);
    // setParameters moves only the target. The current gain glides toward it as samples run, and
    // reset snaps it there.
    EXPECT_EQ (engine.gainCurrent, start);
    engine.reset();
    EXPECT_EQ (engine.gainCurrent, engine.gainTarget);
}

// The settings that setParameters derives must always be those of the stored controls, however
// the records arrive: repeated (the processor hands the controls over before every block), with
// values that are ignored, or into an engine copied from one that derived others.
TEST (EngineSetup, DerivedSettingsFollowTheStoredControlsThroughAnySequence)
{
    auto expectDerivedFromStoredControls = [] (const RealtimeCobaltine& engine)
    {
        // A standalone RealtimeT4B, fed the engine's stored parameters, shows what each engine
        // cell must have derived, down to the bit.
        RealtimeT4B cell;
        cell.setParameters (engine.parameters);
        for (const auto* engineCell : { &engine.leftCell, &engine.rightCell })
        {
            EXPECT_EQ (bitsOf (engineCell->detectorGain), bitsOf (cell.detectorGain));
            EXPECT_EQ (bitsOf (engineCell->emphasisGain), bitsOf (cell.emphasisGain));
            EXPECT_EQ (bitsOf (engineCell->reductionSlope), bitsOf (cell.reductionSlope));
            EXPECT_EQ (engineCell->detectorEnabled, cell.detectorEnabled);
        }
        EXPECT_EQ (bitsOf (engine.gainTarget), bitsOf (std::pow (10.0, RealtimeCobaltine::gainPotDb (engine.parameters.gain) / 20.0)));
    };

    auto record = [] (float peak, float gain, float emphasis, int mode)
    {
        auto p = controls (peak, mode);
        p.gain = gain;
        p.emphasis = emphasis;
        return p;
    };
    // The sequence repeats one record, changes only the mode and then only the gain, and sends NaN
    // knobs with mode 5, which are ignored and stored as 1. It then gives -0.0f against 0.0f,
    // which compare equal but differ in bits, and an emphasis of 150, which is clamped to 100.
    const CobaltineParameters sequence[] = {
        CobaltineParameters {}, // the defaults, into an engine that has derived nothing yet
        record (40.0f, 30.0f, 20.0f, 0), record (40.0f, 30.0f, 20.0f, 0), record (40.0f, 30.0f, 20.0f, 1),
        record (40.0f, 55.0f, 20.0f, 1), record (nanf, nanf, nanf, 5),     record (-0.0f, 0.0f, 100.0f, 0),
        record (0.0f, -0.0f, 150.0f, 0), record (0.0f, -0.0f, 150.0f, 0),
    };

    // The engine is never prepared, so setParameters alone must derive everything the checks
    // compare.
    RealtimeCobaltine engine;
    for (const auto& p : sequence)
    {
        engine.setParameters (p);
        expectDerivedFromStoredControls (engine);
    }

    // An engine that derived other settings takes these with the copy, and derives its own again.
    const auto own = record (80.0f, 90.0f, 70.0f, 1);
    auto other = preparedEngine (own);
    // The assignment must bring the copied engine's derived settings along with its controls.
    other = engine;
    expectDerivedFromStoredControls (other);
    // Handing the engine its own record again must derive from that record and not keep the copied
    // settings.
    other.setParameters (own);
    expectDerivedFromStoredControls (other);
}

struct GainLawCase
{
    double percent;
    double db;
};

class GainLaw : public ::testing::TestWithParam<GainLawCase> {};

TEST_P (GainLaw, CubicTaperPinnedAtTheBottom)
{
    // The law is 40 + 60 * log10(percent / 100), a cube of the pot position with 40 dB at the top.
    // For example, 10 % gives 40 - 60 = -20 dB and 21.5 % gives about -0.0537 dB. Values above 100
    // are held at 40.
    EXPECT_NEAR (RealtimeCobaltine::gainPotDb (GetParam().percent), GetParam().db, 1e-6) << GetParam().percent;
}

// Not monotonic at the very bottom: 0.01 % is -200 dB, below 0.001 % the law is pinned at -100 dB.
INSTANTIATE_TEST_SUITE_P (Rows, GainLaw,
                          ::testing::Values (GainLawCase { 100.0, 40.0 }, GainLawCase { 150.0, 40.0 },
                                             GainLawCase { 50.0, 21.938200 }, GainLawCase { 21.5, -0.053692 },
                                             GainLawCase { 10.0, -20.0 }, GainLawCase { 1.0, -80.0 },
                                             GainLawCase { 0.01, -200.0 }, GainLawCase { 0.001, -100.0 },
                                             GainLawCase { 0.0, -100.0 }, GainLawCase { -5.0, -100.0 }));

TEST (EngineSetup, GainLawOfNanIsNan)
{
    // NaN is not pinned to -100 dB; it comes out of the law as NaN.
    EXPECT_TRUE (std::isnan (RealtimeCobaltine::gainPotDb (nan)));
}

TEST (EngineSetup, NoiseSeeds)
{
    RealtimeCobaltine engine;
    // Zero seeds are replaced, on the left and on the right by different fixed values, and the
    // state starts from the seed.
    engine.setNoiseSeeds (0, 0);
    EXPECT_EQ (engine.left.noiseSeed, 0x51F15E1Du);
    EXPECT_EQ (engine.left.noiseState, 0x51F15E1Du);
    EXPECT_EQ (engine.right.noiseSeed, 0xC2B2AE35u);
    EXPECT_EQ (engine.right.noiseState, 0xC2B2AE35u);

    // Non-zero seeds are taken as given, and each state restarts from its seed.
    engine.setNoiseSeeds (5, 7);
    EXPECT_EQ (engine.left.noiseSeed, 5u);
    EXPECT_EQ (engine.left.noiseState, 5u);
    EXPECT_EQ (engine.right.noiseSeed, 7u);
    EXPECT_EQ (engine.right.noiseState, 7u);
}

struct ClampCase
{
    double requested;
    double stored; // NaN: the previous value stays
};

class NoiseCalibrationClamping : public ::testing::TestWithParam<ClampCase> {};

TEST_P (NoiseCalibrationClamping, FiniteValuesAreClampedOthersIgnored)
{
    RealtimeCobaltine engine;
    // Setting 3.0 first makes an ignored request show up as the value left unchanged. Finite
    // values are clamped to [0, 8].
    engine.setNoiseCalibrationGain (3.0);
    engine.setNoiseCalibrationGain (GetParam().requested);
    EXPECT_EQ (engine.noiseCalibrationGain, std::isnan (GetParam().stored) ? 3.0 : GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P (Values, NoiseCalibrationClamping,
                          ::testing::Values (ClampCase { nan, nan }, ClampCase { infinity, nan }, ClampCase { -1.0, 0.0 },
                                             ClampCase { 9.0, 8.0 }, ClampCase { 2.0, 2.0 }));

class SourceImpedanceClamping : public ::testing::TestWithParam<ClampCase> {};

TEST_P (SourceImpedanceClamping, FiniteValuesAreClampedOthersIgnored)
{
    RealtimeCobaltine engine;
    engine.setInputSourceImpedance (GetParam().requested);
    // Finite values are clamped to [1, 100000]. Non-finite ones keep the default of 600.
    EXPECT_EQ (engine.getInputSourceImpedance(), std::isnan (GetParam().stored) ? 600.0 : GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P (Values, SourceImpedanceClamping,
                          ::testing::Values (ClampCase { 0.5, 1.0 }, ClampCase { 1000000.0, 100000.0 },
                                             ClampCase { 150.0, 150.0 }, ClampCase { infinity, nan },
                                             ClampCase { nan, nan }));

class LoadImpedanceClamping : public ::testing::TestWithParam<ClampCase> {};

TEST_P (LoadImpedanceClamping, FiniteValuesAreClampedOthersIgnored)
{
    RealtimeCobaltine engine;
    engine.setOutputLoadImpedance (GetParam().requested);
    // Finite values are clamped to [75, 100000]. Non-finite ones keep the default of 600.
    EXPECT_EQ (engine.getOutputLoadImpedance(), std::isnan (GetParam().stored) ? 600.0 : GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P (Values, LoadImpedanceClamping,
                          ::testing::Values (ClampCase { 10.0, 75.0 }, ClampCase { 1000000.0, 100000.0 },
                                             ClampCase { 10000.0, 10000.0 }, ClampCase { -infinity, nan },
                                             ClampCase { nan, nan }));

//==============================================================================
// Handing over from DUAL MONO to LINKED: the cell with the deeper reduction lends its state.
class CellLink : public ::testing::Test
{
protected:
    // The engine starts in DUAL MONO, stereo mode 1, so switching to stereo mode 0 is a change to
    // LINKED.
    void SetUp() override { engine = preparedEngine (controls (50.0f, 0, 1)); }

    // Each cell's position is kept at 1 - gain, so a gain of 0.5 puts the cell at 0.5 and a gain
    // of 0.3 at 0.7.
    void setCellGains (double leftGain, double rightGain)
    {
        engine.leftCell.opticalGain = leftGain;
        engine.leftCell.cellPosition = 1.0 - leftGain;
        engine.rightCell.opticalGain = rightGain;
        engine.rightCell.cellPosition = 1.0 - rightGain;
    }

    void switchTo (int stereoMode)
    {
        auto p = engine.parameters;
        p.stereoMode = stereoMode;
        engine.setParameters (p);
    }

    RealtimeCobaltine engine;
};

TEST_F (CellLink, TheDeeperLeftCellIsCopiedRight)
{
    // A lower optical gain means a deeper reduction, so the left cell at 0.5 is copied into the
    // right cell at 0.8.
    setCellGains (0.5, 0.8);
    switchTo (0);
    EXPECT_EQ (engine.leftCell.getOpticalGain(), 0.5);
    EXPECT_EQ (engine.rightCell.getOpticalGain(), 0.5);
    EXPECT_EQ (engine.rightCell.getCellPosition(), 0.5);
}

TEST_F (CellLink, TheDeeperRightCellIsCopiedLeft)
{
    setCellGains (0.9, 0.3);
    switchTo (0);
    EXPECT_EQ (engine.leftCell.getOpticalGain(), 0.3);
    EXPECT_EQ (engine.leftCell.getCellPosition(), 0.7);
}

TEST_F (CellLink, EqualGainsCopyLeftIntoRight)
{
    setCellGains (0.6, 0.6);
    // When the gains are equal, left is copied into right. Setting lightHistory shows that the
    // whole cell state moves, not just its gain.
    engine.leftCell.lightHistory = 0.25;
    switchTo (0);
    EXPECT_EQ (engine.rightCell.lightHistory, 0.25);
}

TEST_F (CellLink, NoCopyWithoutAChangeToLinked)
{
    // Requests of 1, 7 and -1 are all stored as DUAL MONO, so none of them is a change to LINKED,
    // and neither cell is touched.
    for (int mode : { 1, 7, -1 })
    {
        setCellGains (0.5, 0.8);
        switchTo (mode);
        EXPECT_EQ (engine.rightCell.getOpticalGain(), 0.8) << mode;
    }
    // The gains are still 0.5 and 0.8 here, so this switch to LINKED copies left into right. That
    // is why the gains are set again before switching back.
    switchTo (0);
    setCellGains (0.5, 0.8);
    switchTo (1); // LINKED -> DUAL MONO
    EXPECT_EQ (engine.leftCell.getOpticalGain(), 0.5);
    EXPECT_EQ (engine.rightCell.getOpticalGain(), 0.8);
}

} // namespace
} // namespace tavro::dsp::test
