/*
 * Resamples audio up by 2 per stage and back down, through up to two half-band IIR stages, each
 * split into a direct branch and a delayed branch of first-order allpass sections. The constructor
 * designs each stage's up and down filters with JUCE's FilterDesign and flattens their
 * coefficients into Branches. It also sums their low-frequency group delays to set a final allpass
 * fractional delay that makes the total latency whole. initProcessing sizes the buffers before
 * use. processSamplesUp fills each stage's buffer from the one before and returns the last;
 * processSamplesDown reads that same buffer back, stage by stage, into the output.
 */
#include "HalfBandOversampler.h"

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define COBALTINE_OVERSAMPLER_SSE2 1
#else
 #define COBALTINE_OVERSAMPLER_SSE2 0
#endif

namespace tavro::oversampling_profile
{
// The half-band design per 2x stage at maximum quality, first stage first: the
// normalised transition width is halved for the first stage, and every further
// stage may let 10 dB more through. Computed in single precision, as the design
// takes them.
constexpr float transitionWidthUp = 0.10f;
constexpr float transitionWidthDown = 0.12f;
// Stage 0's transition width comes out 0.05 up and 0.06 down; later stages use 0.10 and 0.12.
constexpr float firstStageTransitionScale = 0.5f;
constexpr float stopbandDbUp = -90.0f;
constexpr float stopbandDbDown = -75.0f;
// Stage n's stopband is the base plus 10 n dB: -90 and -75 dB for stage 0, -80 and -65 dB for
// stage 1.
constexpr float stopbandDbPerStage = 10.0f;

// Where the branches' phase is read to find each stage's group delay (cycles per
// sample), and the fractional delay's rules: a fraction below the golden ratio's
// reciprocal takes one whole sample more, which keeps the allpass delay's pole
// well inside the unit circle.
constexpr double latencyProbeFrequency = 0.0001;
constexpr double fractionalDelayFloor = 0.618;
// Upper bound on the fractional delay before it is split into whole and fraction.
constexpr int fractionalDelayMaximum = 8;
} // namespace tavro::oversampling_profile

namespace
{
namespace profile = tavro::oversampling_profile;

//==============================================================================
// The values of one channel, or of two channels side by side: the same
// operations on each channel as plain code would do, so the same bits.
template <typename Sample>
struct OneChannel
{
    Sample v;

    // The second pointer is ignored, so a kernel run on one channel can be handed the same pointer
    // twice.
    static OneChannel load (const Sample* a, const Sample*, size_t i) noexcept { return { a[i] }; }
    void store (Sample* a, Sample*, size_t i) const noexcept { a[i] = v; }
    static OneChannel broadcast (Sample x) noexcept { return { x }; }

    friend OneChannel operator+ (OneChannel x, OneChannel y) noexcept { return { x.v + y.v }; }
    friend OneChannel operator- (OneChannel x, OneChannel y) noexcept { return { x.v - y.v }; }
    friend OneChannel operator* (OneChannel x, OneChannel y) noexcept { return { x.v * y.v }; }
};

// A plain pair, used where no SSE2 specialisation applies: channel a in a, channel b in b.
template <typename Sample>
struct TwoChannels
{
    Sample a, b;

    static TwoChannels load (const Sample* pa, const Sample* pb, size_t i) noexcept { return { pa[i], pb[i] }; }
    void store (Sample* pa, Sample* pb, size_t i) const noexcept { pa[i] = a; pb[i] = b; }
    static TwoChannels broadcast (Sample x) noexcept { return { x, x }; }

    friend TwoChannels operator+ (TwoChannels x, TwoChannels y) noexcept { return { x.a + y.a, x.b + y.b }; }
    friend TwoChannels operator- (TwoChannels x, TwoChannels y) noexcept { return { x.a - y.a, x.b - y.b }; }
    friend TwoChannels operator* (TwoChannels x, TwoChannels y) noexcept { return { x.a * y.a, x.b * y.b }; }
};

#if COBALTINE_OVERSAMPLER_SSE2
// Channel a sits in the low element and channel b in the high one.
template <>
struct TwoChannels<double>
{
    __m128d v;

