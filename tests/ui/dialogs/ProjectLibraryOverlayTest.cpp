/*
 * Checks the overlay that lists stored projects beside a name and description form and passes
 * saving, loading, deleting and opening the folder to four callbacks, which the fixture logs in
 * calls. open() and setProjects() fill the rows and choose an entry by its key, the file's full
 * path; setCurrentProject() marks the loaded one, which need not be the chosen one. Deleting and
 * overwriting first raise a question, and the form's actions are blocked until it is confirmed,
 * cancelled or dropped. Some tests use triggerClick() and must run the message loop; others call
 * onClick and see the effect at once.
 */
#include "ui/dialogs/ProjectLibraryOverlay.h"

#include "kit/ui/Theme.h"
#include "kit/ui/ThemeTestSupport.h"
#include "support/UiTestSupport.h"
#include "ui/widgets/ThemedLookAndFeel.h"

#include <gtest/gtest.h>

#include <vector>

// The project library overlay: what each control does, the question before a
// delete or an overwrite, the rows, the layout and the painting, sampled
// against the theme.

using namespace Dunvane::test;
namespace theme = tavrel::theme;

namespace
{
const juce::File folder("/projects");

std::vector<ProjectLibraryEntry> threeEntries()
{
    return {{folder.getChildFile("Alpha.json"), "Alpha", "First"},
            {folder.getChildFile("Beta.json"), "Beta", "Second"},
            {folder.getChildFile("Gamma.json"), "Gamma", ""}};
}

// Builds the key the way the entries build their files, from the same folder, so that the two
// compare equal.
juce::String keyOf(const char* fileName)
{
    return folder.getChildFile(fileName).getFullPathName();
}

juce::String variantId()
{
    return theme::variants()[(size_t)theme::state().variantIndex].id;
}

// A property that was never set reads as false, so a false result does not tell an unset flag from
// a cleared one.
bool flag(const juce::Component& component, const char* name)
{
    return (bool)component.getProperties()[name];
}

class ProjectLibraryOverlayTest : public GuiTest
{
protected:
    ProjectLibraryOverlayTest()
    {
        resetThemeState();
        parent.setLookAndFeel(&lookAndFeel);
        parent.setSize(1000, 700);
        parent.addChildComponent(overlay);
        // These handlers stay in place while the overlay is opened and closed, unlike the action
        // given to confirmOverwrite(), which is dropped with its question.
        overlay.onSaveAs = [this](const juce::String& name, const juce::String& description)
        { calls.add("save " + name + "|" + description); };
        overlay.onLoad = [this](const juce::File& file) { calls.add("load " + file.getFileName()); };
        overlay.onDelete = [this](const juce::File& file) { calls.add("delete " + file.getFileName()); };
        overlay.onOpenFolder = [this] { calls.add("folder"); };
    }

    ~ProjectLibraryOverlayTest() override
    {
        parent.setLookAndFeel(nullptr);
        resetThemeState();
    }

    bool press(int keyCode)
    {
        return overlay.keyPressed(juce::KeyPress(keyCode));
    }

    // There is no range check: the index must lie within the projects set last.
    juce::TextButton& row(int index)
    {
        return *overlay.rows[(size_t)index];
    }

    // Declared first so that it is destroyed last, after the components that draw with it.
    DunvaneTheme::LookAndFeel lookAndFeel;
    juce::Component parent;
    ProjectLibraryOverlay overlay;
    juce::StringArray calls;
};
} // namespace

// --- Opening and the selection -----------------------------------------------

