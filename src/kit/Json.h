#pragma once

#include <juce_core/juce_core.h>

// The one way JSON text enters and leaves the process.
//
// parse() reads as JUCE's parser does on Linux (same values, same messages)
// on every platform, guarded against input that would crash or corrupt a
// recursive parser; write() and toString() fix the one invalid escape JUCE's
// writer produces. No other code parses or writes JSON text directly.

namespace tavrel::json
{
inline constexpr int maxNestingDepth = 64;

// Parses JSON text from outside. Refuses nesting deeper than maxNestingDepth,
// integer parts of more than 18 digits, exponents of more than 9 digits and a
// minus sign that no digit follows before JUCE sees them, and turns escaped
// UTF-16 surrogate pairs into the characters they encode (an unpaired one
// becomes U+FFFD). JUCE's single-quoted strings still read. On failure out is
// void.
juce::Result parse(const juce::String& text, juce::var& out);

// Writes JSON text through JUCE's writer, with U+0007 escaped as \u0007
// rather than JUCE's invalid \a, and every finite double in a text that
// parse() reads back as the same double (see numberText).
void write(juce::OutputStream& stream, const juce::var& value, bool allOnOneLine);
juce::String toString(const juce::var& value, bool allOnOneLine);

// The text the writer prints for a number: JUCE's own number text for a
// finite double where that reads back as the same double, otherwise the
// shortest text that does; "null" for NaN and the infinities. Everything that compares
// or measures written numbers goes through here, so it always agrees with the
// writer.
juce::String numberText(double value);

namespace detail
{
// The checks and surrogate repair that parse() runs before JUCE's parser
// sees the text; prepared receives the text to hand on.
juce::Result guardText(const juce::String& text, juce::String& prepared);
} // namespace detail
} // namespace tavrel::json
