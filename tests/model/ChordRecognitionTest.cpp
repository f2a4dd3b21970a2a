/*
 * Follows played keys from note events to a chord name. HeldNotes records which channel holds
 * which key and keeps a short ascending list of sounding pitches; its pitch class mask and lowest
 * pitch class are what chordNameForPitchClasses takes. chordRootOf is tested separately on plain
 * pitch arrays, whose first entry acts as the bass. The note calls return whether the list
 * changed, which is not the same as whether the key was recorded.
 */
#include "model/ChordRecognition.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Dunvane;

namespace
{
// Copies just the first heldCount entries, so whatever lies beyond the count cannot affect a
// comparison.
std::vector<int> listed(const HeldNotes& held)
{
    return {held.heldPitches.begin(), held.heldPitches.begin() + held.heldCount};
}

// Sets one bit per pitch class, so {C, G} gives 1 + 128 = 129 and repeats have no effect. Callers
// pass classes from 0 to 11.
PitchClassMask maskOf(std::initializer_list<int> pitchClasses)
{
    PitchClassMask mask = 0;

    for (const auto pc : pitchClasses)
        mask = static_cast<PitchClassMask>(mask | (1u << pc));

    return mask;
}

int rootOf(std::vector<int> pitches)
{
    return chordRootOf(pitches.data(), static_cast<int>(pitches.size()));
}

constexpr int C = 0, Cs = 1, D = 2, Eb = 3, E = 4, F = 5, Gb = 6, G = 7, Gs = 8, A = 9, Bb = 10, B = 11;
} // namespace

TEST(HeldNotes, AKeyIsListedOnceWhileAnyChannelHoldsIt)
{
    HeldNotes held;

    EXPECT_TRUE(held.noteOn(1, 60));
    // False here still records the key for channel 2, which is why the release on channel 1 below
    // leaves it listed.
    EXPECT_FALSE(held.noteOn(2, 60)) << "already listed";
    EXPECT_FALSE(held.noteOn(1, 60)) << "already down on this channel";
    EXPECT_EQ(listed(held), std::vector<int>{60});

    EXPECT_FALSE(held.noteOff(1, 60)) << "channel 2 still holds it";
    EXPECT_EQ(listed(held), std::vector<int>{60});
    EXPECT_TRUE(held.noteOff(2, 60));
    EXPECT_TRUE(listed(held).empty());
    EXPECT_FALSE(held.noteOff(2, 60)) << "a second release changes nothing";
}

TEST(HeldNotes, KeysStayAscendingWhateverTheOrderPlayed)
{
    HeldNotes held;

    for (const auto note : {67, 60, 64, 72, 55})
        EXPECT_TRUE(held.noteOn(1, note));

    EXPECT_EQ(listed(held), (std::vector<int>{55, 60, 64, 67, 72}));
    EXPECT_TRUE(held.noteOff(1, 64));
    EXPECT_EQ(listed(held), (std::vector<int>{55, 60, 67, 72}));
    // The lowest key left is 55, and 55 % 12 = 7. The four keys fall into two classes, 0 and 7, so
    // the mask has two bits.
    EXPECT_EQ(held.lowestPitchClass(), 7);
    EXPECT_EQ(held.pitchClassMask(), maskOf({C, G}));
}

TEST(HeldNotes, InvalidChannelsAndNotesAreIgnored)
{
    HeldNotes held;
    // Comparing the whole per-channel state catches a stray write that heldCount alone would not
    // show.
    const auto before = held.heldOnChannel;

    for (const auto& [channel, note] : std::vector<std::pair<int, int>>{{0, 60}, {17, 60}, {1, 128}, {1, -1}})
    {
        SCOPED_TRACE(juce::String(channel) + "/" + juce::String(note));
        EXPECT_FALSE(held.noteOn(channel, note));
        EXPECT_FALSE(held.noteOff(channel, note));
    }

    EXPECT_FALSE(held.releaseChannel(0));
    EXPECT_FALSE(held.releaseChannel(17));
    EXPECT_EQ(held.heldCount, 0);
    EXPECT_EQ(held.heldOnChannel, before);
}

TEST(HeldNotes, ReleaseChannelKeepsKeysOtherChannelsHold)
{
    HeldNotes held;
    held.noteOn(3, 60);
    held.noteOn(3, 64);
    held.noteOn(5, 64);
    held.noteOn(1, 67);

    EXPECT_TRUE(held.releaseChannel(3));
    // Key 60 goes because only channel 3 held it, while 64 survives through channel 5.
    EXPECT_EQ(listed(held), (std::vector<int>{64, 67}));
    EXPECT_FALSE(held.releaseChannel(3)) << "nothing left on channel 3";

    EXPECT_TRUE(held.releaseChannel(5));
    EXPECT_EQ(listed(held), std::vector<int>{67});
}

