/*
 * Checks the texts that name pitch rows and note targets: short and long row labels, label
 * tooltips, ordinals and octave wording. Most tests walk a table of inputs and expected strings,
 * so a new kind of row or note needs just another entry. Tooltips are built from the long label
 * plus a pitch or octave part and a fixed hint, so a change to the long labels shows up there too.
 */
#include "ui/timeline/PitchLaneTexts.h"

#include "support/SongBuilders.h"

#include <gtest/gtest.h>

#include <utility>

using namespace Dunvane;
using Dunvane::test::aNote;

namespace
{
using LaneKey = TimelineCanvas::PitchLaneKey;

// The middle dot is two bytes in UTF-8, so the text has to be decoded as such; a plain
// juce::String from a char pointer expects ASCII.
juce::String utf8Text(const char* text)
{
    return juce::String::fromUTF8(text);
}

TEST(PitchLaneTexts, NameEachKindOfRowShortAndLong)
{
    struct Case
    {
        // In order: basis, value, chromatic offset, octave. {0, 2, 1, -1} is thus the third chord
        // note, one octave down and one semitone up.
        LaneKey key;
        const char* shortText;
        const char* longText; // UTF-8: the separator is a middle dot
    } const cases[] = {
        {{0, 0, 0, 0}, "Ch 1", "Chord \xc2\xb7 Root"},
        {{0, 1, 0, 0}, "Ch 2", "Chord \xc2\xb7 2nd note"},
        {{0, -2, 0, 0}, "Ch -2", "Chord \xc2\xb7 Step -2"},
        {{0, 2, 1, -1}, "Ch 3 -1 oct +1", "Chord \xc2\xb7 3rd note (-1 octave) +1st"},
        {{2, 0, 0, 1}, "Note 1 +1 oct", "Input \xc2\xb7 Lowest note (+1 octave)"},
        {{2, 10, 0, 2}, "Note 11 +2 oct", "Input \xc2\xb7 11th note (+2 octaves)"},
        {{2, -1, -2, 0}, "In -1 -2", "Input \xc2\xb7 Step -1 -2st"},
        // Scale rows show the degree alone, whatever their octave.
        {{1, 2, 0, 3}, "3", "Degree 3"},
        {{1, -3, 0, 0}, "-3", "Scale step -3"},
        {{1, 0, 2, 0}, "1 +2", "Degree 1 +2st"},
        {{3, 60, 0, 0}, "C3", "C3"},
        {{3, 61, 0, 0}, "C#3", "C#3"},
        {{3, 0, 0, 0}, "C-2", "C-2"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shortText);
        EXPECT_EQ(shortLaneText(c.key), c.shortText);
        EXPECT_EQ(longLaneText(c.key), utf8Text(c.longText));
    }
}

TEST(PitchLaneTexts, OrdinalsAndOctavesFollowEnglishRules)
{
    // 11, 12, 13 and 111 take "th" despite their last digit, while 21, 22 and 103 follow it.
    const std::pair<int, const char*> ordinals[] = {{1, "1st"},   {2, "2nd"},     {3, "3rd"},    {4, "4th"},
                                                    {11, "11th"}, {12, "12th"},   {13, "13th"},  {21, "21st"},
                                                    {22, "22nd"}, {103, "103rd"}, {111, "111th"}};
    for (const auto& [number, text] : ordinals)
        EXPECT_EQ(ordinal(number), text) << number;

    EXPECT_EQ(octaveText(0), "Original");
    EXPECT_EQ(octaveText(1), "+1 octave");
    EXPECT_EQ(octaveText(-1), "-1 octave");
    EXPECT_EQ(octaveText(2), "+2 octaves");
    EXPECT_EQ(octaveText(-3), "-3 octaves");
}

TEST(PitchLaneTexts, LabelTooltipsAddThePitchOrOctaveAndTheHint)
{
    const juce::String hint = "  |  Click for pitch, octave and delete actions in the current view.";
    // A fixed row repeats its pitch where the other rows give their octave.
    EXPECT_EQ(laneLabelTooltip({3, 60, 0, 0}), "C3  |  C3" + hint);
    EXPECT_EQ(laneLabelTooltip({0, 0, 0, 0}), utf8Text("Chord \xc2\xb7 Root  |  Original") + hint);
    EXPECT_EQ(laneLabelTooltip({2, 0, 0, 1}), utf8Text("Input \xc2\xb7 Lowest note (+1 octave)  |  +1 octave") + hint);
}

TEST(PitchLaneTexts, NoteTargetsNameTheirSourceAndOctave)
{
    struct Case
    {
        NoteEvent note;
        int pitchSource;
        const char* name;
    } const cases[] = {
        {aNote().fixed(120).octave(1), 2, "G8"}, // clamped to MIDI 127
        {aNote().chordTone(0), 2, "Root  |  Original"},
        {aNote().chordTone(2).octave(-1), 2, "3rd chord note  |  -1 octave"},
        {aNote().chordTone(-1), 0, "Chord step -1  |  Original"},
        {aNote().inputKey(0), 0, "Lowest input  |  Original"},
        {aNote().inputKey(1), 0, "2nd input note  |  Original"},
        {aNote().inputKey(-2), 0, "Input step -2  |  Original"},
        {aNote().scaleTone(8), 2, "Scale 2  |  Original"},
        // In scale source the wrapped steps move into the octave.
        {aNote().scaleTone(9), 1, "Scale 3  |  +1 octave"},
        {aNote().chordTone(1), 1, "Scale 2  |  Original"},
    };

    // The 7 is the number of scale steps. In source 1, step 9 wraps to 9 - 7 = 2, named "Scale 3",
    // and the wrap shows as +1 octave. In source 2, step 8 wraps to 1, "Scale 2", and the octave
    // stays "Original".
    for (const auto& c : cases)
        EXPECT_EQ(noteTargetName(c.note, c.pitchSource, 7), c.name) << c.name;
}
} // namespace
