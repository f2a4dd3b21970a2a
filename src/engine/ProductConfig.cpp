/*
 * Fills the kit's two configuration structs, one for telemetry and one for update checks, from a
 * single set of constants. Both functions share the product id, version and settings folder, and
 * each builds its address from the caller's service host and a fixed path. They only fill and
 * return values, so any timing or sending is up to the clients that receive them.
 */
#include "engine/ProductConfig.h"
#include "engine/ProductInfo.h"

namespace Dunvane
{
namespace
{
constexpr const char* productId = "dunvane";
constexpr const char* productVersion = BuildInfo::version;
constexpr const char* settingsFolder = "TAVREL/Dunvane";
constexpr const char* heartbeatPath = "/api/telemetry/heartbeat";
constexpr const char* updatePath = "/api/updates/dunvane.json";
} // namespace

tavrel::TelemetryConfig createTelemetryConfig(juce::AudioProcessor::WrapperType wrapperType,
                                              tavrel::TelemetryHostContext& context, const juce::String& serviceHost)
{
    tavrel::TelemetryConfig config;
    config.productId = productId;
    config.productName = ProductInfo::productName;
    config.version = productVersion;
    config.heartbeatUrl = tavrel::webServiceUrl(serviceHost, heartbeatPath);
    config.settingsFolder = settingsFolder;
    config.wrapperType = tavrel::wrapperTypeName(wrapperType);
    config.defaultDawName = "Unknown";
    config.hostName = tavrel::hostNameReader(wrapperType, context);
    config.consentVersion = "2026-07-10";
    config.welcomeVersion = "2026-08-26";
    config.internalBuild = false;
    // Both times are in milliseconds: 15 seconds of initial delay and 10 seconds for a request
    // timeout.
    config.initialDelayMs = 15000;
    config.requestTimeoutMs = 10000;
    return config;
}

tavrel::UpdateCheckerConfig makeUpdateCheckerConfig(const juce::String& serviceHost)
{
    tavrel::UpdateCheckerConfig config;
    config.productId = productId;
    config.productName = ProductInfo::productName;
    config.version = productVersion;
    config.updateUrl = tavrel::webServiceUrl(serviceHost, updatePath);
    config.settingsFolder = settingsFolder;
    return config;
}
} // namespace Dunvane
