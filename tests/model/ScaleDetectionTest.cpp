#include "model/ScaleDetection.h"

#include "model/ChordRecognition.h"
#include "model/Scales.h"
#include "support/SongBuilders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace Dunvane;
using detail::SliceRoots;
using detail::SoundingNote;
using Dunvane::test::aNote;

namespace
{
std::vector<NoteEvent> oneBeatEach(const std::vector<int>& pitches)
{
    std::vector<NoteEvent> notes;

    for (size_t i = 0; i < pitches.size(); ++i)
        notes.push_back(aNote().at(static_cast<double>(i)).lasting(1.0).fixed(pitches[i]));

    return notes;
}

std::vector<NoteEvent> fourBeatChords(const std::vector<std::vector<int>>& chords)
{
    std::vector<NoteEvent> notes;

    for (size_t i = 0; i < chords.size(); ++i)
        for (const auto pitch : chords[i])
            notes.push_back(aNote().at(4.0 * static_cast<double>(i)).lasting(4.0).fixed(pitch));

    return notes;
}

// Notes played one after another without gaps, each (pitch, beats).
std::vector<NoteEvent> backToBack(const std::vector<std::pair<int, double>>& pitchesAndBeats)
{
    std::vector<NoteEvent> notes;
    double start = 0.0;

    for (const auto& [pitch, beats] : pitchesAndBeats)
    {
        notes.push_back(aNote().at(start).lasting(beats).fixed(pitch));
        start += beats;
    }

    return notes;
}

const std::vector<NoteEvent> cMajorRun = oneBeatEach({60, 62, 64, 65, 67, 69, 71, 72});
const std::vector<NoteEvent> minorCadence = fourBeatChords({{57, 60, 64}, {62, 65, 69}, {64, 68, 71}, {57, 60, 64}});

struct ExpectedCandidate
{
    int root;
    const char* name;
    double weight;
};

void expectRanking(const std::vector<ScaleCandidate>& actual, const std::vector<ExpectedCandidate>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(testing::Message() << "rank " << i);
        EXPECT_EQ(actual[i].root, expected[i].root);
        EXPECT_EQ(actual[i].scaleName, juce::String(expected[i].name));
        EXPECT_DOUBLE_EQ(actual[i].weight, expected[i].weight);
    }
}

void expectSameRanking(const std::vector<ScaleCandidate>& actual, const std::vector<ScaleCandidate>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(testing::Message() << "rank " << i);
        EXPECT_EQ(actual[i].root, expected[i].root);
        EXPECT_EQ(actual[i].scaleName, expected[i].scaleName);
        EXPECT_EQ(actual[i].weight, expected[i].weight);
    }
}

constexpr double sliceTolerance = 1.0e-6;

// The slice scan written the obvious way: every boundary looks at every note. The sweep in the
// library must give exactly the same answer, so this is kept as plain as possible.
std::vector<double> literalBoundaries(const std::vector<SoundingNote>& notes)
{
    std::vector<double> starts;

    for (const auto& note : notes)
        starts.push_back(note.start);

    std::sort(starts.begin(), starts.end());

    std::vector<double> kept;

    for (const auto start : starts)
        if (kept.empty() || !(start - kept.back() <= sliceTolerance))
            kept.push_back(start);

    return kept;
}

SliceRoots literalSliceRoots(const std::vector<SoundingNote>& notes)
{
    SliceRoots roots;
    const auto boundaries = literalBoundaries(notes);

    double maxEnd = 0.0;

    for (const auto& note : notes)
        maxEnd = std::max(maxEnd, note.end);

    for (size_t h = 0; h < boundaries.size(); ++h)
    {
        const auto m = boundaries[h];

        std::array<int, 12> lowestPitch{};
        lowestPitch.fill(-1);

        for (const auto& note : notes)
        {
            const auto sounds = m + sliceTolerance >= note.start && m < note.end - sliceTolerance;

            if (!sounds)
                continue;

            auto& lowest = lowestPitch[static_cast<size_t>(pitchClassOf(note.pitch))];

            if (lowest < 0 || note.pitch < lowest)
                lowest = note.pitch;
        }

        std::vector<int> bassFirst;

        for (const auto pitch : lowestPitch)
            if (pitch >= 0)
                bassFirst.push_back(pitch);

        if (bassFirst.empty())
            continue;

        std::sort(bassFirst.begin(), bassFirst.end());

        std::vector<int> classes;

        for (const auto pitch : bassFirst)
            classes.push_back(pitchClassOf(pitch));

        const auto root = chordRootOf(classes.data(), static_cast<int>(classes.size()));
        const auto sliceEnd = h + 1 < boundaries.size() ? boundaries[h + 1] : maxEnd;

        roots.weight[static_cast<size_t>(root)] += sliceEnd - m;
        roots.total += sliceEnd - m;

        if (roots.first < 0)
            roots.first = root;

        roots.last = root;
    }

    return roots;
}

