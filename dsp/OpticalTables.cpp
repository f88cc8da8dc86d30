/*
 * Samples the photocell divider model into two 2049-entry tables (wanted reduction to cell
 * position, and cell position to optical gain) and builds the reduction table for the engine's
 * logarithm. Each table lives in a function-local static, so it is built on first use and every
 * later call returns the same arrays. The detail accessors hand the kernels raw pointers into
 * these arrays, and RealtimeT4B's two lookups interpolate the same arrays through lookupTable.
 */
#include "dsp/vector/LaneMath.h"
#include "dsp/OpticalTableLookup.h"
#include "dsp/RealtimeT4B.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tavro::dsp
{
namespace
{

using Table = std::array<double, photocell_profile::tableSize>;

// The photocell's divider model, sampled once so that the cell needs no exp or log per sample:
// wanted reduction -> cell position, and cell position -> optical gain (1 for a dark cell).
class OpticalTables
{
public:
    OpticalTables() noexcept
    {
        // The loop runs over all 2049 entries, so the last point is exactly x = 1 and
        // interpolation never reads past the end.
        for (int i = 0; i < photocell_profile::tableSize; ++i)
        {
            const auto x = static_cast<double> (i) * photocell_profile::tableStep;
            cellPositionTable[static_cast<std::size_t> (i)] = positionForReductionFraction (x);
            opticalGainTable[static_cast<std::size_t> (i)] = gainForPosition (x);
        }
    }

    Table cellPositionTable {};
    Table opticalGainTable {};

private:
    static double positionForReductionFraction (double x) noexcept
    {
        using namespace photocell_profile;
        // This is the wanted divider gain, x of the 40 dB range below a dark cell; for example, x
        // = 0.5 gives darkDividerGain times 0.1.
        auto g = std::exp (x * reductionRangeDb * (-ln10) / 20.0) * darkDividerGain;
        g = g < dividerGainFloor ? dividerGainFloor : std::min (darkDividerGain, g);

        // Inverting g = r / (r + Rs) gives r = g·Rs / (1 − g); the headroom floor keeps the
        // divisor positive as g nears 1.
        auto r = g * seriesResistorOhms / std::max (1.0 - g, dividerHeadroomFloor);
        r = r < litResistanceOhms ? litResistanceOhms : std::min (darkResistanceOhms, r);

        // Position is linear in ln r: 10 MΩ maps to 0 and 620 Ω maps to 1.
        const auto p = (lnDarkResistance - std::log (r)) / lnDarkToLitRatio;
        return p < 0.0 ? 0.0 : std::min (1.0, p);
    }

    static double gainForPosition (double x) noexcept
    {
        using namespace photocell_profile;
        const auto r = std::exp (std::min (1.0, x) * (-lnDarkToLitRatio) + lnDarkResistance);
        // Dividing by the dark divider gain makes a dark cell (position 0) give exactly 1.
        const auto g = r / (r + seriesResistorOhms) / darkDividerGain;
        return g < gainFloor ? gainFloor : std::min (1.0, g);
    }
};

const OpticalTables& opticalTables() noexcept
{
    // A C++11 static local is initialised once, even if the first calls come from several threads.
    static const OpticalTables tables;
    return tables;
}

// The engine's logarithm reads its reduction from here (see vector/LaneMath.h).
struct LogTable
{
    LogTable() noexcept
    {
        for (int j = 0; j < lanes::logTableSlices; ++j)
        {
            const auto lowerEnd = 1.0 + static_cast<double> (j) / lanes::logTableSlices;
            entries[2 * j] = 1.0 / lowerEnd;
            entries[2 * j + 1] = -std::log (entries[2 * j]);
        }
    }

    double entries[2 * lanes::logTableSlices];
};

} // namespace

namespace detail
{
const double* cellPositionTableData() noexcept { return opticalTables().cellPositionTable.data(); }
const double* opticalGainTableData() noexcept { return opticalTables().opticalGainTable.data(); }

const double* logTableData() noexcept
{
    static const LogTable table;
    return table.entries;
}
} // namespace detail

double RealtimeT4B::cellPositionForReductionDb (double reductionDb) noexcept
{
    return detail::lookupTable (opticalTables().cellPositionTable.data(),
                                reductionDb / photocell_profile::reductionRangeDb);
}

double RealtimeT4B::opticalGainForCellPosition (double position) noexcept
{
    return detail::lookupTable (opticalTables().opticalGainTable.data(), position);
}

} // namespace tavro::dsp
