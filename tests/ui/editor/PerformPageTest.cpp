/*
 * Drives the editor's Feel and note controls with synthetic pointer events and checks what reaches
 * the song: how many commits, how many undo steps, and which Section they land in. A fixture opens
 * the editor on a prepared song and compares the song before and after each commit, so previews
 * can be told apart from writes. Most tests need no display; a derived fixture puts the editor in
 * a real window and sends mouse and keys through its peer. The song must be loaded before the
 * editor opens, and a press helper leaves the button down until the matching release or until the
 * editor is destroyed. Further tests render the inspector in each theme variant and read its
 * pixels.
 */
#include "ui/editor/DunvaneAudioProcessorEditor.h"
#include "ui/timeline/TimelineCanvas.h"

#include "kit/ui/WelcomeDialog.h"
#include "model/SectionCommands.h"
#include "model/SectionEdit.h"
#include "model/SectionFlattening.h"
#include "ui/dialogs/DictionaryIdeasPanel.h"
#include "ui/dialogs/RetouchPanel.h"
#include "ui/editor/EditorTestSupport.h"
#include "ui/widgets/ValueTexts.h"

#include <algorithm>
#include <cmath>

using namespace Dunvane;
using namespace Dunvane::test;
namespace theme = tavrel::theme;
using Editor = DunvaneAudioProcessorEditor;

namespace
{
// A song of two Sections; the first has three Patterns with the given Feel.
Project feelSong(double humanize, double drift)
{
    // The second Section keeps the Feel it is built with, 0 for both values, so tests can tell
    // which Section a value was written into.
    auto song = songWithSections(2);
    auto& first = song.sections[0];
    for (auto& pattern : first.sequence)
    {
        pattern.modifiers.humanize = humanize;
        pattern.modifiers.drift = drift;
    }
    first.sequence.assign(3, first.sequence[0]);
    return song;
}

// The x at which a linear slider shows the value.
float xFor(juce::Slider& slider, double value)
{
    // The result is in the slider's own pixels; a test that sends events through the window has to
    // add the slider's position.
    return (float)slider.getPositionOfValue(value);
}

// Holds the editor under test and the commit counters. Tests set the editor's and canvas's state
// directly where no gesture is needed, so many steps here stand in for a refresh or a click.
class PerformPageTest : public EditorTest
{
protected:
    // Expects the song to be in the processor already. The fixed size keeps the slider widths, and
    // with them the pixel-to-value steps, the same in each test.
    void open()
    {
        editor = openEditor();
        editor->setSize(1360, 820);
        editor->welcomeDialog->setVisible(false);
        // Counting starts from the song as it stands once the editor exists, so each counter
        // begins with the test's own edits.
        countCommits();
        // The refresh disables the note knobs while nothing is selected, and a disabled slider
        // ignores the mouse, so all four are switched on by hand.
        for (juce::Component* c : std::initializer_list<juce::Component*>{
                 &editor->humanizeSlider, &editor->driftSlider, &editor->velocitySlider, &editor->chanceSlider})
            c->setEnabled(true);
    }

    // Opens the editor on a song whose first Section has the given Feel.
    void openWithFeel(double humanize, double drift)
    {
        // The song goes in first: the editor fills its sliders from it while opening.
        startWith(feelSong(humanize, drift));
        open();
    }

    const Performance& firstPattern() const
    {
        // Follows the active Section, so after another Section is selected this reads that one.
        // The reference belongs to the snapshot it was read from: call again after a commit
        // instead of keeping it.
        return processor->getProjectSnapshot()->currentSection()->sequence[0];
    }

    // Counts the song's commits: those that change some note in
    // sectionCommits, the Feel commits in feelCommits.
    void countCommits()
    {
        // The baseline for the first comparison; without it the first commit would have nothing to
        // differ from and would go uncounted.
        lastCommitted = processor->getProjectSnapshot();
        processor->beforeCommitPlaybackRequests = [this]
        {
            // The snapshot read here already holds the committed song, which is what makes the
            // comparison work. One commit that changes both notes and Feel raises both counters.
            // Undo and Redo are filtered out for Feel alone.
            const auto now = processor->getProjectSnapshot();
            if (lastCommitted != nullptr && now != nullptr && notesDiffer(*lastCommitted, *now))
                ++sectionCommits;
            // Feel commits, counted as the Feel commit makes them: not by Undo or Redo.
            if (lastCommitted != nullptr && now != nullptr && !processor->undoManager.isPerformingUndoRedo()
                && feelDiffers(*lastCommitted, *now))
                ++feelCommits;
            // Moved on at each call, even when nothing was counted, so a commit is compared with
            // its direct predecessor. Feel going from 0.1 to 0.3 and back to 0.1 in two commits
            // therefore counts twice, not zero times.
            lastCommitted = now;
        };
    }

    // Whether some Pattern of the two songs differs by samePatterns (or the
    // Sections or Patterns do not pair up).
    template <typename Same>
    static bool patternsDiffer(const Project& a, const Project& b, Same samePatterns)
    {
        // Checked before the loop because b is indexed with a's count.
        if (a.sections.size() != b.sections.size())
            return true;
        for (size_t i = 0; i < a.sections.size(); ++i)
        {
            const auto& x = a.sections[i].sequence;
            const auto& y = b.sections[i].sequence;
            // The same guard for the Patterns: an added or removed Pattern counts as a difference
            // for both Feel and notes.
            if (x.size() != y.size())
                return true;
            for (size_t p = 0; p < x.size(); ++p)
                if (!samePatterns(x[p], y[p]))
                    return true;
        }
        return false;
    }

    // Compares the stored values exactly, without a tolerance, so even a tiny rewrite of a value
    // counts as a Feel commit.
    static bool feelDiffers(const Project& a, const Project& b)
    {
        return patternsDiffer(a, b,
                              [](const Performance& x, const Performance& y)
                              {
                                  return x.modifiers.humanize == y.modifiers.humanize
                                         && x.modifiers.drift == y.modifiers.drift;
                              });
    }

    // The four-iterator form of std::equal also returns false for lists of different length, so
    // added and removed notes count. A change to a Pattern's length or pedal alone does not.
    static bool notesDiffer(const Project& a, const Project& b)
    {
        return patternsDiffer(
            a, b,
            [](const Performance& x, const Performance& y)
            { return std::equal(x.notes.begin(), x.notes.end(), y.notes.begin(), y.notes.end(), sameNoteEvent); });
    }

    // The active Section as the refresh shows it: flattened.
    Performance shownSection() const
    {
        // The local keeps the snapshot alive while the Section is flattened from it.
        const auto song = processor->getProjectSnapshot();
        return flattenSection(*song, song->currentSectionIndex()).performance;
    }

    // Shows the active Section in the canvas, as the refresh does, and
    // selects notes of its first Pattern (by their ids in the Pattern) as a
    // click on the canvas does: the first is focused and the canvas tells
    // the editor.
    void showNotes(std::vector<juce::String> selected)
    {
        // Sets the canvas's state directly instead of clicking, in the order shown notes, focus,
        // selection, callback.
        auto& canvas = *editor->timelineCanvas;
        canvas.shown = shownSection();
        // Flattened notes carry a prefix that names their place in the Section, so "note-user-0-a"
        // becomes "section:0:0:note-user-0-a". The song's Patterns can be copies with equal note
        // ids; the prefix picks the first one.
        for (auto& id : selected)
            id = "section:0:0:" + id;
        // Stays -1 for an empty selection and for an id that is not shown, so no stale focus
        // survives from an earlier call.
        canvas.focusedNoteIndex = -1;
        for (int i = 0; i < (int)canvas.shown.notes.size(); ++i)
            if (!selected.empty() && canvas.shown.notes[(size_t)i].id == selected.front())
                canvas.focusedNoteIndex = i;
        // Moved from only after the loop above, which still reads the first id.
        canvas.selectedNoteIds = std::move(selected);
        // Comes last, so the inspector reads the new notes, focus and selection together.
        if (canvas.onSelectionChanged)
            canvas.onSelectionChanged();
    }

    // Selects one note and drags a note knob from the value it is given to
    // another; returns the press point.
    juce::Point<float> dragNoteKnob(const juce::String& noteId, juce::Slider& knob, double from, double to);

    // Tests reset this to close the editor in the middle of a gesture; the processor lives on in
    // the fixture, so the song can be checked afterwards.
    std::unique_ptr<Editor> editor;
    // Feel commits since the editor opened, Undo and Redo left out.
    int feelCommits = 0;
    // Commits that changed notes; a test may set it back to 0 after its own preparation.
    int sectionCommits = 0;
    // The song after the latest commit, shared with the processor rather than copied, since
    // snapshots are const.
    std::shared_ptr<const Project> lastCommitted;
};

// Marks the rows of a table whose text must be refused.
double nan()
{
    return std::numeric_limits<double>::quiet_NaN();
}

TEST(PerformPageTexts, ParseTypedNumberReadsWhatPeopleType)
{
    // Accepted are a comma or a point as decimal sign, a sign directly before the digits, a
    // dynamics symbol in front, a percent sign behind and spaces around. Refused are two points,
    // an exponent, two numbers, and a sign set apart from or after its digits. "1e3" must give
    // neither 1 nor 1000, and "12 34" neither 12 nor 1234.
    const struct
    {
        const char* text;
        double expected;
    } cases[] = {{" 12,5 % ", 12.5}, {"-3", -3.0},   {"+4", 4.0},     {"80", 80.0}, {"mf 80", 80.0},
                 {"ff  112", 112.0}, {"35%", 35.0},  {".5", 0.5},     {"1.2.3", nan()}, {"", nan()},
                 {"abc", nan()},     {"%", nan()},   {"-", nan()},    {"1e3", nan()}, {"12 34", nan()},
                 {"mf", nan()},      {"- 3", nan()}, {"3-", nan()}};
    for (const auto& c : cases)
    {
        const auto value = parseTypedNumber(c.text);
        // NaN compares unequal to itself, so a refused text cannot be checked with EXPECT_EQ.
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(value)) << '"' << c.text << "\" gave " << value;
        else
            EXPECT_EQ(value, c.expected) << '"' << c.text << '"';
    }
}

