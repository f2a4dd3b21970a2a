/*
 * Tests planning an import from a snapshot into a song, and carrying it out. A plan pairs snapshot
 * Sections with song Sections, gives each entry a status and perhaps a reason, and proposes a key
 * change; an import then takes a list of snapshot indices and applies them together. The failure
 * tests compare the song with a copy taken beforehand, since a refused import must change nothing.
 * Other tests plan again after an import, to check that the written guide is recognised as the
 * same harmony.
 */
#include "midi/CantheraImportPlan.h"

#include "CantheraFixtures.h"
#include "midi/CantheraSectionImport.h"

#include <gtest/gtest.h>

namespace
{
using namespace Dunvane;
using namespace Dunvane::CantheraImport;
using namespace Dunvane::CantheraImport::test;
using Dunvane::test::aProject;
using Dunvane::test::fixedNote;

// Names run from "S1" to "S" plus the count, so a snapshot can aim at one Section by name and the
// song can be filled to a wanted size.
Project numberedSong(int count)
{
    std::vector<Dunvane::Section> sections;

    for (int i = 0; i < count; ++i)
        sections.push_back(plainSection("S" + juce::String(i + 1)));

    return aProject().sections(std::move(sections));
}

TEST(CantheraMatching, ByNameFirstThenByPositionAmongFreeUnnamedSections)
{
    struct Case
    {
        const char* name;
        std::vector<juce::String> song;
        std::vector<juce::String> canthera;
        // One element for each snapshot Section: the index of its song Section, or -1 when it has
        // none.
        std::vector<int> expected;
    };

    // Names are settled before positions. In the second case, going strictly in order would let
    // "Outro" take song Section 0 by position and leave "Intro" without its own Section. In the
    // first, "chorus " has claimed index 1 by name, so "Solo" finds its position taken.
    const Case cases[] = {
        {"a trailing blank and case do not matter; a taken position stays taken",
         {"Verse", "Chorus"},
         {"chorus ", "Solo"},
         {1, -1}},
        {"a name Canthera uses elsewhere keeps its Section from a positional match",
         {"Intro"},
         {"Outro", "Intro"},
         {-1, 0}},
        {"an unrelated name takes the Section at the same position", {"Verse"}, {"Outro", "Intro"}, {0, -1}},
        {"a free song Section whose name Canthera uses is left to that name",
         {"Verse", "Verse"},
         {"Verse", "Solo"},
         {0, -1}},
        {"unnamed Canthera Sections match by position only", {"A", "B"}, {"", ""}, {0, 1}},
        {"each song Section is matched once", {"Verse", "Verse"}, {"Verse", "Verse", "Verse"}, {0, 1, -1}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Dunvane::Section> sections;

        for (const auto& name : c.song)
            sections.push_back(plainSection(name));

        std::vector<juce::String> objects;

        for (const auto& name : c.canthera)
            objects.push_back(sectionJson(name, "C:1"));

        EXPECT_EQ(matchSections(aProject().sections(std::move(sections)), snapshotOf(objects)), c.expected);
    }
}

TEST(CantheraPlan, EntriesDescribeEachCantheraSection)
{
    Project song = aProject().sections({plainSection("Verse"), plainSection("Chorus")});
    // The first Section lasts four bars of four beats. The rest and the unreadable token keep
    // their time, so "Am" starts at beat 8 and the length is 16.
    const auto snapshot = snapshotOf({sectionJson("chorus ", "C:1 R:1 Am:1 Xyz:1"), sectionJson("Solo", "G:2", "\"body\": [[60, 0, 1, 90]]"),
                                      sectionJson("Silence", "R:2")});

    const auto plan = planImport(song, snapshot);

    ASSERT_EQ(plan.sections.size(), 3u);
    EXPECT_TRUE(plan.blockingMessage.isEmpty());
    // The limit of 64 less the two Sections the song has now. New Sections in the plan do not
    // lower the number.
    EXPECT_EQ(plan.freeSectionSlots, 62);

    const auto& chorus = plan.sections[0];
    EXPECT_EQ(chorus.matchIndex, 1);
    EXPECT_EQ(chorus.status, EntryStatus::changed);
    EXPECT_TRUE(chorus.reason.isEmpty());
    EXPECT_DOUBLE_EQ(chorus.lengthBeats, 16.0);
    // Only "Xyz" counts; a rest is a valid token.
    EXPECT_EQ(chorus.unreadableChordCount, 1);
    ASSERT_EQ(chorus.chords.size(), 4u);
    EXPECT_EQ(chorus.chords[1].label, "R");
    EXPECT_DOUBLE_EQ(chorus.chords[2].startBeat, 8.0);
    EXPECT_DOUBLE_EQ(chorus.chords[2].lengthBeats, 4.0);
    EXPECT_EQ(chorus.chords[2].label, "Am");
    // The entry stores the kind as a plain int, so the enumerator is cast for the comparison.
    EXPECT_EQ(chorus.chords[3].kind, static_cast<int>(ChordKind::unreadable));
    EXPECT_FALSE(chorus.hasNotes);

    EXPECT_EQ(plan.sections[1].matchIndex, -1);
    EXPECT_EQ(plan.sections[1].status, EntryStatus::newSection);
    EXPECT_TRUE(plan.sections[1].hasNotes);
    EXPECT_EQ(plan.sections[2].status, EntryStatus::noChords);

    EXPECT_TRUE(plan.hasChanges());
    EXPECT_FALSE(plan.isUpToDate());
    EXPECT_FALSE(plan.scaleChange.has_value()); // Canthera plays C Major, as the song does
    ASSERT_TRUE(plan.cantheraScale.has_value());
    EXPECT_TRUE(sameScale(*plan.cantheraScale, ScaleSpec{0, "Major"}));
}

TEST(CantheraPlan, NonWrittenSongBlocksEverything)
{
    Project song = aProject().sections({plainSection("Verse")});
    song.pitchSource = PitchSource::scale;
    // The name matches and the key differs from the song's, so in a song with written notes this
    // snapshot would bring both a change and a new scale. The block has to suppress both.
    const auto snapshot = snapshotOf({sectionJson("Verse", "Am:1", {}, "A", "Minor")});
    const auto before = song;

    const auto plan = planImport(song, snapshot);

    EXPECT_EQ(plan.blockingMessage, "Convert to Written Notes to import");
    EXPECT_FALSE(plan.scaleChange.has_value());
    EXPECT_FALSE(plan.hasChanges());
    // The import gives the same message as the plan, although the caller names an entry that
    // exists.
    EXPECT_EQ(messageOf(importSections(song, snapshot, {0}, {}, nullptr)), "Convert to Written Notes to import");
    EXPECT_TRUE(sameProject(song, before, false));
}

TEST(CantheraPlan, FullSongBlocksOnlyUnmatchedSections)
{
    auto song = numberedSong(maxSectionsPerSong);
    // "S2" has a partner and replaces it, which needs no free slot. "New" would have to be added
    // to a song that is already full.
    const auto snapshot = snapshotOf({sectionJson("S2", "C:1"), sectionJson("New", "C:1")});

    const auto plan = planImport(song, snapshot);

    EXPECT_EQ(plan.freeSectionSlots, 0);
    EXPECT_EQ(plan.sections[0].status, EntryStatus::changed);
    EXPECT_TRUE(plan.sections[0].isImportable());
    EXPECT_EQ(plan.sections[1].status, EntryStatus::blocked);
    EXPECT_EQ(plan.sections[1].reason, "too many Sections");

    const auto before = song;
    // One blocked entry refuses the whole call, so "S2" is not updated either, although it could
    // be imported alone, as the last check shows.
    EXPECT_EQ(messageOf(importSections(song, snapshot, {0, 1}, {}, nullptr)),
              "\"New\" cannot be imported: too many Sections");
    EXPECT_TRUE(sameProject(song, before, false));
    EXPECT_EQ(messageOf(importSections(song, snapshot, {0}, {}, nullptr)), "ok");
}

TEST(CantheraPlan, ReasonsFromLengthRepeatsAndTheTrialImport)
{
    Project song = aProject().sections({plainSection("Verse"), plainSection("Chorus"), plainSection("Crowded")});
    song.sections[1].repeatCount = 2;

    // The crowded Section already sounds 33 notes at once, over the instrument's 32.
    for (int i = 0; i < 33; ++i)
        song.sections[2].sequence[0].notes.push_back(fixedNote("n" + juce::String(i), 0.0, 1.0, 40 + i));

    // 64 bars are 256 beats; one more beat is too long.
    const auto snapshot = snapshotOf({sectionJson("Verse", "C:64"), sectionJson("Chorus", "C:1"),
                                      sectionJson("Long", "C:64 C:T128"), sectionJson("Crowded", "C:1")});

    const auto plan = planImport(song, snapshot);

    // Exactly 256 beats is still allowed.
    EXPECT_TRUE(plan.sections[0].reason.isEmpty());
    EXPECT_EQ(plan.sections[0].status, EntryStatus::changed);
    EXPECT_EQ(plan.sections[1].reason, "repeats");
    EXPECT_EQ(plan.sections[1].status, EntryStatus::blocked);
    // An entry without a partner in the song gets a reason too, so an overlong new Section is
    // refused in the plan and not only on import.
    EXPECT_EQ(plan.sections[2].matchIndex, -1);
    EXPECT_EQ(plan.sections[2].reason, "too long");
    EXPECT_EQ(plan.sections[3].reason, "too many notes");
    EXPECT_EQ(plan.sections[3].status, EntryStatus::blocked);
}

TEST(CantheraPlan, CutNotesAreShownWithTheirBar)
{
    Project song = aProject().sections({plainSection("Verse")});
    // The note sounds from beat 6 to 10. Two bars end at beat 8 and would cut it, while three bars
    // end at 12 and leave it whole.
    song.sections[0].sequence[0].notes.push_back(fixedNote("n", 6.0, 4.0));

    const auto cut = planImport(song, snapshotOf({sectionJson("Verse", "C:2")})).sections.front();
    EXPECT_TRUE(cut.cutsExistingNotes);
    EXPECT_DOUBLE_EQ(cut.cutBeat, 8.0);
    // Bars count from 1: beat 8 is the start of the third bar of four beats.
    EXPECT_EQ(cut.cutBar, 3);

    const auto whole = planImport(song, snapshotOf({sectionJson("Verse", "C:3")})).sections.front();
    EXPECT_FALSE(whole.cutsExistingNotes);

    // A pedal hold counts too.
    song.sections[0].sequence[0].notes.clear();
    song.sections[0].sequence[0].pedal.push_back(Dunvane::test::makePedal("p", 7.5));
    EXPECT_TRUE(planImport(song, snapshotOf({sectionJson("Verse", "C:2")})).sections.front().cutsExistingNotes);
}

TEST(CantheraImport, FailuresLeaveTheSongAsItWas)
{
    // Each case starts from its own song and must end with exactly this message, an untouched song
    // and an untouched report.
    struct Case
    {
        const char* name;
        Project song;
        std::vector<juce::String> canthera;
        std::vector<int> indices;
        ImportOptions options;
        juce::String message;
    };

    ImportOptions unknownRoot;
    unknownRoot.scaleSource = ImportOptions::chosenScale;
    // Roots run from 0 to 11, so 12 is the first value outside.
    unknownRoot.scale = {12, "Major"};
    ImportOptions misspelt;
    misspelt.scaleSource = ImportOptions::chosenScale;
    misspelt.scale = {0, "Majr"};
    ImportOptions notesOnly;
    notesOnly.content = ImportOptions::notesOnly;
    ImportOptions withNotes;
    withNotes.content = ImportOptions::progressionAndNotes;

    // 33 layer notes at once: the silent guide passes the plan's trial, the
    // notes sound over the instrument's 32 voices.
    juce::String cluster;

    // The comma goes before each item but the first, because JSON allows none after the last.
    for (int i = 0; i < 33; ++i)
        cluster << (i == 0 ? "" : ", ") << "[" << (40 + i) << ", 0, 1, 90]";

    // Index 0 can be imported, index 1 holds only a rest, and index 2 has 65 bars, or 260 beats,
    // over the limit of 256.
    const std::vector<juce::String> three = {sectionJson("Verse", "C:1"), sectionJson("", "R:1"),
                                             sectionJson("Long", "C:65")};

    // An unnamed Section is called by its number counted from 1, so index 1 appears as "Section
    // 2". With 63 Sections in the song, "New A" and "New B" would each fit alone; only the number
    // of new Sections chosen together is too high.
    const Case cases[] = {
        {"an index past the plan", aProject().sections({plainSection("Verse")}), three, {5}, {},
         "Canthera's Sections have changed; check the import again"},
        {"a negative index", aProject().sections({plainSection("Verse")}), three, {-1}, {},
         "Canthera's Sections have changed; check the import again"},
        {"no readable chord", aProject().sections({plainSection("Verse")}), three, {1}, {},
         "\"Section 2\" has no chords to import"},
        {"a blocked entry", aProject().sections({plainSection("Verse")}), three, {0, 2}, {},
         "\"Long\" cannot be imported: too long"},
        {"two new Sections, one free slot", numberedSong(63),
         {sectionJson("S3", "C:1"), sectionJson("S4", "C:1"), sectionJson("New A", "C:1"), sectionJson("New B", "C:1")},
         {2, 3}, {}, "Only 1 more Section fits in the song"},
        {"a chosen root outside the octave", aProject().sections({plainSection("Verse")}), three, {0}, unknownRoot,
         "Choose a song scale Dunvane knows"},
        {"a chosen scale the catalogue lacks", aProject().sections({plainSection("Verse")}), three, {0}, misspelt,
         "Choose a song scale Dunvane knows"},
        {"notes only without layer notes", aProject().sections({plainSection("Verse")}), three, {0}, notesOnly,
         "\"Verse\" cannot be imported: no notes from Canthera"},
        {"layer notes over the polyphony", aProject().sections({plainSection("Verse")}),
         {sectionJson("Verse", "C:1", "\"body\": [" + cluster + "]")}, {0}, withNotes,
         "Too many notes to import; nothing was changed"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The import works on a copy, so the case keeps the original for the comparison below.
        auto song = c.song;
        ImportReport report;
        // A mark that none of these imports could produce. If a failed import cleared or filled
        // the report, the 7 would be gone.
        report.updatedCount = 7;

        EXPECT_EQ(messageOf(importSections(song, snapshotOf(c.canthera), c.indices, c.options, &report)), c.message);
        EXPECT_TRUE(sameProject(song, c.song, false));
        EXPECT_EQ(report.updatedCount, 7);
    }
}

TEST(CantheraImport, PlanForAnotherSongIsRefused)
{
    const auto snapshot = snapshotOf({sectionJson("A", "C:1"), sectionJson("B", "C:1"), sectionJson("C", "C:1")});
    // This plan pairs entry 2 with song Section 2. Applied to a song with one Section, that index
    // would lie past the end, so the import has to check the plan against the song it is given.
    const auto plan =
        planImport(aProject().sections({plainSection("A"), plainSection("B"), plainSection("C")}), snapshot);
    Project smaller = aProject().sections({plainSection("A")});
    const auto before = smaller;

    // The plan names song Sections 1 and 2, which this song does not have.
    EXPECT_EQ(messageOf(importPlannedSections(smaller, snapshot, plan, {2}, {}, nullptr)),
              "Canthera's Sections have changed; check the import again");
    EXPECT_TRUE(sameProject(smaller, before, false));

    // Index 0 exists in the song, the snapshot and the plan, but the plan has three entries and
    // the snapshot one. The difference alone is enough for a refusal.
    const auto fewer = snapshotOf({sectionJson("A", "C:1")});
    EXPECT_EQ(messageOf(importPlannedSections(smaller, fewer, plan, {0}, {}, nullptr)),
              "Canthera's Sections have changed; check the import again");
}

TEST(CantheraImport, ImportReplacesAndAddsThenThePlanIsUpToDate)
{
    Project song = aProject().sections({plainSection("Verse")});
    const juce::String verse = sectionJson("verse", "C:1 Am:1 F:1 G7:1");
    const juce::String bridge = sectionJson("Bridge", "F:2");
    ImportReport report;

    // The indices are out of order and name the bridge twice. It is still added once, and the
    // report lists the song positions in rising order.
    ASSERT_EQ(messageOf(importSections(song, snapshotOf({verse, bridge}), {1, 0, 1}, {}, &report)), "ok");

    EXPECT_EQ(report.updatedCount, 1);
    EXPECT_EQ(report.addedCount, 1);
    EXPECT_FALSE(report.scaleChanged);
    EXPECT_TRUE(sameScale(report.scale, ScaleSpec{0, "Major"}));
    EXPECT_EQ(report.sectionIndices, (std::vector<int>{0, 1}));

    ASSERT_EQ(song.sections.size(), 2u);
    EXPECT_EQ(song.sections[0].name, "verse"); // takes Canthera's spelling
    EXPECT_EQ(song.sections[1].name, "Bridge");
    EXPECT_TRUE(song.sections[0].hasProgression);
    EXPECT_TRUE(song.sections[0].sequence[0].progression.front().id.startsWith("canthera-"));
    EXPECT_DOUBLE_EQ(sectionLengthBeats(song.sections[0]), 16.0);
    EXPECT_DOUBLE_EQ(sectionLengthBeats(song.sections[1]), 8.0);

    // Planning the same snapshot again must find the written guides equal to its chords; otherwise
    // a finished import would go on showing changes.
    const auto again = planImport(song, snapshotOf({verse, bridge}));
    EXPECT_EQ(again.sections[0].status, EntryStatus::unchanged);
    EXPECT_EQ(again.sections[1].status, EntryStatus::unchanged);
    EXPECT_TRUE(again.isUpToDate());
    EXPECT_FALSE(again.hasChanges());

    // Only the second bar differs, Dm in place of Am. One changed entry is enough to end the
    // up-to-date state, although the bridge is the same as before.
    const auto edited = planImport(song, snapshotOf({sectionJson("verse", "C:1 Dm:1 F:1 G7:1"), bridge}));
    EXPECT_EQ(edited.sections[0].status, EntryStatus::changed);
    EXPECT_TRUE(edited.hasChanges());
    EXPECT_FALSE(edited.isUpToDate());
}

// With nothing but rests there is nothing to import and nothing that agrees either. The two
// answers are therefore not opposites, and both are false here.
TEST(CantheraImport, IsUpToDateNeedsAnUnchangedEntry)
{
    const auto plan =
        planImport(aProject().sections({plainSection("Verse")}), snapshotOf({sectionJson("Verse", "R:1")}));
    EXPECT_EQ(plan.sections.front().status, EntryStatus::noChords);
    EXPECT_FALSE(plan.isUpToDate());
    EXPECT_FALSE(plan.hasChanges());
}

TEST(CantheraImport, SongAndSectionKeysFollowCanthera)
{
    Project song = aProject().sections({plainSection("A"), plainSection("B"), plainSection("C")});
    // Two of the three Sections are in D Dorian, so that key becomes the song's. The third keeps A
    // Minor as a scale of its own.
    const auto snapshot = snapshotOf({sectionJson("A", "Dm:1", {}, "D", "Dorian"), sectionJson("B", "Em:1", {}, "D", "Dorian"),
                                      sectionJson("C", "Am:1", {}, "A", "Minor")});

    const auto plan = planImport(song, snapshot);
    ASSERT_TRUE(plan.scaleChange.has_value());
    EXPECT_TRUE(sameScale(*plan.scaleChange, ScaleSpec{2, "Dorian"}));

    ImportReport report;
    ASSERT_EQ(messageOf(importPlannedSections(song, snapshot, plan, {0, 1, 2}, {}, &report)), "ok");

    EXPECT_TRUE(report.scaleChanged);
    EXPECT_TRUE(sameScale(song.scale, ScaleSpec{2, "Dorian"}));
    // A Section in the song's new key stores no scale and follows the song.
    EXPECT_FALSE(song.sections[0].scale.has_value());
    ASSERT_TRUE(song.sections[2].scale.has_value());
    EXPECT_TRUE(sameScale(*song.sections[2].scale, ScaleSpec{9, "Minor"}));

    // Keeping the song scale leaves every scale alone.
    Project kept = aProject().sections({plainSection("A"), plainSection("B"), plainSection("C")});
    // Set to a scale that neither the song nor the snapshot uses, so either kind of overwriting
    // would show.
    kept.sections[2].scale = ScaleSpec{4, "Minor"};
    ImportOptions keep;
    keep.scaleSource = ImportOptions::keepSongScale;
    // The report still holds scaleChanged as true from the import above, so this call has to set
    // it back to false.
    ASSERT_EQ(messageOf(importSections(kept, snapshot, {0, 2}, keep, &report)), "ok");
    EXPECT_FALSE(report.scaleChanged);
    EXPECT_TRUE(sameScale(kept.scale, ScaleSpec{0, "Major"}));
    EXPECT_TRUE(sameScale(*kept.sections[2].scale, ScaleSpec{4, "Minor"}));

    // A chosen scale is stored under its catalogue name.
    Project chosen = aProject().sections({plainSection("A")});
    ImportOptions choose;
    choose.scaleSource = ImportOptions::chosenScale;
    // The catalogue knows this scale as "Minor". The longer name is accepted, but it is not what
    // the song stores.
    choose.scale = {7, "Natural Minor"};
    ASSERT_EQ(messageOf(importSections(chosen, snapshot, {0}, choose, &report)), "ok");
    EXPECT_EQ(chosen.scale.root, 7);
    EXPECT_EQ(chosen.scale.name, "Minor");
    EXPECT_TRUE(report.scaleChanged);
}

TEST(CantheraImport, LayerNotesMoveToTheSongKeyOnlyWhenItIsKept)
{
    const auto snapshot = snapshotOf({sectionJson("Verse", "Dm:1", "\"body\": [[62, 0, 1, 90]]", "D", "Dorian")});
    ImportOptions options;
    options.content = ImportOptions::progressionAndNotes;

    // Finds the imported note by its id prefix. The -1 for a missing note equals no expected
    // pitch, so a note that was not imported fails the test.
    const auto noteOf = [](const Project& song)
    {
        for (const auto& note : song.sections[0].sequence[0].notes)
            if (note.id.startsWith("canthera-body-"))
                return note.target.fixedMidiNote;
        return -1;
    };

    Project moved = aProject().sections({plainSection("Verse")});
    options.scaleSource = ImportOptions::keepSongScale;
    ASSERT_EQ(messageOf(importSections(moved, snapshot, {0}, options, nullptr)), "ok");
    // The snapshot's key has root 2 and the song keeps root 0, so the note moves down two
    // semitones, from 62 to 60.
    EXPECT_EQ(noteOf(moved), 60);

    Project following = aProject().sections({plainSection("Verse")});
    options.scaleSource = ImportOptions::fromCanthera;
    ASSERT_EQ(messageOf(importSections(following, snapshot, {0}, options, nullptr)), "ok");
    EXPECT_TRUE(sameScale(following.scale, ScaleSpec{2, "Dorian"}));
    // Here the song takes over the snapshot's key, so the note is already right and must not be
    // moved.
    EXPECT_EQ(noteOf(following), 62);
}

TEST(CantheraImport, TextsForLabelsAndFreeSlots)
{
    ImportPlan::SectionEntry entry;
    // The index counts from 0 and the label from 1, hence "Section 3".
    entry.index = 2;
    EXPECT_EQ(sectionLabel(entry), "\"Section 3\"");
    entry.name = "Verse";
    EXPECT_EQ(sectionLabel(entry), "\"Verse\"");
    // A name that brings its own quotation marks is not given a second pair.
    entry.name = "\"Quoted\"";
    EXPECT_EQ(sectionLabel(entry), "\"Quoted\"");

    EXPECT_EQ(moreSectionsFitText(1), "Only 1 more Section fits in the song");
    EXPECT_EQ(moreSectionsFitText(3), "Only 3 more Sections fit in the song");
    EXPECT_EQ(moreSectionsFitText(0), "The song has no room for more Sections");
}
} // namespace

namespace
{
using namespace Dunvane;
using namespace Dunvane::CantheraImport;
using namespace Dunvane::CantheraImport::test;

TEST(CantheraPlan, OnlyImportableSectionsVoteForCantherasKey)
{
    struct Case
    {
        const char* name;
        std::vector<juce::String> canthera;
        ScaleSpec expected;
    };

    // Each key has one vote in the first case, so order decides. In the second, 65 bars are over
    // the limit of 64, which takes the vote from D Dorian and leaves A Minor.
    const Case cases[] = {
        {"a tie goes to the first key reached",
         {sectionJson("A", "Dm:1", {}, "D", "Dorian"), sectionJson("B", "Am:1", {}, "A", "Natural Minor")},
         {2, "Dorian"}},
        {"a blocked Section has no vote",
         {sectionJson("A", "Dm:65", {}, "D", "Dorian"), sectionJson("B", "Am:1", {}, "A", "Minor")},
         {9, "Minor"}},
        {"a key the catalogue lacks has no vote",
         {sectionJson("A", "Dm:1", {}, "D", "Dorianish"), sectionJson("B", "Am:1", {}, "A", "Minor")},
         {9, "Minor"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto plan =
            planImport(aProject().sections({plainSection("A"), plainSection("B")}), snapshotOf(c.canthera));
        ASSERT_TRUE(plan.cantheraScale.has_value());
        EXPECT_TRUE(sameScale(*plan.cantheraScale, c.expected));
        // The song starts in C Major, which is none of the expected keys, so each case must also
        // propose a change.
        ASSERT_TRUE(plan.scaleChange.has_value());
        EXPECT_TRUE(plan.hasChanges());
    }
}
} // namespace
