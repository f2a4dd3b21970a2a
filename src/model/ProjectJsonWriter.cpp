/*
 * Builds the JSON value of a song as a tree of juce::DynamicObject nodes, from the song object
 * down through Sections and their patterns to single events. Each level fills its own object and
 * hands its lists to arrayOf together with the function that writes one record. Members appear in
 * the text in the order they are set, and several are left out when they hold their default value.
 * The values are not checked on the way. The count in projectJsonBytes is meant to equal this
 * output's text, so a member added, dropped or made conditional here has to be matched there.
 */
#include "model/ProjectJson.h"

#include "model/ProjectJsonKeys.h"

namespace Dunvane
{
namespace
{
// Literals indexed by enumeration code; a code outside the list writes as "".
template <size_t N>
juce::String literalFor(const char* const (&literals)[N], std::int32_t code)
{
    // With the five quantization literals, code 4 gives "1/32" while 5 or -1 gives an empty string
    // instead of reading outside the array.
    return code >= 0 && static_cast<size_t>(code) < N ? juce::String(literals[code]) : juce::String();
}

// Position is meaning in these four lists: the enumerator's numeric value picks the entry, so
// reordering either side changes what is written for existing songs.
constexpr const char* pitchSourceLiterals[] = {"chordInput", "scale", "written"};
constexpr const char* sectionPlaybackModeLiterals[] = {"loopSection", "advanceSections"};
constexpr const char* quantizationLiterals[] = {"free", "1/4", "1/8", "1/16", "1/32"};
constexpr const char* targetBasisLiterals[] = {"chord", "scale", "input", "fixed"};

// The returned pointer holds one reference. Callers finish with object.get(), and the juce::var
// built from it takes its own reference before the local pointer lets go, so the object outlives
// the function.
juce::DynamicObject::Ptr newObject()
{
    return new juce::DynamicObject();
}

// Keeps the records' order, and an empty list still yields an array, so the member is present as
// [] rather than missing.
template <typename Record, typename Writer>
juce::var arrayOf(const std::vector<Record>& records, Writer writeRecord)
{
    juce::Array<juce::var> array;
    array.ensureStorageAllocated(static_cast<int>(records.size()));

    for (const auto& record : records)
        array.add(writeRecord(record));

    return array;
}

juce::var scalePositionJsonObject(const ScalePosition& position)
{
    auto object = newObject();
    object->setProperty(keys::degree, position.degree);
    object->setProperty(keys::degreeCount, position.degreeCount);
    object->setProperty(keys::octave, position.octave);
    return object.get();
}
} // namespace

juce::String pitchSourceLiteral(PitchSource source)
{
    return literalFor(pitchSourceLiterals, static_cast<std::int32_t>(source));
}

juce::String sectionPlaybackModeLiteral(SectionPlaybackMode mode)
{
    return literalFor(sectionPlaybackModeLiterals, static_cast<std::int32_t>(mode));
}

juce::String quantizationLiteral(Quantization quantization)
{
    return literalFor(quantizationLiterals, static_cast<std::int32_t>(quantization));
}

juce::String targetBasisLiteral(TargetBasis basis)
{
    return literalFor(targetBasisLiterals, static_cast<std::int32_t>(basis));
}

juce::var scaleJsonObject(const ScaleSpec& scale)
{
    auto object = newObject();
    object->setProperty(keys::root, scale.root);
    object->setProperty(keys::name, scale.name);
    return object.get();
}

juce::var targetJsonObject(const NoteTarget& target)
{
    auto object = newObject();
    object->setProperty(keys::basis, targetBasisLiteral(target.basis));
    object->setProperty(keys::index, target.index);
    object->setProperty(keys::fixedMidiNote, target.fixedMidiNote);
    object->setProperty(keys::chromaticOffset, target.chromaticOffset);
    return object.get();
}

// Serves both the notes and the progression list, so the two share one event format.
juce::var noteEventJsonObject(const NoteEvent& note)
{
    auto object = newObject();
    object->setProperty(keys::id, note.id);
    object->setProperty(keys::startBeat, note.startBeat);
    object->setProperty(keys::durationBeats, note.durationBeats);
    object->setProperty(keys::velocity, note.velocity);
    object->setProperty(keys::chance, note.chance);
    object->setProperty(keys::octave, note.octave);
    object->setProperty(keys::target, targetJsonObject(note.target));

    // The two flags are written only when set, so a missing member stands for false and plain
    // notes cost no extra bytes.
    if (note.freeTiming)
        object->setProperty(keys::freeTiming, true);

    if (note.hold)
        object->setProperty(keys::hold, true);

    if (note.scalePosition)
        object->setProperty(keys::scalePosition, scalePositionJsonObject(*note.scalePosition));

    return object.get();
}

juce::var pedalEventJsonObject(const PedalEvent& pedal)
{
    auto object = newObject();
    object->setProperty(keys::id, pedal.id);
    object->setProperty(keys::startBeat, pedal.startBeat);
    object->setProperty(keys::durationBeats, pedal.durationBeats);
    object->setProperty(keys::value, pedal.value);
    return object.get();
}

juce::var modifiersJsonObject(const PerformanceModifiers& modifiers)
{
    auto object = newObject();
    object->setProperty(keys::registerOffset, modifiers.registerOffset);
    object->setProperty(keys::spread, modifiers.spread);
    object->setProperty(keys::humanize, modifiers.humanize);

    // Zero drift is left out, and so is NaN, because the comparison is false for it.
    if (modifiers.drift > 0.0)
        object->setProperty(keys::drift, modifiers.drift);

    // Widened without sign: the seed is unsigned and must never read as negative.
    object->setProperty(keys::variationSeed, static_cast<juce::int64>(modifiers.variationSeed));
    return object.get();
}

// A pattern does not know whether its Section has a progression, so the caller passes that in.
// With the flag set, an empty list is still written as [].
juce::var performanceJsonObject(const Performance& pattern, bool sectionHasProgression)
{
    auto object = newObject();
    object->setProperty(keys::name, pattern.name);
    object->setProperty(keys::category, pattern.category);
    object->setProperty(keys::lengthBeats, pattern.lengthBeats);

    if (pattern.repeatCount != 1)
        object->setProperty(keys::repeatCount, pattern.repeatCount);

    object->setProperty(keys::quantization, quantizationLiteral(pattern.quantization));
    object->setProperty(keys::notes, arrayOf(pattern.notes, noteEventJsonObject));

    // The progression belongs to the Section: without one, the lists are not part of the song.
    if (sectionHasProgression)
        object->setProperty(keys::progression, arrayOf(pattern.progression, noteEventJsonObject));

    object->setProperty(keys::pedal, arrayOf(pattern.pedal, pedalEventJsonObject));
    object->setProperty(keys::modifiers, modifiersJsonObject(pattern.modifiers));
    return object.get();
}

juce::var sectionJsonObject(const Section& section)
{
    auto object = newObject();
    object->setProperty(keys::name, section.name);

    if (section.repeatCount != 1)
        object->setProperty(keys::repeatCount, section.repeatCount);

    // A sound flag without a progression is dropped here, the same pairing that checkSectionHeader
    // refuses.
    if (section.hasProgression && section.progressionSound)
        object->setProperty(keys::progressionSound, true);

    if (section.scale)
        object->setProperty(keys::scale, scaleJsonObject(*section.scale));

    // The lambda is there to carry the Section's progression flag down to each pattern, since
    // arrayOf passes only the record.
    object->setProperty(keys::sequence, arrayOf(section.sequence, [&section](const Performance& pattern)
                                                { return performanceJsonObject(pattern, section.hasProgression); }));
    return object.get();
}

juce::var projectToJson(const Project& project)
{
    // The song name sits one level down, which is why validation reports it under
    // "$.identity.name".
    auto identity = newObject();
    identity->setProperty(keys::name, project.name);

    auto object = newObject();
    object->setProperty(keys::version, project.version);
    object->setProperty(keys::identity, identity.get());
    object->setProperty(keys::midiChannel, project.midiChannel);
    object->setProperty(keys::pitchSource, pitchSourceLiteral(project.pitchSource));
    object->setProperty(keys::scale, scaleJsonObject(project.scale));
    object->setProperty(keys::previewChord, project.previewChord);
    object->setProperty(keys::sectionPlaybackMode, sectionPlaybackModeLiteral(project.sectionPlaybackMode));
    object->setProperty(keys::activeSectionIndex, project.activeSectionIndex);
    object->setProperty(keys::sections, arrayOf(project.sections, sectionJsonObject));
    return object.get();
}
} // namespace Dunvane
