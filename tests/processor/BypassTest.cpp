#include "ProcessorTestSupport.h"

#include <limits>
#include <utility>

namespace processor_test
{
namespace
{
template <typename Sample>
class HostBypass : public ::testing::Test
{
};

TYPED_TEST_SUITE (HostBypass, Precisions);

// The host's bypass and LIMITING IN share one crossfade at the host rate, between the
// processed output and the input delayed by the reported latency; the model runs on
// underneath either way.
template <typename Sample>
class EffectSwitch : public ::testing::Test
{
};

TYPED_TEST_SUITE (EffectSwitch, Precisions);

// The input as the plug-in's dry path gives it: late by the latency, silence before.
template <typename Sample>
juce::AudioBuffer<Sample> delayed (const juce::AudioBuffer<Sample>& input, int latency)
{
    juce::AudioBuffer<Sample> output (input.getNumChannels(), input.getNumSamples());
    output.clear();

    for (int channel = 0; channel < input.getNumChannels(); ++channel)
        output.copyFrom (channel, latency, input, channel, 0, input.getNumSamples() - latency);

    return output;
}

std::unique_ptr<CobaltineAudioProcessor> makeReducing (double sampleRate, int blockSize,
                                                       const juce::AudioChannelSet& channels = juce::AudioChannelSet::stereo())
{
    auto processor = makeProcessor (channels);
    setPlainValue (*processor, "peakReduction", 60.0f);
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

// Where the effect stands during one stretch of audio: LIMITING IN and the host's bypass.
struct EffectState
{
    bool in, bypassed;
};

// Hands a stretch of the audio to the processor in host blocks, in the given state.
template <typename Sample>
void runStretch (CobaltineAudioProcessor& processor, juce::AudioBuffer<Sample>& audio, int start, int length, int blockSize, EffectState state)
{
    setPlainValue (processor, "limitingIn", state.in ? 1.0f : 0.0f);
    juce::AudioBuffer<Sample> stretch (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);
    processInBlocks (processor, stretch, blockSize, state.bypassed);
}

// How far the output still was from the target on the last sample before it
// reached it exactly: the step the crossfade makes when it stops gliding.
template <typename Sample>
double stepAtTheSnap (const juce::AudioBuffer<Sample>& target, const juce::AudioBuffer<Sample>& actual, int from, int to)
{
    double step = 0.0;

    for (int channel = 0; channel < actual.getNumChannels(); ++channel)
        for (int i = to - 1; i >= from; --i)
            if (! juce::exactlyEqual (actual.getSample (channel, i), target.getSample (channel, i)))
            {
                step = std::max (step, std::abs (static_cast<double> (actual.getSample (channel, i)) - target.getSample (channel, i)));
                break;
            }

    return step;
}

struct SwitchCase
{
    const char* name;
    EffectState before, after;
};

const SwitchCase switchCases[] {
    { "host bypass on", { true, false }, { true, true } },
    { "host bypass off", { true, true }, { true, false } },
    { "LIMITING IN off", { true, false }, { false, false } },
    { "LIMITING IN on", { false, false }, { true, false } },
};

bool effectIn (EffectState state)
{
    return state.in && ! state.bypassed;
}

// The first sample, from `from` to `to`, where the output is not exactly the expected
// one fails the calling test.
template <typename Sample>
void expectSameStretch (const juce::AudioBuffer<Sample>& expected, const juce::AudioBuffer<Sample>& actual, int from, int to)
{
    for (int channel = 0; channel < expected.getNumChannels(); ++channel)
        for (int i = from; i < to; ++i)
            if (! juce::exactlyEqual (expected.getSample (channel, i), actual.getSample (channel, i)))
            {
                ADD_FAILURE() << "channel " << channel << ", sample " << i << ": expected " << expected.getSample (channel, i)
                              << ", got " << actual.getSample (channel, i);
                return;
            }
}

// Every sample from `from` to `to` lies between the two signals.
template <typename Sample>
void expectBetween (const juce::AudioBuffer<Sample>& one, const juce::AudioBuffer<Sample>& other, const juce::AudioBuffer<Sample>& actual, int from, int to)
{
    constexpr double rounding = 1e-12;

    for (int channel = 0; channel < actual.getNumChannels(); ++channel)
        for (int i = from; i < to; ++i)
        {
            const auto a = static_cast<double> (one.getSample (channel, i));
            const auto b = static_cast<double> (other.getSample (channel, i));
            const auto y = static_cast<double> (actual.getSample (channel, i));

            if (y < std::min (a, b) - rounding || y > std::max (a, b) + rounding)
            {
                ADD_FAILURE() << "channel " << channel << ", sample " << i << ": " << y << " is not between " << a << " and " << b;
                return;
            }
        }
}

template <typename Sample>
juce::AudioBuffer<Sample> rampWithNoise (int numChannels, int numSamples)
{
    juce::AudioBuffer<Sample> buffer (numChannels, numSamples);
    juce::Random random (1234);

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i, static_cast<Sample> (random.nextFloat() - 0.5f + 0.001f * i + channel));

    return buffer;
}

// Sends the audio in blocks of varying length, some shorter than the latency and
// some longer than the prepared block size.
template <typename Sample>
void bypassInUnevenBlocks (CobaltineAudioProcessor& processor, juce::AudioBuffer<Sample>& audio)
{
    const int lengths[] { 1, 2, 700, 5, 0, 129, 3, 64 };
    juce::MidiBuffer midi;
    int start = 0;

    for (int i = 0; start < audio.getNumSamples(); ++i)
    {
        const auto length = std::min (lengths[i % 8], audio.getNumSamples() - start);
        juce::AudioBuffer<Sample> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);
        processor.processBlockBypassed (block, midi);
        start += length;
    }
}
} // namespace