    static TwoChannels load (const double* pa, const double* pb, size_t i) noexcept
    {
        // Each load_sd fills one low element and zeroes the rest; unpacklo then joins the two low
        // elements.
        return { _mm_unpacklo_pd (_mm_load_sd (pa + i), _mm_load_sd (pb + i)) };
    }

    void store (double* pa, double* pb, size_t i) const noexcept
    {
        _mm_store_sd (pa + i, v);
        // The high element goes to b.
        _mm_storeh_pd (pb + i, v);
    }

    static TwoChannels broadcast (double x) noexcept { return { _mm_set1_pd (x) }; }

    friend TwoChannels operator+ (TwoChannels x, TwoChannels y) noexcept { return { _mm_add_pd (x.v, y.v) }; }
    friend TwoChannels operator- (TwoChannels x, TwoChannels y) noexcept { return { _mm_sub_pd (x.v, y.v) }; }
    friend TwoChannels operator* (TwoChannels x, TwoChannels y) noexcept { return { _mm_mul_pd (x.v, y.v) }; }
};

// Two of the four lanes carry the channels; the other two compute on zeros.
template <>
struct TwoChannels<float>
{
    __m128 v;

    static TwoChannels load (const float* pa, const float* pb, size_t i) noexcept
    {
        // unpacklo_ps interleaves the two low elements into lanes 0 and 1; lanes 2 and 3 stay
        // zero.
        return { _mm_unpacklo_ps (_mm_load_ss (pa + i), _mm_load_ss (pb + i)) };
    }

    void store (float* pa, float* pb, size_t i) const noexcept
    {
        _mm_store_ss (pa + i, v);
        // The shuffle copies lane 1 into lane 0, which is where store_ss reads.
        _mm_store_ss (pb + i, _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1)));
    }

    static TwoChannels broadcast (float x) noexcept { return { _mm_set1_ps (x) }; }

    friend TwoChannels operator+ (TwoChannels x, TwoChannels y) noexcept { return { _mm_add_ps (x.v, y.v) }; }
    friend TwoChannels operator- (TwoChannels x, TwoChannels y) noexcept { return { _mm_sub_ps (x.v, y.v) }; }
    friend TwoChannels operator* (TwoChannels x, TwoChannels y) noexcept { return { _mm_mul_ps (x.v, y.v) }; }
};
#endif

//==============================================================================
// A cascade of first-order allpass sections, unrolled, so that the caller's
// states stay in registers.
template <size_t first, size_t count, typename Lanes>
Lanes throughSections (Lanes x, const Lanes* alphas, Lanes* states) noexcept
{
    // Ends the recursion; for a count of 0 the input passes through unchanged, as for an empty
    // branch.
    if constexpr (count == 0)
    {
        return x;
    }
    else
    {
        // Each section is the transposed form of (α + z^-1) / (1 + α z^-1): y[n] = α x[n] + s,
        // then s' = x[n] - α y[n], the new state computed from the output just made. One section's
        // output is the next section's input.
        const auto output = alphas[first] * x + states[first];
        states[first] = x - alphas[first] * output;
        return throughSections<first + 1, count - 1> (output, alphas, states);
    }
}

// The first-order allpass (Thiran) delay between each sample and the one
// before it.
template <typename Lanes>
Lanes throughFractionalDelay (Lanes x, Lanes alpha, Lanes& lastInput, Lanes& lastOutput) noexcept
{
    // y[n] = x[n-1] + α (x[n] - y[n-1]), the same allpass as one section. lastInput may change
    // only after lastOutput, which still needs x[n-1]. With α = (1 - d) / (1 + d), the delay near
    // DC is d samples.
    lastOutput = lastInput + alpha * (x - lastOutput);
    lastInput = x;
    return lastOutput;
}

// The fractional delay's coefficient and the states of the channels a and b.
template <typename Sample>
struct FractionalDelayChannels
{
    // Shared by both channels; each pointer addresses one entry of the per-channel delay state,
    // and A and B are equal for a lone channel.
    Sample alpha;
    Sample* lastInputA;
    Sample* lastInputB;
    Sample* lastOutputA;
    Sample* lastOutputB;
};

