#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

// The editor needs JUCE's message manager, but no display: every test paints into images.
int main (int argc, char** argv)
{
    // Without DISPLAY, JUCE would try ":0", which a host-level test's private X server may hold
    // for a moment; a name that no server answers keeps these tests off every display.
    setenv ("DISPLAY", "no-display", 1);

    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