TEST_F(ProjectLibraryOverlayTest, OpensHiddenBuiltOverTheParentWithTheKeysEntry)
{
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_EQ(overlay.getName(), "Project library overlay");
    EXPECT_TRUE(overlay.getWantsKeyboardFocus());

    // Leaves a status behind, to show that opening clears it.
    overlay.setStatus("old", true);
    overlay.open(threeEntries(), keyOf("Beta.json"));
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_EQ(overlay.getBounds(), parent.getLocalBounds());
    EXPECT_EQ(overlay.getSelectedEntry(), 1);
    EXPECT_EQ(overlay.nameEditor.getText(), "Beta");
    EXPECT_EQ(overlay.descriptionEditor.getText(), "Second");
    EXPECT_EQ(overlay.statusLabel.getText(), "");
    EXPECT_TRUE(row(1).getToggleState());
    EXPECT_FALSE(row(0).getToggleState());

    // A key that names no entry selects nothing and empties the form.
    overlay.open(threeEntries(), keyOf("Delta.json"));
    EXPECT_EQ(overlay.getSelectedEntry(), -1);
    EXPECT_EQ(overlay.nameEditor.getText(), "");
    EXPECT_EQ(overlay.descriptionEditor.getText(), "");
}

TEST_F(ProjectLibraryOverlayTest, NewEntriesKeepTheSelectedFileUnlessAKeyIsGiven)
{
    overlay.open(threeEntries(), keyOf("Gamma.json"));
    auto entries = threeEntries();
    entries.erase(entries.begin()); // Alpha deleted: Gamma moves up
    // Without a key the selection follows the file, not the index: Gamma was at 2 and is found
    // again at 1.
    overlay.setProjects(entries);
    EXPECT_EQ(overlay.getSelectedEntry(), 1);
    EXPECT_EQ(overlay.nameEditor.getText(), "Gamma");

    // Takes away Gamma, the last entry. Beta remains, but the selection falls to -1 rather than
    // moving to a neighbour, which a following Load or Delete would act on.
    entries.pop_back();
    overlay.setProjects(entries); // Gamma gone
    EXPECT_EQ(overlay.getSelectedEntry(), -1);

    overlay.setProjects(threeEntries(), keyOf("Alpha.json"));
    EXPECT_EQ(overlay.getSelectedEntry(), 0);
    EXPECT_EQ(overlay.rows.size(), 3u);
    EXPECT_EQ(row(2).getName(), "Project library entry 3");
    EXPECT_TRUE(flag(row(2), "ellipsizeText"));
}

TEST_F(ProjectLibraryOverlayTest, ARowClickSelectsItsEntryAndDropsAQuestion)
{
    overlay.open(threeEntries());
    overlay.confirmOverwrite("Alpha.json", [this] { calls.add("overwrite"); });
    ASSERT_TRUE(overlay.isConfirmationPending());

    // triggerClick() posts the click instead of running it, so nothing has changed until the pump
    // returns.
    row(2).triggerClick();
    pumpUntilPostedMessagesRan();
    EXPECT_EQ(overlay.getSelectedEntry(), 2);
    EXPECT_FALSE(overlay.isConfirmationPending());
    EXPECT_EQ(overlay.nameEditor.getText(), "Gamma");
    EXPECT_TRUE(row(2).getToggleState());

    overlay.confirmButton.triggerClick();
    pumpUntilPostedMessagesRan();
    EXPECT_TRUE(calls.isEmpty()) << "the dropped question's action never runs";
}

// --- Actions -----------------------------------------------------------------

TEST_F(ProjectLibraryOverlayTest, SavingTrimsAndRefusesABlankName)
{
    overlay.open(threeEntries());
    overlay.nameEditor.setText("   ");
    overlay.saveButton.triggerClick();
    pumpUntilPostedMessagesRan();
    EXPECT_EQ(overlay.statusLabel.getText(), "Name cannot be empty.");
    EXPECT_TRUE(overlay.isStatusError());
    EXPECT_TRUE(calls.isEmpty());

    // Trimming takes the outer spaces from both fields but keeps the line break inside the
    // description.
    overlay.nameEditor.setText("  Demo ");
    overlay.descriptionEditor.setText("  two\nlines  ");
    overlay.nameEditor.onReturnKey(); // Return in the name field
    EXPECT_EQ(calls, juce::StringArray({"save Demo|two\nlines"}));
}

