#pragma once

#include "model/SongRecords.h"

#include <cstdint>
#include <utility>
#include <vector>

// Song records for tests, built with named setters:
//
//     aPattern("Verse").length(8.0).notes({aNote("n1").at(1.0).lasting(0.5).fixed(64),
//                                          aNote("n2").at(2.0).chordTone(1).octave(-1)})
//
// A builder sets only the fields it is told and leaves the rest at the
// records' own defaults, so a test states the values it depends on (a name in
// a message, a category compared by sameProject) at the call. Builders turn
// into their records wherever a record is expected; build() names the record
// where nothing asks for one.

namespace Dunvane::test
{
// The setters are one line each so that each builder reads as a list of fields.
// clang-format off
class NoteBuilder
{
public:
    explicit NoteBuilder(const juce::String& id) { event.id = id; }

    NoteBuilder& at(double startBeat) { event.startBeat = startBeat; return *this; }
    NoteBuilder& lasting(double durationBeats) { event.durationBeats = durationBeats; return *this; }
    NoteBuilder& velocity(int velocity) { event.velocity = velocity; return *this; }
    NoteBuilder& chance(double chance) { event.chance = chance; return *this; }
    NoteBuilder& octave(int octave) { event.octave = octave; return *this; }

    // A written note: the fixed basis on this MIDI pitch.
    NoteBuilder& fixed(int midiNote) { event.target.basis = TargetBasis::fixed; return fixedMidiNote(midiNote); }

    // A note that follows the chord, the scale or the held keys.
    NoteBuilder& chordTone(int index) { return tone(TargetBasis::chord, index); }
    NoteBuilder& scaleTone(int index) { return tone(TargetBasis::scale, index); }
    NoteBuilder& inputKey(int index) { return tone(TargetBasis::input, index); }
    NoteBuilder& tone(TargetBasis basis, int index) { event.target.basis = basis; event.target.index = index; return *this; }

    // Only the stored pitch, for a note that follows the harmony yet keeps one.
    NoteBuilder& fixedMidiNote(int midiNote) { event.target.fixedMidiNote = midiNote; return *this; }

    NoteBuilder& offset(int chromaticOffset) { event.target.chromaticOffset = chromaticOffset; return *this; }
    NoteBuilder& scalePosition(const ScalePosition& position) { event.scalePosition = position; return *this; }
    NoteBuilder& freeTiming(bool freeTiming = true) { event.freeTiming = freeTiming; return *this; }
    NoteBuilder& held(bool hold = true) { event.hold = hold; return *this; }

    NoteEvent build() const { return event; }
    operator NoteEvent() const { return event; }

private:
    NoteEvent event;
};

class PedalBuilder
{
public:
    explicit PedalBuilder(const juce::String& id) { event.id = id; }

    PedalBuilder& at(double startBeat) { event.startBeat = startBeat; return *this; }
    PedalBuilder& lasting(double durationBeats) { event.durationBeats = durationBeats; return *this; }
    PedalBuilder& value(int value) { event.value = value; return *this; }

    PedalEvent build() const { return event; }
    operator PedalEvent() const { return event; }

private:
    PedalEvent event;
};

class PatternBuilder
{
public:
    explicit PatternBuilder(const juce::String& name) { record.name = name; }

    PatternBuilder& category(const juce::String& category) { record.category = category; return *this; }
    PatternBuilder& length(double lengthBeats) { record.lengthBeats = lengthBeats; return *this; }
    PatternBuilder& repeats(int repeatCount) { record.repeatCount = repeatCount; return *this; }
    PatternBuilder& quantized(Quantization quantization) { record.quantization = quantization; return *this; }

    PatternBuilder& notes(std::vector<NoteEvent> notes) { record.notes = std::move(notes); return *this; }
    PatternBuilder& progression(std::vector<NoteEvent> chords) { record.progression = std::move(chords); return *this; }
    PatternBuilder& pedals(std::vector<PedalEvent> pedals) { record.pedal = std::move(pedals); return *this; }

