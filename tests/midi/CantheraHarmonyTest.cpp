/*
 * Checks how timed pitches become harmony segments, and how a song Section's guide is judged
 * against a Section of a snapshot. Segments come from hand-made intervals, a song Section, chord
 * tokens or layer notes, and are compared by bounds, pitch-class mask, bass class and two flags.
 * For random input, a slow reference builder supplies the expected segments, so any difference
 * between it and the real builder shows up. The matching tests build a guide and a snapshot from
 * short texts and look only at the yes or no that comes back.
 */
#include "midi/CantheraHarmony.h"

#include "CantheraFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace
{
using namespace Dunvane;
using namespace Dunvane::CantheraImport;
using namespace Dunvane::CantheraImport::test;
using Dunvane::test::aNote;

// Sets one bit for each pitch class, with C as bit 0, so {0, 4, 7} gives 1 + 16 + 128 = 145.
// Octaves of a pitch fall on the same bit. Pitches must not be negative, as a negative remainder
// would be an invalid shift.
std::uint16_t classesOf(std::initializer_list<int> pitches)
{
    std::uint16_t mask = 0;

    // The OR is done in unsigned int, so it is cast back to 16 bits. Nothing is lost, because the
    // highest bit set is bit 11.
    for (const auto pitch : pitches)
        mask = static_cast<std::uint16_t>(mask | (1u << (pitch % 12)));

    return mask;
}

// The segment builder as first described: every stretch looks at every
// interval. The sweep must give the same segments.
std::vector<HarmonySegment> segmentsByScanning(const std::vector<HarmonyInterval>& intervals, double total)
{
    // Zero and the total are boundaries even without intervals, so an empty list gives one silent
    // segment from 0 to total. Nothing is cut at the total: an interval that ends later adds a
    // boundary beyond it.
    std::vector<double> times{0.0, total};

    for (const auto& interval : intervals)
    {
        times.push_back(interval.startBeat);
        times.push_back(interval.endBeat);
    }

    std::sort(times.begin(), times.end());
    std::vector<double> boundaries;

    // Times within 1e-6 of the last kept boundary fold into it, and as the list is sorted the
    // earliest one stays. The comparison is with the kept boundary and not with the previous time,
    // so a chain of tiny steps cannot drift along unnoticed.
    for (const auto time : times)
        if (boundaries.empty() || time > boundaries.back() + 1e-6)
            boundaries.push_back(time);

    std::vector<HarmonySegment> segments;

    for (std::size_t k = 0; k + 1 < boundaries.size(); ++k)
    {
        const double a = boundaries[k];
        const double b = boundaries[k + 1];

        if (b - a <= 1e-6)
            continue;

        HarmonySegment segment{a, b, 0, -1, false, false};
        // Higher than any MIDI pitch, so the first interval that covers the stretch replaces it.
        int lowest = 1000;
        bool allImported = true;

        for (const auto& interval : intervals)
        {
            // An interval has to cover the whole stretch. The tolerance is needed because its own
            // start may have been folded into a slightly earlier boundary: a start at 2.0000003
            // still counts for a stretch that begins at 2.0.
            if (interval.startBeat <= a + 1e-6 && interval.endBeat >= b - 1e-6)
            {
                segment.pitchClasses = static_cast<std::uint16_t>(segment.pitchClasses | (1u << (interval.pitch % 12)));
                lowest = std::min(lowest, interval.pitch);
                allImported = allImported && interval.imported;
            }
        }

        // For silence allImported is still true, since no interval has cleared it. Without this
        // test a silent stretch would be marked exact and get 1000 % 12 as its bass.
        if (segment.pitchClasses != 0)
        {
            segment.bassPitchClass = lowest % 12;
            segment.exact = allImported;
        }

        // Exactness is not part of the comparison, so an imported and a user-made stretch with the
        // same sound still join. The joined segment is exact as soon as one of its parts is.
        if (!segments.empty() && segments.back().pitchClasses == segment.pitchClasses
            && segments.back().bassPitchClass == segment.bassPitchClass)
        {
            segments.back().endBeat = b;
            segments.back().exact = segments.back().exact || segment.exact;
        }
        else
        {
            segments.push_back(segment);
        }
    }

    return segments;
}

// The size check must be an ASSERT, because the loop uses the same index on both lists. It leaves
// only this helper; the calling test goes on.
void expectSameSegments(const std::vector<HarmonySegment>& actual, const std::vector<HarmonySegment>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());

    for (std::size_t i = 0; i < actual.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(actual[i].startBeat, expected[i].startBeat);
        EXPECT_DOUBLE_EQ(actual[i].endBeat, expected[i].endBeat);
        EXPECT_EQ(actual[i].pitchClasses, expected[i].pitchClasses);
        EXPECT_EQ(actual[i].bassPitchClass, expected[i].bassPitchClass);
        EXPECT_EQ(actual[i].exact, expected[i].exact);
        EXPECT_EQ(actual[i].bassMatters, expected[i].bassMatters);
    }
}

