// Saving and restoring on host threads while the audio thread processes blocks:
// no data race, and every save shows one whole state, never half of one.

#include "StateTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using namespace state_test;

// Three hundred blocks bound the first test: its save and restore loop runs only while the audio
// thread is still processing them.
constexpr int blocksToProcess = 300;
constexpr int blockSize = 256;

// Builds a schema 3 state as XML text, with the seeds as root attributes and eight PARAM children.
// It is wrapped by JUCE's copyXmlToBinary, so restore reads it as it reads any saved state. Gain
// and seeds are passed as text so that a caller can also write a value the processor refuses, such
// as a gain of 100.5.
juce::MemoryBlock stateBlock (const std::string& gain, const std::string& leftSeed, const std::string& rightSeed)
{
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <CobaltineState schemaVersion=\"3\" leftNoiseSeed=\""
                             + leftSeed + "\" rightNoiseSeed=\"" + rightSeed + "\">"
                             "<PARAM id=\"analogNoise\" value=\"1.0\"/><PARAM id=\"emphasis\" value=\"30.0\"/>"
                             "<PARAM id=\"gain\" value=\"" + gain + "\"/><PARAM id=\"limitingIn\" value=\"1.0\"/>"
                             "<PARAM id=\"meterMode\" value=\"0.0\"/><PARAM id=\"mode\" value=\"1.0\"/>"
                             "<PARAM id=\"peakReduction\" value=\"70.0\"/><PARAM id=\"stereoMode\" value=\"0.0\"/>"
                             "</CobaltineState>";
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (text), block);
    return block;
}

// What a processor writes once it has taken these blocks, one after the other.
juce::MemoryBlock writtenBackAfter (std::initializer_list<const juce::MemoryBlock*> blocks)
{
    // A fresh processor that is never prepared and never processes audio, so the expected bytes
    // come from the restore and save path alone.
    CobaltineAudioProcessor processor;

    for (const auto* block : blocks)
        restore (processor, *block);

    return save (processor);
}

// Copies the raw bytes into a string so that saved blocks can be put in a std::set and compared by
// content.
std::string bytesOf (const juce::MemoryBlock& block)
{
    return { static_cast<const char*> (block.getData()), block.getSize() };
}

// Blocks of a steady tone on a thread of their own: a given number of them, or
// as many as come until the test stops the thread.
class AudioThread
{
public:
    // The value -1 makes the loop in run test stopRequested instead of counting blocks.
    static constexpr int untilStopped = -1;

    // The thread starts at once. It is declared after running and stopRequested, so both atomics
    // are initialised before run can read them.
    AudioThread (CobaltineAudioProcessor& processor, int numBlocks)
        : thread ([this, &processor, numBlocks] { run (processor, numBlocks); })
    {
    }

    // Joining here matters if an ASSERT leaves the test early, because destroying a std::thread
    // that can still be joined calls std::terminate.
    ~AudioThread() { stop(); }

    bool isRunning() const { return running; }

    // In a counted run, stopRequested is never read, so join waits until every block has been
    // processed.
    void stop()
    {
        stopRequested = true;

        if (thread.joinable())
            thread.join();
    }

    std::atomic<bool> outputFinite { true };

private:
    std::atomic<bool> running { true };
    std::atomic<bool> stopRequested { false };
    std::thread thread;

    void run (CobaltineAudioProcessor& processor, int numBlocks)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        // A counted run stops after numBlocks blocks. An untilStopped run stops after the first
        // block that begins once stop has been requested.
        for (int block = 0; numBlocks == untilStopped ? ! stopRequested : block < numBlocks; ++block)
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (channel, i, static_cast<float> (0.3 * std::sin (0.03 * (block * blockSize + i))));

            processor.processBlock (buffer, midi);

            if (! std::isfinite (buffer.getSample (1, blockSize - 1)))
                outputFinite = false;
        }

        // Once the last block is done, isRunning turns false and the test's save and restore loop
        // ends.
        running = false;
    }
};
} // namespace

TEST (StateRace, SavesAndRestoresWhileBlocksRun)
{
    const juce::MemoryBlock states[] { stateBlock ("10.0", "11", "12"), stateBlock ("90.0", "91", "92") };
    // The expected bytes for each state are taken before any audio runs, from separate processors.
    const juce::MemoryBlock writtenBack[] { writtenBackAfter ({ &states[0] }), writtenBackAfter ({ &states[1] }) };
    // Gain 100.5 is above the range. Each save that follows restoring this block must still equal
    // the state restored just before it, so a refused restore must leave the previous state whole.
    const auto refused = stateBlock ("100.5", "11", "12");

    CobaltineAudioProcessor processor;
    restore (processor, states[0]);
    // Preparing comes after the first restore, so the audio thread starts with the seeds of
    // states[0].
    processor.prepareToPlay (48000.0, blockSize);

    AudioThread audio (processor, blocksToProcess);

    int rounds = 0;
    int wholeSaves = 0;

    while (audio.isRunning())
    {
        const auto which = rounds % 2;
        restore (processor, states[which]);
        wholeSaves += save (processor) == writtenBack[which] ? 1 : 0;

        restore (processor, refused);
        wholeSaves += save (processor) == writtenBack[which] ? 1 : 0;
        ++rounds;
    }

    audio.stop();

    EXPECT_TRUE (audio.outputFinite);
    ASSERT_GT (rounds, 0);
    // Each round makes two saves, and every one of them must match byte for byte.
    EXPECT_EQ (wholeSaves, 2 * rounds);
}

