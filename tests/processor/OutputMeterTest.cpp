/*
 * Checks the output meter, read from outputLevelDb, with LIMITING IN off so that what leaves is
 * only the input delayed by the latency. Helpers build such a processor and feed it a 997 Hz
 * stereo sine or silence in host blocks. The tests cover steady readings at several rates, the
 * rise over one 0.3 s time constant, the exact -120 dB floor, how reset and a new prepareToPlay
 * treat the reading, and a mono bus reading the same as stereo.
 */
#include "ProcessorTestSupport.h"

namespace processor_test
{
namespace
{
// With LIMITING IN off the plug-in passes the input, late by the latency, so the
// meter sees the input itself.
std::unique_ptr<CobaltineAudioProcessor> transparentProcessor (double sampleRate, int blockSize)
{
    auto processor = makeProcessor();
    // The switch is set before prepareToPlay, so every block after preparing already runs with the
    // effect out.
    setPlainValue (*processor, "limitingIn", 0.0f);
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

template <typename Sample>
void feedSine (CobaltineAudioProcessor& processor, double sampleRate, double amplitude, double seconds, int blockSize = 512)
{
    auto audio = sineBuffer<Sample> (2, static_cast<int> (seconds * sampleRate), 997.0, amplitude, sampleRate);
    processInBlocks (processor, audio, blockSize);
}

template <typename Sample>
void feedSilence (CobaltineAudioProcessor& processor, double sampleRate, double seconds, int blockSize = 512)
{
    processedSilence<Sample> (processor, 2, static_cast<int> (seconds * sampleRate), blockSize);
}

template <typename Sample>
class OutputMeter : public ::testing::Test
{
};

TYPED_TEST_SUITE (OutputMeter, Precisions);
} // namespace

TYPED_TEST (OutputMeter, SteadySineReadsItsAmplitude)
{
    struct SineCase
    {
        double sampleRate, amplitude, expectedDb;
    };

    const SineCase cases[] {
        { 48000.0, 1.0, 0.0 },
        { 48000.0, 0.5, -6.0206 },
        { 96000.0, 1.0, 0.0 },
        { 192000.0, 0.5, -6.0206 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sampleRate) + " Hz, amplitude " + juce::String (c.amplitude));
        auto processor = transparentProcessor (c.sampleRate, 512);
        feedSine<TypeParam> (*processor, c.sampleRate, c.amplitude, 6.0);
        // Six seconds is twenty 0.3 s time constants, so the mean square has settled; amplitude
        // 0.5 gives 20·log10(0.5) = -6.0206 dB.
        EXPECT_NEAR (processor->outputLevelDb.load(), c.expectedDb, 0.01);
    }
}

TYPED_TEST (OutputMeter, RisesWithAThreeTenthsSecondTimeConstant)
{
    for (const auto sampleRate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (sampleRate);
        auto processor = transparentProcessor (sampleRate, 441);
        juce::AudioBuffer<TypeParam> constant (2, static_cast<int> (0.3 * sampleRate));
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (constant.getWritePointer (channel), TypeParam (1), constant.getNumSamples());
        processInBlocks (*processor, constant, 441);

        // One time constant: the mean square of a steady level 1 reaches 1 - 1/e.
        const auto expectedDb = 10.0 * std::log10 (2.0 * (1.0 - std::exp (-1.0)));
        // The reading is 10·log10(2·mean square), so a sine of amplitude 1 (mean square 0.5) reads
        // 0 dB. Here 2·(1 - 0.368) = 1.264, which reads about +1.02 dB.
        EXPECT_NEAR (processor->outputLevelDb.load(), expectedDb, 0.02);
    }
}

TYPED_TEST (OutputMeter, SilenceSettlesAtExactlyMinus120)
{
    auto processor = transparentProcessor (48000.0, 512);
    feedSine<TypeParam> (*processor, 48000.0, 1.0, 1.0);
    // One second of full-scale sine is over three time constants, so the reading is within 1 dB of
    // 0.
    EXPECT_GT (processor->outputLevelDb.load(), -1.0);

    feedSilence<TypeParam> (*processor, 48000.0, 1.0);
    const auto decaying = processor->outputLevelDb.load();
    EXPECT_LT (decaying, -10.0);
    // After one second of silence the level has fallen but has not yet reached the floor.
    EXPECT_GT (decaying, -120.0);

    feedSilence<TypeParam> (*processor, 48000.0, 10.0);
    // Exact equality: the reading is held at -120 dB, not merely approached, once the level falls
    // below it.
    EXPECT_EQ (processor->outputLevelDb.load(), -120.0);
}

TYPED_TEST (OutputMeter, ResetSilencesTheMeterAtOncePreparedOrNot)
{
    auto processor = transparentProcessor (48000.0, 512);
    feedSine<TypeParam> (*processor, 48000.0, 0.5, 1.0);
    ASSERT_GT (processor->outputLevelDb.load(), -10.0);

    processor->reset();
    EXPECT_EQ (processor->outputLevelDb.load(), -120.0);

    // The mean square starts again from zero.
    feedSine<TypeParam> (*processor, 48000.0, 0.5, 0.01);
    // Ten milliseconds from zero: 1 - e^(-0.01/0.3) ≈ 0.033, times 2·0.25 gives about 0.016, near
    // -18 dB.
    EXPECT_LT (processor->outputLevelDb.load(), -15.0);

    processor->releaseResources();
    processor->reset();
    // Reset silences the meter even on a processor whose resources were released.
    EXPECT_EQ (processor->outputLevelDb.load(), -120.0);
}

TYPED_TEST (OutputMeter, PreparationKeepsTheLevelUntilTheFirstBlock)
{
    auto processor = transparentProcessor (48000.0, 512);
    feedSine<TypeParam> (*processor, 48000.0, 0.5, 1.0);
    const auto level = processor->outputLevelDb.load();

    processor->prepareToPlay (44100.0, 256);
    // Preparing at a new rate and block size leaves the last reading in place.
    EXPECT_EQ (processor->outputLevelDb.load(), level);

    juce::AudioBuffer<TypeParam> empty (2, 0);
    juce::MidiBuffer midi;
    processor->processBlock (empty, midi);
    // A block of no samples is enough to clear the reading to -120 dB.
    EXPECT_EQ (processor->outputLevelDb.load(), -120.0);
}

TEST (OutputMeter, MonoMetersItsOneChannel)
{
    auto processor = makeProcessor (juce::AudioChannelSet::mono());
    setPlainValue (*processor, "limitingIn", 0.0f);
    processor->prepareToPlay (48000.0, 512);
    auto audio = sineBuffer<float> (1, 48000 * 6, 997.0, 0.5, 48000.0);
    processInBlocks (*processor, audio, 512);
    // One channel at amplitude 0.5 reads the same -6.02 dB as stereo, so the channel count does
    // not scale the reading.
    EXPECT_NEAR (processor->outputLevelDb.load(), -6.0206, 0.01);
}
} // namespace processor_test
