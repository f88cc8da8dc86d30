// The saved state as a host sees it through the built bundle: the processor's
// block with JUCE's trailer behind it, taken whole by another instance, and a
// block the processor refuses leaving the instance's next save as it was.

#include "HostHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace host_test
{
namespace
{
// The rate and block size for every instance prepared here; noiseAfterPreparing renders eight such
// blocks, 4096 samples.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Seven of these differ from the defaults the host sees, while LIMITING IN at 1.0 is already its
// default.
const std::pair<const char*, float> busySettings[] {
    { "PEAK REDUCTION", 0.3f },
    { "GAIN", 0.45f },
    { "EMPHASIS", 0.7f },
    { "MODE", 1.0f },
    { "STEREO", 1.0f },
    { "METER", 1.0f },
    { "LIMITING IN", 1.0f },
    { "ANALOG NOISE", 1.0f },
};

void applyBusySettings (juce::AudioPluginInstance& instance)
{
    for (const auto& [name, value] : busySettings)
        setNormalised (instance, name, value);
}

// The whole state a host would store: JUCE's wrapper around the component's bytes.
juce::MemoryBlock hostStateOf (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    return state;
}

// The bytes the plug-in's component stored, inside the host's own wrapper.
juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock component;

    // The result is empty when the wrapper doesn't parse or has no IComponent element.
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize())))
        if (const auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());

    return component;
}

// The host's wrapper with the component's bytes replaced by others.
juce::MemoryBlock withComponentState (const juce::MemoryBlock& hostState, const juce::MemoryBlock& component)
{
    juce::MemoryBlock result;
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));

    // A wrapper that doesn't parse yields an empty block.
    if (xml == nullptr)
        return result;

    // Without an IComponent element the wrapper is written back unchanged.
    if (auto* child = xml->getChildByName ("IComponent"))
    {
        // The old base64 text is removed first, so only the new bytes remain.
        child->deleteAllChildElements();
        child->addTextElement (component.toBase64Encoding());
    }

    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    return result;
}

// Needs four readable bytes from offset. For example, bytes 10 01 00 00 read as 0x110, which is
// 272.
std::uint32_t littleEndian32At (const juce::MemoryBlock& block, size_t offset)
{
    const auto* bytes = static_cast<const unsigned char*> (block.getData()) + offset;
    return static_cast<std::uint32_t> (bytes[0]) | (static_cast<std::uint32_t> (bytes[1]) << 8)
           | (static_cast<std::uint32_t> (bytes[2]) << 16) | (static_cast<std::uint32_t> (bytes[3]) << 24);
}

// The processor's own block at the front of the component's bytes, and what follows it.
struct SplitComponentState
{
    juce::MemoryBlock block;
    juce::MemoryBlock trailer;
};

SplitComponentState split (const juce::MemoryBlock& component)
{
    // Nine bytes is the smallest block: a four-byte tag, a four-byte length and one terminating
    // byte. Anything shorter, or a length that doesn't fit, gives two empty blocks.
    if (component.getSize() < 9)
        return {};

    // The length at offset 4 counts only the text. A length of 100 gives a 109-byte block, and
    // every byte after it is trailer.
    const auto stateSize = static_cast<size_t> (littleEndian32At (component, 4)) + 9;

    // A length claiming more bytes than exist means the front isn't a whole block.
    if (stateSize > component.getSize())
        return {};

    return { juce::MemoryBlock (component.getData(), stateSize),
             juce::MemoryBlock (static_cast<const char*> (component.getData()) + stateSize, component.getSize() - stateSize) };
}

juce::MemoryBlock concatenated (const juce::MemoryBlock& first, const juce::MemoryBlock& second)
{
    auto result = first;
    result.append (second.getData(), second.getSize());
    return result;
}

juce::MemoryBlock stateBlock (const std::string& xml)
{
    // Builds the framing split expects: the tag, the text length in little-endian order, the text,
    // then one zero byte.
    juce::MemoryBlock block ("VC2!", 4);
    const auto length = static_cast<std::uint32_t> (xml.size());
    const unsigned char lengthBytes[] { static_cast<unsigned char> (length), static_cast<unsigned char> (length >> 8),
                                        static_cast<unsigned char> (length >> 16), static_cast<unsigned char> (length >> 24) };
    block.append (lengthBytes, 4);
    block.append (xml.data(), xml.size());
    // The string literal's own terminating zero supplies that last byte.
    block.append ("", 1);
    return block;
}

