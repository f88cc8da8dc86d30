#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <cstdlib>

// The processor's parameter state runs a timer and the editor needs JUCE's message manager, so
// the manager exists for the whole run; no message loop runs, and no display is needed.
int main (int argc, char** argv)
{
    // Without DISPLAY, JUCE would try ":0", which a host-level test's private X server may hold
    // for a moment; a name that no server answers keeps every test off every display.
    setenv ("DISPLAY", "no-display", 1);

    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
