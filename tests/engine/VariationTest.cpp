/*
 * Pins the repeatable randomness behind notes: hashes of note ids, the humanize offset, the chance
 * of sounding in a pass, and drift. Nothing is truly random, so equal inputs must give equal
 * results, and many expected values are exact. Drift works in three steps: buildDriftPlan groups
 * note starts into clusters and gives each compiled note an anchor to them, prepareOccurrence
 * fills in the shifts and velocity scales for one occurrence and pass, and applyDrift uses these
 * on one note. The order matters, since applying drift reads what was prepared last.
 */
#include "engine/Variation.h"
#include "model/SectionLayout.h"
#include "support/SongBuilders.h"

#include <gtest/gtest.h>

#include <bit>

#include <cmath>
#include <set>
#include <vector>

using namespace Dunvane;
using Dunvane::test::aNote;
using Dunvane::test::aPattern;
using Dunvane::test::aSection;

namespace
{
constexpr double tolerance = 1e-12;

// Builds the plan of the Section's first Pattern the way the compiler does,
// deciding "held" from the notes of the whole Section.
DriftPlan planFor(const Section& section)
{
    // The Section needs at least one Pattern, because front() is taken unchecked. The predicate
    // refers to the Section instead of copying it, so it may be called only while that Section
    // exists.
    return buildDriftPlan(section, section.sequence.front(),
                          [&section](const NoteEvent& note) { return coversWholeSection(section, note.id); });
}

std::vector<std::int32_t> startClusters(const DriftPlan& plan)
{
    std::vector<std::int32_t> out;

    // Anchors follow the order of the notes as written, not their order in time, so the result can
    // be compared note by note.
    for (const auto& anchor : plan.anchors)
        out.push_back(anchor.startCluster);

    return out;
}

std::vector<std::int32_t> endClusters(const DriftPlan& plan)
{
    std::vector<std::int32_t> out;

    // An entry of -1 means that the note's end is not tied to a cluster.
    for (const auto& anchor : plan.anchors)
        out.push_back(anchor.endCluster);

    return out;
}

// The drifted note the compiler would produce for note n of the Pattern.
DriftedNote drifted(const DriftPlan& plan, const Performance& pattern, size_t n)
{
    // The same index serves note and anchor, so the plan must come from this Pattern and have
    // anchors, which a plan without drift does not. Except for unanchored notes, prepareOccurrence
    // has to run first.
    const auto& note = pattern.notes[n];
    return applyDrift(plan, plan.anchors[n], note, humanizedStart(note, pattern), pattern.lengthBeats);
}
} // namespace

// ---------------------------------------------------------------------------
// Hash, xorshift and noise

TEST(VariationHash, MatchesSeededFnv1aOverUtf8Bytes)
{
    struct Case
    {
        juce::String id;
        std::uint32_t seed;
        std::uint32_t expected;
    };

    // The seed is XORed into the FNV-1a starting value before the first byte. For "a" with seed 1
    // the start is 0x811C9DC4; XOR with 0x61 gives 0x811C9DA5, and multiplying by the prime
    // 0x01000193 in 32 bits gives 0xE50C2ABF. Characters outside ASCII are hashed as their
    // separate UTF-8 bytes.
    const std::vector<Case> cases{
        {"note-user-1", 1, 0xD9AD2AFEu},
        {"note-user-1", 2, 0x7EABF44Fu},
        {"a", 1, 0xE50C2ABFu},
        {"", 7, 0x811C9DC5u ^ 7u},
        {juce::String::fromUTF8("\xc3\xa9"), 1, 0x82A0C4C4u},
        {juce::String::fromUTF8("\xce\x94-7"), 3, 0xA37E57D4u},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id + " seed " + juce::String(c.seed));
        EXPECT_EQ(variationHash(c.id, c.seed), c.expected);
    }
}

TEST(VariationHash, XorshiftUnitScalesOneStepIntoUnitRange)
{
    // The step is x ^= x << 13, x ^= x >> 17, x ^= x << 5. From 1 this goes to 8193, stays there,
    // and then becomes 8193 + 262176 = 270369.
    EXPECT_EQ(xorshift32(1), 270369u);
    EXPECT_EQ(xorshift32(0), 0u) << "zero is the fixed point of the step";
    // The divisor is the largest 32-bit value, not 2^32, so the unit range includes 1.0 at its
    // top.
    EXPECT_DOUBLE_EQ(xorshiftUnit(1), 270369.0 / 4294967295.0);
    EXPECT_EQ(xorshiftUnit(0), 0.0);
}

TEST(VariationNoise, GivesFixedValuesForFixedInputs)
{
    // Stored songs can sound the same again only if these values stay put, so a changed formula
    // has to show up here. The last argument may be negative.
    EXPECT_NEAR(variationNoise(1, 999, 960, 0, 0), 0.68022393538654446, tolerance);
    EXPECT_NEAR(variationNoise(1, 999, 960, 0, -1), 0.30144956530409373, tolerance);
}

