/*
 * Supplies Lanes2, two doubles side by side, and Mask2, the result of its comparisons, which
 * select reads to pick each lane from one of two values. COBALTINE_SSE2 chooses between two
 * definitions of the same operations. One wraps a 128-bit register and uses one SSE2 instruction
 * per operation. The other holds a plain array and calls the scalar functions of Lanes1.h lane by
 * lane. Lane 0 is always the first double in memory.
 */
#pragma once

// Engine-internal: two doubles side by side, the baseline build's lane type: SSE2 where the
// processor has it (every x86-64 does), otherwise a portable pair. Same operations as Lanes1.h.

#include "dsp/vector/Lanes1.h"

namespace tavro::dsp::lanes
{
namespace
{

#if COBALTINE_SSE2
struct Lanes2;

// Each lane holds all one bits or all zero bits, as the compare instructions produce them; select
// relies on that.
struct Mask2
{
    __m128d m;
};

struct Lanes2
{
    static constexpr int width = 2;
    Lanes2() noexcept = default;
    // Implicit, so a plain double converts to both lanes wherever an operator or select expects a
    // Lanes2.
    Lanes2 (double x) noexcept : v (_mm_set1_pd (x)) {}
    explicit Lanes2 (__m128d x) noexcept : v (x) {}
    // _mm_set_pd takes the high element first, so lane1 goes first and lane0 ends up in the low
    // element.
    static Lanes2 of (double lane0, double lane1) noexcept { return Lanes2 { _mm_set_pd (lane1, lane0) }; }
    static Lanes2 load (const double* p) noexcept { return Lanes2 { _mm_loadu_pd (p) }; }
    void store (double* p) const noexcept { _mm_storeu_pd (p, v); }
    double lane0() const noexcept { return _mm_cvtsd_f64 (v); }
    double lane1() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }
    // Immediate 1 takes element 1 for the low lane and element 0 for the high one.
    Lanes2 swapped() const noexcept { return Lanes2 { _mm_shuffle_pd (v, v, 1) }; }

    __m128d v;
};

inline Lanes2 operator+ (Lanes2 a, Lanes2 b) noexcept { return Lanes2 { _mm_add_pd (a.v, b.v) }; }
inline Lanes2 operator- (Lanes2 a, Lanes2 b) noexcept { return Lanes2 { _mm_sub_pd (a.v, b.v) }; }
inline Lanes2 operator* (Lanes2 a, Lanes2 b) noexcept { return Lanes2 { _mm_mul_pd (a.v, b.v) }; }
inline Lanes2 operator/ (Lanes2 a, Lanes2 b) noexcept { return Lanes2 { _mm_div_pd (a.v, b.v) }; }
// Ordered compares: a NaN on either side gives an all-zero lane, just as the scalar < gives false.
inline Mask2 operator< (Lanes2 a, Lanes2 b) noexcept { return { _mm_cmplt_pd (a.v, b.v) }; }
inline Mask2 operator> (Lanes2 a, Lanes2 b) noexcept { return { _mm_cmpgt_pd (a.v, b.v) }; }
inline Mask2 operator<= (Lanes2 a, Lanes2 b) noexcept { return { _mm_cmple_pd (a.v, b.v) }; }
inline Mask2 operator== (Lanes2 a, Lanes2 b) noexcept { return { _mm_cmpeq_pd (a.v, b.v) }; }
// Flips every bit, so a lane that compared false because of a NaN becomes true.
inline Mask2 operator! (Mask2 a) noexcept { return { _mm_xor_pd (a.m, _mm_castsi128_pd (_mm_set1_epi32 (-1))) }; }

inline Lanes2 select (Mask2 c, Lanes2 a, Lanes2 b) noexcept
{
    return Lanes2 { _mm_or_pd (_mm_and_pd (c.m, a.v), _mm_andnot_pd (c.m, b.v)) };
}

inline Lanes2 sqrtOf (Lanes2 x) noexcept { return Lanes2 { _mm_sqrt_pd (x.v) }; }
// -0.0 is only the sign bit, so andnot clears that bit and nothing else.
inline Lanes2 absOf (Lanes2 x) noexcept { return Lanes2 { _mm_andnot_pd (_mm_set1_pd (-0.0), x.v) }; }

inline Mask2 maskOf (Lanes2, bool condition) noexcept
{
    return { _mm_castsi128_pd (_mm_set1_epi32 (condition ? -1 : 0)) };
}

inline Lanes2 powerOfTwo (Lanes2 k) noexcept
{
    // Adding 1.5 * 2^52 leaves the whole k, in two's complement, in the low mantissa bits. The
    // shift by 52 moves them into the exponent field and the add biases them. k = 3 gives 0x402 <<
    // 52, which is 8.0. k = -1 leaves all ones, and the add wraps to 0x3FE << 52, which is 0.5.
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
    // For positive x the shift leaves the biased exponent alone. 0x4330... is 2^52, whose mantissa
    // holds the exponent exactly as 2^52 + field. For x = 8.0 the field is 1026, and subtracting
    // 2^52 + 1023 leaves 3.
    const auto asDouble = _mm_castsi128_pd (_mm_or_si128 (field, _mm_set1_epi64x (0x4330000000000000ll)));
    return Lanes2 { _mm_sub_pd (asDouble, _mm_set1_pd (4503599627371519.0)) }; // 2^52 + 1023
}

inline Lanes2 mantissaOf (Lanes2 x) noexcept
{
    // Keeps the fraction bits under the exponent of 1.0, so the result lies in [1, 2): 12.0, which
    // is 1.5 * 2^3, gives 1.5.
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

 // Each operator does the scalar operation on lane 0, then on lane 1.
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
 #undef COBALTINE_LANEWISE_COMPARE
inline Mask2 operator== (Lanes2 a, Lanes2 b) noexcept
{
    return { { exactlyEqual (a.v[0], b.v[0]), exactlyEqual (a.v[1], b.v[1]) } };
}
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

} // namespace
} // namespace tavro::dsp::lanes
