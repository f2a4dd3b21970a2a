/*
 * Checks how the host's name is learned, cleaned and handed on, plus two small mappings. A fake
 * host application writes a UTF-16 name into the VST3 buffer, TelemetryHostContext reads and
 * cleans it when the interface is set, and hostNameReader picks the name to report for a wrapper
 * format, falling back to JUCE's own host description. The last tests cover the word for each
 * wrapper type and the building of service URLs.
 */
#include "kit/HostContext.h"

#include "support/FakeHostApplication.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
using Steinberg::tresult;
using Steinberg::Vst::String128;

using Dunvane::test::FakeHostApplication;

// Asked of JUCE at run time, so the expectation holds whatever program runs the tests.
juce::String fallbackHostDescription()
{
    return juce::PluginHostType().getHostDescription();
}

TEST(HostNameCleaning, KeepsPlainNamesAndStripsTheRest)
{
    struct Case
    {
        const char* label;
        juce::String raw;
        juce::String expected;
    };

    // Slashes, backslashes and control characters refuse the whole name, while other unwanted
    // characters are just removed. The "unknown" check comes after leading punctuation is
    // stripped, as "  -Unknown  " shows. The UTF-8 literal is split because the c of "code" is a
    // hex digit and would join the escape before it. In the last case 100 characters are cut to
    // 64, six full runs of ten and "abcd".
    const std::vector<Case> cases{
        {"leading blanks and dots", "  ..HostApp", "HostApp"},
        {"version in brackets", "Host Studio (5.2)", "Host Studio (5.2)"},
        {"non-ASCII letters dropped",
         juce::CharPointer_UTF8("Host 12 \xc3\x9c"
                                "n\xc3\xaf"
                                "code"),
         "Host 12 ncode"},
        {"slash refuses the whole name", "Host/App", ""},
        {"backslash refuses the whole name", "C:\\Hosts\\App.exe", ""},
        {"carriage return", "Host\rApp", ""},
        {"line feed", "Host\nApp", ""},
        {"tab", "Host\tApp", ""},
        {"unknown in any case", "uNkNoWn", ""},
        {"unknown after cleaning", "  -Unknown  ", ""},
        {"punctuation after a blank stays", "(+-) _Host", "_Host"},
        {"trailing punctuation kept", "Host+-", "Host+-"},
        {"other symbols dropped", "Host!@#$%App", "HostApp"},
        {"only punctuation", "._()+-", ""},
        {"empty", "", ""},
        {"100 characters keep the first 64", juce::String::repeatedString("abcdefghij", 10),
         juce::String::repeatedString("abcdefghij", 7).substring(0, 64)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(tavrel::sanitiseHostName(c.raw), c.expected);
    }
}

TEST(TelemetryHostContext, LearnsTheNameTheHostReports)
{
    FakeHostApplication host;
    host.getNameImpl = FakeHostApplication::reportsName("  ..HostApp 5");

    tavrel::TelemetryHostContext context;
    context.setIHostApplication(&host);

    EXPECT_EQ(context.getHostName(), "HostApp 5");
    EXPECT_EQ(host.references, 1) << "the interface asked for is released again";

    auto vst3 = tavrel::hostNameReader(juce::AudioProcessor::wrapperType_VST3, context);
    ASSERT_TRUE(vst3);
    EXPECT_EQ(vst3(), "HostApp 5");

    auto standalone = tavrel::hostNameReader(juce::AudioProcessor::wrapperType_Standalone, context);
    // The context still holds "HostApp 5" here, yet the standalone format ignores it.
    EXPECT_EQ(standalone(), "Standalone");

    // Other formats never learn the name through this interface.
    auto au = tavrel::hostNameReader(juce::AudioProcessor::wrapperType_AudioUnit, context);
    EXPECT_EQ(au(), fallbackHostDescription());
}

TEST(TelemetryHostContext, HostsWithoutAUsableNameLeaveItEmpty)
{
    struct Case
    {
        const char* label;
        bool offersApplication;
        std::function<tresult(String128)> getName;
    };

    // Each case fails at a different step. The first has a usable name behind an interface it
    // doesn't offer; the second fills the buffer and then reports failure, so the result code must
    // decide, not the buffer; the third succeeds, but its slashes make the cleaning refuse the
    // name.
    const std::vector<Case> cases{
        {"no application interface", false, FakeHostApplication::reportsName("HostApp")},
        {"getName fails", true,
         [](String128 buffer)
         {
             FakeHostApplication::reportsName("HostApp")(buffer);
             return Steinberg::kResultFalse;
         }},
        {"name refused by cleaning", true, FakeHostApplication::reportsName("/usr/bin/host")},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);

        FakeHostApplication named;
        named.getNameImpl = FakeHostApplication::reportsName("Earlier Host");
        FakeHostApplication host;
        host.offersApplication = c.offersApplication;
        host.getNameImpl = c.getName;

        tavrel::TelemetryHostContext context;
        context.setIHostApplication(&named);
        // Without a name in place first, the empty result below would not show that the old one
        // was replaced.
        ASSERT_EQ(context.getHostName(), "Earlier Host");

        // A later call replaces the name, even with nothing.
        context.setIHostApplication(&host);
        EXPECT_EQ(context.getHostName(), "");
        EXPECT_EQ(host.references, 1);

        auto hostName = tavrel::hostNameReader(juce::AudioProcessor::wrapperType_VST3, context);
        // An empty name makes even the VST3 reader fall back to JUCE's description.
        EXPECT_EQ(hostName(), fallbackHostDescription());
    }

    tavrel::TelemetryHostContext context;
    // A null interface is accepted and leaves the name empty.
    context.setIHostApplication(nullptr);
    EXPECT_EQ(context.getHostName(), "");
}