TEST(VariationNoise, EveryInputChangesTheValue)
{
    const auto base = variationNoise(5, 999, 1920, 3, 2);
    // Each entry changes one argument of the base call, mostly by a step of 1, so an input that is
    // ignored or nearly ignored is found by its index.
    const std::vector<double> changed{
        variationNoise(6, 999, 1920, 3, 2), variationNoise(5, 3141, 1920, 3, 2), variationNoise(5, 999, 1921, 3, 2),
        variationNoise(5, 999, 1920, 4, 2), variationNoise(5, 999, 1920, 3, 3),
    };

    EXPECT_EQ(variationNoise(5, 999, 1920, 3, 2), base);

    for (size_t i = 0; i < changed.size(); ++i)
    {
        SCOPED_TRACE("input " + juce::String(static_cast<int>(i)));
        EXPECT_GE(changed[i], 0.0);
        // The upper end is excluded here, unlike in xorshiftUnit.
        EXPECT_LT(changed[i], 1.0);
        EXPECT_GT(std::abs(changed[i] - base), 1e-6);
    }
}

// ---------------------------------------------------------------------------
// Humanize

TEST(Humanize, OffsetsAreFixedPerIdAndClampedIntoThePattern)
{
    struct Case
    {
        juce::String id;
        double written;
        double humanize;
        double expected;
    };

    // "note-user-1" moves +0.0308 beat at full humanize, "n4" moves -0.0391.
    const std::vector<Case> cases{
        {"note-user-1", 1.0, 1.0, 1.030830404309284},
        {"note-user-1", 3.9, 1.0, 3.93083040430928},
        {"note-user-1", 1.0, 0.5, 1.015415202154642},
        {"note-user-1", 1.0, 3.0, 1.030830404309284}, // amounts above 1 count as 1
        {"note-user-1", 3.99, 1.0, 3.999},            // never after length - 0.001
        {"n4", 0.02, 1.0, 0.0},                       // never before 0
        {"n4", 1.0, 0.0, 1.0},
        {"n4", 1.0, -1.0, 1.0},
        {"n4", 5.0, 0.0, 3.999}, // the written start is clamped too
        {"n4", -0.5, 0.0, 0.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id + " at " + juce::String(c.written) + " humanize " + juce::String(c.humanize));
        const Performance pattern = aPattern().humanize(c.humanize);
        EXPECT_NEAR(humanizedStart(aNote(c.id).at(c.written).velocity(100), pattern), c.expected, tolerance);
    }
}

TEST(Humanize, HalfAmountStaysWithinTwoHundredthsAndFollowsTheSeed)
{
    std::vector<NoteEvent> notes;

    // Five notes share each of the 40 starts from 0 to 3.9. These starts already lie inside the
    // allowed range, so clamping can only make an offset smaller and the bound of 0.02 holds for
    // clamped notes too.
    for (int i = 0; i < 200; ++i)
        notes.push_back(aNote("note-" + juce::String(i)).at((i % 40) * 0.1).velocity(100));

    const Performance pattern = aPattern().notes(notes).humanize(0.5);
    const Performance reseeded = aPattern().notes(notes).humanize(0.5).seed(2);
    int moved = 0;
    int changedBySeed = 0;

    for (const auto& note : notes)
    {
        SCOPED_TRACE(note.id);
        const auto start = humanizedStart(note, pattern);
        EXPECT_LE(std::abs(start - note.startBeat), 0.02 + tolerance);
        EXPECT_GE(start, 0.0);
        EXPECT_LE(start, pattern.lengthBeats - 0.001);
        // Asking again must give the identical number, as the offset depends on no hidden state.
        EXPECT_EQ(humanizedStart(note, pattern), start);

        if (std::abs(start - note.startBeat) > 1e-9)
            ++moved;

        if (std::abs(humanizedStart(note, reseeded) - start) > 1e-9)
            ++changedBySeed;
    }

    // The bounds stay below 200 because some notes may not move: one at beat 0 with a negative
    // offset, for example, is clamped back to where it was.
    EXPECT_GT(moved, 150);
    EXPECT_GT(changedBySeed, 150);
}

TEST(Humanize, NotesSharingAnIdShareHashOffsetAndChance)
{
    const NoteEvent first = aNote("twin").at(1.0).velocity(100);
    const NoteEvent second = aNote("twin").at(2.5).velocity(100);
    const Performance pattern = aPattern().notes({first, second}).humanize(1.0).seed(42);

    // 42 has to match the seed given to the Pattern, since humanizedStart takes its seed from
    // there.
    const auto hash = variationHash(first.id, 42);
    EXPECT_EQ(variationHash(second.id, 42), hash);
    // The starts differ, so the offsets are compared, each relative to its own written beat.
    EXPECT_NEAR(humanizedStart(first, pattern) - 1.0, humanizedStart(second, pattern) - 2.5, tolerance);

    // The outcome depends on nothing but hash, pass and chance, so notes with the same id sound or
    // stay silent together at the same chance.
    for (std::int64_t pass = 0; pass < 64; ++pass)
        EXPECT_EQ(passesChance(variationHash(first.id, 42), pass, 0.5),
                  passesChance(variationHash(second.id, 42), pass, 0.5));
}