TEST(PerformPageTexts, DynamicsSymbolsCoverEveryVelocity)
{
    // Both edges of each band are listed, for instance 31 as the last "pp" and 32 as the first
    // "p", so a limit that shifts by one fails here. 80 is an extra value inside "mf".
    const std::pair<int, const char*> cases[] = {{1, "pp"},  {31, "pp"}, {32, "p"},   {51, "p"},  {52, "mp"},
                                                 {71, "mp"}, {72, "mf"}, {80, "mf"},  {91, "mf"}, {92, "f"},
                                                 {111, "f"}, {112, "ff"}, {127, "ff"}};
    for (const auto& [velocity, symbol] : cases)
        EXPECT_EQ(dynamicsSymbol(velocity), symbol) << velocity;
}

TEST_F(PerformPageTest, SlidersShowAndReadTheirValueTexts)
{
    open();
    auto& e = *editor;
    // Drift says "Off" at exactly 0 and "<1%" where rounding would give 0, so a faint drift is not
    // mistaken for none: 0.005 is 0.5 percent, still "<1%", while 0.006 rounds to 1%. 0.025 is 2.5
    // percent and shows 2%, halves going to the even number.
    const struct
    {
        juce::Slider& slider;
        double value;
        const char* text;
    } shown[] = {{e.humanizeSlider, 0.35, "35%"},   {e.humanizeSlider, 0.0, "0%"},    {e.humanizeSlider, 1.0, "100%"},
                 {e.driftSlider, 0.0, "Off"},       {e.driftSlider, 0.004, "<1%"},    {e.driftSlider, 0.005, "<1%"},
                 {e.driftSlider, 0.006, "1%"},      {e.driftSlider, 0.025, "2%"},     {e.velocitySlider, 80.0, "mf  80"},
                 {e.velocitySlider, 31.0, "pp  31"}, {e.velocitySlider, 112.0, "ff  112"}, {e.chanceSlider, 0.35, "35%"}};
    for (const auto& c : shown)
        EXPECT_EQ(c.slider.getTextFromValue(c.value), c.text) << c.slider.getName() << " " << c.value;

    // Typed Feel and chance values are percentages, with or without the sign, and are divided by
    // 100: "12,5 %" gives 0.125, so typing is finer than whole percents. "off" is matched whatever
    // its case and surrounding spaces.
    const struct
    {
        juce::Slider& slider;
        const char* text;
        double value;
    } typed[] = {{e.humanizeSlider, "35", 0.35},  {e.humanizeSlider, "35%", 0.35}, {e.driftSlider, "off", 0.0},
                 {e.driftSlider, " OFF ", 0.0},   {e.driftSlider, "12,5 %", 0.125}, {e.velocitySlider, "mf 80", 80.0},
                 {e.velocitySlider, "100", 100.0}, {e.chanceSlider, "35", 0.35}};
    for (const auto& c : typed)
        EXPECT_DOUBLE_EQ(c.slider.getValueFromText(c.text), c.value) << c.slider.getName() << " " << c.text;
    // NaN is how the text reader reports that there was no number; a slider given such text keeps
    // its value.
    for (auto* slider : {&e.humanizeSlider, &e.driftSlider})
        EXPECT_TRUE(std::isnan(slider->getValueFromText("loose"))) << slider->getName();
    EXPECT_TRUE(std::isnan(e.velocitySlider.getValueFromText("forte")));

    // The field for typing shows the bare number, without the "mf" that the chip puts before it.
    EXPECT_EQ(e.velocitySlider.editTextFromValue(80.0), "80");
    // Drags land on whole percents, 0.123 on 0.12, although typed values may lie between them.
    EXPECT_EQ(e.humanizeSlider.snapValue(0.123, juce::Slider::absoluteDrag), 0.12);
    EXPECT_EQ(e.driftSlider.snapValue(0.125, juce::Slider::absoluteDrag), 0.12); // halves to even
    EXPECT_EQ(e.driftSlider.snapValue(0.135, juce::Slider::absoluteDrag), 0.14);
    // 0.1234 is set as the slider's value first. Snapping that same value must return it
    // untouched, or a press without any movement would already turn it into 0.12.
    e.driftSlider.setValue(0.1234, juce::dontSendNotification);
    EXPECT_EQ(e.driftSlider.snapValue(0.1234, juce::Slider::absoluteDrag), 0.1234); // unchanged stays as it is
}

TEST_F(PerformPageTest, PageIsSetUpWithItsNamesTooltipsAndRanges)
{
    open();
    auto& e = *editor;
    // The refresh puts the active Section's name over the page's own title.
    EXPECT_EQ(e.sectionHeading.getText(), processor->getProject().currentSection()->name);
    EXPECT_EQ(e.sectionHeading.getName(), "Section heading");
    EXPECT_TRUE(e.sectionHeading.getFont().isBold());
    EXPECT_EQ(e.feelTitle.getName(), "Pattern Feel");
    EXPECT_EQ(e.noteTitle.getName(), "Selected Note");
    EXPECT_EQ(e.sustainViewport.getName(), "Sustain pedal viewport");
    EXPECT_EQ(e.holdButton.getName(), "Hold note");
    EXPECT_FALSE(e.holdButton.isVisible());
    EXPECT_EQ(e.cardDetails[1].getText(), "new every loop");
    EXPECT_EQ(e.cardDetails[3].getName(), "Chance hint");
    // Both start as true, so the check below passes only if the label really reports false for
    // each.
    bool self = true, children = true;
    e.cardDetails[0].getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self || children);
    EXPECT_EQ(e.undoButton.getTooltip(), "Undo the last performance edit (Cmd/Ctrl+Z).");
    // No interval for Drift, because JUCE would otherwise round a value such as 0.004 to the
    // nearest step when it is set. Whole percents come from the snapping during a drag.
    EXPECT_EQ(e.driftSlider.getInterval(), 0.0);
    EXPECT_EQ(e.humanizeSlider.getInterval(), 0.01);
    EXPECT_EQ(e.velocitySlider.getMinimum(), 1.0);
    EXPECT_EQ(e.velocitySlider.getMaximum(), 127.0);
    EXPECT_EQ(e.humanizeSlider.getProperties()["semanticStart"].toString(), "Tight");
    EXPECT_EQ(e.chanceSlider.getProperties()["semanticEnd"].toString(), "Always");
    EXPECT_EQ(e.driftSlider.getProperties()["visualKind"].toString(), "drift");
    EXPECT_TRUE(e.driftSlider.getWantsKeyboardFocus());
    EXPECT_FALSE(e.driftSlider.getSliderSnapsToMousePosition());
    EXPECT_TRUE(e.humanizeSlider.isDoubleClickReturnEnabled());
    EXPECT_EQ(e.humanizeSlider.getTitle(), "Humanize");
    // The drag test further down measures this 60 ms gap between previews on the real clock.
    EXPECT_EQ(e.feelPreviewUpdate.minIntervalMs, 60);
    EXPECT_EQ(e.noteKnobPreviewUpdate.minIntervalMs, 60);
    EXPECT_EQ(e.feelCommitUpdate.minIntervalMs, 16);
    // Without a selection the note knobs show no value.
    EXPECT_EQ(DunvaneTheme::sliderValueText(e.velocitySlider), juce::String::charToString(0x2014));
}

TEST_F(PerformPageTest, ARestoredSongFillsTheFeelSlidersWhenTheWindowOpens)
{
    // The song comes back as a host restores it, before any window exists.
    auto saved = makeProcessor();
    // A second processor supplies the saved state, so the values reach the tested one only through
    // the state block.
    ASSERT_TRUE(saved->replaceProject(feelSong(0.35, 0.004), false, true).wasOk());
    juce::MemoryBlock state;
    saved->getStateInformation(state);
    processor->setStateInformation(state.getData(), (int)state.getSize());
    ASSERT_TRUE(processor->getStateRestoreError().isEmpty());

    open();
    auto& e = *editor;
    EXPECT_DOUBLE_EQ(e.humanizeSlider.getValue(), 0.35);
    EXPECT_DOUBLE_EQ(e.driftSlider.getValue(), 0.004);
    EXPECT_EQ(DunvaneTheme::sliderValueText(e.humanizeSlider), "35%");
    EXPECT_EQ(DunvaneTheme::sliderValueText(e.driftSlider), "<1%");
    // Filling the sliders is no edit.
    EXPECT_EQ(feelCommits, 0);
    // A pending flag left set by the filling would make a later settle or close write a value
    // nobody changed.
    EXPECT_FALSE(e.humanizePending || e.driftPending);
    EXPECT_FALSE(processor->undoManager.canUndo());

    // Another Section shows its own Feel.
    e.sequenceStrip.onSelect(1);
    ASSERT_EQ(processor->getProject().currentSectionIndex(), 1);
    EXPECT_DOUBLE_EQ(e.humanizeSlider.getValue(), 0.0);
    EXPECT_DOUBLE_EQ(e.driftSlider.getValue(), 0.0);
    EXPECT_EQ(e.driftSlider.getTextFromValue(e.driftSlider.getValue()), "Off");
    EXPECT_EQ(feelCommits, 0);
}

