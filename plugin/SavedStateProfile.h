#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

// The names and the version of the saved state: the processor sets them up, the
// writer stamps the version and the reader checks and migrates by them.
namespace tavro::saved_state_profile
{
inline constexpr int currentSchemaVersion = 3;
inline constexpr int oldestSchemaVersion = 1;

inline const juce::Identifier stateType { "CobaltineState" };
inline const juce::Identifier schemaVersionProperty { "schemaVersion" };
inline const juce::Identifier leftNoiseSeedProperty { "leftNoiseSeed" };
inline const juce::Identifier rightNoiseSeedProperty { "rightNoiseSeed" };

// The parameter state's own names for a parameter's child and its properties.
inline const juce::Identifier parameterType { "PARAM" };
inline const juce::Identifier idProperty { "id" };
inline const juce::Identifier valueProperty { "value" };
} // namespace tavro::saved_state_profile
