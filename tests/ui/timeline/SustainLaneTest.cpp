/*
 * Drives the sustain lane with synthetic pointer and key events and checks the holds it shows, the
 * changes it reports and the pixels it paints. The first fixture works on a bare lane: show()
 * loads a view, press(), dragTo() and release() play one gesture, and the lane's callbacks fill
 * the lists that the tests compare. Each gesture has to run in that order, because the press
 * records the position that the later events refer to. The second fixture uses the lane inside the
 * editor, where a finished gesture must reach the project and come back out with a single undo.
 */
#include "ui/timeline/SustainLane.h"

#include "kit/ui/Theme.h"
#include "kit/ui/WelcomeDialog.h"
#include "support/UiTestSupport.h"
#include "ui/editor/DunvaneAudioProcessorEditor.h"
#include "ui/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
namespace theme = tavrel::theme;

// The colour is looked up in the current theme state, so call this after applySelection; a value
// kept from before a palette change would be stale.
juce::Colour laneAccent(theme::Role role)
{
    return theme::state().colours[(size_t)theme::familyAccentRole(theme::index(role))];
}

// A 16-beat Section view in a 40 px lane whose track starts at x 52 and
// shows 40 px per beat; every change and message is recorded.
class SustainLaneTest : public GuiTest
{
protected:
    SustainLane lane;
    std::vector<Performance> changes;
    juce::StringArray messages;
    bool editable = true;

    void SetUp() override
    {
        // The flag is read at each call, so a test can forbid edits halfway through by clearing
        // editable.
        lane.canEdit = [this] { return editable; };
        lane.onPedalChanged = [this](const Performance& view) { changes.push_back(view); };
        lane.onMessage = [this](const juce::String& text) { messages.add(text); };
        lane.gridLeft = 52.0f;
        lane.gridWidth = 640.0f;
        // The 52 px left of the track hold the label rail, and 640 px for 16 beats gives the 40 px
        // per beat that xOf() relies on.
        lane.setSize(52 + 640, 40);
        show({}, Quantization::sixteenth);
    }

    void TearDown() override
    {
        // The theme selection is shared state that outlives the lane, so it is put back for
        // whichever test runs next.
        theme::applySelection({0, 0}, false);
    }

    // Loading a view goes straight to setPerformance, so tests that load a second one clear the
    // recorded changes themselves before counting.
    void show(std::vector<PedalEvent> holds, Quantization grid = Quantization::sixteenth)
    {
        Performance view;
        view.lengthBeats = 16.0;
        view.quantization = grid;
        view.pedal = std::move(holds);
        lane.setPerformance(view);
    }

    // Mirrors the gridLeft, gridWidth and length set up above and must change with them. Beat 2.5
    // gives 52 + 100 = 152.
    static float xOf(double beat)
    {
        return 52.0f + (float)beat * 40.0f;
    }

    void press(double beat, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        pressAt(xOf(beat), mods);
    }

    void pressAt(float x, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        // Kept because the drag and release events must also carry the position where the button
        // went down.
        pressX = x;
        lane.mouseDown(pointerEvent(lane, {x, 20.0f}, {x, 20.0f}, mods));
    }

    void dragTo(double beat)
    {
        const auto x = xOf(beat);
        lane.mouseDrag(
            pointerEvent(lane, {x, 20.0f}, {pressX, 20.0f}, juce::ModifierKeys::leftButtonModifier, 1, true));
    }

    // The release is reported at the press position even after a drag. The expected spans
    // therefore hold only if the lane keeps what the last mouseDrag produced and does not
    // recompute it from the mouse-up position.
    void release()
    {
        lane.mouseUp(pointerEvent(lane, {pressX, 20.0f}, {pressX, 20.0f}, {}));
    }

    // Reduces holds to start and length, so that whole lists can be compared without the generated
    // ids.
    static std::vector<std::pair<double, double>> spans(const std::vector<PedalEvent>& holds)
    {
        std::vector<std::pair<double, double>> result;
        for (const auto& hold : holds)
            result.emplace_back(hold.startBeat, hold.durationBeats);
        return result;
    }

