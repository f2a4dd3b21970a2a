/*
 * Checks how an edited flat view of a Section is written back into its stored Patterns. A test
 * flattens a Section into one Performance, with repeats written out and beats counted from the
 * Section's start, changes events in it and passes it to applySectionEdit, which has to find the
 * Pattern and repeat for each event again. Repeats that still agree stay rolled up as one Pattern;
 * once one differs, that Pattern is split into single copies. The comparison, position and id
 * functions are also tested on their own.
 */
#include "model/SectionEdit.h"

#include "model/SectionFlattening.h"
#include "support/SongBuilders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using namespace Dunvane;
using Dunvane::test::fixedNote;
using Dunvane::test::makePattern;
using Dunvane::test::makePedal;
using Dunvane::test::projectWith;

namespace
{
Performance flatOf(const Project& project, int sectionIndex = 0)
{
    return flattenSection(project, sectionIndex).performance;
}

// Returns a pointer into the given list, or null when the id is missing. The tests dereference it
// at once, so they must use ids that flattening produces, such as section:0:2:b for note b in the
// third repeat.
NoteEvent* findById(std::vector<NoteEvent>& events, const juce::String& id)
{
    for (auto& event : events)
        if (event.id == id)
            return &event;

    return nullptr;
}

juce::StringArray idsOf(const std::vector<NoteEvent>& events)
{
    juce::StringArray ids;

    for (const auto& event : events)
        ids.add(event.id);

    return ids;
}

// One 4-beat Pattern played four times, with three notes and a pedal hold.
Project repeatedLoop()
{
    auto loop = makePattern("Loop", "Test", 4.0, 4);
    loop.notes = {fixedNote("a", 0.0, 0.5, 60), fixedNote("b", 1.0, 0.5, 64), fixedNote("c", 2.0, 0.5, 67)};
    loop.pedal = {makePedal("hold", 0.0)};
    return projectWith({loop});
}

// The edit fails with the message and leaves the project exactly as it was.
void expectRefused(Project project, int sectionIndex, const Performance& edited, const juce::String& message)
{
    const auto before = project;
    const auto result = applySectionEdit(project, sectionIndex, edited);
    EXPECT_TRUE(result.failed());
    EXPECT_EQ(result.getErrorMessage(), message);
    EXPECT_TRUE(sameProject(project, before, false));
}
} // namespace

TEST(SameNoteEvent, EveryFieldCountsExactly)
{
    auto base = fixedNote("n", 1.0);
    // The scale position must be present in the base, since some changes below write into its
    // fields.
    base.scalePosition = ScalePosition{2, 7, 1};

    // Each entry changes one field, so a comparison that skips that field fails under its own
    // number. The start moves to the next representable double, which rules out a tolerance. A
    // field added to NoteEvent needs a new entry here; the test cannot notice it by itself.
    const std::vector<void (*)(NoteEvent&)> changes{
        [](NoteEvent& n) { n.id = "m"; },
        [](NoteEvent& n) { n.startBeat = std::nextafter(1.0, 2.0); },
        [](NoteEvent& n) { n.durationBeats = 0.25; },
        [](NoteEvent& n) { n.velocity = 95; },
        [](NoteEvent& n) { n.chance = 0.999; },
        [](NoteEvent& n) { n.octave = 1; },
        [](NoteEvent& n) { n.target.basis = TargetBasis::scale; },
        [](NoteEvent& n) { n.target.index = 1; },
        [](NoteEvent& n) { n.target.fixedMidiNote = 61; },
        [](NoteEvent& n) { n.target.chromaticOffset = 1; },
        [](NoteEvent& n) { n.scalePosition.reset(); },
        [](NoteEvent& n) { n.scalePosition->degree = 3; },
        [](NoteEvent& n) { n.scalePosition->degreeCount = 5; },
        [](NoteEvent& n) { n.scalePosition->octave = 0; },
        [](NoteEvent& n) { n.freeTiming = true; },
        [](NoteEvent& n) { n.hold = true; },
    };

    EXPECT_TRUE(sameNoteEvent(base, base));

    for (size_t i = 0; i < changes.size(); ++i)
    {
        auto changed = base;
        changes[i](changed);
        EXPECT_FALSE(sameNoteEvent(base, changed)) << "change " << i;
        EXPECT_FALSE(sameNoteEvent(changed, base)) << "change " << i;
    }
}

