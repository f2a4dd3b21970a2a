#pragma once

#include "ui/timeline/TimelineCanvas.h"

#include <juce_core/juce_core.h>

// The words of the canvas's pitch rows: the label button, its tooltip and the
// name of a note's target. Middle C (MIDI 60) is "C3".

// "C3", "F#4".
juce::String midiNoteName(int midiNote);

// "1st", "2nd", "3rd", "4th", "11th", "21st".
juce::String ordinal(int number);

// "Original", "+1 octave", "-2 octaves".
juce::String octaveText(int octave);

// The label button's text: "Ch 1", "Note 2 +1 oct", "3", "C3".
juce::String shortLaneText(const TimelineCanvas::PitchLaneKey& key);

// The label's tooltip head: "Chord · Root", "Input · Lowest note (+1 octave)", "Degree 3", "C3".
juce::String longLaneText(const TimelineCanvas::PitchLaneKey& key);

// The whole tooltip of a row's label.
juce::String laneLabelTooltip(const TimelineCanvas::PitchLaneKey& key);

// A note's target as its tooltip names it: "C3", "Scale 3  |  Original",
// "2nd chord note  |  +1 octave".
juce::String noteTargetName(const Dunvane::NoteEvent& note, int pitchSource, int scaleStepCount);
