// Which blocks a processor takes, and with which values; a block it does not
// take must leave its next save byte for byte as it was.

#include "SavedStateProfile.h"
#include "StateTestSupport.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{
using namespace state_test;

// The expected effect of restoring one block. When accepted is false, nothing else in the struct
// is checked, because the test only requires that the next save is unchanged.
struct Outcome
{
    bool accepted = false;
    // The expected parameter values in hostOrder order, compared to within 1e-4.
    ParameterValues values {};
    // A seed the state carries; nothing where the instance keeps its own.
    std::optional<std::uint32_t> leftSeed;
    std::optional<std::uint32_t> rightSeed;
    // The text the next save writes, where the case fixes it.
    std::optional<std::string> savedText;
};

// A block the processor must refuse; the default-constructed Outcome has accepted set to false.
Outcome ignored()
{
    return {};
}

// A block the processor must take. By default it carries the sample values and seeds. The text of
// the next save is left unchecked.
Outcome taken (ParameterValues values = sampleValues,
               std::optional<std::uint32_t> left = sampleLeftSeed,
               std::optional<std::uint32_t> right = sampleRightSeed)
{
    return { true, values, left, right, std::nullopt };
}

// Taken with the sample values, and saved again exactly as the document reads.
Outcome writtenBackAs (const StateDocument& document)
{
    // Also pins the next save to the document's own text, so taking the block and saving it must
    // round-trip byte for byte.
    auto outcome = taken();
    outcome.savedText = document.text();
    return outcome;
}

// Returns the values with only the slot for id replaced. An id that is not in hostOrder leaves the
// values unchanged. For example, sampleWith("gain", 21.5) changes only gain's slot.
ParameterValues sampleWith (const char* id, double value, ParameterValues values = sampleValues)
{
    for (size_t i = 0; i < hostOrder.size(); ++i)
        if (std::string (hostOrder[i]) == id)
            values[i] = value;

    return values;
}

// One parameterised case. Its name also becomes the gtest name, so names must be unique across all
// groups and consist only of letters, digits and underscores.
struct BlockCase
{
    std::string name;
    juce::MemoryBlock block;
    Outcome outcome;
};

// Used by gtest when it prints a failing parameter.
std::ostream& operator<< (std::ostream& stream, const BlockCase& blockCase)
{
    return stream << blockCase.name;
}

std::string validText()
{
    return currentState().text();
}

// A block that ends after the first two bytes of a three-byte character, with
// no closing zero: the reader must not look past the block for the third.
std::string cutInsideMultiByteCharacter()
{
    // The root carries a three-byte character, so the text can be cut inside it.
    const auto text = currentState().withRoot ("comment", "\xE2\x82\xAC").text();
    // Keeps everything up to and including the character's first two bytes.
    const auto cut = text.substr (0, text.find ("\xE2\x82\xAC") + 2);
    // The declared length is 8 bytes more than the text, so only the end of the block bounds the
    // read.
    return wrapText (cut, static_cast<std::uint32_t> (cut.size() + 8), false);
}

// Cases about the wrapper around the text: the header, its magic, its length field, and zero
// bytes. Judging by the outcomes, a length larger than the block is clamped rather than refused,
// and the text ends at the first zero byte, which must not be inside the document.
std::vector<BlockCase> wrapperCases()
{
    const auto text = validText();
    const auto length = static_cast<std::uint32_t> (text.size());

    // The magic is compared exactly: a different final character and a different letter case are
    // both refused.
    return {
        { "EmptyBlock", blockFromBytes (""), ignored() },
        { "EightBytes", blockFromBytes (wrapText (text).substr (0, 8)), ignored() },
        { "WrongMagic", blockFromBytes (wrapText (text, length, true, "VC2?")), ignored() },
        { "MagicInOtherCase", blockFromBytes (wrapText (text, length, true, "vc2!")), ignored() },
        { "LengthZero", blockFromBytes (wrapText (text, 0)), ignored() },
        { "LengthWithHighestBitSet", blockFromBytes (wrapText (text, length | 0x80000000u)), ignored() },
        { "LengthLargerThanTheBytes", blockFromBytes (wrapText (text, length + 1000)), taken() },
        { "NoClosingZero", blockFromBytes (wrapText (text, length, false)), taken() },
        { "BytesAfterTheText", blockFromBytes (wrapText (text) + "trailing bytes"), taken() },
        { "LengthCutsTheDocument", blockFromBytes (wrapText (text, length / 2)), ignored() },
        // The XML parser takes a document whose end tag is missing.
        { "LengthCutsOnlyTheEndTag", blockFromBytes (wrapText (text, length - 5)), taken() },
        { "BlockCutInsideTheDocument", blockFromBytes (wrapText (text).substr (0, text.size() / 2)), ignored() },
        { "ZeroByteInsideTheDocument", blockFromBytes (wrapText (text.substr (0, 60) + '\0' + text.substr (60))), ignored() },
        { "ZeroByteRightAfterTheDocument", blockFromBytes (wrapText (text + '\0' + "<junk")), taken() },
        { "ZeroByteAtTheStartOfTheText", blockFromBytes (wrapText ('\0' + text)), ignored() },
        { "CutInsideAMultiByteCharacter", blockFromBytes (cutInsideMultiByteCharacter()), ignored() },
    };
}