TEST(SamePedalEvent, EveryFieldCountsExactly)
{
    const auto base = makePedal("p", 2.0);

    const std::vector<void (*)(PedalEvent&)> changes{
        [](PedalEvent& p) { p.id = "q"; },
        [](PedalEvent& p) { p.startBeat = std::nextafter(2.0, 3.0); },
        [](PedalEvent& p) { p.durationBeats = 2.0; },
        [](PedalEvent& p) { p.value = 64; },
    };

    EXPECT_TRUE(samePedalEvent(base, base));

    for (size_t i = 0; i < changes.size(); ++i)
    {
        auto changed = base;
        changes[i](changed);
        EXPECT_FALSE(samePedalEvent(base, changed)) << "change " << i;
    }
}

TEST(ApplySectionEdit, AnUnchangedEditKeepsEveryPatternAndRepeat)
{
    auto project = repeatedLoop();
    project.sections[0].sequence.push_back(makePattern("Tail", "Test", 2.0, 3));
    const auto before = project;

    // Nothing was edited, yet the flat view holds seven separate passes: four of Loop and three of
    // Tail. They must be recognised as equal and stored as two Patterns with repeats 4 and 3
    // again.
    const auto result = applySectionEdit(project, 0, flatOf(project));

    ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
    EXPECT_TRUE(sameProject(project, before, false));
}

TEST(ApplySectionEdit, MovingANoteInOneRepeatUnrollsOnlyThatPattern)
{
    auto project = repeatedLoop();
    project.sections[0].sequence.push_back(makePattern("Tail", "Test", 2.0, 3));
    const auto loop = project.sections[0].sequence[0];
    auto edited = flatOf(project);
    // Note b of the third repeat starts at 9, so 9.5 is offset 1.5 in that repeat. Loop alone is
    // split: four copies plus the untouched Tail make five Patterns.
    findById(edited.notes, "section:0:2:b")->startBeat = 9.5;

    const auto result = applySectionEdit(project, 0, edited);

    ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
    const auto& sequence = project.sections[0].sequence;
    ASSERT_EQ(sequence.size(), 5u);

    auto single = loop;
    single.repeatCount = 1;

    for (size_t r = 0; r < 4; ++r)
    {
        SCOPED_TRACE(r);
        EXPECT_EQ(sequence[r].repeatCount, 1);
        EXPECT_EQ(samePattern(sequence[r], single, true), r != 2);
    }

    // The moved note keeps its id and its place in the Pattern's list.
    EXPECT_EQ(idsOf(sequence[2].notes), juce::StringArray("a", "b", "c"));
    EXPECT_DOUBLE_EQ(sequence[2].notes[1].startBeat, 1.5);
    EXPECT_EQ(sequence[4].repeatCount, 3);
}

TEST(ApplySectionEdit, PedalHoldsDeletedInEveryRepeatLeaveThePatternRolled)
{
    auto project = repeatedLoop();
    auto edited = flatOf(project);
    // Every repeat loses its hold, so all four still match and one stored Pattern is enough.
    edited.pedal.clear();

    ASSERT_TRUE(applySectionEdit(project, 0, edited).wasOk());
    ASSERT_EQ(project.sections[0].sequence.size(), 1u);
    EXPECT_EQ(project.sections[0].sequence[0].repeatCount, 4);
    EXPECT_TRUE(project.sections[0].sequence[0].pedal.empty());
    EXPECT_EQ(project.sections[0].sequence[0].notes.size(), 3u);

    project = repeatedLoop();
    edited = flatOf(project);
    // Holds come in the order of the repeats, so this drops the second one's. Now the repeats
    // differ and the Pattern must be split into four.
    edited.pedal.erase(edited.pedal.begin() + 1);

    ASSERT_TRUE(applySectionEdit(project, 0, edited).wasOk());
    const auto& sequence = project.sections[0].sequence;
    ASSERT_EQ(sequence.size(), 4u);
    EXPECT_EQ(sequence[0].pedal.size(), 1u);
    EXPECT_TRUE(sequence[1].pedal.empty());
    EXPECT_EQ(sequence[2].pedal.size(), 1u);
}

