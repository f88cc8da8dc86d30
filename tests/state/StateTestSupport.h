#pragma once

#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace state_test
{
// Host order, as the parameters appear to the host.
inline constexpr std::array<const char*, 8> hostOrder {
    "peakReduction", "gain", "emphasis", "mode", "stereoMode", "meterMode", "limitingIn", "analogNoise"
};

using ParameterValues = std::array<double, 8>;

inline constexpr ParameterValues defaultValues { 0.0, 21.5, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0 };

//==============================================================================
// Blocks made by hand.

inline void appendLittleEndian32 (std::string& bytes, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back (static_cast<char> ((value >> shift) & 0xffu));
}

inline juce::MemoryBlock blockFromBytes (const std::string& bytes)
{
    return { bytes.data(), bytes.size() };
}

// The wrapper around a text, with the length field and the closing zero as given.
inline std::string wrapText (const std::string& text, std::uint32_t declaredLength, bool closingZero = true,
                             const char* magic = "VC2!")
{
    std::string bytes (magic, 4);
    appendLittleEndian32 (bytes, declaredLength);
    bytes += text;

    if (closingZero)
        bytes.push_back ('\0');

    return bytes;
}

inline std::string wrapText (const std::string& text)
{
    return wrapText (text, static_cast<std::uint32_t> (text.size()));
}

inline juce::MemoryBlock blockFromXml (const std::string& text)
{
    return blockFromBytes (wrapText (text));
}

inline const std::string xmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

//==============================================================================
// A state document, written the way the processor writes one, that a test can
// bend one detail at a time.
struct StateDocument
{
    std::string rootType = "CobaltineState";
    std::vector<std::pair<std::string, std::string>> rootProperties;
    std::vector<std::string> children;

    // Replaces the value of the root's property, keeping its place, or adds it last.
    StateDocument& withRoot (const std::string& name, const std::string& value)
    {
        const auto found = std::find_if (rootProperties.begin(), rootProperties.end(),
                                         [&name] (const auto& property) { return property.first == name; });

        if (found != rootProperties.end())
            found->second = value;
        else
            rootProperties.emplace_back (name, value);

        return *this;
    }

    StateDocument& withoutRoot (const std::string& name)
    {
        eraseIf (rootProperties, [&name] (const auto& property) { return property.first == name; });
        return *this;
    }

    static std::string param (const std::string& id, const std::string& value)
    {
        return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
    }

    static std::string idOf (const std::string& child)
    {
        const auto start = child.find (" id=\"");

        if (start == std::string::npos)
            return {};

        const auto end = child.find ('"', start + 5);
        return child.substr (start + 5, end - start - 5);
    }

    // Replaces the value of the parameter's PARAM child, keeping its place, or adds one last.
    StateDocument& withValue (const std::string& id, const std::string& value)
    {
        const auto found = std::find_if (children.begin(), children.end(),
                                         [&id] (const auto& child) { return idOf (child) == id; });

        if (found != children.end())
            *found = param (id, value);
        else
            children.push_back (param (id, value));

        return *this;
    }

    StateDocument& withoutParam (const std::string& id)
    {
        eraseIf (children, [&id] (const auto& child) { return idOf (child) == id; });
        return *this;
    }

    StateDocument& withChild (const std::string& child)
    {
        children.push_back (child);
        return *this;
    }

    std::string body() const
    {
        auto text = "<" + rootType;

        for (auto& [name, value] : rootProperties)
            text += " " + name + "=\"" + value + "\"";

        text += ">";

        for (auto& child : children)
            text += child;

        return text + "</" + rootType + ">";
    }

    std::string text() const { return xmlDeclaration + body(); }
    juce::MemoryBlock block() const { return blockFromXml (text()); }

private:
    template <typename Item, typename Predicate>
    static void eraseIf (std::vector<Item>& items, Predicate&& predicate)
    {
        items.erase (std::remove_if (items.begin(), items.end(), predicate), items.end());
    }
};

// A current state whose values all differ from the defaults, so that taking it
// shows in every parameter.
inline constexpr ParameterValues sampleValues { 40.0, 55.5, 12.25, 1.0, 1.0, 2.0, 0.0, 1.0 };
inline constexpr std::uint32_t sampleLeftSeed = 123;
inline constexpr std::uint32_t sampleRightSeed = 4294967295u;

// A document of the given schema with the sample seeds and no parameters yet.
inline StateDocument seededState (const std::string& schemaVersion)
{
    StateDocument document;
    document.withRoot ("schemaVersion", schemaVersion)
        .withRoot ("leftNoiseSeed", std::to_string (sampleLeftSeed))
        .withRoot ("rightNoiseSeed", std::to_string (sampleRightSeed));
    return document;
}

inline StateDocument currentState()
{
    auto document = seededState ("3");

    // In the order and the number format in which the processor writes them.
    document.withValue ("analogNoise", "1.0").withValue ("emphasis", "12.25").withValue ("gain", "55.5")
        .withValue ("limitingIn", "0.0").withValue ("meterMode", "2.0").withValue ("mode", "1.0")
        .withValue ("peakReduction", "40.0").withValue ("stereoMode", "1.0");
    return document;
}

// A schema-1 state: no EMPHASIS, no STEREO, LIMITING IN on.
inline StateDocument schemaOneState()
{
    auto document = seededState ("1");
    document.withValue ("peakReduction", "40").withValue ("gain", "55.5").withValue ("mode", "1")
        .withValue ("meterMode", "2").withValue ("limitingIn", "1").withValue ("analogNoise", "1");
    return document;
}

// A schema-2 state: no LIMITING IN switch.
inline StateDocument schemaTwoState()
{
    auto document = seededState ("2");
    document.withValue ("peakReduction", "40").withValue ("gain", "55.5").withValue ("emphasis", "12.25")
        .withValue ("mode", "1").withValue ("stereoMode", "1").withValue ("meterMode", "2").withValue ("analogNoise", "1");
    return document;
}

//==============================================================================
// Looking at a processor.

inline juce::MemoryBlock save (CobaltineAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

inline void restore (CobaltineAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

// The XML text of a block the processor wrote.
inline std::string textOf (const juce::MemoryBlock& block)
{
    if (block.getSize() < 9)
        return {};

    return std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
}

inline double parameterValue (CobaltineAudioProcessor& processor, const char* id)
{
    return static_cast<double> (processor.parameterState.getRawParameterValue (id)->load());
}

inline ParameterValues parameterValues (CobaltineAudioProcessor& processor)
{
    ParameterValues values {};

    for (size_t i = 0; i < hostOrder.size(); ++i)
        values[i] = parameterValue (processor, hostOrder[i]);

    return values;
}

inline std::pair<std::uint32_t, std::uint32_t> seedsOf (CobaltineAudioProcessor& processor)
{
    const auto& tree = processor.parameterState.state;
    return { static_cast<std::uint32_t> (static_cast<juce::int64> (tree["leftNoiseSeed"])),
             static_cast<std::uint32_t> (static_cast<juce::int64> (tree["rightNoiseSeed"])) };
}

inline std::vector<std::string> childIdsOf (CobaltineAudioProcessor& processor)
{
    std::vector<std::string> ids;

    for (const auto& child : processor.parameterState.state)
        ids.push_back (child["id"].toString().toStdString());

    return ids;
}
} // namespace state_test
