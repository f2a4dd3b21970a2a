/*
 * Checks the overlay that asks what to do with unsaved changes before another project loads. The
 * fixture hosts it in a 1000 x 700 parent, and openDemo() hands it three callbacks that write to
 * one log, calls; the two that save also return saveError, where text keeps the overlay open for
 * another try and an empty result lets it close. Tests invoke onClick, the editors' key hooks and
 * keyPressed directly, so effects are there on the next line without a message loop. The last
 * tests pin the layout to exact pixels and sample renderings in two theme variants.
 */
#include "ui/dialogs/ProjectDirtyOverlay.h"

#include "kit/ui/Theme.h"
#include "kit/ui/ThemeTestSupport.h"
#include "support/UiTestSupport.h"
#include "ui/widgets/ThemedLookAndFeel.h"

#include <gtest/gtest.h>

// The unsaved-changes question: its two views, what each answer runs, that
// hiding forgets the answers, its layout and its painting.

using namespace Dunvane::test;
namespace theme = tavrel::theme;

namespace
{
class ProjectDirtyOverlayTest : public GuiTest
{
protected:
    ProjectDirtyOverlayTest()
    {
        // Theme state is global and the painting test changes it, so it is reset on both sides of
        // a test.
        resetThemeState();
        parent.setLookAndFeel(&lookAndFeel);
        parent.setSize(1000, 700);
        parent.addChildComponent(overlay);
    }

    ~ProjectDirtyOverlayTest() override
    {
        parent.setLookAndFeel(nullptr);
        resetThemeState();
    }

    // Opens the question about "Demo"; each answer is logged and gives the
    // error text the test chose.
    void openDemo(bool canSaveInPlace = true)
    {
        overlay.open(
            "Demo", canSaveInPlace, "Demo Copy", "The description",
            [this]
            {
                calls.add("save");
                // Read when the callback runs, not when the question opens, so a test can change
                // the outcome between two clicks.
                return saveError;
            },
            [this](const juce::String& name, const juce::String& description)
            {
                calls.add("copy " + name + "|" + description);
                return saveError;
            },
            [this]
            {
                // Records the overlay's state at the moment of the call, which is how a test can
                // tell that hiding and dropping the answers came first.
                calls.add(juce::String("continue, overlay ") + (overlay.isVisible() ? "shown" : "hidden")
                          + (overlay.hasCallbacks() ? ", answers kept" : ", answers dropped"));
            });
    }

    bool press(int keyCode)
    {
        return overlay.keyPressed(juce::KeyPress(keyCode));
    }

    // Members are destroyed in reverse order: the overlay first, then its parent, then the look
    // they draw with. Keep this declared ahead of the components.
    DunvaneTheme::LookAndFeel lookAndFeel;
    juce::Component parent;
    ProjectDirtyOverlay overlay;
    juce::StringArray calls;
    juce::String saveError;
};
} // namespace

TEST_F(ProjectDirtyOverlayTest, AsksAboutTheProjectWithTheAnswersItCanGive)
{
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_EQ(overlay.getName(), "Project dirty overlay");
    EXPECT_TRUE(overlay.getWantsKeyboardFocus());

    openDemo();
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_EQ(overlay.getBounds(), parent.getLocalBounds());
    EXPECT_FALSE(overlay.isCopyFormShown());
    EXPECT_EQ(overlay.messageLabel.getText(), "Save changes before loading another project?");
    EXPECT_EQ(overlay.messageLabel.getTooltip(), "Save changes before loading another project?\nDemo");
    EXPECT_EQ(overlay.projectNameLabel.getText(), "Demo");
    for (auto* shown :
         {&overlay.saveAndLoadButton, &overlay.saveCopyButton, &overlay.loadWithoutSavingButton, &overlay.cancelButton})
        EXPECT_TRUE(shown->isVisible()) << shown->getName();
    EXPECT_FALSE(overlay.saveCopyAndLoadButton.isVisible());
    EXPECT_FALSE(overlay.nameEditor.isVisible());
    // A property that was never set reads as false, so these casts also fail when the flag is
    // absent.
    EXPECT_TRUE((bool)overlay.loadWithoutSavingButton.getProperties()["danger"]);
    EXPECT_TRUE((bool)overlay.saveAndLoadButton.getProperties()["primary"]);

    // A song not saved in the library cannot be saved in place.
    openDemo(false);
    EXPECT_FALSE(overlay.saveAndLoadButton.isVisible());
    EXPECT_TRUE(overlay.saveAndLoadButton.getBounds().isEmpty());
}

