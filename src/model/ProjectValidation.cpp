/*
 * Checks a song against the model's rules and returns the first broken one as a failed
 * juce::Result whose text names the place and the rule. validateProject goes from the song
 * settings to each Section's header and then its patterns, and measures the JSON size last. The
 * other entry points run parts of the same checks on a single pattern, its modifiers or a voice
 * list. Values that exist only in older songs arrive in a separate legacy list matched by
 * position, and a null pointer means there are none.
 */
#include "model/ProjectValidation.h"

#include "model/ChordSymbols.h"
#include "model/ProjectJsonSize.h"
#include "model/Scales.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

// Validation runs on every edit, so the common case (nothing wrong) must not
// allocate: paths are passed around as small callables and their text is
// only built once a check has failed, and the id set lives on the stack.

namespace Dunvane
{
namespace
{
// Counts notes, progression events and pedal events together, and also fixes the size of the IdSet
// table.
constexpr std::size_t maxEventsPerPattern = 2048;
constexpr std::size_t maxVoices = 8;
constexpr std::size_t maxNameBytes = 256;

// These texts spell out the limits as words, so a change to a limit such as maxNameBytes has to be
// made here as well.
constexpr const char* nameRule = "must be trimmed, non-empty, and at most 256 bytes";
constexpr const char* idRule = "must be non-empty and unique";
constexpr const char* startRule = "must be inside the performance";
constexpr const char* durationRule = "must be in (0, 256]";
constexpr const char* unitRule = "must be between 0 and 1";
constexpr const char* repeatRule = "must be between 1 and 8";
constexpr const char* rootRule = "must be between 0 and 11";
constexpr const char* progressionRule = "requires a progression in this Section";

// The text joins both parts, for example "$.midiChannel: must be between 1 and 16".
juce::Result fail(const juce::String& path, const char* rule)
{
    return juce::Result::fail(path + ": " + rule);
}

// trim() hands back the same string when there is nothing to strip, so a
// valid name costs no allocation here.
bool isValidName(const juce::String& name)
{
    const auto trimmed = name.trim();
    // The limit is in UTF-8 bytes, not characters: 128 letters of two bytes each just fit.
    // Comparing with the trimmed copy refuses leading or trailing whitespace instead of silently
    // removing it.
    return trimmed.isNotEmpty() && trimmed == name && name.getNumBytesAsUTF8() <= maxNameBytes;
}

bool isInRange(std::int32_t value, std::int32_t low, std::int32_t high) noexcept
{
    return value >= low && value <= high;
}

// The comparisons below are all written so that NaN fails them.
bool isUnitValue(double value) noexcept
{
    return value >= 0.0 && value <= 1.0;
}

// Used for pattern lengths and for event durations. A duration is not compared with the pattern,
// so an event at beat 3.5 of a 4-beat pattern may last longer than the half beat that remains.
bool isValidLength(double value) noexcept
{
    return value > 0.0 && value <= 256.0;
}

// The end is exclusive: in a 4-beat pattern a start of 3.99 passes and 4.0 fails.
bool isInsidePattern(double start, double lengthBeats) noexcept
{
    return std::isfinite(start) && start >= 0.0 && start < lengthBeats;
}

bool isValidScaleRoot(std::int32_t root) noexcept
{
    return isInRange(root, 0, 11);
}

// The ids already taken in one Pattern. An open-addressing table kept on the
// stack: the event count is bounded before any id is added, so the table is
// never more than half full and checking ids allocates nothing.
class IdSet
{
public:
    explicit IdSet(std::size_t eventCount) noexcept
    {
        jassert(eventCount <= maxEventsPerPattern);

        // Picks the smallest power of two that is at least twice the event count, starting from
        // 16. Up to 8 events use 16 slots, 9 events use 32, and 2048 events use all 4096.
        while ((std::size_t{1} << bits) < eventCount * 2)
            ++bits;

        // Only the part in use is cleared. The rest of the array stays uninitialised, and the mask
        // in add() keeps every lookup out of it.
        std::fill_n(slots.begin(), std::size_t{1} << bits, nullptr);
    }

