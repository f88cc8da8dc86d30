#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include <locale.h>
#if JUCE_MAC
 #include <xlocale.h>
#endif

// How numbers are read from a restored state. The state's reader and the noise
// seeds share these, so a number is taken exactly as it was accepted.
namespace tavro::state_numbers
{
namespace state_profile
{
    inline constexpr double lowestSeed = 1.0;
    inline constexpr double highestSeed = 4294967295.0;
}

namespace detail
{
#if JUCE_WINDOWS
    inline double convertWithPointSeparator (const char* text, char** end)
    {
        static const _locale_t classicLocale = _create_locale (LC_ALL, "C");
        return _strtod_l (text, end, classicLocale);
    }
#else
    // The host may have set any locale; a saved state always uses a point.
    inline double convertWithPointSeparator (const char* text, char** end)
    {
        static const locale_t classicLocale = newlocale (LC_ALL_MASK, "C", static_cast<locale_t> (nullptr));
        return strtod_l (text, end, classicLocale);
    }
#endif
} // namespace detail

// The number a property's text holds, when the whole trimmed text is one finite
// number in range; nothing otherwise.
inline std::optional<double> readFiniteNumber (const juce::var& v)
{
    const auto text = v.toString().trim();

    if (text.isEmpty())
        return std::nullopt;

    const auto* const start = text.toRawUTF8();
    char* end = nullptr;
    errno = 0;
    const auto number = detail::convertWithPointSeparator (start, &end);
    const auto rangeError = errno == ERANGE;

    if (end == start || *end != '\0' || rangeError || ! std::isfinite (number))
        return std::nullopt;

    return number;
}

// Exact on purpose: a choice index or a seed is whole or it is refused.
inline bool isWholeNumber (double value)
{
    return juce::exactlyEqual (std::floor (value), value);
}

// A noise seed is a whole number the generator can hold, never 0 (which the
// engine would read as "use the built-in seed").
inline std::optional<std::uint32_t> readNoiseSeed (const juce::var& v)
{
    const auto number = readFiniteNumber (v);

    if (! number || ! isWholeNumber (*number)
        || *number < state_profile::lowestSeed || *number > state_profile::highestSeed)
        return std::nullopt;

    return static_cast<std::uint32_t> (*number);
}
} // namespace tavro::state_numbers
