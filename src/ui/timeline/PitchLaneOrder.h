#pragma once

#include "ui/timeline/TimelineCanvas.h"

// The timeline canvas's pitch rows: their order and which of them the lane
// rebuild drops. Message thread.

// Row order of the canvas's pitch lanes, for a stable sort and binary
// searches: chord rows, then scale, input and fixed rows; chord and input
// rows grouped by octave first.
bool pitchLaneLess(const DunvaneAudioProcessorEditor::TimelineCanvas::PitchLane& a,
                   const DunvaneAudioProcessorEditor::TimelineCanvas::PitchLane& b, int scaleStepCount);

// A fixed row off the scale that no note uses: the lane rebuild drops it.
bool isUnusedOffScaleLane(const DunvaneAudioProcessorEditor::TimelineCanvas::PitchLane& lane,
                          const DunvaneAudioProcessorEditor::TimelineCanvas& canvas);
