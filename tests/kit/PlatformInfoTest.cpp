/*
 * Checks three platform helpers: one that takes the major number from an OS name, one that cleans
 * a host's version text, and one that describes the running machine. The first two run over tables
 * of input and expected output. The third compares live values with what JUCE reports, so it is
 * built on Linux alone.
 */
#include "kit/PlatformInfo.h"

#include <gtest/gtest.h>

#include <vector>

namespace Dunvane
{
namespace
{
// After the "Windows ", "Mac OSX " or "iOS " prefix, the digits must end the text or be followed
// by a dot: "Windows 8.1" gives 8, but "Windows 11 Pro" gives Unknown. A leading zero and a
// five-digit number are refused too, and the prefix is case-sensitive.
TEST(PlatformInfo, OsMajorVersionTakesOnlyAPlainMajorNumber)
{
    struct Case
    {
        const char* osName;
        const char* major;
    };

    const std::vector<Case> cases{
        {"Windows 11", "11"},
        {"Windows 10", "10"},
        {"Windows 8.1", "8"},
        {"Windows 2000", "2000"},
        {"Windows Vista", "Unknown"},
        {"Windows XP", "Unknown"},
        {"Windows 0", "Unknown"},
        {"Windows 07", "Unknown"},
        {"Windows 12345", "Unknown"},
        {"Windows .1", "Unknown"},
        {"Windows 11 Pro", "Unknown"},
        {"windows 11", "Unknown"},
        {"Windows", "Unknown"},
        {"Mac OSX 14.2", "14"},
        {"iOS 17.1", "17"},
        {"Linux", "Unknown"},
        {"", "Unknown"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.osName);
        EXPECT_EQ(tavrel::osMajorVersion(c.osName), juce::String(c.major));
    }
}

TEST(PlatformInfo, CleanHostVersionKeepsAShortHarmlessText)
{
    struct Case
    {
        const char* name;
        juce::String raw;
        juce::String cleaned;
    };

    // The cut to 32 comes before the last trim: 31 ones plus " x" is 33 characters, the cut leaves
    // a blank at the end, and trimming gives 31.
    const std::vector<Case> cases{
        {"plain", "12.0.1.4", "12.0.1.4"},
        {"outer blanks", "  12.0 (build 5)  ", "12.0 (build 5)"},
        {"leading punctuation", "._()+-1.2", "1.2"},
        {"punctuation then blank", ". 1.0", "1.0"},
        {"control characters dropped", "1.2\n\t3\x7f", "1.23"},
        {"markup dropped", "v1.0 <b>\"beta\"</b>; rm", "v1.0 bbetab rm"},
        {"non-ASCII dropped",
         juce::String::fromUTF8("\xc3\xa9"
                                "1.0\xe2\x80\x8b"),
         "1.0"},
        {"cut to 32", juce::String::repeatedString("9", 40), juce::String::repeatedString("9", 32)},
        {"cut then trimmed", juce::String::repeatedString("1", 31) + " x", juce::String::repeatedString("1", 31)},
        {"only punctuation", "().-", ""},
        {"empty", "", ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tavrel::cleanHostVersion(c.raw), c.cleaned);
    }
}

#if JUCE_LINUX
TEST(PlatformInfo, LinuxReportsItsMachineWithoutAHostVersion)
{
    const auto info = tavrel::currentPlatformInfo();

    EXPECT_EQ(info.platform, "linux");
    EXPECT_EQ(info.osName, juce::SystemStats::getOperatingSystemName());
    EXPECT_TRUE(info.hostVersion.isEmpty());
    EXPECT_TRUE(info.arch.isNotEmpty());
    // These common machine names must not come through unchanged.
    EXPECT_NE(info.arch, "x86_64");
    EXPECT_NE(info.arch, "aarch64");
}
#endif
} // namespace
} // namespace Dunvane
