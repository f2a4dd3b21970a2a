#pragma once

#include "model/Harmony.h"
#include "model/SongRecords.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

// What the perform page, the refresh and the commands ask of a Section's
// harmony: the chords the overview shows and the names of the pitch classes.
// Pure functions; message thread.

// One chord of a Section's progression as the chord overview shows it.
struct SectionChordSpan
{
    double start = 0.0; // beats from the Section start
    double end = 0.0;
    juce::String label;      // "Rest", "Unknown" or a sharp-spelled chord symbol
    int pitchClassSet = 0;   // bit (tone mod 12) for every chord tone
    int bassPitchClass = -1; // -1 when the chord has no bass
    Dunvane::Harmony harmony;
};

// The chords of a progression-bound Section, equal neighbours merged into one
// span. Empty for any other Section and when its progression cannot be built.
std::vector<SectionChordSpan> buildSectionChords(const Dunvane::Project& project, int sectionIndex,
                                                 const std::vector<Dunvane::HarmonyOverride>& overrides,
                                                 Dunvane::HarmonicPhraseOptions options);

// "C", "C#", ... "B" by pitch class.
const std::array<juce::String, 12>& pitchClassNames();
