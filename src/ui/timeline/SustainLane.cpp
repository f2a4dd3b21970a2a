/*
 * Draws the pedal holds of one Section view as blocks and turns mouse and key gestures into edits
 * of that view. An edit first copies shown into before, then changes shown, and ends in commit,
 * which compares the two lists and reports the view when they differ. During a drag the new
 * position is worked out from the copy in before, so rounding and snapping do not add up from one
 * mouse event to the next. The selection is held as an id and the hover as a list index, so a new
 * view keeps the first where it can and drops the second. The revision counter lets a menu that is
 * still open notice that the view has changed under it.
 */
#include "ui/timeline/SustainLane.h"

#include "kit/ui/PopupMenuPlacement.h"
#include "kit/ui/Theme.h"
#include "ui/widgets/DrawnCursors.h"
#include "ui/widgets/ThemePainting.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
namespace theme = tavrel::theme;

// The track leaves 8 pixels free above and below, which is where the 16 in trackHeight comes from.
// Blocks start 3 pixels further down, at y 11.
constexpr float trackTop = 8.0f;
// In beats when two positions are compared, but a fraction of a step in snappedStart and of a bar
// in the bar-line test. Positions that are equal on paper can differ in their last bits after
// snapping.
constexpr double tolerance = 1e-9;

double holdEnd(const Dunvane::PedalEvent& hold)
{
    return hold.startBeat + hold.durationBeats;
}

// A full pedal from the Section's first beat to its end.
bool holdsWholeSection(const Dunvane::PedalEvent& hold, double length)
{
    // The value has to be exactly 127: a hold of value 100 over the same range does not count, so
    // the toggle would replace it rather than remove it.
    return std::abs(hold.startBeat) <= tolerance && std::abs(hold.durationBeats - length) <= tolerance
           && hold.value == 127;
}

// Compares position by position, so the same holds in another order count as a change. The size
// test comes first because the loop indexes both lists with one counter.
bool samePedalList(const std::vector<Dunvane::PedalEvent>& a, const std::vector<Dunvane::PedalEvent>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].id != b[i].id || std::abs(a[i].startBeat - b[i].startBeat) >= tolerance
            || std::abs(a[i].durationBeats - b[i].durationBeats) >= tolerance || a[i].value != b[i].value)
            return false;
    return true;
}

// The playhead over a hold: its own colour when that stands out enough from
// the block, else the nearest step towards white or black that does.
juce::Colour playheadOver(juce::Colour colour, juce::Colour background)
{
    constexpr float wanted = 3.05f;
    if (theme::contrastRatio(colour, background) >= wanted)
        return colour;
    auto best = colour;
    auto bestRatio = theme::contrastRatio(colour, background);
    // Forty steps of 0.025 run up to a full mix, so the last round tries pure white and pure
    // black. Step 4, for example, mixes in 10 percent. White is tried before black at the same
    // distance.
    for (int step = 1; step <= 40; ++step)
        for (const auto pole : {juce::Colours::white, juce::Colours::black})
        {
            const auto candidate = colour.interpolatedWith(pole, 0.025f * (float)step);
            const auto ratio = theme::contrastRatio(candidate, background);
            if (ratio >= wanted)
                return candidate;
            // Remembers the strongest candidate for the case that none reaches the wanted ratio.
            // The strict comparison keeps the earlier one on a tie, which is the one closer to the
            // original colour.
            if (ratio > bestRatio)
                best = candidate, bestRatio = ratio;
        }
    return best;
}
} // namespace

SustainLane::SustainLane() : handCursor(DunvaneTheme::draggingHandCursor())
{
    setName("Sustain pedal lane");
    // An opaque component promises JUCE to cover its whole area, which paint does with its first
    // fillAll. Taking that fill away would leave stale pixels behind the track.
    setOpaque(true);
    // Without this the grabKeyboardFocus call in mouseDown would have no effect, and Delete and
    // Escape would not arrive in keyPressed.
    setWantsKeyboardFocus(true);
    setMouseCursor(juce::MouseCursor::CrosshairCursor);
    labelRail.setName("Sustain labels");
    labelRail.setTooltip(baseTooltip());
    labelRail.paintContent = [this](juce::Graphics& g) { paintRail(g); };
    addAndMakeVisible(labelRail);
}

