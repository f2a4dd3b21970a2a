#include "midi/MidiFileImport.h"

#include "midi/MidiFiles.h"
#include "model/Scales.h"

#include <algorithm>
#include <cmath>

namespace Dunvane
{
namespace
{
// Ids tell where a note came from, so that two sources' "imported-1" differ.
juce::String importedNoteId(const MidiImportTarget& target, const MidiNoteSource& source, const juce::String& id)
{
    const juce::String prefix = target.kind == midiImportProgression ? "midi-progression-" : "midi-";
    return prefix + "t" + juce::String(source.track) + "c" + juce::String(source.channel) + "-" + id;
}

// A progression keeps its pitches as written: they are the chords the user
// chose. A note remembers its degree only when its pitch lies in the scale.
void placeProgressionNote(NoteEvent& note, const ScaleSpec& destination)
{
    const auto position = scalePositionForPitch(note.target.fixedMidiNote, destination);

    if (position.pitchIn(destination) == note.target.fixedMidiNote)
        note.scalePosition = position;
    else
        note.scalePosition.reset();
}

// Notes keep their degree in the source key and sound that degree of the
// destination scale, moved the shortest way from one root to the other.
void placeNote(NoteEvent& note, const ScaleSpec& source, const ScaleSpec& destination)
{
    const auto position =
        positionMovedToKey(scalePositionForPitch(note.target.fixedMidiNote, source), source, destination);
    note.scalePosition = position;
    note.target.fixedMidiNote = position.pitchIn(destination);
    note.target.index = 0;
    note.target.chromaticOffset = 0;
}
} // namespace

juce::Result applyCantheraLayerMidi(Project& project, const juce::File& file, const MidiImportTarget& target)
{
    if (const auto result = checkMidiImportTarget(project, target, true); result.failed())
        return result;

    // One read and one parse for the listing and every source: a file may
    // hold thousands of sources.
    ParsedMidiFile parsed;
    MidiFileInfo info;

    if (const auto result = parsed.load(file); result.failed())
        return result;

    if (const auto result = parsed.readInfo(info); result.failed())
        return result;

    if (info.role.isNotEmpty() && info.sources.size() != 1)
        return juce::Result::fail("A Canthera layer export must contain exactly one note source");

    if (!std::isfinite(info.lengthBeats) || info.lengthBeats > maxMidiClipBeats)
        return juce::Result::fail("MIDI phrase exceeds 256 beats; import a shorter passage");

    const auto destination = sectionScaleAt(project, target.sectionIndex);
    const auto source = info.sourceKey.value_or(destination);
    double clipLength = std::max(info.lengthBeats, 0.25);
    std::vector<NoteEvent> clip;

    for (const auto& noteSource : info.sources)
    {
        Performance pattern;

        if (const auto result = parsed.readNoteSource(noteSource, pattern); result.failed())
            return result;

        for (auto& note : pattern.notes)
        {
            note.id = importedNoteId(target, noteSource, note.id);
            clipLength = std::max(clipLength, note.startBeat + note.durationBeats);

            if (target.kind == midiImportProgression)
                placeProgressionNote(note, destination);
            else
                placeNote(note, source, destination);

            note.octave = 0;
            note.freeTiming = true;
            clip.push_back(std::move(note));
        }
    }

    return overlayMidiClip(project, std::move(clip), clipLength, target, true);
}
} // namespace Dunvane
