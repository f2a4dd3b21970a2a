/*
 * Expands a Project's Sections into flat lists of notes, pedals and spans, timed in beats. Each
 * Section is checked against an event estimate, its Patterns are prepared once, and the prepared
 * notes are then laid out for each repeat and, when a Pattern drifts, for eight passes that share
 * one set of DriftPlans. A Section's timeline starts at beat 0. The song's notes are read from
 * those timelines with sectionStarts added, through a back pointer that CompiledProject must reset
 * on copy and move, while pedals and spans are copied into song time.
 */
#include "engine/SectionCompiler.h"

#include "model/ProjectValidation.h"
#include "model/SectionLayout.h"

#include <algorithm>
#include <cstdint>

namespace Dunvane
{
namespace
{
constexpr int maxCompiledSectionEvents = 32768;
constexpr int driftPassCount = 8; // the plain pass 0 and variations 1 to 7
// Lets a note whose start and length add up to the Pattern end, but for rounding error, still
// count as ending inside it.
constexpr double patternEndTolerance = 1e-9;
// Holds that merely touch, or overlap by no more than this, stay separate in mergePedalHolds.
constexpr double pedalOverlapTolerance = 1e-9;

// What one compiled note of a Pattern keeps from one occurrence and pass to
// the next: its hash, humanized start and hold are worked out once per
// Section compile instead of once per occurrence.
struct PreparedNote
{
    // Points into the Section being compiled, so that Section must outlive the prepared list and
    // its note vectors must not change meanwhile.
    const NoteEvent* note = nullptr;
    std::uint32_t variationHash = 0;
    double humanizedStart = 0.0;
    // 0 for a note of the Pattern, 1 for a tone of its progression; copied unchanged into the
    // CompiledNote.
    std::uint8_t kind = 0;
    bool hold = false;
};

using PreparedPattern = std::vector<PreparedNote>;

// The compiled notes of one Pattern occurrence, in compile order: its notes,
// then its progression when the Section lets the progression sound. This is
// the same order in which a DriftPlan lists its anchors.
PreparedPattern preparePattern(const Section& section, const Performance& pattern, HeldNoteRule& held)
{
    PreparedPattern items;
    items.reserve(pattern.notes.size() + (section.progressionSound ? pattern.progression.size() : 0));
    const auto seed = pattern.modifiers.variationSeed;

    for (const auto& note : pattern.notes)
        items.push_back({&note, variationHash(note.id, seed), humanizedStart(note, pattern), 0, held.isHeld(note)});

    // Progression tones are stored with hold false whatever their own flag says, so the
    // HeldNoteRule is not asked about them.
    if (section.progressionSound)
        for (const auto& tone : pattern.progression)
            items.push_back({&tone, variationHash(tone.id, seed), humanizedStart(tone, pattern), 1, false});

    return items;
}

std::vector<PreparedPattern> prepareSection(const Section& section, HeldNoteRule& held)
{
    std::vector<PreparedPattern> prepared;
    prepared.reserve(section.sequence.size());

    for (const auto& pattern : section.sequence)
        prepared.push_back(preparePattern(section, pattern, held));

    return prepared;
}

std::int64_t repeatsOf(std::int32_t repeatCount) noexcept
{
    // A negative count becomes 0, which matches the expansion loops: they run no iteration for it.
    // The 64-bit result also makes the callers' products 64-bit.
    return std::max<std::int64_t>(repeatCount, 0);
}

// Every event a pass could produce, the progression counted even when it is
// silent: cheap enough to test before anything is expanded.
std::int64_t estimatedEvents(const Section& section) noexcept
{
    // A Pattern of 100 events repeated 4 times, in a Section repeated 100 times, gives 100 * 4 *
    // 100 = 40000. That is above 32768, so checkEstimate refuses the Section before its notes are
    // laid out.
    std::int64_t perPass = 0;

    for (const auto& pattern : section.sequence)
    {
        const auto events =
            static_cast<std::int64_t>(pattern.notes.size() + pattern.progression.size() + pattern.pedal.size());
        perPass += events * repeatsOf(pattern.repeatCount);
    }

    return perPass * repeatsOf(section.repeatCount);
}

juce::Result checkEstimate(const Section& section)
{
    if (estimatedEvents(section) > maxCompiledSectionEvents)
        return juce::Result::fail("Repeated section exceeds 32768 events; reduce its repeat counts or notes");

    return juce::Result::ok();
}

bool startsEarlier(const CompiledNote& a, const CompiledNote& b) noexcept
{
    // Strictly less, so notes with equal starts count as sorted and the stable sorts leave them in
    // compile order.
    return a.startBeat < b.startBeat;
}

void expandPrepared(const Section& section, const Performance& pattern, const PreparedPattern& items, double startBeat,
                    CompiledTimeline& out, int occurrence, int pass, DriftPlan* plan)
{
    // When the progression exists but is silent, each occurrence still records where it lies and
    // how long it is, as a span.
    if (section.hasProgression && !section.progressionSound)
        out.spans.push_back({startBeat, pattern.lengthBeats});

    // Only a negative pass turns drift off when a plan is present; pass 0 goes through the plan
    // like the others. prepareOccurrence must run before the loop, because applyDrift is given
    // neither the occurrence nor the pass and can only get them from the plan.
    const bool drifting = pass >= 0 && plan != nullptr && !plan->anchors.empty();

    if (drifting)
        plan->prepareOccurrence(pattern.modifiers.variationSeed, occurrence, pass);

    const auto lengthBeats = pattern.lengthBeats;
    const auto registerOffset = static_cast<std::int64_t>(pattern.modifiers.registerOffset);

    for (size_t n = 0; n < items.size(); ++n)
    {
        const auto& item = items[n];
        const auto& note = *item.note;
        const auto humanized = item.humanizedStart;

        // The test below uses the written start, but the trim uses the humanized one. In a 4-beat
        // Pattern, a 1-beat note written at 3 and humanized to 3.02 is cut to 0.98 beats, while
        // one humanized to 2.98 keeps its full beat, before the compiled limits are applied again.
        auto duration = std::clamp(note.durationBeats, shortestCompiledNoteBeats, longestCompiledNoteBeats);

        // A note written to end inside the Pattern must still end there after humanize; one written
        // across the Pattern end keeps its length.
        if (lengthBeats + patternEndTolerance >= note.startBeat + note.durationBeats)
            duration = std::clamp(std::min(duration, lengthBeats - humanized), shortestCompiledNoteBeats,
                                  longestCompiledNoteBeats);

        CompiledNote compiled;
        compiled.startBeat = startBeat + humanized;
        compiled.durationBeats = duration;
        // Validation holds the target to small ranges, and the clamps below hold the rest.
        compiled.basis = static_cast<std::uint8_t>(note.target.basis);
        compiled.index = static_cast<std::int8_t>(note.target.index);
        compiled.fixedMidiNote = static_cast<std::uint8_t>(note.target.fixedMidiNote);
        compiled.chromaticOffset = static_cast<std::int8_t>(note.target.chromaticOffset);
        // The sum is made in 64 bits, so a large offset is clamped instead of wrapping: octave 5
        // with a register offset of 3 gives 8, stored as 6.
        compiled.octave = static_cast<std::int8_t>(std::clamp<std::int64_t>(note.octave + registerOffset, -6, 6));
        // A velocity of 0 is raised to 1, because a MIDI note-on with velocity 0 acts as a
        // note-off.
        compiled.velocity = static_cast<std::uint8_t>(std::clamp<std::int32_t>(note.velocity, 1, 127));
        compiled.kind = item.kind;
        compiled.chance = std::clamp(note.chance, 0.0, 1.0);
        compiled.variationHash = item.variationHash;
        compiled.hold = item.hold;
        compiled.id = note.id;

        // One index serves both lists, so preparePattern and the plan must keep their orders in
        // step. A note past the end of the anchors, or with a negative startCluster, keeps the
        // humanized values set above.
        if (drifting && n < plan->anchors.size() && plan->anchors[n].startCluster >= 0)
        {
            const auto drifted = applyDrift(*plan, plan->anchors[n], note, humanized, lengthBeats);
            compiled.startBeat = startBeat + drifted.startInPattern;
            compiled.durationBeats = drifted.durationBeats;
            compiled.velocity = static_cast<std::uint8_t>(drifted.velocity);
        }

        out.notes.push_back(std::move(compiled));
    }

    // Pedal events take the written beats plus the occurrence start; humanize and drift do not
    // move them.
    for (const auto& pedal : pattern.pedal)
        out.pedals.push_back({startBeat + pedal.startBeat, pedal.durationBeats, pedal.value});
}

// Lays out one pass. Each occurrence's notes start within [its start, its
// start + length - 0.001], so sorting every occurrence on its own and then
// checking the whole gives the same order as one stable sort of the whole
// pass, at a fraction of the cost.
juce::Result compilePrepared(const Section& section, const std::vector<PreparedPattern>& prepared, int channel,
                             int pass, std::vector<DriftPlan>* plans, CompiledTimeline& out)
{
    out = CompiledTimeline{};
    out.channel = channel;

    std::int64_t notesPerPass = 0;
    std::int64_t pedalsPerPass = 0;

    for (size_t k = 0; k < section.sequence.size(); ++k)
    {
        notesPerPass += static_cast<std::int64_t>(prepared[k].size()) * repeatsOf(section.sequence[k].repeatCount);
        pedalsPerPass +=
            static_cast<std::int64_t>(section.sequence[k].pedal.size()) * repeatsOf(section.sequence[k].repeatCount);
    }

    // These sizes are exact, since every occurrence appends all its prepared notes and pedals
    // whatever the pass, so neither vector has to grow during the layout.
    out.notes.reserve(static_cast<size_t>(notesPerPass * repeatsOf(section.repeatCount)));
    out.pedals.reserve(static_cast<size_t>(pedalsPerPass * repeatsOf(section.repeatCount)));

    double startBeat = 0.0;
    // Numbers the Pattern occurrences through the whole pass without restarting. Two Patterns
    // repeated 2 and 1 times in a Section repeated twice get 0, 1, 2 and then 3, 4, 5, so drift
    // can tell every repeat apart.
    int occurrence = 0;

    for (int sectionRepeat = 0; sectionRepeat < section.repeatCount; ++sectionRepeat)
    {
        for (size_t k = 0; k < section.sequence.size(); ++k)
        {
            const auto& pattern = section.sequence[k];
            // Plans are matched to Patterns by position in the sequence. A Pattern without a plan
            // is laid out without drift.
            auto* plan = plans != nullptr && k < plans->size() ? &(*plans)[k] : nullptr;

            for (int patternRepeat = 0; patternRepeat < pattern.repeatCount; ++patternRepeat)
            {
                // Kept as an offset instead of an iterator because expandPrepared appends to the
                // vector, which may invalidate iterators.
                const auto first = static_cast<std::ptrdiff_t>(out.notes.size());
                expandPrepared(section, pattern, prepared[k], startBeat, out, occurrence, pass, plan);

                if (!std::is_sorted(out.notes.begin() + first, out.notes.end(), startsEarlier))
                    std::stable_sort(out.notes.begin() + first, out.notes.end(), startsEarlier);

                ++occurrence;
                startBeat += pattern.lengthBeats;
            }
        }
    }

    out.lengthBeats = startBeat;

    // Counts what was really laid out, before pedal holds are merged. A silent progression adds
    // nothing here, although the estimate includes it. On this failure out still holds the events
    // laid out so far.
    if (out.notes.size() + out.pedals.size() > static_cast<size_t>(maxCompiledSectionEvents))
        return juce::Result::fail("Compiled section exceeds 32768 events");

    // Ascending starts over the whole pass matter beyond playback order: maxPolyphonyOf gives a
    // correct count only when it visits notes in that order.
    if (!std::is_sorted(out.notes.begin(), out.notes.end(), startsEarlier))
        std::stable_sort(out.notes.begin(), out.notes.end(), startsEarlier);

    mergePedalHolds(out.pedals);
    return juce::Result::ok();
}

bool sectionDrifts(const Section& section) noexcept
{
    // A single Pattern with drift above 0 is enough to give the whole Section its seven
    // variations.
    return std::any_of(section.sequence.begin(), section.sequence.end(),
                       [](const Performance& pattern) { return pattern.modifiers.drift > 0.0; });
}

juce::String polyphonyMessage(const Section& section)
{
    return "Drift would make Section '" + section.name
           + "' exceed the instrument's 32-note polyphony limit; lower its Drift";
}

// The plain timeline and, for a drifting Section, its seven variations.
juce::Result compileWholeSection(const Section& section, int channel, CompiledTimeline& plain,
                                 std::vector<CompiledTimeline>& variations)
{
    if (auto estimate = checkEstimate(section); estimate.failed())
        return estimate;

    // One rule serves both the preparation and the drift plans, so the coverage of an id is worked
    // out once for all passes. It must stay alive while the plans are built, since the lambda
    // below refers to it.
    HeldNoteRule held(section);
    const auto prepared = prepareSection(section, held);
    const auto drifts = sectionDrifts(section);

    // Without drift, variations is left as the caller passed it. compileProjectUnchecked passes an
    // empty list, which timelineFor takes to mean that the plain timeline serves every play cycle.
    if (!drifts)
        return compilePrepared(section, prepared, channel, -1, nullptr, plain);

    std::vector<DriftPlan> plans;
    plans.reserve(section.sequence.size());
    const auto isHeldThroughSection = [&held](const NoteEvent& note) { return held.isHeld(note); };

    // Every Pattern gets a plan, even one without drift of its own, because compilePrepared looks
    // plans up by sequence position.
    for (const auto& pattern : section.sequence)
        plans.push_back(buildDriftPlan(section, pattern, isHeldThroughSection));

    // For a drifting Section the plain timeline is pass 0 laid out with the plans, not the layout
    // without drift. The latter is built further down, and only when a timeline exceeds the voice
    // limit.
    if (auto result = compilePrepared(section, prepared, channel, 0, &plans, plain); result.failed())
        return result;

    // Pass p is stored at index p - 1, so passes 1 to 7 fill indices 0 to 6; timelineFor relies on
    // the same mapping.
    variations.resize(driftPassCount - 1);

    for (int pass = 1; pass < driftPassCount; ++pass)
        if (auto result = compilePrepared(section, prepared, channel, pass, &plans, variations[size_t(pass - 1)]);
            result.failed())
            return result;

    const auto overLimit = [](const CompiledTimeline& timeline)
    { return timeline.maxPolyphony() > instrumentVoiceCount; };

    if (overLimit(plain) || std::any_of(variations.begin(), variations.end(), overLimit))
    {
        // Only drift is held to the limit: a Section that is already too dense without it plays as written.
        CompiledTimeline driftFree;

        if (auto result = compilePrepared(section, prepared, channel, -1, nullptr, driftFree); result.failed())
            return result;

        if (!overLimit(driftFree))
            return juce::Result::fail(polyphonyMessage(section));
    }

    return juce::Result::ok();
}

// The largest number of notes that sound at once among the notes forEach
// visits in timeline order; visit takes each note's start and the note.
template <typename ForEach>
int maxPolyphonyOf(size_t count, const ForEach& forEach)
{
    // The first visit collects all end times, the second compares them with the starts as they
    // arrive. For notes from 0 to 2, 1 to 3 and 2 to 4, the third start finds 3 started and 1
    // ended, so the peak stays 2. Starts must ascend and lengths must not be negative, or ended
    // could pass started and the unsigned difference would wrap.
    std::vector<double> ends;
    ends.reserve(count);

    forEach(
        [&ends](double start, const CompiledNote& note)
        {
            // Any chance above 0 counts as sounding, so the result is the worst case over all
            // random outcomes.
            if (note.chance > 0.0)
                ends.push_back(start + note.durationBeats);
        });

    std::sort(ends.begin(), ends.end());

    size_t ended = 0;
    size_t started = 0;
    size_t most = 0;

    forEach(
        [&](double start, const CompiledNote& note)
        {
            // Must leave out exactly the notes the first visit left out, or the started and ended
            // counts no longer describe the same notes.
            if (!(note.chance > 0.0))
                return;

            // An end equal to the start counts as over, so back-to-back notes do not overlap.
            while (ended < ends.size() && ends[ended] <= start)
                ++ended;

            ++started;
            most = std::max(most, started - ended);
        });

    return static_cast<int>(most);
}

// Shifts the copies only; the source keeps its Section-relative beats, which the Section's own
// timeline still needs.
template <typename Event>
void appendShifted(std::vector<Event>& to, const std::vector<Event>& from, double offsetBeats)
{
    for (const auto& event : from)
    {
        to.push_back(event);
        to.back().startBeat += offsetBeats;
    }
}
} // namespace

// Keeps a reference, and later pointers to notes as well, so the Section must outlive the rule and
// stay unchanged while it is in use.
HeldNoteRule::HeldNoteRule(const Section& sectionToCompile) : section(sectionToCompile) {}

bool HeldNoteRule::isHeld(const NoteEvent& note)
{
    // Tested before the lookup because the remembered answer belongs to the id, not the note: two
    // notes may share an id while only one has its hold flag set.
    if (!note.hold)
        return false;

    if (const auto known = coverageById.find(note.id); known != coverageById.end())
        return known->second;

    // Notes are gathered whatever their hold flag says, each with the index of its Pattern in the
    // sequence.
    if (!gathered)
    {
        for (size_t i = 0; i < section.sequence.size(); ++i)
            for (const auto& each : section.sequence[i].notes)
                if (each.id.isNotEmpty())
                    notesById[each.id].push_back({i, &each});

        gathered = true;
    }

    // Notes without an id cannot be joined, so an empty id gives false without looking at
    // coverage, and that answer is remembered too.
    const auto found = notesById.find(note.id);
    const auto covers =
        note.id.isNotEmpty()
        && notesCoverWholeSection(section, found != notesById.end() ? std::span<const SectionNoteRef>(found->second)
                                                                    : std::span<const SectionNoteRef>());
    coverageById.emplace(note.id, covers);
    return covers;
}

int CompiledTimeline::maxPolyphony() const
{
    return maxPolyphonyOf(notes.size(),
                          [this](const auto& visit)
                          {
                              for (const auto& note : notes)
                                  visit(note.startBeat, note);
                          });
}

int SongTimeline::maxPolyphony() const
{
    // Reads the stored notes and adds the Section start on the way, which avoids the CompiledNote
    // copy that SongNotes::Iterator makes on each read. notes.project must be set.
    return maxPolyphonyOf(notes.size(),
                          [this](const auto& visit)
                          {
                              const auto& project = *notes.project;

                              for (size_t i = 0; i < project.sections.size(); ++i)
                              {
                                  const auto offset = project.sectionStarts[i];

                                  for (const auto& note : project.sections[i].notes)
                                      visit(note.startBeat + offset, note);
                              }
                          });
}

SongNotes::Iterator::Iterator(const CompiledProject* songProject, size_t sectionIndex, size_t noteIndex) noexcept
    : project(songProject), section(sectionIndex), note(noteIndex)
{
    skipEmptySections();
}

void SongNotes::Iterator::skipEmptySections() noexcept
{
    // Stops at a real note or at the position end() builds, one past the last Section with note 0.
    // With Sections of 2, 0 and 3 notes, stepping on from the second note passes the empty Section
    // and lands on the first note of the third.
    while (project != nullptr && section < project->sections.size() && note >= project->sections[section].notes.size())
    {
        ++section;
        note = 0;
    }
}

CompiledNote SongNotes::Iterator::operator*() const
{
    // A copy, because the stored note is in Section beats and is shared with the Section's own
    // timeline.
    auto shifted = project->sections[section].notes[note];
    shifted.startBeat += project->sectionStarts[section];
    return shifted;
}

SongNotes::Iterator& SongNotes::Iterator::operator++() noexcept
{
    ++note;
    skipEmptySections();
    return *this;
}

size_t SongNotes::size() const noexcept
{
    size_t count = 0;

    if (project != nullptr)
        for (const auto& timeline : project->sections)
            count += timeline.notes.size();

    return count;
}

CompiledNote SongNotes::operator[](size_t index) const
{
    // index must be below size(), as the loop does not check for running out of Sections. With
    // Sections of 2, 0 and 3 notes, index 3 becomes 1 after the first Section, stays 1 after the
    // empty one, and so names the third Section's second note.
    size_t section = 0;

    while (index >= project->sections[section].notes.size())
        index -= project->sections[section++].notes.size();

    return *Iterator(project, section, index);
}

SongNotes::Iterator SongNotes::begin() const noexcept
{
    return {project, 0, 0};
}

SongNotes::Iterator SongNotes::end() const noexcept
{
    return {project, project != nullptr ? project->sections.size() : 0, 0};
}

CompiledProject::CompiledProject() noexcept
{
    song.notes.project = this;
}

CompiledProject::CompiledProject(const CompiledProject& other)
    : midiChannel(other.midiChannel), sections(other.sections), song(other.song), sectionStarts(other.sectionStarts),
      sectionVariations(other.sectionVariations)
{
    // The copied song still points at other; without this line its notes would be read from
    // other's Sections, and the pointer would dangle once other is gone.
    song.notes.project = this;
}

CompiledProject::CompiledProject(CompiledProject&& other) noexcept
    : midiChannel(other.midiChannel), sections(std::move(other.sections)), song(std::move(other.song)),
      sectionStarts(std::move(other.sectionStarts)), sectionVariations(std::move(other.sectionVariations))
{
    song.notes.project = this;
    // Points the moved-from object back at itself, so that its song does not read this object's
    // Sections.
    other.song.notes.project = &other;
}

CompiledProject& CompiledProject::operator=(const CompiledProject& other)
{
    if (this != &other)
    {
        midiChannel = other.midiChannel;
        sections = other.sections;
        song = other.song;
        sectionStarts = other.sectionStarts;
        sectionVariations = other.sectionVariations;
        song.notes.project = this;
    }

    return *this;
}

CompiledProject& CompiledProject::operator=(CompiledProject&& other) noexcept
{
    if (this != &other)
    {
        midiChannel = other.midiChannel;
        sections = std::move(other.sections);
        song = std::move(other.song);
        sectionStarts = std::move(other.sectionStarts);
        sectionVariations = std::move(other.sectionVariations);
        song.notes.project = this;
        other.song.notes.project = &other;
    }

    return *this;
}

const CompiledTimeline& CompiledProject::timelineFor(int sectionIndex, std::int64_t playCycle) const noexcept
{
    // sectionIndex must name an existing Section; there is no range check.
    const auto index = static_cast<size_t>(sectionIndex);
    const auto& variations = sectionVariations[index];

    if (variations.empty())
        return sections[index];

    // The pass repeats every 8 cycles: cycle 10 gives pass 2, found at variations[1]. The
    // remainder keeps the sign of playCycle, so cycle -1 gives -1 and is raised to pass 7.
    auto pass = playCycle % driftPassCount;

    if (pass < 0)
        pass += driftPassCount;

    return pass == 0 ? sections[index] : variations[static_cast<size_t>(pass - 1)];
}

void mergePedalHolds(std::vector<CompiledPedal>& pedals)
{
    // Stable, so a release and a hold on the same beat keep their order, which decides whether the
    // hold may join an earlier one.
    std::stable_sort(pedals.begin(), pedals.end(),
                     [](const CompiledPedal& a, const CompiledPedal& b) { return a.startBeat < b.startBeat; });

    // Compacts the list in place: kept is the next slot to write and never runs ahead of i, so no
    // unread event is overwritten.
    size_t kept = 0;
    bool hasAnchor = false;
    size_t anchor = 0;

    for (size_t i = 0; i < pedals.size(); ++i)
    {
        const auto event = pedals[i];

        if (event.value > 0 && hasAnchor)
        {
            auto& held = pedals[anchor];
            const auto heldEnd = held.startBeat + held.durationBeats;

            // The earlier hold grows to the later of the two ends and takes the higher value. A
            // hold from 0 to 2 with value 64 and one from 1 to 3 with value 100 become one from 0
            // to 3 with value 100; a hold starting at 4 stays separate.
            if (event.startBeat < heldEnd - pedalOverlapTolerance)
            {
                held.durationBeats = std::max(event.startBeat + event.durationBeats, heldEnd) - held.startBeat;
                held.value = std::max(held.value, event.value);
                continue;
            }
        }

        pedals[kept] = event;
        hasAnchor = event.value > 0;
        anchor = kept;
        ++kept;
    }

    pedals.resize(kept);
}

void expandPattern(const Section& section, const Performance& pattern, double startBeat, CompiledTimeline& out,
                   int occurrence, int pass, DriftPlan* plan, HeldNoteRule& held)
{
    // Prepares the Pattern anew on each call, whereas compilePrepared reuses one preparation for
    // all repeats.
    expandPrepared(section, pattern, preparePattern(section, pattern, held), startBeat, out, occurrence, pass, plan);
}

juce::Result compileSection(const Section& section, int channel, int pass, std::vector<DriftPlan>* plans,
                            HeldNoteRule& held, CompiledTimeline& out)
{
    // Cleared before the estimate is checked, so a refused Section leaves an empty timeline
    // instead of the previous content.
    out = CompiledTimeline{};
    out.channel = channel;

    if (auto estimate = checkEstimate(section); estimate.failed())
        return estimate;

    return compilePrepared(section, prepareSection(section, held), channel, pass, plans, out);
}

juce::Result compileSection(const Section& section, int channel, int pass, std::vector<DriftPlan>* plans,
                            CompiledTimeline& out)
{
    HeldNoteRule held(section);
    return compileSection(section, channel, pass, plans, held, out);
}

juce::Result compileProjectUnchecked(const Project& project, std::shared_ptr<const CompiledProject>& out)
{
    auto compiled = std::make_shared<CompiledProject>();
    compiled->midiChannel = project.midiChannel;
    compiled->sections.resize(project.sections.size());
    compiled->sectionVariations.resize(project.sections.size());
    compiled->sectionStarts.reserve(project.sections.size());

    double runningStart = 0.0;
    size_t songPedals = 0;
    size_t songSpans = 0;

    for (size_t i = 0; i < project.sections.size(); ++i)
    {
        auto& plain = compiled->sections[i];

        if (auto result =
                compileWholeSection(project.sections[i], project.midiChannel, plain, compiled->sectionVariations[i]);
            result.failed())
            return result;

        // Sections of 16, 8 and 16 beats start at 0, 16 and 24, and the song is 40 beats long.
        // Variations take no part in this; the plain timeline sets the length.
        compiled->sectionStarts.push_back(runningStart);
        runningStart += plain.lengthBeats;
        songPedals += plain.pedals.size();
        songSpans += plain.spans.size();
    }

    // The song's notes are read in place from the Sections' timelines; only pedals and spans are copied.
    auto& song = compiled->song;
    song.pedals.reserve(songPedals);
    song.spans.reserve(songSpans);

    for (size_t i = 0; i < compiled->sections.size(); ++i)
    {
        const auto& plain = compiled->sections[i];
        const auto offset = compiled->sectionStarts[i];
        appendShifted(song.pedals, plain.pedals, offset);
        appendShifted(song.spans, plain.spans, offset);
    }

    // Holds that run over a Section border join the next Section's holds.
    mergePedalHolds(song.pedals);
    song.channel = project.midiChannel;
    song.lengthBeats = runningStart;

    // Assigned only once every Section has compiled, so the early returns above leave out
    // untouched. Moving the pointer does not move the CompiledProject, so its song's back pointer
    // stays valid.
    out = std::move(compiled);
    return juce::Result::ok();
}

juce::Result compileProject(const Project& project, std::shared_ptr<const CompiledProject>& out)
{
    // Must come first, since expandPrepared narrows the target's fields to small integer types
    // without clamping them.
    if (auto valid = validateProject(project); valid.failed())
        return valid;

    return compileProjectUnchecked(project, out);
}
} // namespace Dunvane
