// Saving and restoring on a host thread while the audio thread processes blocks:
// no data race, and every save shows one whole state, never half of one.

#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>

namespace
{
constexpr int blocksToProcess = 300;
constexpr int blockSize = 256;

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

juce::MemoryBlock save (CobaltineAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void restore (CobaltineAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

// The form in which a processor writes a block back once it has taken it.
juce::MemoryBlock asWrittenBack (const juce::MemoryBlock& block)
{
    CobaltineAudioProcessor processor;
    restore (processor, block);
    return save (processor);
}
} // namespace

TEST (StateRace, SavesAndRestoresWhileBlocksRun)
{
    const juce::MemoryBlock states[] { stateBlock ("10.0", "11", "12"), stateBlock ("90.0", "91", "92") };
    const juce::MemoryBlock writtenBack[] { asWrittenBack (states[0]), asWrittenBack (states[1]) };
    const auto refused = stateBlock ("100.5", "11", "12");

    CobaltineAudioProcessor processor;
    restore (processor, states[0]);
    processor.prepareToPlay (48000.0, blockSize);

    std::atomic<bool> audioRunning { true };
    std::atomic<bool> outputFinite { true };

    std::thread audioThread ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int block = 0; block < blocksToProcess; ++block)
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (channel, i, static_cast<float> (0.3 * std::sin (0.03 * (block * blockSize + i))));

            processor.processBlock (buffer, midi);

            if (! std::isfinite (buffer.getSample (1, blockSize - 1)))
                outputFinite = false;
        }

        audioRunning = false;
    });

    int rounds = 0;
    int wholeSaves = 0;

    while (audioRunning)
    {
        const auto which = rounds % 2;
        restore (processor, states[which]);
        wholeSaves += save (processor) == writtenBack[which] ? 1 : 0;

        restore (processor, refused);
        wholeSaves += save (processor) == writtenBack[which] ? 1 : 0;
        ++rounds;
    }

    audioThread.join();

    EXPECT_TRUE (outputFinite);
    ASSERT_GT (rounds, 0);
    EXPECT_EQ (wholeSaves, 2 * rounds);
}