TEST_F(PerformPageTest, ACanvasSelectionChangeRefreshesTheNoteInspector)
{
    openWithFeel(0.0, 0.0);
    auto& e = *editor;
    auto& canvas = *e.timelineCanvas;
    ASSERT_TRUE(canvas.onSelectionChanged != nullptr);

    // The knob must take the second note's velocity here, checked below against notes[1], which
    // shows that the selected note and not simply the first is read.
    showNotes({"note-user-0-b"});
    EXPECT_TRUE(e.velocitySlider.isEnabled());
    EXPECT_TRUE(e.chanceSlider.isEnabled());
    // While this property is set the chip shows a dash instead of the slider's number, so it must
    // be cleared once a note is selected.
    EXPECT_FALSE((bool)e.velocitySlider.getProperties()["noValue"]);
    EXPECT_EQ(e.velocitySlider.getValue(), (double)firstPattern().notes[1].velocity);
    EXPECT_EQ(e.noteScopeLabel.getText(), juce::String("1 selected note") + juce::String::fromUTF8(" \xc2\xb7 ")
                                              + "Section notes");

    showNotes({"note-user-0-a", "note-user-0-b"});
    EXPECT_EQ(e.noteTitle.getText(), "2 Notes");

    canvas.clearSelection();
    EXPECT_FALSE(e.velocitySlider.isEnabled());
    EXPECT_TRUE((bool)e.velocitySlider.getProperties()["noValue"]);
    EXPECT_EQ(e.noteScopeLabel.getText(), "Select a note to edit it");
    EXPECT_EQ(e.noteTitle.getText(), "Note");

    // The refresh clears the selection while it fills the views: the
    // inspector's callbacks must still see the refresh running.
    e.syncInProgress = true;
    // Clearing runs the selection callback inside the pretended refresh. If that callback switched
    // the flag off on its way out, edits would be allowed again while the views are only half
    // filled.
    canvas.clearSelection();
    EXPECT_TRUE(e.syncInProgress);
    e.syncInProgress = false;
}

// The press point of a Feel slider below its value chip.
float pressY(juce::Slider& slider)
{
    // Four pixels above the bottom edge. A press on the chip itself opens the value field instead
    // of starting a drag.
    return (float)slider.getHeight() - 4.0f;
}

// Presses a slider where it shows the value, below its value chip; returns
// the press point.
juce::Point<float> pressAt(juce::Slider& slider, double value)
{
    // The press lands where the slider already shows the value, so the press alone changes nothing
    // as long as the caller passes the current value.
    const juce::Point<float> press(xFor(slider, value), pressY(slider));
    slider.mouseDown(pointerEvent(slider, press, press));
    return press;
}

void dragTo(juce::Slider& slider, juce::Point<float> press, double value)
{
    // The drag keeps the height of the press and moves only in x, to the place where the slider
    // would show the target value.
    slider.mouseDrag(
        pointerEvent(slider, {xFor(slider, value), press.y}, press, juce::ModifierKeys::leftButtonModifier, 1, true));
}

void releaseAt(juce::Slider& slider, juce::Point<float> press, double value)
{
    // No button is held in this event, as in a real release. The value should match the last drag,
    // since the pointer's place counts here too.
    slider.mouseUp(pointerEvent(slider, {xFor(slider, value), press.y}, press, {}, 1, true));
}

juce::Point<float> pressAndDrag(juce::Slider& slider, double from, double to)
{
    // The button stays down on return: the caller releases it, or leaves the gesture open to test
    // what an undo or a close does with it.
    const auto press = pressAt(slider, from);
    dragTo(slider, press, to);
    return press;
}

// Defined outside the class because it uses the pointer helpers, which are declared after it.
juce::Point<float> PerformPageTest::dragNoteKnob(const juce::String& noteId, juce::Slider& knob, double from, double to)
{
    showNotes({noteId});
    // Set after the selection, whose callback fills the knob and this property itself; the other
    // way round the refresh would overwrite both.
    knob.getProperties().set("noValue", false);
    // Sent without notification, so the starting value is not taken for an edit.
    knob.setValue(from, juce::dontSendNotification);
    return pressAndDrag(knob, from, to);
}

// One wheel notch up over a slider.
void wheelNotch(juce::Slider& slider)
{
    // The braces zero the other fields, which JUCE leaves uninitialised.
    juce::MouseWheelDetails notch{};
    notch.deltaY = 0.1f;
    const juce::Point<float> at(20.0f, pressY(slider));
    slider.mouseWheelMove(pointerEvent(slider, at, at, {}), notch);
}

void expectFeelEverywhere(const Project& song, double humanize, double drift)
{
    // Covers each Pattern of the first Section, since a Feel change applies to the Section as a
    // whole; the second Section is left to the tests that need it.
    for (const auto& pattern : song.sections[0].sequence)
    {
        EXPECT_DOUBLE_EQ(pattern.modifiers.humanize, humanize);
        EXPECT_DOUBLE_EQ(pattern.modifiers.drift, drift);
    }
}

// Undoes the last step, which must be the only one, and checks that it puts
// back the first Section's Feel.
void undoTheOnlyStep(DunvaneAudioProcessor& processor, double humanize, double drift)
{
    processor.undoManager.undo();
    // Checking the values before canUndo tells two failures apart: a step that restored the wrong
    // Feel, and a gesture that left more than one step.
    expectFeelEverywhere(*processor.getProjectSnapshot(), humanize, drift);
    EXPECT_FALSE(processor.undoManager.canUndo());
}

TEST_F(PerformPageTest, HumanizeDragPreviewsCoalescedAndLeavesOneFeelStep)
{
    openWithFeel(0.10, 0.0);
    auto& slider = editor->humanizeSlider;
    ASSERT_GT(slider.getWidth(), 100);

    // When one preview began and ended, in milliseconds, so that both the spacing and the cost of
    // the previews can be checked.
    struct Run
    {
        double start, end;
    };
    std::vector<Run> runs;
    int auditions = 0;
    // The original is copied out before the member is replaced; the wrapper would otherwise call
    // itself.
    auto preview = editor->feelPreviewUpdate.callback;
    editor->feelPreviewUpdate.callback = [&]
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        preview();
        runs.push_back({start, juce::Time::getMillisecondCounterHiRes()});
        // An audition song must exist right after a preview: that is how the change is heard while
        // the real song stays unwritten.
        if (processor->getAuditionProjectSnapshot() != nullptr)
            ++auditions;
    };

    const auto press = pressAt(slider, 0.10);
    // Twenty moves of 0.015 with about 10 ms of message loop after each make a drag of some 200
    // ms. That is long enough for several previews 60 ms apart, and far fewer than the moves.
    // Without running the loop no timer would fire.
    for (int i = 1; i <= 20; ++i)
    {
        dragTo(slider, press, 0.10 + 0.30 * i / 20.0);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }
    EXPECT_EQ(feelCommits, 0) << "nothing is written while dragging";
    releaseAt(slider, press, 0.40);

    // One gap needs two previews, so with fewer the loop below would check nothing.
    ASSERT_GE(runs.size(), 2u);
    EXPECT_EQ(auditions, (int)runs.size());
    for (size_t i = 1; i < runs.size(); ++i)
    {
        // Timers fire on whole milliseconds: allow one of rounding.
        EXPECT_GE(runs[i].start - runs[i - 1].start, 59.0) << i;
        // The pause after a preview is at least twice what that preview took. One that took 40 ms
        // is followed by 80 ms of rest, so the next starts 120 ms after its start, and slow
        // previews cannot fill the message thread.
        EXPECT_GE(runs[i].start - runs[i - 1].end, 2.0 * (runs[i - 1].end - runs[i - 1].start) - 1.0) << i;
    }

    EXPECT_EQ(feelCommits, 1);
    // The release drops the audition, so playback goes back to the committed song.
    EXPECT_EQ(processor->getAuditionProjectSnapshot(), nullptr);
    expectFeelEverywhere(*processor->getProjectSnapshot(), 0.40, 0.0);
    EXPECT_EQ(processor->undoManager.getUndoDescription(), "Feel");

    undoTheOnlyStep(*processor, 0.10, 0.0);
}

