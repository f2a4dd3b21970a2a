/*
 * Tests the way from published Canthera section text to a changed song: parsing it into a
 * snapshot, turning chords and layers into notes, fitting the destination section's length and
 * repeats, and previewing the result. Chords are written as name:bars, and layer notes as pitch,
 * start, duration and velocity, at four beats to the bar. The tests check the outcome text of an
 * import first, then the pitches, lengths and names in the resulting Project.
 */
#include "midi/CantheraSectionImport.h"

#include "CantheraFixtures.h"
#include "model/Scales.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
using namespace Dunvane;
using namespace Dunvane::CantheraImport;
using namespace Dunvane::CantheraImport::test;
using Dunvane::test::aProject;
using Dunvane::test::fixedNote;
using Dunvane::test::makePattern;

std::vector<int> pitchesOf(const std::vector<NoteEvent>& events)
{
    // Reads the fixed pitch and keeps the event order, so a comparison with this list checks the
    // sorting too.
    std::vector<int> pitches;

    for (const auto& event : events)
        pitches.push_back(event.target.fixedMidiNote);

    return pitches;
}

std::vector<double> patternLengths(const Dunvane::Section& section)
{
    // A Pattern counts once whatever its repeatCount, so the sum is not the playing time of a
    // Section with repeats.
    std::vector<double> lengths;

    for (const auto& pattern : section.sequence)
        lengths.push_back(pattern.lengthBeats);

    return lengths;
}

// Imports Canthera Section 0 of the publication into the song's Section 0 on
// a copy; the copy only when the import succeeded.
juce::String importInto(Project& song, const juce::String& cantheraSection, const ImportOptions& options = {})
{
    const auto snapshot = snapshotOf({cantheraSection});
    auto copy = song;
    const auto reason = importCantheraSection(copy, 0, snapshot.sections.front(), options, std::nullopt, std::nullopt);

    // An empty reason means success, which is why the tests compare the returned text with ""
    // before they look at the song.
    if (reason.isEmpty())
        song = std::move(copy);

    return reason;
}

TEST(CantheraSectionImport, SectionGrowsToCantherasLength)
{
    // One 16-beat Pattern: 15 free slots take the 24 missing beats as new Patterns.
    Project roomy = aProject().sections({plainSection("Verse", 16.0)});
    // Ten bars are 40 beats. The first 16 exist already, and the missing 24 are split into 16 and
    // 8.
    ASSERT_EQ(importInto(roomy, sectionJson("Verse", "C:10")), "");
    EXPECT_EQ(patternLengths(roomy.sections[0]), (std::vector<double>{16.0, 16.0, 8.0}));

    // Sixteen 1-beat Patterns have no slot left: the last one takes them.
    Project full = aProject().sections({plainSection("Verse", 1.0)});
    full.sections[0].sequence.assign(16, makePattern("P", "Lead", 1.0));
    ASSERT_EQ(importInto(full, sectionJson("Verse", "C:10")), "");
    ASSERT_EQ(full.sections[0].sequence.size(), 16u);
    // The last Pattern has 1 + 24 = 25 beats, and 15 + 25 gives the 40 of the whole section while
    // the count stays at 16.
    EXPECT_DOUBLE_EQ(full.sections[0].sequence.back().lengthBeats, 25.0);
    EXPECT_DOUBLE_EQ(sectionLengthBeats(full.sections[0]), 40.0);
}

