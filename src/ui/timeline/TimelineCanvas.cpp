#include "ui/timeline/TimelineCanvas.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double beatsPerBar = 4.0;
constexpr double barsPerBeat = 1.0 / beatsPerBar;
constexpr double smallestVisibleBars = 0.25;
constexpr double zoomTolerance = 1e-8;
constexpr double beatTolerance = 1e-9;
} // namespace

using Canvas = DunvaneAudioProcessorEditor::TimelineCanvas;

juce::Rectangle<float> Canvas::timelineArea() const
{
    return getLocalBounds().toFloat();
}

bool Canvas::laneHasNotes(const PitchLane& lane) const
{
    if (!lane.noteIndices.empty())
        return true;

    if (lane.key.basis != static_cast<std::int32_t>(Dunvane::TargetBasis::fixed))
        return false;

    return std::any_of(shown.notes.begin(), shown.notes.end(), [&lane](const Dunvane::NoteEvent& note) {
        const auto& target = note.target;
        const auto pitch = std::clamp(target.fixedMidiNote + target.chromaticOffset + 12 * note.octave, 0, 127);
        return target.basis == Dunvane::TargetBasis::fixed && pitch == lane.key.value;
    });
}

void Canvas::setTimeZoom(double visibleBars, float anchorX)
{
    auto* viewport = findParentComponentOfClass<juce::Viewport>();
    const auto lengthBeats = shown.lengthBeats;

    if (dragMode != 0 || !(lengthBeats > 0.0) || viewport == nullptr || std::isnan(visibleBars)
        || !std::isfinite(anchorX))
        return;

    const auto sectionBars = lengthBeats * barsPerBeat;
    const auto target = visibleBars <= 0.0 || visibleBars >= sectionBars
                            ? 0.0
                            : std::max(visibleBars, std::min(smallestVisibleBars, sectionBars));

    if (std::abs(target - timeZoomBars) < zoomTolerance)
        return;

    const auto oldView = viewport->getViewPosition();
    const auto anchor =
        anchorX < 0.0f ? static_cast<double>(oldView.x) + viewport->getViewWidth() / 2.0 : static_cast<double>(anchorX);
    const auto oldArea = timelineArea();
    const auto fraction =
        std::clamp((anchor - oldArea.getX()) / std::max(static_cast<double>(oldArea.getWidth()), 1.0), 0.0, 1.0);

    timeZoomBars = target;

    if (onLayoutChanged)
        onLayoutChanged();
    else
        resized();

    auto newViewX = 0;

    if (target > 0.0)
    {
        const auto newArea = timelineArea();
        newViewX = std::max(0, static_cast<int>(std::lround(newArea.getWidth() * fraction + newArea.getX()
                                                            - (anchor - oldView.x))));
    }

    viewport->setViewPosition(newViewX, oldView.y);

    if (onTimeZoomChanged)
        onTimeZoomChanged();

    hoverNoteIndex = -1;
    repaint();
}

void Canvas::zoomTimeBy(float factor, float anchorX)
{
    const auto lengthBeats = shown.lengthBeats;

    if (!std::isfinite(factor) || !(factor > 0.0f) || !(lengthBeats > 0.0))
        return;

    const auto sectionBars = lengthBeats * barsPerBeat;
    const auto current = timeZoomBars > 0.0 ? std::min(timeZoomBars, sectionBars) : sectionBars;
    const auto next = std::clamp(current / factor, std::min(smallestVisibleBars, sectionBars), sectionBars);
    setTimeZoom(next, anchorX);
}

void Canvas::selectNotesInBars(const Dunvane::BarSet& chosenBars)
{
    if (editingProgression)
        return;

    // NaN and absurd lengths fall back to one bar or a bar count an int holds.
    const auto bars = std::ceil(shown.lengthBeats * barsPerBeat - beatTolerance);
    const auto barCount = std::isnan(bars) ? 1 : static_cast<std::int32_t>(std::clamp(bars, 1.0, 1.0e9));
    auto chosen = chosenBars.below(barCount);

    if (chosen.bars.empty())
        chosen = Dunvane::BarSet::span(std::max(0, barCount - 1), std::max(0, barCount - 1));

    selectedNoteIds.clear();
    focusedNoteIndex = -1;

    for (size_t i = 0; i < shown.notes.size(); ++i)
    {
        const auto& note = shown.notes[i];

        if (!(note.startBeat >= -beatTolerance))
            continue;

        const auto bar = std::floor(note.startBeat * barsPerBeat + beatTolerance);

        if (bar > 1.0e9 || !std::binary_search(chosen.bars.begin(), chosen.bars.end(), static_cast<std::int32_t>(bar)))
            continue;

        selectedNoteIds.push_back(note.id);

        if (focusedNoteIndex < 0)
            focusedNoteIndex = static_cast<int>(i);
    }

    barSelection = std::move(chosen);

    if (onBarSelectionChanged)
        onBarSelectionChanged();

    if (onSelectionChanged)
        onSelectionChanged();

    repaint();
}

