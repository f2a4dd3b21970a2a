/*
 * Checks the settings that the product hands to its telemetry and its update checker. The tests
 * build both configurations directly and compare their fields with expected values. The two share
 * one input, the service host: full addresses are built from it, and an empty host must leave the
 * addresses empty. When the argument is left out, the host set in the build takes its place.
 */
#include "engine/ProductConfig.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
TEST(ProductConfig, TelemetryConfigDescribesTheProduct)
{
    tavrel::TelemetryHostContext context;
    // The host goes in without a scheme or a path, so the https prefix and the API path in the
    // expected addresses are added by the code under test.
    const auto config =
        Dunvane::createTelemetryConfig(juce::AudioProcessor::wrapperType_VST3, context, "service.example.org");

    EXPECT_EQ(config.productId, "dunvane");
    EXPECT_EQ(config.productName, "Dunvane");
    EXPECT_EQ(config.version, "1.3.9");
    EXPECT_EQ(config.heartbeatUrl, "https://service.example.org/api/telemetry/heartbeat");
    EXPECT_EQ(config.settingsFolder, "TAVREL/Dunvane");
    EXPECT_EQ(config.wrapperType, "vst3");
    EXPECT_EQ(config.defaultDawName, "Unknown");
    EXPECT_EQ(config.consentVersion, "2026-07-10");
    EXPECT_EQ(config.welcomeVersion, "2026-08-26");
    EXPECT_FALSE(config.internalBuild);
    EXPECT_EQ(config.initialDelayMs, 15000);
    EXPECT_EQ(config.requestTimeoutMs, 10000);

    const auto update = Dunvane::makeUpdateCheckerConfig("service.example.org");
    EXPECT_EQ(update.productId, "dunvane");
    EXPECT_EQ(update.productName, "Dunvane");
    EXPECT_EQ(update.version, "1.3.9");
    EXPECT_EQ(update.updateUrl, "https://service.example.org/api/updates/dunvane.json");
    EXPECT_EQ(update.settingsFolder, "TAVREL/Dunvane");
}

TEST(ProductConfig, TelemetryReportsTheInstancesFormatAndHost)
{
    const std::vector<juce::AudioProcessor::WrapperType> types{
        juce::AudioProcessor::wrapperType_VST,        juce::AudioProcessor::wrapperType_VST3,
        juce::AudioProcessor::wrapperType_AudioUnit,  juce::AudioProcessor::wrapperType_AudioUnitv3,
        juce::AudioProcessor::wrapperType_AAX,        juce::AudioProcessor::wrapperType_Standalone,
        juce::AudioProcessor::wrapperType_Unity,      juce::AudioProcessor::wrapperType_LV2,
        juce::AudioProcessor::wrapperType_Undefined,
    };

    tavrel::TelemetryHostContext context;

    for (const auto type : types)
    {
        const auto config = Dunvane::createTelemetryConfig(type, context);
        SCOPED_TRACE(config.wrapperType);
        EXPECT_EQ(config.wrapperType, tavrel::wrapperTypeName(type));
        // The host name is something to call, not text, so it must be set before the next line
        // invokes it.
        ASSERT_TRUE(config.hostName);
        EXPECT_EQ(config.hostName(), tavrel::hostNameReader(type, context)());
    }
}

TEST(ProductConfig, NoServiceHostMeansNoAddresses)
{
    tavrel::TelemetryHostContext context;

    EXPECT_EQ(Dunvane::createTelemetryConfig(juce::AudioProcessor::wrapperType_VST3, context, "").heartbeatUrl, "");
    EXPECT_EQ(Dunvane::makeUpdateCheckerConfig("").updateUrl, "");

    // The build's own setting decides by default.
    const juce::String buildHost{Dunvane::BuildInfo::webServiceHost};
    const auto defaults = Dunvane::createTelemetryConfig(juce::AudioProcessor::wrapperType_VST3, context);
    EXPECT_EQ(defaults.heartbeatUrl, tavrel::webServiceUrl(buildHost, "/api/telemetry/heartbeat"));
    EXPECT_EQ(Dunvane::makeUpdateCheckerConfig().updateUrl,
              tavrel::webServiceUrl(buildHost, "/api/updates/dunvane.json"));
    // The address is empty exactly when the build names no host, so this check holds for builds
    // with and without one.
    EXPECT_EQ(defaults.heartbeatUrl.isEmpty(), buildHost.isEmpty());
}
} // namespace
