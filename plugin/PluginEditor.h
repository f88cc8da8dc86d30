#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <initializer_list>
#include <memory>

#include "PluginProcessor.h"

// The plug-in window: a fixed vintage front panel with three knobs, the MODE and STEREO selectors,
// the LIMITING IN and ANALOG NOISE switches and a VU meter. The controls reach the processor only
// through the parameter attachments; the meter is fed by a timer from the published levels.
class CobaltineAudioProcessorEditor : public juce::AudioProcessorEditor,
                                      private juce::Timer
{
public:
    // The needle display. The editor's timer writes the three fields; paint only reads them.
    class VuMeter : public juce::Component
    {
    public:
        ~VuMeter() override;

        void paint (juce::Graphics& g) override;

        // The face's fill covers this part of the meter completely, whatever lies under it.
        juce::Rectangle<int> getCoveredArea() const;

        double needlePosition = 1.0;     // 0 = left end of the scale, 1 = right end
        bool showsGainReduction = true;  // false: output level against referenceLevelDbu
        int referenceLevelDbu = 4;

    private:
        juce::Rectangle<float> getFace() const;
    };

    // Palette colours for the selectors and toggles, and the dark knob with its tick scale.
    class VintageLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        VintageLookAndFeel();
        ~VintageLookAndFeel() override;

        void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                               float sliderPosProportional, float rotaryStartAngle,
                               float rotaryEndAngle, juce::Slider& slider) override;
    };

    explicit CobaltineAudioProcessorEditor (CobaltineAudioProcessor& ownerProcessor);
    ~CobaltineAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // One step of the meter feed, as the timer runs it 30 times a second.
    void tickMeter();

private:
    void timerCallback() override;
    void endGesturesOfHeldKnobs();

    void renderPanelImage (float scale);
    void paintPanel (juce::Graphics& g) const;

    void configureKnob (juce::Slider& slider, const juce::String& name, double defaultValue);
    void configureChoice (juce::ComboBox& box, const juce::String& name, std::initializer_list<const char*> items);
    void addLabel (juce::Label& label, const juce::String& text, juce::Component& owner);

    CobaltineAudioProcessor& processorRef;

    std::unique_ptr<VintageLookAndFeel> vintageLookAndFeel;
    std::unique_ptr<VuMeter> vuMeter;

    juce::Slider peakReductionKnob;
    juce::Slider gainKnob;
    juce::Slider emphasisKnob;

    juce::ComboBox modeSelector { juce::String() };
    juce::ComboBox stereoSelector { juce::String() };
    juce::ComboBox meterSelector { juce::String() };

    juce::ToggleButton limitingInButton;
    juce::ToggleButton analogNoiseButton;

    juce::Label peakReductionLabel { juce::String(), juce::String() };
    juce::Label gainLabel { juce::String(), juce::String() };
    juce::Label emphasisLabel { juce::String(), juce::String() };
    juce::Label modeLabel { juce::String(), juce::String() };
    juce::Label stereoLabel { juce::String(), juce::String() };
    juce::Label meterLabel { juce::String(), juce::String() };

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    std::unique_ptr<SliderAttachment> peakReductionAttachment;
    std::unique_ptr<SliderAttachment> gainAttachment;
    std::unique_ptr<SliderAttachment> emphasisAttachment;
    std::unique_ptr<ComboBoxAttachment> modeAttachment;
    std::unique_ptr<ComboBoxAttachment> stereoModeAttachment;
    std::unique_ptr<ComboBoxAttachment> meterModeAttachment;
    std::unique_ptr<ButtonAttachment> limitingInAttachment;
    std::unique_ptr<ButtonAttachment> analogNoiseAttachment;

    // The painted panel in device pixels, for the window's bounds and the display scale it was
    // painted for.
    juce::Image panelImage;
    juce::Rectangle<int> panelImageBounds;
    float panelImageScale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CobaltineAudioProcessorEditor)
};
