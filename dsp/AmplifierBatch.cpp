/*
 * Solves the amplifier stage for count drives into amplified. It uses the four-lane AVX2 build
 * when that is compiled in and the processor reports AVX2; otherwise it uses the two-lane loop
 * here.
 */
#include "dsp/AmplifierBatch.h"

#include "dsp/EngineKernels.h"

namespace tavro::dsp::detail
{
namespace
{

constexpr int chains = 4;

void solveInTwoLanes (const double* drives, double* amplified, int count) noexcept
{
    using Vectors = lanes::Lockstep<lanes::Lanes2, chains>;
    int i = 0;
    // Each pass solves eight drives as four independent two-lane vectors. For example, count 19
    // gives two passes, then 3 scalar solves.
    for (; i + 2 * chains <= count; i += 2 * chains)
    {
        Vectors x;
        for (int c = 0; c < chains; ++c)
            x.part[c] = lanes::Lanes2::load (drives + i + 2 * c);
        const auto y = kernels::feedbackAmplifier (x);
        for (int c = 0; c < chains; ++c)
            y.part[c].store (amplified + i + 2 * c);
    }
    for (; i < count; ++i)
        amplified[i] = kernels::feedbackAmplifier (drives[i]);
}

#if COBALTINE_AVX2_KERNELS
bool hasAvx2() noexcept
{
    // The processor check runs once, and later calls read the cached answer.
    static const bool supported = __builtin_cpu_supports ("avx2");
    return supported;
}
#endif

} // namespace

void solveFeedbackAmplifiers (const double* drives, double* amplified, int count) noexcept
{
#if COBALTINE_AVX2_KERNELS
    if (hasAvx2())
        return solveFeedbackAmplifiersAvx2 (drives, amplified, count);
#endif
    solveInTwoLanes (drives, amplified, count);
}

} // namespace tavro::dsp::detail
