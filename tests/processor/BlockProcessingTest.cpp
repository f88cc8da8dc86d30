/*
 * Tests the block processing of CobaltineAudioProcessor. It checks that raw parameter values reach
 * the engine by their rounding and NaN rules, and that output matches a hand-built
 * oversampler-plus-engine path sample for sample however the host cuts its blocks. It also checks
 * that input is sanitised, that bad rates and block sizes yield finite output, and that noise
 * seeds are handed over. Each test builds its own processor, and tests that process twice call
 * prepareToPlay again in between so both runs start from the same state. Most tests run for float
 * and double through Precisions.
 */
#include "ProcessorTestSupport.h"

#include <functional>
#include <limits>

namespace processor_test
{
namespace
{
// NaN raw values exercise each parameter rule's fallback.
constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();

// Stages of 2x oversampling by host rate: 44100 or 48000 give 2 stages (4x), 88200 up to 176399
// give 1 stage (2x), and 176400 and above give none.
size_t stagesFor (double hostRate)
{
    return hostRate >= 176400.0 ? 0 : hostRate >= 88200.0 ? 1 : 2;
}

// The processing path put together by hand from the oversampler and the engine,
// one frame per engine call: what the processor must reproduce bit for bit. The
// blocks are cut by the sizes given, in turn, as the host cut them: the
// oversampler flushes its tiny filter states at the end of every block.
template <typename Sample>
juce::AudioBuffer<Sample> reference (const juce::AudioBuffer<Sample>& input, double hostRate, const std::vector<int>& blockSizes,
                                     const tavro::dsp::CobaltineParameters& controls, const CobaltineAudioProcessor& seedsFrom)
{
    const auto numChannels = static_cast<size_t> (input.getNumChannels());
    // Positional arguments are channel count, stages, half-band polyphase IIR filters, maximum
    // quality and integer latency, for an oversampler built like the processor's.
    juce::dsp::Oversampling<Sample> oversampler (numChannels, stagesFor (hostRate),
                                                 juce::dsp::Oversampling<Sample>::filterHalfBandPolyphaseIIR, true, true);
    // Prepared for the largest cut, so every block in the cycle fits.
    oversampler.initProcessing (static_cast<size_t> (*std::max_element (blockSizes.begin(), blockSizes.end())));
    const auto factor = oversampler.getOversamplingFactor();

    tavro::dsp::RealtimeCobaltine engine;
    engine.setParameters (controls);
    engine.setNoiseSeeds (static_cast<std::uint32_t> (treeSeed (seedsFrom, "leftNoiseSeed")),
                          static_cast<std::uint32_t> (treeSeed (seedsFrom, "rightNoiseSeed")));
    // Noise is scaled by the square root of the oversampling factor, e.g. a gain of 2 at 4x.
    engine.setNoiseCalibrationGain (std::sqrt (static_cast<double> (factor)));
    // The engine runs at the oversampled rate, e.g. 44100 * 4 = 176400 Hz.
    engine.prepare (hostRate * static_cast<double> (factor));

    auto output = copyOf (input);
    juce::dsp::AudioBlock<Sample> whole (output);

    auto start = 0;
    for (std::size_t n = 0; start < output.getNumSamples(); ++n)
    {
        // Sizes cycle with n, and the last block is shortened to whatever samples remain.
        const auto blockSize = std::min (blockSizes[n % blockSizes.size()], output.getNumSamples() - start);
        // Reapplied before every block, as the processor takes a fresh parameter snapshot per
        // block.
        engine.setParameters (controls);
        auto block = whole.getSubBlock (static_cast<size_t> (start), static_cast<size_t> (blockSize));
        start += blockSize;
        auto up = oversampler.processSamplesUp (block);

        for (size_t k = 0; k < up.getNumSamples(); ++k)
        {
            // Two or more channels go through the stereo call on channels 0 and 1; one channel
            // goes through the mono call.
            if (numChannels >= 2)
            {
                const auto [l, r] = engine.processStereoSample (static_cast<double> (up.getSample (0, static_cast<int> (k))),
                                                                static_cast<double> (up.getSample (1, static_cast<int> (k))));
                up.setSample (0, static_cast<int> (k), static_cast<Sample> (l));
                up.setSample (1, static_cast<int> (k), static_cast<Sample> (r));
            }
            else
            {
                const auto y = engine.processSample (static_cast<double> (up.getSample (0, static_cast<int> (k))));
                up.setSample (0, static_cast<int> (k), static_cast<Sample> (y));
            }
        }

        // Writes back into block, which is a view of output, so output fills in place.
        oversampler.processSamplesDown (block);
    }

    return output;
}

template <typename Sample>
juce::AudioBuffer<Sample> reference (const juce::AudioBuffer<Sample>& input, double hostRate, int blockSize,
                                     const tavro::dsp::CobaltineParameters& controls, const CobaltineAudioProcessor& seedsFrom)
{
    // One block size, repeated for the whole input.
    return reference (input, hostRate, std::vector<int> { blockSize }, controls, seedsFrom);
}

// Every feature switched on with mid-range amounts, so that most of the engine's paths do work.
tavro::dsp::CobaltineParameters busySettings()
{
    tavro::dsp::CobaltineParameters controls;
    controls.peakReduction = 75.0f;
    controls.gain = 40.0f;
    controls.emphasis = 30.0f;
    controls.mode = 1;
    controls.stereoMode = 1;
    controls.limitingIn = true;
    controls.analogNoise = true;
    return controls;
}

// Sets the controls as plain values through the parameter tree, the way a host would, so the
// processor must map them back to the same record.
void applySettings (CobaltineAudioProcessor& processor, const tavro::dsp::CobaltineParameters& controls)
{
    setPlainValue (processor, "peakReduction", controls.peakReduction);
    setPlainValue (processor, "gain", controls.gain);
    setPlainValue (processor, "emphasis", controls.emphasis);
    setPlainValue (processor, "mode", static_cast<float> (controls.mode));
    setPlainValue (processor, "stereoMode", static_cast<float> (controls.stereoMode));
    setPlainValue (processor, "limitingIn", controls.limitingIn ? 1.0f : 0.0f);
    setPlainValue (processor, "analogNoise", controls.analogNoise ? 1.0f : 0.0f);
}

template <typename Sample>
class BlockProcessing : public ::testing::Test
{
};

TYPED_TEST_SUITE (BlockProcessing, Precisions);
} // namespace

//==============================================================================
TEST (ParameterSnapshot, RawValuesReachTheEngineByTheirRules)
{
    using Record = tavro::dsp::CobaltineParameters;
    // One raw value, a predicate on the engine record it must produce, and the readable result for
    // failure messages.
    struct SnapshotCase
    {
        const char* id;
        float raw;
        std::function<bool (const Record&)> holds;
        const char* expectation;
    };

    // 0.5 is the switching point for choices and toggles: 0.49999997f is the float just below it
    // and rounds down. NaN falls to the first choice or off, except for limitingIn, which the
    // engine always sees as on.
    const SnapshotCase cases[] {
        { "mode", 0.5f, [] (const Record& r) { return r.mode == 1; }, "LIMIT" },
        { "mode", 0.49999997f, [] (const Record& r) { return r.mode == 0; }, "COMPRESS" },
        { "mode", notANumber, [] (const Record& r) { return r.mode == 0; }, "COMPRESS" },
        { "stereoMode", 0.5f, [] (const Record& r) { return r.stereoMode == 1; }, "DUAL MONO" },
        { "stereoMode", 0.49999997f, [] (const Record& r) { return r.stereoMode == 0; }, "LINKED" },
        // The processor switches the effect itself; the engine's wet path always runs.
        { "limitingIn", notANumber, [] (const Record& r) { return r.limitingIn; }, "the engine's effect in" },
        { "limitingIn", 0.0f, [] (const Record& r) { return r.limitingIn; }, "the engine's effect in" },
        { "analogNoise", 0.5f, [] (const Record& r) { return r.analogNoise; }, "on" },
        { "analogNoise", notANumber, [] (const Record& r) { return ! r.analogNoise; }, "off" },
        { "peakReduction", 37.25f, [] (const Record& r) { return juce::exactlyEqual (r.peakReduction, 37.25f); }, "37.25" },
        { "gain", 63.5f, [] (const Record& r) { return juce::exactlyEqual (r.gain, 63.5f); }, "63.5" },
        { "emphasis", 12.75f, [] (const Record& r) { return juce::exactlyEqual (r.emphasis, 12.75f); }, "12.75" },
    };

    // Unprepared processors get a zero-sample block; both cases must still take the snapshot.
    for (const auto prepared : { false, true })
    {
        for (const auto& c : cases)
        {
            auto processor = prepared ? makePrepared (48000.0, 64) : makeProcessor();
            setRawValue (*processor, c.id, c.raw);
            juce::AudioBuffer<float> block (2, prepared ? 64 : 0);
            block.clear();
            juce::MidiBuffer midi;
            processor->processBlock (block, midi);

            // One block is enough for the raw value to reach engine.parameters.
            EXPECT_TRUE (c.holds (processor->engine.parameters))
                << c.id << " raw " << c.raw << " should give " << c.expectation << (prepared ? " (prepared)" : " (unprepared)");
        }
    }
}

// With the effect out the output is exactly the input, late by the latency.
TEST (ParameterSnapshot, LimitingInSwitchesTheEffectByTheSameRule)
{
    struct SwitchCase
    {
        float raw;
        bool effectIn;
    };

    // The same 0.5 threshold as the engine record's toggles, with NaN meaning out.
    const SwitchCase cases[] { { notANumber, false }, { 0.49999997f, false }, { 0.5f, true }, { 1.0f, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.raw);
        auto processor = makeProcessor();
        setPlainValue (*processor, "peakReduction", 60.0f);
        setRawValue (*processor, "limitingIn", c.raw);
        processor->prepareToPlay (48000.0, 512);

        const auto input = squareBuffer<float> (2, 512, 1000.0, 48000.0);
        auto output = copyOf (input);
        processInBlocks (*processor, output, 512);

        // With the effect out the output is the input delayed by the latency, so only samples from
        // the latency onward are compared.
        const auto latency = processor->getLatencySamples();
        auto differs = false;
        for (int i = latency; i < 512; ++i)
            differs = differs || ! juce::exactlyEqual (output.getSample (0, i), input.getSample (0, i - latency));

        // With 60 reduction on a square wave the effect must change at least one sample; out, it
        // must change none.
        EXPECT_EQ (differs, c.effectIn);
    }
}

TEST (ParameterSnapshot, HostChangesShowAtTheNextBlock)
{
    auto processor = makePrepared (44100.0, 32);
    juce::AudioBuffer<double> block (2, 32);
    block.clear();
    juce::MidiBuffer midi;

    setPlainValue (*processor, "peakReduction", 55.5f);
    setPlainValue (*processor, "stereoMode", 1.0f);
    setPlainValue (*processor, "meterMode", 2.0f); // the engine knows no meter
    // The engine still holds its defaults until a block has run.
    EXPECT_EQ (processor->engine.parameters.peakReduction, 0.0f);

    processor->processBlock (block, midi);
    EXPECT_EQ (processor->engine.parameters.peakReduction, 55.5f);
    EXPECT_EQ (processor->engine.parameters.stereoMode, 1);
}

//==============================================================================
TYPED_TEST (BlockProcessing, UnpreparedBlocksPassUntouchedAndLeaveTheMeter)
{
    using Sample = TypeParam;

    // Both unprepared states: never prepared, and released after processing.
    for (const auto released : { false, true })
    {
        SCOPED_TRACE (released ? "after release" : "before prepare");
        auto processor = makeProcessor();

        if (released)
        {
            processor->prepareToPlay (48000.0, 256);
            auto warmUp = sineBuffer<Sample> (2, 2048, 1000.0, 0.5, 48000.0);
            processInBlocks (*processor, warmUp, 256);
            processor->releaseResources();
        }

        const auto levelBefore = processor->outputLevelDb.load();
        setPlainValue (*processor, "peakReduction", 42.0f);

        auto audio = sineBuffer<Sample> (2, 300, 1000.0, 0.5, 48000.0);
        // The unprepared path must not sanitise, so the NaN and the out-of-range 1000 must pass
        // through unchanged.
        audio.setSample (0, 10, std::numeric_limits<Sample>::quiet_NaN());
        audio.setSample (1, 20, Sample (1000));
        const auto original = copyOf (audio);

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 3);
        processor->processBlock (audio, midi);

        // MIDI is cleared even when no audio is processed.
        EXPECT_TRUE (midi.isEmpty());
        EXPECT_EQ (processor->engine.parameters.peakReduction, 42.0f);
        EXPECT_EQ (processor->outputLevelDb.load(), levelBefore);
        // NaN never compares equal, so it is checked with isnan and then zeroed in both buffers
        // before the exact comparison.
        EXPECT_TRUE (std::isnan (audio.getSample (0, 10)));
        audio.setSample (0, 10, 0);
        auto expected = copyOf (original);
        expected.setSample (0, 10, 0);
        expectSameSamples (expected, audio);
    }

