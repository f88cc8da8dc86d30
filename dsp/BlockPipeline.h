#pragma once

// Engine-internal: the block paths, for every instruction set the engine is built for. Everything
// here has internal linkage and touches the engine only through its fields, so a translation unit
// built for wider vectors keeps its own copies; the one out-of-line call, the telemetry
// publication, goes to code built for the baseline.

#include "dsp/EngineKernels.h"
#include "dsp/RealtimeCobaltine.h"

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
// The block paths are software-pipelined. The cells' feedback loop is a long chain of dependent
// steps that leaves most of the processor idle, while the amplifier stages of earlier frames do
// not depend on it at all. So each frame's pass runs the cell chain for this frame, one Newton
// step for the amplifier stages of the previous group of frames (solved together in wide lanes),
// and the output stages of the frame two groups back, and the processor overlaps the three.
constexpr int groupFrames = 4;  // frames per amplifier batch: one Newton step per frame
constexpr int lagFrames = 2 * groupFrames;
constexpr int ringFrames = 16;  // frames in flight, a power of two above lag + group

static_assert (groupFrames == amplifier_profile::newtonSteps, "one Newton step per frame of a group");

// Runs stage A (the frame's sequential part, writing its drives) for every frame, and stage C (the
// frame's output stage, reading its amplified values) lagFrames later; in between, the drives of
// each completed group are solved one Newton step per frame. Every frame gets every stage in order.
template <typename Batch, int valuesPerFrame, typename StageA, typename StageC>
COBALTINE_INLINE void runPipelined (int numFrames, StageA&& stageA, StageC&& stageC) noexcept
{
    static_assert (Batch::width == groupFrames * valuesPerFrame, "a batch holds one group's drives");
    constexpr int groupValues = Batch::width;
    alignas (32) double drives[2][groupValues] = {};
    alignas (32) double amplified[4][groupValues] = {}; // the drain may hold three groups at once

    Batch batchDrive {}, batchY {};
    int batchGroup = -1;  // the group being solved, -1 for none
    int stepsDone = 0;

    auto finishBatch = [&] {
        for (; stepsDone < amplifier_profile::newtonSteps; ++stepsDone)
            batchY = kernels::newtonStep (batchDrive, batchY);
        kernels::amplifierOutput (batchY).store (amplified[batchGroup & 3]);
    };
    auto startBatch = [&] (int group) {
        batchGroup = group;
        batchDrive = Batch::load (drives[group & 1]);
        batchY = batchDrive;
        stepsDone = 0;
    };
    auto amplifiedOf = [&] (int frame) { return amplified[(frame / groupFrames) & 3] + valuesPerFrame * (frame % groupFrames); };

    for (int i = 0; i < numFrames; ++i)
    {
        stageA (i, drives[(i / groupFrames) & 1] + valuesPerFrame * (i % groupFrames));

        if (batchGroup >= 0 && stepsDone < amplifier_profile::newtonSteps)
        {
            batchY = kernels::newtonStep (batchDrive, batchY);
            ++stepsDone;
        }

        if (i % groupFrames == groupFrames - 1)
        {
            if (batchGroup >= 0)
                finishBatch();
            startBatch (i / groupFrames);
        }

        if (i >= lagFrames)
            stageC (i - lagFrames, amplifiedOf (i - lagFrames));
    }

    // Drain: the group in flight, then a last partial group, then the outstanding output stages.
    if (batchGroup >= 0)
        finishBatch();
    if (numFrames % groupFrames != 0)
    {
        const auto last = numFrames / groupFrames;
        for (int v = valuesPerFrame * (numFrames % groupFrames); v < groupValues; ++v)
            drives[last & 1][v] = 0.0;
        startBatch (last);
        finishBatch();
    }
    for (int frame = (numFrames > lagFrames ? numFrames - lagFrames : 0); frame < numFrames; ++frame)
        stageC (frame, amplifiedOf (frame));
}

