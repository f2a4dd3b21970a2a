/*
 * Drives a retouch panel without the dialog or project code around it: callbacks are replaced by
 * lambdas that record what they receive. A control change leads to a preview call, the preview's
 * result decides the feedback line and the Apply button, and finishing reports one bool. The panel
 * kind is a plain int, 0 for Quantize, 1 for Strum and 2 for Note length, and it decides which
 * controls count. The painting test uses real renderings, so the fixture resets the global theme
 * around each test.
 */
#include "ui/dialogs/RetouchPanel.h"

#include "kit/ui/Theme.h"
#include "kit/ui/ThemeTestSupport.h"
#include "support/SongBuilders.h"
#include "support/UiTestSupport.h"
#include "ui/widgets/ThemedLookAndFeel.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

// The retouch panel on its own: what its controls hand the preview, the
// target and feedback lines, how it finishes, where it takes clicks, and its
// card, pointer and shadow against the palette of every variant.

using namespace Dunvane;
using namespace Dunvane::test;
namespace theme = tavrel::theme;

namespace
{
// A one-beat note whose start the Pattern's grid leaves where it is.
NoteEvent looseNote(const char* id, double start, int pitch)
{
    return aNote(id).at(start).lasting(1.0).fixed(pitch).freeTiming();
}

// One 8-beat Section "Verse" with four notes: two two-note chords.
Project fourNoteSong(int notes = 4)
{
    // The starts 0.1 and 4.05 are no multiples of 0.25, so the notes lie off the sixteenth grid.
    std::vector<NoteEvent> events{looseNote("a", 0.1, 60), looseNote("b", 0.1, 64),
                                  looseNote("c", 4.05, 62), looseNote("d", 4.05, 65)};
    // Cuts from the end: 1 keeps only "a". A number above four would append default-constructed
    // notes.
    events.resize((size_t)notes);
    return aProject()
        .pitchSource(PitchSource::written)
        .sections({aSection("Verse").patterns(
            {aPattern("Pattern 1").category("Custom").length(8.0).quantized(Quantization::sixteenth).notes(events)})});
}

juce::String flatId(const char* own)
{
    // Gives the form in which the panel receives its selection: "a" becomes "section:0:0:a".
    return juce::String("section:0:0:") + own;
}

class RetouchPanelTest : public GuiTest
{
protected:
    RetouchPanelTest()
    {
        resetThemeState();
    }

    ~RetouchPanelTest() override
    {
        resetThemeState();
    }

    static std::unique_ptr<RetouchPanel> makePanel(int kind, std::vector<juce::String> selected = {})
    {
        auto panel = std::make_unique<RetouchPanel>(kind, fourNoteSong(), 0, selected);
        // 236 px is the Quantize height from the painting test, 201 + 7 + 28. The other kinds get
        // the same size here, so tests that depend on their layout must set their own bounds.
        panel->setBounds(0, 0, 160, 236);
        return panel;
    }
};

// One recorded call. The direction is held as an int so that the expected values can be written as
// plain numbers.
struct PreviewCall
{
    double grid, spread;
    int direction;
    double ratio;
};

// Installs a preview that logs its arguments and then succeeds, or fails with the given message if
// there is one. The vector is captured by reference, so it must stay alive for as long as the
// panel may call the preview; the message is copied.
void recordPreviews(RetouchPanel& panel, std::vector<PreviewCall>& calls, juce::String failure = {})
{
    panel.preview = [&calls, failure](double grid, double spread, StrumDirection direction, double ratio)
    {
        calls.push_back({grid, spread, (int)direction, ratio});
        return failure.isEmpty() ? juce::Result::ok() : juce::Result::fail(failure);
    };
}
} // namespace

