#pragma once

#include "generators/PerformanceSettings.h"
#include "model/SongRecords.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

// The working state of one performance run (Arpeggio, Chop or Bassline). The
// input is a Pattern whose notes are chords written at fixed pitches; the
// context reads them the way a player hears them (a rolled chord is one chord,
// a melody over a held chord is left out, a held note stops where the next
// chord begins, a held chord struck again is not a new chord), lays the
// rhythm's hits over the chords, and collects the performed notes.
//
// A renderer builds a context, calls prepare, walks hits writing notes with
// emitNote, then calls finish. A context belongs to one render on the message
// thread and is dropped after it; nothing survives between renders.

namespace Dunvane
{
// One playable tone taken from a chord note.
struct ChordTone
{
    std::size_t noteIndex = 0; // chord note in the input's notes
    int pitch = 0;             // MIDI pitch it sounds at
    int octave = 0;            // octaves added to the chord note
    bool fixed = false;        // written as a fixed MIDI note rather than an octave move of the chord note

    bool operator==(const ChordTone&) const = default;
};

// The Range as the renderers use it.
struct PitchRange
{
    int lowest = 0;
    int top = 0; // exclusive: lowest + 12 × octaves
    bool enabled = false;

    static PitchRange of(const Groove& groove) noexcept;
};

// One sounding step of the hit timeline.
struct RhythmHit
{
    double beat = 0.0;         // from the Section start
    double velocity = 0.0;     // 0..1
    std::size_t chordIndex = 0;
    std::int32_t stepIndex = 0; // step of the rhythm that produced it
    std::int32_t strength = 0;  // beatStrength of its place in the bar
    std::uint8_t level = 0;     // 1, 2 or 3
};

// A later strike of an earlier chord, kept in place of a new chord.
struct HeldSpan
{
    double start = 0.0;
    double lastOnset = 0.0;
    std::size_t chordIndex = 0;
};

// A run of note starts each at most a sixteenth of a beat after the one before.
struct OnsetGroup
{
    double start = 0.0;
    double lastOnset = 0.0;
    double earliestEnd = 0.0;
    double latestEnd = 0.0;
    std::set<int> pitches;
};

// The pitch functions of a chord; an interval without its flag is 0.
struct ChordFunctions
{
    int root = 0; // pitch class
    int third = 0;
    bool hasThird = false;
    int fifth = 0;
    bool hasFifth = false;
    int seventh = 0;
    bool hasSeventh = false;

    bool operator==(const ChordFunctions&) const = default;
};

using Interval = std::pair<double, double>; // start, end in beats
using ChordVoicingList = std::vector<std::vector<int>>;

class PerformanceContext
{
public:
    explicit PerformanceContext(const Performance& source);

    // Validates the settings and the chords, then builds the chord timeline and the hits.
    juce::Result prepare(const Groove& groove);

    // Appends one performed note copied from the tone's chord note.
    juce::Result emitNote(const ChordTone& tone, double startBeat, double durationBeats, double velocity);

    // Hands the performed notes to target; target is untouched on failure.
    juce::Result finish(Performance& target);

    // --- chord timeline steps (prepare runs them in order)
    void excludeMelodyNotes();
    bool shouldCutHeldNote(std::size_t noteIndex, std::size_t noteGroup, std::size_t laterGroup) const;
    std::size_t groupOfNote(std::size_t noteIndex) const;
    std::size_t placeHits(const Groove& groove);
    // Ending "Stop on last chord" plays the last chord from where it is last
    // struck (lastChordEntry); where no hit of the rhythm lands there, the
    // ending strikes it there, as loud as the hit that would have struck it
    // later, or as a plain hit.
    void strikeLastChordAtItsEntry(const Groove& groove);

    // --- tones
    std::vector<ChordTone> soundingTones(double at, double spanStart, double spanEnd) const;
    std::vector<int> soundingPitches(double at, double spanStart, double spanEnd) const;
    std::vector<ChordTone> tonesForHit(const RhythmHit& hit) const;
    // The beat at which tonesForHit reads the hit: the later of the hit and the
    // last onset of the held span that covers it, or of its chord.
    double hitSampleBeat(const RhythmHit& hit) const;
    double sourceBusyEnd(const ChordTone& tone, double at) const;
    bool startsChord(std::size_t hitIndex) const;
    // Where the last chord is struck for the last time: the later of its
    // start and the starts of its held spans.
    double lastChordEntry() const;
    int pitchOf(const NoteEvent& chordNote, int extraOctaves) const;
    std::optional<ChordTone> toneAtOctave(const ChordTone& tone, int octaves) const;
    std::optional<ChordTone> fixedTone(const ChordTone& tone, int pitch) const;
    std::vector<ChordTone> fitTonesToRange(std::vector<ChordTone> tones, int octaveShift,
                                           const PitchRange& range) const;

