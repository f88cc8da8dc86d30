#pragma once

// Engine-internal: the block paths, for every instruction set the engine is built for. Everything
// here has internal linkage and touches the engine only through its fields, so a translation unit
// built for wider vectors keeps its own copies; the one out-of-line call, the telemetry
// publication, goes to code built for the baseline.

#include "dsp/vector/CellAccess.h"
#include "dsp/vector/EngineKernels.h"
#include "dsp/vector/Lockstep.h"
#include "dsp/RealtimeCobaltine.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace tavro::dsp
{
namespace detail
{
void publishTelemetry (RealtimeCobaltine& engine) noexcept;
} // namespace detail

namespace blocks
{
namespace
{

using lanes::Lanes2;
using ChannelState = RealtimeCobaltine::ChannelState;

// The meter values: the deepest reduction and the loudest detector value of each period,
// published as two atomic levels about 60 times a second.
COBALTINE_INLINE void holdTelemetry (RealtimeCobaltine& e, double detector, double gainA, double gainB) noexcept
{
    using engine_profile::telemetryFloor;
    const auto g = gainB < gainA ? gainB : gainA;
    e.instantaneousDetector = detector < 0.0 ? 0.0 : detector;
    e.instantaneousGain = g < telemetryFloor ? telemetryFloor : (g > 1.0 ? 1.0 : g);

    if (e.instantaneousDetector > e.heldDetector)
        e.heldDetector = e.instantaneousDetector;
    if (e.instantaneousGain < e.heldGain)
        e.heldGain = e.instantaneousGain;

    if (e.telemetryCountdown <= 0)
        detail::publishTelemetry (e);
    --e.telemetryCountdown;
}

kernels::InputTransformerCoefficients inputCoefficients (const RealtimeCobaltine& e) noexcept
{
    using namespace transformer_profile;
    return { nominalImpedanceOhms / (e.inputSourceImpedance + nominalImpedanceOhms), e.inputHighpassCoeff,
             e.inputLowpassCoeff, e.inputCoreCoeff };
}

kernels::OutputCoefficients outputCoefficients (const RealtimeCobaltine& e) noexcept
{
    using namespace transformer_profile;
    const auto z = e.outputLoadImpedance;
    return { e.outputCoreCoeff,
             e.outputLowpassCoeff,
             outputCoreSaturation * std::sqrt (nominalImpedanceOhms / z),
             z / (outputWindingOhms + z) * outputMakeUp,
             e.noiseLowpassCoeff,
             e.noiseCalibrationGain,
             e.outputHighpassCoeff };
}

kernels::InputTransformerState<double> inputStateOf (const ChannelState& c) noexcept
{
    return { c.inputHighpassInput, c.inputHighpassOutput, c.inputLowpassState, c.inputCoreState };
}

void storeInputState (const kernels::InputTransformerState<double>& s, ChannelState& c) noexcept
{
    c.inputHighpassInput = s.highpassInput;
    c.inputHighpassOutput = s.highpassOutput;
    c.inputLowpassState = s.lowpassState;
    c.inputCoreState = s.coreState;
}

kernels::OutputState<double> outputStateOf (const ChannelState& c) noexcept
{
    return { c.outputCoreState, c.outputLowpassState, c.noiseLowpassState, c.outputHighpassInput, c.outputHighpassOutput };
}

void storeOutputState (const kernels::OutputState<double>& s, ChannelState& c) noexcept
{
    c.outputCoreState = s.coreState;
    c.outputLowpassState = s.lowpassState;
    c.noiseLowpassState = s.noiseLowpassState;
    c.outputHighpassInput = s.highpassInput;
    c.outputHighpassOutput = s.highpassOutput;
}

kernels::InputTransformerState<Lanes2> pairOf (const kernels::InputTransformerState<double>& l,
                                               const kernels::InputTransformerState<double>& r) noexcept
{
    return { Lanes2::of (l.highpassInput, r.highpassInput), Lanes2::of (l.highpassOutput, r.highpassOutput),
             Lanes2::of (l.lowpassState, r.lowpassState), Lanes2::of (l.coreState, r.coreState) };
}

void storeInputState (const kernels::InputTransformerState<Lanes2>& s, ChannelState& l, ChannelState& r) noexcept
{
    storeInputState ({ s.highpassInput.lane0(), s.highpassOutput.lane0(), s.lowpassState.lane0(), s.coreState.lane0() }, l);
    storeInputState ({ s.highpassInput.lane1(), s.highpassOutput.lane1(), s.lowpassState.lane1(), s.coreState.lane1() }, r);
}

kernels::OutputState<Lanes2> pairOf (const kernels::OutputState<double>& l, const kernels::OutputState<double>& r) noexcept
{
    return { Lanes2::of (l.coreState, r.coreState), Lanes2::of (l.lowpassState, r.lowpassState),
             Lanes2::of (l.noiseLowpassState, r.noiseLowpassState), Lanes2::of (l.highpassInput, r.highpassInput),
             Lanes2::of (l.highpassOutput, r.highpassOutput) };
}

void storeOutputState (const kernels::OutputState<Lanes2>& s, ChannelState& l, ChannelState& r) noexcept
{
    storeOutputState ({ s.coreState.lane0(), s.lowpassState.lane0(), s.noiseLowpassState.lane0(),
                        s.highpassInput.lane0(), s.highpassOutput.lane0() }, l);
    storeOutputState ({ s.coreState.lane1(), s.lowpassState.lane1(), s.noiseLowpassState.lane1(),
                        s.highpassInput.lane1(), s.highpassOutput.lane1() }, r);
}

// The control smoothers, one step per frame.
COBALTINE_INLINE double switchTarget (bool on) noexcept
{
    return on ? 1.0 : 0.0;
}

COBALTINE_INLINE double smoothGain (RealtimeCobaltine& e) noexcept
{
    e.gainCurrent += (e.gainTarget - e.gainCurrent) * e.gainSmoothingCoeff;
    return e.gainCurrent;
}

COBALTINE_INLINE double smoothNoise (RealtimeCobaltine& e) noexcept
{
    e.noiseControl += (switchTarget (e.parameters.analogNoise) - e.noiseControl) * e.noiseSmoothingCoeff;
    return e.noiseControl;
}

COBALTINE_INLINE double smoothBypass (RealtimeCobaltine& e) noexcept
{
    e.bypassControl += (switchTarget (e.parameters.limitingIn) - e.bypassControl) * e.bypassSmoothingCoeff;
    return e.bypassControl;
}

//==============================================================================
// The block paths work in chunks of frames, stage by stage. The cells' feedback loop is one long
// chain of dependent steps (each frame's detector hears the previous frame's optical gain) that
// leaves most of the processor idle. Everything without a recurrence (the transformers'
// saturation, the amplifier stages, the noise scaling, the soft clip and the crossfade) runs as
// separate passes over a whole chunk, many values at a time, where the dividers never wait on each
// other. The filters' short recurrences (plain multiplies and adds) can run inside the chain's
// frame loop, each on another chunk, so that they fill the chain's idle time instead of following it.
constexpr int chunkFrames = 64;

// How a frame loop of the pipeline is made up: which stages it runs, each on its own chunk.
template <bool input, bool chain, bool outputCore, bool output>
struct StagesOf
{
    static constexpr bool withInput = input, withChain = chain, withOutputCore = outputCore, withOutput = output;
};

template <bool... set, typename Run>
COBALTINE_INLINE void withStages (Run&& run) noexcept
{
    run (StagesOf<set...> {});
}

// Turns four run-time choices into one of the sixteen frame loops.
template <bool... set, typename Run, typename... More>
COBALTINE_INLINE void withStages (Run&& run, bool next, More... more) noexcept
{
    if (next)
        withStages<set..., true> (run, more...);
    else
        withStages<set..., false> (run, more...);
}

// The cells' dynamic state past the detector: what LINKED cells share.
struct CellDynamics
{
    double panelPosition, lightHistory, fastComponent, mediumComponent, slowComponent, longComponent,
        cellPosition, opticalGain;
};

inline CellDynamics dynamicsOf (const RealtimeT4B& c) noexcept
{
    CellDynamics d {};
    kernels::copyDynamics (c, d);
    return d;
}

// LINKED cells that hold bit for bit the same dynamics go on holding them, so one recurrence
// serves both. They always do, unless a one-channel call moved the left cell alone.
inline bool holdSameDynamics (const RealtimeT4B& a, const RealtimeT4B& b) noexcept
{
    const auto da = dynamicsOf (a), db = dynamicsOf (b);
    return std::memcmp (&da, &db, sizeof da) == 0;
}

// A frame's values in a chunk array: one double, or both channels side by side.
template <typename Frame>
COBALTINE_INLINE Frame loadFrame (const double* p) noexcept
{
    if constexpr (std::is_same_v<Frame, double>)
        return *p;
    else
        return Frame::load (p);
}

COBALTINE_INLINE void storeFrame (double* p, double x) noexcept { *p = x; }
COBALTINE_INLINE void storeFrame (double* p, Lanes2 x) noexcept { x.store (p); }

// The passes' lane types: a whole batch of Wide (N vectors in lockstep), or for a chunk's last
// values the narrowest lockstep of the same vectors that covers them, so that a call of a few
// frames computes little more than its own values.
template <typename Lanes>
struct LanesTag
{
    using type = Lanes;
};

template <typename V, int N, typename Body>
COBALTINE_INLINE void lastBatch (int rest, int v, Body& body) noexcept
{
    if constexpr (N > 1)
    {
        if (rest <= N / 2 * V::width)
            return lastBatch<V, N / 2> (rest, v, body);
    }
    body (LanesTag<lanes::Lockstep<V, N>> {}, v);
}

// body (tag, v) for each batch of the values [0, count), v its first value.
template <typename V, int N, typename Body>
COBALTINE_INLINE void inBatches (LanesTag<lanes::Lockstep<V, N>>, int count, Body&& body) noexcept
{
    constexpr auto wide = N * V::width;
    auto v = 0;
    for (; v + wide <= count; v += wide)
        body (LanesTag<lanes::Lockstep<V, N>> {}, v);
    if (v < count)
        lastBatch<V, N> (count - v, v, body);
}

// How far the batches over count values read and write: the end of the last one.
template <typename Wide>
int batchedEnd (int count) noexcept
{
    auto end = 0;
    inBatches (LanesTag<Wide> {}, count, [&end] (auto tag, int v) { end = v + decltype (tag)::type::width; });
    return end;
}

// A call of one frame, as a host's one-sample blocks bring at the host rate, goes through the
// stages one after the other in the frame's own lanes: the chunks' arrays, passes and rounds would
// cost more than the frame. The same kernels in the same order as the chunks, so the same bits.
template <typename Frame, typename InputOf, typename CellStep, typename NextWhite, typename WriteOutput>
COBALTINE_INLINE void runOneFrame (RealtimeCobaltine& e, kernels::InputTransformerState<Frame>& input, kernels::OutputState<Frame>& output,
                                   InputOf&& inputOf, CellStep&& cellStep, NextWhite&& nextWhite, WriteOutput&& writeOutput) noexcept
{
    constexpr auto perFrame = sizeof (Frame) / sizeof (double);
    const auto outputCoeffs = outputCoefficients (e);

    const auto dry = kernels::sanitize (inputOf (0));
    const auto t = kernels::inputSaturation (kernels::inputBands (input, inputCoefficients (e), dry));
    const auto g = cellStep (t);
    const auto gc = smoothGain (e);
    const auto noiseLevel = smoothNoise (e);
    const auto bypass = smoothBypass (e);

    const auto amplified = kernels::feedbackAmplifier ((t * g) * Frame (gc));
    const auto core = kernels::outputCore (output, outputCoeffs, amplified);
    const auto transformed = kernels::outputLowpass (output, outputCoeffs, kernels::outputSaturation (outputCoeffs, amplified, core));
    double white[perFrame];
    nextWhite (white);
    const auto wet = kernels::noiseAndDcBlocker (output, outputCoeffs, transformed, kernels::whiteOf (loadFrame<Frame> (white)), Frame (noiseLevel));

    double out[perFrame];
    storeFrame (out, kernels::crossfade (dry, kernels::softClip (wet), Frame (bypass)));
    writeOutput (0, out);
}

// Runs a block through every stage, chunk by chunk. The channel-specific parts come in as
// functions: inputOf (frame) reads the input frame, cellStep (t) runs the cells and the telemetry
// for one frame and gives the optical gains, nextWhite (values) advances the noise generators into
// the array, writeOutput (frame, values) writes the result. Wide is the lane type of the passes.
//
// With overlapFilters, chunk c goes through four frame loops, one per round: its input filters in
// round c - 1, the cells in round c, the output transformer's core and the noise generators in
// round c + 1, the output low-pass, noise and DC blocker in round c + 2; the passes over the chunk
// follow the loop that feeds them. Without it, each chunk goes through every stage before the
// next one starts. Either way every recurrence sees its frames in their order, with the same
// arithmetic, and so gives the same bits.
template <typename Wide, bool overlapFilters, typename Frame, typename InputOf, typename CellStep, typename NextWhite, typename WriteOutput>
COBALTINE_INLINE void runInChunks (RealtimeCobaltine& e, int numFrames, kernels::InputTransformerState<Frame>& input,
                                   kernels::OutputState<Frame>& output, InputOf&& inputOf, CellStep&& cellStep,
                                   NextWhite&& nextWhite, WriteOutput&& writeOutput) noexcept
{
    constexpr int perFrame = static_cast<int> (sizeof (Frame) / sizeof (double));
    constexpr int chunkValues = chunkFrames * perFrame;
    static_assert (chunkValues % Wide::width == 0, "whole batches per chunk");

    const auto inputCoeffs = inputCoefficients (e);
    const auto outputCoeffs = outputCoefficients (e);

    // A chunk's values from its input filters to its output, four chunks in flight; the values that
    // a frame loop hands straight to the pass after it need one array each. Left as they are: only
    // the last chunk can be short, and only the end of its last batch, past its frames, needs numbers.
    constexpr auto values = static_cast<std::size_t> (chunkValues);
    struct Chunk
    {
        alignas (64) double dry[values], band[values], signal[values], bypass[values], white[values];
        double noiseLevels[chunkFrames];
    };
    Chunk inFlight[4];
    alignas (64) double inputCore[values], outputCore[values], wet[values];

    const auto chunks = (numFrames + chunkFrames - 1) / chunkFrames;
    auto framesOf = [numFrames, chunks] (int c) { return c >= 0 && c < chunks ? std::min (chunkFrames, numFrames - c * chunkFrames) : 0; };
    auto at = [] (double* chunk, int frame) { return chunk + perFrame * frame; };
    auto valuesOf = [&framesOf] (int c) { return framesOf (c) * perFrame; };

    // Zeros past the last chunk's frames, as far as its last batch reads: its frame loops write
    // only their own frames, and earlier chunks leave numbers in the shared arrays or nothing at all.
    {
        const auto last = chunks - 1;
        const auto end = static_cast<std::size_t> (batchedEnd<Wide> (valuesOf (last)));
        const auto first = static_cast<std::size_t> (valuesOf (last));
        auto& chunk = inFlight[last % 4];
        for (auto* array : { chunk.dry, chunk.band, chunk.signal, chunk.bypass, chunk.white, inputCore, outputCore, wet })
            std::fill (array + first, array + end, 0.0);
    }

    // The frame loops' stages, each on frame i of its chunk c.
    auto inputFrame = [&] (int c, int i) COBALTINE_INLINE_LAMBDA {
        auto& chunk = inFlight[c % 4];
        const auto x = kernels::sanitize (inputOf (c * chunkFrames + i));
        const auto bands = kernels::inputBands (input, inputCoeffs, x);
        storeFrame (at (chunk.dry, i), x);
        storeFrame (at (chunk.band, i), bands.full);
        storeFrame (at (inputCore, i), bands.core);
    };
    // The cells, the telemetry and the smoothers, strictly in order: the feedback chain.
    auto chainFrame = [&] (int c, int i) COBALTINE_INLINE_LAMBDA {
        auto& chunk = inFlight[c % 4];
        const auto t = loadFrame<Frame> (at (chunk.band, i));
        const auto g = cellStep (t);
        const auto gc = smoothGain (e);
        chunk.noiseLevels[i] = smoothNoise (e);
        storeFrame (at (chunk.bypass, i), Frame (smoothBypass (e)));
        storeFrame (at (chunk.signal, i), (t * g) * Frame (gc));
    };
    auto outputCoreFrame = [&] (int c, int i) COBALTINE_INLINE_LAMBDA {
        auto& chunk = inFlight[c % 4];
        storeFrame (at (outputCore, i), kernels::outputCore (output, outputCoeffs, loadFrame<Frame> (at (chunk.signal, i))));
        nextWhite (at (chunk.white, i));
    };
    auto outputFrame = [&] (int c, int i) COBALTINE_INLINE_LAMBDA {
        auto& chunk = inFlight[c % 4];
        const auto transformed = kernels::outputLowpass (output, outputCoeffs, loadFrame<Frame> (at (chunk.signal, i)));
        storeFrame (at (wet, i), kernels::noiseAndDcBlocker (output, outputCoeffs, transformed, loadFrame<Frame> (at (chunk.white, i)),
                                                             Frame (chunk.noiseLevels[i])));
    };

    // A frame loop over the given stages, each on its own chunk: side by side as far as the
    // shortest chunk goes, then each on its own to the end of its chunk. The chain comes first, so
    // that its steps go ahead whenever the processor has a choice.
    auto runFrames = [&] (auto stages, int inputChunk, int chainChunk, int outputCoreChunk, int outputChunk) COBALTINE_INLINE_LAMBDA {
        using Stages = decltype (stages);
        auto together = chunkFrames;
        if constexpr (Stages::withInput)
            together = std::min (together, framesOf (inputChunk));
        if constexpr (Stages::withChain)
            together = std::min (together, framesOf (chainChunk));
        if constexpr (Stages::withOutputCore)
            together = std::min (together, framesOf (outputCoreChunk));
        if constexpr (Stages::withOutput)
            together = std::min (together, framesOf (outputChunk));

        for (int i = 0; i < together; ++i)
        {
            if constexpr (Stages::withChain)
                chainFrame (chainChunk, i);
            if constexpr (Stages::withInput)
                inputFrame (inputChunk, i);
            if constexpr (Stages::withOutputCore)
                outputCoreFrame (outputCoreChunk, i);
            if constexpr (Stages::withOutput)
                outputFrame (outputChunk, i);
        }
        auto toTheEnd = [&] (auto& frame, int c) COBALTINE_INLINE_LAMBDA {
            for (int i = together; i < framesOf (c); ++i)
                frame (c, i);
        };
        if constexpr (Stages::withChain)
            toTheEnd (chainFrame, chainChunk);
        if constexpr (Stages::withInput)
            toTheEnd (inputFrame, inputChunk);
        if constexpr (Stages::withOutputCore)
            toTheEnd (outputCoreFrame, outputCoreChunk);
        if constexpr (Stages::withOutput)
            toTheEnd (outputFrame, outputChunk);
    };

    // The passes, each over the values of a whole chunk c, in batches.
    auto inputSaturationPass = [&] (int c) COBALTINE_INLINE_LAMBDA {
        auto& chunk = inFlight[c % 4];
        inBatches (LanesTag<Wide> {}, valuesOf (c), [&] (auto tag, int v) COBALTINE_INLINE_LAMBDA {
            using L = typename decltype (tag)::type;
            kernels::inputSaturation (kernels::InputBands<L> { L::load (chunk.band + v), L::load (inputCore + v) }).store (chunk.band + v);
        });
    };
    auto amplifierPass = [&] (int c) COBALTINE_INLINE_LAMBDA {
        auto& chunk = inFlight[c % 4];
        inBatches (LanesTag<Wide> {}, valuesOf (c), [&] (auto tag, int v) COBALTINE_INLINE_LAMBDA {
            using L = typename decltype (tag)::type;
            kernels::feedbackAmplifier (L::load (chunk.signal + v)).store (chunk.signal + v);
        });
    };
    auto outputSaturationPass = [&] (int c) COBALTINE_INLINE_LAMBDA {
        auto& chunk = inFlight[c % 4];
        inBatches (LanesTag<Wide> {}, valuesOf (c), [&] (auto tag, int v) COBALTINE_INLINE_LAMBDA {
            using L = typename decltype (tag)::type;
            kernels::outputSaturation (outputCoeffs, L::load (chunk.signal + v), L::load (outputCore + v)).store (chunk.signal + v);
            kernels::whiteOf (L::load (chunk.white + v)).store (chunk.white + v);
        });
    };
    // Soft clip, the crossfade with the dry input, and out.
    auto finishPass = [&] (int c) COBALTINE_INLINE_LAMBDA {
        auto& chunk = inFlight[c % 4];
        inBatches (LanesTag<Wide> {}, valuesOf (c), [&] (auto tag, int v) COBALTINE_INLINE_LAMBDA {
            using L = typename decltype (tag)::type;
            kernels::crossfade (L::load (chunk.dry + v), kernels::softClip (L::load (wet + v)), L::load (chunk.bypass + v)).store (wet + v);
        });
        for (int i = 0; i < framesOf (c); ++i)
            writeOutput (c * chunkFrames + i, at (wet, i));
    };

    if constexpr (overlapFilters)
    {
        for (int k = -1; k <= chunks + 1; ++k)
        {
            withStages ([&] (auto stages) COBALTINE_INLINE_LAMBDA { runFrames (stages, k + 1, k, k - 1, k - 2); },
                        framesOf (k + 1) > 0, framesOf (k) > 0, framesOf (k - 1) > 0, framesOf (k - 2) > 0);

            // The passes over the chunks whose frame loops just ran.
            if (framesOf (k + 1) > 0)
                inputSaturationPass (k + 1);
            if (framesOf (k) > 0)
                amplifierPass (k);
            if (framesOf (k - 1) > 0)
                outputSaturationPass (k - 1);
            if (framesOf (k - 2) > 0)
                finishPass (k - 2);
        }
    }
    else
    {
        for (int c = 0; c < chunks; ++c)
        {
            runFrames (StagesOf<true, false, false, false> {}, c, c, c, c);
            inputSaturationPass (c);
            runFrames (StagesOf<false, true, false, false> {}, c, c, c, c);
            amplifierPass (c);
            runFrames (StagesOf<false, false, true, false> {}, c, c, c, c);
            outputSaturationPass (c);
            runFrames (StagesOf<false, false, false, true> {}, c, c, c, c);
            finishPass (c);
        }
    }
}

// The cells' feedback recurrence alone, the way the block paths run it: each frame's detector
// hears the input through the previous frame's optical gain, then the curve and the cell. No block
// path can be faster than this chain; the benchmark times it as their floor.
inline void runCellChain (RealtimeCobaltine& e, const double* input, double* gains, int numFrames) noexcept
{
    const auto cellSettings = kernels::settingsOf (e.leftCell);
    const auto tables = kernels::cellTables();
    auto cell = kernels::stateOf (e.leftCell);
    for (int i = 0; i < numFrames; ++i)
    {
        const auto d = kernels::detect<false> (cell, cellSettings, cell.opticalGain * input[i]);
        gains[i] = kernels::updateCell (cell, cellSettings, tables, d);
    }
    kernels::storeState (cell, e.leftCell);
}

// How the two cells run: on their own detector values, on the louder one each, or, LINKED with
// the same dynamics, one recurrence for both.
enum class Link
{
    dualMono,
    linked,
    shared
};

// The cells run as two plain-double recurrences side by side (or one, shared): a chain of scalar
// steps is shorter than the same chain in two lanes, whose table reads and the link cross lanes.
// DUAL MONO's two chains leave the processor too little room for the filters beside them: there
// each chunk runs its stages one after the other.
//
// A call of one frame takes its own, small function (see runOneFrame).
template <typename Wide, Link link, bool oneFrame>
void processStereoFramesWith (RealtimeCobaltine& e, double* leftSamples, double* rightSamples, int numFrames) noexcept
{

    const auto cellSettings = kernels::settingsOf (e.leftCell); // both cells always share their settings
    const auto tables = kernels::cellTables();
    auto input = pairOf (inputStateOf (e.left), inputStateOf (e.right));
    auto leftCell = kernels::stateOf (e.leftCell);
    auto rightCell = kernels::stateOf (e.rightCell);
    auto output = pairOf (outputStateOf (e.left), outputStateOf (e.right));

    auto cellStep = [&] (Lanes2 t) COBALTINE_INLINE_LAMBDA {
        const auto dL = kernels::detect<false> (leftCell, cellSettings, leftCell.opticalGain * t.lane0());
        const auto dR = kernels::detect<false> (rightCell, cellSettings, rightCell.opticalGain * t.lane1());
        const auto louder = dR > dL ? dR : dL;

        double gL, gR;
        if constexpr (link == Link::shared)
        {
            gL = kernels::updateCell (leftCell, cellSettings, tables, louder);
            gR = gL;
            rightCell.opticalGain = gL;
        }
        else
        {
            gL = kernels::updateCell (leftCell, cellSettings, tables, link == Link::linked ? louder : dL);
            gR = kernels::updateCell (rightCell, cellSettings, tables, link == Link::linked ? louder : dR);
        }
        holdTelemetry (e, dL < dR ? dR : dL, gL, gR);
        return Lanes2::of (gL, gR);
    };

    auto inputOf = [&] (int i) COBALTINE_INLINE_LAMBDA { return Lanes2::of (leftSamples[i], rightSamples[i]); };
    auto nextWhite = [&] (double* white) COBALTINE_INLINE_LAMBDA {
        white[0] = static_cast<double> (kernels::nextNoiseState (e.left.noiseState));
        white[1] = static_cast<double> (kernels::nextNoiseState (e.right.noiseState));
    };
    auto writeOutput = [&] (int i, const double* out) COBALTINE_INLINE_LAMBDA {
        leftSamples[i] = out[0];
        rightSamples[i] = out[1];
    };
    if constexpr (oneFrame)
        runOneFrame (e, input, output, inputOf, cellStep, nextWhite, writeOutput);
    else
        runInChunks<Wide, link != Link::dualMono> (e, numFrames, input, output, inputOf, cellStep, nextWhite, writeOutput);

    if constexpr (link == Link::shared)
        kernels::copyDynamics (leftCell, rightCell);
    storeInputState (input, e.left, e.right);
    kernels::storeState (leftCell, e.leftCell);
    kernels::storeState (rightCell, e.rightCell);
    storeOutputState (output, e.left, e.right);
}

template <typename Wide>
void processStereoFrames (RealtimeCobaltine& e, double* leftSamples, double* rightSamples, int numFrames) noexcept
{
    // One frame: the two LINKED cells' steps run side by side, as long as one, and give the same
    // bits whether or not the cells agree, so there is nothing to check first.
    if (numFrames == 1)
    {
        if (e.parameters.stereoMode != 0)
            processStereoFramesWith<Wide, Link::dualMono, true> (e, leftSamples, rightSamples, 1);
        else
            processStereoFramesWith<Wide, Link::linked, true> (e, leftSamples, rightSamples, 1);
    }
    else if (numFrames <= 0)
        return;
    else if (e.parameters.stereoMode != 0)
        processStereoFramesWith<Wide, Link::dualMono, false> (e, leftSamples, rightSamples, numFrames);
    else if (holdSameDynamics (e.leftCell, e.rightCell))
        processStereoFramesWith<Wide, Link::shared, false> (e, leftSamples, rightSamples, numFrames);
    else
        processStereoFramesWith<Wide, Link::linked, false> (e, leftSamples, rightSamples, numFrames);
}

template <typename Wide, bool oneFrame>
void processMonoFramesWith (RealtimeCobaltine& e, double* samples, int numFrames) noexcept
{

    const auto cellSettings = kernels::settingsOf (e.leftCell);
    const auto tables = kernels::cellTables();
    auto input = inputStateOf (e.left);
    auto cell = kernels::stateOf (e.leftCell);
    auto output = outputStateOf (e.left);

    auto inputOf = [&] (int i) COBALTINE_INLINE_LAMBDA { return samples[i]; };
    auto cellStep = [&] (double t) COBALTINE_INLINE_LAMBDA {
        const auto d = kernels::detect<false> (cell, cellSettings, cell.opticalGain * t);
        const auto g = kernels::updateCell (cell, cellSettings, tables, d);
        holdTelemetry (e, d, g, g);
        return g;
    };
    auto nextWhite = [&] (double* white) COBALTINE_INLINE_LAMBDA { white[0] = static_cast<double> (kernels::nextNoiseState (e.left.noiseState)); };
    auto writeOutput = [&] (int i, const double* out) COBALTINE_INLINE_LAMBDA { samples[i] = out[0]; };
    if constexpr (oneFrame)
        runOneFrame (e, input, output, inputOf, cellStep, nextWhite, writeOutput);
    else
        runInChunks<Wide, true> (e, numFrames, input, output, inputOf, cellStep, nextWhite, writeOutput);

    storeInputState (input, e.left);
    kernels::storeState (cell, e.leftCell);
    storeOutputState (output, e.left);
}

template <typename Wide>
void processMonoFrames (RealtimeCobaltine& e, double* samples, int numFrames) noexcept
{
    if (numFrames == 1)
        processMonoFramesWith<Wide, true> (e, samples, 1);
    else if (numFrames > 0)
        processMonoFramesWith<Wide, false> (e, samples, numFrames);
}

} // namespace
} // namespace blocks
} // namespace tavro::dsp
