/*
 * Inspects the built bundle as a host first meets it. The scanned description comes first. Fresh
 * instances then supply the parameter list with its defaults and display texts, the bus, MIDI and
 * precision capabilities, and the layouts setBusesLayout accepts.
 */
#include "HostHarness.h"

#include <gtest/gtest.h>

namespace host_test
{
namespace
{
struct HostParameterCase
{
    const char* name;
    float defaultValue;       // normalised, as the host sees it
    const char* defaultText;
    float otherValue;
    const char* otherText;
};

// Order matters, because row i is compared with the host's parameter i. Each row also gives a
// second normalised value and the text it must display. The bypass row has no texts, so its text
// checks are skipped.
const HostParameterCase hostParameters[] {
    { "PEAK REDUCTION", 0.0f, "0.00", 0.3725f, "37.25" },
    { "GAIN", 0.215f, "21.50", 1.0f, "100.00" },
    { "EMPHASIS", 0.0f, "0.00", 0.5f, "50.00" },
    { "MODE", 0.0f, "COMPRESS", 1.0f, "LIMIT" },
    { "STEREO", 0.0f, "LINKED", 1.0f, "DUAL MONO" },
    { "METER", 0.0f, "GR", 0.5f, "+4" },
    { "LIMITING IN", 1.0f, "On", 0.0f, "Off" },
    { "ANALOG NOISE", 0.0f, "Off", 1.0f, "On" },
    { "Bypass", 0.0f, nullptr, 1.0f, nullptr },
};
} // namespace

TEST (PluginBundle, IsFoundAndDescribed)
{
    // Uses the same cached scan as every other test in the run.
    const auto& description = bundleDescription();

    EXPECT_EQ (description.name, "Cobaltine");
    EXPECT_EQ (description.descriptiveName, "Cobaltine");
    EXPECT_EQ (description.manufacturerName, "Tavro");
    EXPECT_EQ (description.category, "Fx|Dynamics");
    EXPECT_EQ (description.version, "0.2.0");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_FALSE (description.isInstrument);
}

// With a single program JUCE gives the host no program list and no program-change
// parameter: the eight parameters and JUCE's bypass are all there is.
TEST (PluginBundle, HostSeesEightParametersThenTheBypass)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    const auto& parameters = instance->getParameters();
    ASSERT_EQ (parameters.size(), 9);

    for (int index = 0; index < parameters.size(); ++index)
    {
        const auto& expected = hostParameters[index];
        auto* parameter = parameters[index];
        SCOPED_TRACE (expected.name);

        EXPECT_EQ (parameter->getName (128), expected.name);
        EXPECT_NEAR (parameter->getDefaultValue(), expected.defaultValue, 1e-6f);
        // The current value must also equal the default on a new instance.
        EXPECT_NEAR (parameter->getValue(), expected.defaultValue, 1e-6f);
        EXPECT_TRUE (parameter->isAutomatable());

        if (expected.defaultText != nullptr)
        {
            EXPECT_EQ (parameter->getText (expected.defaultValue, 128), expected.defaultText);
            EXPECT_EQ (parameter->getText (expected.otherValue, 128), expected.otherText);
        }
    }

    // The ninth entry, index 8, must be the one the instance reports as its bypass.
    EXPECT_EQ (instance->getBypassParameter(), parameters[8]);
    // A third METER point besides the table's two: the full normalised value shows +10.
    EXPECT_EQ (parameterNamed (*instance, "METER")->getText (1.0f, 128), "+10");
}

TEST (PluginBundle, StereoBusesNoMidiBothPrecisions)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_EQ (instance->getBusCount (true), 1);
    EXPECT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 2);
    EXPECT_TRUE (instance->supportsDoublePrecisionProcessing());
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (instance->hasEditor());
}

TEST (PluginBundle, AcceptsMonoAndStereoOnly)
{
    using Set = juce::AudioChannelSet;
    // Only matching mono or stereo pairs are accepted; mixed widths and the three-channel set are
    // refused.
    const audio_test::LayoutCase cases[] {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::createLCR(), Set::createLCR(), false },
    };

    for (const auto& c : cases)
    {
        // A new instance per case, so each layout is tried from the instance's initial layout
        // rather than from the previous case's result.
        auto instance = createInstance();
        ASSERT_NE (instance, nullptr);
        EXPECT_EQ (instance->setBusesLayout (busesLayout (c.input, c.output)), c.accepted)
            << c.input.getDescription() << " -> " << c.output.getDescription();
    }
}
} // namespace host_test
