/*
 * Checks the groove display and the groove picker by calling their key and mouse handlers directly
 * and by reading pixels from rendered images. Numbered sample presets feed both widgets, and
 * callbacks write into local vectors and counters, so a test can compare the whole sequence of
 * reports. Expected positions follow from the sizes given to the widgets, and expected colours
 * from the variant that the fixture selects before each test.
 */
#include "ui/widgets/GrooveControls.h"

#include "kit/ui/Theme.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace Dunvane::test;
namespace theme = tavrel::theme;

namespace
{
class GrooveControlsTest : public GuiTest
{
protected:
    GrooveControlsTest()
    {
        theme::applySelection({0, 0}, false);
    }
};

// Names count from one while indices count from zero, so index 1 is "Preset 2". Rhythm and preview
// notes stay at their defaults, and a count of 0 gives an empty list.
std::vector<GrooveChoice> grooveChoices(int count)
{
    std::vector<GrooveChoice> choices;
    for (int i = 0; i < count; ++i)
    {
        GrooveChoice choice;
        choice.name = "Preset " + juce::String(i + 1);
        choice.description = "Steady eighths";
        choices.push_back(choice);
    }
    return choices;
}

struct GrooveCalls
{
    std::vector<int> steps;
    int opens = 0;
};

// The callbacks hold a reference to calls, so it must exist for as long as the display can still
// fire them.
void wireDisplay(Instrument::GrooveDisplay& display, GrooveCalls& calls)
{
    display.stepped = [&calls](int delta) { calls.steps.push_back(delta); };
    display.opened = [&calls] { ++calls.opens; };
}
} // namespace

TEST_F(GrooveControlsTest, DisplaySplitsIntoArrowsAndName)
{
    Instrument::GrooveDisplay display;
    display.setBounds(0, 0, 300, 30);
    // Each arrow takes 30 px and a gap of 6 px, which leaves 300 - 2 * 36 = 228 px for the name.
    const auto parts = display.areas();
    EXPECT_EQ(parts.left, juce::Rectangle<float>(0, 0, 30, 30));
    EXPECT_EQ(parts.right, juce::Rectangle<float>(270, 0, 30, 30));
    EXPECT_EQ(parts.name, juce::Rectangle<float>(36, 0, 228, 30));
}

TEST_F(GrooveControlsTest, DisplayKeysAndClicksStepOrOpen)
{
    Instrument::GrooveDisplay display;
    display.setBounds(0, 0, 300, 30);
    GrooveCalls calls;
    wireDisplay(display, calls);

    // Left and right step by -1 and 1, space and down open the picker. Up and letters return
    // false, so they stay free for other handlers.
    EXPECT_TRUE(display.keyPressed(juce::KeyPress(juce::KeyPress::leftKey)));
    EXPECT_TRUE(display.keyPressed(juce::KeyPress(juce::KeyPress::rightKey)));
    EXPECT_TRUE(display.keyPressed(juce::KeyPress(juce::KeyPress::spaceKey)));
    EXPECT_TRUE(display.keyPressed(juce::KeyPress(juce::KeyPress::downKey)));
    EXPECT_FALSE(display.keyPressed(juce::KeyPress(juce::KeyPress::upKey)));
    EXPECT_FALSE(display.keyPressed(juce::KeyPress('a')));
    EXPECT_EQ(calls.steps, (std::vector<int>{-1, 1}));
    EXPECT_EQ(calls.opens, 2);

    // One click each in the left arrow, the name and the right arrow: two more steps, and the
    // third open.
    for (const auto x : {10.0f, 150.0f, 290.0f})
        display.mouseUp(pointerEvent(display, {x, 15.0f}, {x, 15.0f}));
    EXPECT_EQ(calls.steps, (std::vector<int>{-1, 1, -1, 1}));
    EXPECT_EQ(calls.opens, 3);

    // The same click stepped by -1 a moment ago; on a disabled display the count has to stay at
    // four.
    display.setEnabled(false);
    display.mouseUp(pointerEvent(display, {10.0f, 15.0f}, {10.0f, 15.0f}));
    EXPECT_EQ(calls.steps.size(), 4u);
}