    // --- chords and voicings
    // Read once per chord at the end of prepare: the renderers ask for them on
    // every hit, and rereading every chord note each time grows with notes × hits.
    std::vector<ChordTone> tonesOfChord(std::size_t chordIndex) const;
    void cacheChordTones();
    std::vector<ChordTone> chordTonesForHit(const RhythmHit& hit) const;
    std::vector<ChordTone> orderTones(std::vector<ChordTone> tones) const;
    ChordVoicingList changeVoicings(const ArpeggioSettings& settings) const;
    ChordVoicingList changeVoicings(const ChopSettings& settings) const;
    ChordVoicingList changeVoicings(const BassLineSettings& settings) const;

    std::vector<double> chordStarts;
    std::vector<double> chordSampleBeats;
    std::vector<double> nextHitBeats;
    double sectionEnd = 0.0;
    std::vector<RhythmHit> hits;
    bool protectStrongBeats = false;
    std::set<int> backbeatBars;
    std::map<std::pair<std::size_t, int>, int> hitCounts; // (chord, bar) → steps with a level
    const Performance& source;
    Performance output;
    std::vector<int> notePitches;
    std::vector<bool> excludedNotes;
    std::vector<double> noteEnds;
    std::vector<HeldSpan> heldSpans;
    std::map<int, std::vector<Interval>> pitchSpans;
    std::set<juce::String> usedIds;
    double hitTolerance = 0.0625;
    int idCounter = 0;

    // The onset groups of the chord notes and, per group, the first group of its chord.
    std::vector<OnsetGroup> onsetGroups;
    std::vector<std::size_t> groupChords;

    // The chord notes in order of start, and the latest end among each prefix
    // of that order, so soundingTones reads only notes that can still sound.
    std::vector<std::size_t> notesByStart;
    std::vector<double> latestEndByStart;

    // tonesOfChord per chord, filled by cacheChordTones.
    std::vector<std::vector<ChordTone>> chordToneCache;

private:
    bool isChordNote(std::size_t i) const { return !excludedNotes[i]; }
    bool tonePrecedes(const ChordTone& a, const ChordTone& b) const;
    void buildChordTimeline(const Groove& groove);
    void buildOnsetGroups();
    void trimOverlaps();
    void indexNotesByStart();
    void buildPitchSpans();
    void buildChords();
    void setReleases();

    template <typename Rule>
    ChordVoicingList changeVoicingsWith(Rule&& voicingOfHit) const;
};

// The joining of onset groups into broken (rolled) chords: entry i is the first
// group of the chord that group i belongs to.
std::vector<std::size_t> groupBrokenChords(const std::vector<OnsetGroup>& groups);

// The octave shift of a whole run that puts the most chord basses, then the
// most pitches, into the Range.
int bestOctaveShift(const ChordVoicingList& voicings, const PitchRange& range);

// The shift that moves the lower median of the chord basses into floor .. floor + 11.
int octaveShiftForFloor(const ChordVoicingList& voicings, std::optional<int> floor);

// Validates a Pattern as the only Pattern of a one-Section Project in scale mode.
juce::Result validatePerformanceInProject(const Performance& pattern);

// --- chord operations of the modes
bool sameChord(const PerformanceContext& context, std::size_t a, std::size_t b);
ChordFunctions chordFunctions(const std::vector<ChordTone>& tones);
// The functions of a chord from the root its symbol names. The notes of a slash
// chord such as Am7/G also spell C6/G, a tie that the recognition breaks by the
// lowest pitch class, so Am7/G would read C while Dm7/C reads D. Where the
// roots tie and the bass is none of them, the chord above the bass names the
// root, as the symbol is written; otherwise this is chordFunctions.
ChordFunctions symbolChordFunctions(const std::vector<ChordTone>& tones);
// The lowest tone, or with chordRoot the symbol's root nearest it.
std::optional<int> chordBassPitch(bool chordRoot, const std::vector<ChordTone>& tones);
std::vector<ChordTone> arpeggioChordTones(const ArpeggioSettings& settings, const PitchRange& range,
                                          std::vector<ChordTone> tones, int lowestPitch);
std::vector<ChordTone> chopVoicing(const ChopSettings& settings, const PerformanceContext& context,
                                   const std::vector<ChordTone>& tones, std::size_t chordIndex);
} // namespace Dunvane
