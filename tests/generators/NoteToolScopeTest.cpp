/*
 * Follows a note tool's run from end to end: a scope picks the section, the bars and the source,
 * the matching notes reach the tool as one Performance, and what the tool writes is merged into
 * the project held by the result. Chosen bars are laid end to end for the tool and mapped back
 * afterwards, so many checks convert between joined beats and section beats. WritingTool plays the
 * tool and records its input, while chordScope and noteScope build the two kinds of scope.
 * applyNoteTool merges and validates, previewNoteTool stops after the tool has run, and both must
 * leave the caller's output alone when they fail.
 */
#include "generators/NoteToolScope.h"

#include "model/Retouch.h"
#include "model/SectionFlattening.h"
#include "support/SongBuilders.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace Dunvane;
using Dunvane::test::fixedNote;
using Dunvane::test::makePattern;
using Dunvane::test::projectWith;

namespace
{
// Keeps the order of the events, so comparing the result checks both which notes are there and how
// they are sorted.
juce::StringArray idsOf(const std::vector<NoteEvent>& events)
{
    juce::StringArray ids;

    for (const auto& event : events)
        ids.add(event.id);

    return ids;
}

std::vector<double> startsOf(const std::vector<NoteEvent>& events)
{
    std::vector<double> starts;

    for (const auto& event : events)
        starts.push_back(event.startBeat);

    return starts;
}

// A tool that writes the given notes in place of whatever it was handed,
// and remembers what it saw.
struct WritingTool
{
    std::vector<NoteEvent> notes;
    // A copy of the input as it was before the notes were replaced; it holds the latest call only.
    Performance seen;
    int calls = 0;

    NoteTool asTool()
    {
        // The lambda holds a pointer to this object, so the WritingTool must outlive each NoteTool
        // made from it and must not be moved. In return, copies of the NoteTool all report to the
        // same counter and the same record.
        return [this](Performance& performance)
        {
            ++calls;
            // Has to come before the notes are overwritten, or the tool would record its own
            // output. The length and other fields of the Performance are left as they came.
            seen = performance;
            performance.notes = notes;
            return juce::Result::ok();
        };
    }
};

NoteToolScope chordScope(int sectionIndex = 0)
{
    NoteToolScope scope;
    scope.sectionIndex = sectionIndex;
    scope.followsSection = true;
    scope.chordSource = ChordSource::chords;
    scope.allNotes = true;
    // Tells applyNoteTool that the project has already been checked. The test that needs the input
    // validated clears it again.
    scope.projectValidated = true;
    return scope;
}

NoteToolScope noteScope(const juce::StringArray& noteIds)
{
    NoteToolScope scope;
    scope.followsSection = false;
    scope.chordSource = ChordSource::notes;
    // An empty id list stands for all the notes, not for none. A list whose ids match nothing is a
    // different case and ends in an error.
    scope.allNotes = noteIds.isEmpty();
    scope.noteIds = noteIds;
    scope.projectValidated = true;
    return scope;
}

// A 24-beat Section of one Pattern with notes at the given starts and lengths.
Project twentyFourBeats(const std::vector<std::pair<double, double>>& notes)
{
    // At four beats a bar this gives bars 0 to 5, so bar 6 is the first one past the end.
    auto pattern = makePattern("Long", "Test", 24.0);

    // Ids follow the order of the argument, not the order in time: the first pair becomes n0 even
    // if it starts later than n1.
    for (size_t i = 0; i < notes.size(); ++i)
        pattern.notes.push_back(fixedNote("n" + juce::String(i), notes[i].first, notes[i].second, 60));

    return projectWith({pattern});
}

// Fills a result with recognisable values, so that a failing run that writes even part of its
// output is noticed by expectSentinel.
NoteToolResult sentinelResult()
{
    NoteToolResult result;
    result.project.name = "Sentinel";
    result.writtenNoteIds = {"untouched"};
    result.patternCount = 42;
    return result;
}

void expectSentinel(const NoteToolResult& result)
{
    EXPECT_EQ(result.project.name, "Sentinel");
    EXPECT_TRUE(result.project.sections.empty());
    EXPECT_EQ(result.writtenNoteIds, juce::StringArray("untouched"));
    EXPECT_EQ(result.patternCount, 42);
}
} // namespace

