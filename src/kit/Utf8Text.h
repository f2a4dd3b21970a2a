#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The one way bytes from outside become text.
//
// JUCE 7.0.5 sizes a string's copy of invalid UTF-8 by decoding it and then
// copies the raw bytes up to the zero byte, which can write past the copy;
// its own validity check lets encoded surrogates through, which then read
// back as U+FFFD and change the text on every save. So every byte sequence
// from a file, a host, a MIDI event, a folder listing or the network is
// checked here first, and no other code makes a juce::String of such bytes.

namespace tavrel
{
// Whether the bytes are UTF-8 as RFC 3629 defines it: no overlong forms, no
// encoded surrogates (U+D800..U+DFFF), nothing beyond U+10FFFF, and no
// sequence cut off at the end. A zero byte counts as invalid, since a JUCE
// string would silently end there.
bool isValidUtf8(const void* data, size_t size) noexcept;

// The text of size bytes when they pass isValidUtf8, otherwise nothing.
std::optional<juce::String> textFromUtf8(const void* data, size_t size);

// The same for a zero-terminated byte string, such as a name from a folder listing.
std::optional<juce::String> textFromUtf8(const char* zeroTerminated);

// Appends one code point (at most U+10FFFF) as its UTF-8 bytes. A surrogate
// gets the three bytes it would have as a code point, which isValidUtf8
// refuses: a way to show a name that is not text.
void appendUtf8(std::string& out, std::uint32_t codePoint);

// Text from a file that may start with a byte-order mark: UTF-8 (the mark is
// dropped), UTF-16 little- or big-endian, or UTF-8 without one. Nothing when
// the bytes are not valid text in their encoding (an unpaired surrogate, a
// zero character, a unit cut off at the end).
std::optional<juce::String> textFromMarkedBytes(const void* data, size_t size);
} // namespace tavrel
