/*
 * Turns project JSON of any supported version into a current Project. parseProject reads the
 * version first, and the Form made from it decides which keys each object may have and which old
 * fields are expected. Nested readers each check an object's keys, then pull its values through a
 * FieldReader, which stops at the first fault and reports it with a JsonPath. Values the model no
 * longer holds are gathered in side lists in document order; after validation they are folded into
 * the notes' chances. Everything is built in a local Project that replaces the caller's only at
 * the very end.
 */
#include "model/ProjectJson.h"

#include "model/ProjectJsonKeys.h"

#include "model/ProjectValidation.h"
#include "model/Retouch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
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
using Keys = std::span<const juce::Identifier* const>;

// Key lists of each object form, in the order the missing-key check walks them.
constexpr const juce::Identifier* rootKeysV1[] = {&keys::version, &keys::identity,     &keys::midiChannel,
                                                  &keys::scale,   &keys::previewChord, &keys::activeSectionIndex,
                                                  &keys::sections};
// Version 2 added the pitch source; version 1 songs are taken as chord input.
constexpr const juce::Identifier* rootKeysV2[] = {
    &keys::version, &keys::identity,     &keys::midiChannel,        &keys::pitchSource,
    &keys::scale,   &keys::previewChord, &keys::activeSectionIndex, &keys::sections};
// Serves versions 3, 5, 6, 7, 10 and 11, whose root objects have the same keys.
constexpr const juce::Identifier* currentRootKeys[] = {
    &keys::version, &keys::identity,     &keys::midiChannel,         &keys::pitchSource,
    &keys::scale,   &keys::previewChord, &keys::sectionPlaybackMode, &keys::activeSectionIndex,
    &keys::sections};
// Version 4 differs from the current list only by its note playback mode.
constexpr const juce::Identifier* rootKeysV4[] = {
    &keys::version, &keys::identity,     &keys::midiChannel,         &keys::pitchSource,        &keys::notePlaybackMode,
    &keys::scale,   &keys::previewChord, &keys::sectionPlaybackMode, &keys::activeSectionIndex, &keys::sections};

constexpr const juce::Identifier* legacyIdentityKeys[] = {&keys::name, &keys::role, &keys::instrument};
constexpr const juce::Identifier* identityKeys[] = {&keys::name};

constexpr const juce::Identifier* scaleKeys[] = {&keys::root, &keys::name};

// repeatCount may be absent here although no optional list for this form says so, because
// checkProperties excuses that key everywhere.
constexpr const juce::Identifier* legacySectionKeys[] = {&keys::name, &keys::sequence, &keys::repeatCount};
constexpr const juce::Identifier* sectionKeys[] = {&keys::name, &keys::sequence, &keys::repeatCount,
                                                   &keys::progressionSound, &keys::scale};
constexpr const juce::Identifier* sectionOptionalKeys[] = {&keys::repeatCount, &keys::progressionSound, &keys::scale};

// The form of versions 1 to 7: voices are required and a progression is an unknown property.
constexpr const juce::Identifier* voicePatternKeys[] = {&keys::name,         &keys::category,  &keys::lengthBeats,
                                                        &keys::quantization, &keys::voices,    &keys::notes,
                                                        &keys::pedal,        &keys::modifiers, &keys::repeatCount};
constexpr const juce::Identifier* patternKeys[] = {&keys::name,         &keys::category,  &keys::lengthBeats,
                                                   &keys::quantization, &keys::notes,     &keys::progression,
                                                   &keys::pedal,        &keys::modifiers, &keys::repeatCount};
constexpr const juce::Identifier* patternOptionalKeys[] = {&keys::repeatCount, &keys::progression};

constexpr const juce::Identifier* voiceKeys[] = {&keys::id, &keys::name};

// One list for all versions. What a version requires or refuses is settled by the optional list
// passed with it and by the explicit tests in parseNoteEvent.
constexpr const juce::Identifier* noteKeys[] = {
    &keys::id,         &keys::startBeat, &keys::durationBeats, &keys::voiceId,       &keys::velocity,   &keys::chance,
    &keys::importance, &keys::octave,    &keys::target,        &keys::scalePosition, &keys::freeTiming, &keys::hold};
// voiceId and importance are left out, which makes both required in versions 1 to 7.
constexpr const juce::Identifier* voiceNoteOptionalKeys[] = {&keys::scalePosition, &keys::freeTiming, &keys::hold};
// Version 10 still requires importance; voiceId is listed only to be refused later.
constexpr const juce::Identifier* legacyNoteOptionalKeys[] = {&keys::voiceId, &keys::scalePosition, &keys::freeTiming,
                                                              &keys::hold};
constexpr const juce::Identifier* noteOptionalKeys[] = {&keys::voiceId, &keys::importance, &keys::scalePosition,
                                                        &keys::freeTiming, &keys::hold};

