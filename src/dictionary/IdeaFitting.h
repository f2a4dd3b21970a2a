#pragma once

#include "dictionary/Idea.h"
#include "dictionary/PhraseApplication.h"
#include "engine/CompiledProject.h"
#include "model/Harmony.h"
#include "model/SongRecords.h"

#include <unordered_set>
#include <vector>

// Fits a Dictionary idea into a Section of the song for the ideas panel: the
// phrase is written into a one-Section copy, merged back under ids of the
// idea's own, re-fitted to the destination Pattern's timing and register (or,
// in Live mode, turned into notes that follow the held keys) and returned
// with a preview of the new notes. Nothing is committed; message thread.

namespace Dunvane::DictionaryIdeas
{
// The panel's choices. The panel sets the roles, harmonyMode and
// extendSection; the other fields keep these defaults.
struct FitOptions
{
    std::vector<int> roles;         // indexes into the idea's roles
    int harmonyMode = 0;            // 0 follows the Section's chords, 1 keeps scale positions
    bool repeatPhrase = true;       // repeat the phrase along the whole Section
    bool keepExistingNotes = false; // false replaces the Section's notes (pedal and progression stay)
    bool extendSection = false;     // lengthen a Section shorter than one pass of the idea
    std::vector<HarmonyOverride> overrides;
    HarmonicPhraseOptions spanOptions{0, true};
};

struct Prepared
{
    Project project;          // the whole song after fitting
    CompiledTimeline preview; // the chosen Section, playing only the new notes
};

// Writes prepared only on success; the song is never changed.
juce::Result prepare(juce::Result& result, const Project& song, int sectionIndex, const Idea& idea,
                     const FitOptions& options, Prepared& prepared);

// Maps every written note that has an origin again onto the chord it sounds
// over once the Pattern's humanize has moved it, and checks the Pattern's
// register keeps it in the MIDI range. Changes project only on success.
juce::Result fitDestinationExpression(juce::Result& result, Project& project, int sectionIndex,
                                      const ScaleSpec& ideaScale, const std::vector<DictionaryNoteOrigin>& origins,
                                      const FitOptions& options);

// Turns the new fixed-pitch notes of the Section into notes that follow the
// held keys, by their nearest tone of the idea's guide chord. Changes project
// only on success.
juce::Result followHeldKeys(juce::Result& result, Project& project, int sectionIndex, const Idea& idea,
                            const std::unordered_set<juce::String>& newIds, bool repeatPhrase);
} // namespace Dunvane::DictionaryIdeas
