#pragma once

#include "ui/timeline/TimelineCanvas.h"

#include <vector>

// The timeline canvas's pitch rows: which row a note sounds in, their order
// and which of them the lane rebuild drops. Message thread.

// The row of a note. Fixed notes go to the row of their clamped MIDI pitch;
// in scale source (1) every other note becomes a scale step wrapped into one
// octave of steps, the wrapped whole octaves moving into the octave.
TimelineCanvas::PitchLaneKey pitchLaneKeyOf(const Dunvane::NoteEvent& note,
                                                                         int pitchSource, int scaleStepCount);

// What a note drawn into a new row of this key receives when no note gave
// it one: the key's own target, octave 0 for fixed rows.
TimelineCanvas::PitchLane
laneForKey(const TimelineCanvas::PitchLaneKey& key);

// Row order of the canvas's pitch lanes, for a stable sort and binary
// searches: chord rows, then scale, input and fixed rows; chord and input
// rows grouped by octave first.
bool pitchLaneLess(const TimelineCanvas::PitchLane& a,
                   const TimelineCanvas::PitchLane& b, int scaleStepCount);

// The rows of a note list in row order, each holding the indices and ids of
// its notes; the first note of a row gives the row its target and octave. An
// empty list gives the source's home row: MIDI 60 (written), step 1 (scale)
// or the chord root (chord input).
std::vector<TimelineCanvas::PitchLane>
lanesFromNotes(const std::vector<Dunvane::NoteEvent>& notes, int pitchSource, int scaleStepCount);

// A fixed row off the scale that no note uses: the lane rebuild drops it.
bool isUnusedOffScaleLane(const TimelineCanvas::PitchLane& lane,
                          const TimelineCanvas& canvas);
