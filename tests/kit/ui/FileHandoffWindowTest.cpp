#include "support/UiTestSupport.h"

#include "kit/PlatformFiles.h"
#include "kit/ui/FileClipboard.h"
#include "kit/ui/FileDragController.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using namespace Dunvane::test;
using tavrel::FileClipboard;
using tavrel::FileDragController;

namespace
{
// Runs a program to its end while JUCE's event loop keeps serving (the
// clipboard owner answers from it) and returns what it printed.
juce::String runServing(const juce::StringArray& command, bool wantOutput = true)
{
    juce::ChildProcess process;

    if (!process.start(command, wantOutput ? juce::ChildProcess::wantStdOut : 0))
        return "<could not start " + command[0] + ">";

    pumpUntil([&process] { return !process.isRunning(); });
    return wantOutput ? process.readAllProcessOutput() : juce::String();
}

bool hasProgram(const juce::String& name)
{
    for (const auto* folder : {"/usr/bin", "/bin", "/usr/local/bin"})
        if (juce::File(folder).getChildFile(name).existsAsFile())
            return true;
    return false;
}

class FileHandoffWindowTest : public Dunvane::test::GuiTest
{
protected:
    void SetUp() override
    {
        DUNVANE_SKIP_WITHOUT_DISPLAY();

        root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getChildFile("handoff-" + juce::Uuid().toString());
        folder = root.getChildFile(juce::CharPointer_UTF8("Tavrel MIDI Exports/caf\xc3\xa9 50%41"));
        ASSERT_TRUE(folder.createDirectory().wasOk());
        file = folder.getChildFile(juce::CharPointer_UTF8("Verse \xc3\xa9 #1.mid"));
        ASSERT_TRUE(file.replaceWithText("MThd"));
    }

    void TearDown() override
    {
        tavrel::removeEntry(root);
    }

    FileClipboard::Result copyAndWait()
    {
        std::optional<FileClipboard::Result> answer;
        FileClipboard::copyFile(file, nullptr, [&answer](const FileClipboard::Result& result) { answer = result; });

        pumpUntil([&answer] { return answer.has_value(); });
        return answer.value_or(FileClipboard::Result{false, "test", "no answer"});
    }

    juce::File root;
    juce::File folder;
    juce::File file;
};

TEST_F(FileHandoffWindowTest, AnotherProgramPastesTheFileFromTheX11Clipboard)
{
    if (!hasProgram("xclip"))
        GTEST_SKIP() << "needs xclip (scripts/install-deps.sh)";

    const auto result = copyAndWait();
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.stage, "X11 clipboard");

    const auto targets = juce::StringArray::fromLines(
        runServing({"xclip", "-selection", "clipboard", "-o", "-t", "TARGETS"}).trim());
    EXPECT_TRUE(targets.contains("text/uri-list")) << targets.joinIntoString(",");
    EXPECT_TRUE(targets.contains("x-special/gnome-copied-files")) << targets.joinIntoString(",");
    EXPECT_TRUE(targets.contains("UTF8_STRING")) << targets.joinIntoString(",");

    const auto uriList = runServing({"xclip", "-selection", "clipboard", "-o", "-t", "text/uri-list"});
    ASSERT_TRUE(uriList.endsWith("\r\n")) << uriList;
    ASSERT_TRUE(uriList.startsWith("file:///")) << uriList;
    EXPECT_FALSE(uriList.trim().containsChar(' '));
    EXPECT_EQ(juce::URL::removeEscapeChars(uriList.trim().substring(7)), file.getFullPathName());

    const auto gnome = runServing({"xclip", "-selection", "clipboard", "-o", "-t", "x-special/gnome-copied-files"});
    EXPECT_EQ(gnome, "copy\n" + uriList.trim());

    EXPECT_EQ(runServing({"xclip", "-selection", "clipboard", "-o", "-t", "UTF8_STRING"}), file.getFullPathName());
}

TEST_F(FileHandoffWindowTest, CopyingAgainWorksAfterAnotherProgramTookTheClipboard)
{
    if (!hasProgram("xclip"))
        GTEST_SKIP() << "needs xclip (scripts/install-deps.sh)";

    ASSERT_TRUE(copyAndWait().ok);
    const auto ours = clipboardOwner();

    const auto text = root.getChildFile("other.txt");
    ASSERT_TRUE(text.replaceWithText("from another program"));
    // xclip stays in the background serving its text until someone takes
    // the clipboard from it.
    runServing({"xclip", "-selection", "clipboard", "-i", text.getFullPathName()}, false);
    ASSERT_TRUE(pumpUntil(
        [ours]
        {
            const auto owner = clipboardOwner();
            return owner != 0 && owner != ours;
        }));
    EXPECT_EQ(runServing({"xclip", "-selection", "clipboard", "-o"}), "from another program");

    const auto again = copyAndWait();
    ASSERT_TRUE(again.ok) << again.message;
    EXPECT_EQ(runServing({"xclip", "-selection", "clipboard", "-o", "-t", "UTF8_STRING"}), file.getFullPathName());
}

// A window that starts a file drag from its middle, as the export icon does.
class DragSource : public juce::Component
{
public:
    explicit DragSource(const juce::File& fileToDrag) : file(fileToDrag) {}

    void mouseDown(const juce::MouseEvent&) override
    {
        controller.beginGesture();
    }

    void mouseDrag(const juce::MouseEvent& event) override
    {
        if (event.getDistanceFromDragStart() < 4)
            return;

        const auto result = controller.start(*this, [this] { return file; }, "Dunvane test");
        if (result != FileDragController::ignored)
            lastResult = result;
    }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colours::darkblue);
    }

    FileDragController controller;
    juce::File file;
    std::optional<FileDragController::Result> lastResult;
};