TEST(CantheraSectionImport, RepeatedPatternsUnrollUpToTheImportedLength)
{
    const auto songWithRepeats = []
    {
        // Four passes of 4 beats and a second Pattern of 4 make 20 beats, more than the 8 imported
        // below.
        Project song = aProject().sections({plainSection("Verse", 4.0)});
        song.sections[0].sequence[0].repeatCount = 4;
        song.sections[0].sequence.push_back(makePattern("Second", "Lead", 4.0));
        return song;
    };

    auto progression = songWithRepeats();
    // Two bars need 8 beats, so two passes of P become Patterns of their own. The other passes and
    // Second go, because the section takes the imported length.
    ASSERT_EQ(importInto(progression, sectionJson("Verse", "C:2", "\"body\": [[60, 0, 1, 90]]")), "");
    ASSERT_EQ(progression.sections[0].sequence.size(), 2u);
    EXPECT_EQ(progression.sections[0].sequence[1].name, "P");
    EXPECT_EQ(progression.sections[0].sequence[1].repeatCount, 1);

    ImportOptions notesOnly;
    notesOnly.content = ImportOptions::notesOnly;
    auto notes = songWithRepeats();
    ASSERT_EQ(importInto(notes, sectionJson("Verse", "C:2", "\"body\": [[60, 0, 1, 90]]"), notesOnly), "");
    // Importing notes alone keeps what lies beyond the 8 beats: four passes of P and then Second
    // make five Patterns.
    ASSERT_EQ(notes.sections[0].sequence.size(), 5u);
    EXPECT_EQ(notes.sections[0].sequence[4].name, "Second");
    EXPECT_EQ(notes.sections[0].sequence[0].notes.size(), 1u);

    // Three Patterns with 8 passes each would unroll into 24, but a section has 16 slots, and the
    // 40 imported beats reach over all of them.
    Project tooMany = aProject().sections({plainSection("Verse", 1.0)});
    tooMany.sections[0].sequence[0].repeatCount = 8;
    tooMany.sections[0].sequence.push_back(tooMany.sections[0].sequence[0]);
    tooMany.sections[0].sequence.push_back(tooMany.sections[0].sequence[0]);
    const auto before = tooMany;
    EXPECT_EQ(importInto(tooMany, sectionJson("Verse", "C:10")), "too many repeats");
    EXPECT_TRUE(sameProject(tooMany, before, false));

    Project repeatedSection = aProject().sections({plainSection("Verse")});
    // This is the repeat count of the whole section, not of a Pattern, and it is enough for a
    // refusal even with a one-bar import.
    repeatedSection.sections[0].repeatCount = 2;
    EXPECT_EQ(importInto(repeatedSection, sectionJson("Verse", "C:1")), "repeats");
}

TEST(CantheraSectionImport, ChordVoicingsSpellEachReadableChord)
{
    const auto snapshot = snapshotOf({sectionJson("A", "R:1 Xyz:1 C/E:1 Am:2")});
    const auto events = chordVoicingNotes(snapshot.sections.front().chords, ScaleSpec{});

    // C/E gives four notes, the bass E at 40 below 48, 52 and 55, and Am gives three. The rest and
    // the unreadable Xyz give none.
    ASSERT_EQ(events.size(), 7u);
    EXPECT_EQ(pitchesOf(events), (std::vector<int>{40, 48, 52, 55, 57, 60, 64}));

    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const auto& event = events[static_cast<std::size_t>(i)];
        // The rest and the unreadable chord still take a bar each, so C/E starts at beat 8. They
        // get no number in the ids, though: C/E is chord 1, not 3.
        EXPECT_EQ(event.id, "canthera-1-" + juce::String(i + 1));
        EXPECT_DOUBLE_EQ(event.startBeat, 8.0);
        EXPECT_DOUBLE_EQ(event.durationBeats, 4.0);
        EXPECT_EQ(event.velocity, 96);
        EXPECT_EQ(event.target.basis, TargetBasis::fixed);
        EXPECT_TRUE(event.freeTiming);
        EXPECT_FALSE(event.hold);
    }

    EXPECT_EQ(events[4].id, "canthera-2-1");
    EXPECT_DOUBLE_EQ(events[4].durationBeats, 8.0);
    // A is in C major and gets its position; every tone here is in the scale.
    ASSERT_TRUE(events[4].scalePosition.has_value());
    // The position must lead back to the same pitch: A, the sixth degree of C major, is 57 again.
    EXPECT_EQ(events[4].scalePosition->pitchIn(ScaleSpec{}), 57);
}

TEST(CantheraSectionImport, GuideFromLayersMergesEqualPitchesStartingTogether)
{
    const auto snapshot = snapshotOf({sectionJson(
        "A", "C:1", "\"bass\": [[48, 0, 2, 90], [43, 2, 2, 80]], \"body\": [[48, 0.0000005, 3, 70], [52, 0, 1, 60]]")});
    const auto events = guideNotesFromLayers(snapshot.sections.front(), ScaleSpec{});

    // The two 48s start 0.0000005 beats apart and count as one. The longer duration, 3 over 2, and
    // the greater velocity, 90 over 70, are kept under the bass note's id.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].id, "canthera-guide-bass-1");
    EXPECT_DOUBLE_EQ(events[0].durationBeats, 3.0);
    EXPECT_EQ(events[0].velocity, 90);
    // The merged body note still counts: 52 is the body's second note.
    EXPECT_EQ(events[1].id, "canthera-guide-body-2");
    EXPECT_EQ(events[2].id, "canthera-guide-bass-2");
    EXPECT_DOUBLE_EQ(events[2].startBeat, 2.0);
}