void Canvas::editSelectedNotes(const std::function<void(Dunvane::NoteEvent&)>& edit)
{
    for (int i = 0; i < (int)shown.notes.size(); ++i)
    {
        auto& note = shown.notes[(size_t)i];
        const auto selected = selectedNoteIds.empty()
                                ? i == focusedNoteIndex
                                : std::find(selectedNoteIds.begin(), selectedNoteIds.end(), note.id)
                                      != selectedNoteIds.end();
        if (selected)
            edit(note);
    }
    repaint();
}

void Canvas::setPerformance(const Dunvane::Performance& performance, bool canEdit)
{
    shown = performance;
    editable = canEdit;
    repaint();
}

void Canvas::setEditingProgression(bool editing)
{
    editingProgression = editing;
}

void Canvas::setPitchContext(int source, int stepCount, int root, std::uint16_t pitchClassMask)
{
    pitchSource = source;
    scaleStepCount = stepCount;
    scaleRoot = root;
    scaleMask = pitchClassMask;
}

void Canvas::clearSelection()
{
    selectedNoteIds.clear();
    focusedNoteIndex = -1;
    hoverNoteIndex = -1;
    barSelection.reset();
    ++selectionClears;
    if (onBarSelectionChanged)
        onBarSelectionChanged();
    if (onSelectionChanged)
        onSelectionChanged();
    repaint();
}

void Canvas::setSelectedNoteIds(const std::vector<juce::String>& ids)
{
    selectedNoteIds.clear();
    focusedNoteIndex = -1;
    const auto& notes = shownNotes();

    for (const auto& id : ids)
    {
        const auto found =
            std::find_if(notes.begin(), notes.end(), [&id](const Dunvane::NoteEvent& note) { return note.id == id; });

        if (found == notes.end()
            || std::find(selectedNoteIds.begin(), selectedNoteIds.end(), id) != selectedNoteIds.end())
            continue;

        selectedNoteIds.push_back(id);

        if (focusedNoteIndex < 0)
            focusedNoteIndex = static_cast<int>(found - notes.begin());
    }

    if (onSelectionChanged)
        onSelectionChanged();
    repaint();
}

bool Canvas::chooseLength(int index)
{
    noteCommandCalls.add("chooseLength " + juce::String(index));
    return noteCommandResult;
}

bool Canvas::chooseVelocity(int velocity)
{
    noteCommandCalls.add("chooseVelocity " + juce::String(velocity));
    return noteCommandResult;
}

bool Canvas::copySelectedNotes()
{
    noteCommandCalls.add("copySelectedNotes");
    return noteCommandResult;
}

void Canvas::deleteSelectedNotes()
{
    noteCommandCalls.add("deleteSelectedNotes");
}

void Canvas::pasteNotes()
{
    noteCommandCalls.add("pasteNotes");
}

void Canvas::duplicateSelectedNotes()
{
    noteCommandCalls.add("duplicateSelectedNotes");
}

bool Canvas::keyPressed(const juce::KeyPress& key)
{
    noteCommandCalls.add("keyPressed " + key.getTextDescription());
    return noteCommandResult;
}

juce::String Canvas::lengthChoiceName(int index)
{
    static const char* const names[] = {"1/16", "1/8", "1/4", "1/2", "1 bar"};
    return juce::isPositiveAndBelow(index, 5) ? juce::String(names[index]) : juce::String();
}

bool Canvas::mayBeEdited() const
{
    return editable && (!mayEdit || mayEdit());
}

void Canvas::centreViewOnNotes(const std::vector<Dunvane::NoteEvent>& notes, bool keepWhenVisible)
{
    centredNoteIds.clear();
    for (const auto& note : notes)
        centredNoteIds.push_back(note.id);
    centredKeepWhenVisible = keepWhenVisible;
    ++centreCount;
}

void Canvas::rebuildPitchLanes()
{
    ++pitchLaneRebuilds;
}

int Canvas::noteIndexAt(juce::Point<float>) const
{
    return -1;
}
