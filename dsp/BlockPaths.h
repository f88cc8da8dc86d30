#pragma once

// Engine-internal: the builds of the block paths. The engine picks the widest one the processor
// runs; the tests run each available one against the per-frame path.

#include "dsp/RealtimeCobaltine.h"

namespace tavro::dsp::detail
{

enum class BlockPath
{
    baseline,
    avx2,
    avx512
};

bool blockPathAvailable (BlockPath path) noexcept;
BlockPath fastestBlockPath() noexcept;

void processStereoBlockOn (BlockPath path, RealtimeCobaltine& engine, double* left, double* right, int numFrames) noexcept;
void processMonoBlockOn (BlockPath path, RealtimeCobaltine& engine, double* samples, int numFrames) noexcept;

} // namespace tavro::dsp::detail
