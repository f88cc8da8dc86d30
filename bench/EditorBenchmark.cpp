#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "PluginEditor.h"
#include "PluginProcessor.h"

namespace
{
// One meter frame as the editor produces it 30 times a second: a timer tick, then the repaint of
// the meter's area, which paints the panel clipped to that area and the meter on top.
void meterFrame (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    CobaltineAudioProcessor processor;
    std::unique_ptr<CobaltineAudioProcessorEditor> editor (
        static_cast<CobaltineAudioProcessorEditor*> (processor.createEditor()));

    const juce::Rectangle<int> meterArea (290, 120, 340, 135);
    juce::Image frame (juce::Image::ARGB, meterArea.getWidth(), meterArea.getHeight(), true, juce::SoftwareImageType());
    double reductionDb = 0.0;

    for (auto _ : state)
    {
        // A gain reduction sweeping through the scale keeps the needle moving.
        reductionDb = reductionDb >= 20.0 ? 0.0 : reductionDb + 0.7;
        processor.engine.gainReductionDb.store (reductionDb);
        editor->tickMeter();

        juce::Graphics g (frame);
        g.setOrigin (-meterArea.getX(), -meterArea.getY());
        editor->paintEntireComponent (g, false);
        benchmark::DoNotOptimize (frame.getPixelAt (170, 60));
    }

    state.SetItemsProcessed (state.iterations());
}
} // namespace

BENCHMARK (meterFrame)->Name ("EditorMeterFrame")->Iterations (1000)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