TEST(ScaleChordNotes, HoldTheTonicTriadBarByBarCutAtTheSectionEnd)
{
    // Six beats are one full bar and half of another, so the second chord lasts 2 beats instead of
    // 4. The ids keep counting from the first bar into the second.
    const auto project = projectWith({makePattern("Six", "Test", 6.0)});
    const auto chords = sectionChordNotes(project, 0);

    ASSERT_EQ(chords.size(), 6u);
    EXPECT_EQ(idsOf(chords), juce::StringArray("scale:0", "scale:1", "scale:2", "scale:3", "scale:4", "scale:5"));
    EXPECT_EQ(startsOf(chords), (std::vector<double>{0, 0, 0, 4, 4, 4}));

    const std::vector<double> durations{4, 4, 4, 2, 2, 2};
    const std::vector<int> pitches{60, 64, 67, 60, 64, 67};

    for (size_t i = 0; i < chords.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(chords[i].durationBeats, durations[i]);
        EXPECT_EQ(chords[i].target.fixedMidiNote, pitches[i]);
        EXPECT_EQ(chords[i].target.basis, TargetBasis::fixed);
        EXPECT_EQ(chords[i].target.chromaticOffset, 0);
        EXPECT_EQ(chords[i].velocity, 96);
        EXPECT_EQ(chords[i].chance, 1.0);
        EXPECT_EQ(chords[i].octave, 0);
        EXPECT_FALSE(chords[i].scalePosition.has_value());
        EXPECT_FALSE(chords[i].freeTiming);
        EXPECT_FALSE(chords[i].hold);
    }

    // A section index out of range, an unknown scale and a length of zero give an empty list, not
    // an error, so callers have to cope with having no chords.
    EXPECT_TRUE(sectionChordNotes(project, 1).empty());
    EXPECT_TRUE(sectionChordNotes(project, -1).empty());
    EXPECT_TRUE(scaleChordNotes({0, "No Such Scale"}, 8.0).empty());
    EXPECT_TRUE(scaleChordNotes({0, "Major"}, 0.0).empty());
}

TEST(ScaleChordNotes, TheTonicLiesBetween55And66)
{
    // Roots 0 to 6 go up from 60 and higher ones drop an octave: root 6 gives 66, but root 7 gives
    // 60 + 7 - 12 = 55. Each of the twelve roots so gets its own pitch in the range.
    const std::vector<std::pair<int, int>> rootAndTonic{{0, 60}, {6, 66}, {7, 55}, {8, 56}, {11, 59}};

    for (const auto& [root, tonic] : rootAndTonic)
        EXPECT_EQ(scaleChordNotes({root, "Major"}, 4.0).at(0).target.fixedMidiNote, tonic) << root;

    // A Section scale of its own wins over the song scale.
    auto project = projectWith({makePattern("Bar", "Test", 4.0)});
    project.sections[0].scale = ScaleSpec{7, "Minor"};
    const auto chords = sectionChordNotes(project, 0);
    ASSERT_EQ(chords.size(), 3u);
    // Root 7 puts the tonic at 55, and the minor third above it is 55 + 3 = 58.
    EXPECT_EQ(chords[1].target.fixedMidiNote, 58);
}