TEST_F(PerformPageTest, DriftWheelNotchesCloserThan400MsAreOneStep)
{
    openWithFeel(0.0, 0.0);
    auto& slider = editor->driftSlider;

    // The gap is counted from the notch before, not from the first one. Notches one to three come
    // at 0, 300 and 600 ms and belong together although the first and last are 600 ms apart; the
    // fourth follows after 500 ms and starts a new step.
    for (const auto gap : {0.0, 300.0, 300.0, 500.0})
    {
        // Moves the test's own clock instead of waiting. The message loop does not run here, so
        // the closing timer never fires and the clock alone decides which notches join.
        clockMs += gap;
        wheelNotch(slider);
        EXPECT_TRUE(editor->feelTransactionCloser.isTimerRunning());
        EXPECT_EQ(editor->feelTransactionCloser.getTimerInterval(), 400);
    }
    // Each notch is written at once and adds 0.02, which makes four commits and 0.08, yet only two
    // undo steps. The first undo takes back the last notch, to 0.06, and the second the other
    // three, to 0.
    EXPECT_EQ(feelCommits, 4);
    EXPECT_DOUBLE_EQ(firstPattern().modifiers.drift, 0.08);

    auto& undo = processor->undoManager;
    EXPECT_EQ(undo.getUndoDescription(), "Feel");
    undo.undo();
    EXPECT_DOUBLE_EQ(firstPattern().modifiers.drift, 0.06);
    EXPECT_EQ(undo.getUndoDescription(), "Feel");
    undo.undo();
    EXPECT_DOUBLE_EQ(firstPattern().modifiers.drift, 0.0);
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(PerformPageTest, TheCloserEndsAWheelBurstUnlessAnotherEditCameBetween)
{
    openWithFeel(0.0, 0.0);
    auto& slider = editor->driftSlider;
    wheelNotch(slider);
    // Called by hand in place of waiting 400 ms for the timer.
    editor->feelTransactionCloser.timerCallback();
    EXPECT_FALSE(editor->feelTransactionCloser.isTimerRunning());
    // With no last action remembered, the next change has nothing to join.
    EXPECT_EQ(editor->feelTxnLastAction, nullptr);

    // The next notch, even at once, is a step of its own.
    wheelNotch(slider);
    processor->undoManager.undo();
    // Two notches made 0.04; the undo takes back the second alone. The clock has not moved between
    // them, so it is the closer that separated them.
    EXPECT_DOUBLE_EQ(firstPattern().modifiers.drift, 0.02);
}

TEST_F(PerformPageTest, DoubleClickReturnsToTightInTheStepOfThePressBeforeIt)
{
    openWithFeel(0.10, 0.0);
    auto& slider = editor->humanizeSlider;
    // The slider shows 0.10, but the press lands at 0.30, so a plain click already changes the
    // value.
    const juce::Point<float> at(xFor(slider, 0.30), pressY(slider));

    slider.mouseDown(pointerEvent(slider, at, at));
    slider.mouseUp(pointerEvent(slider, at, at, {}));
    EXPECT_DOUBLE_EQ(firstPattern().modifiers.humanize, 0.30);
    ASSERT_TRUE(editor->feelTransactionCloser.isTimerRunning());
    // After a click the step stays open for the system's double-click time rather than the wheel's
    // 400 ms, so a double-click that follows can still join it.
    EXPECT_EQ(editor->feelTransactionCloser.getTimerInterval(), juce::MouseEvent::getDoubleClickTimeout());

    // Down, up, then double-click is the order in which JUCE delivers the second click.
    slider.mouseDown(pointerEvent(slider, at, at, juce::ModifierKeys::leftButtonModifier, 2));
    slider.mouseUp(pointerEvent(slider, at, at, {}, 2));
    slider.mouseDoubleClick(pointerEvent(slider, at, at, {}, 2));
    expectFeelEverywhere(*processor->getProjectSnapshot(), 0.0, 0.0);
    // The double-click ends the step at once, since nothing more can belong to it.
    EXPECT_FALSE(editor->feelTransactionCloser.isTimerRunning());

    // Undo goes straight back to 0.10 and not to the 0.30 of the first click, which shows that
    // both clicks share one step.
    undoTheOnlyStep(*processor, 0.10, 0.0);
}

TEST_F(PerformPageTest, UndoDuringAPreviewCommitsThePendingValueThenUndoesExactlyIt)
{
    openWithFeel(0.10, 0.0);
    auto& slider = editor->humanizeSlider;
    const auto press = pressAndDrag(slider, 0.10, 0.30);
    // Runs the waiting preview now, so there is an audition for the undo to clear away.
    editor->feelPreviewUpdate.flush();
    ASSERT_NE(processor->getAuditionProjectSnapshot(), nullptr);
    ASSERT_EQ(feelCommits, 0);

    // The button first commits the 0.30 that is still pending and then undoes that commit. The
    // song ends at 0.10 with one commit counted and 0.30 waiting to be redone.
    editor->undoButton.onClick();
    EXPECT_EQ(feelCommits, 1);
    EXPECT_EQ(processor->getAuditionProjectSnapshot(), nullptr);
    expectFeelEverywhere(*processor->getProjectSnapshot(), 0.10, 0.0);
    EXPECT_FALSE(processor->undoManager.canUndo());
    ASSERT_TRUE(processor->undoManager.canRedo());

    // The rest of the gesture writes nothing more.
    releaseAt(slider, press, 0.30);
    EXPECT_EQ(feelCommits, 1);
    editor->redoButton.onClick();
    expectFeelEverywhere(*processor->getProjectSnapshot(), 0.30, 0.0);
}

TEST_F(PerformPageTest, ClosingDuringADragWritesThePendingValueOnce)
{
    openWithFeel(0.10, 0.0);
    auto& slider = editor->humanizeSlider;
    pressAndDrag(slider, 0.10, 0.25);
    ASSERT_EQ(feelCommits, 0);

    // Destroys the editor with the button still down: no release will come, so closing itself has
    // to write the value.
    editor.reset();
    EXPECT_EQ(feelCommits, 1);
    expectFeelEverywhere(*processor->getProjectSnapshot(), 0.25, 0.0);
    EXPECT_EQ(processor->undoManager.getUndoDescription(), "Feel");
    EXPECT_EQ(processor->getAuditionProjectSnapshot(), nullptr);
}

TEST_F(PerformPageTest, ARefreshForAnotherSectionWritesTheDragIntoItsOwnSection)
{
    openWithFeel(0.10, 0.0);
    auto& slider = editor->humanizeSlider;
    const auto press = pressAndDrag(slider, 0.10, 0.50);
    ASSERT_TRUE(editor->humanizePending);
    // Changes the active Section in the processor without refreshing the editor, so the drag is
    // still pending for the Section it started in.
    ASSERT_TRUE(processor->selectSection(1, false).wasOk());

    // The pending value must go to the Section remembered at the start of the drag. Asking for the
    // active one would write 0.50 into the second Section.
    editor->settlePendingKnobEdits();
    const auto song = processor->getProjectSnapshot();
    expectFeelEverywhere(*song, 0.50, 0.0);
    EXPECT_EQ(song->sections[1].sequence[0].modifiers.humanize, 0.0);
    EXPECT_EQ(processor->undoManager.getUndoDescription(), "Feel");
    // -1 means that no Section has a Feel change in progress.
    EXPECT_EQ(editor->feelSectionIndex, -1);
    EXPECT_FALSE(editor->humanizePending);

    // The release then writes nothing into the new Section.
    releaseAt(slider, press, 0.50);
    EXPECT_EQ(processor->getProjectSnapshot()->sections[1].sequence[0].modifiers.humanize, 0.0);
}

TEST_F(PerformPageTest, AChangedSectionBetweenFeelChangesStartsANewStep)
{
    openWithFeel(0.0, 0.0);
    auto& slider = editor->driftSlider;
    wheelNotch(slider);
    ASSERT_TRUE(processor->selectSection(1, false).wasOk());
    // 100 ms is well inside the 400 ms that would join two notches, so the changed Section is the
    // one reason for a new step.
    clockMs += 100.0;
    wheelNotch(slider);
    EXPECT_EQ(editor->feelSectionIndex, 1);

    auto& undo = processor->undoManager;
    undo.undo();
    const auto song = processor->getProjectSnapshot();
    EXPECT_EQ(song->sections[1].sequence[0].modifiers.drift, 0.0);
    // The undo takes back the second Section's notch and leaves the first Section's 0.02, which
    // would be lost too if both shared a step.
    EXPECT_DOUBLE_EQ(song->sections[0].sequence[0].modifiers.drift, 0.02);
}

TEST_F(PerformPageTest, NoteKnobDragPreviewsThenCommitsAtRelease)
{
    openWithFeel(0.0, 0.0);
    auto& knob = editor->velocitySlider;
    // From here to the settling below the song is unchanged, although the knob already shows about
    // 40.
    const auto press = dragNoteKnob("note-user-0-a", knob, 96.0, 40.0);
    EXPECT_TRUE(editor->velocityPending);
    EXPECT_EQ(sectionCommits, 0);
    EXPECT_EQ(editor->trace().lastUndoStepName, "Change note velocity");

    // Undo settles the pending velocity first.
    editor->settleKnobEditsForUndo();
    EXPECT_EQ(sectionCommits, 1);
    // This flag is what keeps the release further down from committing the same drag again.
    EXPECT_TRUE(editor->noteKnobCommitted);
    const auto velocity = firstPattern().notes[0].velocity;
    // The value passes through a pixel position and back, so it may miss 40 by one.
    EXPECT_NEAR(velocity, 40, 1);
    EXPECT_EQ(firstPattern().notes[1].velocity, 96) << "only the selected note";

    releaseAt(knob, press, 40.0);
    EXPECT_EQ(sectionCommits, 1) << "committed once";
    processor->undoManager.undo();
    EXPECT_EQ(firstPattern().notes[0].velocity, 96);
    EXPECT_FALSE(processor->undoManager.canUndo());
}

TEST_F(PerformPageTest, ClosingWithAPendingNoteKnobWritesItIntoTheSong)
{
    openWithFeel(0.0, 0.0);
    auto& knob = editor->chanceSlider;
    // The drag is left open, so the knob's value exists only in the editor when it closes.
    dragNoteKnob("note-user-0-b", knob, 1.0, 0.5);
    ASSERT_TRUE(editor->chancePending);

    editor.reset();
    EXPECT_EQ(sectionCommits, 1);
    // Allows about one percent for the way from value to pixel and back.
    EXPECT_NEAR(firstPattern().notes[1].chance, 0.5, 0.011);
    EXPECT_EQ(firstPattern().notes[0].chance, 1.0);
}

TEST_F(PerformPageTest, APendingNoteKnobIsWrittenWhenAnotherSectionComesIntoView)
{
    openWithFeel(0.0, 0.0);
    auto& knob = editor->chanceSlider;
    const auto press = dragNoteKnob("note-user-0-a", knob, 1.0, 0.5);
    ASSERT_TRUE(editor->chancePending);

    // Nothing happens while the shown Section is still the active one.
    editor->settlePendingKnobEdits();
    // Settling is harmless while the view is up to date: it must not cut short a drag that is
    // still going on in the shown Section.
    EXPECT_TRUE(editor->chancePending);

    ASSERT_TRUE(processor->selectSection(1, false).wasOk());
    // Now the shown and the active Section differ, so waiting for the release would be too late.
    editor->settlePendingKnobEdits();
    EXPECT_EQ(sectionCommits, 1);
    const auto song = processor->getProjectSnapshot();
    EXPECT_NEAR(song->sections[0].sequence[0].notes[0].chance, 0.5, 0.011) << "into the Section the drag began on";
    EXPECT_EQ(song->sections[0].sequence[0].notes[1].chance, 1.0);
    EXPECT_EQ(song->sections[1].sequence[0].notes[0].chance, 1.0);
    EXPECT_TRUE(editor->noteKnobCommitted);
    EXPECT_FALSE(editor->chancePending);
    releaseAt(knob, press, 0.5);
    EXPECT_EQ(sectionCommits, 1) << "the release writes it no second time";
}

TEST_F(PerformPageTest, ToolRailLaunchesItsTools)
{
    open();
    // The Dictionary opens its panel.
    editor->toolRail.onToolChosen(0);
    ASSERT_NE(editor->ideasPanel, nullptr);
    EXPECT_TRUE(editor->ideasPanel->isVisible());
    editor->ideasPanel->close();

    // The number at the end counts within a family of tools: rail entries from 1 on become
    // performance tools from 0, and entries from 5 on retouch tools from 0. Entry 7 therefore asks
    // for retouch tool 2.
    const std::pair<int, const char*> cases[] = {{1, "showPerformanceTool 0"}, {3, "showPerformanceTool 2"},
                                                 {4, "showMelodyTool"},        {5, "showRetouchTool 0"},
                                                 {7, "showRetouchTool 2"}};
    for (const auto& [tool, call] : cases)
    {
        // Cleared for each entry, so the comparison sees just the calls that this choice made.
        editor->trace().commandCalls.clear();
        editor->toolRail.onToolChosen(tool);
        EXPECT_EQ(editor->trace().commandCalls.joinIntoString("|"), call) << tool;
    }

    // Twice as fast and twice as slow change the song at once.
    const auto length = [this] { return sectionLengthBeats(*processor->getProjectSnapshot()->currentSection()); };
    const auto before = length();
    editor->toolRail.onToolChosen(8);
    EXPECT_EQ(length(), before / 2.0);
    editor->toolRail.onToolChosen(9);
    EXPECT_EQ(length(), before);
}

TEST_F(PerformPageTest, CanvasAndRulerEventsReachTheSongAndTheStatusLine)
{
    auto song = songWithSections(1);
    // Long enough for the Section to contain the sixth bar, which is chosen below.
    song.sections[0].sequence[0].lengthBeats = 32.0;
    startWith(song);
    open();
    auto& e = *editor;
    auto& canvas = *e.timelineCanvas;
    showNotes({});

    canvas.onStayInScaleChanged(false);
    EXPECT_FALSE(processor->stayInScale);
    EXPECT_EQ(e.statusText, "Stay in scale off: any note can be drawn.");
    canvas.onStayInScaleChanged(true);
    EXPECT_TRUE(processor->stayInScale);
    EXPECT_EQ(e.statusText, "Stay in scale: drawn and moved notes land on the scale.");

    // Bars are counted from 0 here and from 1 in the status text: {0, 1, 2, 5} reads "Bars 1–3,
    // 6", with neighbours drawn together into a range.
    e.timelineRuler.barSelector.onBarsChosen(BarSet({0, 1, 2, 5}));
    ASSERT_TRUE(canvas.barSelection.has_value());
    EXPECT_EQ(canvas.barSelection->bars, (std::vector<std::int32_t>{0, 1, 2, 5}));
    EXPECT_EQ(canvas.selectedNoteIds.size(), 2u) << "both notes start in bar 1";
    EXPECT_EQ(e.statusText, juce::String::fromUTF8("Bars 1\xe2\x80\x93" "3, 6 chosen. Arpeggio, Chop, Bassline and "
                                                   "Melody write only there; Cmd/Ctrl-click a bar adds or removes it."));
    // A choice made on the ruler must show on the overview as well, and on the ruler itself; the
    // canvas holds the value that both are compared with.
    EXPECT_EQ(e.progressionOverview.barSelector.getSelection(), canvas.barSelection);
    EXPECT_EQ(e.timelineRuler.barSelector.getSelection(), canvas.barSelection);

    // Cleared from the other bar selector than the one that made the choice, to show that the link
    // works from both sides.
    e.progressionOverview.barSelector.onSelectionCleared();
    EXPECT_FALSE(canvas.barSelection.has_value());
    EXPECT_TRUE(canvas.selectedNoteIds.empty());
    EXPECT_FALSE(e.timelineRuler.barSelector.getSelection().has_value());

    canvas.onMessage("x");
    EXPECT_EQ(e.statusTicks, 120);
    // The help dock takes the message over on the editor's timer tick, which is called by hand
    // here. The 120 above is the number of ticks set for the message.
    e.timerCallback();
    EXPECT_EQ(e.helpDock.getText(), "ERROR - x");
    e.sustainLane.onMessage("y");
    EXPECT_EQ(e.statusText, "ERROR - y");
}

TEST_F(PerformPageTest, EditsAreAllowedOnlyOnTheViewThatIsShownAndNotDuringASync)
{
    startWith(songWithSections(2));
    open();
    auto& e = *editor;
    // Editing needs the synced indices to match what is shown, so the Pattern index is set to the
    // shown one to start from an allowed state.
    e.lastSyncedPatternIndex = e.shownPatternIndex;
    // A reference to the canvas's own callback, so each call below asks the editor afresh.
    auto& mayEdit = e.timelineCanvas->canEdit;
    EXPECT_TRUE(mayEdit());
    EXPECT_TRUE(e.sustainLane.canEdit());

    e.syncInProgress = true;
    EXPECT_FALSE(mayEdit());
    EXPECT_FALSE(e.sustainLane.canEdit());
    e.syncInProgress = false;

    // A change the views have not been rebuilt from yet.
    auto song = processor->getProject();
    // The rename is in the Section that is not shown. Editing is still refused, because any newer
    // song means the views were built from an older one.
    song.sections[1].name = "Elsewhere";
    ASSERT_TRUE(processor->replaceProject(song, true, false).wasOk());
    EXPECT_FALSE(mayEdit());
    e.syncFromProject();
    EXPECT_TRUE(mayEdit());

    ASSERT_TRUE(processor->selectSection(1, false).wasOk());
    e.syncFromProject();
    // The views are fresh after the sync, so setting this one index back isolates the check that
    // the shown Section is the active one.
    e.lastSyncedSectionIndex = 0;
    EXPECT_FALSE(mayEdit()) << "another Section is active than the one shown";
}

TEST_F(PerformPageTest, SustainPedalEditsAndCanvasCommandsUseTheirCommands)
{
    startWith(songWithSections(1));
    open();
    auto& e = *editor;
    auto& canvas = *e.timelineCanvas;
    // Drops whatever was recorded while the editor opened.
    e.trace().commandCalls.clear();
    canvas.onRetouchRequested(1);
    canvas.onEmptyContextMenu({3, 4});
    EXPECT_EQ(e.trace().commandCalls.joinIntoString("|"), "showRetouchTool 1|showNoteToolsMenu 3, 4");
    // The canvas must give the same answer as the model's own check, so the menu never offers a
    // stretch that the command would refuse.
    for (const auto factor : {0.5, 2.0})
        EXPECT_EQ(canvas.canStretch(factor), checkSectionStretch(*processor->getProjectSnapshot()->currentSection(),
                                                                 factor)
                                                 .wasOk())
            << factor;
    // Stated outright, because the comparison above would also hold if both sides said no, and the
    // stretch below relies on a yes.
    EXPECT_TRUE(canvas.canStretch(2.0));
    const auto length = firstPattern().lengthBeats;
    canvas.onStretchRequested(2.0);
    EXPECT_EQ(firstPattern().lengthBeats, 2.0 * length);
    // Stretching may count as a change of notes, so the count starts again for the edit below.
    sectionCommits = 0;

    // An edit follows the canvas's order: announce it, change the shown notes, then report it. The
    // edited copy is the flattened Section, and the editor has to carry the change back into the
    // Pattern it came from.
    canvas.onEditBegin();
    auto edited = shownSection();
    edited.notes[0].velocity = 20;
    canvas.shown = edited;
    canvas.onNotesEdited();
    EXPECT_EQ(firstPattern().notes[0].velocity, 20);
    EXPECT_EQ(sectionCommits, 1);
}
// Checks in a rendering of the content wrapper that a slider's value chip
// shows exactly the text: ink inside the span that text takes, none beside it.
void expectChipShows(const juce::Image& image, Editor& editor, DunvaneTheme::TypedValueSlider& slider,
                     const juce::String& text, const juce::String& where)
{
    EXPECT_EQ(DunvaneTheme::sliderValueText(slider), text) << where;
    // The text bounds are in the slider's coordinates; adding the slider's position gives those of
    // the rendered wrapper.
    const auto chipArea = DunvaneTheme::valueTextBounds(slider).translated((float)slider.getX(), (float)slider.getY());
    const auto chip = chipArea.getSmallestIntegerContainer();
    // Guards the pixel reads below. An ASSERT in a helper leaves only the helper, and the calling
    // test carries on.
    ASSERT_TRUE(editor.contentWrapper.getLocalBounds().contains(chip)) << where;
    // The chip and its text grow with the cell's height.
    const auto scale = chipArea.getHeight() / 19.0f;
    // The font size belongs to a chip 19 pixels high and everything is scaled from there: a chip
    // 38 pixels high doubles the measured width.
    const auto width = (int)std::ceil(juce::Font(11.5f, juce::Font::bold).getStringWidthFloat(text) * scale);
    // Two spare pixels on each side take up the soft edges of the letters, which would otherwise
    // count as ink beside the text.
    const auto span = chip.withSizeKeepingCentre(width + 4, chip.getHeight());
    // Greyed text is raised to read on the card.
    const auto ink = slider.isEnabled() ? theme::text : theme::improveContrast(theme::overlay0, theme::mantle, 4.5f);
    EXPECT_GT(countPixelsNear(image, span, ink, 24), 4) << where << ": no text in the chip";
    // The rest of the chip on both sides of the span. Ink there means a longer text was drawn than
    // the one expected, which a check of the span alone would miss.
    const auto left = chip.withRight(span.getX()), right = chip.withLeft(span.getRight());
    EXPECT_EQ(countPixelsNear(image, left, ink, 24) + countPixelsNear(image, right, ink, 24), 0)
        << where << ": text wider than " << text;
}

TEST_F(PerformPageTest, InspectorRenderingsShowTheValueTextsInEveryVariant)
{
    openWithFeel(0.35, 0.004);
    auto& e = *editor;
    // The renderings of the plain states need no display. The pressed, focused and open-field ones
    // do, because they depend on a peer and real keyboard focus.
    const auto window = hasDisplay();
    if (window)
    {
        e.setTopLeftPosition(0, 0);
        e.addToDesktop(0);
        e.setVisible(true);
        ASSERT_TRUE(pumpUntil([&] { return e.getPeer() != nullptr && e.isShowing(); }));
    }

    // The selection comes first, since its callback refreshes the knobs; the values set after it
    // are then the ones that get drawn.
    const auto select = [&](bool one)
    {
        showNotes(one ? std::vector<juce::String>{"note-user-0-a"} : std::vector<juce::String>{});
        for (auto* knob : {&e.velocitySlider, &e.chanceSlider})
        {
            knob->getProperties().set("noValue", !one);
            knob->setEnabled(one);
        }
        e.velocitySlider.setValue(80.0, juce::dontSendNotification);
        e.chanceSlider.setValue(0.35, juce::dontSendNotification);
    };

    for (int variant = 0; variant < theme::variantCount; ++variant)
    {
        // Variants are numbered in pairs: 5 gives {2, 1}, the second of the third pair. The next
        // line checks that this arithmetic still matches the theme's own numbering.
        theme::applySelection({variant / 2, variant % 2}, false);
        ASSERT_EQ(theme::state().variantIndex, variant);
        const juce::String id = theme::variants()[(size_t)variant].id;
        const auto save = [&](const juce::String& state)
        {
            // Saves only the inspector's part but returns the whole picture, so that positions in
            // the wrapper can be used on it directly.
            const auto image = render(e.contentWrapper);
            saveRendering(image.getClippedImage(e.inspectorArea.expanded(2)), "editor/inspector", id + "-" + state);
            return image;
        };

        select(false);
        e.humanizeSlider.setValue(0.0, juce::dontSendNotification);
        e.driftSlider.setValue(0.0, juce::dontSendNotification);
        auto image = save("no-selection");
        expectChipShows(image, e, e.humanizeSlider, juce::String::fromUTF8("Tight \xc2\xb7 0%"), id);
        expectChipShows(image, e, e.driftSlider, "Off", id);
        expectChipShows(image, e, e.velocitySlider, juce::String::charToString(0x2014), id);

        select(true);
        image = save("one-note");
        expectChipShows(image, e, e.velocitySlider, "mf  80", id);
        expectChipShows(image, e, e.chanceSlider, "35%", id);

        e.humanizeSlider.setValue(0.35, juce::dontSendNotification);
        e.driftSlider.setValue(0.004, juce::dontSendNotification);
        image = save("feel");
        expectChipShows(image, e, e.humanizeSlider, "35%", id);
        expectChipShows(image, e, e.driftSlider, "<1%", id);

        if (!window)
            continue;
        auto* peer = e.getPeer();
        const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
        const auto at = e.humanizeSlider.getBounds().getCentre().toFloat().withY(
            (float)e.humanizeSlider.getBottom() - 4.0f);
        // Far apart in time, so that no press counts as a double-click.
        const auto time = juce::Time::currentTimeMillis() + variant * 2000;
        peer->handleMouseEvent(mouse, at, juce::ModifierKeys::leftButtonModifier,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               time);
        save("humanize-pressed");
        // Ends the press before the next rendering, 10 ms later in event time.
        peer->handleMouseEvent(mouse, at, {}, juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, time + 10);
        // Moves the pointer away to a corner, so that no hover look gets into the renderings that
        // follow.
        peer->handleMouseEvent(mouse, {5.0f, 5.0f}, {}, juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, time + 20);

        // The press above was at the slider's middle and may have changed its value, so 0.35 is
        // put back.
        e.humanizeSlider.setValue(0.35, juce::dontSendNotification);
        // The focus ring shows during keyboard navigation. The flag is shared by the whole
        // program, so it is switched off again before the next state is drawn.
        tavrel::KeyboardNavigationFocus::active = true;
        giveKeyboardFocus(e.driftSlider);
        save("drift-focused");
        tavrel::KeyboardNavigationFocus::active = false;

        e.humanizeSlider.setValue(0.35, juce::dontSendNotification);
        ASSERT_TRUE(e.humanizeSlider.showValueField(true)) << id;
        EXPECT_EQ(e.humanizeSlider.getValueField().getText(), "35%");
        save("value-field-open");
        e.humanizeSlider.closeValueField();
    }
    if (window)
        e.removeFromDesktop();
}

// Where an inspector slider draws its diagram, in the content wrapper's
// pixels: the logical row of its drawing, scaled and placed as the slider is.
struct DiagramRow
{
    // Maps the diagram's logical coordinates to pixels of the rendered wrapper.
    juce::AffineTransform toWrapper;
    // The diagram's row before scaling, so checks can use the same measures at any cell height.
    float left, width, top, height;

    // Rounds outwards, so the box keeps pixels at its edges that the area only partly covers.
    juce::Rectangle<int> box(float x, float y, float w, float h) const
    {
        return juce::Rectangle<float>(x, y, w, h).transformedBy(toWrapper).getSmallestIntegerContainer();
    }

    juce::Point<int> point(float x, float y) const
    {
        return juce::Point<float>(x, y).transformedBy(toWrapper).roundToInt();
    }
};

DiagramRow diagramRowOf(juce::Slider& slider)
{
    // Takes the area from the slider's own look and feel, so the test follows the layout that is
    // really used.
    const auto bounds = slider.getLookAndFeel().getSliderLayout(slider).sliderBounds.toFloat();
    const auto scale = DunvaneTheme::inspectorScale(slider, bounds.getHeight());
    // Dividing by the scale gives the logical height; the transform multiplies it back to pixels.
    const auto height = bounds.getHeight() / scale;
    // Scales first and shifts afterwards, so the slider's position is not scaled. The row leaves 7
    // units free at each side and starts 25 down. With a logical height of 61 it is 61 - 21 - 8 =
    // 32 units high. These numbers have to agree with how the theme draws the diagram, or the
    // checks look in the wrong places.
    return {juce::AffineTransform::scale(scale).translated(bounds.getX() + (float)slider.getX(),
                                                           bounds.getY() + (float)slider.getY()),
            7.0f, bounds.getWidth() / scale - 14.0f, 25.0f, std::max(height - 21.0f, 0.0f) - 8.0f};
}

TEST_F(PerformPageTest, TheNoteCardsDynamicsAndChanceDotsReadOnTheCardInEveryVariant)
{
    openWithFeel(0.0, 0.0);
    auto& e = *editor;
    // Used only to name the failing one; the order is that of the slots from left to right.
    const char* const dynamics[] = {"pp", "p", "mp", "mf", "f", "ff"};

    for (int variant = 0; variant < theme::variantCount; ++variant)
    {
        theme::applySelection({variant / 2, variant % 2}, false);
        const juce::String id = theme::variants()[(size_t)variant].id;

        // Both states matter: the knobs are greyed without a note, and their diagrams must stay
        // readable then as well.
        for (const bool selected : {false, true})
        {
            const auto what = id + (selected ? " one note" : " no note");
            SCOPED_TRACE(what.toStdString());
            // The refresh greys the knobs while no note is selected.
            showNotes(selected ? std::vector<juce::String>{"note-user-0-a"} : std::vector<juce::String>{});
            // Makes sure the rendering really shows the state that its name claims.
            ASSERT_EQ(e.velocitySlider.isEnabled(), selected);
            if (selected)
            {
                e.velocitySlider.setValue(80.0, juce::dontSendNotification);
                e.chanceSlider.setValue(0.35, juce::dontSendNotification);
            }
            const auto image = render(e.contentWrapper);
            saveRendering(image.getClippedImage(e.noteCardArea.expanded(2)), "editor/note-card",
                          id + (selected ? "-one-note" : "-no-note"));

            // The names of the dynamics, each in its sixth of the row: the
            // band of their lower-case letters.
            const auto velocity = diagramRowOf(e.velocitySlider);
            const auto slot = velocity.width / 6.0f;
            const auto centre = velocity.top + velocity.height * 0.5f;
            // If the widest name with some room did not fit into a sixth of the row, the boxes
            // below might not hold whole names and their result would mean little.
            ASSERT_LE(juce::Font(10.5f, juce::Font::bold).getStringWidthFloat("mp") + 4.0f, slot)
                << "the row shows all six names";
            // Samples a spot at 2 units, left of where the row begins at 7, so it is bare
            // background. The contrasts below are measured against that colour.
            ASSERT_TRUE(coloursNear(image.getPixelAt(velocity.point(2.0f, centre).x, velocity.point(2.0f, centre).y),
                                    theme::mantle, 1))
                << "drawn on the card's cell";
            // Each box stays one unit clear of its neighbours and covers from 4 above to 2 below
            // the centre. The limit lies a little under 4.5 to 1, to allow for rounding to whole
            // colour values.
            for (int i = 0; i < 6; ++i)
                EXPECT_GE(strongestContrastIn(image,
                                              velocity.box(velocity.left + (float)i * slot + 1.0f, centre - 4.0f,
                                                           slot - 2.0f, 6.0f),
                                              theme::mantle),
                          4.48f)
                    << dynamics[i];

            // The ten chance dots, at their centres.
            const auto chance = diagramRowOf(e.chanceSlider);
            // Ten equal slots with a dot in the middle of each: in a row 200 units wide a slot is
            // 20, and the dots sit at 10, 30 and so on up to 190.
            const auto dotSlot = chance.width / 10.0f;
            for (int i = 0; i < 10; ++i)
            {
                const auto at = chance.point(chance.left + ((float)i + 0.5f) * dotSlot,
                                             chance.top + chance.height * 0.5f);
                // A shape needs less contrast than text, 3 to 1 here, again with a little room for
                // rounding.
                EXPECT_GE(theme::contrastRatio(image.getPixelAt(at.x, at.y), theme::mantle), 2.98f) << "dot " << i;
            }
        }
    }
}

// Runs the same editor in a real window, where focus, clicks and typing pass through the peer as
// they do for a user. Its tests are skipped without a display, before openWindow is called.
class PerformPageWindowTest : public PerformPageTest
{
protected:
    void openWindow()
    {
        openWithFeel(0.10, 0.0);
        editor->setTopLeftPosition(0, 0);
        editor->addToDesktop(0);
        editor->setVisible(true);
        ASSERT_TRUE(pumpUntil([this] { return editor->getPeer() != nullptr && editor->isShowing(); }));
        // Exists only once the editor is on the desktop, so it is fetched after the wait.
        peer = editor->getPeer();
    }

    // Takes the window down before the base class destroys the editor, also when a test stopped
    // early. The editor is null if the test was skipped.
    ~PerformPageWindowTest() override
    {
        if (editor != nullptr)
            editor->removeFromDesktop();
    }

    void mouse(juce::Point<float> at, juce::ModifierKeys modifiers)
    {
        // Event times are made up and move on by 30 ms each, so gestures do not depend on how fast
        // the test runs.
        time += 30;
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, modifiers,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               time);
    }

    // Clicks the middle of a slider's value chip.
    void clickChip(juce::Slider& slider)
    {
        const auto at = DunvaneTheme::valueTextBounds(slider).getCentre() + slider.getPosition().toFloat();
        // Two seconds of event time before the press, so that two chip clicks in a row never count
        // as a double-click.
        time += 2000;
        mouse(at, juce::ModifierKeys::leftButtonModifier);
        mouse(at, {});
    }

    void type(const juce::String& text)
    {
        // Sends the characters to whichever component has the focus, so wait for the field to have
        // it first. The Return at the end applies the text.
        for (auto c : text)
            peer->handleKeyPress(juce::KeyPress(c, {}, c));
        peer->handleKeyPress(juce::KeyPress(juce::KeyPress::returnKey));
    }

    // Belongs to the editor's window and is not owned here; it is gone once the editor leaves the
    // desktop.
    juce::ComponentPeer* peer = nullptr;
    juce::int64 time = juce::Time::currentTimeMillis();
};