    PatternBuilder& registerOffset(int octaves) { record.modifiers.registerOffset = octaves; return *this; }
    PatternBuilder& spread(double spread) { record.modifiers.spread = spread; return *this; }
    PatternBuilder& humanize(double humanize) { record.modifiers.humanize = humanize; return *this; }
    PatternBuilder& drift(double drift) { record.modifiers.drift = drift; return *this; }
    PatternBuilder& seed(std::uint32_t variationSeed) { record.modifiers.variationSeed = variationSeed; return *this; }

    Performance build() const { return record; }
    operator Performance() const { return record; }

private:
    Performance record;
};

class SectionBuilder
{
public:
    SectionBuilder() = default;
    explicit SectionBuilder(const juce::String& name) { record.name = name; }

    SectionBuilder& patterns(std::vector<Performance> sequence) { record.sequence = std::move(sequence); return *this; }
    SectionBuilder& repeats(int repeatCount) { record.repeatCount = repeatCount; return *this; }
    SectionBuilder& withProgression(bool hasProgression = true) { record.hasProgression = hasProgression; return *this; }
    SectionBuilder& progressionSound(bool sounds = true) { record.progressionSound = sounds; return *this; }
    SectionBuilder& scale(const ScaleSpec& scale) { record.scale = scale; return *this; }

    Section build() const { return record; }
    operator Section() const { return record; }

private:
    Section record;
};

class ProjectBuilder
{
public:
    ProjectBuilder& named(const juce::String& name) { record.name = name; return *this; }
    ProjectBuilder& channel(int midiChannel) { record.midiChannel = midiChannel; return *this; }
    ProjectBuilder& pitchSource(PitchSource source) { record.pitchSource = source; return *this; }
    ProjectBuilder& scale(const ScaleSpec& scale) { record.scale = scale; return *this; }
    ProjectBuilder& previewChord(const juce::String& chord) { record.previewChord = chord; return *this; }
    ProjectBuilder& playbackMode(SectionPlaybackMode mode) { record.sectionPlaybackMode = mode; return *this; }
    ProjectBuilder& sections(std::vector<Section> sections) { record.sections = std::move(sections); return *this; }
    ProjectBuilder& activeSection(int index) { record.activeSectionIndex = index; return *this; }

    Project build() const { return record; }
    operator Project() const { return record; }

private:
    Project record;
};
// clang-format on

inline NoteBuilder aNote(const juce::String& id = {})
{
    return NoteBuilder(id);
}

inline PedalBuilder aPedal(const juce::String& id = {})
{
    return PedalBuilder(id);
}

inline PatternBuilder aPattern(const juce::String& name = {})
{
    return PatternBuilder(name);
}

// Without a name the Section keeps the record's "Section 1".
inline SectionBuilder aSection()
{
    return {};
}

inline SectionBuilder aSection(const juce::String& name)
{
    return SectionBuilder(name);
}

inline ProjectBuilder aProject()
{
    return {};
}

// Shorthands for the records the suites build most.

// A note on a fixed MIDI pitch.
inline NoteEvent fixedNote(const juce::String& id, double startBeat, double durationBeats = 0.5, int pitch = 60)
{
    return aNote(id).at(startBeat).lasting(durationBeats).fixed(pitch);
}

inline PedalEvent makePedal(const juce::String& id, double startBeat)
{
    return aPedal(id).at(startBeat);
}

// A Pattern without events.
inline Performance makePattern(const juce::String& name, const juce::String& category, double lengthBeats = 4.0,
                               int repeatCount = 1, Quantization quantization = Quantization::sixteenth)
{
    return aPattern(name).category(category).length(lengthBeats).repeats(repeatCount).quantized(quantization);
}

// A Project whose only Section, otherwise default, holds these Patterns.
inline Project projectWith(std::vector<Performance> patterns)
{
    return aProject().sections({aSection().patterns(std::move(patterns))});
}

// The same, with the Section following its progression.
inline Project progressionSong(std::vector<Performance> patterns)
{
    return aProject().sections({aSection().withProgression().patterns(std::move(patterns))});
}
} // namespace Dunvane::test
