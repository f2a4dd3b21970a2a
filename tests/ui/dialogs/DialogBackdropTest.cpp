/*
 * Runs DialogBackdrop against a small component tree of a parent, a sibling and a dialog.
 * showBehind puts the backdrop into the dialog's parent and starts watching the dialog; after that
 * the tests move, resize, hide or delete the dialog and read the backdrop's bounds, visibility and
 * watched dialog. The last test paints the tree and compares pixels with colours blended from the
 * palette table.
 */
#include "ui/dialogs/DialogBackdrop.h"

#include "kit/ui/Theme.h"
#include "kit/ui/ThemeTestSupport.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

// The dimming layer behind a tool dialog: where it sits, which dialog it
// follows and for how long, and the colour it dims with.

using namespace Dunvane::test;
namespace theme = tavrel::theme;

namespace
{
// A component that paints itself in one role: the parent in base, so that the
// dimming over it can be composited in the test, the dialog in surface0.
class FilledComponent : public juce::Component
{
public:
    // Binds to the caller's colour without copying it, so the colour must outlive the component.
    // The theme colours passed here do, and a fill painted after applySelection uses the new
    // palette.
    explicit FilledComponent(const juce::Colour& roleToUse) : role(roleToUse) {}

    void paint(juce::Graphics& g) override
    {
        g.fillAll(role);
    }

private:
    const juce::Colour& role;
};

class DialogBackdropTest : public GuiTest
{
protected:
    // The theme is state shared by the whole process, so it is reset before and after each test;
    // otherwise the light variant chosen by the last test would leak into others.
    DialogBackdropTest()
    {
        resetThemeState();
        parent.setSize(400, 300);
        parent.addAndMakeVisible(other);
        dialog.setBounds(100, 80, 200, 140);
        parent.addAndMakeVisible(dialog);
    }

    ~DialogBackdropTest() override
    {
        resetThemeState();
    }

    // Child order is paint order in JUCE: a higher index lies further in front, and a component
    // that is not a child gives -1.
    int indexIn(const juce::Component& owner, juce::Component& child) const
    {
        return owner.getIndexOfChildComponent(&child);
    }

    FilledComponent parent{theme::base};
    juce::Component other;
    FilledComponent dialog{theme::surface0};
    // Declared last and therefore destroyed first, while the dialog it may still watch and the
    // parent that holds it exist.
    DialogBackdrop backdrop;
};
} // namespace

TEST_F(DialogBackdropTest, StartsHiddenAndTakesClicksForItselfOnly)
{
    EXPECT_EQ(backdrop.getName(), "Dialog backdrop");
    EXPECT_FALSE(backdrop.isVisible());
    EXPECT_EQ(backdrop.getParentComponent(), nullptr);
    EXPECT_EQ(backdrop.getWatchedDialog(), nullptr);

    // Both start as the opposite of what is expected, so a value that was not written would fail
    // the test.
    bool self = false, children = true;
    backdrop.getInterceptsMouseClicks(self, children);
    EXPECT_TRUE(self);
    EXPECT_FALSE(children);
}

TEST_F(DialogBackdropTest, CoversTheDialogsParentDirectlyBehindTheDialog)
{
    backdrop.showBehind(dialog);

    EXPECT_EQ(backdrop.getParentComponent(), &parent);
    EXPECT_TRUE(backdrop.isVisible());
    EXPECT_EQ(backdrop.getBounds(), parent.getLocalBounds());
    EXPECT_EQ(indexIn(parent, backdrop) + 1, indexIn(parent, dialog));
    EXPECT_LT(indexIn(parent, other), indexIn(parent, backdrop));
    EXPECT_EQ(backdrop.getWatchedDialog(), &dialog);

    // Shown again behind the same dialog: still one child, still just behind.
    const auto children = parent.getNumChildComponents();
    backdrop.showBehind(dialog);
    EXPECT_EQ(parent.getNumChildComponents(), children);
    EXPECT_EQ(indexIn(parent, backdrop) + 1, indexIn(parent, dialog));
}

TEST_F(DialogBackdropTest, FollowsTheDialogsMovesButNotItsParentAlone)
{
    backdrop.showBehind(dialog);

    // The backdrop listens to the dialog, not to the parent. It keeps 400 x 300 until the dialog
    // itself moves, and then takes the parent's current 500 x 360.
    parent.setSize(500, 360);
    EXPECT_EQ(backdrop.getBounds(), juce::Rectangle<int>(0, 0, 400, 300)) << "the parent alone changed";

    dialog.setTopLeftPosition(120, 90);
    EXPECT_EQ(backdrop.getBounds(), parent.getLocalBounds());

    parent.setSize(600, 400);
    dialog.setSize(220, 150);
    EXPECT_EQ(backdrop.getBounds(), parent.getLocalBounds());
}

