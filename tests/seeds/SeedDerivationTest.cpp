#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <cstdint>
#include <memory>

// Runs as the only test of its process: the instance counter behind the seeds must
// start at 1, so no other processor may be constructed before it.
TEST (SeedDerivation, FirstThreeInstancesOfAProcess)
{
    struct SeedPair
    {
        std::uint32_t left, right;
    };

    const SeedPair expected[] {
        { 794895903u, 507004471u },
        { 2259728157u, 3598248935u },
        { 3091441445u, 3383978083u },
    };

    auto checkSeeds = [] (const CobaltineAudioProcessor& processor, const SeedPair& pair, int instance)
    {
        SCOPED_TRACE ("instance " + std::to_string (instance));
        const auto& tree = processor.parameterState.state;
        EXPECT_EQ (static_cast<juce::int64> (tree["leftNoiseSeed"]), static_cast<juce::int64> (pair.left));
        EXPECT_EQ (static_cast<juce::int64> (tree["rightNoiseSeed"]), static_cast<juce::int64> (pair.right));
        EXPECT_EQ (processor.engine.left.noiseSeed, pair.left);
        EXPECT_EQ (processor.engine.right.noiseSeed, pair.right);
    };

    // The first instance is gone before the second is made; destroyed instances
    // do not give their number back.
    {
        CobaltineAudioProcessor first;
        checkSeeds (first, expected[0], 1);
    }

    auto second = std::make_unique<CobaltineAudioProcessor>();
    checkSeeds (*second, expected[1], 2);
    second.reset();

    CobaltineAudioProcessor third;
    checkSeeds (third, expected[2], 3);
}
