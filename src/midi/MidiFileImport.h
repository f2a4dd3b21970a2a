#pragma once

#include "midi/MidiClipImport.h"

#include <juce_core/juce_core.h>

// The editor's MIDI file import: every note source of a file becomes one clip
// that is laid into a Section as its progression or as notes. A layer that
// Canthera exported keeps its scale degrees in the Section's scale; the notes
// of a plain file move to the nearest tone of the Section's scale. Message
// thread; the file is read only through the MIDI file readers.

namespace Dunvane
{
// Reads the file and overlays it; the Project changes only when all of it
// succeeded. The target's flags are used as given, except that the Project is
// always validated first and the polyphony always checked after.
juce::Result applyCantheraLayerMidi(Project& project, const juce::File& file, const MidiImportTarget& target);
} // namespace Dunvane
