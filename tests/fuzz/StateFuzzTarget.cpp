// Feeds arbitrary bytes to the state reader of one long-lived processor.
// Whatever the bytes, a block is taken whole or not at all: when the tree was not
// replaced, the next save must equal the previous one byte for byte; when it was,
// the processor's own save of it must restore again to the very same bytes.

#include "PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace
{
struct FuzzedInstance
{
    juce::ScopedJuceInitialiser_GUI juce;
    CobaltineAudioProcessor processor;
};

FuzzedInstance* instance = nullptr;

juce::MemoryBlock save (CobaltineAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void check (bool condition)
{
    if (! condition)
        std::abort();
}
} // namespace

// libFuzzer's entry points, declared as its driver declares them.
extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Lives for the whole run; rebuilding it per input would only slow the search.
    instance = new FuzzedInstance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > static_cast<std::size_t> (INT_MAX))
        return 0;

    auto& processor = instance->processor;
    const auto before = save (processor);
    const auto treeBefore = processor.parameterState.state;

    processor.setStateInformation (data, static_cast<int> (size));

    const auto after = save (processor);
    check (after.getSize() >= 9);

    if (processor.parameterState.state == treeBefore)
    {
        check (after == before);
        return 0;
    }

    const auto treeAccepted = processor.parameterState.state;
    processor.setStateInformation (after.getData(), static_cast<int> (after.getSize()));
    check (processor.parameterState.state != treeAccepted);
    check (save (processor) == after);
    return 0;
}
