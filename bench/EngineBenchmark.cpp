// Engine throughput at 192000 Hz, the rate of a 48 kHz stream at four times oversampling.
// realtime_x is how many such stereo streams one core could run; ns_per_frame the cost of one frame.

#include "dsp/vector/BlockPaths.h"
#include "dsp/RealtimeCobaltine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

using tavro::dsp::CobaltineParameters;
using tavro::dsp::RealtimeCobaltine;

constexpr double rate = 192000.0;
constexpr int signalFrames = 192000;
constexpr int blockFrames = 512; // a 128-sample host block, oversampled four times

// A moving programme: two tones under a 3 Hz envelope, loud enough to keep the cells reducing.
struct TestSignal
{
    TestSignal()
    {
        for (int i = 0; i < signalFrames; ++i)
        {
            const auto t = i / rate;
            const auto envelope = 0.35 + 0.65 * std::abs (std::sin (2.0 * M_PI * 1.5 * t));
            left[static_cast<std::size_t> (i)] = envelope * (0.9 * std::sin (2.0 * M_PI * 220.0 * t)
                                                             + 0.2 * std::sin (2.0 * M_PI * 3300.0 * t));
            right[static_cast<std::size_t> (i)] = envelope * 0.8 * std::sin (2.0 * M_PI * 330.0 * t + 1.0);
        }
    }

    std::vector<double> left = std::vector<double> (signalFrames);
    std::vector<double> right = std::vector<double> (signalFrames);
};

const TestSignal& testSignal()
{
    static const TestSignal signal;
    return signal;
}

RealtimeCobaltine reducingEngine (int stereoMode)
{
    CobaltineParameters p;
    p.peakReduction = 60.0f;
    p.gain = 40.0f;
    p.emphasis = 30.0f;
    p.stereoMode = stereoMode;
    p.analogNoise = true;
    RealtimeCobaltine engine;
    engine.setParameters (p);
    engine.setNoiseSeeds (17, 23);
    engine.prepare (rate);

    // Half a second of programme first, so the cells are reducing when the timing starts.
    const auto& signal = testSignal();
    for (int i = 0; i < signalFrames / 2; ++i)
        engine.processStereoSample (signal.left[static_cast<std::size_t> (i)], signal.right[static_cast<std::size_t> (i)]);
    return engine;
}