TEST(ScaleChordNotes, TheThirdAndFifthFallBackToNeighbouringIntervals)
{
    struct Case
    {
        std::vector<int> intervals;
        std::vector<int> chord;
    };

    // For the third, 3 or 4 is preferred, then 2, then 5: the row with both 2 and 5 picks 2. For
    // the fifth, 7 is preferred, then 6, then 8: the row with both 6 and 8 picks 6. With nothing
    // suitable, the chord shrinks to the root, as in the last row.
    const std::vector<Case> cases{
        {{0, 2, 4, 5, 7, 9, 11}, {0, 4, 7}},
        {{0, 2, 3, 5, 7, 8, 10}, {0, 3, 7}},
        {{0, 2, 5, 7, 10}, {0, 2, 7}},
        {{0, 5, 7}, {0, 5, 7}},
        {{0, 2, 4, 6, 8, 10}, {0, 4, 6}},
        {{0, 3, 8}, {0, 3, 8}},
        {{0, 1}, {0}},
    };

    for (const auto& c : cases)
        EXPECT_EQ(tonicChordIntervals(c.intervals), c.chord);

    // Catalogue scales that take the fallbacks.
    const auto egyptian = scaleChordNotes({0, "Egyptian"}, 4.0);
    ASSERT_EQ(egyptian.size(), 3u);
    // The tonic is 60 and this scale has no third, so the 2 takes its place: 60 + 2 = 62. In
    // Locrian below, 6 replaces the missing fifth and gives 66.
    EXPECT_EQ(egyptian[1].target.fixedMidiNote, 62);
    const auto locrian = scaleChordNotes({0, "Locrian"}, 4.0);
    ASSERT_EQ(locrian.size(), 3u);
    EXPECT_EQ(locrian[2].target.fixedMidiNote, 66);
}

TEST(ToolChordNotes, FollowTheProgressionUnlessTheScaleIsForced)
{
    auto pattern = makePattern("Chords", "Test", 8.0);
    pattern.progression = {fixedNote("c1", 0.0, 4.0, 48), fixedNote("c2", 4.0, 4.0, 53)};
    auto project = projectWith({pattern});
    project.sections[0].hasProgression = true;

    // A flattened id names the place in the section's sequence, then the repeat of that pattern,
    // then the stored id.
    EXPECT_EQ(idsOf(sectionChordNotes(project, 0)), juce::StringArray("section:0:0:c1", "section:0:0:c2"));
    // Two bars of three scale notes make 6, against 2 notes in the progression, so the size alone
    // shows that the scale was forced.
    EXPECT_EQ(toolChordNotes(project, 0, true).size(), 6u);
}

TEST(ResolveBarWindows, LaysRunsOfChosenBarsEndToEnd)
{
    auto scope = chordScope();
    // Bars 1 and 2 touch and merge into one window from 4 to 12. Bar 5 stands alone from 20 to 24
    // and begins at joined beat 8, the length of the first window.
    scope.bars = BarSet({1, 2, 5});
    // Holds a leftover window, to show that the function replaces the contents and doesn't append
    // to them.
    std::vector<BarWindow> windows{{1.0, 2.0, 3.0}};

    ASSERT_TRUE(resolveBarWindows(scope, 24.0, windows).wasOk());
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].startBeat, 4.0);
    EXPECT_EQ(windows[0].endBeat, 12.0);
    EXPECT_EQ(windows[0].joinedStart, 0.0);
    EXPECT_EQ(windows[1].startBeat, 20.0);
    EXPECT_EQ(windows[1].endBeat, 24.0);
    EXPECT_EQ(windows[1].joinedStart, 8.0);

    // Bar 6 would begin at beat 24, where the section ends. It runs on from bar 5, so the window
    // is cut at 24 and the call still succeeds.
    scope.bars = BarSet({5, 6});
    ASSERT_TRUE(resolveBarWindows(scope, 24.0, windows).wasOk());
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].startBeat, 20.0);
    EXPECT_EQ(windows[0].endBeat, 24.0);

    // No bar set at all means the whole section, reported as success with no windows. A set that
    // is present but empty is refused, as the next test shows.
    scope.bars.reset();
    ASSERT_TRUE(resolveBarWindows(scope, 24.0, windows).wasOk());
    EXPECT_TRUE(windows.empty());
}

