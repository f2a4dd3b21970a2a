#pragma once

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wshadow-field-in-constructor", "-Wnon-virtual-dtor", "-Wshadow", "-Wpedantic",
                                    "-Wextra-semi", "-Wzero-as-null-pointer-constant", "-Wold-style-cast",
                                    "-Wunused-parameter")
#include <pluginterfaces/vst/ivsthostapplication.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <cstring>
#include <functional>

namespace Dunvane::test
{
// A host application object as a VST3 host hands it to the plug-in. It counts
// references, so a test can see that the plug-in gives back what it took, and
// answers getName through getNameImpl (reportsName gives one that reports a
// fixed name). With offersApplication false it answers no interface at all.
class FakeHostApplication : public Steinberg::Vst::IHostApplication
{
public:
    FakeHostApplication() = default;

    explicit FakeHostApplication(const juce::String& name) : getNameImpl(reportsName(name)) {}

    std::function<Steinberg::tresult(Steinberg::Vst::String128)> getNameImpl = [](Steinberg::Vst::String128)
    { return Steinberg::kResultFalse; };
    bool offersApplication = true;
    int references = 1;

    // A getName that writes the name (at most 127 UTF-16 units) and a closing zero.
    static std::function<Steinberg::tresult(Steinberg::Vst::String128)> reportsName(const juce::String& name)
    {
        return [name](Steinberg::Vst::String128 buffer)
        {
            const auto utf16 = name.toUTF16();
            int i = 0;
            for (auto p = utf16; !p.isEmpty() && i < 127; ++p)
                buffer[i++] = static_cast<Steinberg::Vst::TChar>(*p);
            buffer[i] = 0;
            return Steinberg::kResultOk;
        };
    }

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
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

    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override
    {
        return getNameImpl(name);
    }

    Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID, Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNotImplemented;
    }
};
} // namespace Dunvane::test