    float pressX = 0.0f;
};

TEST_F(SustainLaneTest, AClickOnEmptyTrackAddsAHoldOfTheGridStepWhereOneFits)
{
    struct Case
    {
        const char* what;
        Quantization grid;
        std::vector<PedalEvent> holds;
        double beat;
        std::optional<std::pair<double, double>> added;
    };
    // A click takes the nearest grid line: 6.4 on the 1/4 grid starts at 6.0 and lasts one beat,
    // while the free grid keeps 3.3 and uses half a beat. With 1/16, 2.4 is nearest to 2.5, where
    // b begins, so the new hold becomes the last 0.125 beats before it. The gap from 4.0 to 4.1 is
    // shorter than 0.125 and takes nothing. 15.99 is nearest to the end at 16, so the hold starts
    // one step earlier, at 15.75.
    const std::vector<Case> cases{
        {"1/16 grid", Quantization::sixteenth, {}, 2.1, std::pair(2.0, 0.25)},
        {"free grid", Quantization::free, {}, 3.3, std::pair(3.3, 0.5)},
        {"1/4 grid", Quantization::quarter, {}, 6.4, std::pair(6.0, 1.0)},
        {"short gap before a hold", Quantization::sixteenth, {{"b", 2.5, 1.0, 127}}, 2.4, std::pair(2.375, 0.125)},
        {"gap narrower than 0.125",
         Quantization::free,
         {{"a", 0.0, 4.0, 127}, {"b", 4.1, 1.0, 127}},
         4.05,
         std::nullopt},
        {"at the Section's end", Quantization::sixteenth, {}, 15.99, std::pair(15.75, 0.25)},
    };
    for (const auto& c : cases)
    {
        changes.clear();
        show(c.holds, c.grid);
        press(c.beat);
        release();
        if (!c.added)
        {
            // A click that finds no room must neither report a change nor leave a half-made hold
            // on show.
            EXPECT_TRUE(changes.empty()) << c.what;
            EXPECT_EQ(lane.shown.pedal.size(), c.holds.size()) << c.what;
            continue;
        }
        ASSERT_EQ(changes.size(), 1u) << c.what;
        // New holds are appended and not sorted by start: in the short gap case the new one at
        // 2.375 comes after b at 2.5.
        const auto& added = changes[0].pedal.back();
        EXPECT_NEAR(added.startBeat, c.added->first, 1e-9) << c.what;
        EXPECT_NEAR(added.durationBeats, c.added->second, 1e-9) << c.what;
        EXPECT_EQ(added.value, 127) << c.what;
        EXPECT_EQ(lane.selectedId, added.id) << c.what;
    }
}

TEST_F(SustainLaneTest, DrawingGoesEitherWayAndStopsAtItsNeighbours)
{
    // Drawing backwards makes the press point the end of the hold: from 8 back to 5 gives start 5
    // and length 3.
    press(8.0);
    dragTo(5.0);
    release();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(spans(changes[0].pedal), (std::vector<std::pair<double, double>>{{5.0, 3.0}}));

    show({{"left", 2.0, 2.0, 127}, {"right", 10.0, 1.0, 127}});
    changes.clear();
    // The hold on the left ends at beat 4, so the drag towards 1 stops there and the new hold
    // covers 4 to 8. It is at index 2, behind the two loaded ones.
    press(8.0);
    dragTo(1.0);
    release();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(spans({changes[0].pedal[2]}), (std::vector<std::pair<double, double>>{{4.0, 4.0}}));

    show({{"left", 2.0, 2.0, 127}, {"right", 10.0, 1.0, 127}});
    changes.clear();
    // The hold on the right starts at beat 10, so the drag towards 14 yields 6 to 10, a length of
    // 4.
    press(6.0);
    dragTo(14.0);
    release();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(spans({changes[0].pedal[2]}), (std::vector<std::pair<double, double>>{{6.0, 4.0}}));
}