std::string repeated (const std::string& text, int times)
{
    std::string result;

    for (int i = 0; i < times; ++i)
        result += text;

    return result;
}

// Elements nested this many levels below the root.
std::string nestedBelowTheRoot (int levels)
{
    return repeated ("<NOTE>", levels - 1) + "<NOTE/>" + repeated ("</NOTE>", levels - 1);
}

std::string unknownChildrenSideBySide (int count)
{
    std::string children;

    for (int i = 0; i < count; ++i)
        children += "<NOTE n=\"" + std::to_string (i) + "\"/>";

    return children;
}

// Cases about the XML itself: root type, encoding, declarations, processing instructions, nesting
// depth and breadth, and markup hidden inside values.
std::vector<BlockCase> documentCases()
{
    constexpr auto deepest = tavro::saved_state_profile::deepestNesting;
    // nestedBelowTheRoot(3) gives <NOTE><NOTE><NOTE/></NOTE></NOTE>. With the root counted, these
    // elements reach exactly deepestNesting levels, and the case one level deeper is refused.
    const auto atTheDepthBound = currentState().withChild (nestedBelowTheRoot (deepest - 1));
    // Five thousand siblings must not count as depth, and the save must write all of them back
    // unchanged.
    const auto thousandsSideBySide = currentState().withChild (unknownChildrenSideBySide (5000));
    // The comment holds a stray start tag and a fake end tag of the root, and the character data
    // holds a PARAM setting gain to 0. The case expects the sample values, so neither may be read
    // as markup.
    const auto commentsAndCharacterData =
        currentState().withChild ("<!-- <NOTE> </CobaltineState> --><NOTE><![CDATA[<PARAM id=\"gain\" value=\"0\"/>]]></NOTE>");

    // The root type is matched exactly: another name and the same name with a different first
    // letter case are both refused.
    auto otherType = currentState();
    otherType.rootType = "OtherState";
    auto otherCase = currentState();
    otherCase.rootType = "cobaltineState";

    // Processing instructions are refused everywhere except the XML declaration itself, which may
    // follow leading white space, and a DOCTYPE is refused as well.
    return {
        { "NotWellFormed", blockFromXml (xmlDeclaration + "<CobaltineState schemaVersion=\"3\""), ignored() },
        { "TextNotXml", blockFromXml ("schemaVersion=3"), ignored() },
        { "OtherRootType", otherType.block(), ignored() },
        { "RootTypeInOtherLetterCase", otherCase.block(), ignored() },
        { "WithoutXmlDeclaration", blockFromXml (currentState().body()), taken() },
        { "WellFormedUtf8", currentState().withRoot ("comment", "\xE2\x82\xAC \xF0\x9F\x8E\x9A").block(), taken() },
        { "StrayUtf8Bytes", currentState().withRoot ("comment", "\xFF\xFF\xFF").block(), ignored() },
        { "MissingContinuationByte", currentState().withRoot ("comment", "\xC2\xE1").block(), ignored() },
        { "OverlongUtf8Form", currentState().withRoot ("comment", "\xC0\xAF").block(), ignored() },
        { "Utf8Surrogate", currentState().withRoot ("comment", "\xED\xA0\x80").block(), ignored() },
        // The XML parser would never return from this one.
        { "ProcessingInstructionInsideFollowedByText", currentState().withChild ("<?note?>text").block(), ignored() },
        { "DocumentTypeDeclaration", blockFromXml (xmlDeclaration + "<!DOCTYPE CobaltineState>" + currentState().body()), ignored() },
        // Nesting deep enough would overflow the XML parser's stack.
        { "DeeplyNestedChildren", currentState().withChild (repeated ("<NOTE>", 5000) + repeated ("</NOTE>", 5000)).block(), ignored() },
        { "NestingAtTheDepthBound", atTheDepthBound.block(), writtenBackAs (atTheDepthBound) },
        { "NestingOnePastTheDepthBound", currentState().withChild (nestedBelowTheRoot (deepest)).block(), ignored() },
        { "NestingFarPastTheDepthBound", currentState().withChild (nestedBelowTheRoot (300000)).block(), ignored() },
        { "HundredsOfUnknownChildren", currentState().withChild (repeated ("<NOTE/>", 500)).block(), taken() },
        { "ThousandsOfUnknownChildrenSideBySide", thousandsSideBySide.block(), writtenBackAs (thousandsSideBySide) },
        // What the depth count must not be misled by: markup inside comments and
        // character data, and references the parser would expand into markup.
        { "CommentsAndCharacterData", commentsAndCharacterData.block(), taken() },
        { "EscapedMarkupInsideAValue", currentState().withRoot ("comment", "&lt;NOTE&gt; &amp; &#233; &#xE9; >").block(), taken() },
        { "MarkupInsideAValue", currentState().withRoot ("comment", "<NOTE>").block(), ignored() },
        { "UnknownEntityReference", currentState().withRoot ("comment", "&note;").block(), ignored() },
        { "ReferenceSwallowingAnEndTag", currentState().withChild ("<NOTE>&#x</NOTE></NOTE>").block(), ignored() },
        { "ProcessingInstructionBesideTheDeclaration",
          blockFromXml (xmlDeclaration + "<?note?>" + currentState().body()), ignored() },
        { "ForeignProcessingInstructionLeading", blockFromXml ("<?cobaltine x?>" + currentState().body()), ignored() },
        { "StylesheetInstructionLeading", blockFromXml ("<?xml-stylesheet href=\"a.css\"?>" + currentState().body()), ignored() },
        { "ForeignInstructionBeforeTheDeclaration", blockFromXml ("<?cobaltine x?>" + currentState().text()), ignored() },
        { "DeclarationAfterWhiteSpace", blockFromXml ("\n " + currentState().text()), taken() },
        { "ProcessingInstructionInsideTheRoot", currentState().withChild ("<?note?>").block(), ignored() },
        { "ProcessingInstructionAfterTheRoot", blockFromXml (currentState().text() + "<?note?>"), ignored() },
    };
}