TEST(HarmonySegments, StretchesJoinWhenTheySoundAlikeAndSilenceHasNoBass)
{
    // C major from 0 to 4 (E imported, the rest not), then an imported A minor
    // to 6, then nothing to 8.
    const std::vector<HarmonyInterval> intervals = {
        {0.0, 2.0, 48, false}, {2.0, 4.0, 48, false}, {0.0, 4.0, 52, true}, {0.0, 4.0, 55, false},
        {4.0, 6.0, 57, true},  {4.0, 6.0, 60, true},  {4.0, 6.0, 64, true}};

    // The boundaries are 0, 2, 4, 6 and 8, which makes four stretches. The first two share classes
    // and bass, so three segments remain.
    const auto segments = harmonySegments(intervals, 8.0);

    ASSERT_EQ(segments.size(), 3u);
    EXPECT_DOUBLE_EQ(segments[0].startBeat, 0.0);
    EXPECT_DOUBLE_EQ(segments[0].endBeat, 4.0); // the split C joined again
    EXPECT_EQ(segments[0].pitchClasses, classesOf({0, 4, 7}));
    EXPECT_EQ(segments[0].bassPitchClass, 0);
    EXPECT_FALSE(segments[0].exact);
    EXPECT_EQ(segments[1].pitchClasses, classesOf({9, 0, 4}));
    EXPECT_EQ(segments[1].bassPitchClass, 9);
    EXPECT_TRUE(segments[1].exact);
    EXPECT_EQ(segments[2].pitchClasses, 0);
    EXPECT_EQ(segments[2].bassPitchClass, -1);
    EXPECT_DOUBLE_EQ(segments[2].endBeat, 8.0);
}

TEST(HarmonySegments, SweepAgreesWithScanningEveryStretchOnRandomGuides)
{
    // The fixed seed makes a failure repeatable with the same standard library; the round number
    // in the trace tells which guide failed.
    std::mt19937 random(29);
    std::uniform_int_distribution<int> pitch(36, 84);
    std::uniform_int_distribution<int> step(0, 32);
    std::uniform_int_distribution<int> coin(0, 1);
    // Starts and ends on a grid, some nudged by less than the tolerance.
    std::uniform_real_distribution<double> nudge(-4e-7, 4e-7);

    for (int round = 0; round < 200; ++round)
    {
        std::vector<HarmonyInterval> intervals;
        const int count = std::uniform_int_distribution<int>(0, 40)(random);

        for (int i = 0; i < count; ++i)
        {
            const double start = step(random) * 0.5 + (coin(random) != 0 ? nudge(random) : 0.0);
            // Lengths run from 0.25 to 8.25 beats, so some intervals pass the total of 16. An end
            // carries its start's nudge as well as its own, up to 8e-7 together, so two ends at
            // one grid point can lie more than the tolerance apart.
            const double end = start + (1 + step(random)) * 0.25 + (coin(random) != 0 ? nudge(random) : 0.0);
            intervals.push_back({start, end, pitch(random), coin(random) != 0});
        }

        SCOPED_TRACE(round);
        expectSameSegments(harmonySegments(intervals, 16.0), segmentsByScanning(intervals, 16.0));
    }
}