juce::AudioBuffer<float> noiseAfterPreparing (juce::AudioPluginInstance& instance)
{
    return processedSilence<float> (instance, 2, 8 * blockSize, blockSize);
}
} // namespace

TEST (HostStateRoundTrip, ComponentStateIsTheBlockFollowedByJucesTrailer)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    // The state of a new instance, with every parameter at its default.
    const auto component = componentStateOf (hostStateOf (*instance));
    const auto [block, trailer] = split (component);

    ASSERT_GE (block.getSize(), 9u);
    EXPECT_EQ (std::memcmp (block.getData(), "VC2!", 4), 0);
    EXPECT_EQ (static_cast<const char*> (block.getData())[block.getSize() - 1], '\0');

    // The text alone, without the 8-byte header and the final zero.
    const std::string text (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
    // rfind from position 0 only checks that the text begins with this prefix, leaving the seed
    // value and the rest free.
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <CobaltineState schemaVersion=\"3\" leftNoiseSeed=\"", 0), 0u) << text;
    EXPECT_EQ (text.find ('\n'), std::string::npos);

    const std::string trailerText (static_cast<const char*> (trailer.getData()), trailer.getSize());
    ASSERT_GT (trailer.getSize(), 0u) << "JUCE keeps the host bypass behind the block";
    // The trailer must end with this marker.
    EXPECT_EQ (trailerText.substr (trailerText.size() - std::strlen ("JUCEPrivateData")), "JUCEPrivateData");
}

TEST (HostStateRoundTrip, AFreshInstanceTakesTheBlockByteForByte)
{
    auto saver = createInstance();
    auto loader = createInstance();
    ASSERT_TRUE (saver != nullptr && loader != nullptr);
    applyBusySettings (*saver);

    const auto saved = hostStateOf (*saver);
    loader->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));

    // Only the processor's blocks are compared; the trailer stays out of the comparison.
    EXPECT_TRUE (split (componentStateOf (hostStateOf (*loader))).block == split (componentStateOf (saved)).block);

    // Exact equality, unlike HostStateTest's tolerance: the restored normalised values must match
    // bit for bit.
    for (int index = 0; index < 8; ++index)
        EXPECT_EQ (loader->getParameters()[index]->getValue(), saver->getParameters()[index]->getValue())
            << saver->getParameters()[index]->getName (128);
}

// Restored while the instance runs: the generators restart from the saved
// seeds before the next block, exactly as the saver's did when it was prepared.
TEST (HostStateRoundTrip, NoiseFollowsSeedsRestoredWhilePrepared)
{
    auto saver = createInstance();
    auto loader = createInstance();
    ASSERT_TRUE (saver != nullptr && loader != nullptr);
    applyBusySettings (*saver);
    applyBusySettings (*loader);

    // Saved before either instance is prepared. The loader only receives it after its own prepare,
    // so the order of the two steps differs between the instances.
    const auto saved = hostStateOf (*saver);
    ASSERT_TRUE (prepare (*saver, juce::AudioChannelSet::stereo(), juce::AudioProcessor::singlePrecision, sampleRate, blockSize));
    ASSERT_TRUE (prepare (*loader, juce::AudioChannelSet::stereo(), juce::AudioProcessor::singlePrecision, sampleRate, blockSize));

    loader->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));

    const auto savedNoise = noiseAfterPreparing (*saver);
    const auto loadedNoise = noiseAfterPreparing (*loader);
    saver->releaseResources();
    loader->releaseResources();

    // Nonzero noise keeps the comparison below from passing on two silent buffers.
    EXPECT_GT (savedNoise.getMagnitude (0, savedNoise.getNumSamples()), 0.0f);
    EXPECT_TRUE (sameSamples (savedNoise, loadedNoise));
}

