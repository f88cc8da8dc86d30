#include "PluginProcessor.h"

#include "ParameterIds.h"
#include "SavedStateProfile.h"
#include "StateNumbers.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>

// Saving and restoring the processor's state: the parameter tree as one line of
// XML inside JUCE's state-blob wrapper. Restoring accepts a block whole or not at
// all; older schema versions are brought up to date on a private copy first.

namespace
{
using tavro::control_profile::ParameterId;
using tavro::control_profile::parameterIds;
using tavro::state_numbers::isWholeNumber;
using tavro::state_numbers::readFiniteNumber;
using tavro::state_numbers::readNoiseSeed;

namespace sp = tavro::saved_state_profile;

namespace block_profile
{
    // "VC2!", then the text's byte count, both 32-bit little-endian.
    constexpr std::array<char, 4> blockMagic { 'V', 'C', '2', '!' };
    constexpr int blockHeaderBytes = 8;
} // namespace block_profile

// The accepted values of one parameter: inclusive bounds, and whether only whole
// numbers (choice indices, switches) are allowed.
struct ValueRule
{
    const char* id;
    double lowest;
    double highest;
    bool whole;
};

// What a schema-1 state must hold before it is migrated. Old files are read by
// the IDs they were written with, so these stay spelled out.
constexpr std::array<ValueRule, 6> schemaOneRules { {
    { "peakReduction", 0.0, 100.0, false },
    { "gain", 0.0, 100.0, false },
    { "mode", 0.0, 1.0, true },
    { "meterMode", 0.0, 2.0, true },
    { "limitingIn", 0.0, 1.0, true },
    { "analogNoise", 0.0, 1.0, true },
} };

// Choices and switches of a current state, beyond their parameters' ranges.
constexpr std::array<ValueRule, 5> discreteRules { {
    { ParameterId::mode, 0.0, 1.0, true },
    { ParameterId::stereoMode, 0.0, 1.0, true },
    { ParameterId::meterMode, 0.0, 2.0, true },
    { ParameterId::limitingIn, 0.0, 1.0, true },
    { ParameterId::analogNoise, 0.0, 1.0, true },
} };

std::uint32_t readLittleEndian32 (const unsigned char* bytes)
{
    return static_cast<std::uint32_t> (bytes[0])
           | (static_cast<std::uint32_t> (bytes[1]) << 8)
           | (static_cast<std::uint32_t> (bytes[2]) << 16)
           | (static_cast<std::uint32_t> (bytes[3]) << 24);
}

// JUCE's XML reader steps over a malformed sequence by its lead byte alone and
// could run past the end of the text, so only well-formed UTF-8 (no stray or
// missing continuation bytes, no overlong forms, no surrogates) is parsed at all.
bool isWellFormedUtf8 (const unsigned char* text, size_t length)
{
    for (size_t i = 0; i < length;)
    {
        const auto lead = text[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        size_t continuationBytes = 0;
        std::uint32_t codePoint = 0;
        std::uint32_t lowestCodePoint = 0;

        if ((lead & 0xE0u) == 0xC0u)
        {
            continuationBytes = 1;
            codePoint = lead & 0x1Fu;
            lowestCodePoint = 0x80;
        }
        else if ((lead & 0xF0u) == 0xE0u)
        {
            continuationBytes = 2;
            codePoint = lead & 0x0Fu;
            lowestCodePoint = 0x800;
        }
        else if ((lead & 0xF8u) == 0xF0u)
        {
            continuationBytes = 3;
            codePoint = lead & 0x07u;
            lowestCodePoint = 0x10000;
        }
        else
        {
            return false;
        }

        if (length - i <= continuationBytes)
            return false;

        for (size_t k = 1; k <= continuationBytes; ++k)
        {
            const auto next = text[i + k];

            if ((next & 0xC0u) != 0x80u)
                return false;

            codePoint = (codePoint << 6) | (next & 0x3Fu);
        }

        if (codePoint < lowestCodePoint || codePoint > 0x10FFFFu || (codePoint >= 0xD800u && codePoint <= 0xDFFFu))
            return false;

        i += continuationBytes + 1;
    }

    return true;
}

//==============================================================================
// Markup JUCE's XML reader is not safe with is refused before it sees the text:
// - it descends one level per nested element without a limit of its own;
// - it loops forever on a processing instruction inside an element that text
//   follows, and a saved state holds none beyond its leading declaration;
// - a document type declaration could define entities that expand into further
//   markup; a saved state never carries one.
// To count the nesting as the reader will meet it, the walk below takes comments,
// character data, tags, quoted values and character references exactly as the
// reader does, and refuses whatever it could not take the same way (markup
// inside a tag or a value, a reference the reader would expand otherwise).
// Where the reader gives up on a tag early, the walk counts the tag as open, so
// its count is never below the reader's depth.
class MarkupWalk
{
public:
    explicit MarkupWalk (std::string_view textToWalk) : text (textToWalk) {}

    bool isSafeToParse()
    {
        if (! skipLeadingDeclaration() || hasProcessingInstructionFrom (position))
            return false;

        while (position < text.size())
        {
            const auto markup = text.find_first_of ("<&", position);

            if (depth == 0 && ! isWhiteSpaceUpTo (markup))
                return false;

            if (markup == std::string_view::npos)
                return true;

            position = markup;

            if (text[markup] == '&')
            {
                if (depth == 0 || ! skipReference())
                    return false;
            }
            else if (startsWith ("<!--"))
            {
                if (! skipPast ("<!--", "-->"))
                    return true;
            }
            else if (startsWith ("<![CDATA["))
            {
                if (depth == 0)
                    return false;

                if (! skipPast ("<![CDATA[", "]]>"))
                    return true;
            }
            else if (startsWith ("</"))
            {
                // The reader leaves the element at any end tag, whatever its name.
                if (depth == 0)
                    return false;

                if (--depth == 0 || ! skipPast ("<", ">"))
                    return true;
            }
            else
            {
                const auto tag = walkStartTag();

                if (tag == Tag::refused)
                    return false;

                // The text ended inside the tag, or the root element was empty.
                if (tag == Tag::unfinished || depth == 0)
                    return true;
            }
        }

        return true;
    }

private:
    // Where a step through a tag leaves the walk: the tag goes on, it opened an
    // element or was an empty one, the text ended inside it, or it is refused.
    enum class Tag { inside, opened, empty, unfinished, refused };

    std::string_view text;
    size_t position = 0;
    int depth = 0;

    static bool isWhiteSpace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    // Plain ASCII tests: the host's locale must not change what a name is.
    static bool isDecimalDigit (char c) { return c >= '0' && c <= '9'; }
    static bool isHexLetter (char c) { return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
    static bool isLetter (char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

    // ASCII as the reader takes it; every other character is let through and,
    // where the reader disagrees, it stops the tag early and gains no depth.
    static bool isNameCharacter (char c)
    {
        return static_cast<unsigned char> (c) >= 0x80 || isLetter (c) || isDecimalDigit (c)
               || c == '_' || c == '-' || c == ':' || c == '.';
    }

    bool startsWith (std::string_view prefix) const
    {
        return text.substr (position, prefix.size()) == prefix;
    }

    bool isWhiteSpaceUpTo (size_t end) const
    {
        const auto last = std::min (end, text.size());
        return std::all_of (text.begin() + static_cast<std::ptrdiff_t> (position),
                            text.begin() + static_cast<std::ptrdiff_t> (last), isWhiteSpace);
    }

    // Past the terminator that follows the opening, as the reader searches for it.
    bool skipPast (std::string_view opening, std::string_view terminator)
    {
        const auto found = text.find (terminator, position + opening.size());

        if (found == std::string_view::npos)
            return false;

        position = found + terminator.size();
        return true;
    }

    void skipWhiteSpace()
    {
        while (position < text.size() && isWhiteSpace (text[position]))
            ++position;
    }

    void skipName()
    {
        while (position < text.size() && isNameCharacter (text[position]))
            ++position;
    }

    // Only "<?xml", white space, and up to its "?>", before anything but white space.
    bool skipLeadingDeclaration()
    {
        skipWhiteSpace();
        constexpr std::string_view declaration { "<?xml" };

        if (! startsWith ("<?"))
            return true;

        const auto after = position + declaration.size();
        return startsWith (declaration) && after < text.size() && isWhiteSpace (text[after])
               && skipPast (declaration, "?>");
    }

    bool hasProcessingInstructionFrom (size_t start) const
    {
        return text.find ("<?", start) != std::string_view::npos;
    }

    // The five named references and decimal or hexadecimal character references
    // of up to eight digits: the forms the reader takes up to their ';' and no
    // further. Anything else it would look up far ahead, or step over markup.
    bool skipReference()
    {
        for (std::string_view named : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
        {
            if (startsWith (named))
            {
                position += named.size();
                return true;
            }
        }

        const auto hexadecimal = startsWith ("&#x") || startsWith ("&#X");

        if (! hexadecimal && ! startsWith ("&#"))
            return false;

        const auto digitsStart = position + (hexadecimal ? 3 : 2);
        const auto isDigit = [hexadecimal] (char c) { return isDecimalDigit (c) || (hexadecimal && isHexLetter (c)); };

        constexpr size_t mostDigits = 8;
        auto end = digitsStart;

        while (end < text.size() && end - digitsStart < mostDigits && isDigit (text[end]))
            ++end;

        if (end == digitsStart || end >= text.size() || text[end] != ';')
            return false;

        position = end + 1;
        return true;
    }

    // A quoted value holds no markup, and only references the reader takes whole.
    Tag walkQuotedValue()
    {
        const auto quote = text[position++];

        while (position < text.size() && text[position] != quote)
        {
            if (text[position] == '<')
                return Tag::refused;

            if (text[position] == '&')
            {
                if (! skipReference())
                    return Tag::refused;
            }
            else
            {
                ++position;
            }
        }

        if (position == text.size())
            return Tag::unfinished;

        ++position;
        return Tag::inside;
    }

    // From '<' to the end of the tag: a name, then attributes, each a name, '='
    // and a quoted value, then "/>" or ">".
    Tag walkStartTag()
    {
        ++position;

        if (position == text.size())
            return Tag::unfinished;

        if (! isNameCharacter (text[position]) || depth >= sp::deepestNesting)
            return Tag::refused;

        skipName();

        for (;;)
        {
            skipWhiteSpace();

            if (position == text.size())
                return Tag::unfinished;

            if (startsWith ("/>"))
            {
                position += 2;
                return Tag::empty;
            }

            if (text[position] == '>')
            {
                ++position;
                ++depth;
                return Tag::opened;
            }

            if (! isNameCharacter (text[position]))
                return Tag::refused;

            skipName();
            skipWhiteSpace();

            if (position == text.size())
                return Tag::unfinished;

            if (text[position] != '=')
                return Tag::refused;

            ++position;
            skipWhiteSpace();

            if (position == text.size())
                return Tag::unfinished;

            if (text[position] != '"' && text[position] != '\'')
                return Tag::refused;

            if (const auto value = walkQuotedValue(); value != Tag::inside)
                return value;
        }
    }
};

// The XML document inside a state block, or nothing. A block cut short still
// yields the text it holds; a zero byte ends the text early.
std::unique_ptr<juce::XmlElement> unwrapStateXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= block_profile::blockHeaderBytes)
        return {};

    const auto* const bytes = static_cast<const unsigned char*> (data);

    if (std::memcmp (bytes, block_profile::blockMagic.data(), block_profile::blockMagic.size()) != 0)
        return {};

    const auto declaredLength = static_cast<std::int32_t> (readLittleEndian32 (bytes + 4));

    if (declaredLength <= 0)
        return {};

    const auto* const text = bytes + block_profile::blockHeaderBytes;
    const auto available = std::min (declaredLength, sizeInBytes - block_profile::blockHeaderBytes);
    const auto* const textEnd = std::find (text, text + available, static_cast<unsigned char> (0));

    if (! isWellFormedUtf8 (text, static_cast<size_t> (textEnd - text)))
        return {};

    // A terminated copy, for the decoder's sake.
    const std::string terminatedText (text, textEnd);

    if (! MarkupWalk (terminatedText).isSafeToParse())
        return {};

    return juce::parseXML (juce::String::fromUTF8 (terminatedText.c_str(), static_cast<int> (terminatedText.size())));
}

// XML allows a name once per element, but JUCE's parser keeps every copy (and a
// "base64:" attribute lands on the plain name as well); the tree would then be
// checked with one value and write back another. Such a document is refused.
bool namesEachPropertyOnce (const juce::ValueTree& tree)
{
    std::set<juce::String> names;

    for (int i = 0; i < tree.getNumProperties(); ++i)
        if (! names.insert (tree.getPropertyName (i).toString()).second)
            return false;

    return std::all_of (tree.begin(), tree.end(), [] (const juce::ValueTree& child) { return namesEachPropertyOnce (child); });
}

// Only plain decimal digits count, so "+3", "3.0" and "3e0" are no version.
std::optional<int> readSchemaVersion (const juce::ValueTree& tree)
{
    if (! tree.hasProperty (sp::schemaVersionProperty))
        return std::nullopt;

    const auto text = tree[sp::schemaVersionProperty].toString().trim();

    if (text.isEmpty() || ! text.containsOnly ("0123456789"))
        return std::nullopt;

    std::int64_t version = 0;

    for (auto c = text.getCharPointer(); ! c.isEmpty(); ++c)
    {
        version = version * 10 + static_cast<std::int64_t> (*c - '0');

        if (version > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
    }

    return static_cast<int> (version);
}

bool hasParameterId (const juce::ValueTree& child, const char* id)
{
    return child[sp::idProperty].toString() == id;
}

// The value of the one PARAM child carrying this ID; nothing when there is none,
// more than one, or the child holding the ID is not a usable PARAM.
std::optional<double> parameterValue (const juce::ValueTree& tree, const char* id)
{
    int matches = 0;
    std::optional<double> value;

    for (const auto& child : tree)
    {
        if (! hasParameterId (child, id))
            continue;

        if (! child.hasType (sp::parameterType) || ! child.hasProperty (sp::valueProperty))
            return std::nullopt;

        value = readFiniteNumber (child[sp::valueProperty]);
        ++matches;
    }

    return matches == 1 ? value : std::nullopt;
}

// A seed that is present must be usable; an absent one is allowed unless required.
bool hasValidNoiseSeeds (const juce::ValueTree& tree, bool required)
{
    for (const auto* property : { &sp::leftNoiseSeedProperty, &sp::rightNoiseSeedProperty })
    {
        if (! tree.hasProperty (*property))
        {
            if (required)
                return false;

            continue;
        }

        if (! readNoiseSeed (tree[*property]))
            return false;
    }

    return true;
}

void removeParameter (juce::ValueTree& tree, const char* id)
{
    for (auto i = tree.getNumChildren(); --i >= 0;)
        if (hasParameterId (tree.getChild (i), id))
            tree.removeChild (i, nullptr);
}

void addParameter (juce::ValueTree& tree, const char* id, double value)
{
    juce::ValueTree child { sp::parameterType };
    child.setProperty (sp::idProperty, juce::String (id), nullptr);
    child.setProperty (sp::valueProperty, value, nullptr);
    tree.appendChild (child, nullptr);
}

bool meetsRule (const juce::ValueTree& tree, const ValueRule& rule)
{
    const auto value = parameterValue (tree, rule.id);

    return value && *value >= rule.lowest && *value <= rule.highest
           && (! rule.whole || isWholeNumber (*value));
}

template <size_t numRules>
bool meetsRules (const juce::ValueTree& tree, const std::array<ValueRule, numRules>& rules)
{
    return std::all_of (rules.begin(), rules.end(), [&tree] (const auto& rule) { return meetsRule (tree, rule); });
}

// Schema 1 had no EMPHASIS and no STEREO control, and its LIMITING IN switch
// took the whole effect out by zeroing the peak reduction.
bool migrateFromSchemaOne (juce::ValueTree& tree)
{
    if (! meetsRules (tree, schemaOneRules) || ! hasValidNoiseSeeds (tree, false))
        return false;

    if (*parameterValue (tree, "limitingIn") < 0.5)
    {
        removeParameter (tree, "peakReduction");
        addParameter (tree, "peakReduction", 0.0);
    }

    removeParameter (tree, "limitingIn");
    addParameter (tree, "emphasis", 0.0);
    addParameter (tree, "stereoMode", 0.0);
    tree.setProperty (sp::schemaVersionProperty, 2, nullptr);
    return true;
}

// Schema 2 had no in/out switch: its effect was always in.
void migrateFromSchemaTwo (juce::ValueTree& tree)
{
    addParameter (tree, "limitingIn", 1.0);
    tree.setProperty (sp::schemaVersionProperty, sp::currentSchemaVersion, nullptr);
}

bool lieInParameterRanges (const juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters)
{
    return std::all_of (parameterIds.begin(), parameterIds.end(), [&] (const char* id)
    {
        const auto value = parameterValue (tree, id);
        const auto* const parameter = parameters.getParameter (id);

        if (! value || parameter == nullptr)
            return false;

        const auto& range = parameter->getNormalisableRange();
        return static_cast<double> (range.start) <= *value && *value <= static_cast<double> (range.end);
    });
}

// Each parameter's value is stored as the writer puts down a value it holds: the
// number as a float, written as a double, with -0 as 0. The spelling a block used
// (" 21.5 ", "1e2", "0x10", "7.") is not carried into the next save, and a block
// this processor wrote keeps every byte.
void storeValuesAsWritten (juce::ValueTree& tree)
{
    for (auto child : tree)
    {
        if (! child.hasType (sp::parameterType))
            continue;

        const auto id = child[sp::idProperty].toString();

        if (std::none_of (parameterIds.begin(), parameterIds.end(), [&id] (const char* known) { return id == known; }))
            continue;

        const auto held = static_cast<float> (*readFiniteNumber (child[sp::valueProperty])) + 0.0f;
        child.setProperty (sp::valueProperty, static_cast<double> (held), nullptr);
    }
}

// The private tree of an acceptable block, brought to the current schema, or an
// invalid tree when the block must be ignored.
juce::ValueTree readRestorableTree (const void* data, int sizeInBytes, const juce::AudioProcessorValueTreeState& parameters)
{
    const auto xml = unwrapStateXml (data, sizeInBytes);

    if (xml == nullptr)
        return {};

    auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid() || ! tree.hasType (sp::stateType) || ! namesEachPropertyOnce (tree))
        return {};

    const auto storedVersion = readSchemaVersion (tree);

    if (! storedVersion || *storedVersion < sp::oldestSchemaVersion || *storedVersion > sp::currentSchemaVersion)
        return {};

    if (*storedVersion == 1 && ! migrateFromSchemaOne (tree))
        return {};

    if (*storedVersion <= 2)
        migrateFromSchemaTwo (tree);

    // A migrated state may predate the stored seeds; a missing one leaves the
    // instance's own seed in place.
    const auto seedsRequired = *storedVersion == sp::currentSchemaVersion;

    if (! lieInParameterRanges (tree, parameters) || ! meetsRules (tree, discreteRules)
        || ! hasValidNoiseSeeds (tree, seedsRequired))
        return {};

    storeValuesAsWritten (tree);
    return tree;
}
} // namespace

//==============================================================================
void CobaltineAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    try
    {
        auto copy = parameterState.copyState();
        copy.setProperty (sp::schemaVersionProperty, sp::currentSchemaVersion, nullptr);

        if (const auto xml = copy.createXml())
            copyXmlToBinary (*xml, destData);
    }
    catch (...)
    {
        // A half-written block would be worse than none.
        destData.reset();
    }
}

void CobaltineAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    try
    {
        auto restored = readRestorableTree (data, sizeInBytes, parameterState);

        if (! restored.isValid())
            return;

        // The seeds are settled while the tree is still this call's alone: a save on
        // another thread copies the state before or after the replacement, both
        // with their seeds, never the tree in between.
        const juce::ScopedLock lock (noiseSeedLock);
        settleNoiseSeeds (restored);
        parameterState.replaceState (restored);
        handOverNoiseSeeds();
    }
    catch (...)
    {
        // The host must never see an exception; the block is simply not taken.
    }
}
