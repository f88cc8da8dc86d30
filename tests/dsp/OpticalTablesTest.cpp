/*
 * Checks the two shared lookup tables: cell position by reduction in decibels, and optical gain by
 * cell position. Each table has 2049 entries, indices 0 to 2048. Tests pin chosen rows and exact
 * end values, the run of floor entries at the top of the gain table, and monotonicity. They also
 * confirm that one table instance serves every cell, and that the RealtimeT4B lookups clamp
 * out-of-range and NaN arguments and interpolate between entries. A round trip through both
 * lookups must return the requested reduction within 0.01 dB.
 */
#include "dsp/OpticalTableLookup.h"
#include "dsp/RealtimeT4B.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavro::dsp
{
namespace
{

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct TableRow
{
    int index;
    double entry;
};

class CellPositionTableRow : public ::testing::TestWithParam<TableRow> {};

TEST_P (CellPositionTableRow, MatchesTheDividerModel)
{
    const auto row = GetParam();
    // A tolerance of 5e-7 accepts the six-figure rows. Row 2048 is also checked exactly below.
    EXPECT_NEAR (detail::cellPositionTableData()[row.index], row.entry, 5e-7);
}

INSTANTIATE_TEST_SUITE_P (TellingRows, CellPositionTableRow,
                          ::testing::Values (TableRow { 0, 0.0 }, TableRow { 1, 0.0296911 }, TableRow { 64, 0.327669 },
                                             TableRow { 256, 0.490854 }, TableRow { 512, 0.595754 },
                                             TableRow { 1024, 0.742703 }, TableRow { 1536, 0.869039 },
                                             TableRow { 2047, 0.989900 }, TableRow { 2048, 0.9901347295590027 }));

class OpticalGainTableRow : public ::testing::TestWithParam<TableRow> {};

TEST_P (OpticalGainTableRow, MatchesTheDividerModel)
{
    const auto row = GetParam();
    EXPECT_NEAR (detail::opticalGainTableData()[row.index], row.entry, 5e-7);
}

INSTANTIATE_TEST_SUITE_P (TellingRows, OpticalGainTableRow,
                          ::testing::Values (TableRow { 0, 1.0 }, TableRow { 256, 0.984330 }, TableRow { 512, 0.935138 },
                                             TableRow { 1024, 0.540244 }, TableRow { 1536, 0.093810 },
                                             TableRow { 1792, 0.029901 }, TableRow { 2000, 0.011389 },
                                             TableRow { 2027, 0.010037 }));

TEST (OpticalTables, EndEntriesAreExact)
{
    EXPECT_EQ (detail::cellPositionTableData()[2048], 0.9901347295590027);
    EXPECT_EQ (detail::opticalGainTableData()[0], 1.0);
    // The floor is exp(-40·ln10/20), the gain of a 40 dB reduction, assuming ln10 holds ln 10.
    EXPECT_EQ (photocell_profile::gainFloor, std::exp (40.0 * (-photocell_profile::ln10) / 20.0));
}

TEST (OpticalTables, GainFloorShapesOnlyTheTopOfTheGainTable)
{
    const auto* gains = detail::opticalGainTableData();
    EXPECT_GT (gains[2027], photocell_profile::gainFloor);
    // Entries 2028 to 2048, 21 in all, must equal the floor exactly. Entry 2027 sits just above
    // it.
    for (int i = 2028; i <= 2048; ++i)
        EXPECT_EQ (gains[i], photocell_profile::gainFloor) << i;
}

TEST (OpticalTables, AreMonotonic)
{
    const auto* positions = detail::cellPositionTableData();
    const auto* gains = detail::opticalGainTableData();
    // The loop stops at 2047 because each step compares i with i + 1. Positions must rise
    // strictly, while gains may repeat along the floor.
    for (int i = 0; i < 2048; ++i)
    {
        EXPECT_LT (positions[i], positions[i + 1]) << i;
        EXPECT_GE (gains[i], gains[i + 1]) << i;
    }
}

TEST (OpticalTables, AreSharedByEveryUser)
{
    const auto* before = detail::cellPositionTableData();
    RealtimeT4B first, second;
    // Preparing cells at two different rates must leave the table pointer unchanged, so the table
    // does not depend on sample rate.
    first.prepare (48000.0);
    second.prepare (96000.0);
    EXPECT_EQ (detail::cellPositionTableData(), before);
    EXPECT_EQ (detail::opticalGainTableData(), detail::opticalGainTableData());
}

struct LookupCase
{
    const char* name;
    double argument;
    double expected;
};

class CellPositionLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P (CellPositionLookup, ReadsOrInterpolatesTheTable)
{
    const auto c = GetParam();
    EXPECT_NEAR (RealtimeT4B::cellPositionForReductionDb (c.argument), c.expected, 5e-7) << c.name;
}

INSTANTIATE_TEST_SUITE_P (EndsAndBeyond, CellPositionLookup,
                          ::testing::Values (LookupCase { "zero", 0.0, 0.0 }, LookupCase { "negative", -5.0, 0.0 },
                                             LookupCase { "minus infinity", -infinity, 0.0 },
                                             LookupCase { "top", 40.0, 0.9901347295590027 },
                                             LookupCase { "beyond", 100.0, 0.9901347295590027 },
                                             LookupCase { "infinity", infinity, 0.9901347295590027 },
                                             LookupCase { "nan", nan, 0.9901347295590027 },
                                             LookupCase { "entry 1024", 20.0, 0.742703 },
                                             LookupCase { "between 0 and 1", 0.01, 0.512 * 0.0296911 }));

class OpticalGainLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P (OpticalGainLookup, ReadsOrInterpolatesTheTable)
{
    const auto c = GetParam();
    EXPECT_NEAR (RealtimeT4B::opticalGainForCellPosition (c.argument), c.expected, 5e-7) << c.name;
}

INSTANTIATE_TEST_SUITE_P (EndsAndBeyond, OpticalGainLookup,
                          ::testing::Values (LookupCase { "dark", 0.0, 1.0 }, LookupCase { "negative", -0.5, 1.0 },
                                             LookupCase { "lit", 1.0, photocell_profile::gainFloor },
                                             LookupCase { "beyond", 2.0, photocell_profile::gainFloor },
                                             LookupCase { "nan", nan, photocell_profile::gainFloor },
                                             LookupCase { "entry 1024", 0.5, 0.540244 },
                                             LookupCase { "floor starts", 0.990234375, photocell_profile::gainFloor }));

TEST (OpticalTables, TopOfTheRangeReadsTheLastEntryItself)
{
    // At the top of the range the lookup must return the stored entry bit for bit, with no
    // interpolation rounding.
    EXPECT_EQ (RealtimeT4B::cellPositionForReductionDb (40.0), detail::cellPositionTableData()[2048]);
    EXPECT_EQ (RealtimeT4B::opticalGainForCellPosition (1.0), detail::opticalGainTableData()[2048]);
    EXPECT_EQ (RealtimeT4B::cellPositionForReductionDb (20.0), detail::cellPositionTableData()[1024]);
}

TEST (OpticalTables, EveryPositionFromTheFloorOnGivesFortyDecibels)
{
    // The step of 0.001 runs from the first floor position to well beyond 1, so every clamped
    // position is covered.
    for (double position = 0.990234375; position <= 1.5; position += 0.001)
        EXPECT_EQ (RealtimeT4B::opticalGainForCellPosition (position), photocell_profile::gainFloor) << position;
}

TEST (OpticalTables, AreNearInversesOverTheReductionRange)
{
    // The step of 0.037 dB avoids landing only on table nodes, so interpolated points are tested
    // too.
    for (double reduction = 0.0; reduction <= 40.0; reduction += 0.037)
    {
        const auto gain = RealtimeT4B::opticalGainForCellPosition (RealtimeT4B::cellPositionForReductionDb (reduction));
        EXPECT_NEAR (-20.0 * std::log10 (gain), reduction, 0.01) << reduction;
    }
}

} // namespace
} // namespace tavro::dsp