// Drops a running gesture without reporting it. The old copy in before is left as it is, since the
// next edit overwrites it before it is read.
void SustainLane::setPerformance(const Dunvane::Performance& performance)
{
    shown = performance;
    // An open context menu compares this number with the one it remembered and then ignores its
    // result.
    ++revision;
    dragState = noDrag;
    // The old index may point at a different hold in the new list, or past its end. The next mouse
    // move sets it again.
    hovered = -1;
    if (indexOfSelected() < 0)
        selectedId.clear();
    repaint();
}

// Meant to run after setPerformance, which clears the selection when its id is gone; while a
// selected hold still exists this does nothing. With id "ab" a hold "section:0:0:ab" matches, but
// "section:0:0:xab" does not, because the colon is part of the suffix. The first match in list
// order wins.
void SustainLane::reselectCommittedHold(const juce::String& id)
{
    if (id.isEmpty() || indexOfSelected() >= 0)
        return;
    for (const auto& hold : shown.pedal)
        if (hold.id == id || hold.id.endsWith(":" + id))
        {
            selectedId = hold.id;
            repaint();
            return;
        }
}

void SustainLane::resized()
{
    // The rail is shifted by the scroll position so that it stays at the left of the visible part.
    // This has to run again after railX or gridLeft changes.
    labelRail.setBounds(railX, 0, juce::roundToInt(gridLeft), getHeight());
}

//==============================================================================
// Geometry

double SustainLane::spanBeats() const
{
    // Geometry divides by this value. A Section of length 0 therefore counts as 0.125 beats here
    // instead of causing a division by zero.
    return juce::jmax(shown.lengthBeats, minimumHoldBeats);
}

float SustainLane::trackHeight() const
{
    return juce::jmax((float)getHeight() - 16.0f, 1.0f);
}

// The inverse of the x mapping in holdBounds: with gridLeft 52, gridWidth 800 and 16 beats, x 252
// gives 200 / 800 * 16 = 4. The result is not clamped, so a drag left of the grid gives a negative
// beat and the callers limit it.
double SustainLane::beatAt(float x) const
{
    return (double)(x - gridLeft) / (double)juce::jmax(gridWidth, 1e-6f) * spanBeats();
}

double SustainLane::gridStep() const
{
    return Dunvane::quantizationStepBeats(shown.quantization);
}

// Rounds to the nearest grid line, or leaves the beat alone when there is no grid. With a step of
// 0.25, beat 1.13 is 4.52 steps, which rounds to 5 and gives 1.25.
double SustainLane::snapped(double beat) const
{
    const auto step = gridStep();
    return step > 0.0 ? std::round(beat / step) * step : beat;
}

double SustainLane::snappedStart(double beat) const
{
    const auto step = gridStep();
    auto latest = juce::jmax(0.0, shown.lengthBeats - minimumHoldBeats);
    // The latest start is itself rounded down to the grid, so that clamping does not push a
    // snapped beat off it. With length 4 and step 0.25, 3.875 / 0.25 = 15.5 becomes 15 and the
    // limit is 3.75. The tolerance stops a quotient just below a whole number from losing a full
    // step.
    if (step > 0.0)
        latest = std::floor(latest / step + tolerance) * step;
    return juce::jlimit(0.0, latest, snapped(beat));
}

// The index must be valid. The right end is cut at the end of the span, and the width is at least
// 2 pixels so that a very short hold can still be seen and hit. With 16 beats on 800 pixels, a
// hold at beat 4 of length 2 starts at x 252 and is 100 wide.
juce::Rectangle<float> SustainLane::holdBounds(int index) const
{
    const auto& hold = shown.pedal[(size_t)index];
    const auto span = spanBeats();
    const auto x = gridLeft + (float)(hold.startBeat / span) * gridWidth;
    const auto w = juce::jmax(2.0f, (float)((juce::jmin(holdEnd(hold), span) - hold.startBeat) / span) * gridWidth);
    return {x, 11.0f, w, trackHeight() - 6.0f};
}

