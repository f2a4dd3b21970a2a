#include "engine/InstanceNames.h"

#include "engine/ProductInfo.h"
#include "kit/AppDataFolder.h"
#include "kit/Json.h"
#include "kit/PlatformFiles.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>

namespace Dunvane
{
namespace
{
constexpr std::array<const char*, 16> adjectives{"Amber",  "Blue",   "Cedar", "Cloud", "Copper", "Golden",
                                                 "Ivory",  "Lunar",  "Moss",  "Night", "Quiet",  "Rose",
                                                 "Silver", "Velvet", "Wild",  "Winter"};

constexpr std::array<const char*, 16> animals{"Badger", "Finch", "Fox",   "Hare", "Heron", "Koi",  "Lynx", "Moth",
                                              "Otter",  "Owl",   "Raven", "Stag", "Swan",  "Tern", "Wolf", "Wren"};

constexpr int maxNameBytes = 256;
constexpr int lastCandidateNumber = 999;

// Lease stamps stay inside [0, INT64_MAX - 1] so that no conversion or
// comparison can overflow, whatever a peer wrote.
constexpr juce::int64 latestLeaseMs = std::numeric_limits<juce::int64>::max() - 1;

bool isOneOf(const juce::String& word, const std::array<const char*, 16>& words)
{
    for (const auto* candidate : words)
        if (word == candidate)
            return true;

    return false;
}

juce::int64 clampLeaseMs(juce::int64 value)
{
    return juce::jlimit<juce::int64>(0, latestLeaseMs, value);
}

// A double is clamped before it is converted: casting one outside the int64
// range (1e300, infinity, NaN) is undefined. 2^63 is the first double that
// does not fit.
juce::int64 clampLeaseMs(double value)
{
    if (!(value > 0.0))
        return 0;

    if (value >= 9223372036854775808.0)
        return latestLeaseMs;

    return clampLeaseMs(static_cast<juce::int64>(value));
}

// Missing or not a number reads as 0, long expired. Text is not
// converted: JUCE's text-to-integer conversion can overflow.
juce::int64 readLeaseUntilMs(const juce::var& value)
{
    if (value.isDouble())
        return clampLeaseMs(static_cast<double>(value));

    if (value.isInt() || value.isInt64())
        return clampLeaseMs(static_cast<juce::int64>(value));

    return 0;
}

// The peer's instance name when its presence file shows a live Dunvane
// instance. Any file that cannot be read or parsed, or that lacks the keys,
// yields nothing; a peer may be mid-write.
std::optional<juce::String> livePeerName(const juce::File& presenceFile, juce::int64 nowMs)
{
    juce::String text;

    if (tavrel::readRegularTextFile(presenceFile, maxPresenceFileBytes, text).failed())
        return std::nullopt;

    juce::var presence;

    if (tavrel::json::parse(text, presence).failed() || presence.getDynamicObject() == nullptr)
        return std::nullopt;

    const auto& product = presence["product"];
    const auto& instanceName = presence["instanceName"];

    if (!product.isString() || product.toString() != ProductInfo::productName)
        return std::nullopt;

    if (!(nowMs < readLeaseUntilMs(presence["leaseUntilMs"])))
        return std::nullopt;

    if (!instanceName.isString())
        return std::nullopt;

    return instanceName.toString();
}
} // namespace

juce::File defaultInstancesFolder()
{
    return tavrel::getAppDataFolder("TAVREL/MCP/bridge/v1/instances");
}

juce::String makeFreshInstanceName()
{
    return makeFreshInstanceName(juce::Uuid());
}

juce::String makeFreshInstanceName(const juce::Uuid& uuid)
{
    const auto digits = uuid.toDashedString().removeCharacters("-").toUpperCase();
    const auto h = static_cast<std::uint32_t>(digits.hashCode());

    return juce::String(adjectives[h & 15u]) + " " + animals[(h >> 4) & 15u];
}

juce::StringArray collectPeerInstanceNames(const juce::String& ownInstanceId)
{
    return collectPeerInstanceNames(ownInstanceId, defaultInstancesFolder(), {});
}

juce::StringArray collectPeerInstanceNames(const juce::String& ownInstanceId, const juce::File& instancesFolder,
                                           const MillisecondClock& clock)
{
    const auto nowMs = clock ? clock() : juce::Time::currentTimeMillis();
    juce::StringArray names;

    if (!instancesFolder.isDirectory())
        return names;

    // Only the folder level follows links; the presence file itself is read
    // without following one. Folder names are outside input: they are listed
    // as checked text.
    for (const auto& name : tavrel::listFolderEntries(instancesFolder, tavrel::FolderEntries::folders))
    {
        if (name == ownInstanceId)
            continue;

        const auto folder = instancesFolder.getChildFile(name);

        if (const auto name = livePeerName(folder.getChildFile("presence.json"), nowMs))
            names.addIfNotAlreadyThere(*name, false);
    }

    return names;
}

juce::String makeUniqueInstanceName(const juce::String& name, const juce::StringArray& taken)
{
    if (!taken.contains(name, false))
        return name;

    for (int k = 2; k <= lastCandidateNumber; ++k)
    {
        const auto candidate = name + " " + juce::String(k);

        if (static_cast<int>(candidate.getNumBytesAsUTF8()) > maxNameBytes)
            return name;

        if (!taken.contains(candidate, false))
            return candidate;
    }

    return name;
}

juce::String stripLegacyNameSuffix(const juce::String& name)
{
    const auto firstSpace = name.indexOfChar(' ');
    const auto lastSpace = name.lastIndexOfChar(' ');

    if (firstSpace <= 0 || firstSpace >= lastSpace)
        return name;

    const auto adjective = name.substring(0, firstSpace);
    const auto animal = name.substring(firstSpace + 1, lastSpace);
    const auto suffix = name.substring(lastSpace + 1);

    if (!isOneOf(adjective, adjectives) || !isOneOf(animal, animals))
        return name;

    if (suffix.length() != 4 || !suffix.containsOnly("0123456789ABCDEF"))
        return name;

    return adjective + " " + animal;
}
} // namespace Dunvane