TEST(ResolveBarWindows, RefusesBarsThatAreNoLongerInTheSection)
{
    // One bad bar spoils the set even when another is valid, as with -1 beside 0. Bar 9 is a run
    // of its own wholly past the end, unlike the run of bars 5 and 6 that was merely cut.
    for (const auto& bars : {BarSet({6}), BarSet(), BarSet({-1, 0}), BarSet({1, 9})})
    {
        auto scope = chordScope();
        scope.bars = bars;
        std::vector<BarWindow> windows;
        const auto result = resolveBarWindows(scope, 24.0, windows);
        EXPECT_EQ(result.getErrorMessage(), "The chosen bars are no longer in this Section; choose them again.");
        EXPECT_TRUE(windows.empty());
    }
}

TEST(ApplyNoteTool, ChosenBarsReachTheToolAsOneStretchAndComeBackInPlace)
{
    // n0 sounds from 10 to 22, across both windows; n1 starts before the first one.
    const auto project = twentyFourBeats({{10.0, 12.0}, {2.0, 4.0}});
    auto scope = noteScope({});
    scope.bars = BarSet({1, 2, 5});

    WritingTool tool;
    // In joined beats, w0 starts at 7.5, inside the first window, which ends at 8. w1 lies past
    // the joined length of 12. w2 is before zero by a rounding error only, while w3 is clearly
    // before it.
    tool.notes = {fixedNote("w0", 7.5, 2.0), fixedNote("w1", 12.5, 1.0), fixedNote("w2", -1e-10, 1.0),
                  fixedNote("w3", -0.5, 1.0)};
    NoteToolResult result;

    ASSERT_TRUE(applyNoteTool(project, scope, tool.asTool(), result).wasOk());

    // Two bars plus one bar make 12 beats, without the gap between the windows.
    EXPECT_EQ(tool.seen.lengthBeats, 12.0);
    ASSERT_EQ(tool.seen.notes.size(), 2u);
    EXPECT_EQ(tool.seen.notes[0].id, "section:0:0:n0");
    EXPECT_EQ(tool.seen.notes[0].startBeat, 6.0);
    EXPECT_EQ(tool.seen.notes[0].durationBeats, 2.0);
    // The part of n0 inside the second window becomes a note of its own. Its id gets a suffix with
    // the bar counted from one, so the two pieces stay distinct; section beats 20 to 22 become
    // joined beats 8 to 10.
    EXPECT_EQ(tool.seen.notes[1].id, "section:0:0:n0:bar6");
    EXPECT_EQ(tool.seen.notes[1].startBeat, 8.0);
    EXPECT_EQ(tool.seen.notes[1].durationBeats, 2.0);

    // n0 went; n1 stays; w0 is cut at its window's end; w1 lies past the joined stretch; w3 starts
    // before it. The tool read and wrote the notes, so its notes keep the ids it gave them.
    const auto& notes = result.project.sections[0].sequence[0].notes;
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].id, "n1");
    EXPECT_EQ(notes[1].id, "w0");
    // Joined beat 7.5 maps back to 4 + 7.5 = 11.5. The window ends at 12, so half a beat remains
    // of the two that were written.
    EXPECT_EQ(notes[1].startBeat, 11.5);
    EXPECT_EQ(notes[1].durationBeats, 0.5);
    EXPECT_EQ(notes[2].id, "w2");
    // The tiny negative start counts as joined beat 0 and lands exactly on 4.0.
    EXPECT_EQ(notes[2].startBeat, 4.0);
    EXPECT_EQ(result.writtenNoteIds, juce::StringArray("section:0:0:w0", "section:0:0:w2"));
    EXPECT_EQ(result.writtenNoteCount, 2);
}

