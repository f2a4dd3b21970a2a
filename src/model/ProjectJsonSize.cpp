/*
 * Works out how many bytes a project takes as JSON and refuses one that is over the limit. The
 * exact count walks the project level by level, adding up keys, values and layout at the indent
 * each nested object would have. A cheaper upper bound uses per-item ceilings, measured once from
 * an artificial project filled with the longest values, plus a worst-case allowance for text. The
 * size check tries the bound first and falls back to the exact count only if the bound is too
 * high, or if older per-pattern values must be counted as well.
 */
#include "model/ProjectJsonSize.h"

#include "kit/Json.h"
#include "model/ProjectJson.h"

#include <atomic>
#include <limits>

namespace Dunvane
{
namespace
{
// Counts the times checkProjectJsonSize had to measure exactly. It guards no other data, so
// relaxed atomic operations are enough.
std::atomic<std::uint64_t> exactMeasurements{0};

// The factor by which JSON escaping can grow one byte of text ("\u0007").
constexpr std::uint64_t escapeFactor = 6;

// The minimum is the longest 32-bit integer in text: -2147483648 takes 11 characters, while the
// maximum, 2147483647, takes 10.
constexpr std::int32_t worstInt = std::numeric_limits<std::int32_t>::min();

std::uint64_t utf8Bytes(const juce::String& text)
{
    return text.getNumBytesAsUTF8();
}

// Local name for the library's measure, so that picking the longest sample number and adding
// legacy values use the same count as the object members.
std::uint64_t numberBytes(double value)
{
    return tavrel::json::numberBytes(value);
}

// The code whose literal is longest, the lower code on ties.
template <typename Enum, typename Literal>
Enum longestLiteral(int codeCount, Literal literal)
{
    // Codes are taken to run from 0 to codeCount - 1 without gaps. An enum that gains a value
    // needs a higher count at the call, or the new literal is never compared.
    auto best = static_cast<Enum>(0);

    for (int code = 1; code < codeCount; ++code)
        if (utf8Bytes(literal(static_cast<Enum>(code))) > utf8Bytes(literal(best)))
            best = static_cast<Enum>(code);

    return best;
}

// One filled sample per nesting level, kept beside the finished project so that measureCeilings
// can append a second copy of a single level and see how much the project grows.
struct WorstCase
{
    NoteEvent note;
    PedalEvent pedal;
    Performance pattern;
    Section section;
    Project project;
};

// Fills the levels from the inside out, because each container stores a copy: a change to the note
// after it has gone into the pattern would not reach the project. Text is left out here, since
// projectJsonBytesCeiling charges for it separately.
WorstCase makeWorstCase()
{
    // The writer's texts for values below 1e-308 carry their digits behind a point.
    const auto negative = longestJsonDouble({-123456.123456789, -1.2345678901234568e-300, -1.2345678901234567e+300,
                                             -9.876543210987654e-06, -0.12345678901234566, -1000000.0,
                                             -4.9406564584124654e-324, -1.2345678901234567e-309});
    // The same magnitudes without the sign, for the one field that is left out of the JSON unless
    // it is above zero.
    const auto positive =
        longestJsonDouble({123456.123456789, 1.2345678901234568e-300, 1.2345678901234567e+300, 9.876543210987654e-06,
                           0.12345678901234566, 1000000.0, 4.9406564584124654e-324, 1.2345678901234567e-309});

    WorstCase w;

    w.note.id = {};
    w.note.startBeat = negative;
    w.note.durationBeats = negative;
    w.note.chance = negative;
    w.note.velocity = worstInt;
    w.note.octave = worstInt;
    w.note.target = {longestLiteral<TargetBasis>(4, targetBasisLiteral), worstInt, worstInt, worstInt};
    // The optional position and the two flags below must be set, because noteBytes skips those
    // keys otherwise and the note ceiling would come out too low.
    w.note.scalePosition = ScalePosition{worstInt, worstInt, worstInt};
    w.note.freeTiming = true;
    w.note.hold = true;

    w.pedal = {{}, negative, negative, worstInt};

    w.pattern.lengthBeats = negative;
    w.pattern.quantization = longestLiteral<Quantization>(5, quantizationLiteral);
    // Any value other than 1 makes the key count at all; this one also gives it the longest
    // number.
    w.pattern.repeatCount = worstInt;
    w.pattern.notes = {w.note};
    w.pattern.progression = {w.note};
    w.pattern.pedal = {w.pedal};
    // The fourth value is drift, which modifiersBytes counts only above zero, so a longer negative
    // number would drop the whole key. The seed is unsigned, so its longest text is its maximum,
    // 4294967295.
    w.pattern.modifiers = {worstInt, negative, negative, positive, std::numeric_limits<std::uint32_t>::max()};

    w.section.name = {};
    w.section.repeatCount = worstInt;
    // Both flags are needed: without the first, neither the progressionSound key nor the
    // progression arrays of the patterns would be counted.
    w.section.hasProgression = true;
    w.section.progressionSound = true;
    w.section.scale = ScaleSpec{worstInt, {}};
    w.section.sequence = {w.pattern};

    w.project.version = worstInt;
    w.project.name = {};
    w.project.midiChannel = worstInt;
    w.project.pitchSource = longestLiteral<PitchSource>(3, pitchSourceLiteral);
    w.project.scale = {worstInt, {}};
    w.project.previewChord = {};
    w.project.sectionPlaybackMode = longestLiteral<SectionPlaybackMode>(2, sectionPlaybackModeLiteral);
    w.project.activeSectionIndex = worstInt;
    w.project.sections = {w.section};
    return w;
}

std::uint64_t projectBytes(const Project& project)
{
    return projectJsonBytes(project);
}

// The bytes of one multi-line JSON object at a given indent, added up member
// by member as the project's writer writes them. Keys are plain ASCII.
class ObjectBytes
{
public:
    // Takes the indent of the object itself, not of its members. An object or array nested as a
    // member has to be given memberIndent(), or its lines are counted one level too shallow.
    explicit ObjectBytes(std::uint64_t objectIndent) : indent(objectIndent) {}