// The schema version must be a plain decimal integer equal to 3 for the current state. Surrounding
// spaces and leading zeros are allowed; a sign, a point, an exponent, hexadecimal, out-of-range
// numbers and inner spaces are not.
std::vector<BlockCase> schemaVersionCases()
{
    std::vector<BlockCase> cases {
        { "VersionAbsent", currentState().withoutRoot ("schemaVersion").block(), ignored() },
    };

    const std::vector<std::pair<std::string, std::string>> refusedTexts {
        { "Empty", "" }, { "Zero", "0" }, { "Four", "4" }, { "Plus", "+3" }, { "Minus", "-3" },
        { "Point", "3.0" }, { "Exponent", "3e0" }, { "Hexadecimal", "0x3" },
        { "BeyondInt32", "2147483651" }, { "FarBeyondInt32", "300000000000000000000003" },
        { "Word", "three" }, { "InnerSpace", "0 3" },
    };

    // Each refused text replaces the version in an otherwise valid current state.
    for (auto& [name, text] : refusedTexts)
        cases.push_back ({ "Version" + name, currentState().withRoot ("schemaVersion", text).block(), ignored() });

    const std::vector<std::pair<std::string, std::string>> acceptedTexts {
        { "Padded", " 3 " }, { "LeadingZero", "03" }, { "TwoLeadingZeros", "003" },
    };

    for (auto& [name, text] : acceptedTexts)
        cases.push_back ({ "Version" + name, currentState().withRoot ("schemaVersion", text).block(), taken() });

    return cases;
}

