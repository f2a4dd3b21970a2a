/*
 * Checks how tavrel::getAppDataFolder turns a relative path into a folder below the user's
 * application-data directory. Outside Windows the fixture swaps HOME for a fresh temporary folder
 * before the test body and puts the old value back afterwards, so expected and actual paths
 * resolve against the same throwaway home. The test runs a table of path spellings through the
 * function and compares full path names.
 */
#include "kit/AppDataFolder.h"
#include "kit/PlatformFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace
{
// Points HOME at a fresh folder for the test's duration. Windows takes the
// application-data folder from the user's profile instead, and the test only
// reads it there.
class AppDataFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
#if !JUCE_WINDOWS
        // Inside this if, home is the C string and hides the member of the same name. The value is
        // copied because setenv may invalidate the pointer; an unset HOME leaves savedHome empty,
        // which tells TearDown to unset it again.
        if (const char* home = std::getenv("HOME"))
            savedHome = home;

        home = juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getChildFile("appdata-home-" + juce::Uuid().toString());
        ASSERT_TRUE(home.createDirectory().wasOk());
        ::setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
#endif
    }

    void TearDown() override
    {
#if !JUCE_WINDOWS
        if (savedHome)
            ::setenv("HOME", savedHome->c_str(), 1);
        else
            ::unsetenv("HOME");

        tavrel::removeEntry(home);
#endif
    }

    juce::File home;
    std::optional<std::string> savedHome;
};

TEST_F(AppDataFolderTest, SplitsTheRelativePathAtEitherSeparator)
{
    // Read after SetUp has changed HOME, so the expected paths start from the temporary home.
    const auto config = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
    const auto shared = config.getChildFile("TAVREL").getChildFile("Shared");

    struct Case
    {
        const char* path;
        juce::File expected;
    };

    // Empty, "." and ".." segments are dropped, not resolved: "TAVREL/./../Shared" gives
    // TAVREL/Shared, and "../../etc" stays below the base as etc. Names that merely begin with
    // dots, such as "..x", are kept.
    const std::vector<Case> cases{
        {"", config},
        {"/", config},
        {"TAVREL/Shared", shared},
        {"TAVREL\\Shared", shared},
        {"/TAVREL//Shared/", shared},
        {"\\\\TAVREL\\/Shared\\", shared},
        {".", config},
        {"..", config},
        {"TAVREL/./../Shared", shared},
        {"TAVREL\\.\\..\\Shared", shared},
        {"./TAVREL/Shared/..", shared},
        {"..\\TAVREL/..\\Shared", shared},
        {"../../etc", config.getChildFile("etc")},
        {"..\\..\\etc", config.getChildFile("etc")},
        {"TAVREL/.hidden/..x", config.getChildFile("TAVREL").getChildFile(".hidden").getChildFile("..x")},
        {"TAVREL/MCP/bridge/v1/instances",
         config.getChildFile("TAVREL").getChildFile("MCP").getChildFile("bridge").getChildFile("v1").getChildFile(
             "instances")},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(tavrel::getAppDataFolder(c.path).getFullPathName(), c.expected.getFullPathName());
    }

#if !JUCE_WINDOWS
    EXPECT_FALSE(shared.exists()) << "asking for a folder does not create it";
#endif
}
} // namespace
