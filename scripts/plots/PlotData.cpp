// Renders the engine's own output to the data behind the README's plots:
//
//   steady-state.dat  output level against input level for a steady 1 kHz tone, COMPRESS and LIMIT
//                     at several PEAK REDUCTION settings, with the published gain reduction
//   bursts.dat        gain reduction over time for two tone bursts, from the onset and after the end
//   emphasis.dat      steady gain reduction against the tone's frequency, at three EMPHASIS settings
//
// Usage: cobaltine_plot_data OUTPUT_FOLDER [--short]
// --short renders a few points of each figure only, for the test that keeps this tool working.
//
// The engine runs at 176400 Hz, a 44.1 kHz host with four times oversampling, with every control
// at its default unless named. Levels are in dBFS of a sine's peak: 0 dBFS is a full-scale sine.

#include "dsp/RealtimeCobaltine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using tavro::dsp::CobaltineParameters;
using tavro::dsp::RealtimeCobaltine;

namespace plot_profile
{
constexpr double engineRate = 176400.0;
constexpr double pi = 3.14159265358979323846;
constexpr double toneHz = 1000.0;
constexpr double settleSeconds = 4.0;  // as long as the engine's own tests let a tone settle
constexpr double measureSeconds = 1.0; // the output level is the mean over the last second
constexpr int blockFrames = 512;

constexpr float curvePeakReductions[] { 25.0f, 50.0f, 75.0f };
constexpr double burstLevelDbfs = -6.0206; // a sine of amplitude 0.5
constexpr float burstPeakReduction = 50.0f;
constexpr double burstOnsetSeconds = 0.05;
constexpr double attackWindowSeconds = 0.15;
constexpr double attackStepSeconds = 0.00025;
constexpr double releaseStepSeconds = 0.005;

constexpr double emphasisLevelDbfs = -10.0;
constexpr float emphasisPeakReduction = 50.0f;
constexpr float emphasisSettings[] { 0.0f, 50.0f, 100.0f };
} // namespace plot_profile

struct Lengths
{
    std::vector<double> inputLevelsDbfs;
    std::vector<double> burstSeconds;
    double releaseWindowSeconds;
    std::vector<double> frequenciesHz;
};

Lengths fullLengths()
{
    Lengths l;
    for (int level = -40; level <= 6; level += 2)
        l.inputLevelsDbfs.push_back (level);
    l.burstSeconds = { 0.2, 10.0 };
    l.releaseWindowSeconds = 5.0;
    for (int third = 0; third <= 30; ++third) // 20 Hz to 20 kHz in thirds of an octave
        l.frequenciesHz.push_back (20.0 * std::pow (2.0, third / 3.0));
    return l;
}

Lengths shortLengths() { return { { -20.0, -10.0, 0.0 }, { 0.2, 1.0 }, 1.0, { 100.0, 10000.0 } }; }

double amplitudeOf (double dbfs) { return std::pow (10.0, dbfs / 20.0); }
double dbfsOf (double amplitude) { return 20.0 * std::log10 (std::max (amplitude, 1e-12)); }
int framesOf (double seconds) { return static_cast<int> (std::lround (seconds * plot_profile::engineRate)); }

CobaltineParameters controls (float peakReduction, int mode, float emphasis = 0.0f)
{
    CobaltineParameters p;
    p.peakReduction = peakReduction;
    p.mode = mode;
    p.emphasis = emphasis;
    return p;
}

RealtimeCobaltine preparedEngine (const CobaltineParameters& p)
{
    RealtimeCobaltine engine;
    engine.setParameters (p);
    engine.prepare (plot_profile::engineRate);
    return engine;
}

struct SteadyTone
{
    double outputDbfs;  // the level of a sine with the output's mean square
    double reductionDb; // the published gain reduction at the end, as the meter reads it
};

