#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace tavrel
{
// Learns the name of the VST3 host application. The processor forwards the
// host's application interface here when the VST3 wrapper hands it over; the
// telemetry worker reads the name later from its own thread.
class TelemetryHostContext : public juce::VST3ClientExtensions
{
public:
    TelemetryHostContext() = default;

    // Asks the host for its IHostApplication interface and stores the cleaned
    // name it reports, or an empty name when it reports none (host may be null).
    void setIHostApplication(Steinberg::FUnknown* host) override;

    // The stored name; empty until the host has reported a usable one.
    juce::String getHostName() const;

private:
    juce::CriticalSection lock;
    juce::String hostName;

    JUCE_DECLARE_NON_COPYABLE(TelemetryHostContext)
};

// What the telemetry client needs to know about the product it reports for;
// each product fills it with its own names, addresses and versions.
struct TelemetryConfig
{
    juce::String productId;
    juce::String productName;
    juce::String version;
    juce::String heartbeatUrl;   // empty: no telemetry endpoint in this build
    juce::String settingsFolder; // relative to the application-data folder
    juce::String wrapperType;
    juce::String defaultDawName;
    std::function<juce::String()> hostName; // called on the telemetry worker thread
    juce::String consentVersion;
    juce::String welcomeVersion;
    bool internalBuild = false;
    juce::int32 initialDelayMs = 0;
    juce::int32 requestTimeoutMs = 0;
};

// What the update checker needs to know about the product it checks for.
struct UpdateCheckerConfig
{
    juce::String productId;
    juce::String productName;
    juce::String version;
    juce::String updateUrl; // empty: no update endpoint in this build
    juce::String settingsFolder;
};

// Strips a host-reported application name down to a short, harmless label.
// A name holding a path separator or a line or tab break is refused as a whole
// rather than cleaned, since it is more likely a path or garbage than a name.
juce::String sanitiseHostName(const juce::String& rawName);

// The plug-in format word reported with telemetry ("vst3", "standalone", ...).
juce::String wrapperTypeName(juce::AudioProcessor::WrapperType wrapperType);

// "https://" + host + path, or empty when the build names no web-service host.
juce::String webServiceUrl(const juce::String& serviceHost, const juce::String& path);

// The telemetry host-name callback of a product in the given format: the
// name the context learned from a VST3 host, "Standalone" for the standalone
// application, JUCE's description of the host otherwise. The callback keeps a
// reference to the context, which must therefore outlive whoever calls it.
std::function<juce::String()> hostNameReader(juce::AudioProcessor::WrapperType wrapperType,
                                             TelemetryHostContext& context);
} // namespace tavrel
