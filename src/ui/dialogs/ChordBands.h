#pragma once

#include "model/SongRecords.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

// Shades every other chord span across the area, starting with the span at
// the first boundary, so that neighbouring chords alternate between shaded
// and clear; the last span runs to totalBeats. Boundaries closer than a
// sixteenth of a beat to the one kept before them are dropped, and nothing
// before the first boundary is shaded. Nothing is drawn for a length of 0
// beats or less.
void paintChordBands(juce::Graphics& g, juce::Rectangle<float> area, std::vector<double> boundaries, double totalBeats,
                     juce::Colour colour);

// The band boundaries for a clip: the start of every chord note in list order
// (paintChordBands thins the duplicates), or, without chord notes, the start
// of every 4-beat bar below lengthBeats.
std::vector<double> chordStartBeats(const std::vector<Dunvane::NoteEvent>& chordNotes, double lengthBeats);
