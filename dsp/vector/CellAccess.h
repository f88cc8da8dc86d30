#pragma once

// Engine-internal: a cell's fields as the narrow settings and state that the kernels work on, and back.

#include "dsp/vector/EngineKernels.h"
#include "dsp/RealtimeT4B.h"

namespace tavro::dsp::kernels
{
namespace
{

inline CellSettings settingsOf (const RealtimeT4B& cell) noexcept
{
    return { cell.samplePeriod,       cell.emphasisCoeff,      cell.emphasisGain,     cell.detectorGain,
             cell.reductionSlope,     cell.detectorEnabled,    cell.panelAttackCoeff, cell.panelReleaseCoeff,
             cell.historyAttackCoeff, cell.historyReleaseCoeff, cell.fastAttackCoeff, cell.fastReleaseCoeff,
             cell.mediumAttackCoeff,  cell.slowAttackCoeff,    cell.longAttackCoeff };
}

inline CellState<double> stateOf (const RealtimeT4B& cell) noexcept
{
    return { cell.emphasisLowpass, cell.detectorLevel,   cell.panelPosition,   cell.lightHistory,
             cell.fastComponent,   cell.mediumComponent, cell.slowComponent,   cell.longComponent,
             cell.cellPosition,    cell.opticalGain };
}

// The cell's state past the detector, between any two holders of it (a cell, or the kernels' state).
template <typename From, typename To>
void copyDynamics (const From& from, To& to) noexcept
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

inline void storeState (const CellState<double>& s, RealtimeT4B& cell) noexcept
{
    cell.emphasisLowpass = s.emphasisLowpass;
    cell.detectorLevel = s.detectorLevel;
    copyDynamics (s, cell);
}

} // namespace
} // namespace tavro::dsp::kernels
