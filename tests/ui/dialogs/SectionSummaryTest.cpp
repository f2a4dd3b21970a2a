/*
 * Checks two functions that turn a Section of a Project into text: a one-line summary of name,
 * length and key, and a list of chord names with their beat positions. The songs come from small
 * builders and no window or message loop is involved. Both functions take a Section index and
 * return something empty when the index is out of range.
 */
#include "ui/dialogs/SectionSummary.h"

#include "support/SongBuilders.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace Dunvane;
using Dunvane::test::aNote;
using Dunvane::test::aPattern;
using Dunvane::test::aProject;
using Dunvane::test::aSection;

namespace
{
juce::String dotted(const char* a, const char* b, const char* c)
{
    // The middle dot is built from its code point. Only the middle part is decoded as UTF-8,
    // because it alone may hold a non-ASCII character, the dash in a bar range.
    const auto dot = juce::String(" ") + juce::String::charToString((juce::juce_wchar)0x00b7) + " ";
    return juce::String(a) + dot + juce::String::fromUTF8(b) + dot + c;
}

// The arguments shape only Verse, which has no scale of its own and so shows the song's C Major.
// Bridge stays at 8 beats with its own A Dorian.
Project summarySong(double patternBeats, int patternRepeats)
{
    return aProject()
        .scale({0, "Major"})
        .sections({aSection("Verse").patterns({aPattern("A").length(patternBeats).repeats(patternRepeats)}),
                   aSection("Bridge").scale({9, "Dorian"}).patterns({aPattern("B").length(8.0)})});
}

// Chords of a progression: C for a bar, a bar of silence, G for a bar.
Project chordSong()
{
    // Beats 0 to 4 hold C, E and G, and beats 8 to 12 hold G, B and D. Nothing sounds from 4 to 8,
    // which is the rest.
    std::vector<NoteEvent> chords;
    for (const auto pitch : {48, 52, 55})
        chords.push_back(aNote("c" + juce::String(pitch)).at(0.0).lasting(4.0).fixed(pitch));
    for (const auto pitch : {43, 47, 50})
        chords.push_back(aNote("g" + juce::String(pitch)).at(8.0).lasting(4.0).fixed(pitch));

    return aProject().sections(
        {aSection("Verse").withProgression().patterns({aPattern("A").length(12.0).progression(chords)}),
         aSection("Plain").patterns({aPattern("B").length(4.0)})});
}
} // namespace

TEST(SectionSummaryText, NamesTheSectionItsLengthOrBarsAndItsKey)
{
    struct Case
    {
        double beats;
        int repeats;
        int section;
        std::optional<BarSet> bars;
        juce::String expected;
    };
    // A bar is 4 beats, so 6 beats read "1.50 bars" and 4 beats repeated 3 times read "3 bars".
    // Whole numbers lose their decimals and exactly one bar is singular. A BarSet replaces the
    // length; it counts from 0, so {0, 1, 2, 5} reads as 1 to 3 and 6.
    const Case cases[] = {
        {6.0, 1, 0, std::nullopt, dotted("Verse", "1.50 bars", "C Major")},
        {4.0, 1, 0, std::nullopt, dotted("Verse", "1 bar", "C Major")},
        {4.0, 3, 0, std::nullopt, dotted("Verse", "3 bars", "C Major")},
        {2.0, 1, 0, std::nullopt, dotted("Verse", "0.50 bars", "C Major")},
        {16.0, 1, 0, BarSet({0, 1, 2, 5}), dotted("Verse", "bars 1\u20133, 6", "C Major")},
        {16.0, 1, 1, std::nullopt, dotted("Bridge", "2 bars", "A Dorian")},
        {4.0, 1, 2, std::nullopt, ""},
        {4.0, 1, -1, std::nullopt, ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(sectionSummaryText(summarySong(c.beats, c.repeats), c.section, c.bars), c.expected);
    }
}

TEST(SectionChordNames, ListsTheNamedChordsWithoutRests)
{
    const auto project = chordSong();
    const auto names = sectionChordNames(project, 0);
    // Two entries for three bars: the silent bar adds no entry, and G keeps its own start at beat
    // 8.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_DOUBLE_EQ(names[0].first, 0.0);
    EXPECT_EQ(names[0].second, "C");
    EXPECT_DOUBLE_EQ(names[1].first, 8.0);
    EXPECT_EQ(names[1].second, "G");

    EXPECT_TRUE(sectionChordNames(project, 1).empty()) << "no progression";
    EXPECT_TRUE(sectionChordNames(project, 7).empty());
}

TEST(SectionChordNames, AProgressionOfRestsNamesNothing)
{
    // This Section has a progression, but no chord notes in it, which is a different case from
    // having no progression at all.
    const auto project =
        aProject().sections({aSection("Quiet").withProgression().patterns({aPattern("A").length(8.0)})});
    EXPECT_TRUE(sectionChordNames(project, 0).empty());
}
