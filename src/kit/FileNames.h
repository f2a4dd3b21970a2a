#pragma once

#include <juce_core/juce_core.h>

// The one way a name from a song, a Section or a dialog becomes a file name.
// Such names are outside input: they may hold separators, "..", control
// characters, Windows device names or more bytes than a file system takes, and
// none of that may steer a write out of the folder it is meant for.

namespace tavrel
{
enum class FileNameRules
{
    posix,
    windows
};

// The rules of the system this build runs on.
FileNameRules nativeFileNameRules() noexcept;

// name made legal as (part of) a file name: JUCE's createLegalFileName rules
// (the characters "\"#@,;:<>*^|?\\/" removed, at most 128 characters), then
// control characters U+0000..U+001F and DEL removed. Under the Windows rules
// trailing dots and spaces go too, and a device name (CON, PRN, AUX, NUL,
// COM1-9, LPT1-9, with or without an extension) counts as nothing. "." and
// ".." count as nothing. The result may be empty.
juce::String legalFileNamePart(const juce::String& name, FileNameRules rules = nativeFileNameRules());

// A complete file name: the legal form of name, or of fallback when that is
// empty, followed by extension (such as ".mid"), cut at a character boundary
// so that the whole name takes at most 255 bytes of UTF-8. Empty when both
// name and fallback come to nothing.
juce::String legalFileName(const juce::String& name, const juce::String& extension, const juce::String& fallback,
                           FileNameRules rules = nativeFileNameRules());

// The file called fileName directly inside folder, or the empty file when the
// name is empty or would lead anywhere else.
juce::File directChildFile(const juce::File& folder, const juce::String& fileName);

// The most bytes of UTF-8 a file name may take.
inline constexpr int maxFileNameBytes = 255;
} // namespace tavrel