TEST(HeldNotes, ASeventeenthKeyIsTrackedButNeverListed)
{
    HeldNotes held;

    // Keys 40 to 55 fill the sixteen places of the list.
    for (int note = 40; note < 56; ++note)
        ASSERT_TRUE(held.noteOn(1, note));

    EXPECT_FALSE(held.noteOn(1, 30)) << "the list is full";
    EXPECT_EQ(held.heldCount, 16);
    EXPECT_TRUE(held.isHeldOnAnyChannel(30));

    // Room appears, but the unlisted key does not move into it.
    EXPECT_TRUE(held.noteOff(1, 40));
    EXPECT_EQ(held.heldCount, 15);
    EXPECT_EQ(listed(held).front(), 41);
    // The key is cleared from its channel, but the list never had it, so the result is false.
    EXPECT_FALSE(held.noteOff(1, 30));
    EXPECT_FALSE(held.isHeldOnAnyChannel(30));
}

TEST(HeldNotes, EmptyStateAnswers)
{
    const HeldNotes held;
    // Zero is also the pitch class of C, so only the empty mask tells an empty state from a held
    // C.
    EXPECT_EQ(held.lowestPitchClass(), 0);
    EXPECT_EQ(held.pitchClassMask(), 0);
}

TEST(ChordRootOf, TriadsAndInversions)
{
    struct Case
    {
        std::vector<int> pitches;
        int root;
    };

    // Where several roots fit equally, the bass decides: 60, 64, 68 is an augmented triad on any
    // of its notes, and the expected root is 60 % 12 = 0.
    const std::vector<Case> cases{
        {{60, 64, 67}, C},     // root position
        {{52, 55, 60}, C},     // first inversion
        {{55, 60, 64}, C},     // second inversion
        {{57, 60, 64}, A},     // A minor
        {{50, 53, 57}, D},     // D minor
        {{59, 62, 65}, B},     // B diminished
        {{60, 64, 68}, C},     // augmented: every note fits, the bass wins
        {{62, 67, 69}, D},     // Dsus4
        {{61}, Cs},            // a single key is its own root
        {{60, 61, 62}, C},     // a cluster scores nothing better than the bass
        {{45, 57, 60, 64}, A}, // doubled bass
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.pitches));
        EXPECT_EQ(rootOf(c.pitches), c.root);
    }
}

TEST(ChordRootOf, PitchClassesWorkAsWellAsPitches)
{
    // The input need not ascend: the first entry, E, is the bass, and C is still found as root.
    EXPECT_EQ(rootOf({E, G, C}), C);
    EXPECT_EQ(rootOf({52 - 12, 55 + 24, 60}), C) << "octaves do not matter, only the bass does";
    EXPECT_EQ(chordRootOf(nullptr, 0), 0);
}

TEST(ChordNames, NameThePitchClassSetOverItsBass)
{
    struct Case
    {
        std::vector<int> set;
        int bass;
        const char* name;
    };

    // The same set can change its name with the bass: A, C, E, G is Am7 over A but plain C over C.
    // A slash appears when the chosen root differs from the bass, as in Gsus4/C. The bass is
    // reduced to a pitch class first, so -8 becomes -8 + 12 = 4, which is E.
    const std::vector<Case> cases{
        {{C, E, G}, C, "C"},
        {{C, E, G}, E, "C/E"},
        {{C, E, G}, G, "C/G"},
        {{A, C, E, G}, A, "Am7"},
        {{A, C, E, G}, C, "C"},
        {{C, E, G, Bb}, E, "Edim"},
        {{G, B, D, F}, G, "G7"},
        {{G, B, D, F}, B, "Bdim"},
        {{C, Eb, Gb, A}, C, "Cdim7"},
        {{C, Eb, Gb, Bb}, C, "Cm7b5"},
        {{C, E, G, B}, C, "Cmaj7"},
        {{C, Eb, G, Bb}, C, "Cm7"},
        {{C, E, Gs}, C, "Caug"},
        {{C, Eb, Gb}, C, "Cdim"},
        {{C, Eb, G}, C, "Cm"},
        {{C, G}, C, "C5"},
        {{C, F, G}, C, "Csus4"},
        {{C, D, G}, C, "Gsus4/C"},
        {{C, D, E, G}, C, "Csus2"},
        {{C, E, G, A}, C, "C"},
        {{C, Eb}, C, "C"},
        {{C, E}, C, "C"},
        {{C}, C, "C"},
        {{C, Cs, D}, C, "C"},
        // The bass is named even when it is not in the set.
        {{C, E, G}, D, "C/D"},
        {{C, E, G}, -8, "C/E"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PitchClassMask mask = 0;

        for (const auto pc : c.set)
            mask = static_cast<PitchClassMask>(mask | (1u << pc));

        EXPECT_EQ(chordNameForPitchClasses(mask, c.bass), c.name);
    }
}

TEST(ChordNames, EmptySetHasNoName)
{
    for (const int bass : {0, 5, 11})
        EXPECT_EQ(chordNameForPitchClasses(0, bass), "");

    // 0xf000 sets bits 12 to 15 only, so nothing remains once the mask is cut to twelve classes.
    EXPECT_EQ(chordNameForPitchClasses(0xf000, 0), "") << "bits above the twelve classes do not count";
}

TEST(ChordNames, HeldKeysNameTheChordTheEditorShows)
{
    HeldNotes held;

    // These keys reduce to classes 4, 0 and 7, with 52 lowest, giving a C major set over E.
    for (const auto note : {52, 60, 67})
        held.noteOn(1, note);

    EXPECT_EQ(chordNameForPitchClasses(held.pitchClassMask(), held.lowestPitchClass()), "C/E");
}