// One stage for channels a and b (the same pointer for a lone channel), the
// direct and delayed branches' section counts fixed at compile time.
template <typename Sample, typename Lanes, size_t numDirect, size_t numDelayed>
struct Kernels
{
    static constexpr size_t numSections = numDirect + numDelayed;

    // Both channels' section states, held as lane values for the length of one call, with each α
    // broadcast.
    struct Loaded
    {
        Lanes alphas[numSections];
        Lanes states[numSections];
    };

    // Section n's state of channel a is statesA[n], and likewise for b, so each channel's states
    // are contiguous.
    static Loaded load (const Sample* alphas, const Sample* statesA, const Sample* statesB) noexcept
    {
        Loaded loaded;

        for (size_t n = 0; n < numSections; ++n)
        {
            loaded.alphas[n] = Lanes::broadcast (alphas[n]);
            loaded.states[n] = Lanes::load (statesA, statesB, n);
        }

        return loaded;
    }

    // The loop works on the loaded copies only, so this write-back must follow it.
    static void storeStates (const Loaded& loaded, Sample* statesA, Sample* statesB) noexcept
    {
        for (size_t n = 0; n < numSections; ++n)
            loaded.states[n].store (statesA, statesB, n);
    }

    // Every input sample gives an even output through the direct branch and an
    // odd one through the delayed branch.
    static void up (const Sample* alphas, Sample* statesA, Sample* statesB,
                    const Sample* inA, const Sample* inB, Sample* outA, Sample* outB, size_t length) noexcept
    {
        auto f = load (alphas, statesA, statesB);

        for (size_t i = 0; i < length; ++i)
        {
            const auto x = Lanes::load (inA, inB, i);
            // The direct branch uses sections [0, numDirect) and writes output 2i; the delayed
            // branch uses the rest and writes 2i + 1. Both read the same input x.
            throughSections<0, numDirect> (x, f.alphas, f.states).store (outA, outB, i << 1);
            throughSections<numDirect, numDelayed> (x, f.alphas, f.states).store (outA, outB, (i << 1) + 1);
        }

        storeStates (f, statesA, statesB);
    }

    // Even inputs through the direct branch, odd ones through the delayed branch;
    // each output averages the direct branch's value with the delayed branch's
    // previous one. The last stage down also runs the fractional delay, in the
    // same loop, so that its recurrence overlaps the filters'.
    template <bool delayFractionally>
    static void down (const Sample* alphas, Sample* statesA, Sample* statesB, Sample* delayA, Sample* delayB,
                      const Sample* inA, const Sample* inB, Sample* outA, Sample* outB, size_t length,
                      const FractionalDelayChannels<Sample>& fractional) noexcept
    {
        auto f = load (alphas, statesA, statesB);
        // The delayed branch's last output from the previous call, one value per channel, which
        // the first output of this call averages.
        auto delayed = Lanes::load (delayA, delayB, 0);
        const auto half = Lanes::broadcast (static_cast<Sample> (0.5));
        const auto alpha = Lanes::broadcast (fractional.alpha);
        auto lastInput = Lanes::load (fractional.lastInputA, fractional.lastInputB, 0);
        auto lastOutput = Lanes::load (fractional.lastOutputA, fractional.lastOutputB, 0);

        for (size_t i = 0; i < length; ++i)
        {
            const auto direct = throughSections<0, numDirect> (Lanes::load (inA, inB, i << 1), f.alphas, f.states);
            const auto next = throughSections<numDirect, numDelayed> (Lanes::load (inA, inB, (i << 1) + 1), f.alphas, f.states);
            // Adding the delayed branch's output from the previous low-rate step puts the
            // polyphase z^-1 on that branch, and the 0.5 halves the sum. With direct outputs d0,
            // d1 and delayed outputs e0, e1, the outputs are (prev + d0) / 2, then (e0 + d1) / 2.
            const auto y = (delayed + direct) * half;
            delayed = next;

            // Chosen at compile time, so the loop makes no per-sample test for the delay.
            if constexpr (delayFractionally)
                throughFractionalDelay (y, alpha, lastInput, lastOutput).store (outA, outB, i);
            else
                y.store (outA, outB, i);
        }

        // Saves the pending delayed value and the section states for the next call.
        delayed.store (delayA, delayB, 0);
        storeStates (f, statesA, statesB);

        if constexpr (delayFractionally)
        {
            lastInput.store (fractional.lastInputA, fractional.lastInputB, 0);
            lastOutput.store (fractional.lastOutputA, fractional.lastOutputB, 0);
        }
    }
};