    // A fresh processor's meter starts at -120 dB.
    EXPECT_EQ (makeProcessor()->outputLevelDb.load(), -120.0);
}

TYPED_TEST (BlockProcessing, MatchesTheOversampledEngineFrameByFrame)
{
    using Sample = TypeParam;
    const auto controls = busySettings();

    for (const auto hostRate : { 44100.0, 96000.0, 192000.0 })
    {
        for (const auto& channels : { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() })
        {
            SCOPED_TRACE (juce::String (hostRate) + " Hz " + channels.getDescription());
            auto processor = makeProcessor (channels);
            applySettings (*processor, controls);
            processor->prepareToPlay (hostRate, 256);

            const auto input = sineBuffer<Sample> (channels.size(), 2000, 700.0, 0.8, hostRate, 0.13);
            auto output = copyOf (input);
            processInBlocks (*processor, output, 256);

            // The processor is passed so the reference uses the same instance noise seeds.
            expectSameSamples (reference (input, hostRate, 256, controls, *processor), output);
        }
    }
}

// Hosts split their blocks at automation points, and some run with buffers of a few samples: a
// stream cut into blocks of one sample and a few gives the samples of the frame-by-frame reference.
TYPED_TEST (BlockProcessing, TinyBlocksMatchTheOversampledEngineFrameByFrame)
{
    using Sample = TypeParam;
    // The sizes sum to 102 and repeat over the 700 samples, mixing single-sample blocks with
    // larger ones.
    const std::vector<int> blockSizes { 1, 1, 2, 3, 8, 1, 5, 64, 1, 16 };

    for (const auto stereoMode : { 0, 1 })
    {
        auto controls = busySettings();
        controls.stereoMode = stereoMode;

        for (const auto hostRate : { 44100.0, 96000.0, 192000.0 })
        {
            for (const auto& channels : { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() })
            {
                SCOPED_TRACE (juce::String (hostRate) + " Hz " + channels.getDescription() + " stereo mode " + juce::String (stereoMode));
                auto processor = makeProcessor (channels);
                applySettings (*processor, controls);
                processor->prepareToPlay (hostRate, 256);

                const auto input = sineBuffer<Sample> (channels.size(), 700, 700.0, 0.8, hostRate, 0.13);
                auto output = copyOf (input);
                juce::MidiBuffer midi;

                auto start = 0;
                for (std::size_t n = 0; start < output.getNumSamples(); ++n)
                {
                    const auto size = std::min (blockSizes[n % blockSizes.size()], output.getNumSamples() - start);
                    // Each block is a view into output, so processing writes the stream in place.
                    juce::AudioBuffer<Sample> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, size);
                    processor->processBlock (block, midi);
                    start += size;
                }

                expectSameSamples (reference (input, hostRate, blockSizes, controls, *processor), output);
            }
        }
    }
}