TEST(ApplyNoteTool, ChordsAreCutToTheChosenBarsWhateverTheyStart)
{
    const auto project = projectWith({makePattern("Long", "Test", 24.0)});
    auto scope = chordScope();
    scope.bars = BarSet({1, 5});
    WritingTool tool;
    tool.notes = {fixedNote("w", 0.0)};
    NoteToolResult result;

    ASSERT_TRUE(applyNoteTool(project, scope, tool.asTool(), result).wasOk());
    EXPECT_EQ(tool.seen.lengthBeats, 8.0);
    ASSERT_EQ(tool.seen.notes.size(), 6u);
    // The chord of bar 5 moves from section beat 20 to joined beat 4, right behind the chord of
    // bar 1.
    EXPECT_EQ(startsOf(tool.seen.notes), (std::vector<double>{0, 0, 0, 4, 4, 4}));
    // Numbering runs over the whole section at three notes a bar, so bar 1 begins with scale:3
    // even though it is the first bar the tool sees.
    EXPECT_EQ(tool.seen.notes[0].id, "scale:3");
}

TEST(ApplyNoteTool, ReplacesTheSectionNotesInScope)
{
    // Notes starting at 2 (sounding into bar 1), 5 and 21.
    const auto project = twentyFourBeats({{2.0, 4.0}, {5.0, 1.0}, {21.0, 1.0}});
    WritingTool tool;
    tool.notes = {fixedNote("w", 1.0)};

    NoteToolResult whole;
    ASSERT_TRUE(applyNoteTool(project, chordScope(), tool.asTool(), whole).wasOk());
    // The tool read chords but replaced notes, so its note has no earlier note to stand for and
    // gets a new "tool:" id instead of keeping "w".
    EXPECT_EQ(idsOf(whole.project.sections[0].sequence[0].notes), juce::StringArray("tool:0"));

    auto barScope = chordScope();
    barScope.bars = BarSet({1, 2, 5});
    NoteToolResult bars;
    ASSERT_TRUE(applyNoteTool(project, barScope, tool.asTool(), bars).wasOk());
    // Replacement goes by where a note starts: n0 begins at 2, outside the bars, and stays
    // although it sounds into them, while n1 and n2 go. The new note's joined beat 1 becomes
    // section beat 5.
    EXPECT_EQ(idsOf(bars.project.sections[0].sequence[0].notes), juce::StringArray("n0", "tool:0"));
    EXPECT_EQ(bars.project.sections[0].sequence[0].notes[1].startBeat, 5.0);

    auto keepScope = chordScope();
    // Puts the new note beside the old ones, so no existing note is removed.
    keepScope.keepExisting = true;
    NoteToolResult kept;
    ASSERT_TRUE(applyNoteTool(project, keepScope, tool.asTool(), kept).wasOk());
    EXPECT_EQ(idsOf(kept.project.sections[0].sequence[0].notes), juce::StringArray("n0", "n1", "n2", "tool:0"));
}

TEST(ApplyNoteTool, NewNotesGetToolIdsThatPoseAsNoEarlierNote)
{
    // Two repeats of 8 beats make a section of 16. The note at 9.0 therefore falls into the second
    // repeat, and the pattern has to be split into two entries because the repeats now differ.
    auto pattern = makePattern("Bar", "Test", 8.0, 2);
    pattern.notes = {fixedNote("tool:0", 3.0)};
    const auto project = projectWith({pattern});
    WritingTool tool;
    tool.notes = {fixedNote("a", 0.0), fixedNote("b", 9.0)};
    NoteToolResult result;

    ASSERT_TRUE(applyNoteTool(project, chordScope(), tool.asTool(), result).wasOk());

    // The old "tool:0" is gone, but a new note under its id would be taken for it.
    const auto& sequence = result.project.sections[0].sequence;
    ASSERT_EQ(sequence.size(), 2u);
    EXPECT_EQ(idsOf(sequence[0].notes), juce::StringArray("tool:0:new"));
    EXPECT_EQ(idsOf(sequence[1].notes), juce::StringArray("tool:1"));
    EXPECT_EQ(result.writtenNoteIds, juce::StringArray("section:0:0:tool:0:new", "section:1:0:tool:1"));
    EXPECT_FALSE(result.wroteProgression);
    // Still 1 although the sequence now has two entries, so this is not a count of sequence
    // entries.
    EXPECT_EQ(result.patternCount, 1);
    EXPECT_EQ(result.writtenNoteCount, 2);
}