TEST(ApplySectionEdit, UnrollingBeyondSixteenPatternsIsRefused)
{
    // Nine single Patterns and one repeated eight times: 9 + 8 = 17 once unrolled.
    std::vector<Performance> patterns;

    for (int i = 0; i < 9; ++i)
        patterns.push_back(makePattern("Single", "Test"));

    auto repeated = makePattern("Repeated", "Test", 4.0, 8);
    repeated.notes = {fixedNote("n", 0.0)};
    patterns.push_back(repeated);
    const auto project = projectWith(patterns);
    auto edited = flatOf(project);
    // The repeated Pattern alone was given a note, so flat note 3 belongs to its fourth repeat.
    // Moving it makes that repeat differ and forces the split.
    edited.notes[3].startBeat += 1.0;

    expectRefused(project, 0, edited, "This repeated Section needs more editing blocks than the saved format allows");

    // Sixteen is still allowed.
    auto fits = project;
    fits.sections[0].sequence.erase(fits.sections[0].sequence.begin());
    edited = flatOf(fits);
    edited.notes[3].startBeat += 1.0;
    ASSERT_TRUE(applySectionEdit(fits, 0, edited).wasOk());
    EXPECT_EQ(fits.sections[0].sequence.size(), 16u);
}

TEST(ApplySectionEdit, ACopiedFlattenedIdIsStoredUnderItsHash)
{
    // h = 101 h + code point in 64 bits, read as signed.
    const juce::String copiedId = "section:0:0:note-user-1";
    // Unsigned arithmetic wraps round on overflow by definition, where signed overflow would be
    // undefined; the sign comes in with the cast at the end.
    std::uint64_t h = 0;

    for (auto p = copiedId.getCharPointer(); !p.isEmpty();)
        h = 101 * h + static_cast<std::uint64_t>(p.getAndAdvance());

    // The number written out pins the formula itself, so the loop here and the code under test
    // cannot drift together unnoticed. An id in flattened form is replaced by its hash; a plain
    // one such as note-user-7 is kept.
    EXPECT_EQ(static_cast<std::int64_t>(h), 2525030088056134207);
    EXPECT_EQ(storedIdOfNewEvent(copiedId), "edit:2525030088056134207");
    EXPECT_EQ(storedIdOfNewEvent("note-user-7"), "note-user-7");

    // A non-ASCII id hashes by code points, and a negative hash keeps its sign.
    const auto wide = juce::String::fromUTF8("section:1:0:\xc3\xa9t\xc3\xa9-\xe2\x99\xab");
    h = 0;

    for (auto p = wide.getCharPointer(); !p.isEmpty();)
        h = 101 * h + static_cast<std::uint64_t>(p.getAndAdvance());

    EXPECT_EQ(storedIdOfNewEvent(wide), "edit:" + juce::String(static_cast<juce::int64>(h)));

    // Stored under that id, with ":1" when the Pattern already uses it.
    auto pattern = makePattern("Verse", "Test", 8.0);
    pattern.notes = {fixedNote("edit:2525030088056134207", 0.0)};
    auto project = projectWith({pattern});
    auto edited = flatOf(project);
    edited.notes.push_back(fixedNote(copiedId, 2.0));
    edited.notes.push_back(fixedNote("fresh", 3.0));

    ASSERT_TRUE(applySectionEdit(project, 0, edited).wasOk());
    EXPECT_EQ(idsOf(project.sections[0].sequence[0].notes),
              juce::StringArray("edit:2525030088056134207", "edit:2525030088056134207:1", "fresh"));
}

TEST(ApplySectionEdit, ANoteMovedIntoAnotherPatternSoundsAtTheSameOctave)
{
    auto first = makePattern("First", "Test");
    first.notes = {fixedNote("x", 1.0)};
    auto second = makePattern("Second", "Test", 4.0, 2);
    second.modifiers.registerOffset = 1;
    second.notes = {fixedNote("x", 0.0), fixedNote("y", 2.0)};
    auto project = projectWith({first, second});
    auto edited = flatOf(project);
    // First covers beats 0 to 4, so beat 5 is offset 1 in the first repeat of Second. That repeat
    // alone gains a note, so Second splits and the Section holds 1 + 2 = 3 Patterns.
    findById(edited.notes, "section:0:0:x")->startBeat = 5.0;

    ASSERT_TRUE(applySectionEdit(project, 0, edited).wasOk());
    const auto& sequence = project.sections[0].sequence;
    ASSERT_EQ(sequence.size(), 3u);
    EXPECT_TRUE(sequence[0].notes.empty());

    // The id is taken in the target Pattern; new arrivals go after the Pattern's own notes.
    EXPECT_EQ(idsOf(sequence[1].notes), juce::StringArray("x", "y", "x:1"));
    EXPECT_DOUBLE_EQ(sequence[1].notes[2].startBeat, 1.0);
    // The note sounded at octave 0. Second adds 1, so it must be stored at -1 to sound the same.
    EXPECT_EQ(sequence[1].notes[2].octave, -1);
    EXPECT_EQ(idsOf(sequence[2].notes), juce::StringArray("x", "y"));
}