TYPED_TEST (BlockProcessing, InputIsSanitisedBeforeTheOversampler)
{
    using Sample = TypeParam;
    constexpr auto infinity = std::numeric_limits<Sample>::infinity();
    // NaN and the infinities become 0 and finite values are clamped to ±64. For example, 100
    // becomes 64, -65.5 becomes -64, and ±64 pass unchanged.
    const std::pair<Sample, Sample> replacements[] {
        { std::numeric_limits<Sample>::quiet_NaN(), Sample (0) },
        { infinity, Sample (0) },
        { -infinity, Sample (0) },
        { Sample (100), Sample (64) },
        { Sample (-65.5), Sample (-64) },
        { Sample (64), Sample (64) },
        { Sample (-64), Sample (-64) },
        { std::numeric_limits<Sample>::max(), Sample (64) },
        { std::numeric_limits<Sample>::lowest(), Sample (-64) },
    };

    auto processor = makeProcessor();
    setPlainValue (*processor, "peakReduction", 60.0f);

    auto raw = sineBuffer<Sample> (2, 1024, 300.0, 0.3, 48000.0);
    auto clean = copyOf (raw);
    int position = 5;

    for (const auto& [bad, replacement] : replacements)
    {
        // Alternates channels and places each bad value 37 samples after the last: positions 5,
        // 42, …, 301, all inside the 1024 samples.
        raw.setSample (position % 2, position, bad);
        clean.setSample (position % 2, position, replacement);
        position += 37;
    }

    processor->prepareToPlay (48000.0, 128);
    processInBlocks (*processor, raw, 128);
    processor->prepareToPlay (48000.0, 128);
    processInBlocks (*processor, clean, 128);

    EXPECT_TRUE (allFinite (raw));
    // The raw stream must come out exactly as if the sanitised values had been sent.
    expectSameSamples (clean, raw);
}