TEST(ApplyNoteTool, WrittenNotesAreFoundWhenTheCommitRenamesThem)
{
    // The pedal hold's id is free among notes, so the new note asks for it and the commit appends ":1".
    auto pattern = makePattern("Bar", "Test", 8.0);
    pattern.pedal = {Dunvane::test::makePedal("tool:0", 0.0)};
    const auto project = projectWith({pattern});
    WritingTool tool;
    tool.notes = {fixedNote("a", 1.0), fixedNote("b", 2.0)};
    NoteToolResult result;

    ASSERT_TRUE(applyNoteTool(project, chordScope(), tool.asTool(), result).wasOk());
    EXPECT_EQ(idsOf(result.project.sections[0].sequence[0].notes), juce::StringArray("tool:0:1", "tool:1"));
    // The reported ids are those the notes ended up with. A list made from the ids asked for would
    // miss the first note, which was renamed during the merge.
    EXPECT_EQ(result.writtenNoteIds, juce::StringArray("section:0:0:tool:0:1", "section:0:0:tool:1"));
}

TEST(ApplyNoteTool, ARetouchRunKeepsTheIdsOfTheChosenNotes)
{
    auto loop = makePattern("Loop", "Test", 4.0, 2);
    loop.notes = {fixedNote("a", 0.0, 1.0), fixedNote("b", 2.0, 1.0)};
    const auto project = projectWith({loop});
    // Shortens the notes it is handed in place, so they come back under the ids they went in with;
    // a goes from 1.0 to 0.5 beats.
    const auto retouch = [](Performance& p)
    { return retouchNotes(p, {}, RetouchOperation::noteLength, 0.5, StrumDirection::up); };
    NoteToolResult result;

    // Picks a in the second repeat only; the same stored note in the first repeat must keep its
    // length.
    ASSERT_TRUE(applyNoteTool(project, noteScope({"section:0:1:a"}), retouch, result).wasOk());

    // Only the second repeat changed, so the Pattern was unrolled and the note's flattened id moved.
    const auto& sequence = result.project.sections[0].sequence;
    ASSERT_EQ(sequence.size(), 2u);
    EXPECT_EQ(idsOf(sequence[1].notes), juce::StringArray("a", "b"));
    EXPECT_EQ(sequence[0].notes[0].durationBeats, 1.0);
    EXPECT_EQ(sequence[1].notes[0].durationBeats, 0.5);
    EXPECT_EQ(result.writtenNoteIds, juce::StringArray("section:1:0:a"));
}

TEST(ApplyNoteTool, CopiesOfAChosenNoteAreFoundUnderTheirStoredIds)
{
    auto pattern = makePattern("Bar", "Test", 8.0);
    pattern.notes = {fixedNote("a", 0.0)};
    const auto project = projectWith({pattern});
    const auto doubling = [](Performance& p)
    {
        // The copy carries the id of its original, so the tool hands back two notes under one id
        // and the merge has to tell them apart.
        auto copy = p.notes[0];
        copy.startBeat = 4.0;
        p.notes.push_back(copy);
        return juce::Result::ok();
    };
    NoteToolResult result;

    ASSERT_TRUE(applyNoteTool(project, noteScope({"section:0:0:a"}), doubling, result).wasOk());

    // Rebuilds the expected id from the rule: the duplicate is first called by the original's
    // flattened id plus ":new", and the hash of that text becomes its stored id. The first note
    // keeps "a".
    const auto storedCopy = "edit:" + juce::String(juce::String("section:0:0:a:new").hashCode64());
    EXPECT_EQ(idsOf(result.project.sections[0].sequence[0].notes), juce::StringArray("a", storedCopy));
    EXPECT_EQ(result.writtenNoteIds, juce::StringArray("section:0:0:a", "section:0:0:" + storedCopy));
}