TEST_F(DialogBackdropTest, AHiddenDialogIsLetGoAndShowingItAgainLeavesTheBackdropHidden)
{
    backdrop.showBehind(dialog);

    dialog.setVisible(false);
    EXPECT_FALSE(backdrop.isVisible());
    EXPECT_EQ(backdrop.getWatchedDialog(), nullptr);

    dialog.setVisible(true);
    EXPECT_FALSE(backdrop.isVisible()) << "only showBehind shows it again";
    EXPECT_EQ(backdrop.getWatchedDialog(), nullptr);

    parent.setSize(500, 360);
    // If the backdrop still listened, this move would resize it to 500 x 360, as in the test
    // above.
    dialog.setTopLeftPosition(10, 10);
    EXPECT_EQ(backdrop.getBounds(), juce::Rectangle<int>(0, 0, 400, 300)) << "no longer listening to the dialog";

    backdrop.showBehind(dialog);
    EXPECT_TRUE(backdrop.isVisible());
    EXPECT_EQ(backdrop.getBounds(), parent.getLocalBounds());
}

TEST_F(DialogBackdropTest, ADeletedDialogHidesIt)
{
    auto doomed = std::make_unique<juce::Component>();
    parent.addAndMakeVisible(*doomed);
    backdrop.showBehind(*doomed);
    ASSERT_TRUE(backdrop.isVisible());

    doomed.reset();
    EXPECT_FALSE(backdrop.isVisible());
    EXPECT_EQ(backdrop.getWatchedDialog(), nullptr);
}

TEST_F(DialogBackdropTest, ADialogWithoutParentOnlyReleasesThePreviousOne)
{
    backdrop.showBehind(dialog);
    juce::Component orphan;
    // A dialog without a parent offers nothing to cover. The call drops the old dialog, watches no
    // new one, and leaves the backdrop's parent, bounds and visibility as they were.
    backdrop.showBehind(orphan);

    EXPECT_EQ(backdrop.getWatchedDialog(), nullptr);
    EXPECT_TRUE(backdrop.isVisible()) << "keeps its visibility";
    EXPECT_EQ(backdrop.getParentComponent(), &parent);
    EXPECT_EQ(backdrop.getBounds(), parent.getLocalBounds());

    // The dialog before is no longer followed.
    parent.setSize(500, 360);
    dialog.setTopLeftPosition(10, 10);
    dialog.setVisible(false);
    EXPECT_TRUE(backdrop.isVisible());
    EXPECT_EQ(backdrop.getBounds(), juce::Rectangle<int>(0, 0, 400, 300));
}

TEST_F(DialogBackdropTest, ABackdropDeletedFirstLeavesTheDialogUnwatched)
{
    auto early = std::make_unique<DialogBackdrop>();
    early->showBehind(dialog);
    early.reset();

    // A listener left behind would be called here after its deletion.
    dialog.setTopLeftPosition(20, 20);
    dialog.setVisible(false);
    EXPECT_EQ(dialog.getPosition(), juce::Point<int>(20, 20));
}

TEST_F(DialogBackdropTest, DimsWithMantleInADarkThemeAndTextInALightOne)
{
    struct Case
    {
        int row;
        theme::Role role;
        float alpha;
    };
    for (const auto& c : {Case{0, theme::Role::mantle, 0.85f}, Case{1, theme::Role::text, 0.42f}})
    {
        // The table row is split into family and mode: row 0 is {0, 0} and row 1 is {0, 1}.
        theme::applySelection({c.row / 2, c.row % 2}, false);
        const juce::String id = theme::variants()[(size_t)c.row].id;
        SCOPED_TRACE(id);

        backdrop.showBehind(dialog);
        const auto image = render(parent);
        saveRendering(image, "dialogs", "backdrop-" + id);

        const auto behind = tableColour(c.row, theme::Role::base);
        // Blending the role over the parent's base gives the one colour that a single dimming pass
        // can produce.
        const auto dimmed = behind.overlaidWith(tableColour(c.row, c.role).withAlpha(c.alpha));
        for (const auto point : {juce::Point<int>(2, 2), juce::Point<int>(397, 297), juce::Point<int>(50, 150)})
            EXPECT_TRUE(coloursNear(image.getPixelAt(point.x, point.y), dimmed, 2)) << point.toString();
        // That is 120000 - 28000 = 92000 pixels. The backdrop is shown again in the second round,
        // and a second layer would darken the area beyond the tolerance.
        EXPECT_EQ(countPixelsNear(image, {0, 0, 400, 300}, dimmed, 2), 400 * 300 - 200 * 140)
            << "everything but the dialog is dimmed, once";
        EXPECT_EQ(countPixelsNear(image, dialog.getBounds(), tableColour(c.row, theme::Role::surface0), 0), 200 * 140)
            << "the dialog stays in front, undimmed";
    }
}
