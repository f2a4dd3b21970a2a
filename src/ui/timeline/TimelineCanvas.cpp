/*
 * Keeps the pitch rows, row labels, selection and zoom of a piano-roll canvas in step with the
 * notes it shows. A change of notes, pitch source or view goes through rebuildPitchLanes, which
 * makes the sorted row list and then calls resized to turn it into rectangles. Hit testing, note
 * rectangles, zooming and centring read those rectangles, so they have to run after a rebuild.
 * Selected notes are held by id, while the focused and the hovered note are indices into the shown
 * list and must be looked up again when that list changes. Zooming changes the layout first and
 * then scrolls the surrounding viewport so that the point under the pointer stays in place.
 */
#include "ui/timeline/TimelineCanvas.h"

#include "kit/ui/SmoothScrolling.h"
#include "kit/ui/Theme.h"
#include "model/Scales.h"
#include "ui/timeline/PitchLaneOrder.h"
#include "ui/timeline/PitchLaneTexts.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double beatsPerBar = 4.0;
constexpr double barsPerBeat = 1.0 / beatsPerBar;
constexpr double smallestVisibleBars = 0.25;
constexpr double zoomTolerance = 1e-8;
// Absorbs rounding errors in bar counts, bar starts and the ends of guide spans, so that a value a
// hair beside a bar line is taken as lying on it.
constexpr double beatTolerance = 1e-9;

constexpr float margin = 6.0f;
constexpr float chordInputGutter = 34.0f;
constexpr float plainLaneHeight = 22.0f;
constexpr float smallestZoomedLane = 12.0f;
constexpr float largestZoomedLane = 72.0f;
// Rows of this basis carry a MIDI note number from 0 to 127 as their value. Pitch classes,
// keyboard rows and the search for middle C work on these rows alone.
constexpr std::int32_t fixedBasis = 3;

juce::String viewButtonText()
{
    return "View " + juce::String::charToString((juce::juce_wchar)0x2304);
}
} // namespace

using Canvas = TimelineCanvas;

// Shows the View button over the whole area. The hidden box is still in use: it holds the chosen
// pitch view, which pitchViewId reads.
void Canvas::TimelineControls::resized()
{
    pitchViewBox.setVisible(false);
    pitchZoomOutButton.setVisible(false);
    pitchZoomInButton.setVisible(false);
    viewButton.setBounds(getLocalBounds());
}

Canvas::TimelineCanvas()
{
    setName("Pattern timeline");
    setMouseCursor(juce::MouseCursor::CrosshairCursor);

    labelRail.setName("Pattern pitch labels");
    labelRail.setTooltip("Pitch rows stay visible while scrolling. Select a pitch label to edit that row.");
    // The rail sits over the canvas and gets its own mouse events, so hovering there is passed on
    // separately from mouseMove.
    labelRail.paintContent = [this](juce::Graphics& g) { paintRail(g); };
    labelRail.onHover = [this](float y, bool inside) { railHovered(y, inside); };
    addAndMakeVisible(labelRail);

    auto& controls = timelineControls;
    controls.setName("Timeline controls");
    controls.viewButton.setName("Piano roll view menu");
    controls.viewButton.setButtonText(viewButtonText());
    controls.viewButton.getProperties().set("quiet", true);
    controls.viewButton.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    controls.viewButton.setTooltip("Which pitches show and how far to zoom; never changes the music. Wheel scrolls "
                                   "pitch; Cmd/Ctrl + wheel zooms pitch; add Shift to zoom time.");
    controls.viewButton.onClick = [this] { showViewMenu(); };

    controls.pitchViewBox.setName("Piano roll notes");
    controls.pitchViewBox.addItem("Scale notes", scaleNotesView);
    controls.pitchViewBox.addItem("All notes", allNotesView);
    controls.pitchViewBox.addItem("Used pitches", usedPitchesView);
    // Set without a notification, because the rows are built once at the end of the constructor.
    controls.pitchViewBox.setSelectedId(usedPitchesView, juce::dontSendNotification);
    controls.pitchViewBox.setTooltip(
        "Scale notes shows the keyboard keys of the song scale. All notes shows a continuous MIDI keyboard. Used "
        "pitches keeps a compact view. Wheel scrolls the register; Cmd/Ctrl + wheel or pinch zooms pitch rows. These "
        "choices never edit notes.");
    controls.pitchViewBox.onChange = [this] { pitchViewChosen(); };

    controls.pitchZoomOutButton.setName("Pitch zoom out");
    controls.pitchZoomInButton.setName("Pitch zoom in");
    for (auto* button : {&controls.pitchZoomOutButton, &controls.pitchZoomInButton})
    {
        button->getProperties().set("quiet", true);
        button->setTooltip(
            "Zoom pitch rows around the visible register. Cmd/Ctrl + wheel or pinch also zooms; wheel alone scrolls.");
    }
    // 0.8333333 is 1 / 1.2, so one step out takes back one step in, as long as neither hits the
    // limits of the row height.
    controls.pitchZoomOutButton.onClick = [this] { zoomPitchAtViewCentre(0.8333333f); };
    controls.pitchZoomInButton.onClick = [this] { zoomPitchAtViewCentre(1.2f); };

    controls.addAndMakeVisible(controls.viewButton);
    controls.addChildComponent(controls.pitchViewBox);
    controls.addChildComponent(controls.pitchZoomOutButton);
    controls.addChildComponent(controls.pitchZoomInButton);

    rebuildPitchLanes();
}

Canvas::~TimelineCanvas() = default;

//==============================================================================
// Content

void Canvas::resetDragState()
{
    // Mode 0 means no drag, which activateLane, zoomPitch and setTimeZoom test before they act.
    // This forgets the gesture without reporting or undoing note changes, so a caller that wants
    // them reported does that first.
    dragMode = 0;
    dragChangedNotes = false;
    editBegun = false;
    drawTravelled = false;
    altDuplicatePending = false;
    dragSnapshot.clear();
    marqueeRect = {};
    marqueeBase.clear();
}

