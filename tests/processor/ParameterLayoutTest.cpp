/*
 * Checks the processor as a host sees it. There are eight parameters in a fixed order, and their
 * ids match tavro::control_profile::parameterIds. Names, ranges, choices and defaults must match
 * the tables below. The state tree carries its type, a schema version and per-instance noise
 * seeds, which are already copied into the engine at construction. Other tests cover the two
 * stereo buses, allocations that balance when an unprepared instance is destroyed, and fixed
 * answers for name, MIDI, tail, precision, editor and programs.
 */
#include "ProcessorTestSupport.h"

#include "AllocationCounter.h"
#include "ParameterIds.h"

#include <string>

namespace processor_test
{
namespace
{
// Expected name and plain default of one knob, looked up by id.
struct FloatParameterCase
{
    const char* id;
    const char* name;
    float defaultValue;
};

// Expected choice labels in host order; defaultIndex indexes into choices.
struct ChoiceParameterCase
{
    const char* id;
    const char* name;
    std::vector<std::string> choices;
    int defaultIndex;
};

struct BoolParameterCase
{
    const char* id;
    const char* name;
    bool defaultValue;
};

// All three knobs share the 0 to 100 range checked below; only GAIN starts away from 0.
const std::vector<FloatParameterCase> floatParameters {
    { "peakReduction", "PEAK REDUCTION", 0.0f },
    { "gain", "GAIN", 21.5f },
    { "emphasis", "EMPHASIS", 0.0f },
};

const std::vector<ChoiceParameterCase> choiceParameters {
    { "mode", "MODE", { "COMPRESS", "LIMIT" }, 0 },
    { "stereoMode", "STEREO", { "LINKED", "DUAL MONO" }, 0 },
    { "meterMode", "METER", { "GR", "+4", "+10" }, 0 },
};

const std::vector<BoolParameterCase> boolParameters {
    { "limitingIn", "LIMITING IN", true },
    { "analogNoise", "ANALOG NOISE", false },
};

// Takes the parameter at a host index, in getParameters order, as one with an id so that paramID
// can be compared.
juce::AudioProcessorParameterWithID& parameterAt (CobaltineAudioProcessor& processor, int index)
{
    return *dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]);
}
} // namespace

TEST (ParameterLayout, EightParametersInHostOrderWithPlainIds)
{
    CobaltineAudioProcessor processor;
    const std::vector<std::string> hostOrder { "peakReduction", "gain", "emphasis", "mode",
                                               "stereoMode", "meterMode", "limitingIn", "analogNoise" };

    ASSERT_EQ (processor.getParameters().size(), 8);
    // No bypass parameter is exposed, so host bypass arrives as processBlockBypassed calls.
    EXPECT_EQ (processor.getBypassParameter(), nullptr);

    for (int index = 0; index < 8; ++index)
    {
        auto& parameter = parameterAt (processor, index);
        EXPECT_EQ (parameter.getParameterIndex(), index);
        EXPECT_EQ (parameter.paramID.toStdString(), hostOrder[static_cast<size_t> (index)]);
        // The shared profile's id list must agree with the host order index by index, not only as
        // a set.
        EXPECT_EQ (std::string (tavro::control_profile::parameterIds[static_cast<size_t> (index)]), hostOrder[static_cast<size_t> (index)]);
        EXPECT_EQ (parameter.getVersionHint(), 0) << parameter.paramID;
        EXPECT_TRUE (parameter.isAutomatable()) << parameter.paramID;
        EXPECT_FALSE (parameter.isMetaParameter()) << parameter.paramID;
        // Labels are empty, so any unit text comes from the value text.
        EXPECT_TRUE (parameter.getLabel().isEmpty()) << parameter.paramID;
    }
}

TEST (ParameterLayout, KnobsSharePercentRangeInHundredthSteps)
{
    CobaltineAudioProcessor processor;

    for (const auto& expected : floatParameters)
    {
        SCOPED_TRACE (expected.id);
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (processor.parameterState.getParameter (expected.id));
        ASSERT_NE (parameter, nullptr);

        // Asking for up to 64 characters returns the full name without truncation.
        EXPECT_EQ (parameter->getName (64), expected.name);
        EXPECT_EQ (parameter->range.start, 0.0f);
        EXPECT_EQ (parameter->range.end, 100.0f);
        EXPECT_EQ (parameter->range.interval, 0.01f);
        EXPECT_EQ (parameter->range.skew, 1.0f);
        EXPECT_FALSE (parameter->range.symmetricSkew);
        EXPECT_EQ (parameter->get(), expected.defaultValue);
        const auto& asParameter = static_cast<const juce::AudioProcessorParameter&> (*parameter);
        // The default survives the round trip through its normalised form exactly.
        EXPECT_EQ (parameter->convertFrom0to1 (asParameter.getDefaultValue()), expected.defaultValue);

        parameter->setValueNotifyingHost (parameter->convertTo0to1 (37.2549f));
        // A hundredth step snaps 37.2549 to 37.25; the tolerance only absorbs float rounding in
        // the normalised conversion.
        EXPECT_NEAR (parameter->get(), 37.25f, 1e-4f);
        // The raw value that the audio side reads matches the parameter after the host-notifying
        // set.
        EXPECT_EQ (*processor.parameterState.getRawParameterValue (expected.id), parameter->get());
    }
}