// The same arithmetic for branch lengths without a compiled shape: one channel at
// a time, states in memory.
template <typename Sample>
Sample throughSections (Sample x, const Sample* alphas, Sample* states, size_t first, size_t end) noexcept
{
    // The same recurrence as the unrolled throughSections, on states in memory.
    for (auto n = first; n < end; ++n)
    {
        const auto output = alphas[n] * x + states[n];
        states[n] = x - alphas[n] * output;
        x = output;
    }

    return x;
}

// Works on the states of one channel, its sections in the flat order of branches.alphas. Output 2i
// comes from the direct branch and 2i + 1 from the delayed branch.
template <typename Sample>
void upAnyShape (const typename tavro::HalfBandOversampler<Sample>::Branches& branches, Sample* states,
                 const Sample* in, Sample* out, size_t length) noexcept
{
    const auto* alphas = branches.alphas.data();
    const auto numSections = branches.alphas.size();

    for (size_t i = 0; i < length; ++i)
    {
        out[i << 1] = throughSections (in[i], alphas, states, 0, branches.numDirect);
        out[(i << 1) + 1] = throughSections (in[i], alphas, states, branches.numDirect, numSections);
    }
}

// delayed is the channel's entry of downDelays, carried from call to call like the kernels'
// delayed value.
template <typename Sample>
void downAnyShape (const typename tavro::HalfBandOversampler<Sample>::Branches& branches, Sample* states, Sample& delayed,
                   const Sample* in, Sample* out, size_t length) noexcept
{
    const auto* alphas = branches.alphas.data();
    const auto numSections = branches.alphas.size();

    for (size_t i = 0; i < length; ++i)
    {
        const auto direct = throughSections (in[i << 1], alphas, states, 0, branches.numDirect);
        const auto next = throughSections (in[(i << 1) + 1], alphas, states, branches.numDirect, numSections);
        out[i] = (delayed + direct) * static_cast<Sample> (0.5);
        delayed = next;
    }
}

// A separate, in-place pass over one channel's block that has already been downsampled; only the A
// pointers are used.
template <typename Sample>
void delayAnyShape (Sample* samples, size_t length, const FractionalDelayChannels<Sample>& fractional) noexcept
{
    auto lastInput = OneChannel<Sample> { *fractional.lastInputA };
    auto lastOutput = OneChannel<Sample> { *fractional.lastOutputA };

    for (size_t i = 0; i < length; ++i)
        samples[i] = throughFractionalDelay (OneChannel<Sample> { samples[i] }, OneChannel<Sample> { fractional.alpha }, lastInput, lastOutput).v;

    *fractional.lastInputA = lastInput.v;
    *fractional.lastOutputA = lastOutput.v;
}

// Carries the branch lengths as types, so the generic lambda can name Kernels for them.
template <size_t direct, size_t delayed>
struct Shape
{
    static constexpr size_t numDirect = direct;
    static constexpr size_t numDelayed = delayed;
};

// The branch lengths that the maximum-quality design gives its stages: up and
// down for the first stage, then for the second. Any other shape still works,
// only slower.
template <typename Visit>
bool withCompiledShape (size_t numDirect, size_t numDelayed, Visit&& visit)
{
    // visit runs for at most one shape; a false return tells the caller to use the any-shape loops
    // instead.
    if (numDirect == 4 && numDelayed == 3) { visit (Shape<4, 3> {}); return true; }
    if (numDirect == 3 && numDelayed == 3) { visit (Shape<3, 3> {}); return true; }
    if (numDirect == 3 && numDelayed == 2) { visit (Shape<3, 2> {}); return true; }
    if (numDirect == 2 && numDelayed == 2) { visit (Shape<2, 2> {}); return true; }
    return false;
}

// juce::dsp::util::snapToZero sets each value within its small threshold of zero to exactly zero,
// so decaying states settle at zero.
template <typename Sample>
void snapToZero (Sample* values, size_t count) noexcept
{
    for (size_t n = 0; n < count; ++n)
        juce::dsp::util::snapToZero (values[n]);
}