std::string describe(const std::vector<SoundingNote>& notes)
{
    std::ostringstream text;
    text.precision(17);

    for (const auto& note : notes)
        text << note.pitch << " [" << note.start << ", " << note.end << ") ";

    return text.str();
}

struct RandomShape
{
    const char* label;
    int sets;
    int maxNotes;
    int longNoteShare; // out of 8
};

// Note sets built to hit every edge of the sounding test: starts bunched within and just outside the
// tolerance, ends landing on or just around later starts, very short notes that never sound, the
// same pitch overlapping itself, one pitch class in several octaves, and notes held across many slices.
std::vector<SoundingNote> randomNotes(std::mt19937& rng, const RandomShape& shape)
{
    const std::array<double, 8> startNudges{0.0, 0.4e-6, 1.0e-6, 1.5e-6, -0.4e-6, -1.0e-6, 0.9e-6, 2.0e-6};
    const std::array<double, 6> endNudges{0.0, 0.5e-6, 1.0e-6, 1.5e-6, -0.5e-6, -1.5e-6};
    const std::array<double, 4> tinyLengths{0.5e-6, 1.0e-6, 1.5e-6, 2.5e-6};

    auto below = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };

    const auto lowestPitch = 24 + below(48);
    const auto pitchSpan = 3 + below(40);
    const auto count = 1 + below(shape.maxNotes);
    const auto gridSteps = 4 + below(60);

    std::vector<SoundingNote> notes;

    for (int i = 0; i < count; ++i)
    {
        SoundingNote note;
        note.pitch = std::min(127, lowestPitch + below(pitchSpan));

        if (!notes.empty() && below(2) == 0)
            note.start = notes[static_cast<size_t>(below(static_cast<int>(notes.size())))].start
                         + startNudges[static_cast<size_t>(below(static_cast<int>(startNudges.size())))];
        else
            note.start = 0.25 * below(gridSteps);

        const auto endNudge = endNudges[static_cast<size_t>(below(static_cast<int>(endNudges.size())))];

        if (below(8) < shape.longNoteShare)
        {
            note.end = note.start + 0.5 * (8 + below(64));
        }
        else
        {
            switch (below(4))
            {
            case 0:
                note.end = note.start + tinyLengths[static_cast<size_t>(below(static_cast<int>(tinyLengths.size())))];
                break;
            case 1: // near a grid line, where other notes start
                note.end = 0.25 * (std::floor(note.start * 4.0) + 1 + below(8)) + endNudge;
                break;
            case 2: // near the start of a note already made
                note.end = notes.empty()
                               ? note.start
                               : notes[static_cast<size_t>(below(static_cast<int>(notes.size())))].start + endNudge;
                break;
            default: note.end = note.start + 0.25 * (1 + below(12)); break;
            }
        }

        if (!(note.end > note.start))
            note.end = note.start + 0.25 * (1 + below(4));

        notes.push_back(note);
    }

    return notes;
}
} // namespace

TEST(ScaleDetection, RanksARunUpCMajorWithItsModesFirst)
{
    // Every mode of C major covers all eight notes; the run starting and ending on C lifts C "Major",
    // and the rest keep catalogue order except Locrian, which comes after Phrygian in the catalogue.
    expectRanking(detectScales(cMajorRun, 8), {{0, "Major", 1.0},
                                               {9, "Minor", 1.0},
                                               {2, "Dorian", 1.0},
                                               {7, "Mixolydian", 1.0},
                                               {5, "Lydian", 1.0},
                                               {4, "Phrygian", 1.0},
                                               {11, "Locrian", 1.0},
                                               {0, "Mixolydian", 0.875}});
}