TEST_F(GrooveControlsTest, DisplayNamesThePresetAndTagsThePicker)
{
    Instrument::GrooveDisplay display;
    display.setBounds(0, 0, 300, 30);
    display.setChoices(grooveChoices(3));
    display.presetIndex = 1;
    EXPECT_EQ(display.shownName(), "Preset 2");
    display.edited = true;
    EXPECT_EQ(display.shownName(), "Preset 2 (edited)");
    // One past the last of three choices. The name is empty, without a lone "(edited)" although
    // that flag is still set.
    display.presetIndex = 3;
    EXPECT_EQ(display.shownName(), "");

    // The tag reads "Close" while the picker is open: a wider mark of
    // overlay1 right of the name.
    display.presetIndex = 0;
    display.edited = false;
    // Each call sets pickerOpen itself, so the order in which the two counts below are evaluated
    // does not matter.
    const auto tagInk = [&display](bool open)
    {
        display.pickerOpen = open;
        const auto image = render(display, theme::base);
        return countPixelsNear(image, {36, 0, 228, 30}, theme::overlay1, 40);
    };
    EXPECT_GT(tagInk(true), tagInk(false) + 10);

    const auto image = render(display, theme::base);
    EXPECT_EQ(image.getPixelAt(5, 15), theme::surface1) << "left arrow box";
    EXPECT_EQ(image.getPixelAt(40, 5), theme::surface1) << "name plate";
    EXPECT_GT(countPixelsNear(image, {100, 5, 90, 20}, theme::improveContrast(theme::text, theme::surface1, 4.5f), 40),
              10);
}

TEST_F(GrooveControlsTest, PickerGridTakesFiveColumnsOnlyWhenRowsGetLow)
{
    struct Case
    {
        int presets, height, columns;
        float cellHeight;
    };
    // The 416 px width and the height each lose 8 px per side. With 13 presets in 300 px, four
    // columns need four rows of 284 / 4 = 71 px, so five columns are used and three rows get 284 /
    // 3 = 94.67 px. In 1000 px the rows could be 246 px high, but they stop at 104. No presets at
    // all still gives a valid cell size.
    const Case cases[] = {
        {8, 200, 4, 92.0f},    // two rows of four
        {13, 400, 4, 96.0f},   // four rows of 96 px
        {13, 300, 5, 94.67f},  // four rows would be 71 px: three rows of five
        {13, 1000, 4, 104.0f}, // cells at most 104 px high
        {0, 200, 4, 104.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.presets) + " presets in " + juce::String(c.height));
        Instrument::GroovePicker picker;
        picker.setChoices(grooveChoices(c.presets));
        picker.setSize(416, c.height);
        EXPECT_EQ(picker.columns(), c.columns);
        // The second cell of the second row lies exactly one cell width and one cell height from
        // the 8 px margin, so one rectangle checks size and origin together.
        const auto cell = picker.cellBounds(c.columns + 1);
        EXPECT_FLOAT_EQ(cell.getWidth(), 400.0f / (float)c.columns);
        EXPECT_NEAR(cell.getHeight(), c.cellHeight, 0.01);
        EXPECT_FLOAT_EQ(cell.getX(), 8.0f + cell.getWidth());
        EXPECT_FLOAT_EQ(cell.getY(), 8.0f + cell.getHeight());
    }
}

