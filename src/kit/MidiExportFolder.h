#pragma once

#include <juce_core/juce_core.h>

// Where MIDI files handed to the desktop (by clipboard or drag) are written:
// each export gets a new folder of its own, so two exports never collide and
// a file already pasted somewhere stays readable. The folders are kept.
//
// On Linux the exports live below the user's private runtime folder
// ($XDG_RUNTIME_DIR, when it is the user's own folder that nobody else can
// enter) or else ~/.cache, never in the shared /tmp, where another user could
// prepare the folder first and read or swap the files. Every level is created
// private (0700), belongs to the user and is no symbolic link. On Windows the
// base is the user's temporary folder.

namespace tavrel
{
// The folder every export folder lives below, as described above. Not created.
juce::File midiExportBaseFolder();

// Creates base/"Tavrel MIDI Exports"/<product>/<id>, where the product folder
// is productName made legal as a file name and the id is a new random UUID as
// 32 lower-case hexadecimal digits; the id folder is always new. Returns the
// id folder, or the empty file when any level cannot be created or is refused
// (a link, a folder of another user or one others can enter).
juce::File makeMidiExportFile(const juce::String& productName, const juce::File& base);

// The same below midiExportBaseFolder().
juce::File makeMidiExportFile(const juce::String& productName);

// The file a Section's MIDI export is written to inside exportFolder: the
// Section's name made legal, or "Section " and its 1-based number when that
// leaves nothing, with the extension ".mid". The empty file when no such
// name fits (it always does for a real folder).
juce::File sectionMidiExportFile(const juce::File& exportFolder, const juce::String& sectionName, int sectionNumber);
} // namespace tavrel
