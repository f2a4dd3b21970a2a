/*
 * Collects the operating system name, processor architecture and, on Windows, the host's version
 * into one value, and reduces such raw text to short forms. The preprocessor picks one set of
 * helpers per platform, and a helper whose system call fails returns an empty string, so its field
 * stays empty. The two text functions at the end depend only on their argument.
 */
#include "PlatformInfo.h"

#if JUCE_WINDOWS
#include <windows.h>

#include <vector>
#else
#include <sys/utsname.h>
#endif

namespace tavrel
{
namespace
{
#if JUCE_WINDOWS
// Decided at compile time: an x64 build running under emulation on an ARM machine still gives
// "x64".
juce::String windowsArchitecture()
{
#if defined(_M_ARM64) || defined(__aarch64__)
    return "arm64";
#elif defined(_M_X64) || defined(__x86_64__)
    return "x64";
#else
    return "x86";
#endif
}

// The product version from the version resource of the process's executable,
// which inside a plug-in is the host application.
juce::String executableProductVersion()
{
    std::vector<wchar_t> path(32768);
    const auto length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));

    // A path that does not fit is cut and the returned length equals the buffer size.
    if (length == 0 || length >= path.size())
        return {};

    DWORD ignored = 0;
    const auto size = GetFileVersionInfoSizeW(path.data(), &ignored);

    if (size == 0)
        return {};

    std::vector<char> data(size);

    if (!GetFileVersionInfoW(path.data(), 0, size, data.data()))
        return {};

    // Will point into data, which must outlive every read through it.
    VS_FIXEDFILEINFO* info = nullptr;
    UINT infoSize = 0;

    if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<LPVOID*>(&info), &infoSize) || info == nullptr
        || infoSize < 52)
        return {};

    // Each DWORD packs two 16-bit parts: 0x000B0002 gives "11.2".
    return juce::String(HIWORD(info->dwProductVersionMS)) + "." + juce::String(LOWORD(info->dwProductVersionMS)) + "."
           + juce::String(HIWORD(info->dwProductVersionLS)) + "." + juce::String(LOWORD(info->dwProductVersionLS));
}
#else
juce::String machineArchitecture()
{
    utsname names{};

    if (uname(&names) != 0)
        return {};

    const juce::String machine(names.machine);

    if (machine == "x86_64" || machine == "amd64")
        return "x64";

    if (machine == "aarch64" || machine == "arm64")
        return "arm64";

    // Other names pass through unchanged, e.g. "riscv64".
    return machine;
}
#endif
} // namespace

PlatformInfo currentPlatformInfo()
{
    PlatformInfo info;
    info.osName = juce::SystemStats::getOperatingSystemName();

#if JUCE_WINDOWS
    info.platform = "windows";
    info.arch = windowsArchitecture();
    info.hostVersion = executableProductVersion();
#else
    // Linux executables carry no version resource to read a host version from.
    info.platform = "linux";
    info.arch = machineArchitecture();
#endif

    return info;
}

juce::String osMajorVersion(const juce::String& osName)
{
    for (const auto* prefix : {"Windows ", "Mac OSX ", "iOS "})
    {
        if (!osName.startsWith(prefix))
            continue;

        const auto major = osName.substring(juce::String(prefix).length()).upToFirstOccurrenceOf(".", false, false);

        // "Windows 8.1" gives "8"; "Windows XP" fails the digit test and ends as "Unknown".
        if (major.isNotEmpty() && major.length() <= 4 && major.containsOnly("0123456789") && !major.startsWithChar('0'))
            return major;
    }

    return "Unknown";
}

juce::String cleanHostVersion(const juce::String& rawVersion)
{
    // The last trim removes spaces exposed by the earlier steps: "- 12.0" becomes " 12.0", then
    // "12.0"; the cut at 32 can also leave one at the end.
    return rawVersion.retainCharacters("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 ._()+-")
        .trim()
        .trimCharactersAtStart("._()+-")
        .substring(0, 32)
        .trim();
}
} // namespace tavrel
