/*
 * Builds the wording for pitch rows and note targets from their keys. Fixed rows are named by
 * their MIDI pitch; the others get a step name, to which the octave and chromatic offset are added
 * where they apply. Stored steps count from 0 but are shown from 1, while negative steps keep
 * their own number. The name of a note's target goes through the same key function as the rows, so
 * its octave matches the row the note sits in.
 */
#include "ui/timeline/PitchLaneTexts.h"

#include "ui/timeline/PitchLaneOrder.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace
{
const juce::String separator = juce::String(" ") + juce::String::charToString((juce::juce_wchar)0x00B7) + " ";

juce::String signedNumber(int number)
{
    // Negative numbers bring their own minus sign, and zero stays bare.
    return (number > 0 ? "+" : "") + juce::String(number);
}

// The tail that chord and input rows share: octave and chromatic offset.
juce::String withShortShifts(juce::String text, const TimelineCanvas::PitchLaneKey& key,
                             bool showsOctave)
{
    if (showsOctave && key.octave != 0)
        text << " " << signedNumber(key.octave) << " oct";
    if (key.chromaticOffset != 0)
        text << " " << signedNumber(key.chromaticOffset);
    return text;
}

// "Root", "2nd note"-style step names of chord and input rows.
juce::String stepName(int value, const juce::String& first, const juce::String& ordinalSuffix)
{
    if (value == 0)
        return first;
    if (value > 0)
        return ordinal(value + 1) + ordinalSuffix;
    return "Step " + juce::String(value);
}
} // namespace

juce::String midiNoteName(int midiNote)
{
    // The flags ask for sharps and for the octave number; the last argument is the octave given to
    // middle C.
    return juce::MidiMessage::getMidiNoteName(midiNote, true, true, 3);
}

juce::String ordinal(int number)
{
    // The last two digits decide first, since 11 to 13 take "th": 112 gives "112th", while 122
    // falls through to its last digit and gives "122nd".
    const auto lastTwo = std::abs(number) % 100;
    const auto last = std::abs(number) % 10;
    const char* suffix = "th";
    if (lastTwo < 11 || lastTwo > 13)
        suffix = last == 1 ? "st" : last == 2 ? "nd" : last == 3 ? "rd" : "th";
    return juce::String(number) + suffix;
}

juce::String octaveText(int octave)
{
    if (octave == 0)
        return "Original";
    return signedNumber(octave) + (std::abs(octave) == 1 ? " octave" : " octaves");
}

juce::String shortLaneText(const TimelineCanvas::PitchLaneKey& key)
{
    // Step 0 reads "1" and step -1 reads "-1", so no label shows a 0.
    const auto step = key.value >= 0 ? juce::String(key.value + 1) : juce::String(key.value);

    switch (key.basis)
    {
    case 0: return withShortShifts("Ch " + step, key, true);
    // Scale rows leave their octave out of both the short and the long text; the label's tooltip
    // supplies it.
    case 1: return withShortShifts(step, key, false);
    case 2: return withShortShifts(key.value >= 0 ? "Note " + step : "In " + step, key, true);
    default: return midiNoteName(key.value);
    }
}

juce::String longLaneText(const TimelineCanvas::PitchLaneKey& key)
{
    juce::String text;

    switch (key.basis)
    {
    case 0: text = "Chord" + separator + stepName(key.value, "Root", " note"); break;
    case 1:
        text = key.value >= 0 ? "Degree " + juce::String(key.value + 1) : "Scale step " + juce::String(key.value);
        break;
    case 2: text = "Input" + separator + stepName(key.value, "Lowest note", " note"); break;
    default: return midiNoteName(key.value);
    }

    // "Scale" rows are left out here for the same reason as in the short text.
    if ((key.basis == 0 || key.basis == 2) && key.octave != 0)
        text << " (" << octaveText(key.octave) << ")";
    if (key.chromaticOffset != 0)
        text << " " << signedNumber(key.chromaticOffset) << "st";
    return text;
}

juce::String laneLabelTooltip(const TimelineCanvas::PitchLaneKey& key)
{
    const auto detail = key.basis == 3 ? midiNoteName(key.value) : octaveText(key.octave);
    return longLaneText(key) + "  |  " + detail
           + "  |  Click for pitch, octave and delete actions in the current view.";
}

juce::String noteTargetName(const Dunvane::NoteEvent& note, int pitchSource, int scaleStepCount)
{
    // The key supplies the octave after any wrapping. In scale source with 7 steps, index 9 in
    // octave 0 becomes "Scale 3" with "+1 octave".
    const auto key = pitchLaneKeyOf(note, pitchSource, scaleStepCount);
    if (key.basis == 3)
        return midiNoteName(key.value);

    const auto index = note.target.index;
    // The remainder of a negative value is negative or zero in C++, so the steps are added and the
    // remainder taken again: -1 of 7 becomes 6, shown as "Scale 7".
    const auto wrapped = [](int value, int steps) { return ((value % steps) + steps) % steps; };
    juce::String name;

    if (pitchSource == 1)
        name = "Scale " + juce::String(wrapped(index, std::max(1, scaleStepCount)) + 1);
    else if (note.target.basis == Dunvane::TargetBasis::chord)
        name = index == 0  ? juce::String("Root")
               : index > 0 ? ordinal(index + 1) + " chord note"
                           : "Chord step " + juce::String(index);
    else if (note.target.basis == Dunvane::TargetBasis::scale)
        name = "Scale " + juce::String(wrapped(index, 7) + 1);
    else
        name = index == 0  ? juce::String("Lowest input")
               : index > 0 ? ordinal(index + 1) + " input note"
                           : "Input step " + juce::String(index);

    return name + "  |  " + octaveText(key.octave);
}