TEST_F(GrooveControlsTest, PickerReportsHoverOnceAndChoosesOnRelease)
{
    Instrument::GroovePicker picker;
    picker.setChoices(grooveChoices(8));
    picker.setSize(416, 200);
    std::vector<int> hovers, chosen;
    picker.hovered = [&hovers](int i) { hovers.push_back(i); };
    picker.chosen = [&chosen](int i) { chosen.push_back(i); };

    // Eight presets make cells of 100 by 92 px starting at (8, 8). The first two moves stay in
    // cell 0 and report once, (120, 120) is column 1 of row 1 and so cell 5, and (2, 2) is in the
    // margin and gives -1. Leaving the picker then reports nothing new.
    const auto move = [&picker](float x, float y) { picker.mouseMove(pointerEvent(picker, {x, y}, {x, y})); };
    move(20, 20);
    move(30, 30);
    move(120, 120);
    move(2, 2);
    picker.mouseExit(pointerEvent(picker, {0, 0}, {0, 0}));
    EXPECT_EQ(hovers, (std::vector<int>{0, 5, -1}));

    // The pointer hovers over cell 5 again first; the release reports the choice and also clears
    // the hover.
    move(120, 120);
    picker.mouseUp(pointerEvent(picker, {120, 120}, {120, 120}));
    EXPECT_EQ(chosen, std::vector<int>{5});
    EXPECT_EQ(picker.hoverIndex, -1);

    picker.setChoices(grooveChoices(2));
    EXPECT_EQ(picker.hoverIndex, -1);
}

TEST_F(GrooveControlsTest, PickerDrawsTheCurrentCardAndRhythms)
{
    Instrument::GroovePicker picker;
    // Card 1 gets a rhythm and card 2 gets notes, while card 0 stays bare as the reference for the
    // outline check.
    auto choices = grooveChoices(8);
    choices[1].rhythm.steps = {3, 2, 1, 0, 2, 2, 2, 2};
    choices[2].previewNotes = {{0.0, 1.0, 60, 1.0f}, {1.0, 1.0, 64, 0.85f}, {2.0, 1.0, 67, 0.5f}};
    choices[2].previewBeats = 4.0;
    picker.setChoices(std::move(choices));
    picker.currentIndex = 1;
    picker.setSize(416, 200);
    const auto image = render(picker);
    saveRendering(image, "tool-widgets", "groove-picker-cards");

    EXPECT_EQ(image.getPixelAt(4, 100), theme::mantle);
    // Around the top edge of a card: only the current one has an outline.
    const auto topEdge = [&picker](int i)
    { return picker.cellBounds(i).reduced(4.0f).toNearestInt().translated(0, -1).withHeight(2).reduced(6, 0); };
    // The strip is two pixels high, so this is its full pixel count: 80 * 2 = 160 for a 100 px
    // cell. Card 0 must match the background in all of them, the current card in fewer than 80.
    const auto bareCount = topEdge(0).getWidth() * 2;
    EXPECT_LT(countPixelsNear(image, topEdge(1), theme::mantle, 2), bareCount / 2) << "the current card's outline";
    EXPECT_EQ(countPixelsNear(image, topEdge(0), theme::mantle, 2), bareCount);
    EXPECT_GT(countPixelsNear(image, picker.cellBounds(1).toNearestInt(), DunvaneTheme::distinctAccent(), 10), 10)
        << "hit bars";
    EXPECT_GT(countPixelsNear(image, picker.cellBounds(2).toNearestInt(), theme::mauve.withAlpha(1.0f), 60), 0)
        << "the loud preview note";
}

TEST_F(GrooveControlsTest, PreviewNotesAreColouredByVelocity)
{
    EXPECT_EQ(Instrument::previewNoteColour(127), theme::mauve.withAlpha(0.9f));
    EXPECT_EQ(Instrument::previewNoteColour(110), DunvaneTheme::distinctAccent().withAlpha(0.9f));
    EXPECT_EQ(Instrument::previewNoteColour(80), theme::teal.withAlpha(0.9f));
    EXPECT_NEAR(Instrument::previewNoteColour(1).getFloatAlpha(), 0.9f * 0.12f, 0.01f);
    EXPECT_NEAR(Instrument::previewNoteColour(35).getFloatAlpha(), 0.9f * (34.0f / 69.0f * 0.88f + 0.12f), 0.01f);
}
