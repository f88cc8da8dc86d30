#pragma once

// Engine-internal: the block paths, for every instruction set the engine is built for. Everything
// here has internal linkage and touches the engine only through its fields, so a translation unit
// built for wider vectors keeps its own copies; the one out-of-line call, the telemetry
// publication, goes to code built for the baseline.

#include "dsp/EngineKernels.h"
#include "dsp/RealtimeCobaltine.h"

#include <algorithm>
#include <cstring>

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

kernels::CellState<Lanes2> pairOf (const kernels::CellState<double>& l, const kernels::CellState<double>& r) noexcept
{
    return { Lanes2::of (l.emphasisLowpass, r.emphasisLowpass), Lanes2::of (l.detectorLevel, r.detectorLevel),
             Lanes2::of (l.panelPosition, r.panelPosition),     Lanes2::of (l.lightHistory, r.lightHistory),
             Lanes2::of (l.fastComponent, r.fastComponent),     Lanes2::of (l.mediumComponent, r.mediumComponent),
             Lanes2::of (l.slowComponent, r.slowComponent),     Lanes2::of (l.longComponent, r.longComponent),
             Lanes2::of (l.cellPosition, r.cellPosition),       Lanes2::of (l.opticalGain, r.opticalGain) };
}

void storeCellState (const kernels::CellState<Lanes2>& s, RealtimeT4B& l, RealtimeT4B& r) noexcept
{
    kernels::storeState ({ s.emphasisLowpass.lane0(), s.detectorLevel.lane0(), s.panelPosition.lane0(),
                           s.lightHistory.lane0(), s.fastComponent.lane0(), s.mediumComponent.lane0(),
                           s.slowComponent.lane0(), s.longComponent.lane0(), s.cellPosition.lane0(),
                           s.opticalGain.lane0() }, l);
    kernels::storeState ({ s.emphasisLowpass.lane1(), s.detectorLevel.lane1(), s.panelPosition.lane1(),
                           s.lightHistory.lane1(), s.fastComponent.lane1(), s.mediumComponent.lane1(),
                           s.slowComponent.lane1(), s.longComponent.lane1(), s.cellPosition.lane1(),
                           s.opticalGain.lane1() }, r);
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
// The block paths work in chunks of frames, in three passes. The first runs everything that
// depends on the cells' feedback loop, frame after frame: input transformers, detectors, cells,
// telemetry and smoothers, leaving the amplifier stages' drives behind. That loop is one long
// chain of dependent steps; the second pass, the amplifier stages of the whole chunk, has no
// such chain and is solved many values at a time, so that its dividers never wait on each other.
// The third runs the output stages.
constexpr int chunkFrames = 64;

// The cells' dynamic state past the detector: what LINKED cells share.
struct CellDynamics
{
    double panelPosition, lightHistory, fastComponent, mediumComponent, slowComponent, longComponent,
        cellPosition, opticalGain;
};

inline CellDynamics dynamicsOf (const RealtimeT4B& c) noexcept
{
    return { c.panelPosition,   c.lightHistory,  c.fastComponent, c.mediumComponent,
             c.slowComponent,   c.longComponent, c.cellPosition,  c.opticalGain };
}

// LINKED cells that hold bit for bit the same dynamics go on holding them, so one recurrence
// serves both. They always do, unless a one-channel call moved the left cell alone.
inline bool holdSameDynamics (const RealtimeT4B& a, const RealtimeT4B& b) noexcept
{
    const auto da = dynamicsOf (a), db = dynamicsOf (b);
    return std::memcmp (&da, &db, sizeof da) == 0;
}

inline void copyDynamics (const kernels::CellState<double>& from, kernels::CellState<double>& to) noexcept
{
    to.panelPosition = from.panelPosition;
    to.lightHistory = from.lightHistory;
    to.fastComponent = from.fastComponent;
    to.mediumComponent = from.mediumComponent;
    to.slowComponent = from.slowComponent;
    to.longComponent = from.longComponent;
    to.cellPosition = from.cellPosition;
    to.opticalGain = from.opticalGain;
}

// Runs the three passes over each chunk: stageA (frame, drives) for every frame in order, the
// amplifier stages of all the chunk's drives in Amplifier-wide batches, then stageC (frame,
// amplified) for every frame in order.
template <typename Amplifier, int valuesPerFrame, typename StageA, typename StageC>
COBALTINE_INLINE void runInChunks (int numFrames, StageA&& stageA, StageC&& stageC) noexcept
{
    constexpr int chunkValues = chunkFrames * valuesPerFrame;
    static_assert (chunkValues % Amplifier::width == 0, "whole batches per chunk");
    alignas (64) double values[chunkValues];

    for (int begin = 0; begin < numFrames; begin += chunkFrames)
    {
        const auto frames = std::min (chunkFrames, numFrames - begin);
        for (int i = 0; i < frames; ++i)
            stageA (begin + i, values + valuesPerFrame * i);

        const auto used = frames * valuesPerFrame;
        const auto batched = (used + Amplifier::width - 1) / Amplifier::width * Amplifier::width;
        std::fill (values + used, values + batched, 0.0);
        for (int v = 0; v < batched; v += Amplifier::width)
            kernels::feedbackAmplifier (Amplifier::load (values + v)).store (values + v);

        for (int i = 0; i < frames; ++i)
            stageC (begin + i, values + valuesPerFrame * i);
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
template <typename Amplifier, Link link>
void processStereoFramesWith (RealtimeCobaltine& e, double* leftSamples, double* rightSamples, int numFrames) noexcept
{
    if (numFrames <= 0)
        return;

    const auto inputCoeffs = inputCoefficients (e);
    const auto outputCoeffs = outputCoefficients (e);
    const auto cellSettings = kernels::settingsOf (e.leftCell); // both cells always share their settings
    const auto tables = kernels::cellTables();

    auto input = pairOf (inputStateOf (e.left), inputStateOf (e.right));
    auto leftCell = kernels::stateOf (e.leftCell);
    auto rightCell = kernels::stateOf (e.rightCell);
    auto output = pairOf (outputStateOf (e.left), outputStateOf (e.right));
    double noiseLevels[chunkFrames], bypassLevels[chunkFrames];

    // Stage A: input transformers, detectors, cells, telemetry and smoothers, strictly in order.
    auto stageA = [&] (int i, double* drives) COBALTINE_INLINE_LAMBDA {
        const auto x = kernels::sanitize (Lanes2::of (leftSamples[i], rightSamples[i]));
        const auto t = kernels::inputTransformer (input, inputCoeffs, x);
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

        const auto gc = smoothGain (e);
        noiseLevels[i % chunkFrames] = smoothNoise (e);
        bypassLevels[i % chunkFrames] = smoothBypass (e);
        ((t * Lanes2::of (gL, gR)) * Lanes2 (gc)).store (drives);
    };

    // Stage C: output transformers, noise, DC blockers, soft clip and the crossfade with the dry input.
    auto stageC = [&] (int i, const double* amplified) COBALTINE_INLINE_LAMBDA {
        const auto white = Lanes2::of (kernels::whiteNoise (e.left.noiseState), kernels::whiteNoise (e.right.noiseState));
        const auto wet = kernels::outputStage (output, outputCoeffs, Lanes2::load (amplified), white,
                                               Lanes2 (noiseLevels[i % chunkFrames]));
        const auto dry = kernels::sanitize (Lanes2::of (leftSamples[i], rightSamples[i]));
        const auto out = kernels::crossfade (dry, wet, Lanes2 (bypassLevels[i % chunkFrames]));
        leftSamples[i] = out.lane0();
        rightSamples[i] = out.lane1();
    };

    runInChunks<Amplifier, 2> (numFrames, stageA, stageC);

    if constexpr (link == Link::shared)
        copyDynamics (leftCell, rightCell);
    storeInputState (input, e.left, e.right);
    kernels::storeState (leftCell, e.leftCell);
    kernels::storeState (rightCell, e.rightCell);
    storeOutputState (output, e.left, e.right);
}

template <typename Amplifier>
void processStereoFrames (RealtimeCobaltine& e, double* leftSamples, double* rightSamples, int numFrames) noexcept
{
    if (e.parameters.stereoMode != 0)
        processStereoFramesWith<Amplifier, Link::dualMono> (e, leftSamples, rightSamples, numFrames);
    else if (holdSameDynamics (e.leftCell, e.rightCell))
        processStereoFramesWith<Amplifier, Link::shared> (e, leftSamples, rightSamples, numFrames);
    else
        processStereoFramesWith<Amplifier, Link::linked> (e, leftSamples, rightSamples, numFrames);
}

template <typename Amplifier>
void processMonoFrames (RealtimeCobaltine& e, double* samples, int numFrames) noexcept
{
    if (numFrames <= 0)
        return;

    const auto inputCoeffs = inputCoefficients (e);
    const auto outputCoeffs = outputCoefficients (e);
    const auto cellSettings = kernels::settingsOf (e.leftCell);
    const auto tables = kernels::cellTables();

    auto input = inputStateOf (e.left);
    auto cell = kernels::stateOf (e.leftCell);
    auto output = outputStateOf (e.left);
    double noiseLevels[chunkFrames], bypassLevels[chunkFrames];

    auto stageA = [&] (int i, double* drive) COBALTINE_INLINE_LAMBDA {
        const auto x = kernels::sanitize (samples[i]);
        const auto t = kernels::inputTransformer (input, inputCoeffs, x);
        const auto d = kernels::detect<false> (cell, cellSettings, cell.opticalGain * t);
        const auto g = kernels::updateCell (cell, cellSettings, tables, d);
        holdTelemetry (e, d, g, g);

        const auto gc = smoothGain (e);
        noiseLevels[i % chunkFrames] = smoothNoise (e);
        bypassLevels[i % chunkFrames] = smoothBypass (e);
        *drive = (t * g) * gc;
    };

    auto stageC = [&] (int i, const double* amplified) COBALTINE_INLINE_LAMBDA {
        const auto white = kernels::whiteNoise (e.left.noiseState);
        const auto wet = kernels::outputStage (output, outputCoeffs, *amplified, white, noiseLevels[i % chunkFrames]);
        samples[i] = kernels::crossfade (kernels::sanitize (samples[i]), wet, bypassLevels[i % chunkFrames]);
    };

    runInChunks<Amplifier, 1> (numFrames, stageA, stageC);

    storeInputState (input, e.left);
    kernels::storeState (cell, e.leftCell);
    storeOutputState (output, e.left);
}

} // namespace
} // namespace blocks
} // namespace tavro::dsp
