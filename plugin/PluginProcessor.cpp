#include "PluginProcessor.h"

#include "ControlProfile.h"
#include "ParameterIds.h"
#include "StateNumbers.h"

namespace
{
using tavro::control_profile::Names;
using tavro::control_profile::parameterIds;
using Controls = tavro::dsp::cobaltine_profile::Controls;

// Every instance in the process takes the next id; its noise seeds derive from it,
// so instances side by side never share a noise sequence.
std::atomic<std::uint64_t> nextInstanceId { 1 };

// Finaliser of a 64-bit splittable mixer, cut to 32 bits; never yields 0, which
// the engine would read as "use the built-in seed".
std::uint32_t mixSeed (std::uint64_t z) noexcept
{
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    const auto r = static_cast<std::uint32_t> (z ^ (z >> 31));
    return r == 0 ? 1u : r;
}

constexpr std::uint64_t leftSeedSalt = 0x51F15E1Dull;
constexpr std::uint64_t rightSeedSalt = 0xC2B2AE35ull;
constexpr std::uint64_t goldenRatioIncrement = 0x9E3779B97F4A7C15ull;

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    const juce::NormalisableRange<float> percentRange { 0.0f, 100.0f, 0.01f, 1.0f };

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (parameterIds[0], Names::peakReduction, percentRange, Controls::peakReductionDefault));
    layout.add (std::make_unique<juce::AudioParameterFloat> (parameterIds[1], Names::gain, percentRange, Controls::gainDefault));
    layout.add (std::make_unique<juce::AudioParameterFloat> (parameterIds[2], Names::emphasis, percentRange, Controls::emphasisDefault));
    layout.add (std::make_unique<juce::AudioParameterChoice> (parameterIds[3], Names::mode, juce::StringArray { "COMPRESS", "LIMIT" }, Controls::modeDefaultChoice));
    layout.add (std::make_unique<juce::AudioParameterChoice> (parameterIds[4], Names::stereoMode, juce::StringArray { "LINKED", "DUAL MONO" }, Controls::stereoModeDefaultChoice));
    layout.add (std::make_unique<juce::AudioParameterChoice> (parameterIds[5], Names::meterMode,
                                                              juce::StringArray { Names::meterModeChoices[0], Names::meterModeChoices[1], Names::meterModeChoices[2] },
                                                              Controls::meterDefaultChoice));
    layout.add (std::make_unique<juce::AudioParameterBool> (parameterIds[6], Names::limitingIn, Controls::limitingInDefault));
    layout.add (std::make_unique<juce::AudioParameterBool> (parameterIds[7], Names::analogNoise, Controls::analogNoiseDefault));
    return layout;
}

const juce::Identifier schemaVersionProperty { "schemaVersion" };
const juce::Identifier leftNoiseSeedProperty { "leftNoiseSeed" };
const juce::Identifier rightNoiseSeedProperty { "rightNoiseSeed" };
constexpr int currentSchemaVersion = 3;

// A seed taken from a tree must be a whole number in the generator's range. It is
// read the way the state's reader accepted it, so "7.94895903e8" is that seed, not 7.
void takeSeedFromTree (const juce::ValueTree& tree, const juce::Identifier& property, std::uint32_t& seed)
{
    if (! tree.hasProperty (property))
        return;

    if (const auto value = tavro::state_numbers::readNoiseSeed (tree[property]))
        seed = *value;
}
} // namespace

//==============================================================================
CobaltineAudioProcessor::CobaltineAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameterState (*this, nullptr, "CobaltineState", createParameterLayout())
{
    parameterState.state.setProperty (schemaVersionProperty, currentSchemaVersion, nullptr);

    const auto id = nextInstanceId.fetch_add (1, std::memory_order_seq_cst);
    leftNoiseSeed = mixSeed (id ^ leftSeedSalt);
    rightNoiseSeed = mixSeed ((id + goldenRatioIncrement) ^ rightSeedSalt);
    restoreOrStoreNoiseSeeds();

    peakReductionRaw = parameterState.getRawParameterValue (parameterIds[0]);
    gainRaw = parameterState.getRawParameterValue (parameterIds[1]);
    emphasisRaw = parameterState.getRawParameterValue (parameterIds[2]);
    modeRaw = parameterState.getRawParameterValue (parameterIds[3]);
    stereoModeRaw = parameterState.getRawParameterValue (parameterIds[4]);
    limitingInRaw = parameterState.getRawParameterValue (parameterIds[6]);
    analogNoiseRaw = parameterState.getRawParameterValue (parameterIds[7]);
}

CobaltineAudioProcessor::~CobaltineAudioProcessor() = default;

//==============================================================================
const juce::String CobaltineAudioProcessor::getName() const { return "Cobaltine"; }
bool CobaltineAudioProcessor::supportsDoublePrecisionProcessing() const { return true; }
double CobaltineAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool CobaltineAudioProcessor::acceptsMidi() const { return false; }
bool CobaltineAudioProcessor::producesMidi() const { return false; }
bool CobaltineAudioProcessor::isMidiEffect() const { return false; }
bool CobaltineAudioProcessor::hasEditor() const { return true; }
int CobaltineAudioProcessor::getNumPrograms() { return 1; }
int CobaltineAudioProcessor::getCurrentProgram() { return 0; }
void CobaltineAudioProcessor::setCurrentProgram (int) {}
const juce::String CobaltineAudioProcessor::getProgramName (int index) { return index == 0 ? "Default" : juce::String(); }
void CobaltineAudioProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
void CobaltineAudioProcessor::restoreOrStoreNoiseSeeds()
{
    auto& tree = parameterState.state;

    if (tree.isValid())
    {
        takeSeedFromTree (tree, leftNoiseSeedProperty, leftNoiseSeed);
        tree.setProperty (leftNoiseSeedProperty, static_cast<juce::int64> (leftNoiseSeed), nullptr);
        takeSeedFromTree (tree, rightNoiseSeedProperty, rightNoiseSeed);
        tree.setProperty (rightNoiseSeedProperty, static_cast<juce::int64> (rightNoiseSeed), nullptr);
    }

    // TODO(processor): after a restore the audio thread may be running; hand the
    // seeds over between blocks instead of calling the engine directly.
    engine.setNoiseSeeds (leftNoiseSeed, rightNoiseSeed);
}

//==============================================================================
void CobaltineAudioProcessor::prepareToPlay (double, int) {}
void CobaltineAudioProcessor::releaseResources() {}
void CobaltineAudioProcessor::reset() {}
void CobaltineAudioProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}
void CobaltineAudioProcessor::processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) {}
void CobaltineAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}
void CobaltineAudioProcessor::processBlockBypassed (juce::AudioBuffer<double>&, juce::MidiBuffer&) {}

bool CobaltineAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    return in == out && (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new CobaltineAudioProcessor();
}