TEST(TelemetryHostContext, UnterminatedNameBufferIsCutAtItsLastCharacter)
{
    // 127 letters and a slash in the last slot, with no terminator: the slash
    // must be overwritten, not read, so the name survives (cut to 64).
    FakeHostApplication host;
    // String128 holds 128 units, so index 127 is the last slot. Had the slash been read, cleaning
    // would have refused the whole name and left it empty.
    host.getNameImpl = [](String128 buffer)
    {
        for (int i = 0; i < 127; ++i)
            buffer[i] = u'a';
        buffer[127] = u'/';
        return Steinberg::kResultOk;
    };

    tavrel::TelemetryHostContext context;
    context.setIHostApplication(&host);

    EXPECT_EQ(context.getHostName(), juce::String::repeatedString("a", 64));
}

TEST(TelemetryHostContext, MalformedUtf16IsDroppedNotDecoded)
{
    // An unpaired high surrogate must not swallow the character after it.
    FakeHostApplication host;
    host.getNameImpl = [](String128 buffer)
    {
        // 0xd800 opens a pair that 'o' can't complete; a decoder that took the two together would
        // lose the letter and give "Hst". 0xdc00 is the reverse case, a low surrogate with no high
        // one before it. Both go, and the four letters stay.
        const char16_t units[] = {u'H', 0xd800, u'o', u's', u't', 0xdc00, 0};
        // Copies the terminator too, so whatever the rest of the buffer holds is not part of the
        // name.
        std::memcpy(buffer, units, sizeof(units));
        return Steinberg::kResultOk;
    };

    tavrel::TelemetryHostContext context;
    context.setIHostApplication(&host);

    EXPECT_EQ(context.getHostName(), "Host");
}

TEST(KitConfigurations, WrapperTypesMapToFormatWords)
{
    struct Case
    {
        juce::AudioProcessor::WrapperType type;
        const char* expected;
    };

    // The undefined type has a word of its own, "unknown", rather than an empty string.
    const std::vector<Case> cases{
        {juce::AudioProcessor::wrapperType_VST, "vst"},
        {juce::AudioProcessor::wrapperType_VST3, "vst3"},
        {juce::AudioProcessor::wrapperType_AudioUnit, "au"},
        {juce::AudioProcessor::wrapperType_AudioUnitv3, "auv3"},
        {juce::AudioProcessor::wrapperType_AAX, "aax"},
        {juce::AudioProcessor::wrapperType_Standalone, "standalone"},
        {juce::AudioProcessor::wrapperType_Unity, "unity"},
        {juce::AudioProcessor::wrapperType_LV2, "lv2"},
        {juce::AudioProcessor::wrapperType_Undefined, "unknown"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(tavrel::wrapperTypeName(c.type), c.expected);
    }
}

TEST(KitConfigurations, WebServiceUrlsNeedAHost)
{
    EXPECT_EQ(tavrel::webServiceUrl("service.example.org", "/api/x.json"), "https://service.example.org/api/x.json");
    EXPECT_EQ(tavrel::webServiceUrl("", "/api/x.json"), "");
}
} // namespace
