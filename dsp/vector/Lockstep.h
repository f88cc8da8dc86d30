/*
 * Builds Lockstep<V, N>, an array of N lane values that behaves as one lane type of width N *
 * V::width, so kernels written over a lane type run unchanged on it. Each operator, comparison,
 * select and unary function loops over the parts and applies V's own operation to each part. Every
 * lane therefore gets the same bits it would get with V alone. Comparisons collect V's mask type
 * in a LockstepMask, which select consumes part by part.
 */
#pragma once

// Engine-internal: several vectors of one lane type advanced as one wider value.

#include "dsp/vector/Lanes1.h"

#include <cstddef>

namespace tavro::dsp::lanes
{
namespace
{

// N vectors advanced in lockstep: one long dependency chain becomes N interleaved ones, so the
// dividers and multipliers stay busy while each chain waits for its last result.
template <typename V, int N>
struct Lockstep
{
    // Leaves the parts as V's default constructor leaves them; the operators below fill every part
    // before returning.
    Lockstep() noexcept = default;
    // Broadcasts x to every lane of every part.
    Lockstep (double x) noexcept
    {
        for (auto& p : part)
            p = V (x);
    }

    // Lockstep<Lanes2, 4>, for instance, has width 8.
    static constexpr int width = N * V::width;

    // Part i reads the V::width doubles starting at p + i * V::width, so p needs width readable
    // doubles laid out in part order.
    static Lockstep load (const double* p) noexcept
    {
        Lockstep r;
        for (int i = 0; i < N; ++i)
            r.part[i] = V::load (p + i * V::width);
        return r;
    }

    // The mirror of load, in the same layout.
    void store (double* p) const noexcept
    {
        for (int i = 0; i < N; ++i)
            part[i].store (p + i * V::width);
    }

    V part[static_cast<std::size_t> (N)];
};

// M is whatever V's comparisons return, taken by decltype in the comparison operators below.
template <typename M, int N>
struct LockstepMask
{
    M part[static_cast<std::size_t> (N)];
};

// One template per arithmetic operator, each pairing part i of a with part i of b.
#define COBALTINE_LOCKSTEP_BINARY(op)                                                                   \
    template <typename V, int N>                                                                       \
    inline Lockstep<V, N> operator op (const Lockstep<V, N>& a, const Lockstep<V, N>& b) noexcept      \
    {                                                                                                  \
        Lockstep<V, N> r;                                                                              \
        for (int i = 0; i < N; ++i)                                                                    \
            r.part[i] = a.part[i] op b.part[i];                                                        \
        return r;                                                                                      \
    }
COBALTINE_LOCKSTEP_BINARY (+)
COBALTINE_LOCKSTEP_BINARY (-)
COBALTINE_LOCKSTEP_BINARY (*)
COBALTINE_LOCKSTEP_BINARY (/)
#undef COBALTINE_LOCKSTEP_BINARY

#define COBALTINE_LOCKSTEP_COMPARE(op)                                                                  \
    template <typename V, int N>                                                                       \
    inline auto operator op (const Lockstep<V, N>& a, const Lockstep<V, N>& b) noexcept                \
    {                                                                                                  \
        LockstepMask<decltype (a.part[0] op b.part[0]), N> r;                                          \
        for (int i = 0; i < N; ++i)                                                                    \
            r.part[i] = a.part[i] op b.part[i];                                                        \
        return r;                                                                                      \
    }
COBALTINE_LOCKSTEP_COMPARE (<)
COBALTINE_LOCKSTEP_COMPARE (>)
COBALTINE_LOCKSTEP_COMPARE (<=)
COBALTINE_LOCKSTEP_COMPARE (==)
#undef COBALTINE_LOCKSTEP_COMPARE

template <typename M, typename V, int N>
inline Lockstep<V, N> select (const LockstepMask<M, N>& c, const Lockstep<V, N>& a, const Lockstep<V, N>& b) noexcept
{
    // Part i of the result takes its lanes from part i of a or of b, as part i of the mask says.
    Lockstep<V, N> r;
    for (int i = 0; i < N; ++i)
        r.part[i] = select (c.part[i], a.part[i], b.part[i]);
    return r;
}

// Each unary function forwards to V's overload, part by part.
#define COBALTINE_LOCKSTEP_UNARY(name)                                                                  \
    template <typename V, int N>                                                                       \
    inline Lockstep<V, N> name (const Lockstep<V, N>& x) noexcept                                      \
    {                                                                                                  \
        Lockstep<V, N> r;                                                                              \
        for (int i = 0; i < N; ++i)                                                                    \
            r.part[i] = name (x.part[i]);                                                              \
        return r;                                                                                      \
    }
COBALTINE_LOCKSTEP_UNARY (sqrtOf)
COBALTINE_LOCKSTEP_UNARY (absOf)
COBALTINE_LOCKSTEP_UNARY (powerOfTwo)
#undef COBALTINE_LOCKSTEP_UNARY

template <typename V, int N>
inline Lockstep<V, N> withSignOf (const Lockstep<V, N>& m, const Lockstep<V, N>& s) noexcept
{
    // Puts the sign bits of s onto the magnitudes of m, part by part.
    Lockstep<V, N> r;
    for (int i = 0; i < N; ++i)
        r.part[i] = withSignOf (m.part[i], s.part[i]);
    return r;
}

} // namespace
} // namespace tavro::dsp::lanes