TEST_F(ProjectLibraryOverlayTest, LoadAndDeleteNeedAChosenProject)
{
    overlay.open(threeEntries());
    for (auto* button : {&overlay.loadButton, &overlay.deleteButton})
    {
        // Cleared in each round, or the message from Load would satisfy the check for Delete.
        overlay.setStatus({}, false);
        button->setEnabled(true); // as a stray click would find it
        button->onClick();
        EXPECT_EQ(overlay.statusLabel.getText(), "Choose a project first.");
        EXPECT_TRUE(overlay.isStatusError());
    }
    EXPECT_FALSE(overlay.isConfirmationPending());

    overlay.setProjects(threeEntries(), keyOf("Beta.json"));
    overlay.loadButton.onClick();
    overlay.openFolderLink.onClick();
    EXPECT_EQ(calls, juce::StringArray({"load Beta.json", "folder"}));
}

TEST_F(ProjectLibraryOverlayTest, APendingDeleteBlocksTheFormAndReturnConfirmsIt)
{
    overlay.open(threeEntries(), keyOf("Beta.json"));
    overlay.deleteButton.onClick();
    ASSERT_TRUE(overlay.isConfirmationPending());
    EXPECT_EQ(overlay.confirmationLabel.getText(), "Delete from the local library?");
    EXPECT_EQ(overlay.confirmationLabel.getTooltip(), "Delete from the local library?\nBeta");
    EXPECT_EQ(overlay.confirmationNameLabel.getText(), "Beta");
    EXPECT_EQ(overlay.confirmButton.getButtonText(), "Delete");
    EXPECT_TRUE(flag(overlay.confirmButton, "danger"));
    EXPECT_FALSE(flag(overlay.confirmButton, "primary"));
    EXPECT_FALSE(overlay.loadButton.isVisible());
    EXPECT_FALSE(overlay.deleteButton.isVisible());
    EXPECT_FALSE(overlay.saveButton.isEnabled());
    EXPECT_FALSE(overlay.nameEditor.isEnabled());
    EXPECT_TRUE(overlay.confirmButton.isVisible());
    EXPECT_TRUE(overlay.cancelButton.isVisible());

    // Save, load and delete do nothing meanwhile, whatever reaches them.
    overlay.nameEditor.setText("Other");
    overlay.nameEditor.onReturnKey();
    overlay.saveButton.onClick();
    overlay.loadButton.onClick();
    overlay.deleteButton.onClick();
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(overlay.isConfirmationPending());

    EXPECT_TRUE(press(juce::KeyPress::returnKey));
    // The entry chosen in the list is deleted, Beta, although the name field now says Other.
    EXPECT_EQ(calls, juce::StringArray({"delete Beta.json"}));
    EXPECT_FALSE(overlay.isConfirmationPending());
    EXPECT_TRUE(overlay.loadButton.isVisible());
    EXPECT_TRUE(overlay.saveButton.isEnabled());
    EXPECT_FALSE(press(juce::KeyPress::returnKey)) << "nothing pending: Return is not the overlay's";
    EXPECT_EQ(calls.size(), 1);
}

TEST_F(ProjectLibraryOverlayTest, EscapeFirstCancelsTheQuestionThenHides)
{
    overlay.open(threeEntries(), keyOf("Alpha.json"));
    overlay.deleteButton.onClick();
    // Escape peels off one layer at a time, so the first press leaves the library open with the
    // question gone.
    EXPECT_TRUE(press(juce::KeyPress::escapeKey));
    EXPECT_FALSE(overlay.isConfirmationPending());
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_TRUE(press(juce::KeyPress::escapeKey));
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_FALSE(press('a'));
}

