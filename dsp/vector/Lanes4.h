/*
 * Supplies Lanes4, one 256-bit register of four doubles, with each arithmetic operator, sqrtOf and
 * each comparison mapped to a single AVX instruction. Comparisons yield Mask4, whose lanes are all
 * one bits or all zero bits, and select reads it to pick each lane. absOf, powerOfTwo and
 * withSignOf use the same bit moves as the two-lane register form.
 */
#pragma once

// Engine-internal: four doubles side by side, for translation units built with AVX2 or wider.
// Only the operations of Lanes1.h, none fused, so every lane rounds like a plain double.

#if ! defined(__AVX2__)
 #error "Lanes4.h needs AVX2 code generation"
#endif

#include <immintrin.h>

#include "dsp/vector/Lanes1.h"

namespace tavro::dsp::lanes
{
namespace
{

struct Mask4
{
    __m256d m;
};

struct Lanes4
{
    static constexpr int width = 4;
    Lanes4() noexcept = default;
    Lanes4 (double x) noexcept : v (_mm256_set1_pd (x)) {}
    explicit Lanes4 (__m256d x) noexcept : v (x) {}
    static Lanes4 load (const double* p) noexcept { return Lanes4 { _mm256_loadu_pd (p) }; }
    void store (double* p) const noexcept { _mm256_storeu_pd (p, v); }

    __m256d v;
};

inline Lanes4 operator+ (Lanes4 a, Lanes4 b) noexcept { return Lanes4 { _mm256_add_pd (a.v, b.v) }; }
inline Lanes4 operator- (Lanes4 a, Lanes4 b) noexcept { return Lanes4 { _mm256_sub_pd (a.v, b.v) }; }
inline Lanes4 operator* (Lanes4 a, Lanes4 b) noexcept { return Lanes4 { _mm256_mul_pd (a.v, b.v) }; }
inline Lanes4 operator/ (Lanes4 a, Lanes4 b) noexcept { return Lanes4 { _mm256_div_pd (a.v, b.v) }; }
// _CMP_LT_OQ and the other ordered, quiet predicates give false for a NaN lane, as the scalar
// comparisons do.
inline Mask4 operator< (Lanes4 a, Lanes4 b) noexcept { return { _mm256_cmp_pd (a.v, b.v, _CMP_LT_OQ) }; }
inline Mask4 operator> (Lanes4 a, Lanes4 b) noexcept { return { _mm256_cmp_pd (a.v, b.v, _CMP_GT_OQ) }; }
inline Mask4 operator<= (Lanes4 a, Lanes4 b) noexcept { return { _mm256_cmp_pd (a.v, b.v, _CMP_LE_OQ) }; }
inline Mask4 operator== (Lanes4 a, Lanes4 b) noexcept { return { _mm256_cmp_pd (a.v, b.v, _CMP_EQ_OQ) }; }

// blendv takes the lane of its second operand where the mask lane's top bit is set, which is why b
// comes before a.
inline Lanes4 select (Mask4 c, Lanes4 a, Lanes4 b) noexcept { return Lanes4 { _mm256_blendv_pd (b.v, a.v, c.m) }; }
inline Lanes4 sqrtOf (Lanes4 x) noexcept { return Lanes4 { _mm256_sqrt_pd (x.v) }; }
inline Lanes4 absOf (Lanes4 x) noexcept { return Lanes4 { _mm256_andnot_pd (_mm256_set1_pd (-0.0), x.v) }; }

inline Lanes4 powerOfTwo (Lanes4 k) noexcept
{
    // 1.5 * 2^52 puts the whole k in the low bits; the shift and the add then build the exponent
    // of 2^k.
    const auto shifted = _mm256_castpd_si256 (_mm256_add_pd (k.v, _mm256_set1_pd (6755399441055744.0)));
    const auto bits = _mm256_add_epi64 (_mm256_slli_epi64 (shifted, 52), _mm256_set1_epi64x (0x3FF0000000000000ll));
    return Lanes4 { _mm256_castsi256_pd (bits) };
}

inline Lanes4 withSignOf (Lanes4 magnitude, Lanes4 sign) noexcept
{
    return Lanes4 { _mm256_or_pd (magnitude.v, _mm256_and_pd (sign.v, _mm256_set1_pd (-0.0))) };
}

} // namespace
} // namespace tavro::dsp::lanes