TEST_F(RetouchPanelTest, EachKindHandsThePreviewOnlyItsOwnSetting)
{
    struct Case
    {
        int kind;
        std::function<void(RetouchPanel&)> change;
        PreviewCall expected;
    };
    // The neutral values are grid 0, spread 0, direction 0 and ratio 1. Each row expects at most
    // one of them to differ, so a setting that leaks from another kind shows up. The length knob
    // works in percent: 150 becomes a ratio of 1.5.
    const Case cases[] = {
        {0, [](RetouchPanel& p) { p.gridSelector.setSelectedIndex(3, true); }, {0.25, 0.0, 0, 1.0}},
        {0, [](RetouchPanel& p) { p.gridSelector.setSelectedIndex(5, true); }, {1.0 / 3.0, 0.0, 0, 1.0}},
        {1, [](RetouchPanel& p) { p.spreadKnob.setValue(0.25, juce::sendNotificationSync); }, {0.0, 0.25, 0, 1.0}},
        {1, [](RetouchPanel& p) { p.directionSelector.setSelectedIndex(2, true); }, {0.0, 0.0, 2, 1.0}},
        {2, [](RetouchPanel& p) { p.lengthKnob.setValue(150.0, juce::sendNotificationSync); }, {0.0, 0.0, 0, 1.5}},
        // A quantize grid chosen before the panel became a Strum panel never counts.
        {1, [](RetouchPanel& p) { p.gridSelector.setSelectedIndex(1, true); }, {0.0, 0.0, 0, 1.0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind);
        auto panel = makePanel(c.kind);
        std::vector<PreviewCall> calls;
        recordPreviews(*panel, calls);
        c.change(*panel);
        // A change that triggered no preview by itself gets one by hand, so that there is a call
        // to compare.
        if (calls.empty())
            panel->refreshPreview();
        // This has to be an ASSERT: it leaves the test at once, while an EXPECT would go on to
        // back() on an empty vector, which is undefined.
        ASSERT_FALSE(calls.empty());
        const auto& last = calls.back();
        EXPECT_NEAR(last.grid, c.expected.grid, 1e-12);
        EXPECT_NEAR(last.spread, c.expected.spread, 1e-12);
        EXPECT_EQ(last.direction, c.expected.direction);
        EXPECT_NEAR(last.ratio, c.expected.ratio, 1e-12);
    }
}

TEST_F(RetouchPanelTest, OnlyTheKindsOwnControlsShow)
{
    const std::tuple<int, const char*, bool> cases[] = {{0, "Quantize", false}, {1, "Strum", true},
                                                         {2, "Note length", false}};
    for (const auto& [kind, title, strum] : cases)
    {
        auto panel = makePanel(kind);
        EXPECT_EQ(panel->title.getText(), title);
        EXPECT_EQ(panel->gridSelector.isVisible(), kind == 0);
        EXPECT_EQ(panel->spreadKnob.isVisible(), strum);
        EXPECT_EQ(panel->directionSelector.isVisible(), strum);
        EXPECT_EQ(panel->directionName.isVisible(), strum);
        EXPECT_EQ(panel->lengthKnob.isVisible(), kind == 2);
        EXPECT_EQ(panel->lengthPresets.isVisible(), kind == 2);
        EXPECT_TRUE(panel->applyButton.isVisible());
        EXPECT_TRUE(panel->cancelButton.isVisible());
    }
}

TEST_F(RetouchPanelTest, TheQuickLengthLightsOnlyWhileTheKnobMatchesIt)
{
    auto panel = makePanel(2);
    std::vector<PreviewCall> calls;
    recordPreviews(*panel, calls);
    auto& presets = panel->lengthPresets;

    // The synchronous notification runs the knob's listeners before setValue returns, so the
    // presets can be checked on the next line.
    panel->lengthKnob.setValue(70.0, juce::sendNotificationSync);
    EXPECT_TRUE(presets.showSelection);
    EXPECT_EQ(presets.selectedIndex, 1);

    panel->lengthKnob.setValue(71.0, juce::sendNotificationSync);
    // A value of 71 matches no preset, so only the highlight goes; the stored index is kept.
    EXPECT_FALSE(presets.showSelection);
    EXPECT_EQ(presets.selectedIndex, 1);

    // "Short" is still the stored option: a click on it sets the knob again.
    presets.mouseDown(mouseEventOn(presets, presets.cellBounds(1).getCentre()));
    // The click works although option 1 is already stored, because the segments report a stored
    // option while their selection is hidden. The chain then runs from the click to the knob, and
    // from the knob to the preview as 70 / 100.
    EXPECT_DOUBLE_EQ(panel->lengthKnob.getValue(), 70.0);
    EXPECT_TRUE(presets.showSelection);
    EXPECT_NEAR(calls.back().ratio, 0.7, 1e-12);
}

TEST_F(RetouchPanelTest, TheTargetLineCountsTheSelectedNotesOrTheWholeSection)
{
    struct Case
    {
        int notes;
        std::vector<juce::String> selected;
        const char* text;
    };
    // The last row holds an id that no note in the song has. It must not count as a selected note,
    // and since nothing else is selected the line falls back to the whole Section.
    const Case cases[] = {{1, {}, "All 1 note"},
                          {4, {}, "All 4 notes"},
                          {4, {flatId("a"), flatId("b"), flatId("c")}, "3 notes selected"},
                          {4, {flatId("d")}, "1 note selected"},
                          {4, {"section:0:0:gone"}, "All 4 notes"}};
    for (const auto& c : cases)
    {
        // Built directly because makePanel always uses the full four-note song.
        RetouchPanel panel(0, fourNoteSong(c.notes), 0, c.selected);
        EXPECT_EQ(panel.target.getText(), c.text);
    }
}

TEST_F(RetouchPanelTest, AFailedPreviewDisablesApplyAndShowsItsMessageInReadableRed)
{
    auto panel = makePanel(0);
    std::vector<PreviewCall> calls;
    recordPreviews(*panel, calls, "x");
    int layoutChanges = 0;
    panel->onLayoutChanged = [&] { ++layoutChanges; };
    std::vector<bool> finishes;
    panel->onFinish = [&](bool apply) { finishes.push_back(apply); };

    panel->refreshPreview();
    panel->refreshPreview();
    EXPECT_FALSE(panel->applyButton.isEnabled());
    EXPECT_EQ(panel->feedback.getText(), "x");
    // Two refreshes failed with the same message, but only the first changed the feedback line. A
    // layout call for each failed preview would make the owner place the panel again for nothing.
    EXPECT_EQ(layoutChanges, 1);
    const auto red = panel->feedback.findColour(juce::Label::textColourId);
    // The palette's red is not used as it stands: it is first adjusted to reach a contrast of 4.5
    // on the card's colour. The bound of 4.485 below leaves a little room for rounding to 8-bit
    // channels.
    EXPECT_EQ(red, theme::improveContrast(theme::red, theme::base, 4.5f));
    EXPECT_GE(theme::contrastRatio(red, theme::base), 4.485f);

    // Return is still consumed while Apply is disabled, but it finishes with false, so a failed
    // preview cannot be applied from the keyboard.
    EXPECT_TRUE(panel->keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_EQ(finishes, std::vector<bool>{false});

    // A second finish while the first is still being handled does nothing.
    panel->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_EQ(finishes.size(), 1u);
}

TEST_F(RetouchPanelTest, KeysFinishOrWidenOnlyWithTheirOwnModifiers)
{
    struct Case
    {
        juce::KeyPress key;
        bool consumed;
        const char* outcome;
    };
    const auto ctrl = juce::ModifierKeys::ctrlModifier, shift = juce::ModifierKeys::shiftModifier,
               alt = juce::ModifierKeys::altModifier;
    // An empty outcome means that neither callback ran. Shift is accepted together with Ctrl+A but
    // not with Return, and Alt turns Ctrl+A into a key the panel leaves alone.
    const Case cases[] = {
        {juce::KeyPress(juce::KeyPress::escapeKey), true, "finish 0"},
        {juce::KeyPress(juce::KeyPress::returnKey), true, "finish 1"},
        {juce::KeyPress(juce::KeyPress::returnKey, shift, 0), false, ""},
        {juce::KeyPress('a', ctrl, 'a'), true, "select all"},
        {juce::KeyPress('a', juce::ModifierKeys(ctrl | shift), 'A'), true, "select all"},
        {juce::KeyPress('a', juce::ModifierKeys(ctrl | alt), 'a'), false, ""},
        {juce::KeyPress('a', {}, 'a'), false, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.key.getTextDescription());
        // A new panel for each key is needed because a panel that has begun to finish ignores
        // further finishes.
        auto panel = makePanel(1);
        juce::String outcome;
        // The bool becomes part of the text: "finish 1" applies, "finish 0" cancels. No preview is
        // installed, and Return must still apply.
        panel->onFinish = [&](bool apply) { outcome = "finish " + juce::String((int)apply); };
        panel->onSelectAll = [&] { outcome = "select all"; };
        EXPECT_EQ(panel->keyPressed(c.key), c.consumed);
        EXPECT_EQ(outcome, c.outcome);
    }

    // Without a select-all handler Ctrl+A is left to others.
    auto panel = makePanel(1);
    EXPECT_FALSE(panel->keyPressed(juce::KeyPress('a', ctrl, 'a')));
}

TEST_F(RetouchPanelTest, FinishingRunsAPendingPreviewFirst)
{
    auto panel = makePanel(2);
    std::vector<PreviewCall> calls;
    recordPreviews(*panel, calls);
    std::vector<bool> finishes;
    panel->onFinish = [&](bool apply)
    {
        finishes.push_back(apply);
        EXPECT_NEAR(calls.back().ratio, 1.2, 1e-12);
    };

    // The request is made before the knob moves, so a preview run right here would carry the old
    // length. The ratio of 1.2 seen in onFinish therefore has to come from a preview that finish()
    // ran before calling the handler.
    panel->previewUpdate.request(true); // as a knob drag would
    // Without a notification the knob cannot start a preview of its own, which leaves the pending
    // request as the only way to 1.2.
    panel->lengthKnob.setValue(120.0, juce::dontSendNotification);
    panel->finish(true);
    EXPECT_EQ(finishes, std::vector<bool>{true});
}

TEST_F(RetouchPanelTest, TheShadowMarginIsNotPartOfThePanel)
{
    auto panel = makePanel(0);
    // The first number picks the edge, 1 for the top and 2 for the bottom as in the painting test;
    // the second is the pointer's x.
    panel->setPointer(1, 40);
    // The card's left border is painted at x 14, so x 5 is in the margin, as x 150 is on the
    // right. At y 18 only the pointer itself takes clicks: x 40 hits it, while x 70 at the same
    // height is beside it.
    const std::tuple<int, int, bool> probes[] = {{80, 100, true}, {5, 100, false},   {80, 5, false},
                                                 {150, 100, false}, {40, 18, true}, {70, 18, false},
                                                 {80, 228, false}};
    for (const auto& [x, y, inside] : probes)
        EXPECT_EQ(panel->hitTest(x, y), inside) << x << ", " << y;
}

TEST_F(RetouchPanelTest, CardPointerAndShadowArePaintedFromThePaletteInEveryVariant)
{
    const char* kinds[] = {"quantize", "strum", "length"};
    for (int variant = 0; variant < theme::variantCount; ++variant)
    {
        theme::applySelection({variant / 2, variant % 2}, false);
        // Created after applySelection, so that colours it reads while being built belong to this
        // variant. It is declared outside the inner loop and so outlives the panels that use it.
        DunvaneTheme::LookAndFeel lookAndFeel; // the title's colour comes from it
        const juce::String variantId(theme::variants()[(size_t)variant].id);
        SCOPED_TRACE(variantId);

        for (int kind = 0; kind < 3; ++kind)
        {
            auto panel = makePanel(kind);
            panel->setLookAndFeel(&lookAndFeel);
            const auto height = kind == 0 ? 201 : kind == 1 ? 247 : 303;
            // With the extra 35 px the panels are 236, 282 and 338 px high, for kinds 0, 1 and 2.
            panel->setBounds(0, 0, 160, height + 7 + 28);
            const auto prefix = variantId + "-" + kinds[kind] + "-";

            panel->setPointer(1, 40);
            auto image = render(*panel);
            saveRendering(image, "retouch", prefix + "pointer-top");
            // The fixed coordinates are checked on the Quantize panel only; for the other kinds
            // the saved image is the record.
            if (kind == 0)
            {
                // From the inside out: the card's fill, its left border, the pointer on the top
                // edge, and the margin, where the shadow must not be opaque.
                EXPECT_TRUE(coloursNear(image.getPixelAt(18, 150), theme::base, 2));
                EXPECT_TRUE(coloursNear(image.getPixelAt(14, 150), theme::surface2, 2));
                EXPECT_TRUE(coloursNear(image.getPixelAt(40, 19), theme::base, 2));
                EXPECT_LT(image.getPixelAt(4, 150).getAlpha(), 255);
            }

            panel->setPointer(2, 120);
            image = render(*panel);
            saveRendering(image, "retouch", prefix + "pointer-bottom");
            if (kind == 0)
            {
                // Measured from the lower edge because the pointer now hangs below the card: at a
                // height of 236 this is y 217, level with the probe at y 19 on the other side.
                EXPECT_TRUE(coloursNear(image.getPixelAt(120, panel->getHeight() - 19), theme::base, 2));
            }

            panel->preview = [](double, double, StrumDirection, double)
            { return juce::Result::fail("The project changed. Press Escape and open the tool again."); };
            panel->refreshPreview();
            // The panel announces that it needs another layout but is not resized here by an
            // owner, so the test adds the 38 px itself. Without them the feedback line would have
            // no room of its own.
            panel->setSize(panel->getWidth(), panel->getHeight() + 38); // as the placement grows it
            image = render(*panel);
            saveRendering(image, "retouch", prefix + "failed-preview");
            const auto feedbackInk = panel->feedback.findColour(juce::Label::textColourId);
            EXPECT_GT(countPixelsNear(image, panel->feedback.getBounds(), feedbackInk, 40), 0);

            panel->preview = nullptr;
            panel->refreshPreview();
            // Takes the 38 px back, so that the hovered image has the same size as the first two.
            panel->setSize(panel->getWidth(), panel->getHeight() - 38);
            panel->cancelButton.setState(juce::Button::buttonOver);
            image = render(*panel);
            saveRendering(image, "retouch", prefix + "hovered-cancel");
            if (kind == 0)
            {
                const auto cancel = panel->cancelButton.getBounds();
                EXPECT_GT(countPixelsNear(image, cancel, RetouchCloseButton::crossColour(true), 40), 0);
            }
            // Detached while both objects are alive, since JUCE expects no component to use a
            // LookAndFeel that is being destroyed.
            panel->setLookAndFeel(nullptr);
        }
    }
}
