// Runs the plot data tool on its short input and checks that what it writes agrees with what the
// engine's own tests measure: the plots in the README are only as good as these numbers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using Rows = std::vector<std::vector<double>>;

// The numeric rows of a data file, one entry per block (blocks are parted by two empty lines).
std::vector<Rows> readBlocks (const std::string& name)
{
    std::ifstream in (std::string (COBALTINE_PLOT_DATA_FOLDER) + "/" + name);
    std::vector<Rows> blocks (1);
    std::string line;
    int emptyLines = 0;
    while (std::getline (in, line))
    {
        if (line.empty())
        {
            if (++emptyLines == 2 && ! blocks.back().empty())
                blocks.emplace_back();
            continue;
        }
        emptyLines = 0;
        if (line[0] != '-' && (line[0] < '0' || line[0] > '9'))
            continue; // a comment or a column header
        std::istringstream fields (line);
        std::vector<double> row;
        for (double x; fields >> x;)
            row.push_back (x);
        blocks.back().push_back (row);
    }
    return blocks;
}

const std::vector<double>& rowStartingWith (const Rows& rows, double key)
{
    const auto found = std::find_if (rows.begin(), rows.end(), [key] (const auto& r) { return std::equal_to<double>() (r.front(), key); });
    EXPECT_NE (found, rows.end()) << key;
    return found != rows.end() ? *found : rows.front();
}

int runTool (const std::string& arguments)
{
    return std::system ((std::string ("\"") + COBALTINE_PLOT_DATA_TOOL + "\" " + arguments + " 2>/dev/null").c_str());
}

// The tool runs once per test process; every test below reads what it wrote.
int shortRunExitCode()
{
    static const int exitCode = [] {
        std::filesystem::remove_all (COBALTINE_PLOT_DATA_FOLDER);
        std::filesystem::create_directories (COBALTINE_PLOT_DATA_FOLDER);
        return runTool (std::string ("\"") + COBALTINE_PLOT_DATA_FOLDER + "\" --short");
    }();
    return exitCode;
}

class ShortRun : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ (shortRunExitCode(), 0); }
};

// steady-state.dat columns: input, then the output level of: off, COMPRESS 25/50/75, LIMIT
// 25/50/75, then the published reductions in the same order.
constexpr int settings = 7;

struct SteadyCase
{
    const char* name;
    int column;
    double reductionDb;
    double tolerance;
};

void PrintTo (const SteadyCase& c, std::ostream* os) { *os << c.name; }

class SteadyStateAtMinus10 : public ShortRun, public ::testing::WithParamInterface<SteadyCase> {};

TEST_P (SteadyStateAtMinus10, ReducesAsTheEngineTestsMeasureAndTheOutputFollows)
{
    const auto& c = GetParam();
    const auto rows = readBlocks ("steady-state.dat").front();
    const auto& row = rowStartingWith (rows, -10.0);
    ASSERT_EQ (row.size(), 1u + 2u * settings);
    const auto output = row[static_cast<std::size_t> (c.column)];
    const auto reduction = row[static_cast<std::size_t> (c.column + settings)];
    EXPECT_NEAR (reduction, c.reductionDb, c.tolerance);
    // The meter holds the deepest point of each period; the output's mean level sits a little higher.
    EXPECT_NEAR (output, -10.0 - reduction, 0.3);
}

INSTANTIATE_TEST_SUITE_P (Settings, SteadyStateAtMinus10,
                          ::testing::Values (SteadyCase { "off", 1, 0.0, 0.01 },
                                             SteadyCase { "COMPRESS 50", 3, 7.2, 0.3 },
                                             SteadyCase { "LIMIT 50", 6, 13.0, 0.4 }));

TEST_F (ShortRun, SteadyStateCurvesFlattenWithMorePeakReductionAndMoreInLimit)
{
    const auto rows = readBlocks ("steady-state.dat").front();
    ASSERT_GE (rows.size(), 2u);
    const auto& quiet = rows.front();
    const auto& loud = rows.back();
    const auto span = loud[0] - quiet[0];
    auto slope = [&] (int column) { return (loud[static_cast<std::size_t> (column)] - quiet[static_cast<std::size_t> (column)]) / span; };
    EXPECT_NEAR (slope (1), 1.0, 0.02); // off: output follows the input
    for (int column = 2; column < 4; ++column)
        EXPECT_GT (slope (column), slope (column + 1)) << column;
    for (int column = 2; column <= 4; ++column)
        EXPECT_LT (slope (column + 3), slope (column)) << column;
}

TEST_F (ShortRun, BurstsAttackWithinMillisecondsAndReleaseSlowerAfterTheLongerBurst)
{
    const auto blocks = readBlocks ("bursts.dat");
    ASSERT_EQ (blocks.size(), 2u);
    const auto& attack = blocks[0];
    const auto& release = blocks[1];
    ASSERT_FALSE (attack.empty());
    ASSERT_FALSE (release.empty());

    const auto held = release.front()[1]; // at the end of the shorter burst
    EXPECT_GT (held, 6.0);
    const auto ninety = std::find_if (attack.begin(), attack.end(), [held] (const auto& r) { return r[1] >= 0.9 * held; });
    ASSERT_NE (ninety, attack.end());
    EXPECT_GT ((*ninety)[0], 5.0);
    EXPECT_LT ((*ninety)[0], 60.0);

    const auto half = std::find_if (release.begin(), release.end(), [held] (const auto& r) { return r[1] <= 0.5 * held; });
    ASSERT_NE (half, release.end());
    EXPECT_GT (1000.0 * (*half)[0], 10.0);
    EXPECT_LT (1000.0 * (*half)[0], 100.0);

    // The release depends on the programme: after the longer burst the tail stays deeper.
    EXPECT_GT (release.back()[2], 1.2 * release.back()[1]);
}

TEST_F (ShortRun, EmphasisRaisesTheReductionOfHighFrequenciesOnly)
{
    const auto rows = readBlocks ("emphasis.dat").front();
    const auto& low = rowStartingWith (rows, 100.0);
    const auto& high = rowStartingWith (rows, 10000.0);
    ASSERT_EQ (low.size(), 4u);
    EXPECT_LT (high[3] - high[1], 10.0);
    EXPECT_GT (high[3] - high[1], 5.0);
    EXPECT_GT (high[2], high[1]);
    EXPECT_LT (std::abs (low[3] - low[1]), 0.5);
    EXPECT_NEAR (high[1], low[1], 0.5); // without emphasis the detector hears all frequencies alike
}

TEST (PlotDataTool, RefusesBadArgumentsAndAnUnwritableFolder)
{
    EXPECT_NE (runTool (""), 0);
    EXPECT_NE (runTool ("a b --short"), 0);
    EXPECT_NE (runTool ("/nonexistent/folder --short"), 0);
}
} // namespace
