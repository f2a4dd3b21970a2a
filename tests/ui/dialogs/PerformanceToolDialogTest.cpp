// The performance dialog's state and controls: ranges, the apply button,
// failed previews, keys, coalesced refreshes, the play position and the
// host transport.

#include "PerformanceToolFixture.h"

#include <gtest/gtest.h>

#include <array>

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
// The note that the cases with a notes source pass to makeDialog as their selection.
const juce::String firstNote = "section:0:0:note-user-1";

TEST_F(PerformanceDialogTest, OctaveRangesStartPerModeAndStoredOnesAreClamped)
{
    auto dialog = makeDialog();
    EXPECT_EQ(dialog->octaveRanges(), (std::array<int, 6>{4, 4, 2, 1, 2, 2}));

    // Three lowest octaves come first, then three octave counts, one of each per mode. The lows 9
    // and -1 are pulled to 7 and 0, the counts 0 and 5 to 1 and 3, and values already in range
    // stay.
    const int stored[6] = {9, -1, 3, 0, 5, 2};
    dialog->setStoredOctaveRanges(stored);
    EXPECT_EQ(dialog->octaveRanges(), (std::array<int, 6>{7, 0, 3, 1, 3, 2}));
    // The Arpeggio's range shows the preset's octaves, kept inside the eight cells.
    EXPECT_EQ(dialog->octaveRange.count, dialog->settings.arpeggio.octaves);
    // The range must end inside the eight cells, so a preset of two octaves moves the stored low
    // of 7 down to 6, while one octave may stay at 7.
    EXPECT_EQ(dialog->octaveRange.low, std::min(7, 8 - dialog->settings.arpeggio.octaves));
}

