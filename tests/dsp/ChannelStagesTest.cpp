/*
 * Tests the engine's per-sample stages one at a time: clamping of the input, the feedback
 * amplifier against an exact Newton solve, the input and output transformers, the noise generator,
 * the soft clip and the control smoothers. Parameterised cases pin exact input and output points.
 * StageFixture's settledPeak drives a single stage with a sine for a second at the oversampled
 * rate and measures only the last cycle, so settling does not count. The tests read engine and
 * ChannelState members directly, so renaming or moving state means changing them too.
 */
#include "EngineTestSupport.h"

#include <algorithm>
#include <limits>

namespace tavro::dsp::test
{
namespace
{

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

struct MapCase
{
    double in;
    double out;
};

class Sanitizer : public ::testing::TestWithParam<MapCase> {};

// Non-finite input becomes 0 and finite input is clamped to [-64, 64], with both bounds passed
// through exactly.
TEST_P (Sanitizer, NonFiniteIsZeroTheRestLimitedTo64)
{
    EXPECT_EQ (RealtimeCobaltine::sanitizeAudioInput (GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P (Values, Sanitizer,
                          ::testing::Values (MapCase { nan, 0.0 }, MapCase { infinity, 0.0 }, MapCase { -infinity, 0.0 },
                                             MapCase { 100.0, 64.0 }, MapCase { -1e300, -64.0 }, MapCase { 64.0, 64.0 },
                                             MapCase { -64.0, -64.0 }, MapCase { 0.5, 0.5 }));

// Exact reference of the amplifier stage, with the standard library's tanh.
double referenceFeedbackAmplifier (double x)
{
    // Four Newton steps from y = x solve y = 10 * a(v), with v = x - 0.9 * y / s and s = sqrt(1 +
    // 0.018 y²). Here a is the asymmetric tanh curve and slope is its derivative a'(v). Because
    // d(y/s)/dy = 1/s³, the residual's derivative is 1 + 9 * a'(v) / s³, which is d.
    auto y = x;
    for (int step = 0; step < 4; ++step)
    {
        const auto s = std::sqrt (1.0 + 0.018 * y * y);
        const auto v = x - 0.9 * (y / s);
        const auto t = std::tanh (v / 1.35);
        const auto q = 1.0 + v * v;
        const auto a = 1.35 * t + 0.006 * v * v / q;
        const auto slope = (1.0 - t * t) + 0.012 * v / (q * q);
        // The 0.006 term makes a'(v) slightly negative for large negative v. The floor of 0.25
        // keeps each step's divisor away from zero and from a change of sign.
        const auto d = std::max (0.25, 1.0 + 10.0 * 0.9 * slope / (s * s * s));
        y -= (y - 10.0 * a) / d;
    }
    // Dividing by s bounds the result below 1/sqrt(0.018), about 7.45, the ceiling checked further
    // down.
    return y / std::sqrt (1.0 + 0.018 * y * y);
}

class FeedbackAmplifier : public ::testing::TestWithParam<MapCase> {};

TEST_P (FeedbackAmplifier, KnownPoints)
{
    // The 5e-5 tolerance matches the digits the expected values are given to.
    EXPECT_NEAR (RealtimeCobaltine::feedbackAmplifier (GetParam().in), GetParam().out, 5e-5) << GetParam().in;
}

INSTANTIATE_TEST_SUITE_P (Values, FeedbackAmplifier,
                          ::testing::Values (MapCase { 0.01, 0.0100000049 }, MapCase { 1.0, 0.99896 },
                                             MapCase { 64.0, 6.5318 }, MapCase { -64.0, -6.5183 }));

TEST (FeedbackAmplifierStage, ZeroIsExactlyZero)
{
    EXPECT_EQ (RealtimeCobaltine::feedbackAmplifier (0.0), 0.0);
    // Near zero the stage must be almost exactly linear: 0.01 in gives 0.0100000049 out, within
    // 1e-10.
    EXPECT_NEAR (RealtimeCobaltine::feedbackAmplifier (0.01), 0.0100000049, 1e-10);
}

TEST (FeedbackAmplifierStage, FollowsTheExactSolveEverywhere)
{
    for (double x = -12000.0; x <= 12000.0; x += 0.37)
    {
        // Squaring keeps the sign and packs the points near zero. For example, x = 120 gives a
        // drive of 1.2, while the ends reach ±12000.
        const auto drive = x * std::abs (x) / 12000.0; // dense near 0, reaching the far ends
        // ASSERT stops at the first drive that diverges, so only one failing value is reported.
        ASSERT_NEAR (RealtimeCobaltine::feedbackAmplifier (drive), referenceFeedbackAmplifier (drive), 1e-9) << drive;
    }
}

TEST (FeedbackAmplifierStage, SaturatesAsymmetrically)
{
    const auto positive = RealtimeCobaltine::feedbackAmplifier (64.0);
    const auto negative = RealtimeCobaltine::feedbackAmplifier (-64.0);
    // The 0.006 v²/(1 + v²) term is even in v. It pushes both polarities upward, so the positive
    // peak (6.5318) exceeds the negative one (6.5183) in size.
    EXPECT_GT (positive, -negative);
    EXPECT_LT (positive, 1.0 / std::sqrt (0.018)); // the feedback path's own ceiling
}

//==============================================================================
class StageFixture : public ::testing::Test
{
protected:
    // Each test gets its own prepared engine and a fresh ChannelState.
    RealtimeCobaltine engine = preparedEngine ({});
    RealtimeCobaltine::ChannelState state;

    // Peak of the last cycle of a sine pushed through one stage.
    template <typename Stage>
    double settledPeak (Stage stage, double frequency, double amplitude, double seconds = 1.0)
    {
        // lastCycle is one period in samples plus one. At 176400 Hz a 1000 Hz sine gives 176 + 1 =
        // 177 samples.
        const auto n = static_cast<int> (seconds * oversampledRate);
        const auto lastCycle = static_cast<int> (oversampledRate / frequency) + 1;
        double peak = 0.0;
        // The stage lambda captures its ChannelState by reference, so the filter memory carries
        // from one sample to the next.
        const auto input = sine (frequency, amplitude, n);
        for (int i = 0; i < n; ++i)
        {
            const auto y = stage (input[static_cast<std::size_t> (i)]);
            if (i >= n - lastCycle)
                peak = std::max (peak, std::abs (y));
        }
        return peak;
    }
};

TEST_F (StageFixture, InputTransformerBlocksConstants)
{
    double y = 1.0;
    // One second of constant input. The transformer's high-pass must bring it below a millionth of
    // the 0.5 step.
    for (int i = 0; i < static_cast<int> (oversampledRate); ++i)
        y = engine.inputTransformer (state, 0.5);
    EXPECT_LT (std::abs (y), 0.5 * 1e-6);
}

TEST_F (StageFixture, InputTransformerPassesASmallMidBandSineAtUnity)
{
    const auto peak = settledPeak ([this] (double x) { return engine.inputTransformer (state, x); }, 1000.0, 0.01);
    EXPECT_NEAR (peak, 0.01, 0.01 * 1e-3);
}

TEST_F (StageFixture, InputTransformerSaturatesOnlyTheLowBand)
{
    // Separate copies give each measurement the same starting state. With a shared state, one
    // run's history would leak into the next.
    auto smallState = state, lowState = state, highState = state;
    const auto small = settledPeak ([&] (double x) { return engine.inputTransformer (smallState, x); }, 30.0, 0.01);
    const auto low = settledPeak ([&] (double x) { return engine.inputTransformer (lowState, x); }, 30.0, 8.0);
    const auto high = settledPeak ([&] (double x) { return engine.inputTransformer (highState, x); }, 5000.0, 8.0);
    // At 30 Hz the gain per unit of amplitude at 8.0 must drop below 85 % of the small-signal
    // gain, that is, at least 15 % compression.
    EXPECT_LT (low / 8.0, 0.85 * small / 0.01);
    // The same amplitude at 5000 Hz must pass within 1 %, so the high band does not saturate.
    EXPECT_NEAR (high, 8.0, 8.0 * 0.01);
}

TEST_F (StageFixture, LowerSourceImpedanceRaisesTheInputLevel)
{
    engine.setInputSourceImpedance (1.0);
    const auto peak = settledPeak ([this] (double x) { return engine.inputTransformer (state, x); }, 1000.0, 0.01);
    // The level scales as 2 * 600 / (600 + source). The default source of 600 gives 2 * 600 / 1200
    // = 1, and a 1 Ω source gives 1200/601 ≈ 1.9967.
    EXPECT_NEAR (peak, 0.01 * 2.0 * 600.0 / 601.0, 0.01 * 2e-3);
}

TEST_F (StageFixture, OutputTransformerPassesASmallMidBandSineAtUnity)
{
    const auto peak = settledPeak ([this] (double x) { return engine.outputTransformer (state, x); }, 1000.0, 0.01);
    EXPECT_NEAR (peak, 0.01, 0.01 * 1e-3);
}

TEST_F (StageFixture, OutputTransformerLoadSetsLevelAndSaturation)
{
    engine.setOutputLoadImpedance (150.0);
    const auto quiet = settledPeak ([this] (double x) { return engine.outputTransformer (state, x); }, 1000.0, 0.01);
    // The level scales as 1.25 * load / (load + 150). The default load of 600 gives 1.25 * 600/750
    // = 1, and 150 gives 1.25 * 0.5 = 0.625.
    EXPECT_NEAR (quiet, 0.01 * 150.0 / 300.0 * 1.25, 0.01 * 1e-3);

    auto heavy = preparedEngine ({});
    heavy.setOutputLoadImpedance (75.0);
    auto light = preparedEngine ({});
    RealtimeCobaltine::ChannelState heavyState, lightState;
    const auto loaded = settledPeak ([&] (double x) { return heavy.outputTransformer (heavyState, x); }, 30.0, 4.0);
    const auto unloaded = settledPeak ([&] (double x) { return light.outputTransformer (lightState, x); }, 30.0, 4.0);
    // Dividing by the 75 Ω divider gain (1.25 * 75/225 ≈ 0.417) leaves only the saturation, which
    // must still fall below the unloaded peak.
    EXPECT_LT (loaded / (75.0 / 225.0 * 1.25), unloaded); // lower loads saturate more, beyond the divider
}

TEST (NoiseGenerator, XorshiftSequenceFromStateOne)
{
    auto engine = preparedEngine ({});
    RealtimeCobaltine::ChannelState state;
    state.noiseState = 1;
    // Each outputAmplifier call advances the generator by exactly one step, so three calls from
    // state 1 must give these three states in order.
    const std::uint32_t expected[] = { 270369u, 67634689u, 2647435461u };
    for (auto next : expected)
    {
        engine.outputAmplifier (state, 0.0, 0.0);
        EXPECT_EQ (state.noiseState, next);
    }
}

TEST (NoiseGenerator, AdvancesWithoutReachingTheOutputWhenOff)
{
    auto engine = preparedEngine ({});
    RealtimeCobaltine::ChannelState state;
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ (engine.outputAmplifier (state, 0.0, 0.0), 0.0);
    // The state must have moved away from that of a default-constructed ChannelState.
    EXPECT_NE (state.noiseState, RealtimeCobaltine::ChannelState {}.noiseState);
}

TEST (NoiseGenerator, StaysWithinItsBounds)
{
    // With everything else silent, the noise sample is what enters the DC blocker.
    auto engine = preparedEngine ({});
    RealtimeCobaltine::ChannelState state;
    double largest = 0.0;
    for (int i = 0; i < 200000; ++i)
    {
        engine.outputAmplifier (state, 0.0, 1.0);
        const auto noise = state.outputHighpassInput;
        largest = std::max (largest, std::abs (noise));
        // Every one of the 200000 samples must stay within the upper bound. The lower bound on the
        // largest value after the loop shows that the noise does reach this point.
        ASSERT_LE (std::abs (noise), 0.00020016) << i;
    }
    EXPECT_GT (largest, 0.9 * 0.78 * 0.000139);
}

TEST (SoftClip, KeepsTheWetSampleBelowItsCeiling)
{
    auto engine = preparedEngine ({});
    // Feed the DC blocker a step it passes almost whole, with the amplifier silent.
    for (const auto& [level, expected] : { std::pair { 5.6, 5.6 / std::sqrt (2.0) }, std::pair { -5.6, -5.6 / std::sqrt (2.0) } })
    {
        RealtimeCobaltine::ChannelState state;
        state.outputHighpassOutput = level / engine.outputHighpassCoeff; // h comes out as exactly `level`
        // This fixes one point of the clip curve: 5.6 in gives 5.6/√2 ≈ 3.96 out, and -5.6 mirrors
        // it.
        EXPECT_NEAR (engine.outputAmplifier (state, 0.0, 0.0), expected, 1e-12);
    }
    RealtimeCobaltine::ChannelState state;
    state.outputHighpassOutput = 1000.0; // far beyond anything the stages before can deliver
    const auto clipped = engine.outputAmplifier (state, 0.0, 0.0);
    // Even an input of 1000 comes out just under 5.6, so the curve approaches its ceiling without
    // ever reaching it.
    EXPECT_LT (clipped, 5.6);
    EXPECT_GT (clipped, 5.599);
}

TEST (ControlSmoothers, StartAtTheirTargetsAndGlideAfterAChange)
{
    auto p = controls (0.0f);
    p.analogNoise = false;
    p.limitingIn = true;
    auto engine = preparedEngine (p);
    // Right after prepare, each smoother sits at its target. Gain is at its target, noise is 0
    // because it is off, and bypass is 1 with limitingIn set.
    EXPECT_EQ (engine.gainControlLinear(), engine.gainTarget);
    EXPECT_EQ (engine.noiseControlLinear(), 0.0);
    EXPECT_EQ (engine.bypassControlLinear(), 1.0);

    p.analogNoise = true;
    p.limitingIn = false;
    p.gain = 100.0f;
    engine.setParameters (p);
    const auto k = engine.gainSmoothingCoeff;
    const auto gainBefore = engine.gainCurrent;
    // A single call moves each smoother by the fraction k of the distance left, so noise goes from
    // 0 to k and bypass from 1 to 1 - k.
    EXPECT_DOUBLE_EQ (engine.gainControlLinear(), gainBefore + (100.0 - gainBefore) * k);
    EXPECT_DOUBLE_EQ (engine.noiseControlLinear(), k);
    EXPECT_DOUBLE_EQ (engine.bypassControlLinear(), 1.0 - k);

    // 20 ms time constant: after 20 ms the glide has covered 1 - 1/e of the way.
    for (int i = 1; i < static_cast<int> (0.02 * oversampledRate); ++i)
        engine.noiseControlLinear();
    // With k = 1 - exp(-1/(0.02 * 176400)) ≈ 0.00028341, there are 3528 calls in all (one above
    // and 3527 in the loop). They leave (1 - k)^3528 = e^-1 of the distance, so the control reads
    // 1 - 1/e.
    EXPECT_NEAR (engine.noiseControl, 1.0 - std::exp (-1.0), 1e-4);
}

} // namespace
} // namespace tavro::dsp::test
