#pragma once

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <memory>

#include "PluginEditor.h"
#include "PluginProcessor.h"

namespace cobaltine_test
{
// The editor's children, by their place in the stacking order.
enum Child
{
    peakReductionKnob,
    peakReductionLabel,
    gainKnob,
    gainLabel,
    emphasisKnob,
    emphasisLabel,
    modeSelector,
    modeLabel,
    stereoSelector,
    stereoLabel,
    meterSelector,
    meterLabel,
    limitingInButton,
    analogNoiseButton,
    vuMeter,
    childCount
};

// Sets a parameter from the host side, in plain units.
inline void setPlainValue (CobaltineAudioProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.parameterState.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// A processor with its editor open, as a host would hold them.
struct EditorHarness
{
    CobaltineAudioProcessor processor;
    std::unique_ptr<CobaltineAudioProcessorEditor> editor { static_cast<CobaltineAudioProcessorEditor*> (processor.createEditor()) };

    template <typename ComponentType>
    ComponentType& child (Child which) const
    {
        auto* component = dynamic_cast<ComponentType*> (editor->getChildComponent (which));
        if (component == nullptr)
            throw std::runtime_error ("unexpected child type");
        return *component;
    }

    juce::Slider& knob (Child which) const { return child<juce::Slider> (which); }
    juce::ComboBox& selector (Child which) const { return child<juce::ComboBox> (which); }
    juce::ToggleButton& toggle (Child which) const { return child<juce::ToggleButton> (which); }
    juce::Label& label (Child which) const { return child<juce::Label> (which); }
    CobaltineAudioProcessorEditor::VuMeter& meter() const { return child<CobaltineAudioProcessorEditor::VuMeter> (vuMeter); }

    void setParameter (const char* id, float plainValue) { setPlainValue (processor, id, plainValue); }

    float parameterValue (const char* id) const
    {
        return processor.parameterState.getRawParameterValue (id)->load();
    }

    // Stands in for the audio thread's publication of the engine's gain reduction.
    void publishGainReduction (double db) { processor.engine.gainReductionDb.store (db); }
    // The processor publishes the mean square behind its level: that of a sine whose peak is at db,
    // or silence at the meter's floor.
    void publishOutputLevel (double db)
    {
        const auto silent = db <= tavro::processor_profile::silentLevelDb;
        processor.outputLevelDb.publishMeanSquare (silent ? 0.0 : 0.5 * std::pow (10.0, db / 10.0));
    }

    void tick (int count = 1)
    {
        for (int i = 0; i < count; ++i)
            editor->tickMeter();
    }
};

inline juce::Image renderEditor (juce::Component& editor, juce::Rectangle<int> clip = {})
{
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);

    if (! clip.isEmpty())
        g.reduceClipRegion (clip);

    editor.paintEntireComponent (g, false);
    return image;
}

// An area of the editor in the device pixels of a display scale, as a window's peer repaints it.
inline juce::Rectangle<int> deviceArea (juce::Rectangle<int> area, float scale)
{
    return area.toFloat().transformedBy (juce::AffineTransform::scale (scale)).getSmallestIntegerContainer();
}

inline juce::Image renderEditorAt (juce::Component& editor, float scale, juce::Rectangle<int> area)
{
    const auto device = deviceArea (area, scale);
    juce::Image image (juce::Image::ARGB, device.getWidth(), device.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale).translated (static_cast<float> (-device.getX()),
                                                                      static_cast<float> (-device.getY())));
    editor.paintEntireComponent (g, false);
    return image;
}

inline int largestChannelDifference (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()),
                       std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()),
                       std::abs (a.getAlpha() - b.getAlpha()));
}

inline juce::File pictureFolder()
{
    return juce::File (COBALTINE_EDITOR_PICTURE_DIR);
}
} // namespace cobaltine_test