// Replaces the notes but carries selection and focus over by id. The drag state is dropped, and
// rows, hover and cursor are worked out again for the new list.
void Canvas::setPerformance(const Dunvane::Performance& performance, bool canBeEdited)
{
    // This refers to the list that is about to be overwritten, so the focused note's id has to be
    // copied out before shown is assigned.
    const auto& before = shownNotes();
    const auto focusedId = juce::isPositiveAndBelow(focusedNoteIndex, before.size())
                               ? before[(size_t)focusedNoteIndex].id
                               : juce::String();

    shown = performance;
    editable = canBeEdited;

    selectedNoteIds.erase(std::remove_if(selectedNoteIds.begin(), selectedNoteIds.end(),
                                         [this](const juce::String& id) { return shownNoteIndexOf(id) < 0; }),
                          selectedNoteIds.end());
    focusedNoteIndex = focusedId.isNotEmpty() ? shownNoteIndexOf(focusedId) : -1;
    // When the focused note is gone but other selected notes are left, the first of them takes the
    // focus.
    if (focusedNoteIndex < 0 && focusedId.isNotEmpty() && !selectedNoteIds.empty())
        focusedNoteIndex = shownNoteIndexOf(selectedNoteIds.front());

    if (barSelection.has_value())
    {
        // Counts a started bar as a whole one: 17 beats give 5 bars, 16 beats give 4. The
        // tolerance keeps a length slightly above 16 from opening a fifth bar.
        const auto bars = std::ceil(shown.lengthBeats * barsPerBeat - beatTolerance);
        // Converting NaN or a huge double to an integer is undefined in C++, so both cases are
        // dealt with before the cast.
        const auto barCount = std::isnan(bars) ? 0 : static_cast<std::int32_t>(std::clamp(bars, 0.0, 1.0e9));
        auto kept = barSelection->below(barCount);

        if (kept.bars.empty())
        {
            barSelection.reset();
            if (onBarSelectionChanged)
                onBarSelectionChanged();
            repaint();
        }
        else if (kept != *barSelection)
        {
            barSelection = std::move(kept);
            if (onBarSelectionChanged)
                onBarSelectionChanged();
        }
    }

    resetDragState();
    ++generation;
    rebuildPitchLanes();
    // The pointer may rest while the notes under it change. The search needs the new row
    // rectangles, so it comes after the rebuild.
    hoverNoteIndex = mouseInside ? noteIndexAt(lastMousePosition) : -1;
    refreshCursor();
    repaint();
}

void Canvas::setPitchContext(int source, int stepCount, int root, std::uint16_t pitchClassMask)
{
    const auto steps = std::max(1, stepCount);
    const auto pitchClass = Dunvane::pitchClassOf(root);
    // Compared before the members are overwritten. A new scale and a new source are handled
    // separately below, since the second throws away much more state.
    const auto sourceChanged = source != pitchSource || steps != scaleStepCount;

    if (pitchClass != scaleRoot || pitchClassMask != scaleMask)
    {
        scaleRoot = pitchClass;
        scaleMask = pitchClassMask;

        // Among the views, "Scale notes" is the one whose rows depend on the scale; elsewhere new
        // label dimming is enough. If the source changes as well, the rows are rebuilt further
        // down.
        if (!sourceChanged && pitchSource == 2 && pitchViewId() == scaleNotesView)
        {
            rebuildPitchLanes();
            centreViewOnNotes(shownNotes(), false);
        }

        refreshLabelDimming();
        repaint();
    }

    if (!sourceChanged)
        return;

    pitchSource = source;
    scaleStepCount = steps;
    auto& box = timelineControls.pitchViewBox;
    box.setEnabled(source == 2);
    // Source 2 gets back the view the user chose last, while other sources stay on "Used pitches".
    // No notification is sent, since pitchViewChosen would rebuild the rows a second time.
    box.setSelectedId(source == 2 ? rememberedViewId : usedPitchesView, juce::dontSendNotification);
    pitchZoomActive = false;
    // The user's rows carry keys made for the old source, so they are dropped together with the
    // curated flag below.
    customLanes.clear();
    ++generation;
    lanesCurated = false;
    resetDragState();
    rebuildPitchLanes();
    repaint();
}

void Canvas::setEditingProgression(bool editing)
{
    if (editing == editingProgression)
        return;

    // Changes made by a running drag are reported while editingProgression still names the list
    // they belong to. After resetDragState the flag that tells of them would be gone.
    if (dragMode != 0 && dragChangedNotes && onNotesEdited)
        onNotesEdited();

    editingProgression = editing;
    ++generation;
    // Both indices count in the list shown so far and would point at unrelated events in the other
    // one.
    hoverNoteIndex = -1;
    focusedNoteIndex = -1;
    selectedNoteIds.clear();

    if (barSelection.has_value())
    {
        barSelection.reset();
        if (onBarSelectionChanged)
            onBarSelectionChanged();
        repaint();
    }

    resetDragState();
    customLanes.clear();
    lanesCurated = false;
    activeLaneKey.reset();
    rebuildPitchLanes();

    if (onSelectionChanged)
        onSelectionChanged();
    repaint();
}

bool Canvas::laneHasNotes(const PitchLane& lane) const
{
    // A row's own indices cover just the shown list. The search below also finds events of the
    // other list and guide notes that share the key.
    if (!lane.noteIndices.empty())
        return true;

    const auto inLane = [this, &lane](const Dunvane::NoteEvent& note)
    { return pitchLaneKeyOf(note, pitchSource, scaleStepCount) == lane.key; };

    return std::any_of(shown.notes.begin(), shown.notes.end(), inLane)
           || std::any_of(shown.progression.begin(), shown.progression.end(), inLane)
           || std::any_of(referenceNotes.begin(), referenceNotes.end(), inLane);
}