TEST(ScaleDetection, MinorCadenceWithRaisedLeadingToneFavoursHarmonicMinor)
{
    // The G# of the E major chord is the only tone natural minor misses; the F of D minor is what
    // melodic minor misses, the D what Hungarian minor misses.
    expectRanking(detectScales(minorCadence, 5), {{9, "Harm. Minor", 1.0},
                                                  {9, "Minor", 11.0 / 12.0},
                                                  {9, "Melodic Min.", 11.0 / 12.0},
                                                  {9, "Hungarian Min.", 11.0 / 12.0},
                                                  {9, "Dorian", 10.0 / 12.0}});
}

TEST(ScaleDetection, SkippedDuplicateScalesStillCountInTheCatalogueIndexPenalty)
{
    // A B C D E F with C first and last. A dwells 0.14 of the time longer than D, worth 0.0105 of score,
    // which is less than the 0.012 of index penalty between Dorian (2) and Harm. Minor (14) but more
    // than the 0.009 it would be if the three skipped duplicates did not count.
    const auto notes = backToBack({{60, 2.0}, {69, 10.0}, {62, 3.0}, {71, 11.0}, {64, 11.0}, {65, 11.0}, {60, 2.0}});

    expectRanking(detectScales(notes, 9), {{0, "Major", 1.0},
                                           {9, "Minor", 1.0},
                                           {5, "Lydian", 1.0},
                                           {4, "Phrygian", 1.0},
                                           {2, "Dorian", 1.0},
                                           {9, "Harm. Minor", 1.0},
                                           {11, "Locrian", 1.0},
                                           {7, "Mixolydian", 1.0},
                                           {9, "Hungarian Min.", 47.0 / 50.0}});
}

