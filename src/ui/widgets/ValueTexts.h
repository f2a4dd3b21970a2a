#pragma once

#include <juce_core/juce_core.h>

// Numbers as the sliders and the timeline's tooltips show them and read them
// back. Pure functions.

// Halves to even, in the default rounding mode.
double roundHalfEven(double value);
// "pp" up to 31, "p" to 51, "mp" to 71, "mf" to 91, "f" to 111, "ff" above.
juce::String dynamicsSymbol(int velocity);
// A typed number: "," reads as ".", a trailing "%" and a leading word
// (such as a dynamics symbol) are ignored; NaN when it is not a number.
double parseTypedNumber(const juce::String& text);
