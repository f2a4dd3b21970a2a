#include "kit/Utf8Text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace
{
struct Case
{
    const char* name;
    std::string bytes;
    bool valid;
};

const std::vector<Case> cases{
    {"empty", "", true},
    {"ASCII", "Verse 1", true},
    {"two bytes", "caf\xc3\xa9", true},
    {"three bytes", "\xe2\x82\xac", true},
    {"four bytes", "\xf0\x9f\x98\x80", true},
    {"last code point", "\xf4\x8f\xbf\xbf", true},
    {"last before surrogates", "\xed\x9f\xbf", true},
    {"first after surrogates", "\xee\x80\x80", true},
    {"encoded high surrogate", "\xed\xa0\x80", false},
    {"encoded low surrogate", "\xed\xbf\xbf", false},
    {"encoded surrogate pair", "\xed\xa0\xbd\xed\xb8\x80", false},
    {"overlong slash", "\xc0\xaf", false},
    {"overlong three bytes", "\xe0\x80\xaf", false},
    {"overlong four bytes", "\xf0\x80\x80\xaf", false},
    {"beyond U+10FFFF", "\xf4\x90\x80\x80", false},
    {"five-byte lead", "\xf8\x88\x80\x80\x80", false},
    {"lone continuation", "\x80", false},
    {"lead then letters", "\xf0SOMELETTERS", false},
    {"cut off at the end", "ab\xe2\x82", false},
    {"zero byte", std::string("a\0b", 3), false},
    {"byte FF", "\xff", false},
};
} // namespace

TEST(Utf8Text, OnlyWellFormedUtf8BecomesText)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tavrel::isValidUtf8(c.bytes.data(), c.bytes.size()), c.valid);

        const auto text = tavrel::textFromUtf8(c.bytes.data(), c.bytes.size());
        ASSERT_EQ(text.has_value(), c.valid);

        if (text.has_value())
        {
            EXPECT_EQ(std::string(text->toRawUTF8()), c.bytes) << "valid bytes come back unchanged";
        }
    }

    EXPECT_EQ(tavrel::textFromUtf8("Intro"), juce::String("Intro"));
    EXPECT_FALSE(tavrel::textFromUtf8("\xed\xa0\x80").has_value());
}

TEST(Utf8Text, MarkedBytesAreReadInTheirEncoding)
{
    const auto grin = juce::String::charToString(0x1f600);
    const auto accent = juce::String::charToString(0xe9);

    struct MarkedCase
    {
        const char* name;
        std::string bytes;
        std::optional<juce::String> text;
    };

    const std::vector<MarkedCase> marked{
        {"UTF-8 with a mark", "\xef\xbb\xbfIntro", juce::String("Intro")},
        {"UTF-8 without a mark", "caf\xc3\xa9", "caf" + accent},
        {"UTF-16 little-endian",
         std::string("\xff\xfe"
                     "A\0\xe9\0\x3d\xd8\x00\xde",
                     10),
         "A" + accent + grin},
        {"UTF-16 big-endian", std::string("\xfe\xff\0A\0\xe9\xd8\x3d\xde\x00", 10), "A" + accent + grin},
        {"UTF-16 unpaired high surrogate",
         std::string("\xff\xfe\x3d\xd8"
                     "A\0",
                     6),
         std::nullopt},
        {"UTF-16 lone low surrogate", std::string("\xff\xfe\x00\xde", 4), std::nullopt},
        {"UTF-16 high surrogate at the end",
         std::string("\xff\xfe"
                     "A\0\x3d\xd8",
                     6),
         std::nullopt},
        {"UTF-16 cut inside a unit",
         std::string("\xff\xfe"
                     "A\0B",
                     5),
         std::nullopt},
        {"UTF-16 zero character",
         std::string("\xff\xfe"
                     "A\0\0\0",
                     6),
         std::nullopt},
        {"UTF-8 mark then a surrogate", "\xef\xbb\xbf\xed\xa0\x80", std::nullopt},
    };

    for (const auto& c : marked)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tavrel::textFromMarkedBytes(c.bytes.data(), c.bytes.size()), c.text);
    }
}

// Names that are not text are shown by the bytes their code points would
// have; those bytes never pass as UTF-8.
TEST(Utf8Text, CodePointsAppendAsTheirBytesSurrogatesIncluded)
{
    std::string bytes;

    for (const std::uint32_t c : {0x41u, 0xe9u, 0x20acu, 0x1f600u, 0xd800u})
        tavrel::appendUtf8(bytes, c);

    EXPECT_EQ(bytes, "A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xed\xa0\x80");
    EXPECT_TRUE(tavrel::isValidUtf8(bytes.data(), bytes.size() - 3));
    EXPECT_FALSE(tavrel::isValidUtf8(bytes.data(), bytes.size()));
}