// ---------------------------------------------------------------------------
// Chance

TEST(Chance, OneAlwaysSoundsAndZeroPracticallyNever)
{
    int zeroSounded = 0;

    for (std::uint32_t id = 0; id < 200; ++id)
    {
        const auto hash = variationHash("note-" + juce::String(id), 1);

        // Starts below zero to cover negative passes as well. Together with the 200 ids this makes
        // 10600 draws.
        for (std::int64_t pass = -3; pass < 50; ++pass)
        {
            EXPECT_TRUE(passesChance(hash, pass, 1.0));

            if (passesChance(hash, pass, 0.0))
                ++zeroSounded;
        }
    }

    EXPECT_EQ(zeroSounded, 0);
}

TEST(Chance, SoundsInAboutTheGivenShareOfPasses)
{
    const auto hash = variationHash("note-user-1", 1);

    for (const auto chance : {0.25, 0.75})
    {
        SCOPED_TRACE(chance);
        int sounded = 0;

        for (std::int64_t pass = 0; pass < 4000; ++pass)
            sounded += passesChance(hash, pass, chance) ? 1 : 0;

        // For chance 0.25 this allows 800 to 1200 sounding passes out of 4000, and for 0.75 it
        // allows 2800 to 3200.
        EXPECT_NEAR(sounded / 4000.0, chance, 0.05);
    }
}

TEST(Chance, OutcomesChangeFromPassToPass)
{
    // Chance means "in some passes": over the first passes a note with chance
    // 0.5 must sometimes sound and sometimes not, not decide once for all.
    int mixed = 0;

    for (int id = 0; id < 200; ++id)
    {
        const auto hash = variationHash("note-" + juce::String(id), 1);
        int sounded = 0;

        for (std::int64_t pass = 0; pass < 16; ++pass)
            sounded += passesChance(hash, pass, 0.5) ? 1 : 0;

        // A note that sounds in none or all of the 16 passes looks decided once for all. With
        // independent draws at 0.5 this happens for about 2 in 65536 notes, so nearly all 200
        // should be mixed.
        if (sounded > 0 && sounded < 16)
            ++mixed;
    }

    EXPECT_GT(mixed, 190);
}

TEST(Chance, NotesDoNotShareTheirRunOfOutcomes)
{
    // Two notes at chance 0.5 must not sound in the same passes (nor in exactly
    // the opposite ones): each note's run of outcomes is its own.
    const auto runOf = [](const juce::String& id)
    {
        // Holds one bit for each pass, set when the note sounds in it; 64 passes fill the integer
        // exactly.
        std::uint64_t run = 0;

        for (std::int64_t pass = 0; pass < 64; ++pass)
            if (passesChance(variationHash(id, 1), pass, 0.5))
                run |= std::uint64_t{1} << pass;

        return run;
    };

    std::vector<std::uint64_t> runs;

    for (int id = 0; id < 50; ++id)
        runs.push_back(runOf("note-" + juce::String(id)));

    for (size_t a = 0; a < runs.size(); ++a)
        for (size_t b = a + 1; b < runs.size(); ++b)
        {
            // Counts the passes in which the two notes differ: 0 would be the same run and 64 the
            // exact opposite. Independent runs differ in 32 on average with a standard deviation
            // of 4, so the limits 8 and 56 leave ample room for the 1225 pairs.
            const auto differing = std::popcount(runs[a] ^ runs[b]);
            EXPECT_GT(differing, 8) << a << " vs " << b;
            EXPECT_LT(differing, 56) << a << " vs " << b;
        }
}

TEST(Chance, BothHalvesOfThePassNumberCount)
{
    const auto hash = variationHash("note-user-1", 1);
    // Multiples of 2^32 leave the low 32 bits at zero. If the pass number were cut to 32 bits,
    // each of these passes would look like pass 0 and the count would be 0 or 400.
    const std::int64_t high = std::int64_t{1} << 32;

    struct Case
    {
        const char* name;
        std::int64_t step;
    };

    for (const auto& c : std::vector<Case>{{"low half", 1}, {"high half", high}, {"both halves", high + 1}})
    {
        SCOPED_TRACE(c.name);
        int sounded = 0;

        for (std::int64_t k = 0; k < 400; ++k)
            sounded += passesChance(hash, k * c.step, 0.5) ? 1 : 0;

        // Allows 160 to 240 sounding passes out of 400.
        EXPECT_NEAR(sounded / 400.0, 0.5, 0.1);
    }
}

// ---------------------------------------------------------------------------
// Drift plans