// Cases about single parameter values. A value must be one whole number with optional surrounding
// white space, in the parameter's range; choices and switches must be whole. The number forms
// accepted go beyond plain decimals.
std::vector<BlockCase> valueCases()
{
    struct ValueCase
    {
        const char* name;
        const char* id;
        const char* text;
        std::optional<double> value; // nothing: the block is ignored
        // When this is null, the text of the next save is not checked.
        const char* saved = nullptr; // how the next save writes the value
    };

    // For FinerThanTheStep, 33.333 is expected to read back as 33.33, and the save writes the
    // nearest float to 33.33 in double digits. A switch takes only 0 or 1; meterMode takes 2 but
    // not 3.
    const std::vector<ValueCase> table {
        { "SpacesAroundTheNumber", "gain", " 21.5 ", 21.5, "21.5" },
        { "TabAndLineFeedAround", "gain", "&#9;21.5&#10;", 21.5, "21.5" },
        { "EmptyText", "gain", "", std::nullopt },
        { "OnlySpaces", "gain", "   ", std::nullopt },
        { "TrailingCharacters", "gain", "21.5dB", std::nullopt },
        { "TwoNumbers", "gain", "21.5 22", std::nullopt },
        { "Word", "gain", "abc", std::nullopt },
        { "Infinity", "gain", "inf", std::nullopt },
        { "NotANumber", "gain", "nan", std::nullopt },
        { "BeyondDoubleRange", "gain", "1e999", std::nullopt },
        { "BelowDoubleRange", "gain", "1e-400", std::nullopt },
        { "ExponentForm", "gain", "1e2", 100.0, "100.0" },
        { "PlusSign", "gain", "+5", 5.0, "5.0" },
        { "ZeroAfterThePoint", "emphasis", "12.250", 12.25, "12.25" },
        { "HexadecimalForm", "gain", "0x10", 16.0, "16.0" },
        { "HexadecimalFloatForm", "emphasis", "0x1.8p1", 3.0, "3.0" },
        { "LeadingPoint", "gain", ".5", 0.5, "0.5" },
        { "TrailingPoint", "gain", "7.", 7.0, "7.0" },
        { "NegativeZero", "peakReduction", "-0", 0.0, "0.0" },
        { "CommaAsSeparator", "gain", "21,5", std::nullopt },
        { "FinerThanTheStep", "gain", "33.333", 33.33, "33.32999801635742" },
        { "UpperEnd", "gain", "100", 100.0, "100.0" },
        { "AboveUpperEnd", "gain", "100.01", std::nullopt },
        { "BelowLowerEnd", "peakReduction", "-0.01", std::nullopt },
        { "HalfAChoice", "mode", "0.5", std::nullopt },
        { "ChoiceAboveRange", "mode", "2", std::nullopt },
        { "StereoChoiceAboveRange", "stereoMode", "2", std::nullopt },
        { "MeterChoiceTwo", "meterMode", "2", 2.0, "2.0" },
        { "MeterChoiceThree", "meterMode", "3", std::nullopt },
        { "NegativeChoice", "meterMode", "-1", std::nullopt },
        { "SwitchWrittenWithPoint", "limitingIn", "1.0", 1.0, "1.0" },
        { "SwitchInExponentForm", "limitingIn", "1e0", 1.0, "1.0" },
        { "SwitchAtTwo", "analogNoise", "2", std::nullopt },
        { "SwitchHalfOn", "analogNoise", "0.5", std::nullopt },
    };

    std::vector<BlockCase> cases;

    for (auto& row : table)
    {
        // Only the one value's text changes; the rest is the current sample state.
        const auto block = currentState().withValue (row.id, row.text).block();
        auto outcome = row.value ? taken (sampleWith (row.id, *row.value)) : ignored();

        if (row.saved != nullptr)
            outcome.savedText = currentState().withValue (row.id, row.saved).text();

        cases.push_back ({ std::string ("Value") + row.name, block, outcome });
    }

    return cases;
}

