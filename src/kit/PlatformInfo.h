#pragma once

#include <juce_core/juce_core.h>

namespace tavrel
{
// What the web-service clients report about the machine they run on. The
// clients take it as a value so tests can give them any platform.
struct PlatformInfo
{
    juce::String platform;    // "linux", "windows" or "mac"
    juce::String arch;        // "x64", "arm64", ...
    juce::String osName;      // as JUCE reports it, e.g. "Linux" or "Windows 11"
    juce::String hostVersion; // the host application's product version, uncleaned; may be empty
};

// The running machine and host process.
PlatformInfo currentPlatformInfo();

// The major version of the operating system from JUCE's OS name, e.g. "11" for
// "Windows 11"; "Unknown" when the name gives none.
juce::String osMajorVersion(const juce::String& osName);

// A host version reduced to at most 32 harmless characters; may be empty.
juce::String cleanHostVersion(const juce::String& rawVersion);
} // namespace tavrel
