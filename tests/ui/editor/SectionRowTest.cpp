/*
 * Checks the editor's Section row mostly by reading pixels: the Auto-Advance button is painted on
 * its own or captured with the row around it, and name fields are snapshotted and scanned for an
 * ellipsis. Expected colours are recomputed from the current theme, so a theme has to be applied
 * before they are read. Tests that need particular Sections or a name load a song first and then
 * open the editor on the processor. Later changes to the processor reach the editor through an
 * explicit syncFromProject or timerCallback. Tests that need a native window or real focus skip
 * those parts when there is no display.
 */
#include "ui/timeline/TimelineCanvas.h"

#include "kit/ui/WelcomeDialog.h"
#include "ui/editor/EditorTestSupport.h"

#include <cstdlib>

using namespace Dunvane;
using namespace Dunvane::test;
namespace theme = tavrel::theme;

namespace
{
using AutoAdvanceButton = DunvaneAudioProcessorEditor::AutoAdvanceButton;
using NameTextEditor = DunvaneAudioProcessorEditor::NameTextEditor;

// Subtracted from each minimum contrast ratio, because colour channels are rounded to whole 8-bit
// steps: a required 4.5 passes from 4.48 up.
constexpr float ratioSlack = 0.02f;

// The button painted in a chosen state over the Section row's panel.
juce::Image paintButton(AutoAdvanceButton& button, bool highlighted, bool down)
{
    // A software image keeps its pixels in ordinary memory, so getPixelAt reads back exactly what
    // was painted.
    juce::Image image(juce::Image::ARGB, button.getWidth(), button.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g(image);
    // The image starts transparent. Without this backdrop a button that paints no fill of its own
    // could not be compared with surface0.
    g.fillAll(theme::surface0);
    button.paintButton(g, highlighted, down);
    return image;
}

// Whether a pixel differs from the background enough to be part of a glyph.
bool isInk(juce::Colour pixel, juce::Colour background)
{
    // The absolute difference makes this work for light text on dark and dark text on light. Faint
    // antialiased edges stay below the threshold and do not count.
    return std::abs(pixel.getPerceivedBrightness() - background.getPerceivedBrightness()) > 0.2f;
}

// Whether the ink in the row band ends in low dots (an ellipsis) rather than
// a full-height glyph: the last few inked columns hold ink only in the
// lower half of the text.
bool endsInEllipsis(const juce::Image& image, juce::Rectangle<int> band, juce::Colour background)
{
    // Columns are scanned left to right, so this ends as the rightmost inked column, or stays -1
    // for a blank band, which has no ellipsis.
    auto last = -1;
    for (int x = band.getX(); x < band.getRight(); ++x)
        for (int y = band.getY(); y < band.getBottom(); ++y)
            if (isInk(image.getPixelAt(x, y), background))
                last = x;
    if (last < 0)
        return false;

    // The bounds start inverted so that the first inked pixel replaces both. At least one exists,
    // because last was found above.
    auto top = band.getBottom(), bottom = band.getY();
    for (int x = band.getX(); x <= last; ++x)
        for (int y = band.getY(); y < band.getBottom(); ++y)
            if (isInk(image.getPixelAt(x, y), background))
            {
                top = juce::jmin(top, y);
                bottom = juce::jmax(bottom, y);
            }
    // Halfway down the ink actually found, not the band: ink from row 8 to row 18 gives 13, so
    // rows 8 to 12 must be empty at the end of the text.
    const auto middle = (top + bottom) / 2;
    // Seven columns, ending at the last inked one. A single inked pixel above the middle means a
    // taller glyph ends the text.
    for (int x = last - 6; x <= last; ++x)
        for (int y = top; y < middle; ++y)
            if (isInk(image.getPixelAt(x, y), background))
                return false;
    return true;
}

class SectionRowTest : public EditorTest
{
protected:
    // The editor on the real clock, with the welcome dialog closed.
    std::unique_ptr<DunvaneAudioProcessorEditor> open()
    {
        auto seams = editorSeams();
        seams.nowMs = {};
        auto editor = std::make_unique<DunvaneAudioProcessorEditor>(*processor, seams);
        editor->welcomeDialog->setVisible(false);
        return editor;
    }
};

TEST_F(SectionRowTest, AutoAdvanceShowsADotWhenOnAndARingWhenOffOnEveryTheme)
{
    AutoAdvanceButton button;
    button.setBounds(0, 0, 110, 30);
    // The 8 x 8 dot therefore covers x 10 to 17 and y 11 to 18.
    const juce::Point<int> centre(14, 15); // the 8 x 8 dot's centre

    for (int variant = 0; variant < theme::variantCount; ++variant)
    {
        // The flat variant number splits into a pair, two variants to each first index: variant 5
        // becomes {2, 1}.
        theme::applySelection({variant / 2, variant % 2}, false);
        const juce::String id = theme::variants()[(size_t)variant].id;
        struct State
        {
            bool enabled, highlighted, down;
            juce::Colour fill;
        };
        // Built anew for each variant, because the theme colours are copied when the table is made
        // and must be those of the selection just applied. The last row passes highlighted and
        // down as true to show that being disabled overrides both.
        const State states[] = {{true, false, false, theme::surface0},
                                {true, true, false, theme::surface1},
                                {true, true, true, theme::surface2},
                                {false, true, true, theme::surface0}}; // disabled: never filled

        for (const auto& state : states)
        {
            button.setEnabled(state.enabled);
            for (const auto on : {true, false})
            {
                button.setToggleState(on, juce::dontSendNotification);
                const auto image = paintButton(button, state.highlighted, state.down);
                const auto label =
                    id + (on ? " on" : " off") + (state.down ? " down" : "") + (state.enabled ? "" : " disabled");

                // A point near the top edge, above the label and right of the dot, where only the
                // button's fill shows.
                EXPECT_EQ(image.getPixelAt(60, 3), state.fill) << label;
                if (on)
                {
                    const auto dot = image.getPixelAt(centre.x, centre.y);
                    EXPECT_EQ(dot, theme::improveContrast(theme::mauve, state.fill, 3.0f)) << label;
                    EXPECT_GE(theme::contrastRatio(dot, state.fill), 3.0f - ratioSlack) << label;
                }
                else
                {
                    // The ring is hollow, so its centre shows the bare fill.
                    EXPECT_EQ(image.getPixelAt(centre.x, centre.y), state.fill) << label;
                    const auto ring =
                        DunvaneTheme::readableTextColour(theme::subtext0, 0.6f, {state.fill}, 3.3f);
                    // The ring colour is laid over the fill first, so that the contrast measured
                    // is that of the blended colour on screen, even if the ring is translucent.
                    EXPECT_GE(theme::contrastRatio(state.fill.overlaidWith(ring), state.fill), 3.3f - ratioSlack)
                        << label;
                    // The 9 x 9 area just encloses the ring. The match is much looser than the one
                    // for the label below (40 against 8), since a thin curved line is largely
                    // antialiased.
                    EXPECT_GT(countPixelsNear(image, {10, 11, 9, 9}, state.fill.overlaidWith(ring), 40), 4) << label;
                }

                auto text =
                    on ? theme::improveContrast(theme::mauve.interpolatedWith(theme::text, 0.52f), state.fill, 4.5f)
                       : theme::improveContrast(theme::subtext0.interpolatedWith(theme::mauve, 0.4f), state.fill, 3.5f);
                // Measured before the disabled fade below, so the minimum applies to the
                // full-strength colour and not to the dimmed label.
                EXPECT_GE(theme::contrastRatio(text, state.fill), (on ? 4.5f : 3.5f) - ratioSlack) << label;
                if (!state.enabled)
                    text = text.withMultipliedAlpha(0.45f);
                // The area starts at x 22, clear of the dot or ring, so only label pixels can
                // match.
                EXPECT_GT(countPixelsNear(image, {22, 0, 80, 30}, state.fill.overlaidWith(text), 8), 10) << label;
            }
        }
    }
}

TEST_F(SectionRowTest, SectionRowRenderingsShowEveryButtonState)
{
    // Without a display the idle, hovered and pressed renderings are still made; only the
    // keyboard-focused one is left out.
    const bool focusable = hasDisplay();
    for (int variant = 0; variant < theme::variantCount; ++variant)
    {
        const juce::String id = theme::variants()[(size_t)variant].id;
        for (const auto edited : {false, true})
        {
            startWith(songWithSections(3));
            // Writing straight after loading leaves no pending edits, so the write button starts
            // disabled. The renamed Section below is what enables it.
            processor->writeProjectEdits();
            auto editor = open();
            theme::applySelection({variant / 2, variant % 2}, false);
            if (edited)
            {
                auto song = processor->getProject();
                song.sections[0].name = "Verse";
                ASSERT_TRUE(processor->replaceProject(song, true, true).wasOk());
                editor->syncFromProject();
            }
            ASSERT_EQ(editor->writeButton.isEnabled(), edited);

            auto& button = editor->autoAdvanceButton;
            button.setEnabled(true);
            if (focusable)
            {
                // Keyboard focus needs a native window, so the editor is put on the desktop only
                // when one can be made.
                editor->addToDesktop(0);
                editor->setVisible(true);
            }
            for (const auto on : {false, true})
            {
                button.setToggleState(on, juce::dontSendNotification);
                struct State
                {
                    const char* name;
                    juce::Button::ButtonState state;
                    bool focused;
                };
                for (const auto& state : {State{"idle", juce::Button::buttonNormal, false},
                                          State{"hovered", juce::Button::buttonOver, false},
                                          State{"pressed", juce::Button::buttonDown, false},
                                          State{"keyboard-focused", juce::Button::buttonNormal, true}})
                {
                    // Focus is requested only for the focused state, and that state is skipped if
                    // the request fails. This runs before setState, so skipping leaves no button
                    // state behind.
                    if (state.focused && (!focusable || !giveKeyboardFocus(button)))
                        continue;
                    button.setState(state.state);
                    const auto image = editor->contentWrapper.createComponentSnapshot(editor->sectionRowArea);
                    saveRendering(image, "editor/section-row",
                                  id + "-" + (on ? "on" : "off") + "-" + state.name
                                      + (edited ? "-write-enabled" : "-write-disabled"));

                    // The button's bounds are relative to the content wrapper, while the snapshot
                    // begins at the row's corner: a button at x 300 in a row at x 12 would be
                    // found at 288.
                    const auto local =
                        button.getBounds().translated(-editor->sectionRowArea.getX(), -editor->sectionRowArea.getY());
                    // The same offset inside the button as the dot's centre in the directly
                    // painted test.
                    const auto dot = image.getPixelAt(local.getX() + 14, local.getY() + 15);
                    // The keyboard-focused case uses buttonNormal, so it expects the idle fill;
                    // focus shows only in the outline counted below.
                    const auto fill = state.state == juce::Button::buttonDown   ? theme::surface2
                                      : state.state == juce::Button::buttonOver ? theme::surface1
                                                                                : theme::surface0;
                    EXPECT_EQ(dot, on ? theme::improveContrast(theme::mauve, fill, 3.0f) : fill)
                        << id << " " << state.name;
                    if (state.focused)
                    {
                        EXPECT_GT(countPixelsNear(image, local, theme::focusColour(), 8), 40) << id;
                    }
                    button.setState(juce::Button::buttonNormal);
                }
            }
            if (focusable)
                editor->removeFromDesktop();

            // The written state of the whole editor, once per variant.
            if (edited)
                saveRendering(render(editor->contentWrapper), "editor", id + "-written");
        }
    }
}

TEST_F(SectionRowTest, ANameTooLongForItsFieldEndsInAnEllipsisAtRest)
{
    auto editor = open();
    auto& field = editor->instanceNameEditor;
    field.setSize(150, 26);
    const auto tip = juce::String("Click to rename this instance. Enter confirms; Escape cancels.");
    field.setTooltip(tip);

    field.setText("Wide Warm Wandering Waves Everywhere", false);
    EXPECT_FALSE(field.isReadOnly()) << "the instance can be renamed";
    EXPECT_EQ(field.getTooltip(), "Wide Warm Wandering Waves Everywhere\n" + tip);
    const auto image = render(field);
    saveRendering(image, "editor", "instance-name-at-rest");
    // One pixel left of the scanned band, at mid-height, so it samples the field's background. The
    // later checks in this test reuse it.
    const auto background = image.getPixelAt(3, 13);
    EXPECT_TRUE(endsInEllipsis(image, {4, 4, 140, 18}, background));

    field.setText("Mi", false); // fits: no ellipsis
    EXPECT_FALSE(endsInEllipsis(render(field), {4, 4, 140, 18}, background));

    field.setText({}, false);
    // With no text, the tooltip is the tip alone, with no leading line break.
    EXPECT_EQ(field.getTooltip(), tip);
    EXPECT_EQ(field.getTextToShowWhenEmpty(), "Name this instance");
    const auto empty = render(field);
    auto inked = 0;
    for (int x = 0; x < 150; ++x)
        inked += isInk(empty.getPixelAt(x, 13), background) ? 1 : 0;
    EXPECT_GT(inked, 3); // the placeholder shows

    // The opposite case: a name without a tip gives the name alone, with no trailing line break.
    field.setTooltip({});
    field.setText("Amber Koi", false);
    EXPECT_EQ(field.getTooltip(), "Amber Koi");
}

TEST_F(SectionRowTest, InlineRenameOpensOverItsTileOnlyForAnExistingSection)
{
    startWith(songWithSections(4));
    auto editor = open();
    auto& strip = editor->sequenceStrip;
    auto& field = editor->sectionNameEditor;

    // Four Sections have indexes 0 to 3, so 4 is just past the end and -1 just before the start.
    // Both must leave the rename closed, which renamingSectionIndex marks with -1.
    editor->beginSectionRename(4);
    editor->beginSectionRename(-1);
    EXPECT_EQ(editor->renamingSectionIndex, -1);
    EXPECT_FALSE(field.isVisible());

    // A fixed height makes the tile bounds predictable: 40 less one pixel above and below gives
    // the 38 expected next.
    strip.setSize(strip.getWidth(), 40);
    EXPECT_EQ(strip.getTileBounds(3), juce::Rectangle<int>(384, 1, 124, 38));
    editor->beginSectionRename(3);
    EXPECT_EQ(editor->renamingSectionIndex, 3);
    EXPECT_EQ(field.getParentComponent(), &strip);
    // The tile inset by 2 on every side: 384 + 2, 1 + 2, 124 - 4 and 38 - 4. These are strip
    // coordinates, as the strip is the field's parent.
    EXPECT_EQ(field.getBounds(), juce::Rectangle<int>(386, 3, 120, 34));
    EXPECT_TRUE(field.isVisible());
    EXPECT_EQ(field.getText(), "Section 4");
    EXPECT_FALSE(field.isReadOnly()) << "the name can be typed";

    // Another Section becoming active closes the inline field.
    ASSERT_TRUE(processor->selectSection(1, false).wasOk());
    // Selecting a Section changes only the processor here; the editor notices on its timer tick,
    // called directly so the test need not wait.
    editor->timerCallback();
    EXPECT_EQ(editor->renamingSectionIndex, -1);
    EXPECT_FALSE(field.isVisible());
}

TEST_F(SectionRowTest, ARealPointerOverAutoAdvanceHighlightsItAndExplainsIt)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    auto editor = open();
    editor->setTopLeftPosition(0, 0);
    editor->addToDesktop(0);
    editor->setVisible(true);
    // The window may appear only after messages have been handled, and the pointer cannot be aimed
    // at the button before it is showing.
    ASSERT_TRUE(pumpUntil([&] { return editor->getPeer() != nullptr && editor->isShowing(); }));

    auto& button = editor->autoAdvanceButton;
    button.setEnabled(true);
    button.setTooltip("Auto-Advance: follow the DAW through the Sections");
    // In screen coordinates: 60 pixels from the button's left edge, at mid-height.
    const auto target = button.getScreenBounds().getCentre().withX(button.getScreenX() + 60);
    ASSERT_TRUE(movePointerOntoUntil(*editor, target, [&] { return button.isOver(); }));
    // Set before the tick, which then has to put this button's tooltip in the help dock.
    underMouse = &button;
    editor->timerCallback();
    EXPECT_EQ(editor->helpDock.getText(), "Auto-Advance: follow the DAW through the Sections");

    const auto image = editor->contentWrapper.createComponentSnapshot(button.getBounds());
    EXPECT_EQ(image.getPixelAt(60, 3), theme::surface1);

    // A click into the instance name shows the field as typed; leaving it, the ellipsis again.
    auto& field = editor->instanceNameEditor;
    // The same 150 x 26 size as in the at-rest test, so the same band and background pixel apply.
    field.setBounds(300, 12, 150, 26);
    field.setText("Wide Warm Wandering Waves Everywhere", false);
    const auto band = juce::Rectangle<int>(4, 4, 140, 18);
    auto atRest = field.createComponentSnapshot(field.getLocalBounds());
    const auto background = atRest.getPixelAt(3, 13);
    EXPECT_TRUE(endsInEllipsis(atRest, band, background));

    ASSERT_TRUE(giveKeyboardFocus(field));
    EXPECT_FALSE(endsInEllipsis(field.createComponentSnapshot(field.getLocalBounds()), band, background));
    // Moving focus to the editor takes it from the field, which must then shorten the name again.
    ASSERT_TRUE(giveKeyboardFocus(*editor));
    EXPECT_TRUE(endsInEllipsis(field.createComponentSnapshot(field.getLocalBounds()), band, background));
    editor->removeFromDesktop();
}

TEST_F(SectionRowTest, TheToggleFollowsTheProcessorOnEveryRefresh)
{
    startWith(songWithSections(2));
    auto editor = open();
    EXPECT_FALSE(editor->autoAdvanceButton.getToggleState());
    // Changes the processor alone; the button is expected to follow once syncFromProject runs.
    processor->onAutoAdvanceChanged(true);
    editor->syncFromProject();
    EXPECT_TRUE(editor->autoAdvanceButton.getToggleState());
}
TEST_F(SectionRowTest, TheInstanceNameTooltipIsTheNameThenHowToRenameIt)
{
    auto song = songWithSections(2);
    song.name = "Amber Koi";
    startWith(song);
    auto editor = open();
    // No tooltip is set in this test, so this wording has to come from the editor itself.
    const juce::String howTo = "Click to rename this instance. Enter confirms; Escape cancels.";
    EXPECT_EQ(editor->instanceNameEditor.getText(), "Amber Koi");
    EXPECT_EQ(editor->instanceNameEditor.getTooltip(), "Amber Koi\n" + howTo);

    editor->instanceNameEditor.setText({}, false);
    EXPECT_EQ(editor->instanceNameEditor.getTooltip(), howTo);
}

} // namespace