TEST(ApplySectionEdit, AFixedNoteBeyondTheStorableOctavesCarriesThemInItsPitch)
{
    auto first = makePattern("First", "Test");
    auto note = fixedNote("n", 1.0, 0.5, 60);
    note.target.chromaticOffset = 1;
    note.scalePosition = ScalePosition{0, 7, 1};
    first.notes = {note};
    auto low = makePattern("Low", "Test");
    // The edited note sounds at 60 + 1 + 24 = 85. Low takes off 3 octaves, which would call for a
    // stored octave of 5, but the stored one stops at 3. The 2 octaves left over and the chromatic
    // step go into the fixed pitch, which becomes 85, and octave 3 cancels the offset.
    low.modifiers.registerOffset = -3;
    auto project = projectWith({first, low});
    auto edited = flatOf(project);
    edited.notes[0].startBeat = 5.0;
    edited.notes[0].octave = 2;

    ASSERT_TRUE(applySectionEdit(project, 0, edited).wasOk());
    const auto& moved = project.sections[0].sequence[1].notes.at(0);
    EXPECT_EQ(moved.target.fixedMidiNote, 85);
    EXPECT_EQ(moved.target.chromaticOffset, 0);
    EXPECT_EQ(moved.octave, 3);
    // The position is worked out again from the new pitch, not carried over: its octave goes from
    // 1 to 6.
    ASSERT_TRUE(moved.scalePosition.has_value());
    // 85 + 36 = 121 is C#8, nearest C Major tones C and D: the lower wins.
    EXPECT_EQ(moved.scalePosition->degree, 0);
    EXPECT_EQ(moved.scalePosition->octave, 6);
}

TEST(ApplySectionEdit, ChangingTheGridAloneRewritesEveryPatternWithoutUnrolling)
{
    auto project = repeatedLoop();
    // Moved in the stored Pattern before flattening, so the edit itself changes just the grid.
    // Beat 1.25 lies between quarter lines and must keep its time as free timing, while beat 0 is
    // on a line.
    project.sections[0].sequence[0].notes[1].startBeat = 1.25;
    auto edited = flatOf(project);
    edited.quantization = Quantization::quarter;

    ASSERT_TRUE(applySectionEdit(project, 0, edited).wasOk());
    const auto& sequence = project.sections[0].sequence;
    ASSERT_EQ(sequence.size(), 1u);
    EXPECT_EQ(sequence[0].repeatCount, 4);
    EXPECT_EQ(sequence[0].quantization, Quantization::quarter);
    EXPECT_FALSE(sequence[0].notes[0].freeTiming);
    EXPECT_TRUE(sequence[0].notes[1].freeTiming);
}