TYPED_TEST (BlockProcessing, LongBlocksMatchTheSamePiecesSentOneByOne)
{
    using Sample = TypeParam;

    for (const auto hostRate : { 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (hostRate);
        auto processor = makeProcessor();
        applySettings (*processor, busySettings());
        const auto input = sineBuffer<Sample> (2, 1000, 440.0, 0.9, hostRate, 0.2);

        processor->prepareToPlay (hostRate, 64);
        auto inOneGo = copyOf (input);
        // A 1000-sample block against a prepared maximum of 64 must be handled in pieces, giving
        // the same samples as 64-sample blocks.
        processInBlocks (*processor, inOneGo, 1000);
        const auto levelInOneGo = processor->outputLevelDb.load();

        processor->prepareToPlay (hostRate, 64);
        auto inPieces = copyOf (input);
        processInBlocks (*processor, inPieces, 64);

        expectSameSamples (inPieces, inOneGo);
        // Near rather than exact, since the meter may total its levels in a different grouping.
        EXPECT_NEAR (processor->outputLevelDb.load(), levelInOneGo, 1e-9);
    }
}

TEST (BlockProcessing, SingleAndDoublePrecisionAgreeToFloatRounding)
{
    auto processor = makeProcessor();
    setPlainValue (*processor, "peakReduction", 70.0f);
    setPlainValue (*processor, "emphasis", 20.0f);

    const auto singleInput = sineBuffer<float> (2, 9600, 500.0, 0.7, 48000.0, 0.3);
    // A double copy of the float input, so both precisions start from the same values.
    juce::AudioBuffer<double> doubleAudio (2, singleInput.getNumSamples());
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < singleInput.getNumSamples(); ++i)
            doubleAudio.setSample (channel, i, singleInput.getSample (channel, i));
    auto singleAudio = copyOf (singleInput);

    processor->prepareToPlay (48000.0, 480);
    processInBlocks (*processor, singleAudio, 480);
    processor->prepareToPlay (48000.0, 480);
    processInBlocks (*processor, doubleAudio, 480);

    double largestDifference = 0.0;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < singleAudio.getNumSamples(); ++i)
            largestDifference = std::max (largestDifference, std::abs (singleAudio.getSample (channel, i) - doubleAudio.getSample (channel, i)));

    EXPECT_GT (largestDifference, 0.0);  // the two paths really ran in their own precision
    EXPECT_LT (largestDifference, 1e-5); // a few float roundings through the filters, no more
}