// Appends a second property with the same name instead of replacing the first, so the root carries
// that name twice.
StateDocument withRootTwice (const std::string& name, const std::string& value)
{
    auto document = currentState();
    document.rootProperties.emplace_back (name, value);
    return document;
}

// Cases about which elements and properties must be present, and how often. Duplicates, missing
// parameters, parameters held by another element type, and id or type in another letter case are
// refused. Unknown parameters, unknown children and extra properties are taken without changing
// the known values.
std::vector<BlockCase> structureCases()
{
    return {
        // Each would be checked with its first value and written back with its last.
        { "RootPropertyTwice", withRootTwice ("leftNoiseSeed", "0").block(), ignored() },
        { "ParamPropertyTwice",
          currentState().withoutParam ("gain").withChild ("<PARAM id=\"gain\" value=\"55.5\" value=\"abc\"/>").block(), ignored() },
        { "Base64PropertyBesideItsPlainName", withRootTwice ("base64:comment", "0.").withRoot ("comment", "x").block(), ignored() },
        { "ParameterMissing", currentState().withoutParam ("emphasis").block(), ignored() },
        { "ParameterTwice", currentState().withChild (StateDocument::param ("gain", "55.5")).block(), ignored() },
        { "ParameterHeldByOtherType", currentState().withChild ("<SETTING id=\"mode\" value=\"1\"/>").block(), ignored() },
        { "ParameterAsOtherTypeOnly",
          currentState().withoutParam ("mode").withChild ("<SETTING id=\"mode\" value=\"1\"/>").block(), ignored() },
        { "ParamWithoutValue", currentState().withoutParam ("gain").withChild ("<PARAM id=\"gain\"/>").block(), ignored() },
        { "ParameterIdInOtherCase", currentState().withoutParam ("gain").withChild (StateDocument::param ("Gain", "55.5")).block(), ignored() },
        { "ParamTypeInOtherCase",
          currentState().withoutParam ("gain").withChild ("<param id=\"gain\" value=\"55.5\"/>").block(), ignored() },
        { "UnknownParameter", currentState().withChild (StateDocument::param ("drive", "7")).block(), taken() },
        { "UnknownParameterWithUnusableValue", currentState().withChild (StateDocument::param ("drive", "abc")).block(), taken() },
        { "ChildOfOtherType", currentState().withChild ("<NOTE text=\"x\"><DEEPER/></NOTE>").block(), taken() },
        { "ExtraRootProperty", currentState().withRoot ("comment", "kept").block(), taken() },
        { "ParamWithExtraProperty",
          currentState().withoutParam ("gain").withChild ("<PARAM id=\"gain\" value=\"55.5\" unit=\"%\"/>").block(), taken() },
    };
}

// Seeds must be present in the current schema. A seed must be a whole number from 1 to 4294967295,
// read with the same number forms that values accept; zero, negatives, fractions and overflow are
// refused. Each case is made once for each side.
std::vector<BlockCase> seedCases()
{
    std::vector<BlockCase> cases {
        { "LeftSeedMissing", currentState().withoutRoot ("leftNoiseSeed").block(), ignored() },
        { "RightSeedMissing", currentState().withoutRoot ("rightNoiseSeed").block(), ignored() },
        { "BothSeedsMissing", currentState().withoutRoot ("leftNoiseSeed").withoutRoot ("rightNoiseSeed").block(), ignored() },
    };

    const std::vector<std::pair<std::string, std::string>> refusedSeeds {
        { "Zero", "0" }, { "Negative", "-1" }, { "Fraction", "12.5" }, { "BeyondThirtyTwoBits", "4294967296" },
        { "Empty", "" }, { "Word", "abc" }, { "Infinity", "inf" },
    };

    for (auto& [name, text] : refusedSeeds)
    {
        cases.push_back ({ "LeftSeed" + name, currentState().withRoot ("leftNoiseSeed", text).block(), ignored() });
        cases.push_back ({ "RightSeed" + name, currentState().withRoot ("rightNoiseSeed", text).block(), ignored() });
    }

    struct AcceptedSeed
    {
        const char* name;
        const char* text;
        std::uint32_t seed;
    };

    const std::vector<AcceptedSeed> acceptedSeeds {
        { "One", "1", 1u },
        { "Largest", "4294967295", 4294967295u },
        { "Padded", " 77 ", 77u },
        { "WholeWithPoint", "5.0", 5u },
        // Taken as the number that was accepted, not by its leading digits.
        { "ExponentForm", "7.94895903e8", 794895903u },
        { "HexadecimalForm", "0x2F61261F", 794895903u },
    };

    for (auto& row : acceptedSeeds)
    {
        // The side under test takes the new seed, and the other side keeps its sample seed.
        cases.push_back ({ std::string ("LeftSeed") + row.name, currentState().withRoot ("leftNoiseSeed", row.text).block(),
                           taken (sampleValues, row.seed, sampleRightSeed) });
        cases.push_back ({ std::string ("RightSeed") + row.name, currentState().withRoot ("rightNoiseSeed", row.text).block(),
                           taken (sampleValues, sampleLeftSeed, row.seed) });
    }

    return cases;
}