int SustainLane::holdAt(juce::Point<float> point) const
{
    const auto height = trackHeight();
    if (point.x < gridLeft || point.x >= gridLeft + gridWidth || point.y < trackTop || point.y >= height + trackTop)
        return -1;

    const auto inBlock = [&](int index)
    {
        const auto block = holdBounds(index);
        // The vertical limits are those of holdBounds: 11 plus the block height of trackHeight - 6
        // gives height + 5. The ranges are half open, so two blocks that touch do not both claim
        // the shared pixel.
        return point.x >= block.getX() && point.x < block.getRight() && point.y >= 11.0f && point.y < height + 5.0f;
    };
    const auto selected = indexOfSelected();
    if (selected >= 0 && inBlock(selected))
        return selected;
    // Runs backwards because paint draws the list forwards, so the last hold under the point is
    // the one seen on top.
    for (int i = (int)shown.pedal.size() - 1; i >= 0; --i)
        if (inBlock(i))
            return i;
    return -1;
}

int SustainLane::indexOf(const Dunvane::Performance& view, const juce::String& id) const
{
    // An empty id stands for no selection and must not match a hold that happens to have no id.
    if (id.isEmpty())
        return -1;
    for (size_t i = 0; i < view.pedal.size(); ++i)
        if (view.pedal[i].id == id)
            return (int)i;
    return -1;
}

int SustainLane::indexOfSelected() const
{
    return indexOf(shown, selectedId);
}

//==============================================================================
// Edits

bool SustainLane::canAddHold() const
{
    // Notes, progression events and holds share one limit. The test is strict, so adding one hold
    // brings the total to 2048 at most.
    return shown.notes.size() + shown.progression.size() + shown.pedal.size() < (size_t)maximumViewEvents;
}

bool SustainLane::hasWholeSectionHold() const
{
    const auto length = shown.lengthBeats;
    return std::any_of(shown.pedal.begin(), shown.pedal.end(),
                       [length](const Dunvane::PedalEvent& hold) { return holdsWholeSection(hold, length); });
}

juce::String SustainLane::freshHoldId() const
{
    const auto taken = [this](const juce::String& id)
    {
        const auto sameId = [&id](const auto& event) { return event.id == id; };
        return std::any_of(shown.notes.begin(), shown.notes.end(), sameId)
               || std::any_of(shown.progression.begin(), shown.progression.end(), sameId)
               || std::any_of(shown.pedal.begin(), shown.pedal.end(), sameId);
    };
    for (;;)
    {
        // JUCE's Uuid sets the version 4 bits and prints 32 lower-case hex digits.
        auto id = juce::Uuid().toString();
        if (!taken(id))
            return id;
    }
}

// Ends an edit in one of three ways. If editing is no longer allowed, the view goes back to
// before; if the pedal list differs, the revision rises and the owner is told; if it is unchanged,
// as after a plain click on a hold, nothing is reported. The caller must have filled before.
void SustainLane::commit()
{
    dragState = noDrag;
    if (canEdit && !canEdit())
        shown = before;
    else if (!samePedalList(shown.pedal, before.pedal))
    {
        ++revision;
        if (onPedalChanged)
            onPedalChanged(shown);
    }
    repaint();
}

// Uses the same before and commit path as a drag, so a refused edit is rolled back in the same
// place. The id is copied first, and the selection is cleared before commit reports the view.
void SustainLane::removeSelectedHold()
{
    if (dragState != noDrag || selectedId.isEmpty() || (canEdit && !canEdit()))
        return;
    before = shown;
    const auto id = selectedId;
    shown.pedal.erase(std::remove_if(shown.pedal.begin(), shown.pedal.end(),
                                     [&id](const Dunvane::PedalEvent& hold) { return hold.id == id; }),
                      shown.pedal.end());
    selectedId.clear();
    commit();
}

