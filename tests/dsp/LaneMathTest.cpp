// The engine's own tanh and log: close to the standard library's, and the same bits in every lane.

#include "dsp/vector/LaneMath.h"
#include "dsp/OpticalTableLookup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tavro::dsp
{
namespace
{

double ulpOf (double x)
{
    // This is the gap from |x| to the next double above it. For example, at x = 1.0 it is 2^-52.
    return std::nextafter (std::abs (x), std::numeric_limits<double>::infinity()) - std::abs (x);
}

double ulpsApart (double a, double b)
{
    // The error is measured in units of the reference b's spacing, so b must be the library
    // result.
    return std::abs (a - b) / ulpOf (b);
}

std::vector<double> sweep (double from, double to, int count, bool logarithmic)
{
    std::vector<double> values;
    // The loop is inclusive, so it yields count + 1 values with both ends present. Logarithmic
    // spacing is geometric: each step multiplies by (to/from)^(1/count).
    for (int i = 0; i <= count; ++i)
    {
        const auto f = static_cast<double> (i) / count;
        values.push_back (logarithmic ? from * std::pow (to / from, f) : from + (to - from) * f);
    }
    return values;
}

TEST (LaneMath, TanhIsWithinAFewUlps)
{
    double worst = 0.0;
    // Magnitudes run from 1e-300 to 30 and both signs are tried, covering the tiny region where
    // tanh x ≈ x and the region where it saturates.
    for (double magnitude : sweep (1e-300, 30.0, 200000, true))
        for (double x : { magnitude, -magnitude })
            worst = std::max (worst, ulpsApart (lanes::tanhOf (x), std::tanh (x)));
    EXPECT_LE (worst, 4.0);
}

TEST (LaneMath, TanhEdges)
{
    EXPECT_EQ (lanes::tanhOf (0.0), 0.0);
    // Large and infinite arguments must saturate to exactly ±1, not to a value one ulp short.
    EXPECT_EQ (lanes::tanhOf (1e6), 1.0);
    EXPECT_EQ (lanes::tanhOf (-1e300), -1.0);
    EXPECT_EQ (lanes::tanhOf (std::numeric_limits<double>::infinity()), 1.0);
}

TEST (LaneMath, LogIsWithinAFewUlpsOfItsMagnitude)
{
    const auto* table = detail::logTableData();
    double worst = 0.0;
    for (double x : sweep (1e-12, 1e12, 400000, true))
    {
        // Near x = 1 the logarithm is tiny; its absolute error is what the curve feels.
        const auto reference = std::log (x);
        // For example, at x = e the reference is 1 and the scale is 1. At x = 1e12 the reference
        // is about 27.6, so the error is counted in that value's ulps.
        const auto scale = std::max (std::abs (reference), 1.0);
        worst = std::max (worst, std::abs (lanes::logOf (table, x) - reference) / ulpOf (scale));
    }
    EXPECT_LE (worst, 4.0);
}

TEST (LaneMath, LogPassesInfinityAndNan)
{
    const auto* table = detail::logTableData();
    EXPECT_EQ (lanes::logOf (table, std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
    EXPECT_TRUE (std::isnan (lanes::logOf (table, std::numeric_limits<double>::quiet_NaN())));
    // log(1) must be exactly zero, not just within a few ulps.
    EXPECT_EQ (lanes::logOf (table, 1.0), 0.0);
}

TEST (LaneMath, TwoLanesGiveTheBitsOfOne)
{
    const auto* table = detail::logTableData();
    for (double x : sweep (-25.0, 25.0, 20001, false))
    {
        // The second lane gets a different argument, so a mix-up between lanes would show.
        const auto y = x * 1.37 + 0.01;
        const auto pair = lanes::tanhOf (lanes::Lanes2::of (x, y));
        EXPECT_EQ (pair.lane0(), lanes::tanhOf (x));
        EXPECT_EQ (pair.lane1(), lanes::tanhOf (y));

        // exp keeps the log arguments positive, spanning roughly e^-25 to e^22.5.
        const auto a = std::exp (x), b = std::exp (y * 0.9);
        const auto logs = lanes::logOf (table, lanes::Lanes2::of (a, b));
        EXPECT_EQ (logs.lane0(), lanes::logOf (table, a));
        EXPECT_EQ (logs.lane1(), lanes::logOf (table, b));
    }
}

} // namespace
} // namespace tavro::dsp