TEST_F(ProjectDirtyOverlayTest, SaveAndLoadStaysOpenWithItsErrorOrCloses)
{
    openDemo();
    saveError = "Project changed outside Dunvane. Reload it before saving.";
    overlay.saveAndLoadButton.onClick();
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_EQ(overlay.statusLabel.getText(), saveError);
    EXPECT_EQ(overlay.statusLabel.getTooltip(), saveError);

    saveError.clear();
    // The same click works again because the failed save kept the callbacks; both attempts are in
    // the log.
    overlay.saveAndLoadButton.onClick();
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_FALSE(overlay.hasCallbacks());
    EXPECT_EQ(calls, juce::StringArray({"save", "save"}));
}

TEST_F(ProjectDirtyOverlayTest, TheCopyFormStartsFromTheSuggestionsAndChecksTheName)
{
    openDemo();
    overlay.saveCopyButton.onClick();
    EXPECT_TRUE(overlay.isCopyFormShown());
    EXPECT_EQ(overlay.nameEditor.getText(), "Demo Copy");
    EXPECT_EQ(overlay.descriptionEditor.getText(), "The description");
    EXPECT_TRUE(overlay.nameEditor.isVisible());
    EXPECT_TRUE(overlay.saveCopyAndLoadButton.isVisible());
    EXPECT_FALSE(overlay.saveCopyButton.isVisible());
    EXPECT_FALSE(overlay.messageLabel.isVisible());
    EXPECT_EQ(overlay.getCardBounds().getHeight(), 430);

    overlay.nameEditor.setText("  ");
    overlay.saveCopyAndLoadButton.onClick();
    EXPECT_EQ(overlay.statusLabel.getText(), "Project name required.");
    EXPECT_TRUE(calls.isEmpty());

    overlay.nameEditor.setText(" Demo 2 ");
    overlay.descriptionEditor.setText(" notes ");
    saveError = "Project already exists.";
    // Return reaches the form by two routes, the overlay's keyPressed here and the name editor's
    // own hook below, and both must submit the trimmed texts.
    EXPECT_TRUE(press(juce::KeyPress::returnKey));
    EXPECT_EQ(overlay.statusLabel.getText(), "Project already exists.");
    EXPECT_TRUE(overlay.isVisible());

    saveError.clear();
    overlay.nameEditor.onReturnKey();
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_EQ(calls, juce::StringArray({"copy Demo 2|notes", "copy Demo 2|notes"}));

    // Reopened, it starts with the question again.
    openDemo();
    EXPECT_FALSE(overlay.isCopyFormShown());
    EXPECT_EQ(overlay.getCardBounds().getHeight(), 290);
    EXPECT_FALSE(press(juce::KeyPress::returnKey)) << "Return belongs to the copy form only";
}

TEST_F(ProjectDirtyOverlayTest, LoadingWithoutSavingHidesAndForgetsBeforeItContinues)
{
    openDemo();
    overlay.loadWithoutSavingButton.onClick();
    EXPECT_EQ(calls, juce::StringArray({"continue, overlay hidden, answers dropped"}));
    EXPECT_FALSE(overlay.isVisible());

    overlay.loadWithoutSavingButton.onClick(); // a stale click
    EXPECT_EQ(calls.size(), 1);
}

