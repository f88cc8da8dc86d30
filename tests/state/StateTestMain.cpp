// JUCE's message manager must exist before a processor is built: its parameter
// state runs a timer. No message loop runs, so the timer never fires during a test.

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
