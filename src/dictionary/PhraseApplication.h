#pragma once

#include "dictionary/Idea.h"
#include "dictionary/NoteMapping.h"
#include "engine/CompiledProject.h"
#include "model/Harmony.h"
#include "model/SongRecords.h"

#include <optional>
#include <vector>

// Writes the phrase of a Dictionary idea into one Section: the notes of the
// chosen roles are laid along the Section, moved onto its harmony (its chords
// by harmonic function, or its scale by scale position) and checked against
// the song's limits. Works on copies and keeps no state; message thread.

namespace Dunvane
{
// A Dictionary phrase may never leave more notes sounding at once than the instrument has voices.
inline constexpr int dictionaryPolyphonyLimit = instrumentVoiceCount;

// Notes, progression events and pedal events one Pattern may hold.
inline constexpr int dictionaryPatternEventLimit = 2048;

// Harmony modes: follow the Section's chords by function, or keep scale positions.
inline constexpr unsigned int followProgressionMode = 0;
inline constexpr unsigned int keepScalePositionMode = 1;

// Write modes.
inline constexpr unsigned int addNotesMode = 0;
inline constexpr unsigned int replaceNotesMode = 1;

// One occurrence of an idea note, as the idea plays it.
struct DictionarySourceNote
{
    NoteEvent note;                    // a copy of the idea's note, duration and velocity held in range
    int role = 0;                      // index into the idea's roles
    double start = 0.0;                // beats from the start of the idea's pass, as played
    int writtenPitch = 60;             // MIDI pitch with no harmony applied
    const GuideChord* guide = nullptr; // the covering guide chord of the idea, or none
};

struct PlacedDictionaryNote
{
    NoteEvent note; // as it will be written
    int role = 0;
    // What a later re-fit may hold the note to: the idea note's duration, or
    // the length it took when another note of its role on its key joined or
    // ended it.
    double sourceDuration = 0.0;
};

// Where one written note came from, so that it can be mapped again later.
struct DictionaryNoteOrigin
{
    juce::String id;              // the written note's id
    int sourcePitch = 60;         // the idea note's written MIDI pitch
    GuideChord guide;             // the guide chord the idea note was written over
    int roleKind = otherRoleKind; // dictionaryRoleKind of the note's role
    double sourceDuration = 0.0;
};

// On success project becomes the changed Project, newIds the ids written (in
// order) and, when asked for, origins one record per written note in harmony
// mode 0 (empty in mode 1). On failure nothing given is changed. roles absent
// chooses every role of the idea.
juce::Result applyDictionaryPhrase(juce::Result& result, Project& project, int sectionIndex,
                                   const DictionaryIdeas::Idea& idea, const std::optional<std::vector<int>>& roles,
                                   std::vector<juce::String>& newIds, unsigned int harmonyMode, unsigned int writeMode,
                                   bool repeatPhrase, const std::vector<HarmonyOverride>& overrides,
                                   const HarmonicPhraseOptions& spanOptions,
                                   std::vector<DictionaryNoteOrigin>* origins);

// For every span, the end of the run of neighbouring spans from it on that
// share its harmony: how long a note starting in it may sound unchanged.
std::vector<double> harmonyRunEnds(const std::vector<HarmonySpan>& spans, const HarmonicPhraseOptions& options);

// The index of the last span starting at or before beat, or -1 (spans in time order).
int spanIndexAt(const std::vector<HarmonySpan>& spans, double beat);

// Orders ids by their UTF-8 bytes.
bool idBytesBefore(const juce::String& a, const juce::String& b) noexcept;
} // namespace Dunvane
