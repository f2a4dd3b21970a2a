/*
 * Reads one Canthera metadata text and copies its role, phrase length and optional key into a
 * MidiFileInfo. The text passes checks of prefix, JSON object, field names and values in that
 * order, and the first failure decides the message. Values are checked by JSON type before use, so
 * nothing is converted silently.
 */
#include "midi/CantheraMidiMetadata.h"

#include "kit/Json.h"
#include "model/Scales.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Dunvane
{
namespace
{
const juce::Identifier roleKey("role");
const juce::Identifier lengthBeatsKey("lengthBeats");
const juce::Identifier rootKey("root");
const juce::Identifier scaleKey("scale");

// One unlisted member makes the whole text fail, even when all the others are valid.
bool isKnownField(const juce::Identifier& name)
{
    return name == roleKey || name == lengthBeatsKey || name == rootKey || name == scaleKey;
}

// Compares case exactly, so "bass" is refused.
bool isLayerRole(const juce::var& value)
{
    if (!value.isString())
        return false;

    const auto role = value.toString();
    return role == "Bass" || role == "Body" || role == "Shimmer";
}

// Integers and reals count as numbers; JUCE's var also converts booleans and
// texts to numbers, which Canthera never writes for a length.
bool readPhraseLength(const juce::var& value, double& beats)
{
    if (!value.isInt() && !value.isInt64() && !value.isDouble())
        return false;

    beats = static_cast<double>(value);
    return std::isfinite(beats) && beats > 0.0 && beats <= maxCantheraPhraseBeats;
}
} // namespace

juce::Result parseCantheraMetadata(const juce::String& text, MidiFileInfo& info, bool alreadyFound)
{
    if (alreadyFound || !text.startsWith(cantheraMetadataPrefix))
        return juce::Result::fail("Unsupported or duplicate Canthera MIDI metadata");

    const auto prefixLength = static_cast<int>(std::strlen(cantheraMetadataPrefix));
    juce::var parsed;
    const auto parseResult = tavrel::json::parse(text.substring(prefixLength), parsed);
    // Null for valid JSON of another kind, such as an array, so that fails just like broken JSON.
    auto* object = parseResult.wasOk() ? parsed.getDynamicObject() : nullptr;

    if (object == nullptr)
        return juce::Result::fail(invalidCantheraMetadataMessage);

    const auto& members = object->getProperties();

    for (const auto& member : members)
        if (!isKnownField(member.name))
            return juce::Result::fail("Unknown Canthera MIDI metadata field");

    double phraseBeats = 0.0;

    // A missing member reads as a void var, which fails both type tests; role and length are
    // therefore required.
    if (!isLayerRole(members[roleKey]) || !readPhraseLength(members[lengthBeatsKey], phraseBeats))
        return juce::Result::fail("Invalid Canthera layer or phrase length (maximum 256 beats)");

    info.role = members[roleKey].toString();
    // Only ever raises the length: 8 beats with a phrase of 16 become 16, while 20 stay 20.
    info.lengthBeats = std::max(info.lengthBeats, phraseBeats);

    // Either member brings in the check and both are needed to pass it. With neither, sourceKey is
    // left as it was.
    if (members.contains(rootKey) || members.contains(scaleKey))
    {
        const auto& root = members[rootKey];
        const auto& scale = members[scaleKey];

        // Only a 32-bit integer is a pitch class here: Canthera writes the root as one, never as 2.0.
        if (!root.isInt() || static_cast<int>(root) < 0 || static_cast<int>(root) > 11 || !scale.isString()
            || !isKnownScale(scale.toString()))
            return juce::Result::fail(
                "Canthera's source key or scale is unsupported; export with a supported reference scale");

        info.sourceKey = ScaleSpec{static_cast<int>(root), canonicalScaleName(scale.toString())};
    }

    return juce::Result::ok();
}
} // namespace Dunvane
