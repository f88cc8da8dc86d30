/*
 * Checks that the processor's block calls make no heap allocation, for each precision in
 * Precisions. It runs a fixed sequence of blocks inside a ScopedCount across rates, channel
 * layouts and both starting LIMITING IN states, and once on a processor that was never prepared.
 * The input audio, the empty buffer, the MIDI storage and the seed restore are all set up before
 * the count opens. A last test confirms that the counter really sees allocations.
 */
#include "AllocationCounter.h"
#include "ProcessorTestSupport.h"

namespace processor_test
{
namespace
{
template <typename Sample>
class ProcessingAllocations : public ::testing::Test
{
};

TYPED_TEST_SUITE (ProcessingAllocations, Precisions);

// Every way through a block: processing with reduction and noise, a block longer
// than prepared, a block of nothing, one sample, a restored seed pair waiting, the
// host bypass and LIMITING IN off, each settled and while its crossfade glides.
template <typename Sample>
std::size_t allocationsWhileProcessing (CobaltineAudioProcessor& processor, int numChannels, int preparedBlockSize)
{
    // Four prepared blocks of sine, so that the block views made below can reach up to three times
    // the prepared size.
    auto audio = sineBuffer<Sample> (numChannels, 4 * preparedBlockSize, 300.0, 0.9, 48000.0);
    juce::AudioBuffer<Sample> empty (numChannels, 0);
    juce::MidiBuffer midi;
    // Reserves 64 bytes of MIDI event storage before the count opens.
    midi.ensureSize (64);

    // Done outside the count so that a restored seed pair is waiting for the first processBlock to
    // hand over, without charging the tree update to the processor.
    processor.restoreOrStoreNoiseSeeds();

    allocation_counter::ScopedCount count;
    // These buffers wrap the existing channel data and are made inside the count, so wrapping
    // itself must not allocate for the test to pass.
    juce::AudioBuffer<Sample> block (audio.getArrayOfWritePointers(), numChannels, 0, preparedBlockSize);
    // Samples preparedBlockSize to 4 * preparedBlockSize, e.g. 768 samples when 256 are prepared:
    // longer than any block the processor was prepared for.
    juce::AudioBuffer<Sample> longBlock (audio.getArrayOfWritePointers(), numChannels, preparedBlockSize, 3 * preparedBlockSize);
    juce::AudioBuffer<Sample> oneSample (audio.getArrayOfWritePointers(), numChannels, 0, 1);
    // The raw parameter atomic is fetched once and stored into directly, so LIMITING IN flips
    // between blocks as a host automation would.
    auto* limitingIn = processor.parameterState.getRawParameterValue ("limitingIn");

    processor.processBlock (block, midi);
    processor.processBlock (longBlock, midi);
    processor.processBlock (empty, midi);
    processor.processBlock (oneSample, midi);
    processor.processBlockBypassed (block, midi);
    processor.processBlockBypassed (oneSample, midi);
    processor.processBlockBypassed (longBlock, midi);
    processor.processBlock (block, midi);
    // Switching off right after a processed block means the following blocks run while the in/out
    // crossfade glides.
    limitingIn->store (0.0f);
    processor.processBlock (longBlock, midi);
    processor.processBlockBypassed (oneSample, midi);
    processor.processBlock (empty, midi);
    limitingIn->store (1.0f);
    processor.processBlock (block, midi);
    return count.allocations();
}
} // namespace

TYPED_TEST (ProcessingAllocations, ProcessBlockAllocatesNothing)
{
    for (const auto sampleRate : { 44100.0, 96000.0, 192000.0 })
    {
        for (const auto& channels : { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() })
        {
            for (const auto startsIn : { true, false })
            {
                SCOPED_TRACE (juce::String (sampleRate) + " Hz " + channels.getDescription() + (startsIn ? ", effect in" : ", effect out"));
                auto processor = makeProcessor (channels);
                setPlainValue (*processor, "peakReduction", 80.0f);
                setPlainValue (*processor, "analogNoise", 1.0f);
                setPlainValue (*processor, "limitingIn", startsIn ? 1.0f : 0.0f);
                processor->prepareToPlay (sampleRate, 256);

                // The same 256 is passed as prepared, so the long block is 768 samples against a
                // preparation of 256.
                EXPECT_EQ (allocationsWhileProcessing<TypeParam> (*processor, channels.size(), 256), 0u);
            }
        }
    }
}

TYPED_TEST (ProcessingAllocations, UnpreparedBlocksAllocateNothing)
{
    auto processor = makeProcessor();
    // Never prepared, so every call takes the unprepared path; 128 only sizes the blocks.
    EXPECT_EQ (allocationsWhileProcessing<TypeParam> (*processor, 2, 128), 0u);
}

TEST (ProcessingAllocations, CounterSeesAnAllocation)
{
    allocation_counter::ScopedCount count;
    auto* made = new std::vector<int> (100);
    delete made;
    // Two: the vector object itself and its storage of 100 ints.
    EXPECT_EQ (count.allocations(), 2u);
}
} // namespace processor_test