TEST(DriftPlan, EmptyWithoutDriftOrNotes)
{
    struct Case
    {
        const char* name;
        double drift;
        bool withNotes;
    };

    const std::vector<Case> cases{{"no drift", 0.0, true}, {"negative drift", -0.5, true}, {"no notes", 1.0, false}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Performance pattern = aPattern().drift(c.drift);

        if (c.withNotes)
            pattern.notes.push_back(aNote("a").at(1.0).velocity(100));

        auto plan = planFor(aSection().patterns({pattern}));
        EXPECT_TRUE(plan.clusters.empty());
        EXPECT_TRUE(plan.anchors.empty());

        // Preparing an empty plan is allowed and leaves the per-cluster lists empty, so callers
        // need not check for drift first.
        plan.prepareOccurrence(1, 0, 0);
        EXPECT_TRUE(plan.shifts.empty());
        EXPECT_TRUE(plan.velocityScales.empty());
    }

    // A drift amount above 1 is stored as 1.
    EXPECT_EQ(planFor(aSection().patterns({aPattern().notes({aNote("a").at(1.0).velocity(100)}).drift(7.0)})).drift,
              1.0);
}

TEST(DriftPlan, NotesLessThanASixteenthApartChainIntoOneCluster)
{
    struct Case
    {
        const char* name;
        std::vector<double> starts;
        std::vector<std::int32_t> expectedClusters;
        std::vector<std::int64_t> expectedTicks;
    };

    // Each start is compared with the one before it in time, not with the first of its cluster.
    // That is why the long chain spans 0.24 beat and is still one cluster: its steps are 0.06,
    // below 0.0625. Clusters are numbered in time order, whatever the order of the notes. A
    // cluster's tick is its earliest start times 960, so 1.2 gives 1152.
    const std::vector<Case> cases{
        {"strum then next", {1.0, 1.05, 1.1, 1.2}, {0, 0, 0, 1}, {960, 1152}},
        {"written out of order", {1.2, 1.1, 1.0, 1.05}, {1, 0, 0, 0}, {960, 1152}},
        {"a long chain", {1.0, 1.06, 1.12, 1.18, 1.24}, {0, 0, 0, 0, 0}, {960}},
        {"exactly a sixteenth apart", {1.0, 1.0625}, {0, 1}, {960, 1020}},
        {"half ticks round away from zero", {2.5 / 960.0, 2.0}, {0, 1}, {3, 1920}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<NoteEvent> notes;

        for (size_t i = 0; i < c.starts.size(); ++i)
            notes.push_back(aNote("n" + juce::String(static_cast<int>(i))).at(c.starts[i]).lasting(0.03).velocity(100));

        const auto plan = planFor(aSection().patterns({aPattern().notes(notes).drift(1.0)}));
        EXPECT_EQ(startClusters(plan), c.expectedClusters);
        ASSERT_EQ(plan.clusters.size(), c.expectedTicks.size());

        for (size_t k = 0; k < c.expectedTicks.size(); ++k)
            EXPECT_EQ(plan.clusters[k].tick, c.expectedTicks[k]);
    }
}

TEST(DriftPlan, ClustersAtTheStartOrBesidePedalBoundariesStayFixed)
{
    struct Case
    {
        const char* name;
        double noteStart;
        std::vector<std::pair<double, double>> pedals;
        bool movable;
    };

    // The pedal goes down at 2.0 and up at 3.0, and both moments count as boundaries. Distances of
    // 0.005 and 0.01 beat pin a cluster, while 0.05 on either side leaves it free.
    const std::vector<Case> cases{
        {"at beat 0", 0.0, {}, false},
        {"just after beat 0", 0.25, {}, true},
        {"on a pedal press", 2.0, {{2.0, 1.0}}, false},
        {"just before a pedal press", 1.995, {{2.0, 1.0}}, false},
        {"just after a pedal release", 3.01, {{2.0, 1.0}}, false},
        {"clear of the pedal", 2.05, {{2.0, 1.0}}, true},
        {"clear of the pedal before it", 1.95, {{2.0, 1.0}}, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Performance pattern = aPattern().notes({aNote("n").at(c.noteStart).velocity(100)}).drift(1.0);

        for (const auto& [start, duration] : c.pedals)
        {
            PedalEvent pedal;
            pedal.startBeat = start;
            pedal.durationBeats = duration;
            pattern.pedal.push_back(pedal);
        }

        auto plan = planFor(aSection().patterns({pattern}));
        ASSERT_EQ(plan.clusters.size(), 1u);
        EXPECT_EQ(plan.clusters[0].movable, c.movable);

        if (!c.movable)
        {
            // Several occurrences are tried because a single one could happen to give a tiny
            // shift. The start is compared exactly, which works because the Pattern is not
            // humanized.
            for (std::int32_t occurrence = 0; occurrence < 16; ++occurrence)
            {
                plan.prepareOccurrence(1, occurrence, 3);
                EXPECT_EQ(plan.shifts[0], 0.0);
                EXPECT_EQ(drifted(plan, pattern, 0).startInPattern, c.noteStart);
            }
        }
    }
}

TEST(DriftPlan, APedalBoundaryInsideAClusterPinsIt)
{
    Performance pattern =
        aPattern().notes({aNote("a").at(1.0).velocity(100), aNote("b").at(1.05).velocity(100)}).drift(1.0);
    PedalEvent pedal;
    // The press falls between the two notes, at 1.0 and 1.05, which form one cluster. Moving them
    // together could carry one of them across the press, so the whole cluster stays.
    pedal.startBeat = 1.03;
    pedal.durationBeats = 2.0;
    pattern.pedal.push_back(pedal);

    const auto plan = planFor(aSection().patterns({pattern}));
    ASSERT_EQ(plan.clusters.size(), 1u);
    EXPECT_FALSE(plan.clusters[0].movable);
}

TEST(DriftPlan, ShiftLimitsShrinkWithTheRoomToTheNeighbours)
{
    struct Case
    {
        const char* name;
        std::vector<double> starts;
        std::vector<std::pair<double, double>> expectedLimits; // minShift, maxShift per cluster
    };

    // A limit is the smaller of 0.49 x gap and (gap - 0.0125) / 2, where the Pattern's start and
    // end count as neighbours. Alone at 1.0 the gaps are 1 and 3, giving -0.49 and 1.47. For a gap
    // of 0.1 it is 0.0875 / 2 = 0.04375; if both neighbours move that far towards each other,
    // 0.0125 beat still lies between them, so clusters never swap order.
    const std::vector<Case> cases{
        {"alone", {1.0}, {{-0.49, 1.47}}},
        {"a tenth apart", {1.0, 1.1}, {{-0.49, 0.04375}, {-0.04375, 1.421}}},
        {"close neighbours", {1.0, 1.07, 1.14}, {{-0.49, 0.02875}, {-0.02875, 0.02875}, {-0.02875, 1.4014}}},
        {"near the Pattern end", {3.95}, {{-1.9355, 0.01875}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<NoteEvent> notes;

        for (size_t i = 0; i < c.starts.size(); ++i)
            notes.push_back(aNote("n" + juce::String(static_cast<int>(i))).at(c.starts[i]).lasting(0.03).velocity(100));

        const auto plan = planFor(aSection().patterns({aPattern().notes(notes).drift(1.0)}));
        ASSERT_EQ(plan.clusters.size(), c.expectedLimits.size());

        for (size_t k = 0; k < c.expectedLimits.size(); ++k)
        {
            SCOPED_TRACE("cluster " + juce::String(static_cast<int>(k)));
            EXPECT_TRUE(plan.clusters[k].movable);
            EXPECT_NEAR(plan.clusters[k].minShift, c.expectedLimits[k].first, tolerance);
            EXPECT_NEAR(plan.clusters[k].maxShift, c.expectedLimits[k].second, tolerance);
        }
    }
}

TEST(DriftPlan, HumanizedNeighboursThatOverlapPinBothClusters)
{
    // At full humanize "n4" moves 0.039 earlier and "note-user-1" 0.031 later,
    // so written 1.0 and 1.0625 sound in the opposite order.
    const auto plan = planFor(aSection().patterns(
        {aPattern()
             .notes({aNote("note-user-1").at(1.0).velocity(100), aNote("n4").at(1.0625).velocity(100)})
             .humanize(1.0)
             .drift(1.0)}));
    // The written starts are exactly a sixteenth apart and so form two clusters. The room between
    // them is judged by the humanized starts, about 1.031 and 1.023, which leave no gap to move
    // in.
    ASSERT_EQ(plan.clusters.size(), 2u);
    EXPECT_FALSE(plan.clusters[0].movable);
    EXPECT_FALSE(plan.clusters[1].movable);
}

TEST(DriftPlan, NoteEndsFollowTheClusterStartingThere)
{
    struct Case
    {
        const char* name;
        double firstDuration;
        std::int32_t expectedEnd;
    };

    // The first note starts at 1.0; clusters start at 1.0, 2.0 and 2.5.
    const std::vector<Case> cases{
        {"ends exactly on the next cluster", 1.0, 1},
        {"ends just short of it", 0.995, 1},
        {"ends just past it", 1.008, 1},
        {"ends too far before it", 0.98, -1},
        {"ends between clusters", 1.25, -1},
        {"ends on a later cluster", 1.5, 2},
        {"ends inside its own cluster", 0.005, -1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto plan = planFor(
            aSection().patterns({aPattern()
                                     .notes({aNote("a").at(1.0).lasting(c.firstDuration).velocity(100),
                                             aNote("b").at(2.0).velocity(100), aNote("c").at(2.5).velocity(100)})
                                     .drift(1.0)}));
        // The other two notes keep the builder's default length of half a beat: the one at 2.0
        // ends at 2.5 on cluster 2, and the one at 2.5 ends at 3.0, where nothing starts.
        EXPECT_EQ(endClusters(plan), (std::vector<std::int32_t>{c.expectedEnd, 2, -1}));
    }
}

TEST(DriftPlan, HeldNotesNeverDriftAndProgressionTonesDo)
{
    NoteEvent pad = aNote("pad").at(0.0).lasting(4.0).velocity(90);
    pad.hold = true;
    NoteEvent shortHold = aNote("short").at(1.0).lasting(1.0).velocity(90);
    shortHold.hold = true; // flagged, but it does not cover the Section
    // Covers the Section but lacks the hold flag. A note is held only if it has both, so this one
    // drifts.
    NoteEvent unflagged = aNote("long").at(0.0).lasting(4.0).velocity(90);

    Performance pattern = aPattern().notes({pad, shortHold, unflagged}).drift(1.0);
    NoteEvent tone = aNote("chord-1").at(2.0).lasting(2.0).velocity(80);
    tone.hold = true;
    pattern.progression.push_back(tone);

    Section section = aSection().patterns({pattern});
    section.hasProgression = true;

    {
        SCOPED_TRACE("progression silent");
        const auto plan = planFor(section);
        // The progression exists but does not sound, so its tone gets no anchor and only the three
        // written notes count.
        ASSERT_EQ(plan.anchors.size(), 3u);
        EXPECT_EQ(plan.anchors[0].startCluster, -1);
        EXPECT_EQ(plan.anchors[0].endCluster, -1);
        EXPECT_GE(plan.anchors[1].startCluster, 0);
        EXPECT_GE(plan.anchors[2].startCluster, 0);
    }

    // The plan was built from the earlier settings and does not follow the Section, so it has to
    // be built again after this change.
    section.progressionSound = true;
    auto plan = planFor(section);
    ASSERT_EQ(plan.anchors.size(), 4u) << "one anchor per compiled note, progression last";
    EXPECT_EQ(plan.anchors[0].startCluster, -1);
    EXPECT_GE(plan.anchors[3].startCluster, 0) << "a progression tone is never held";

    for (std::int32_t pass = 0; pass < 8; ++pass)
    {
        plan.prepareOccurrence(1, 0, pass);
        const auto held = drifted(plan, pattern, 0);
        // A held note keeps start, length and velocity exactly in each pass, although other notes
        // of the same plan move.
        EXPECT_EQ(held.startInPattern, 0.0);
        EXPECT_EQ(held.durationBeats, 4.0);
        EXPECT_EQ(held.velocity, 90);
    }
}

TEST(DriftPlan, WithoutAHeldPredicateNoNoteIsHeld)
{
    NoteEvent pad = aNote("pad").at(0.0).lasting(4.0).velocity(100);
    pad.hold = true;
    const Performance pattern = aPattern().notes({pad}).drift(1.0);
    // An empty predicate is accepted and means that no note is held. The pad therefore joins the
    // cluster at beat 0 in spite of its flag and its length.
    const auto plan = buildDriftPlan(aSection().patterns({pattern}), pattern, {});
    ASSERT_EQ(plan.anchors.size(), 1u);
    EXPECT_EQ(plan.anchors[0].startCluster, 0);
}

TEST(DriftPlan, BuildingTwiceGivesTheSamePlan)
{
    std::vector<NoteEvent> notes;

    for (int i = 0; i < 40; ++i)
        notes.push_back(
            aNote("note-" + juce::String(i)).at((i * 7 % 64) * 0.0625).lasting(0.25 + (i % 3) * 0.25).velocity(100));

    const Section section = aSection().patterns({aPattern().notes(notes).humanize(0.7).drift(0.8).seed(9)});
    auto first = planFor(section);
    auto second = planFor(section);

    ASSERT_EQ(first.clusters.size(), second.clusters.size());
    EXPECT_EQ(startClusters(first), startClusters(second));
    EXPECT_EQ(endClusters(first), endClusters(second));

    for (size_t k = 0; k < first.clusters.size(); ++k)
    {
        EXPECT_EQ(first.clusters[k].tick, second.clusters[k].tick);
        EXPECT_EQ(first.clusters[k].movable, second.clusters[k].movable);
        EXPECT_EQ(first.clusters[k].minShift, second.clusters[k].minShift);
        EXPECT_EQ(first.clusters[k].maxShift, second.clusters[k].maxShift);
    }

    // The lists depend only on the plan and the three arguments, so two equal plans prepared alike
    // must match bit for bit.
    first.prepareOccurrence(9, 3, 5);
    second.prepareOccurrence(9, 3, 5);
    EXPECT_EQ(first.shifts, second.shifts);
    EXPECT_EQ(first.velocityScales, second.velocityScales);

    second.prepareOccurrence(9, 4, 5);
    EXPECT_NE(first.velocityScales, second.velocityScales) << "another occurrence drifts differently";
}

// ---------------------------------------------------------------------------
// Applying drift

TEST(Drift, MatchesReferenceValuesEndToEnd)
{
    struct Case
    {
        std::int32_t pass;
        double start;
        double duration;
        int velocity;
    };

    // The end stays at beat 2.0 in both passes because no cluster starts there. The length takes
    // up the shift: 0.98647 + 1.01353 = 2.0, and 1.01977 + 0.98023 = 2.0.
    const std::vector<Case> cases{
        {0, 0.98647368053427, 1.01352631946573, 105},
        {1, 1.01976826190981, 0.98023173809019, 114},
    };

    const Performance pattern = aPattern().notes({aNote("note-user-1").at(1.0).lasting(1.0).velocity(100)}).drift(1.0);
    auto plan = planFor(aSection().patterns({pattern}));

    for (const auto& c : cases)
    {
        SCOPED_TRACE("pass " + juce::String(c.pass));
        plan.prepareOccurrence(1, 0, c.pass);
        const auto note = drifted(plan, pattern, 0);
        EXPECT_NEAR(note.startInPattern, c.start, tolerance);
        EXPECT_NEAR(note.durationBeats, c.duration, tolerance);
        EXPECT_EQ(note.velocity, c.velocity);
    }
}

TEST(Drift, NegativePassLeavesTheOccurrenceValuesAlone)
{
    auto plan = planFor(aSection().patterns({aPattern().notes({aNote("a").at(1.0).velocity(100)}).drift(1.0)}));
    plan.prepareOccurrence(1, 0, 0);
    // Copies are taken, since the next call works on the same plan and could overwrite its lists.
    const auto shifts = plan.shifts;
    const auto scales = plan.velocityScales;

    // The occurrence differs as well, but a negative pass makes the call keep what was prepared
    // for occurrence 0, pass 0.
    plan.prepareOccurrence(1, 5, -1);
    EXPECT_EQ(plan.shifts, shifts);
    EXPECT_EQ(plan.velocityScales, scales);
}

TEST(Drift, FullDriftStaysWithinThreeHundredthsAndFifteenPercent)
{
    std::vector<NoteEvent> notes;

    // Starts are 0.155 beat apart, more than a sixteenth, so each note forms its own cluster; the
    // last one starts at 3.815. The size check below relies on this.
    for (int i = 0; i < 24; ++i)
        notes.push_back(aNote("note-" + juce::String(i)).at(0.25 + i * 0.155).lasting(0.1).velocity(100));

    const Performance pattern = aPattern().notes(notes).humanize(0.3).drift(1.0).seed(77);
    auto plan = planFor(aSection().patterns({pattern}));
    ASSERT_EQ(plan.clusters.size(), notes.size());
    std::set<double> seenShifts;

    for (std::int32_t pass = 0; pass < 8; ++pass)
    {
        for (std::int32_t occurrence = 0; occurrence < 16; ++occurrence)
        {
            plan.prepareOccurrence(77, occurrence, pass);

            for (size_t n = 0; n < notes.size(); ++n)
            {
                // The cast is valid only for anchored notes; a startCluster of -1 would turn into
                // a huge index. No note here is held, so each has a cluster.
                const auto& cluster = plan.clusters[static_cast<size_t>(plan.anchors[n].startCluster)];
                const auto shift = plan.shifts[static_cast<size_t>(plan.anchors[n].startCluster)];
                ASSERT_TRUE(cluster.movable);
                // Two limits apply together: 0.03 beat at full drift, and the cluster's own room
                // from the plan.
                EXPECT_LE(std::abs(shift), 0.03);
                EXPECT_GE(shift, cluster.minShift);
                EXPECT_LE(shift, cluster.maxShift);
                seenShifts.insert(shift);

                const auto note = drifted(plan, pattern, n);
                // Drift comes on top of humanize: the shift is added to the humanized start, not
                // to the written one.
                EXPECT_NEAR(note.startInPattern, humanizedStart(notes[n], pattern) + shift, tolerance);
                // The scale stays within 0.85 to 1.15, so a written velocity of 100 gives 85 to
                // 115.
                EXPECT_GE(note.velocity, 85);
                EXPECT_LE(note.velocity, 115);
            }
        }
    }

    // 8 passes, 16 occurrences and 24 notes give 3072 shifts. A shift that ignored both occurrence
    // and pass could give no more than 24 different ones.
    EXPECT_GT(seenShifts.size(), 100u) << "clusters should move differently per occurrence and pass";
}

TEST(Drift, ALegatoLineKeepsItsJoins)
{
    const Performance pattern =
        aPattern()
            .notes({aNote("a").at(0.5).lasting(1.0).velocity(100), aNote("b").at(1.5).lasting(0.75).velocity(100),
                    aNote("c").at(2.25).velocity(100), aNote("d").at(2.75).velocity(100)})
            .drift(1.0)
            .seed(3);
    auto plan = planFor(aSection().patterns({pattern}));
    // Confirms that each note ends on the cluster of the next one; without these ties the loop
    // below would test nothing about joins.
    ASSERT_EQ(endClusters(plan), (std::vector<std::int32_t>{1, 2, 3, -1}));

    for (std::int32_t occurrence = 0; occurrence < 32; ++occurrence)
    {
        plan.prepareOccurrence(3, occurrence, occurrence % 8);

        // Stops one short of the last note, which has no successor.
        for (size_t n = 0; n + 1 < pattern.notes.size(); ++n)
        {
            const auto note = drifted(plan, pattern, n);
            const auto next = drifted(plan, pattern, n + 1);
            // The end moves with the cluster it is tied to, and the next note starts on that same
            // cluster, so both take the same shift and no gap or overlap appears.
            EXPECT_NEAR(note.startInPattern + note.durationBeats, next.startInPattern, tolerance);
        }
    }
}

TEST(Drift, AppliesShiftsAndScalesWithinThePatternAndTheWrittenLength)
{
    struct Case
    {
        const char* name;
        double written;
        double duration;
        double humanized;
        double startShift;
        double endShift; // applied only when non-zero, through anchor end cluster 1
        double expectedStart;
        double expectedDuration;
    };

    // The end is the written end plus the end shift, and the length is what remains after the
    // moved start. Case two: 2.0 - 0.01 - 1.02 = 0.97. Case three would be 1.07 - 1.03 = 0.04, so
    // half the written 0.1 applies. A note written to end inside the Pattern is cut at 4.0, giving
    // 4.0 - 3.02 = 0.98, while one written past it may go on: 4.53 - 3.52 = 1.01.
    const std::vector<Case> cases{
        {"moves later, end stays", 1.0, 1.0, 1.0, 0.02, 0.0, 1.02, 0.98},
        {"end follows its cluster", 1.0, 1.0, 1.0, 0.02, -0.01, 1.02, 0.97},
        {"never below half the written length", 1.0, 0.1, 1.0, 0.03, -0.03, 1.03, 0.05},
        {"start clamped at zero", 0.01, 0.5, 0.01, -0.03, 0.0, 0.0, 0.51},
        {"start clamped at the latest start", 3.998, 0.002, 3.998, 0.03, 0.0, 3.999, 0.001},
        {"cut at the Pattern end", 3.0, 1.0, 3.0, 0.02, 0.03, 3.02, 0.98},
        {"written past the end keeps its length", 3.5, 1.0, 3.5, 0.02, 0.03, 3.52, 1.01},
        {"tiny notes last a thousandth", 1.0, 0.0005, 1.0, 0.0, 0.0, 1.0, 0.001},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        DriftPlan plan;
        plan.drift = 1.0;
        // The plan is filled by hand to set exact shifts without going through prepareOccurrence.
        // Shifts and scales need one entry for each cluster.
        plan.clusters.resize(2);
        plan.shifts = {c.startShift, c.endShift};
        plan.velocityScales = {1.0, 1.0};
        // The start always hangs on cluster 0. The end is tied to cluster 1 only when the case has
        // an end shift; otherwise -1 leaves it in place.
        const DriftPlan::NoteAnchor anchor{0, c.endShift != 0.0 ? 1 : -1};

        const auto note =
            applyDrift(plan, anchor, aNote("n").at(c.written).lasting(c.duration).velocity(100), c.humanized, 4.0);
        EXPECT_NEAR(note.startInPattern, c.expectedStart, tolerance);
        EXPECT_NEAR(note.durationBeats, c.expectedDuration, tolerance);
    }
}

TEST(Drift, VelocityRoundsHalvesAwayFromZeroAndStaysInRange)
{
    struct Case
    {
        int written;
        double scale;
        int expected;
    };

    // The written velocity is clamped to 1 to 127 before scaling and the result again after it. So
    // 200 counts as 127, and 0 counts as 1, which gives 0.85 and rounds back to 1. 127 x 1.15 =
    // 146.05 is cut to 127.
    const std::vector<Case> cases{
        {4, 1.125, 5},    // 4.5: an even-rounding would give 4
        {12, 1.125, 14},  // 13.5
        {100, 0.85, 85},  // 85
        {127, 1.15, 127}, // clamped
        {0, 0.85, 1},     // written velocity is clamped first
        {200, 0.9, 114},  // 127 x 0.9 = 114.3
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.written) + " x " + juce::String(c.scale));
        DriftPlan plan;
        plan.clusters.resize(1);
        plan.shifts = {0.0};
        plan.velocityScales = {c.scale};

        const auto note = applyDrift(plan, {0, -1}, aNote("n").at(1.0).velocity(c.written), 1.0, 4.0);
        EXPECT_EQ(note.velocity, c.expected);
    }
}

TEST(Drift, AnUnanchoredNoteKeepsItsCompiledValues)
{
    DriftPlan plan;
    plan.clusters.resize(1);
    // Shift and scale are deliberately not neutral, so using them by mistake would change the
    // start or the velocity.
    plan.shifts = {0.03};
    plan.velocityScales = {1.15};

    // Both a negative index and one past the single cluster count as unanchored; the second must
    // not be used to read the lists.
    for (const auto anchor : {DriftPlan::NoteAnchor{-1, -1}, DriftPlan::NoteAnchor{5, -1}})
    {
        SCOPED_TRACE(anchor.startCluster);
        const auto note = applyDrift(plan, anchor, aNote("n").at(3.5).velocity(100), 3.6, 4.0);
        // The humanized start passes through unchanged. The written end is 3.5 + 0.5 = 4.0, which
        // leaves 4.0 - 3.6 = 0.4 for the length.
        EXPECT_EQ(note.startInPattern, 3.6);
        EXPECT_NEAR(note.durationBeats, 0.4, tolerance) << "a note written inside the Pattern ends at its end";
        EXPECT_EQ(note.velocity, 100);
    }
}
