#pragma once

// Engine-internal: the lane math the kernels share (min, max, clamps, tanh, logarithm), written in
// terms of the lane types' own operations, so that every lane type rounds alike.

#include "dsp/vector/Lanes1.h"
#include "dsp/vector/Lanes2.h"

namespace tavro::dsp::lanes
{
namespace
{

template <typename V>
inline auto exactlyEqual (V a, V b) noexcept { return a == b; }

// True where x is finite: x - x is exactly 0 there, and NaN for a NaN or either infinity.
template <typename V>
inline auto finiteMask (V x) noexcept { return exactlyEqual (x - x, V (0.0)); }

// The smaller of a and b, b < a ? b : a: a NaN in a passes, a NaN in b does not.
template <typename V>
inline V minOf (V a, V b) noexcept { return select (b < a, b, a); }

// The larger of a and b, a < b ? b : a.
template <typename V>
inline V maxOf (V a, V b) noexcept { return select (a < b, b, a); }

// Clamped to [0, 1]; a NaN stays a NaN.
template <typename V>
inline V clampUnit (V x) noexcept { return select (x < V (0.0), V (0.0), select (x > V (1.0), V (1.0), x)); }

// Round to the nearest whole number (ties to even), for |x| < 2^51.
template <typename V>
inline V roundToWhole (V x) noexcept
{
    const V shifter (6755399441055744.0); // 1.5 * 2^52
    return (x + shifter) - shifter;
}

// tanh to within a few units in the last place: tanh|x| = e / (e + 2) with e = expm1(2|x|), and
// expm1 from a short polynomial on the reduced argument, so small arguments keep their precision.
template <typename V>
COBALTINE_INLINE V tanhOf (V x) noexcept
{
    constexpr double log2e = 1.4426950408889634074;
    constexpr double ln2High = 6.93147180369123816490e-01; // whole multiples of it are exact
    constexpr double ln2Low = 1.90821492927058770002e-10;

    // tanh(20) rounds to 1, and the clamp keeps 2^k far from overflow.
    const auto y = minOf (absOf (x) * V (2.0), V (40.0));
    const auto k = roundToWhole (y * V (log2e));
    const auto r = (y - k * V (ln2High)) - k * V (ln2Low); // |r| <= ln2 / 2

    // expm1(r) = r + r^2 (1/2! + r (1/3! + ... )), Taylor to r^13: below half an ulp on this range.
    auto p = V (1.0 / 6227020800.0);
    p = p * r + V (1.0 / 479001600.0);
    p = p * r + V (1.0 / 39916800.0);
    p = p * r + V (1.0 / 3628800.0);
    p = p * r + V (1.0 / 362880.0);
    p = p * r + V (1.0 / 40320.0);
    p = p * r + V (1.0 / 5040.0);
    p = p * r + V (1.0 / 720.0);
    p = p * r + V (1.0 / 120.0);
    p = p * r + V (1.0 / 24.0);
    p = p * r + V (1.0 / 6.0);
    p = p * r + V (0.5);
    const auto expm1r = r + (r * r) * p;

    // expm1(y) = 2^k expm1(r) + (2^k - 1), both parts exact before the one rounding of the sum.
    const auto scale = powerOfTwo (k);
    const auto expm1y = scale * expm1r + (scale - V (1.0));
    return withSignOf (expm1y / (expm1y + V (2.0)), x);
}

// The logarithm's reduction table (built once, see OpticalTableLookup.h): for each of 128 slices of
// the mantissa [1, 2), the reciprocal of its lower end and minus the logarithm of that reciprocal,
// side by side. The first slice starts at 1 itself, so log(1) is exactly 0.
constexpr int logTableSlices = 128;

inline int logSliceOf (double x) noexcept
{
    return static_cast<int> ((bitsOf (x) >> 45) & (logTableSlices - 1));
}

inline double logReciprocalOf (const double* table, double x) noexcept { return table[2 * logSliceOf (x)]; }
inline double logOffsetOf (const double* table, double x) noexcept { return table[2 * logSliceOf (x) + 1]; }

#if COBALTINE_SSE2
inline void logTableEntries (const double* table, Lanes2 x, Lanes2& reciprocal, Lanes2& offset) noexcept
{
    const auto slices = _mm_and_si128 (_mm_srli_epi64 (_mm_castpd_si128 (x.v), 45), _mm_set1_epi64x (logTableSlices - 1));
    const auto pair0 = _mm_loadu_pd (table + 2 * _mm_cvtsi128_si32 (slices));
    const auto pair1 = _mm_loadu_pd (table + 2 * _mm_cvtsi128_si32 (_mm_shuffle_epi32 (slices, 2)));
    reciprocal = Lanes2 { _mm_unpacklo_pd (pair0, pair1) };
    offset = Lanes2 { _mm_unpackhi_pd (pair0, pair1) };
}
#else
inline void logTableEntries (const double* table, Lanes2 x, Lanes2& reciprocal, Lanes2& offset) noexcept
{
    reciprocal = Lanes2::of (logReciprocalOf (table, x.v[0]), logReciprocalOf (table, x.v[1]));
    offset = Lanes2::of (logOffsetOf (table, x.v[0]), logOffsetOf (table, x.v[1]));
}
#endif

inline void logTableEntries (const double* table, double x, double& reciprocal, double& offset) noexcept
{
    reciprocal = logReciprocalOf (table, x);
    offset = logOffsetOf (table, x);
}

// The logarithm in two parts, whole + fraction: e ln2 minus the table's log, known early, and
// log1p(r), the long chain. Callers that scale the result can scale the parts separately.
template <typename V>
struct LogParts
{
    V whole, fraction;
};

template <typename V>
COBALTINE_INLINE LogParts<V> logPartsOf (const double* table, V x) noexcept
{
    constexpr double ln2 = 0.69314718055994530942;
    V reciprocal, offset;
    logTableEntries (table, x, reciprocal, offset);
    const auto r = mantissaOf (x) * reciprocal - V (1.0);

    // log1p(r) = r + r^2 (-1/2 + r/3 - r^2/4 + r^3/5 - r^4/6 + r^5/7); the next term is below 2^-59.
    const auto r2 = r * r;
    const auto low = V (-0.5) + r * V (1.0 / 3.0);
    const auto mid = V (-0.25) + r * V (0.2);
    const auto high = V (-1.0 / 6.0) + r * V (1.0 / 7.0);
    const auto series = low + r2 * (mid + r2 * high);
    return { exponentOf (x) * V (ln2) + offset, r + r2 * series };
}

// Natural logarithm of a positive normal x, to within an ulp or two of its absolute value:
// x = 2^e m, m = c (1 + r) with c from the table and 0 <= r < 1/128, log1p(r) from a short series.
// No division, so the cell's feedback path stays short. +inf and NaN come back unchanged.
template <typename V>
COBALTINE_INLINE V logOf (const double* table, V x) noexcept
{
    const auto parts = logPartsOf (table, x);
    return select (x < V (std::numeric_limits<double>::infinity()), parts.whole + parts.fraction, x);
}

// a log10(x) + b, the scale applied to both parts so that only a multiply and an add follow the
// series; +inf and NaN come back unchanged.
template <typename V>
COBALTINE_INLINE V scaledLog10Of (const double* table, V x, double a, double b) noexcept
{
    const auto scale = a * 0.43429448190325182765;
    const auto parts = logPartsOf (table, x);
    const auto result = parts.fraction * V (scale) + (parts.whole * V (scale) + V (b));
    return select (x < V (std::numeric_limits<double>::infinity()), result, x);
}

} // namespace
} // namespace tavro::dsp::lanes
