#pragma once

#include "model/SongRecords.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

// Alternating shaded bands behind a clip, one per chord. Message thread.

// Shades every other span between the boundaries (the first one shaded),
// the last span running to totalBeats; boundaries closer than a sixteenth of
// a beat to the previous one kept are dropped.
void paintChordBands(juce::Graphics& g, juce::Rectangle<float> area, std::vector<double> boundaries,
                     double totalBeats, juce::Colour colour);

// The start of every chord note, or the bar starts when there are none.
std::vector<double> chordStartBeats(const std::vector<Dunvane::NoteEvent>& chordNotes, double lengthBeats);
