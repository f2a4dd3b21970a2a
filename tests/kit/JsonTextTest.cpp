#include "kit/JsonText.h"

#include <gtest/gtest.h>

#include <limits>

TEST(JsonNumberText, MatchesWhatTheJuceWriterPrints)
{
    for (const double value : {0.0, 1.0, -2.5, 0.1, 1.0 / 3.0, 1.0e-7, 123456789.25, 4.0})
    {
        SCOPED_TRACE(value);
        juce::Array<juce::var> array;
        array.add(value);
        const auto written = juce::JSON::toString(juce::var(array), true);
        EXPECT_EQ("[" + tavrel::json::numberText(value) + "]", written);
    }
}

TEST(JsonNumberText, NonFiniteValuesWriteAsNull)
{
    EXPECT_EQ(tavrel::json::numberText(std::numeric_limits<double>::quiet_NaN()), "null");
    EXPECT_EQ(tavrel::json::numberText(std::numeric_limits<double>::infinity()), "null");
    EXPECT_EQ(tavrel::json::numberText(-std::numeric_limits<double>::infinity()), "null");
}
