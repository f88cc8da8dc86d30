#pragma once

// Engine-internal: the builds of the block paths. The engine runs the one that proved fastest on
// this processor when the first engine was prepared; the tests run each available one against the
// per-frame path, and the benchmark times each.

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

// Times each available build once per process, on first use (off the audio thread: the engine's
// prepare calls it), and returns the fastest from then on.
BlockPath fastestBlockPath() noexcept;

void processStereoBlockOn (BlockPath path, RealtimeCobaltine& engine, double* left, double* right, int numFrames) noexcept;
void processMonoBlockOn (BlockPath path, RealtimeCobaltine& engine, double* samples, int numFrames) noexcept;

// The left cell's feedback recurrence alone on the input, one optical gain per frame out: the floor
// of the block paths, for the benchmark.
void runCellChainOn (BlockPath path, RealtimeCobaltine& engine, const double* input, double* gains, int numFrames) noexcept;

// The wider builds (EngineAvx2.cpp, EngineAvx512.cpp), called only where the processor has their
// instructions.
void processStereoBlockAvx2 (RealtimeCobaltine& engine, double* left, double* right, int numFrames) noexcept;
void processMonoBlockAvx2 (RealtimeCobaltine& engine, double* samples, int numFrames) noexcept;
void processStereoBlockAvx512 (RealtimeCobaltine& engine, double* left, double* right, int numFrames) noexcept;
void processMonoBlockAvx512 (RealtimeCobaltine& engine, double* samples, int numFrames) noexcept;
void runCellChainAvx2 (RealtimeCobaltine& engine, const double* input, double* gains, int numFrames) noexcept;
void runCellChainAvx512 (RealtimeCobaltine& engine, const double* input, double* gains, int numFrames) noexcept;

} // namespace tavro::dsp::detail
