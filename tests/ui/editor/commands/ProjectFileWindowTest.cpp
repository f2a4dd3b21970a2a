// The project library in a real window under Xvfb (skipped without a
// display): keys typed through the window's peer save the song, and Tab
// reaches the library's rows.

#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include "kit/ui/WelcomeDialog.h"
#include "model/ProjectFile.h"
#include "ui/dialogs/ProjectLibraryOverlay.h"
#include "ui/editor/EditorTestSupport.h"
#include "ui/editor/ProjectLibraryFiles.h"

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
class ProjectFileWindowTest : public EditorTest
{
protected:
    // The editor in a real window, so that keyboard focus comes from the display.
    bool showEditorInWindow()
    {
        editor = openEditor();
        editor->welcomeDialog->setVisible(false); // shown on the first open
        editor->setTopLeftPosition(0, 0);
        editor->addToDesktop(0);
        editor->setVisible(true);
        return pumpUntil([&] { return editor->getPeer() != nullptr && editor->isShowing(); })
               && giveKeyboardFocus(*editor);
    }

    void typeThroughPeer(const juce::String& text)
    {
        for (const auto c : text)
            editor->getPeer()->handleKeyPress(juce::KeyPress((int)c, {}, c));
    }

    void TearDown() override
    {
        if (editor != nullptr)
            editor->removeFromDesktop();
    }

    std::unique_ptr<DunvaneAudioProcessorEditor> editor;
};

TEST_F(ProjectFileWindowTest, ATypedNameAndReturnSaveAndTabReachesTheRows)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    startWith(songWithSections(2));
    ASSERT_TRUE(showEditorInWindow());
    auto& library = *editor->projectLibrary;

    editor->projectsButton.onClick();
    ASSERT_TRUE(pumpUntil([&] { return library.nameEditor.hasKeyboardFocus(false); }));
    const auto file = getProjectsFolder().getChildFile("Demo.json");
    typeThroughPeer("Demo");
    editor->getPeer()->handleKeyPress(juce::KeyPress(juce::KeyPress::returnKey));

    // The field reports Return through a message.
    ASSERT_TRUE(pumpUntil([&] { return file.existsAsFile(); })) << library.statusLabel.getText().toStdString();
    EXPECT_EQ(getProjectFileId(file).length(), 36);
    EXPECT_EQ(library.statusLabel.getText(), "Saved: Demo");
    ASSERT_EQ(library.rows.size(), 1u);

    // From the name field, Tab walks the overlay's controls until the row.
    bool reachedRow = false;
    for (int press = 0; press < 20 && !reachedRow; ++press)
    {
        editor->getPeer()->handleKeyPress(juce::KeyPress(juce::KeyPress::tabKey, {}, '\t'));
        reachedRow = library.rows[0]->hasKeyboardFocus(false);
    }
    EXPECT_TRUE(reachedRow);
}
} // namespace