// Builds the rows from scratch out of both note lists, the guide notes, the user's rows and the
// current view. The order of the steps matters: sorting comes after the last row is added, the
// guide spans are stored by final row index, and the rectangles and labels are brought up to date
// at the end.
void Canvas::rebuildPitchLanes()
{
    const auto& shownList = shownNotes();
    const auto& otherList = otherNotes();
    const auto shownCount = static_cast<int>(shownList.size());

    // 1. One set of rows for both lists; only the shown list's notes stay in them.
    std::vector<Dunvane::NoteEvent> both;
    // The shown list goes in first, so an index below shownCount is also the index in that list.
    // With 3 shown and 2 other notes, indices 0 to 2 are kept in the rows and 3 and 4 are dropped.
    both.reserve(shownList.size() + otherList.size());
    both.insert(both.end(), shownList.begin(), shownList.end());
    both.insert(both.end(), otherList.begin(), otherList.end());
    auto fromNotes = lanesFromNotes(both, pitchSource, scaleStepCount);

    otherOnlyLaneKeys.clear();
    for (auto& lane : fromNotes)
    {
        // Moves the entries to keep to the front of the same vectors. Indices and ids are parallel
        // lists and have to be shortened alike.
        size_t kept = 0;
        for (size_t i = 0; i < lane.noteIndices.size(); ++i)
            if (lane.noteIndices[i] < shownCount)
            {
                lane.noteIndices[kept] = lane.noteIndices[i];
                lane.noteIds[kept] = lane.noteIds[i];
                ++kept;
            }
        // Read before the resize, because an empty row afterwards no longer tells whether it had
        // notes of the other list. Step 5 uses the keys collected here.
        const auto hadNotes = !lane.noteIndices.empty();
        lane.noteIndices.resize(kept);
        lane.noteIds.resize(kept);
        if (hadNotes && kept == 0)
            otherOnlyLaneKeys.push_back(lane.key);
    }

    // 2. The rows start from the notes, or from the user's own rows when no note is left.
    const auto noEvents = both.empty();
    std::vector<PitchLane> set;
    // Without events, the user's rows take the place of the default ones. If the list is curated
    // but holds no rows, the set starts out empty.
    if (!noEvents || (customLanes.empty() && !lanesCurated))
        set = std::move(fromNotes);
    else
        set = customLanes;
    // With guide notes present and nothing else to show, the starting rows make way for the rows
    // of the guide.
    if (noEvents && customLanes.empty() && !referenceNotes.empty())
        set.clear();

    // Captures the set by reference, so it also sees rows that were added after this point. That
    // is what keeps the steps below from adding one key twice.
    const auto has = [&set](const PitchLaneKey& key)
    { return std::any_of(set.begin(), set.end(), [&key](const PitchLane& lane) { return lane.key == key; }); };

    // 3. Guide rows, then the user's rows.
    if (!referenceNotes.empty())
        for (auto& lane : lanesFromNotes(referenceNotes, pitchSource, scaleStepCount))
            if (!has(lane.key))
            {
                // These indices count in referenceNotes. Left in place, they would be read as
                // indices into the shown list.
                lane.noteIndices.clear();
                lane.noteIds.clear();
                set.push_back(std::move(lane));
            }
    for (const auto& lane : customLanes)
        if (!has(lane.key))
            set.push_back(lane);

    // 4. Keyboard views show every key, "Scale notes" only those of the scale
    // and those that sound.
    if (isKeyboardView())
    {
        // One pass marks the keys that already have a row, so the loop over 128 notes does not
        // have to search the set for each of them.
        std::array<bool, 128> present{};
        for (const auto& lane : set)
            if (lane.key.basis == fixedBasis && juce::isPositiveAndBelow(lane.key.value, 128))
                present[(size_t)lane.key.value] = true;
        for (std::int32_t note = 0; note < 128; ++note)
            if (!present[(size_t)note])
                set.push_back(laneForKey({fixedBasis, note, 0, 0}));

        // A mask of 0 names no scale note at all, so it is treated as no scale and the full
        // keyboard stays.
        if (pitchViewId() == scaleNotesView && scaleMask != 0)
            set.erase(std::remove_if(set.begin(), set.end(),
                                     [this](const PitchLane& lane) { return isUnusedOffScaleLane(lane, *this); }),
                      set.end());
    }

    // 5. Chord input always offers the four input rows.
    if (pitchSource == 0)
    {
        // While notes are edited, a row used by the other list alone is taken out again, even if
        // the user's rows contain its key.
        if (!editingProgression)
            set.erase(std::remove_if(set.begin(), set.end(),
                                     [this](const PitchLane& lane) {
                                         return std::find(otherOnlyLaneKeys.begin(), otherOnlyLaneKeys.end(), lane.key)
                                                != otherOnlyLaneKeys.end();
                                     }),
                      set.end());
        // With nothing to show, guide rows are removed as well, and what remains are the four
        // input rows added next.
        if (noEvents && customLanes.empty() && !lanesCurated)
            set.clear();
        for (std::int32_t i = 0; i < 4; ++i)
            if (!has({2, i, 0, 0}))
                set.push_back(laneForKey({2, i, 0, 0}));
    }

    // 6. Row order.
    std::stable_sort(set.begin(), set.end(),
                     [steps = scaleStepCount](const PitchLane& a, const PitchLane& b)
                     { return pitchLaneLess(a, b, steps); });
    // laneIndexOf searches this list by halves, so nothing may be added or moved without sorting
    // again. The rectangles still belong to the old rows until resized runs below.
    lanes = std::move(set);

    // 7. Guide spans: a fixed guide event marks its pitch class in every octave.
    guideSpans.assign(lanes.size(), {});
    if (!referenceNotes.empty())
    {
        std::vector<std::pair<double, double>> guideKeys;
        // The key of a guide note does not depend on the row, so it is worked out once here rather
        // than once per row.
        std::vector<PitchLaneKey> keys;
        keys.reserve(referenceNotes.size());
        for (const auto& guide : referenceNotes)
            keys.push_back(pitchLaneKeyOf(guide, pitchSource, scaleStepCount));

        for (size_t l = 0; l < lanes.size(); ++l)
        {
            const auto& laneKey = lanes[l].key;
            std::vector<std::pair<double, double>> spans;
            for (size_t g = 0; g < referenceNotes.size(); ++g)
            {
                const auto& key = keys[g];
                // A guide at note 60 also marks rows 48 and 72, as they share its pitch class. A
                // guide of another basis marks just the row with exactly its key.
                const auto maps = key.basis == fixedBasis
                                      ? laneKey.basis == fixedBasis
                                            && Dunvane::pitchClassOf(key.value) == Dunvane::pitchClassOf(laneKey.value)
                                      : key == laneKey;
                if (maps)
                    spans.emplace_back(referenceNotes[g].startBeat,
                                       referenceNotes[g].startBeat + referenceNotes[g].durationBeats);
            }
            std::stable_sort(spans.begin(), spans.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            auto& merged = guideSpans[l];
            for (const auto& span : spans)
            {
                // Joins spans that overlap or touch: 0-2, 1-3, 3-4 and 5-6 become 0-4 and 5-6.
                // This relies on the sort by start. The larger end is kept because a later span
                // can lie wholly inside an earlier one.
                if (!merged.empty() && span.first <= merged.back().second + beatTolerance)
                    merged.back().second = std::max(merged.back().second, span.second);
                else
                    merged.push_back(span);
            }
        }
    }

    // 8. The rail is as wide as its longest labels need.
    const auto adaptiveOctave = std::any_of(
        lanes.begin(), lanes.end(),
        [](const PitchLane& lane) { return (lane.key.basis == 0 || lane.key.basis == 2) && lane.key.octave != 0; });
    const auto adaptiveOrOffset =
        std::any_of(lanes.begin(), lanes.end(),
                    [](const PitchLane& lane)
                    { return lane.key.basis == 0 || lane.key.basis == 2 || lane.key.chromaticOffset != 0; });
    // The widest need among the rows decides: 128 with an octave shift on a basis 0 or 2 row, 96
    // with such a row or a chromatic offset, 46 with plain keys.
    labelRailWidth = adaptiveOctave ? 128 : adaptiveOrOffset ? 96 : 46;

    // 9. One label per row; surplus labels are hidden, not destroyed.
    while (laneLabels.size() < lanes.size())
    {
        const auto index = static_cast<int>(laneLabels.size());
        auto label = std::make_unique<PitchLaneLabel>();
        label->setName("Pitch lane " + juce::String(index));
        label->button.setName("Lane pitch " + juce::String(index));
        label->button.getProperties().set("quiet", true);
        label->button.getProperties().set("modeSelector", true);
        label->button.setMouseCursor(juce::MouseCursor::PointingHandCursor);
        // Label i belongs to row i for good, while its text changes with the rows. Capturing the
        // index is therefore enough, and the pitch is looked up at the time of the click.
        label->button.onClick = [this, index]
        {
            activateLane(index, true);
            if (juce::isPositiveAndBelow(index, laneLabels.size()))
                showPitchLaneMenu(index, *laneLabels[(size_t)index]);
        };
        labelRail.addChildComponent(*label);
        laneLabels.push_back(std::move(label));
    }
    for (size_t i = 0; i < laneLabels.size(); ++i)
    {
        auto& label = *laneLabels[i];
        label.setVisible(i < lanes.size());
        if (i < lanes.size())
        {
            label.button.setButtonText(shortLaneText(lanes[i].key));
            label.button.setTooltip(laneLabelTooltip(lanes[i].key));
        }
    }

    // 10. The active row follows the focused note and goes with its row.
    if (juce::isPositiveAndBelow(focusedNoteIndex, shownList.size()))
        activeLaneKey = pitchLaneKeyOf(shownList[(size_t)focusedNoteIndex], pitchSource, scaleStepCount);
    // The active row is kept as a key, so it survives a rebuild in which its index changes. When
    // no row has the key any more, there is no active row.
    if (activeLaneKey.has_value() && activeLaneIndex() < 0)
        activeLaneKey.reset();

    // 11.
    resized();
    // Runs after resized because the label dimming reads row heights from the new rectangles. The
    // layout callback comes last and so finds rows, rectangles and labels in agreement.
    syncLaneLabels();
    if (onLayoutChanged)
        onLayoutChanged();
}

//==============================================================================
// Geometry

bool Canvas::isKeyboardView() const
{
    // The view alone does not decide: with another pitch source the canvas does not count as a
    // keyboard, whatever the box says.
    const auto view = pitchViewId();
    return pitchSource == 2 && (view == allNotesView || view == scaleNotesView);
}

int Canvas::pitchViewId() const
{
    return timelineControls.pitchViewBox.getSelectedId();
}

// The notification is synchronous, so when the choice changes, pitchViewChosen has rebuilt and
// centred the rows before this returns.
void Canvas::setPitchView(int viewId)
{
    timelineControls.pitchViewBox.setSelectedId(viewId, juce::sendNotificationSync);
}

float Canvas::laneHeight() const
{
    // Keyboard views use the zoomed height even without an active zoom. Otherwise this is the
    // least height of a row, which resized may stretch to fill the view.
    return isKeyboardView() || pitchZoomActive ? std::max(6.0f, zoomedLaneHeight) : plainLaneHeight;
}

float Canvas::minimumHeight() const
{
    // Counts one row for an empty list, so the canvas does not shrink to nothing.
    return static_cast<float>(std::max<size_t>(1, lanes.size())) * laneHeight();
}

juce::Rectangle<float> Canvas::timelineArea() const
{
    auto area = getLocalBounds().toFloat().reduced(margin);
    area.setWidth(std::max(0.0f, area.getWidth()));
    area.setHeight(std::max(0.0f, area.getHeight()));

    const auto rail = static_cast<float>(labelRailWidth) + (pitchSource == 0 ? chordInputGutter : 0.0f);
    // Taking the smaller value keeps the left edge from passing the right one on a narrow canvas;
    // the width then becomes 0, which beatAtX checks for.
    area.setLeft(std::min(area.getX() + rail, area.getRight()));

    // Rows of a fixed height are not stretched, so the area ends where they end and free space
    // stays below it.
    if (isKeyboardView() || pitchZoomActive)
        area.setHeight(std::min(area.getHeight(), minimumHeight()));
    return area;
}

// Gives the nearest end row for a y outside the rows: the last row above the area, row 0 below it,
// since rows are numbered from the bottom. It also returns 0 when there are no rows, so callers
// have to check for that themselves.
int Canvas::laneIndexAtY(float y) const
{
    for (auto i = static_cast<int>(laneRects.size()) - 1; i >= 0; --i)
    {
        const auto& rect = laneRects[(size_t)i];
        if (y >= rect.getY() && y < rect.getBottom())
            return i;
    }

    if (y < timelineArea().getY())
        return std::max(0, static_cast<int>(lanes.size()) - 1);
    return 0;
}

// Clamped to the Section, so a pointer outside the area gives its first or last beat. With 16
// beats on 800 pixels, a point 200 pixels into the area gives beat 4.
double Canvas::beatAtX(float x) const
{
    const auto area = timelineArea();
    if (area.getWidth() <= 0.0f)
        return 0.0;
    return std::max(0.0, shown.lengthBeats)
           * std::clamp(static_cast<double>(x - area.getX()) / area.getWidth(), 0.0, 1.0);
}

int Canvas::laneIndexOf(const Dunvane::NoteEvent& note) const
{
    // The rows are kept in row order, which tells every key apart.
    PitchLane probe;
    probe.key = pitchLaneKeyOf(note, pitchSource, scaleStepCount);
    const auto steps = scaleStepCount;
    const auto found =
        std::lower_bound(lanes.begin(), lanes.end(), probe,
                         [steps](const PitchLane& a, const PitchLane& b) { return pitchLaneLess(a, b, steps); });
    // lower_bound gives the first row that does not sort before the probe, which can be a
    // different one when the key is missing. The comparison tells the two cases apart.
    return found != lanes.end() && found->key == probe.key ? static_cast<int>(found - lanes.begin()) : -1;
}

juce::Rectangle<float> Canvas::rectInLane(const Dunvane::NoteEvent& note, int laneIndex,
                                          const juce::Rectangle<float>& area, bool compact) const
{
    // A note whose row is missing is placed in row 0, so it still gets a rectangle.
    const auto lane = laneIndex < 0 ? 0 : laneIndex;
    // The negated comparison also catches a NaN length. An empty rectangle contains no point, so
    // such a note cannot be hit.
    if (!juce::isPositiveAndBelow(lane, laneRects.size()) || !(shown.lengthBeats > 0.0))
        return {};

    const auto& row = laneRects[(size_t)lane];
    const auto length = shown.lengthBeats;
    const auto x = area.getX() + static_cast<float>(note.startBeat / length) * area.getWidth();
    // A short note is widened to 5 pixels so that it can be grabbed: 0.0625 of 16 beats on 800
    // pixels would be about 3. The cut at the right edge comes afterwards and can make it narrower
    // again.
    auto width = std::max(5.0f, static_cast<float>(note.durationBeats / length) * area.getWidth());
    width = std::max(0.0f, std::min(width, area.getRight() - x));

    const auto pad = compact ? 4.0f : 8.0f;
    const auto smallest = compact ? 2.0f : 12.0f;
    // A plain row of 22 gives a note height of 14, a compact row of 12 gives 8, and a row of 72
    // stops at 42. The note is then centred in its row.
    const auto height = std::min(42.0f, std::max(smallest, row.getHeight() - pad));
    return {x, row.getCentreY() - height / 2.0f, width, height};
}

juce::Rectangle<float> Canvas::noteRect(const Dunvane::NoteEvent& note) const
{
    return rectInLane(note, laneIndexOf(note), timelineArea(), isKeyboardView() || pitchZoomActive);
}

int Canvas::noteIndexAt(juce::Point<float> position) const
{
    // Runs on every mouse move: the grid is worked out once, not per note.
    const auto area = timelineArea();
    const auto compact = isKeyboardView() || pitchZoomActive;
    const auto& notes = shownNotes();
    // Goes from the last note to the first, so that among overlapping notes the later one in the
    // list is found.
    for (auto i = static_cast<int>(notes.size()) - 1; i >= 0; --i)
    {
        const auto& note = notes[(size_t)i];
        if (rectInLane(note, laneIndexOf(note), area, compact).contains(position))
            return i;
    }
    return -1;
}

// Turns the row list into rectangles and places the labels on them. It has to run after a change
// of rows, zoom, rail width or scroll offset, because the hit tests read what is stored here.
void Canvas::resized()
{
    const auto rail = labelRailWidth + (pitchSource == 0 ? static_cast<int>(chordInputGutter) : 0);
    getProperties().set("pitchRailWidth", rail);
    timelineControls.resized();

    const auto area = timelineArea();
    // Shifted by the scroll offset, so that the labels stay in sight while the notes move under
    // them.
    labelRail.setBounds(scrollOffsetX, 0, juce::roundToInt(area.getX()), getHeight());

    const auto height = laneHeight();
    const auto compact = isKeyboardView() || pitchZoomActive;
    const auto laneCount = std::max<size_t>(1, lanes.size());
    // Height left over is shared out evenly: ten rows of 22 in an area of 300 leave 80, so each
    // row becomes 30 high. Compact rows keep their exact height, or the zoom would have no visible
    // effect.
    const auto extra = compact ? 0.0f : std::max(0.0f, area.getHeight() - minimumHeight()) / (float)laneCount;
    const auto rowHeight = height + extra;

    laneRects.resize(lanes.size());
    // Row 0 lies at the bottom, so a higher index is placed higher up on the screen.
    for (size_t i = 0; i < lanes.size(); ++i)
        laneRects[i] = {area.getX(), area.getBottom() - rowHeight * static_cast<float>(i + 1), area.getWidth(),
                        rowHeight};

    placeLabels();
    refreshLabelDimming();
}

void Canvas::placeLabels()
{
    for (size_t i = 0; i < lanes.size() && i < laneLabels.size(); ++i)
    {
        const auto& row = laneRects[i];
        // The label is 2 pixels lower than its row but stays between 10 and 32. On a row of 22 it
        // is 20 high and centred.
        const auto labelHeight = std::clamp(static_cast<int>(row.getHeight()) - 2, 10, 32);
        laneLabels[i]->setBounds(8, juce::roundToInt(row.getCentreY() - labelHeight / 2.0f),
                                 std::max(0, labelRailWidth - 8), labelHeight);
    }
}

//==============================================================================
// Rows, labels and views

float Canvas::offRootLabelAlpha()
{
    namespace theme = tavrel::theme;
    const auto& colours = theme::state().colours;
    const auto subtext = colours[(size_t)theme::index(theme::Role::subtext1)];
    const auto mantle = colours[(size_t)theme::index(theme::Role::mantle)];
    // The two colours are the only theme values that go into the result, so together they serve as
    // the key of the stored alpha.
    const auto palette = std::make_pair(subtext.getARGB(), mantle.getARGB());

    // Worked out once per theme: a mouse move must not search alphas.
    if (dimmingPalette != palette)
    {
        dimmedLabelAlpha = DunvaneTheme::readableAlpha(subtext, 0.5f, {mantle}, 3.05f);
        dimmingPalette = palette;
    }
    return dimmedLabelAlpha;
}

void Canvas::refreshLabelDimming()
{
    const auto active = activeLaneIndex();
    // Hovering on the rail goes before a pointer over the grid. Either way the hovered row shows
    // its label in full, even when it is otherwise hidden.
    auto hovered = railHoverLane;
    if (hovered < 0 && mouseInside && timelineArea().contains(lastMousePosition))
        hovered = laneIndexAtY(lastMousePosition.y);

    for (size_t i = 0; i < lanes.size() && i < laneLabels.size(); ++i)
    {
        const auto& key = lanes[i].key;
        auto alpha = 1.0f;
        const auto index = static_cast<int>(i);

        // Rows of another basis, the root, the active row and the hovered row keep full strength.
        // The remaining keyboard rows are dimmed or hidden, which leaves the root labels as
        // landmarks.
        if (key.basis == fixedBasis && Dunvane::pitchClassOf(key.value) != scaleRoot && index != active
            && index != hovered)
        {
            // Bit n of the mask stands for pitch class n. With mask 145, which has bits 0, 4 and 7
            // set, note 64 has class 4 and is in the scale, while note 62 with class 2 is not.
            const auto inScale = ((scaleMask >> Dunvane::pitchClassOf(key.value)) & 1) != 0;
            // Below 14 pixels the labels would crowd each other, so even scale notes lose theirs.
            alpha = laneRects[i].getHeight() >= 14.0f && inScale ? offRootLabelAlpha() : 0.0f;
        }

        laneLabels[i]->setAlpha(alpha);
    }
}

int Canvas::activeLaneIndex() const
{
    if (!activeLaneKey.has_value())
        return -1;
    for (size_t i = 0; i < lanes.size(); ++i)
        if (lanes[i].key == *activeLaneKey)
            return static_cast<int>(i);
    return -1;
}

void Canvas::activateLane(int laneIndex, bool clearNoteSelection)
{
    // A label click during a drag is ignored, since clearing the selection would take away the
    // notes being dragged.
    if (dragMode != 0 || !juce::isPositiveAndBelow(laneIndex, lanes.size()))
        return;

    const auto& key = lanes[(size_t)laneIndex].key;
    if (activeLaneKey != key)
    {
        activeLaneKey = key;
        ++generation;
    }

    // The focus has to go with the selection: the next rebuild would otherwise set the active row
    // back to the row of the focused note.
    if (clearNoteSelection)
    {
        selectedNoteIds.clear();
        focusedNoteIndex = -1;
        if (onSelectionChanged)
            onSelectionChanged();
    }

    syncLaneLabels();
    repaint();
}

void Canvas::syncLaneLabels()
{
    timelineControls.resized();
    const auto active = activeLaneIndex();
    // Goes over the labels, including hidden ones, so a surplus label does not come back switched
    // on. No notification is sent, since this reflects a state and is not a click.
    for (size_t i = 0; i < laneLabels.size(); ++i)
        laneLabels[i]->button.setToggleState(static_cast<int>(i) == active, juce::dontSendNotification);
    refreshLabelDimming();
}

void Canvas::railHovered(float y, bool inside)
{
    // Without rows laneIndexAtY would still answer 0, so the empty case is sorted out here.
    railHoverLane = inside && !lanes.empty() ? laneIndexAtY(y) : -1;
    refreshLabelDimming();
}

void Canvas::pitchViewChosen()
{
    // Remembered for source 2 alone, so that setPitchContext can bring the choice back after a
    // visit to another source.
    if (dragMode == 0 && pitchSource == 2)
        rememberedViewId = pitchViewId();
    pitchZoomActive = false;
    rebuildPitchLanes();
    // Follows the rebuild because the scroll target is read from the new row rectangles.
    centreViewOnNotes(shownNotes(), false);
    repaint();
}

// Changes the row height and then scrolls so that the pitch at anchorY stays at the same place on
// the screen. It does nothing without a viewport, during a drag, or for a factor that is not a
// positive finite number.
void Canvas::zoomPitch(float factor, float anchorY)
{
    auto* viewport = findParentComponentOfClass<juce::Viewport>();
    if (dragMode != 0 || lanes.empty() || !std::isfinite(factor) || !(factor > 0.0f) || viewport == nullptr
        || laneRects.size() != lanes.size())
        return;

    const auto lane = static_cast<size_t>(laneIndexAtY(anchorY));
    const auto before = laneRects[lane];
    // How far down its row the anchor lies, from 0 to 1. The same share is looked up in the
    // resized row afterwards.
    const auto within = std::clamp((anchorY - before.getY()) / std::max(1.0f, before.getHeight()), 0.0f, 1.0f);
    // The first zoom step starts from the stretched height that is on screen, not from the stored
    // one, so the rows do not jump.
    const auto current = pitchZoomActive || isKeyboardView() ? zoomedLaneHeight : before.getHeight();
    const auto wanted = std::clamp(current * factor, smallestZoomedLane, largestZoomedLane);
    const auto viewTop = static_cast<float>(viewport->getViewPositionY());
    const auto viewHeight = static_cast<float>(viewport->getViewHeight());

    // The 12 is the margin of 6 above and below. A view 312 high with 10 rows has room for 30 per
    // row, so a wanted height of 30 or less ends the zoom. Keyboard views skip this test and keep
    // their fixed height.
    if (!isKeyboardView() && wanted <= (viewHeight - 12.0f) / static_cast<float>(std::max<size_t>(1, lanes.size())))
    {
        // Every row fits at that height: the rows stretch to the view instead.
        if (!pitchZoomActive)
            return;
        pitchZoomActive = false;
    }
    else
    {
        // At the limits of 12 and 72 a further step changes nothing, so no new layout is made.
        if (std::abs(wanted - zoomedLaneHeight) < 0.001f)
            return;
        zoomedLaneHeight = wanted;
        pitchZoomActive = true;
    }

    // The owner hears of the new height first and can size the canvas to it. The resized call
    // after it makes sure that the rectangles are current even if the size stayed the same.
    if (onLayoutChanged)
        onLayoutChanged();
    resized();

    const auto& after = laneRects[lane];
    // Puts the anchor back at its old distance from the top of the view. If the row now starts at
    // 300 with height 24, the share is 0.5, the anchor was 350 and the view began at 100, the new
    // top is 312 - 250 = 62.
    const auto top = juce::roundToInt(after.getY() + after.getHeight() * within - (anchorY - viewTop));
    viewport->setViewPosition(viewport->getViewPositionX(), std::max(0, top));
    // The content has moved under a resting pointer, so hover state counts as unknown until the
    // next mouse move.
    hoverNoteIndex = -1;
    mouseInside = false;
    repaint();
}

void Canvas::zoomPitchAtViewCentre(float factor)
{
    if (auto* viewport = findParentComponentOfClass<juce::Viewport>())
        zoomPitch(factor, static_cast<float>(viewport->getViewPositionY()) + viewport->getViewHeight() / 2.0f);
}

void Canvas::centreViewOnNotes(const std::vector<Dunvane::NoteEvent>& notes, bool keepIfVisible)
{
    auto* viewport = findParentComponentOfClass<juce::Viewport>();
    if (viewport == nullptr || lanes.empty() || laneRects.size() != lanes.size())
        return;

    const auto viewTop = static_cast<float>(viewport->getViewPositionY());
    const auto viewHeight = static_cast<float>(viewport->getViewHeight());
    const auto height = laneHeight();

    std::vector<float> centres;
    for (const auto& note : notes)
        if (const auto lane = laneIndexOf(note); lane >= 0)
            centres.push_back(laneRects[(size_t)lane].getCentreY());

    // With no notes the test over an empty list is true, so a caller that asks to keep the view
    // then gets no scrolling at all.
    if (keepIfVisible
        && std::all_of(centres.begin(), centres.end(),
                       [&](float c)
                       { return viewTop <= c - height / 2.0f && c + height / 2.0f <= viewTop + viewHeight; }))
        return;

    float target = 0.0f;
    if (centres.empty())
    {
        // No notes: the register around middle C.
        auto home = -1;
        if (pitchSource == 0)
        {
            for (size_t i = 0; i < lanes.size() && home < 0; ++i)
                if (lanes[i].key == PitchLaneKey{2, 2, 0, 0})
                    home = static_cast<int>(i);
        }
        else
        {
            // Searches outwards from note 60, up to 11 semitones away. At equal distance the row
            // with the smaller index is taken.
            for (std::int32_t distance = 0; distance < 12 && home < 0; ++distance)
                for (size_t i = 0; i < lanes.size() && home < 0; ++i)
                    if (lanes[i].key.basis == fixedBasis && std::abs(lanes[i].key.value - 60) == distance)
                        home = static_cast<int>(i);
        }
        // No row near the middle exists, so the scroll position is left alone.
        if (home < 0)
            return;
        target = laneRects[(size_t)home].getCentreY();
    }
    else
    {
        std::sort(centres.begin(), centres.end());
        // One row height is kept free at the top and at the bottom, so the outermost notes of the
        // group are fully visible.
        const auto spread = viewHeight - 2.0f * height;
        size_t bestFirst = 0, bestLast = 0, first = 0;
        // Slides a window over the sorted centres and keeps the one that holds the most notes
        // within the spread. With centres 10, 20, 30 and 400 and a spread of 100 it takes 10 to
        // 30, and the target is 20. A row with several notes counts several times, and the first
        // window wins a tie.
        for (size_t last = 0; last < centres.size(); ++last)
        {
            while (centres[last] - centres[first] > spread && first < last)
                ++first;
            if (last - first > bestLast - bestFirst)
            {
                bestFirst = first;
                bestLast = last;
            }
        }
        target = (centres[bestFirst] + centres[bestLast]) / 2.0f;
    }

    viewport->setViewPosition(viewport->getViewPositionX(), std::max(0, juce::roundToInt(target - viewHeight / 2.0f)));
}

//==============================================================================
// Pointer

void Canvas::mouseMove(const juce::MouseEvent& event)
{
    // The draw preview follows the pointer: only where it was and where it
    // goes are painted again.
    const auto previewBefore = drawPreviewArea();
    // The pointer state is stored first because the cursor, the label dimming and the preview area
    // are worked out from it.
    mouseInside = true;
    lastMousePosition = event.position;
    altHeld = event.mods.isAltDown();
    setHoverNote(noteIndexAt(event.position));
    refreshCursor();
    refreshLabelDimming();
    repaintDrawPreview(previewBefore);
}

void Canvas::mouseExit(const juce::MouseEvent&)
{
    // Taken before mouseInside is cleared; afterwards the place where the preview was drawn could
    // no longer be told.
    const auto previewBefore = drawPreviewArea();
    mouseInside = false;
    setHoverNote(-1);
    refreshCursor();
    refreshLabelDimming();
    repaintDrawPreview(previewBefore);
}

void Canvas::repaintDrawPreview(juce::Rectangle<int> before)
{
    const auto after = drawPreviewArea();
    if (after == before)
        return;
    // Both places are painted again: the old one to remove the preview there, the new one to draw
    // it.
    if (!before.isEmpty())
        repaint(before);
    if (!after.isEmpty())
        repaint(after);
}

void Canvas::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    // A wheel without Cmd/Ctrl belongs to scrolling. The surrounding viewport is asked first, with
    // the event converted to its coordinates, and if it has no use for the event the normal JUCE
    // handling passes it on.
    if (!event.mods.isCommandDown())
    {
        if (auto* smooth = findParentComponentOfClass<tavrel::SmoothViewport>())
        {
            if (smooth->useMouseWheelMoveIfNeeded(event.getEventRelativeTo(smooth), wheel))
                return;
        }
        else if (auto* viewport = findParentComponentOfClass<juce::Viewport>())
        {
            if (viewport->useMouseWheelMoveIfNeeded(event.getEventRelativeTo(viewport), wheel))
                return;
        }
        juce::Component::mouseWheelMove(event, wheel);
        return;
    }

    if (wheel.deltaY == 0.0f)
        return;

    // Takes the system's reversed scrolling back out, so the same turn of the wheel zooms the same
    // way under either setting.
    const auto delta = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
    // The exponential makes opposite turns cancel out: a delta of 0.1 gives about 1.22, one of
    // -0.1 about 0.82, and their product is 1. It is also positive for whatever delta arrives.
    const auto factor = std::exp(2.0f * delta);
    if (event.mods.isShiftDown())
        zoomTimeBy(factor, event.position.x);
    else
        zoomPitch(factor, event.position.y);
}

