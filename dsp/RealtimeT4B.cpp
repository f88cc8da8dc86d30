/*
 * Prepares, configures and steps one attenuator cell. prepare derives every one-pole coefficient
 * from a checked rate, builds the shared tables and then resets the dynamic state; setParameters
 * turns the knob percentages into linear gains and a slope. detect and update copy the fields into
 * a kernel state, run the shared kernels and store the state back, so this per-frame path and the
 * block paths run the same kernels on the same fields.
 */
#include "dsp/RealtimeT4B.h"

#include "dsp/vector/CellAccess.h"
#include "dsp/vector/EngineKernels.h"
#include "dsp/OpticalTableLookup.h"

#include <algorithm>
#include <cmath>

namespace tavro::dsp
{
namespace
{

// A non-finite rate gives the default rate; a finite rate below the minimum is raised to the
// minimum.
double validatedRate (double rate) noexcept
{
    return std::isfinite (rate) ? std::max (rate, t4b_profile::minimumSampleRate) : t4b_profile::defaultSampleRate;
}

// One-pole coefficient of a fixed time constant; a constant of a sample or less follows at once.
double coefficientFor (double seconds, double rate) noexcept
{
    const auto samples = seconds * rate;
    // expm1 keeps precision for long constants. For example, 10 samples give 1 - e^-0.1 ≈ 0.095.
    return samples <= 1.0 ? 1.0 : -std::expm1 (-1.0 / samples);
}

// The knob value as the cell reads it: single-precision clamp to the knob's travel, 0 if unusable.
double knobPercent (float value) noexcept
{
    if (! std::isfinite (value))
        return 0.0;
    // NaN or infinity gives 0, -5 gives 0, and 150 gives 100.
    return static_cast<double> (value < 0.0f ? 0.0f : (value > 100.0f ? 100.0f : value));
}

} // namespace

void RealtimeT4B::prepare (double rate) noexcept
{
    using namespace t4b_profile;
    sampleRate = validatedRate (rate);
    samplePeriod = 1.0 / sampleRate;
    // Gives 1 - e^(-ω/rate) for the emphasis split's angular frequency.
    emphasisCoeff = -std::expm1 (-emphasisSplitRadiansPerSecond / sampleRate);

    const auto panelCoeff = coefficientFor (panelSeconds, sampleRate);
    // The panel's attack and release share one time constant.
    panelAttackCoeff = panelCoeff;
    panelReleaseCoeff = panelCoeff;
    historyAttackCoeff = coefficientFor (historyAttackSeconds, sampleRate);
    historyReleaseCoeff = coefficientFor (historyReleaseSeconds, sampleRate);
    fastAttackCoeff = coefficientFor (fastAttackSeconds, sampleRate);
    fastReleaseCoeff = coefficientFor (fastReleaseSeconds, sampleRate);
    mediumAttackCoeff = coefficientFor (mediumAttackSeconds, sampleRate);
    slowAttackCoeff = coefficientFor (slowAttackSeconds, sampleRate);
    longAttackCoeff = coefficientFor (longAttackSeconds, sampleRate);

    // Build the shared tables here rather than on the audio thread.
    detail::cellPositionTableData();
    // targetReductionDb reads this table on every call.
    detail::logTableData();

    // Resets last, so the dynamic state starts at rest under the new rate's coefficients.
    reset();
}

void RealtimeT4B::reset() noexcept
{
    emphasisLowpass = 0.0;
    detectorLevel = 0.0;
    panelPosition = 0.0;
    lightHistory = 0.0;
    fastComponent = 0.0;
    mediumComponent = 0.0;
    slowComponent = 0.0;
    longComponent = 0.0;
    cellPosition = 0.0;
    // A gain of 1 means no reduction.
    opticalGain = 1.0;
}

void RealtimeT4B::setParameters (const CobaltineParameters& record) noexcept
{
    using namespace t4b_profile;
    constexpr double ln10 = photocell_profile::ln10;
    const auto peak = knobPercent (record.peakReduction);
    const auto emphasis = knobPercent (record.emphasis) * emphasisRangeDb;

    const auto x = peak / 100.0;
    detectorEnabled = x > detectorEnableFraction;
    // Converts decibels to linear gain as exp(dB·ln10/20). For example, knob 60 gives x = 0.6 and
    // a gain of 10^(0.6·range/20).
    detectorGain = std::exp (x * peakReductionRangeDb * ln10 / 20.0);
    // For example, knob 50 gives half of emphasisRangeDb in decibels.
    emphasisGain = std::exp (emphasis / 100.0 * ln10 / 20.0);

    static constexpr double slopes[] = { compressSlope, limitSlope };
    // Mode 1 selects the limit slope; any other value, even one out of range, selects the compress
    // slope.
    reductionSlope = slopes[record.mode == 1 ? 1 : 0];
}

double RealtimeT4B::detect (double input) noexcept
{
    auto state = kernels::stateOf (*this);
    const auto d = kernels::detect (state, kernels::settingsOf (*this), input);
    kernels::storeState (state, *this);
    return d;
}

double RealtimeT4B::targetReductionDb (double detectorValue) const noexcept
{
    return kernels::targetReductionDb (kernels::settingsOf (*this), detail::logTableData(), detectorValue);
}

double RealtimeT4B::dynamicAlpha (double timeConstantSeconds) const noexcept
{
    return kernels::dynamicAlpha (kernels::settingsOf (*this), timeConstantSeconds);
}

double RealtimeT4B::update (double detectorValue) noexcept
{
    auto state = kernels::stateOf (*this);
    // opticalGain is read after storeState, so it holds this step's gain.
    kernels::updateCell (state, kernels::settingsOf (*this), kernels::cellTables(), detectorValue);
    kernels::storeState (state, *this);
    return opticalGain;
}

// Copies only the dynamic state; the receiver keeps its own rate, settings and coefficients.
void RealtimeT4B::copyDynamicStateFrom (const RealtimeT4B& other) noexcept
{
    emphasisLowpass = other.emphasisLowpass;
    detectorLevel = other.detectorLevel;
    panelPosition = other.panelPosition;
    lightHistory = other.lightHistory;
    fastComponent = other.fastComponent;
    mediumComponent = other.mediumComponent;
    slowComponent = other.slowComponent;
    longComponent = other.longComponent;
    cellPosition = other.cellPosition;
    opticalGain = other.opticalGain;
}

} // namespace tavro::dsp
