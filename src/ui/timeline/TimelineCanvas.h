#pragma once

#include "model/BarSet.h"
#include "model/SongRecords.h"
#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The piano roll of the Perform page. For now it holds only the state that
// its zoom and bar-selection operations read and write; it paints nothing and
// its whole bounds are the note grid. Message thread only.
class DunvaneAudioProcessorEditor::TimelineCanvas : public juce::Component
{
public:
    // Four signed integers compared field by field: basis (0 chord step,
    // 1 scale step, 2 input step, 3 fixed MIDI note), the step index or MIDI
    // note, the chromatic offset and the octave (both 0 for fixed rows).
    struct PitchLaneKey
    {
        std::int32_t basis = 0;
        std::int32_t value = 0;
        std::int32_t chromaticOffset = 0;
        std::int32_t octave = 0;

        bool operator==(const PitchLaneKey&) const = default;
    };

    // One pitch row: its key, what a note drawn into it receives, and the
    // shown notes that fall into it.
    struct PitchLane
    {
        PitchLaneKey key;
        Dunvane::NoteTarget target;
        int octave = 0;
        std::vector<int> noteIndices;
        std::vector<juce::String> noteIds;
    };

    TimelineCanvas()
    {
        addAndMakeVisible(labelRail);
    }

    // Shows this many 4-beat bars across the enclosing viewport; 0, or the
    // Section's bar count and more, fit the whole Section. The beat under
    // anchorX (canvas coordinates; negative: the visible centre) stays where
    // it is on screen.
    void setTimeZoom(double visibleBars, float anchorX);

    // factor 2 shows half as many bars, 0.5 twice as many; between a quarter
    // bar and the whole Section.
    void zoomTimeBy(float factor, float anchorX);

    // Selects the shown notes that start in the chosen bars and remembers the
    // bars as the bar selection. Bars past the Section's end are dropped; when
    // none remains the last bar is chosen.
    void selectNotesInBars(const Dunvane::BarSet& bars);

    juce::Rectangle<float> timelineArea() const;

    // The height the pitch rows need; nothing yet.
    float minimumHeight() const
    {
        return 0.0f;
    }

    // Some shown note sounds in the lane's row.
    bool laneHasNotes(const PitchLane& lane) const;

    // Drops the note selection, the focused note, the bar selection and the
    // hover state, and tells the owner.
    void clearSelection();

    // Runs the edit on each selected shown note (the focused note alone
    // without a multi-selection), then repaints.
    void editSelectedNotes(const std::function<void(Dunvane::NoteEvent&)>& edit);

    void resized() override
    {
    }

    // The note commands of the editor's keyboard shortcuts. Until the piano
    // roll edits notes they record their calls in noteCommandCalls and answer
    // noteCommandResult: whether a length or velocity went to selected notes,
    // whether a copy copied something, whether a key was used.
    bool chooseLength(int index);
    bool chooseVelocity(int velocity);
    bool copySelectedNotes();
    void deleteSelectedNotes();
    void pasteNotes();
    void duplicateSelectedNotes();
    bool keyPressed(const juce::KeyPress& key) override;

    // "1/16", "1/8", "1/4", "1/2" and "1 bar" for the length choices 0..4.
    static juce::String lengthChoiceName(int index);

    // Whether the canvas may change the song: the editable flag, and the
    // may-edit callback when there is one.
    bool mayBeEdited() const;

    // The flattened Section on show: its length and notes.
    Dunvane::Performance shown;
    bool editingProgression = false;
    int dragMode = 0;            // 0: no drag in progress
    double timeZoomBars = 0.0;   // 0: the whole Section
    std::uint16_t scaleMask = 0; // bit n: pitch class n is in the scale
    std::vector<juce::String> selectedNoteIds;
    int focusedNoteIndex = -1;
    int hoverNoteIndex = -1;
    int scrollOffsetX = 0; // the timeline viewport's horizontal scroll
    std::optional<Dunvane::BarSet> barSelection;
    std::optional<double> ownSnapBeats; // a snap step of the canvas's own (a triplet grid)
    bool editable = true;
    double pasteBeat = 0.0;         // where the next paste starts
    double copiedLengthBeats = 0.0; // length of the copied clip
    juce::StringArray noteCommandCalls;
    bool noteCommandResult = false;

    std::function<void()> onBarSelectionChanged;
    std::function<void()> onSelectionChanged;
    std::function<void()> onTimeZoomChanged;
    std::function<void()> onLayoutChanged; // the canvas needs another size

    // The pitch labels left of the note grid; the layout pins them to the
    // left edge of the visible area. Chord input (pitch source 0) leaves 34
    // more pixels beside them.
    juce::Component labelRail;
    int labelRailWidth = 0;
    int pitchSource = 0;
    // What the canvas asks of its editor.
    bool stayInScale = true;
    std::function<void(bool)> onStayInScaleChanged;
    std::function<void()> onNoteEditBegins, onNoteEditEnds, onDragFinished;
    std::function<void(int)> onOpenRetouchTool;
    std::function<void(double)> onStretch;
    std::function<bool(double)> canStretch;
    std::function<void(juce::Point<int>)> onNoteToolsMenu;
    std::function<void(const juce::String&)> onError;
    std::function<bool()> mayEdit;
    // What the editor's refresh hands over; kept as given until the piano
    // roll draws it.
    void setPerformance(const Dunvane::Performance& performance, bool editable);
    void setEditingProgression(bool editing);
    void setPitchContext(int source, int stepCount, int root, std::uint16_t pitchClassMask);
    void centreViewOnNotes(const std::vector<Dunvane::NoteEvent>& notes, bool keepWhenVisible);
    void rebuildPitchLanes();
    int noteIndexAt(juce::Point<float> position) const;

    // The notes on show: the progression's events while editing it.
    const std::vector<Dunvane::NoteEvent>& shownNotes() const noexcept
    {
        return editingProgression ? shown.progression : shown.notes;
    }

    const std::vector<juce::String>& getSelectedNoteIds() const noexcept
    {
        return selectedNoteIds;
    }

    // Selects the shown notes with these ids, in the order given; the first
    // becomes the focused note. Tells the owner.
    void setSelectedNoteIds(const std::vector<juce::String>& ids);

    bool isDragInProgress() const noexcept
    {
        return dragMode != 0;
    }

    bool progressionMuted = false;
    std::vector<Dunvane::NoteEvent> referenceNotes;
    int revision = 0;
    int scaleStepCount = 7;
    int scaleRoot = 0;
    double snapStepBeats = 0.25;
    double playheadBeat = -1.0;
    std::array<int, 16> heldNotes{}; // the label rail's held keys
    int heldNoteCount = 0;
    int pitchLaneRebuilds = 0;
    int selectionClears = 0;
    // The last centring asked for, and how many there were.
    std::vector<juce::String> centredNoteIds;
    bool centredKeepWhenVisible = false;
    int centreCount = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TimelineCanvas)
};
