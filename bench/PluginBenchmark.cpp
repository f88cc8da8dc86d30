// The whole plug-in path per host block: parameter snapshot, sanitising, oversampling,
// the engine, downsampling, the in/out crossfade and the output meter, processed or
// bypassed by the host. realtime_x is how many such stereo streams one core could run
// at the host rate. engineAlone runs the engine by itself on the same blocks, already
// oversampled, so that one run shows the plug-in's cost as a multiple of the engine's
// at each host rate.

#include "PluginProcessor.h"
#include "dsp/vector/BlockPaths.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int blockSize = 512;

// A moving programme like the engine benchmark's: two tones under a slow envelope,
// loud enough to keep the cells reducing.
template <typename Sample>
juce::AudioBuffer<Sample> programme (double sampleRate)
{
    const auto numSamples = static_cast<int> (sampleRate);
    juce::AudioBuffer<Sample> buffer (2, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = i / sampleRate;
        const auto envelope = 0.35 + 0.65 * std::abs (std::sin (2.0 * M_PI * 1.5 * t));
        buffer.setSample (0, i, static_cast<Sample> (envelope * (0.9 * std::sin (2.0 * M_PI * 220.0 * t) + 0.2 * std::sin (2.0 * M_PI * 3300.0 * t))));
        buffer.setSample (1, i, static_cast<Sample> (envelope * 0.8 * std::sin (2.0 * M_PI * 330.0 * t + 1.0)));
    }

    return buffer;
}

// Reducing settings, LINKED, noise on.
tavro::dsp::CobaltineParameters reducingSettings()
{
    tavro::dsp::CobaltineParameters settings;
    settings.peakReduction = 60.0f;
    settings.gain = 40.0f;
    settings.emphasis = 30.0f;
    settings.analogNoise = true;
    return settings;
}

