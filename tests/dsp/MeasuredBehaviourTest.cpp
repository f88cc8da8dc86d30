// Behaviour measured on whole signals: how much a steady tone is reduced, how fast the cell
// attacks and releases, how distortion grows with level and how loud the analogue noise is.

#include "EngineTestSupport.h"

#include <algorithm>

namespace tavro::dsp::test
{
namespace
{

// The reduction at which the cell's curve holds itself in balance for a steady sine peak: the
// detector hears the peak after the reduction, r = curve(peak * drive * 10^(-r/20)).
double curveBalanceDb (double peak, const CobaltineParameters& p)
{
    // A separate cell gives the same detectorGain and curve as the engine's cells without running
    // any signal.
    RealtimeT4B cell;
    cell.setParameters (p);
    cell.prepare (oversampledRate);
    double low = 0.0, high = 40.0;
    // Bisection on [0, 40] dB. If the curve asks for more than r at the level heard after r, the
    // balance lies above, so low moves up. After 100 halvings low sits just under the crossing, or
    // at 40 if the curve asks for more everywhere. This relies on the curve falling as r rises,
    // which gives one crossing.
    for (int i = 0; i < 100; ++i)
    {
        const auto r = 0.5 * (low + high);
        (cell.targetReductionDb (peak * cell.detectorGain * std::pow (10.0, -r / 20.0)) > r ? low : high) = r;
    }
    return low;
}

double publishedReductionOfSteadySine (double amplitude, const CobaltineParameters& p)
{
    // Four seconds of a 1 kHz tone lets the cell settle before the published, not the
    // instantaneous, reduction is read.
    auto engine = preparedEngine (p);
    for (double x : sine (1000.0, amplitude, static_cast<int> (4.0 * oversampledRate)))
        engine.processSample (x);
    return engine.getGainReductionDb();
}

struct SteadyToneCase
{
    double amplitude;
};

class SteadyToneReduction : public ::testing::TestWithParam<SteadyToneCase> {};

TEST_P (SteadyToneReduction, FollowsTheCurveInBothModes)
{
    const auto amplitude = GetParam().amplitude;
    const auto compress = controls (50.0f, 0);
    const auto limit = controls (50.0f, 1);
    // Each mode is measured on a fresh engine, so neither run carries state into the other.
    const auto compressDb = publishedReductionOfSteadySine (amplitude, compress);
    const auto limitDb = publishedReductionOfSteadySine (amplitude, limit);
    const auto compressBalance = curveBalanceDb (amplitude, compress);
    const auto limitBalance = curveBalanceDb (amplitude, limit);

    // The cell averages between the peaks, so it settles a little short of the peak balance.
    EXPECT_GT (compressDb, 0.85 * compressBalance);
    EXPECT_LE (compressDb, compressBalance);
    EXPECT_GT (limitDb, 0.85 * limitBalance);
    EXPECT_LE (limitDb, limitBalance);
    // The limit-to-compress ratio of the measured reductions must match the ratio of the balances
    // within 10 %.
    EXPECT_NEAR (limitDb / compressDb, limitBalance / compressBalance, 0.1 * limitBalance / compressBalance);
    EXPECT_GT (limitDb, compressDb);
}

INSTANTIATE_TEST_SUITE_P (Levels, SteadyToneReduction,
                          ::testing::Values (SteadyToneCase { 0.25 }, SteadyToneCase { 0.5 }, SteadyToneCase { 1.0 }));

//==============================================================================
struct BurstTimes
{
    double reductionDb;  // at the end of the burst
    double attackMs;     // onset to 90 % of that reduction
    double halfReleaseMs;  // end of burst to half of it
    double tenthReleaseMs; // end of burst to a tenth of it
};

BurstTimes measureToneBurst (double burstSeconds, const CobaltineParameters& p)
{
    auto engine = preparedEngine (p);
    // The layout is 0.2 s of silence, then the burst, then 3 s of silence to watch the release.
    const auto onset = static_cast<int> (0.2 * oversampledRate);
    const auto end = onset + static_cast<int> (burstSeconds * oversampledRate);
    const auto total = end + static_cast<int> (3.0 * oversampledRate);

    std::vector<double> reduction;
    reduction.reserve (static_cast<std::size_t> (total));
    for (int i = 0; i < total; ++i)
    {
        const auto x = (i >= onset && i < end) ? 0.5 * std::sin (2.0 * pi * 1000.0 * (i - onset) / oversampledRate) : 0.0;
        engine.processSample (x);
        // The instantaneous reading is kept for every sample, so times resolve to one sample,
        // about 0.0057 ms at this rate.
        reduction.push_back (engine.getInstantaneousGainReductionDb());
    }

    // The burst's final reduction is the reference for every threshold below.
    const auto final = reduction[static_cast<std::size_t> (end - 1)];
    auto firstIndex = [&] (int from, auto condition) {
        auto i = from;
        // The scan stops at the last sample, so a threshold never reached reports the time to the
        // end of the run rather than failing.
        while (i < total - 1 && ! condition (reduction[static_cast<std::size_t> (i)]))
            ++i;
        return 1000.0 * (i - from) / oversampledRate;
    };
    return { final, firstIndex (onset, [&] (double r) { return r >= 0.9 * final; }),
             firstIndex (end, [&] (double r) { return r <= 0.5 * final; }),
             firstIndex (end, [&] (double r) { return r <= 0.1 * final; }) };
}

TEST (ToneBurst, AttacksInMillisecondsAndReleasesSeveralTimesSlower)
{
    const auto times = measureToneBurst (1.0, controls (50.0f, 0));
    EXPECT_GT (times.reductionDb, 6.0);
    EXPECT_GT (times.attackMs, 5.0);
    EXPECT_LT (times.attackMs, 60.0);
    EXPECT_GT (times.halfReleaseMs, 10.0);
    EXPECT_LT (times.halfReleaseMs, 100.0);
    EXPECT_GT (times.tenthReleaseMs, 60.0);
    EXPECT_LT (times.tenthReleaseMs, 400.0);
    // This check ties release to attack: reaching a tenth must take more than three attack times.
    EXPECT_GT (times.tenthReleaseMs, 3.0 * times.attackMs);
}

TEST (ToneBurst, ReleaseLengthensAfterALongReduction)
{
    const auto shortBurst = measureToneBurst (0.2, controls (50.0f, 0));
    const auto longBurst = measureToneBurst (10.0, controls (50.0f, 0));
    // The same settings and tone differ only in burst length. The longer burst must stretch the
    // tenth-release time by more than 5 %.
    EXPECT_GT (longBurst.tenthReleaseMs, 1.05 * shortBurst.tenthReleaseMs);
}

//==============================================================================
// Total harmonic distortion of a 1050 Hz tone (exactly 168 samples a cycle) with the cell idle.
double harmonicDistortion (double amplitude)
{
    constexpr double frequency = 1050.0;
    // A peak reduction of zero leaves the cell idle, so only the signal path's own nonlinearity is
    // measured.
    auto engine = preparedEngine (controls (0.0f));
    const auto n = static_cast<int> (oversampledRate);
    const auto input = sine (frequency, amplitude, 2 * n);
    std::vector<double> output;
    // The first second is discarded, so filters and state have settled before the analysed second.
    for (int i = 0; i < 2 * n; ++i)
    {
        const auto y = engine.processSample (input[static_cast<std::size_t> (i)]);
        if (i >= n)
            output.push_back (y);
    }

    // This correlates the output with the k-th harmonic over exactly 1050 whole cycles (176400 /
    // 168), so each bin has no leakage from its neighbours.
    auto harmonic = [&] (int k) {
        double re = 0.0, im = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const auto phase = 2.0 * pi * k * frequency * i / oversampledRate;
            re += output[static_cast<std::size_t> (i)] * std::cos (phase);
            im += output[static_cast<std::size_t> (i)] * std::sin (phase);
        }
        return std::hypot (re, im);
    };

