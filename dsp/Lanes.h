#pragma once

// Engine-internal: one set of arithmetic for a plain double and for two doubles side by side.
//
// The engine's kernels are templates over the lane type. Every lane type offers only operations
// that round exactly like the scalar ones (+ - * / sqrt, comparisons, selects, bit moves; never a
// fused multiply-add), so a value computed in any lane of any width has the same bits as the same
// value computed alone. The per-frame and the block paths rely on that.
//
// Everything lives in an unnamed namespace: a translation unit built for a wider instruction set
// gets its own copies instead of lending them to the others at link time.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define COBALTINE_SSE2 1
#else
 #define COBALTINE_SSE2 0
#endif

// The kernels are small and called once per sample: they must melt into the loops that call them.
#if defined(__GNUC__)
 #define COBALTINE_INLINE inline __attribute__ ((always_inline))
 #define COBALTINE_INLINE_LAMBDA __attribute__ ((always_inline))
#else
 #define COBALTINE_INLINE inline
 #define COBALTINE_INLINE_LAMBDA
#endif

namespace tavro::dsp::lanes
{
namespace
{

//==============================================================================
// A plain double as a lane type of width one.
inline double select (bool condition, double a, double b) noexcept { return condition ? a : b; }
inline double sqrtOf (double x) noexcept { return std::sqrt (x); }
inline double absOf (double x) noexcept { return std::fabs (x); }
inline bool maskOf (double, bool condition) noexcept { return condition; }

inline std::uint64_t bitsOf (double x) noexcept
{
    std::uint64_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

inline double fromBits (std::uint64_t b) noexcept
{
    double x;
    std::memcpy (&x, &b, sizeof x);
    return x;
}

// 2^k for a whole k in [-1022, 1023] held as a double: k + 1.5 * 2^52 holds k in its low bits,
// which are shifted into the exponent field and biased.
inline double powerOfTwo (double k) noexcept
{
    return fromBits ((bitsOf (k + 6755399441055744.0) << 52) + 0x3FF0000000000000ull);
}

// The sign of `sign` on the magnitude of `magnitude` (which has its sign bit clear).
inline double withSignOf (double magnitude, double sign) noexcept
{
    return fromBits (bitsOf (magnitude) | (bitsOf (sign) & 0x8000000000000000ull));
}

// x = 2^e * m with m in [1, 2), for positive normal x; e as a whole double.
inline double exponentOf (double x) noexcept
{
    return static_cast<double> (static_cast<std::int64_t> ((bitsOf (x) >> 52) & 0x7FF) - 1023);
}

inline double mantissaOf (double x) noexcept
{
    return fromBits ((bitsOf (x) & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
}

//==============================================================================
#if COBALTINE_SSE2
struct Lanes2;

struct Mask2
{
    __m128d m;
};

struct Lanes2
{
    static constexpr int width = 2;
    Lanes2() noexcept = default;
    Lanes2 (double x) noexcept : v (_mm_set1_pd (x)) {}
    explicit Lanes2 (__m128d x) noexcept : v (x) {}
    static Lanes2 of (double lane0, double lane1) noexcept { return Lanes2 { _mm_set_pd (lane1, lane0) }; }
    static Lanes2 load (const double* p) noexcept { return Lanes2 { _mm_loadu_pd (p) }; }
    void store (double* p) const noexcept { _mm_storeu_pd (p, v); }
    double lane0() const noexcept { return _mm_cvtsd_f64 (v); }
    double lane1() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }
    Lanes2 swapped() const noexcept { return Lanes2 { _mm_shuffle_pd (v, v, 1) }; }

    __m128d v;
};

inline Lanes2 operator+ (Lanes2 a, Lanes2 b) noexcept { return Lanes2 { _mm_add_pd (a.v, b.v) }; }
inline Lanes2 operator- (Lanes2 a, Lanes2 b) noexcept { return Lanes2 { _mm_sub_pd (a.v, b.v) }; }
inline Lanes2 operator* (Lanes2 a, Lanes2 b) noexcept { return Lanes2 { _mm_mul_pd (a.v, b.v) }; }
inline Lanes2 operator/ (Lanes2 a, Lanes2 b) noexcept { return Lanes2 { _mm_div_pd (a.v, b.v) }; }
inline Mask2 operator< (Lanes2 a, Lanes2 b) noexcept { return { _mm_cmplt_pd (a.v, b.v) }; }
inline Mask2 operator> (Lanes2 a, Lanes2 b) noexcept { return { _mm_cmpgt_pd (a.v, b.v) }; }
inline Mask2 operator<= (Lanes2 a, Lanes2 b) noexcept { return { _mm_cmple_pd (a.v, b.v) }; }
inline Mask2 operator== (Lanes2 a, Lanes2 b) noexcept { return { _mm_cmpeq_pd (a.v, b.v) }; }
inline Mask2 operator! (Mask2 a) noexcept { return { _mm_xor_pd (a.m, _mm_castsi128_pd (_mm_set1_epi32 (-1))) }; }

inline Lanes2 select (Mask2 c, Lanes2 a, Lanes2 b) noexcept
{
    return Lanes2 { _mm_or_pd (_mm_and_pd (c.m, a.v), _mm_andnot_pd (c.m, b.v)) };
}

inline Lanes2 sqrtOf (Lanes2 x) noexcept { return Lanes2 { _mm_sqrt_pd (x.v) }; }
inline Lanes2 absOf (Lanes2 x) noexcept { return Lanes2 { _mm_andnot_pd (_mm_set1_pd (-0.0), x.v) }; }

inline Mask2 maskOf (Lanes2, bool condition) noexcept
{
    return { _mm_castsi128_pd (_mm_set1_epi32 (condition ? -1 : 0)) };
}

inline Lanes2 powerOfTwo (Lanes2 k) noexcept
{
    const auto shifted = _mm_castpd_si128 (_mm_add_pd (k.v, _mm_set1_pd (6755399441055744.0)));
    const auto bits = _mm_add_epi64 (_mm_slli_epi64 (shifted, 52), _mm_set1_epi64x (0x3FF0000000000000ll));
    return Lanes2 { _mm_castsi128_pd (bits) };
}

inline Lanes2 withSignOf (Lanes2 magnitude, Lanes2 sign) noexcept
{
    return Lanes2 { _mm_or_pd (magnitude.v, _mm_and_pd (sign.v, _mm_set1_pd (-0.0))) };
}

inline Lanes2 exponentOf (Lanes2 x) noexcept
{
    // The biased exponent placed in the mantissa of 2^52, then both offsets taken away exactly.
    const auto field = _mm_srli_epi64 (_mm_castpd_si128 (x.v), 52);
    const auto asDouble = _mm_castsi128_pd (_mm_or_si128 (field, _mm_set1_epi64x (0x4330000000000000ll)));
    return Lanes2 { _mm_sub_pd (asDouble, _mm_set1_pd (4503599627371519.0)) }; // 2^52 + 1023
}

inline Lanes2 mantissaOf (Lanes2 x) noexcept
{
    const auto m = _mm_and_si128 (_mm_castpd_si128 (x.v), _mm_set1_epi64x (0x000FFFFFFFFFFFFFll));
    return Lanes2 { _mm_castsi128_pd (_mm_or_si128 (m, _mm_set1_epi64x (0x3FF0000000000000ll))) };
}

#else
// Portable two-lane fallback: the same operations, one lane after the other.
struct Mask2
{
    bool m[2];
};

struct Lanes2
{
    static constexpr int width = 2;
    Lanes2() noexcept = default;
    Lanes2 (double x) noexcept : v { x, x } {}
    static Lanes2 of (double lane0, double lane1) noexcept
    {
        Lanes2 r;
        r.v[0] = lane0;
        r.v[1] = lane1;
        return r;
    }
    static Lanes2 load (const double* p) noexcept { return of (p[0], p[1]); }
    void store (double* p) const noexcept { p[0] = v[0]; p[1] = v[1]; }
    double lane0() const noexcept { return v[0]; }
    double lane1() const noexcept { return v[1]; }
    Lanes2 swapped() const noexcept { return of (v[1], v[0]); }

    double v[2];
};

 #define COBALTINE_LANEWISE(op) \
     inline Lanes2 operator op (Lanes2 a, Lanes2 b) noexcept { return Lanes2::of (a.v[0] op b.v[0], a.v[1] op b.v[1]); }
COBALTINE_LANEWISE (+)
COBALTINE_LANEWISE (-)
COBALTINE_LANEWISE (*)
COBALTINE_LANEWISE (/)
 #undef COBALTINE_LANEWISE
 #define COBALTINE_LANEWISE_COMPARE(op) \
     inline Mask2 operator op (Lanes2 a, Lanes2 b) noexcept { return { { a.v[0] op b.v[0], a.v[1] op b.v[1] } }; }
COBALTINE_LANEWISE_COMPARE (<)
COBALTINE_LANEWISE_COMPARE (>)
COBALTINE_LANEWISE_COMPARE (<=)
COBALTINE_LANEWISE_COMPARE (==)
 #undef COBALTINE_LANEWISE_COMPARE
inline Mask2 operator! (Mask2 a) noexcept { return { { ! a.m[0], ! a.m[1] } }; }
inline Mask2 maskOf (Lanes2, bool condition) noexcept { return { { condition, condition } }; }

inline Lanes2 select (Mask2 c, Lanes2 a, Lanes2 b) noexcept
{
    return Lanes2::of (c.m[0] ? a.v[0] : b.v[0], c.m[1] ? a.v[1] : b.v[1]);
}

 #define COBALTINE_LANEWISE_CALL(name) \
     inline Lanes2 name (Lanes2 x) noexcept { return Lanes2::of (name (x.v[0]), name (x.v[1])); }
COBALTINE_LANEWISE_CALL (sqrtOf)
COBALTINE_LANEWISE_CALL (absOf)
COBALTINE_LANEWISE_CALL (powerOfTwo)
COBALTINE_LANEWISE_CALL (exponentOf)
COBALTINE_LANEWISE_CALL (mantissaOf)
 #undef COBALTINE_LANEWISE_CALL
inline Lanes2 withSignOf (Lanes2 m, Lanes2 s) noexcept
{
    return Lanes2::of (withSignOf (m.v[0], s.v[0]), withSignOf (m.v[1], s.v[1]));
}
#endif

//==============================================================================
// N vectors advanced in lockstep: one long dependency chain becomes N interleaved ones, so the
// dividers and multipliers stay busy while each chain waits for its last result.
template <typename V, int N>
struct Lockstep
{
    Lockstep() noexcept = default;
    Lockstep (double x) noexcept
    {
        for (auto& p : part)
            p = V (x);
    }

    static constexpr int width = N * V::width;

    static Lockstep load (const double* p) noexcept
    {
        Lockstep r;
        for (int i = 0; i < N; ++i)
            r.part[i] = V::load (p + i * V::width);
        return r;
    }

    void store (double* p) const noexcept
    {
        for (int i = 0; i < N; ++i)
            part[i].store (p + i * V::width);
    }

    V part[N];
};

template <typename M, int N>
struct LockstepMask
{
    M part[N];
};

#define COBALTINE_LOCKSTEP_BINARY(op)                                                                   \
    template <typename V, int N>                                                                       \
    inline Lockstep<V, N> operator op (const Lockstep<V, N>& a, const Lockstep<V, N>& b) noexcept      \
    {                                                                                                  \
        Lockstep<V, N> r;                                                                              \
        for (int i = 0; i < N; ++i)                                                                    \
            r.part[i] = a.part[i] op b.part[i];                                                        \
        return r;                                                                                      \
    }
COBALTINE_LOCKSTEP_BINARY (+)
COBALTINE_LOCKSTEP_BINARY (-)
COBALTINE_LOCKSTEP_BINARY (*)
COBALTINE_LOCKSTEP_BINARY (/)
#undef COBALTINE_LOCKSTEP_BINARY

#define COBALTINE_LOCKSTEP_COMPARE(op)                                                                  \
    template <typename V, int N>                                                                       \
    inline auto operator op (const Lockstep<V, N>& a, const Lockstep<V, N>& b) noexcept                \
    {                                                                                                  \
        LockstepMask<decltype (a.part[0] op b.part[0]), N> r;                                          \
        for (int i = 0; i < N; ++i)                                                                    \
            r.part[i] = a.part[i] op b.part[i];                                                        \
        return r;                                                                                      \
    }
COBALTINE_LOCKSTEP_COMPARE (<)
COBALTINE_LOCKSTEP_COMPARE (>)
COBALTINE_LOCKSTEP_COMPARE (<=)
COBALTINE_LOCKSTEP_COMPARE (==)
#undef COBALTINE_LOCKSTEP_COMPARE

template <typename M, typename V, int N>
inline Lockstep<V, N> select (const LockstepMask<M, N>& c, const Lockstep<V, N>& a, const Lockstep<V, N>& b) noexcept
{
    Lockstep<V, N> r;
    for (int i = 0; i < N; ++i)
        r.part[i] = select (c.part[i], a.part[i], b.part[i]);
    return r;
}

#define COBALTINE_LOCKSTEP_UNARY(name)                                                                  \
    template <typename V, int N>                                                                       \
    inline Lockstep<V, N> name (const Lockstep<V, N>& x) noexcept                                      \
    {                                                                                                  \
        Lockstep<V, N> r;                                                                              \
        for (int i = 0; i < N; ++i)                                                                    \
            r.part[i] = name (x.part[i]);                                                              \
        return r;                                                                                      \
    }
COBALTINE_LOCKSTEP_UNARY (sqrtOf)
COBALTINE_LOCKSTEP_UNARY (absOf)
COBALTINE_LOCKSTEP_UNARY (powerOfTwo)
#undef COBALTINE_LOCKSTEP_UNARY

template <typename V, int N>
inline Lockstep<V, N> withSignOf (const Lockstep<V, N>& m, const Lockstep<V, N>& s) noexcept
{
    Lockstep<V, N> r;
    for (int i = 0; i < N; ++i)
        r.part[i] = withSignOf (m.part[i], s.part[i]);
    return r;
}

//==============================================================================
// Shared helpers in terms of the operations above, so that every lane type rounds alike.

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

// Natural logarithm of a positive normal x, to within an ulp or two of its absolute value:
// x = 2^e m, m = c (1 + r) with c from the table and 0 <= r < 1/128, log1p(r) from a short series.
// No division, so the cell's feedback path stays short. +inf and NaN come back unchanged.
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
