/*
 * Puts one file on the clipboard through FileClipboard, pumps the message loop until the result
 * arrives, then reads the clipboard with the plain Win32 calls and compares the path.
 */
#include "kit/ui/FileClipboard.h"

#include "kit/PlatformFiles.h"

#include <gtest/gtest.h>

#include <optional>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shellapi.h>

using tavrel::FileClipboard;

namespace
{
// Copies a file whose path leaves ASCII and reads the clipboard back as the
// desktop's file manager would.
TEST(FileClipboardWindowsTest, TheClipboardHoldsTheFileAsAFileDrop)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("clipboard-" + juce::Uuid().toString());
    // Besides the accented letter, "%41" would become "A" if the path were ever percent-decoded,
    // so the final comparison would fail.
    const auto folder = root.getChildFile(juce::CharPointer_UTF8("caf\xc3\xa9 50%41"));
    ASSERT_TRUE(folder.createDirectory().wasOk());
    const auto file = folder.getChildFile(juce::CharPointer_UTF8("Verse \xc3\xa9.mid"));
    ASSERT_TRUE(file.replaceWithText("MThd"));

    std::optional<FileClipboard::Result> answer;
    FileClipboard::copyFile(file, nullptr, [&answer](const FileClipboard::Result& result) { answer = result; });
    EXPECT_FALSE(answer.has_value()) << "the result arrives later";

    // The callback needs a running message loop; this waits up to about 200 * 10 ms, or two
    // seconds.
    for (int i = 0; i < 200 && !answer; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);

    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->ok) << answer->message;
    EXPECT_EQ(answer->stage, "Windows CF_HDROP");

    ASSERT_TRUE(::OpenClipboard(nullptr));
    // The clipboard owns this handle, so it is read before CloseClipboard and not freed.
    auto* drop = static_cast<HDROP>(::GetClipboardData(CF_HDROP));
    juce::String pasted;
    UINT count = 0;

    if (drop != nullptr)
    {
        // Index 0xFFFFFFFF asks for the number of files instead of a path.
        count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        wchar_t path[2048] = {};
        ::DragQueryFileW(drop, 0, path, 2048);
        pasted = juce::String(path);
    }

    ::CloseClipboard();
    tavrel::removeEntry(root);

    EXPECT_EQ(count, 1u);
    EXPECT_EQ(pasted, file.getFullPathName());
}
} // namespace
