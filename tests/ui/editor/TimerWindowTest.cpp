// The editor's timer in a real window under Xvfb (skipped without a display
// or xdotool): a click that Xlib read into its queue while JUCE waited for
// the X server reaches the editor without the pointer moving again, and
// real clicks on every tool of the rail and on Projects act once each.

#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include "support/WrittenVerse.h"
#include "support/XlibQueue.h"
#include "ui/dialogs/DictionaryIdeasPanel.h"
#include "ui/dialogs/MelodyDialog.h"
#include "ui/dialogs/PerformanceToolDialog.h"
#include "ui/dialogs/ProjectLibraryOverlay.h"
#include "ui/dialogs/RetouchPanel.h"
#include "ui/editor/EditorTestSupport.h"

#include <functional>

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
class TimerWindowTest : public EditorWindowTest
{
protected:
    void TearDown() override
    {
        runXdotool({"mouseup", "1"});
        if (editor != nullptr)
        {
            editor->removeMouseListener(&counter);
            parkPointerOffTheWindow(*editor);
        }
        EditorWindowTest::TearDown();
    }

    PressCounter counter;
};

TEST_F(TimerWindowTest, APressWaitingInXlibsQueueReachesTheEditorWithoutAnotherEvent)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    if (!hasXdotool())
        GTEST_SKIP() << "needs xdotool";
    startWith(songWithSections(2));
    ASSERT_TRUE(openInWindow());
    editor->addMouseListener(&counter, true);
    const auto onTheStatusLine = editor->getScreenBounds().getBottomLeft() + juce::Point<int>(200, -8);
    ASSERT_TRUE(movePointerOntoUntil(*editor, onTheStatusLine, [this] { return counter.entered; }));

    ASSERT_GT(sendThroughXdotoolIntoXlibsQueue({"mousedown", "1"}), 0);
    ASSERT_EQ(counter.presses, 0);

    // The message loop does not turn: the press can reach the editor only
    // through its timer, which a host calls whenever it pleases. (Left to the
    // loop, the press would wait for the next event from the X server, which
    // an idle editor may never get.)
    editor->timerCallback();
    EXPECT_EQ(counter.presses, 1);
}

// The tool dialog of the type that shows, if one does.
template <typename Dialog>
Dialog* shownToolDialog(DunvaneAudioProcessorEditor& editor)
{
    auto* dialog = dynamic_cast<Dialog*>(editor.activeToolPanel.get());
    return dialog != nullptr && dialog->isShowing() ? dialog : nullptr;
}

double activeSectionBeats(const Project& song)
{
    return song.currentSection() != nullptr ? sectionLengthBeats(*song.currentSection()) : 0.0;
}

// The Sections of the song the buttons are clicked on: each tool has
// something to work on in one of them (written notes over a progression, or
// without one for the tools that change the Section's length).
enum ShownSection
{
    withProgression,
    withoutProgression
};

Project songForEveryTool()
{
    auto song = writtenVerseSong(true);
    auto unbound = writtenVerseSong(false).sections[0];
    unbound.name = "Bridge";
    song.sections.push_back(unbound);
    return song;
}

// A button a real click is tried on: what the click opens or toggles, seen
// against the song as it stood before the click, how the test closes what it
// opened, and the Section shown meanwhile.
struct ClickedButton
{
    const char* name;
    std::function<juce::Button&(DunvaneAudioProcessorEditor&)> button;
    std::function<bool(DunvaneAudioProcessorEditor&, const Project& before)> acted;
    std::function<void(DunvaneAudioProcessorEditor&)> close = [](DunvaneAudioProcessorEditor&) {};
    ShownSection section = withProgression;
};

std::function<juce::Button&(DunvaneAudioProcessorEditor&)> railButton(int tool)
{
    return [tool](DunvaneAudioProcessorEditor& editor) -> juce::Button& { return editor.toolRail.buttons[(size_t)tool]; };
}

ClickedButton performanceTool(const char* name, int tool)
{
    return {name, railButton(tool),
            [tool](DunvaneAudioProcessorEditor& editor, const Project&)
            {
                const auto* dialog = shownToolDialog<PerformanceToolDialog>(editor);
                return dialog != nullptr && dialog->modeIndex() == tool - ToolRail::arpeggio;
            },
            [](DunvaneAudioProcessorEditor& editor) { shownToolDialog<PerformanceToolDialog>(editor)->close(false); }};
}