TEST_F(ProjectLibraryOverlayTest, AnOverwriteIsAskedAsAnOrdinaryAction)
{
    overlay.open(threeEntries());
    overlay.setStatus("Saved: Alpha", false);
    overlay.confirmOverwrite("Alpha.json", [this] { calls.add("overwrite"); });
    EXPECT_EQ(overlay.confirmationLabel.getText(), "Overwrite this project?");
    EXPECT_EQ(overlay.confirmationNameLabel.getText(), "Alpha.json");
    EXPECT_EQ(overlay.confirmButton.getButtonText(), "Overwrite");
    EXPECT_TRUE(flag(overlay.confirmButton, "primary"));
    EXPECT_FALSE(flag(overlay.confirmButton, "danger"));
    EXPECT_EQ(overlay.statusLabel.getText(), "") << "the question clears the status";

    overlay.cancelButton.onClick();
    EXPECT_TRUE(calls.isEmpty());

    overlay.confirmOverwrite("Alpha.json", [this] { calls.add("overwrite"); });
    overlay.confirmButton.onClick();
    overlay.confirmButton.onClick(); // a second click finds nothing pending
    EXPECT_EQ(calls, juce::StringArray({"overwrite"}));

    // Closing has to drop the action as well as the question; otherwise a project could be
    // overwritten by an answer given after the next opening.
    overlay.confirmOverwrite("Alpha.json", [this] { calls.add("stale"); });
    overlay.close();
    EXPECT_FALSE(overlay.isVisible());
    overlay.open(threeEntries());
    EXPECT_FALSE(overlay.isConfirmationPending());
    EXPECT_EQ(calls.size(), 1);
}

TEST_F(ProjectLibraryOverlayTest, TheLoadedProjectsRowIsMarkedAndLeadsThePrimaryButton)
{
    overlay.open(threeEntries());
    overlay.setCurrentProject(keyOf("Beta.json"), false);
    EXPECT_EQ(row(1).getButtonText(), juce::String::fromUTF8("Current \xe2\x80\xa2 Beta"));
    EXPECT_EQ(row(0).getButtonText(), "Alpha");
    EXPECT_EQ(row(1).findColour(juce::TextButton::textColourOffId), theme::inkOnSurfaces(theme::mauve));
    EXPECT_EQ(row(0).findColour(juce::TextButton::textColourOffId), theme::text);

    // The second argument marks the loaded project as modified, which changes the row's prefix
    // from Current.
    overlay.setCurrentProject(keyOf("Beta.json"), true);
    EXPECT_EQ(row(1).getButtonText(), juce::String::fromUTF8("Modified \xe2\x80\xa2 Beta"));
    EXPECT_EQ(row(1).getTooltip(), row(1).getButtonText());

    // Load is the primary button unless the chosen project is the loaded one; then Save takes
    // over. With Beta loaded, choosing Alpha makes Load primary and choosing Beta makes Save
    // primary.
    struct Case
    {
        const char* loaded;
        const char* selected;
        bool loadIsPrimary;
    };
    for (const auto& c : {Case{"", "Alpha.json", true}, Case{"Beta.json", "Alpha.json", true},
                          Case{"Beta.json", "Beta.json", false}, Case{"Beta.json", "", true}})
    {
        SCOPED_TRACE(juce::String(c.loaded) + " / " + c.selected);
        // An empty name stands for no project and is passed as an empty key rather than run
        // through keyOf(), which would build a path.
        overlay.setCurrentProject(*c.loaded ? keyOf(c.loaded) : juce::String(), false);
        overlay.setProjects(threeEntries(), *c.selected ? keyOf(c.selected) : juce::String());
        EXPECT_EQ(flag(overlay.loadButton, "primary"), c.loadIsPrimary);
        EXPECT_EQ(flag(overlay.saveButton, "primary"), !c.loadIsPrimary);
        EXPECT_EQ(overlay.loadButton.isEnabled(), *c.selected != 0);
    }
}

// --- Layout ------------------------------------------------------------------

