#pragma once

#include <juce_core/juce_core.h>

// The forms in which a file is offered to other programs by clipboard or
// drag. Pure functions, so every platform's tests check every form.

namespace tavrel
{
// The Windows DROPFILES block of one file: the 20-byte header (offset of the
// list 20, drop point 0, 0, non-client flag 0, wide-character flag 1), then
// the full path in UTF-16 little-endian with its terminating zero, then one
// more zero character ending the list. Path bytes n (terminator included)
// give a block of n + 22 bytes.
juce::MemoryBlock makeFileDropBlock(const juce::String& fullPath);

// "file://" followed by the path's UTF-8 bytes, each byte other than an
// unreserved character (letters, digits, "-", ".", "_", "~") or "/" written
// as "%" and two upper-case hexadecimal digits. A space, a "%" or a "#" in a
// file name survives the trip to a file manager or a host this way.
juce::String fileUri(const juce::String& fullPath);
} // namespace tavrel