// A host may save on a worker thread while its own thread restores. Each save
// holds the state before or after a restore, seeds included, so that it loads.
TEST (StateRace, SavesOnAnotherThreadThanRestoresLoadWhole)
{
    constexpr int restoreRounds = 400;

    const auto first = currentState().withRoot ("leftNoiseSeed", "11").withRoot ("rightNoiseSeed", "12").block();
    const auto second = currentState().withValue ("gain", "90.0").withValue ("mode", "0.0")
                            .withRoot ("leftNoiseSeed", "91").withRoot ("rightNoiseSeed", "92").block();
    // This block has no seed attributes, so restoring it keeps whatever seeds the engine holds
    // already.
    const auto unseeded = schemaTwoState().withoutRoot ("leftNoiseSeed").withoutRoot ("rightNoiseSeed").block();

    // The unseeded state keeps the seeds of whichever state came before it.
    const std::set<std::string> wholeStates { bytesOf (writtenBackAfter ({ &first })),
                                              bytesOf (writtenBackAfter ({ &first, &unseeded })),
                                              bytesOf (writtenBackAfter ({ &second })),
                                              bytesOf (writtenBackAfter ({ &second, &unseeded })) };
    // Four distinct byte strings prove that the two states differ and that the seeds carried over
    // show up in the saves, so the membership check below can tell a mix from a whole state.
    ASSERT_EQ (wholeStates.size(), 4u);

    CobaltineAudioProcessor processor;
    restore (processor, first);
    processor.prepareToPlay (48000.0, blockSize);

    // The audio thread runs until stopped, because the restorer's round count, not a block count,
    // decides how long the race lasts.
    AudioThread audio (processor, AudioThread::untilStopped);

    std::atomic<bool> restoring { true };
    std::thread restorer ([&]
    {
        for (int round = 0; round < restoreRounds; ++round)
        {
            restore (processor, round % 2 == 0 ? second : first);
            restore (processor, unseeded);
        }

        restoring = false;
    });

    std::vector<juce::MemoryBlock> saved;
    std::set<std::string> distinct;
    int saves = 0;

    while (restoring)
    {
        auto block = save (processor);
        ++saves;

        // Only the first copy of each distinct save is kept, which keeps the checks below small
        // however many saves are made.
        if (distinct.insert (bytesOf (block)).second)
            saved.push_back (std::move (block));
    }

    restorer.join();
    audio.stop();

    EXPECT_TRUE (audio.outputFinite);
    // More saves than restore rounds means the saves really overlapped the restores.
    EXPECT_GT (saves, restoreRounds);

    for (const auto& block : saved)
    {
        EXPECT_EQ (wholeStates.count (bytesOf (block)), 1u) << "a mix of states: " << textOf (block);

        CobaltineAudioProcessor fresh;
        restore (fresh, block);
        // A second restore and save on a fresh processor must give back the same bytes, so each
        // save also loads whole.
        EXPECT_EQ (save (fresh), block) << "not loaded whole: " << textOf (block);
    }
}

// prepareToPlay may run on one host thread while another restores a state; the
// restored seeds reach the engine either way, before its first block.
TEST (StateRace, RestoreBesidePrepareIsNeverLost)
{
    constexpr int rounds = 60;
    constexpr std::pair<std::uint32_t, std::uint32_t> seeds[] { { 11, 12 }, { 91, 92 } };
    const juce::MemoryBlock states[] { stateBlock ("10.0", "11", "12"), stateBlock ("90.0", "91", "92") };

    CobaltineAudioProcessor processor;
    // Starting from states[1] means round 0, which restores states[0], has to change the seeds.
    restore (processor, states[1]);
    processor.prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;

    for (int round = 0; round < rounds; ++round)
    {
        const auto which = round % 2;
        // The restore runs on its own thread at the same moment as prepareToPlay on this one, so
        // either of them may finish first.
        std::thread restorer ([&] { restore (processor, states[which]); });
        processor.prepareToPlay (48000.0, blockSize);
        restorer.join();

        // A block of zero samples gives the processor its point between blocks, where it takes
        // over the restored seeds, without generating any audio.
        processor.processBlock (empty, midi);
        ASSERT_EQ (processor.engine.left.noiseSeed, seeds[which].first) << "round " << round;
        ASSERT_EQ (processor.engine.right.noiseSeed, seeds[which].second) << "round " << round;
    }
}
