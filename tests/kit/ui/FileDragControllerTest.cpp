/*
 * Checks the rules for dragging a MIDI file out of a component, with a fake in place of the native
 * drag and a clock set by hand. A test calls beginGesture() and then start(), which asks the
 * provider for the file and hands it to the FakeDrag; calling the stored finish function plays the
 * end of the drag. The guard against parallel drags is shared by all controllers, so a drag left
 * open would block the next one. The trace tests set an environment variable and read what reached
 * the standard error stream.
 */
#include "support/UiTestSupport.h"

#include "kit/FileDropData.h"
#include "kit/PlatformFiles.h"
#include "kit/ui/FileDragController.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using tavrel::FileDragController;

namespace
{
// Everything written to the standard error stream while it exists.
class CapturedStderr
{
public:
    CapturedStderr()
    {
        // Flushed before the switch, so text already buffered goes to the old destination and not
        // into the capture file.
        std::fflush(stderr);
        file = juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getChildFile("drag-trace-" + juce::Uuid().toString());
        const int fd = ::open(file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The duplicate keeps the original stream open while descriptor 2 points to the file;
        // restore() needs it to switch back.
        savedFd = ::dup(2);
        ::dup2(fd, 2);
        ::close(fd);
    }

    ~CapturedStderr()
    {
        restore();
        file.deleteFile();
    }

    // Ends the capture: later output goes to the original stream again. Further calls read the
    // same file once more.
    juce::String text()
    {
        restore();
        return file.loadFileAsString();
    }

private:
    void restore()
    {
        // Reached from both text() and the destructor. The -1 set below marks the work as done, so
        // the descriptor is not closed twice.
        if (savedFd < 0)
            return;
        std::fflush(stderr);
        ::dup2(savedFd, 2);
        ::close(savedFd);
        savedFd = -1;
    }

    juce::File file;
    int savedFd = -1;
};

// Sets the trace variable, or removes it for nullptr, and puts the former state back at the end of
// the scope, even if that was "not set". The old value is copied, since the pointer from getenv()
// need not outlast the change.
class ScopedTraceSetting
{
public:
    explicit ScopedTraceSetting(const char* value)
    {
        if (const char* old = std::getenv("TAVREL_MIDI_DRAG_TRACE"))
            saved = old;
        if (value != nullptr)
            ::setenv("TAVREL_MIDI_DRAG_TRACE", value, 1);
        else
            ::unsetenv("TAVREL_MIDI_DRAG_TRACE");
    }

    ~ScopedTraceSetting()
    {
        if (saved)
            ::setenv("TAVREL_MIDI_DRAG_TRACE", saved->c_str(), 1);
        else
            ::unsetenv("TAVREL_MIDI_DRAG_TRACE");
    }

private:
    std::optional<std::string> saved;
};

// A native drag that records its arguments and finishes when told.
struct FakeDrag
{
    FileDragController::PerformDrag function()
    {
        // Holds a pointer to this object, so the fake has to outlive the controllers that use it.
        // The completion is stored even when the start is reported as failed.
        return [this](const juce::StringArray& files, bool canMove, juce::Component* source,
                      std::function<void()> completion) {
            ++calls;
            lastFiles = files;
            lastCanMove = canMove;
            lastSource = source;
            finish = std::move(completion);
            return willStart;
        };
    }

    bool willStart = true;
    int calls = 0;
    juce::StringArray lastFiles;
    // Starts as true, so a later false must have come from the controller.
    bool lastCanMove = true;
    juce::Component* lastSource = nullptr;
    std::function<void()> finish;
};

class FileDragControllerTest : public Dunvane::test::GuiTest
{
protected:
    FileDragControllerTest()
    {
        folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("drag-" + juce::Uuid().toString())
                     .getChildFile("a b");
        EXPECT_TRUE(folder.createDirectory().wasOk());
        // Holds a space and a percent sign followed by two hex digits. Left unescaped in a URI,
        // %41 would be decoded to the letter A and name another file.
        file = folder.getChildFile("50%41 Verse.mid");
        EXPECT_TRUE(file.replaceWithText("MThd"));
    }

    ~FileDragControllerTest() override
    {
        // Ends any drag still marked running, so the process-wide guard is
        // free for the next test.
        for (auto* drag : {&fake, &other})
            if (drag->finish)
                drag->finish();
        // The folder "a b" lies inside the one with the unique name, so the parent is what has to
        // go.
        tavrel::removeEntry(folder.getParentDirectory());
    }

    // Counts the requests, so tests can show that no file is asked for when a drag is not allowed.
    std::function<juce::File()> provider()
    {
        return [this] {
            ++providerCalls;
            return file;
        };
    }

