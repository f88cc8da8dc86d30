// The block paths built with AVX-512 code generation, chosen at run time like the AVX2 build:
// twice the vector registers, so the cells' state and the amplifier batches stay in registers.
// Same operations, no fused multiply-adds, same bits.

#include "dsp/Lanes4.h"

#include "dsp/BlockPipeline.h"

namespace tavro::dsp::detail
{

void processStereoBlockAvx512 (RealtimeCobaltine& engine, double* left, double* right, int numFrames) noexcept
{
    using Batch = lanes::Lockstep<lanes::Lanes4, 2>;
    if (engine.parameters.stereoMode == 0)
        blocks::processStereoFrames<Batch, true> (engine, left, right, numFrames);
    else
        blocks::processStereoFrames<Batch, false> (engine, left, right, numFrames);
}

void processMonoBlockAvx512 (RealtimeCobaltine& engine, double* samples, int numFrames) noexcept
{
    blocks::processMonoFrames<lanes::Lockstep<lanes::Lanes4, 1>> (engine, samples, numFrames);
}

} // namespace tavro::dsp::detail
