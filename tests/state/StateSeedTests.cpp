// The noise seeds a restored state carries: which number is taken from the tree,
// and that the generators really restart from it.

#include "StateTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace state_test;

//==============================================================================
struct SeedPropertyCase
{
    // Also the suffix of the generated test's name.
    const char* name;
    // Set as the left seed, in the var type under test.
    juce::var value;
    std::optional<std::uint32_t> taken; // nothing: the instance keeps its seed
};

std::ostream& operator<< (std::ostream& stream, const SeedPropertyCase& seedCase)
{
    return stream << seedCase.name;
}

class SeedPropertyTest : public ::testing::TestWithParam<SeedPropertyCase>
{
};

// The tree's seed is read by the same rule that accepts it in a saved state.
TEST_P (SeedPropertyTest, IsTakenOnlyAsTheWholeNumberItHolds)
{
    CobaltineAudioProcessor processor;
    const auto own = seedsOf (processor);
    // Only the left seed is set, so the right one must stay the instance's own.
    processor.parameterState.state.setProperty ("leftNoiseSeed", GetParam().value, nullptr);

    // Called directly, without going through setStateInformation.
    processor.restoreOrStoreNoiseSeeds();

    const auto& stored = processor.parameterState.state["leftNoiseSeed"];
    // Accepted or refused, the property ends as an integer: the taken seed or the instance's own.
    EXPECT_TRUE (stored.isInt64()) << "the seed is written back as an integer";
    EXPECT_EQ (seedsOf (processor).first, GetParam().taken.value_or (own.first));
    EXPECT_EQ (seedsOf (processor).second, own.second);
}

// 4294967295 is the largest 32-bit value and 4294967296 one past it; text in decimal, exponent or
// hex form counts when it names a whole number, so "7.94895903e8" and "0x2F61261F" both give
// 794895903, while 7.5, "12.5", 0, -1, "42abc" and empty text leave the seed alone.
INSTANTIATE_TEST_SUITE_P (
    Values, SeedPropertyTest,
    ::testing::Values (
        SeedPropertyCase { "IntegerAsWritten", juce::var (static_cast<juce::int64> (123)), 123u },
        SeedPropertyCase { "LargestInteger", juce::var (static_cast<juce::int64> (4294967295ll)), 4294967295u },
        SeedPropertyCase { "DecimalText", juce::var ("123"), 123u },
        SeedPropertyCase { "ExponentText", juce::var ("7.94895903e8"), 794895903u },
        SeedPropertyCase { "HexadecimalText", juce::var ("0x2F61261F"), 794895903u },
        SeedPropertyCase { "WholeDouble", juce::var (794895903.0), 794895903u },
        SeedPropertyCase { "FractionalDouble", juce::var (7.5), std::nullopt },
        SeedPropertyCase { "FractionalText", juce::var ("12.5"), std::nullopt },
        SeedPropertyCase { "ZeroInteger", juce::var (0), std::nullopt },
        SeedPropertyCase { "NegativeInteger", juce::var (-1), std::nullopt },
        SeedPropertyCase { "BeyondThirtyTwoBits", juce::var (static_cast<juce::int64> (4294967296ll)), std::nullopt },
        SeedPropertyCase { "LeadingDigitsOnly", juce::var ("42abc"), std::nullopt },
        SeedPropertyCase { "EmptyText", juce::var (""), std::nullopt }),
    [] (const ::testing::TestParamInfo<SeedPropertyCase>& caseInfo) { return std::string (caseInfo.param.name); });

//==============================================================================
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
// Four stereo blocks of 256 give 2048 samples to compare.
constexpr int numBlocks = 4;

void switchNoiseOn (CobaltineAudioProcessor& processor)
{
    // Normalised 1.0, the top of the parameter's range.
    processor.parameterState.getParameter ("analogNoise")->setValueNotifyingHost (1.0f);
}

// Silence in, so what comes out is the instance's noise.
std::vector<float> noiseAfterPreparing (CobaltineAudioProcessor& processor)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<float> output;

    for (int block = 0; block < numBlocks; ++block)
    {
        // Processing is in place, so without clearing, the last block's noise would be fed back
        // in.
        buffer.clear();
        processor.processBlock (buffer, midi);

        // Channels are joined block by block: block 0 left, block 0 right, block 1 left, and so
        // on.
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            output.insert (output.end(), buffer.getReadPointer (channel), buffer.getReadPointer (channel) + blockSize);
    }

    return output;
}

std::vector<float> noiseOf (CobaltineAudioProcessor& processor)
{
    // Every sequence compared starts right after prepareToPlay.
    processor.prepareToPlay (sampleRate, blockSize);
    return noiseAfterPreparing (processor);
}

bool isSilent (const std::vector<float>& samples)
{
    return std::all_of (samples.begin(), samples.end(), [] (float x) { return juce::exactlyEqual (x, 0.0f); });
}

class RestoredNoise : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Switched on before saving, so the saved state carries the noise on and a restorer needs
        // no switch of its own.
        switchNoiseOn (saver);
        saved = save (saver);
        savedNoise = noiseOf (saver);
        // Silent noise would make every equality below pass whatever the seeds.
        ASSERT_FALSE (isSilent (savedNoise)) << "the noise must be audible for this comparison";
    }

    CobaltineAudioProcessor saver;
    juce::MemoryBlock saved;
    std::vector<float> savedNoise;
};

// Restored before preparing: the prepared generators must start from the restored seeds.
TEST_F (RestoredNoise, FollowsTheSeedsRestoredBeforePreparing)
{
    CobaltineAudioProcessor restorer;
    restore (restorer, saved);

    EXPECT_EQ (noiseOf (restorer), savedNoise);
}

TEST_F (RestoredNoise, FollowsTheSeedsRestoredWhilePrepared)
{
    CobaltineAudioProcessor restorer;
    switchNoiseOn (restorer);
    // Prepared before the restore and not again after, so the restore itself must restart the
    // generators.
    restorer.prepareToPlay (sampleRate, blockSize);

    restore (restorer, saved);

    EXPECT_EQ (noiseAfterPreparing (restorer), savedNoise);
}

TEST_F (RestoredNoise, DiffersForAnInstanceWithItsOwnSeeds)
{
    CobaltineAudioProcessor other;
    switchNoiseOn (other);

    // Without a restore, the instance's own seeds give different noise.
    EXPECT_NE (noiseOf (other), savedNoise);
}

TEST_F (RestoredNoise, IsKeptWhenTheBlockIsIgnored)
{
    std::string deepNesting;

    // 100000 unclosed NOTE tags.
    for (int level = 0; level < 100000; ++level)
        deepNesting += "<NOTE>";

    // Each block is refused: a zero seed, XML nested 100000 deep, and a processing instruction
    // ahead of the root.
    const std::vector<std::pair<const char*, juce::MemoryBlock>> refusedBlocks {
        { "zero seed", currentState().withRoot ("leftNoiseSeed", "0").block() },
        { "nested too deep", currentState().withChild (deepNesting).block() },
        { "foreign processing instruction", blockFromXml ("<?cobaltine x?>" + currentState().body()) },
    };

    for (const auto& [name, block] : refusedBlocks)
    {
        // A fresh instance each time, so each refusal is checked alone against the state restored
        // just before.
        CobaltineAudioProcessor restorer;
        restore (restorer, saved);
        restore (restorer, block);

        EXPECT_EQ (noiseOf (restorer), savedNoise) << name;
    }
}
} // namespace
