#pragma once

#include "model/Harmony.h"
#include "model/SongRecords.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

// A Dictionary idea: a short phrase of one to four roles, kept as a small song
// of one Section and one Pattern, with the chords it was written over and the
// labels the ideas panel filters on. Ideas are plain values; nothing in one is
// shared with another.

namespace Dunvane::DictionaryIdeas
{
// One note as an idea's data writes it. The velocity is the authored loudness,
// which the constructor rescales per role.
struct IdeaNote
{
    std::int32_t pitch = 60; // MIDI note number
    double start = 0.0;      // beats from the idea's start
    double length = 1.0;     // beats
    std::int32_t velocity = 100;
};

// One role's part: "Bass", "Chords", "Melody", "Arp", "Texture" or "Riff".
struct IdeaTrack
{
    juce::String role;
    std::vector<IdeaNote> notes; // in the order written
};

// The content note ids that one authored track became, in order.
struct RoleNotes
{
    juce::String role;
    std::vector<juce::String> noteIds;
};

struct Idea
{
    juce::String id;          // lower-case words joined by hyphens; prefixes the ids fitting writes
    juce::String displayName; // the panel's title
    juce::String description; // one sentence
    juce::String category;    // "Performance" or the role of the idea's only track
    Project content;          // one Section holding one Pattern of fixed-pitch notes
    std::vector<RoleNotes> roles;
    std::vector<GuideChord> guide; // in order of start
    juce::String density;          // "Sparse", "Medium" or "Busy"
    std::vector<juce::String> tags;
    juce::String style; // empty until the catalogue gives the idea its style

    // An empty record for a builder to fill.
    Idea() = default;

    // Turns authored tracks into content: note ids "<id>-<n>" counted across
    // all tracks, the loudest note of each track raised or lowered to its
    // role's level, no note reaching past bars × 4, and a guide of one C major
    // triad over the whole idea, which an idea with chords of its own replaces.
    Idea(juce::String id, juce::String displayName, juce::String category, int bars, juce::String density,
         juce::String description, std::vector<juce::String> tags, std::vector<IdeaTrack> tracks);

    // The guide chord in force at beat: the last chord starting at or before
    // it, the first chord before every start. An empty guide gives one shared
    // C major triad that lives until the program ends.
    const GuideChord& guideChordAt(double beat) const;
};

// Beats of one pass through the idea's Section; 0 when its content has none.
double passLength(const Idea& idea);

// The eight style groups of the ideas panel, in display order.
std::vector<juce::String> styles();
} // namespace Dunvane::DictionaryIdeas
