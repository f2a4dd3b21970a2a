/*
 * Works out in beats how the Patterns of a Section follow one another, and answers questions from
 * that alone. Loading checks how many slots a long Pattern would take, then splits it and sorts
 * its events into the pieces by start time. The position lookup, the held-note test and the chord
 * gathering each walk the sequence from the Section start, adding repeatCount times lengthBeats
 * per Pattern, so a change to that rule must reach them all and sectionLengthBeats too. The
 * functions share no state: results go into return values or output vectors, and the split fills
 * its vector only once it has succeeded.
 */
#include "model/SectionLayout.h"

#include "model/PitchContext.h"
#include "model/Scales.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_set>

namespace Dunvane
{
namespace
{
// The small excess over 16 lets a length that rounding left just above four bars load whole.
// Without it, 16.0000000005 beats would be cut into pieces.
constexpr double wholePatternLimitBeats = 16.000000001;
constexpr double twoBarBeats = 8.0;
constexpr double fourBarBeats = 16.0;
constexpr int maxNameBytes = 256;
// Held in 64 bits so that multiplying it by a 32-bit repeatCount cannot overflow.
constexpr std::int64_t countCeiling = std::numeric_limits<std::int32_t>::max();
constexpr double coverTolerance = 1e-6;

// How many pieces of pieceBeats a Pattern of lengthBeats needs. The length is
// first nudged one representable step towards 0 so that an exact multiple
// does not ask for an empty extra piece.
std::int64_t pieceCount(double lengthBeats, double pieceBeats) noexcept
{
    // A remainder costs a full piece: 20 beats in pieces of 8 give 2.5, so 3.
    const auto pieces = std::ceil(std::nextafter(lengthBeats, 0.0) / pieceBeats);

    // Tested before the cast, because converting an out-of-range double to an integer is
    // undefined. NaN and infinity also become the ceiling, which is far above
    // maxPatternsPerSection, so the callers' slot checks turn it down.
    if (!std::isfinite(pieces) || pieces > static_cast<double>(countCeiling))
        return countCeiling;

    return std::max<std::int64_t>(1, static_cast<std::int64_t>(pieces));
}

// 1 -> "A", 26 -> "Z", 27 -> "AA", as spreadsheet columns are numbered.
juce::String fragmentLetters(int number)
{
    juce::String letters;

    while (number > 0)
    {
        // This numbering has no zero digit, hence the number - 1 both here and in the division
        // below. 28 gives digit 1, "B", and leaves 1, which gives "A" in front: "AB".
        const auto digit = (number - 1) % 26;
        letters = juce::String::charToString(static_cast<juce::juce_wchar>('A' + digit)) + letters;
        number = (number - 1) / 26;
    }

    return letters;
}

// The fragment an event starting at startBeat belongs to.
int fragmentIndexFor(double startBeat, double fragmentBeats, int count) noexcept
{
    // With fragments of 8 beats, a start of 9.5 gives index 1. Starts before 0 fall to the first
    // fragment and starts past the end to the last, so no event is dropped.
    const auto index = std::floor(startBeat / fragmentBeats);

    if (!(index > 0.0)) // also catches NaN
        return 0;

    // Compared as a double, so a huge or infinite start is caught before the cast to int.
    if (index >= static_cast<double>(count - 1))
        return count - 1;

    return static_cast<int>(index);
}

// One routine serves notes, progression and pedal, with list naming the member to fill. fragments
// must not be empty, since the index is clamped to its last element.
template <typename Event>
void distributeEvents(const std::vector<Event>& events, std::vector<Performance>& fragments,
                      std::vector<Event> Performance::*list, double fragmentBeats)
{
    const auto count = static_cast<int>(fragments.size());

    for (const auto& event : events)
    {
        const auto index = fragmentIndexFor(event.startBeat, fragmentBeats, count);
        auto& placed = (fragments[static_cast<size_t>(index)].*list).emplace_back(event);
        // The start becomes relative to the fragment: 9.5 in the second 8-beat fragment is 1.5.
        // The duration stays as it was, so an event may ring on past the end of its fragment.
        placed.startBeat = event.startBeat - index * fragmentBeats;
    }
}

// Takes 64 bits so that callers can add or subtract 32-bit octaves before clamping without
// overflow. limit must not be negative.
int clampOctave(std::int64_t octave, int limit) noexcept
{
    return static_cast<int>(std::clamp<std::int64_t>(octave, -limit, limit));
}

// A chord tone carried out of Pattern j (register offset v) keeps sounding at
// the same pitch under a Pattern with register offset w. The octave is moved
// when that suffices; otherwise the tone is written out as its sounding pitch.
void reexpressFixedTarget(NoteEvent& event, int v, int w, const ScaleSpec& scale)
{
    const PitchContext noContext; // a fixed target reads nothing from the context
    const auto sounding = resolvePitch(event.target, clampOctave(std::int64_t{event.octave} + v, 6), noContext);
    // The new octave has to make up for the change of offset. Octave 1 with v = 2 and w = -1
    // sounds at 3, and the moved octave 4 plus w is 3 again. With octave 3 the sum is 5, but the
    // move is capped at 4 and reaches just 3, so the pitch check below decides.
    const auto movedOctave = clampOctave(std::int64_t{v} + event.octave - w, 4);

    if (resolvePitch(event.target, clampOctave(std::int64_t{w} + movedOctave, 6), noContext) == sounding)
    {
        // Taken before event.octave is overwritten. The scale position moves by the same number of
        // octaves, or is dropped when that takes it outside -12..12.
        const auto shift = std::int64_t{movedOctave} - event.octave;
        event.octave = movedOctave;

        if (event.scalePosition)
        {
            const auto shifted = std::int64_t{event.scalePosition->octave} + shift;

            if (shifted < -12 || shifted > 12)
                event.scalePosition.reset();
            else
                event.scalePosition->octave = static_cast<int>(shifted);
        }

        return;
    }

    event.target.basis = TargetBasis::fixed;
    event.target.index = 0;
    event.target.fixedMidiNote = sounding;
    event.target.chromaticOffset = 0;
    // The octave cancels the register offset that is added to it, so w = -1 gives octave 1 and a
    // sum of 0. The clamp covers the one negation that does not fit into 32 bits.
    event.octave = static_cast<int>(std::clamp<std::int64_t>(-std::int64_t{w}, std::numeric_limits<std::int32_t>::min(),
                                                             std::numeric_limits<std::int32_t>::max()));

    // The scale position describes the note before the register offset is added, so event.octave
    // goes in without w. This matches the branch above, where the position follows event.octave.
    if (event.scalePosition)
        event.scalePosition = scalePositionForPitch(resolvePitch(event.target, event.octave, noContext), scale);
}

// One chord can be carried in from several repeats, so its own id would not be unique. The Pattern
// and repeat indices tell the copies apart, and a counter from 2 is appended while the id is still
// taken. Chord "c1" from the second repeat of Pattern 0 becomes "progression-carry-0-1-c1".
juce::String uniqueCarryId(int patternIndex, int repeatIndex, const juce::String& ownId,
                           std::unordered_set<juce::String>& usedIds)
{
    const auto base = "progression-carry-" + juce::String(patternIndex) + "-" + juce::String(repeatIndex) + "-" + ownId;
    auto id = base;

    for (int n = 2; usedIds.count(id) != 0; ++n)
        id = base + "-" + juce::String(n);

    // Recorded so that later calls with the same set avoid this id as well.
    usedIds.insert(id);
    return id;
}
} // namespace

juce::Result splitPatternIntoFragments(const Performance& pattern, double fragmentBeats,
                                       std::vector<Performance>& fragments)
{
    if (!(std::isfinite(fragmentBeats) && fragmentBeats > 0.0))
        return juce::Result::fail("Pattern fragment length must be positive and finite");

    const auto lengthBeats = pattern.lengthBeats;

    if (!(std::isfinite(lengthBeats) && lengthBeats > 0.0))
        return juce::Result::fail("Pattern length must be positive and finite");

    const auto count64 = pieceCount(lengthBeats, fragmentBeats);
    const auto repeats = pattern.repeatCount;

    // repeats is checked first, which keeps the division valid. Dividing the limit avoids a large
    // product: 3 repeats allow 16 / 3 = 5 fragments, as 6 would need 18 slots.
    if (repeats < 1 || repeats > 8 || count64 > maxPatternsPerSection / repeats)
        return juce::Result::fail("Pattern could not be divided into fragments");

    const auto count = static_cast<int>(count64);

    // Copying the whole Pattern and clearing its events hands category, quantization and modifiers
    // on to each fragment. The repeats are written out below, so a fragment plays once.
    Performance blank = pattern;
    blank.notes.clear();
    blank.progression.clear();
    blank.pedal.clear();
    blank.repeatCount = 1;

    std::vector<Performance> run;
    run.reserve(static_cast<size_t>(count * repeats));

    for (int k = 0; k < count; ++k)
    {
        auto& fragment = run.emplace_back(blank);
        // The last fragment gets what is left: 20 beats in pieces of 8 give 8, 8 and 4.
        fragment.lengthBeats = std::min(lengthBeats - k * fragmentBeats, fragmentBeats);
        fragment.name = nameWithinLimit(pattern.name, " " + fragmentLetters(k + 1));
    }

    // Events must be placed before the run is copied for the repeats, or the later runs would be
    // empty. The copies keep the event ids, so an id recurs in each run.
    distributeEvents(pattern.notes, run, &Performance::notes, fragmentBeats);
    distributeEvents(pattern.progression, run, &Performance::progression, fragmentBeats);
    distributeEvents(pattern.pedal, run, &Performance::pedal, fragmentBeats);

    // The Pattern's repeats become repeated runs, so the slots play them in order.
    for (int r = 1; r < repeats; ++r)
        for (int k = 0; k < count; ++k)
            run.push_back(run[static_cast<size_t>(k)]);

    // Assigned last, so the failures above leave fragments untouched.
    fragments = std::move(run);
    return juce::Result::ok();
}

juce::Result loadPatternIntoSlots(const Performance& pattern, int freeSlots, std::vector<Performance>& patterns)
{
    if (freeSlots < 1)
        return juce::Result::fail("This Section has no available Pattern slots");

    // A whole Pattern keeps its repeatCount and takes one slot, however often it repeats.
    if (pattern.lengthBeats <= wholePatternLimitBeats)
    {
        // assign replaces the content, and its value must not refer into the same vector, so
        // pattern must not be an element of patterns.
        patterns.assign(1, pattern);
        return juce::Result::ok();
    }

    // The finer cut is tried first. A 32-beat Pattern needs 4 slots in 2-bar pieces, so with 3
    // free slots it is loaded as two 4-bar pieces.
    for (const auto size : {twoBarBeats, fourBarBeats})
    {
        const auto needed = pieceCount(pattern.lengthBeats, size) * pattern.repeatCount;

        // A repeatCount below 1 passes this test and is then refused by the split.
        if (needed <= freeSlots && needed <= maxPatternsPerSection)
            return splitPatternIntoFragments(pattern, size, patterns);
    }

    const auto needed = pieceCount(pattern.lengthBeats, fourBarBeats) * pattern.repeatCount;
    return juce::Result::fail("Cannot load '" + pattern.name + "': it needs " + juce::String(needed)
                              + " Patterns even with 4-bar fragments, but this Section has room for only "
                              + juce::String(freeSlots));
}

PatternLocation locatePattern(const Section& section, double positionBeats) noexcept
{
    PatternLocation location;

    if (section.sequence.empty())
        return location;

    double passBeats = 0.0;

    for (const auto& pattern : section.sequence)
        passBeats += pattern.repeatCount * pattern.lengthBeats;

    location.sectionLengthBeats = section.repeatCount * passBeats;

    // The negated comparison also catches a NaN length. The result keeps patternIndex -1 but
    // already carries the Section length.
    if (!(location.sectionLengthBeats > 0.0) || !std::isfinite(positionBeats))
        return location;

    // fmod keeps the sign of the position, so a negative remainder is lifted by one Section
    // length: -1 in a 32-beat Section becomes 31.
    auto c = std::fmod(positionBeats, location.sectionLengthBeats);

    if (c < 0.0)
        c += location.sectionLengthBeats;

    // Start of the pass that contains c. Take Patterns of 8 beats and of 4 beats played twice, in
    // two passes: for c = 29 the pass starts at 16 and the second Pattern at 24. The offset is
    // then 5 modulo 4 = 1, and the repeat starts at 28.
    auto spanStart = c - std::fmod(c, passBeats);
    const auto last = section.sequence.size() - 1;
    size_t index = 0;

    for (;; ++index)
    {
        const auto& pattern = section.sequence[index];
        const auto spanBeats = pattern.repeatCount * pattern.lengthBeats;

        // The last Pattern takes whatever remains, so rounding in the running sum cannot carry
        // index past the sequence.
        if (spanStart + spanBeats > c || index == last)
            break;

        spanStart += spanBeats;
    }

    const auto offset = std::fmod(std::max(c - spanStart, 0.0), section.sequence[index].lengthBeats);
    location.offsetBeats = offset;
    location.repeatStartBeat = c - offset;
    location.patternIndex = static_cast<int>(index);
    return location;
}

bool coversWholeSection(const Section& section, const juce::String& noteId)
{
    // Notes without an id are not treated as one note.
    if (noteId.isEmpty())
        return false;

    // Filled in sequence order, as notesCoverWholeSection requires. The pointers refer into
    // section and serve for this call alone.
    std::vector<SectionNoteRef> matches;

    for (size_t i = 0; i < section.sequence.size(); ++i)
        for (const auto& note : section.sequence[i].notes)
            if (note.id == noteId)
                matches.push_back({i, &note});

    return notesCoverWholeSection(section, matches);
}

bool notesCoverWholeSection(const Section& section, std::span<const SectionNoteRef> notes)
{
    const auto wholeBeats = sectionLengthBeats(section);

    if (!(wholeBeats > 0.0))
        return false;

    // t is the start of the current Pattern repeat and end is where the joined note stops so far.
    // Gaps and overlaps both fail, while a Pattern without a matching note just moves t on. One
    // 8-beat note in the first of two 4-beat Patterns therefore passes.
    double t = 0.0;
    double end = 0.0;

    for (int sectionRepeat = 0; sectionRepeat < section.repeatCount; ++sectionRepeat)
    {
        // Each pass plays the same notes, so the cursor starts over.
        auto next = notes.begin();

        for (size_t i = 0; i < section.sequence.size(); ++i)
        {
            const auto& pattern = section.sequence[i];

            // The notes are in Pattern order, so this Pattern's are the run from next.
            const auto first = next;

            // A note listed out of Pattern order would stop the cursor here, and the notes after
            // it would not be looked at.
            while (next != notes.end() && next->patternIndex == i)
                ++next;

            for (int patternRepeat = 0; patternRepeat < pattern.repeatCount; ++patternRepeat)
            {
                for (auto match = first; match != next; ++match)
                {
                    const auto start = t + match->note->startBeat;

                    // Written as a negated <= so that NaN fails too.
                    if (!(std::abs(start - end) <= coverTolerance))
                        return false;

                    // Measured from t anew for each note, so differences within the tolerance do
                    // not add up.
                    end = start + match->note->durationBeats;
                }

                t += pattern.lengthBeats;
            }
        }
    }

    return end >= wholeBeats - coverTolerance;
}

std::vector<NoteEvent> gatherCarriedProgression(const Project& project, int sectionIndex, int patternIndex)
{
    std::vector<NoteEvent> chords;

    if (sectionIndex < 0 || sectionIndex >= static_cast<int>(project.sections.size()))
        return chords;

    const auto& section = project.sections[static_cast<size_t>(sectionIndex)];

    if (!section.hasProgression || patternIndex < 0 || patternIndex >= static_cast<int>(section.sequence.size()))
        return chords;

    const auto& target = section.sequence[static_cast<size_t>(patternIndex)];
    double patternStart = 0.0;

    for (int j = 0; j < patternIndex; ++j)
    {
        const auto& earlier = section.sequence[static_cast<size_t>(j)];

        // An unusable earlier Pattern leaves the target without a known start, so nothing is
        // returned.
        if (!(std::isfinite(earlier.lengthBeats) && earlier.lengthBeats > 0.0) || earlier.repeatCount < 1
            || earlier.repeatCount > 8)
            return chords;

        patternStart += earlier.repeatCount * earlier.lengthBeats;
    }

    const auto patternBeats = target.lengthBeats;

    if (!(std::isfinite(patternBeats) && patternBeats > 0.0))
        return chords;

    // Covers one repeat of the target. Times here count from the start of a single pass, so chords
    // ringing over from a previous pass are not collected.
    const auto patternEnd = patternStart + patternBeats;

    // Holds the ids of all three lists of the target, so a carried chord cannot take the id of any
    // event there.
    std::unordered_set<juce::String> usedIds;
    usedIds.reserve(target.notes.size() + target.progression.size() + target.pedal.size());

    for (const auto& note : target.notes)
        usedIds.insert(note.id);
    for (const auto& event : target.progression)
        usedIds.insert(event.id);
    for (const auto& event : target.pedal)
        usedIds.insert(event.id);

    const auto& scale = sectionScale(project, section);
    const auto w = target.modifiers.registerOffset;
    double spanStart = 0.0;

    for (int j = 0; j <= patternIndex; ++j)
    {
        const auto& pattern = section.sequence[static_cast<size_t>(j)];
        const auto carried = j < patternIndex;
        // The target contributes one repeat of its own chords, or none when its repeatCount is
        // below 1; carried chords are still gathered then.
        const auto repeats = pattern.repeatCount < 1 ? 0 : (carried ? pattern.repeatCount : 1);

        for (int r = 0; r < repeats; ++r)
        {
            for (const auto& event : pattern.progression)
            {
                if (!std::isfinite(event.startBeat)
                    || !(std::isfinite(event.durationBeats) && event.durationBeats > 0.0))
                    continue;

                const auto onset = spanStart + r * pattern.lengthBeats + event.startBeat;
                const auto release = onset + event.durationBeats;

                // A chord that merely touches a boundary does not count.
                if (onset >= patternEnd || release <= patternStart)
                    continue;

                const auto from = std::max(patternStart, onset);
                auto& chord = chords.emplace_back(event);
                // A 6-beat chord at beat 2 of a 4-beat Pattern ends at 8. Under a following 8-beat
                // Pattern, which spans 4 to 12, it starts at 0 and lasts 4.
                chord.startBeat = from - patternStart;
                chord.durationBeats = std::min(patternEnd, release) - from;

                if (!carried)
                    continue;

                // The start comes from the cut, so it is marked to stay put when the grid is
                // applied.
                chord.freeTiming = true;

                if (chord.target.basis == TargetBasis::fixed)
                    reexpressFixedTarget(chord, pattern.modifiers.registerOffset, w, scale);

                // The new id must be set before the sort, which compares ids.
                chord.id = uniqueCarryId(j, r, event.id, usedIds);
            }
        }

        spanStart += pattern.repeatCount * pattern.lengthBeats;
    }

    // Chords with equal starts are ordered by id, and the stable sort keeps the gathering order
    // where even the ids match.
    std::stable_sort(chords.begin(), chords.end(),
                     [](const NoteEvent& a, const NoteEvent& b)
                     {
                         if (a.startBeat != b.startBeat)
                             return a.startBeat < b.startBeat;

                         return a.id.compare(b.id) < 0;
                     });

    return chords;
}

// The flags alone do not suffice: a Pattern must really have a chord sounding, its own or carried
// in. The search ends at the first one found.
bool Project::progressionSounds() const
{
    const auto* section = currentSection();

    if (section == nullptr || !section->hasProgression || !section->progressionSound)
        return false;

    const auto sectionIndex = currentSectionIndex();

    for (int patternIndex = 0; patternIndex < static_cast<int>(section->sequence.size()); ++patternIndex)
        if (!gatherCarriedProgression(*this, sectionIndex, patternIndex).empty())
            return true;

    return false;
}
// Cutting one character at a time and trimming after each cut ends on the
// longest whole-character prefix that fits, trimmed; finding that prefix in
// one walk keeps a huge unchecked name from costing a quadratic number of cuts.
juce::String nameWithinLimit(const juce::String& name, const juce::String& suffix)
{
    const auto limit = maxNameBytes - static_cast<int>(suffix.getNumBytesAsUTF8());

    // A name that fits is kept as it is, trailing white space included.
    if (static_cast<int>(name.getNumBytesAsUTF8()) <= limit)
        return name + suffix;

    const auto totalCharacters = name.length();
    int keptCharacters = 0;
    int keptBytes = 0;

    for (auto p = name.getCharPointer(); !p.isEmpty() && keptCharacters < totalCharacters - 1;)
    {
        const auto bytes = static_cast<int>(juce::CharPointer_UTF8::getBytesRequiredFor(p.getAndAdvance()));

        // A character goes in whole or not at all. The suffix " A" leaves 254 bytes, so of a name
        // in 3-byte characters 84 are kept (252 bytes), as the 85th would make 255.
        if (keptBytes + bytes > limit)
            break;

        keptBytes += bytes;
        ++keptCharacters;
    }

    // substring counts characters, not bytes, which is why both counts are kept.
    return name.substring(0, keptCharacters).trimEnd() + suffix;
}
} // namespace Dunvane