constexpr const juce::Identifier* targetKeys[] = {&keys::basis, &keys::index, &keys::fixedMidiNote,
                                                  &keys::chromaticOffset};
constexpr const juce::Identifier* scalePositionKeys[] = {&keys::degree, &keys::degreeCount, &keys::octave};
constexpr const juce::Identifier* pedalKeys[] = {&keys::id, &keys::startBeat, &keys::durationBeats, &keys::value};

constexpr const juce::Identifier* modifierKeys[] = {&keys::swing,        &keys::density,  &keys::registerOffset,
                                                    &keys::spread,       &keys::humanize, &keys::drift,
                                                    &keys::variationSeed};
// density is missing from this list and so is required up to version 10.
constexpr const juce::Identifier* legacyModifierOptionalKeys[] = {&keys::swing, &keys::drift};
constexpr const juce::Identifier* modifierOptionalKeys[] = {&keys::swing, &keys::density, &keys::drift};

constexpr Keys noKeys{};

// What a document of one version looks like. Versions 8 and 9 never get here.
struct Form
{
    // Overwritten by the document's version before any other member of the Form is asked.
    int version = 11;

    bool legacyIdentity() const noexcept
    {
        return version <= 5;
    }
    bool hasVoices() const noexcept
    {
        // Also the test for the older Section and Pattern shapes, which came without progression,
        // progression sound or a scale of their own.
        return version <= 7;
    }
    bool hasLegacyValues() const noexcept
    {
        // True for version 10 as well: it has no voices but still carries importance and density.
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

// Where a value sits in the document, as "$.sections[0].name". A path only
// points at its parent's, so reading a value that turns out well never
// builds the text; each path lives no longer than the read of its value.
class JsonPath
{
public:
    explicit JsonPath(const char* rootText) : root(rootText) {}
    // Only addresses are kept, so the parent path and the key must outlive this object. Keys from
    // the shared list always do; a parent is a local or a temporary further up the call chain.
    JsonPath(const JsonPath& parentPath, const juce::Identifier& memberKey) : parent(&parentPath), key(&memberKey) {}
    JsonPath(const JsonPath& parentPath, int elementIndex) : parent(&parentPath), index(elementIndex) {}

    juce::String toString() const
    {
        // Climbs to the root and adds one step on the way back, so the cost falls only on a read
        // that fails.
        if (parent == nullptr)
            return root;

        if (key != nullptr)
            return parent->toString() + "." + key->toString();

        return parent->toString() + "[" + juce::String(index) + "]";
    }

private:
    const char* root = nullptr;
    const JsonPath* parent = nullptr;
    const juce::Identifier* key = nullptr;
    int index = 0;
};

juce::Result fail(const juce::String& path, const char* rule)
{
    return juce::Result::fail(path + ": " + rule);
}

juce::Result fail(const JsonPath& path, const char* rule)
{
    return fail(path.toString(), rule);
}

JsonPath memberPath(const JsonPath& parentPath, const juce::Identifier& key)
{
    return {parentPath, key};
}

JsonPath elementPath(const JsonPath& arrayPath, int index)
{
    return {arrayPath, index};
}

// Pooled identifiers with the same text are the same identifier.
bool contains(Keys keys, const juce::Identifier& name)
{
    return std::any_of(keys.begin(), keys.end(), [&name](const juce::Identifier* key) { return name == *key; });
}

bool hasKey(const juce::DynamicObject& object, const juce::Identifier& key)
{
    return object.hasProperty(key);
}

const juce::var& property(const juce::DynamicObject& object, const juce::Identifier& key)
{
    return object.getProperty(key);
}

bool isNumber(const juce::var& value)
{
    return value.isInt() || value.isInt64() || value.isDouble();
}

// Anything the literal helpers write for a known code reads back as that code;
// the match is exact, so "Scale" or " scale" is not "scale". Each list of
// literals is made once, not once per value read.
template <typename Code, typename Literal>
std::vector<juce::String> literalsOf(int codeCount, Literal literalOf)
{
    // The position in the list is the code itself. The count given by the caller must therefore
    // cover the whole enumeration, or the literals past it are refused as unknown.
    std::vector<juce::String> literals;

    for (int candidate = 0; candidate < codeCount; ++candidate)
        literals.push_back(literalOf(static_cast<Code>(candidate)));

    return literals;
}

template <typename Code>
bool parseLiteral(const juce::String& text, const std::vector<juce::String>& literals, Code& code)
{
    // A text that matches nothing leaves code as it was.
    for (size_t candidate = 0; candidate < literals.size(); ++candidate)
    {
        if (text == literals[candidate])
        {
            code = static_cast<Code>(candidate);
            return true;
        }
    }

    return false;
}

bool parsePitchSource(const juce::String& text, PitchSource& code)
{
    // Built on the first call and shared afterwards; C++ makes the initialisation of a local
    // static happen once even with several threads.
    static const auto literals = literalsOf<PitchSource>(3, pitchSourceLiteral);
    return parseLiteral(text, literals, code);
}

bool parseSectionPlaybackMode(const juce::String& text, SectionPlaybackMode& code)
{
    static const auto literals = literalsOf<SectionPlaybackMode>(2, sectionPlaybackModeLiteral);
    return parseLiteral(text, literals, code);
}

bool parseQuantization(const juce::String& text, Quantization& code)
{
    static const auto literals = literalsOf<Quantization>(5, quantizationLiteral);
    return parseLiteral(text, literals, code);
}

bool parseTargetBasis(const juce::String& text, TargetBasis& code)
{
    static const auto literals = literalsOf<TargetBasis>(4, targetBasisLiteral);
    return parseLiteral(text, literals, code);
}

juce::Result readIntProperty(const juce::DynamicObject& object, const juce::Identifier& key, const JsonPath& parentPath,
                             std::int32_t& target)
{
    const auto& value = property(object, key);

    if (value.isInt())
    {
        target = static_cast<int>(value);
        return juce::Result::ok();
    }

    // Booleans and numeric strings stop here: JUCE would convert both, but isNumber accepts only
    // the three numeric kinds.
    if (!isNumber(value))
        return fail(memberPath(parentPath, key), "expected a number");

    // A 64-bit integer beyond 2^53 would round on its way to double and could
    // land inside the range, so whole 64-bit values are tested as integers.
    if (value.isInt64())
    {
        const auto wide = static_cast<juce::int64>(value);

        // 2147483648 is refused here, one past the largest 32-bit value.
        if (wide < -2147483648LL || wide > 2147483647LL)
            return fail(memberPath(parentPath, key), "expected an integer");

        target = static_cast<std::int32_t>(wide);
        return juce::Result::ok();
    }

    const auto number = static_cast<double>(value);

    // 3.0 passes as 3, 3.5 does not. The range must be tested before the cast, since converting a
    // double outside the target's range is undefined.
    if (!std::isfinite(number) || std::floor(number) != number || number < -2147483648.0 || number > 2147483647.0)
        return fail(memberPath(parentPath, key), "expected an integer");

    target = static_cast<std::int32_t>(number);
    return juce::Result::ok();
}

juce::Result readNumberProperty(const juce::DynamicObject& object, const juce::Identifier& key,
                                const JsonPath& parentPath, double& target)
{
    const auto& value = property(object, key);

    if (!isNumber(value))
        return fail(memberPath(parentPath, key), "expected a number");

    // A 64-bit integer beyond 2^53 may be rounded here, which a fractional field can bear and
    // readIntProperty cannot.
    const auto number = static_cast<double>(value);

    if (!std::isfinite(number))
        return fail(memberPath(parentPath, key), "must be finite");

    target = number;
    return juce::Result::ok();
}

juce::Result readStringProperty(const juce::DynamicObject& object, const juce::Identifier& key,
                                const JsonPath& parentPath, juce::String& target)
{
    const auto& value = property(object, key);

    if (!value.isString())
        return fail(memberPath(parentPath, key), "expected a string");

    target = value.toString();
    return juce::Result::ok();
}

// Only called for a key that is present; an absent flag keeps its default.
juce::Result readBoolProperty(const juce::DynamicObject& object, const juce::Identifier& key,
                              const JsonPath& parentPath, bool& target)
{
    const auto& value = property(object, key);

    if (!value.isBool())
        return fail(memberPath(parentPath, key), "expected a boolean");

    target = static_cast<bool>(value);
    return juce::Result::ok();
}

// Runs before any value of the object is read, so a stray or missing key is
// reported ahead of a type fault in the same object.
juce::Result checkProperties(const juce::DynamicObject& object, const JsonPath& path, Keys keys, Keys optional)
{
    // JUCE offers the member list only through a non-const accessor; it is
    // iterated here, never changed.
    const auto& members = const_cast<juce::DynamicObject&>(object).getProperties();

    // Unknown keys are looked for first, so an object with both a stray and a missing key reports
    // the stray one.
    for (const auto& member : members)
        if (!contains(keys, member.name))
            return juce::Result::fail(path.toString() + "." + member.name.toString() + ": unknown property");

    for (const auto* key : keys)
    {
        // repeatCount is excused in every object that lists it, and its readers use
        // optionalInteger to match.
        const auto mayBeAbsent = *key == keys::repeatCount || contains(optional, *key);

        if (!mayBeAbsent && !hasKey(object, *key))
            return fail(memberPath(path, *key), "missing property");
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

// Reads the fields of one object in order and keeps the first fault: once a
// read has failed, the later ones do nothing. A record's reader is then the
// list of its fields, and reports what the first bad field says.
class FieldReader
{
public:
    // Holds references to both, so neither the object nor the path may be a temporary that ends
    // before the reader does.
    FieldReader(const juce::DynamicObject& objectToRead, const JsonPath& objectPath)
        : object(objectToRead), path(objectPath)
    {
    }

    FieldReader& integer(const juce::Identifier& key, std::int32_t& target)
    {
        return then([&] { return readIntProperty(object, key, path, target); });
    }

    FieldReader& number(const juce::Identifier& key, double& target)
    {
        return then([&] { return readNumberProperty(object, key, path, target); });
    }

    FieldReader& text(const juce::Identifier& key, juce::String& target)
    {
        return then([&] { return readStringProperty(object, key, path, target); });
    }

    // Optional fields: an absent one keeps the target as it is.
    FieldReader& optionalInteger(const juce::Identifier& key, std::int32_t& target)
    {
        // Absence is harmless only because checkProperties has already reported the keys that must
        // be there.
        return hasKey(object, key) ? integer(key, target) : *this;
    }

    FieldReader& optionalNumber(const juce::Identifier& key, double& target)
    {
        return hasKey(object, key) ? number(key, target) : *this;
    }

    FieldReader& optionalFlag(const juce::Identifier& key, bool& target)
    {
        return hasKey(object, key) ? then([&] { return readBoolProperty(object, key, path, target); }) : *this;
    }

    // A text that must be one of a code's literals.
    template <typename Code>
    FieldReader& literal(const juce::Identifier& key, bool (*parse)(const juce::String&, Code&), Code& code,
                         const char* unknown)
    {
        // If the text cannot be read, written stays empty, but the parse below is skipped and the
        // type fault is the one reported.
        juce::String written;
        text(key, written);
        return then([&] { return parse(written, code) ? juce::Result::ok() : fail(memberPath(path, key), unknown); });
    }

    // A nested object, read by parse(value, path, record).
    template <typename Record, typename Parse>
    FieldReader& child(const juce::Identifier& key, Parse parse, Record& record)
    {
        // The temporary path lives until parse returns, long enough for every path built on top of
        // it inside.
        return then([&] { return parse(property(object, key), memberPath(path, key), record); });
    }

    // An array whose elements parseElement(value, path, record) reads; records
    // are appended only once read.
    template <typename Record, typename ParseElement>
    FieldReader& list(const juce::Identifier& key, std::vector<Record>& records, ParseElement parseElement)
    {
        return then(
            [&]
            {
                const auto listPath = memberPath(path, key);
                const auto* elements = arrayOf(property(object, key));

                if (elements == nullptr)
                    return fail(listPath, "expected an array");

                // No reserve from the element count: a huge array of junk must
                // fail on its first element rather than allocate records for
                // all of them.
                for (int k = 0; k < elements->size(); ++k)
                {
                    // A fresh record for each element keeps one element's optional values from
                    // leaking into the next.
                    Record record;

                    if (auto result = parseElement(elements->getReference(k), elementPath(listPath, k), record);
                        result.failed())
                        return result;

                    // On a fault the records read so far stay in the vector; this does no harm,
                    // since the whole Project is dropped.
                    records.push_back(std::move(record));
                }

                return juce::Result::ok();
            });
    }

    // Any other step, run only while every read before it succeeded.
    template <typename Step>
    FieldReader& then(Step&& step)
    {
        // Steps run at once or not at all and are never stored, so their lambdas may capture
        // locals by reference.
        if (outcome.wasOk())
            outcome = step();

        return *this;
    }

    bool ok() const noexcept
    {
        return outcome.wasOk();
    }

    const juce::Result& result() const noexcept
    {
        return outcome;
    }

private:
    const juce::DynamicObject& object;
    const JsonPath& path;
    juce::Result outcome = juce::Result::ok();
};

// The object behind value with its keys checked, ahead of any of its values.
juce::Result openObject(const juce::var& value, const JsonPath& path, Keys keys, Keys optional,
                        const juce::DynamicObject*& object)
{
    // Set even when the key check then fails, so callers use the object only after a good result.
    object = objectOf(value);

    if (object == nullptr)
        return fail(path, "expected an object");

    return checkProperties(*object, path, keys, optional);
}

juce::Result parseIdentity(const juce::var& value, const JsonPath& path, juce::String& name, bool legacy)
{
    const juce::DynamicObject* object = nullptr;

    // The casts to Keys are needed: the two arrays differ in length and so in type, and the
    // conditional operator could not choose between them.
    if (auto opened = openObject(value, path, legacy ? Keys(legacyIdentityKeys) : Keys(identityKeys), noKeys, object);
        opened.failed())
        return opened;

    FieldReader fields(*object, path);

    // Older files named the instrument role here; the model has no place for
    // them any more, but they still have to be well formed.
    juce::String dropped;

    // Both texts go into the same string, as only their type matters. They are read before the
    // name, so a fault in them is reported first.
    if (legacy)
        fields.text(keys::role, dropped).text(keys::instrument, dropped);

    return fields.text(keys::name, name).result();
}

juce::Result parseScaleSpec(const juce::var& value, const JsonPath& path, ScaleSpec& scale)
{
    const juce::DynamicObject* object = nullptr;

    if (auto opened = openObject(value, path, scaleKeys, noKeys, object); opened.failed())
        return opened;

    // Checks types only. Whether the values make sense is left to the validation that parseProject
    // runs on the finished Project.
    return FieldReader(*object, path).integer(keys::root, scale.root).text(keys::name, scale.name).result();
}

juce::Result parseNoteTarget(const juce::var& value, const JsonPath& path, NoteTarget& target)
{
    const juce::DynamicObject* object = nullptr;

    if (auto opened = openObject(value, path, targetKeys, noKeys, object); opened.failed())
        return opened;

    // All four members are required whatever the basis, so a scale target still has to carry a
    // fixedMidiNote.
    return FieldReader(*object, path)
        .literal(keys::basis, parseTargetBasis, target.basis, "unknown target basis")
        .integer(keys::index, target.index)
        .integer(keys::fixedMidiNote, target.fixedMidiNote)
        .integer(keys::chromaticOffset, target.chromaticOffset)
        .result();
}

juce::Result parseScalePosition(const juce::var& value, const JsonPath& path, ScalePosition& position)
{
    const juce::DynamicObject* object = nullptr;

    if (auto opened = openObject(value, path, scalePositionKeys, noKeys, object); opened.failed())
        return opened;

    return FieldReader(*object, path)
        .integer(keys::degree, position.degree)
        .integer(keys::degreeCount, position.degreeCount)
        .integer(keys::octave, position.octave)
        .result();
}

juce::Result parseOptionalScalePosition(const juce::var& value, const JsonPath& path,
                                        std::optional<ScalePosition>& position)
{
    ScalePosition read;

    if (auto result = parseScalePosition(value, path, read); result.failed())
        return result;

    // The optional is filled only after the whole object was read, so it never holds half a
    // position.
    position = read;
    return juce::Result::ok();
}

juce::Result parseNoteEvent(const Form& form, const juce::var& value, const JsonPath& path, NoteEvent& note,
                            PatternVoiceCheck* voiceCheck, LegacyPatternValues* legacy)
{
    // The strictest list is for versions 1 to 7, where voiceId and importance are required.
    // Version 10 lets voiceId through to the refusal below, and version 11 does so for importance
    // too.
    const auto optional = form.hasVoices()
                              ? Keys(voiceNoteOptionalKeys)
                              : (form.hasLegacyValues() ? Keys(legacyNoteOptionalKeys) : Keys(noteOptionalKeys));
    const juce::DynamicObject* object = nullptr;

    if (auto opened = openObject(value, path, noteKeys, optional, object); opened.failed())
        return opened;

    // The form lists these keys as optional only so that their presence can be
    // refused by name once the version dropped them.
    if (!form.hasVoices() && hasKey(*object, keys::voiceId))
        return fail(memberPath(path, keys::voiceId), "unknown property");

    if (!form.hasLegacyValues() && hasKey(*object, keys::importance))
        return fail(memberPath(path, keys::importance), "unknown property");

    // An absent flag keeps its target, so both are set to their meaning of "not written" first.
    note.freeTiming = false;
    note.hold = false;

    FieldReader fields(*object, path);
    fields.optionalFlag(keys::freeTiming, note.freeTiming)
        .optionalFlag(keys::hold, note.hold)
        .text(keys::id, note.id)
        .number(keys::startBeat, note.startBeat)
        .number(keys::durationBeats, note.durationBeats);

    std::int32_t voiceId = 0;

    // Read at this point to keep the order in which faults are reported. The id goes to the side
    // record, since the note itself has no voice, and is checked against the Pattern's voices
    // after the whole read.
    if (form.hasVoices() && fields.integer(keys::voiceId, voiceId).ok() && voiceCheck != nullptr)
        voiceCheck->noteVoiceIds.push_back(voiceId);

    fields.integer(keys::velocity, note.velocity).number(keys::chance, note.chance);

    double importance = 0.0;

    // One entry for each note read, in document order. upgradeChances finds a note's entry by
    // counting alone, so skipping or reordering an entry would give notes each other's weights.
    if (form.hasLegacyValues() && fields.number(keys::importance, importance).ok() && legacy != nullptr)
        legacy->importance.push_back(importance);

    fields.integer(keys::octave, note.octave).child(keys::target, parseNoteTarget, note.target);

    // Without the key the note keeps no scale position, which is different from one filled with
    // zeros.
    if (hasKey(*object, keys::scalePosition))
        fields.child(keys::scalePosition, parseOptionalScalePosition, note.scalePosition);

    return fields.result();
}

juce::Result parsePedalEvent(const juce::var& value, const JsonPath& path, PedalEvent& pedal)
{
    const juce::DynamicObject* object = nullptr;

    if (auto opened = openObject(value, path, pedalKeys, noKeys, object); opened.failed())
        return opened;

    return FieldReader(*object, path)
        .text(keys::id, pedal.id)
        .number(keys::startBeat, pedal.startBeat)
        .number(keys::durationBeats, pedal.durationBeats)
        .integer(keys::value, pedal.value)
        .result();
}

juce::Result parseVoice(const juce::var& value, const JsonPath& path, std::pair<std::uint32_t, juce::String>& voice)
{
    const juce::DynamicObject* object = nullptr;

    if (auto opened = openObject(value, path, voiceKeys, noKeys, object); opened.failed())
        return opened;

    std::int32_t id = 0;
    FieldReader fields(*object, path);

    // Kept unsigned so that a negative id fails the voice check's upper bound.
    if (fields.integer(keys::id, id).ok())
        voice.first = static_cast<std::uint32_t>(id);

    return fields.text(keys::name, voice.second).result();
}

juce::Result parseModifiers(const Form& form, const juce::var& value, const JsonPath& path,
                            PerformanceModifiers& modifiers, double* density)
{
    const juce::DynamicObject* object = nullptr;

    if (auto opened =
            openObject(value, path, modifierKeys,
                       form.hasLegacyValues() ? Keys(legacyModifierOptionalKeys) : Keys(modifierOptionalKeys), object);
        opened.failed())
        return opened;

    FieldReader fields(*object, path);

    // "swing" is accepted in every version and never read: the engine has no swing.
    if (form.hasLegacyValues())
    {
        // Required in these versions by the optional list above, so the 1.0 never stands in for a
        // missing key. The value leaves through the pointer because the current modifiers have no
        // density.
        double legacyDensity = 1.0;

        if (fields.number(keys::density, legacyDensity).ok() && density != nullptr)
            *density = legacyDensity;
    }
    else if (hasKey(*object, keys::density))
    {
        return fail(memberPath(path, keys::density), "unknown property");
    }

    // Drift may be absent, and then means none.
    modifiers.drift = 0.0;
    std::int32_t seed = 0;

    fields.integer(keys::registerOffset, modifiers.registerOffset)
        .number(keys::spread, modifiers.spread)
        .number(keys::humanize, modifiers.humanize)
        .optionalNumber(keys::drift, modifiers.drift)
        .integer(keys::variationSeed, seed)
        .then(
            [&]
            {
                // The seed is read as a signed number, so it reaches at most 2147483647 although
                // it is stored unsigned. A negative one must be refused here, before the cast
                // would turn it into a large valid seed.
                if (seed < 0)
                    return fail(memberPath(path, keys::variationSeed), "must be zero or positive");

                modifiers.variationSeed = static_cast<std::uint32_t>(seed);
                return juce::Result::ok();
            });

    return fields.result();
}

juce::Result parsePerformance(const Form& form, const juce::var& value, const JsonPath& path, Performance& pattern,
                              std::vector<PatternVoiceCheck>* voiceChecks,
                              std::vector<LegacyPatternValues>* legacyValues, bool& hasProgressionKey)
{
    // Cleared first, so that the caller gets a definite answer even if the object cannot be
    // opened.
    hasProgressionKey = false;
    const juce::DynamicObject* object = nullptr;

    if (auto opened = openObject(value, path, form.hasVoices() ? Keys(voicePatternKeys) : Keys(patternKeys),
                                 form.hasVoices() ? noKeys : Keys(patternOptionalKeys), object);
        opened.failed())
        return opened;

    FieldReader fields(*object, path);
    fields.optionalInteger(keys::repeatCount, pattern.repeatCount)
        .text(keys::name, pattern.name)
        .text(keys::category, pattern.category)
        .number(keys::lengthBeats, pattern.lengthBeats)
        .literal(keys::quantization, parseQuantization, pattern.quantization, "unknown quantization");

    // The per-Pattern records are filled here and handed over only when the
    // whole Pattern read; a failure discards everything anyway.
    PatternVoiceCheck voiceCheck;
    // Kept as text because the voice checks run after the whole document was read, when this path
    // no longer exists.
    voiceCheck.patternPath = path.toString();

    if (form.hasVoices())
        fields.list(keys::voices, voiceCheck.voices, parseVoice);

    LegacyPatternValues legacy;
    // Null pointers tell the note reader that the version has nothing of that kind to record.
    auto* legacyRecord = form.hasLegacyValues() ? &legacy : nullptr;
    auto* voiceRecord = form.hasVoices() ? &voiceCheck : nullptr;

    // Makes the reader for one list of notes. The inner lambda copies the record pointers and
    // refers only to form, so it stays usable after this one returns.
    const auto noteReader = [&form, legacyRecord](PatternVoiceCheck* noteVoices)
    {
        return [&form, legacyRecord, noteVoices](const juce::var& element, const JsonPath& itemPath, NoteEvent& note)
        { return parseNoteEvent(form, element, itemPath, note, noteVoices, legacyRecord); };
    };

    // Notes must be read before the progression: both add to the same importance list, and
    // upgradeChances walks them in this order.
    fields.list(keys::notes, pattern.notes, noteReader(voiceRecord));

    // The presence of the key counts, not its content: an empty array still makes a progression.
    hasProgressionKey = hasKey(*object, keys::progression);

    if (hasProgressionKey)
        fields.list(keys::progression, pattern.progression, noteReader(nullptr));

    fields.list(keys::pedal, pattern.pedal, parsePedalEvent)
        .then(
            [&]
            {
                // Goes through then rather than child, because parseModifiers also needs the form
                // and a place for the old density.
                return parseModifiers(form, property(*object, keys::modifiers), memberPath(path, keys::modifiers),
                                      pattern.modifiers, legacyRecord != nullptr ? &legacy.density : nullptr);
            });

    if (fields.result().failed())
        return fields.result();

    // Moved out only for a Pattern that was read in full, which keeps one record for each Pattern
    // in document order.
    if (voiceChecks != nullptr && form.hasVoices())
        voiceChecks->push_back(std::move(voiceCheck));

    if (legacyValues != nullptr && form.hasLegacyValues())
        legacyValues->push_back(std::move(legacy));

    return juce::Result::ok();
}

juce::Result parseSection(const Form& form, const juce::var& value, const JsonPath& path, Section& section,
                          std::vector<PatternVoiceCheck>* voiceChecks, std::vector<LegacyPatternValues>* legacyValues)
{
    const juce::DynamicObject* object = nullptr;

    if (auto opened = openObject(value, path, form.hasVoices() ? Keys(legacySectionKeys) : Keys(sectionKeys),
                                 form.hasVoices() ? noKeys : Keys(sectionOptionalKeys), object);
        opened.failed())
        return opened;

    FieldReader fields(*object, path);

    if (hasKey(*object, keys::scale))
    {
        // Read into a local first, so the Section gets a scale only when both its root and its
        // name were good.
        ScaleSpec scale;

        if (fields.child(keys::scale, parseScaleSpec, scale).ok())
            section.scale = std::move(scale);
    }

    fields.optionalInteger(keys::repeatCount, section.repeatCount)
        .text(keys::name, section.name)
        .optionalFlag(keys::progressionSound, section.progressionSound)
        .list(keys::sequence, section.sequence,
              [&](const juce::var& element, const JsonPath& itemPath, Performance& pattern)
              {
                  bool hasProgressionKey = false;
                  auto result =
                      parsePerformance(form, element, itemPath, pattern, voiceChecks, legacyValues, hasProgressionKey);
                  // One Pattern with the key is enough for the whole Section. It is noted even for
                  // a Pattern that fails, which does not matter because the read ends there.
                  section.hasProgression = section.hasProgression || hasProgressionKey;
                  return result;
              });

    if (fields.result().failed())
        return fields.result();

    // Can be judged only now: the flag is read before the sequence, and whether there is a
    // progression is known once every Pattern has been seen.
    if (section.progressionSound && !section.hasProgression)
        return fail(memberPath(path, keys::progressionSound), "requires a progression in this Section");

    return juce::Result::ok();
}

// Old files weighted each note's chance by its importance and the Pattern's
// density at playback; the current model keeps one chance, so the weighting is
// folded into it once.
void upgradeChances(Project& project, const std::vector<LegacyPatternValues>& legacyValues)
{
    // Counts Patterns across all Sections, since the records form one flat list: with three
    // Patterns in the first Section, the second Section begins at record 3.
    std::size_t recordIndex = 0;

    for (auto& section : project.sections)
    {
        for (auto& pattern : section.sequence)
        {
            if (recordIndex >= legacyValues.size())
                return;

            const auto& record = legacyValues[recordIndex++];
            // Starts at 0 for each Pattern and runs on from its notes into its progression,
            // matching the order in which parsePerformance gathered the weights.
            std::size_t eventIndex = 0;

            const auto upgrade = [&record, &eventIndex](NoteEvent& event)
            {
                if (eventIndex < record.importance.size())
                {
                    // Importance 0.4, density 0.8 and chance 0.5 give (0.14 + 0.8) * 0.5 = 0.47.
                    // The factor can pass 1: with importance and density both 1, a chance of 0.9
                    // comes to 1.215 and is held at 1.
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
    const JsonPath rootPath("$");
    const auto* root = objectOf(json);

    if (root == nullptr)
        return fail(rootPath, "expected an object");

    Project project;
    Form form;

    // Read ahead of the key check, so a missing version is reported as "expected a number" rather
    // than as a missing property.
    if (auto result = readIntProperty(*root, keys::version, rootPath, form.version); result.failed())
        return result;

    // The version decides every other form, so it is judged before any key.
    if (form.version == 8)
        return fail("$.version",
                    "version 8 belongs to the archived line experiment; open it on that experimental branch");

    if (form.version == 9)
        return fail("$.version", "version 9 was an unreleased Parts prototype and is not supported");

    // The gap between 7 and 10 is named here as well, though 8 and 9 have already been answered
    // with messages of their own.
    if (form.version < 1 || (form.version > 7 && form.version < 10) || form.version > 11)
        return fail("$.version", "must be 1 through 7, 10, or 11");

    if (auto checked = checkProperties(*root, rootPath, form.rootKeys(), noKeys); checked.failed())
        return checked;

    FieldReader fields(*root, rootPath);
    // Stands for version 1, which has no such key; later versions must write it and so replace it.
    project.pitchSource = PitchSource::chordInput;

    if (form.hasPitchSource())
        fields.literal(keys::pitchSource, parsePitchSource, project.pitchSource, "unknown pitch source");

    // Version 4 briefly stored a note playback mode; it is checked, then dropped.
    if (form.hasNotePlaybackMode())
    {
        juce::String text;
        // The text is compared directly, as no enumeration is left for it.
        fields.text(keys::notePlaybackMode, text)
            .then(
                [&text]
                {
                    return text == "polyphonic" || text == "arpeggiator"
                               ? juce::Result::ok()
                               : fail("$.notePlaybackMode", "unknown note playback mode");
                });
    }

    // What versions 1 and 2 get, as they have no key for it.
    project.sectionPlaybackMode = SectionPlaybackMode::loopSection;

    if (form.hasSectionPlaybackMode())
        fields.literal(keys::sectionPlaybackMode, parseSectionPlaybackMode, project.sectionPlaybackMode,
                       "unknown section playback mode");

    // Stops here so that the next test looks at a pitch source that was really read.
    if (fields.result().failed())
        return fields.result();

    if (form.hasVoices() && project.pitchSource == PitchSource::written)
        return fail("$.pitchSource", "written notes require version 11");

    // From here on the song counts as current whatever the document said; form still holds the
    // original version for the remaining reads.
    project.version = 11;

    std::vector<PatternVoiceCheck> voiceChecks;
    std::vector<LegacyPatternValues> legacyValues;
    // Versions without these values pass null, and the nested readers then record nothing.
    auto* voiceCheckList = form.hasVoices() ? &voiceChecks : nullptr;
    auto* legacyList = form.hasLegacyValues() ? &legacyValues : nullptr;

    // Carries on with the same reader. Identity goes through then because parseIdentity takes the
    // extra legacy flag, which child cannot pass.
    fields
        .then(
            [&]
            {
                return parseIdentity(property(*root, keys::identity), memberPath(rootPath, keys::identity),
                                     project.name, form.legacyIdentity());
            })
        .integer(keys::midiChannel, project.midiChannel)
        .child(keys::scale, parseScaleSpec, project.scale)
        .text(keys::previewChord, project.previewChord)
        .integer(keys::activeSectionIndex, project.activeSectionIndex)
        .list(keys::sections, project.sections,
              [&](const juce::var& element, const JsonPath& itemPath, Section& section)
              { return parseSection(form, element, itemPath, section, voiceCheckList, legacyList); });

    if (fields.result().failed())
        return fields.result();

    // Voices are checked ahead of the Project as a whole, so a document with faults in both
    // reports the voice first.
    for (const auto& check : voiceChecks)
        if (auto result = validatePatternVoices(check); result.failed())
            return result;

    // The old weights are handed over as they were written, before any of them is folded into a
    // chance.
    if (auto result = validateProjectWithLegacyValues(project, legacyList); result.failed())
        return result;

    // Must follow validation: the clamp inside would pull an out-of-range chance back into 0..1
    // and hide it from the check.
    if (form.hasLegacyValues())
        upgradeChances(project, legacyValues);

    applyPatternQuantization(project);

    // The only write to the caller's Project, with nothing after it that can fail.
    out = std::move(project);
    return juce::Result::ok();
}
} // namespace Dunvane
