#pragma once

// Engine-internal: one set of arithmetic for a plain double and for several doubles side by side.
//
// The engine's kernels are templates over the lane type. Every lane type offers only operations
// that round exactly like the scalar ones (+ - * / sqrt, comparisons, selects, bit moves; never a
// fused multiply-add), so a value computed in any lane of any width has the same bits as the same
// value computed alone. The per-frame and the block paths rely on that.
//
// Everything lives in an unnamed namespace: a translation unit built for a wider instruction set
// gets its own copies instead of lending them to the others at link time. This header: a plain
// double as a lane type of width one, and the switches the wider ones share.


#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define COBALTINE_SSE2 1
#else
 #define COBALTINE_SSE2 0
#endif

// Address and thread sanitizer builds (GCC says so with a macro, clang through __has_feature).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define COBALTINE_SANITIZED 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define COBALTINE_SANITIZED 1
 #endif
#endif

// The kernels are small and called once per sample: they must melt into the loops that call them.
// Not under the sanitizers, though: there each block path forced into one function holds thousands
// of instrumented locals, whose analysis grows faster than the function does and took minutes per
// file. Only how the code is laid out changes, never a result: every operation and its rounding
// stay as written.
#if defined(__GNUC__) && ! defined(COBALTINE_SANITIZED)
 #define COBALTINE_INLINE inline __attribute__ ((always_inline))
 #define COBALTINE_INLINE_LAMBDA __attribute__ ((always_inline))
#else
 #define COBALTINE_INLINE inline
 #define COBALTINE_INLINE_LAMBDA
#endif

namespace tavro::dsp::lanes
{
namespace
{
// A plain double as a lane type of width one.
inline double select (bool condition, double a, double b) noexcept { return condition ? a : b; }
inline double sqrtOf (double x) noexcept { return std::sqrt (x); }
inline double absOf (double x) noexcept { return std::fabs (x); }
inline bool maskOf (double, bool condition) noexcept { return condition; }

// An exact comparison, meant as one (the wider lane types' == compares exactly too).
inline bool exactlyEqual (double a, double b) noexcept { return std::equal_to<double>() (a, b); }

inline std::uint64_t bitsOf (double x) noexcept
{
    std::uint64_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

inline double fromBits (std::uint64_t b) noexcept
{
    double x;
    std::memcpy (&x, &b, sizeof x);
    return x;
}

// 2^k for a whole k in [-1022, 1023] held as a double: k + 1.5 * 2^52 holds k in its low bits,
// which are shifted into the exponent field and biased.
inline double powerOfTwo (double k) noexcept
{
    return fromBits ((bitsOf (k + 6755399441055744.0) << 52) + 0x3FF0000000000000ull);
}

// The sign of `sign` on the magnitude of `magnitude` (which has its sign bit clear).
inline double withSignOf (double magnitude, double sign) noexcept
{
    return fromBits (bitsOf (magnitude) | (bitsOf (sign) & 0x8000000000000000ull));
}

// x = 2^e * m with m in [1, 2), for positive normal x; e as a whole double.
inline double exponentOf (double x) noexcept
{
    return static_cast<double> (static_cast<std::int64_t> ((bitsOf (x) >> 52) & 0x7FF) - 1023);
}

inline double mantissaOf (double x) noexcept
{
    return fromBits ((bitsOf (x) & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
}

} // namespace
} // namespace tavro::dsp::lanes