ClickedButton retouchTool(const char* name, int tool)
{
    return {name, railButton(tool),
            [tool](DunvaneAudioProcessorEditor& editor, const Project&)
            {
                const auto* panel = shownToolDialog<RetouchPanel>(editor);
                return panel != nullptr && panel->kind == tool - ToolRail::quantize;
            },
            [](DunvaneAudioProcessorEditor& editor) { shownToolDialog<RetouchPanel>(editor)->finish(false); }};
}

ClickedButton sectionStretch(const char* name, int tool, double factor)
{
    return {name, railButton(tool),
            [factor](DunvaneAudioProcessorEditor& editor, const Project& before)
            {
                const auto song = editor.processor.getProjectSnapshot();
                return song != nullptr && activeSectionBeats(*song) == activeSectionBeats(before) * factor;
            },
            [](DunvaneAudioProcessorEditor&) {}, withoutProgression};
}

std::vector<ClickedButton> everyRailButtonAndProjects()
{
    return {
        {"Dictionary", railButton(ToolRail::dictionary),
         [](DunvaneAudioProcessorEditor& editor, const Project&)
         { return editor.ideasPanel != nullptr && editor.ideasPanel->isShowing(); },
         [](DunvaneAudioProcessorEditor& editor) { editor.ideasPanel->close(); }},
        performanceTool("Arpeggio", ToolRail::arpeggio),
        performanceTool("Chop", ToolRail::chop),
        performanceTool("Bassline", ToolRail::bassline),
        {"Melody", railButton(ToolRail::melody),
         [](DunvaneAudioProcessorEditor& editor, const Project&)
         { return shownToolDialog<MelodyDialog>(editor) != nullptr; },
         [](DunvaneAudioProcessorEditor& editor) { shownToolDialog<MelodyDialog>(editor)->close(false); }},
        retouchTool("Quantize", ToolRail::quantize),
        retouchTool("Strum", ToolRail::strum),
        retouchTool("Note length", ToolRail::noteLength),
        sectionStretch("Twice as fast", ToolRail::twiceAsFast, 0.5),
        sectionStretch("Twice as slow", ToolRail::twiceAsSlow, 2.0),
        {"Play the chords", railButton(ToolRail::playTheChords),
         [](DunvaneAudioProcessorEditor& editor, const Project& before)
         {
             const auto song = editor.processor.getProjectSnapshot();
             return song != nullptr && song->progressionSounds() != before.progressionSounds();
         }},
        {"Projects", [](DunvaneAudioProcessorEditor& editor) -> juce::Button& { return editor.projectsButton; },
         [](DunvaneAudioProcessorEditor& editor, const Project&)
         { return editor.projectLibrary != nullptr && editor.projectLibrary->isShowing(); },
         [](DunvaneAudioProcessorEditor& editor) { editor.projectLibrary->close(); }},
    };
}

// Nothing covers the editor or holds the pointer's clicks.
bool nothingOpen(DunvaneAudioProcessorEditor& editor)
{
    const auto shows = [](const juce::Component* c) { return c != nullptr && c->isShowing(); };
    return juce::Component::getCurrentlyModalComponent() == nullptr && !shows(editor.ideasPanel.get())
           && !shows(editor.projectLibrary.get()) && !shows(editor.activeToolPanel.get());
}

TEST_F(TimerWindowTest, ARealClickOnEveryToolAndOnProjectsActsOnceThePointerRestsOnIt)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    if (!hasXdotool())
        GTEST_SKIP() << "needs xdotool";
    startWith(songForEveryTool());
    ASSERT_TRUE(openInWindow());

    for (const auto& clicked : everyRailButtonAndProjects())
    {
        SCOPED_TRACE(clicked.name);
        ASSERT_TRUE(processor->selectSection(clicked.section, false).wasOk());
        ASSERT_TRUE(pumpUntil([&] { return editor->lastSyncedSectionIndex == clicked.section; }));
        auto& button = clicked.button(*editor);
        ASSERT_TRUE(button.isEnabled()) << button.getTooltip();
        const auto before = editor->processor.getProjectSnapshot();
        ASSERT_NE(before, nullptr);

        ASSERT_TRUE(
            movePointerOntoUntil(*editor, button.getScreenBounds().getCentre(), [&] { return button.isOver(); }));
        // One click: several of these buttons toggle what they open.
        ASSERT_TRUE(runXdotool({"click", "1"}));
        ASSERT_TRUE(pumpUntil([&] { return clicked.acted(*editor, *before); }));

        clicked.close(*editor);
        ASSERT_TRUE(pumpUntil([&] { return nothingOpen(*editor); }));
    }
}
} // namespace
