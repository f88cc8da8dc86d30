// The block paths built with AVX2 code generation, called only after the processor has been
// checked for it: three-operand instructions for the two-lane stages and four lanes for the
// amplifier stages. No fused multiply-adds: every lane rounds like the baseline build, so the
// results keep its bits.

#include "dsp/vector/Lanes4.h"
#include "dsp/vector/Lockstep.h"

#include "dsp/vector/BlockPaths.h"
#include "dsp/vector/BlockPipeline.h"

namespace tavro::dsp::detail
{

// The amplifier stages of 32 values at a time: enough independent work to keep the dividers busy.
using Amplifier = lanes::Lockstep<lanes::Lanes4, 8>;

void processStereoBlockAvx2 (RealtimeCobaltine& engine, double* left, double* right, int numFrames) noexcept
{
    blocks::processStereoFrames<Amplifier> (engine, left, right, numFrames);
}

void processMonoBlockAvx2 (RealtimeCobaltine& engine, double* samples, int numFrames) noexcept
{
    blocks::processMonoFrames<Amplifier> (engine, samples, numFrames);
}


void runCellChainAvx2 (RealtimeCobaltine& engine, const double* input, double* gains, int numFrames) noexcept
{
    blocks::runCellChain (engine, input, gains, numFrames);
}

} // namespace tavro::dsp::detail
