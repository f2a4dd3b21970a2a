#pragma once

#include "model/BarSet.h"
#include "model/SongRecords.h"
#include "ui/timeline/PlayheadGeometry.h"
#include "ui/timeline/TimelineLabelRail.h"
#include "ui/widgets/ThemePainting.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The piano roll of the Perform page: the flattened Section as pitch rows
// ("lanes") against time, with a pinned rail of row labels at the left. This
// part holds the rows, their labels and the geometry that maps beats and rows
// to pixels, the pitch views and both zooms. Message thread only.
class TimelineCanvas : public juce::Component, public juce::TooltipClient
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

    // One row label: a toggle-style button filling the component.
    class PitchLaneLabel : public juce::Component
    {
    public:
        PitchLaneLabel()
        {
            addAndMakeVisible(button);
        }

        void resized() override
        {
            button.setBounds(getLocalBounds());
        }

        DunvaneTheme::KeyboardFocusComponent<juce::TextButton> button;
    };

    // The view controls the editor places in its toolbar: the "View" button
    // fills it; the pitch-view box and the zoom buttons stay hidden (the view
    // menu offers what they do).
    class TimelineControls : public juce::Component
    {
    public:
        void resized() override;

        DunvaneTheme::KeyboardFocusComponent<juce::TextButton> viewButton;
        juce::ComboBox pitchViewBox;
        DunvaneTheme::KeyboardFocusComponent<juce::TextButton> pitchZoomOutButton{"-"}, pitchZoomInButton{"+"};
    };

    // The pitch views, as the ids of the view box.
    static constexpr int usedPitchesView = 1;
    static constexpr int allNotesView = 2;
    static constexpr int scaleNotesView = 3;

    TimelineCanvas();
    ~TimelineCanvas() override;

    // ---- Content ----

    // Replaces the shown Pattern. Selection and focus survive by note id; a
    // bar selection past the new end is trimmed.
    void setPerformance(const Dunvane::Performance& performance, bool editable);
    void setEditingProgression(bool editing);
    // pitchSource: 0 chord input, 1 scale, 2 written. scaleMask bit n: pitch
    // class n is in the song or Section scale.
    void setPitchContext(int source, int stepCount, int root, std::uint16_t pitchClassMask);
    void rebuildPitchLanes();

    // ---- Geometry ----

    // The note grid: inside a 6 px margin, right of the label rail.
    juce::Rectangle<float> timelineArea() const;
    // The height the pitch rows need.
    float minimumHeight() const;
    float laneHeight() const;
    int laneIndexAtY(float y) const;
    double beatAtX(float x) const;
    juce::Rectangle<float> noteRect(const Dunvane::NoteEvent& note) const;
    // The last shown event whose rectangle holds the point, -1 for none.
    int noteIndexAt(juce::Point<float> position) const;
    int laneIndexOf(const Dunvane::NoteEvent& note) const;

    // ---- Rows and views ----

    void activateLane(int laneIndex, bool clearNoteSelection);
    int activeLaneIndex() const;
    // Label toggles follow the active row; the rail's controls are laid out again.
    void syncLaneLabels();
    // Scrolls vertically so that the notes' rows show, the densest group of
    // them when they do not all fit. keepIfVisible leaves a view that shows
    // them all alone.
    void centreViewOnNotes(const std::vector<Dunvane::NoteEvent>& notes, bool keepIfVisible);
    // Changes the row height about anchorY (canvas coordinates): the point
    // of the row under it stays under it.
    void zoomPitch(float factor, float anchorY);
    void zoomPitchAtViewCentre(float factor);
    int pitchViewId() const;
    void setPitchView(int viewId);
    bool isKeyboardView() const;
    // Hides the off-root labels that would crowd short rows; the active and
    // hovered rows always keep theirs.
    void refreshLabelDimming();

    // ---- Time zoom and bars ----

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

    // Drops the note selection, the focused note, the bar selection and the
    // hover state, and tells the owner.
    void clearSelection();

    // Runs the edit on each selected shown note (the focused note alone
    // without a multi-selection), then repaints.
    void editSelectedNotes(const std::function<void(Dunvane::NoteEvent&)>& edit);

    // Some event of the shown list, the other list or the guide events
    // sounds in the lane's row.
    bool laneHasNotes(const PitchLane& lane) const;

    // The grid step of edits: the canvas's own step when it has one, else the
    // Pattern's quantization step (0: free).
    double snapStepBeats() const;

    // ---- Note editing (TimelineCanvasEditing.cpp, TimelineCanvasKeys.cpp) ----

    // The most events a Section view holds: notes, progression events and
    // pedal holds together.
    static constexpr size_t eventLimit = 2048;

    // The length choice (0..4) for drawn notes, and for the selected notes
    // when there are some; false when nothing but the choice changed.
    bool chooseLength(int index);
    // The velocity of the selected notes, or of the next drawn notes when no
    // note is selected (false then).
    bool chooseVelocity(int velocity);
    // Copies the selected notes into the canvas's clipboard; false without a
    // selection. The next paste lands right after them.
    bool copySelectedNotes();
    void deleteSelectedNotes();
    void pasteNotes();
    void duplicateSelectedNotes();
    // Moves the selected notes by rows (±1; ±12 for an octave) and grid
    // steps. False when the canvas may not be edited or nothing is selected.
    bool nudgeSelection(int pitchSteps, int timeSteps);
    bool keyPressed(const juce::KeyPress& key) override;

    // Grid helpers of the edits, in beats.
    double snapToGrid(double beat) const;
    double lastStart() const;
    double clampStart(double beat) const;
    double snappedStartAt(float x) const;
    // The length a drawn note gets: the chosen length, or two thirds of it
    // on the canvas's own (triplet) grid.
    double chosenLengthBeats() const;
    // Notes, progression events and pedal holds of the shown Pattern.
    size_t eventCount() const noexcept;
    // "note-user-" + the first free number from the event count + 1.
    juce::String newNoteId();
    bool stayInScaleActive() const;

    // ---- Menus (TimelineCanvasMenus.cpp) ----

    // Each menu comes from a builder; its result handler is what the open
    // menu calls, and tests call it with an item id.
    juce::PopupMenu buildNoteMenu() const;
    std::function<void(int)> noteMenuHandler(int noteIndex);
    void showNoteMenu(int noteIndex, juce::Point<int> screenPosition);

    // laneIndex -1 offers the pitches for a new row.
    juce::PopupMenu buildPitchLaneMenu(int laneIndex) const;
    std::function<void(int)> pitchLaneMenuHandler(int laneIndex);
    void showPitchLaneMenu(int laneIndex, juce::Component& anchor);

    juce::PopupMenu buildViewMenu() const;
    std::function<void(int)> viewMenuHandler();
    void showViewMenu();

    // Row edits of the menus.
    void changeLaneOctave(int laneIndex, int direction);
    void editLane(const PitchLane& oldLane, const PitchLane& newLane);
    void deleteLane();
    // Whether the row menu's pitch, octave and delete items act on this row.
    bool isLaneActionable(int laneIndex) const;

    // "1/16", "1/8", "1/4", "1/2" and "1 bar" for the length choices 0..4.
    static juce::String lengthChoiceName(int index);

    // Whether the canvas may change the song: the editable flag, and the
    // can-edit callback when there is one.
    bool mayBeEdited() const;

    // The notes on show: the progression's events while editing it.
    const std::vector<Dunvane::NoteEvent>& shownNotes() const noexcept
    {
        return editingProgression ? shown.progression : shown.notes;
    }

    // Where the note with this id stands among the shown notes, or -1.
    int shownNoteIndexOf(const juce::String& id) const;

    const std::vector<Dunvane::NoteEvent>& otherNotes() const noexcept
    {
        return editingProgression ? shown.notes : shown.progression;
    }

    // The selected notes' ids; without a selection, the focused note's alone.
    std::vector<juce::String> getSelectedNoteIds() const;

    // Selects the shown notes with these ids, in the order given; the first
    // becomes the focused note. Tells the owner.
    void setSelectedNoteIds(const std::vector<juce::String>& ids);

    bool isDragInProgress() const noexcept
    {
        return dragMode != 0;
    }

    // ---- Painting (TimelineCanvasPainting.cpp) ----

    // The marks worked out from the palette, once per theme variant: one
    // velocity-meter colour per velocity level (below 100, 100 to 119, 120
    // and above), whether that colour is the level's plain mix, and the
    // scale-warning, hover and playhead colours.
    struct NoteColours
    {
        std::array<juce::Colour, 3> levelMeters;
        std::array<bool, 3> levelMeterPlain{};
        juce::Colour scaleWarnStrong, scaleWarnSoft, scaleWarnCorner, hoverOutline, playheadColour;
        // Every colour the grid can show behind a note.
        juce::Array<juce::Colour> laneBackgrounds;
    };

    void paint(juce::Graphics& g) override;
    // The keyboard focus ring around the visible part.
    void paintOverChildren(juce::Graphics& g) override;
    // The label rail's background: input-note names and octave separators.
    void paintRail(juce::Graphics& g);

    // The note a double-click would draw, faint, with a "+" when it is wide
    // enough; outlined more strongly while Alt is held.
    void paintDrawPreview(juce::Graphics& g, const Dunvane::NoteEvent& preview, bool altHeld);

    // Moves the hover outline: repaints the old and the new hovered note only.
    void setHoverNote(int index);

    // What an empty, editable canvas tells the user to do; empty otherwise.
    juce::String emptyStateText() const;

    // Tool previews show the notes as they were, dashed.
    void setOutlineNotes(std::vector<Dunvane::NoteEvent> notes);
    // The play position in beats inside the Section (-1: none); repaints
    // only the columns of the old and the new playhead.
    void setPlayPosition(double beat);

    // Every colour the grid can show, for contrast checks.
    juce::Array<juce::Colour> laneBackgrounds() const;
    // The colours row lane can show.
    juce::Array<juce::Colour> backgroundsAtLane(int lane) const;
    // The row's shading, if it has one.
    std::optional<juce::Colour> laneBandColour(int lane) const;
    const NoteColours& noteColours();
    juce::Colour separatorColour(int lane) const;
    static juce::Colour barSelectionTint();
    static juce::Colour rootRowTint();
    static juce::Colour chordBandColour();
    static juce::Colour eventColour(int velocity);
    static float velocityAlpha(int velocity);

    std::vector<Dunvane::NoteEvent> outlineNotes;
    juce::Rectangle<float> marqueeRect; // empty: no marquee
    // The mapping of beats to x the last paint used.
    PlayheadGeometry playheadGeometry;
    int noteColoursBuilds = 0;

    // ---- Hover help ----

    // What the pointer is over: the hovered note's pitch, velocity and
    // chance and how to change it, a guide span, or the grid's gestures.
    juce::String getTooltip() override;

    // Which edge of the note's rectangle the point grabs: 2 the end, 3 the
    // start (the modes of a resize drag), 0 neither. The end wins on short notes.
    int noteEdgeAt(const Dunvane::NoteEvent& note, juce::Point<float> position) const;

    // A written note whose pitch class the song or Section scale leaves out.
    bool isOutsideScale(const Dunvane::NoteEvent& note) const;

    // ---- Component ----

    void resized() override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseMove(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void mouseMagnify(const juce::MouseEvent& event, float scaleFactor) override;

    // ---- State ----

    // The flattened Section on show.
    Dunvane::Performance shown;
    bool editable = true;
    bool editingProgression = false;
    // The Section's harmonic guide: rows and spans only, never edited here.
    std::vector<Dunvane::NoteEvent> referenceNotes;
    // Per lane, the merged (start, end) spans of the guide events in its row.
    std::vector<std::vector<std::pair<double, double>>> guideSpans;

    int pitchSource = 2;
    int scaleStepCount = 7;
    int scaleRoot = 0;
    std::uint16_t scaleMask = 0;     // bit n: pitch class n is in the scale
    std::array<int, 16> heldNotes{}; // the label rail's held keys
    int heldNoteCount = 0;

    std::vector<PitchLane> lanes;
    std::vector<juce::Rectangle<float>> laneRects;
    // Rows the user added or re-pointed, kept while no note uses them.
    std::vector<PitchLane> customLanes;
    std::vector<PitchLaneKey> otherOnlyLaneKeys;
    bool lanesCurated = false; // the user deleted a row
    std::optional<PitchLaneKey> activeLaneKey;

    int rememberedViewId = scaleNotesView; // restored when the source is written again
    bool pitchZoomActive = false;
    float zoomedLaneHeight = 24.0f;
    double timeZoomBars = 0.0; // 0: the whole Section
    int labelRailWidth = 46;
    int scrollOffsetX = 0; // the timeline viewport's horizontal scroll; the rail is pinned there

    std::vector<juce::String> selectedNoteIds;
    int focusedNoteIndex = -1;
    std::optional<Dunvane::BarSet> barSelection;
    int hoverNoteIndex = -1;
    int railHoverLane = -1;
    bool mouseInside = false;
    juce::Point<float> lastMousePosition;
    int dragMode = 0; // 0: no drag in progress
    bool dragChangedNotes = false;
    std::optional<double> ownSnapBeats; // a snap step of the canvas's own (a triplet grid)
    double pasteBeat = 0.0;             // where the next paste starts
    double copiedLengthBeats = 0.0;     // length of the copied clip
    bool stayInScale = true;
    // The draw choices: an index into the lengths "1/16" .. "1 bar" and the
    // velocity of new notes.
    int lengthChoice = 1;
    int velocityLevel = 100;
    bool showChordsInGrid = true; // the guide spans show in the grid
    bool progressionMuted = false;
    double playheadBeat = -1.0;

    // ---- Editing state ----

    // dragMode values.
    static constexpr int moveDrag = 1, resizeEndDrag = 2, resizeStartDrag = 3, drawDrag = 4, marqueeDrag = 5;
    bool editBegun = false;            // onEditBegin fired in this gesture
    bool drawTravelled = false;        // the drawn note's drag went 3 px
    bool altDuplicatePending = false;  // an Alt-press copies once the drag goes 3 px
    bool altHeld = false;              // at the last pointer event
    std::vector<Dunvane::NoteEvent> dragSnapshot; // the shown list at the press
    juce::Point<float> pressPosition;
    double grabOffset = 0.0; // pointer beat minus the focused note's start at the press
    double drawAnchor = 0.0; // the start of the note just drawn
    juce::Point<float> marqueeStart;
    std::vector<juce::String> marqueeBase; // kept under a Shift/Ctrl marquee
    std::vector<Dunvane::NoteEvent> clipboard; // starts relative to the clip
    // The cursor on show: 0 normal, 1 crosshair, 2 left-right resize, 3
    // dragging hand, 4 copying.
    int cursorKind = -1;

    // Rises whenever the shown content or the rows change; deferred menu
    // results compare it.
    unsigned generation = 0;

    // ---- Children ----

    TimelineLabelRail labelRail;
    TimelineControls timelineControls;
    std::vector<std::unique_ptr<PitchLaneLabel>> laneLabels;

    // ---- Callbacks, each may be empty ----

    std::function<void()> onBarSelectionChanged;
    std::function<void(bool)> onStayInScaleChanged;
    std::function<void()> onEditBegin;
    std::function<void()> onNotesEdited;
    std::function<void()> onMouseReleased;
    std::function<void()> onSelectionChanged;
    std::function<void()> onSelectionGestureBegin;
    std::function<void()> onSelectionGestureEnd;
    std::function<void(int)> onRetouchRequested;
    std::function<void(double)> onStretchRequested;
    std::function<bool(double)> canStretch;
    std::function<void(juce::Point<int>)> onEmptyContextMenu;
    std::function<void(const juce::String&)> onMessage;
    std::function<void()> onTimeZoomChanged;
    std::function<void()> onLayoutChanged; // the canvas needs another size
    std::function<bool()> canEdit;

private:
    void placeLabels();
    void resetDragState();
    juce::Rectangle<float> rectInLane(const Dunvane::NoteEvent& note, int laneIndex, const juce::Rectangle<float>& area,
                                      bool compact) const;
    void pitchViewChosen();
    void railHovered(float y, bool inside);
    float offRootLabelAlpha();

    // Painting steps and the caches that keep them cheap between paints.
    void paintBackground(juce::Graphics& g, juce::Rectangle<float> area, juce::Rectangle<float> clip);
    void paintRowSeparators(juce::Graphics& g, juce::Rectangle<float> area, juce::Rectangle<float> clip);
    void paintTimeGrid(juce::Graphics& g, juce::Rectangle<float> area, juce::Rectangle<float> clip);
    void paintEmptyState(juce::Graphics& g, juce::Rectangle<float> area);
    void paintGuideSpans(juce::Graphics& g, juce::Rectangle<float> area, juce::Rectangle<float> clip);
    void paintEvents(juce::Graphics& g, juce::Rectangle<float> area, juce::Rectangle<float> clip);
    int octaveGroupOf(int lane) const;
    juce::Colour playheadHighlight(int lane, juce::Colour fill);

    std::optional<NoteColours> cachedNoteColours;
    int noteColoursVariant = -1;
    juce::Colour railNameColour;
    int railNameVariant = -1;
    // Per lane and span: the guide span's alpha, for the content it was worked out for.
    std::vector<std::vector<float>> guideSpanAlphas;
    std::uint64_t guideAlphaContent = 0;
    bool guideAlphasValid = false;
    // Playhead highlights by (fill, backdrop set) for the variant they were found for.
    std::vector<std::pair<std::array<juce::uint32, 3>, juce::Colour>> highlightCache;
    int highlightVariant = -1;
    // Images of plain notes by size, velocity and colours, reused between paints.
    std::map<std::array<juce::uint32, 6>, juce::Image> noteSprites;
    size_t noteSpritePixels = 0;
    // Events under the playhead in the paint under way, with their highlight.
    std::vector<std::pair<juce::Rectangle<float>, juce::Colour>> playheadEvents;

    // Editing helpers.
    std::vector<Dunvane::NoteEvent>& notesToEdit() noexcept
    {
        return editingProgression ? shown.progression : shown.notes;
    }
    void beginEditOnce();
    void refreshCursor();
    bool isSelected(const juce::String& id) const;
    // Per shown note, whether it is selected: one hash look-up per note.
    std::vector<bool> selectionMask() const;
    // Says so and answers true when adding this many events passes the limit.
    bool refusedAtEventLimit(size_t adding);
    // Appends the notes under new ids as the selection; the last becomes the focus.
    void appendAsSelection(std::vector<Dunvane::NoteEvent> notes);
    // The end of every note command that changed notes: rows, callbacks, repaint.
    void finishNoteCommand(bool selectionChanged);
    void assignRowFromY(Dunvane::NoteEvent& note, float y) const;
    void moveNoteToRow(Dunvane::NoteEvent& note, const PitchLane& lane) const;
    void freeOffGridNotes();
    bool drawNoteAt(juce::Point<float> position);
    // The note a double-click at this point would draw (without an id).
    Dunvane::NoteEvent noteToDrawAt(juce::Point<float> position) const;
    // The note a double-click under the pointer would draw, while one would.
    std::optional<Dunvane::NoteEvent> drawPreviewNote() const;
    // Where that preview shows, with room for its outline; empty without one.
    juce::Rectangle<int> drawPreviewArea() const;
    void repaintDrawPreview(juce::Rectangle<int> before);
    void dragMarquee(juce::Point<float> position);
    void dragMove(const juce::MouseEvent& event);
    void dragResize(const juce::MouseEvent& event);
    void dragDrawn(const juce::MouseEvent& event);
    bool startAltDuplicate();
    // The row a probe note with this target and octave falls into.
    PitchLane laneForTarget(const Dunvane::NoteTarget& target, int octave) const;
    void addCustomLane(const PitchLane& lane);

    // The readable alpha of dimmed labels for the palette it was worked out for.
    std::optional<std::pair<juce::uint32, juce::uint32>> dimmingPalette;
    float dimmedLabelAlpha = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TimelineCanvas)
};