void SustainLane::toggleWholeSectionHold()
{
    if (dragState != noDrag || (canEdit && !canEdit()))
        return;
    before = shown;
    // When a whole-Section hold exists, just that one goes and other holds stay. Otherwise the
    // single new hold replaces the complete list.
    if (hasWholeSectionHold())
    {
        const auto length = shown.lengthBeats;
        shown.pedal.erase(std::remove_if(shown.pedal.begin(), shown.pedal.end(),
                                         [length](const Dunvane::PedalEvent& hold)
                                         { return holdsWholeSection(hold, length); }),
                          shown.pedal.end());
    }
    else if (shown.pedal.empty() && !canAddHold())
    {
        // The limit matters just for an empty pedal list. With at least one hold present, the new
        // one takes its place and the total cannot grow.
        if (onMessage)
            onMessage(eventLimitMessage);
        return;
    }
    else
        shown.pedal = {Dunvane::PedalEvent{freshHoldId(), 0.0, shown.lengthBeats, 127}};
    selectedId.clear();
    commit();
}

// Finds the free gap around the pointer and puts a hold of one grid step into it. With holds at
// 0-2 and 6-8, step 1 and the pointer at 4.1, the gap is 2-6 and the hold gets start 4 and length
// 1. Where there is no room, the mode stays noDrag and the following drag events do nothing.
void SustainLane::beginNewHold(double pointerBeat)
{
    before = shown;
    if (!canAddHold())
    {
        if (onMessage)
            onMessage(eventLimitMessage);
        return;
    }

    const auto length = shown.lengthBeats;
    const auto beat = juce::jlimit(0.0, length, pointerBeat);
    gapStart = 0.0;
    gapEnd = length;
    for (const auto& hold : shown.pedal)
    {
        // The press can still be over a hold in time: the strip between the track's edge and the
        // block belongs to the track, but holdAt finds nothing there.
        if (hold.startBeat <= beat && beat < holdEnd(hold))
            return;
        if (holdEnd(hold) <= beat)
            gapStart = juce::jmax(gapStart, holdEnd(hold));
        else if (hold.startBeat > beat)
            gapEnd = juce::jmin(gapEnd, hold.startBeat);
    }
    // Besides refusing a gap that is too small, this keeps the lower limit of the clamp below from
    // exceeding the upper one.
    if (gapEnd - gapStart < minimumHoldBeats)
        return;

    // Snapping can leave the gap, so the clamp comes last and may put the start off the grid. If
    // the hold before ends at 2.1 and the step is 1, a press at 2.3 snaps to 2 and is moved back
    // to 2.1.
    const auto start = juce::jlimit(gapStart, gapEnd - minimumHoldBeats, snappedStart(pointerBeat));
    const auto step = gridStep();
    const auto duration = juce::jmin(gapEnd - start, juce::jmax(step > 0.0 ? step : 0.5, minimumHoldBeats));
    // The fixed end of the drawing gesture: dragTo extends the hold to the left or right of this
    // beat.
    drawStart = start;
    shown.pedal.push_back({freshHoldId(), start, duration, 127});
    selectedId = shown.pedal.back().id;
    dragState = drawing;
}

void SustainLane::beginHoldEdit(int index, float x)
{
    before = shown;
    const auto& hold = shown.pedal[(size_t)index];
    const auto block = holdBounds(index);
    // An edge zone is a third of the block but no more than 6 pixels, so a narrow block keeps a
    // middle part for moving. A 9 pixel block gets zones of 3, a 60 pixel block zones of 6.
    const auto edge = juce::jmin(block.getWidth() / 3.0f, 6.0f);
    dragState = x < block.getX() + edge ? resizingStart : x >= block.getRight() - edge ? resizingEnd : moving;
    // Remembered so that a moved block keeps its distance to the pointer instead of jumping with
    // its start to it.
    grabOffset = beatAt(x) - hold.startBeat;

    gapStart = 0.0;
    // Unlike for a new hold, the end of the Section is no limit here: a moved hold may reach past
    // it, and paint marks that with an arrow. The start still stays inside through snappedStart.
    gapEnd = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < shown.pedal.size(); ++i)
    {
        if ((int)i == index)
            continue;
        const auto& other = shown.pedal[i];
        // Neighbours are sorted to the left or right by their start alone. One with the same start
        // counts as lying to the right.
        if (other.startBeat < hold.startBeat)
            gapStart = juce::jmax(gapStart, holdEnd(other));
        else
            gapEnd = juce::jmin(gapEnd, other.startBeat);
    }
}

