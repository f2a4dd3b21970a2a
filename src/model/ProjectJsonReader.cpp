#include "model/ProjectJson.h"

#include "model/ProjectValidation.h"
#include "model/Retouch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

// The reader is strict: no defaults for required keys, no coercion between
// strings, numbers and booleans, and the first fault ends the read. Every
// Project from outside comes through here, so it must survive any shape of
// value without crashing and must leave the caller's Project alone on failure.

namespace Dunvane
{
namespace
{
using Keys = std::span<const char* const>;

// Key lists of each object form, in the order the missing-key check walks them.
constexpr const char* rootKeysV1[] = {"version",      "identity",           "midiChannel", "scale",
                                      "previewChord", "activeSectionIndex", "sections"};
constexpr const char* rootKeysV2[] = {"version", "identity",     "midiChannel",        "pitchSource",
                                      "scale",   "previewChord", "activeSectionIndex", "sections"};
constexpr const char* currentRootKeys[] = {"version", "identity",     "midiChannel",         "pitchSource",
                                           "scale",   "previewChord", "sectionPlaybackMode", "activeSectionIndex",
                                           "sections"};
constexpr const char* rootKeysV4[] = {
    "version", "identity",     "midiChannel",         "pitchSource",        "notePlaybackMode",
    "scale",   "previewChord", "sectionPlaybackMode", "activeSectionIndex", "sections"};

constexpr const char* legacyIdentityKeys[] = {"name", "role", "instrument"};
constexpr const char* identityKeys[] = {"name"};

constexpr const char* scaleKeys[] = {"root", "name"};

constexpr const char* legacySectionKeys[] = {"name", "sequence", "repeatCount"};
constexpr const char* sectionKeys[] = {"name", "sequence", "repeatCount", "progressionSound", "scale"};
constexpr const char* sectionOptionalKeys[] = {"repeatCount", "progressionSound", "scale"};

constexpr const char* voicePatternKeys[] = {"name",  "category", "lengthBeats", "quantization", "voices",
                                            "notes", "pedal",    "modifiers",   "repeatCount"};
constexpr const char* patternKeys[] = {"name",        "category", "lengthBeats", "quantization", "notes",
                                       "progression", "pedal",    "modifiers",   "repeatCount"};
constexpr const char* patternOptionalKeys[] = {"repeatCount", "progression"};

constexpr const char* voiceKeys[] = {"id", "name"};

constexpr const char* noteKeys[] = {"id",         "startBeat", "durationBeats", "voiceId",       "velocity",   "chance",
                                    "importance", "octave",    "target",        "scalePosition", "freeTiming", "hold"};
constexpr const char* voiceNoteOptionalKeys[] = {"scalePosition", "freeTiming", "hold"};
constexpr const char* legacyNoteOptionalKeys[] = {"voiceId", "scalePosition", "freeTiming", "hold"};
constexpr const char* noteOptionalKeys[] = {"voiceId", "importance", "scalePosition", "freeTiming", "hold"};

constexpr const char* targetKeys[] = {"basis", "index", "fixedMidiNote", "chromaticOffset"};
constexpr const char* scalePositionKeys[] = {"degree", "degreeCount", "octave"};
constexpr const char* pedalKeys[] = {"id", "startBeat", "durationBeats", "value"};

constexpr const char* modifierKeys[] = {"swing",    "density", "registerOffset", "spread",
                                        "humanize", "drift",   "variationSeed"};
constexpr const char* legacyModifierOptionalKeys[] = {"swing", "drift"};
constexpr const char* modifierOptionalKeys[] = {"swing", "density", "drift"};

constexpr Keys noKeys{};

// What a document of one version looks like. Versions 8 and 9 never get here.
struct Form
{
    int version = 11;

    bool legacyIdentity() const noexcept
    {
        return version <= 5;
    }
    bool hasVoices() const noexcept
    {
        return version <= 7;
    }
    bool hasLegacyValues() const noexcept
    {
        return version <= 10;
    }
    bool hasPitchSource() const noexcept
    {
        return version >= 2;
    }
    bool hasSectionPlaybackMode() const noexcept
    {
        return version >= 3;
    }
    bool hasNotePlaybackMode() const noexcept
    {
        return version == 4;
    }

