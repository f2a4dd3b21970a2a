/*
 * Drives a real popover inside a 400 by 200 window and checks it through its own fields, its
 * bounds and a rendered image. The fixture builds a two-Section song, opens the popover on one of
 * them and records each onApply call in a list, so a test can tell "closed without reporting" from
 * "reported a scale" or "reported no scale". Clicks on its buttons are delivered through the
 * message queue, so tests pump messages before they look at the result. The dismiss layer, the
 * Escape key and refresh are checked straight after the call. Theme state is shared by the whole
 * process, so the fixture resets it before and after each test.
 */
#include "ui/dialogs/SectionScalePopover.h"

#include "kit/ui/Theme.h"
#include "kit/ui/ThemeTestSupport.h"
#include "model/Scales.h"
#include "support/SongBuilders.h"
#include "support/UiTestSupport.h"
#include "ui/widgets/ThemedLookAndFeel.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

// The Section scale popover: placement, the choice it reports, its keys and
// dismiss layer, and its card painted in every theme variant.

using namespace Dunvane;
using namespace Dunvane::test;
namespace theme = tavrel::theme;

namespace
{
// What a window under the popover looks like: the editor's base fill.
class PopoverWindow : public juce::Component
{
public:
    void paint(juce::Graphics& g) override
    {
        g.fillAll(theme::base);
    }
};

// The position in this list is the root number used by ScaleSpec: index 2 is "D", so {2, "Dorian"}
// reads as D Dorian, and index 9 is "A". Reordering the list would change the names the tests
// expect.
juce::StringArray sharpRootNames()
{
    return {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
}

// "Intro" and "Verse" in a D Dorian song; Verse may have a scale of its own.
Project popoverSong(std::optional<ScaleSpec> verseScale = std::nullopt)
{
    // Verse sits at index 1, the default Section of openOn. With no scale passed in, its scale
    // stays empty and it follows the song's D Dorian.
    auto verse = aSection("Verse").patterns({aPattern("Pattern 1")}).build();
    verse.scale = std::move(verseScale);
    return aProject().scale({2, "Dorian"}).sections({aSection("Intro").patterns({aPattern("Pattern 1")}), verse});
}

class SectionScalePopoverTest : public GuiTest
{
protected:
    SectionScalePopoverTest()
    {
        // The theme is global, so a selection left by an earlier test would otherwise leak into
        // this one.
        resetThemeState();
        window.setSize(400, 200);
        // Keeps each report as an (index, scale) pair. An empty optional is a report in its own
        // right, meaning the Section should follow the song again, while no entry at all means
        // nothing was reported.
        popover.onApply = [this](int index, const std::optional<ScaleSpec>& scale)
        { applied.emplace_back(index, scale); };
    }

    ~SectionScalePopoverTest() override
    {
        resetThemeState();
    }

    // The default anchor stands for a tile that ends at y = 50, with enough room below and to the
    // right for the popover to open without being moved.
    void openOn(const Project& song, int sectionIndex = 1, juce::Rectangle<int> anchor = {128, 20, 124, 30})
    {
        popover.open(window, anchor, sectionIndex, sharpRootNames(), song);
    }

    // Picks a list entry as the user would, with its change notification.
    void choose(int root, const juce::String& scaleName)
    {
        // Item ids are the index plus one, because a JUCE ComboBox uses id 0 for "nothing
        // selected". The synchronous notification runs the popover's change handling before choose
        // returns, so tests can check the button state on the next line.
        popover.rootList.setSelectedId(root + 1, juce::sendNotificationSync);
        const auto& catalogue = scaleCatalogue();
        // The id comes from the entry's place in the catalogue, so the scale list must keep
        // catalogue order. A name that is not in the catalogue leaves the scale list as it was.
        for (size_t i = 0; i < catalogue.size(); ++i)
            if (catalogue[i].name == scaleName)
                popover.scaleList.setSelectedId((int)i + 1, juce::sendNotificationSync);
    }

    bool isPrimary(juce::Component& c)
    {
        // An unset property converts to false, so a button that was never marked counts as not
        // primary.
        return (bool)c.getProperties()["primary"];
    }

    bool isClosed()
    {
        // Closed means all three: no Section is held, the card is hidden, and the dismiss layer is
        // hidden too. A layer left visible would go on covering the window.
        return popover.sectionIndex == -1 && !popover.isVisible() && !popover.dismissLayer.isVisible();
    }

    // Members are destroyed in reverse order, so the window declared first outlives the popover
    // that becomes its child.
    PopoverWindow window;
    SectionScalePopover popover;
    std::vector<std::pair<int, std::optional<ScaleSpec>>> applied;
};
} // namespace

TEST_F(SectionScalePopoverTest, OpensUnderTheTileShowingTheScaleTheSectionFollows)
{
    openOn(popoverSong());
    EXPECT_EQ(popover.getParentComponent(), &window);
    // The card keeps the anchor's left edge and starts 6 px below it: 20 + 30 + 6 = 56.
    EXPECT_EQ(popover.getBounds(), juce::Rectangle<int>(128, 56, 252, 118));
    EXPECT_TRUE(popover.isVisible());
    // The layer covers the whole window, so a press anywhere outside the card lands on it.
    EXPECT_EQ(popover.dismissLayer.getBounds(), window.getLocalBounds());
    EXPECT_TRUE(popover.dismissLayer.isVisible());
    // The popover lies over the dismiss layer.
    EXPECT_GT(window.getIndexOfChildComponent(&popover), window.getIndexOfChildComponent(&popover.dismissLayer));

    EXPECT_EQ(popover.title.getText(), "Verse scale");
    EXPECT_EQ(popover.rootList.getNumItems(), 12);
    EXPECT_EQ(popover.rootList.getText(), "D");
    EXPECT_EQ(popover.scaleList.getNumItems(), (int)scaleCatalogue().size());
    // Verse has no scale of its own here, so the lists show the song's D Dorian and the follow
    // button is marked as chosen.
    EXPECT_EQ(popover.scaleList.getText(), "Dorian");
    EXPECT_TRUE((bool)popover.followSongButton.getProperties()["chosen"]);
    EXPECT_EQ(popover.followSongButton.getTooltip(), "This Section follows the song scale");
    EXPECT_FALSE(isPrimary(popover.applyButton));
    EXPECT_EQ(popover.applyButton.getTooltip(), "Give this Section the chosen key and scale");

    // Layout inside the card.
    EXPECT_EQ(popover.title.getBounds(), juce::Rectangle<int>(12, 10, 228, 20));
    // The rows keep a 12 px margin on both sides of the 252 px card. The root list ends at 80, an
    // 8 px gap follows, and the scale list runs from 88 to 240. The apply button also ends at 240.
    EXPECT_EQ(popover.rootList.getBounds(), juce::Rectangle<int>(12, 38, 68, 28));
    EXPECT_EQ(popover.scaleList.getBounds(), juce::Rectangle<int>(88, 38, 152, 28));
    EXPECT_EQ(popover.followSongButton.getBounds(), juce::Rectangle<int>(12, 76, 104, 28));
    EXPECT_EQ(popover.applyButton.getBounds(), juce::Rectangle<int>(160, 76, 80, 28));
}

TEST_F(SectionScalePopoverTest, StaysInsideTheWindowAndShrinksWithIt)
{
    const struct
    {
        const char* name;
        juce::Point<int> windowSize;
        // The card keeps 8 px from the window's edges. In a 400 by 200 window the furthest
        // position is x = 400 - 252 - 8 = 140 and y = 200 - 118 - 8 = 74, and an anchor at x = 0
        // is pushed right to 8. A window too small for the card shrinks it: 200 by 100 leaves 184
        // by 84. At 10 by 10 the space would be negative, so the size stops at zero.
        juce::Rectangle<int> anchor, expected;
    } cases[] = {
        {"tile near the right edge", {400, 200}, {300, 60, 124, 30}, {140, 74, 252, 118}},
        {"tile near the bottom", {400, 200}, {0, 170, 124, 30}, {8, 74, 252, 118}},
        {"small window", {200, 100}, {128, 40, 124, 30}, {8, 8, 184, 84}},
        {"no room at all", {10, 10}, {0, 0, 124, 30}, {8, 8, 0, 0}},
    };
    for (const auto& c : cases)
    {
        window.setSize(c.windowSize.x, c.windowSize.y);
        openOn(popoverSong(), 1, c.anchor);
        EXPECT_EQ(popover.getBounds(), c.expected) << c.name;
        // Each case starts from a closed popover, so its bounds come from a fresh open and not
        // from the previous window size.
        popover.close();
    }
}

TEST_F(SectionScalePopoverTest, ReportsOnlyAChangeOfTheScaleTheSectionUses)
{
    // Applying what the Section already plays in calls nothing and closes.
    openOn(popoverSong());
    // triggerClick only posts the click, so the popover is still open when it returns and the test
    // has to pump until it closes.
    popover.applyButton.triggerClick();
    EXPECT_TRUE(pumpUntil([this] { return isClosed(); }, 2000));
    EXPECT_TRUE(applied.empty());

    // "Natural Minor" and "Minor" on the same root are the same scale.
    openOn(popoverSong(ScaleSpec{9, "Natural Minor"}));
    // The lists show the catalogue's name for a scale, so the spelling "Natural Minor" appears as
    // "Minor".
    EXPECT_EQ(popover.scaleList.getText(), "Minor");
    EXPECT_FALSE((bool)popover.followSongButton.getProperties()["chosen"]);
    EXPECT_EQ(popover.followSongButton.getTooltip(), "Follow the song scale again (D Dorian)");
    // Picks what is already in use under its other spelling. The comparison must go by scale and
    // not by name, or Apply would light up and report a change that alters nothing.
    choose(9, "Minor");
    EXPECT_FALSE(isPrimary(popover.applyButton));
    popover.applyButton.triggerClick();
    EXPECT_TRUE(pumpUntil([this] { return isClosed(); }, 2000));
    EXPECT_TRUE(applied.empty());

    // Another root is a change.
    openOn(popoverSong(ScaleSpec{9, "Natural Minor"}));
    // Root 4 is E, so A Minor becomes E Minor: the same scale on another root.
    choose(4, "Minor");
    EXPECT_TRUE(popover.changed);
    EXPECT_TRUE(isPrimary(popover.applyButton));
    popover.applyButton.triggerClick();
    EXPECT_TRUE(pumpUntil([this] { return isClosed(); }, 2000));
    // An ASSERT, because the lines below read applied[0] and must not run on an empty list.
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].first, 1);
    ASSERT_TRUE(applied[0].second.has_value());
    // Compares with sameScale so that the test does not depend on which spelling of the scale name
    // is reported.
    EXPECT_TRUE(sameScale(*applied[0].second, ScaleSpec{4, "Minor"}));
}