class DropTarget : public juce::Component, public juce::FileDragAndDropTarget
{
public:
    explicit DropTarget(const juce::File& reportOfTheDragOver) : dragOverReport(reportOfTheDragOver) {}

    bool isInterestedInFileDrag(const juce::StringArray&) override
    {
        return true;
    }

    // Tells the dragging program that the drag reached this window.
    void fileDragMove(const juce::StringArray&, int, int) override
    {
        if (!dragOverReport.existsAsFile())
            dragOverReport.replaceWithText("over");
    }

    void filesDropped(const juce::StringArray& files, int, int) override
    {
        dropped = files;
    }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colours::darkgreen);
    }

    const juce::File dragOverReport;
    juce::StringArray dropped;
};

const juce::Rectangle<int> dropTargetBounds{500, 100, 200, 200};
const char* const dropReportVariable = "DUNVANE_DROP_TARGET_REPORT";

// Run by the drag test as a program of its own: JUCE's X11 drag sends the
// pointer's events to the window under it when that window belongs to the
// same connection, so a drop target in the dragging process never sees the
// drag. A desktop target (a host, a file manager) is always another program.
TEST_F(FileHandoffWindowTest, DISABLED_ServeAsDropTarget)
{
    const char* reportPath = std::getenv(dropReportVariable);
    ASSERT_NE(reportPath, nullptr);
    const juce::File report(reportPath);

    DropTarget target(report.getSiblingFile(report.getFileName() + ".over"));
    target.setBounds(dropTargetBounds);
    target.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    target.setVisible(true);
    ASSERT_TRUE(pumpUntil([&] { return isMappedOnTheServer(target); }));
    ASSERT_TRUE(report.getSiblingFile(report.getFileName() + ".ready").replaceWithText("ready"));

    pumpUntil([&] { return !target.dropped.isEmpty(); }, 30000);

    ASSERT_TRUE(report.replaceWithText(target.dropped.joinIntoString("\n")));
}

TEST_F(FileHandoffWindowTest, ARealDragDeliversTheExportedFilesPath)
{
    if (!hasProgram("xdotool"))
        GTEST_SKIP() << "needs xdotool (scripts/install-deps.sh)";
#if defined(__SANITIZE_ADDRESS__)
    // JUCE 7.0.5 indexes before its buffer while decoding the drag cursor
    // (juce_GIFLoader.cpp, getCode), which the sanitizer build stops on; the
    // Release build runs the drag.
    GTEST_SKIP() << "JUCE's drag cursor decoding is out of bounds under the sanitizers";
#endif

    const auto report = root.getChildFile("dropped.txt");
    const auto ready = root.getChildFile("dropped.txt.ready");
    const auto over = root.getChildFile("dropped.txt.over");
    ::setenv(dropReportVariable, report.getFullPathName().toRawUTF8(), 1);
    juce::ChildProcess targetProgram;
    const bool launched = targetProgram.start(
        juce::StringArray{juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName(),
                          "--gtest_also_run_disabled_tests",
                          "--gtest_filter=FileHandoffWindowTest.DISABLED_ServeAsDropTarget"},
        0);
    ::unsetenv(dropReportVariable);
    ASSERT_TRUE(launched);

    ASSERT_TRUE(pumpUntil([&] { return ready.existsAsFile(); }, 20000)) << "the drop target never showed its window";

    DragSource source(file);
    source.setBounds(100, 100, 200, 200);
    source.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    source.setVisible(true);
    ASSERT_TRUE(pumpUntil([&] { return isMappedOnTheServer(source); }));

    const auto sourceCentre = source.getScreenBounds().getCentre();
    const auto targetCentre = dropTargetBounds.getCentre();

    ASSERT_TRUE(movePointerOntoUntil(source, sourceCentre, [&] { return source.isMouseOver(); }));
    ASSERT_TRUE(runXdotool({"mousedown", "1"}));
    ASSERT_TRUE(pumpUntil([&] { return source.isMouseButtonDown(); }));

    // The X server hands the moves over in order: the drag starts on one of
    // them and follows the rest.
    for (int step = 1; step <= 20; ++step)
    {
        const auto p = sourceCentre + (targetCentre - sourceCentre) * step / 20;
        ASSERT_TRUE(runXdotool({"mousemove", "--sync", juce::String(p.x), juce::String(p.y)}));
    }
    // The source tells the target a position only once the target answered
    // the one before, so the last steps may not have reached it: the pointer
    // keeps moving by a pixel until the target has seen the drag over it.
    int nudge = 0;
    const auto draggedOver = pumpKnockingUntil(
        [&]
        { runXdotool({"mousemove", juce::String(targetCentre.x + ++nudge % 2), juce::String(targetCentre.y)}); },
        [&] { return over.existsAsFile(); });

    ASSERT_TRUE(runXdotool({"mouseup", "1"}));
    ASSERT_TRUE(draggedOver) << "the drag never reached the drop target";

    pumpUntil([&] { return !targetProgram.isRunning(); }, 30000);
    if (targetProgram.isRunning())
        targetProgram.kill();

    ASSERT_TRUE(source.lastResult.has_value()) << "the drag never started";
    EXPECT_EQ(*source.lastResult, FileDragController::started);
    ASSERT_TRUE(report.existsAsFile()) << "the drop target did not report";
    EXPECT_EQ(report.loadFileAsString(), file.getFullPathName());
}
} // namespace