TEST(ApplySectionEdit, RefusesEditsItCannotPlace)
{
    auto project = repeatedLoop();
    project.sections.push_back(project.sections[0]);
    project.sections.push_back(project.sections[0]);
    const auto flat = flatOf(project);

    struct Case
    {
        const char* name;
        int sectionIndex;
        void (*edit)(Performance&);
        const char* message;
    };

    // A start must lie from 0 up to but not including 16, the Section's length; NaN fails that
    // too. Notes and chords share one set of ids, so a chord may not reuse a note's. The index
    // rows edit nothing, so the index alone causes their refusal.
    const std::vector<Case> cases{
        {"note id reused as a chord", 0,
         [](Performance& p) { p.progression.push_back(fixedNote("section:0:0:a", 3.0)); }, "Duplicate note ID"},
        {"note id used twice", 0, [](Performance& p) { p.notes.push_back(p.notes[0]); }, "Duplicate note ID"},
        {"note at the length", 0, [](Performance& p) { p.notes[0].startBeat = 16.0; },
         "A note starts outside this Section"},
        {"note before the start", 0, [](Performance& p) { p.notes[0].startBeat = -0.5; },
         "A note starts outside this Section"},
        {"note at NaN", 0, [](Performance& p) { p.notes[0].startBeat = std::numeric_limits<double>::quiet_NaN(); },
         "A note starts outside this Section"},
        {"chord past the end", 0, [](Performance& p) { p.progression.push_back(fixedNote("chord", 20.0)); },
         "A note starts outside this Section"},
        {"length changed", 0, [](Performance& p) { p.lengthBeats = 12.0; }, "Change the Section duration from Length"},
        {"pedal id used twice", 0, [](Performance& p) { p.pedal.push_back(p.pedal[0]); }, "Duplicate pedal ID"},
        {"pedal past the end", 0, [](Performance& p) { p.pedal[0].startBeat = 16.0; },
         "A pedal event starts outside this Section"},
        {"negative index", -1, [](Performance&) {}, "Section no longer exists"},
        {"index past the end", 3, [](Performance&) {}, "Section no longer exists"},
        {"invalid note", 0, [](Performance& p) { p.notes[0].velocity = 0; },
         "$.sections[0].sequence[0].notes[0].velocity: must be between 1 and 127"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto edited = flat;
        c.edit(edited);
        expectRefused(project, c.sectionIndex, edited, c.message);
    }
}

TEST(PatternPositionAt, FindsThePatternRepeatWithoutWrapping)
{
    Section section;
    // A covers beats 0 to 8 and B 8 to 11. Beat 5.5 is 1.5 into A's second repeat; beat 8 already
    // belongs to B, as a start is inclusive and an end exclusive.
    section.sequence = {makePattern("A", "Test", 4.0, 2), makePattern("B", "Test", 3.0)};

    EXPECT_EQ(patternPositionAt(section, 0.0).patternIndex, 0);
    EXPECT_EQ(patternPositionAt(section, 5.5).patternIndex, 0);
    EXPECT_DOUBLE_EQ(patternPositionAt(section, 5.5).offsetBeats, 1.5);
    EXPECT_EQ(patternPositionAt(section, 8.0).patternIndex, 1);
    EXPECT_DOUBLE_EQ(patternPositionAt(section, 10.0).offsetBeats, 2.0);

    // Beat 11 is the end itself and lies in no Pattern. A negative index marks that, instead of
    // starting over at A.
    for (const auto beat : {11.0, -0.25, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_LT(patternPositionAt(section, beat).patternIndex, 0) << beat;
}

TEST(UniqueIdInPattern, CountsUpPastIdsOfEveryEventList)
{
    auto pattern = makePattern("A", "Test");
    // Notes, chords and pedal share one set of ids in a Pattern. With n, n:1, n:2 and n:3 spread
    // over the three lists, the first free one is n:4.
    pattern.notes = {fixedNote("n", 0.0), fixedNote("n:1", 1.0)};
    pattern.progression = {fixedNote("n:2", 0.0)};
    pattern.pedal = {makePedal("n:3", 0.0)};

    EXPECT_EQ(uniqueIdInPattern(pattern, "m"), "m");
    EXPECT_EQ(uniqueIdInPattern(pattern, "n"), "n:4");
}

TEST(ApplySectionEdit, NewPedalHoldsKeepTheirIdsAndUnrollOnlyTheirPattern)
{
    auto project = repeatedLoop();
    auto edited = flatOf(project);
    // The id has the flattened form but is kept, unlike a new note's, which would be hashed. Beat
    // 6 is offset 2 in the second repeat, so that copy alone gains a hold.
    edited.pedal.push_back(makePedal("section:9:9:hold", 6.0));

    ASSERT_TRUE(applySectionEdit(project, 0, edited).wasOk());
    const auto& sequence = project.sections[0].sequence;
    ASSERT_EQ(sequence.size(), 4u);
    ASSERT_EQ(sequence[1].pedal.size(), 2u);
    EXPECT_EQ(sequence[1].pedal[1].id, "section:9:9:hold");
    EXPECT_EQ(sequence[1].pedal[1].startBeat, 2.0);
    EXPECT_EQ(sequence[0].pedal.size(), 1u);
}