TEST_F(ProjectLibraryOverlayTest, TheCardAndItsControlsSitWhereTheyBelong)
{
    using R = juce::Rectangle<int>;
    overlay.open(threeEntries(), keyOf("Alpha.json"));

    // 1000 x 700: a 760 x 560 card at (120, 70), list width 380.
    EXPECT_EQ(overlay.getCardBounds(), R(120, 70, 760, 560));
    EXPECT_EQ(overlay.closeButton.getBounds(), R(784, 84, 72, 30));
    EXPECT_EQ(overlay.openFolderLink.getBounds(), R(390, 146, 132, 24));
    EXPECT_EQ(overlay.list.getBounds(), R(142, 170, 380, 442));
    // The form begins 20 after the list, 142 + 380 + 20 = 542, and is 858 - 542 = 316 wide.
    EXPECT_EQ(overlay.nameEditor.getBounds(), R(542, 168, 316, 32));
    EXPECT_EQ(overlay.descriptionEditor.getBounds(), R(542, 232, 316, 208));
    EXPECT_EQ(overlay.saveButton.getBounds(), R(542, 458, 316, 30));
    EXPECT_EQ(overlay.loadButton.getBounds(), R(542, 496, 316, 30));
    EXPECT_EQ(overlay.deleteButton.getBounds(), R(542, 534, 104, 30));
    EXPECT_EQ(overlay.statusLabel.getBounds(), R(542, 572, 316, 40));
    // Row bounds are relative to the list's content; a row takes 36, its 30 and a gap of 6.
    EXPECT_EQ(row(1).getBounds(), R(0, 36, 362, 30));
    // Three rows need 3 * 36 = 108, less than the list's 442, so the content is stretched to the
    // list's height.
    EXPECT_EQ(overlay.listContent.getHeight(), 442);

    overlay.deleteButton.onClick();
    EXPECT_TRUE(overlay.saveButton.getBounds().isEmpty());
    // The question takes the place where Save stood, at 458; its two buttons share the width with
    // a gap of 10, (316 - 10) / 2 = 153.
    EXPECT_EQ(overlay.confirmationLabel.getBounds(), R(542, 458, 316, 20));
    EXPECT_EQ(overlay.confirmationNameLabel.getBounds(), R(542, 482, 316, 20));
    EXPECT_EQ(overlay.cancelButton.getBounds(), R(542, 512, 153, 32));
    EXPECT_EQ(overlay.confirmButton.getBounds(), R(705, 512, 153, 32));

    // A small window keeps the smallest card, centred.
    parent.setSize(600, 400);
    overlay.open(threeEntries());
    // The card does not shrink below 640 x 460, so centring gives (600 - 640) / 2 = -20 and (400 -
    // 460) / 2 = -30: its edges lie outside the window.
    EXPECT_EQ(overlay.getCardBounds(), R(-20, -30, 640, 460));
    EXPECT_EQ(overlay.list.getWidth(), 316);

    // Many entries scroll; none show the empty label.
    std::vector<ProjectLibraryEntry> many;
    for (int i = 0; i < 30; ++i)
        many.push_back({folder.getChildFile(juce::String(i) + ".json"), juce::String(i), {}});
    overlay.setProjects(many);
    // 1080 is more than the viewport can show, so now the rows and not the list set the height.
    EXPECT_EQ(overlay.listContent.getHeight(), 30 * 36);
    EXPECT_TRUE(overlay.list.isVisible());
    EXPECT_FALSE(overlay.emptyLabel.isVisible());
    overlay.setProjects({});
    EXPECT_FALSE(overlay.list.isVisible());
    EXPECT_TRUE(overlay.emptyLabel.isVisible());
}

// --- Painting ----------------------------------------------------------------