void SustainLane::dragTo(float x)
{
    const auto index = indexOfSelected();
    if (index < 0)
        return;
    auto& hold = shown.pedal[(size_t)index];
    // A hold being drawn is not in the copy from before the gesture.
    const auto initialIndex = indexOf(before, selectedId);
    // A copy, not a reference: for a hold being drawn the source is the hold that is changed
    // below. In the other modes it keeps the values from the press, which the new position is
    // measured from.
    const auto initial = initialIndex >= 0 ? before.pedal[(size_t)initialIndex] : hold;
    const auto pointerBeat = beatAt(x);
    const auto p = juce::jlimit(0.0, shown.lengthBeats, snapped(pointerBeat));

    switch (dragState)
    {
    case drawing:
    {
        // Dragging left moves the start while drawStart stays covered; dragging right leaves the
        // start there. With drawStart 4, gap 2-6 and step 1, a pointer at 2.2 gives 2-4 and one at
        // 5.6 gives 4-6.
        const auto start = juce::jlimit(gapStart, drawStart, snappedStart(juce::jmin(p, drawStart)));
        const auto end = juce::jlimit(start + minimumHoldBeats, juce::jmin(start + maximumHoldBeats, gapEnd),
                                      juce::jmax(p, drawStart));
        hold.startBeat = start;
        hold.durationBeats = end - start;
        break;
    }
    case moving:
    {
        // The initial start is let into both limits. A hold that already overlaps a neighbour can
        // thus stay where it was, and the range remains in order even when the gap is shorter than
        // the hold.
        const auto lowest = juce::jmin(initial.startBeat, gapStart);
        const auto highest = juce::jmax(initial.startBeat, gapEnd - initial.durationBeats);
        hold.startBeat = juce::jlimit(lowest, highest, snappedStart(pointerBeat - grabOffset));
        break;
    }
    case resizingStart:
    {
        const auto end = holdEnd(initial);
        const auto lowest = juce::jmin(juce::jmax(0.0, end - maximumHoldBeats, gapStart), initial.startBeat);
        const auto highest = end - minimumHoldBeats;
        // The end stays fixed and the start moves. The pointer is limited before snapping and the
        // result again after it, because the nearest grid line can lie outside the permitted
        // range.
        const auto start = juce::jlimit(lowest, highest, snappedStart(juce::jlimit(lowest, highest, p)));
        hold.startBeat = start;
        hold.durationBeats = end - start;
        break;
    }
    case resizingEnd:
        // The start stays and the length follows the pointer. With start 2, gap end 6 and the
        // pointer at 7, the wanted length 5 is cut to 4. The inner jmax keeps the upper limit from
        // falling below the minimum length.
        hold.durationBeats = juce::jlimit(
            minimumHoldBeats, juce::jmax(minimumHoldBeats, juce::jmin(maximumHoldBeats, gapEnd - hold.startBeat)),
            p - hold.startBeat);
        break;
    default: break;
    }
}

//==============================================================================
// Input

void SustainLane::mouseDown(const juce::MouseEvent& event)
{
    DunvaneTheme::setKeyboardFocusVisible(*this, false);
    // A second button pressed during a drag is ignored too; otherwise it would overwrite before in
    // the middle of the gesture.
    if (dragState != noDrag || isCurrentlyBlockedByAnotherModalComponent() || (canEdit && !canEdit()))
        return;
    const auto position = event.position;
    const auto inTrack = position.x >= gridLeft && position.x < gridLeft + gridWidth && position.y >= trackTop
                         && position.y < trackHeight() + trackTop;
    const auto right = event.mods.isPopupMenu();
    if (!inTrack || (!right && !event.mods.isLeftButtonDown()))
        return;

    grabKeyboardFocus();
    pressPosition = position;
    const auto index = holdAt(position);
    // A press on the free track clears the selection. It has to be set before the calls below,
    // since the menu remembers it and beginNewHold replaces it by the new id.
    selectedId = index >= 0 ? shown.pedal[(size_t)index].id : juce::String();

    if (right)
        showMenu(event.getScreenPosition(), index >= 0);
    else if (index < 0)
        beginNewHold(beatAt(position.x));
    else
        beginHoldEdit(index, position.x);
    repaint();
}

