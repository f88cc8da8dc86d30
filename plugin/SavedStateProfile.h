#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

// The names and the version of the saved state: the processor sets them up, the
// writer stamps the version and the reader checks and migrates by them.
namespace tavro::saved_state_profile
{
inline constexpr int currentSchemaVersion = 3;
inline constexpr int oldestSchemaVersion = 1;

// JUCE's XML reader descends two calls per nested element, with no limit of its
// own. On a 512 KiB thread stack it went 1708 levels deep in an optimised build,
// 1046 in a debug build and 262 under the address sanitizer before the stack ran
// out. A saved state nests two levels (the root and its children); a block that
// nests deeper than this is refused before the reader sees it. Side by side, any
// number of elements is fine.
inline constexpr int deepestNesting = 64;

inline const juce::Identifier stateType { "CobaltineState" };
inline const juce::Identifier schemaVersionProperty { "schemaVersion" };
inline const juce::Identifier leftNoiseSeedProperty { "leftNoiseSeed" };
inline const juce::Identifier rightNoiseSeedProperty { "rightNoiseSeed" };

// The parameter state's own names for a parameter's child and its properties.
inline const juce::Identifier parameterType { "PARAM" };
inline const juce::Identifier idProperty { "id" };
inline const juce::Identifier valueProperty { "value" };
} // namespace tavro::saved_state_profile