std::unique_ptr<CobaltineAudioProcessor> reducingProcessor (double sampleRate)
{
    auto processor = std::make_unique<CobaltineAudioProcessor>();
    auto set = [&processor] (const char* id, float plainValue)
    {
        auto* parameter = processor->parameterState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    };

    const auto settings = reducingSettings();
    set ("peakReduction", settings.peakReduction);
    set ("gain", settings.gain);
    set ("emphasis", settings.emphasis);
    set ("analogNoise", settings.analogNoise ? 1.0f : 0.0f);
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

void reportHostFrames (benchmark::State& state, double frames, double sampleRate)
{
    state.counters["realtime_x"] = benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsRate);
    state.counters["ns_per_host_frame"] = benchmark::Counter (frames * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The plug-in on the programme, prepared for blockSize samples: each timed step copies the next
// samplesPerStep samples of the programme in and hands them over in host blocks of hostBlock
// samples, each an AudioBuffer over the step's channels as a host's would be. Processed or
// bypassed by the host, the model runs either way, so the cells go on reducing; bypassed, the
// input late by the latency leaves instead.
template <typename Sample>
void timeProcessBlock (benchmark::State& state, int samplesPerStep, int hostBlock, bool bypassed = false)
{
    const auto sampleRate = static_cast<double> (state.range (0));
    auto processor = reducingProcessor (sampleRate);
    const auto signal = programme<Sample> (sampleRate);
    juce::AudioBuffer<Sample> step (2, samplesPerStep);
    juce::MidiBuffer midi;
    int start = 0;

    auto nextStep = [&]
    {
        for (int channel = 0; channel < 2; ++channel)
            step.copyFrom (channel, 0, signal, channel, start, samplesPerStep);
        start = start + 2 * samplesPerStep > signal.getNumSamples() ? 0 : start + samplesPerStep;

        for (int offset = 0; offset < samplesPerStep; offset += hostBlock)
        {
            juce::AudioBuffer<Sample> block (step.getArrayOfWritePointers(), 2, offset, std::min (hostBlock, samplesPerStep - offset));

            if (bypassed)
                processor->processBlockBypassed (block, midi);
            else
                processor->processBlock (block, midi);
        }
    };

    // Half a second of programme first, so the cells are reducing when the timing starts.
    for (int i = 0; i < static_cast<int> (sampleRate / 2) / samplesPerStep; ++i)
        nextStep();

    double frames = 0.0;
    for (auto _ : state)
    {
        nextStep();
        benchmark::DoNotOptimize (step.getReadPointer (0));
        frames += samplesPerStep;
    }

    if (processor->engine.getGainReductionDb() <= 0.5)
        state.SkipWithError ("the programme did not make the cells reduce");

    reportHostFrames (state, frames, sampleRate);
}

template <typename Sample>
void processBlocks (benchmark::State& state)
{
    timeProcessBlock<Sample> (state, blockSize, blockSize);
}

template <typename Sample>
void bypassedBlocks (benchmark::State& state)
{
    timeProcessBlock<Sample> (state, blockSize, blockSize, true);
}

// The same path in the small blocks that hosts send at automation points or with buffers of a
// few samples: 64 host samples per step, so that every size times the same stretch of programme.
void smallBlocks (benchmark::State& state)
{
    timeProcessBlock<float> (state, 64, static_cast<int> (state.range (1)));
}

// The engine's share of the above: the same programme, oversampled beforehand as the
// plug-in does it, through processStereoBlock one host block's frames at a time.
void engineAlone (benchmark::State& state)
{
    const auto sampleRate = static_cast<double> (state.range (0));
    auto signal = programme<double> (sampleRate);
    const auto stages = sampleRate >= 176400.0 ? size_t { 0 } : sampleRate >= 88200.0 ? size_t { 1 } : size_t { 2 };
    tavro::HalfBandOversampler<double> oversampler (2, stages);
    oversampler.initProcessing (static_cast<size_t> (signal.getNumSamples()));
    const auto oversampled = oversampler.processSamplesUp (juce::dsp::AudioBlock<double> (signal));
    const auto frameFactor = static_cast<int> (oversampler.getOversamplingFactor());
    const auto framesPerBlock = blockSize * frameFactor;
    const auto totalFrames = static_cast<int> (oversampled.getNumSamples());

    tavro::dsp::RealtimeCobaltine engine;
    engine.setParameters (reducingSettings());
    engine.setNoiseCalibrationGain (std::sqrt (static_cast<double> (frameFactor)));
    engine.prepare (sampleRate * frameFactor);

    std::vector<double> left (static_cast<size_t> (framesPerBlock)), right (static_cast<size_t> (framesPerBlock));
    int start = 0;

    auto nextBlock = [&]
    {
        std::copy_n (oversampled.getChannelPointer (0) + start, framesPerBlock, left.begin());
        std::copy_n (oversampled.getChannelPointer (1) + start, framesPerBlock, right.begin());
        start = start + 2 * framesPerBlock > totalFrames ? 0 : start + framesPerBlock;
        engine.processStereoBlock (left.data(), right.data(), framesPerBlock);
    };

    for (int i = 0; i < static_cast<int> (sampleRate / 2) / blockSize; ++i)
        nextBlock();

    double frames = 0.0;
    for (auto _ : state)
    {
        nextBlock();
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        frames += blockSize;
    }

    if (engine.getGainReductionDb() <= 0.5)
        state.SkipWithError ("the programme did not make the cells reduce");

    reportHostFrames (state, frames, sampleRate);
}

// The oversampler alone, up and down around nothing, on the programme's stereo
// blocks: ours (true) against juce::dsp::Oversampling with the same settings (false),
// whose results it reproduces bit for bit.
template <typename Sample>
void oversamplerRoundTrip (benchmark::State& state)
{
    const auto sampleRate = static_cast<double> (state.range (0));
    const auto stages = sampleRate >= 176400.0 ? size_t { 0 } : sampleRate >= 88200.0 ? size_t { 1 } : size_t { 2 };
    const auto signal = programme<Sample> (sampleRate);
    juce::AudioBuffer<Sample> block (2, blockSize);
    int start = 0;
    double frames = 0.0;

    auto run = [&] (auto& oversampler)
    {
        oversampler.initProcessing (blockSize);

        for (auto _ : state)
        {
            for (int channel = 0; channel < 2; ++channel)
                block.copyFrom (channel, 0, signal, channel, start, blockSize);
            start = start + 2 * blockSize > signal.getNumSamples() ? 0 : start + blockSize;

            juce::dsp::AudioBlock<Sample> host (block);
            auto up = oversampler.processSamplesUp (host);
            benchmark::DoNotOptimize (up.getChannelPointer (0));
            oversampler.processSamplesDown (host);
            benchmark::DoNotOptimize (block.getReadPointer (0));
            frames += blockSize;
        }
    };

    if (state.range (1) != 0)
    {
        tavro::HalfBandOversampler<Sample> ours (2, stages);
        run (ours);
    }
    else
    {
        juce::dsp::Oversampling<Sample> juces (2, stages, juce::dsp::Oversampling<Sample>::filterHalfBandPolyphaseIIR, true, true);
        run (juces);
    }

    reportHostFrames (state, frames, sampleRate);
}
} // namespace

// Argument: the host sample rate; 48 kHz first, the figure to hold against the engine's.
BENCHMARK_TEMPLATE (processBlocks, float)->ArgName ("rate")->Arg (48000)->Arg (44100)->Arg (96000);
BENCHMARK_TEMPLATE (processBlocks, double)->ArgName ("rate")->Arg (48000)->Arg (44100)->Arg (96000);
BENCHMARK_TEMPLATE (bypassedBlocks, float)->ArgName ("rate")->Arg (48000)->Arg (96000);
BENCHMARK_TEMPLATE (bypassedBlocks, double)->ArgName ("rate")->Arg (48000)->Arg (96000);
// Arguments: the host sample rate (four, two and one times oversampling) and the host block size.
BENCHMARK (smallBlocks)->ArgNames ({ "rate", "block" })->ArgsProduct ({ { 48000, 192000, 44100, 96000 }, { 1, 8, 64 } });
BENCHMARK (engineAlone)->ArgName ("rate")->Arg (48000)->Arg (44100)->Arg (96000);
BENCHMARK_TEMPLATE (oversamplerRoundTrip, float)->ArgNames ({ "rate", "ours" })->ArgsProduct ({ { 48000, 96000 }, { 1, 0 } });
BENCHMARK_TEMPLATE (oversamplerRoundTrip, double)->ArgNames ({ "rate", "ours" })->ArgsProduct ({ { 48000, 96000 }, { 1, 0 } });

// The parameter state starts a timer, so JUCE's message manager must exist.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    const auto path = tavro::dsp::detail::fastestBlockPath();
    benchmark::AddCustomContext ("block path chosen", path == tavro::dsp::detail::BlockPath::avx512 ? "avx512"
                                                      : path == tavro::dsp::detail::BlockPath::avx2 ? "avx2"
                                                                                                    : "baseline");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
