#include "kit/Launcher.h"
#include "support/TemporaryFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace
{
constexpr int generousWaitMs = 20000;

// A stand-in opener: a script that records each of its arguments, NUL-ended,
// in the file "args" beside itself.
class LauncherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {

        opener = folder.getChildFile("xdg-open");
        ASSERT_TRUE(opener.replaceWithText("#!/bin/sh\nprintf '%s\\0' \"$@\" >> \"$(dirname \"$0\")/args\"\n", false,
                                           false, "\n"));
        ASSERT_EQ(::chmod(opener.getFullPathName().toRawUTF8(), 0755), 0);
    }

    juce::File record() const
    {
        return folder.getChildFile("args");
    }

    // The arguments of every opener run so far, in order.
    juce::StringArray recordedArguments() const
    {
        juce::MemoryBlock bytes;
        juce::StringArray arguments;

        if (!record().loadFileAsData(bytes))
            return arguments;

        const auto* data = static_cast<const char*>(bytes.getData());
        size_t begin = 0;

        for (size_t i = 0; i < bytes.getSize(); ++i)
        {
            if (data[i] == '\0')
            {
                arguments.add(juce::String::fromUTF8(data + begin, static_cast<int>(i - begin)));
                begin = i + 1;
            }
        }

        return arguments;
    }

    Dunvane::test::TemporaryFolder temporary{"launcher-"};
    const juce::File folder = temporary.get();
    juce::File opener;
};

TEST_F(LauncherTest, UrlReachesTheOpenerAsOneUntouchedArgument)
{
    const auto pwned = folder.getChildFile("PWNED");
    const auto path = pwned.getFullPathName();
    const auto url = "https://example.org/a?b=$(touch${IFS}" + path + ")&c=`touch${IFS}" + path + "`;touch${IFS}" + path
                     + "&d=\"'|" + path + "'\"";

    tavrel::Launcher launcher(opener.getFullPathName());
    ASSERT_TRUE(launcher.openUrl(url));
    ASSERT_TRUE(launcher.waitUntilAllReaped(generousWaitMs));

    EXPECT_EQ(recordedArguments(), juce::StringArray(url));
    EXPECT_FALSE(pwned.exists());
}

TEST_F(LauncherTest, ExistingAbsoluteFolderIsOpened)
{
    const auto target = folder.getChildFile("a folder with 'quotes' and $(blanks)");
    ASSERT_TRUE(target.createDirectory().wasOk());

    tavrel::Launcher launcher(opener.getFullPathName());
    ASSERT_TRUE(launcher.openFolder(target.getFullPathName()));
    ASSERT_TRUE(launcher.waitUntilAllReaped(generousWaitMs));

    EXPECT_EQ(recordedArguments(), juce::StringArray(target.getFullPathName()));
}

TEST_F(LauncherTest, RefusedTargetsStartNothing)
{
    const auto file = folder.getChildFile("plain-file");
    ASSERT_TRUE(file.replaceWithText("x"));

    const juce::String longest = "https://example.org/" + juce::String::repeatedString("a", 2048 - 20);
    ASSERT_EQ(longest.getNumBytesAsUTF8(), 2048u);

    struct Case
    {
        const char* label;
        juce::String url;
    };

    const std::vector<Case> urls{
        {"plain http", "http://example.org/"},
        {"file scheme", "file:///bin/sh"},
        {"javascript", "javascript:x"},
        {"a bare path", "/usr/bin/xterm"},
        {"upper-case scheme", "HTTPS://example.org/"},
        {"user info", "https://user@example.org/"},
        {"user and password", "https://user:secret@example.org/path"},
        {"empty host", "https:///path"},
        {"scheme only", "https://"},
        {"blank", "https://example.org/a b"},
        {"blank in a command", "https://example.org/a?b=$(touch PWNED)"},
        {"tab", "https://example.org/a\tb"},
        {"line feed", "https://example.org/a\nb"},
        {"delete", "https://example.org/a\x7f"},
        {"no-break space", juce::String("https://example.org/a") + juce::String::charToString(0xa0) + "b"},
        {"C1 control", juce::String("https://example.org/a") + juce::String::charToString(0x85) + "b"},
        {"one byte too long", longest + "a"},
        {"too long in bytes, not in characters", longest.dropLastCharacters(1) + juce::String::charToString(0xe9)},
    };

    tavrel::Launcher launcher(opener.getFullPathName());

    for (const auto& c : urls)
    {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(tavrel::Launcher::isAcceptableUrl(c.url));
        EXPECT_FALSE(launcher.openUrl(c.url));
    }

    const std::vector<Case> folders{
        {"relative", "launcher-relative"},
        {"dot", "."},
        {"missing", folder.getChildFile("missing").getFullPathName()},
        {"a file", file.getFullPathName()},
        {"empty", ""},
    };

    for (const auto& c : folders)
    {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(launcher.openFolder(c.url));
    }

    EXPECT_EQ(launcher.getRunningCount(), 0);
    EXPECT_FALSE(record().exists());
}

TEST_F(LauncherTest, AcceptableUrls)
{
    const juce::String longest = "https://example.org/" + juce::String::repeatedString("a", 2048 - 20);

    for (const auto& url :
         {juce::String("https://example.org"), juce::String("https://example.org/a@b?c=d#e"),
          juce::String("https://example.org:8443/path"), juce::String("https://example.org?q=@"), longest})
    {
        SCOPED_TRACE(url.substring(0, 60));
        EXPECT_TRUE(tavrel::Launcher::isAcceptableUrl(url));
    }
}

TEST_F(LauncherTest, MissingOpenerFails)
{
    tavrel::Launcher launcher(folder.getChildFile("no-such-opener").getFullPathName());

    EXPECT_FALSE(launcher.openUrl("https://example.org/"));
    EXPECT_EQ(launcher.getRunningCount(), 0);
}

TEST_F(LauncherTest, EveryStartedOpenerIsReaped)
{
    tavrel::Launcher launcher(opener.getFullPathName());

    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(launcher.openUrl("https://example.org/" + juce::String(i)));

    ASSERT_TRUE(launcher.waitUntilAllReaped(generousWaitMs));
    EXPECT_EQ(launcher.getRunningCount(), 0);
    EXPECT_EQ(recordedArguments().size(), 5);

    // The reaper stops when idle; a later launch must start it again.
    ASSERT_TRUE(launcher.openUrl("https://example.org/again"));
    ASSERT_TRUE(launcher.waitUntilAllReaped(generousWaitMs));
    EXPECT_EQ(recordedArguments().size(), 6);
}

// The default launcher finds "xdg-open" on PATH.
TEST_F(LauncherTest, DefaultLauncherRunsXdgOpenFromPath)
{
    std::optional<std::string> savedPath;
    if (const char* path = std::getenv("PATH"))
        savedPath = path;

    const auto path = folder.getFullPathName() + (savedPath ? ":" + juce::String(*savedPath) : juce::String());
    ::setenv("PATH", path.toRawUTF8(), 1);

    auto& launcher = tavrel::Launcher::getDefault();
    const bool started = launcher.openUrl("https://example.org/default");
    const bool reaped = launcher.waitUntilAllReaped(generousWaitMs);

    if (savedPath)
        ::setenv("PATH", savedPath->c_str(), 1);
    else
        ::unsetenv("PATH");

    ASSERT_TRUE(started);
    ASSERT_TRUE(reaped);
    EXPECT_EQ(recordedArguments(), juce::StringArray("https://example.org/default"));
}
} // namespace
