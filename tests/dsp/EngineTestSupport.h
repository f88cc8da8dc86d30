/*
 * Helpers shared by the engine tests: building parameter sets and prepared engines at the
 * oversampled rate, generating test sines, converting to decibels, and comparing two engines'
 * state bit for bit. A typical test runs two engines along different paths and then calls
 * expectSameEngineState, which walks both channels, both cells and the engine-wide fields. Each
 * check names the field it failed on.
 */
#pragma once

#include "dsp/RealtimeCobaltine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tavro::dsp::test
{

// Every helper below defaults to this rate, so sample counts such as 0.2 * oversampledRate mean
// seconds of signal.
constexpr double oversampledRate = 176400.0; // a 44100 Hz host at four times oversampling
constexpr double pi = 3.14159265358979323846;

inline std::uint64_t bitsOf (double x)
{
    // memcpy reinterprets the double's bytes without aliasing trouble, so -0.0 and 0.0 compare
    // unequal and two NaNs compare equal only when their payloads match, unlike operator==.
    std::uint64_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

inline CobaltineParameters controls (float peakReduction, int mode = 0, int stereoMode = 0)
{
    // Fields not set here keep CobaltineParameters' own defaults.
    CobaltineParameters p;
    p.peakReduction = peakReduction;
    p.mode = mode;
    p.stereoMode = stereoMode;
    return p;
}

inline RealtimeCobaltine preparedEngine (const CobaltineParameters& p, double rate = oversampledRate)
{
    // The parameters are set before prepare, so prepare runs with them in place. The engine is
    // then returned by value.
    RealtimeCobaltine engine;
    engine.setParameters (p);
    engine.prepare (rate);
    return engine;
}

inline std::vector<double> sine (double frequency, double amplitude, int numSamples, double rate = oversampledRate)
{
    // Sample i lies at time i / rate, so every sine starts at phase zero. A numSamples of zero
    // gives an empty vector.
    std::vector<double> out (static_cast<std::size_t> (numSamples));
    for (int i = 0; i < numSamples; ++i)
        out[static_cast<std::size_t> (i)] = amplitude * std::sin (2.0 * pi * frequency * i / rate);
    return out;
}

// A linear value of zero gives minus infinity.
inline double decibels (double linear) { return 20.0 * std::log10 (linear); }

// Bit-for-bit comparison of everything that processing advances, so a fault names its field.
#define COBALTINE_EXPECT_SAME_BITS(a, b, field) \
    EXPECT_EQ (::tavro::dsp::test::bitsOf ((a).field), ::tavro::dsp::test::bitsOf ((b).field)) << #field

inline void expectSameChannel (const RealtimeCobaltine::ChannelState& a, const RealtimeCobaltine::ChannelState& b)
{
    // Floating fields are compared through bitsOf. The seed and generator state are compared
    // directly with EXPECT_EQ.
    COBALTINE_EXPECT_SAME_BITS (a, b, inputHighpassInput);
    COBALTINE_EXPECT_SAME_BITS (a, b, inputHighpassOutput);
    COBALTINE_EXPECT_SAME_BITS (a, b, inputLowpassState);
    COBALTINE_EXPECT_SAME_BITS (a, b, inputCoreState);
    COBALTINE_EXPECT_SAME_BITS (a, b, outputCoreState);
    COBALTINE_EXPECT_SAME_BITS (a, b, outputLowpassState);
    COBALTINE_EXPECT_SAME_BITS (a, b, outputHighpassInput);
    COBALTINE_EXPECT_SAME_BITS (a, b, outputHighpassOutput);
    COBALTINE_EXPECT_SAME_BITS (a, b, noiseLowpassState);
    EXPECT_EQ (a.noiseSeed, b.noiseSeed);
    EXPECT_EQ (a.noiseState, b.noiseState);
}

inline void expectSameCell (const RealtimeT4B& a, const RealtimeT4B& b)
{
    COBALTINE_EXPECT_SAME_BITS (a, b, emphasisLowpass);
    COBALTINE_EXPECT_SAME_BITS (a, b, detectorLevel);
    COBALTINE_EXPECT_SAME_BITS (a, b, panelPosition);
    COBALTINE_EXPECT_SAME_BITS (a, b, lightHistory);
    COBALTINE_EXPECT_SAME_BITS (a, b, fastComponent);
    COBALTINE_EXPECT_SAME_BITS (a, b, mediumComponent);
    COBALTINE_EXPECT_SAME_BITS (a, b, slowComponent);
    COBALTINE_EXPECT_SAME_BITS (a, b, longComponent);
    COBALTINE_EXPECT_SAME_BITS (a, b, cellPosition);
    COBALTINE_EXPECT_SAME_BITS (a, b, opticalGain);
    COBALTINE_EXPECT_SAME_BITS (a, b, detectorGain);
    COBALTINE_EXPECT_SAME_BITS (a, b, emphasisGain);
    COBALTINE_EXPECT_SAME_BITS (a, b, reductionSlope);
    EXPECT_EQ (a.detectorEnabled, b.detectorEnabled);
}

inline void expectSameEngineState (const RealtimeCobaltine& a, const RealtimeCobaltine& b)
{
    // Both channels and both cells are checked, then the engine-wide fields, then the two
    // published readings through their getters.
    expectSameChannel (a.left, b.left);
    expectSameChannel (a.right, b.right);
    expectSameCell (a.leftCell, b.leftCell);
    expectSameCell (a.rightCell, b.rightCell);
    COBALTINE_EXPECT_SAME_BITS (a, b, gainCurrent);
    COBALTINE_EXPECT_SAME_BITS (a, b, gainTarget);
    COBALTINE_EXPECT_SAME_BITS (a, b, noiseControl);
    COBALTINE_EXPECT_SAME_BITS (a, b, bypassControl);
    EXPECT_EQ (a.telemetryCountdown, b.telemetryCountdown);
    COBALTINE_EXPECT_SAME_BITS (a, b, instantaneousDetector);
    COBALTINE_EXPECT_SAME_BITS (a, b, instantaneousGain);
    COBALTINE_EXPECT_SAME_BITS (a, b, heldDetector);
    COBALTINE_EXPECT_SAME_BITS (a, b, heldGain);
    EXPECT_EQ (bitsOf (a.getGainReductionDb()), bitsOf (b.getGainReductionDb())) << "gainReductionDb";
    EXPECT_EQ (bitsOf (a.getDetectorLevelDb()), bitsOf (b.getDetectorLevelDb())) << "detectorLevelDb";
}

} // namespace tavro::dsp::test
