/*
 * Checks what is reported after copying a MIDI file to the clipboard: the refusal of unusable
 * files, the status sentences and, on Linux, the failure without a display. The tests that copy go
 * through copy(), which starts the work and runs the message loop until the result arrives, and
 * then look for the same outcome in the log.
 */
#include "support/CapturingLogger.h"
#include "support/UiTestSupport.h"

#include "kit/PlatformFiles.h"
#include "kit/ui/FileClipboard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

using tavrel::FileClipboard;

namespace
{
class FileClipboardTest : public Dunvane::test::GuiTest
{
protected:
    FileClipboardTest()
    {
        folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("clipboard-" + juce::Uuid().toString());
        EXPECT_TRUE(folder.createDirectory().wasOk());
    }

    ~FileClipboardTest() override
    {
        tavrel::removeEntry(folder);
    }

    // Copies and waits for the answer, which must not come before copyFile returns.
    std::optional<FileClipboard::Result> copy(const juce::File& file)
    {
        std::optional<FileClipboard::Result> answer;
        FileClipboard::copyFile(file, nullptr, [&answer](const FileClipboard::Result& result) { answer = result; });
        EXPECT_FALSE(answer.has_value()) << "the result arrives later";

        // The answer is delivered while the message loop runs in here. If the wait ends without
        // one, the optional stays empty, so tests check it before reading the result.
        Dunvane::test::pumpUntil([&answer] { return answer.has_value(); });
        return answer;
    }

    juce::File folder;
};

TEST_F(FileClipboardTest, MissingOrEmptyFilesAreRefusedBeforeAnyClipboardWork)
{
    const auto empty = folder.getChildFile("empty.mid");
    ASSERT_TRUE(empty.create().wasOk());
    Dunvane::test::CapturingLogger log;

    // The folder is tried too: it exists, but is not a file, and gets the same answer.
    for (const auto& file : {empty, folder.getChildFile("missing.mid"), folder})
    {
        const auto result = copy(file);
        ASSERT_TRUE(result.has_value()) << file.getFullPathName();
        EXPECT_FALSE(result->ok);
        EXPECT_EQ(result->stage, "validation");
        EXPECT_EQ(result->message, "The MIDI file is missing or empty.");
    }

    EXPECT_TRUE(log.contains("MIDI file clipboard [validation]: The MIDI file is missing or empty.\n"));
}

TEST_F(FileClipboardTest, StatusTextsWrapTheOutcome)
{
    // The stage appears in neither sentence; only the message of a failure is passed on.
    EXPECT_EQ(FileClipboard::statusText({true, "Windows CF_HDROP", {}}, "Section"),
              "Section MIDI file copied to clipboard.");
    EXPECT_EQ(FileClipboard::statusText({false, "Windows CF_HDROP", "Opening clipboard failed (Windows 5)."},
                                        "Section"),
              "Could not copy Section MIDI file. Opening clipboard failed (Windows 5). Use Save to Disk.");
}

#if JUCE_LINUX
TEST_F(FileClipboardTest, WithoutADisplayTheCopyFailsWithItsReason)
{
    // Kept as a copy, because the pointer from getenv() need not survive a change to the
    // environment.
    std::optional<std::string> savedDisplay;
    if (const char* display = std::getenv("DISPLAY"))
        savedDisplay = display;
    ::unsetenv("DISPLAY");

    const auto file = folder.getChildFile("Verse.mid");
    ASSERT_TRUE(file.replaceWithText("MThd"));
    Dunvane::test::CapturingLogger log;
    const auto result = copy(file);

    // Restored before the checks on the result: a failed ASSERT returns at once and would leave
    // later tests without a display.
    if (savedDisplay)
        ::setenv("DISPLAY", savedDisplay->c_str(), 1);

    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->ok);
    EXPECT_EQ(result->stage, "X11 clipboard");
    EXPECT_EQ(result->message, "Opening display failed (no display).");
    EXPECT_TRUE(log.contains("MIDI file clipboard [X11 clipboard]: Opening display failed (no display).\n"))
        << log.text();
}
#endif
} // namespace