TEST_F(ProjectDirtyOverlayTest, CancelAndEscapeLoadNothingAndDropTheAnswers)
{
    openDemo();
    overlay.cancelButton.onClick();
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_FALSE(overlay.hasCallbacks());

    openDemo();
    overlay.saveCopyButton.onClick();
    // A text editor handles Escape itself, so cancelling has to work from its hook as well as from
    // the overlay's keyPressed.
    overlay.descriptionEditor.onEscapeKey();
    EXPECT_FALSE(overlay.isVisible());

    openDemo();
    EXPECT_TRUE(press(juce::KeyPress::escapeKey));
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_FALSE(overlay.hasCallbacks());
    EXPECT_FALSE(press('x'));

    // Nothing that was offered before can still run.
    overlay.saveAndLoadButton.onClick();
    overlay.saveCopyAndLoadButton.onClick();
    overlay.loadWithoutSavingButton.onClick();
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(ProjectDirtyOverlayTest, ButtonsStandRightToLeftFromCancel)
{
    using R = juce::Rectangle<int>;
    openDemo();
    // 1000 x 700: a 680 x 290 card at (160, 205); content from x 184, 632 wide.
    EXPECT_EQ(overlay.getCardBounds(), R(160, 205, 680, 290));
    // The buttons end at 184 + 632 = 816 and stand 10 apart: Cancel at 816 - 82 = 734, the next at
    // 734 - 10 - 154 = 570, then 444 and 328.
    EXPECT_EQ(overlay.cancelButton.getBounds(), R(734, 391, 82, 34));
    EXPECT_EQ(overlay.loadWithoutSavingButton.getBounds(), R(570, 391, 154, 34));
    EXPECT_EQ(overlay.saveCopyButton.getBounds(), R(444, 391, 116, 34));
    EXPECT_EQ(overlay.saveAndLoadButton.getBounds(), R(328, 391, 106, 34));
    EXPECT_EQ(overlay.messageLabel.getBounds(), R(184, 281, 632, 20));
    EXPECT_EQ(overlay.statusLabel.getBounds(), R(184, 437, 632, 40));

    overlay.saveCopyButton.onClick(); // the card grows by 140, centred again
    // (700 - 430) / 2 = 135, so the top rises 70 and the bottom drops 70, which takes the button
    // row from 391 to 461.
    EXPECT_EQ(overlay.getCardBounds(), R(160, 135, 680, 430));
    EXPECT_EQ(overlay.nameEditor.getBounds(), R(184, 233, 632, 34));
    EXPECT_EQ(overlay.descriptionEditor.getBounds(), R(184, 301, 632, 144));
    EXPECT_EQ(overlay.cancelButton.getBounds(), R(734, 461, 82, 34));
    EXPECT_EQ(overlay.saveCopyAndLoadButton.getBounds(), R(574, 461, 150, 34));
    EXPECT_EQ(overlay.statusLabel.getBounds(), R(184, 507, 632, 40));
}

TEST_F(ProjectDirtyOverlayTest, PaintsBothViewsInThemeColours)
{
    for (const int variant : {0, 1})
    {
        // The order matters: the palette is switched first, the look then takes its colours from
        // it, and the components are told last.
        theme::applySelection({0, variant}, false);
        lookAndFeel.applyTheme();
        parent.sendLookAndFeelChange();
        const juce::String id = theme::variants()[(size_t)theme::state().variantIndex].id;
        SCOPED_TRACE(id.toStdString());

        openDemo();
        saveError = "Could not save project.";
        // The failing save leaves the question open with its status text, so one rendering shows
        // both message and error.
        overlay.saveAndLoadButton.onClick();
        // A plain known backdrop lets the translucent dim be computed and compared; the tolerance
        // of 2 allows for rounding in the blend.
        const auto behind = juce::Colours::black;
        auto card = overlay.getCardBounds();
        auto image = render(overlay, behind);
        saveRendering(image, "library", id + "-dirty");
        const auto dim = theme::state().isDark ? theme::mantle.withAlpha(0.85f) : theme::text.withAlpha(0.42f);
        EXPECT_TRUE(coloursNear(image.getPixelAt(3, 3), behind.overlaidWith(dim), 2));
        EXPECT_TRUE(coloursNear(image.getPixelAt(card.getRight() - 20, card.getY() + 10), theme::mantle, 1));
        EXPECT_TRUE(coloursNear(image.getPixelAt(card.getX() + 10, card.getBottom() - 10), theme::base, 1));
        // Glyph edges are blended and their place depends on the font, so text is checked by
        // counting near-matching pixels in its label.
        EXPECT_GT(countPixelsNear(image, overlay.statusLabel.getBounds(), theme::inkOnSurfaces(theme::red), 8), 10);
        EXPECT_GT(countPixelsNear(image, overlay.messageLabel.getBounds(), theme::text, 8), 10);

        overlay.saveCopyButton.onClick();
        // The form is taller than the question, so the old rectangle would put the samples in the
        // wrong place.
        card = overlay.getCardBounds();
        image = render(overlay, behind);
        saveRendering(image, "library", id + "-dirty-copy-form");
        EXPECT_TRUE(coloursNear(image.getPixelAt(card.getX() + 10, card.getBottom() - 10), theme::base, 1));
        EXPECT_TRUE(coloursNear(image.getPixelAt(card.getX() + 10, card.getY() - 3), behind.overlaidWith(dim), 2));
        EXPECT_GT(countPixelsNear(image, {card.getX() + 24, card.getY(), 200, 58}, theme::text, 8), 20)
            << "the \"Save a Copy\" title";
        overlay.cancelButton.onClick();
    }
}
