#pragma once

#include "model/SongRecords.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

// Alternating bands behind a clip or a timeline, one per chord, shading every
// other chord from the first. Message thread only.
void paintChordBands(juce::Graphics&, juce::Rectangle<float> area, std::vector<double> boundaries, double totalBeats,
                     juce::Colour);

// The chord notes' starts, or the 4-beat bar starts below the length when
// there are none.
std::vector<double> chordStartBeats(const std::vector<Dunvane::NoteEvent>& chordNotes, double lengthBeats);
