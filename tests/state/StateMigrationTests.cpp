// Older states brought to the current schema: where the migrated children end
// up, and what a migrated state writes back.

#include "StateTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace state_test;

using Ids = std::vector<std::string>;

// One schema's document and the child ids, in order, that the restored tree must hold; the name
// also names the generated test.
struct MigrationCase
{
    const char* name;
    StateDocument document;
    Ids childOrder;
};

// Lets gtest print a failing case by its name.
std::ostream& operator<< (std::ostream& stream, const MigrationCase& migrationCase)
{
    return stream << migrationCase.name;
}

class StateMigrationTest : public ::testing::TestWithParam<MigrationCase>
{
};

TEST_P (StateMigrationTest, AppendsTheMigratedChildrenAtTheEnd)
{
    CobaltineAudioProcessor processor;
    restore (processor, GetParam().document.block());

    EXPECT_EQ (childIdsOf (processor), GetParam().childOrder);
    // A migrated tree has its version set to "3" in the live tree, unlike a current-schema
    // restore, which keeps its text until the next save.
    EXPECT_EQ (processor.parameterState.state["schemaVersion"].toString(), "3");

    // The next save holds the same children in the same order.
    CobaltineAudioProcessor reloaded;
    // Saving and restoring into a fresh instance must keep the migrated order, so the writer does
    // not re-sort a restored tree.
    restore (reloaded, save (processor));
    EXPECT_EQ (childIdsOf (reloaded), GetParam().childOrder);
}

// Children the migration leaves alone keep their places and the rest go last: switched in,
// limitingIn moves behind the new emphasis and stereoMode; switched out, peakReduction moves there
// too; an unknown drive stays where it was, ahead of them.
INSTANTIATE_TEST_SUITE_P (
    Schemas, StateMigrationTest,
    ::testing::Values (
        MigrationCase { "SchemaOneSwitchedOut", schemaOneState().withValue ("limitingIn", "0"),
                        Ids { "gain", "mode", "meterMode", "analogNoise", "peakReduction", "emphasis", "stereoMode", "limitingIn" } },
        MigrationCase { "SchemaOneSwitchedIn", schemaOneState(),
                        Ids { "peakReduction", "gain", "mode", "meterMode", "analogNoise", "emphasis", "stereoMode", "limitingIn" } },
        MigrationCase { "SchemaTwo", schemaTwoState(),
                        Ids { "peakReduction", "gain", "emphasis", "mode", "stereoMode", "meterMode", "analogNoise", "limitingIn" } },
        MigrationCase { "SchemaOneWithUnknownChild", schemaOneState().withChild ("<PARAM id=\"drive\" value=\"3\"/>"),
                        Ids { "peakReduction", "gain", "mode", "meterMode", "analogNoise", "drive", "emphasis", "stereoMode", "limitingIn" } }),
    [] (const ::testing::TestParamInfo<MigrationCase>& caseInfo) { return std::string (caseInfo.param.name); });

// With LIMITING IN stored as off, peakReduction 87.5 comes back as 0 and limitingIn as 1, and the
// two parameters schema 1 lacks come in at 0.
TEST (StateMigration, SchemaOneSwitchedOutDropsItsPeakReduction)
{
    CobaltineAudioProcessor processor;
    restore (processor, schemaOneState().withValue ("limitingIn", "0").withValue ("peakReduction", "87.5").block());

    EXPECT_EQ (parameterValue (processor, "peakReduction"), 0.0);
    EXPECT_EQ (parameterValue (processor, "limitingIn"), 1.0);
    EXPECT_EQ (parameterValue (processor, "emphasis"), 0.0);
    EXPECT_EQ (parameterValue (processor, "stereoMode"), 0.0);
}

// A state from before the seeds were stored leaves the instance its own noise.
TEST (StateMigration, StateWithoutSeedsKeepsTheInstanceSeedsAndWritesThem)
{
    CobaltineAudioProcessor processor;
    // The seeds the instance chose itself, before any restore.
    const auto own = seedsOf (processor);

    restore (processor, schemaTwoState().withoutRoot ("leftNoiseSeed").withoutRoot ("rightNoiseSeed").block());

    EXPECT_EQ (seedsOf (processor), own);
    const auto text = textOf (save (processor));
    // Written back as decimal attributes of the root.
    EXPECT_NE (text.find ("leftNoiseSeed=\"" + std::to_string (own.first) + "\""), std::string::npos) << text;
    EXPECT_NE (text.find ("rightNoiseSeed=\"" + std::to_string (own.second) + "\""), std::string::npos) << text;
}
} // namespace