TEST_F(PerformPageWindowTest, ARealDragOnHumanizeLeavesOneUndoStep)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    openWindow();
    auto& slider = editor->humanizeSlider;
    const auto y = (float)slider.getBottom() - 4.0f;
    // Window coordinates: the slider's left edge plus the place of the value inside it.
    const auto x = [&](double value) { return (float)slider.getX() + xFor(slider, value); };

    mouse({x(0.10), y}, juce::ModifierKeys::leftButtonModifier);
    // Ten moves of 0.03 each lead from 0.10 to 0.40, where the release below happens.
    for (int i = 1; i <= 10; ++i)
        mouse({x(0.10 + 0.03 * i), y}, juce::ModifierKeys::leftButtonModifier);
    mouse({x(0.40), y}, {});

    EXPECT_EQ(feelCommits, 1);
    expectFeelEverywhere(*processor->getProjectSnapshot(), 0.40, 0.0);
    undoTheOnlyStep(*processor, 0.10, 0.0);
}

TEST_F(PerformPageWindowTest, TypedValuesApplyUnlessTheirContextChanged)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    openWindow();
    auto& drift = editor->driftSlider;
    clickChip(drift);
    ASSERT_TRUE(drift.getValueField().isVisible());
    // The display grants focus some time after the click; keys sent before that would miss the
    // field.
    ASSERT_TRUE(pumpUntil([&] { return drift.getValueField().hasKeyboardFocus(false); }));
    type("35");
    EXPECT_DOUBLE_EQ(firstPattern().modifiers.drift, 0.35);
    EXPECT_EQ(processor->undoManager.getUndoDescription(), "Feel");

    // Text without digits keeps the value.
    clickChip(drift);
    ASSERT_TRUE(pumpUntil([&] { return drift.getValueField().hasKeyboardFocus(false); }));
    type("lots");
    EXPECT_DOUBLE_EQ(drift.getValue(), 0.35);
    // Still the one commit from the first typed value: refused text writes nothing.
    EXPECT_EQ(feelCommits, 1);

    // A typed velocity goes into the selected notes as its own step.
    showNotes({"note-user-0-a"});
    auto& velocity = editor->velocitySlider;
    // The knob is given a known value of 80, so the text in the opened field can be checked.
    velocity.getProperties().set("noValue", false);
    velocity.setValue(80.0, juce::dontSendNotification);
    clickChip(velocity);
    ASSERT_TRUE(velocity.getValueField().isVisible());
    EXPECT_EQ(velocity.getValueField().getText(), "80");
    ASSERT_TRUE(pumpUntil([&] { return velocity.getValueField().hasKeyboardFocus(false); }));
    type("100");
    EXPECT_EQ(firstPattern().notes[0].velocity, 100);
    EXPECT_EQ(sectionCommits, 1);

    // The selection changes while the field is open: nothing is applied.
    clickChip(velocity);
    ASSERT_TRUE(pumpUntil([&] { return velocity.getValueField().hasKeyboardFocus(false); }));
    // Changed directly and without the callback, so that no refresh closes the field and the typed
    // value meets a selection it was not meant for.
    editor->timelineCanvas->selectedNoteIds = {"note-user-0-b"};
    type("20");
    EXPECT_EQ(sectionCommits, 1);
    EXPECT_EQ(firstPattern().notes[0].velocity, 100);
    EXPECT_EQ(firstPattern().notes[1].velocity, 96);
    EXPECT_EQ(editor->statusText, "The selected notes changed before the typed value was set: nothing changed.");
}

