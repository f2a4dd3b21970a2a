#include "model/ProjectJson.h"

namespace Dunvane
{
namespace
{
// Literals indexed by enumeration code; a code outside the list writes as "".
template <size_t N>
juce::String literalFor(const char* const (&literals)[N], std::int32_t code)
{
    return code >= 0 && static_cast<size_t>(code) < N ? juce::String(literals[code]) : juce::String();
}

constexpr const char* pitchSourceLiterals[] = {"chordInput", "scale", "written"};
constexpr const char* sectionPlaybackModeLiterals[] = {"loopSection", "advanceSections"};
constexpr const char* quantizationLiterals[] = {"free", "1/4", "1/8", "1/16", "1/32"};
constexpr const char* targetBasisLiterals[] = {"chord", "scale", "input", "fixed"};

juce::DynamicObject::Ptr newObject()
{
    return new juce::DynamicObject();
}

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
    object->setProperty("degree", position.degree);
    object->setProperty("degreeCount", position.degreeCount);
    object->setProperty("octave", position.octave);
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
    object->setProperty("root", scale.root);
    object->setProperty("name", scale.name);
    return object.get();
}

juce::var targetJsonObject(const NoteTarget& target)
{
    auto object = newObject();
    object->setProperty("basis", targetBasisLiteral(target.basis));
    object->setProperty("index", target.index);
    object->setProperty("fixedMidiNote", target.fixedMidiNote);
    object->setProperty("chromaticOffset", target.chromaticOffset);
    return object.get();
}

juce::var noteEventJsonObject(const NoteEvent& note)
{
    auto object = newObject();
    object->setProperty("id", note.id);
    object->setProperty("startBeat", note.startBeat);
    object->setProperty("durationBeats", note.durationBeats);
    object->setProperty("velocity", note.velocity);
    object->setProperty("chance", note.chance);
    object->setProperty("octave", note.octave);
    object->setProperty("target", targetJsonObject(note.target));

    if (note.freeTiming)
        object->setProperty("freeTiming", true);

    if (note.hold)
        object->setProperty("hold", true);

    if (note.scalePosition)
        object->setProperty("scalePosition", scalePositionJsonObject(*note.scalePosition));

    return object.get();
}

juce::var pedalEventJsonObject(const PedalEvent& pedal)
{
    auto object = newObject();
    object->setProperty("id", pedal.id);
    object->setProperty("startBeat", pedal.startBeat);
    object->setProperty("durationBeats", pedal.durationBeats);
    object->setProperty("value", pedal.value);
    return object.get();
}

juce::var modifiersJsonObject(const PerformanceModifiers& modifiers)
{
    auto object = newObject();
    object->setProperty("registerOffset", modifiers.registerOffset);
    object->setProperty("spread", modifiers.spread);
    object->setProperty("humanize", modifiers.humanize);

    if (modifiers.drift > 0.0)
        object->setProperty("drift", modifiers.drift);

    // Widened without sign: the seed is unsigned and must never read as negative.
    object->setProperty("variationSeed", static_cast<juce::int64>(modifiers.variationSeed));
    return object.get();
}

juce::var performanceJsonObject(const Performance& pattern, bool sectionHasProgression)
{
    auto object = newObject();
    object->setProperty("name", pattern.name);
    object->setProperty("category", pattern.category);
    object->setProperty("lengthBeats", pattern.lengthBeats);

    if (pattern.repeatCount != 1)
        object->setProperty("repeatCount", pattern.repeatCount);

    object->setProperty("quantization", quantizationLiteral(pattern.quantization));
    object->setProperty("notes", arrayOf(pattern.notes, noteEventJsonObject));

    // The progression belongs to the Section: without one, the lists are not part of the song.
    if (sectionHasProgression)
        object->setProperty("progression", arrayOf(pattern.progression, noteEventJsonObject));

    object->setProperty("pedal", arrayOf(pattern.pedal, pedalEventJsonObject));
    object->setProperty("modifiers", modifiersJsonObject(pattern.modifiers));
    return object.get();
}

juce::var sectionJsonObject(const Section& section)
{
    auto object = newObject();
    object->setProperty("name", section.name);

    if (section.repeatCount != 1)
        object->setProperty("repeatCount", section.repeatCount);

    if (section.hasProgression && section.progressionSound)
        object->setProperty("progressionSound", true);

    if (section.scale)
        object->setProperty("scale", scaleJsonObject(*section.scale));

    object->setProperty("sequence", arrayOf(section.sequence, [&section](const Performance& pattern)
                                            { return performanceJsonObject(pattern, section.hasProgression); }));
    return object.get();
}

juce::var projectToJson(const Project& project)
{
    auto identity = newObject();
    identity->setProperty("name", project.name);

    auto object = newObject();
    object->setProperty("version", project.version);
    object->setProperty("identity", identity.get());
    object->setProperty("midiChannel", project.midiChannel);
    object->setProperty("pitchSource", pitchSourceLiteral(project.pitchSource));
    object->setProperty("scale", scaleJsonObject(project.scale));
    object->setProperty("previewChord", project.previewChord);
    object->setProperty("sectionPlaybackMode", sectionPlaybackModeLiteral(project.sectionPlaybackMode));
    object->setProperty("activeSectionIndex", project.activeSectionIndex);
    object->setProperty("sections", arrayOf(project.sections, sectionJsonObject));
    return object.get();
}
} // namespace Dunvane
