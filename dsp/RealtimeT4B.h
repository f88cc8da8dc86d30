#pragma once

#include "dsp/CobaltineParameters.h"
#include "dsp/OpticalProfile.h"

namespace tavro::dsp
{

// One T4B electro-optical attenuator with its sidechain detector: a static curve turns the detector
// value into a wanted reduction, a light panel follows it, and the photocell's position follows the
// panel through four components whose releases lengthen with the cell's light history.
//
// The fields are public so that the engine's vector paths and the tests can reach them; only this
// class and the engine write them.
class RealtimeT4B
{
public:
    void prepare (double rate) noexcept;
    void reset() noexcept;
    void setParameters (const CobaltineParameters& record) noexcept;

    double detect (double input) noexcept;
    double update (double detectorValue) noexcept;
    double targetReductionDb (double detectorValue) const noexcept;
    double dynamicAlpha (double timeConstantSeconds) const noexcept;

    static double cellPositionForReductionDb (double reductionDb) noexcept;
    static double opticalGainForCellPosition (double position) noexcept;

    void copyDynamicStateFrom (const RealtimeT4B& other) noexcept;

    double getOpticalGain() const noexcept { return opticalGain; }
    double getDetectorLevel() const noexcept { return detectorLevel; }
    double getPanelPosition() const noexcept { return panelPosition; }
    double getCellPosition() const noexcept { return cellPosition; }

    // Configuration
    double sampleRate = t4b_profile::defaultSampleRate;
    double samplePeriod = 1.0 / t4b_profile::defaultSampleRate;
    double emphasisCoeff = 0.1;
    double emphasisGain = 1.0;
    double detectorGain = 1.0;
    bool detectorEnabled = false;
    double reductionSlope = t4b_profile::compressSlope;

    // Dynamic state
    double emphasisLowpass = 0.0;
    double detectorLevel = 0.0;
    double panelPosition = 0.0;
    double lightHistory = 0.0;
    double fastComponent = 0.0;
    double mediumComponent = 0.0;
    double slowComponent = 0.0;
    double longComponent = 0.0;
    double cellPosition = 0.0;
    double opticalGain = 1.0;

    // Coefficients
    double panelAttackCoeff = 1.0;
    double panelReleaseCoeff = 1.0;
    double historyAttackCoeff = 1.0;
    double historyReleaseCoeff = 1.0;
    double fastAttackCoeff = 1.0;
    double fastReleaseCoeff = 1.0;
    double mediumAttackCoeff = 1.0;
    double slowAttackCoeff = 1.0;
    double longAttackCoeff = 1.0;
};

} // namespace tavro::dsp