SteadyTone steadyTone (const CobaltineParameters& p, double frequencyHz, double levelDbfs)
{
    using namespace plot_profile;
    auto engine = preparedEngine (p);
    const auto amplitude = amplitudeOf (levelDbfs);
    const auto total = framesOf (settleSeconds);
    const auto measureFrom = total - framesOf (measureSeconds);
    double block[blockFrames];
    double sumOfSquares = 0.0;

    for (int start = 0; start < total; start += blockFrames)
    {
        const auto n = std::min (blockFrames, total - start);
        for (int i = 0; i < n; ++i)
            block[i] = amplitude * std::sin (2.0 * pi * frequencyHz * (start + i) / engineRate);
        engine.processMonoBlock (block, n);
        for (int i = 0; i < n; ++i)
            if (start + i >= measureFrom)
                sumOfSquares += block[i] * block[i];
    }
    const auto meanSquare = sumOfSquares / (total - measureFrom);
    return { dbfsOf (std::sqrt (2.0 * meanSquare)), engine.getGainReductionDb() };
}

// Gain reduction per sample for a 1 kHz burst that starts at burstOnsetSeconds.
std::vector<double> burstReduction (double burstSeconds, double releaseWindowSeconds)
{
    using namespace plot_profile;
    auto engine = preparedEngine (controls (burstPeakReduction, 0));
    const auto onset = framesOf (burstOnsetSeconds);
    const auto end = onset + framesOf (burstSeconds);
    const auto total = end + framesOf (releaseWindowSeconds);
    const auto amplitude = amplitudeOf (burstLevelDbfs);

    std::vector<double> reduction (static_cast<std::size_t> (total));
    for (int i = 0; i < total; ++i)
    {
        const auto x = (i >= onset && i < end) ? amplitude * std::sin (2.0 * pi * toneHz * (i - onset) / engineRate) : 0.0;
        engine.processSample (x);
        reduction[static_cast<std::size_t> (i)] = engine.getInstantaneousGainReductionDb();
    }
    return reduction;
}

struct File
{
    explicit File (const std::string& path) : handle (std::fopen (path.c_str(), "w")) {}
    ~File() { if (handle != nullptr) std::fclose (handle); }
    File (const File&) = delete;
    File& operator= (const File&) = delete;
    std::FILE* handle;
};

bool writeSteadyState (const std::string& folder, const Lengths& lengths)
{
    using namespace plot_profile;
    File out (folder + "/steady-state.dat");
    if (out.handle == nullptr)
        return false;

    struct Curve { std::string name; CobaltineParameters p; };
    std::vector<Curve> curves { { "off", controls (0.0f, 0) } };
    const char* const modeNames[] { "COMPRESS", "LIMIT" };
    for (int mode = 0; mode < 2; ++mode)
        for (auto peakReduction : curvePeakReductions)
            curves.push_back ({ std::string (modeNames[mode]) + " " + std::to_string (static_cast<int> (peakReduction)),
                                controls (peakReduction, mode) });

    std::fprintf (out.handle, "# 1 kHz tone: output level (dBFS) for each setting, then the published gain reduction (dB)\n");
    std::fprintf (out.handle, "input");
    for (const auto& c : curves)
        std::fprintf (out.handle, " \"%s\"", c.name.c_str());
    for (const auto& c : curves)
        std::fprintf (out.handle, " \"GR %s\"", c.name.c_str());
    std::fprintf (out.handle, "\n");

    for (auto level : lengths.inputLevelsDbfs)
    {
        std::vector<SteadyTone> row;
        for (const auto& c : curves)
            row.push_back (steadyTone (c.p, toneHz, level));
        std::fprintf (out.handle, "%g", level);
        for (const auto& t : row)
            std::fprintf (out.handle, " %.3f", t.outputDbfs);
        for (const auto& t : row)
            std::fprintf (out.handle, " %.3f", t.reductionDb + 0.0); // + 0.0 prints no negative zero
        std::fprintf (out.handle, "\n");
    }
    return true;
}

