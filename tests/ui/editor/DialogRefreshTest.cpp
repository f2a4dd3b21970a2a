// The editor with its dialogs and panels open: the timer and the change
// listener refresh the open dialog in place of the editor's views, the hover
// help goes to the help line of the dialog on show, and the sibling-import
// dialog is sized for the window.

#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include "engine/ProcessorTestSupport.h"
#include "kit/ui/ThemeTestSupport.h"
#include "support/UiTestSupport.h"

#include <array>
#include <cstdlib>
#include <optional>
#include <string>

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
// GPU rendering off for the fixture's lifetime.
class ScopedNoOpenGL
{
public:
    ScopedNoOpenGL()
    {
        if (const char* old = std::getenv("TAVREL_OPENGL"))
            previous = old;
        setenv("TAVREL_OPENGL", "0", 1);
    }

    ~ScopedNoOpenGL()
    {
        if (previous)
            setenv("TAVREL_OPENGL", previous->c_str(), 1);
        else
            unsetenv("TAVREL_OPENGL");
    }

private:
    std::optional<std::string> previous;
};

class DialogRefreshTest : public ProcessorTest
{
protected:
    DialogRefreshTest()
    {
        resetThemeState();
        startWith(songWithSections(3));

        DunvaneAudioProcessorEditor::Seams seams;
        seams.nowMs = [] { return 100000.0; };
        seams.displayArea = [] { return std::optional<juce::Rectangle<int>>(juce::Rectangle<int>(0, 0, 2560, 1600)); };
        seams.componentUnderMouse = [this] { return underMouse; };
        editor = std::make_unique<DunvaneAudioProcessorEditor>(*processor, seams);
    }

    ~DialogRefreshTest() override
    {
        editor.reset();
        resetThemeState();
    }

    // Puts a dialog into one of the editor's slots, shown in the window.
    template <typename Dialog, typename Slot, typename... Args>
    Dialog& open(Slot& slot, Args&&... args)
    {
        auto dialog = std::make_unique<Dialog>(std::forward<Args>(args)...);
        auto& shown = *dialog;
        editor->contentWrapper.addAndMakeVisible(shown);
        slot = std::move(dialog);
        return shown;
    }

    void tick(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            editor->timerCallback();
    }

    ScopedNoOpenGL noOpenGL;
    GuiRuntime gui;
    juce::Component* underMouse = nullptr;
    std::unique_ptr<DunvaneAudioProcessorEditor> editor;
};

TEST_F(DialogRefreshTest, AVisibleIdeasPanelHearsOfTheSongAndEndsTheTick)
{
    auto& ideas = open<DictionaryIdeasPanel>(editor->ideasPanel);
    ASSERT_TRUE(processor->selectSection(2, false).wasOk());
    const auto syncs = editor->getSyncCount();
    editor->showStatus("kept for later");

    tick(2);
    EXPECT_EQ(ideas.projectChangedSections, (std::vector<int>{2, 2}));
    // The rest of the tick waits: no rebuild for the new Section, no status line.
    EXPECT_EQ(editor->getSyncCount(), syncs);
    EXPECT_EQ(editor->helpDock.getText(), "");

    ideas.setVisible(false);
    tick();
    EXPECT_EQ(ideas.projectChangedSections.size(), 2u);
    EXPECT_GT(editor->getSyncCount(), syncs);
    EXPECT_EQ(editor->lastSyncedSectionIndex, 2);
    EXPECT_EQ(editor->helpDock.getText(), "kept for later");
}


TEST_F(DialogRefreshTest, AChangeRefreshesTheForemostModalDialogInsteadOfTheViews)
{
    // Each dialog in its slot, the refresh count it keeps.
    struct Case
    {
        const char* name;
        std::function<juce::Component&()> open;
        std::function<int()> refreshes;
    };
    MidiImportDialog* midiImport = nullptr;
    CantheraImportDialog* sibling = nullptr;
    PerformanceToolDialog* performance = nullptr;
    MelodyDialog* melody = nullptr;
    RetouchPanel* retouch = nullptr;
    const Case cases[] = {
        {"MIDI import", [&]() -> juce::Component& { return *(midiImport = &open<MidiImportDialog>(editor->midiImportDialog)); },
         [&] { return midiImport->refreshPreviewCount; }},
        {"sibling import",
         [&]() -> juce::Component& { return *(sibling = &open<CantheraImportDialog>(editor->cantheraImportDialog)); },
         [&] { return sibling->refreshStatusCount; }},
        {"performance",
         [&]() -> juce::Component& { return *(performance = &open<PerformanceToolDialog>(editor->activeToolPanel)); },
         [&] { return performance->refreshPreviewCount; }},
        {"melody", [&]() -> juce::Component& { return *(melody = &open<MelodyDialog>(editor->activeToolPanel)); },
         [&] { return melody->refreshPreviewCount; }},
        {"retouch", [&]() -> juce::Component& { return *(retouch = &open<RetouchPanel>(editor->activeToolPanel, 1)); },
         [&] { return retouch->refreshPreviewCount; }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto& dialog = c.open();

        // Open but not modal: the views are rebuilt as usual.
        auto syncs = editor->getSyncCount();
        editor->changeListenerCallback(processor.get());
        EXPECT_EQ(c.refreshes(), 0);
        EXPECT_EQ(editor->getSyncCount(), syncs + 1);

        dialog.enterModalState(false);
        editor->projectChangedSinceBufferCheck = false;
        syncs = editor->getSyncCount();
        editor->changeListenerCallback(processor.get());
        editor->changeListenerCallback(processor.get());
        EXPECT_EQ(c.refreshes(), 2);
        EXPECT_EQ(editor->getSyncCount(), syncs);
        EXPECT_TRUE(editor->projectChangedSinceBufferCheck);

        dialog.exitModalState(0);
        dialog.setVisible(false);
    }
}

TEST_F(DialogRefreshTest, OnlyTheForemostModalDialogIsRefreshed)
{
    auto& melody = open<MelodyDialog>(editor->activeToolPanel);
    auto& midiImport = open<MidiImportDialog>(editor->midiImportDialog);
    melody.enterModalState(false);
    midiImport.enterModalState(false); // on top of the melody dialog
    const auto syncs = editor->getSyncCount();

    editor->changeListenerCallback(processor.get());
    EXPECT_EQ(midiImport.refreshPreviewCount, 1);
    EXPECT_EQ(melody.refreshPreviewCount, 0);

    midiImport.exitModalState(0);
    editor->changeListenerCallback(processor.get());
    EXPECT_EQ(midiImport.refreshPreviewCount, 1);
    EXPECT_EQ(melody.refreshPreviewCount, 1);
    EXPECT_EQ(editor->getSyncCount(), syncs);

    // A modal component of no slot leaves the views to be rebuilt.
    melody.exitModalState(0);
    juce::Component stranger;
    editor->contentWrapper.addAndMakeVisible(stranger);
    stranger.enterModalState(false);
    editor->changeListenerCallback(processor.get());
    EXPECT_EQ(editor->getSyncCount(), syncs + 1);
    stranger.exitModalState(0);
}
} // namespace