TEST_F(PerformPageWindowTest, ChoosingTheOpenRetouchToolFinishesItsPanel)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    openWindow();
    const auto song = processor->getProject();
    auto quantize = std::make_unique<RetouchPanel>(0, song, 0, std::vector<juce::String>{});
    // Kept as a plain pointer because the ownership moves to the editor below.
    auto* panel = quantize.get();
    std::vector<bool> finishes;
    // Records the finish instead of carrying it out, so the panel stays in place and the song is
    // untouched.
    panel->onFinish = [&finishes](bool apply) { finishes.push_back(apply); };
    editor->contentWrapper.addAndMakeVisible(*panel);
    editor->activeToolPanel = std::move(quantize);
    ASSERT_TRUE(panel->isShowing());

    editor->trace().commandCalls.clear();
    editor->trace().launch = [](const juce::String&, const juce::String&) {};
    // Rail entry 5 is retouch tool 0, the tool of the open panel, so choosing it again finishes
    // the panel with its changes applied and launches nothing.
    editor->toolRail.onToolChosen(5);
    EXPECT_EQ(finishes, std::vector<bool>{true});
    EXPECT_TRUE(editor->trace().commandCalls.isEmpty()) << editor->trace().commandCalls.joinIntoString("|");

    auto strum = std::make_unique<RetouchPanel>(0, song, 0, std::vector<juce::String>{});
    editor->contentWrapper.addAndMakeVisible(*strum);
    // Replaces the first panel, which the editor owned; the pointer to it must not be used from
    // here on.
    editor->activeToolPanel = std::move(strum);
    // Entry 6 is retouch tool 1 while the open panel is for tool 0, so this time the other tool is
    // launched.
    editor->toolRail.onToolChosen(6);
    EXPECT_EQ(editor->trace().commandCalls.joinIntoString("|"), "showRetouchTool 1");
}
TEST_F(PerformPageTest, SettingUpThePerformPageRefreshesTheInspector)
{
    openWithFeel(0.10, 0.0);
    // Puts three things out of order by hand, so it shows whether the setup below restores them.
    editor->feelRowTitles[0].setVisible(false);
    editor->chanceSlider.setVisible(false);
    editor->noteScopeLabel.setText("stale", juce::dontSendNotification);

    // Runs a second time on an open editor, so it has to be repeatable.
    editor->configurePerformPage();
    EXPECT_TRUE(editor->feelRowTitles[0].isVisible());
    EXPECT_TRUE(editor->chanceSlider.isVisible());
    EXPECT_EQ(editor->noteScopeLabel.getText(), "Select a note to edit it");
}

