// The baseline build of the block paths, the choice among the builds, and the calls into each.

#include "dsp/vector/BlockPaths.h"

#include "dsp/vector/BlockPipeline.h"
#include "dsp/vector/Lockstep.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace tavro::dsp::detail
{
namespace
{
// The amplifier stages of 16 values at a time, enough to keep the dividers busy.
using Amplifier = lanes::Lockstep<lanes::Lanes2, 8>;
} // namespace

constexpr int probeFrames = 256; // per try and entry point when the block paths are timed

bool blockPathAvailable (BlockPath path) noexcept
{
#if COBALTINE_WIDE_KERNELS
    __builtin_cpu_init(); // in case this runs before the runtime's own initialisers
    switch (path)
    {
        case BlockPath::baseline:
            return true;
        case BlockPath::avx2:
            return __builtin_cpu_supports ("avx2");
        case BlockPath::avx512:
            return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl");
    }
    return false;
#else
    return path == BlockPath::baseline; // the only build there is
#endif
}

namespace
{
// The seconds one path takes for a short programme, LINKED, DUAL MONO and one channel: the best of
// a few tries, so that an interruption does not count.
double secondsOnPath (BlockPath path, const RealtimeCobaltine& working, const double* programme) noexcept
{
    constexpr int tries = 3;
    auto best = std::numeric_limits<double>::infinity();
    for (int attempt = 0; attempt < tries; ++attempt)
    {
        double left[probeFrames], right[probeFrames];
        auto linked = working, dualMono = working;
        dualMono.parameters.stereoMode = 1;

        const auto start = std::chrono::steady_clock::now();
        for (auto* engine : { &linked, &dualMono })
        {
            std::copy (programme, programme + probeFrames, left);
            std::copy (programme, programme + probeFrames, right);
            processStereoBlockOn (path, *engine, left, right, probeFrames);
        }
        processMonoBlockOn (path, linked, left, probeFrames);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min (best, elapsed.count());
    }
    return best;
}

// Which build is fastest depends on the processor, not only on the instructions it offers (wider
// vectors can run slower), so each available build is timed once on a working engine: a fraction
// of a millisecond per build. All builds give the same bits; the choice only decides the speed.
BlockPath measureFastestBlockPath() noexcept
{
    RealtimeCobaltine working;
    CobaltineParameters reducing;
    reducing.peakReduction = 60.0f;
    working.setParameters (reducing);
    working.leftCell.prepare (working.sampleRate);
    working.rightCell.prepare (working.sampleRate);
    working.reset();

    double programme[probeFrames];
    for (int i = 0; i < probeFrames; ++i)
        programme[i] = 0.8 * std::sin (0.05 * i);
    for (int warmUp = 0; warmUp < 4; ++warmUp)
    {
        double scratch[probeFrames];
        std::copy (programme, programme + probeFrames, scratch);
        processMonoBlockOn (BlockPath::baseline, working, scratch, probeFrames);
    }

    auto fastest = BlockPath::baseline;
    auto fastestSeconds = secondsOnPath (fastest, working, programme);
    for (auto path : { BlockPath::avx2, BlockPath::avx512 })
    {
        if (! blockPathAvailable (path))
            continue;
        const auto seconds = secondsOnPath (path, working, programme);
        if (seconds < fastestSeconds)
        {
            fastest = path;
            fastestSeconds = seconds;
        }
    }
    return fastest;
}
} // namespace

BlockPath fastestBlockPath() noexcept
{
    static const auto fastest = measureFastestBlockPath();
    return fastest;
}

void processStereoBlockOn (BlockPath path, RealtimeCobaltine& e, double* left, double* right, int numFrames) noexcept
{
#if COBALTINE_WIDE_KERNELS
    if (path == BlockPath::avx512)
        return processStereoBlockAvx512 (e, left, right, numFrames);
    if (path == BlockPath::avx2)
        return processStereoBlockAvx2 (e, left, right, numFrames);
#endif
    (void) path;
    blocks::processStereoFrames<Amplifier> (e, left, right, numFrames);
}

void processMonoBlockOn (BlockPath path, RealtimeCobaltine& e, double* samples, int numFrames) noexcept
{
#if COBALTINE_WIDE_KERNELS
    if (path == BlockPath::avx512)
        return processMonoBlockAvx512 (e, samples, numFrames);
    if (path == BlockPath::avx2)
        return processMonoBlockAvx2 (e, samples, numFrames);
#endif
    (void) path;
    blocks::processMonoFrames<Amplifier> (e, samples, numFrames);
}

void runCellChainOn (BlockPath path, RealtimeCobaltine& e, const double* input, double* gains, int numFrames) noexcept
{
#if COBALTINE_WIDE_KERNELS
    if (path == BlockPath::avx512)
        return runCellChainAvx512 (e, input, gains, numFrames);
    if (path == BlockPath::avx2)
        return runCellChainAvx2 (e, input, gains, numFrames);
#endif
    (void) path;
    blocks::runCellChain (e, input, gains, numFrames);
}

} // namespace tavro::dsp::detail