TYPED_TEST (HostBypass, PassesTheInputDelayedByTheReportedLatency)
{
    using Sample = TypeParam;

    for (const auto sampleRate : { 44100.0, 96000.0, 192000.0 })
    {
        for (const auto& channels : { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() })
        {
            SCOPED_TRACE (juce::String (sampleRate) + " Hz " + channels.getDescription());
            auto processor = makePrepared (sampleRate, 128, channels);
            const auto latency = processor->getLatencySamples();
            EXPECT_EQ (latency, sampleRate < 176400.0 ? (sampleRate < 88200.0 ? 6 : 4) : 0);

            const auto input = rampWithNoise<Sample> (channels.size(), 3000);
            juce::AudioBuffer<Sample> output;
            output.makeCopyOf (input);
            bypassInUnevenBlocks (*processor, output);

            expectDelayedCopy (input, output, latency);
        }
    }
}

TYPED_TEST (HostBypass, UnpreparedBypassPassesThrough)
{
    using Sample = TypeParam;

    for (const auto released : { false, true })
    {
        SCOPED_TRACE (released ? "after release" : "before prepare");
        auto processor = makeProcessor();
        if (released)
        {
            processor->prepareToPlay (44100.0, 64);
            processor->releaseResources();
        }

        const auto input = rampWithNoise<Sample> (2, 200);
        juce::AudioBuffer<Sample> output;
        output.makeCopyOf (input);
        bypassInUnevenBlocks (*processor, output);
        expectSameSamples (input, output);
    }
}

TYPED_TEST (HostBypass, ResetForgetsTheDelayedSamples)
{
    using Sample = TypeParam;
    auto processor = makePrepared (48000.0, 64);
    const auto latency = processor->getLatencySamples();

    auto first = rampWithNoise<Sample> (2, 64);
    bypassInUnevenBlocks (*processor, first);
    processor->reset();

    const auto input = rampWithNoise<Sample> (2, 64);
    juce::AudioBuffer<Sample> output;
    output.makeCopyOf (input);
    bypassInUnevenBlocks (*processor, output);
    expectDelayedCopy (input, output, latency);
}
//==============================================================================
// Twin processors on a steady tone reducing at PEAK REDUCTION 60: one processes
// throughout, the other switches at the tone's crest. Before the switch the output is
// exactly what the first state gives, during the glide it lies between the two, and
// once settled it is exactly what the second state gives: the delayed input, or the
// twin's output, since the model never stopped.
TYPED_TEST (EffectSwitch, GlidesBetweenProcessedAndDelayedInputWithoutAStep)
{
    using Sample = TypeParam;
    struct RunCase
    {
        double sampleRate;
        int blockSize;
    };

    // Host blocks of the prepared size, of one sample, longer than prepared, and shorter.
    constexpr int preparedBlockSize = 256;

    for (const auto& run : { RunCase { 48000.0, 256 }, RunCase { 48000.0, 1 }, RunCase { 96000.0, 700 }, RunCase { 192000.0, 100 } })
    {
        for (const auto& c : switchCases)
        {
            SCOPED_TRACE (juce::String (c.name) + ", " + juce::String (run.sampleRate) + " Hz, blocks of " + juce::String (run.blockSize));
            const auto rate = run.sampleRate;
            const auto numSamples = static_cast<int> (rate);
            const auto switchAt = numSamples / 2 + static_cast<int> (rate / 4000.0);
            const auto settledFrom = switchAt + static_cast<int> (0.4 * rate);
            const auto input = sineBuffer<Sample> (2, numSamples, 1000.0, 0.5, rate, 0.01);

            auto steady = makeReducing (rate, preparedBlockSize);
            auto processed = copyOf (input);
            processInBlocks (*steady, processed, run.blockSize);
            const auto dry = delayed (input, steady->getLatencySamples());

            auto switched = makeReducing (rate, preparedBlockSize);
            auto output = copyOf (input);
            runStretch (*switched, output, 0, switchAt, run.blockSize, c.before);
            runStretch (*switched, output, switchAt, numSamples - switchAt, run.blockSize, c.after);

            const auto& first = effectIn (c.before) ? processed : dry;
            const auto& second = effectIn (c.after) ? processed : dry;
            expectSameStretch (first, output, 0, switchAt);
            expectBetween (first, second, output, switchAt, settledFrom);
            expectSameStretch (second, output, settledFrom, numSamples);
            EXPECT_LE (largestStep (output, switchAt - 1), largestStep (input));
            EXPECT_LT (stepAtTheSnap (second, output, switchAt, settledFrom), 1e-6); // below -120 dBFS

        }
    }
}

