// A MIDI file dragged onto the editor's window by another program, under Xvfb
// (skipped without a display): the drop arrives through the desktop's drag
// protocol and opens the MIDI import for the Section under the pointer.

#include "engine/DunvaneAudioProcessor.h"
#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include "support/ExternalFileDrag.h"
#include "support/MidiFileFixtures.h"
#include "support/TemporaryFolders.h"
#include "ui/dialogs/MidiImportDialog.h"
#include "ui/editor/EditorTestSupport.h"

#include <cstdlib>

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
// The drag source runs as a program of its own: JUCE's X11 drag hands the
// pointer's events to a window of its own connection directly, so a drop
// target in the dragging process never sees the drag. A file manager is
// always another program.
const char* const dragSourceFileVariable = "DUNVANE_DRAG_SOURCE_FILE";
const char* const dragSourceReadyVariable = "DUNVANE_DRAG_SOURCE_READY";

// Below the 1360 x 820 editor at the screen's top left.
const juce::Rectangle<int> dragSourceBounds{40, 860, 160, 120};

class ExternalDragSourceProgram : public GuiTest
{
};

TEST_F(ExternalDragSourceProgram, DISABLED_ServeTheFileAsADragSource)
{
    const char* filePath = std::getenv(dragSourceFileVariable);
    const char* readyPath = std::getenv(dragSourceReadyVariable);
    ASSERT_TRUE(filePath != nullptr && readyPath != nullptr);

    ExternalFileDragSource source{juce::File(filePath)};
    source.setBounds(dragSourceBounds);
    source.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    source.setVisible(true);
    ASSERT_TRUE(pumpUntil([&] { return source.isShowing() && isMappedOnTheServer(source); }));
    const juce::File ready(readyPath);
    ASSERT_TRUE(ready.replaceWithText("ready"));

    // The source serves the drop's data until the program that started this
    // one has seen what it wanted and takes the ready note back.
    pumpUntil([&] { return !ready.existsAsFile(); }, 60000);
}

class FileDragAndDropWindowTest : public EditorWindowTest
{
protected:
    MidiImportDialog* dialog()
    {
        return editor != nullptr ? dynamic_cast<MidiImportDialog*>(editor->midiImportDialog.get()) : nullptr;
    }

    void TearDown() override
    {
        if (auto* shown = dialog(); shown != nullptr && shown->isCurrentlyModal())
            shown->exitModalState(0);
        EditorWindowTest::TearDown();
        sourceReady().deleteFile();
        if (sourceProgram.isRunning() && !pumpUntil([this] { return !sourceProgram.isRunning(); }))
            sourceProgram.kill();
    }

    juce::File sourceReady() const
    {
        return folder.get().getChildFile("source-ready");
    }

    // Starts this test program again as the drag source of file; true once
    // its window shows.
    bool startDragSource(const juce::File& file)
    {
        const auto ready = sourceReady();
        ::setenv(dragSourceFileVariable, file.getFullPathName().toRawUTF8(), 1);
        ::setenv(dragSourceReadyVariable, ready.getFullPathName().toRawUTF8(), 1);
        const bool launched = sourceProgram.start(
            juce::StringArray{juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName(),
                              "--gtest_also_run_disabled_tests",
                              "--gtest_filter=ExternalDragSourceProgram.DISABLED_ServeTheFileAsADragSource"},
            0);
        ::unsetenv(dragSourceFileVariable);
        ::unsetenv(dragSourceReadyVariable);
        return launched && pumpUntil([&] { return ready.existsAsFile(); }, 20000);
    }

    TemporaryFolder folder, temporary;
    ScopedEnvironment tmpdir{"TMPDIR", temporary.get().getFullPathName().toRawUTF8()};
    juce::ChildProcess sourceProgram;
};

TEST_F(FileDragAndDropWindowTest, AMidiFileDraggedFromAnotherProgramOntoTheSecondTileOpensItsImport)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    if (!hasXdotool())
        GTEST_SKIP() << "needs xdotool (scripts/install-deps.sh)";
#if defined(__SANITIZE_ADDRESS__)
    // The drag source is this program: JUCE 7.0.5 indexes before its buffer
    // while decoding the drag cursor (juce_GIFLoader.cpp, getCode), which the
    // sanitizer build stops on; the Release build runs the drag.
    GTEST_SKIP() << "JUCE's drag cursor decoding is out of bounds under the sanitizers";
#endif

    // The third Section is active, so a drop that missed the tile would
    // import there.
    auto song = songWithSections(3);
    song.activeSectionIndex = 2;
    startWith(song);
    ASSERT_TRUE(openInWindow());

    const auto file = folder.get().getChildFile("x.mid");
    ASSERT_TRUE(writeMidiFixture(
        file, {{juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), juce::MidiMessage::noteOff(1, 60).withTimeStamp(480)}},
        480));
    ASSERT_TRUE(startDragSource(file)) << "the drag source never showed its window";

    const auto& strip = editor->sequenceStrip;
    const auto tile = strip.localPointToGlobal(strip.getTileBounds(1).getCentre());
    const auto screen = juce::Desktop::getInstance().getDisplays().getTotalBounds(true);
    ASSERT_TRUE(screen.contains(dragSourceBounds)) << "the screen is too small: " << screen.toString();
    ASSERT_TRUE(screen.contains(tile)) << tile.toString();
    ASSERT_EQ(strip.itemIndexAt(strip.getLocalPoint(nullptr, tile)), 1);

    // While the file hangs over the tile, the tile is outlined and the status
    // names its Section.
    ASSERT_TRUE(pressAndDragWithXdotool(dragSourceBounds.getCentre(), tile));
    const auto outlined = holdDragAtUntil(*editor, tile, [&] { return strip.dropTargetIndex == 1; });
    const auto statusWhileOver = editor->statusText;
    ASSERT_TRUE(releaseWithXdotool());
    ASSERT_TRUE(outlined) << "the tile was never outlined; status: " << statusWhileOver;
    EXPECT_EQ(statusWhileOver, "Drop MIDI to import a progression or notes into Section 2. Your music stays "
                               "unchanged until you choose and apply.");
    // The drop, too, reaches the window without any pointer event.
    const auto opened = [&] { return dialog() != nullptr && dialog()->isVisible(); };
    ASSERT_TRUE(pumpKnockingUntil(*editor, opened)) << "no import dialog opened; status: " << editor->statusText;
    EXPECT_EQ(dialog()->target.getText(), juce::String::fromUTF8("x \xe2\x86\x92 Section 2"));
    EXPECT_TRUE(dialog()->isCurrentlyModal());
    EXPECT_EQ(strip.dropTargetIndex, -1);
    EXPECT_TRUE(sameProject(processor->getProject(), song, false));
}
} // namespace