bool writeBursts (const std::string& folder, const Lengths& lengths)
{
    using namespace plot_profile;
    File out (folder + "/bursts.dat");
    if (out.handle == nullptr)
        return false;

    std::vector<std::vector<double>> runs;
    for (auto seconds : lengths.burstSeconds)
        runs.push_back (burstReduction (seconds, lengths.releaseWindowSeconds));

    // Block 0: from the onset, in milliseconds. Block 1: after each burst's end, in seconds.
    std::fprintf (out.handle, "# 1 kHz burst at %.1f dBFS, PEAK REDUCTION %.0f, COMPRESS: gain reduction (dB) from the onset\n",
                  burstLevelDbfs, static_cast<double> (burstPeakReduction));
    std::fprintf (out.handle, "ms");
    for (auto seconds : lengths.burstSeconds)
        std::fprintf (out.handle, " \"%g s burst\"", seconds);
    std::fprintf (out.handle, "\n");
    const auto onset = framesOf (burstOnsetSeconds);
    for (int i = 0; i <= framesOf (attackWindowSeconds); i += framesOf (attackStepSeconds))
    {
        std::fprintf (out.handle, "%.2f", 1000.0 * i / engineRate);
        for (const auto& r : runs)
            std::fprintf (out.handle, " %.4f", r[static_cast<std::size_t> (onset + i)] + 0.0);
        std::fprintf (out.handle, "\n");
    }

    std::fprintf (out.handle, "\n\n# gain reduction (dB) after the end of each burst\n");
    std::fprintf (out.handle, "s");
    for (auto seconds : lengths.burstSeconds)
        std::fprintf (out.handle, " \"%g s burst\"", seconds);
    std::fprintf (out.handle, "\n");
    for (int i = 0; i < framesOf (lengths.releaseWindowSeconds); i += framesOf (releaseStepSeconds))
    {
        std::fprintf (out.handle, "%.3f", i / engineRate);
        for (std::size_t k = 0; k < runs.size(); ++k)
        {
            const auto end = onset + framesOf (lengths.burstSeconds[k]);
            std::fprintf (out.handle, " %.4f", runs[k][static_cast<std::size_t> (end - 1 + i)]);
        }
        std::fprintf (out.handle, "\n");
    }
    return true;
}

bool writeEmphasis (const std::string& folder, const Lengths& lengths)
{
    using namespace plot_profile;
    File out (folder + "/emphasis.dat");
    if (out.handle == nullptr)
        return false;

    std::fprintf (out.handle, "# tone at %.0f dBFS, PEAK REDUCTION %.0f, COMPRESS: published gain reduction (dB)\n",
                  emphasisLevelDbfs, static_cast<double> (emphasisPeakReduction));
    std::fprintf (out.handle, "Hz");
    for (auto emphasis : emphasisSettings)
        std::fprintf (out.handle, " \"EMPHASIS %.0f\"", static_cast<double> (emphasis));
    std::fprintf (out.handle, "\n");
    for (auto frequency : lengths.frequenciesHz)
    {
        std::fprintf (out.handle, "%.1f", frequency);
        for (auto emphasis : emphasisSettings)
            std::fprintf (out.handle, " %.3f",
                          steadyTone (controls (emphasisPeakReduction, 0, emphasis), frequency, emphasisLevelDbfs).reductionDb);
        std::fprintf (out.handle, "\n");
    }
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp (argv[2], "--short") != 0))
    {
        std::fprintf (stderr, "usage: %s OUTPUT_FOLDER [--short]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const auto lengths = argc == 3 ? shortLengths() : fullLengths();

    if (! (writeSteadyState (folder, lengths) && writeBursts (folder, lengths) && writeEmphasis (folder, lengths)))
    {
        std::fprintf (stderr, "%s: cannot write into %s\n", argv[0], folder.c_str());
        return 1;
    }
    return 0;
}