//==============================================================================
// The design's branches as one IIR filter, to read the stage's group delay off
// its phase near DC.
template <typename Sample, typename Path>
juce::dsp::Polynomial<Sample> branchPolynomial (const Path& path, bool numerator)
{
    // Multiplies the sections' numerators, or their denominators, into one polynomial in z^-1,
    // starting from 1, so an empty path gives 1. The raw coefficients hold b0, b1, a1 for a
    // first-order section and b0, b1, b2, a1, a2 for a second-order one, a0 being 1.
    constexpr auto one = static_cast<Sample> (1.0);
    juce::dsp::Polynomial<Sample> product ({ one });

    for (auto* section : path)
    {
        const auto* c = section->getRawCoefficients();

        if (section->getFilterOrder() == 1)
            product = product.getProductWith (numerator ? juce::dsp::Polynomial<Sample> ({ c[0], c[1] })
                                                        : juce::dsp::Polynomial<Sample> ({ one, c[2] }));
        else
            product = product.getProductWith (numerator ? juce::dsp::Polynomial<Sample> ({ c[0], c[1], c[2] })
                                                        : juce::dsp::Polynomial<Sample> ({ one, c[3], c[4] }));
    }

    return product;
}

template <typename Sample>
Sample groupDelayAtDc (const typename juce::dsp::FilterDesign<Sample>::IIRPolyphaseAllpassStructure& structure)
{
    constexpr auto one = static_cast<Sample> (1.0);
    const auto numerator1 = branchPolynomial<Sample> (structure.directPath, true);
    const auto denominator1 = branchPolynomial<Sample> (structure.directPath, false);
    const auto numerator2 = branchPolynomial<Sample> (structure.delayedPath, true);
    const auto denominator2 = branchPolynomial<Sample> (structure.delayedPath, false);

    // The branch sum N1/D1 + N2/D2 over one common denominator. The polyphase factor 1/2 changes
    // no phase and is left out, and the delayed path's leading delay section is part of its
    // polynomial here.
    auto numerator = numerator1.getProductWith (denominator2).getSumWith (numerator2.getProductWith (denominator1));
    auto denominator = denominator1.getProductWith (denominator2);

    juce::dsp::IIR::Coefficients<Sample> filter;
    // Cleared so that only the taps added below remain.
    filter.coefficients.clear();
    // IIR::Coefficients keeps the numerator, then the denominator without its leading term, all
    // divided by that term; hence the division and a second loop that starts at 1.
    const auto inversion = one / denominator[0];

    for (int i = 0; i <= numerator.getOrder(); ++i)
        filter.coefficients.add (numerator[i] * inversion);

    for (int i = 1; i <= denominator.getOrder(); ++i)
        filter.coefficients.add (denominator[i] * inversion);

    // A sampleRate of 1.0 makes the probe frequency cycles per sample. A phase of -0.0025 rad, for
    // instance, gives 0.0025 / (2π · 0.0001), about 3.98 samples.
    return static_cast<Sample> (-(filter.getPhaseForFrequency (profile::latencyProbeFrequency, 1.0))
                                / (profile::latencyProbeFrequency * juce::MathConstants<double>::twoPi));
}

template <typename Sample>
typename tavro::HalfBandOversampler<Sample>::Branches branchesOf (const typename juce::dsp::FilterDesign<Sample>::IIRPolyphaseAllpassStructure& structure)
{
    // Each section's first coefficient becomes one α, direct path first; numDirect marks where the
    // delayed branch's alphas start in the flat list.
    typename tavro::HalfBandOversampler<Sample>::Branches branches;

    for (auto* section : structure.directPath)
        branches.alphas.push_back (section->coefficients[0]);

    branches.numDirect = branches.alphas.size();

    // The delayed branch starts with the pure delay, which the polyphase form
    // gets for free.
    for (auto i = 1; i < structure.delayedPath.size(); ++i)
        branches.alphas.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);

    return branches;
}
} // namespace

