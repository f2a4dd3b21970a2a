#include "kit/HostContext.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wshadow-field-in-constructor", "-Wnon-virtual-dtor", "-Wshadow", "-Wpedantic",
                                    "-Wextra-semi", "-Wzero-as-null-pointer-constant", "-Wold-style-cast",
                                    "-Wunused-parameter")
#include <pluginterfaces/vst/ivsthostapplication.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace
{
using Steinberg::tresult;
using Steinberg::Vst::String128;

// A host application object as a VST3 host hands it to the plug-in. It counts
// references so a test can see that the context gives back what it took.
class FakeHost : public Steinberg::Vst::IHostApplication
{
public:
    std::function<tresult(String128)> getNameImpl = [](String128) { return Steinberg::kResultFalse; };
    bool offersApplication = true;
    int references = 1;

    tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        const bool known = std::memcmp(iid, Steinberg::Vst::IHostApplication_iid, sizeof(Steinberg::TUID)) == 0
                           || std::memcmp(iid, Steinberg::FUnknown_iid, sizeof(Steinberg::TUID)) == 0;

        if (offersApplication && known)
        {
            addRef();
            *obj = static_cast<Steinberg::Vst::IHostApplication*>(this);
            return Steinberg::kResultOk;
        }

        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override
    {
        return static_cast<Steinberg::uint32>(++references);
    }

    Steinberg::uint32 PLUGIN_API release() override
    {
        return static_cast<Steinberg::uint32>(--references);
    }

    tresult PLUGIN_API getName(String128 name) override
    {
        return getNameImpl(name);
    }

    tresult PLUGIN_API createInstance(Steinberg::TUID, Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNotImplemented;
    }
};

std::function<tresult(String128)> reportsName(const juce::String& name)
{
    return [name](String128 buffer)
    {
        const auto utf16 = name.toUTF16();
        int i = 0;
        for (auto p = utf16; !p.isEmpty() && i < 127; ++p)
            buffer[i++] = static_cast<Steinberg::Vst::TChar>(*p);
        buffer[i] = 0;
        return Steinberg::kResultOk;
    };
}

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
    FakeHost host;
    host.getNameImpl = reportsName("  ..HostApp 5");

    tavrel::TelemetryHostContext context;
    context.setIHostApplication(&host);

    EXPECT_EQ(context.getHostName(), "HostApp 5");
    EXPECT_EQ(host.references, 1) << "the interface asked for is released again";

    auto vst3 = tavrel::hostNameReader(juce::AudioProcessor::wrapperType_VST3, context);
    ASSERT_TRUE(vst3);
    EXPECT_EQ(vst3(), "HostApp 5");

    auto standalone = tavrel::hostNameReader(juce::AudioProcessor::wrapperType_Standalone, context);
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

    const std::vector<Case> cases{
        {"no application interface", false, reportsName("HostApp")},
        {"getName fails", true,
         [](String128 buffer)
         {
             reportsName("HostApp")(buffer);
             return Steinberg::kResultFalse;
         }},
        {"name refused by cleaning", true, reportsName("/usr/bin/host")},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);

        FakeHost named;
        named.getNameImpl = reportsName("Earlier Host");
        FakeHost host;
        host.offersApplication = c.offersApplication;
        host.getNameImpl = c.getName;

        tavrel::TelemetryHostContext context;
        context.setIHostApplication(&named);
        ASSERT_EQ(context.getHostName(), "Earlier Host");

        // A later call replaces the name, even with nothing.
        context.setIHostApplication(&host);
        EXPECT_EQ(context.getHostName(), "");
        EXPECT_EQ(host.references, 1);

        auto hostName = tavrel::hostNameReader(juce::AudioProcessor::wrapperType_VST3, context);
        EXPECT_EQ(hostName(), fallbackHostDescription());
    }

    tavrel::TelemetryHostContext context;
    context.setIHostApplication(nullptr);
    EXPECT_EQ(context.getHostName(), "");
}

TEST(TelemetryHostContext, UnterminatedNameBufferIsCutAtItsLastCharacter)
{
    // 127 letters and a slash in the last slot, with no terminator: the slash
    // must be overwritten, not read, so the name survives (cut to 64).
    FakeHost host;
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
    FakeHost host;
    host.getNameImpl = [](String128 buffer)
    {
        const char16_t units[] = {u'H', 0xd800, u'o', u's', u't', 0xdc00, 0};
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