// Takes the keyboard focus when asked and runs a callback when it gets it.
struct FocusTaker : juce::Component
{
    FocusTaker()
    {
        // Without this JUCE would refuse the focus when it is asked for.
        setWantsKeyboardFocus(true);
    }

    void focusGained(FocusChangeType) override
    {
        if (onFocus)
            onFocus();
    }

    std::function<void()> onFocus;
};

TEST_F(PerformPageWindowTest, ARefreshLeavesAValueFieldThatIsBeingClosedAlone)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    openWindow();
    // Lives on the test's stack and so is destroyed before the fixture's editor; a JUCE component
    // takes itself out of its parent when that happens.
    FocusTaker before;
    before.setBounds(0, 0, 20, 20);
    editor->addAndMakeVisible(before);
    // Holds the focus before the field opens, which makes it the component that gets the focus
    // back on closing.
    before.grabKeyboardFocus();
    ASSERT_TRUE(pumpUntil([&] { return before.hasKeyboardFocus(false); }));

    auto& humanize = editor->humanizeSlider;
    auto& drift = editor->driftSlider;
    ASSERT_TRUE(humanize.showValueField(true));
    ASSERT_TRUE(pumpUntil([&] { return humanize.getValueField().hasKeyboardFocus(false); }));
    // The processor moves on but the editor is not refreshed yet, so the next sync finds a changed
    // Section while the field is open.
    ASSERT_TRUE(processor->selectSection(1, false).wasOk());

    // Closing hands the focus back, and a refresh for the new Section runs
    // right then: the field on its way out is not closed a second time.
    auto refreshes = 0;
    auto shownDuringRefresh = false;
    before.onFocus = [&]
    {
        // Confirms that the callback runs in the middle of the closing, which is the moment this
        // test is about.
        ASSERT_TRUE(humanize.isValueFieldClosing());
        editor->syncFromProject();
        ++refreshes;
        shownDuringRefresh = humanize.getValueField().isVisible();
    };
    // Everything happens inside this call: the field gives up the focus, the component above gets
    // it, and its callback refreshes the editor.
    humanize.closeValueField();
    // Removed because a later return of the focus would run the refresh again and raise the count.
    before.onFocus = nullptr;
    EXPECT_EQ(refreshes, 1);
    // Still visible during the refresh means the refresh left the closing to the call that had
    // begun it.
    EXPECT_TRUE(shownDuringRefresh);
    EXPECT_FALSE(humanize.getValueField().isVisible());
    EXPECT_FALSE(humanize.isValueFieldClosing());

    // An open field that nobody is closing still closes on a Section change.
    ASSERT_TRUE(drift.showValueField(true));
    ASSERT_TRUE(processor->selectSection(0, false).wasOk());
    editor->syncFromProject();
    EXPECT_FALSE(drift.getValueField().isVisible());
}