// Older schema versions are read and mapped onto the current parameter set. A parameter that the
// older schema lacks must be absent, and one it has must be present and in range. Seeds are
// optional there, but any seed that is given must still be valid.
std::vector<BlockCase> migrationCases()
{
    constexpr ParameterValues fromSchemaOne { 40.0, 55.5, 0.0, 1.0, 0.0, 2.0, 1.0, 1.0 };
    // Switching limitingIn off in schema one changes only the first value in host order, from 40
    // to 0.
    constexpr ParameterValues fromSchemaOneSwitchedOut { 0.0, 55.5, 0.0, 1.0, 0.0, 2.0, 1.0, 1.0 };
    constexpr ParameterValues fromSchemaTwo { 40.0, 55.5, 12.25, 1.0, 1.0, 2.0, 1.0, 1.0 };

    return {
        { "SchemaOne", schemaOneState().block(), taken (fromSchemaOne) },
        { "SchemaOneSwitchedOut", schemaOneState().withValue ("limitingIn", "0").block(), taken (fromSchemaOneSwitchedOut) },
        { "SchemaOneSwitchedOutWithPeakAbove100",
          schemaOneState().withValue ("limitingIn", "0").withValue ("peakReduction", "150").block(), ignored() },
        { "SchemaOneSwitchHalfOn", schemaOneState().withValue ("limitingIn", "0.5").block(), ignored() },
        { "SchemaOneMeterChoiceThree", schemaOneState().withValue ("meterMode", "3").block(), ignored() },
        { "SchemaOneWithoutMode", schemaOneState().withoutParam ("mode").block(), ignored() },
        { "SchemaOneHoldingEmphasis", schemaOneState().withValue ("emphasis", "0").block(), ignored() },
        { "SchemaOneHoldingStereoMode", schemaOneState().withValue ("stereoMode", "0").block(), ignored() },
        { "SchemaOneWithZeroSeed", schemaOneState().withRoot ("leftNoiseSeed", "0").block(), ignored() },
        { "SchemaOneWithoutSeeds",
          schemaOneState().withoutRoot ("leftNoiseSeed").withoutRoot ("rightNoiseSeed").block(),
          taken (fromSchemaOne, std::nullopt, std::nullopt) },
        { "SchemaOneWithLeftSeedOnly", schemaOneState().withoutRoot ("rightNoiseSeed").block(),
          taken (fromSchemaOne, sampleLeftSeed, std::nullopt) },
        { "SchemaOneWithTwoLeadingZeros", schemaOneState().withRoot ("schemaVersion", "001").block(), taken (fromSchemaOne) },
        { "SchemaTwo", schemaTwoState().block(), taken (fromSchemaTwo) },
        { "SchemaTwoHoldingLimitingIn", schemaTwoState().withValue ("limitingIn", "1").block(), ignored() },
        { "SchemaTwoWithoutEmphasis", schemaTwoState().withoutParam ("emphasis").block(), ignored() },
        { "SchemaTwoStereoChoiceTwo", schemaTwoState().withValue ("stereoMode", "2").block(), ignored() },
        { "SchemaTwoWithoutSeeds",
          schemaTwoState().withoutRoot ("leftNoiseSeed").withoutRoot ("rightNoiseSeed").block(),
          taken (fromSchemaTwo, std::nullopt, std::nullopt) },
        { "SchemaTwoWithFractionalSeed", schemaTwoState().withRoot ("rightNoiseSeed", "12.5").block(), ignored() },
    };
}