// Loud input, then silence while the host bypasses, then processing again: the cell
// has released and the filters have emptied as if the silence had been processed.
TYPED_TEST (EffectSwitch, ProcessingAfterBypassedSilenceIsAsQuietAsSilenceProcessedThroughout)
{
    using Sample = TypeParam;
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    auto firstBlockAfterSilence = [] (bool bypassed, double& gainReductionDb)
    {
        auto processor = makeReducing (rate, blockSize);
        auto loud = sineBuffer<Sample> (2, static_cast<int> (rate), 100.0, 0.9, rate);
        processInBlocks (*processor, loud, blockSize);

        juce::AudioBuffer<Sample> silence (2, static_cast<int> (2.0 * rate));
        silence.clear();
        processInBlocks (*processor, silence, blockSize, bypassed);

        auto block = processedSilence<Sample> (*processor, 2, blockSize, blockSize);
        gainReductionDb = processor->engine.getGainReductionDb();
        return block;
    };

    double reductionProcessed = 0.0, reductionBypassed = 0.0;
    const auto processedThroughout = firstBlockAfterSilence (false, reductionProcessed);
    const auto afterBypass = firstBlockAfterSilence (true, reductionBypassed);

    EXPECT_LE (afterBypass.getMagnitude (0, blockSize), processedThroughout.getMagnitude (0, blockSize));
    EXPECT_LT (processedThroughout.getMagnitude (0, blockSize), 1e-9);
    EXPECT_EQ (reductionBypassed, reductionProcessed);
}

// While the effect is out, the cells go on reducing exactly as they would while
// processing, and the output meter reads the block that leaves: the dry input.
TYPED_TEST (EffectSwitch, GainReductionFollowsTheInputWhileTheEffectIsOut)
{
    using Sample = TypeParam;
    constexpr double rate = 48000.0;
    constexpr int blockSize = 480;

    for (const auto out : { EffectState { true, true }, EffectState { false, false }, EffectState { false, true } })
    {
        SCOPED_TRACE (juce::String (out.bypassed ? "host bypass" : "processing") + ", LIMITING IN " + (out.in ? "on" : "off"));
        auto steady = makeReducing (rate, blockSize);
        auto switchedOut = makeReducing (rate, blockSize);

        auto programme = sineBuffer<Sample> (2, static_cast<int> (3.0 * rate), 100.0, 0.9, rate);
        const auto toneEnd = static_cast<int> (1.5 * rate);
        for (int channel = 0; channel < 2; ++channel)
        {
            programme.clear (channel, 0, static_cast<int> (0.3 * rate));
            programme.clear (channel, toneEnd, programme.getNumSamples() - toneEnd);
        }

        auto processed = copyOf (programme);
        auto output = copyOf (programme);
        double reductionAtToneEnd = 0.0;

        for (int start = 0; start < programme.getNumSamples(); start += blockSize)
        {
            runStretch (*steady, processed, start, blockSize, blockSize, { true, false });
            runStretch (*switchedOut, output, start, blockSize, blockSize, out);
            ASSERT_EQ (switchedOut->engine.getGainReductionDb(), steady->engine.getGainReductionDb()) << "at sample " << start;

            if (start + blockSize == toneEnd)
            {
                reductionAtToneEnd = switchedOut->engine.getGainReductionDb();
                EXPECT_NEAR (switchedOut->outputLevelDb.load(), 20.0 * std::log10 (0.9), 0.3);
                EXPECT_LT (steady->outputLevelDb.load(), switchedOut->outputLevelDb.load() - 3.0);
            }
        }

        EXPECT_GT (reductionAtToneEnd, 10.0);
        EXPECT_LT (switchedOut->engine.getGainReductionDb(), reductionAtToneEnd);
        expectDelayedCopy (programme, output, switchedOut->getLatencySamples());
    }
}

