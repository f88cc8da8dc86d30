#pragma once

// Engine-internal: the amplifier stage solved for many drives at once, in the widest vector lanes
// the processor offers; the results have the bits of the one-at-a-time solve.

namespace tavro::dsp::detail
{

void solveFeedbackAmplifiers (const double* drives, double* amplified, int count) noexcept;

#if COBALTINE_AVX2_KERNELS
void solveFeedbackAmplifiersAvx2 (const double* drives, double* amplified, int count) noexcept;
#endif

} // namespace tavro::dsp::detail