TEST_F(ProjectLibraryOverlayTest, PaintsTheDimmedEditorTheCardAndTheStatusInThemeColours)
{
    for (const int variant : {0, 1})
    {
        theme::applySelection({0, variant}, false);
        lookAndFeel.applyTheme();
        parent.sendLookAndFeelChange();
        SCOPED_TRACE(variantId().toStdString());

        overlay.open({});
        const auto card = overlay.getCardBounds();
        const auto behind = juce::Colours::white;
        // The expected dim depends on the theme: a dark one lays mantle at 0.85 over the backdrop,
        // a light one lays text at 0.42.
        const auto dim = theme::state().isDark ? theme::mantle.withAlpha(0.85f) : theme::text.withAlpha(0.42f);

        auto image = render(overlay, behind);
        saveRendering(image, "library", variantId() + "-empty");
        EXPECT_TRUE(coloursNear(image.getPixelAt(5, 5), behind.overlaidWith(dim), 2));
        EXPECT_TRUE(coloursNear(image.getPixelAt(card.getX() + 10, card.getBottom() - 10), theme::base, 1));
        // 130 in from the right is x 750, clear of the title on the left and of the Close button
        // at 784; y 78 lies in the band, y 132 below it.
        EXPECT_TRUE(coloursNear(image.getPixelAt(card.getRight() - 130, card.getY() + 8), theme::mantle, 1))
            << "header band";
        EXPECT_TRUE(coloursNear(image.getPixelAt(card.getRight() - 130, card.getY() + 62), theme::base, 1))
            << "below the band";
        EXPECT_TRUE(coloursNear(image.getPixelAt(card.getX(), card.getCentreY()), theme::overlay2, 2)) << "outline";
        // 120 + 22 + 380 + 10 = 532, halfway across the gap between the list's end at 522 and the
        // form at 542.
        EXPECT_TRUE(coloursNear(image.getPixelAt(card.getX() + 22 + 380 + 10, card.getCentreY()), theme::surface1, 1))
            << "divider";
        EXPECT_GT(countPixelsNear(image, {card.getX() + 24, card.getY(), 200, 58}, theme::text, 8), 20) << "title";
        EXPECT_GT(countPixelsNear(image, {card.getX() + 22, card.getY() + 76, 80, 16}, theme::subtext0, 8), 5)
            << "heading";

        // Three entries, the loaded one marked: its name in the mauve ink.
        overlay.open(threeEntries(), keyOf("Beta.json"));
        // Beta is chosen and Alpha is loaded, so the mauve ink has to come from the mark and not
        // from the selection.
        overlay.setCurrentProject(keyOf("Alpha.json"), false);
        image = render(overlay, behind);
        saveRendering(image, "library", variantId() + "-three-entries");
        // The unscrolled list's first row: the viewport's origin with a row's 362 x 30.
        const auto firstRow = overlay.list.getBounds().withHeight(30).withWidth(362);
        EXPECT_GT(countPixelsNear(image, firstRow, theme::inkOnSurfaces(theme::mauve), 8), 10);

        overlay.deleteButton.onClick();
        image = render(overlay, behind);
        saveRendering(image, "library", variantId() + "-pending-delete");
        EXPECT_GT(countPixelsNear(image, overlay.confirmationLabel.getBounds(), theme::text, 8), 10);

        overlay.cancelButton.onClick();
        // Set after the cancel, since raising a question clears the status.
        overlay.setStatus("Could not delete project", true);
        image = render(overlay, behind);
        saveRendering(image, "library", variantId() + "-error-status");
        EXPECT_GT(countPixelsNear(image, overlay.statusLabel.getBounds(), theme::inkOnSurfaces(theme::red), 8), 10);
        EXPECT_EQ(countPixelsNear(image, overlay.statusLabel.getBounds(), theme::inkOnSurfaces(theme::green), 8), 0);

        overlay.setStatus("Saved: Beta", false);
        image = render(overlay, behind);
        EXPECT_GT(countPixelsNear(image, overlay.statusLabel.getBounds(), theme::inkOnSurfaces(theme::green), 8), 10);
    }
}
