#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

// The tests run on the message thread, which creates and releases every instance;
// no display is needed.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