TEST(ApplyNoteTool, ChordSourcesChooseWhatIsReadAndWhatIsReplaced)
{
    auto pattern = makePattern("Chords", "Test", 8.0);
    pattern.progression = {fixedNote("c1", 0.0, 4.0, 48), fixedNote("c2", 4.0, 4.0, 53)};
    pattern.notes = {fixedNote("n", 1.0)};
    auto project = projectWith({pattern});
    project.sections[0].hasProgression = true;
    WritingTool tool;
    // Serves all three runs below, so any difference in the results comes from the scope alone.
    tool.notes = {fixedNote("w", 2.0, 1.0, 50)};

    NoteToolResult chords;
    ASSERT_TRUE(applyNoteTool(project, chordScope(), tool.asTool(), chords).wasOk());
    EXPECT_EQ(idsOf(tool.seen.notes), juce::StringArray("section:0:0:c1", "section:0:0:c2"));
    EXPECT_EQ(idsOf(chords.project.sections[0].sequence[0].notes), juce::StringArray("tool:0"));
    EXPECT_EQ(chords.project.sections[0].sequence[0].progression.size(), 2u);

    auto scaleScope = chordScope();
    // Makes the tool read six scale notes over two bars although a progression exists. The melody
    // is replaced, and the progression stays as it was.
    scaleScope.chordSource = ChordSource::scale;
    NoteToolResult scale;
    ASSERT_TRUE(applyNoteTool(project, scaleScope, tool.asTool(), scale).wasOk());
    EXPECT_EQ(idsOf(tool.seen.notes).joinIntoString(","), "scale:0,scale:1,scale:2,scale:3,scale:4,scale:5");
    EXPECT_EQ(idsOf(scale.project.sections[0].sequence[0].notes), juce::StringArray("tool:0"));
    EXPECT_EQ(scale.project.sections[0].sequence[0].progression.size(), 2u);
    EXPECT_FALSE(scale.wroteProgression);

    auto progressionScope = chordScope();
    // Turns the target round: the tool reads the chords and its output replaces them, while the
    // melody note n is left alone. As it replaces what it read, its note keeps the id "w" instead
    // of getting a "tool:" id.
    progressionScope.editsProgression = true;
    NoteToolResult progression;
    ASSERT_TRUE(applyNoteTool(project, progressionScope, tool.asTool(), progression).wasOk());
    const auto& edited = progression.project.sections[0].sequence[0];
    EXPECT_TRUE(progression.wroteProgression);
    EXPECT_EQ(idsOf(edited.notes), juce::StringArray("n"));
    EXPECT_EQ(idsOf(edited.progression), juce::StringArray("w"));
    EXPECT_EQ(progression.writtenNoteIds, juce::StringArray("section:0:0:w"));
}

