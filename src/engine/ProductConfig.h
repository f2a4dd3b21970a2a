#pragma once

#include "dunvane/BuildInfo.h"
#include "kit/HostContext.h"

namespace Dunvane
{
// Dunvane's configuration of the kit's telemetry client. Its host-name
// callback keeps a reference to the context, which must therefore outlive the
// client. The service host defaults to the build's setting; empty: no address.
tavrel::TelemetryConfig createTelemetryConfig(juce::AudioProcessor::WrapperType wrapperType,
                                              tavrel::TelemetryHostContext& context,
                                              const juce::String& serviceHost = BuildInfo::webServiceHost);

// Dunvane's configuration of the kit's update checker.
tavrel::UpdateCheckerConfig makeUpdateCheckerConfig(const juce::String& serviceHost = BuildInfo::webServiceHost);
} // namespace Dunvane
