#pragma once

// Engine-internal: the per-sample arithmetic of every stage, written once over a lane type (see
// Lanes1.h). The engine's member stages run these with a plain double; the stereo and block paths
// run them with both channels, or many frames, side by side and get the same bits.

#include "dsp/EngineProfile.h"
#include "dsp/vector/LaneMath.h"
#include "dsp/OpticalProfile.h"
#include "dsp/OpticalTableLookup.h"

#include <cstdint>

namespace tavro::dsp::kernels
{
namespace
{

using lanes::absOf;
using lanes::clampUnit;
using lanes::scaledLog10Of;
using lanes::maskOf;
using lanes::select;
using lanes::sqrtOf;
using lanes::tanhOf;

template <typename V>
using MaskOf = decltype (V {} < V {});

//==============================================================================
template <typename V>
COBALTINE_INLINE V sanitize (V x) noexcept
{
    const V limit (engine_profile::inputLimit);
    const auto finite = lanes::finiteMask (x);
    const auto clamped = select (x > limit, limit, select (x < V (0.0) - limit, V (0.0) - limit, x));
    return select (finite, clamped, V (0.0));
}

template <typename V>
struct InputTransformerState
{
    V highpassInput, highpassOutput, lowpassState, coreState;
};

struct InputTransformerCoefficients
{
    double level, highpass, lowpass, core;
};

// The transformer's two bands: the whole filtered signal and its part below the core's corner.
template <typename V>
struct InputBands
{
    V full, core;
};

// The filters, one recurrence each: cheap, but every sample waits for the one before.
template <typename V>
COBALTINE_INLINE InputBands<V> inputBands (InputTransformerState<V>& s, const InputTransformerCoefficients& c, V x) noexcept
{
    using namespace transformer_profile;
    const auto u = V (inputStepUp) * (V (c.level) * x);

    const auto h = (s.highpassOutput + u - s.highpassInput) * V (c.highpass);
    s.highpassInput = u;
    s.highpassOutput = h;

    const auto a = s.lowpassState + (h - s.lowpassState) * V (c.lowpass);
    s.lowpassState = a;

    const auto b = s.coreState + (a - s.coreState) * V (c.core);
    s.coreState = b;
    return { a, b };
}

// Only the band below the core's corner saturates. No state: the block paths run it many samples at a time.
template <typename V>
COBALTINE_INLINE V inputSaturation (const InputBands<V>& bands) noexcept
{
    const auto a = bands.full, b = bands.core;
    return b / sqrtOf (V (1.0) + V (transformer_profile::inputCoreSaturation) * (b * b)) + (a - b);
}

template <typename V>
COBALTINE_INLINE V inputTransformer (InputTransformerState<V>& s, const InputTransformerCoefficients& c, V x) noexcept
{
    return inputSaturation (inputBands (s, c, x));
}

//==============================================================================
// The optical cell, one sample: detector, static curve, panel, history and the four components.
template <typename V>
struct CellState
{
    V emphasisLowpass, detectorLevel, panelPosition, lightHistory;
    V fastComponent, mediumComponent, slowComponent, longComponent;
    V cellPosition, opticalGain;
};

struct CellSettings
{
    double samplePeriod, emphasisCoeff, emphasisGain, detectorGain, reductionSlope;
    bool detectorEnabled;
    double panelAttack, panelRelease, historyAttack, historyRelease;
    double fastAttack, fastRelease, mediumAttack, slowAttack, longAttack;
};

// The shared tables the cell reads every sample.
struct CellTables
{
    const double* position;
    const double* gain;
    const double* log;
};

inline CellTables cellTables() noexcept
{
    return { detail::cellPositionTableData(), detail::opticalGainTableData(), detail::logTableData() };
}

template <bool checkFinite = true, typename V>
COBALTINE_INLINE V detect (CellState<V>& s, const CellSettings& c, V input) noexcept
{
    // A disabled detector reads silence (a drive of 0 makes a finite input +-0, which the low-pass
    // treats exactly like 0), so its low-pass keeps settling towards 0. The block paths feed only
    // finite values and skip the guard, which never changes a finite input.
    const auto enabled = maskOf (V {}, c.detectorEnabled);
    const auto drive = V (c.detectorEnabled ? c.detectorGain : 0.0);
    const auto x = (checkFinite ? select (lanes::finiteMask (input), input, V (0.0)) : input) * drive;

    s.emphasisLowpass = s.emphasisLowpass + (x - s.emphasisLowpass) * V (c.emphasisCoeff);
    const auto low = s.emphasisLowpass;
    s.detectorLevel = select (enabled, absOf (low + (x - low) * V (c.emphasisGain)), V (0.0));
    return s.detectorLevel;
}

// The static curve, scaled: `scale` 1 gives decibels, 1/40 the fraction of the cell's range that
// the position table reads. Written so that a NaN falls through every comparison and reaches the
// table as a NaN.
template <typename V>
COBALTINE_INLINE V scaledReduction (const CellSettings& c, const double* logTable, V detectorValue, double scale) noexcept
{
    using namespace t4b_profile;
    const V floor (detectorFloor);
    const auto floored = select (detectorValue < floor, floor, detectorValue);
    const auto levelDb = scaledLog10Of (logTable, floored, 20.0, kneeOffsetDb);

    const V ceiling (maxReductionDb * scale);
    auto reduction = levelDb * levelDb / (levelDb + V (kneeWidthDb)) * V (c.reductionSlope * scale);
    reduction = select (reduction < V (0.0), V (0.0), select (reduction > ceiling, ceiling, reduction));
    reduction = select (levelDb <= V (0.0), V (0.0), reduction);
    return select (maskOf (V {}, c.detectorEnabled), reduction, V (0.0));
}

template <typename V>
COBALTINE_INLINE V targetReductionDb (const CellSettings& c, const double* logTable, V detectorValue) noexcept
{
    return scaledReduction (c, logTable, detectorValue, 1.0);
}

template <typename V>
COBALTINE_INLINE V dynamicAlpha (const CellSettings& c, V timeConstantSeconds) noexcept
{
    // a / (a / 2 + 1) with a = T / max(T, tau) is T / (T / 2 + tau) in one division; a time
    // constant of a sample period or less (or no number) gives a = 1 and so 2/3 exactly.
    const V period (c.samplePeriod);
    return select (period < timeConstantSeconds, period / (V (0.5) * period + timeConstantSeconds), V (2.0 / 3.0));
}

// dynamicAlpha of base + stretch * memory, for the cell's own releases: their time constants are at
// least 0.35 s, always beyond a sample period, and half the period joins the base off the feedback path.
template <typename V>
COBALTINE_INLINE V stretchedRelease (const CellSettings& c, double baseSeconds, double stretchSeconds, V memory) noexcept
{
    return V (c.samplePeriod) / (V (baseSeconds + 0.5 * c.samplePeriod) + V (stretchSeconds) * memory);
}

// Table reads: below the range the first entry, the top of the range and a NaN the last one.
COBALTINE_INLINE double lookup (const double* table, double x) noexcept
{
    return detail::lookupTable (table, x);
}

COBALTINE_INLINE lanes::Lanes2 lookup (const double* table, lanes::Lanes2 x) noexcept
{
    using lanes::Lanes2;
    constexpr auto top = static_cast<double> (photocell_profile::tableIntervals);
    const auto y = select (x < Lanes2 (0.0), Lanes2 (0.0), select (x < Lanes2 (1.0), x, Lanes2 (1.0)) * Lanes2 (top));
    const auto lastInterval = select (y < Lanes2 (top), y, Lanes2 (top - 1.0));
#if COBALTINE_SSE2
    const auto indices = _mm_cvttpd_epi32 (lastInterval.v);
    const auto i0 = _mm_cvtsi128_si32 (indices);
    const auto i1 = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (indices, 1));
    const auto pair0 = _mm_loadu_pd (table + i0); // entries i0 and i0 + 1
    const auto pair1 = _mm_loadu_pd (table + i1);
    const Lanes2 below { _mm_unpacklo_pd (pair0, pair1) };
    const Lanes2 above { _mm_unpackhi_pd (pair0, pair1) };
    const auto whole = Lanes2 { _mm_cvtepi32_pd (indices) };
#else
    const auto i0 = static_cast<int> (lastInterval.v[0]);
    const auto i1 = static_cast<int> (lastInterval.v[1]);
    const auto below = Lanes2::of (table[i0], table[i1]);
    const auto above = Lanes2::of (table[i0 + 1], table[i1 + 1]);
    const auto whole = Lanes2::of (static_cast<double> (i0), static_cast<double> (i1));
#endif
    const auto interpolated = below + (above - below) * (y - whole);
    return select (y < Lanes2 (top), interpolated, Lanes2 (table[photocell_profile::tableIntervals]));
}

template <typename V>
COBALTINE_INLINE V towards (V state, V target, double attackCoeff, double releaseCoeff) noexcept
{
    return state + (target - state) * select (target > state, V (attackCoeff), V (releaseCoeff));
}

template <typename V>
COBALTINE_INLINE V updateCell (CellState<V>& s, const CellSettings& c, const CellTables& tables, V detectorValue) noexcept
{
    using namespace t4b_profile;
    // The curve reads straight in fractions of the table's range: no division on the feedback path.
    const auto target = lookup (tables.position, scaledReduction (c, tables.log, detectorValue, 1.0 / photocell_profile::reductionRangeDb));

    s.panelPosition = towards (s.panelPosition, target, c.panelAttack, c.panelRelease);
    s.lightHistory = towards (s.lightHistory, s.panelPosition, c.historyAttack, c.historyRelease);

    // The slower components release more slowly the more light the cell has seen.
    const auto memory = clampUnit (s.lightHistory);
    const auto mediumRelease = stretchedRelease (c, mediumReleaseBaseSeconds, mediumReleaseStretchSeconds, memory);
    const auto slowRelease = stretchedRelease (c, slowReleaseBaseSeconds, slowReleaseStretchSeconds, memory);
    const auto longRelease = stretchedRelease (c, longReleaseBaseSeconds, longReleaseStretchSeconds, memory);

    const auto panel = s.panelPosition;
    const auto mediumCoeff = select (panel > s.mediumComponent, V (c.mediumAttack), mediumRelease);
    const auto slowCoeff = select (panel > s.slowComponent, V (c.slowAttack), slowRelease);
    const auto longCoeff = select (panel > s.longComponent, V (c.longAttack), longRelease);
    s.fastComponent = towards (s.fastComponent, panel, c.fastAttack, c.fastRelease);
    s.mediumComponent = s.mediumComponent + (panel - s.mediumComponent) * mediumCoeff;
    s.slowComponent = s.slowComponent + (panel - s.slowComponent) * slowCoeff;
    s.longComponent = s.longComponent + (panel - s.longComponent) * longCoeff;

    const auto position = ((V (fastWeight) * s.fastComponent + V (mediumWeight) * s.mediumComponent)
                           + V (slowWeight) * s.slowComponent)
                          + V (longWeight) * s.longComponent;
    s.cellPosition = clampUnit (position);
    s.opticalGain = lookup (tables.gain, s.cellPosition);
    return s.opticalGain;
}

//==============================================================================
// The amplifier stage with overall feedback: y = G(x - 0.9 F(y)), four Newton steps from y = x,
// always all four, so the cost never depends on the signal.
template <typename V>
COBALTINE_INLINE V newtonStep (V drive, V y) noexcept
{
    using namespace amplifier_profile;
    const auto inverseS = V (1.0) / sqrtOf (V (1.0) + V (feedbackSaturation) * (y * y));
    const auto v = drive - V (feedbackFraction) * (y * inverseS);
    const auto t = tanhOf (v * V (1.0 / tubeSwing));
    const auto vv = v * v;
    const auto inverseQ = V (1.0) / (V (1.0) + vv);
    const auto a = V (tubeSwing) * t + V (evenHarmonicAmount) * vv * inverseQ;
    const auto slope = (V (1.0) - t * t) + V (2.0 * evenHarmonicAmount) * v * (inverseQ * inverseQ);
    const auto derivative = V (1.0) + V (openLoopGain * feedbackFraction) * slope * (inverseS * inverseS * inverseS);
    const auto d = select (derivative < V (derivativeFloor), V (derivativeFloor), derivative);
    return y - (y - V (openLoopGain) * a) / d;
}

// The stage's output is the feedback path's reading of the solved y.
template <typename V>
COBALTINE_INLINE V amplifierOutput (V y) noexcept
{
    return y / sqrtOf (V (1.0) + V (amplifier_profile::feedbackSaturation) * (y * y));
}

template <typename V>
COBALTINE_INLINE V feedbackAmplifier (V drive) noexcept
{
    auto y = drive;
    for (int step = 0; step < amplifier_profile::newtonSteps; ++step)
        y = newtonStep (drive, y);
    return amplifierOutput (y);
}

//==============================================================================
// Everything after the amplifier stage: output transformer, noise, DC blocker and soft clip.
template <typename V>
struct OutputState
{
    V coreState, lowpassState, noiseLowpassState, highpassInput, highpassOutput;
};

struct OutputCoefficients
{
    double core, lowpass, saturation, level, noiseLowpass, calibration, highpass;
};

// The output transformer in three steps: the core's recurrence, its saturation (no state), and the
// winding's low-pass recurrence. The block paths run the middle step many samples at a time.
template <typename V>
COBALTINE_INLINE V outputCore (OutputState<V>& s, const OutputCoefficients& c, V x) noexcept
{
    const auto core = s.coreState + (x - s.coreState) * V (c.core);
    s.coreState = core;
    return core;
}

template <typename V>
COBALTINE_INLINE V outputSaturation (const OutputCoefficients& c, V x, V core) noexcept
{
    return core / sqrtOf (V (1.0) + V (c.saturation) * (core * core)) + (x - core);
}

template <typename V>
COBALTINE_INLINE V outputLowpass (OutputState<V>& s, const OutputCoefficients& c, V y) noexcept
{
    const auto l = s.lowpassState + (y - s.lowpassState) * V (c.lowpass);
    s.lowpassState = l;
    return l * V (c.level);
}

template <typename V>
COBALTINE_INLINE V outputTransformer (OutputState<V>& s, const OutputCoefficients& c, V x) noexcept
{
    return outputLowpass (s, c, outputSaturation (c, x, outputCore (s, c, x)));
}

// One xorshift32 step; the new state, whose value whiteOf scales.
inline std::uint32_t nextNoiseState (std::uint32_t& state) noexcept
{
    auto s = state;
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    state = s;
    return s;
}

// The white value of a noise state (as a double, which holds it exactly), within +-0.000139.
template <typename V>
COBALTINE_INLINE V whiteOf (V stateValue) noexcept
{
    using namespace noise_profile;
    return (V (2.0) * (stateValue / V (fullScaleState)) - V (1.0)) * V (whiteScale);
}

inline double whiteNoise (std::uint32_t& state) noexcept
{
    return whiteOf (static_cast<double> (nextNoiseState (state)));
}

// The noise added behind the output transformer, then the DC blocker's recurrence.
template <typename V>
COBALTINE_INLINE V noiseAndDcBlocker (OutputState<V>& s, const OutputCoefficients& c, V transformed, V white, V noiseLevel) noexcept
{
    using namespace noise_profile;
    const auto coloured = s.noiseLowpassState + (white - s.noiseLowpassState) * V (c.noiseLowpass);
    s.noiseLowpassState = coloured;
    const auto noise = (noiseLevel * V (c.calibration)) * (V (whiteWeight) * white + V (colouredWeight) * coloured);
    const auto v = noise + transformed;

    const auto h = (s.highpassOutput + v - s.highpassInput) * V (c.highpass);
    s.highpassInput = v;
    s.highpassOutput = h;
    return h;
}

template <typename V>
COBALTINE_INLINE V softClip (V h) noexcept
{
    const auto r = absOf (h) / V (amplifier_profile::softClipCeiling);
    return h / sqrtOf (V (1.0) + r * r);
}

template <typename V>
COBALTINE_INLINE V outputStage (OutputState<V>& s, const OutputCoefficients& c, V amplified, V white, V noiseLevel) noexcept
{
    return softClip (noiseAndDcBlocker (s, c, outputTransformer (s, c, amplified), white, noiseLevel));
}

template <typename V>
COBALTINE_INLINE V crossfade (V dry, V wet, V amount) noexcept
{
    return dry + (wet - dry) * amount;
}

} // namespace
} // namespace tavro::dsp::kernels
