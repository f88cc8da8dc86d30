#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>

namespace
{
constexpr int blocksToProcess = 300;
constexpr int blockSize = 256;

template <typename Sample>
void processOneBlock (CobaltineAudioProcessor& processor, juce::AudioBuffer<Sample>& buffer, juce::MidiBuffer& midi, int blockIndex)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, static_cast<Sample> (0.5 * std::sin (0.05 * (blockIndex * blockSize + i))));

    processor.processBlock (buffer, midi);
}

std::uint32_t leftSeedOfRound (int round) { return static_cast<std::uint32_t> (1000 + round); }
std::uint32_t rightSeedOfRound (int round) { return static_cast<std::uint32_t> (4294967295u - static_cast<std::uint32_t> (round)); }
} // namespace

// The state thread restores seeds while blocks run; the audio thread takes them over
// between two blocks, and the state call never waits for it.
TEST (SeedHandOver, RestoresDuringProcessingRaceWithNothing)
{
    CobaltineAudioProcessor processor;
    processor.parameterState.getParameter ("analogNoise")->setValueNotifyingHost (1.0f);
    processor.parameterState.getParameter ("peakReduction")->setValueNotifyingHost (0.7f);
    processor.prepareToPlay (48000.0, blockSize);

    std::atomic<bool> audioRunning { true };
    std::atomic<bool> outputFinite { true };

    std::thread audioThread ([&]
    {
        juce::AudioBuffer<float> single (2, blockSize);
        juce::AudioBuffer<double> twice (2, blockSize);
        juce::MidiBuffer midi;

        for (int block = 0; block < blocksToProcess; ++block)
        {
            if (block % 2 == 0)
                processOneBlock (processor, single, midi, block);
            else
                processOneBlock (processor, twice, midi, block);

            if (! std::isfinite (single.getSample (0, blockSize - 1)) || ! std::isfinite (twice.getSample (1, blockSize - 1)))
                outputFinite = false;
        }

        audioRunning = false;
    });

    // The editor's meter and the host's automation work on their own threads meanwhile.
    std::thread meterThread ([&]
    {
        double sum = 0.0;
        while (audioRunning)
            sum += processor.outputLevelDb.load() + processor.engine.getGainReductionDb();
        EXPECT_FALSE (std::isnan (sum));
    });

    std::thread automationThread ([&]
    {
        auto* gain = processor.parameterState.getParameter ("gain");
        for (int step = 0; audioRunning; ++step)
            gain->setValueNotifyingHost (static_cast<float> (step % 100) / 100.0f);
    });

    int rounds = 0;
    auto& tree = processor.parameterState.state;

    while (audioRunning)
    {
        tree.setProperty ("leftNoiseSeed", static_cast<juce::int64> (leftSeedOfRound (rounds)), nullptr);
        tree.setProperty ("rightNoiseSeed", static_cast<juce::int64> (rightSeedOfRound (rounds)), nullptr);
        processor.restoreOrStoreNoiseSeeds();
        ++rounds;
        std::this_thread::yield();
    }

    audioThread.join();
    meterThread.join();
    automationThread.join();

    EXPECT_TRUE (outputFinite);
    ASSERT_GT (rounds, 0);

    // The last restore has reached the engine by the next block at the latest (its
    // generators may already have run on from it in the audio thread's last block).
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    processor.processBlock (empty, midi);
    EXPECT_EQ (processor.engine.left.noiseSeed, leftSeedOfRound (rounds - 1));
    EXPECT_EQ (processor.engine.right.noiseSeed, rightSeedOfRound (rounds - 1));
}