TEST_F(SectionScalePopoverTest, SongScaleDropsOnlyAScaleOfTheSectionsOwn)
{
    openOn(popoverSong());
    // Verse already follows the song, so there is nothing to drop and the click just closes the
    // popover.
    popover.followSongButton.triggerClick();
    EXPECT_TRUE(pumpUntil([this] { return isClosed(); }, 2000));
    EXPECT_TRUE(applied.empty());

    openOn(popoverSong(ScaleSpec{9, "Minor"}));
    popover.followSongButton.triggerClick();
    EXPECT_TRUE(pumpUntil([this] { return isClosed(); }, 2000));
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].first, 1);
    // The report carries an empty optional, not a copy of D Dorian, so the Section goes on
    // following if the song scale changes later.
    EXPECT_FALSE(applied[0].second.has_value());
}

TEST_F(SectionScalePopoverTest, ReturnAppliesEscapeAndOutsideClicksClose)
{
    openOn(popoverSong());
    // C Major differs from the song's D Dorian, so there is a pending change that Return can
    // report and that the other ways of closing must throw away.
    choose(0, "Major");
    // Modified keys are not the popover's.
    EXPECT_FALSE(popover.keyPressed(juce::KeyPress(juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE(popover.keyPressed(juce::KeyPress('a')));
    EXPECT_TRUE(popover.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    // The click arrives as a mouse click would, after the key.
    EXPECT_TRUE(applied.empty());
    // Return goes through the same posted click as the mouse, so the report arrives only once
    // messages are pumped.
    EXPECT_TRUE(pumpUntil([this] { return applied.size() == 1; }, 2000));
    EXPECT_TRUE(isClosed());

    openOn(popoverSong());
    choose(0, "Major");
    EXPECT_TRUE(popover.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    // Escape closes within the key call itself, so no pumping is needed here.
    EXPECT_TRUE(isClosed());

    openOn(popoverSong());
    choose(0, "Major");
    popover.dismissLayer.mouseDown(mouseEventOn(popover.dismissLayer, {5.0f, 5.0f}));
    EXPECT_TRUE(isClosed());
    // Lets any posted click arrive before counting. The single entry is the one from Return, so
    // neither Escape nor the outside press reported its pending C Major.
    pumpUntilPostedMessagesRan();
    EXPECT_EQ(applied.size(), 1u);
}

TEST_F(SectionScalePopoverTest, RefreshKeepsThePendingChoiceAndClosesWhenTheSectionIsGone)
{
    openOn(popoverSong());
    choose(5, "Lydian");

    // The refreshed song differs in both the Section's name and the song scale. The title must
    // follow the new name, while the picked F Lydian must not be replaced by G Major.
    auto song = popoverSong();
    song.sections[1].name = "Bridge";
    song.scale = {7, "Major"};
    popover.refresh(song);
    EXPECT_EQ(popover.title.getText(), "Bridge scale");
    EXPECT_EQ(popover.rootList.getText(), "F");
    EXPECT_EQ(popover.scaleList.getText(), "Lydian");
    EXPECT_TRUE(popover.isVisible());

    // Removes the Section at index 1, the one the popover holds. Refresh must close the popover,
    // since its index no longer points at a Section.
    song.sections.pop_back();
    popover.refresh(song);
    EXPECT_TRUE(isClosed());
}

TEST_F(SectionScalePopoverTest, CardIsPaintedFromThePaletteInEveryVariant)
{
    for (int variant = 0; variant < theme::variantCount; ++variant)
    {
        // Splits the flat variant number into the pair that applySelection takes: variant 3
        // becomes {1, 1}. The look-and-feel is built after this, so it starts from the selected
        // palette.
        theme::applySelection({variant / 2, variant % 2}, false);
        DunvaneTheme::LookAndFeel lookAndFeel;
        window.setLookAndFeel(&lookAndFeel);
        const juce::String id(theme::variants()[(size_t)variant].id);
        SCOPED_TRACE(id);

        for (const auto ownScale : {false, true})
        {
            openOn(ownScale ? popoverSong(ScaleSpec{9, "Minor"}) : popoverSong());
            // Opening on A Minor alone is no change, so a different scale has to be picked before
            // Apply turns primary. The two passes together cover both looks of that button.
            if (ownScale)
                choose(4, "Phrygian");
            ASSERT_EQ(isPrimary(popover.applyButton), ownScale);

            const auto image = render(window);
            saveRendering(image, "commands", id + (ownScale ? "-section-scale-own" : "-section-scale-following-song"));

            const auto card = popover.getBounds();
            // At this height the column 6 px in lies in the 12 px margin left of the lists, so it
            // shows the bare card fill. The outermost columns and the bottom row show the border.
            const auto middle = card.getY() + 60;
            EXPECT_TRUE(coloursNear(image.getPixelAt(card.getX() + 6, middle), theme::mantle, 2));
            EXPECT_TRUE(coloursNear(image.getPixelAt(card.getX(), middle), theme::surface2, 2));
            EXPECT_TRUE(coloursNear(image.getPixelAt(card.getRight() - 1, middle), theme::surface2, 2));
            EXPECT_TRUE(coloursNear(image.getPixelAt(card.getX() + 100, card.getBottom() - 1), theme::surface2, 2));
            // The rounded corner shows the window beneath.
            EXPECT_TRUE(coloursNear(image.getPixelAt(card.getX(), card.getY()), theme::base, 2));

            // Child bounds are relative to the card, while the image covers the whole window, so
            // the card's position is added before reading pixels.
            const auto apply = popover.applyButton.getBounds() + card.getPosition();
            const auto applyFill = image.getPixelAt(apply.getX() + 4, apply.getCentreY());
            EXPECT_TRUE(coloursNear(applyFill, ownScale ? theme::mauve : theme::surface1, 2));
            EXPECT_GT(countPixelsNear(image, popover.title.getBounds() + card.getPosition(), theme::text, 40), 0);
            popover.close();
        }
        // The look-and-feel is local to this loop pass, so the window must let go of it before it
        // is destroyed.
        window.setLookAndFeel(nullptr);
    }
}