    double harmonics = 0.0;
    // Harmonics 2 to 7 are summed as root-sum-square and divided by the fundamental.
    for (int k = 2; k <= 7; ++k)
        harmonics += harmonic (k) * harmonic (k);
    return std::sqrt (harmonics) / harmonic (1);
}

TEST (Distortion, RisesWithLevel)
{
    double previous = 0.0;
    for (double amplitude : { 0.05, 0.2, 0.5, 1.0, 2.0, 4.0 })
    {
        const auto thd = harmonicDistortion (amplitude);
        // Each step must raise distortion by more than half again. The first amplitude only needs
        // a positive result, because previous starts at zero.
        EXPECT_GT (thd, 1.5 * previous) << amplitude;
        previous = thd;
    }
    EXPECT_LT (harmonicDistortion (0.05), 0.0001); // clean at low level
    EXPECT_GT (harmonicDistortion (4.0), 0.01);    // clearly saturating near the top
}

//==============================================================================
struct NoiseCase
{
    double calibrationGain;
    double expectedDbfs;
};

class AnalogueNoiseFloor : public ::testing::TestWithParam<NoiseCase> {};

TEST_P (AnalogueNoiseFloor, IsCalibrated)
{
    CobaltineParameters p;
    p.analogNoise = true;
    auto engine = preparedEngine (p);
    engine.setNoiseCalibrationGain (GetParam().calibrationGain);
    engine.setNoiseSeeds (0, 0); // each channel's built-in seed

    // Half a second of silent warm-up comes before the noise is measured.
    for (int i = 0; i < static_cast<int> (0.5 * oversampledRate); ++i)
        engine.processStereoSample (0.0, 0.0);
    double left = 0.0, right = 0.0, cross = 0.0;
    const auto n = static_cast<int> (oversampledRate);
    for (int i = 0; i < n; ++i)
    {
        const auto [l, r] = engine.processStereoSample (0.0, 0.0);
        left += l * l;
        right += r * r;
        cross += l * r;
    }
    EXPECT_NEAR (decibels (std::sqrt (left / n)), GetParam().expectedDbfs, 0.5);
    EXPECT_NEAR (decibels (std::sqrt (right / n)), GetParam().expectedDbfs, 0.5);
    // This is the normalised correlation of the two channels over the measured second.
    EXPECT_LT (std::abs (cross) / std::sqrt (left * right), 0.05); // the channels' generators are independent
}

INSTANTIATE_TEST_SUITE_P (Calibration, AnalogueNoiseFloor,
                          ::testing::Values (NoiseCase { 1.0, -84.0 }, NoiseCase { 2.0, -84.0 + 6.0206 },
                                             NoiseCase { 8.0, -84.0 + 18.0618 }));

TEST (AnalogueNoise, SwitchedOffLeavesNoNoise)
{
    // With value-initialised parameters, output must stay exactly zero even at a large calibration
    // gain.
    auto engine = preparedEngine ({});
    engine.setNoiseCalibrationGain (8.0);
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ (engine.processSample (0.0), 0.0);
}

} // namespace
} // namespace tavro::dsp::test
