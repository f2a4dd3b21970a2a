#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <vector>

// The song as plain value records. They enforce nothing: the ranges noted
// beside the fields are what a valid Project satisfies, and validation is the
// one place that checks them. A Project shared with the audio thread is an
// immutable snapshot; the records themselves carry no locks.

namespace Dunvane
{
// A song holds 1 to this many Sections.
inline constexpr int maxSectionsPerSong = 64;

// A Section's sequence holds 1 to this many Patterns.
inline constexpr int maxPatternsPerSection = 16;

// Enumerations are stored as 32-bit integers so that a code read from outside
// survives until validation rejects it.
enum class PitchSource : std::int32_t
{
    chordInput = 0, // adaptive notes follow the keys held on the MIDI input
    scale = 1,      // adaptive notes follow the song or Section scale
    written = 2     // notes are written at fixed pitches
};

enum class SectionPlaybackMode : std::int32_t
{
    loopSection = 0,
    advanceSections = 1
};

enum class Quantization : std::int32_t
{
    free = 0,
    quarter = 1,     // "1/4"
    eighth = 2,      // "1/8"
    sixteenth = 3,   // "1/16"
    thirtySecond = 4 // "1/32"
};

enum class TargetBasis : std::int32_t
{
    chord = 0, // index counts chord tones
    scale = 1, // index counts scale tones
    input = 2, // index counts the held input keys
    fixed = 3  // the pitch is fixedMidiNote
};

struct ScaleSpec
{
    std::int32_t root = 0;       // pitch class of the key note, 0 = C
    juce::String name = "Major"; // a catalogue name or one of its long aliases
};

// A scale degree of a written note, kept so that a scale change can move it.
struct ScalePosition
{
    std::int32_t degree = 0;      // 0 .. degreeCount - 1
    std::int32_t degreeCount = 0; // tones of the scale the degree counts in
    std::int32_t octave = 0;      // octave 0 starts at MIDI pitch 48 + the scale root

    // The MIDI pitch (0..127) of this position in the given key and scale.
    int pitchIn(const ScaleSpec& spec) const;
};

struct NoteTarget
{
    TargetBasis basis = TargetBasis::chord;
    std::int32_t index = 0; // tone number in the basis list, -32..32
    std::int32_t fixedMidiNote = 60;
    std::int32_t chromaticOffset = 0; // -2..2
};

// A note, and also a chord tone of a Pattern's progression.
struct NoteEvent
{
    juce::String id;
    double startBeat = 0.0;
    double durationBeats = 0.5;
    std::int32_t velocity = 96;
    double chance = 1.0;
    std::int32_t octave = 0;
    NoteTarget target;
    std::optional<ScalePosition> scalePosition; // only with the fixed basis
    bool freeTiming = false;                    // keeps its start when the grid is applied
    bool hold = false;                          // held across the Section
};

// A sustain-pedal (CC64) hold.
struct PedalEvent
{
    juce::String id;
    double startBeat = 0.0;
    double durationBeats = 1.0;
    std::int32_t value = 127;
};

struct PerformanceModifiers
{
    std::int32_t registerOffset = 0; // -3..3 octaves
    double spread = 0.0;
    double humanize = 0.0;
    double drift = 0.0; // 0 or less means no drift
    std::uint32_t variationSeed = 1;
};

// A Pattern.
struct Performance
{
    juce::String name;
    juce::String category;
    double lengthBeats = 4.0;
    Quantization quantization = Quantization::sixteenth;
    std::vector<NoteEvent> notes;
    std::vector<NoteEvent> progression; // belongs to the Section only when it has a progression
    std::vector<PedalEvent> pedal;
    PerformanceModifiers modifiers;
    std::int32_t repeatCount = 1;
};

struct Section
{
    juce::String name = "Section 1";
    std::vector<Performance> sequence;
    std::int32_t repeatCount = 1;
    bool hasProgression = false;
    bool progressionSound = false;  // the progression sounds rather than guiding silently
    std::optional<ScaleSpec> scale; // absent: the song scale applies

    // Moves every note and progression event to the same scale position in the new scale.
    void transposeToScale(const ScaleSpec& oldScale, const ScaleSpec& newScale);
};

struct Project
{
    std::int32_t version = 11;
    juce::String name = "Main";
    std::int32_t midiChannel = 1;
    PitchSource pitchSource = PitchSource::written;
    ScaleSpec scale;
    juce::String previewChord = "Cmaj7";
    SectionPlaybackMode sectionPlaybackMode = SectionPlaybackMode::loopSection;
    std::vector<Section> sections;
    std::int32_t activeSectionIndex = 0;

    // -1 without Sections; otherwise the active index clamped into the Section list.
    int currentSectionIndex() const noexcept;
    const Section* currentSection() const noexcept;

    // Whether the active Section's progression is heard: it sets the
    // Section's length, its sound is on and chords sound in one of its Patterns.
    bool progressionSounds() const;

    // In Written mode, recomputes the scale positions that no longer match
    // their written pitches. True when any changed.
    bool refreshScalePositions();
};

// repeatCount times the summed length of the sequence's Patterns and their repeats.
double sectionLengthBeats(const Section& section) noexcept;

// The Section's own scale when it has one, else the song scale.
const ScaleSpec& sectionScale(const Project& project, const Section& section) noexcept;

// The own scale of the Section at sectionIndex, or the song scale for any index
// that names no Section with a scale of its own.
const ScaleSpec& sectionScaleAt(const Project& project, int sectionIndex) noexcept;

// Grid step in beats; 0 for "free" and for unknown codes.
double quantizationStepBeats(Quantization quantization) noexcept;

// Doubles are equal when the project JSON cannot tell them apart.
bool sameJsonNumber(double a, double b);

bool sameScale(const ScaleSpec& a, const ScaleSpec& b);
bool sameSongSettings(const Project& a, const Project& b);
bool sameProject(const Project& a, const Project& b, bool ignoreActiveSection);
bool sameSection(const Section& a, const Section& b, bool ignoreName, bool ignoreProgressionSound);
bool samePattern(const Performance& a, const Performance& b, bool compareProgression);
bool sameNoteEvents(const std::vector<NoteEvent>& a, const std::vector<NoteEvent>& b);
} // namespace Dunvane
