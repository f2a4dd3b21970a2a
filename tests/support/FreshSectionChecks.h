#pragma once

#include "model/SongRecords.h"

#include <gtest/gtest.h>

namespace Dunvane::test
{
// Checks that the Section is a fresh one of this name: one empty 16-beat
// "Pattern 1" on the 1/16 grid with neutral modifiers, no progression and no
// scale of its own.
inline void expectFreshSection(const Section& section, const juce::String& name)
{
    EXPECT_EQ(section.name, name);
    EXPECT_EQ(section.repeatCount, 1);
    EXPECT_FALSE(section.hasProgression);
    EXPECT_FALSE(section.progressionSound);
    EXPECT_FALSE(section.scale.has_value());
    ASSERT_EQ(section.sequence.size(), 1u);

    const auto& pattern = section.sequence.front();
    EXPECT_EQ(pattern.name, "Pattern 1");
    EXPECT_EQ(pattern.category, "Custom");
    EXPECT_EQ(pattern.lengthBeats, 16.0);
    EXPECT_EQ(pattern.quantization, Quantization::sixteenth);
    EXPECT_TRUE(pattern.notes.empty());
    EXPECT_TRUE(pattern.progression.empty());
    EXPECT_TRUE(pattern.pedal.empty());
    EXPECT_EQ(pattern.modifiers.registerOffset, 0);
    EXPECT_EQ(pattern.modifiers.spread, 0.0);
    EXPECT_EQ(pattern.modifiers.humanize, 0.0);
    EXPECT_EQ(pattern.modifiers.drift, 0.0);
    EXPECT_EQ(pattern.modifiers.variationSeed, 1u);
    EXPECT_EQ(pattern.repeatCount, 1);
}
} // namespace Dunvane::test