namespace tavro
{
template <typename Sample>
HalfBandOversampler<Sample>::HalfBandOversampler (size_t channels, size_t numStages)
    : numChannels (channels)
{
    // At most two stages, and at least one channel.
    jassert (numChannels > 0 && numStages <= 2);

    size_t order = 1;

    for (size_t n = 0; n < numStages; ++n)
    {
        // For n = 1, the second stage, this gives transition widths of 0.10 and 0.12 and stopbands
        // of -80 and -65 dB.
        const auto scale = n == 0 ? profile::firstStageTransitionScale : 1.0f;
        const auto perStage = profile::stopbandDbPerStage * static_cast<float> (n);
        const auto designUp = juce::dsp::FilterDesign<Sample>::designIIRLowpassHalfBandPolyphaseAllpassMethod (
            static_cast<Sample> (profile::transitionWidthUp * scale), static_cast<Sample> (profile::stopbandDbUp + perStage));
        const auto designDown = juce::dsp::FilterDesign<Sample>::designIIRLowpassHalfBandPolyphaseAllpassMethod (
            static_cast<Sample> (profile::transitionWidthDown * scale), static_cast<Sample> (profile::stopbandDbDown + perStage));

        // Each stage's delay is in samples at its own rate, 2^(n+1) times the host rate, so
        // dividing by order after doubling it converts to host samples: L0 / 2 for stage 0, L1 / 4
        // for stage 1.
        auto stageLatency = groupDelayAtDc<Sample> (designUp);
        stageLatency += groupDelayAtDc<Sample> (designDown);
        order *= 2;
        uncompensatedLatency += stageLatency / static_cast<Sample> (order);

        Stage stage;
        stage.up = branchesOf<Sample> (designUp);
        stage.down = branchesOf<Sample> (designDown);
        // Channel-major: channel c's sections start at c times the section count.
        stage.upStates.assign (numChannels * stage.up.alphas.size(), Sample (0));
        stage.downStates.assign (numChannels * stage.down.alphas.size(), Sample (0));
        // One pending delayed-branch value per channel, for the downsampling loop.
        stage.downDelays.assign (numChannels, Sample (0));
        stages.push_back (std::move (stage));
    }

    // 2 or 4, or 1 with no stages.
    factor = order;

    // Delay the output by the fraction that makes the latency whole.
    fractionalDelay = static_cast<Sample> (1.0) - (uncompensatedLatency - std::floor (uncompensatedLatency));

    // A latency of 3.3 host samples gives 0.7, for 4.0 in all. A latency of 3.6 gives 0.4, which
    // the floor below raises to 1.4, for 5.0. A whole latency gives 1, which becomes 0.
    if (juce::approximatelyEqual (fractionalDelay, static_cast<Sample> (1.0)))
        fractionalDelay = static_cast<Sample> (0.0);
    else if (fractionalDelay < static_cast<Sample> (profile::fractionalDelayFloor))
        fractionalDelay += static_cast<Sample> (1.0);

    // The delay line's own split into whole and fractional samples; the whole
    // part always comes out 0 for a fraction in [0.618, 1.618).
    const auto limited = juce::jlimit (static_cast<Sample> (0), static_cast<Sample> (profile::fractionalDelayMaximum), fractionalDelay);
    // After clamping to [0, 8], a delay of 1.4 floors to whole 1 and fraction 0.4.
    auto whole = static_cast<int> (std::floor (limited));
    auto fraction = limited - static_cast<Sample> (whole);

    // The 0.4 moves here to whole 0 and fraction 1.4; delays of 0.7 and 0 already have whole 0.
    if (fraction < static_cast<Sample> (profile::fractionalDelayFloor) && whole >= 1)
    {
        fraction++;
        whole--;
    }

    jassert (whole == 0);
    // The Thiran coefficient for delay d: 0.7 gives 0.3 / 1.7, about 0.176, and 1.4 gives -0.4 /
    // 2.4, about -0.167. A fraction of 0 gives 1, but then processSamplesDown does not run the
    // delay.
    delay.alpha = (1 - fraction) / (1 + fraction);
    // One input state and one output state per channel.
    delay.lastInputs.assign (numChannels, Sample (0));
    delay.lastOutputs.assign (numChannels, Sample (0));
}

template <typename Sample>
void HalfBandOversampler<Sample>::initProcessing (size_t maximumHostSamples)
{
    // Stage n's buffer holds the host length times 2^(n+1): for 512 host samples, 1024 and 2048.
    // The buffers are allocated here, so this must run before processing, and no block may be
    // longer than maximumHostSamples.
    auto length = maximumHostSamples;

    for (auto& stage : stages)
    {
        length *= 2;
        stage.buffer.setSize (static_cast<int> (numChannels), static_cast<int> (length), false, false, true);
    }

    // Holds the copy that passes through when there are no stages.
    unfiltered.setSize (static_cast<int> (numChannels), static_cast<int> (maximumHostSamples), false, false, true);
    // New buffers start with cleared filter states.
    reset();
}

template <typename Sample>
void HalfBandOversampler<Sample>::reset() noexcept
{
    // Clears the filter, delayed-branch and fractional-delay states; buffer contents are left as
    // they are.
    for (auto& stage : stages)
    {
        std::fill (stage.upStates.begin(), stage.upStates.end(), Sample (0));
        std::fill (stage.downStates.begin(), stage.downStates.end(), Sample (0));
        std::fill (stage.downDelays.begin(), stage.downDelays.end(), Sample (0));
    }

    std::fill (delay.lastInputs.begin(), delay.lastInputs.end(), Sample (0));
    std::fill (delay.lastOutputs.begin(), delay.lastOutputs.end(), Sample (0));
}

template <typename Sample>
juce::dsp::AudioBlock<Sample> HalfBandOversampler<Sample>::processSamplesUp (const juce::dsp::AudioBlock<const Sample>& input) noexcept
{
    // Channels beyond the count given to the constructor are ignored.
    const auto channels = juce::jmin (input.getNumChannels(), numChannels);
    auto length = input.getNumSamples();

    // With no stages the input is copied, and processSamplesDown copies it back.
    if (stages.empty())
    {
        for (size_t c = 0; c < channels; ++c)
            std::copy_n (input.getChannelPointer (c), length, unfiltered.getWritePointer (static_cast<int> (c)));

        return juce::dsp::AudioBlock<Sample> (unfiltered).getSubsetChannelBlock (0, channels).getSubBlock (0, length);
    }

    auto source = [&input] (size_t c) { return input.getChannelPointer (c); };
    // Null for the first stage, which reads the host input; later stages read the previous stage's
    // buffer.
    const Sample* const* previous = nullptr;

    for (auto& stage : stages)
    {
        auto* const* out = stage.buffer.getArrayOfWritePointers();
        const auto sectionsPerChannel = stage.up.alphas.size();
        const auto* alphas = stage.up.alphas.data();
        auto in = [&] (size_t c) { return previous == nullptr ? source (c) : previous[c]; };
        auto states = [&] (size_t c) { return stage.upStates.data() + c * sectionsPerChannel; };

        // The delayed branch's length is whatever follows the direct sections.
        const auto compiled = withCompiledShape (stage.up.numDirect, sectionsPerChannel - stage.up.numDirect, [&] (auto shape)
        {
            using S = decltype (shape);
            size_t c = 0;

            // Channels 0 and 1, 2 and 3, and so on run as pairs; an odd last channel runs alone
            // and is given its pointers twice.
            for (; c + 1 < channels; c += 2)
                Kernels<Sample, TwoChannels<Sample>, S::numDirect, S::numDelayed>::up (alphas, states (c), states (c + 1),
                                                                                       in (c), in (c + 1), out[c], out[c + 1], length);

            if (c < channels)
                Kernels<Sample, OneChannel<Sample>, S::numDirect, S::numDelayed>::up (alphas, states (c), states (c),
                                                                                      in (c), in (c), out[c], out[c], length);
        });

        if (! compiled)
            for (size_t c = 0; c < channels; ++c)
                upAnyShape<Sample> (stage.up, states (c), in (c), out[c], length);

        // Only the channels just processed are snapped.
        snapToZero (stage.upStates.data(), channels * sectionsPerChannel);
        previous = out;
        // The next stage reads twice as many samples.
        length *= 2;
    }

    // The caller must write its oversampled result into this block, the last stage's buffer,
    // because that is where processSamplesDown reads from.
    return juce::dsp::AudioBlock<Sample> (stages.back().buffer).getSubsetChannelBlock (0, channels).getSubBlock (0, length);
}
} // namespace tavro