// A host may send a block of no samples at any time, the first after preparing or
// resetting included. It leaves the crossfade where it stands, so the first real block
// still starts at its target, whichever state the empty block came in.
TYPED_TEST (EffectSwitch, AnEmptyBlockLeavesTheFirstBlockStartingAtItsTarget)
{
    using Sample = TypeParam;
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;

    struct EmptyBlockCase
    {
        const char* name;
        bool resetFirst;
        EffectState emptyBlock, afterwards;
    };

    const EmptyBlockCase cases[] {
        { "processing, then bypassed", false, { true, false }, { true, true } },
        { "bypassed, then processing", false, { true, true }, { true, false } },
        { "processing after a reset, then bypassed", true, { true, false }, { true, true } },
        { "LIMITING IN off, then on", false, { false, false }, { true, false } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto input = sineBuffer<Sample> (2, static_cast<int> (0.2 * rate), 1000.0, 0.5, rate);

        auto steady = makeReducing (rate, blockSize);
        auto expected = copyOf (input);
        runStretch (*steady, expected, 0, input.getNumSamples(), blockSize, c.afterwards);
        if (! effectIn (c.afterwards))
            expectSameSamples (delayed (input, steady->getLatencySamples()), expected);

        auto processor = makeReducing (rate, blockSize);
        if (c.resetFirst)
            processor->reset();
        setPlainValue (*processor, "limitingIn", c.emptyBlock.in ? 1.0f : 0.0f);
        juce::AudioBuffer<Sample> empty (2, 0);
        juce::MidiBuffer midi;
        if (c.emptyBlock.bypassed)
            processor->processBlockBypassed (empty, midi);
        else
            processor->processBlock (empty, midi);

        auto output = copyOf (input);
        runStretch (*processor, output, 0, input.getNumSamples(), blockSize, c.afterwards);

        expectSameSamples (expected, output);
    }
}

// A square is what the oversampling filters' phase turns into overs; with the effect
// out none of them is in the way, at any rate, mono or stereo.
TYPED_TEST (EffectSwitch, LimitingInOffGivesExactlyTheDelayedInputAtEveryRate)
{
    using Sample = TypeParam;
    constexpr int blockSize = 256;

    for (const auto rate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        for (const auto frequency : { 100.0, 1000.0 })
        {
            for (const auto& channels : { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() })
            {
                SCOPED_TRACE (juce::String (rate) + " Hz, square at " + juce::String (frequency) + " Hz, " + channels.getDescription());
                const auto numSamples = static_cast<int> (0.8 * rate);
                const auto input = squareBuffer<Sample> (channels.size(), numSamples, frequency, rate);

                auto offThroughout = makeReducing (rate, blockSize, channels);
                auto output = copyOf (input);
                runStretch (*offThroughout, output, 0, numSamples, blockSize, { false, false });
                expectDelayedCopy (input, output, offThroughout->getLatencySamples());

                auto switchedOff = makeReducing (rate, blockSize, channels);
                auto laterOff = copyOf (input);
                const auto switchAt = static_cast<int> (0.2 * rate);
                runStretch (*switchedOff, laterOff, 0, switchAt, blockSize, { true, false });
                runStretch (*switchedOff, laterOff, switchAt, numSamples - switchAt, blockSize, { false, false });
                expectSameStretch (delayed (input, switchedOff->getLatencySamples()), laterOff, static_cast<int> (0.6 * rate), numSamples);
            }
        }
    }
}

// A host may hand anything to a bypassed or switched-out plug-in: what leaves is the
// input as the model takes it, non-finite samples silent and the rest held to ±64.
TYPED_TEST (EffectSwitch, NonFiniteInputNeverLeavesWhileTheEffectIsOut)
{
    using Sample = TypeParam;
    constexpr auto infinity = std::numeric_limits<Sample>::infinity();

    for (const auto out : { EffectState { true, true }, EffectState { false, false } })
    {
        SCOPED_TRACE (out.bypassed ? "host bypass" : "LIMITING IN off");
        auto processor = makeReducing (48000.0, 64);
        auto input = rampWithNoise<Sample> (2, 500);
        auto sanitised = copyOf (input);
        const std::pair<Sample, Sample> replacements[] {
            { std::numeric_limits<Sample>::quiet_NaN(), Sample (0) }, { infinity, Sample (0) }, { -infinity, Sample (0) }, { Sample (100), Sample (64) },
        };
        int position = 3;

        for (const auto& [bad, replacement] : replacements)
        {
            input.setSample (position % 2, position, bad);
            sanitised.setSample (position % 2, position, replacement);
            position += 101;
        }

        runStretch (*processor, input, 0, input.getNumSamples(), 64, out);
        expectDelayedCopy (sanitised, input, processor->getLatencySamples());
    }
}
} // namespace processor_test
