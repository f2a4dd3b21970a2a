#pragma once

#include "model/BarSet.h"
#include "model/SongRecords.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

// The texts the note tools show about their target Section. Message thread.

// "Verse · 1.50 bars · C Major", or with chosen bars
// "Verse · bars 1–3, 6 · C Major"; empty for an index that names no Section.
juce::String sectionSummaryText(const Dunvane::Project& project, int sectionIndex,
                                const std::optional<Dunvane::BarSet>& bars);

// The named chords of the Section's progression as (start beat, name), in
// order; rests are left out, and a Section without a progression has none.
std::vector<std::pair<double, juce::String>> sectionChordNames(const Dunvane::Project& project, int sectionIndex);