namespace tavro
{
template <typename Sample>
void HalfBandOversampler<Sample>::processSamplesDown (juce::dsp::AudioBlock<Sample>& output) noexcept
{
    const auto channels = juce::jmin (output.getNumChannels(), numChannels);
    const auto hostLength = output.getNumSamples();
    auto destination = [&output] (size_t c) { return output.getChannelPointer (c); };

    if (stages.empty())
    {
        for (size_t c = 0; c < channels; ++c)
            std::copy_n (unfiltered.getReadPointer (static_cast<int> (c)), hostLength, destination (c));

        return;
    }

    // Last stage first, each one into the buffer of the stage before it.
    for (auto n = stages.size() - 1; n > 0; --n)
    {
        auto* const* previous = stages[n - 1].buffer.getArrayOfWritePointers();
        // Stage n turns hostLength << (n + 1) samples of its buffer into hostLength << n samples
        // in stage n - 1's buffer: with two stages and 512 host samples, 2048 become 1024.
        downsampleInto (stages[n], [previous] (size_t c) { return previous[c]; }, channels, hostLength << n, false);
    }

    // Only the final pass, into the host's output, runs the fractional delay, and only when that
    // delay is above 0.
    downsampleInto (stages.front(), destination, channels, hostLength, fractionalDelay > static_cast<Sample> (0.0));
}

template <typename Sample>
template <typename Destination>
void HalfBandOversampler<Sample>::downsampleInto (Stage& stage, Destination&& destination, size_t channels, size_t length,
                                                  bool delayFractionally) noexcept
{
    const auto* const* in = stage.buffer.getArrayOfReadPointers();
    const auto sectionsPerChannel = stage.down.alphas.size();
    const auto* alphas = stage.down.alphas.data();
    auto* delays = stage.downDelays.data();
    auto states = [&] (size_t c) { return stage.downStates.data() + c * sectionsPerChannel; };
    // Points at channel a's and channel b's fractional-delay states, both at a for a lone channel.
    auto fractionalFor = [this] (size_t a, size_t b)
    {
        return FractionalDelayChannels<Sample> { delay.alpha, delay.lastInputs.data() + a, delay.lastInputs.data() + b,
                                                 delay.lastOutputs.data() + a, delay.lastOutputs.data() + b };
    };

    const auto compiled = withCompiledShape (stage.down.numDirect, sectionsPerChannel - stage.down.numDirect, [&] (auto shape)
    {
        using S = decltype (shape);
        using Pair = Kernels<Sample, TwoChannels<Sample>, S::numDirect, S::numDelayed>;
        using Single = Kernels<Sample, OneChannel<Sample>, S::numDirect, S::numDelayed>;
        // Picks a fixed instantiation once per call, so the per-sample loop carries no test of
        // delayFractionally.
        const auto pair = delayFractionally ? &Pair::template down<true> : &Pair::template down<false>;
        const auto single = delayFractionally ? &Single::template down<true> : &Single::template down<false>;
        size_t c = 0;

        for (; c + 1 < channels; c += 2)
            pair (alphas, states (c), states (c + 1), delays + c, delays + c + 1,
                  in[c], in[c + 1], destination (c), destination (c + 1), length, fractionalFor (c, c + 1));

        if (c < channels)
            single (alphas, states (c), states (c), delays + c, delays + c,
                    in[c], in[c], destination (c), destination (c), length, fractionalFor (c, c));
    });

    // Without a compiled shape, the delay runs as its own pass after downsampling.
    if (! compiled)
    {
        for (size_t c = 0; c < channels; ++c)
            downAnyShape<Sample> (stage.down, states (c), delays[c], in[c], destination (c), length);

        if (delayFractionally)
            for (size_t c = 0; c < channels; ++c)
                delayAnyShape (destination (c), length, fractionalFor (c, c));
    }

    snapToZero (stage.downStates.data(), channels * sectionsPerChannel);
}

// The definitions live in this file, so only the float and double instantiations exist for other
// files to use.
template class HalfBandOversampler<float>;
template class HalfBandOversampler<double>;
} // namespace tavro