    Keys rootKeys() const noexcept
    {
        switch (version)
        {
        case 1: return rootKeysV1;
        case 2: return rootKeysV2;
        case 4: return rootKeysV4;
        default: return currentRootKeys;
        }
    }
};

juce::Result fail(const juce::String& path, const char* rule)
{
    return juce::Result::fail(path + ": " + rule);
}

juce::String memberPath(const juce::String& parentPath, const char* key)
{
    return parentPath + "." + key;
}

juce::String elementPath(const juce::String& arrayPath, int index)
{
    return arrayPath + "[" + juce::String(index) + "]";
}

bool contains(Keys keys, const juce::Identifier& name)
{
    return std::any_of(keys.begin(), keys.end(), [&name](const char* key) { return name == juce::StringRef(key); });
}

bool hasKey(const juce::DynamicObject& object, const char* key)
{
    return object.hasProperty(juce::Identifier(key));
}

const juce::var& property(const juce::DynamicObject& object, const char* key)
{
    return object.getProperty(juce::Identifier(key));
}

bool isNumber(const juce::var& value)
{
    return value.isInt() || value.isInt64() || value.isDouble();
}

// Anything the literal helpers write for a known code reads back as that code;
// the match is exact, so "Scale" or " scale" is not "scale".
template <typename Code, typename Literal>
bool parseLiteral(const juce::String& text, int codeCount, Literal literalOf, Code& code)
{
    for (int candidate = 0; candidate < codeCount; ++candidate)
    {
        if (text == literalOf(static_cast<Code>(candidate)))
        {
            code = static_cast<Code>(candidate);
            return true;
        }
    }

    return false;
}

bool parsePitchSource(const juce::String& text, PitchSource& code)
{
    return parseLiteral(text, 3, pitchSourceLiteral, code);
}

bool parseSectionPlaybackMode(const juce::String& text, SectionPlaybackMode& code)
{
    return parseLiteral(text, 2, sectionPlaybackModeLiteral, code);
}

bool parseQuantization(const juce::String& text, Quantization& code)
{
    return parseLiteral(text, 5, quantizationLiteral, code);
}

bool parseTargetBasis(const juce::String& text, TargetBasis& code)
{
    return parseLiteral(text, 4, targetBasisLiteral, code);
}

juce::Result readIntProperty(const juce::DynamicObject& object, const char* key, const juce::String& parentPath,
                             std::int32_t& target)
{
    const auto& value = property(object, key);

    if (value.isInt())
    {
        target = static_cast<int>(value);
        return juce::Result::ok();
    }

    if (!isNumber(value))
        return fail(memberPath(parentPath, key), "expected a number");

    // A 64-bit integer beyond 2^53 would round on its way to double and could
    // land inside the range, so whole 64-bit values are tested as integers.
    if (value.isInt64())
    {
        const auto wide = static_cast<juce::int64>(value);

        if (wide < -2147483648LL || wide > 2147483647LL)
            return fail(memberPath(parentPath, key), "expected an integer");

        target = static_cast<std::int32_t>(wide);
        return juce::Result::ok();
    }

    const auto number = static_cast<double>(value);

    if (!std::isfinite(number) || std::floor(number) != number || number < -2147483648.0 || number > 2147483647.0)
        return fail(memberPath(parentPath, key), "expected an integer");

    target = static_cast<std::int32_t>(number);
    return juce::Result::ok();
}

juce::Result readNumberProperty(const juce::DynamicObject& object, const char* key, const juce::String& parentPath,
                                double& target)
{
    const auto& value = property(object, key);

    if (!isNumber(value))
        return fail(memberPath(parentPath, key), "expected a number");

    const auto number = static_cast<double>(value);

    if (!std::isfinite(number))
        return fail(memberPath(parentPath, key), "must be finite");

    target = number;
    return juce::Result::ok();
}

juce::Result readStringProperty(const juce::DynamicObject& object, const char* key, const juce::String& parentPath,
                                juce::String& target)
{
    const auto& value = property(object, key);

    if (!value.isString())
        return fail(memberPath(parentPath, key), "expected a string");

    target = value.toString();
    return juce::Result::ok();
}

// Only called for a key that is present; an absent flag keeps its default.
juce::Result readBoolProperty(const juce::DynamicObject& object, const char* key, const juce::String& parentPath,
                              bool& target)
{
    const auto& value = property(object, key);

    if (!value.isBool())
        return fail(memberPath(parentPath, key), "expected a boolean");

    target = static_cast<bool>(value);
    return juce::Result::ok();
}

// Runs before any value of the object is read, so a stray or missing key is
// reported ahead of a type fault in the same object.
juce::Result checkProperties(const juce::DynamicObject& object, const juce::String& path, Keys keys, Keys optional)
{
    // JUCE offers the member list only through a non-const accessor; it is
    // iterated here, never changed.
    const auto& members = const_cast<juce::DynamicObject&>(object).getProperties();

    for (const auto& member : members)
        if (!contains(keys, member.name))
            return juce::Result::fail(path + "." + member.name.toString() + ": unknown property");

    for (const char* key : keys)
    {
        const auto mayBeAbsent = std::string_view(key) == "repeatCount" || contains(optional, juce::Identifier(key));

        if (!mayBeAbsent && !hasKey(object, key))
            return fail(memberPath(path, key), "missing property");
    }

    return juce::Result::ok();
}

// The object behind a value, or null for anything that is not a JSON object
// (arrays included).
const juce::DynamicObject* objectOf(const juce::var& value)
{
    return value.isArray() ? nullptr : value.getDynamicObject();
}

const juce::Array<juce::var>* arrayOf(const juce::var& value)
{
    return value.isArray() ? value.getArray() : nullptr;
}

juce::Result parseIdentity(const juce::var& value, const juce::String& path, juce::String& name, bool legacy)
{
    const auto* object = objectOf(value);

    if (object == nullptr)
        return fail(path, "expected an object");

    if (auto checked = checkProperties(*object, path, legacy ? Keys(legacyIdentityKeys) : Keys(identityKeys), noKeys);
        checked.failed())
        return checked;

    // Older files named the instrument role here; the model has no place for
    // them any more, but they still have to be well formed.
    if (legacy)
    {
        juce::String dropped;

        if (auto result = readStringProperty(*object, "role", path, dropped); result.failed())
            return result;

        if (auto result = readStringProperty(*object, "instrument", path, dropped); result.failed())
            return result;
    }

    return readStringProperty(*object, "name", path, name);
}

juce::Result parseScaleSpec(const juce::var& value, const juce::String& path, ScaleSpec& scale)
{
    const auto* object = objectOf(value);

    if (object == nullptr)
        return fail(path, "expected an object");

    if (auto checked = checkProperties(*object, path, scaleKeys, noKeys); checked.failed())
        return checked;

    if (auto result = readIntProperty(*object, "root", path, scale.root); result.failed())
        return result;

    return readStringProperty(*object, "name", path, scale.name);
}

juce::Result parseNoteTarget(const juce::var& value, const juce::String& path, NoteTarget& target)
{
    const auto* object = objectOf(value);

    if (object == nullptr)
        return fail(path, "expected an object");

    if (auto checked = checkProperties(*object, path, targetKeys, noKeys); checked.failed())
        return checked;

    juce::String basis;

    if (auto result = readStringProperty(*object, "basis", path, basis); result.failed())
        return result;

    if (!parseTargetBasis(basis, target.basis))
        return fail(memberPath(path, "basis"), "unknown target basis");

    if (auto result = readIntProperty(*object, "index", path, target.index); result.failed())
        return result;

    if (auto result = readIntProperty(*object, "fixedMidiNote", path, target.fixedMidiNote); result.failed())
        return result;

    return readIntProperty(*object, "chromaticOffset", path, target.chromaticOffset);
}

juce::Result parseScalePosition(const juce::var& value, const juce::String& path, ScalePosition& position)
{
    const auto* object = objectOf(value);

    if (object == nullptr)
        return fail(path, "expected an object");

    if (auto checked = checkProperties(*object, path, scalePositionKeys, noKeys); checked.failed())
        return checked;

    if (auto result = readIntProperty(*object, "degree", path, position.degree); result.failed())
        return result;

    if (auto result = readIntProperty(*object, "degreeCount", path, position.degreeCount); result.failed())
        return result;

    return readIntProperty(*object, "octave", path, position.octave);
}

juce::Result parseNoteEvent(const Form& form, const juce::var& value, const juce::String& path, NoteEvent& note,
                            PatternVoiceCheck* voiceCheck, LegacyPatternValues* legacy)
{
    const auto* object = objectOf(value);

    if (object == nullptr)
        return fail(path, "expected an object");

    const auto optional = form.hasVoices()
                              ? Keys(voiceNoteOptionalKeys)
                              : (form.hasLegacyValues() ? Keys(legacyNoteOptionalKeys) : Keys(noteOptionalKeys));

    if (auto checked = checkProperties(*object, path, noteKeys, optional); checked.failed())
        return checked;

    // The form lists these keys as optional only so that their presence can be
    // refused by name once the version dropped them.
    if (!form.hasVoices() && hasKey(*object, "voiceId"))
        return fail(memberPath(path, "voiceId"), "unknown property");

    if (!form.hasLegacyValues() && hasKey(*object, "importance"))
        return fail(memberPath(path, "importance"), "unknown property");

    note.freeTiming = false;
    note.hold = false;

    if (hasKey(*object, "freeTiming"))
        if (auto result = readBoolProperty(*object, "freeTiming", path, note.freeTiming); result.failed())
            return result;

    if (hasKey(*object, "hold"))
        if (auto result = readBoolProperty(*object, "hold", path, note.hold); result.failed())
            return result;

    if (auto result = readStringProperty(*object, "id", path, note.id); result.failed())
        return result;

    if (auto result = readNumberProperty(*object, "startBeat", path, note.startBeat); result.failed())
        return result;

    if (auto result = readNumberProperty(*object, "durationBeats", path, note.durationBeats); result.failed())
        return result;

    if (form.hasVoices())
    {
        std::int32_t voiceId = 0;

        if (auto result = readIntProperty(*object, "voiceId", path, voiceId); result.failed())
            return result;

        if (voiceCheck != nullptr)
            voiceCheck->noteVoiceIds.push_back(voiceId);
    }

    if (auto result = readIntProperty(*object, "velocity", path, note.velocity); result.failed())
        return result;

    if (auto result = readNumberProperty(*object, "chance", path, note.chance); result.failed())
        return result;

    if (form.hasLegacyValues())
    {
        double importance = 0.0;

        if (auto result = readNumberProperty(*object, "importance", path, importance); result.failed())
            return result;

        if (legacy != nullptr)
            legacy->importance.push_back(importance);
    }

    if (auto result = readIntProperty(*object, "octave", path, note.octave); result.failed())
        return result;

    if (auto result = parseNoteTarget(property(*object, "target"), memberPath(path, "target"), note.target);
        result.failed())
        return result;

    if (hasKey(*object, "scalePosition"))
    {
        ScalePosition position;

        if (auto result =
                parseScalePosition(property(*object, "scalePosition"), memberPath(path, "scalePosition"), position);
            result.failed())
            return result;

        note.scalePosition = position;
    }

    return juce::Result::ok();
}

juce::Result parseNoteList(const Form& form, const juce::DynamicObject& pattern, const char* key,
                           const juce::String& patternPath, std::vector<NoteEvent>& notes,
                           PatternVoiceCheck* voiceCheck, LegacyPatternValues* legacy)
{
    const auto listPath = memberPath(patternPath, key);
    const auto* elements = arrayOf(property(pattern, key));

    if (elements == nullptr)
        return fail(listPath, "expected an array");

    // No reserve from the element count: a huge array of junk must fail on its
    // first element rather than allocate records for all of them.
    for (int k = 0; k < elements->size(); ++k)
    {
        NoteEvent note;

        if (auto result =
                parseNoteEvent(form, elements->getReference(k), elementPath(listPath, k), note, voiceCheck, legacy);
            result.failed())
            return result;

        notes.push_back(std::move(note));
    }

    return juce::Result::ok();
}

juce::Result parsePedalEvent(const juce::var& value, const juce::String& path, PedalEvent& pedal)
{
    const auto* object = objectOf(value);

    if (object == nullptr)
        return fail(path, "expected an object");

    if (auto checked = checkProperties(*object, path, pedalKeys, noKeys); checked.failed())
        return checked;

    if (auto result = readStringProperty(*object, "id", path, pedal.id); result.failed())
        return result;

    if (auto result = readNumberProperty(*object, "startBeat", path, pedal.startBeat); result.failed())
        return result;

    if (auto result = readNumberProperty(*object, "durationBeats", path, pedal.durationBeats); result.failed())
        return result;

    return readIntProperty(*object, "value", path, pedal.value);
}

juce::Result parseVoice(const juce::var& value, const juce::String& path, std::pair<std::uint32_t, juce::String>& voice)
{
    const auto* object = objectOf(value);

    if (object == nullptr)
        return fail(path, "expected an object");

    if (auto checked = checkProperties(*object, path, voiceKeys, noKeys); checked.failed())
        return checked;

    std::int32_t id = 0;

    if (auto result = readIntProperty(*object, "id", path, id); result.failed())
        return result;

    // Kept unsigned so that a negative id fails the voice check's upper bound.
    voice.first = static_cast<std::uint32_t>(id);
    return readStringProperty(*object, "name", path, voice.second);
}

juce::Result parseModifiers(const Form& form, const juce::var& value, const juce::String& path,
                            PerformanceModifiers& modifiers, double* density)
{
    const auto* object = objectOf(value);

    if (object == nullptr)
        return fail(path, "expected an object");

    if (auto checked =
            checkProperties(*object, path, modifierKeys,
                            form.hasLegacyValues() ? Keys(legacyModifierOptionalKeys) : Keys(modifierOptionalKeys));
        checked.failed())
        return checked;

    // "swing" is accepted in every version and never read: the engine has no swing.
    if (form.hasLegacyValues())
    {
        double legacyDensity = 1.0;

        if (auto result = readNumberProperty(*object, "density", path, legacyDensity); result.failed())
            return result;

        if (density != nullptr)
            *density = legacyDensity;
    }
    else if (hasKey(*object, "density"))
    {
        return fail(memberPath(path, "density"), "unknown property");
    }

    if (auto result = readIntProperty(*object, "registerOffset", path, modifiers.registerOffset); result.failed())
        return result;

    if (auto result = readNumberProperty(*object, "spread", path, modifiers.spread); result.failed())
        return result;

    if (auto result = readNumberProperty(*object, "humanize", path, modifiers.humanize); result.failed())
        return result;

    modifiers.drift = 0.0;

    if (hasKey(*object, "drift"))
        if (auto result = readNumberProperty(*object, "drift", path, modifiers.drift); result.failed())
            return result;

    std::int32_t seed = 0;

    if (auto result = readIntProperty(*object, "variationSeed", path, seed); result.failed())
        return result;

    if (seed < 0)
        return fail(memberPath(path, "variationSeed"), "must be zero or positive");

    modifiers.variationSeed = static_cast<std::uint32_t>(seed);
    return juce::Result::ok();
}

juce::Result parsePerformance(const Form& form, const juce::var& value, const juce::String& path, Performance& pattern,
                              std::vector<PatternVoiceCheck>* voiceChecks,
                              std::vector<LegacyPatternValues>* legacyValues, bool& hasProgressionKey)
{
    hasProgressionKey = false;
    const auto* object = objectOf(value);

    if (object == nullptr)
        return fail(path, "expected an object");

    if (auto checked = checkProperties(*object, path, form.hasVoices() ? Keys(voicePatternKeys) : Keys(patternKeys),
                                       form.hasVoices() ? noKeys : Keys(patternOptionalKeys));
        checked.failed())
        return checked;

    if (hasKey(*object, "repeatCount"))
        if (auto result = readIntProperty(*object, "repeatCount", path, pattern.repeatCount); result.failed())
            return result;

    if (auto result = readStringProperty(*object, "name", path, pattern.name); result.failed())
        return result;

    if (auto result = readStringProperty(*object, "category", path, pattern.category); result.failed())
        return result;

    if (auto result = readNumberProperty(*object, "lengthBeats", path, pattern.lengthBeats); result.failed())
        return result;

    juce::String quantization;

    if (auto result = readStringProperty(*object, "quantization", path, quantization); result.failed())
        return result;

    if (!parseQuantization(quantization, pattern.quantization))
        return fail(memberPath(path, "quantization"), "unknown quantization");

    // The per-Pattern records are filled here and handed over only when the
    // whole Pattern read; a failure discards everything anyway.
    PatternVoiceCheck voiceCheck;
    voiceCheck.patternPath = path;

    if (form.hasVoices())
    {
        const auto voicesPath = memberPath(path, "voices");
        const auto* voices = arrayOf(property(*object, "voices"));

        if (voices == nullptr)
            return fail(voicesPath, "expected an array");

        for (int k = 0; k < voices->size(); ++k)
        {
            std::pair<std::uint32_t, juce::String> voice;

            if (auto result = parseVoice(voices->getReference(k), elementPath(voicesPath, k), voice); result.failed())
                return result;

            voiceCheck.voices.push_back(std::move(voice));
        }
    }

    LegacyPatternValues legacy;
    auto* legacyRecord = form.hasLegacyValues() ? &legacy : nullptr;
    auto* voiceRecord = form.hasVoices() ? &voiceCheck : nullptr;

    if (auto result = parseNoteList(form, *object, "notes", path, pattern.notes, voiceRecord, legacyRecord);
        result.failed())
        return result;

    hasProgressionKey = hasKey(*object, "progression");

    if (hasProgressionKey)
        if (auto result = parseNoteList(form, *object, "progression", path, pattern.progression, nullptr, legacyRecord);
            result.failed())
            return result;

    const auto pedalPath = memberPath(path, "pedal");
    const auto* pedals = arrayOf(property(*object, "pedal"));

    if (pedals == nullptr)
        return fail(pedalPath, "expected an array");

    for (int k = 0; k < pedals->size(); ++k)
    {
        PedalEvent pedal;

        if (auto result = parsePedalEvent(pedals->getReference(k), elementPath(pedalPath, k), pedal); result.failed())
            return result;

        pattern.pedal.push_back(std::move(pedal));
    }

    if (auto result = parseModifiers(form, property(*object, "modifiers"), memberPath(path, "modifiers"),
                                     pattern.modifiers, legacyRecord != nullptr ? &legacy.density : nullptr);
        result.failed())
        return result;

    if (voiceChecks != nullptr && form.hasVoices())
        voiceChecks->push_back(std::move(voiceCheck));

    if (legacyValues != nullptr && form.hasLegacyValues())
        legacyValues->push_back(std::move(legacy));

    return juce::Result::ok();
}

juce::Result parseSection(const Form& form, const juce::var& value, const juce::String& path, Section& section,
                          std::vector<PatternVoiceCheck>* voiceChecks, std::vector<LegacyPatternValues>* legacyValues)
{
    const auto* object = objectOf(value);

    if (object == nullptr)
        return fail(path, "expected an object");

    if (auto checked = checkProperties(*object, path, form.hasVoices() ? Keys(legacySectionKeys) : Keys(sectionKeys),
                                       form.hasVoices() ? noKeys : Keys(sectionOptionalKeys));
        checked.failed())
        return checked;

    if (hasKey(*object, "scale"))
    {
        ScaleSpec scale;

        if (auto result = parseScaleSpec(property(*object, "scale"), memberPath(path, "scale"), scale); result.failed())
            return result;

        section.scale = std::move(scale);
    }

    if (hasKey(*object, "repeatCount"))
        if (auto result = readIntProperty(*object, "repeatCount", path, section.repeatCount); result.failed())
            return result;

    if (auto result = readStringProperty(*object, "name", path, section.name); result.failed())
        return result;

    if (hasKey(*object, "progressionSound"))
        if (auto result = readBoolProperty(*object, "progressionSound", path, section.progressionSound);
            result.failed())
            return result;

    const auto sequencePath = memberPath(path, "sequence");
    const auto* sequence = arrayOf(property(*object, "sequence"));

    if (sequence == nullptr)
        return fail(sequencePath, "expected an array");

    for (int j = 0; j < sequence->size(); ++j)
    {
        Performance pattern;
        bool hasProgressionKey = false;

        if (auto result = parsePerformance(form, sequence->getReference(j), elementPath(sequencePath, j), pattern,
                                           voiceChecks, legacyValues, hasProgressionKey);
            result.failed())
            return result;

        section.hasProgression = section.hasProgression || hasProgressionKey;
        section.sequence.push_back(std::move(pattern));
    }

    if (section.progressionSound && !section.hasProgression)
        return fail(memberPath(path, "progressionSound"), "requires a progression in this Section");

    return juce::Result::ok();
}

// Old files weighted each note's chance by its importance and the Pattern's
// density at playback; the current model keeps one chance, so the weighting is
// folded into it once.
void upgradeChances(Project& project, const std::vector<LegacyPatternValues>& legacyValues)
{
    std::size_t recordIndex = 0;

    for (auto& section : project.sections)
    {
        for (auto& pattern : section.sequence)
        {
            if (recordIndex >= legacyValues.size())
                return;

            const auto& record = legacyValues[recordIndex++];
            std::size_t eventIndex = 0;

            const auto upgrade = [&record, &eventIndex](NoteEvent& event)
            {
                if (eventIndex < record.importance.size())
                {
                    const auto weighted = (record.importance[eventIndex] * 0.35 + record.density) * event.chance;
                    event.chance = std::clamp(weighted, 0.0, 1.0);
                }

                ++eventIndex;
            };

            for (auto& note : pattern.notes)
                upgrade(note);

            for (auto& event : pattern.progression)
                upgrade(event);
        }
    }
}
} // namespace

juce::Result parseProject(const juce::var& json, Project& out)
{
    const juce::String rootPath = "$";
    const auto* root = objectOf(json);

    if (root == nullptr)
        return fail(rootPath, "expected an object");

    Project project;
    Form form;

    if (auto result = readIntProperty(*root, "version", rootPath, form.version); result.failed())
        return result;

    // The version decides every other form, so it is judged before any key.
    if (form.version == 8)
        return fail("$.version",
                    "version 8 belongs to the archived line experiment; open it on that experimental branch");

    if (form.version == 9)
        return fail("$.version", "version 9 was an unreleased Parts prototype and is not supported");

    if (form.version < 1 || (form.version > 7 && form.version < 10) || form.version > 11)
        return fail("$.version", "must be 1 through 7, 10, or 11");

    if (auto checked = checkProperties(*root, rootPath, form.rootKeys(), noKeys); checked.failed())
        return checked;

    project.pitchSource = PitchSource::chordInput;

    if (form.hasPitchSource())
    {
        juce::String text;

        if (auto result = readStringProperty(*root, "pitchSource", rootPath, text); result.failed())
            return result;

        if (!parsePitchSource(text, project.pitchSource))
            return fail("$.pitchSource", "unknown pitch source");
    }

    // Version 4 briefly stored a note playback mode; it is checked, then dropped.
    if (form.hasNotePlaybackMode())
    {
        juce::String text;

        if (auto result = readStringProperty(*root, "notePlaybackMode", rootPath, text); result.failed())
            return result;

        if (text != "polyphonic" && text != "arpeggiator")
            return fail("$.notePlaybackMode", "unknown note playback mode");
    }

    project.sectionPlaybackMode = SectionPlaybackMode::loopSection;

    if (form.hasSectionPlaybackMode())
    {
        juce::String text;

        if (auto result = readStringProperty(*root, "sectionPlaybackMode", rootPath, text); result.failed())
            return result;

        if (!parseSectionPlaybackMode(text, project.sectionPlaybackMode))
            return fail("$.sectionPlaybackMode", "unknown section playback mode");
    }

    if (form.hasVoices() && project.pitchSource == PitchSource::written)
        return fail("$.pitchSource", "written notes require version 11");

    project.version = 11;

    if (auto result = parseIdentity(property(*root, "identity"), "$.identity", project.name, form.legacyIdentity());
        result.failed())
        return result;

    if (auto result = readIntProperty(*root, "midiChannel", rootPath, project.midiChannel); result.failed())
        return result;

    if (auto result = parseScaleSpec(property(*root, "scale"), "$.scale", project.scale); result.failed())
        return result;

    if (auto result = readStringProperty(*root, "previewChord", rootPath, project.previewChord); result.failed())
        return result;

    if (auto result = readIntProperty(*root, "activeSectionIndex", rootPath, project.activeSectionIndex);
        result.failed())
        return result;

    const juce::String sectionsPath = "$.sections";
    const auto* sections = arrayOf(property(*root, "sections"));

    if (sections == nullptr)
        return fail(sectionsPath, "expected an array");

    std::vector<PatternVoiceCheck> voiceChecks;
    std::vector<LegacyPatternValues> legacyValues;
    auto* voiceCheckList = form.hasVoices() ? &voiceChecks : nullptr;
    auto* legacyList = form.hasLegacyValues() ? &legacyValues : nullptr;

    for (int i = 0; i < sections->size(); ++i)
    {
        Section section;

        if (auto result = parseSection(form, sections->getReference(i), elementPath(sectionsPath, i), section,
                                       voiceCheckList, legacyList);
            result.failed())
            return result;

        project.sections.push_back(std::move(section));
    }

    for (const auto& check : voiceChecks)
        if (auto result = validatePatternVoices(check); result.failed())
            return result;

    if (auto result = validateProjectWithLegacyValues(project, legacyList); result.failed())
        return result;

    if (form.hasLegacyValues())
        upgradeChances(project, legacyValues);

    applyPatternQuantization(project);

    out = std::move(project);
    return juce::Result::ok();
}
} // namespace Dunvane