TEST (HostStateRoundTrip, SchemaOneBlockIsMigratedBehindTheHost)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    const auto original = hostStateOf (*instance);
    // The trailer from a real save, reused so the hand-built block sits in front of genuine JUCE
    // data.
    const auto trailer = split (componentStateOf (original)).trailer;

    // A schema-1 block in the current framing, with values on the display scale, such as gain 30.
    const auto schemaOne = stateBlock ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <CobaltineState schemaVersion=\"1\">"
                                       "<PARAM id=\"peakReduction\" value=\"60\"/><PARAM id=\"gain\" value=\"30\"/>"
                                       "<PARAM id=\"mode\" value=\"1\"/><PARAM id=\"meterMode\" value=\"1\"/>"
                                       "<PARAM id=\"limitingIn\" value=\"0\"/><PARAM id=\"analogNoise\" value=\"1\"/>"
                                       "</CobaltineState>");
    const auto hostState = withComponentState (original, concatenated (schemaOne, trailer));
    instance->setStateInformation (hostState.getData(), static_cast<int> (hostState.getSize()));

    // Gain 30 must read back as 0.3 normalised. Peak reduction must end at 0 and LIMITING IN on,
    // even though the block holds 60 and 0.
    EXPECT_EQ (parameterNamed (*instance, "PEAK REDUCTION")->getValue(), 0.0f);
    EXPECT_NEAR (parameterNamed (*instance, "GAIN")->getValue(), 0.3f, 1e-6f);
    EXPECT_EQ (parameterNamed (*instance, "MODE")->getValue(), 1.0f);
    EXPECT_EQ (parameterNamed (*instance, "LIMITING IN")->getValue(), 1.0f);
    EXPECT_EQ (parameterNamed (*instance, "ANALOG NOISE")->getValue(), 1.0f);
}

TEST (HostStateRoundTrip, RefusedBlocksLeaveTheNextSaveAsItWas)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    applyBusySettings (*instance);

    const auto before = hostStateOf (*instance);
    const auto [ownBlock, trailer] = split (componentStateOf (before));
    // The text between the 8-byte header and the final zero, the base for the variants below.
    const std::string ownText (static_cast<const char*> (ownBlock.getData()) + 8, ownBlock.getSize() - 9);

    // The processor's own text with one property's value replaced.
    auto textWith = [&ownText] (const std::string& property, const std::string& value)
    {
        auto text = ownText;
        // Points just past property=", and the value runs up to the next quote.
        const auto start = text.find (property + "=\"") + property.size() + 2;
        return text.replace (start, text.find ('"', start) - start, value);
    };

    auto withWrongMagic = stateBlock (ownText);
    // Changes the tag's third byte so the header no longer matches.
    static_cast<char*> (withWrongMagic.getData())[2] = '3';

    // Each entry fails one check: no framing at all, a wrong tag, a length beyond the data, schema
    // 4, a zero seed, and a gain of 100.5, above the 100.00 that full gain displays.
    const std::vector<std::pair<const char*, juce::MemoryBlock>> refused {
        { "not a state block", juce::MemoryBlock ("hello, host", 11) },
        { "wrong magic", withWrongMagic },
        { "cut short", juce::MemoryBlock (ownBlock.getData(), ownBlock.getSize() / 2) },
        { "unknown schema", stateBlock (textWith ("schemaVersion", "4")) },
        { "seed of zero", stateBlock (textWith ("leftNoiseSeed", "0")) },
        { "value out of range", stateBlock (textWith ("<PARAM id=\"gain\" value", "100.5")) },
    };

    for (const auto& [name, block] : refused)
    {
        // Each forged block goes in front of the genuine trailer, so the block is the only part
        // that differs from the saved state.
        const auto hostState = withComponentState (before, concatenated (block, trailer));
        instance->setStateInformation (hostState.getData(), static_cast<int> (hostState.getSize()));

        // After every refusal in turn, the next save must still carry exactly the block saved
        // before.
        EXPECT_TRUE (split (componentStateOf (hostStateOf (*instance))).block == ownBlock) << name;
    }

    // Only JUCE's trailer, with no block of the processor's in front of it.
    const auto trailerOnly = withComponentState (before, trailer);
    instance->setStateInformation (trailerOnly.getData(), static_cast<int> (trailerOnly.getSize()));
    // A component state with no block in front must leave the saved block as it was too.
    EXPECT_TRUE (split (componentStateOf (hostStateOf (*instance))).block == ownBlock);
}
} // namespace host_test