TEST_F(PerformanceDialogTest, TheApplyButtonNamesWhatTheRunReplaces)
{
    // No bars means the whole Section.
    struct Case
    {
        const char* name;
        std::optional<BarSet> bars;
        bool notesSource;
        PerformanceMode mode;
        const char* text;
    };
    // The same single note is replaced by Chop but kept by Bassline, which adds to it. Without a
    // notes source the count comes from the chosen bars: none in bar 7, one in bar 0, two in the
    // whole Section.
    const Case cases[] = {
        {"Notes source, Bassline", std::nullopt, true, PerformanceMode::bassLine, "Add bass"},
        {"Notes source, Chop", std::nullopt, true, PerformanceMode::chop, "Replace 1 note"},
        {"no notes in the bars", BarSet({7}), false, PerformanceMode::bassLine, "Write notes"},
        {"one note in the bars", BarSet({0}), false, PerformanceMode::arpeggio, "Replace 1 note"},
        {"the whole Section", std::nullopt, false, PerformanceMode::chop, "Replace 2 notes"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto dialog = makeDialog(c.bars, c.notesSource ? std::vector<juce::String>{firstNote}
                                                       : std::vector<juce::String>{});
        // The callback is called directly, in place of a click on the source control.
        if (c.notesSource)
            dialog->onChordSource(ChordSource::notes);
        dialog->setMode(c.mode);
        dialog->refreshPreview();
        EXPECT_EQ(dialog->applyButton.getButtonText(), c.text);
    }
}

TEST_F(PerformanceDialogTest, AFailedPreviewDisablesApplyAndShowsItsMessage)
{
    auto dialog = makeDialog();
    installPreview(*dialog);
    int closes = 0;
    dialog->close = [&](bool) { ++closes; };
    dialog->refreshPreview();
    // The preview has to succeed first, so that the failure below has a title, a span and an
    // enabled button to take away.
    ASSERT_TRUE(dialog->applyButton.isEnabled());
    ASSERT_EQ(dialog->resultTitle, "Result");
    ASSERT_TRUE(dialog->resultSpan.has_value());

    failWith = "x";
    dialog->refreshPreview();
    EXPECT_FALSE(dialog->applyButton.isEnabled());
    EXPECT_EQ(dialog->feedbackLabel.getText(), "x");
    EXPECT_EQ(dialog->feedbackLabel.getTooltip(), "x");
    EXPECT_EQ(dialog->resultTitle, "Preview unavailable");
    EXPECT_EQ(dialog->resultHint, "");
    EXPECT_FALSE(dialog->resultSpan.has_value());
    EXPECT_FALSE(dialog->octaveRange.hasUsedCells);
    // The card holds its own title and hint, so they are checked apart from the dialog's fields.
    const auto& resultCard = dialog->cards.back();
    EXPECT_EQ(resultCard.title, "Preview unavailable");
    EXPECT_EQ(resultCard.hint, "");
    // With Apply disabled, Return is not handled at all and close must not run.
    EXPECT_FALSE(dialog->keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_EQ(closes, 0);

    // The next change retries and succeeds.
    failWith = {};
    // Asking for another take runs the preview by itself; no explicit refresh is needed to
    // recover.
    dialog->anotherTake();
    EXPECT_TRUE(dialog->applyButton.isEnabled());
    EXPECT_EQ(dialog->feedbackLabel.getText(), "");
    EXPECT_TRUE(dialog->keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_EQ(closes, 1);
}

TEST_F(PerformanceDialogTest, EscapeClosesThePickerFirstThenCancels)
{
    auto dialog = makeDialog();
    std::vector<bool> closes;
    // Records the argument, since false means cancel and true means apply.
    dialog->close = [&](bool apply) { closes.push_back(apply); };
    dialog->setPickerOpen(true);
    const juce::KeyPress escape(juce::KeyPress::escapeKey);

    // The first Escape is used up by the picker; only the second reaches the cancel.
    EXPECT_TRUE(dialog->keyPressed(escape));
    EXPECT_FALSE(dialog->pickerOpen);
    EXPECT_TRUE(closes.empty());
    EXPECT_TRUE(dialog->keyPressed(escape));
    EXPECT_EQ(closes, std::vector<bool>{false});
    // A key the dialog has no use for is left to others.
    EXPECT_FALSE(dialog->keyPressed(juce::KeyPress('a')));
}

// A Length drag: each value asks for a coalesced refresh while the preview
// takes 20 ms, so values that come faster than the previews run share one,
// and the last value is always the one previewed last.
TEST_F(PerformanceDialogTest, DraggedLengthCoalescesItsPreviewsAndKeepsTheLastValue)
{
    // A drag can end by itself or be cut short by Return or Apply, and in each case the last value
    // must not be lost in a pending refresh.
    for (const auto finish : {"pending refresh", "Return", "Apply"})
    {
        SCOPED_TRACE(finish);
        auto dialog = makeDialog();
        installPreview(*dialog);
        dialog->close = [](bool) {};
        // This preview runs before the counters are cleared, so only those caused by the drag are
        // counted.
        dialog->refreshPreview();
        previews = 0;
        previewSpans.clear();
        previewDelayMs = 20;

        for (int value = 1; value <= 50; ++value)
        {
            // The knob is set silently, which leaves readControls as the one thing asking for a
            // refresh.
            dialog->lengthKnob.setValue(value, juce::dontSendNotification);
            dialog->readControls(true);
            // About 2 ms of message loop per value against 20 ms per preview: far fewer previews
            // than the 50 values can run.
            juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
        }
        // Taken before the finish, so the spacing check covers only the drag's own previews and
        // not one that Return or Apply runs at once.
        const auto previewsOfTheValues = previewSpans.size();
        if (juce::String(finish) == "Return")
            EXPECT_TRUE(dialog->keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
        else if (juce::String(finish) == "Apply")
            dialog->onApply();
        else
            EXPECT_TRUE(pumpUntil([&] { return !dialog->refreshTimer.isTimerRunning(); }));

        EXPECT_FALSE(dialog->refreshTimer.isTimerRunning());
        EXPECT_GT(previews, 0);
        EXPECT_TRUE(previewsAreSpaced(previewsOfTheValues));
        // The knob counts in percent, so the last value, 50, is stored as 0.5.
        EXPECT_DOUBLE_EQ(lastSettings.arpeggio.length, 0.5);
        EXPECT_TRUE(dialog->presetEdited[0]);
        previewDelayMs = 0;
    }
}

TEST_F(PerformanceDialogTest, ThePlayPositionLightsTheStepInsideTheChosenBars)
{
    auto dialog = makeDialog(BarSet({1, 3}));
    // Eight steps of half a beat fill one bar and then repeat.
    dialog->rhythmGrid.pattern = parseRhythm(3, "xxxxxxxx");
    dialog->onGridEdited();

    // A step of -1 means that none is lit, as for a bar outside the choice or a negative position.
    // Positions are fractions of a 32-beat Section. With half-beat steps, 0.8 falls in step 1, and
    // 4.8 in the tenth step, which is step 1 of the second round.
    struct Case
    {
        double position;
        int step;
    };
    // 0.15 is beat 4.8, 0.8 into bar 1; 0.40 is beat 12.8, which the joined
    // bars put at 4.8; 0.30 is beat 9.6, in bar 2, which is not chosen.
    const Case cases[] = {{0.15, 1}, {0.40, 1}, {0.30, -1}, {-1.0, -1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.position);
        dialog->setPreviewPosition(c.position);
        EXPECT_EQ(dialog->rhythmGrid.currentStep, c.step);
    }

    // The last case left no position, so a valid one is set before repaints are counted.
    dialog->setPreviewPosition(0.15);
    dialog->setVisible(true); // hidden components drop their repaints
    auto& repaints = RepaintCounter::installOn(*dialog);
    auto& gridRepaints = RepaintCounter::installOn(dialog->rhythmGrid);
    // Making the dialog visible and installing the counters may repaint, so counting starts here.
    repaints.reset();
    gridRepaints.reset();
    // A move of 0.0016 beat is too small to show and must cost no repaint.
    dialog->setPreviewPosition(0.15 + 5e-5);
    EXPECT_EQ(repaints.count(), 0);
    EXPECT_EQ(gridRepaints.count(), 0);

    // A move within the same step repaints two thin columns and not the grid.
    dialog->setPreviewPosition(0.155);
    // 0.155 is beat 4.96, or 0.96 into the bar, still short of the next step at 1.0.
    EXPECT_GT(repaints.count(), 0);
    EXPECT_FALSE(repaints.wasAllRepainted());
    EXPECT_LE(repaints.area().getBounds().getWidth(), dialog->resultStrip.getWidth());
    EXPECT_EQ(gridRepaints.count(), 0);
}

TEST_F(PerformanceDialogTest, TheHostTransportHidesPlayAndStopsAPlayingPreview)
{
    auto dialog = makeDialog();
    std::vector<bool> plays;
    // Stands in for the owner of playback: it notes the request and reports the new state back,
    // which is what changes the button's text.
    dialog->play = [&](bool start)
    {
        plays.push_back(start);
        dialog->setPreviewPlaying(start);
    };
    dialog->playButton.triggerClick();
    // triggerClick only posts the click, so the message loop has to run before the callback is
    // seen.
    pumpUntilPostedMessagesRan();
    ASSERT_EQ(plays, std::vector<bool>{true});
    EXPECT_EQ(dialog->playButton.getButtonText(), "Stop");

    dialog->setSuspended(true);
    // Suspending asks for the stop through the same callback, so the owner hears of it once.
    EXPECT_EQ(plays, (std::vector<bool>{true, false}));
    EXPECT_FALSE(dialog->playButton.isVisible());
    EXPECT_FALSE(dialog->isPlayButtonVisible());
    EXPECT_EQ(dialog->playButton.getButtonText(), "Play");

    // The host stops while the picker is open: Play waits for the picker to close.
    dialog->setPickerOpen(true);
    dialog->setSuspended(false);
    // Suspension and an open picker each hide Play, so ending one is not enough while the other
    // lasts.
    EXPECT_FALSE(dialog->playButton.isVisible());
    dialog->setPickerOpen(false);
    EXPECT_TRUE(dialog->playButton.isVisible());
}

TEST_F(PerformanceDialogTest, EachModeKeepsItsSettingsWhileTheDialogIsOpen)
{
    auto dialog = makeDialog();
    installPreview(*dialog);
    // A synchronous notification makes the dialog read the knob before the next line.
    dialog->lengthKnob.setValue(17.0, juce::sendNotificationSync);
    dialog->octaveRange.setRange(2, 1, true);
    dialog->setMode(PerformanceMode::chop);
    // Changes Chop's preset between the two visits to Arpeggio, to show that neither mode's state
    // leaks into the other.
    dialog->stepPreset(1);
    dialog->setMode(PerformanceMode::bassLine);
    EXPECT_EQ(lastSettings.mode, PerformanceMode::bassLine);

    dialog->setMode(PerformanceMode::arpeggio);
    EXPECT_DOUBLE_EQ(dialog->lengthKnob.getValue(), 17.0);
    EXPECT_DOUBLE_EQ(lastSettings.arpeggio.length, 0.17);
    // Octave 2 starts at MIDI note 36, that is (2 + 1) * 12.
    EXPECT_EQ(lastSettings.arpeggio.lowestNote, std::optional<int>(36));
    EXPECT_TRUE(dialog->presetEdited[0]);
    EXPECT_EQ(dialog->titleLabel.getText(), "Arpeggio");

    dialog->setMode(PerformanceMode::chop);
    EXPECT_EQ(dialog->presetIndex[1], 1);
    // Stepping to another preset is a choice and not an edit, so the mark stays off.
    EXPECT_FALSE(dialog->presetEdited[1]);
    EXPECT_EQ(dialog->titleLabel.getText(), "Chop");
}

TEST_F(PerformanceDialogTest, ChoiceControlsReadIntoTheirFields)
{
    auto dialog = makeDialog();
    installPreview(*dialog);
    dialog->setMode(PerformanceMode::chop);
    dialog->chopPush.setSelectedIndex(2, true);
    EXPECT_DOUBLE_EQ(lastSettings.chop.push, 1.0);
    dialog->strumSpreadKnob.setValue(0.25, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ(lastSettings.chop.strum, 0.25);
    EXPECT_EQ(dialog->strumSpreadKnob.formatValue(0.0), "Off");
    EXPECT_EQ(dialog->strumSpreadKnob.formatValue(0.25), "0.25 beat");

    dialog->setMode(PerformanceMode::bassLine);
    dialog->approach.setSelectedIndex(3, true);
    EXPECT_EQ(lastSettings.bassLine.approach, 3);
    EXPECT_DOUBLE_EQ(lastSettings.bassLine.push, 0.0);
    // Push shares the approach control but is kept in a field of its own: index 5 clears the
    // approach and sets push to 0.5, while index 3 above stored 3 and left push at 0.
    dialog->approach.setSelectedIndex(5, true);
    EXPECT_EQ(lastSettings.bassLine.approach, 0) << "Push stores no approach kind";
    EXPECT_DOUBLE_EQ(lastSettings.bassLine.push, 0.5);
    // The third option holds the note and stops following the chords; one index sets both fields.
    dialog->followsSwitch.setSelectedIndex(2, true);
    EXPECT_TRUE(lastSettings.bassLine.hold);
    EXPECT_TRUE(lastSettings.bassLine.followsChords == false);

    // A stored push shows as Push whatever approach is stored beside it.
    dialog->settings.bassLine.approach = 2;
    // The field was written behind the controls' back, so they must be synced by hand. Push is
    // still 0.5 from above and wins over approach 2.
    dialog->syncControls();
    EXPECT_EQ(dialog->approach.selectedIndex, 5);
    dialog->settings.chop.push = 0.25;
    // Entering a mode syncs its controls too, so the stored push of 0.25 shows without a call to
    // syncControls.
    dialog->setMode(PerformanceMode::chop);
    EXPECT_EQ(dialog->chopPush.selectedIndex, 1);
}
} // namespace