    std::uint64_t memberIndent() const noexcept
    {
        return indent + tavrel::json::indentSize;
    }

    // N includes the terminating zero, so the key has N - 1 characters. For "id" with a one-byte
    // value the sum is 2 + 2 + 2 + 1 = 7, the length of "id": 5 as written. Braces, separators and
    // line indents are not included; bytes() leaves them to listBytes.
    template <size_t N>
    ObjectBytes& add(const char (&)[N], std::uint64_t valueBytes)
    {
        // Quoted key, then ": " before the value.
        members += (N - 1) + 2 + 2 + valueBytes;
        ++count;
        return *this;
    }

    template <size_t N>
    ObjectBytes& add(const char (&key)[N], const juce::String& text)
    {
        return add(key, tavrel::json::stringBytes(text));
    }

    template <size_t N>
    ObjectBytes& addNumber(const char (&key)[N], double value)
    {
        return add(key, tavrel::json::numberBytes(value));
    }

    template <size_t N>
    ObjectBytes& addInteger(const char (&key)[N], juce::int64 value)
    {
        return add(key, tavrel::json::integerBytes(value));
    }

    std::uint64_t bytes() const noexcept
    {
        return tavrel::json::listBytes(count, members, indent, false, true);
    }

private:
    std::uint64_t indent;
    std::uint64_t members = 0;
    std::uint64_t count = 0;
};

// Each record is measured one indent step deeper than the array, and the measure function gets
// that deeper indent as the record's own. An empty vector passes zero records and zero member
// bytes on to listBytes.
template <typename Record, typename Measure>
std::uint64_t arrayBytes(const std::vector<Record>& records, std::uint64_t indent, Measure measure)
{
    std::uint64_t members = 0;

    for (const auto& record : records)
        members += measure(record, indent + tavrel::json::indentSize);

    return tavrel::json::listBytes(records.size(), members, indent, false, false);
}

std::uint64_t scaleBytes(const ScaleSpec& scale, std::uint64_t indent)
{
    return ObjectBytes(indent).addInteger("root", scale.root).add("name", scale.name).bytes();
}

// Optional keys are counted under conditions that have to match the writer's; a key counted on one
// side only makes the exact size wrong.
std::uint64_t noteBytes(const NoteEvent& note, std::uint64_t indent)
{
    ObjectBytes object(indent);
    object.add("id", note.id)
        .addNumber("startBeat", note.startBeat)
        .addNumber("durationBeats", note.durationBeats)
        .addInteger("velocity", note.velocity)
        .addNumber("chance", note.chance)
        .addInteger("octave", note.octave);

    object.add("target", ObjectBytes(object.memberIndent())
                             .add("basis", targetBasisLiteral(note.target.basis))
                             .addInteger("index", note.target.index)
                             .addInteger("fixedMidiNote", note.target.fixedMidiNote)
                             .addInteger("chromaticOffset", note.target.chromaticOffset)
                             .bytes());

    // The 4 is the length of the literal true. The flag is counted only when set, so false costs
    // nothing.
    if (note.freeTiming)
        object.add("freeTiming", 4);

    if (note.hold)
        object.add("hold", 4);

    if (note.scalePosition)
        object.add("scalePosition", ObjectBytes(object.memberIndent())
                                        .addInteger("degree", note.scalePosition->degree)
                                        .addInteger("degreeCount", note.scalePosition->degreeCount)
                                        .addInteger("octave", note.scalePosition->octave)
                                        .bytes());

    return object.bytes();
}

std::uint64_t pedalBytes(const PedalEvent& pedal, std::uint64_t indent)
{
    return ObjectBytes(indent)
        .add("id", pedal.id)
        .addNumber("startBeat", pedal.startBeat)
        .addNumber("durationBeats", pedal.durationBeats)
        .addInteger("value", pedal.value)
        .bytes();
}

std::uint64_t modifiersBytes(const PerformanceModifiers& modifiers, std::uint64_t indent)
{
    ObjectBytes object(indent);
    object.addInteger("registerOffset", modifiers.registerOffset)
        .addNumber("spread", modifiers.spread)
        .addNumber("humanize", modifiers.humanize);

    if (modifiers.drift > 0.0)
        object.addNumber("drift", modifiers.drift);

    // Widened to 64 bits before measuring, so a seed above 2147483647 keeps its value instead of
    // turning negative and gaining a sign.
    return object.addInteger("variationSeed", static_cast<juce::int64>(modifiers.variationSeed)).bytes();
}

// Whether the progression array counts depends on the section, not on the pattern: with the flag
// set even an empty array is counted, and without it any progression notes are ignored.
std::uint64_t patternBytes(const Performance& pattern, bool sectionHasProgression, std::uint64_t indent)
{
    ObjectBytes object(indent);
    const auto inner = object.memberIndent();
    object.add("name", pattern.name).add("category", pattern.category).addNumber("lengthBeats", pattern.lengthBeats);

    if (pattern.repeatCount != 1)
        object.addInteger("repeatCount", pattern.repeatCount);

    object.add("quantization", quantizationLiteral(pattern.quantization))
        .add("notes", arrayBytes(pattern.notes, inner, noteBytes));

    if (sectionHasProgression)
        object.add("progression", arrayBytes(pattern.progression, inner, noteBytes));

    return object.add("pedal", arrayBytes(pattern.pedal, inner, pedalBytes))
        .add("modifiers", modifiersBytes(pattern.modifiers, inner))
        .bytes();
}

std::uint64_t sectionBytes(const Section& section, std::uint64_t indent)
{
    ObjectBytes object(indent);
    const auto inner = object.memberIndent();
    object.add("name", section.name);

    if (section.repeatCount != 1)
        object.addInteger("repeatCount", section.repeatCount);

    if (section.hasProgression && section.progressionSound)
        object.add("progressionSound", 4);

    if (section.scale)
        object.add("scale", scaleBytes(*section.scale, inner));

    // The lambda carries the section's progression flag down to patternBytes, since arrayBytes
    // passes on only a record and its indent.
    return object
        .add("sequence", arrayBytes(section.sequence, inner,
                                    [&section](const Performance& pattern, std::uint64_t patternIndent)
                                    { return patternBytes(pattern, section.hasProgression, patternIndent); }))
        .bytes();
}

// Gets each ceiling as a difference: append one more worst-case item to a copy of the full
// project, measure again and subtract the base. The growth therefore includes the separator, line
// break and indent of the new item at its real depth.
JsonCeilings measureCeilings()
{
    const auto w = makeWorstCase();
    JsonCeilings ceilings;
    // Must be set before the first use of bytesAfter, which reads it by reference and subtracts
    // it.
    ceilings.baseBytes = projectBytes(w.project);

    const auto bytesAfter = [&](auto change)
    {
        auto copy = w.project;
        change(copy);
        return projectBytes(copy) - ceilings.baseBytes;
    };

    ceilings.noteBytes = bytesAfter([&](Project& p) { p.sections[0].sequence[0].notes.push_back(w.note); });
    ceilings.progressionBytes =
        bytesAfter([&](Project& p) { p.sections[0].sequence[0].progression.push_back(w.note); });
    ceilings.pedalBytes = bytesAfter([&](Project& p) { p.sections[0].sequence[0].pedal.push_back(w.pedal); });
    ceilings.patternBytes = bytesAfter([&](Project& p) { p.sections[0].sequence.push_back(w.pattern); });
    // An appended section brings its own first pattern, with one note, one progression note and
    // one pedal event inside, just as the base does. The bound relies on this when it charges only
    // for later items.
    ceilings.sectionBytes = bytesAfter([&](Project& p) { p.sections.push_back(w.section); });
    return ceilings;
}

// Assumes that each byte needs the longest escape, so a five-byte name is charged 30 bytes. Quotes
// are not added, as the worst-case project already has them around its text.
std::uint64_t textBound(const juce::String& text)
{
    return escapeFactor * utf8Bytes(text);
}

// The first event is already part of the enclosing pattern's ceiling, so only its id is charged.
// Three events with ids of 2, 0 and 5 bytes give two ceilings plus 6 * 7 = 42 bytes.
template <typename Event>
std::uint64_t eventListBound(const std::vector<Event>& events, std::uint64_t ceiling)
{
    std::uint64_t total = 0;

    for (size_t k = 0; k < events.size(); ++k)
        total += (k > 0 ? ceiling : 0) + textBound(events[k].id);

    return total;
}
} // namespace

std::uint64_t measuredJsonBytes(const juce::var& value)
{
    return tavrel::json::writtenBytes(value, false);
}

// Exact size, starting from an indent of zero. Members and conditions here and in the helpers have
// to follow the project's writer, so a key added there needs its counterpart here.
std::uint64_t projectJsonBytes(const Project& project)
{
    ObjectBytes object(0);
    const auto inner = object.memberIndent();
    return object.addInteger("version", project.version)
        .add("identity", ObjectBytes(inner).add("name", project.name).bytes())
        .addInteger("midiChannel", project.midiChannel)
        .add("pitchSource", pitchSourceLiteral(project.pitchSource))
        .add("scale", scaleBytes(project.scale, inner))
        .add("previewChord", project.previewChord)
        .add("sectionPlaybackMode", sectionPlaybackModeLiteral(project.sectionPlaybackMode))
        .addInteger("activeSectionIndex", project.activeSectionIndex)
        .add("sections", arrayBytes(project.sections, inner, sectionBytes))
        .bytes();
}

const JsonCeilings& jsonCeilings()
{
    // Measured on the first call and kept for the rest of the run. Initialisation of a local
    // static is thread-safe, so concurrent first callers share one result.
    static const JsonCeilings ceilings = measureCeilings();
    return ceilings;
}

// Upper bound that looks only at list sizes and text lengths, without measuring any number. Empty
// lists are still charged for one item, since the base and the larger ceilings contain one; that
// makes the bound looser but never too low.
std::uint64_t projectJsonBytesCeiling(const Project& project)
{
    const auto& c = jsonCeilings();
    auto total =
        c.baseBytes + textBound(project.name) + textBound(project.scale.name) + textBound(project.previewChord);

    for (size_t i = 0; i < project.sections.size(); ++i)
    {
        const auto& section = project.sections[i];
        total += (i > 0 ? c.sectionBytes : 0) + textBound(section.name);

        if (section.scale)
            total += textBound(section.scale->name);

        for (size_t j = 0; j < section.sequence.size(); ++j)
        {
            const auto& pattern = section.sequence[j];
            // The first pattern of a section came with the base or with that section's ceiling. A
            // section with three patterns therefore adds two pattern ceilings.
            total += (j > 0 ? c.patternBytes : 0) + textBound(pattern.name) + textBound(pattern.category);
            total += eventListBound(pattern.notes, c.noteBytes);
            total += eventListBound(pattern.progression, c.progressionBytes);
            total += eventListBound(pattern.pedal, c.pedalBytes);
        }
    }

    return total;
}

// Compares lengths as written, not magnitudes. The earliest value wins a tie, and an empty list
// gives 0.0.
double longestJsonDouble(const std::vector<double>& values)
{
    double longest = values.empty() ? 0.0 : values.front();

    for (const auto value : values)
        if (numberBytes(value) > numberBytes(longest))
            longest = value;

    return longest;
}

// Measures what one extra key costs at its real depth inside a pattern, without its value. Two
// small trees are built, with and without the member, and the byte of the placeholder 0 is taken
// off the difference, so the caller can add the size of the actual value.
std::int64_t legacyKeyOverheadBytes(const juce::String& listName, bool isArray, const juce::String& member)
{
    const auto sample = [&](bool withMember)
    {
        juce::DynamicObject::Ptr inner = new juce::DynamicObject();
        // Present in both trees, so the tested member is a second entry and the difference
        // includes its separator.
        inner->setProperty("id", 0);

        if (withMember)
            inner->setProperty(member, 0);

        juce::DynamicObject::Ptr pattern = new juce::DynamicObject();
        pattern->setProperty(listName, isArray ? juce::var(juce::Array<juce::var>{juce::var(inner.get())})
                                               : juce::var(inner.get()));

        juce::DynamicObject::Ptr section = new juce::DynamicObject();
        section->setProperty("sequence", juce::Array<juce::var>{juce::var(pattern.get())});

        juce::DynamicObject::Ptr root = new juce::DynamicObject();
        root->setProperty("sections", juce::Array<juce::var>{juce::var(section.get())});
        return juce::var(root.get());
    };

    return static_cast<std::int64_t>(measuredJsonBytes(sample(true)))
           - static_cast<std::int64_t>(measuredJsonBytes(sample(false)))
           - static_cast<std::int64_t>(measuredJsonBytes(juce::var(0)));
}

// A null legacy pointer means there are no extra values to count. Only then can the ceiling settle
// the matter, because it knows nothing of the legacy keys. A ceiling above the cheap limit is no
// refusal; it just leads to the exact count.
juce::Result checkProjectJsonSize(const Project& project, const std::vector<LegacyPatternValues>* legacy)
{
    if (legacy == nullptr && projectJsonBytesCeiling(project) <= projectJsonCheapBoundLimit)
        return juce::Result::ok();

    exactMeasurements.fetch_add(1, std::memory_order_relaxed);
    auto total = static_cast<std::int64_t>(projectBytes(project));

    if (legacy != nullptr)
    {
        // Measured once, before the loop, since the key sits at the same depth in every pattern
        // and only the length of its value varies.
        const auto densityOverhead = legacyKeyOverheadBytes("modifiers", false, "density");
        const auto importanceOverhead = legacyKeyOverheadBytes("notes", true, "importance");

        for (const auto& values : *legacy)
        {
            total += densityOverhead + static_cast<std::int64_t>(numberBytes(values.density));

            for (const auto importance : values.importance)
                total += importanceOverhead + static_cast<std::int64_t>(numberBytes(importance));
        }
    }

    // The comparison is strict, so a project of exactly the limit is accepted.
    if (total > static_cast<std::int64_t>(projectJsonByteLimit))
        return juce::Result::fail("Project JSON exceeds the 4 MB limit");

    return juce::Result::ok();
}

namespace detail
{
// Lets a caller see whether a check was settled by the ceiling: the count then stays unchanged.
// Direct calls to projectJsonBytes do not raise it.
std::uint64_t exactJsonSizeMeasurements() noexcept
{
    return exactMeasurements.load(std::memory_order_relaxed);
}
} // namespace detail
} // namespace Dunvane
