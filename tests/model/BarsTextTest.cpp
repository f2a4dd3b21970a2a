#include "model/BarsText.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
struct BarsCase
{
    double beats;
    bool withUnit;
    const char* expected;
};

TEST(BeatsAsBarsTextTest, WritesBarsWithoutTrailingZerosAndTheRightUnit)
{
    const BarsCase cases[] =
        {
            {16.0, true, "4 bars"},       {4.0, true, "1 bar"},
            {4.0 + 1e-10, true, "1 bar"}, // one bar within the tolerance
            {4.0 + 1e-6, true, "1 bars"}, // reads 1, but is not one bar
            {6.0, true, "1.5 bars"},      {1.0, false, "0.25"},
            {1.0, true, "0.25 bars"},     {10.0, false, "2.5"},
            {0.4, false, "0.1"},          {1.0 / 3.0, false, "0.08"}, // two decimals at most
            {0.01, false, "0"},                                       // rounds away: no point left
            {0.0, true, "0 bars"},        {-0.01, false, "0"},        // never "-0"
            {256.0, true, "64 bars"},     {400.0, false, "100"},      // zeros before the point stay
            {-8.0, true, "-2 bars"},
        };
    for (const auto& c : cases)
        EXPECT_EQ(Dunvane::beatsAsBarsText(c.beats, c.withUnit), juce::String(c.expected))
            << c.beats << (c.withUnit ? " with unit" : "");
}
} // namespace
