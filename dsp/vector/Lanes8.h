#pragma once

// Engine-internal: eight doubles side by side, for translation units built with AVX-512 (foundation
// and vector-length extensions). Masks live in the mask registers; bit operations go through the
// integer forms, which the foundation instruction set has. Only the operations of Lanes1.h, none
// fused, so every lane rounds like a plain double.

#if ! defined(__AVX512F__)
 #error "Lanes8.h needs AVX-512 code generation"
#endif

#include <immintrin.h>

#include "dsp/vector/Lanes1.h"

namespace tavro::dsp::lanes
{
namespace
{

struct Lanes8
{
    static constexpr int width = 8;
    Lanes8() noexcept = default;
    Lanes8 (double x) noexcept : v (_mm512_set1_pd (x)) {}
    explicit Lanes8 (__m512d x) noexcept : v (x) {}
    static Lanes8 load (const double* p) noexcept { return Lanes8 { _mm512_loadu_pd (p) }; }
    void store (double* p) const noexcept { _mm512_storeu_pd (p, v); }

    __m512d v;
};

struct Mask8
{
    __mmask8 m;
};

inline Lanes8 operator+ (Lanes8 a, Lanes8 b) noexcept { return Lanes8 { _mm512_add_pd (a.v, b.v) }; }
inline Lanes8 operator- (Lanes8 a, Lanes8 b) noexcept { return Lanes8 { _mm512_sub_pd (a.v, b.v) }; }
inline Lanes8 operator* (Lanes8 a, Lanes8 b) noexcept { return Lanes8 { _mm512_mul_pd (a.v, b.v) }; }
inline Lanes8 operator/ (Lanes8 a, Lanes8 b) noexcept { return Lanes8 { _mm512_div_pd (a.v, b.v) }; }
inline Mask8 operator< (Lanes8 a, Lanes8 b) noexcept { return { _mm512_cmp_pd_mask (a.v, b.v, _CMP_LT_OQ) }; }
inline Mask8 operator> (Lanes8 a, Lanes8 b) noexcept { return { _mm512_cmp_pd_mask (a.v, b.v, _CMP_GT_OQ) }; }
inline Mask8 operator<= (Lanes8 a, Lanes8 b) noexcept { return { _mm512_cmp_pd_mask (a.v, b.v, _CMP_LE_OQ) }; }
inline Mask8 operator== (Lanes8 a, Lanes8 b) noexcept { return { _mm512_cmp_pd_mask (a.v, b.v, _CMP_EQ_OQ) }; }

inline Lanes8 select (Mask8 c, Lanes8 a, Lanes8 b) noexcept { return Lanes8 { _mm512_mask_blend_pd (c.m, b.v, a.v) }; }
// The masked form with every lane selected is the same instruction; the plain one takes an
// undefined source in GCC 12's header, which its uninitialised-use warning flags at -O1.
inline Lanes8 sqrtOf (Lanes8 x) noexcept { return Lanes8 { _mm512_mask_sqrt_pd (x.v, static_cast<__mmask8> (0xFF), x.v) }; }

inline __m512i bitsOf (Lanes8 x) noexcept { return _mm512_castpd_si512 (x.v); }
inline Lanes8 fromBits (__m512i b) noexcept { return Lanes8 { _mm512_castsi512_pd (b) }; }

inline Lanes8 absOf (Lanes8 x) noexcept
{
    return fromBits (_mm512_and_si512 (bitsOf (x), _mm512_set1_epi64 (0x7FFFFFFFFFFFFFFFll)));
}

// The shift in its zero-masked form with every lane selected, for the reason given at sqrtOf: the
// same instruction, and the same code as the plain form once optimised.
inline Lanes8 powerOfTwo (Lanes8 k) noexcept
{
    const auto shifted = bitsOf (Lanes8 { _mm512_add_pd (k.v, _mm512_set1_pd (6755399441055744.0)) });
    const auto exponent = _mm512_maskz_slli_epi64 (static_cast<__mmask8> (0xFF), shifted, 52);
    return fromBits (_mm512_add_epi64 (exponent, _mm512_set1_epi64 (0x3FF0000000000000ll)));
}

inline Lanes8 withSignOf (Lanes8 magnitude, Lanes8 sign) noexcept
{
    const auto signBit = _mm512_and_si512 (bitsOf (sign), _mm512_set1_epi64 (static_cast<long long> (0x8000000000000000ull)));
    return fromBits (_mm512_or_si512 (bitsOf (magnitude), signBit));
}

} // namespace
} // namespace tavro::dsp::lanes