TEST_F(PerformPageTest, ClosingWithAFeelCommitPendingChangesTheSongExactlyOnce)
{
    openWithFeel(0.10, 0.0);
    auto& slider = editor->humanizeSlider;
    const auto press = pressAt(slider, 0.10);
    // Three moves but no release, so a single value of 0.35 is pending at the end.
    for (const auto value : {0.20, 0.30, 0.35})
        dragTo(slider, press, value);
    editor->feelPreviewUpdate.flush();
    const auto before = processor->getProjectSnapshot();

    auto changes = 0;
    // The counter installed by the fixture is captured before the new callback replaces it, so
    // both counts go on side by side.
    processor->beforeCommitPlaybackRequests = [&changes, counting = processor->beforeCommitPlaybackRequests]
    {
        ++changes;
        counting();
    };
    editor.reset();
    // The callback refers to a local variable, so it is taken out before the test ends; the undo
    // below is then not counted either.
    processor->beforeCommitPlaybackRequests = nullptr;

    // Counts each commit of whatever kind, so it would also catch an extra one that changed
    // neither Feel nor notes.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(feelCommits, 1);
    // Compares the snapshot pointers: a new one shows that the song was replaced and the old
    // snapshot was not altered in place.
    EXPECT_NE(processor->getProjectSnapshot(), before);
    expectFeelEverywhere(*processor->getProjectSnapshot(), 0.35, 0.0);
    ASSERT_TRUE(processor->undoManager.undo());
    expectFeelEverywhere(*processor->getProjectSnapshot(), 0.10, 0.0);
    EXPECT_FALSE(processor->undoManager.canUndo());
}

} // namespace

TEST_F(PerformPageTest, ADraggedNoteIsOneUndoStepThatUndoRestoresExactly)
{
    startWith(songWithSections(1));
    // Uses an editor of its own and leaves the fixture's empty, so no commits are counted here;
    // the undo list alone is the measure.
    auto e = openEditor();
    e->setSize(1360, 820);
    e->welcomeDialog->setVisible(false);
    auto& canvas = e->getTimelineCanvas();
    const auto before = processor->getProject();
    ASSERT_FALSE(processor->undoManager.canUndo());

    // Presses the middle of the note, away from its edges.
    const auto from = canvas.noteRect(canvas.shownNotes()[0]).getCentre();
    // The width of one beat in pixels: the timeline's width divided by the beats shown.
    const auto beat = canvas.timelineArea().getWidth() / (float)canvas.shown.lengthBeats;
    canvas.mouseDown(pointerEvent(canvas, from, from));
    // Four moves of a quarter beat add up to exactly one beat, so the note that began at 0 must
    // end at 1.0.
    for (int step = 1; step <= 4; ++step)
        canvas.mouseDrag(pointerEvent(canvas, from.translated(beat * 0.25f * (float)step, 0.0f), from,
                                      juce::ModifierKeys::leftButtonModifier, 1, true));
    canvas.mouseUp(pointerEvent(canvas, from.translated(beat, 0.0f), from, {}, 1, true));

    const auto song = processor->getProject();
    const auto& moved = song.sections[0].sequence[0].notes;
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_DOUBLE_EQ(moved[0].startBeat, 1.0);
    ASSERT_TRUE(processor->undoManager.canUndo());
    processor->undoManager.undo();
    // Compares the whole song and not just the moved note, so any side effect of the drag that
    // undo leaves behind would show.
    EXPECT_TRUE(sameProject(processor->getProject(), before, false));
    EXPECT_FALSE(processor->undoManager.canUndo()) << "the whole drag was one step";
}