TEST_F(SustainLaneTest, ResizingTheEndStopsAtTheNextHoldAndKeepsTheShortestLength)
{
    struct Case
    {
        double to, duration;
    };
    // Hold a starts at 2 and b at 5, so dragging to 7 stops after 3 beats, and 4.5 gives the plain
    // 2.5. Dragging to 2.01, or to 0 before the start, leaves the shortest length of 0.125 and
    // never a negative one.
    for (const auto& c : std::vector<Case>{{7.0, 3.0}, {4.5, 2.5}, {2.01, 0.125}, {0.0, 0.125}})
    {
        show({{"a", 2.0, 1.0, 127}, {"b", 5.0, 1.0, 127}});
        changes.clear();
        pressAt(xOf(3.0) - 2.0f); // inside the right edge zone
        ASSERT_EQ(lane.dragState, SustainLane::resizingEnd);
        dragTo(c.to);
        release();
        ASSERT_EQ(changes.size(), 1u) << c.to;
        EXPECT_NEAR(changes[0].pedal[0].durationBeats, c.duration, 1e-9) << c.to;
        EXPECT_EQ(changes[0].pedal[0].startBeat, 2.0);
    }

    // The left edge keeps the end where it was.
    show({{"a", 2.0, 1.0, 127}, {"b", 5.0, 1.0, 127}});
    changes.clear();
    // Two pixels inside b's left edge. Its end stays at 6 while the start is dragged towards 1 and
    // stops at a's end at 3, which leaves a length of 3.
    pressAt(xOf(5.0) + 2.0f);
    ASSERT_EQ(lane.dragState, SustainLane::resizingStart);
    dragTo(1.0);
    release();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(spans({changes[0].pedal[1]}), (std::vector<std::pair<double, double>>{{3.0, 3.0}}));
}