TEST (ParameterLayout, SelectorsOfferTheirChoicesInOrder)
{
    CobaltineAudioProcessor processor;

    for (const auto& expected : choiceParameters)
    {
        SCOPED_TRACE (expected.id);
        auto* parameter = dynamic_cast<juce::AudioParameterChoice*> (processor.parameterState.getParameter (expected.id));
        ASSERT_NE (parameter, nullptr);

        EXPECT_EQ (parameter->getName (64), expected.name);
        // Asserted, so the loop below never indexes past either list.
        ASSERT_EQ (parameter->choices.size(), static_cast<int> (expected.choices.size()));
        for (int i = 0; i < parameter->choices.size(); ++i)
            EXPECT_EQ (parameter->choices[i].toStdString(), expected.choices[static_cast<size_t> (i)]);
        EXPECT_EQ (parameter->getIndex(), expected.defaultIndex);
        // The text shown for the current value is the default choice's own label.
        EXPECT_EQ (parameter->getCurrentValueAsText(), juce::String (expected.choices[static_cast<size_t> (expected.defaultIndex)]));
    }
}

TEST (ParameterLayout, SwitchesStartAtTheirDefaults)
{
    CobaltineAudioProcessor processor;

    for (const auto& expected : boolParameters)
    {
        SCOPED_TRACE (expected.id);
        auto* parameter = dynamic_cast<juce::AudioParameterBool*> (processor.parameterState.getParameter (expected.id));
        ASSERT_NE (parameter, nullptr);

        EXPECT_EQ (parameter->getName (64), expected.name);
        EXPECT_EQ (parameter->get(), expected.defaultValue);
        // A switch's normalised default is exactly 1 or 0.
        EXPECT_EQ (static_cast<const juce::AudioProcessorParameter&> (*parameter).getDefaultValue(), expected.defaultValue ? 1.0f : 0.0f);
    }
}

TEST (ProcessorConstruction, TreeCarriesSchemaVersionAndTheInstanceSeeds)
{
    CobaltineAudioProcessor processor;
    const auto& tree = processor.parameterState.state;

    EXPECT_EQ (tree.getType().toString(), "CobaltineState");
    // Asserted first because the next lines read properties by position; schemaVersion must come
    // first and the two seeds after it.
    ASSERT_GE (tree.getNumProperties(), 3);
    EXPECT_EQ (tree.getPropertyName (0).toString(), "schemaVersion");
    EXPECT_EQ (tree.getPropertyName (1).toString(), "leftNoiseSeed");
    EXPECT_EQ (tree.getPropertyName (2).toString(), "rightNoiseSeed");
    EXPECT_EQ (static_cast<int> (tree["schemaVersion"]), 3);

    const auto left = treeSeed (processor, "leftNoiseSeed");
    const auto right = treeSeed (processor, "rightNoiseSeed");
    EXPECT_GE (left, 1);
    EXPECT_GE (right, 1);
    // Each seed is at least 1, and the two channels never share one.
    EXPECT_NE (left, right);

    // The engine is seeded before any preparation.
    EXPECT_EQ (processor.engine.left.noiseSeed, static_cast<std::uint32_t> (left));
    EXPECT_EQ (processor.engine.right.noiseSeed, static_cast<std::uint32_t> (right));
    EXPECT_EQ (processor.engine.left.noiseState, static_cast<std::uint32_t> (left));
    // Both the stored seed and the running state equal the tree's seed, so the noise sequence
    // starts from it without any preparation.
    EXPECT_EQ (processor.engine.right.noiseState, static_cast<std::uint32_t> (right));
}

TEST (ProcessorConstruction, InstancesSideBySideGetDifferentSeeds)
{
    CobaltineAudioProcessor first;
    CobaltineAudioProcessor second;

    // Two instances built back to back still get different seeds on each side.
    EXPECT_NE (treeSeed (first, "leftNoiseSeed"), treeSeed (second, "leftNoiseSeed"));
    EXPECT_NE (treeSeed (first, "rightNoiseSeed"), treeSeed (second, "rightNoiseSeed"));
}

TEST (ProcessorConstruction, StereoBusesNamedInputAndOutput)
{
    CobaltineAudioProcessor processor;

    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    // Both buses default to stereo and are enabled without the host asking.
    EXPECT_EQ (processor.getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabledByDefault());
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabledByDefault());
}

// Destroying an instance that never saw prepareToPlay gives back every allocation its
// construction made. One instance comes and goes first, so that what the process builds once on
// first use (the photocell tables, JUCE's string pool and timer thread) is not counted.
TEST (ProcessorConstruction, NeverPreparedInstanceIsDestroyedCleanly)
{
    std::make_unique<CobaltineAudioProcessor>().reset();

    // Counting starts here, after the warm-up instance above has been destroyed.
    allocation_counter::ScopedCount count;
    std::make_unique<CobaltineAudioProcessor>().reset();

    // At least one allocation must have been counted, so the equality below cannot pass on an
    // empty count.
    EXPECT_GT (count.allocations(), 0u);
    EXPECT_EQ (count.releases(), count.allocations());
}

TEST (FixedAnswers, NameMidiTailPrecisionEditor)
{
    CobaltineAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Cobaltine");
    // A tail of 0 s means nothing is reported as ringing on after the input stops.
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.supportsDoublePrecisionProcessing());
    EXPECT_TRUE (processor.hasEditor());
}

TEST (FixedAnswers, OneProgramNamedDefaultThatNothingChanges)
{
    CobaltineAudioProcessor processor;

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.getProgramName (1), "");
    // Names of programs out of range come back empty instead of failing.
    EXPECT_EQ (processor.getProgramName (-1), "");

    for (const auto index : { -1, 0, 1, 7 })
    {
        processor.setCurrentProgram (index);
        // Any index, valid or not, leaves program 0 current, and renaming never changes its name.
        EXPECT_EQ (processor.getCurrentProgram(), 0);
        processor.changeProgramName (index, "Renamed");
        EXPECT_EQ (processor.getProgramName (0), "Default");
    }
}
} // namespace processor_test