//==============================================================================
TEST (BadInput, OddRatesAndBlockSizesNeverCrashOrProduceNaN)
{
    // Zero, NaN, huge, negative, infinite and very low rates, combined with zero, negative and
    // tiny maximum block sizes.
    const double rates[] { 0.0, std::numeric_limits<double>::quiet_NaN(), 1e9, -44100.0, std::numeric_limits<double>::infinity(), 8000.0 };
    const int maximumBlockSizes[] { 0, -16, 1, 64 };
    const int blockSizes[] { 0, 1, 100, 700 };

    for (const auto rate : rates)
    {
        for (const auto maximumBlockSize : maximumBlockSizes)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, maximum block " + juce::String (maximumBlockSize));
            auto processor = makeProcessor();
            setPlainValue (*processor, "peakReduction", 90.0f);
            setPlainValue (*processor, "analogNoise", 1.0f);
            processor->prepareToPlay (rate, maximumBlockSize);

            for (const auto blockSize : blockSizes)
            {
                // Amplitude 2 is above full scale; blocks of 0 and 700 samples test the empty and
                // oversized ends.
                auto single = sineBuffer<float> (2, blockSize, 100.0, 2.0, 48000.0);
                auto twice = sineBuffer<double> (2, blockSize, 100.0, 2.0, 48000.0);
                // Only blocks longer than 3 samples have the indices written below.
                if (blockSize > 3)
                {
                    single.setSample (0, 1, std::numeric_limits<float>::infinity());
                    single.setSample (1, 2, std::numeric_limits<float>::quiet_NaN());
                    // 1e300 is finite in double, but far beyond anything single precision holds.
                    twice.setSample (0, 3, 1e300);
                    twice.setSample (1, 1, -std::numeric_limits<double>::infinity());
                }

                juce::MidiBuffer midi;
                processor->processBlock (single, midi);
                processor->processBlock (twice, midi);
                EXPECT_TRUE (allFinite (single));
                EXPECT_TRUE (allFinite (twice));
                // The meter must stay finite and not drop below its -120 dB floor.
                EXPECT_GE (processor->outputLevelDb.load(), -120.0);
                EXPECT_FALSE (std::isnan (processor->outputLevelDb.load()));
            }
        }
    }
}

