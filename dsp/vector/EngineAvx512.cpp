// The block paths built with AVX-512 code generation, run only where the processor has it and the
// timing chose it: eight lanes for the passes over each chunk. Same operations, no fused
// multiply-adds, same bits.

#include "dsp/vector/Lanes8.h"
#include "dsp/vector/Lockstep.h"

#include "dsp/vector/BlockPaths.h"
#include "dsp/vector/BlockPipeline.h"

namespace tavro::dsp::detail
{

// The amplifier stages of 32 values at a time: enough independent work to keep the dividers busy.
using Amplifier = lanes::Lockstep<lanes::Lanes8, 4>;

void processStereoBlockAvx512 (RealtimeCobaltine& engine, double* left, double* right, int numFrames) noexcept
{
    blocks::processStereoFrames<Amplifier> (engine, left, right, numFrames);
}

void processMonoBlockAvx512 (RealtimeCobaltine& engine, double* samples, int numFrames) noexcept
{
    blocks::processMonoFrames<Amplifier> (engine, samples, numFrames);
}

void runCellChainAvx512 (RealtimeCobaltine& engine, const double* input, double* gains, int numFrames) noexcept
{
    blocks::runCellChain (engine, input, gains, numFrames);
}

} // namespace tavro::dsp::detail
