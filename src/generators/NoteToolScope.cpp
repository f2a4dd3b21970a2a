/*
 * Runs a note tool on one Section and puts its result into a copy of the song. The Section is
 * flattened, the source events are filtered by id and chosen bars, and those bars are joined end
 * to end so that the tool sees one unbroken stretch. Its notes are then mapped back to their bars,
 * replace the events in scope unless these are kept, and go through applySectionEdit. Last, the
 * written notes are looked up in the edited Section. The preview shares the first half and stops
 * at the tool's output.
 */
#include "generators/NoteToolScope.h"

#include "model/ProjectValidation.h"
#include "model/Scales.h"
#include "model/SectionEdit.h"
#include "model/SectionFlattening.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace Dunvane
{
namespace
{
// Beats are compared with this margin so that rounding cannot move an event across a bar edge or
// leave slivers.
constexpr double tolerance = 1e-9;
constexpr double beatsPerBar = 4.0;
constexpr int tonicFloorPitch = 55; // tonics lie in MIDI 55..66, so C is 60

const char* const sectionChangedMessage = "The Section has changed; reopen the tool";
const char* const barsGoneMessage = "The chosen bars are no longer in this Section; choose them again.";
const char* const emptyScopeMessage = "This source has no notes in the chosen scope.";

using IdSet = std::unordered_set<juce::String>;

bool isSectionIndex(const Project& project, int sectionIndex) noexcept
{
    return sectionIndex >= 0 && sectionIndex < static_cast<int>(project.sections.size());
}

// The index must be valid here; the public functions check it first. A Section without a
// progression gets the scale's tonic chord in each bar even when forceScale is false.
std::vector<NoteEvent> chordNotesOf(const Project& project, int sectionIndex, const FlatSection& flat, bool forceScale)
{
    if (project.sections[static_cast<size_t>(sectionIndex)].hasProgression && !forceScale)
        return flat.performance.progression;

    return scaleChordNotes(sectionScaleAt(project, sectionIndex), flat.performance.lengthBeats);
}

// What one run reads, and the tool's Pattern made from it; shared by the
// run that merges and the preview that does not.
struct ToolInput
{
    FlatSection flat;
    std::vector<BarWindow> windows;
    bool inPlace = false;           // the tool reads and writes the same list
    bool writesProgression = false; // the result replaces events of the progression
    IdSet chosenSourceIds;          // ids of the source events that passed the id test
    Performance performance;
};

juce::Result prepareToolInput(const Project& project, const NoteToolScope& scope, const NoteTool& tool,
                              ToolInput& input)
{
    if (!isSectionIndex(project, scope.sectionIndex) || !tool)
        return juce::Result::fail(sectionChangedMessage);

    const auto& section = project.sections[static_cast<size_t>(scope.sectionIndex)];
    input.flat = flattenSection(project, scope.sectionIndex);
    const auto& flatPerformance = input.flat.performance;

    // Reading chords and writing notes is how the generators work; reading
    // and writing the same list is how the retouch tools work.
    std::vector<NoteEvent> scaleChords;
    // Points to a list owned elsewhere. scaleChords is declared outside the branches because this
    // pointer may refer to it until the copying loop ends.
    const std::vector<NoteEvent>* source = &flatPerformance.notes;

    if (!scope.followsSection)
    {
        // The source stays the note list. With keepExisting the result is added beside the
        // originals, so its notes need new ids and the run is not in place.
        input.inPlace = !scope.keepExisting;
    }
    else if (section.hasProgression && scope.chordSource != ChordSource::scale)
    {
        source = &flatPerformance.progression;
        input.writesProgression = scope.editsProgression && !scope.keepExisting;
        input.inPlace = input.writesProgression;
    }
    else
    {
        scaleChords = chordNotesOf(project, scope.sectionIndex, input.flat, true);
        source = &scaleChords;
    }

    if (auto r = resolveBarWindows(scope, flatPerformance.lengthBeats, input.windows); r.failed())
        return r;

    const ToolScopeTest inToolScope(scope, input.windows);
    auto& performance = input.performance;
    // Copying first and then clearing both lists keeps the length and the pedal events for the
    // tool.
    performance = flatPerformance;
    performance.notes.clear();
    performance.progression.clear();

    for (const auto& event : *source)
    {
        if (!inToolScope.passesIds(event))
            continue;

        // Recorded before the window test, so an event outside the bars still counts as chosen by
        // id.
        input.chosenSourceIds.insert(event.id);

        // Chords are cut to the chosen bars rather than chosen by their start.
        if (scope.followsSection || inToolScope.startsInWindow(event.startBeat))
            performance.notes.push_back(event);
    }

    // Runs after the id filter, because a piece may gain a suffix here and would no longer match
    // the scope's ids.
    if (!input.windows.empty())
        joinBarWindows(performance, input.windows);

    if (performance.notes.empty())
        return juce::Result::fail(emptyScopeMessage);

    return juce::Result::ok();
}

// Makes room for the result in the target list. A run that rewrites its own source removes the
// events that pass the scope test; a generator run takes out notes by start alone, or the whole
// list when no bars are set.
void removeEventsInScope(const NoteToolScope& scope, const ToolInput& input, std::vector<NoteEvent>& target)
{
    if (scope.keepExisting)
        return;

    const ToolScopeTest inToolScope(scope, input.windows);

    if (!scope.followsSection || input.writesProgression)
    {
        std::erase_if(target, inToolScope);
    }
    else if (input.windows.empty())
    {
        target.clear();
    }
    else
    {
        // A generator replaces whatever starts in the chosen bars, chosen or not.
        std::erase_if(target, [&](const NoteEvent& note) { return inToolScope.startsInWindow(note.startBeat); });
    }
}

// Appends the result notes to the target list under ids that collide with
// nothing in the Section, now or before the run.
std::vector<NoteEvent> addResultNotes(const ToolInput& input, std::vector<NoteEvent> result, Performance& edited)
{
    IdSet present;
    present.reserve(edited.notes.size() + edited.progression.size() + result.size());

    for (const auto* list : {&edited.notes, &edited.progression})
        for (const auto& event : *list)
            present.insert(event.id);

    // Built from the Section as it was before the removal, so the ids of events just removed are
    // still in it.
    IdSet patternLevelIds;
    patternLevelIds.reserve(input.flat.noteOrigins.size() + input.flat.progressionOrigins.size());

    for (const auto* origins : {&input.flat.noteOrigins, &input.flat.progressionOrigins})
        for (const auto& origin : *origins)
            patternLevelIds.insert(origin.sourceId);

    auto& target = input.writesProgression ? edited.progression : edited.notes;
    int toolNumber = 0;

    for (auto& note : result)
    {
        // In-place notes keep their ids so that the commit can take them for the events they came
        // from; the others are numbered tool:0, tool:1 and so on.
        auto id = input.inPlace ? note.id : "tool:" + juce::String(toolNumber++);

        // A fresh id must not pose as a Pattern event that the run removed:
        // the commit would take it for that event.
        const auto fresh = !input.inPlace || !input.chosenSourceIds.contains(id);

        // If tool:0 is taken the note becomes tool:0:new, then tool:0:new:new. An in-place note
        // with a chosen id may reuse a Pattern-level id, as it stands for that event.
        while (present.contains(id) || (fresh && patternLevelIds.contains(id)))
            id += ":new";

        note.id = id;
        present.insert(id);
        target.push_back(note);
    }

    return result;
}

// The flattened ids, in the committed Section, of the notes the run wrote.
// The commit may rename a note (a copied flattened id becomes "edit:...",
// a taken id gets ":n"), so notes are matched by their expected Pattern-level
// id and by content; notes the commit changed are left out.
juce::StringArray findWrittenNoteIds(const Project& committed, int sectionIndex, const ToolInput& input,
                                     const std::vector<NoteEvent>& written)
{
    std::unordered_map<juce::String, juce::String> sourceIdOfFlatId;

    for (const auto* origins : {&input.flat.noteOrigins, &input.flat.progressionOrigins})
        for (const auto& origin : *origins)
            sourceIdOfFlatId.emplace(origin.event.id, origin.sourceId);

    // Unmatched written notes by expected id, each list in written order.
    struct Candidates
    {
        std::vector<size_t> indices;
        size_t head = 0; // entries before it are all matched
    };

    std::unordered_map<juce::String, Candidates> byExpectedId;

    for (size_t i = 0; i < written.size(); ++i)
    {
        const auto& id = written[i].id;
        const auto known = sourceIdOfFlatId.find(id);
        // A note with a known flattened id is expected back under its Pattern id, a new one under
        // what storedIdOfNewEvent gives. Notes that expect the same id share a list.
        byExpectedId[known != sourceIdOfFlatId.end() ? known->second : storedIdOfNewEvent(id)].indices.push_back(i);
    }

    const auto flat = flattenSection(committed, sectionIndex);
    const auto& events = input.writesProgression ? flat.performance.progression : flat.performance.notes;
    const auto& origins = input.writesProgression ? flat.progressionOrigins : flat.noteOrigins;
    std::vector<bool> matched(written.size(), false);
    juce::StringArray ids;

    // Gives the first unmatched index whose content equals the event, or written.size() for none.
    // Moving head past matched entries saves rescanning a long shared list from its start.
    const auto firstMatchIn = [&](Candidates& candidates, const NoteEvent& event) -> size_t
    {
        while (candidates.head < candidates.indices.size() && matched[candidates.indices[candidates.head]])
            ++candidates.head;

        for (auto k = candidates.head; k < candidates.indices.size(); ++k)
        {
            const auto i = candidates.indices[k];

            if (matched[i])
                continue;

            // The id is overwritten in a copy so that the comparison rests on the other content
            // alone.
            auto renamed = written[i];
            renamed.id = event.id;

            if (sameNoteEvent(renamed, event))
                return i;
        }

        return written.size();
    };

    for (size_t j = 0; j < events.size(); ++j)
    {
        const auto& patternLevelId = origins[j].sourceId;
        auto best = written.size();

        // The expected id is the Pattern-level id itself or a part of it that ":" follows.
        for (auto expected = patternLevelId;;)
        {
            // For a stored id a:b:c the loop looks up a:b:c, a:b and a, and keeps the earliest
            // written note found under them.
            if (const auto found = byExpectedId.find(expected); found != byExpectedId.end())
                best = std::min(best, firstMatchIn(found->second, events[j]));

            const auto colon = expected.lastIndexOfChar(':');

            if (colon < 0)
                break;

            expected = expected.substring(0, colon);
        }

        if (best < written.size())
        {
            matched[best] = true;
            ids.add(events[j].id);
        }
    }

    return ids;
}
} // namespace

ToolScopeTest::ToolScopeTest(const NoteToolScope& scope, const std::vector<BarWindow>& windowsOfRun)
    : everyId(scope.allNotes || scope.noteIds.isEmpty()), windows(windowsOfRun)
{
    if (!everyId)
        for (const auto& id : scope.noteIds)
            ids.insert(id);
}

bool ToolScopeTest::passesIds(const NoteEvent& event) const
{
    return everyId || ids.contains(event.id);
}

// Windows are half open, with both edges moved down by the margin: for a window from 4 to 8, a
// start a hair under 4 is in and one a hair under 8 is out.
bool ToolScopeTest::startsInWindow(double startBeat) const noexcept
{
    if (windows.empty())
        return true;

    return std::any_of(windows.begin(), windows.end(),
                       [startBeat](const BarWindow& window)
                       { return startBeat >= window.startBeat - tolerance && startBeat < window.endBeat - tolerance; });
}

// Works on copies and assigns out as the last step, so a failure in validation, preparation, the
// tool or the commit leaves out as it was.
juce::Result applyNoteTool(const Project& project, const NoteToolScope& scope, const NoteTool& tool,
                           NoteToolResult& out)
{
    if (!scope.projectValidated)
        if (auto r = validateProject(project); r.failed())
            return r;

    ToolInput input;

    if (auto r = prepareToolInput(project, scope, tool, input); r.failed())
        return r;

    if (auto r = tool(input.performance); r.failed())
        return r;

    if (!input.windows.empty())
        mapFromBarWindows(input.performance, input.windows, input.flat.performance.lengthBeats);

    // Starts from the flattened Section, not from the tool's copy, so just the notes of the result
    // are carried over; changes the tool makes to pedal or length are not.
    auto edited = input.flat.performance;
    removeEventsInScope(scope, input, input.writesProgression ? edited.progression : edited.notes);
    const auto written = addResultNotes(input, std::move(input.performance.notes), edited);

    NoteToolResult result;
    result.project = project;

    if (auto r = applySectionEdit(result.project, scope.sectionIndex, edited); r.failed())
        return r;

    result.wroteProgression = input.writesProgression;
    result.writtenNoteIds = findWrittenNoteIds(result.project, scope.sectionIndex, input, written);
    result.patternCount = static_cast<int>(project.sections[static_cast<size_t>(scope.sectionIndex)].sequence.size());
    result.writtenNoteCount = static_cast<int>(written.size());
    out = std::move(result);
    return juce::Result::ok();
}

// Gives the tool's output without merging it. The project is not validated here, and with chosen
// bars the result stays on the joined timeline, which starts at beat 0.
juce::Result previewNoteTool(const Project& project, const NoteToolScope& scope, const NoteTool& tool, Performance& out)
{
    ToolInput input;

    if (auto r = prepareToolInput(project, scope, tool, input); r.failed())
        return r;

    if (auto r = tool(input.performance); r.failed())
        return r;

    out = std::move(input.performance);
    return juce::Result::ok();
}

std::vector<NoteEvent> sectionChordNotes(const Project& project, int sectionIndex)
{
    return toolChordNotes(project, sectionIndex, false);
}

std::vector<NoteEvent> toolChordNotes(const Project& project, int sectionIndex, bool forceScale)
{
    if (!isSectionIndex(project, sectionIndex))
        return {};

    return chordNotesOf(project, sectionIndex, flattenSection(project, sectionIndex), forceScale);
}

std::vector<NoteEvent> toolChordNotes(const Project& project, int sectionIndex, const FlatSection& flat,
                                      bool forceScale)
{
    if (!isSectionIndex(project, sectionIndex))
        return {};

    return chordNotesOf(project, sectionIndex, flat, forceScale);
}

// Picks a third and a fifth from the scale in order of preference, with substitutes when the first
// choice is missing. Intervals 0, 2, 4, 5, 7, 9, 11 give 0, 4, 7. A scale with both 3 and 4 takes
// 3, and one without a candidate goes without that note.
std::vector<int> tonicChordIntervals(const std::vector<int>& scaleIntervals)
{
    const auto holds = [&](int interval)
    { return std::find(scaleIntervals.begin(), scaleIntervals.end(), interval) != scaleIntervals.end(); };

    std::vector<int> chord{0};

    for (const auto& choices : {std::vector<int>{3, 4, 2, 5}, std::vector<int>{7, 6, 8}})
    {
        const auto found = std::find_if(choices.begin(), choices.end(), holds);

        if (found != choices.end())
            chord.push_back(*found);
    }

    return chord;
}

// The tonic is the floor pitch plus the root's distance above it: root 0 lies 5 above 55 and gives
// 60, root 6 lies 11 above and gives 66.
std::vector<NoteEvent> scaleChordNotes(const ScaleSpec& scale, double lengthBeats)
{
    const auto intervals = scaleIntervals(scale.name);

    if (intervals.empty() || !(lengthBeats > 0.0))
        return {};

    // The root is reduced first so that no root value can overflow the subtraction.
    const auto tonic = pitchClassOf(pitchClassOf(scale.root) - tonicFloorPitch) + tonicFloorPitch;
    const auto chord = tonicChordIntervals(intervals);
    std::vector<NoteEvent> events;
    int number = 0;

    // The margin avoids an extra chord at the very end. A length of 10 gives chords at 0, 4 and 8,
    // the last one cut to 2 beats.
    for (double bar = 0.0; bar < lengthBeats - tolerance; bar += beatsPerBar)
    {
        for (const auto interval : chord)
        {
            auto& event = events.emplace_back();
            event.id = "scale:" + juce::String(number++);
            event.startBeat = bar;
            event.durationBeats = std::min(lengthBeats - bar, beatsPerBar);
            event.velocity = 96;
            event.chance = 1.0;
            event.octave = 0;
            event.target.basis = TargetBasis::fixed;
            event.target.fixedMidiNote = tonic + interval;
        }
    }

    return events;
}

// Turns the chosen bars into windows and fixes where each lands on the joined timeline. Bars 1 and
// 3, counted from 0, in a Section of 16 beats give 4 to 8 joined at 0 and 12 to 16 joined at 4. No
// choice of bars succeeds with no windows.
juce::Result resolveBarWindows(const NoteToolScope& scope, double sectionLength, std::vector<BarWindow>& windows)
{
    windows.clear();

    if (!scope.bars)
        return juce::Result::ok();

    // Rebuilt so that a set whose bars were written directly is still in order.
    const BarSet bars(scope.bars->bars);

    if (bars.bars.empty() || bars.bars.front() < 0)
        return juce::Result::fail(barsGoneMessage);

    double joinedStart = 0.0;

    for (const auto& [first, last] : bars.runs())
    {
        const auto start = beatsPerBar * first;
        const auto end = std::min(beatsPerBar * (static_cast<double>(last) + 1.0), sectionLength);

        // The run lies at or beyond the Section's end.
        if (!(start + tolerance < end))
        {
            // Windows of earlier runs are dropped too, so a failure does not leave a partial list.
            windows.clear();
            return juce::Result::fail(barsGoneMessage);
        }

        windows.push_back({start, end, joinedStart});
        joinedStart += end - start;
    }

    return juce::Result::ok();
}

namespace
{
// Cuts events to the windows and lays them end to end. An event that
// overlaps two windows gives two pieces; a piece whose id is taken gets
// ":bar" and the 1-based number of its window's first bar.
template <typename Event>
std::vector<Event> joinEvents(const std::vector<Event>& events, const std::vector<BarWindow>& windows)
{
    std::vector<Event> joined;
    IdSet used;

    for (const auto& window : windows)
    {
        const auto suffix = ":bar" + juce::String(static_cast<juce::int64>(window.startBeat / beatsPerBar) + 1);

        for (const auto& event : events)
        {
            const auto start = std::max(window.startBeat, event.startBeat);
            const auto end = std::min(window.endBeat, event.startBeat + event.durationBeats);

            if (!(start + tolerance < end))
                continue;

            auto& piece = joined.emplace_back(event);
            // In a window from 12 to 16 joined at 4, a note at 13 moves to 5.
            piece.startBeat = start - window.startBeat + window.joinedStart;
            piece.durationBeats = end - start;

            if constexpr (std::is_same_v<Event, NoteEvent>)
                piece.hold = false;

            if (!used.insert(piece.id).second)
            {
                piece.id += suffix;
                used.insert(piece.id);
            }
        }
    }

    return joined;
}
} // namespace

void joinBarWindows(Performance& performance, const std::vector<BarWindow>& windows)
{
    performance.notes = joinEvents(performance.notes, windows);
    performance.pedal = joinEvents(performance.pedal, windows);

    // The total is the last window's length plus its joined start: windows 4 to 8 at 0 and 12 to
    // 16 at 4 give 16 - 12 + 4 = 8.
    if (windows.empty())
        performance.lengthBeats = 0.0;
    else
        performance.lengthBeats = windows.back().endBeat - windows.back().startBeat + windows.back().joinedStart;
}

// Reverses the joining for the tool's notes: with windows 4 to 8 at 0 and 12 to 16 at 4, a note at
// 5 returns to 13. Notes that start outside the joined range are dropped. The pedal events are not
// mapped.
void mapFromBarWindows(Performance& performance, const std::vector<BarWindow>& windows, double sectionLength)
{
    std::vector<NoteEvent> mapped;
    mapped.reserve(performance.notes.size());

    for (auto& note : performance.notes)
    {
        // Negated so that a start that is not a number is dropped as well; one within the margin
        // below 0 is pulled up to 0.
        if (!(note.startBeat >= -tolerance))
            continue;

        const auto t = std::max(note.startBeat, 0.0);

        const auto window = std::find_if(windows.begin(), windows.end(),
                                         [t](const BarWindow& w) {
                                             // The margin applies at both edges, so a start a hair
                                             // before a seam belongs to the next window. It would
                                             // then map to just before that window, which is why
                                             // the start is raised to the window's first beat
                                             // below.
                                             return w.joinedStart - tolerance <= t
                                                    && w.endBeat - w.startBeat + w.joinedStart - tolerance > t;
                                         });

        if (window == windows.end())
            continue;

        const auto start = std::max(t - window->joinedStart + window->startBeat, window->startBeat);
        // Windows that touch on the joined timeline may lie apart in the Section, so a note that
        // crosses a seam is cut there rather than carried into bars that were not chosen.
        const auto duration = std::min(window->endBeat - start, note.durationBeats);

        if (!(duration > tolerance))
            continue;

        note.startBeat = start;
        note.durationBeats = duration;
        mapped.push_back(std::move(note));
    }

    performance.notes = std::move(mapped);
    performance.lengthBeats = sectionLength;
}
} // namespace Dunvane