//==============================================================================
TEST (NoiseSeedHandOver, RestoredSeedsReachTheEngineAtTheNextBlock)
{
    for (const auto prepared : { false, true })
    {
        SCOPED_TRACE (prepared ? "prepared" : "unprepared");
        auto processor = prepared ? makePrepared (48000.0, 64) : makeProcessor();
        setPlainValue (*processor, "analogNoise", 1.0f);
        juce::MidiBuffer midi;

        if (prepared)
        {
            juce::AudioBuffer<float> block (2, 64);
            block.clear();
            processor->processBlock (block, midi);
        }

        const auto stateBefore = processor->engine.left.noiseState;
        auto& tree = processor->parameterState.state;
        // Written as strings, as a loaded state may hold them; the restore must turn them into
        // integers.
        tree.setProperty ("leftNoiseSeed", "123", nullptr);
        // 4294967295 is the largest 32-bit unsigned value, so the full seed range must survive.
        tree.setProperty ("rightNoiseSeed", "4294967295", nullptr);
        processor->restoreOrStoreNoiseSeeds();

        // The tree holds the seeds at once, as integers; the engine waits for the audio thread.
        EXPECT_TRUE (tree["leftNoiseSeed"].isInt64());
        EXPECT_EQ (treeSeed (*processor, "leftNoiseSeed"), 123);
        EXPECT_EQ (treeSeed (*processor, "rightNoiseSeed"), 4294967295ll);
        // The restore only stores the seeds; the engine's noise is untouched until a block runs.
        EXPECT_EQ (processor->engine.left.noiseState, stateBefore);

        juce::AudioBuffer<double> empty (2, 0);
        // Even a zero-sample block performs the hand-over.
        processor->processBlock (empty, midi);

        EXPECT_EQ (processor->engine.left.noiseSeed, 123u);
        // The hand-over both sets the seed and restarts the generator state from it.
        EXPECT_EQ (processor->engine.left.noiseState, 123u);
        EXPECT_EQ (processor->engine.right.noiseSeed, 4294967295u);
        EXPECT_EQ (processor->engine.right.noiseState, 4294967295u);
    }
}

TEST (NoiseSeedHandOver, PreparationStartsTheNoiseFromTheInstanceSeeds)
{
    auto processor = makeProcessor();
    auto& tree = processor->parameterState.state;
    tree.setProperty ("leftNoiseSeed", 77, nullptr);
    tree.setProperty ("rightNoiseSeed", 88, nullptr);
    processor->restoreOrStoreNoiseSeeds();

    // Preparation starts each channel's noise state from the instance seeds already in the tree.
    processor->prepareToPlay (44100.0, 128);

    EXPECT_EQ (processor->engine.left.noiseState, 77u);
    EXPECT_EQ (processor->engine.right.noiseState, 88u);
}
} // namespace processor_test