TEST(ApplyNoteTool, FailuresLeaveTheCallersResultAsItWas)
{
    const auto project = twentyFourBeats({{1.0, 1.0}});
    auto invalid = project;
    invalid.midiChannel = 0;

    // Shared by the rows that have to fail before the tool runs, so its call count must still be
    // zero after the loop.
    WritingTool writer;
    writer.notes = {fixedNote("w", 0.0)};
    WritingTool badVelocity;
    badVelocity.notes = {fixedNote("w", 0.0)};
    // Velocity must lie between 1 and 127. The note is otherwise well placed, so it gets through
    // the merge and is caught when the finished project is validated.
    badVelocity.notes[0].velocity = 0;
    WritingTool outside;
    // Beat 24 is the end of the section and already counts as outside it, since the last valid
    // start lies before the end.
    outside.notes = {fixedNote("w", 24.0)};
    const NoteTool failing = [](Performance&) { return juce::Result::fail("The tool gave up"); };

    auto unvalidated = chordScope();
    unvalidated.projectValidated = false;
    auto barsGone = chordScope();
    barsGone.bars = BarSet({6});
    auto emptyBars = chordScope();
    emptyBars.bars = BarSet();
    // An id that matches no note is an error, not a request for all notes, which an empty list
    // would be.
    auto noneChosen = noteScope({"section:0:0:gone"});

    struct Case
    {
        const char* name;
        // A reference to one of the two projects above, so the rows can compare the caller's own
        // object before and after the call.
        const Project& project;
        NoteToolScope scope;
        NoteTool tool;
        const char* message;
    };

    const std::vector<Case> cases{
        {"invalid project", invalid, unvalidated, writer.asTool(), "$.midiChannel: must be between 1 and 16"},
        {"empty tool", project, chordScope(), NoteTool{}, "The Section has changed; reopen the tool"},
        {"stale Section", project, chordScope(1), writer.asTool(), "The Section has changed; reopen the tool"},
        {"negative Section", project, chordScope(-1), writer.asTool(), "The Section has changed; reopen the tool"},
        {"bars past the end", project, barsGone, writer.asTool(),
         "The chosen bars are no longer in this Section; choose them again."},
        {"empty bar set", project, emptyBars, writer.asTool(),
         "The chosen bars are no longer in this Section; choose them again."},
        {"nothing chosen", project, noneChosen, writer.asTool(), "This source has no notes in the chosen scope."},
        {"tool failure", project, chordScope(), failing, "The tool gave up"},
        {"commit failure", project, chordScope(), outside.asTool(), "A note starts outside this Section"},
        {"validation failure", project, chordScope(), badVelocity.asTool(),
         "$.sections[0].sequence[0].notes[0].velocity: must be between 1 and 127"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Starts afresh for each row, so one failure can't hide behind what an earlier row left.
        auto result = sentinelResult();
        // Copied before the call to show that a failing run leaves the input project alone as well
        // as the result.
        const auto before = c.project;
        EXPECT_EQ(applyNoteTool(c.project, c.scope, c.tool, result).getErrorMessage(), c.message);
        expectSentinel(result);
        EXPECT_TRUE(sameProject(c.project, before, false));
    }

    // The tool never runs on a Project that failed validation.
    EXPECT_EQ(writer.calls, 0);
}

TEST(PreviewNoteTool, RunsTheSameToolWithoutMergingOrValidating)
{
    auto project = twentyFourBeats({{10.0, 12.0}});
    // This channel made applyNoteTool fail in the test above, also with projectValidated false.
    // The preview must succeed all the same, because it doesn't validate.
    project.midiChannel = 0;
    auto scope = noteScope({});
    scope.bars = BarSet({1, 2, 5});
    scope.projectValidated = false;
    WritingTool tool;
    tool.notes = {fixedNote("w", 11.0)};
    Performance preview;

    ASSERT_TRUE(previewNoteTool(project, scope, tool.asTool(), preview).wasOk());
    EXPECT_EQ(preview.lengthBeats, 12.0);
    ASSERT_EQ(preview.notes.size(), 1u);
    // Still in joined beats: a merge would have moved this note to 20 + (11 - 8) = 23.
    EXPECT_EQ(preview.notes[0].startBeat, 11.0);
    EXPECT_EQ(tool.seen.notes.size(), 2u);

    auto untouched = makePattern("Kept", "Test");
    // Gives the output known contents first, so the comparisons below would notice a write from a
    // failing tool or from a section index that no longer exists.
    preview = untouched;
    const NoteTool failing = [](Performance&) { return juce::Result::fail("No"); };
    EXPECT_EQ(previewNoteTool(project, scope, failing, preview).getErrorMessage(), "No");
    EXPECT_TRUE(samePattern(preview, untouched, true));
    EXPECT_EQ(previewNoteTool(project, chordScope(3), tool.asTool(), preview).getErrorMessage(),
              "The Section has changed; reopen the tool");
    EXPECT_TRUE(samePattern(preview, untouched, true));
}
