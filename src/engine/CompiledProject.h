#pragma once

#include "model/SongRecords.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

// The song as the players see it: every Section laid out as timed note,
// pedal and span events for one pass, with all repeats unrolled and humanize
// and drift applied. Only the compiler builds these records; once built they
// are shared read-only (std::shared_ptr<const CompiledProject>) with the
// audio thread, so nothing here may change after a compile returns.

namespace Dunvane
{
// A compiled note lasts at least this long and at most that long, in beats.
inline constexpr double shortestCompiledNoteBeats = 0.001;
inline constexpr double longestCompiledNoteBeats = 512.0;

// The instrument sounds at most this many notes at once.
inline constexpr int instrumentVoiceCount = 32;

// The song's tick grid: variation keys written notes by their tick, and
// exported MIDI files count time in it.
inline constexpr int songTicksPerBeat = 960;

// The host's tempo is held to this range, in beats per minute.
inline constexpr double slowestTempoBpm = 20.0;
inline constexpr double fastestTempoBpm = 400.0;

// Every value the compiler clamps, or validation holds to a small range, is
// kept in a byte, so that a compiled note takes 48 bytes.
struct CompiledNote
{
    double startBeat = 0.0;     // within the timeline
    double durationBeats = 0.5; // 0.001..512
    // The note's NoteTarget, unresolved: pitches are resolved at play time.
    std::uint8_t basis = 0;
    std::int8_t index = 0;           // -32..32
    std::uint8_t fixedMidiNote = 60; // 0..127
    std::int8_t chromaticOffset = 0; // -2..2
    std::int8_t octave = 0;          // note octave plus register offset, -6..6
    std::uint8_t velocity = 96;      // 1..127
    std::uint8_t kind = 0;           // 0: a Pattern note, 1: a sounding progression tone
    double chance = 1.0;             // probability of sounding in a pass, 0..1
    std::uint32_t variationHash = 1;
    bool hold = false; // held through the whole Section
    juce::String id;   // shares the source note's text

    NoteTarget target() const noexcept
    {
        return {static_cast<TargetBasis>(basis), index, fixedMidiNote, chromaticOffset};
    }
};

static_assert(sizeof(CompiledNote) == 48 || sizeof(void*) != 8, "a compiled note is meant to take 48 bytes");

struct CompiledPedal
{
    double startBeat = 0.0;
    double durationBeats = 0.0;
    std::int32_t value = 0;
};

// Where one Pattern occurrence of a Section with a silent progression starts.
struct PatternSpan
{
    double startBeat = 0.0;
    double lengthBeats = 0.0;
};

struct CompiledTimeline
{
    std::int32_t channel = 1;
    double lengthBeats = 4.0;          // one pass
    std::vector<CompiledNote> notes;   // by start; equal starts keep their compile order
    std::vector<CompiledPedal> pedals; // by start; overlapping positive holds merged
    std::vector<PatternSpan> spans;    // in time order

    // The largest number of notes that can sound at once; notes with no
    // chance of sounding are left out, and a note ending where another
    // starts does not overlap it.
    int maxPolyphony() const;
};

struct CompiledProject;

// The notes of the whole song: each Section's plain pass shifted to the
// Section's start, read in place from the Sections' timelines rather than
// copied. Notes come out by value, in Section order and, within a Section, in
// the order of its timeline.
class SongNotes
{
public:
    class Iterator
    {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = CompiledNote;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = CompiledNote;

        CompiledNote operator*() const;
        Iterator& operator++() noexcept;
        bool operator==(const Iterator& other) const noexcept = default;

    private:
        friend class SongNotes;
        Iterator(const CompiledProject* project, size_t section, size_t note) noexcept;
        void skipEmptySections() noexcept;

        const CompiledProject* project = nullptr;
        size_t section = 0;
        size_t note = 0;
    };

    size_t size() const noexcept;
    bool empty() const noexcept { return size() == 0; }
    CompiledNote operator[](size_t index) const; // index < size()
    Iterator begin() const noexcept;
    Iterator end() const noexcept;

private:
    friend struct CompiledProject;
    friend struct SongTimeline;
    const CompiledProject* project = nullptr;
};

// The plain passes end to end, as one timeline.
struct SongTimeline
{
    std::int32_t channel = 1;
    double lengthBeats = 0.0;
    SongNotes notes;                   // every Section's notes, shifted
    std::vector<CompiledPedal> pedals; // by start; holds overlapping across Section borders merged
    std::vector<PatternSpan> spans;    // in time order

    // As CompiledTimeline::maxPolyphony, over the whole song.
    int maxPolyphony() const;
};

struct CompiledProject
{
    CompiledProject() noexcept;
    CompiledProject(const CompiledProject& other);
    CompiledProject(CompiledProject&& other) noexcept;
    CompiledProject& operator=(const CompiledProject& other);
    CompiledProject& operator=(CompiledProject&& other) noexcept;
    ~CompiledProject() = default;

    std::int32_t midiChannel = 1;
    std::vector<CompiledTimeline> sections; // per Section: its plain pass (drift pass 0 when it drifts)
    SongTimeline song;                      // the plain passes end to end
    std::vector<double> sectionStarts;      // song beat of each Section
    // Per Section: empty, or drift passes 1 to 7 when any of its Patterns drifts.
    std::vector<std::vector<CompiledTimeline>> sectionVariations;

    // The timeline a Section plays in the given play cycle: a drifting
    // Section cycles through its eight passes. sectionIndex must be valid.
    const CompiledTimeline& timelineFor(int sectionIndex, std::int64_t playCycle) const noexcept;
};
} // namespace Dunvane
