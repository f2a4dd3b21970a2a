#include "ui/timeline/TimelineCanvas.h"

#include "model/Scales.h"

// Which written notes the song or Section scale leaves out.

bool TimelineCanvas::isOutsideScale(const Dunvane::NoteEvent& note) const
{
    // Chord, scale and input notes land where the harmony puts them, and the
    // progression's chords may use any pitch.
    if (scaleMask == 0 || editingProgression || note.target.basis != Dunvane::TargetBasis::fixed)
        return false;

    const auto pitch = note.target.fixedMidiNote + note.target.chromaticOffset + 12 * note.octave;
    return (scaleMask & (1u << Dunvane::pitchClassOf(pitch))) == 0;
}
