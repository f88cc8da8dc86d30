/*
 * Exercises the RealtimeCobaltine stereo engine through its per-sample, per-block and telemetry
 * entry points, using preparedEngine, controls, bitsOf and the expectSame… checks from the support
 * header. Most tests copy one prepared engine and feed the copies inputs that should be
 * equivalent. They then demand bit-identical samples and matching state afterwards. The block
 * tests cut a shared signal into uneven host blocks, hand both engines two parameter sets in turn,
 * and replay each block on every block path the processor offers against the per-frame path. The
 * telemetry tests pin the publishing period and the hold of the deepest reduction and loudest
 * detector reading.
 */
#include "EngineTestSupport.h"

#include "dsp/vector/BlockPaths.h"

#include <algorithm>
#include <limits>
#include <random>

namespace tavro::dsp::test
{
namespace
{

// Non-finite inputs that the engine must treat exactly like silence.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// A program-like test signal: two tones with a moving envelope, some bursts beyond full scale and
// the occasional unusable sample.
std::vector<double> testSignal (int numSamples, unsigned seed, double level = 1.0)
{
    // A fixed seed makes the signal reproducible, so engines fed the same seed see identical
    // samples.
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> jitter (-0.05, 0.05);
    std::vector<double> out (static_cast<std::size_t> (numSamples));
    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = i / oversampledRate;
        // The envelope swings between 0 and 1 three times a second, so the detector is pushed into
        // both attack and release.
        const auto envelope = 0.5 + 0.5 * std::sin (2.0 * pi * 3.0 * t);
        // With the jitter the peak is about level × 1.1 + 0.05, so level 2.0 already exceeds full
        // scale.
        auto x = level * envelope * (0.8 * std::sin (2.0 * pi * 440.0 * t) + 0.3 * std::sin (2.0 * pi * 5100.0 * t))
                 + jitter (random);
        // Because 997 is odd, the marked samples alternate: i = 500 is NaN, i = 1497 is 80.0 and i
        // = 2494 is NaN again. The 80.0 bursts lie beyond the ±64 limit.
        if (i % 997 == 500)
            x = (i % 2 == 0) ? nan : 80.0;
        out[static_cast<std::size_t> (i)] = x;
    }
    return out;
}

TEST (Processing, ZerosInGiveExactZerosOut)
{
    // Silence must stay bit-exact silence through both entry points interleaved on the same
    // engine, for 10000 samples.
    auto engine = preparedEngine (controls (70.0f));
    for (int i = 0; i < 10000; ++i)
    {
        const auto [l, r] = engine.processStereoSample (0.0, 0.0);
        ASSERT_EQ (l, 0.0);
        ASSERT_EQ (r, 0.0);
        ASSERT_EQ (engine.processSample (0.0), 0.0);
        if (i == 0)
        {
            EXPECT_EQ (engine.getGainReductionDb(), 0.0); // may be -0.0
            // -240 dB is the detector's floor reading for a zero level, as the telemetry tests
            // also show.
            EXPECT_EQ (engine.getDetectorLevelDb(), -240.0);
        }
    }
}

class NonFiniteInput : public ::testing::TestWithParam<double> {};

TEST_P (NonFiniteInput, BehavesExactlyLikeZero)
{
    // The third control argument selects dual mono here, as in DualMonoCellsFollowTheirOwnChannel,
    // and analog noise is on, so any difference would show.
    auto p = controls (60.0f, 0, 1);
    p.analogNoise = true;
    auto engine = preparedEngine (p);
    // The warm-up leaves the cells, filters and noise state away from rest, so the comparison is
    // not trivially between two resting engines.
    for (double x : testSignal (3000, 1))
        engine.processStereoSample (x, 0.5 * x);

    // Copying after the warm-up gives both engines the same noise state, so a difference can only
    // come from the non-finite input.
    auto withZero = engine;
    for (int i = 0; i < 50; ++i)
    {
        // The right channel gets the negated value, so -infinity and +infinity are both covered on
        // every run.
        const auto [l, r] = engine.processStereoSample (GetParam(), -GetParam());
        const auto [l0, r0] = withZero.processStereoSample (0.0, 0.0);
        EXPECT_EQ (bitsOf (l), bitsOf (l0));
        EXPECT_EQ (bitsOf (r), bitsOf (r0));
        EXPECT_EQ (bitsOf (engine.processSample (GetParam())), bitsOf (withZero.processSample (0.0)));
    }
    expectSameEngineState (engine, withZero);
}

INSTANTIATE_TEST_SUITE_P (Values, NonFiniteInput, ::testing::Values (nan, infinity, -infinity));

// Inputs of 1e9 and -300 must produce exactly what ±64 produces, so the input is clamped to ±64
// before anything else sees it.
TEST (Processing, InputBeyondTheLimitActsAsTheLimit)
{
    auto engine = preparedEngine (controls (30.0f));
    auto limited = engine;
    for (int i = 0; i < 200; ++i)
    {
        const auto x = (i % 3 == 0) ? 1e9 : -300.0;
        const auto [l, r] = engine.processStereoSample (x, x);
        const auto [l64, r64] = limited.processStereoSample (x > 0 ? 64.0 : -64.0, x > 0 ? 64.0 : -64.0);
        ASSERT_EQ (l, l64);
        ASSERT_EQ (r, r64);
        // Even at the clamp, the output magnitude never exceeds the 64 limit.
        ASSERT_LE (std::abs (l), 64.0);
    }
}

// In dual mono with noise, emphasis and extra gain, a mono engine must match the left output of a
// stereo copy. The right channel is a different, three-times louder signal, so any leak across
// channels would break the match.
TEST (Processing, MonoEqualsTheLeftHalfOfDualMono)
{
    auto p = controls (55.0f, 0, 1);
    p.analogNoise = true;
    p.emphasis = 40.0f;
    p.gain = 60.0f;
    auto stereo = preparedEngine (p);
    auto mono = stereo;
    const auto leftSignal = testSignal (20000, 2);
    const auto rightSignal = testSignal (20000, 3, 3.0);
    for (std::size_t i = 0; i < leftSignal.size(); ++i)
    {
        const auto [l, r] = stereo.processStereoSample (leftSignal[i], rightSignal[i]);
        ASSERT_EQ (bitsOf (mono.processSample (leftSignal[i])), bitsOf (l)) << i;
    }
    // Beyond the samples, the left channel and left cell states of the two engines must match.
    expectSameChannel (mono.left, stereo.left);
    expectSameCell (mono.leftCell, stereo.leftCell);
}

TEST (Processing, MonoLeavesTheRightChannelAlone)
{
    // After a stereo warm-up, mono processing must not touch the right channel or the right cell
    // at all.
    auto engine = preparedEngine (controls (55.0f));
    for (double x : testSignal (2000, 4))
        engine.processStereoSample (x, -x);
    const auto before = engine;
    for (double x : testSignal (2000, 5))
        engine.processSample (x);
    expectSameChannel (engine.right, before.right);
    expectSameCell (engine.rightCell, before.rightCell);
}

TEST (Processing, LinkedCellsFollowTheLouderChannel)
{
    // In linked mode, only the left channel carries signal, yet both cells hold the same optical
    // gain at every sample.
    auto engine = preparedEngine (controls (60.0f, 0, 0));
    for (double x : sine (1000.0, 0.7, 20000))
    {
        engine.processStereoSample (x, 0.0);
        ASSERT_EQ (engine.leftCell.getOpticalGain(), engine.rightCell.getOpticalGain());
    }
    // The silent right channel's cell is still pulled down by the left channel's level.
    EXPECT_LT (engine.rightCell.getOpticalGain(), 0.9);
}

TEST (Processing, DualMonoCellsFollowTheirOwnChannel)
{
    auto engine = preparedEngine (controls (60.0f, 0, 1));
    for (double x : sine (1000.0, 0.7, 20000))
        engine.processStereoSample (x, 0.0);
    EXPECT_LT (engine.leftCell.getOpticalGain(), 0.9);
    // In dual mono, the silent right cell stays exactly at unity.
    EXPECT_EQ (engine.rightCell.getOpticalGain(), 1.0);
}

TEST (Processing, LimitingInOffGivesTheSanitisedInputExactly)
{
    // With limiting switched out, each output equals sanitizeAudioInput of its input exactly. This
    // holds even with analog noise on and input loud enough to clip.
    auto p = controls (80.0f, 1);
    p.limitingIn = false;
    p.analogNoise = true;
    auto engine = preparedEngine (p);
    for (double x : testSignal (20000, 6, 2.0))
    {
        const auto dry = RealtimeCobaltine::sanitizeAudioInput (x);
        const auto [l, r] = engine.processStereoSample (x, -x);
        ASSERT_EQ (l, dry);
        ASSERT_EQ (r, -dry);
        ASSERT_EQ (engine.processSample (x), dry);
    }
    EXPECT_GT (engine.getGainReductionDb(), 1.0); // the cells go on working behind the crossfade
}

TEST (Processing, OutputStaysFiniteAndBounded)
{
    // Peak reduction 0 leaves the detector disabled, so gain 100 and input up to ±1e6 reach the
    // output stage without any cell reduction.
    auto p = controls (0.0f);
    p.gain = 100.0f;
    p.analogNoise = true;
    auto engine = preparedEngine (p);
    // The noise calibration gain and the 75-ohm load push the noise and output stage to extremes
    // as well.
    engine.setNoiseCalibrationGain (8.0);
    engine.setOutputLoadImpedance (75.0);
    std::mt19937 random (7);
    std::uniform_real_distribution<double> wild (-1e6, 1e6);
    for (int i = 0; i < 50000; ++i)
    {
        const auto [l, r] = engine.processStereoSample (wild (random), wild (random));
        ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << i;
        ASSERT_LT (std::abs (l), 5.6) << i; // the effect is fully in: only the wet, soft-clipped sample
        ASSERT_LT (std::abs (r), 5.6) << i;
    }
}

TEST (Processing, FloatEntryPointsWidenAndRound)
{
    // The float overloads must equal the double path on the widened float. processSample's float
    // result must equal the double result rounded to float.
    auto p = controls (50.0f);
    auto doubles = preparedEngine (p);
    auto floats = doubles;
    for (double x : sine (700.0, 0.9, 3000))
    {
        const auto f = static_cast<float> (x);
        const auto expected = doubles.processStereoSample (static_cast<double> (f), static_cast<double> (-f));
        const auto pair = floats.processStereoSample (f, -f);
        ASSERT_EQ (pair, expected);
        ASSERT_EQ (floats.processSample (f), static_cast<float> (doubles.processSample (static_cast<double> (f))));
    }
}

//==============================================================================
class Telemetry : public ::testing::Test
{
protected:
    // Each telemetry test starts from a freshly prepared engine at peak reduction 50.
    RealtimeCobaltine engine = preparedEngine (controls (50.0f));
};

TEST_F (Telemetry, PublishesOnTheFirstSampleThenEveryPeriod)
{
    // The period is a count of samples; the telemetryPeriod countdown starts at zero, so the first
    // sample publishes at once.
    const auto period = engine.telemetryPeriod;
    ASSERT_EQ (period, 2940);
    engine.processStereoSample (0.0, 0.0);
    EXPECT_EQ (engine.getDetectorLevelDb(), -240.0);

    // A single loud sample in the middle of the next period shows only at that period's end.
    for (int i = 1; i < period; ++i)
    {
        // Sample 100 of the second period is the only nonzero one; its peak must stay hidden until
        // the period closes.
        engine.processStereoSample (i == 100 ? 1.0 : 0.0, 0.0);
        ASSERT_EQ (engine.getDetectorLevelDb(), -240.0) << i;
    }
    // This is the 2941st call, the first of the new period, and it publishes the maximum held over
    // calls 2 to 2940 together with itself.
    engine.processStereoSample (0.0, 0.0); // sample period + 1 publishes
    EXPECT_GT (engine.getDetectorLevelDb(), 15.0);
    EXPECT_GT (engine.getGainReductionDb(), 0.0);

    // The hold restarts: the next period is quiet again.
    for (int i = 0; i < period; ++i)
        engine.processStereoSample (0.0, 0.0);
    // After another quiet period the held peak is gone, and only the decaying detector remains.
    EXPECT_LT (engine.getDetectorLevelDb(), -20.0);
}

TEST_F (Telemetry, PublishesTheDeepestReductionAndHighestDetectorOfItsPeriod)
{
    // One extra sample makes the last index 8820 = 3 × 2940, so the run ends on a publish;
    // publishes fall at 0, 2940, 5880 and 8820.
    const auto signal = testSignal (3 * engine.telemetryPeriod + 1, 8);
    // Reduction in dB is never negative, so 0 is a neutral start; -1000 lies below the -240 dB
    // detector floor.
    double deepest = 0.0, loudest = -1000.0;
    for (std::size_t i = 0; i < signal.size(); ++i)
    {
        engine.processStereoSample (signal[i], 0.25 * signal[i]);
        deepest = std::max (deepest, engine.getInstantaneousGainReductionDb());
        loudest = std::max (loudest, engine.getInstantaneousDetectorLevelDb());
        // A published value must equal the running maximum since the previous publish, including
        // the current sample, after which both trackers restart.
        if (i % static_cast<std::size_t> (engine.telemetryPeriod) == 0)
        {
            EXPECT_EQ (engine.getGainReductionDb(), deepest) << i;
            EXPECT_EQ (engine.getDetectorLevelDb(), loudest) << i;
            deepest = 0.0;
            loudest = -1000.0;
        }
    }
    EXPECT_GT (engine.getGainReductionDb(), 3.0);
}

TEST_F (Telemetry, InstantaneousValuesAreClampedAndInDecibels)
{
    // The detector is clamped at 0, which reads as the -240 dB floor, and a gain above 1 is
    // clamped to 1, which reads as 0 dB of reduction.
    engine.updateTelemetry (-1.0, 2.0, 3.0);
    EXPECT_EQ (engine.instantaneousDetector, 0.0);
    EXPECT_EQ (engine.instantaneousGain, 1.0);
    EXPECT_EQ (engine.getInstantaneousDetectorLevelDb(), -240.0);
    EXPECT_EQ (engine.getInstantaneousGainReductionDb(), 0.0);

    // Here the gain floors at 1e-12, so the reduction reads -20·log10(1e-12) = 240 dB; a detector
    // of 10 reads 20·log10(10) = 20 dB.
    engine.updateTelemetry (10.0, 0.5, 0.0);
    EXPECT_EQ (engine.instantaneousGain, 1e-12);
    EXPECT_NEAR (engine.getInstantaneousGainReductionDb(), 240.0, 1e-9);
    EXPECT_NEAR (engine.getInstantaneousDetectorLevelDb(), 20.0, 1e-12);
}

TEST_F (Telemetry, ResetRestoresTheRestingValues)
{
    for (double x : sine (1000.0, 1.0, 5000))
        engine.processStereoSample (x, x);
    // After reset the displayed detector rests at -120 dB, not the -240 dB floor. The countdown at
    // 0 makes the next sample publish, and the held gain returns to unity.
    engine.reset();
    EXPECT_EQ (engine.getGainReductionDb(), 0.0);
    EXPECT_EQ (engine.getDetectorLevelDb(), -120.0);
    EXPECT_EQ (engine.telemetryCountdown, 0);
    EXPECT_EQ (engine.heldGain, 1.0);
}

//==============================================================================
// The block entry points must give the per-frame results bit for bit, whatever the settings and
// however the host cuts its blocks.
struct BlockCase
{
    // Shown in failure messages to identify the case.
    const char* name;
    CobaltineParameters first;
    CobaltineParameters second; // handed over between blocks, alternating with the first
};

// Builds a complete parameter set for the block cases; the gain defaults to 21.5.
CobaltineParameters make (float peak, int mode, int stereo, bool limitingIn, bool noise, float emphasis = 0.0f,
                          float gain = 21.5f)
{
    CobaltineParameters p;
    p.peakReduction = peak;
    p.mode = mode;
    p.stereoMode = stereo;
    p.limitingIn = limitingIn;
    p.analogNoise = noise;
    p.emphasis = emphasis;
    p.gain = gain;
    return p;
}

class BlockProcessing : public ::testing::TestWithParam<BlockCase> {};

// Includes blocks of two and three chunks (65 to 192), where the block paths' start and end of the
// pipeline meet without a full round between them, and the small blocks of a few frames (1 to 24)
// whose passes end in narrower batches.
const int blockSizes[] = { 0, 1, 7, 300, -5, 5000, 64, 1, 2049, 333, 4096, 17, 65, 128, 129, 192, 2, 3, 5, 12, 24, 40 };

using detail::BlockPath;
// All block paths, in the order the checks run them; unavailable ones are skipped at run time.
constexpr BlockPath allPaths[] = { BlockPath::baseline, BlockPath::avx2, BlockPath::avx512 };
const char* nameOf (BlockPath p) { return p == BlockPath::baseline ? "baseline" : p == BlockPath::avx2 ? "avx2" : "avx512"; }

// Runs the check once on each block path this processor can run, until one fails fatally.
template <typename Check>
void onEveryAvailablePath (Check&& check)
{
    for (auto path : allPaths)
    {
        // Paths the processor cannot run are skipped rather than failed.
        if (! detail::blockPathAvailable (path))
            continue;
        SCOPED_TRACE (nameOf (path));
        check (path);
        // A fatal failure on one path stops the remaining paths, so one fault does not flood the
        // log.
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

// Cuts the signal into the host's uneven blocks, handing both engines the case's two settings in
// turn; compareBlock (start, size) runs one block each way and compares the samples, and the engines'
// states must agree after every block.
template <typename CompareBlock>
void inUnevenBlocks (const BlockCase& c, RealtimeCobaltine& frames, RealtimeCobaltine& blocks, CompareBlock&& compareBlock)
{
    std::size_t start = 0;
    int blockIndex = 0;
    for (int size : blockSizes)
    {
        // Even-numbered blocks use first and odd-numbered blocks use second. Both engines get the
        // same set before the block, so any change of settings lands on a block boundary.
        const auto& p = (blockIndex++ % 2 == 0) ? c.first : c.second;
        frames.setParameters (p);
        blocks.setParameters (p);
        // A size of zero or below must leave the block engine as it was, because the per-frame
        // engine processes nothing for it.
        compareBlock (start, size);
        if (::testing::Test::HasFatalFailure())
            return;
        expectSameEngineState (frames, blocks);
        // Negative sizes advance by zero. The listed sizes add up to 12468 frames, well inside the
        // 20000-sample signals.
        start += static_cast<std::size_t> (std::max (size, 0));
    }
}

TEST_P (BlockProcessing, StereoBlocksEqualFrameByFrame)
{
    const auto& c = GetParam();
    onEveryAvailablePath ([&c] (BlockPath path)
    {
        // The seeds and calibration are set and the engine reset before copying, so both copies
        // start from one identical state.
        auto frames = preparedEngine (c.first);
        frames.setNoiseSeeds (3, 4);
        frames.setNoiseCalibrationGain (2.0);
        frames.reset();
        auto blocks = frames;

        const auto leftSignal = testSignal (20000, 9, 1.5);
        const auto rightSignal = testSignal (20000, 10, 0.4);
        // The block copies are processed in place, while the originals feed the per-frame engine.
        auto leftBlock = leftSignal, rightBlock = rightSignal;

        inUnevenBlocks (c, frames, blocks, [&] (std::size_t start, int size)
        {
            // Each whole block runs first, then its frames one at a time on the other engine, and
            // the results are compared frame by frame.
            detail::processStereoBlockOn (path, blocks, leftBlock.data() + start, rightBlock.data() + start, size);
            for (int i = 0; i < size; ++i)
            {
                const auto frame = start + static_cast<std::size_t> (i);
                const auto [l, r] = frames.processStereoSample (leftSignal[frame], rightSignal[frame]);
                ASSERT_EQ (bitsOf (leftBlock[frame]), bitsOf (l)) << c.name << " frame " << frame;
                ASSERT_EQ (bitsOf (rightBlock[frame]), bitsOf (r)) << c.name << " frame " << frame;
            }
        });
    });
}

TEST_P (BlockProcessing, MonoBlocksEqualFrameByFrame)
{
    const auto& c = GetParam();
    onEveryAvailablePath ([&c] (BlockPath path)
    {
        auto frames = preparedEngine (c.first);
        auto blocks = frames;
        // A level of 2.0 keeps the mono signal well over full scale, so the clamping and limiting
        // inside the block path are exercised.
        const auto signal = testSignal (20000, 11, 2.0);
        auto block = signal;

        inUnevenBlocks (c, frames, blocks, [&] (std::size_t start, int size)
        {
            detail::processMonoBlockOn (path, blocks, block.data() + start, size);
            for (int i = 0; i < size; ++i)
            {
                const auto frame = start + static_cast<std::size_t> (i);
                ASSERT_EQ (bitsOf (block[frame]), bitsOf (frames.processSample (signal[frame]))) << c.name << " frame " << frame;
            }
        });
    });
}

// The path is chosen by timing, so it may differ from run to run; the output must not.
TEST (BlockProcessing, ChosenPathGivesTheOutputOfEveryPath)
{
    struct EntryCase
    {
        const char* name;
        int stereoMode;
        bool oneChannel;
    };
    // Each entry names a stereo mode and whether the one-channel entry point is used; "one
    // channel" runs the mono block call.
    const EntryCase entries[] = { { "linked", 0, false }, { "dual mono", 1, false }, { "one channel", 0, true } };

    EXPECT_TRUE (detail::blockPathAvailable (BlockPath::baseline));
    // Whatever path the engine picks, it must be one this processor can run.
    EXPECT_TRUE (detail::blockPathAvailable (detail::fastestBlockPath()));

    for (const auto& entry : entries)
    {
        SCOPED_TRACE (entry.name);
        const auto prepared = preparedEngine (controls (50.0f, 0, entry.stereoMode));
        // The engine's own block entry points pick the path themselves; their output becomes the
        // reference for every explicit path.
        auto viaEngine = prepared;
        auto chosenLeft = testSignal (3000, 12), chosenRight = testSignal (3000, 13);
        const auto leftSignal = chosenLeft, rightSignal = chosenRight;
        if (entry.oneChannel)
            viaEngine.processMonoBlock (chosenLeft.data(), 3000);
        else
            viaEngine.processStereoBlock (chosenLeft.data(), chosenRight.data(), 3000);

        onEveryAvailablePath ([&] (BlockPath path)
        {
            auto viaPath = prepared;
            // Each path starts from fresh copies of the unprocessed signals and of the prepared
            // engine.
            auto left = leftSignal, right = rightSignal;
            if (entry.oneChannel)
                detail::processMonoBlockOn (path, viaPath, left.data(), 3000);
            else
                detail::processStereoBlockOn (path, viaPath, left.data(), right.data(), 3000);
            EXPECT_EQ (left, chosenLeft); // processed samples are finite, so equal values are equal bits
            if (! entry.oneChannel)
            {
                EXPECT_EQ (right, chosenRight);
            }
            expectSameEngineState (viaEngine, viaPath);
        });
    }
}

// LINKED cells run one recurrence while they agree; a one-channel call moves the left cell alone,
// and the stereo blocks after it must still follow the per-frame path, each cell from its own state.
TEST (BlockProcessing, LinkedBlocksAfterOneChannelCallsEqualFrameByFrame)
{
    onEveryAvailablePath ([] (BlockPath path)
    {
        // In linked mode, warming up through processSample moves only the left cell, so the cells
        // disagree when the stereo blocks begin.
        auto frames = preparedEngine (controls (70.0f));
        const auto warmUp = testSignal (2000, 14, 2.0);
        for (auto x : warmUp)
            frames.processSample (x);
        ASSERT_NE (bitsOf (frames.leftCell.getOpticalGain()), bitsOf (frames.rightCell.getOpticalGain()));
        auto blocks = frames;

        // Calls of a single frame and of a few go their own ways through the path; each must see
        // the cells apart.
        const auto leftSignal = testSignal (4000, 15, 0.3), rightSignal = testSignal (4000, 16, 1.5);
        auto left = leftSignal, right = rightSignal;
        int start = 0;
        // The sizes add up to exactly the 4000 frames of the signals; the single-frame and
        // few-frame calls come first, while the cells still differ.
        for (const int size : { 1, 1, 3, 8, 3987 })
        {
            detail::processStereoBlockOn (path, blocks, left.data() + start, right.data() + start, size);
            start += size;
        }
        for (std::size_t i = 0; i < leftSignal.size(); ++i)
        {
            const auto [l, r] = frames.processStereoSample (leftSignal[i], rightSignal[i]);
            ASSERT_EQ (bitsOf (left[i]), bitsOf (l)) << "frame " << i;
            ASSERT_EQ (bitsOf (right[i]), bitsOf (r)) << "frame " << i;
        }
        expectSameEngineState (frames, blocks);
    });
}

// Cases with equal settings hold one configuration across every block. The others switch stereo
// mode, limiting, noise, emphasis or gain at each block boundary. In "detector off", both 0 and
// 0.05 lie below the 0.1 enable threshold.
INSTANTIATE_TEST_SUITE_P (
    Settings, BlockProcessing,
    ::testing::Values (BlockCase { "linked compress", make (50, 0, 0, true, false), make (50, 0, 0, true, false) },
                       BlockCase { "dual mono limit", make (70, 1, 1, true, false), make (70, 1, 1, true, false) },
                       BlockCase { "noise on", make (30, 0, 0, true, true, 20), make (30, 0, 0, true, true, 20) },
                       BlockCase { "limiting in off", make (60, 1, 0, false, true), make (60, 1, 0, false, true) },
                       BlockCase { "dual mono to linked and back", make (65, 0, 1, true, false, 50, 40),
                                   make (65, 1, 0, true, true, 0, 30) },
                       BlockCase { "switching in and out", make (45, 0, 0, true, false), make (80, 1, 1, false, true) },
                       BlockCase { "detector off", make (0, 0, 0, true, true, 0, 100), make (0.05f, 1, 1, true, false) }));

} // namespace
} // namespace tavro::dsp::test