void SustainLane::mouseDrag(const juce::MouseEvent& event)
{
    if (dragState == noDrag || !event.mods.isLeftButtonDown())
        return;
    // If the permission goes away during a drag, the view returns to its state at the press. The
    // drag mode is kept, so mouseUp still closes the gesture through commit.
    if (canEdit && !canEdit())
    {
        shown = before;
        repaint();
        return;
    }
    // Below 3 pixels a press counts as a click, and the hold keeps the length beginNewHold gave
    // it. Without this a slight tremble of the hand would already change it.
    if (dragState == drawing && event.position.getDistanceFrom(pressPosition) < 3.0f)
        return;
    dragTo(event.position.x);
    repaint();
}

void SustainLane::mouseUp(const juce::MouseEvent&)
{
    if (dragState != noDrag)
        commit();
}

void SustainLane::mouseMove(const juce::MouseEvent& event)
{
    hovered = holdAt(event.position);
    if (hovered < 0)
        setMouseCursor(juce::MouseCursor::CrosshairCursor);
    else
    {
        const auto block = holdBounds(hovered);
        // The same rule as in beginHoldEdit, so that the cursor announces the mode a press would
        // start. The two must be changed together.
        const auto edge = juce::jmin(block.getWidth() / 3.0f, 6.0f);
        const auto onEdge = event.position.x < block.getX() + edge || event.position.x >= block.getRight() - edge;
        setMouseCursor(onEdge ? juce::MouseCursor(juce::MouseCursor::LeftRightResizeCursor) : handCursor);
    }
    repaint();
}

void SustainLane::mouseExit(const juce::MouseEvent&)
{
    hovered = -1;
    repaint();
}

bool SustainLane::keyPressed(const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        // Takes the gesture back without telling the owner. With the mode at noDrag, the later
        // mouseUp does not commit.
        if (dragState != noDrag)
        {
            shown = before;
            dragState = noDrag;
        }
        selectedId.clear();
        repaint();
        return true;
    }
    if (key == juce::KeyPress::deleteKey || key == juce::KeyPress::backspaceKey)
    {
        removeSelectedHold();
        // Reports the key as used even when nothing was removed, so it is not passed on to a
        // parent that may delete something else.
        return true;
    }
    // The Cmd/Ctrl + D shortcut is claimed without an action, which keeps it from going on to the
    // parent component while the lane has the focus.
    return key == juce::KeyPress('d', juce::ModifierKeys::commandModifier, 0);
}

void SustainLane::showMenu(juce::Point<int> position, bool overHold)
{
    const auto whole = hasWholeSectionHold();
    juce::PopupMenu menu;
    // Follows the rule in toggleWholeSectionHold: the item is off when the list is empty and the
    // event limit is reached.
    menu.addItem(2, "Hold for the whole Section", whole || canAddHold() || !shown.pedal.empty(), whole);
    if (overHold)
        menu.addItem(1, "Delete sustain hold");

    const auto options = juce::PopupMenu::Options().withTargetComponent(this).withTargetScreenArea(
        juce::Rectangle<int>(position.x, position.y, 1, 1));
    // The menu answers after this method has returned. The callback therefore holds a SafePointer
    // in case the lane is gone, plus the selection and revision at opening time; if either has
    // changed, the choice no longer fits what the user saw and is dropped.
    menu.showMenuAsync(
        tavrel::PopupMenuPlacement::place(options),
        [safe = juce::Component::SafePointer<SustainLane>(this), id = selectedId, seen = revision](int result)
        {
            auto* lane = safe.getComponent();
            if (lane == nullptr || result == 0 || lane->selectedId != id || lane->revision != seen
                || (lane->canEdit && !lane->canEdit()))
                return;
            if (result == 1)
                lane->removeSelectedHold();
            else if (result == 2)
                lane->toggleWholeSectionHold();
        });
}