template <typename Batch, bool linked>
void processStereoFrames (RealtimeCobaltine& e, double* leftSamples, double* rightSamples, int numFrames) noexcept
{
    if (numFrames <= 0)
        return;

    const auto inputCoeffs = inputCoefficients (e);
    const auto outputCoeffs = outputCoefficients (e);
    const auto cellSettings = kernels::settingsOf (e.leftCell); // both cells always share their settings
    const auto tables = kernels::cellTables();

    auto input = pairOf (inputStateOf (e.left), inputStateOf (e.right));
    auto cells = pairOf (kernels::stateOf (e.leftCell), kernels::stateOf (e.rightCell));
    auto output = pairOf (outputStateOf (e.left), outputStateOf (e.right));
    double noiseLevels[ringFrames], bypassLevels[ringFrames];

    // Stage A: input transformers, detectors, cells, telemetry and smoothers, strictly in order.
    auto stageA = [&] (int i, double* drives) COBALTINE_INLINE_LAMBDA {
        const auto x = kernels::sanitize (Lanes2::of (leftSamples[i], rightSamples[i]));
        const auto t = kernels::inputTransformer (input, inputCoeffs, x);
        const auto d = kernels::detect<false> (cells, cellSettings, cells.opticalGain * t);
        const auto louder = lanes::select (d.swapped() > d, d.swapped(), d);

        const auto g = kernels::updateCell (cells, cellSettings, tables, linked ? louder : d);
        const auto dL = d.lane0(), dR = d.lane1();
        holdTelemetry (e, dL < dR ? dR : dL, g.lane0(), g.lane1());

        const auto gc = smoothGain (e);
        noiseLevels[i % ringFrames] = smoothNoise (e);
        bypassLevels[i % ringFrames] = smoothBypass (e);
        ((t * g) * Lanes2 (gc)).store (drives);
    };

    // Stage C: output transformers, noise, DC blockers, soft clip and the crossfade with the dry input.
    auto stageC = [&] (int i, const double* amplified) COBALTINE_INLINE_LAMBDA {
        const auto white = Lanes2::of (kernels::whiteNoise (e.left.noiseState), kernels::whiteNoise (e.right.noiseState));
        const auto wet = kernels::outputStage (output, outputCoeffs, Lanes2::load (amplified), white,
                                               Lanes2 (noiseLevels[i % ringFrames]));
        const auto dry = kernels::sanitize (Lanes2::of (leftSamples[i], rightSamples[i]));
        const auto out = kernels::crossfade (dry, wet, Lanes2 (bypassLevels[i % ringFrames]));
        leftSamples[i] = out.lane0();
        rightSamples[i] = out.lane1();
    };

    runPipelined<Batch, 2> (numFrames, stageA, stageC);

    storeInputState (input, e.left, e.right);
    storeCellState (cells, e.leftCell, e.rightCell);
    storeOutputState (output, e.left, e.right);
}

template <typename Batch>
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
    double noiseLevels[ringFrames], bypassLevels[ringFrames];

    auto stageA = [&] (int i, double* drive) COBALTINE_INLINE_LAMBDA {
        const auto x = kernels::sanitize (samples[i]);
        const auto t = kernels::inputTransformer (input, inputCoeffs, x);
        const auto d = kernels::detect<false> (cell, cellSettings, cell.opticalGain * t);
        const auto g = kernels::updateCell (cell, cellSettings, tables, d);
        holdTelemetry (e, d, g, g);

        const auto gc = smoothGain (e);
        noiseLevels[i % ringFrames] = smoothNoise (e);
        bypassLevels[i % ringFrames] = smoothBypass (e);
        *drive = (t * g) * gc;
    };

    auto stageC = [&] (int i, const double* amplified) COBALTINE_INLINE_LAMBDA {
        const auto white = kernels::whiteNoise (e.left.noiseState);
        const auto wet = kernels::outputStage (output, outputCoeffs, *amplified, white, noiseLevels[i % ringFrames]);
        samples[i] = kernels::crossfade (kernels::sanitize (samples[i]), wet, bypassLevels[i % ringFrames]);
    };

    runPipelined<Batch, 1> (numFrames, stageA, stageC);

    storeInputState (input, e.left);
    kernels::storeState (cell, e.leftCell);
    storeOutputState (output, e.left);
}

} // namespace
} // namespace blocks
} // namespace tavro::dsp
