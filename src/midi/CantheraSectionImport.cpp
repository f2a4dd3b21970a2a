/*
 * Builds one song Section's content from one Canthera Section, working on the Project in place.
 * Repeated Patterns are first unrolled and the length grown, then the guide chords go in, older
 * notes move from the old harmony to the new, and layer notes are added last. Each step reads what
 * the one before it left in the Project, so the order is part of the result. Positions are beats
 * from the start of the Section, with Canthera's ticks divided down on the way in. The preview
 * runs the same import on a copy and falls back to the bare source material when that fails.
 */
#include "midi/CantheraSectionImport.h"

#include "dictionary/NoteMapping.h"
#include "dictionary/SectionProgression.h"
#include "engine/StarterProject.h"
#include "midi/MidiClipImport.h"
#include "model/PitchContext.h"
#include "model/Scales.h"
#include "model/SectionFlattening.h"
#include "model/SectionLayout.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace Dunvane::CantheraImport
{
namespace
{
// Slack for beat positions that are sums of Pattern lengths: a note that rounding puts at
// 3.9999999999 still counts as sitting on beat 4.
constexpr double beatTolerance = 1e-9;
// Wider than beatTolerance, because it compares starts coming from different layers: 2.0 and
// 2.0000005 count as one start.
constexpr double sameStartTolerance = 1e-6;
// A nominal length for the single chord handed to the note mapping; the length of the span it came
// from is not passed on.
constexpr double guideChordBeats = 4.0;

// Ids read canthera-guide-(layer)-n, canthera-(chord)-(tone) or canthera-(layer)-n. The extra
// "guide-" keeps a layer's guide events apart from its editable notes, which come from the same
// source notes.
const juce::String idPrefix = "canthera-";

// What the import hands to the Dictionary: no bass identity, equal spans joined.
const HarmonicPhraseOptions dictionaryOptions{0, true};

// Looks at every layer whatever the layerMask says, so a Section whose notes are all masked out
// still takes its guide from the layers.
bool hasLayerNotes(const Section& source)
{
    return std::any_of(source.layers.begin(), source.layers.end(), [](const auto& layer) { return !layer.empty(); });
}

// The Section length and the chord tokens are in ticks, while layer notes already carry beats and
// need no division.
double lengthInBeats(const Section& source)
{
    return source.lengthTicks / ticksPerBeat;
}

// A fixed-pitch event as every import writes it: free timing, no hold, and a
// scale position only where the scale has the pitch itself.
NoteEvent importedEvent(const juce::String& id, double startBeat, double durationBeats, int velocity, int pitch,
                        const ScaleSpec& scale)
{
    NoteEvent event;
    event.id = id;
    event.startBeat = startBeat;
    event.durationBeats = durationBeats;
    event.velocity = velocity;
    event.chance = 1.0;
    // With octave 0 the target's pitch is the one heard before any Pattern offset. Code that reads
    // the pitch back has to add 12 per octave, as adaptNotesToNewChords does.
    event.octave = 0;
    event.target = {TargetBasis::fixed, 0, pitch, 0};
    event.freeTiming = true;
    event.hold = false;

    const auto position = scalePositionForPitch(pitch, scale);

    // The round trip through the scale is the test: a position that leads back to a different
    // pitch would misplace the note, so it is dropped.
    if (position.pitchIn(scale) == pitch)
        event.scalePosition = position;

    return event;
}

void sortByStart(std::vector<NoteEvent>& events)
{
    // Stable, so notes that start together keep their layer order and, within a layer, the order
    // of the source.
    std::stable_sort(events.begin(), events.end(),
                     [](const NoteEvent& a, const NoteEvent& b) { return a.startBeat < b.startBeat; });
}

bool hasAnyNotes(const Dunvane::Section& section)
{
    return std::any_of(section.sequence.begin(), section.sequence.end(),
                       [](const Performance& pattern) { return !pattern.notes.empty(); });
}

// A failure gives an empty list, which importCantheraSection treats as nothing to adapt: the
// import goes on and the old notes stay where they are.
std::vector<HarmonySpan> harmonyOf(const Project& project, int sectionIndex)
{
    std::vector<HarmonySpan> spans;
    auto result = juce::Result::ok();

    if (buildSectionProgression(result, project, sectionIndex, spans, {}, dictionaryOptions).failed())
        spans.clear();

    return spans;
}

const HarmonySpan* spanAt(const std::vector<HarmonySpan>& spans, double beat)
{
    // Spans are half open, and both ends shift by the same tolerance. With spans 0 to 4 and 4 to
    // 8, beat 4 belongs to the second, and so does 3.9999999995. The pointer returned refers into
    // spans and lasts no longer than that vector's contents.
    for (const auto& span : spans)
        if (span.start - beatTolerance <= beat && beat < span.end - beatTolerance)
            return &span;

    return nullptr;
}

// The chord a note sat on, as the Dictionary's note mapping wants it.
GuideChord guideChordFromHarmony(const Harmony& harmony)
{
    GuideChord guide;
    guide.startBeat = 0.0;
    guide.lengthBeats = guideChordBeats;

    // Taking the root from the voiced pitches keeps the register the chord is played in: pitches
    // 52, 55, 60 with root 0 give 60.
    const auto rootTone = std::find_if(harmony.pitches.begin(), harmony.pitches.end(),
                                       [&harmony](int pitch) { return pitchClassOf(pitch) == harmony.root; });

    if (rootTone != harmony.pitches.end())
    {
        guide.rootNote = *rootTone;
    }
    else
    {
        // The highest pitch of the root's class not above the first tone.
        const int ceiling = harmony.pitches.empty() ? 48 : harmony.pitches.front();
        // Example: first tone 52 and root 9 give 52 - 9 = 43, pitch class 7, so the root note is
        // 52 - 7 = 45, an A. A chord without pitches starts from 48.
        guide.rootNote = ceiling - pitchClassOf(ceiling - harmony.root);
    }

    guide.rootNote = std::clamp(guide.rootNote, 0, 127);
    guide.intervals = harmony.intervals;

    // Intervals count from rootNote, so the list has to begin with the root itself: {4, 7} becomes
    // {0, 4, 7}.
    if (guide.intervals.empty() || guide.intervals.front() != 0)
        guide.intervals.insert(guide.intervals.begin(), 0);

    return guide;
}

// Both targets name Pattern 0 because the events they go with count their beats from the start of
// the Section, not from a Pattern.
MidiImportTarget guideTarget(int sectionIndex, bool startEmpty)
{
    MidiImportTarget target;
    target.kind = midiImportProgression;
    target.sectionIndex = sectionIndex;
    target.patternIndex = 0;
    target.clearNotes = startEmpty;
    target.exactLength = true;
    target.keepProgressionSound = true;
    target.keepExistingNotes = false;
    target.validate = false;
    return target;
}

MidiImportTarget notesTarget(int sectionIndex)
{
    MidiImportTarget target;
    target.kind = midiImportNotes;
    target.sectionIndex = sectionIndex;
    target.patternIndex = 0;
    // Notes already in the Section, including those just moved onto the new chords, are to stay
    // beside the imported ones.
    target.keepExistingNotes = true;
    return target;
}

// Lets a Section reach Canthera's length: the clip overlay appends Patterns
// where the free slots suffice, otherwise the last Pattern takes the rest.
void growToLength(Dunvane::Section& section, double lengthBeats)
{
    const double current = sectionLengthBeats(section);

    // Sections are lengthened here but not shortened. The negated comparison also returns for a
    // length that is not a number.
    if (!(lengthBeats - beatTolerance > current) || section.sequence.empty())
        return;

    const int free = maxPatternsPerSection - static_cast<int>(section.sequence.size());
    const double extra = lengthBeats - current;

    // New Patterns are reckoned at 16 beats each. With one free slot and 40 extra beats, three
    // would be needed, so the last Pattern takes all 40; with three free slots the Section is left
    // for the overlay to extend.
    if (free < 1 || std::ceil(extra / 16.0) > free)
        section.sequence.back().lengthBeats += extra;
}
} // namespace

juce::String importCantheraSection(Project& project, int sectionIndex, const Section& source,
                                   const ImportOptions& options, const std::optional<ScaleSpec>& sourceKey,
                                   const std::optional<ScaleSpec>& fitScale)
{
    const double length = lengthInBeats(source);
    const bool notesOnly = options.content == ImportOptions::notesOnly;
    const bool layered = hasLayerNotes(source);

    // This check, like the two after it, comes before the first change, so these reasons leave the
    // Project as it was.
    if (notesOnly && !layered)
        return "no notes from Canthera";

    if (sectionIndex < 0 || static_cast<std::size_t>(sectionIndex) >= project.sections.size())
        return "too many notes";

    auto& section = project.sections[static_cast<std::size_t>(sectionIndex)];

    if (section.repeatCount >= 2)
        return "repeats";

    // The length limits the copies only when chords are imported: a 4-beat Pattern played four
    // times becomes two copies for an 8-beat source, but all four for notes only. Unrolling has to
    // precede growToLength, since beats added to a Pattern that still repeats would count once per
    // repeat.
    if (!unrollPatternRepeats(section, notesOnly ? std::nullopt : std::optional<double>(length)))
        return "too many repeats";

    growToLength(section, length);

    if (notesOnly)
    {
        // notesTarget keeps existing notes, so starting empty has to be done by hand here. The
        // guide chords stay.
        if (options.startEmpty)
            for (auto& pattern : section.sequence)
                pattern.notes.clear();
    }
    else
    {
        std::vector<HarmonySpan> spansBefore;

        // The old harmony has to be read now, before the new guide replaces it, and after
        // unrolling, so that its beats match the Patterns adaptNotesToNewChords will walk through.
        if (options.adaptToChords && !options.startEmpty && section.hasProgression && hasAnyNotes(section))
            spansBefore = harmonyOf(project, sectionIndex);

        const auto& scale = sectionScaleAt(project, sectionIndex);
        auto guide = layered ? guideNotesFromLayers(source, scale) : std::vector<NoteEvent>{};

        // Without layer notes the guide is voiced from the chord symbols instead.
        if (guide.empty())
            guide = chordVoicingNotes(source.chords, scale);

        if (importMidiClip(project, std::move(guide), length, guideTarget(sectionIndex, options.startEmpty)).failed())
            return "too many notes";

        // Runs before the layer notes are added; otherwise those, which already belong to the new
        // chords, would be moved as well.
        if (!spansBefore.empty())
            adaptNotesToNewChords(project, sectionIndex, spansBefore,
                                  fitScale.has_value() ? *fitScale : sectionScaleAt(project, sectionIndex));

        if (options.content == ImportOptions::progression || !layered)
            return {};
    }

    // The scale is asked for again because the Project has changed since the guide was built.
    auto notes = layerNoteEvents(source, options.layerMask, sourceKey, sectionScaleAt(project, sectionIndex));

    // layerMask can exclude every layer that has notes. That counts as success, with the guide or
    // the cleared Patterns as the result.
    if (notes.empty())
        return {};

    if (importMidiClip(project, std::move(notes), length, notesTarget(sectionIndex)).failed())
        return "too many notes";

    return {};
}

bool unrollPatternRepeats(Dunvane::Section& section, std::optional<double> limitBeats)
{
    const bool repeats = std::any_of(section.sequence.begin(), section.sequence.end(),
                                     [](const Performance& pattern) { return pattern.repeatCount > 1; });

    // Without a repeat nothing is cut either: limitBeats has no effect on a Section whose Patterns
    // all play once.
    if (!repeats)
        return true;

    std::vector<Performance> unrolled;
    double total = 0.0;
    // The first copy is taken whatever the limit. A copy is added while the total is short of the
    // limit, so the last may run past it: 6-beat copies with a limit of 8 stop at two, 12 beats.
    // Later Patterns fall under the same limit, repeated or not.
    const auto hasRoom = [&] { return unrolled.empty() || !limitBeats.has_value() || total < *limitBeats - beatTolerance; };

    for (const auto& pattern : section.sequence)
    {
        for (int k = 0; k < pattern.repeatCount && hasRoom(); ++k)
        {
            // A huge repeat count on an unchecked Section must not grow the list without end.
            if (static_cast<int>(unrolled.size()) == maxPatternsPerSection)
                return false;

            unrolled.push_back(pattern);
            unrolled.back().repeatCount = 1;
            total += pattern.lengthBeats;
        }
    }

    // The list is swapped in only once complete, which is what leaves the Section untouched on
    // failure.
    section.sequence = std::move(unrolled);
    return true;
}

std::vector<NoteEvent> guideNotesFromLayers(const Section& source, const ScaleSpec& scale)
{
    std::vector<NoteEvent> events;
    // Holds indices into events, not pointers, because events reallocates as it grows.
    std::unordered_map<int, std::vector<std::size_t>> eventsByPitch;

    for (int layer = 0; layer < layerCount; ++layer)
    {
        const auto& notes = source.layers[static_cast<std::size_t>(layer)];
        const auto prefix = idPrefix + "guide-" + layerKey(layer) + "-";

        for (std::size_t n = 0; n < notes.size(); ++n)
        {
            const auto& note = notes[n];
            auto& samePitch = eventsByPitch[note.pitch];
            const auto merged = std::find_if(samePitch.begin(), samePitch.end(), [&](std::size_t i)
                                             { return std::abs(events[i].startBeat - note.startBeat) <= sameStartTolerance; });

            if (merged != samePitch.end())
            {
                // The earlier layer's id and velocity win, and the longer duration: pitch 60 at
                // beat 0 lasting 2 beats in one layer and 4 in the next becomes one event of 4
                // beats.
                auto& event = events[*merged];
                event.durationBeats = std::max(event.durationBeats, note.lengthBeats);
                continue;
            }

            samePitch.push_back(events.size());
            events.push_back(importedEvent(prefix + juce::String(static_cast<int>(n) + 1), note.startBeat,
                                           note.lengthBeats, note.velocity, note.pitch, scale));
        }
    }

    // Sorting has to wait until all layers are merged, since it would invalidate the indices in
    // eventsByPitch.
    sortByStart(events);
    return events;
}

std::vector<NoteEvent> chordVoicingNotes(const std::vector<Chord>& chords, const ScaleSpec& scale)
{
    std::vector<NoteEvent> events;
    int chordNumber = 0;

    for (const auto& token : chords)
    {
        // Rests and unreadable tokens leave a gap in the guide and take no number: chord, rest,
        // chord gives ids beginning canthera-1- and canthera-2-.
        if (token.kind != ChordKind::chord)
            continue;

        ++chordNumber;

        ChordSymbol symbol;
        symbol.root = token.root;
        symbol.bass = token.bass;
        // The bar count has no say in the events' timing, which comes from the token's ticks
        // below.
        symbol.bars = 1;
        symbol.isRest = false;
        symbol.intervals = token.intervals;

        const auto context = pitchContextForChord(symbol, scale);
        const auto prefix = idPrefix + juce::String(chordNumber) + "-";

        for (int tone = 0; tone < context.inputToneCount; ++tone)
            events.push_back(importedEvent(prefix + juce::String(tone + 1), token.startTicks / ticksPerBeat,
                                           token.lengthTicks / ticksPerBeat, 96,
                                           context.inputTones[static_cast<std::size_t>(tone)], scale));
    }

    return events;
}

std::vector<NoteEvent> layerNoteEvents(const Section& source, int layerMask, const std::optional<ScaleSpec>& sourceKey,
                                       const ScaleSpec& scale)
{
    // Without a source key, or with the same scale on both sides, pitches are copied unchanged,
    // including those outside the scale.
    const bool transpose = sourceKey.has_value() && !sameScale(*sourceKey, scale);
    std::vector<NoteEvent> events;

    for (int layer = 0; layer < layerCount; ++layer)
    {
        // Bit n stands for layer n: a mask of 5 takes layers 0 and 2.
        if ((layerMask & (1 << layer)) == 0)
            continue;

        const auto& notes = source.layers[static_cast<std::size_t>(layer)];
        const auto prefix = idPrefix + layerKey(layer) + "-";

        for (std::size_t n = 0; n < notes.size(); ++n)
        {
            const auto& note = notes[n];
            const auto id = prefix + juce::String(static_cast<int>(n) + 1);

            if (!transpose)
            {
                events.push_back(importedEvent(id, note.startBeat, note.lengthBeats, note.velocity, note.pitch, scale));
                continue;
            }

            // The pitch becomes a degree of the source key, the degree moves to the target key,
            // and that gives the new pitch: E 64, the third of C major, becomes F sharp 66 in D
            // major.
            const int pitch =
                positionMovedToKey(scalePositionForPitch(note.pitch, *sourceKey), *sourceKey, scale).pitchIn(scale);
            auto event = importedEvent(id, note.startBeat, note.lengthBeats, note.velocity, pitch, scale);
            // Set regardless of the round trip in importedEvent, so a transposed note carries a
            // scale position in every case.
            event.scalePosition = scalePositionForPitch(pitch, scale);
            events.push_back(std::move(event));
        }
    }

    sortByStart(events);
    return events;
}

void adaptNotesToNewChords(Project& project, int sectionIndex, const std::vector<HarmonySpan>& oldSpans,
                           const ScaleSpec& fitScale)
{
    if (sectionIndex < 0 || static_cast<std::size_t>(sectionIndex) >= project.sections.size())
        return;

    std::vector<HarmonySpan> newSpans;
    auto result = juce::Result::ok();

    // Without the new harmony there is nothing to map onto, so all notes stay.
    if (buildSectionProgression(result, project, sectionIndex, newSpans, {}, dictionaryOptions).failed())
        return;

    const auto sectionScale = sectionScaleAt(project, sectionIndex);
    // An empty context is enough for resolvePitch here, as only fixed targets get that far.
    const PitchContext noHarmony;
    auto& section = project.sections[static_cast<std::size_t>(sectionIndex)];
    double offset = 0.0;

    for (auto& pattern : section.sequence)
    {
        for (auto& note : pattern.notes)
        {
            if (note.target.basis != TargetBasis::fixed)
                continue;

            // Beat within the Section, the count both span lists use: 1.5 in the second of two
            // 4-beat Patterns is 5.5.
            const double t = offset + note.startBeat;
            const auto* before = spanAt(oldSpans, t);
            const auto* after = spanAt(newSpans, t);

            if (before == nullptr || after == nullptr || before->harmony.isRest || after->harmony.isRest)
                continue;

            // The mapping works on the pitch as heard, so the Pattern's register offset counts
            // along with the note's own octave.
            const int octave = std::clamp(note.octave + pattern.modifiers.registerOffset, -6, 6);
            const int p = resolvePitch(note.target, octave, noHarmony);

            if (p < 0)
                continue;

            const auto& oldPitches = before->harmony.pitches;
            // A note at or below the old chord's first tone is mapped as bass: with a first tone
            // of 48, notes 45 and 48 are bass and 52 is not.
            const int roleHint = oldPitches.empty() || oldPitches.front() < p ? otherRoleKind : bassRoleKind;
            int q = p;
            auto mapping = juce::Result::ok();

            if (mapDictionaryNote(mapping, p, guideChordFromHarmony(before->harmony), after->harmony, fitScale,
                                  sectionScale, roleHint, q, dictionaryOptions, 0)
                    .failed())
                continue;

            // Only the difference goes back into the stored pitch, which leaves out the octave
            // shifts: stored 60 heard as 72 and mapped to 74 becomes 62.
            const int moved = note.target.fixedMidiNote + q - p;

            if (moved < 0 || moved > 127)
                continue;

            note.target.fixedMidiNote = moved;

            // The position includes the note's octave but not the Pattern's register offset. A
            // note without a position does not gain one.
            if (note.scalePosition.has_value())
                note.scalePosition = scalePositionForPitch(moved + 12 * note.octave, sectionScale);
        }

        // A repeated Pattern takes all its passes in the timeline, but its notes are matched to
        // the harmony under the first pass; importCantheraSection unrolls repeats beforehand.
        offset += pattern.repeatCount * pattern.lengthBeats;
    }
}

Dunvane::Section newSectionFor(const Section& source, int sectionIndex, double lengthBeats)
{
    auto section = makeDefaultProject().sections.front();
    section.name = importedSectionName(source.name, sectionIndex);
    // A 40-beat source starts with a 16-beat Pattern, and the other 24 beats are added during the
    // import.
    section.sequence.front().lengthBeats = std::min(16.0, lengthBeats);
    return section;
}

juce::String importedSectionName(const juce::String& name, int sectionIndex)
{
    const auto cut = nameWithinLimit(name.trim(), {});
    return cut.isEmpty() ? "Section " + juce::String(sectionIndex + 1) : cut;
}

SectionPreview previewSection(const Project& project, const Snapshot& snapshot, const ImportPlan& plan,
                              int cantheraIndex, const ImportOptions& options)
{
    SectionPreview preview;

    if (cantheraIndex < 0 || static_cast<std::size_t>(cantheraIndex) >= snapshot.sections.size())
        return preview;

    auto copy = project;
    ImportReport report;
    const auto result = importPlannedSections(copy, snapshot, plan, {cantheraIndex}, options, &report);

    if (result.wasOk() && !report.sectionIndices.empty())
    {
        preview.sectionIndex = report.sectionIndices.front();
        // The flattened Performance has to be taken before copy is moved into the preview.
        preview.pattern = flattenSection(copy, preview.sectionIndex).performance;
        preview.project = std::move(copy);
        preview.imported = true;
        return preview;
    }

    // From here on the trial import gave no Section: the original Project is shown with Canthera's
    // own notes, untransposed.
    const auto& source = snapshot.sections[static_cast<std::size_t>(cantheraIndex)];
    const double length = lengthInBeats(source);
    preview.message = result.getErrorMessage();
    preview.project = project;
    preview.pattern.lengthBeats = std::max(0.25, length);

    // Material beyond the Section limit is not converted; such a preview keeps its length and
    // message but has no notes.
    if (length <= maxSectionBeats)
    {
        preview.pattern.progression = hasLayerNotes(source) ? guideNotesFromLayers(source, project.scale)
                                                            : chordVoicingNotes(source.chords, project.scale);

        if (options.content != ImportOptions::progression)
            preview.pattern.notes = layerNoteEvents(source, options.layerMask, std::nullopt, project.scale);
    }

    return preview;
}
} // namespace Dunvane::CantheraImport
