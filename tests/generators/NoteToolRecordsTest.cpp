/*
 * Pins down how a summary of a note tool's target is worked out from a project, a section index, a
 * flag for working on the selection, the selected note ids and an optional set of bars, and how
 * that summary is turned into the scope the tool runs with. The summary and scope tests share one
 * small song: fourBarSong builds it, flatIds turns its short note names into the ids that
 * flattening gives them, and the resulting counts, chord source and texts are compared. Bars count
 * from zero in a BarSet but from one in the displayed text. The last tests cover a fresh preview
 * record, sorting by start and key labels.
 */
#include "generators/NoteToolRecords.h"

#include "model/SectionFlattening.h"
#include "support/SongBuilders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace Dunvane;
using Dunvane::test::aNote;
using Dunvane::test::aPattern;
using Dunvane::test::aProject;
using Dunvane::test::aSection;
using Dunvane::test::fixedNote;

namespace
{
// A 4-bar Section, notes at the start of bars 1, 2 and 4 (one in bar 2 held
// into bar 3); optionally with a one-chord progression over bar 1.
Project fourBarSong(bool withProgression)
{
    // Stays empty without a progression, so the pattern then carries no chord notes and the
    // section's chords have to come from the scale.
    std::vector<NoteEvent> chord;

    // Three pitches sounding together for four beats make one chord that fills bar 1, so a count
    // of the progression's notes comes to 3.
    if (withProgression)
        for (const auto pitch : {48, 52, 55})
            chord.push_back(aNote("chord-" + juce::String(pitch)).at(0.0).lasting(4.0).fixed(pitch));

    // Starts at beats 0, 4 and 12 fall in bars 0, 1 and 3 of a BarSet. Note b runs from 4 to 10,
    // so it sounds in bar 2 without starting there, which tells counting by start apart from
    // counting by overlap.
    const Performance pattern =
        aPattern("A")
            .category("Keys")
            .length(16.0)
            .notes({aNote("a").at(0.0).lasting(1.0).fixed(60), aNote("b").at(4.0).lasting(6.0).fixed(60),
                    aNote("c").at(12.0).lasting(1.0).fixed(60)})
            .progression(chord);

    // Root 6 is F#, which is where the expected key text comes from. The section's progression
    // flag is set from the same argument as the chord notes, so the two agree.
    return aProject()
        .scale({6, "Natural Minor"})
        .sections({aSection("Verse").withProgression(withProgression).patterns({pattern})});
}

// Flattened ids carry a prefix, as in "section:0:0:a", so a note is matched by its ending. The
// colon in the match keeps "a" from also finding an id that merely ends in that letter. Ids come
// back in the order asked for, and a name that matches nothing is skipped silently, so a misspelt
// one shrinks the selection instead of failing.
std::vector<juce::String> flatIds(const Project& project, std::initializer_list<const char*> ids)
{
    std::vector<juce::String> result;
    const auto flat = flattenSection(project, 0);

    for (const auto* id : ids)
        for (const auto& note : flat.performance.notes)
            if (note.id.endsWith(":" + juce::String(id)))
                result.push_back(note.id);

    return result;
}

TEST(NoteToolSummary, CountsWhatTheChosenBarsHold)
{
    const auto project = fourBarSong(false);
    // Bars 1 and 2 cover beats 4 to 12. Note a is selected but starts at beat 0, so it must drop
    // out of the selected count.
    const NoteToolSummary summary(project, 0, 0, flatIds(project, {"a", "b"}), BarSet({1, 2}));

    EXPECT_EQ(summary.sectionName, "Verse");
    EXPECT_EQ(summary.keyText, "F# Natural Minor");
    EXPECT_FALSE(summary.sectionHasProgression);
    ASSERT_TRUE(summary.bars.has_value());
    EXPECT_EQ(summary.noteCount, 3);
    EXPECT_EQ(summary.notesInScope, 1);    // b starts in bar 2; a and c start elsewhere
    EXPECT_EQ(summary.selectedInScope, 1); // b
    // The scale chords: one per bar, two of them in bars 2 and 3.
    EXPECT_EQ(summary.chordNotesInScope, 2 * 3);
    // Without a progression, the section's chords and the chords the tool would read are the same
    // scale chords, so both counts agree.
    EXPECT_EQ(summary.toolChordNotesInScope, 2 * 3);
}

TEST(NoteToolSummary, ChordNotesCountWhenTheyOverlapTheBars)
{
    // Progression chords: one starting just before bar 2 and sounding into
    // it, one ending exactly where bar 2 begins.
    auto project = fourBarSong(false);
    auto& pattern = project.sections.front().sequence.front();
    // "into" runs from 3.999999 to 4.499999 and overlaps bar 1, which begins at beat 4. "before"
    // runs from 2 to 4 and only touches that edge, so it must not count: the end of a note is
    // exclusive.
    pattern.progression = {fixedNote("into", 3.999999, 0.5, 60), fixedNote("before", 2.0, 2.0, 64)};
    project.sections.front().hasProgression = true;

    const NoteToolSummary summary(project, 0, 0, {}, BarSet({1}));

    EXPECT_EQ(summary.chordNotesInScope, 1);
}

TEST(NoteToolSummary, ProposesTheNotesSourceOnlyForSelectedNotesWithoutAProgression)
{
    const auto plain = fourBarSong(false);
    const auto bound = fourBarSong(true);

    // Three things have to hold for the notes source to be proposed: a generator rather than a
    // retouch, a selected note in scope, and no progression. Each line below takes one of the last
    // two away.
    EXPECT_EQ(NoteToolSummary(plain, 0, 0, flatIds(plain, {"a"}), std::nullopt).chordSource, ChordSource::notes);
    EXPECT_EQ(NoteToolSummary(plain, 0, 0, {}, std::nullopt).chordSource, ChordSource::chords);
    EXPECT_EQ(NoteToolSummary(bound, 0, 0, flatIds(bound, {"a"}), std::nullopt).chordSource, ChordSource::chords);
    // Selected, but outside the chosen bars.
    EXPECT_EQ(NoteToolSummary(plain, 0, 0, flatIds(plain, {"a"}), BarSet({3})).chordSource, ChordSource::chords);
}

TEST(NoteToolSummary, ARetouchSummaryDropsTheBarsAndNeverProposesNotes)
{
    const auto project = fourBarSong(false);
    // A third argument of 1 makes this a retouch. Bar 0 holds just note a, so counts of 3 notes
    // and 2 selected can only come out if the bars are ignored.
    const NoteToolSummary summary(project, 0, 1, flatIds(project, {"a", "c"}), BarSet({0}));

    EXPECT_FALSE(summary.bars.has_value());
    EXPECT_EQ(summary.notesInScope, 3);
    EXPECT_EQ(summary.selectedInScope, 2);
    EXPECT_EQ(summary.chordSource, ChordSource::chords);
}

TEST(NoteToolSummary, TargetNoteCountIsWhatTheToolWorksOn)
{
    const auto plain = fourBarSong(false);
    const auto bound = fourBarSong(true);
    // Writes the field directly on a copy, because setChordSource ignores a source that isn't
    // offered, and chords isn't offered for the plain song. Working on a copy leaves the shared
    // summary as it was for the next row.
    const auto chosen = [](const NoteToolSummary& s, ChordSource source)
    {
        auto copy = s;
        copy.chordSource = source;
        return copy.targetNoteCount();
    };
    struct Case
    {
        const char* name;
        int count, expected;
    };
    const NoteToolSummary retouchAll(plain, 0, 1, {}, std::nullopt);
    const NoteToolSummary retouchTwo(plain, 0, 1, flatIds(plain, {"a", "c"}), std::nullopt);
    // Bars 0 and 1 give a scale guide of 2 * 3 = 6 notes, while the progression in the bound song
    // has just its one chord of 3 there. The differing totals show which source was counted.
    const NoteToolSummary generatorPlain(plain, 0, 0, flatIds(plain, {"a"}), BarSet({0, 1}));
    const NoteToolSummary generatorBound(bound, 0, 0, flatIds(bound, {"a"}), BarSet({0, 1}));
    const Case cases[] = {
        {"retouch, nothing selected: every note", retouchAll.targetNoteCount(), 3},
        {"retouch, two selected", retouchTwo.targetNoteCount(), 2},
        {"notes source: the selected notes", chosen(generatorPlain, ChordSource::notes), 1},
        {"no progression: the scale's guide", chosen(generatorPlain, ChordSource::chords), 2 * 3},
        {"scale source over a progression", chosen(generatorBound, ChordSource::scale), 2 * 3},
        {"the progression's chord notes", chosen(generatorBound, ChordSource::chords), 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.count, c.expected) << c.name;
}

TEST(NoteToolSummary, AnIndexWithoutASectionCountsNothing)
{
    const auto project = fourBarSong(false);
    // The song has one section, so index 5 points past the end. That gives empty text and zero
    // counts, not a failure, and the key is still read from the song.
    const NoteToolSummary summary(project, 5, 0, {}, std::nullopt);

    EXPECT_TRUE(summary.sectionName.isEmpty());
    EXPECT_EQ(summary.noteCount, 0);
    EXPECT_EQ(summary.chordNotesInScope, 0);
    EXPECT_EQ(summary.keyText, "F# Natural Minor"); // the song's key
}

TEST(NoteToolSummary, OffersTheSourcesTheSectionAndSelectionAllow)
{
    using CS = ChordSource;
    struct Case
    {
        const char* what;
        bool progression;
        // An initializer_list doesn't own its elements. They live as long as the table because
        // each row is brace-initialised in place; a row copied out of it would not keep them
        // alive.
        std::initializer_list<const char*> selected;
        int worksOnSelection;
        std::vector<CS> offered;
    };
    const Case cases[] = {
        {"progression and selection", true, {"a"}, 0, {CS::chords, CS::notes, CS::scale}},
        {"selection only", false, {"a"}, 0, {CS::notes, CS::scale}},
        {"progression only", true, {}, 0, {CS::chords, CS::scale}},
        {"nothing", false, {}, 0, {CS::scale}},
        {"retouch", true, {"a"}, 1, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto project = fourBarSong(c.progression);
        const NoteToolSummary summary(project, 0, c.worksOnSelection, flatIds(project, c.selected), std::nullopt);
        // Comparing vectors checks the order too: chords before notes before scale, with the
        // unavailable ones left out. A retouch reads no chord source, so its list is empty.
        EXPECT_EQ(summary.availableSources(), c.offered);
        EXPECT_EQ(summary.hasSourceChoice(), c.offered.size() > 1);
    }
}

TEST(NoteToolSummary, TakesOnlyAnOfferedSourceOutOfAChoice)
{
    const auto project = fourBarSong(false);
    NoteToolSummary withChoice(project, 0, 0, flatIds(project, {"a"}), std::nullopt);
    ASSERT_EQ(withChoice.chordSource, ChordSource::notes);
    // With a selected and no progression, notes and scale are offered. Asking for chords is
    // ignored, and the source stays as it was.
    withChoice.setChordSource(ChordSource::chords); // no progression to follow
    EXPECT_EQ(withChoice.chordSource, ChordSource::notes);
    withChoice.setChordSource(ChordSource::scale);
    EXPECT_EQ(withChoice.chordSource, ChordSource::scale);

    // One source is no choice: even that very source is not taken.
    NoteToolSummary single(project, 0, 0, {}, std::nullopt);
    // Starts from a value other than scale so that an ignored call can be told from one that took
    // effect.
    single.chordSource = ChordSource::chords;
    single.setChordSource(ChordSource::scale);
    EXPECT_EQ(single.chordSource, ChordSource::chords);
}

TEST(NoteToolSummary, DescribesWhatTheToolReadsAndReplaces)
{
    const auto plain = fourBarSong(false);
    const auto bound = fourBarSong(true);
    struct Case
    {
        const char* expected;
        // Points at one of the two songs above, which outlive the table.
        const Project* project;
        int worksOnSelection;
        std::initializer_list<const char*> selected;
        std::optional<BarSet> bars;
        // Left empty, the row keeps the source that the summary proposed itself.
        std::optional<ChordSource> source;
    };
    const Case cases[] = {
        {"All 3 notes / Verse", &plain, 1, {}, std::nullopt, std::nullopt},
        {"2 notes selected / Verse", &plain, 1, {"a", "b"}, std::nullopt, std::nullopt},
        {"From 2 notes selected / replaces them", &plain, 0, {"a", "b"}, std::nullopt, std::nullopt},
        {"From 1 note selected, bar 1 / replaces them", &plain, 0, {"a", "b"}, BarSet({0}), std::nullopt},
        {"From the progression of Verse / replaces 3 notes", &bound, 0, {}, std::nullopt, std::nullopt},
        {"From the progression of Verse, bars 2\u20133 / replaces 1 note", &bound, 0, {}, BarSet({1, 2}), std::nullopt},
        {"Riff from the F# Natural Minor scale / replaces 3 notes", &bound, 0, {}, std::nullopt, ChordSource::scale},
        {"Riff from the F# Natural Minor scale, bar 4 / replaces 1 note", &plain, 0, {}, BarSet({3}), std::nullopt},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.expected);
        // The bars narrow the selection as well as the song: with a and b selected and bar 0
        // chosen, b starts too late and the text says "1 note". The last row has no progression,
        // so its chords source is described as the scale.
        NoteToolSummary summary(*c.project, 0, c.worksOnSelection, flatIds(*c.project, c.selected), c.bars);
        if (c.source.has_value())
            summary.setChordSource(*c.source);
        // The dash in "bars 2–3" lies outside ASCII, so the expected text has to be decoded as
        // UTF-8 before it is compared.
        EXPECT_EQ(summary.targetDescription(), juce::String::fromUTF8(c.expected));
    }

    EXPECT_EQ(NoteToolSummary::noteCountText(0), "0 notes");
    EXPECT_EQ(NoteToolSummary::noteCountText(1), "1 note");
    EXPECT_EQ(NoteToolSummary::noteCountText(2), "2 notes");
}

TEST(NoteToolScopeBuilder, FillsTheScopeFromTheDialogsChoice)
{
    const auto project = fourBarSong(true);
    const auto plain = fourBarSong(false);
    const auto two = flatIds(plain, {"a", "b"});
    const auto three = flatIds(plain, {"a", "b", "c"});

    NoteToolSummary fromNotes(plain, 0, 0, two, std::nullopt);
    fromNotes.chordSource = ChordSource::notes;

    // Selected ids go into the scope only when the tool reads notes, so the first two rows expect
    // none although two are selected. allNotes is true when neither bars nor ids narrow the run.
    struct Case
    {
        const char* name;
        NoteToolSummary summary;
        std::vector<juce::String> selected;
        bool followsSection;
        bool allNotes;
        int noteIds;
    } const cases[] = {
        {"melody, chords, no bars", NoteToolSummary(project, 0, 0, two, std::nullopt), two, true, true, 0},
        {"melody, chords, bars", NoteToolSummary(project, 0, 0, two, BarSet({1})), two, true, false, 0},
        {"melody, source Notes", fromNotes, two, false, false, 2},
        {"retouch, 3 selected", NoteToolSummary(plain, 0, 1, three, std::nullopt), three, false, false, 3},
        {"retouch, none selected", NoteToolSummary(plain, 0, 1, {}, std::nullopt), {}, false, true, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The third argument decides editsProgression whatever the source is; the call after the
        // loop passes false.
        const auto scope = makeNoteToolScope(c.summary, 0, true, c.selected);

        EXPECT_EQ(scope.sectionIndex, 0);
        EXPECT_EQ(scope.followsSection, c.followsSection);
        EXPECT_EQ(scope.allNotes, c.allNotes);
        EXPECT_EQ(scope.noteIds.size(), c.noteIds);
        EXPECT_EQ(scope.chordSource, c.summary.chordSource);
        EXPECT_EQ(scope.bars, c.summary.bars);
        EXPECT_TRUE(scope.editsProgression);
        EXPECT_FALSE(scope.keepExisting);
        EXPECT_TRUE(scope.projectValidated);
    }

    const auto scope = makeNoteToolScope(fromNotes, 0, false, two);
    EXPECT_EQ(scope.noteIds, juce::StringArray(two[0], two[1]));
    EXPECT_FALSE(scope.editsProgression);
}

TEST(NoteToolPreview, StartsEmpty)
{
    const auto preview = std::make_shared<NoteToolPreview>();

    EXPECT_TRUE(sameProject(preview->project, Project{}, false));
    EXPECT_TRUE(preview->writtenNoteIds.isEmpty());
    EXPECT_FALSE(preview->harmonyDriven || preview->wroteProgression || preview->wholeSection || preview->hasResult);
    EXPECT_EQ(preview->resultNoteCount, 0);
}

TEST(NoteStartOrder, KeepsEqualStartsInTheirOrder)
{
    std::vector<NoteEvent> notes = {fixedNote("late", 2.0), fixedNote("x", 1.0), fixedNote("y", 1.0),
                                    fixedNote("early", 0.0), fixedNote("z", 1.0)};
    // x, y and z share a start, so the comparison must call neither of a pair smaller. The stable
    // sort then keeps them in their given order, which std::sort would not promise.
    std::stable_sort(notes.begin(), notes.end(), noteStartLess);

    juce::StringArray ids;

    for (const auto& note : notes)
        ids.add(note.id);

    EXPECT_EQ(ids.joinIntoString(" "), "early x y z late");
}

TEST(KeyLabel, NamesTheRootAndTheCatalogueScale)
{
    // Roots outside 0 to 11 wrap round the octave: -1 becomes 11, which is B, and 14 below becomes
    // 2, which is D. The scale appears under a shorter label here, unlike in the summary's key
    // text.
    EXPECT_EQ(keyLabel({-1, "Natural Minor"}), "B Minor");
    EXPECT_EQ(keyLabel({10, "Major"}), "A# Major");
    EXPECT_EQ(keyLabel({14, "Harmonic Minor"}), "D Harm. Minor");
}
} // namespace