TEST_F(SustainLaneTest, MovingKeepsTheLengthAndEscapePutsTheHoldBack)
{
    show({{"a", 2.0, 1.0, 127}, {"b", 8.0, 2.0, 127}});
    // The press is half a beat into b and 20 px from its start, clear of the edge zones. That half
    // beat is kept while moving, so a pointer at 4.5 puts the start at 4.0.
    press(8.5);
    ASSERT_EQ(lane.dragState, SustainLane::moving);
    dragTo(4.5);
    EXPECT_EQ(spans({lane.shown.pedal[1]}), (std::vector<std::pair<double, double>>{{4.0, 2.0}}));
    // The pointer at 1.0 asks for a start of 0.5, but a occupies 2 to 3, so b cannot pass it.
    dragTo(1.0);
    EXPECT_EQ(lane.shown.pedal[1].startBeat, 3.0) << "stops at the end of the hold before it";

    // Escape arrives while the button is still down. It has to end the gesture as well as restore
    // the view, or the release that follows would report a change.
    EXPECT_TRUE(lane.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_EQ(lane.shown.pedal[1].startBeat, 8.0);
    EXPECT_TRUE(lane.selectedId.isEmpty());
    release();
    EXPECT_TRUE(changes.empty());
}

TEST_F(SustainLaneTest, DeleteRemovesTheSelectedHoldAndAPressIsRefusedWhileEditsAreNot)
{
    show({{"a", 2.0, 1.0, 127}, {"b", 8.0, 2.0, 127}});
    press(2.5);
    release();
    EXPECT_TRUE(changes.empty()) << "a click without moving changes nothing";
    EXPECT_EQ(lane.selectedId, "a");
    EXPECT_TRUE(lane.keyPressed(juce::KeyPress(juce::KeyPress::deleteKey)));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(spans(changes[0].pedal), (std::vector<std::pair<double, double>>{{8.0, 2.0}}));
    // Returning true consumes the key, while false lets JUCE offer it to the parent components.
    // Command-D is consumed here and Command-C is passed on.
    EXPECT_TRUE(lane.keyPressed(juce::KeyPress('d', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_FALSE(lane.keyPressed(juce::KeyPress('c', juce::ModifierKeys::commandModifier, 0)));

    editable = false;
    changes.clear();
    press(12.0);
    release();
    EXPECT_EQ(lane.shown.pedal.size(), 1u);
    EXPECT_EQ(lane.dragState, 0);
    // The refused press selected nothing, so the selection is set by hand. This proves that the
    // removal asks canEdit itself and does not depend on an empty selection.
    lane.selectedId = "b";
    lane.removeSelectedHold();
    EXPECT_TRUE(changes.empty());
}

TEST_F(SustainLaneTest, TheWholeSectionHoldReplacesEveryHoldAndGoesAgain)
{
    // The holds differ in position and value, and c is a release with value 0; the toggle must
    // replace all three with a single hold from 0 to 16.
    show({{"a", 0.0, 1.0, 127}, {"b", 4.0, 1.0, 127}, {"c", 8.0, 1.0, 0}});
    EXPECT_FALSE(lane.hasWholeSectionHold());
    lane.toggleWholeSectionHold();
    ASSERT_EQ(changes.size(), 1u);
    ASSERT_EQ(changes[0].pedal.size(), 1u);
    EXPECT_EQ(changes[0].pedal[0].startBeat, 0.0);
    EXPECT_EQ(changes[0].pedal[0].durationBeats, 16.0);
    EXPECT_EQ(changes[0].pedal[0].value, 127);
    EXPECT_TRUE(lane.hasWholeSectionHold());
    // The second toggle removes the whole-Section hold and does not bring back the three holds it
    // replaced.
    lane.toggleWholeSectionHold();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_TRUE(changes[1].pedal.empty());

    // A full view takes no new hold.
    Performance full = lane.shown;
    // The pedal list is empty at this point, so the 2048 notes alone fill the view: notes and
    // holds count against one limit. The toggle and the click are each refused with their own
    // message, and the change count stays at 2.
    full.notes.assign(2048, NoteEvent{});
    lane.setPerformance(full);
    lane.toggleWholeSectionHold();
    press(3.0);
    release();
    EXPECT_EQ(changes.size(), 2u);
    EXPECT_EQ(messages, juce::StringArray({"This Section view has reached its event limit",
                                           "This Section view has reached its event limit"}));
}

TEST_F(SustainLaneTest, TheTooltipAddsTheHoveredHold)
{
    show({{"a", 2.0, 1.5, 127}});
    // Beat 2.75 lies inside the hold from 2.0 to 3.5. No button is down, so hovering alone must
    // extend the tooltip.
    lane.mouseMove(pointerEvent(lane, {xOf(2.75), 20.0f}, {xOf(2.75), 20.0f}, {}));
    EXPECT_EQ(lane.getTooltip(), SustainLane::baseTooltip() + " Start 2.00 beats, length 1.50 beats, CC64 127.");
    EXPECT_TRUE(lane.getTooltip().startsWith("Sustain pedal (CC64), shared by all notes in this Section. Drag to "
                                             "draw a hold; drag a block to move; drag either edge to resize. Delete "
                                             "removes the selected block; right-click to hold the whole Section."));
    // Leaving the lane must drop the hold's details, or the tooltip would go on describing a block
    // that is no longer under the pointer.
    lane.mouseExit(pointerEvent(lane, {0.0f, 0.0f}, {0.0f, 0.0f}, {}));
    EXPECT_EQ(lane.getTooltip(), SustainLane::baseTooltip());
    EXPECT_EQ(lane.labelRail.getTooltip(), SustainLane::baseTooltip());
}

TEST_F(SustainLaneTest, NewHoldIdsAreThirtyTwoLowerCaseHexDigitsFoundNowhereInTheView)
{
    Performance view = lane.shown;
    NoteEvent note;
    note.id = "n1";
    view.notes.push_back(note);
    view.pedal.push_back({"p1", 0.0, 1.0, 127});
    lane.setPerformance(view);
    for (int i = 0; i < 50; ++i)
    {
        const auto id = lane.freshHoldId();
        EXPECT_EQ(id.length(), 32);
        EXPECT_TRUE(id.containsOnly("0123456789abcdef")) << id;
        // In a UUID written without dashes, the thirteenth digit carries the version.
        EXPECT_EQ(id.substring(12, 13), "4") << "a version 4 identifier";
    }
}

TEST_F(SustainLaneTest, HitTestingPrefersTheSelectedHoldAndStaysInsideTheTrack)
{
    // The two holds overlap from 3 to 4, so beat 3.5 hits both. List order decides first, giving b
    // at index 1; selecting a then turns the answer to 0.
    show({{"a", 2.0, 4.0, 127}, {"b", 3.0, 1.0, 127}});
    EXPECT_EQ(lane.holdAt({xOf(3.5), 20.0f}), 1) << "the last in list order";
    lane.selectedId = "a";
    EXPECT_EQ(lane.holdAt({xOf(3.5), 20.0f}), 0) << "the selected one first";
    EXPECT_EQ(lane.holdAt({xOf(3.5), 7.0f}), -1);
    EXPECT_EQ(lane.holdAt({xOf(3.5), 10.0f}), -1) << "above the blocks";
    // The track begins at x 52, so 51 still belongs to the rail; beat 8 in the next check is
    // inside the track but past both holds.
    EXPECT_EQ(lane.holdAt({51.0f, 20.0f}), -1);
    EXPECT_EQ(lane.holdAt({xOf(8.0), 20.0f}), -1);
}

TEST_F(SustainLaneTest, ThePlayheadStandsOutOverEveryHoldItCrosses)
{
    // A playhead in the holds' own mauve would vanish over them.
    const auto playhead = theme::mauve;
    lane.playheadColour = [playhead] { return playhead; };
    show({{"hold", 2.0, 4.0, 127}});
    lane.selectedId = "hold";
    // With 16 beats, 20 becomes 4, which is in the middle of the hold from 2 to 6.
    lane.playheadBeat = 20.0; // wraps to beat 4
    const auto image = render(lane);
    const auto x = (int)xOf(4.0);

    EXPECT_TRUE(coloursNear(image.getPixelAt(x, 9), playhead, 2)) << "over the bare track";
    // The expected fill of a selected hold is computed the same way it is blended, half mauve over
    // the track colour. The playhead then needs a contrast of at least 3 against that mix, and not
    // against pure mauve.
    const auto block = theme::crust.overlaidWith(theme::mauve.withAlpha(0.5f));
    const auto overHold = image.getPixelAt(x, 20);
    EXPECT_GE(theme::contrastRatio(overHold, block), 3.0f) << overHold.toDisplayString(true);
    EXPECT_FALSE(coloursNear(overHold, playhead, 2));
    // Only the columns next to the playhead change.
    EXPECT_TRUE(coloursNear(image.getPixelAt(x + 3, 20), block, 2));
}

TEST_F(SustainLaneTest, PaintsTheTrackTheHoldsAndTheRail)
{
    // Covers a normal hold, a release with value 0, and a hold from 12 to 20 that runs past the
    // end of the 16-beat view.
    show({{"hold", 1.0, 3.0, 127}, {"release", 6.0, 2.0, 0}, {"long", 12.0, 8.0, 127}});
    lane.selectedId = "hold";
    lane.playheadBeat = 7.0;
    lane.resized();
    for (int mode = 0; mode < 2; ++mode)
    {
        // Both modes are painted with the same lane, so colours must be looked up again for each
        // one; the accent further down is read after this call for that reason.
        theme::applySelection({0, mode}, false);
        const juce::String palette = theme::variants()[(size_t)theme::state().variantIndex].id;
        SCOPED_TRACE(palette);
        const auto image = render(lane);
        saveRendering(image, "sustain", palette + "-two-holds-release-and-past-the-end");

        // Beat 5 lies between the hold that ends at 4 and the release that starts at 6, so the
        // bare track shows there.
        EXPECT_TRUE(coloursNear(image.getPixelAt((int)xOf(5.0), 20), theme::crust, 2)) << "the track";
        EXPECT_TRUE(coloursNear(image.getPixelAt((int)xOf(5.0), 4), theme::mantle, 2));
        const auto selectedFill = theme::crust.overlaidWith(theme::mauve.withAlpha(0.5f));
        EXPECT_TRUE(coloursNear(image.getPixelAt((int)xOf(2.5), 25), selectedFill, 2))
            << image.getPixelAt((int)xOf(2.5), 25).toDisplayString(true);
        // The 2 px outline lies inside the block's top rows.
        const auto lavender = laneAccent(theme::Role::lavender);
        EXPECT_TRUE(coloursNear(image.getPixelAt((int)xOf(2.5), 11), lavender, 2))
            << image.getPixelAt((int)xOf(2.5), 11).toDisplayString(true);
        // A hold with value 0 is filled with a weaker grey and no mauve. Beat 7.7 is still inside
        // it, 28 px away from the playhead at 7.
        const auto releaseFill = theme::crust.overlaidWith(theme::subtext0.withAlpha(0.24f));
        EXPECT_TRUE(coloursNear(image.getPixelAt((int)xOf(7.7), 25), releaseFill, 2));
        EXPECT_EQ(lane.playheadGeometry.pixelsPerBeat, 40.0f);
        EXPECT_TRUE(lane.playheadGeometry.valid);

        // The rail's words in their roles.
        EXPECT_GT(countPixelsNear(image, {0, 8, 52, 16}, theme::subtext1, 40), 0);
        EXPECT_GT(countPixelsNear(image, {0, 24, 52, 14}, theme::subtext0, 40), 0);
    }
    EXPECT_EQ(lane.labelRail.getName(), "Sustain labels");
    EXPECT_EQ(lane.getName(), "Sustain pedal lane");

    // Empty, the lane says what to do.
    show({});
    saveRendering(render(lane), "sustain", "empty");
}

// The lane inside the editor: each gesture is one undo step of the song.
class SustainLaneEditorTest : public EditorTest
{
};

TEST_F(SustainLaneEditorTest, AGestureIsOneUndoStepOfTheSectionsPedal)
{
    startWith(songWithSections(2));
    auto editor = openEditor();
    editor->welcomeDialog->setVisible(false);
    editor->setSize(1360, 820);
    auto& lane = editor->sustainLane;
    ASSERT_GT(lane.gridWidth, 10.0f);
    ASSERT_TRUE(lane.canEdit());
    // Fetches the project afresh on each call, so the same lambda shows the state before the
    // gesture, after it and after the undo.
    const auto pedalOfFirstPattern = [this] { return processor->getProject().sections[0].sequence[0].pedal; };
    ASSERT_TRUE(pedalOfFirstPattern().empty());

    const auto x = lane.gridLeft + lane.gridWidth * 0.25f; // beat 1 of 4
    const auto pressAt = juce::Point<float>(x, 20.0f);
    lane.mouseDown(pointerEvent(lane, pressAt, pressAt));
    // Another quarter of the width moves the pointer from beat 1 to beat 2, which makes the hold
    // one beat long whatever width the editor gave the lane.
    lane.mouseDrag(pointerEvent(lane, pressAt.translated(lane.gridWidth * 0.25f, 0.0f), pressAt,
                                juce::ModifierKeys::leftButtonModifier, 1, true));
    lane.mouseUp(pointerEvent(lane, pressAt.translated(lane.gridWidth * 0.25f, 0.0f), pressAt, {}));

    const auto pedal = pedalOfFirstPattern();
    ASSERT_EQ(pedal.size(), 1u);
    EXPECT_NEAR(pedal[0].startBeat, 1.0, 1e-9);
    EXPECT_NEAR(pedal[0].durationBeats, 1.0, 1e-9);
    ASSERT_EQ(lane.shown.pedal.size(), 1u) << "the refresh shows the committed hold";
    EXPECT_EQ(lane.selectedId, lane.shown.pedal[0].id) << "and keeps it selected";

    // A single undo must remove the hold completely; if the drag had committed its intermediate
    // positions, a shorter hold would remain.
    ASSERT_TRUE(processor->undoManager.undo());
    EXPECT_TRUE(pedalOfFirstPattern().empty());
    EXPECT_EQ(processor->getProject().sections[0].sequence[0].notes.size(), 2u) << "one step, the notes untouched";
}
} // namespace
