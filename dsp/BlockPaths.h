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

// The left cell's feedback recurrence alone on the input, one optical gain per frame out: the floor
// of the block paths, for the benchmark.
void runCellChainOn (BlockPath path, RealtimeCobaltine& engine, const double* input, double* gains, int numFrames) noexcept;

} // namespace tavro::dsp::detail
