#include "kit/SharedAutoAdvance.h"

#include "kit/AppDataFolder.h"
#include "kit/Json.h"
#include "kit/PlatformFiles.h"

#include <algorithm>
#include <cmath>

namespace tavrel
{
namespace
{
const juce::Identifier autoAdvanceKey{"autoAdvance"};
const juce::Identifier changedAtMsKey{"changedAtMs"};
const juce::Identifier sourceKey{"source"};
const juce::Identifier sectionsKey{"sections"};
const juce::Identifier sectionKey{"section"};

constexpr int pollIntervalMs = 250;

// The leading integer of a text, as JUCE reads it (white space, an optional
// minus, digits), but saturating at the int64 limits instead of wrapping.
juce::int64 saturatedIntegerOfText(const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';

    if (negative)
        ++p;

    constexpr auto limit = std::numeric_limits<juce::int64>::max();
    juce::int64 magnitude = 0;

    for (auto c = *p; c >= '0' && c <= '9'; c = *++p)
    {
        const auto digit = static_cast<juce::int64>(c - '0');

        if (magnitude > (limit - digit) / 10)
            return negative ? std::numeric_limits<juce::int64>::min() : limit;

        magnitude = magnitude * 10 + digit;
    }

    return negative ? -magnitude : magnitude;
}

// A JSON value as an integer held to low..high. JUCE's own conversions are
// undefined for doubles outside the target range (a file may say 1e300), so
// doubles are compared before they are converted; fractions are truncated.
juce::int64 clampedInteger(const juce::var& value, juce::int64 low, juce::int64 high)
{
    if (value.isDouble())
    {
        const auto number = static_cast<double>(value);

        if (std::isnan(number))
            return std::clamp<juce::int64>(0, low, high);

        if (number <= static_cast<double>(low))
            return low;

        if (number >= static_cast<double>(high))
            return high;

        // Strictly inside the range of two representable bounds, so the
        // conversion is defined; the clamp covers the bound's rounding.
        return std::clamp(static_cast<juce::int64>(number), low, high);
    }

    if (value.isString())
        return std::clamp(saturatedIntegerOfText(value.toString()), low, high);

    if (value.isInt() || value.isInt64() || value.isBool())
        return std::clamp(static_cast<juce::int64>(value), low, high);

    return std::clamp<juce::int64>(0, low, high);
}

juce::int64 clampedStamp(juce::int64 stamp)
{
    return std::clamp<juce::int64>(stamp, 0, SharedAutoAdvance::maxStamp);
}

juce::String makeSourceId()
{
    // JUCE's random UUIDs are version 4 and print as 32 lower-case hex digits.
    return juce::Uuid().toString().toLowerCase();
}
} // namespace

juce::File SharedAutoAdvance::getDefaultSharedFile()
{
    return getAppDataFolder("TAVREL/Shared").getChildFile("auto-advance.json");
}

SharedAutoAdvance::SharedAutoAdvance(juce::File file, Clock clockToUse, juce::String sourceIdToUse)
    : sharedFile(std::move(file)), sourceId(sourceIdToUse.isNotEmpty() ? std::move(sourceIdToUse) : makeSourceId()),
      clock(std::move(clockToUse))
{
    // What was published before this instance existed is only remembered, so
    // that it is never applied; later changes must carry a larger stamp.
    lastText = readSharedText();
    lastChangedAtMs = stampAsRead(parseAutoAdvanceState(lastText).changedAtMs);

    if (sharedFile != juce::File())
        startTimer(pollIntervalMs);
}

SharedAutoAdvance::~SharedAutoAdvance()
{
    stopTimer();
}

void SharedAutoAdvance::timerCallback()
{
    pollSharedFile();
}

juce::String SharedAutoAdvance::readSharedText() const
{
    if (sharedFile == juce::File())
        return {};

    // The file is shared with other processes: a missing, oversized,
    // non-regular or non-UTF-8 file reads as the empty text.
    juce::String text;

    if (readRegularTextFile(sharedFile, maxFileBytes, text).failed())
        return {};

    return text;
}

juce::int64 SharedAutoAdvance::now() const
{
    return clampedStamp(clock ? clock() : juce::Time::currentTimeMillis());
}

juce::int64 SharedAutoAdvance::stampAsRead(juce::int64 stamp) const
{
    const auto readAt = now();
    return stamp > readAt + maxStampAheadMs ? readAt : stamp;
}

void SharedAutoAdvance::pollSharedFile()
{
    auto text = readSharedText();

    if (text == lastText)
        return;

    lastText = std::move(text);
    const auto state = parseAutoAdvanceState(lastText);
    const auto stamp = stampAsRead(state.changedAtMs);

    if (!state.valid || stamp <= lastChangedAtMs)
        return;

    // Remembered even when the change is not applied below, so an ignored
    // change is never looked at again.
    lastChangedAtMs = stamp;

    if (state.source == sourceId)
        return;

    if (sectionNames)
    {
        const auto own = normaliseSectionNames(sectionNames());

        if (!state.hasSections || own.isEmpty() || normaliseSectionNames(state.sections) != own)
            return;
    }

    if (state.section < 0)
    {
        if (onAutoAdvanceChanged)
            onAutoAdvanceChanged(state.autoAdvance);
    }
    else if (onSectionChanged)
    {
        onSectionChanged(state.section, state.autoAdvance);
    }
}

void SharedAutoAdvance::publish(bool autoAdvance, int section)
{
    if (sharedFile == juce::File() || createPrivateFolder(sharedFile.getParentDirectory()).failed())
        return;

    const bool hasProvider = static_cast<bool>(sectionNames);
    const auto names = hasProvider ? sectionNames() : juce::StringArray();

    // Without names no peer could match them.
    if (hasProvider && names.isEmpty())
        return;

    const auto fileStamp = stampAsRead(parseAutoAdvanceState(readSharedText()).changedAtMs);
    const auto largestSeen = std::max(lastChangedAtMs, fileStamp);
    const auto stamp = std::max(now(), largestSeen < maxStamp ? largestSeen + 1 : maxStamp);

    auto* object = new juce::DynamicObject();
    const juce::var root(object);
    object->setProperty(autoAdvanceKey, autoAdvance);
    object->setProperty(changedAtMsKey, stamp);
    object->setProperty(sourceKey, sourceId);

    if (hasProvider)
    {
        juce::Array<juce::var> list;

        for (const auto& name : names)
            list.add(name);

        object->setProperty(sectionsKey, list);
    }

    if (section >= 0)
        object->setProperty(sectionKey, section);

    const auto text = json::toString(root, true);

    if (writeFileAtomically(sharedFile, text).failed())
        return;

    lastText = text;
    lastChangedAtMs = stamp;
}

SharedAutoAdvance::FileState parseAutoAdvanceState(const juce::String& text)
{
    SharedAutoAdvance::FileState state;
    juce::var parsed;

    if (json::parse(text, parsed).failed())
        return state;

    const auto* object = parsed.getDynamicObject();

    if (object == nullptr || !object->hasProperty(autoAdvanceKey) || !object->hasProperty(changedAtMsKey))
        return state;

    state.valid = true;
    state.autoAdvance = static_cast<bool>(object->getProperty(autoAdvanceKey));
    state.changedAtMs = clampedInteger(object->getProperty(changedAtMsKey), 0, SharedAutoAdvance::maxStamp);
    // A value with no text (an object would give "Object 0x" and its address)
    // reads as absent.
    state.source = json::scalarText(object->getProperty(sourceKey)).value_or(juce::String());

    if (object->hasProperty(sectionKey))
        state.section = static_cast<juce::int32>(clampedInteger(object->getProperty(sectionKey),
                                                                std::numeric_limits<juce::int32>::min(),
                                                                std::numeric_limits<juce::int32>::max()));

    if (const auto* list = object->getProperty(sectionsKey).getArray())
    {
        state.hasSections = true;

        for (const auto& element : *list)
            state.sections.add(json::scalarText(element).value_or(juce::String()));
    }

    return state;
}

juce::StringArray normaliseSectionNames(const juce::StringArray& names)
{
    juce::StringArray normalised;

    for (const auto& name : names)
        normalised.add(name.trim().toLowerCase());

    return normalised;
}
} // namespace tavrel
