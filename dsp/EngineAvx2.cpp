// The block paths built with AVX2 code generation, called only after the processor has been
// checked for it: three-operand instructions for the two-lane stages and four lanes for the
// amplifier stages. No fused multiply-adds: every lane rounds like the baseline build, so the
// results keep its bits.

#include "dsp/Lanes4.h"

#include "dsp/BlockPipeline.h"

namespace tavro::dsp::detail
{

void processStereoBlockAvx2 (RealtimeCobaltine& engine, double* left, double* right, int numFrames) noexcept
{
    using Batch = lanes::Lockstep<lanes::Lanes4, 2>;
    if (engine.parameters.stereoMode == 0)
        blocks::processStereoFrames<Batch, true> (engine, left, right, numFrames);
    else
        blocks::processStereoFrames<Batch, false> (engine, left, right, numFrames);
}

void processMonoBlockAvx2 (RealtimeCobaltine& engine, double* samples, int numFrames) noexcept
{
    blocks::processMonoFrames<lanes::Lockstep<lanes::Lanes4, 1>> (engine, samples, numFrames);
}

} // namespace tavro::dsp::detail