TEST(CantheraSectionImport, LayerNotesKeepTheirDegreeInTheDestinationKey)
{
    const auto snapshot = snapshotOf({sectionJson(
        "A", "Dm:1", "\"bass\": [[38, 0, 1, 90]], \"body\": [[62, 0.5, 1, 70]], \"shimmer\": [[74, 0, 1, 50]]", "D",
        "Dorian")});
    const auto& source = snapshot.sections.front();
    const ScaleSpec dDorian{2, "Dorian"};

    // The mask has one bit for each layer: bass 1, body 2, shimmer 4. Here it picks the body
    // alone. D is the first degree of D Dorian and becomes C, so 62 goes down 2 to 60.
    const auto moved = layerNoteEvents(source, 2, dDorian, ScaleSpec{});
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].id, "canthera-body-1");
    EXPECT_EQ(moved[0].target.fixedMidiNote, 60);
    EXPECT_EQ(moved[0].velocity, 70);
    ASSERT_TRUE(moved[0].scalePosition.has_value());
    EXPECT_EQ(moved[0].scalePosition->pitchIn(ScaleSpec{}), 60);

    // From B the notes move up the semitone to C, not down eleven.
    EXPECT_EQ(pitchesOf(layerNoteEvents(source, 7, ScaleSpec{11, "Dorian"}, ScaleSpec{0, "Dorian"})),
              (std::vector<int>{39, 75, 63}));

    // Same key, or no source key: pitches stay; the mask picks layers, sorted by start.
    EXPECT_EQ(pitchesOf(layerNoteEvents(source, 7, dDorian, dDorian)), (std::vector<int>{38, 74, 62}));
    // Mask 5 is 1 + 4, bass and shimmer, so the body's 62 is left out.
    EXPECT_EQ(pitchesOf(layerNoteEvents(source, 5, std::nullopt, ScaleSpec{})), (std::vector<int>{38, 74}));
}

TEST(CantheraSectionImport, ExistingNotesAdaptToTheNewChords)
{
    const auto verse = []
    {
        Project song = aProject().sections({guidedSection("Verse", 4.0, {{48, 52, 55}}, 4.0)});
        // 64 is E, the third of the C chord that guides this section.
        song.sections[0].sequence[0].notes.push_back(fixedNote("melody", 0.0, 1.0, 64));
        return song;
    };
    const auto snapshot = snapshotOf({sectionJson("Verse", "Am:1")});

    ImportOptions adapt;
    adapt.adaptToChords = true;
    // Both runs keep the song's scale, so adaptToChords is the one setting in which they differ.
    adapt.scaleSource = ImportOptions::keepSongScale;

    auto adapted = verse();
    ASSERT_EQ(messageOf(importSections(adapted, snapshot, {0}, adapt, nullptr)), "ok");
    const auto& pattern = adapted.sections[0].sequence[0];
    EXPECT_EQ(pitchesOf(pattern.progression), (std::vector<int>{57, 60, 64}));
    ASSERT_EQ(pattern.notes.size(), 1u);
    // 64 is a tone of Am too, yet it becomes 60: the third of the old chord turns into the third
    // of the new one.
    EXPECT_EQ(pattern.notes[0].target.fixedMidiNote, 60);

    ImportOptions keep;
    keep.scaleSource = ImportOptions::keepSongScale;
    auto kept = verse();
    ASSERT_EQ(messageOf(importSections(kept, snapshot, {0}, keep, nullptr)), "ok");
    EXPECT_EQ(kept.sections[0].sequence[0].notes[0].target.fixedMidiNote, 64);

    // adaptToChords stays set, but with startEmpty there are no old notes left to adapt. The new
    // chords still arrive.
    adapt.startEmpty = true;
    auto emptied = verse();
    ASSERT_EQ(messageOf(importSections(emptied, snapshot, {0}, adapt, nullptr)), "ok");
    EXPECT_TRUE(emptied.sections[0].sequence[0].notes.empty());
    EXPECT_EQ(pitchesOf(emptied.sections[0].sequence[0].progression), (std::vector<int>{57, 60, 64}));
}

// The name shortening as the user would do it by hand: drop the last
// character and trim, while the name is over 256 bytes.
juce::String shortenedByHand(const juce::String& name, int index)
{
    auto shortened = name.trim();

    // The limit counts bytes, but whole characters are dropped, so a multi-byte one is never
    // split. Trimming after each cut keeps the name from ending in a blank, and a name of exactly
    // 256 bytes stays whole.
    while (shortened.getNumBytesAsUTF8() > 256)
        shortened = shortened.dropLastCharacters(1).trimEnd();

    return shortened.isEmpty() ? "Section " + juce::String(index + 1) : shortened;
}

