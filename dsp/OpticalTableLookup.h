#pragma once

// Engine-internal: access to the shared photocell tables for the inlined per-sample paths.

#include "dsp/OpticalProfile.h"

namespace tavro::dsp::detail
{

// Each builds its shared table on first use; the pointers stay valid for the life of the process.
const double* cellPositionTableData() noexcept;
const double* opticalGainTableData() noexcept;
const double* logTableData() noexcept; // the reduction table of the engine's logarithm (vector/LaneMath.h)

namespace
{
// Linear interpolation over a table of 2048 intervals for x in [0, 1]. Below the range reads the
// first entry; above it, the top of the range and a NaN read the last entry directly.
inline double lookupTable (const double* table, double x) noexcept
{
    const auto y = x < 0.0 ? 0.0 : (x < 1.0 ? x : 1.0) * photocell_profile::tableIntervals;
    if (! (y < static_cast<double> (photocell_profile::tableIntervals)))
        return table[photocell_profile::tableIntervals];

    const auto i = static_cast<int> (y);
    return table[i] + (table[i + 1] - table[i]) * (y - static_cast<double> (i));
}
} // namespace

} // namespace tavro::dsp::detail
