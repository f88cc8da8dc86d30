#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "PluginEditor.h"
#include "PluginProcessor.h"

namespace
{
// The display scale of a row, given in percent.
float displayScale (const benchmark::State& state)
{
    return static_cast<float> (state.range (0)) / 100.0f;
}

// The pixels of the window's meter area at a display scale, as a peer's repaint of that area gets them.
struct MeterAreaFrame
{
    explicit MeterAreaFrame (float scaleToUse)
        : scale (scaleToUse),
          physical (meterArea.toFloat().transformedBy (juce::AffineTransform::scale (scale)).getSmallestIntegerContainer()),
          image (juce::Image::ARGB, physical.getWidth(), physical.getHeight(), true, juce::SoftwareImageType())
    {
    }

    // A graphics context on the frame in the coordinates of the component painted, placed at origin.
    std::unique_ptr<juce::Graphics> contextFor (juce::Point<int> origin)
    {
        auto g = std::make_unique<juce::Graphics> (image);
        g->addTransform (juce::AffineTransform::translation (origin.toFloat())
                             .scaled (scale)
                             .translated (static_cast<float> (-physical.getX()), static_cast<float> (-physical.getY())));
        return g;
    }

    static inline const juce::Rectangle<int> meterArea { 290, 120, 340, 135 };
    float scale;
    juce::Rectangle<int> physical;
    juce::Image image;
};

// One meter frame as the editor produces it 30 times a second: a timer tick, then the repaint of
// the meter's area. With the window, whatever the window paints there with the meter on top; without
// it, the meter's own painting in the same frame with nothing under it, the floor of a frame.
void timeMeterFrames (benchmark::State& state, bool withWindow)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    CobaltineAudioProcessor processor;
    std::unique_ptr<CobaltineAudioProcessorEditor> editor (
        static_cast<CobaltineAudioProcessorEditor*> (processor.createEditor()));

    auto* meter = editor->getChildComponent (editor->getNumChildComponents() - 1);
    juce::Component& painted = withWindow ? *editor : *meter;
    const auto origin = withWindow ? juce::Point<int>() : meter->getPosition();
    MeterAreaFrame frame (displayScale (state));
    double reductionDb = 0.0;

    for (auto _ : state)
    {
        // A gain reduction sweeping through the scale keeps the needle moving.
        reductionDb = reductionDb >= 20.0 ? 0.0 : reductionDb + 0.7;
        processor.engine.gainReductionDb.store (reductionDb);
        editor->tickMeter();

        auto g = frame.contextFor (origin);
        painted.paintEntireComponent (*g, false);
        benchmark::DoNotOptimize (frame.image.getPixelAt (10, 10));
    }

    state.SetItemsProcessed (state.iterations());
}

void meterFrame (benchmark::State& state)
{
    timeMeterFrames (state, true);
}

void meterAlone (benchmark::State& state)
{
    timeMeterFrames (state, false);
}
} // namespace

BENCHMARK (meterFrame)->Name ("EditorMeterFrame")->ArgName ("scalePercent")->Arg (100)->Arg (150)->Arg (200)
    ->Iterations (1000)->Unit (benchmark::kMicrosecond);
BENCHMARK (meterAlone)->Name ("MeterAlone")->ArgName ("scalePercent")->Arg (100)->Arg (150)->Arg (200)
    ->Iterations (1000)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