TEST(CantheraSectionImport, ImportedNamesAreCutOnceAsCuttingByHandWould)
{
    EXPECT_EQ(importedSectionName("  Verse  ", 0), "Verse");
    EXPECT_EQ(importedSectionName(" \t ", 3), "Section 4");
    // The first 256 bytes are 255 letters and the blank, and that blank is trimmed away as well.
    EXPECT_EQ(importedSectionName(juce::String::repeatedString("a", 255) + " " + juce::String::repeatedString("b", 44), 0),
              juce::String::repeatedString("a", 255));
    EXPECT_EQ(importedSectionName(juce::String::repeatedString("x", 300), 0), juce::String::repeatedString("x", 256));

    // Multi-byte characters and blanks around byte 256.
    const juce::juce_wchar alphabet[] = {'a', ' ', 0xe9, 0x20ac, 0x1f3b5, '\t', 'z'};
    // The fixed seed repeats the same names on each run with one standard library. Another
    // library's uniform_int_distribution may draw different ones.
    std::mt19937 random(256);

    for (int round = 0; round < 300; ++round)
    {
        juce::String name;
        // The seven characters take 1, 1, 2, 3, 4, 1 and 1 bytes in UTF-8, 13/7 on average. 60 to
        // 270 of them make about 111 to 501 bytes, so names fall on both sides of the limit.
        const int length = std::uniform_int_distribution<int>(60, 270)(random);

        for (int i = 0; i < length; ++i)
            name += juce::String::charToString(alphabet[std::uniform_int_distribution<int>(0, 6)(random)]);

        SCOPED_TRACE(round);
        EXPECT_EQ(importedSectionName(name, round), shortenedByHand(name, round));
    }
}

TEST(CantheraSectionImport, NewSectionsStartFromTheStarterSection)
{
    const auto snapshot = snapshotOf({sectionJson("  Outro ", "C:10"), sectionJson("", "C:1")});

    const auto outro = newSectionFor(snapshot.sections[0], 4, 40.0);
    EXPECT_EQ(outro.name, "Outro");
    ASSERT_EQ(outro.sequence.size(), 1u);
    // The 40 beats asked for are held to 16, while the 4 beats below stay 4. The import can
    // lengthen the section afterwards, as the growth test shows.
    EXPECT_DOUBLE_EQ(outro.sequence[0].lengthBeats, 16.0);

    const auto unnamed = newSectionFor(snapshot.sections[1], 4, 4.0);
    EXPECT_EQ(unnamed.name, "Section 5");
    EXPECT_DOUBLE_EQ(unnamed.sequence[0].lengthBeats, 4.0);
}

TEST(CantheraSectionPreview, SuccessShowsTheImportedSectionFailureShowsCanthera)
{
    Project song = aProject().sections({plainSection("Verse"), plainSection("Chorus")});
    // The repeated Chorus refuses the import, which gives the failing half of this test.
    song.sections[1].repeatCount = 2;
    const auto snapshot = snapshotOf(
        {sectionJson("Verse", "C:1 G:1", "\"body\": [[64, 0, 1, 90]]"), sectionJson("Chorus", "Am:1", "\"body\": [[69, 0, 1, 90]]")});
    const auto plan = planImport(song, snapshot);
    ImportOptions options;
    options.content = ImportOptions::progressionAndNotes;

    const auto imported = previewSection(song, snapshot, plan, 0, options);
    EXPECT_TRUE(imported.imported);
    EXPECT_TRUE(imported.message.isEmpty());
    EXPECT_EQ(imported.sectionIndex, 0);
    EXPECT_DOUBLE_EQ(imported.pattern.lengthBeats, 8.0);
    EXPECT_EQ(pitchesOf(imported.pattern.notes), (std::vector<int>{64}));
    EXPECT_EQ(imported.project.sections[0].sequence.size(), 1u);

    const auto blocked = previewSection(song, snapshot, plan, 1, options);
    EXPECT_FALSE(blocked.imported);
    EXPECT_EQ(blocked.message, "\"Chorus\" cannot be imported: repeats");
    EXPECT_EQ(blocked.sectionIndex, -1);
    EXPECT_TRUE(sameProject(blocked.project, song, false));
    // The pattern now comes from Canthera's own section. One bar is 4 beats, and both the
    // progression and the notes hold the body's 69, not the Am voicing 57, 60, 64.
    EXPECT_DOUBLE_EQ(blocked.pattern.lengthBeats, 4.0);
    EXPECT_EQ(pitchesOf(blocked.pattern.progression), (std::vector<int>{69}));
    EXPECT_EQ(pitchesOf(blocked.pattern.notes), (std::vector<int>{69}));

    // The plan covers sections 0 and 1. Index 2 gives a project without sections instead of a copy
    // of the song.
    const auto outside = previewSection(song, snapshot, plan, 2, options);
    EXPECT_FALSE(outside.imported);
    EXPECT_TRUE(outside.project.sections.empty());
    EXPECT_EQ(outside.project.name, "Main");
}
} // namespace
