#pragma once

#include "model/SongRecords.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

// Alternating chord bands behind a clip or a timeline. Message thread only.

// Shades every other span between the boundaries (the first one included)
// over the full height of area; boundaries closer than 1/16 beat merge.
void paintChordBands(juce::Graphics& g, juce::Rectangle<float> area, std::vector<double> boundaries, double totalBeats,
                     juce::Colour colour);

// The start of every chord note, or the 4-beat bar starts without chords.
std::vector<double> chordStartBeats(const std::vector<Dunvane::NoteEvent>& chordNotes, double lengthBeats);