    // Adds the id unless an equal one (compared exactly) is already there.
    bool add(const juce::String& id) noexcept
    {
        const auto mask = (std::size_t{1} << bits) - 1;

        // JUCE's string hash varies little in its low bits; spread it before masking.
        const auto hash = static_cast<std::uint64_t>(id.hashCode64()) * 0x9e3779b97f4a7c15ull;
        // Takes the top bits of the product, where the multiplication has mixed the hash best.
        // With 4 bits the shift is 60 and the slot is 0 to 15; bits never drops below 4, so the
        // shift stays under 64.
        auto slot = static_cast<std::size_t>(hash >> (64 - bits));

        // Steps to the next slot on a collision, wrapping from the last to the first. The loop
        // ends because a table at most half full has an empty slot.
        while (slots[slot] != nullptr)
        {
            if (*slots[slot] == id)
                return false;

            slot = (slot + 1) & mask;
        }

        // Keeps a pointer, not a copy, so the events must stay alive and unmoved for as long as
        // the set is used.
        slots[slot] = &id;
        return true;
    }

private:
    std::array<const juce::String*, 2 * maxEventsPerPattern> slots;
    int bits = 4;
};

// The order of the checks decides which fault is reported when an event has several. eventPath is
// called only on failure, and importance is null when there is no legacy value for this event.
template <typename EventPath>
juce::Result checkNoteEvent(const NoteEvent& event, double lengthBeats, const double* importance, IdSet& ids,
                            const EventPath& eventPath)
{
    // The blank test comes first, so a blank id never enters the set. Unlike names, ids may have
    // spaces around them, and those spaces count when ids are compared.
    if (!event.id.containsNonWhitespaceChars() || !ids.add(event.id))
        return fail(eventPath() + ".id", idRule);

    if (!isInsidePattern(event.startBeat, lengthBeats))
        return fail(eventPath() + ".startBeat", startRule);

    if (!isValidLength(event.durationBeats))
        return fail(eventPath() + ".durationBeats", durationRule);

    if (!isInRange(event.velocity, 1, 127))
        return fail(eventPath() + ".velocity", "must be between 1 and 127");

    if (!isUnitValue(event.chance))
        return fail(eventPath() + ".chance", unitRule);

    if (importance != nullptr && !isUnitValue(*importance))
        return fail(eventPath() + ".importance", unitRule);

    if (!isInRange(event.octave, -4, 4))
        return fail(eventPath() + ".octave", "must be between -4 and 4");

    if (!isInRange(event.target.index, -32, 32))
        return fail(eventPath() + ".target.index", "must be between -32 and 32");

    if (!isInRange(event.target.fixedMidiNote, 0, 127))
        return fail(eventPath() + ".target.fixedMidiNote", "must be between 0 and 127");

    if (!isInRange(event.target.chromaticOffset, -2, 2))
        return fail(eventPath() + ".target.chromaticOffset", "must be between -2 and 2");

    if (const auto& position = event.scalePosition)
    {
        if (event.target.basis != TargetBasis::fixed)
            return fail(eventPath() + ".scalePosition", "requires a fixed target");

        // degreeCount is checked before degree because it sets that range's upper end: a count of
        // 7 allows degrees 0 to 6.
        if (!isInRange(position->degreeCount, 1, 12))
            return fail(eventPath() + ".scalePosition.degreeCount", "must be between 1 and 12");

        if (!isInRange(position->degree, 0, position->degreeCount - 1))
            return fail(eventPath() + ".scalePosition.degree", "must be inside degreeCount");

        if (!isInRange(position->octave, -12, 12))
            return fail(eventPath() + ".scalePosition.octave", "must be between -12 and 12");
    }

    return juce::Result::ok();
}

// Receives the same IdSet as the notes, so a pedal event that reuses a note's id is refused.
template <typename EventPath>
juce::Result checkPedalEvent(const PedalEvent& event, double lengthBeats, IdSet& ids, const EventPath& eventPath)
{
    if (!event.id.containsNonWhitespaceChars() || !ids.add(event.id))
        return fail(eventPath() + ".id", idRule);

    if (!isInsidePattern(event.startBeat, lengthBeats))
        return fail(eventPath() + ".startBeat", startRule);

    if (!isValidLength(event.durationBeats))
        return fail(eventPath() + ".durationBeats", durationRule);

    if (!isInRange(event.value, 0, 127))
        return fail(eventPath() + ".value", "must be between 0 and 127");

    return juce::Result::ok();
}

template <typename ModifiersPath>
juce::Result checkModifiers(const PerformanceModifiers& modifiers, const ModifiersPath& modifiersPath,
                            const LegacyPatternValues* legacy)
{
    // Runs before the range checks, so an infinite or NaN spread or humanize is reported against
    // the modifiers as a whole, and a finite one out of range against its own member.
    if (!std::isfinite(modifiers.spread) || !std::isfinite(modifiers.humanize))
        return fail(modifiersPath(), "values must be finite");

    if (!isUnitValue(modifiers.drift))
        return fail(modifiersPath() + ".drift", "drift must be between 0 and 1");

    // Density has no member in the current modifiers, so it is checked only when a legacy record
    // supplies it.
    if (legacy != nullptr && !isUnitValue(legacy->density))
        return fail(modifiersPath() + ".density", unitRule);

    if (!isInRange(modifiers.registerOffset, -3, 3))
        return fail(modifiersPath() + ".registerOffset", "must be between -3 and 3");

    if (!isUnitValue(modifiers.spread))
        return fail(modifiersPath() + ".spread", unitRule);

    if (!isUnitValue(modifiers.humanize))
        return fail(modifiersPath() + ".humanize", unitRule);

    // The seed is stored unsigned but must survive a round trip through a signed 32-bit integer.
    if (modifiers.variationSeed > 2147483647u)
        return fail(modifiersPath() + ".variationSeed", "must fit a non-negative signed integer");

    return juce::Result::ok();
}

// Covers what can be judged from the pattern alone. Whether its Section allows a progression, and
// whether the song demands fixed targets, is left to validateProjectWithLegacyValues.
template <typename PatternPath>
juce::Result checkPattern(const Performance& pattern, const PatternPath& patternPath, const LegacyPatternValues* legacy)
{
    if (!isInRange(pattern.repeatCount, 1, 8))
        return fail(patternPath() + ".repeatCount", repeatRule);

    if (!isValidName(pattern.name))
        return fail(patternPath() + ".name", nameRule);

    if (!isValidName(pattern.category))
        return fail(patternPath() + ".category", nameRule);

    if (!isValidLength(pattern.lengthBeats))
        return fail(patternPath() + ".lengthBeats", durationRule);

    // A grid code outside the list would be written as "" and refused when read back.
    if (!isInRange(static_cast<std::int32_t>(pattern.quantization), 0, 4))
        return fail(patternPath() + ".quantization", "unknown quantization");

    const auto noteCount = pattern.notes.size();
    const auto listCount = noteCount + pattern.progression.size();
    const auto eventCount = listCount + pattern.pedal.size();

    // Bounded before any event is looked at, so an oversized Pattern is
    // reported as such even when one of its events is also broken.
    if (eventCount > maxEventsPerPattern)
        return fail(patternPath(), "contains more than 2048 events");

    // Sized for all three lists because one set spans them, making ids unique across notes,
    // progression and pedal. The bound above must come first, as the table has no room for more
    // events.
    IdSet ids(eventCount);

    // Notes and progression events form one list with a running index; the
    // progression events are reported under ".notes[" too.
    for (std::size_t i = 0; i < listCount; ++i)
    {
        // With 3 notes, index 4 is the progression event at position 1 and is reported as
        // ".notes[4]". The legacy importance values follow the same running index.
        const auto& event = i < noteCount ? pattern.notes[i] : pattern.progression[i - noteCount];

        // A legacy record with fewer importance values than events has nothing to check for the rest.
        const double* importance =
            legacy != nullptr && i < legacy->importance.size() ? &legacy->importance[i] : nullptr;

        const auto eventPath = [&patternPath, i] { return patternPath() + ".notes[" + juce::String(i) + "]"; };

        if (auto result = checkNoteEvent(event, pattern.lengthBeats, importance, ids, eventPath); result.failed())
            return result;
    }

    for (std::size_t j = 0; j < pattern.pedal.size(); ++j)
    {
        // Pedal events restart at index 0 under their own path.
        const auto eventPath = [&patternPath, j] { return patternPath() + ".pedal[" + juce::String(j) + "]"; };

        if (auto result = checkPedalEvent(pattern.pedal[j], pattern.lengthBeats, ids, eventPath); result.failed())
            return result;
    }

    return checkModifiers(
        pattern.modifiers, [&patternPath] { return patternPath() + ".modifiers"; }, legacy);
}

// True for an empty list, so a pattern without progression events meets the fixed-pitch rule.
bool hasOnlyFixedTargets(const std::vector<NoteEvent>& events) noexcept
{
    return std::all_of(events.begin(), events.end(),
                       [](const NoteEvent& event) { return event.target.basis == TargetBasis::fixed; });
}

// Checks the Section's own members and how many patterns it has, without looking inside them.
template <typename SectionPath>
juce::Result checkSectionHeader(const Section& section, const SectionPath& sectionPath)
{
    if (section.progressionSound && !section.hasProgression)
        return fail(sectionPath() + ".progressionSound", progressionRule);

    if (section.scale.has_value())
    {
        if (!isValidScaleRoot(section.scale->root))
            return fail(sectionPath() + ".scale.root", rootRule);

        if (!isKnownScale(section.scale->name))
            return fail(sectionPath() + ".scale.name", "unsupported scale");
    }

    if (!isInRange(section.repeatCount, 1, 8))
        return fail(sectionPath() + ".repeatCount", repeatRule);

    if (!isValidName(section.name))
        return fail(sectionPath() + ".name", nameRule);

    if (section.sequence.empty() || section.sequence.size() > static_cast<std::size_t>(maxPatternsPerSection))
        return fail(sectionPath() + ".sequence", "must contain 1 to 16 patterns");

    return juce::Result::ok();
}

juce::Result checkSongSettings(const Project& project)
{
    if (project.version != 11)
        return fail("$.version", "must be 11");

    if (!isValidName(project.name))
        return fail("$.identity.name", nameRule);

    if (!isInRange(project.midiChannel, 1, 16))
        return fail("$.midiChannel", "must be between 1 and 16");

    // The bounds match the three literals the writer has for this setting; a code outside them
    // would be written as an empty string. The playback mode below follows the same rule with two.
    if (!isInRange(static_cast<std::int32_t>(project.pitchSource), 0, 2))
        return fail("$.pitchSource", "unknown pitch source");

    if (!isInRange(static_cast<std::int32_t>(project.sectionPlaybackMode), 0, 1))
        return fail("$.sectionPlaybackMode", "unknown section playback mode");

    if (!isValidScaleRoot(project.scale.root))
        return fail("$.scale.root", rootRule);

    if (!isKnownScale(project.scale.name))
        return fail("$.scale.name", "unsupported scale");

    ChordSymbol chord;

    // The parser's own message is passed on behind the path, so the reader learns what is wrong
    // with the symbol.
    if (const auto parsed = parseChordSymbol(project.previewChord, chord); parsed.failed())
        return juce::Result::fail("$.previewChord: " + parsed.getErrorMessage());

    // A rest gets through the parser without an error, so it needs a refusal of its own.
    if (chord.isRest)
        return fail("$.previewChord", "must describe a playable chord");

    if (project.sections.empty() || project.sections.size() > static_cast<std::size_t>(maxSectionsPerSong))
        return fail("$.sections", "must contain 1 to 64 sections");

    // At least one Section exists by now, so index 0 always passes here; with 3 Sections, 0 to 2
    // do. The sign is tested before the cast to an unsigned type.
    if (project.activeSectionIndex < 0
        || static_cast<std::size_t>(project.activeSectionIndex) >= project.sections.size())
        return fail("$.activeSectionIndex", "must reference an existing section");

    return juce::Result::ok();
}
} // namespace

juce::Result validateProject(const Project& project)
{
    return validateProjectWithLegacyValues(project, nullptr);
}

juce::Result validateProjectWithLegacyValues(const Project& project, const std::vector<LegacyPatternValues>* legacy)
{
    if (auto result = checkSongSettings(project); result.failed())
        return result;

    // In a song whose pitch source is written, notes and progression events may use only the fixed
    // basis.
    const auto writtenOnly = project.pitchSource == PitchSource::written;
    std::size_t patternNumber = 0; // counts Patterns across Sections, in document order

    for (std::size_t s = 0; s < project.sections.size(); ++s)
    {
        const auto& section = project.sections[s];
        const auto sectionPath = [s] { return "$.sections[" + juce::String(s) + "]"; };

        if (auto result = checkSectionHeader(section, sectionPath); result.failed())
            return result;

        // patternNumber advances with j but is not reset per Section, so it indexes the flat
        // legacy list. If the first Section has 2 patterns, the first pattern of the second
        // Section takes record 2.
        for (std::size_t j = 0; j < section.sequence.size(); ++j, ++patternNumber)
        {
            const auto& pattern = section.sequence[j];
            const auto patternPath = [&sectionPath, j] { return sectionPath() + ".sequence[" + juce::String(j) + "]"; };

            // A list shorter than the Patterns leaves the rest without legacy values.
            const auto* record =
                legacy != nullptr && patternNumber < legacy->size() ? &(*legacy)[patternNumber] : nullptr;

            if (auto result = checkPattern(pattern, patternPath, record); result.failed())
                return result;

            // Comes after checkPattern, so a fault inside the pattern is reported ahead of a
            // progression that should not be there.
            if (!section.hasProgression && !pattern.progression.empty())
                return fail(patternPath() + ".progression", progressionRule);

            // Both lists are tested, but the path names only the notes and no event index.
            if (writtenOnly && !(hasOnlyFixedTargets(pattern.notes) && hasOnlyFixedTargets(pattern.progression)))
                return fail(patternPath() + ".notes.target.basis", "written notes must use fixed pitches");
        }
    }

    // Reached only when all other rules hold, so a size failure never hides a more specific
    // message. Ids have no length limit of their own above, which leaves this check to bound them.
    return checkProjectJsonSize(project, legacy);
}

// The caller's path becomes the prefix, so "$.pattern" leads to messages such as
// "$.pattern.notes[0].id: must be non-empty and unique". Rules that need the Section or the song,
// and the size limit, are not applied.
juce::Result validatePerformance(const Performance& pattern, const juce::String& path,
                                 const LegacyPatternValues* legacy)
{
    return checkPattern(
        pattern, [&path] { return path; }, legacy);
}

juce::Result validateModifiers(const PerformanceModifiers& modifiers, const juce::String& path,
                               const LegacyPatternValues* legacy)
{
    return checkModifiers(
        modifiers, [&path] { return path; }, legacy);
}

// Two passes: the first records the declared voice ids as bits, the second looks each note's voice
// up in them. Voices 0 and 2 give the mask 5, so a note with voice 1 fails.
juce::Result validatePatternVoices(const PatternVoiceCheck& check)
{
    const auto& path = check.patternPath;

    if (check.voices.empty() || check.voices.size() > maxVoices)
        return fail(path + ".voices", "must contain 1 to 8 voices");

    std::uint32_t usedIds = 0; // bit k set: voice id k is taken

    for (std::size_t i = 0; i < check.voices.size(); ++i)
    {
        const auto& [id, name] = check.voices[i];

        // Must stay ahead of the shift below, which is only defined for ids smaller than the
        // mask's 32 bits.
        if (id > 7)
            return fail(path + ".voices[" + juce::String(i) + "].id", "must be between 0 and 7");

        if (!name.containsNonWhitespaceChars())
            return fail(path + ".voices[" + juce::String(i) + "].name", "must not be empty");

        const auto bit = std::uint32_t{1} << id;

        if ((usedIds & bit) != 0)
            return fail(path + ".voices", "voice ids must be unique");

        usedIds |= bit;
    }

    for (std::size_t k = 0; k < check.noteVoiceIds.size(); ++k)
    {
        const auto voiceId = check.noteVoiceIds[k];

        // The range test short-circuits the shift, so a negative or oversized voice id is refused
        // without being used as a shift count.
        if (!isInRange(voiceId, 0, 7) || (usedIds & (std::uint32_t{1} << voiceId)) == 0)
            return fail(path + ".notes[" + juce::String(k) + "].voiceId", "does not reference a voice");
    }

    return juce::Result::ok();
}

// Wraps a copy of the pattern in a minimal song so that every song rule applies, the size limit
// included. Failures in the pattern therefore carry paths starting with
// "$.sections[0].sequence[0]", and an invalid sectionName fails too.
juce::Result validatePatternInOneSectionSong(const Performance& pattern, const juce::String& sectionName)
{
    Project project;
    // These settings have to satisfy checkSongSettings themselves; otherwise every pattern would
    // be refused for a reason unrelated to it. PitchSource::scale also keeps the fixed-target rule
    // for written songs from applying.
    project.version = 11;
    project.name = "Main";
    project.midiChannel = 1;
    project.pitchSource = PitchSource::scale;
    project.scale = ScaleSpec{0, "Major"};
    project.previewChord = "Cmaj7";
    project.sectionPlaybackMode = SectionPlaybackMode::loopSection;
    project.activeSectionIndex = 0;

    Section section;
    section.name = sectionName;
    section.sequence.push_back(pattern);
    section.repeatCount = 1;
    // Derived from the pattern, so one with progression events is not refused merely for lacking a
    // Section that has a progression.
    section.hasProgression = !pattern.progression.empty();
    section.progressionSound = false;
    project.sections.push_back(std::move(section));
    return validateProject(project);
}
} // namespace Dunvane
