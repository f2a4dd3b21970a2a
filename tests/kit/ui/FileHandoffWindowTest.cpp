#include "support/UiTestSupport.h"

#include "kit/ui/FileClipboard.h"
#include "kit/ui/FileDragController.h"

#include <gtest/gtest.h>

#include <optional>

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

    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    while (process.isRunning() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);

    return wantOutput ? process.readAllProcessOutput() : juce::String();
}

bool hasProgram(const juce::String& name)
{
    for (const auto* folder : {"/usr/bin", "/bin", "/usr/local/bin"})
        if (juce::File(folder).getChildFile(name).existsAsFile())
            return true;
    return false;
}

void serveFor(int milliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(milliseconds);

    while (juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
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
        root.deleteRecursively();
    }

    FileClipboard::Result copyAndWait()
    {
        std::optional<FileClipboard::Result> answer;
        FileClipboard::copyFile(file, nullptr, [&answer](const FileClipboard::Result& result) { answer = result; });

        for (int i = 0; i < 200 && !answer; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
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

    const auto text = root.getChildFile("other.txt");
    ASSERT_TRUE(text.replaceWithText("from another program"));
    // xclip stays in the background serving its text until someone takes
    // the clipboard from it.
    runServing({"xclip", "-selection", "clipboard", "-i", text.getFullPathName()}, false);
    serveFor(200);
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
    bool isInterestedInFileDrag(const juce::StringArray&) override
    {
        return true;
    }

    void filesDropped(const juce::StringArray& files, int, int) override
    {
        dropped = files;
    }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colours::darkgreen);
    }

    juce::StringArray dropped;
};

TEST_F(FileHandoffWindowTest, DISABLED_ARealDragDeliversTheExportedFilesPath)
{
    if (!hasProgram("xdotool"))
        GTEST_SKIP() << "needs xdotool (scripts/install-deps.sh)";

    DragSource source(file);
    DropTarget target;
    source.setBounds(100, 100, 200, 200);
    target.setBounds(500, 100, 200, 200);
    source.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    target.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    source.setVisible(true);
    target.setVisible(true);
    serveFor(500);

    const auto sourceCentre = source.getScreenBounds().getCentre();
    const auto targetCentre = target.getScreenBounds().getCentre();
    const auto at = [](juce::Point<int> p) { return juce::StringArray{juce::String(p.x), juce::String(p.y)}; };

    auto move = [&](juce::Point<int> p) {
        juce::StringArray command{"xdotool", "mousemove", "--sync"};
        command.addArray(at(p));
        runServing(command, false);
        serveFor(60);
    };

    move(sourceCentre);
    runServing({"xdotool", "mousedown", "1"}, false);
    serveFor(100);

    for (int step = 1; step <= 20; ++step)
        move(sourceCentre + (targetCentre - sourceCentre) * step / 20);

    runServing({"xdotool", "mouseup", "1"}, false);

    for (int i = 0; i < 200 && target.dropped.isEmpty(); ++i)
        serveFor(10);

    ASSERT_TRUE(source.lastResult.has_value()) << "the drag never started";
    EXPECT_EQ(*source.lastResult, FileDragController::started);
    ASSERT_EQ(target.dropped.size(), 1) << target.dropped.joinIntoString("|");
    EXPECT_EQ(target.dropped[0], file.getFullPathName());
}
} // namespace
