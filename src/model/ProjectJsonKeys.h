/*
 * Declares the shared identifiers for the project JSON's member names. They are objects built when
 * the program starts, not compile-time constants, so the constructor of a static object in another
 * source file must not read them: it may run first. Taking their address is fine at any time,
 * which is how the reader builds its constexpr key lists.
 */
#pragma once

#include <juce_core/juce_core.h>

// Every key of the project JSON, each made once: building an Identifier from
// text looks it up in JUCE's global string pool under a lock, too slow for
// the keys of every note.

namespace Dunvane::keys
{
extern const juce::Identifier activeSectionIndex;
extern const juce::Identifier basis;
extern const juce::Identifier category;
extern const juce::Identifier chance;
extern const juce::Identifier chromaticOffset;
extern const juce::Identifier degree;
extern const juce::Identifier degreeCount;
// Read only from versions up to 10, where it is folded into the chance of each note; version 11
// refuses it.
extern const juce::Identifier density;
extern const juce::Identifier drift;
extern const juce::Identifier durationBeats;
extern const juce::Identifier fixedMidiNote;
extern const juce::Identifier freeTiming;
extern const juce::Identifier hold;
extern const juce::Identifier humanize;
extern const juce::Identifier id;
extern const juce::Identifier identity;
// Like density, a per-note weight of versions up to 10 that version 11 refuses by name.
extern const juce::Identifier importance;
extern const juce::Identifier index;
extern const juce::Identifier instrument;
extern const juce::Identifier lengthBeats;
extern const juce::Identifier midiChannel;
extern const juce::Identifier modifiers;
extern const juce::Identifier name;
// Belongs to version 4 alone.
extern const juce::Identifier notePlaybackMode;
extern const juce::Identifier notes;
extern const juce::Identifier octave;
extern const juce::Identifier pedal;
extern const juce::Identifier pitchSource;
extern const juce::Identifier previewChord;
extern const juce::Identifier progression;
extern const juce::Identifier progressionSound;
extern const juce::Identifier quantization;
// Whole octaves, kept among a Pattern's modifiers.
extern const juce::Identifier registerOffset;
extern const juce::Identifier repeatCount;
extern const juce::Identifier role;
extern const juce::Identifier root;
extern const juce::Identifier scale;
extern const juce::Identifier scalePosition;
extern const juce::Identifier sectionPlaybackMode;
extern const juce::Identifier sections;
extern const juce::Identifier sequence;
extern const juce::Identifier spread;
extern const juce::Identifier startBeat;
extern const juce::Identifier swing;
extern const juce::Identifier target;
extern const juce::Identifier value;
extern const juce::Identifier variationSeed;
extern const juce::Identifier velocity;
extern const juce::Identifier version;
// A note names its voice by this number, and only in versions up to 7.
extern const juce::Identifier voiceId;
extern const juce::Identifier voices;
} // namespace Dunvane::keys