// Joins the groups in a fixed order, so names that are unique within a group must also be unique
// overall.
std::vector<BlockCase> allCases()
{
    std::vector<BlockCase> cases;

    for (auto group : { wrapperCases(), documentCases(), schemaVersionCases(), valueCases(), structureCases(),
                        seedCases(), migrationCases() })
        cases.insert (cases.end(), group.begin(), group.end());

    return cases;
}

class StateBlockTest : public ::testing::TestWithParam<BlockCase>
{
};

TEST_P (StateBlockTest, IsTakenWholeOrIgnored)
{
    CobaltineAudioProcessor processor;
    // The instance's own seeds are captured before the restore, so that cases expecting
    // std::nullopt can be checked against them.
    const auto ownSeeds = seedsOf (processor);
    const auto before = save (processor);
    const auto& expected = GetParam().outcome;

    restore (processor, GetParam().block);

    if (! expected.accepted)
    {
        // The text is compared first for a readable difference, then the whole saved block for
        // byte-for-byte equality, including the wrapper.
        const auto after = save (processor);
        EXPECT_EQ (textOf (after), textOf (before));
        EXPECT_TRUE (after == before) << "the next save differs from the one before";
        return;
    }

    // An accepted block must set every parameter, so every slot is compared, not only the ones the
    // case changed.
    const auto values = parameterValues (processor);

    for (size_t i = 0; i < hostOrder.size(); ++i)
        EXPECT_NEAR (values[i], expected.values[i], 1e-4) << hostOrder[i];

    const auto seeds = seedsOf (processor);
    EXPECT_EQ (seeds.first, expected.leftSeed.value_or (ownSeeds.first));
    EXPECT_EQ (seeds.second, expected.rightSeed.value_or (ownSeeds.second));

    // Only cases built with writtenBackAs or with a saved value pin the next save's exact text.
    if (expected.savedText)
    {
        EXPECT_EQ (textOf (save (processor)), *expected.savedText);
    }
}

// The name generator gives each case its BlockCase name instead of a running index.
INSTANTIATE_TEST_SUITE_P (Blocks, StateBlockTest, ::testing::ValuesIn (allCases()),
                          [] (const ::testing::TestParamInfo<BlockCase>& caseInfo) { return caseInfo.param.name; });

// The host may hand over nothing at all, or a size that makes no sense.
TEST (StateBlockArguments, NullDataAndNegativeSizesAreIgnored)
{
    CobaltineAudioProcessor processor;
    const auto before = save (processor);
    const auto valid = currentState().block();

    // Null data with size 0, and valid data with negative sizes down to INT_MIN, must each leave
    // the next save identical to the one before.
    processor.setStateInformation (nullptr, 0);
    EXPECT_TRUE (save (processor) == before);

    for (auto size : { -1, -9, INT_MIN })
    {
        processor.setStateInformation (valid.getData(), size);
        EXPECT_TRUE (save (processor) == before) << "size " << size;
    }
}

// A refused block after an accepted one keeps the accepted state, not the defaults.
TEST (StateBlockArguments, IgnoredBlockKeepsAnEarlierRestoredState)
{
    CobaltineAudioProcessor processor;
    // The extra root property makes this restored state differ from the defaults.
    restore (processor, currentState().withRoot ("comment", "kept").block());
    const auto restored = save (processor);

    // A gain of 100.01 is above the upper end, so this block is refused as a whole.
    restore (processor, currentState().withValue ("gain", "100.01").block());

    EXPECT_TRUE (save (processor) == restored);
    // Gain keeps 55.5 from the earlier restore, not a default.
    EXPECT_NEAR (parameterValue (processor, "gain"), 55.5, 1e-6);
}
} // namespace
