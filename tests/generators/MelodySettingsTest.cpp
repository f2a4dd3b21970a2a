/*
 * Fixes the defaults, display texts and derived choices of MelodySettings. The integer settings
 * double as indices into the name and description lists, so enumerator order and list order must
 * agree. suggestMelodySettings reads chords and scale name to choose mood and style, leaving
 * length and bars at their defaults. The last tests cover the limits offered to the user: the
 * smallest range span and the bar counts on either side of a source length.
 */
#include "generators/MelodySettings.h"

#include "MelodyFixtures.h"

#include <gtest/gtest.h>

using namespace Dunvane;
using MelodyFixtures::chordSource;
using MelodyFixtures::ChordSpec;

TEST(MelodySettings, Defaults)
{
    const MelodySettings s;
    EXPECT_EQ(s.mood, moodHappy);
    EXPECT_EQ(s.style, stylePopHook);
    EXPECT_EQ(s.length, lengthShortRepeated);
    EXPECT_EQ(s.seed, 1u);
    EXPECT_EQ(s.variation, 1);
    EXPECT_EQ(s.rangeOffset, 0);
    EXPECT_EQ(s.rangeSpan, 1);
    EXPECT_EQ(s.bars, 8);
    EXPECT_FALSE(s.scaleOnly);
    EXPECT_EQ(s.space, spaceSung);
}

TEST(MelodySettings, NamesInEnumeratorOrder)
{
    // Joining the names checks order and count together; moving one entry would give stored
    // numbers a different label.
    EXPECT_EQ(melodyStyleNames().joinIntoString("|"), "Pop hook|Ballad|Folk|Jazzy|Riff|Cinematic");
    EXPECT_EQ(melodyMoodNames().joinIntoString("|"), "Happy|Melancholic|Tense|Dreamy|Driving|Calm");
    EXPECT_EQ(melodyLengthNames().joinIntoString("|"), "Short & repeated|Phrase|Long line");
    EXPECT_EQ(melodySpaceNames().joinIntoString("|"), "Sung|Light|Airy");
}

TEST(MelodySettings, HelpTextsAndOutOfRange)
{
    EXPECT_EQ(melodyStyleDescription(styleBallad), "Long, sung notes that follow the chords closely.");
    EXPECT_EQ(melodyMoodDescription(moodCalm), "Settled and unhurried: small steps, on the beat, and it comes home.");
    EXPECT_EQ(melodyLengthDescription(lengthLongLine), "One line that keeps developing to the end of the Section.");
    EXPECT_EQ(melodySpaceDescription(spaceAiry), "Short notes in small groups, with real silences between them.");
    EXPECT_EQ(riffDescription(moodTense), "A muted low pedal chugging under dark power-chord stabs.");
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_TRUE(melodyStyleDescription(i).isNotEmpty());
        EXPECT_TRUE(melodyMoodDescription(i).isNotEmpty());
        EXPECT_TRUE(riffDescription(i).isNotEmpty());
    }
    // Index 6 is the first past the six styles, and an index outside a list gives an empty text
    // rather than a neighbouring entry.
    EXPECT_EQ(melodyStyleDescription(6), "");
    EXPECT_EQ(melodyMoodDescription(-1), "");
    EXPECT_EQ(melodyLengthDescription(3), "");
    EXPECT_EQ(melodySpaceDescription(3), "");
    EXPECT_EQ(riffDescription(-1), "");
}

TEST(MelodySettings, Suggestions)
{
    const ScaleSpec major;
    struct Case
    {
        const char* name;
        std::vector<ChordSpec> chords;
        double length;
        const char* scale;
        int mood;
        int style;
    };
    // Each row isolates one cue. Major sevenths throughout suggest dreamy and jazzy; a Lydian
    // scale gives dreamy even over plain triads. Triads held for 8 beats turn calm, while the same
    // ones at 4 beats stay happy. In the last row 3 of 4 chords carry a seventh, which is enough
    // for jazzy but, as they are not major sevenths, not for dreamy.
    const Case cases[] = {
        {"all maj7", {{{60, 64, 67, 71}, 0, 4}, {{53, 57, 60, 64}, 4, 4}}, 8, "Major", moodDreamy, styleJazzy},
        {"Lydian whatever the chords",
         {{{60, 64, 67}, 0, 4}, {{55, 59, 62}, 4, 4}},
         8,
         "Lydian Dom.",
         moodDreamy,
         stylePopHook},
        {"long triads", {{{60, 64, 67}, 0, 8}, {{55, 59, 62}, 8, 8}}, 16, "Major", moodCalm, stylePopHook},
        {"short triads", {{{60, 64, 67}, 0, 4}, {{55, 59, 62}, 4, 4}}, 8, "Major", moodHappy, stylePopHook},
        {"sevenths three quarters",
         {{{55, 59, 62, 65}, 0, 4}, {{57, 60, 64, 67}, 4, 4}, {{50, 53, 57, 60}, 8, 4}, {{60, 64, 67}, 12, 4}},
         16,
         "Major",
         moodHappy,
         styleJazzy},
    };
    for (const auto& c : cases)
    {
        ScaleSpec scale;
        scale.name = c.scale;
        const auto s = suggestMelodySettings(chordSource(c.chords, c.length), scale);
        EXPECT_EQ(s.mood, c.mood) << c.name;
        EXPECT_EQ(s.style, c.style) << c.name;
        EXPECT_EQ(s.length, lengthShortRepeated) << c.name;
        EXPECT_EQ(s.bars, 8) << c.name;
    }
    // With no chords to judge, the result equals a default-constructed record in full.
    EXPECT_EQ(suggestMelodySettings(chordSource({}, 8.0), major), MelodySettings{});
}

TEST(MelodySettings, MinimumRangeSpan)
{
    MelodySettings s;
    EXPECT_EQ(s.minimumRangeSpan(), 1);
    s.mood = moodMelancholic;
    // Melancholy alone does not widen the minimum; it adds an octave only on top of the riff
    // style, which needs two by itself.
    EXPECT_EQ(s.minimumRangeSpan(), 1);
    s.style = styleRiff;
    EXPECT_EQ(s.minimumRangeSpan(), 3);
    s.mood = moodHappy;
    EXPECT_EQ(s.minimumRangeSpan(), 2);
}

TEST(MelodySettings, BarChoices)
{
    // Lengths are in beats, four to a bar, and the comparison is strict: 16 beats are exactly 4
    // bars, so 4 is left out, while 16.5 lets it in.
    EXPECT_EQ(barCountsShorterThan(16.0), (std::vector<int>{1, 2}));
    EXPECT_EQ(barCountsShorterThan(16.5), (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(barCountsShorterThan(4.0), (std::vector<int>{}));
    // Strict here too: 8 bars equal 32 beats and drop out, but return at 31. Nothing is offered
    // beyond 16 bars, so 64 beats leave the list empty.
    EXPECT_EQ(barCountsLongerThan(32.0), (std::vector<int>{16}));
    EXPECT_EQ(barCountsLongerThan(31.0), (std::vector<int>{8, 16}));
    EXPECT_EQ(barCountsLongerThan(64.0), (std::vector<int>{}));
}
