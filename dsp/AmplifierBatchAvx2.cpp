// The amplifier stage in four-lane vectors. Built with AVX2 code generation and called only after
// the processor has been checked for it. No fused multiply-adds: each lane rounds like the scalar
// solve, so the results keep the bits of the two-lane and one-lane paths.

#include "dsp/AmplifierBatch.h"

#include <immintrin.h>

#include "dsp/EngineKernels.h"

namespace tavro::dsp::lanes
{
namespace
{

// Holds a comparison result: each lane is all ones where true and all zeros where false, which is
// how the blend in select reads it.
struct Mask4
{
    __m256d m;
};

struct Lanes4
{
    Lanes4() noexcept = default;
    // The constructor is implicit so that scalar constants in the kernels broadcast to all four
    // lanes.
    Lanes4 (double x) noexcept : v (_mm256_set1_pd (x)) {}
    explicit Lanes4 (__m256d x) noexcept : v (x) {}
    // Loads and stores are unaligned, so drives + i needs no 32-byte alignment.
    static Lanes4 load (const double* p) noexcept { return Lanes4 { _mm256_loadu_pd (p) }; }
    void store (double* p) const noexcept { _mm256_storeu_pd (p, v); }

    __m256d v;
};

inline Lanes4 operator+ (Lanes4 a, Lanes4 b) noexcept { return Lanes4 { _mm256_add_pd (a.v, b.v) }; }
inline Lanes4 operator- (Lanes4 a, Lanes4 b) noexcept { return Lanes4 { _mm256_sub_pd (a.v, b.v) }; }
inline Lanes4 operator* (Lanes4 a, Lanes4 b) noexcept { return Lanes4 { _mm256_mul_pd (a.v, b.v) }; }
inline Lanes4 operator/ (Lanes4 a, Lanes4 b) noexcept { return Lanes4 { _mm256_div_pd (a.v, b.v) }; }
// These are ordered quiet compares, so a lane holding NaN compares false.
inline Mask4 operator< (Lanes4 a, Lanes4 b) noexcept { return { _mm256_cmp_pd (a.v, b.v, _CMP_LT_OQ) }; }
inline Mask4 operator> (Lanes4 a, Lanes4 b) noexcept { return { _mm256_cmp_pd (a.v, b.v, _CMP_GT_OQ) }; }
inline Mask4 operator<= (Lanes4 a, Lanes4 b) noexcept { return { _mm256_cmp_pd (a.v, b.v, _CMP_LE_OQ) }; }
inline Mask4 operator== (Lanes4 a, Lanes4 b) noexcept { return { _mm256_cmp_pd (a.v, b.v, _CMP_EQ_OQ) }; }

// Takes a where c is set and b elsewhere.
inline Lanes4 select (Mask4 c, Lanes4 a, Lanes4 b) noexcept { return Lanes4 { _mm256_blendv_pd (b.v, a.v, c.m) }; }
inline Lanes4 sqrtOf (Lanes4 x) noexcept { return Lanes4 { _mm256_sqrt_pd (x.v) }; }
// Clears the sign bit of each lane.
inline Lanes4 absOf (Lanes4 x) noexcept { return Lanes4 { _mm256_andnot_pd (_mm256_set1_pd (-0.0), x.v) }; }

// Gives 2 to the power k for whole k. The added constant leaves the rounded k in the low bits, the
// shift moves it into the exponent field, and adding the bits of 1.0 applies the bias, so k = 3
// gives 8.0.
inline Lanes4 powerOfTwo (Lanes4 k) noexcept
{
    const auto shifted = _mm256_castpd_si256 (_mm256_add_pd (k.v, _mm256_set1_pd (6755399441055744.0)));
    const auto bits = _mm256_add_epi64 (_mm256_slli_epi64 (shifted, 52), _mm256_set1_epi64x (0x3FF0000000000000ll));
    return Lanes4 { _mm256_castsi256_pd (bits) };
}

// ORs the sign bit of sign into magnitude, whose own sign bit must be clear.
inline Lanes4 withSignOf (Lanes4 magnitude, Lanes4 sign) noexcept
{
    return Lanes4 { _mm256_or_pd (magnitude.v, _mm256_and_pd (sign.v, _mm256_set1_pd (-0.0))) };
}

} // namespace
} // namespace tavro::dsp::lanes

namespace tavro::dsp::detail
{

void solveFeedbackAmplifiersAvx2 (const double* drives, double* amplified, int count) noexcept
{
    constexpr int chains = 2;
    using Vectors = lanes::Lockstep<lanes::Lanes4, chains>;
    int i = 0;
    // Each pass solves eight drives in two four-lane vectors, then one vector of four, then
    // scalars. For example, count 13 gives 8, then 4, then 1.
    for (; i + 4 * chains <= count; i += 4 * chains)
    {
        Vectors x;
        for (int c = 0; c < chains; ++c)
            x.part[c] = lanes::Lanes4::load (drives + i + 4 * c);
        const auto y = kernels::feedbackAmplifier (x);
        for (int c = 0; c < chains; ++c)
            y.part[c].store (amplified + i + 4 * c);
    }
    for (; i + 4 <= count; i += 4)
        kernels::feedbackAmplifier (lanes::Lanes4::load (drives + i)).store (amplified + i);
    for (; i < count; ++i)
        amplified[i] = kernels::feedbackAmplifier (drives[i]);
}

} // namespace tavro::dsp::detail
