/*
 * Finds out which host the plug-in runs in and supplies the small strings that telemetry reports.
 * A VST3 host's name passes from readHostName through sanitiseHostName into the context's
 * hostName, which the lock guards because it is read from another thread. The callback from
 * hostNameReader fetches it on demand and falls back on JUCE's own host detection. The format word
 * and the service address are plain conversions without state.
 */
#include "kit/HostContext.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wshadow-field-in-constructor", "-Wnon-virtual-dtor", "-Wshadow", "-Wpedantic",
                                    "-Wextra-semi", "-Wzero-as-null-pointer-constant", "-Wold-style-cast",
                                    "-Wunused-parameter")
#include <pluginterfaces/vst/ivsthostapplication.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace tavrel
{
namespace
{
// Must equal the length of Steinberg's String128, since readHostName writes to the last unit by
// this index.
constexpr int hostNameBufferLength = 128;
constexpr int maxHostNameLength = 64;

// Only ASCII survives cleaning, so the host's UTF-16 buffer is read unit by
// unit: every non-ASCII unit (surrogate halves included) becomes a character
// that cleaning drops, and a malformed buffer cannot derail the decoding.
juce::String nameFromUtf16(const Steinberg::Vst::TChar* units)
{
    juce::String name;

    for (int i = 0; i < hostNameBufferLength && units[i] != 0; ++i)
    {
        const auto unit = static_cast<juce::juce_wchar>(units[i]);
        // U+FFFD is not among the characters sanitiseHostName keeps, so "Café" ends up as "Caf".
        name += unit < 0x80 ? unit : static_cast<juce::juce_wchar>(0xfffd);
    }

    return name;
}

juce::String readHostName(Steinberg::FUnknown* host)
{
    if (host == nullptr)
        return {};

    Steinberg::Vst::IHostApplication* application = nullptr;

    // A successful query hands over a reference that has to be released; the early return holds
    // none.
    if (host->queryInterface(Steinberg::Vst::IHostApplication_iid, reinterpret_cast<void**>(&application))
            != Steinberg::kResultOk
        || application == nullptr)
    {
        return {};
    }

    Steinberg::Vst::String128 buffer{};
    juce::String name;

    if (application->getName(buffer) == Steinberg::kResultOk)
    {
        // Hosts are not trusted to terminate the buffer.
        buffer[hostNameBufferLength - 1] = 0;
        name = nameFromUtf16(buffer);
    }

    // Reached whether or not getName succeeded, so the reference is given back either way.
    application->release();
    return name;
}
} // namespace

// The host is queried before the lock is taken, so a slow host cannot hold up getHostName. A null
// host, or one without a usable name, replaces any earlier name with an empty one.
void TelemetryHostContext::setIHostApplication(Steinberg::FUnknown* host)
{
    const auto cleaned = sanitiseHostName(readHostName(host));

    const juce::ScopedLock scopedLock(lock);
    hostName = cleaned;
}

juce::String TelemetryHostContext::getHostName() const
{
    // The returned copy is made while the lock is still held.
    const juce::ScopedLock scopedLock(lock);
    return hostName;
}

juce::String sanitiseHostName(const juce::String& rawName)
{
    // Has to look at the raw text, because the filter below would drop these characters and let a
    // path pass as a name.
    if (rawName.containsAnyOf("/\\\r\n\t"))
        return {};

    const auto kept = rawName.retainCharacters("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 ._()+-");
    const auto trimmed = kept.trim();

    // Names such as "..Host" or "-- Host" lose their leading punctuation.
    const juce::String punctuation{"._()+-"};
    auto start = trimmed.getCharPointer();
    while (!start.isEmpty() && punctuation.containsChar(*start))
        ++start;

    // The second trim removes the space that skipped punctuation leaves: "-- Host" becomes "
    // Host", then "Host".
    const auto name = juce::String(start).trim().substring(0, maxHostNameLength);

    // Compared after cleaning, so "..unknown" is caught too. The empty result lets hostNameReader
    // fall back on JUCE's description.
    if (name.equalsIgnoreCase("Unknown"))
        return {};

    return name;
}

juce::String wrapperTypeName(juce::AudioProcessor::WrapperType wrapperType)
{
    switch (wrapperType)
    {
    case juce::AudioProcessor::wrapperType_VST: return "vst";
    case juce::AudioProcessor::wrapperType_VST3: return "vst3";
    case juce::AudioProcessor::wrapperType_AudioUnit: return "au";
    case juce::AudioProcessor::wrapperType_AudioUnitv3: return "auv3";
    case juce::AudioProcessor::wrapperType_AAX: return "aax";
    case juce::AudioProcessor::wrapperType_Standalone: return "standalone";
    case juce::AudioProcessor::wrapperType_Unity: return "unity";
    case juce::AudioProcessor::wrapperType_LV2: return "lv2";
    case juce::AudioProcessor::wrapperType_Undefined:
    default: return "unknown";
    }
}

juce::String webServiceUrl(const juce::String& serviceHost, const juce::String& path)
{
    if (serviceHost.isEmpty())
        return {};

    // Nothing is put between the two parts, so path must bring its own leading slash.
    return "https://" + serviceHost + path;
}

std::function<juce::String()> hostNameReader(juce::AudioProcessor::WrapperType wrapperType,
                                             TelemetryHostContext& context)
{
    // The context is read at each call rather than now, so a name the host reports after the
    // callback was made is still found.
    return [&context, wrapperType]() -> juce::String
    {
        if (wrapperType == juce::AudioProcessor::wrapperType_Standalone)
            return "Standalone";

        if (wrapperType == juce::AudioProcessor::wrapperType_VST3)
        {
            auto name = context.getHostName();
            if (name.isNotEmpty())
                return name;
        }

        return juce::PluginHostType().getHostDescription();
    };
}
} // namespace tavrel
