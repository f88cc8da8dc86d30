#pragma once

// The constants of the photocell model and of the T4B cell around it, shared by the cell, its tables
// and the engine's vector kernels.

namespace tavro::dsp
{

namespace photocell_profile
{
// The photocell sits as the lower leg of a divider behind a series resistor; its resistance falls
// exponentially with the cell position (0 dark, 1 fully lit).
constexpr double seriesResistorOhms = 68000.0;
constexpr double litResistanceOhms = 620.0;
constexpr double darkResistanceOhms = 10000000.0;
constexpr double lnDarkResistance = 16.11809565095832;      // ln(10 MOhm)
constexpr double lnDarkToLitRatio = 9.688376172919183;      // ln(10 MOhm / 620 Ohm)
constexpr double darkDividerGain = darkResistanceOhms / (darkResistanceOhms + seriesResistorOhms);
constexpr double ln10 = 2.302585092994046;
constexpr double reductionRangeDb = 40.0;
constexpr double dividerGainFloor = 0.000001;
constexpr double dividerHeadroomFloor = 0.000000001;

constexpr int tableIntervals = 2048;
constexpr int tableSize = tableIntervals + 1;
constexpr double tableStep = 0.00048828125; // 1 / 2048, exact

// The deepest optical gain the cell reaches: 40 dB below a dark cell, exp(40 * -ln10 / 20).
constexpr double gainFloor = 0.009999999999999995;
// The cell position that gives the full 40 dB of reduction.
constexpr double fullReductionPosition = 0.9901347295590027;
} // namespace photocell_profile

namespace t4b_profile
{
constexpr double defaultSampleRate = 176400.0;
constexpr double minimumSampleRate = 8000.0;

// Detector: PEAK REDUCTION drives the sidechain by up to +40 dB, EMPHASIS lifts the band above a
// 1 kHz split by up to +11 dB.
constexpr double emphasisSplitRadiansPerSecond = 6283.185307179586; // 2 pi * 1 kHz
constexpr double detectorEnableFraction = 0.001;
constexpr double peakReductionRangeDb = 40.0;
constexpr double emphasisRangeDb = 11.0;

// Static curve: a soft knee 4 dB below a detector value of 1, then a slope per mode.
constexpr double kneeOffsetDb = 4.0;
constexpr double kneeWidthDb = 4.0;
constexpr double compressSlope = 2.0;
constexpr double limitSlope = 99.0;
constexpr double maxReductionDb = 40.0;
constexpr double detectorFloor = 1e-12;

// Light panel and light history.
constexpr double panelSeconds = 1e-9;
constexpr double historyAttackSeconds = 0.25;
constexpr double historyReleaseSeconds = 60.0;

// The cell position is a weighted sum of four components with fast attacks; the releases of the
// three slower ones stretch with the light history.
constexpr double fastWeight = 0.6;
constexpr double mediumWeight = 0.24;
constexpr double slowWeight = 0.12;
constexpr double longWeight = 0.04;

constexpr double fastAttackSeconds = 0.004;
constexpr double fastReleaseSeconds = 0.094;
constexpr double mediumAttackSeconds = 0.01;
constexpr double slowAttackSeconds = 0.02;
constexpr double longAttackSeconds = 0.08;

constexpr double mediumReleaseBaseSeconds = 0.35;
constexpr double mediumReleaseStretchSeconds = 1.15;
constexpr double slowReleaseBaseSeconds = 1.0;
constexpr double slowReleaseStretchSeconds = 4.0;
constexpr double longReleaseBaseSeconds = 15.0;
constexpr double longReleaseStretchSeconds = 75.0;
} // namespace t4b_profile

} // namespace tavro::dsp