juce::String SustainLane::baseTooltip()
{
    return "Sustain pedal (CC64), shared by all notes in this Section. Drag to draw a hold; drag a block to move; "
           "drag either edge to resize. Delete removes the selected block; right-click to hold the whole Section.";
}

juce::String SustainLane::getTooltip()
{
    auto tip = baseTooltip();
    // The list can shrink without a mouse move, for example after Delete, so the hovered index is
    // checked against the size again.
    if (hovered >= 0 && hovered < (int)shown.pedal.size())
    {
        const auto& hold = shown.pedal[(size_t)hovered];
        tip << " Start " << juce::String(hold.startBeat, 2) << " beats, length " << juce::String(hold.durationBeats, 2)
            << " beats, CC64 " << hold.value << ".";
    }
    return tip;
}

//==============================================================================
// Painting

void SustainLane::paint(juce::Graphics& g)
{
    const auto left = gridLeft;
    const auto width = gridWidth;
    const auto height = trackHeight();
    const auto span = spanBeats();
    const auto track = juce::Rectangle<float>(left, trackTop, width, height);

    g.fillAll(theme::mantle);
    g.setColour(theme::crust);
    g.fillRoundedRectangle(track, 4.0f);
    {
        juce::Graphics::ScopedSaveState clipped(g);
        juce::Path rounded;
        rounded.addRoundedRectangle(track, 4.0f);
        g.reduceClipRegion(rounded);

        g.setColour(theme::surface1.withAlpha(0.45f));
        g.fillRect(left, trackTop, width, 1.0f);

        const auto step = gridStep();
        // Limits the loop to about 256 rounds however long the view is: a span of 1000 beats gives
        // ceil(3.9) = 4 beats per round. Without a grid the walk goes beat by beat.
        const auto lineStep = juce::jmax(std::ceil(span / 256.0), step > 0.0 ? step : 1.0);
        g.setColour(theme::overlay0.withAlpha(0.3f));
        for (auto t = lineStep; t < span - tolerance; t += lineStep)
        {
            const auto bars = t / 4.0;
            // The walk follows the grid, but a line is drawn just where a bar of four beats
            // begins. With a step of 0.25 that is one round in sixteen.
            if (std::abs(bars - std::round(bars)) <= tolerance)
                g.fillRect(left + (float)(t / span) * width, trackTop, 1.0f, height);
        }

        if (shown.pedal.empty())
        {
            g.setColour(theme::subtext0);
            g.setFont(juce::Font(11.0f));
            g.drawText("Drag to hold the pedal",
                       juce::Rectangle<float>(left + 10.0f, 10.0f, width - 20.0f, height - 4.0f),
                       juce::Justification::centredLeft, true);
        }

        const auto selected = indexOfSelected();
        for (int i = 0; i < (int)shown.pedal.size(); ++i)
        {
            const auto& hold = shown.pedal[(size_t)i];
            const auto block = holdBounds(i);
            const auto isSelected = i == selected;
            const auto isHovered = i == hovered;
            const auto base = hold.value != 0 ? theme::mauve : theme::subtext0;
            // paintPlayhead repeats these three alphas to work out the colour under the line, so
            // change them in both places.
            g.setColour(base.withAlpha(isSelected ? 0.5f : isHovered ? 0.36f : 0.24f));
            g.fillRoundedRectangle(block, 4.0f);

            // Moved in by half a pixel, so that a 1 pixel stroke lies on whole pixels inside the
            // block.
            const auto outline =
                juce::Rectangle<float>(block.getX() + 0.5f, 11.5f, block.getWidth() - 1.0f, height - 7.0f);
            if (isSelected)
            {
                g.setColour(familyAccent(theme::Role::lavender));
                g.drawRoundedRectangle(outline, 4.0f, 2.0f);
            }
            else if (isHovered)
            {
                g.setColour(base);
                g.drawRoundedRectangle(outline, 4.0f, 1.0f);
            }

            if (block.getWidth() > 40.0f)
            {
                g.setColour(theme::text);
                g.setFont(juce::Font(10.5f));
                g.drawText(hold.value != 0 ? "Hold" : "Release",
                           juce::Rectangle<float>(block.getX() + 7.0f, 12.0f, block.getWidth() - 14.0f, height - 8.0f),
                           juce::Justification::centredLeft, true);
            }
            if (block.getWidth() > 10.0f && (isSelected || isHovered))
            {
                g.setColour(theme::text.withAlpha(0.9f));
                g.fillRect(block.getX() + 3.0f, 16.0f, 1.0f, juce::jmax(0.0f, height - 16.0f));
                g.fillRect(block.getRight() - 4.0f, 16.0f, 1.0f, juce::jmax(0.0f, height - 16.0f));
            }
            // holdBounds cuts the block at the end of the Section, so this mark is the one sign
            // that the hold goes on beyond it.
            if (holdEnd(hold) > shown.lengthBeats + tolerance)
            {
                g.setColour(theme::text);
                g.setFont(juce::Font(10.5f));
                g.drawText(">",
                           juce::Rectangle<float>(block.getRight() - 12.0f, block.getY(), 12.0f, block.getHeight()),
                           juce::Justification::centred, false);
            }
        }

        const auto perBeat = width / (float)span;
        // Stored whether or not a playhead is drawn; a negative playheadBeat skips just the
        // drawing.
        playheadGeometry = {left, perBeat, span, span > 0.0 && std::isfinite(perBeat)};
        if (playheadBeat >= 0.0)
            paintPlayhead(g, left, width, span, height);
    }

    // Drawn after the clip has been restored, because the ring lies half a pixel outside the
    // track.
    if (DunvaneTheme::hasVisibleKeyboardFocus(*this))
    {
        g.setColour(theme::focusColour());
        g.drawRoundedRectangle(left - 0.5f, 7.5f, width + 1.0f, height + 1.0f, 4.5f, 1.0f);
    }
}