TEST(HarmonySegments, SongSectionUnrollsRepeatsAndCutsAtItsEnd)
{
    auto section = guidedSection("Verse", 4.0, {{45, 52}}, 6.0); // the chord rings past the Pattern
    section.sequence.front().repeatCount = 2;
    section.sequence.front().modifiers.registerOffset = 1;

    section.sequence.front().progression.push_back(aNote("adaptive").at(0.0).lasting(4.0).chordTone(0));

    const auto segments = segmentsOfSection(section);

    // The adaptive event is ignored, and the second repeat's chord is cut at
    // the Section's end (8 beats): one stretch of A and E throughout.
    ASSERT_EQ(segments.size(), 1u);
    // 45 is class 9 and 52 is class 4. Moving both by an octave changes neither class.
    EXPECT_EQ(segments.front().bassPitchClass, 9);
    EXPECT_EQ(segments.front().pitchClasses, classesOf({9, 4}));
    EXPECT_DOUBLE_EQ(segments.front().endBeat, 8.0);
    EXPECT_FALSE(segments.front().exact);

    // The register offset moves the guide an octave; an imported event that
    // resolves to no pitch inside the octave range is clamped, not dropped.
    section.sequence.front().progression.push_back(aNote("canthera-low").at(0.0).lasting(8.0).fixed(0));
    section.sequence.front().modifiers.registerOffset = -1;
    const auto lowered = segmentsOfSection(section);
    ASSERT_EQ(lowered.size(), 1u);
    // Without the low event the lowest note would be 45 - 12 = 33, which is class 9. A bass of 0
    // shows that the event still sounds.
    EXPECT_EQ(lowered.front().bassPitchClass, 0);
}

TEST(HarmonySegments, ChordTokensKeepOnlyTheirSlashBass)
{
    // Each token lasts one bar of four beats, so five tokens make 20 beats and the two joined ones
    // run from 4 to 12.
    const auto snapshot = snapshotOf({sectionJson("A", "C:1 C/E:1 C/E:1 R:1 X:1")});
    const auto segments = segmentsFromChords(snapshot.sections.front());

    // The two C/E tokens join; the rest and the unreadable token join as silence.
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[0].bassPitchClass, 0);
    EXPECT_FALSE(segments[0].bassMatters);
    EXPECT_DOUBLE_EQ(segments[1].startBeat, 4.0);
    EXPECT_DOUBLE_EQ(segments[1].endBeat, 12.0);
    EXPECT_EQ(segments[1].bassPitchClass, 4);
    EXPECT_TRUE(segments[1].bassMatters);
    EXPECT_EQ(segments[2].pitchClasses, 0);
    EXPECT_EQ(segments[2].bassPitchClass, -1);
    EXPECT_DOUBLE_EQ(segments[2].endBeat, 20.0);
}

TEST(HarmonySegments, LayerSegmentsAlwaysCareAboutTheBass)
{
    // The bass note 36 stops at beat 2 and leaves 52 as the lowest note, so the bass class goes
    // from 0 to 4 there.
    const auto snapshot = snapshotOf({sectionJson("A", "C:1", "\"bass\": [[36, 0, 2, 90]], \"body\": [[52, 0, 4, 90]]")});
    const auto segments = segmentsFromLayers(snapshot.sections.front());

    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].bassPitchClass, 0);
    EXPECT_TRUE(segments[0].bassMatters);
    EXPECT_FALSE(segments[0].exact);
    EXPECT_EQ(segments[1].bassPitchClass, 4);
    EXPECT_TRUE(segments[1].bassMatters);
}

