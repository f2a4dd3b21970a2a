/*
 * Works on its arguments alone: rounding, velocity names, and a parser that strips decoration step
 * by step before it checks that a plain decimal is left.
 */
#include "ui/widgets/ValueTexts.h"

#include <cmath>
#include <limits>

double roundHalfEven(double value)
{
    return std::nearbyint(value);
}

juce::String dynamicsSymbol(int velocity)
{
    if (velocity <= 31)
        return "pp";
    if (velocity <= 51)
        return "p";
    if (velocity <= 71)
        return "mp";
    if (velocity <= 91)
        return "mf";
    if (velocity <= 111)
        return "f";
    return "ff";
}

double parseTypedNumber(const juce::String& text)
{
    constexpr auto notANumber = std::numeric_limits<double>::quiet_NaN();
    auto s = text.trim().replaceCharacter(',', '.');
    if (s.endsWithChar('%'))
        s = s.dropLastCharacters(1).trimEnd();

    // A word in front, such as the dynamics symbol of a velocity text.
    const auto blank = s.indexOfAnyOf(" \t\r\n");
    // The part before the blank must be all letters, so "mf 80" becomes "80" while "1 000" keeps
    // its blank and gives NaN.
    if (blank > 0 && s.substring(0, blank).containsOnly("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"))
        s = s.substring(blank).trimStart();

    auto digits = s;
    if (digits.startsWithChar('-') || digits.startsWithChar('+'))
        digits = digits.substring(1);
    // Checked here because getDoubleValue would read a leading number and ignore what follows;
    // "1.2.3" and "1e3" give NaN.
    if (!digits.containsAnyOf("0123456789") || !digits.containsOnly("0123456789.")
        || digits.indexOfChar('.') != digits.lastIndexOfChar('.'))
        return notANumber;

    const auto value = digits.getDoubleValue();
    return s.startsWithChar('-') ? -value : value;
}