void Canvas::mouseMagnify(const juce::MouseEvent& event, float scaleFactor)
{
    if (event.mods.isShiftDown())
        zoomTimeBy(scaleFactor, event.position.x);
    else
        zoomPitch(scaleFactor, event.position.y);
}

//==============================================================================
// Time zoom, bars and selection

void Canvas::setTimeZoom(double visibleBars, float anchorX)
{
    auto* viewport = findParentComponentOfClass<juce::Viewport>();
    const auto lengthBeats = shown.lengthBeats;

    // Written as a negated comparison so that a NaN length is refused too. During a drag the
    // mapping of x to beats must not change.
    if (dragMode != 0 || !(lengthBeats > 0.0) || viewport == nullptr || std::isnan(visibleBars)
        || !std::isfinite(anchorX))
        return;

    const auto sectionBars = lengthBeats * barsPerBeat;
    // 0 stands for the whole Section. With 8 bars, a wish for 8 or more becomes 0 and one for 0.1
    // becomes 0.25. A Section shorter than a quarter bar lowers that limit to its own length.
    const auto target = visibleBars <= 0.0 || visibleBars >= sectionBars
                            ? 0.0
                            : std::max(visibleBars, std::min(smallestVisibleBars, sectionBars));

    if (std::abs(target - timeZoomBars) < zoomTolerance)
        return;

    const auto oldView = viewport->getViewPosition();
    // A negative anchorX asks for the middle of the visible part.
    const auto anchor =
        anchorX < 0.0f ? static_cast<double>(oldView.x) + viewport->getViewWidth() / 2.0 : static_cast<double>(anchorX);
    const auto oldArea = timelineArea();
    // The anchor's place is remembered as a share of the old width, because the pixel position
    // loses its meaning once the area is resized.
    const auto fraction =
        std::clamp((anchor - oldArea.getX()) / std::max(static_cast<double>(oldArea.getWidth()), 1.0), 0.0, 1.0);

    // Set before the callback, so that whoever lays out the canvas there already reads the new
    // zoom.
    timeZoomBars = target;

    if (onLayoutChanged)
        onLayoutChanged();
    else
        resized();

    auto newViewX = 0;

    if (target > 0.0)
    {
        const auto newArea = timelineArea();
        // Scrolls the same share of the Section back under the anchor. With share 0.25, a new
        // width of 1600, an area that starts at 52, the anchor at 252 and an old scroll of 0, this
        // gives 400 + 52 - 252 = 200. For the whole Section the view simply starts at 0.
        newViewX = std::max(
            0, static_cast<int>(std::lround(newArea.getWidth() * fraction + newArea.getX() - (anchor - oldView.x))));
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
    // Zoom 0 means that the whole Section is visible, so it is turned into a number of bars before
    // dividing. Factor 2 takes 4 visible bars to 2.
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

    // When none of the wanted bars exists, the last bar is chosen instead: with 4 bars that is
    // index 3.
    if (chosen.bars.empty())
        chosen = Dunvane::BarSet::span(std::max(0, barCount - 1), std::max(0, barCount - 1));

    selectedNoteIds.clear();
    focusedNoteIndex = -1;

    for (size_t i = 0; i < shown.notes.size(); ++i)
    {
        const auto& note = shown.notes[i];

        // Skips notes that start before the Section, and through the negated comparison also those
        // with a NaN start.
        if (!(note.startBeat >= -beatTolerance))
            continue;

        // The start alone decides, so a note that rings on into a chosen bar is not selected. The
        // tolerance counts a start of 3.9999999999 beats as bar 1.
        const auto bar = std::floor(note.startBeat * barsPerBeat + beatTolerance);

        // The size is tested first because the cast would be undefined for larger values. The
        // search by halves needs the bar list to be sorted.
        if (bar > 1.0e9 || !std::binary_search(chosen.bars.begin(), chosen.bars.end(), static_cast<std::int32_t>(bar)))
            continue;

        selectedNoteIds.push_back(note.id);

        if (focusedNoteIndex < 0)
            focusedNoteIndex = static_cast<int>(i);
    }

    // Stored before the callbacks, so that a listener finds notes and bars already matching. The
    // loop above still needs the set, which is why it is moved out just here.
    barSelection = std::move(chosen);

    if (onBarSelectionChanged)
        onBarSelectionChanged();

    if (onSelectionChanged)
        onSelectionChanged();

    repaint();
}

// Applies one change to the selected notes of the shown list and does as little redrawing as it
// can. It needs a focused note and the owner's permission, or nothing happens.
void Canvas::editSelectedNotes(const std::function<void(Dunvane::NoteEvent&)>& edit)
{
    auto& notes = editingProgression ? shown.progression : shown.notes;
    if (!juce::isPositiveAndBelow(focusedNoteIndex, notes.size()) || (canEdit && !canEdit()))
        return;

    const auto ids = getSelectedNoteIds();
    auto area = juce::Rectangle<float>();
    auto moved = false;
    for (auto& note : notes)
    {
        if (std::find(ids.begin(), ids.end(), note.id) == ids.end())
            continue;
        // Measured around the edit on the same rows, so that a difference comes from the note
        // itself and not from a new layout.
        const auto before = noteRect(note);
        const auto key = pitchLaneKeyOf(note, pitchSource, scaleStepCount);
        edit(note);
        const auto after = noteRect(note);
        // A note that changed its place or its row key calls for new rows. If just another
        // property changed, painting the covered area again is enough.
        moved = moved || before != after || key != pitchLaneKeyOf(note, pitchSource, scaleStepCount);
        area = area.getUnion(before).getUnion(after);
    }
    ++generation;

    if (moved)
    {
        rebuildPitchLanes();
        repaint();
    }
    else if (!area.isEmpty())
        repaint(area.expanded(2.0f).getSmallestIntegerContainer());
}

// Clears notes, bars and a running gesture but leaves the active row as it is. The curated flag
// takes effect at the next rebuild, since the rows are not rebuilt here.
void Canvas::clearSelection()
{
    resetDragState();
    selectedNoteIds.clear();
    focusedNoteIndex = -1;
    hoverNoteIndex = -1;
    barSelection.reset();
    lanesCurated = false;
    ++generation;
    if (onBarSelectionChanged)
        onBarSelectionChanged();
    if (onSelectionChanged)
        onSelectionChanged();
    repaint();
}

int Canvas::shownNoteIndexOf(const juce::String& id) const
{
    const auto& notes = shownNotes();
    const auto found =
        std::find_if(notes.begin(), notes.end(), [&id](const Dunvane::NoteEvent& note) { return note.id == id; });
    return found == notes.end() ? -1 : static_cast<int>(found - notes.begin());
}

void Canvas::setSelectedNoteIds(const std::vector<juce::String>& ids)
{
    selectedNoteIds.clear();
    focusedNoteIndex = -1;

    for (const auto& id : ids)
    {
        const auto index = shownNoteIndexOf(id);

        // Ids that are not shown and repeated ids are passed over, so the selection holds no
        // duplicates and keeps the order of the input. The first id that is found gets the focus.
        if (index < 0 || std::find(selectedNoteIds.begin(), selectedNoteIds.end(), id) != selectedNoteIds.end())
            continue;

        selectedNoteIds.push_back(id);

        if (focusedNoteIndex < 0)
            focusedNoteIndex = index;
    }

    if (onSelectionChanged)
        onSelectionChanged();
    repaint();
}

double Canvas::snapStepBeats() const
{
    // The canvas's own snap goes before the grid of the view. A value of 0 or less counts as not
    // set.
    if (ownSnapBeats.has_value() && *ownSnapBeats > 0.0)
        return *ownSnapBeats;
    return Dunvane::quantizationStepBeats(shown.quantization);
}

//==============================================================================
// Note commands

juce::String Canvas::lengthChoiceName(int index)
{
    static const char* const names[] = {"1/16", "1/8", "1/4", "1/2", "1 bar"};
    return juce::isPositiveAndBelow(index, 5) ? juce::String(names[index]) : juce::String();
}

bool Canvas::mayBeEdited() const
{
    // A missing canEdit counts as permission. The flag is tested first, so the callback is not
    // asked about a view that cannot be edited anyway.
    return editable && (!canEdit || canEdit());
}
