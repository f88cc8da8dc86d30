// The block a processor writes: its bytes, and what a restored state leaves in it.

#include "StateTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using namespace state_test;

// Reads bytes 4 to 7 as a little-endian length, the order appendLittleEndian32 writes; the block
// needs at least 8 bytes.
std::uint32_t declaredLengthOf (const juce::MemoryBlock& block)
{
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    return static_cast<std::uint32_t> (bytes[4]) | (static_cast<std::uint32_t> (bytes[5]) << 8)
           | (static_cast<std::uint32_t> (bytes[6]) << 16) | (static_cast<std::uint32_t> (bytes[7]) << 24);
}

TEST (StateWriter, NewInstanceWritesItsDefaultsInTheWrapper)
{
    CobaltineAudioProcessor processor;
    // Seeds read before saving, to build the expected root.
    const auto [left, right] = seedsOf (processor);
    const auto block = save (processor);

    // A new instance writes its children sorted by id and its values in forms such as 0.0 and
    // 21.5.
    const auto expectedText = xmlDeclaration
                              + "<CobaltineState schemaVersion=\"3\" leftNoiseSeed=\"" + std::to_string (left)
                              + "\" rightNoiseSeed=\"" + std::to_string (right) + "\">"
                              + "<PARAM id=\"analogNoise\" value=\"0.0\"/>"
                              + "<PARAM id=\"emphasis\" value=\"0.0\"/>"
                              + "<PARAM id=\"gain\" value=\"21.5\"/>"
                              + "<PARAM id=\"limitingIn\" value=\"1.0\"/>"
                              + "<PARAM id=\"meterMode\" value=\"0.0\"/>"
                              + "<PARAM id=\"mode\" value=\"0.0\"/>"
                              + "<PARAM id=\"peakReduction\" value=\"0.0\"/>"
                              + "<PARAM id=\"stereoMode\" value=\"0.0\"/>"
                              + "</CobaltineState>";

    // Asserted first, so the reads below stay inside the block.
    ASSERT_GE (block.getSize(), 9u);
    EXPECT_EQ (std::memcmp (block.getData(), "VC2!", 4), 0);
    // The length counts the text alone: 4 magic bytes, 4 length bytes and the closing zero make
    // the other 9.
    EXPECT_EQ (declaredLengthOf (block), block.getSize() - 9);
    EXPECT_EQ (static_cast<const char*> (block.getData())[block.getSize() - 1], '\0');
    EXPECT_EQ (textOf (block), expectedText);
    EXPECT_TRUE (block == blockFromXml (expectedText));
    // Zero is a seed a restore refuses, so a new instance must not write it.
    EXPECT_NE (left, 0u);
    EXPECT_NE (right, 0u);
}

TEST (StateWriter, TwoSavesWithoutAChangeAreIdentical)
{
    CobaltineAudioProcessor processor;
    restore (processor, currentState().block());

    // Saving must change nothing that a second save would show, byte for byte.
    EXPECT_TRUE (save (processor) == save (processor));
}

TEST (StateWriter, ReplacesWhatTheDestinationHeld)
{
    CobaltineAudioProcessor processor;
    const auto fresh = save (processor);

    juce::MemoryBlock destination;
    // 5000 bytes of 0xAB: the save must replace them, size included, not append to them.
    destination.setSize (5000);
    destination.fillWith (0xAB);
    processor.getStateInformation (destination);

    EXPECT_TRUE (destination == fresh);
}

TEST (StateWriter, WritesAValueTheHostChangedJustBefore)
{
    CobaltineAudioProcessor processor;
    auto* gain = processor.parameterState.getParameter ("gain");
    auto* mode = processor.parameterState.getParameter ("mode");

    // No timer has run, so the tree has not seen these values yet.
    gain->setValueNotifyingHost (gain->convertTo0to1 (63.0f));
    mode->setValueNotifyingHost (1.0f);
    // The save must show 63.0 and 1.0 all the same, so it does not rely on the tree alone.
    const auto text = textOf (save (processor));

    EXPECT_NE (text.find ("<PARAM id=\"gain\" value=\"63.0\"/>"), std::string::npos) << text;
    EXPECT_NE (text.find ("<PARAM id=\"mode\" value=\"1.0\"/>"), std::string::npos) << text;
}

TEST (StateWriter, WritesSchemaVersionThreeOnlyIntoTheCopy)
{
    CobaltineAudioProcessor processor;
    restore (processor, currentState().withRoot ("schemaVersion", "003").block());

    // The live tree keeps the text it was given until the next save writes "3".
    EXPECT_EQ (processor.parameterState.state["schemaVersion"].toString(), "003");
    // The written copy says "3", so the whole text matches the current state's.
    EXPECT_EQ (textOf (save (processor)), currentState().text());
    EXPECT_EQ (processor.parameterState.state["schemaVersion"].toString(), "003");
}

TEST (StateWriter, WritesBackWhatItDoesNotKnowInItsOrder)
{
    auto document = currentState();
    document.withRoot ("comment", "from another version");
    // An unknown PARAM as the third child, an unknown root property and a nested unknown child
    // must all come back as given.
    document.children.insert (document.children.begin() + 2, StateDocument::param ("drive", "7.5"));
    document.withChild ("<NOTE text=\"x\"><DEEPER level=\"2\"/></NOTE>");
    // A restored state keeps its own child order, which need not be the writer's.
    std::swap (document.children.front(), document.children.back());

    // After the swap, the NOTE child comes first and analogNoise last, an order the writer must
    // keep.
    CobaltineAudioProcessor processor;
    restore (processor, document.block());

    EXPECT_EQ (textOf (save (processor)), document.text());
}

TEST (StateWriter, SaveOfOneInstanceRestoresIntoAnotherUnchanged)
{
    CobaltineAudioProcessor first;
    restore (first, currentState().block());
    auto* emphasis = first.parameterState.getParameter ("emphasis");
    // A change after the restore, so the save holds more than the restored block.
    emphasis->setValueNotifyingHost (emphasis->convertTo0to1 (77.0f));
    const auto saved = save (first);

    CobaltineAudioProcessor second;
    restore (second, saved);

    // Restoring and saving again gives the same bytes, the same values and the same seeds.
    EXPECT_TRUE (save (second) == saved);
    EXPECT_EQ (parameterValues (second), parameterValues (first));
    EXPECT_EQ (seedsOf (second), seedsOf (first));
}
} // namespace
