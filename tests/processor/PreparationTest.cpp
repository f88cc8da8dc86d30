/*
 * Checks what preparing a processor produces: the engine rate, the noise calibration gain and the
 * reported latency at each host rate, and that they match for mono and for stereo. It also checks
 * that latency-change notices go out only when the latency really changes, that the engine starts
 * at the current parameter settings without gliding, that releasing resources keeps latency and
 * the output meter, and which bus layouts are accepted. Each test builds its own processor with
 * the helpers in ProcessorTestSupport.h, so no state carries over between tests.
 */
#include "ProcessorTestSupport.h"

#include <limits>

namespace processor_test
{
namespace
{
// One host rate and what preparing at it must produce. In the table, rates below 88200 Hz get four
// times oversampling, rates from 88200 up to below 176400 get twice, and rates of 176400 and up
// get none. For example, 88199 gives 352796 and 176399 gives 352798. The noise gain is the square
// root of that factor (2, about 1.414, 1), and the latency goes 6, 4, 0 in the same order.
struct RateCase
{
    double hostRate;
    double engineRate;
    double noiseCalibrationGain;
    int latencySamples;
};

// Lets gtest print a case by its host rate alone, so failure output names the rate that failed.
void PrintTo (const RateCase& c, std::ostream* os) { *os << c.hostRate << " Hz"; }

constexpr auto notANumber = std::numeric_limits<double>::quiet_NaN();

// Latencies are those of the two half-band stages at maximum quality, in whole host samples.
const RateCase rateCases[] {
    { 44100.0, 176400.0, 2.0, 6 },
    { 48000.0, 192000.0, 2.0, 6 },
    { 88199.0, 352796.0, 2.0, 6 },
    { 88200.0, 176400.0, 1.4142135623730951, 4 },
    { 96000.0, 192000.0, 1.4142135623730951, 4 },
    { 176399.0, 352798.0, 1.4142135623730951, 4 },
    { 176400.0, 176400.0, 1.0, 0 },
    { 192000.0, 192000.0, 1.0, 0 },
    { 384000.0, 384000.0, 1.0, 0 },
    { notANumber, 176400.0, 2.0, 6 }, // the engine falls back to its own rate; four times oversampling
};

class PreparationByRate : public ::testing::TestWithParam<RateCase>
{
};

// Counts only audioProcessorChanged notices whose details mark a latency change. Parameter-change
// callbacks are deliberately left empty.
struct LatencyListener final : juce::AudioProcessorListener
{
    int latencyChanges = 0;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++latencyChanges;
    }
};
} // namespace

TEST_P (PreparationByRate, ChoosesFactorEngineRateNoiseGainAndLatency)
{
    const auto& expected = GetParam();

    // Both supported layouts must give identical results. SCOPED_TRACE adds the layout's name to
    // any failure inside the loop.
    for (const auto& channels : { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() })
    {
        SCOPED_TRACE (channels.getDescription());
        auto processor = makePrepared (expected.hostRate, 512, channels);

        // These are exact comparisons on doubles, so the engine must set these values exactly, not
        // only to within a tolerance.
        EXPECT_EQ (processor->engine.sampleRate, expected.engineRate);
        EXPECT_EQ (processor->engine.noiseCalibrationGain, expected.noiseCalibrationGain);
        EXPECT_EQ (processor->getLatencySamples(), expected.latencySamples);
    }
}

INSTANTIATE_TEST_SUITE_P (HostRates, PreparationByRate, ::testing::ValuesIn (rateCases));

TEST (Preparation, SecondPreparationAtTheSameRateAnnouncesNoLatencyChange)
{
    auto processor = makeProcessor();
    LatencyListener listener;
    processor->addListener (&listener);

    // The first prepare sets a latency, so the listener must see exactly one notice.
    processor->prepareToPlay (48000.0, 256);
    EXPECT_EQ (listener.latencyChanges, 1);
    const auto latency = processor->getLatencySamples();

    // Only the block size differs, so the latency and the notice count must both stay as they
    // were.
    processor->prepareToPlay (48000.0, 1024);
    EXPECT_EQ (processor->getLatencySamples(), latency);
    EXPECT_EQ (listener.latencyChanges, 1);

    // A rate of 192000 needs no oversampling, so the latency drops to 0 and exactly one more
    // notice must follow.
    processor->prepareToPlay (192000.0, 1024);
    EXPECT_EQ (processor->getLatencySamples(), 0);
    EXPECT_EQ (listener.latencyChanges, 2);

    processor->removeListener (&listener);
}

// With LIMITING IN off the engine's wet path runs all the same, and the processor's
// own crossfade starts out, so the first block is already the delayed input.
TEST (Preparation, EngineStartsAtTheCurrentSettingsWithoutGlide)
{
    auto processor = makeProcessor();
    setPlainValue (*processor, "gain", 80.0f);
    setPlainValue (*processor, "analogNoise", 1.0f);
    setPlainValue (*processor, "limitingIn", 0.0f);
    processor->prepareToPlay (48000.0, 512);

    const auto& engine = processor->engine;
    EXPECT_EQ (engine.parameters.gain, 80.0f);
    EXPECT_TRUE (engine.parameters.analogNoise);
    EXPECT_TRUE (engine.parameters.limitingIn);
    // Current gain equal to target means the engine does not glide from some earlier value. The
    // noise and bypass controls must likewise already sit at 1.0.
    EXPECT_EQ (engine.gainCurrent, engine.gainTarget);
    EXPECT_EQ (engine.noiseControl, 1.0);
    EXPECT_EQ (engine.bypassControl, 1.0);

    const auto input = sineBuffer<double> (2, 512, 440.0, 0.5, 48000.0);
    juce::AudioBuffer<double> output;
    output.makeCopyOf (input);
    processInBlocks (*processor, output, 512);
    // The output must equal the input shifted by the reported latency, including the very first
    // block.
    expectDelayedCopy (input, output, processor->getLatencySamples());
}

TEST (Preparation, ReleaseKeepsLatencyAndLevel)
{
    auto processor = makePrepared (44100.0, 512);
    auto audio = sineBuffer<float> (2, 4096, 440.0, 0.5, 44100.0);
    processInBlocks (*processor, audio, 512);
    const auto level = processor->outputLevelDb.load();
    const auto latency = processor->getLatencySamples();

    // Releasing resources must leave both the reported latency and the last meter reading
    // untouched.
    processor->releaseResources();

    EXPECT_EQ (processor->getLatencySamples(), latency);
    EXPECT_EQ (processor->outputLevelDb.load(), level);
}

TEST (BusLayouts, OnlyMonoToMonoAndStereoToStereo)
{
    using Set = juce::AudioChannelSet;
    const audio_test::LayoutCase cases[] {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::disabled(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::createLCR(), Set::createLCR(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::discreteChannels (2), Set::discreteChannels (2), false },
    };

    // No layout is set on this processor; it is used only to ask isBusesLayoutSupported.
    CobaltineAudioProcessor processor;

    for (const auto& c : cases)
    {
        // The two-channel discrete set is expected to be refused even though it has as many
        // channels as stereo.
        EXPECT_EQ (processor.isBusesLayoutSupported (busesLayout (c.input, c.output)), c.accepted)
            << c.input.getDescription() << " -> " << c.output.getDescription();
    }

    EXPECT_FALSE (processor.isBusesLayoutSupported ({})); // no buses at all
}
} // namespace processor_test