TEST(MatchesCantheraSection, LooseGuidesAgainstACmaj7)
{
    const auto snapshot = snapshotOf({sectionJson("A", "Cmaj7:4")});
    const auto& cmaj7 = snapshot.sections.front();

    struct Case
    {
        const char* name;
        std::vector<int> guide;
        bool matches;
    };

    // The chord is C, E, G and B, or 48, 52, 55 and 59. A guide made by the user may leave tones
    // out, but one tone is too few and a foreign tone spoils the match.
    const Case cases[] = {
        {"all four tones", {48, 52, 55, 59}, true},
        {"C, E and G", {48, 52, 55}, true},
        {"C and E", {48, 52}, true},
        {"C alone", {48}, false},
        {"C, E and a foreign A", {48, 52, 57}, false},
        {"nothing", {}, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(matchesCantheraSection(guidedSection("A", 16.0, {c.guide}, 16.0), cmaj7), c.matches);
    }
}

TEST(MatchesCantheraSection, SlashBassMustBeTheLowestSoundingClass)
{
    const auto snapshot = snapshotOf({sectionJson("A", "C/E:1"), sectionJson("B", "C:1")});
    const auto& slash = snapshot.sections[0];
    const auto& plain = snapshot.sections[1];

    // All three guides hold the classes C, E and G and differ only in the lowest note (40, 48 and
    // 43), so the bass rule alone decides the results.
    const auto onE = guidedSection("A", 4.0, {{40, 48, 55}}, 4.0);
    const auto onC = guidedSection("A", 4.0, {{48, 52, 55}}, 4.0);
    const auto onG = guidedSection("A", 4.0, {{43, 48, 52}}, 4.0);

    EXPECT_TRUE(matchesCantheraSection(onE, slash));
    EXPECT_FALSE(matchesCantheraSection(onC, slash));
    EXPECT_TRUE(matchesCantheraSection(onC, plain));
    EXPECT_TRUE(matchesCantheraSection(onG, plain));
}

TEST(MatchesCantheraSection, ImportedGuidesMustMatchExactly)
{
    const auto snapshot = snapshotOf({sectionJson("A", "Cmaj7:1")});
    auto guide = guidedSection("A", 4.0, {{48, 52, 55}}, 4.0);

    // A user's triad may stand for the seventh chord; an imported one may not.
    EXPECT_TRUE(matchesCantheraSection(guide, snapshot.sections.front()));

    // The id prefix is what marks an event as imported. The pitches stay the same, so the changed
    // answer comes from the stricter rule.
    for (auto& event : guide.sequence.front().progression)
        event.id = "canthera-1-" + event.id;

    EXPECT_FALSE(matchesCantheraSection(guide, snapshot.sections.front()));
}

TEST(MatchesCantheraSection, LengthsRestsAndTheProgressionFlag)
{
    const auto snapshot = snapshotOf({sectionJson("A", "C:2 R:2")});
    const auto& cantheraSection = snapshot.sections.front();

    // A single chord of 8 beats in a Section of 16 leaves the second half silent, which is what
    // the two bars of rest ask for.
    const auto withGuide = [](double length, double chordBeats, std::vector<std::vector<int>> chords)
    { return guidedSection("A", length, chords, chordBeats); };

    EXPECT_TRUE(matchesCantheraSection(withGuide(16.0, 8.0, {{48, 52, 55}}), cantheraSection));
    EXPECT_TRUE(matchesCantheraSection(withGuide(16.0000005, 8.0, {{48, 52, 55}}), cantheraSection));
    EXPECT_FALSE(matchesCantheraSection(withGuide(16.01, 8.0, {{48, 52, 55}}), cantheraSection));

    // The rest against a sounding guide.
    EXPECT_FALSE(matchesCantheraSection(withGuide(16.0, 8.0, {{48, 52, 55}, {48, 52, 55}}), cantheraSection));

    auto silent = withGuide(16.0, 8.0, {{48, 52, 55}});
    // The chord events stay in place; clearing the flag is enough to lose the match.
    silent.hasProgression = false;
    EXPECT_FALSE(matchesCantheraSection(silent, cantheraSection));
}
} // namespace
