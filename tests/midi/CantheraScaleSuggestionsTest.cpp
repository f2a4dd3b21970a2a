/*
 * Checks which scales are suggested for chosen sections of a Canthera snapshot: fuller seven-note
 * scales around a current one, or pentatonic ones. Each test builds its snapshot from short chord
 * text, then hands over section indexes, scales to leave out and an upper limit. The order of the
 * result matters, so the tests compare the front as well as the size.
 */
#include "midi/CantheraScaleSuggestions.h"

#include "CantheraFixtures.h"
#include "model/Scales.h"

#include <gtest/gtest.h>

namespace
{
using namespace Dunvane;
using namespace Dunvane::CantheraImport;
using namespace Dunvane::CantheraImport::test;

const ScaleSpec cPentMajor{0, "Pent. Major"};

Snapshot popSong()
{
    // The second section is there to be refused: one chord of 65 bars, 260 beats at four to the
    // bar.
    return snapshotOf({sectionJson("Verse", "C:1 G:1 Am:1 F:1"), sectionJson("Huge", "C:65")});
}

TEST(CantheraScaleSuggestions, FullerScalesKeepTheRootAndEveryCurrentTone)
{
    const auto snapshot = popSong();
    const auto suggestions = fullerScaleSuggestions(snapshot, {0}, cPentMajor, {}, 2);

    ASSERT_FALSE(suggestions.empty());
    EXPECT_LE(suggestions.size(), 2u);
    // C, G, Am and F together use all seven tones of C major, including the F and B that the
    // pentatonic scale lacks.
    EXPECT_TRUE(sameScale(suggestions.front(), ScaleSpec{0, "Major"}));

    for (const auto& spec : fullerScaleSuggestions(snapshot, {0}, cPentMajor, {}, 100))
    {
        SCOPED_TRACE(spec.name);
        EXPECT_EQ(spec.root, 0);
        EXPECT_EQ(scaleIntervals(spec.name).size(), 7u);
        // The AND gives the pentatonic mask back unchanged only if C, D, E, G and A are all in the
        // suggestion. C minor has E flat and could not pass.
        EXPECT_EQ(scalePitchClassMask(spec) & scalePitchClassMask(cPentMajor), scalePitchClassMask(cPentMajor));
        EXPECT_NE(spec.name, "Minor");
    }
}

TEST(CantheraScaleSuggestions, LeaveOutListsAndEmptyAsks)
{
    const auto snapshot = popSong();
    const auto all = fullerScaleSuggestions(snapshot, {0}, cPentMajor, {}, 100);
    ASSERT_GE(all.size(), 2u);

    // A left-out scale is skipped, and so are names it only aliases.
    const auto withoutFirst = fullerScaleSuggestions(snapshot, {0}, cPentMajor, {all.front()}, 100);
    ASSERT_EQ(withoutFirst.size(), all.size() - 1);
    EXPECT_TRUE(sameScale(withoutFirst.front(), all[1]));

    const auto pentatonic = pentatonicSuggestions(snapshot, {0}, {}, 5);
    ASSERT_FALSE(pentatonic.empty());

    for (const auto& spec : pentatonic)
        EXPECT_TRUE(spec.name == "Pent. Minor" || spec.name == "Pent. Major") << spec.name;

    // The front suggestion is left out under its other name, so a match by name alone would still
    // offer it first.
    const auto aliased = pentatonicSuggestions(
        snapshot, {0}, {ScaleSpec{pentatonic.front().root, pentatonic.front().name == "Pent. Minor" ? "Pentatonic Minor" : "Pentatonic Major"}}, 5);
    ASSERT_FALSE(aliased.empty());
    EXPECT_FALSE(sameScale(aliased.front(), pentatonic.front()));

    EXPECT_TRUE(fullerScaleSuggestions(snapshot, {0}, cPentMajor, {}, 0).empty());
    EXPECT_TRUE(pentatonicSuggestions(snapshot, {0}, {}, 0).empty());
    EXPECT_TRUE(fullerScaleSuggestions(snapshot, {}, cPentMajor, {}, 2).empty());
    EXPECT_TRUE(fullerScaleSuggestions(snapshot, {1, 7, -1}, cPentMajor, {}, 2).empty()); // too long or not there
    EXPECT_TRUE(fullerScaleSuggestions(snapshot, {0}, ScaleSpec{0, "Whole Tones"}, {}, 2).empty());
    EXPECT_TRUE(fullerScaleSuggestions(snapshot, {0}, ScaleSpec{0, "Major"}, {}, 2).size() <= 2u);
}
} // namespace