TEST(ScaleDetection, HarmonyStartingOnARootOutweighsHarmonyEndingOnIt)
{
    struct Case
    {
        const char* label;
        std::vector<NoteEvent> notes;
        int expectedRoot;
        const char* expectedName;
    };

    // The same four pitch classes in both orders; the root of the first chord must win over that of the last.
    const std::vector<Case> cases{
        {"A minor then C major", fourBeatChords({{57, 60, 64}, {60, 64, 67}}), 9, "Minor"},
        {"C major then A minor", fourBeatChords({{60, 64, 67}, {57, 60, 64}}), 0, "Major"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        const auto result = detectScales(c.notes, 1);
        ASSERT_EQ(result.size(), 1u);
        EXPECT_EQ(result[0].root, c.expectedRoot);
        EXPECT_EQ(result[0].scaleName, juce::String(c.expectedName));
    }
}

TEST(ScaleDetection, PitchIsFixedNotePlusOffsetAndOctavesClampedToMidiRange)
{
    struct Pitch
    {
        int fixedMidiNote;
        int chromaticOffset;
        int octave;
    };

    struct Case
    {
        const char* label;
        std::vector<Pitch> chord; // sounding together for four beats
        int expectedRoot;         // of the top candidate, always a "Major"
    };

    const std::vector<Case> cases{
        {"plain C", {{60, 0, 0}}, 0},
        {"offset raises the note", {{60, 2, 0}}, 2},
        {"offset and octave combine", {{60, -1, 1}}, 11},
        {"high note clamps to 127 (G), not 144 (C)", {{120, 0, 2}}, 7},
        {"offset past 127 clamps after adding it", {{126, 2, 0}}, 7},
        {"low note clamps to 0 (C), not -7 (F)", {{5, 0, -1}}, 0},
        {"negative offset clamps to 0 (C), not -1 (B)", {{1, -2, 0}}, 0},
        {"C under G is a C chord", {{60, 0, 0}, {67, 0, 0}}, 0},
        {"octave drops the G under the C", {{60, 0, 0}, {67, 0, -1}}, 7},
        {"offset and octave drop a G under the C", {{60, 0, 0}, {69, -2, -1}}, 7},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        std::vector<NoteEvent> notes;

        for (const auto& p : c.chord)
            notes.push_back(
                aNote().at(0.0).lasting(4.0).fixed(p.fixedMidiNote).offset(p.chromaticOffset).octave(p.octave));

        const auto result = detectScales(notes, 1);
        ASSERT_EQ(result.size(), 1u);
        EXPECT_EQ(result[0].root, c.expectedRoot);
        EXPECT_EQ(result[0].scaleName, juce::String("Major"));
        EXPECT_DOUBLE_EQ(result[0].weight, 1.0);
    }
}

TEST(ScaleDetection, ReturnsNothingWhenNothingCanBeAnalysed)
{
    struct Case
    {
        const char* label;
        std::vector<NoteEvent> notes;
        int maxCount;
    };

    const auto nan = std::numeric_limits<double>::quiet_NaN();

    const std::vector<Case> cases{
        {"no notes", {}, 8},
        {"maxCount 0", cMajorRun, 0},
        {"negative maxCount", cMajorRun, -1},
        {"most negative maxCount", cMajorRun, INT_MIN},
        {"only adaptive notes",
         {aNote().at(0.0).lasting(1.0).tone(TargetBasis::chord, 0).fixedMidiNote(60),
          aNote().at(1.0).lasting(1.0).tone(TargetBasis::scale, 0).fixedMidiNote(64),
          aNote().at(2.0).lasting(1.0).tone(TargetBasis::input, 0).fixedMidiNote(67)},
         8},
        {"only zero-length notes",
         {aNote().at(0.0).lasting(0.0).fixed(60), aNote().at(0.0).lasting(0.0).fixed(64),
          aNote().at(1.0).lasting(0.0).fixed(67)},
         8},
        {"only negative or NaN lengths",
         {aNote().at(0.0).lasting(-1.0).fixed(60), aNote().at(1.0).lasting(nan).fixed(64)},
         8},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(detectScales(c.notes, c.maxCount).empty());
    }
}

TEST(ScaleDetection, IgnoresAdaptiveNotesAndNotesWithoutPositiveLength)
{
    // Each extra note would change the answer if it were counted: the F#s would become the bass and
    // weigh in, the negative lengths would take time away.
    auto mixed = cMajorRun;
    mixed.push_back(aNote().at(0.0).lasting(16.0).tone(TargetBasis::chord, 0).fixedMidiNote(30));
    mixed.push_back(aNote().at(2.0).lasting(16.0).tone(TargetBasis::scale, 0).fixedMidiNote(30));
    mixed.push_back(aNote().at(4.0).lasting(16.0).tone(TargetBasis::input, 0).fixedMidiNote(30));
    mixed.push_back(aNote().at(0.0).lasting(0.0).fixed(30));
    mixed.push_back(aNote().at(3.0).lasting(-2.0).fixed(30));
    mixed.push_back(aNote().at(5.0).lasting(-0.5).fixed(66));

    expectSameRanking(detectScales(mixed, 204), detectScales(cMajorRun, 204));
}

TEST(ScaleDetection, MaxCountCutsOneFullRankingOfDistinctScalesOnEveryRoot)
{
    const std::set<std::string> distinctNames{"Major",      "Minor",         "Dorian",       "Mixolydian",  "Lydian",
                                              "Phrygian",   "Hirajoshi",     "Pent. Minor",  "Pent. Major", "Blues",
                                              "Egyptian",   "Harm. Minor",   "Melodic Min.", "Lydian Dom.", "Locrian",
                                              "Whole Tone", "Hungarian Min."};
    ASSERT_EQ(distinctNames.size(), 17u);

    const auto full = detectScales(minorCadence, 204);
    ASSERT_EQ(full.size(), 204u);

    // Renamed copies of Lydian, Dorian and Major would crowd out real alternatives, so they never appear.
    std::set<std::pair<std::string, int>> seen;

    for (const auto& candidate : full)
    {
        const auto name = candidate.scaleName.toStdString();
        SCOPED_TRACE(name);
        EXPECT_EQ(distinctNames.count(name), 1u);
        EXPECT_TRUE(seen.insert({name, candidate.root}).second);
        EXPECT_GE(candidate.root, 0);
        EXPECT_LT(candidate.root, 12);
    }

    for (const auto maxCount : {1, 5, 17, 203, 204, 205, 1000, INT_MAX})
    {
        SCOPED_TRACE(testing::Message() << "maxCount " << maxCount);
        const auto result = detectScales(minorCadence, maxCount);
        const auto expectedSize = std::min<size_t>(static_cast<size_t>(maxCount), full.size());
        expectSameRanking(result, std::vector<ScaleCandidate>(
                                      full.begin(), full.begin() + static_cast<std::ptrdiff_t>(expectedSize)));
    }
}

TEST(ScaleDetection, EqualScoresKeepRootOrder)
{
    // A lone C#: on every other root a scale either holds it or not, and within each group the scores
    // are identical, so the ranking must list those roots in ascending order.
    const auto result = detectScales({aNote().at(0.0).lasting(1.0).fixed(61)}, 204);
    ASSERT_EQ(result.size(), 204u);

    std::set<std::string> names;

    for (const auto& candidate : result)
        names.insert(candidate.scaleName.toStdString());

    for (const auto& name : names)
    {
        for (const auto holdsTheNote : {false, true})
        {
            SCOPED_TRACE(testing::Message() << name << (holdsTheNote ? ", holding C#" : ", without C#"));
            std::vector<int> roots;

            for (const auto& candidate : result)
                if (candidate.scaleName.toStdString() == name && candidate.root != 1
                    && (candidate.weight > 0.0) == holdsTheNote)
                    roots.push_back(candidate.root);

            EXPECT_GE(roots.size(), 2u);
            EXPECT_TRUE(std::is_sorted(roots.begin(), roots.end())) << testing::PrintToString(roots);
        }
    }
}

TEST(SliceBoundaries, MergesStartsWithinOneMillionthOfTheLastKeptStart)
{
    struct Case
    {
        const char* label;
        std::vector<double> starts;
        std::vector<double> expected;
    };

    const std::vector<Case> cases{
        {"no notes", {}, {}},
        {"unsorted starts come out ascending", {2.0, 0.0, 1.0}, {0.0, 1.0, 2.0}},
        {"equal starts", {1.0, 1.0, 1.0}, {1.0}},
        {"0.4e-6 apart", {0.0, 0.4e-6}, {0.0}},
        {"exactly 1e-6 apart", {1.0e-6, 0.0}, {0.0}},
        {"1.5e-6 apart", {0.0, 1.5e-6}, {0.0, 1.5e-6}},
        // Measured from the start kept, not the one just dropped, so close starts do not chain.
        {"0.8e-6 steps", {0.0, 0.8e-6, 1.6e-6, 2.4e-6}, {0.0, 1.6e-6}},
        {"the earliest of a bunch is kept", {3.0 + 0.9e-6, 3.0 + 0.3e-6, 3.0}, {3.0}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        std::vector<SoundingNote> notes;

        for (const auto start : c.starts)
            notes.push_back({60, start, start + 1.0});

        EXPECT_EQ(detail::sliceBoundaries(notes), c.expected);
    }
}

TEST(SliceRoots, TracksWhichNotesSoundInEachSlice)
{
    struct Case
    {
        const char* label;
        std::vector<SoundingNote> notes;
        std::vector<std::pair<int, double>> expectedWeights; // every other root 0
        int expectedFirst;
        int expectedLast;
    };

    // A C major triad is a C chord; with an A below it, an A minor seventh.
    auto triadAt = [](double start, double end) {
        return std::vector<SoundingNote>{{60, start, end}, {64, start, end}, {67, start, end}};
    };

    auto with = [](std::vector<SoundingNote> notes, std::vector<SoundingNote> more)
    {
        notes.insert(notes.end(), more.begin(), more.end());
        return notes;
    };

    const std::vector<Case> cases{
        {"no notes", {}, {}, -1, -1},
        {"bass 0.9e-6 after the triad joins its slice",
         with(triadAt(0.0, 4.0), {{57, 0.9e-6, 4.0 + 0.9e-6}}),
         {{9, 4.0 + 0.9e-6}},
         9,
         9},
        {"bass exactly 1e-6 after the triad joins its slice",
         with(triadAt(0.0, 4.0), {{57, 1.0e-6, 4.0 + 1.0e-6}}),
         {{9, 4.0 + 1.0e-6}},
         9,
         9},
        {"bass 1.5e-6 after the triad starts a slice of its own",
         with(triadAt(0.0, 4.0), {{57, 1.5e-6, 4.0 + 1.5e-6}}),
         {{0, 1.5e-6}, {9, 4.0}},
         0,
         9},
        {"bass held from earlier sounds under the later triad",
         with({{45, 0.0, 8.0}}, triadAt(4.0, 8.0)),
         {{9, 8.0}},
         9,
         9},
        {"bass ending at the triad's start is gone",
         with({{45, 0.0, 4.0}}, triadAt(4.0, 8.0)),
         {{9, 4.0}, {0, 4.0}},
         9,
         0},
        {"bass ending 0.5e-6 after the triad's start is gone",
         with({{45, 0.0, 4.0 + 0.5e-6}}, triadAt(4.0, 8.0)),
         {{9, 4.0}, {0, 4.0}},
         9,
         0},
        {"bass ending 1.5e-6 after the triad's start still sounds",
         with({{45, 0.0, 4.0 + 1.5e-6}}, triadAt(4.0, 8.0)),
         {{9, 8.0}},
         9,
         9},
        // Sorting by the lowest C puts it in the bass; the C an octave above the G would not.
        {"the lowest octave of a pitch class places it",
         {{72, 0.0, 2.0}, {57, 0.0, 2.0}, {64, 0.0, 2.0}, {67, 0.0, 2.0}, {48, 0.0, 2.0}},
         {{0, 2.0}},
         0,
         0},
        // A slice lasts to the next start even through silence; notes too short to sound leave
        // silent slices that count for nothing, not even as first or last.
        {"silent slices count for nothing",
         with({{62, 0.0, 0.5e-6}, {62, 3.0, 3.0 + 0.5e-6}}, triadAt(1.0, 2.0)),
         {{0, 2.0}},
         0,
         0},
        {"the last slice lasts to the latest end", {{48, 0.0, 10.0}, {64, 2.0, 3.0}}, {{0, 10.0}}, 0, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        const auto roots = detail::sliceRoots(c.notes);

        std::array<double, 12> expectedWeight{};
        double expectedTotal = 0.0;

        for (const auto& [root, weight] : c.expectedWeights)
        {
            expectedWeight[static_cast<size_t>(root)] = weight;
            expectedTotal += weight;
        }

        for (size_t k = 0; k < 12; ++k)
        {
            SCOPED_TRACE(testing::Message() << "root " << k);
            EXPECT_NEAR(roots.weight[k], expectedWeight[k], 1.0e-12);
        }

        EXPECT_NEAR(roots.total, expectedTotal, 1.0e-12);
        EXPECT_EQ(roots.first, c.expectedFirst);
        EXPECT_EQ(roots.last, c.expectedLast);
    }
}

TEST(SliceRoots, SweepMatchesScanningEveryNoteAtEverySlice)
{
    const std::vector<RandomShape> shapes{
        {"short phrases", 3000, 24, 2},
        {"mostly long overlapping notes", 1000, 40, 6},
        {"dense long passages", 40, 400, 3},
    };

    std::mt19937 rng(20240611u);

    for (const auto& shape : shapes)
    {
        for (int set = 0; set < shape.sets; ++set)
        {
            const auto notes = randomNotes(rng, shape);
            SCOPED_TRACE(testing::Message() << shape.label << ", set " << set << ": " << describe(notes));

            const auto expected = literalSliceRoots(notes);
            const auto actual = detail::sliceRoots(notes);

            EXPECT_EQ(detail::sliceBoundaries(notes), literalBoundaries(notes));
            // The sweep visits the slices in the same order as the scan, so the sums are bit for bit equal.
            EXPECT_EQ(actual.weight, expected.weight);
            EXPECT_EQ(actual.total, expected.total);
            EXPECT_EQ(actual.first, expected.first);
            EXPECT_EQ(actual.last, expected.last);

            if (HasFailure())
                return;
        }
    }
}
