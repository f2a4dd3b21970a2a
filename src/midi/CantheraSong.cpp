#include "midi/CantheraSong.h"

#include "kit/Json.h"
#include "midi/CantheraChordQualities.h"
#include "model/Scales.h"

#include <algorithm>
#include <cmath>

namespace Dunvane::CantheraImport
{
namespace
{
constexpr double ticksPerBar = 512.0;
constexpr double sameStartTolerance = 1e-6;
constexpr double shortestNoteBeats = 1e-6;

bool isNoteLetter(juce::juce_wchar c)
{
    return (c >= 'A' && c <= 'G') || (c >= 'a' && c <= 'g');
}

// Tags Canthera adds to a chord name for its own use; at most one kind is
// removed, in this order, which is how Canthera reads them back.
juce::String withoutAnnotationTag(const juce::String& name)
{
    for (const char* tag : {"{V/V}", "{TT}", "{CM}"})
        if (name.contains(tag))
            return name.replace(tag, "");

    return name;
}

double readLengthInTicks(const juce::String& text)
{
    if (text.isEmpty())
        return ticksPerBar;

    const double bars = text.getDoubleValue();

    if (bars > 0.0)
        return bars * ticksPerBar;

    if (text.startsWithChar('T') || text.startsWithChar('t'))
        return text.substring(1).getDoubleValue();

    return ticksPerBar;
}

// A length of 0 or less drops its token. So does one that is no number of
// ticks at all: a count beyond a double ("1e309") or beyond ticks once
// multiplied, which would otherwise make an endless chord.
double lengthInTicks(const juce::String& lengthText)
{
    const double ticks = readLengthInTicks(lengthText.trim());
    return std::isfinite(ticks) ? ticks : 0.0;
}

const std::vector<int>* findQuality(const juce::String& quality)
{
    const auto& table = cantheraChordQualities();
    const auto found = table.find(quality.toStdString());
    return found == table.end() ? nullptr : &found->second;
}

bool isNumber(const juce::var& value)
{
    return value.isInt() || value.isInt64() || value.isDouble();
}

bool notesInOrder(const LayerNote& a, const LayerNote& b)
{
    if (std::abs(a.startBeat - b.startBeat) > sameStartTolerance)
        return a.startBeat < b.startBeat;
    return a.pitch < b.pitch;
}

// A merge sort of our own rather than std::stable_sort: starts within the
// tolerance count as equal, which is not a strict weak order, and the standard
// sort may misbehave on such a comparison. This one only ever compares
// neighbours of the two runs it merges, so it always ends and never reads out
// of range.
void sortNotes(std::vector<LayerNote>& notes)
{
    constexpr size_t shortRun = 32;
    const size_t count = notes.size();

    for (size_t runStart = 0; runStart < count; runStart += shortRun)
    {
        const size_t runEnd = std::min(count, runStart + shortRun);

        for (size_t i = runStart + 1; i < runEnd; ++i)
        {
            const auto note = notes[i];
            size_t j = i;

            for (; j > runStart && notesInOrder(note, notes[j - 1]); --j)
                notes[j] = notes[j - 1];

            notes[j] = note;
        }
    }

    std::vector<LayerNote> scratch(count);

    for (size_t width = shortRun; width < count; width *= 2)
    {
        for (size_t left = 0; left < count; left += 2 * width)
        {
            const size_t middle = std::min(count, left + width);
            const size_t right = std::min(count, left + 2 * width);
            size_t a = left;
            size_t b = middle;
            size_t out = left;

            // Take from the right run only when it is strictly earlier, so
            // equal notes keep their order in the file.
            while (a < middle && b < right)
                scratch[out++] = notesInOrder(notes[b], notes[a]) ? notes[b++] : notes[a++];
            while (a < middle)
                scratch[out++] = notes[a++];
            while (b < right)
                scratch[out++] = notes[b++];
        }

        notes.swap(scratch);
    }
}
} // namespace

int parseNoteName(const juce::String& text)
{
    const auto name = text.trim();
    const int length = name.length();

    if (length < 1 || length > 2)
        return -1;

    static constexpr int letterPitch[] = {9, 11, 0, 2, 4, 5, 7}; // A to G
    const auto letter = juce::CharacterFunctions::toUpperCase(name[0]);

    if (letter < 'A' || letter > 'G')
        return -1;

    int pitch = letterPitch[letter - 'A'];

    if (length == 2)
    {
        const auto accidental = name[1];

        if (accidental == '#')
            ++pitch;
        else if (accidental == 'b' || accidental == 'B')
            --pitch;
        else
            return -1;
    }

    return (pitch + 12) % 12;
}

void parseChordToken(const juce::String& name, Chord& token)
{
    token.kind = ChordKind::unreadable;
    token.root = -1;
    token.bass = -1;
    token.intervals.clear();

    if (name.isEmpty() || !isNoteLetter(name[0]) || name.containsAnyOf("\r\n"))
        return;

    const bool hasAccidental = name.length() > 1 && (name[1] == '#' || name[1] == 'b' || name[1] == 'B');
    const auto rootText = name.substring(0, hasAccidental ? 2 : 1);
    auto quality = name.substring(rootText.length()).trim();
    juce::String bassText;

    // A quality that holds a slash itself ("6/9") is found whole first.
    if (findQuality(quality) == nullptr && quality.containsChar('/'))
    {
        const int slash = quality.lastIndexOfChar('/');
        const auto afterSlash = quality.substring(slash + 1);

        if (afterSlash.isNotEmpty() && isNoteLetter(afterSlash[0]))
        {
            bassText = afterSlash;
            quality = quality.substring(0, slash);
        }
    }

    const auto* intervals = findQuality(quality.isEmpty() ? juce::String("maj") : quality);

    if (intervals == nullptr || intervals->empty())
        return;

    int bass = -1;

    if (bassText.isNotEmpty())
    {
        bass = parseNoteName(bassText);

        if (bass < 0)
            return;
    }

    token.kind = ChordKind::chord;
    token.root = parseNoteName(rootText);
    token.bass = bass;
    token.intervals = *intervals;
}

Progression parseProgression(const juce::String& text)
{
    Progression progression;
    const auto line = text.trim();

    if (line.isEmpty())
        return progression;

    juce::StringArray pieces;
    pieces.addTokens(line, " ", "");

    for (const auto& piece : pieces)
    {
        if (piece.isEmpty())
            continue;

        juce::StringArray parts;
        parts.addTokens(piece, ":", "");

        Chord token;
        token.name = withoutAnnotationTag(parts[0]);
        auto length = lengthInTicks(parts.size() > 1 ? parts[1] : juce::String("1"));

        // Nor is a length that the Section's total can no longer hold.
        if (!std::isfinite(progression.lengthTicks + length))
            length = 0.0;

        if (token.name.toUpperCase() == "R")
            token.kind = ChordKind::rest;
        else
            parseChordToken(token.name, token);

        if (length > 0.0)
        {
            token.startTicks = progression.lengthTicks;
            token.lengthTicks = length;
            progression.lengthTicks += length;

            if (token.kind == ChordKind::unreadable)
                ++progression.unreadableChordCount;

            progression.chords.push_back(std::move(token));
        }
        else if (token.kind != ChordKind::rest)
        {
            ++progression.unreadableChordCount;
        }
    }

    return progression;
}

std::vector<LayerNote> readLayerNotes(const juce::var& layer, double sectionBeats)
{
    std::vector<LayerNote> notes;
    const auto* elements = layer.getArray();

    if (elements == nullptr)
        return notes;

    for (const auto& element : *elements)
    {
        const auto* fields = element.getArray();

        if (fields == nullptr || fields->size() < 4)
            continue;
        if (!std::all_of(fields->begin(), fields->begin() + 4, isNumber))
            continue;

        const double values[] = {static_cast<double>((*fields)[0]), static_cast<double>((*fields)[1]),
                                 static_cast<double>((*fields)[2]), static_cast<double>((*fields)[3])};

        if (!std::all_of(std::begin(values), std::end(values), [](double v) { return std::isfinite(v); }))
            continue;

        // Rounded in double first: converting an out-of-range value to int
        // is undefined. Halves go to even.
        const double pitch = std::nearbyint(values[0]);
        const double startBeat = values[1];
        const double lengthBeats = std::min(values[2], sectionBeats - startBeat);
        const double velocity = std::clamp(std::nearbyint(values[3]), 1.0, 127.0);

        if (pitch < 0.0 || pitch > 127.0 || startBeat < 0.0 || !(lengthBeats > shortestNoteBeats))
            continue;

        notes.push_back({static_cast<int>(pitch), startBeat, lengthBeats, static_cast<int>(velocity)});
    }

    sortNotes(notes);
    return notes;
}

juce::String layerKey(int layerIndex)
{
    if (layerIndex == 0)
        return "bass";
    if (layerIndex == 1)
        return "body";
    return "shimmer";
}

Section parseSection(const juce::var& value, const juce::String& defaultName)
{
    Section section;
    section.name = defaultName;

    auto* object = value.getDynamicObject();

    if (object == nullptr)
        return section;

    const auto& members = object->getProperties();

    // A field with no text form (an object, an array) reads as missing: its
    // text would be a heap address, new on every parse.
    const auto textOf = [&members](const char* key) { return tavrel::json::scalarText(members[key]); };

    if (const auto name = textOf("name"); members.contains("name") && name.has_value())
        section.name = name->trim();

    section.progressionText = textOf("progression").value_or(juce::String());
    auto progression = parseProgression(section.progressionText);
    section.chords = std::move(progression.chords);
    section.lengthTicks = progression.lengthTicks;
    section.unreadableChordCount = progression.unreadableChordCount;
    section.rootKey = parseNoteName(textOf("rootKey").value_or(juce::String()));
    section.scale = canonicalScaleName(textOf("scale").value_or(juce::String()));

    const auto& layers = members["layers"];
    const double sectionBeats = section.lengthTicks / ticksPerBeat;

    if (layers.getDynamicObject() != nullptr && sectionBeats <= maxSectionBeats)
        for (int i = 0; i < layerCount; ++i)
            section.layers[static_cast<size_t>(i)] = readLayerNotes(layers[juce::Identifier(layerKey(i))], sectionBeats);

    return section;
}
} // namespace Dunvane::CantheraImport