void reportFrames (benchmark::State& state, double frames)
{
    state.counters["ns_per_frame"] = benchmark::Counter (frames * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_x"] = benchmark::Counter (frames / rate, benchmark::Counter::kIsRate);
}

// The figures mean little unless the cells were working while they were taken.
void skipUnlessReducing (benchmark::State& state, const RealtimeCobaltine& engine)
{
    if (engine.getGainReductionDb() <= 0.5)
        state.SkipWithError ("the signal did not make the cells reduce");
}

// The next block's first frame in the programme, wrapping round before the end.
std::size_t nextBlockStart (std::size_t start)
{
    return (start + 2 * blockFrames > static_cast<std::size_t> (signalFrames)) ? 0 : start + blockFrames;
}

// Times a stereo block entry point on the programme, a fresh block copied in each time.
template <typename ProcessBlock>
void timeStereoBlocks (benchmark::State& state, ProcessBlock&& processBlock)
{
    const auto& signal = testSignal();
    std::vector<double> left (blockFrames), right (blockFrames);
    std::size_t start = 0;
    double frames = 0.0;
    for (auto _ : state)
    {
        std::copy_n (signal.left.begin() + static_cast<std::ptrdiff_t> (start), blockFrames, left.begin());
        std::copy_n (signal.right.begin() + static_cast<std::ptrdiff_t> (start), blockFrames, right.begin());
        processBlock (left.data(), right.data(), blockFrames);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        start = nextBlockStart (start);
        frames += blockFrames;
    }
    reportFrames (state, frames);
}

// Times a one-channel block entry point on the programme's left channel.
template <typename ProcessBlock>
void timeMonoBlocks (benchmark::State& state, ProcessBlock&& processBlock)
{
    const auto& signal = testSignal();
    std::vector<double> samples (blockFrames);
    std::size_t start = 0;
    double frames = 0.0;
    for (auto _ : state)
    {
        std::copy_n (signal.left.begin() + static_cast<std::ptrdiff_t> (start), blockFrames, samples.begin());
        processBlock (samples.data(), blockFrames);
        benchmark::DoNotOptimize (samples.data());
        start = nextBlockStart (start);
        frames += blockFrames;
    }
    reportFrames (state, frames);
}

void perFrameStereo (benchmark::State& state)
{
    auto engine = reducingEngine (static_cast<int> (state.range (0)));
    const auto& signal = testSignal();
    std::size_t i = 0;
    double frames = 0.0;
    for (auto _ : state)
    {
        for (int n = 0; n < blockFrames; ++n)
        {
            const auto out = engine.processStereoSample (signal.left[i], signal.right[i]);
            benchmark::DoNotOptimize (out);
            i = (i + 1 == signal.left.size()) ? 0 : i + 1;
        }
        frames += blockFrames;
    }
    skipUnlessReducing (state, engine);
    reportFrames (state, frames);
}

void stereoBlock (benchmark::State& state)
{
    auto engine = reducingEngine (static_cast<int> (state.range (0)));
    timeStereoBlocks (state, [&engine] (double* left, double* right, int numFrames)
                      { engine.processStereoBlock (left, right, numFrames); });
    skipUnlessReducing (state, engine);
}

// The same blocks handed over in calls of a few frames, as a host's small blocks arrive: the
// per-call set-up counts once per call.
void stereoBlockInCalls (benchmark::State& state)
{
    auto engine = reducingEngine (0);
    const auto framesPerCall = static_cast<int> (state.range (0));
    timeStereoBlocks (state, [&engine, framesPerCall] (double* left, double* right, int numFrames)
                      {
                          for (int start = 0; start < numFrames; start += framesPerCall)
                              engine.processStereoBlock (left + start, right + start, std::min (framesPerCall, numFrames - start));
                      });
    skipUnlessReducing (state, engine);
}

using tavro::dsp::detail::BlockPath;

const char* nameOf (BlockPath path)
{
    return path == BlockPath::avx512 ? "avx512" : path == BlockPath::avx2 ? "avx2" : "baseline";
}

// The build a path benchmark times, or none if this processor cannot run it.
bool usablePath (benchmark::State& state, BlockPath path)
{
    if (tavro::dsp::detail::blockPathAvailable (path))
        return true;
    state.SkipWithError ("this processor cannot run that build");
    return false;
}

// The block entry points run the path the engine chose when it was prepared; these time each build.
void stereoBlockOnPath (benchmark::State& state)
{
    const auto path = static_cast<BlockPath> (state.range (0));
    if (! usablePath (state, path))
        return;
    auto engine = reducingEngine (static_cast<int> (state.range (1)));
    timeStereoBlocks (state, [path, &engine] (double* left, double* right, int numFrames)
                      { tavro::dsp::detail::processStereoBlockOn (path, engine, left, right, numFrames); });
    skipUnlessReducing (state, engine);
}

void monoBlockOnPath (benchmark::State& state)
{
    const auto path = static_cast<BlockPath> (state.range (0));
    if (! usablePath (state, path))
        return;
    auto engine = reducingEngine (0);
    timeMonoBlocks (state, [path, &engine] (double* samples, int numFrames)
                    { tavro::dsp::detail::processMonoBlockOn (path, engine, samples, numFrames); });
    skipUnlessReducing (state, engine);
}

// The floor: the left cell's feedback recurrence alone, frame after frame, as the block paths run it.
void cellChainOnPath (benchmark::State& state)
{
    const auto path = static_cast<BlockPath> (state.range (0));
    if (! usablePath (state, path))
        return;
    auto engine = reducingEngine (0);
    std::vector<double> gains (blockFrames);
    timeMonoBlocks (state, [path, &engine, &gains] (double* samples, int numFrames)
                    { tavro::dsp::detail::runCellChainOn (path, engine, samples, gains.data(), numFrames);
                      benchmark::DoNotOptimize (gains.data()); });
    if (engine.leftCell.getOpticalGain() >= 0.99)
        state.SkipWithError ("the signal did not make the cell reduce");
}

void monoBlock (benchmark::State& state)
{
    auto engine = reducingEngine (0);
    timeMonoBlocks (state, [&engine] (double* samples, int numFrames) { engine.processMonoBlock (samples, numFrames); });
    skipUnlessReducing (state, engine);
}

} // namespace

// Argument: 0 LINKED, 1 DUAL MONO.
BENCHMARK (perFrameStereo)->ArgName ("dualMono")->Arg (0)->Arg (1);
BENCHMARK (stereoBlock)->ArgName ("dualMono")->Arg (0)->Arg (1);
BENCHMARK (monoBlock);
// Argument: frames per call (a host block of 1, 2, 8 or 16 samples at four times oversampling is 4,
// 8, 32 or 64 frames).
BENCHMARK (stereoBlockInCalls)->ArgName ("frames")->Arg (1)->Arg (2)->Arg (4)->Arg (8)->Arg (32)->Arg (64);
// First argument: 0 the baseline (SSE2) build, 1 AVX2, 2 AVX-512. Per build: the floor, one channel,
// then both channels LINKED and DUAL MONO.
BENCHMARK (cellChainOnPath)->ArgName ("build")->DenseRange (0, 2);
BENCHMARK (monoBlockOnPath)->ArgName ("build")->DenseRange (0, 2);
BENCHMARK (stereoBlockOnPath)->ArgNames ({ "build", "dualMono" })->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 } });

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::AddCustomContext ("block path chosen", nameOf (tavro::dsp::detail::fastestBlockPath()));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
