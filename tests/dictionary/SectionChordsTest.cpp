/*
 * Checks how buildSectionChords turns a Section's progression into labelled chord spans, each with
 * a bass and a pitch class set. The songs are built in memory from fixed MIDI notes, so the
 * expected spans can be worked out by hand. chordsOf asks for no merging, so any merging seen in
 * its results is the work of buildSectionChords. Input it cannot read shows up as an empty list.
 * The last test needs no song and looks at the note name table.
 */
#include "dictionary/SectionChords.h"

#include "model/ChordSymbols.h"
#include "support/SongBuilders.h"

#include <gtest/gtest.h>

using namespace Dunvane;
using Dunvane::test::fixedNote;
using Dunvane::test::makePattern;
using Dunvane::test::progressionSong;
using Dunvane::test::projectWith;

namespace
{
// Fixed chord tones sounding together over [start, start + duration).
void addChord(Performance& pattern, double start, double duration, std::initializer_list<int> pitches)
{
    // The progression's size before each push numbers the note, so ids go on across calls: the
    // second chord of cCgSong starts at chord-3.
    for (const auto pitch : pitches)
        pattern.progression.push_back(
            fixedNote("chord-" + juce::String(pattern.progression.size()), start, duration, pitch));
}

// C, C again as separate events, then G: one bar each.
Project cCgSong()
{
    auto pattern = makePattern("Chords", "Chords", 12.0);
    addChord(pattern, 0.0, 4.0, {48, 52, 55});
    addChord(pattern, 4.0, 4.0, {48, 52, 55});
    addChord(pattern, 8.0, 4.0, {43, 47, 50});
    return progressionSong({pattern});
}

std::vector<SectionChordSpan> chordsOf(const Project& project, int sectionIndex = 0)
{
    return buildSectionChords(project, sectionIndex, {}, HarmonicPhraseOptions{0, false});
}

TEST(SectionChords, EqualNeighboursMergeIntoOneSpan)
{
    const auto chords = chordsOf(cCgSong());

    // Stops the test here on a wrong count, before chords[1] is read.
    ASSERT_EQ(chords.size(), 2u);
    EXPECT_DOUBLE_EQ(chords[0].start, 0.0);
    EXPECT_DOUBLE_EQ(chords[0].end, 8.0);
    EXPECT_DOUBLE_EQ(chords[1].start, 8.0);
    EXPECT_DOUBLE_EQ(chords[1].end, 12.0);

    EXPECT_EQ(chords[0].label, chordLabel(chords[0].harmony));
    EXPECT_TRUE(chords[0].label.startsWith("C")) << chords[0].label;
    EXPECT_TRUE(chords[1].label.startsWith("G")) << chords[1].label;

    // C E G and G B D, bass C (48) and G (43).
    EXPECT_EQ(chords[0].pitchClassSet, (1 << 0) | (1 << 4) | (1 << 7));
    EXPECT_EQ(chords[0].bassPitchClass, 0);
    // 43, 47 and 50 leave 7, 11 and 2 when divided by 12, hence these three bits.
    EXPECT_EQ(chords[1].pitchClassSet, (1 << 7) | (1 << 11) | (1 << 2));
    EXPECT_EQ(chords[1].bassPitchClass, 7);
}

TEST(SectionChords, TheCallersMergeFlagDoesNotHideTheSpansItMerges)
{
    // Asked to merge, the analysis would already hand back two spans; the
    // result must not depend on who merged.
    const auto project = cCgSong();
    const auto merged = buildSectionChords(project, 0, {}, HarmonicPhraseOptions{0, true});
    const auto separate = chordsOf(project);

    ASSERT_EQ(merged.size(), separate.size());

    for (size_t i = 0; i < merged.size(); ++i)
    {
        EXPECT_EQ(merged[i].label, separate[i].label);
        EXPECT_DOUBLE_EQ(merged[i].end, separate[i].end);
    }
}

TEST(SectionChords, DifferentBassesStayApart)
{
    auto project = cCgSong();
    auto& progression = project.sections.front().sequence.front().progression;
    // The first addChord filled indices 0 to 2, so index 3 is the lowest note of the second bar.
    // 40 % 12 is 4, the bass expected below.
    progression[3].target.fixedMidiNote = 40; // the second C gets E in the bass: C/E

    const auto chords = chordsOf(project);

    ASSERT_EQ(chords.size(), 3u);
    EXPECT_EQ(chords[1].bassPitchClass, 4);
    EXPECT_NE(chords[0].label, chords[1].label);
}

TEST(SectionChords, NothingWithoutABuildableProgression)
{
    const auto song = cCgSong();

    auto unbound = song;
    unbound.sections.front().hasProgression = false;
    EXPECT_TRUE(chordsOf(unbound).empty());

    // An index outside the song's Sections, on either side, also gives an empty list.
    EXPECT_TRUE(chordsOf(song, 1).empty());
    EXPECT_TRUE(chordsOf(song, -1).empty());

    auto tooManyRepeats = song;
    tooManyRepeats.sections.front().repeatCount = 9;
    EXPECT_TRUE(chordsOf(tooManyRepeats).empty());
}

TEST(SectionChords, RestsAreLabelledAndHaveNoBass)
{
    auto pattern = makePattern("Chords", "Chords", 8.0);
    addChord(pattern, 4.0, 4.0, {48, 52, 55});
    auto project = projectWith({pattern});
    // The flag is what lets the progression be read: the test above gets nothing once it is false.
    project.sections.front().hasProgression = true;

    const auto chords = chordsOf(project);

    ASSERT_EQ(chords.size(), 2u);
    EXPECT_EQ(chords[0].label, "Rest");
    // A rest needs a value outside 0..11, because 0 already means C.
    EXPECT_EQ(chords[0].bassPitchClass, -1);
    EXPECT_EQ(chords[0].pitchClassSet, 0);
}

TEST(PitchClassNames, AreTheSharpNamesByPitchClass)
{
    const auto& names = pitchClassNames();

    EXPECT_EQ(names[0], "C");
    EXPECT_EQ(names[1], "C#");
    EXPECT_EQ(names[10], "A#");
    EXPECT_EQ(names[11], "B");
    // Compares addresses: both functions must hand out the same table, not equal copies.
    EXPECT_EQ(&names, &sharpNoteNames());
}
} // namespace
