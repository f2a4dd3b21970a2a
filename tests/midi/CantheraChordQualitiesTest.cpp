/*
 * Checks the chord quality table: its size, the tones behind a sample of names, exact matching of
 * names, and that threads calling for it at the same time get one shared object.
 */
#include "midi/CantheraChordQualities.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace Dunvane::CantheraImport
{
namespace
{
// An unknown name gives an empty list, which matches none of the expected tones below, so a
// missing entry fails its case.
std::vector<int> tonesOf(const std::string& quality)
{
    const auto& table = cantheraChordQualities();
    const auto found = table.find(quality);
    return found == table.end() ? std::vector<int>{} : found->second;
}

TEST(CantheraChordQualitiesTest, KnowsEveryNameCantheraWrites)
{
    EXPECT_EQ(cantheraChordQualities().size(), 137u);
}

TEST(CantheraChordQualitiesTest, NamesGiveTheirTonesInCantherasOrder)
{
    // Tones are semitones above the root, and their order counts: "#11" keeps its 6 after the 10,
    // and the 14 in "6/9" is a ninth, 12 + 2.
    const struct
    {
        const char* quality;
        std::vector<int> tones;
    } cases[] = {
        {"M7", {0, 4, 7, 11}},
        {"m7", {0, 3, 7, 10}},
        {"maj", {0, 4, 7}},
        {"Major", {0, 4, 7}},
        {"M", {0, 4, 7}},
        {"min", {0, 3, 7}},
        {"+", {0, 4, 8}},
        {"6/9", {0, 4, 7, 9, 14}},
        {"#11", {0, 4, 7, 10, 6}},
        {"(#11)", {0, 4, 7, 10, 6}},
        {"7alt", {0, 4, 10, 13, 8}},
        {"m5", {0, 7}},
        {"1", {0}},
        {"maj13(#11)", {0, 4, 7, 11, 14, 6, 21}},
        {"M9(#5)", {0, 4, 8, 11, 14}},
        {"9#11", {0, 4, 7, 10, 14, 6}},
    };

    for (const auto& entry : cases)
        EXPECT_EQ(tonesOf(entry.quality), entry.tones) << entry.quality;
}

TEST(CantheraChordQualitiesTest, LookupIsExactAndCaseSensitive)
{
    for (const char* missing : {"MAJ7", "Maj7", " maj7", "maj7 ", "", "m7b9"})
        EXPECT_EQ(cantheraChordQualities().count(missing), 0u) << '"' << missing << '"';
}

TEST(CantheraChordQualitiesTest, ConcurrentFirstCallsShareOneTable)
{
    // Run on its own (a fresh process) under ThreadSanitizer to check the
    // first build; elsewhere it still checks every thread sees one table.
    std::vector<const ChordQualityTable*> seen(8, nullptr);
    // Each thread writes only its own slot of the presized vector, so no lock is needed, and the
    // joins come before the slots are read.
    std::vector<std::thread> threads;

    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &cantheraChordQualities(); });

    for (auto& thread : threads)
        thread.join();

    for (const auto* table : seen)
    {
        // Compares addresses, so equal copies would not pass.
        EXPECT_EQ(table, seen.front());
        EXPECT_EQ(table->size(), 137u);
    }
}
} // namespace
} // namespace Dunvane::CantheraImport