    double now = 1000.0;
    FakeDrag fake;
    FakeDrag other;
    juce::Component source;
    juce::File folder;
    juce::File file;
    int providerCalls = 0;
    // Reads the member at each call, so changing now moves the time for controllers already built.
    FileDragController::Clock clock = [this] { return now; };
};

TEST_F(FileDragControllerTest, EachGestureTriesOneDrag)
{
    FileDragController controller(fake.function(), clock);

    // No gesture has begun, so the call is ignored before a file is requested.
    EXPECT_EQ(controller.start(source, provider(), "Dunvane"), FileDragController::ignored);
    EXPECT_EQ(providerCalls, 0);

    controller.beginGesture();
    EXPECT_EQ(controller.start(source, provider(), "Dunvane"), FileDragController::started);
    EXPECT_EQ(controller.start(source, provider(), "Dunvane"), FileDragController::ignored);
    EXPECT_EQ(fake.calls, 1);
    EXPECT_FALSE(fake.lastCanMove);
    EXPECT_EQ(fake.lastSource, &source);
    ASSERT_EQ(fake.lastFiles.size(), 1);
#if JUCE_LINUX
    EXPECT_EQ(fake.lastFiles[0], tavrel::fileUri(file.getFullPathName()));
    EXPECT_TRUE(fake.lastFiles[0].startsWith("file://"));
    // The space becomes %20 and the percent sign %25, which turns 50%41 into 50%2541.
    EXPECT_TRUE(fake.lastFiles[0].contains("a%20b/50%2541%20Verse.mid")) << fake.lastFiles[0];
#else
    EXPECT_EQ(fake.lastFiles[0], file.getFullPathName());
#endif

    fake.finish();
    controller.beginGesture();
    EXPECT_EQ(controller.start(source, provider(), "Dunvane"), FileDragController::started);
    EXPECT_EQ(providerCalls, 2);
}

TEST_F(FileDragControllerTest, ARunningDragBlocksEveryControllerUntilItEnds)
{
    FileDragController first(fake.function(), clock);
    FileDragController second(other.function(), clock);

    first.beginGesture();
    ASSERT_EQ(first.start(source, provider(), "Dunvane"), FileDragController::started);

    second.beginGesture();
    EXPECT_EQ(second.start(source, provider(), "Dunvane"), FileDragController::ignored);
    EXPECT_EQ(providerCalls, 1) << "the provider is not asked while another drag runs";
    EXPECT_EQ(FileDragController::statusText(FileDragController::ignored, "Active Section"), "");

    // This drag belongs to the first controller, yet its end lets the second one start.
    fake.finish();
    second.beginGesture();
    EXPECT_EQ(second.start(source, provider(), "Dunvane"), FileDragController::started);
}

TEST_F(FileDragControllerTest, ADragThatFailsToStartFreesTheGuard)
{
    FileDragController controller(fake.function(), clock);
    fake.willStart = false;

    controller.beginGesture();
    EXPECT_EQ(controller.start(source, provider(), "Dunvane"), FileDragController::startFailed);

    fake.willStart = true;
    // Dropped without being called: the guard must have been freed by the failure itself.
    fake.finish = nullptr;
    controller.beginGesture();
    EXPECT_EQ(controller.start(source, provider(), "Dunvane"), FileDragController::started);
}

TEST_F(FileDragControllerTest, UnreadableFilesNeverReachTheNativeDrag)
{
    FileDragController controller(fake.function(), clock);
    const auto empty = folder.getChildFile("empty.mid");
    ASSERT_TRUE(empty.create().wasOk());

    for (const auto& candidate : {empty, folder.getChildFile("missing.mid"), folder, juce::File()})
    {
        controller.beginGesture();
        EXPECT_EQ(controller.start(source, [candidate] { return candidate; }, "Dunvane"),
                  FileDragController::unreadableFile)
            << candidate.getFullPathName();
    }

    controller.beginGesture();
    // Having no provider at all counts as an unreadable file too.
    EXPECT_EQ(controller.start(source, {}, "Dunvane"), FileDragController::unreadableFile);
    EXPECT_EQ(fake.calls, 0);
}

TEST_F(FileDragControllerTest, TheCallersCompletionRunsOnlyForTheCurrentGesture)
{
    FileDragController controller(fake.function(), clock);
    int completions = 0;

    controller.beginGesture();
    ASSERT_EQ(controller.start(source, provider(), "Dunvane", [&] { ++completions; }),
              FileDragController::started);
    auto firstFinish = fake.finish;
    firstFinish();
    firstFinish();
    EXPECT_EQ(completions, 1) << "a second call does nothing";

    controller.beginGesture();
    ASSERT_EQ(controller.start(source, provider(), "Dunvane", [&] { ++completions; }),
              FileDragController::started);
    // The drag is still running here, so its completion becomes out of date. Its end must free the
    // guard all the same, or the start of shortLived below would be ignored.
    controller.beginGesture();
    fake.finish();
    EXPECT_EQ(completions, 1) << "the user began another gesture";

    {
        FileDragController shortLived(other.function(), clock);
        shortLived.beginGesture();
        ASSERT_EQ(shortLived.start(source, provider(), "Dunvane", [&] { ++completions; }),
                  FileDragController::started);
    }
    // The completion outlives the controller that made it and has to cope without it. The guard is
    // freed here as well, as the next start() shows.
    other.finish();
    EXPECT_EQ(completions, 1) << "the controller is gone";

    auto component = std::make_unique<juce::Component>();
    controller.beginGesture();
    ASSERT_EQ(controller.start(*component, provider(), "Dunvane", [&] { ++completions; }),
              FileDragController::started);
    component.reset();
    fake.finish();
    EXPECT_EQ(completions, 1) << "the source component is gone";
}

#if JUCE_LINUX
TEST_F(FileDragControllerTest, ADragThatNeverEndsStopsBlockingAfterThirtySeconds)
{
    const ScopedTraceSetting traceOn("1");
    CapturedStderr captured;
    FileDragController first(fake.function(), clock);
    FileDragController second(other.function(), clock);

    first.beginGesture();
    ASSERT_EQ(first.start(source, provider(), "Dunvane"), FileDragController::started);

    // Exactly at the limit the guard still holds; it gives way once the time is exceeded, here by
    // 1 ms. The trace says gesture 2 because the second controller has begun two gestures by then.
    now += FileDragController::guardExpiryMs;
    second.beginGesture();
    EXPECT_EQ(second.start(source, provider(), "Dunvane"), FileDragController::ignored);

    now += 1.0;
    second.beginGesture();
    EXPECT_EQ(second.start(source, provider(), "Dunvane"), FileDragController::started);
    EXPECT_TRUE(captured.text().contains("] Dunvane gesture=2: guard expired\n"));
}
#endif

TEST_F(FileDragControllerTest, TheTraceFollowsEveryStepOfADrag)
{
    const ScopedTraceSetting traceOn("1");
    FileDragController controller(fake.function(), clock);
    const auto empty = folder.getChildFile("empty.mid");
    ASSERT_TRUE(empty.create().wasOk());

    CapturedStderr captured;
    controller.beginGesture();
    ASSERT_EQ(controller.start(source, provider(), "Dunvane 1.3.9"), FileDragController::started);
    // Without this the guard would still be held and the second start() would be ignored, not
    // refused for its file.
    fake.finish();
    controller.beginGesture();
    ASSERT_EQ(controller.start(source, [empty] { return empty; }, "Dunvane 1.3.9"),
              FileDragController::unreadableFile);

    const auto lines = juce::StringArray::fromLines(captured.text().trimEnd());
    // Four lines for the completed drag and two for the refused one.
    ASSERT_EQ(lines.size(), 6) << captured.text();

    const juce::String first = "[Tavrel MIDI drag] Dunvane 1.3.9 gesture=1: ";
    EXPECT_TRUE(lines[0].startsWith(first + "build=plugin:")) << lines[0];
    // The source component was not put on the desktop, so it has no peer. The 4 bytes are the text
    // MThd.
    EXPECT_TRUE(lines[0].contains(" " + juce::SystemStats::getJUCEVersion() + " peer=missing file="
                                  + file.getFullPathName() + " bytes=4"))
        << lines[0];
#if JUCE_LINUX
    EXPECT_EQ(lines[1], first + "argument=" + tavrel::fileUri(file.getFullPathName()));
#endif
    EXPECT_EQ(lines[2], first + "native start=true");
    EXPECT_EQ(lines[3], first + "native operation ended (import outcome unknown)");

    const juce::String second = "[Tavrel MIDI drag] Dunvane 1.3.9 gesture=2: ";
    EXPECT_TRUE(lines[4].startsWith(second + "build=")) << lines[4];
    EXPECT_TRUE(lines[4].endsWith(" bytes=0")) << lines[4];
    EXPECT_EQ(lines[5], second + "invalid or unreadable file");
}

TEST_F(FileDragControllerTest, OnlyTheExactValueOneTurnsTheTraceOn)
{
    // The cast gives the list a single element type, which a bare nullptr would prevent. "1 " with
    // its trailing space shows that the value is not trimmed.
    for (const char* value : {static_cast<const char*>(nullptr), "true", "1 ", "0", ""})
    {
        const ScopedTraceSetting setting(value);
        CapturedStderr captured;
        FileDragController::trace("Dunvane gesture=1", "native start=true");
        EXPECT_EQ(captured.text(), "") << (value == nullptr ? "unset" : value);
    }
}

TEST(FileDragControllerStatusTest, StatusTextsNameTheKind)
{
    // Results are passed as plain numbers here. 0 has nothing to report, and a number with no text
    // of its own, such as 7, gives an empty string too.
    EXPECT_EQ(FileDragController::statusText(1, "Active Section"), "Active Section MIDI drag started");
    EXPECT_EQ(FileDragController::statusText(2, "Active Section"),
              "Could not create a readable Active Section MIDI file.");
    EXPECT_EQ(FileDragController::statusText(3, "Active Section"),
              "Could not start Active Section MIDI drag. Try again or use Save to Disk.");
    EXPECT_EQ(FileDragController::statusText(0, "Active Section"), "");
    EXPECT_EQ(FileDragController::statusText(7, "Active Section"), "");
}
} // namespace