// Draws the line over the full track first and then again over the blocks it crosses, in a colour
// that stands out from each of them.
void SustainLane::paintPlayhead(juce::Graphics& g, float left, float width, double length, float height)
{
    const auto colour = playheadColour ? playheadColour() : theme::focusColour();
    // The beat wraps around at the length, so beat 18 in 16 beats is drawn at beat 2. Rounding x
    // to a whole pixel keeps the 2 pixel line sharp.
    const auto x = (float)juce::roundToInt((float)(std::fmod(playheadBeat, length) / length) * width + left);
    g.setColour(colour);
    g.fillRect(x - 1.0f, trackTop, 2.0f, height);

    const auto selected = indexOfSelected();
    for (int i = 0; i < (int)shown.pedal.size(); ++i)
    {
        const auto block = holdBounds(i);
        if (x + 1.0f <= block.getX() - 1.0f || x - 1.0f >= block.getRight() + 1.0f)
            continue;
        const auto base = shown.pedal[(size_t)i].value != 0 ? theme::mauve : theme::subtext0;
        const auto fill = base.withAlpha(i == selected ? 0.5f : i == hovered ? 0.36f : 0.24f);
        // The contrast is measured against the colour that is really seen, which is the
        // translucent fill laid over the track colour.
        g.setColour(playheadOver(colour, theme::crust.overlaidWith(fill)));
        g.fillRect(x - 1.0f, block.getY(), 2.0f, block.getHeight());
    }
}

void SustainLane::paintRail(juce::Graphics& g)
{
    const auto width = (float)labelRail.getWidth();
    g.fillAll(theme::mantle);
    g.setColour(theme::subtext1);
    g.setFont(juce::Font(10.0f, juce::Font::bold));
    g.drawText("Sustain", juce::Rectangle<float>(4.0f, 8.0f, width - 8.0f, 16.0f), juce::Justification::centred, false);
    g.setColour(theme::subtext0);
    g.setFont(juce::Font(9.0f));
    g.drawText("CC64", juce::Rectangle<float>(4.0f, 24.0f, width - 8.0f, 14.0f), juce::Justification::centred, false);
}
