#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <string>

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

// The text of a parsed value that has one: a string, a number, a boolean, or
// the empty text for null. Nothing for an object (JUCE would write "Object 0x"
// and its heap address) or an array: a field of that kind is unusable where
// a text is expected.
std::optional<juce::String> scalarText(const juce::var& value);

// Byte counts of the text write() produces, worked out without producing it.
// They agree with write() byte for byte on every tree of strings, numbers,
// booleans, arrays and plain DynamicObjects (a DynamicObject subclass that
// writes itself differently is counted as a plain one).
std::uint64_t writtenBytes(const juce::var& value, bool allOnOneLine);

// Bytes of text as a written string value, its quotes included.
std::uint64_t stringBytes(const juce::String& text);

// Bytes of numberText(value), from a small per-thread memory of recent values.
std::uint64_t numberBytes(double value);

// Bytes of an integer as the writer prints it.
std::uint64_t integerBytes(juce::int64 value) noexcept;

// Spaces each nesting level of multi-line text adds.
inline constexpr std::uint64_t indentSize = 2;

// Bytes of a bracketed array or object whose count members add up to
// memberBytes (an object member counting its quoted key and the ": " after
// it), its closing bracket at indent.
std::uint64_t listBytes(std::uint64_t count, std::uint64_t memberBytes, std::uint64_t indent, bool allOnOneLine,
                        bool isObject) noexcept;

// Bytes of the line break between multi-line members (JUCE's default new line).
inline std::uint64_t newLineBytes() noexcept
{
    return std::char_traits<char>::length(juce::NewLine::getDefault());
}

namespace detail
{
// The checks and surrogate repair that parse() runs before JUCE's parser
// sees the text; prepared receives the text to hand on.
juce::Result guardText(const juce::String& text, juce::String& prepared);

// The writer as it was first built on JUCE's own JSON writer, the bell
// filter and exact-number objects: slower, kept so tests can hold write()
// to the same bytes.
void writeThroughJuce(juce::OutputStream& stream, const juce::var& value, bool allOnOneLine);
} // namespace detail
} // namespace tavrel::json
