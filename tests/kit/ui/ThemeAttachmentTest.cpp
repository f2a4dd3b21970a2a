/*
 * Tests how a ThemeAttachment keeps an editor in step with the stored theme, the desktop's dark
 * mode and other editors. Each test writes a settings file into a temporary folder, as another
 * process would, and calls the timer, mouse or dark-mode callback by hand, so no test waits for a
 * real poll. Results are read from the theme state shared by the process, the default
 * look-and-feel, and a child component that counts its notifications. A variant index is twice the
 * family plus one for light, so family 3 in light mode is variant 7.
 */
#include "ThemeTestSupport.h"

#include "kit/PlatformFiles.h"
#include "kit/SettingsStore.h"
#include "kit/ui/ThemeAttachment.h"
#include "kit/ui/ThemeSelection.h"

#include <chrono>

#include <sys/stat.h>
#include <unistd.h>

using namespace Dunvane::test;
namespace theme = tavrel::theme;
using theme::Role;
using tavrel::SettingsStore;
using tavrel::ThemeAttachment;

namespace
{
const juce::String ownFolder{"TAVREL/Dunvane"};

// A child that remembers being told of a look-and-feel change.
struct WatchingChild : juce::Component
{
    void lookAndFeelChanged() override
    {
        ++lookAndFeelChanges;
    }

    int lookAndFeelChanges = 0;
};

class ThemeAttachmentTest : public ThemeTest
{
protected:
    ThemeAttachmentTest()
    {
        editor.setSize(200, 100);
        editor.addAndMakeVisible(child);
        child.setBounds(10, 10, 50, 20);
    }

    ~ThemeAttachmentTest() override
    {
        // Put the shared default look-and-feel back as other tests expect it.
        resetThemeState();
        theme::applyToLookAndFeel(juce::LookAndFeel::getDefaultLookAndFeel());
    }

    // The lambda reads systemIsDark at each call, so a test can flip the desktop's mode after
    // attaching. Tests hold the result in a local, which is destroyed before the editor it refers
    // to.
    std::unique_ptr<ThemeAttachment> attach()
    {
        return std::make_unique<ThemeAttachment>(editor, ownFolder, base.get(), [this] { return systemIsDark; });
    }

    // What another process does: replaces the file in one move.
    void anotherProcessWrites(const juce::String& text)
    {
        ASSERT_TRUE(tavrel::createPrivateFolder(settingsFile().getParentDirectory()).wasOk());
        ASSERT_TRUE(tavrel::writeFileAtomically(settingsFile(), text).wasOk());
    }

    // Asks a throwaway store for the path, so the tests write exactly where the attachment reads.
    juce::File settingsFile() const
    {
        return SettingsStore(ownFolder, base.get()).settingsFile();
    }

    TemporaryFolder base;
    juce::Component editor;
    WatchingChild child;
    bool systemIsDark = false;
};

TEST_F(ThemeAttachmentTest, AppliesTheStoredThemeBeforeTheConstructorReturns)
{
    // The file has to exist before attach(), because no callback is run afterwards: the
    // constructor alone must apply it.
    anotherProcessWrites(R"({"ui":{"theme":"everforest","themeMode":"light"}})");
    auto& defaultLookAndFeel = juce::LookAndFeel::getDefaultLookAndFeel();

    auto attachment = attach();

    // Family 2 in light mode: 2 * 2 + 1 = 5.
    EXPECT_EQ(theme::state().variantIndex, 5);
    EXPECT_EQ(theme::state().selection, (theme::Selection{2, 1}));
    EXPECT_EQ(defaultLookAndFeel.findColour(juce::ResizableWindow::backgroundColourId), tableColour(5, Role::base));
    EXPECT_EQ(defaultLookAndFeel.findColour(juce::Slider::thumbColourId), tableColour(5, Role::blue));
}

TEST_F(ThemeAttachmentTest, AFirstRunAppliesTheDefaultAndFollowsTheSystemOnlyWhenAsked)
{
    systemIsDark = false;
    auto attachment = attach();
    // The system is light here, yet the dark variant 0 is applied: without a stored mode the
    // desktop is not followed. Once the file says "system", the same light desktop gives variant
    // 1.
    EXPECT_EQ(theme::state().variantIndex, 0);

    anotherProcessWrites(R"({"ui":{"theme":"catppuccin","themeMode":"system"}})");
    attachment->timerCallback();
    EXPECT_EQ(theme::state().variantIndex, 1);
}

// One change in the file must lead to one look-and-feel change and one callback. Polling again
// without a new change must add neither.
TEST_F(ThemeAttachmentTest, PicksUpAThemeWrittenByAnotherProcess)
{
    auto attachment = attach();
    int callbacks = 0;
    attachment->onThemeChanged([&] { ++callbacks; });

    anotherProcessWrites(R"({"ui":{"theme":"gruvbox","themeMode":"light"}})");
    attachment->timerCallback();

    EXPECT_EQ(theme::state().variantIndex, 7);
    EXPECT_EQ(child.lookAndFeelChanges, 1);
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId),
              tableColour(7, Role::base));

    // Nothing new in the file: nothing happens.
    attachment->timerCallback();
    EXPECT_EQ(child.lookAndFeelChanges, 1);

    // A cleared callback is not run.
    attachment->onThemeChanged({});
    anotherProcessWrites(R"({"ui":{"theme":"retro","themeMode":"dark"}})");
    // The pointer entering a child triggers the same check as the timer. The theme moves to
    // variant 8, but the count stays at 1 because the callback was cleared.
    attachment->mouseEnter(mouseEventOn(child, {5, 5}));
    EXPECT_EQ(theme::state().variantIndex, 8);
    EXPECT_EQ(callbacks, 1);
}

// The file has not changed since it was applied, so this poll must notice that the applied
// selection differs from the stored one. Family 6 light would be variant 13; the poll brings back
// 2.
TEST_F(ThemeAttachmentTest, AStoredSelectionWinsOverOneThatWasNotSaved)
{
    anotherProcessWrites(R"({"ui":{"theme":"dracula","themeMode":"dark"}})");
    auto attachment = attach();
    ASSERT_EQ(theme::state().variantIndex, 2);

    // Applied in memory only, as when saving it failed.
    theme::applySelection({6, 1}, false);
    attachment->timerCallback();

    EXPECT_EQ(theme::state().variantIndex, 2);
}

// While the shared picker count is above zero, neither the timer nor a mouse entry applies the
// file, so a preview isn't overwritten. The change is not lost: the first poll after the count
// returns to zero applies it.
TEST_F(ThemeAttachmentTest, WaitsWhileAPickerIsOpen)
{
    auto attachment = attach();
    theme::openPickerCount = 1;

    anotherProcessWrites(R"({"ui":{"theme":"solarized","themeMode":"dark"}})");
    attachment->timerCallback();
    attachment->mouseEnter(mouseEventOn(editor, {1, 1}));
    EXPECT_EQ(theme::state().variantIndex, 0);

    theme::openPickerCount = 0;
    attachment->timerCallback();
    EXPECT_EQ(theme::state().variantIndex, 12);
}

TEST_F(ThemeAttachmentTest, TextThatIsNotAnObjectIsNeverApplied)
{
    auto attachment = attach();
    // Includes a valid JSON array and a bare string that names a real theme: parsing alone isn't
    // enough, the top level must be an object.
    const char* unusable[] = {"[1,2]", "{\"ui\":", "\"dracula\"", ""};

    for (const char* text : unusable)
    {
        anotherProcessWrites(text);

        // Parsed again at every poll, never applied.
        for (int poll = 0; poll < 3; ++poll)
            attachment->timerCallback();

        EXPECT_EQ(theme::state().variantIndex, 0) << text;
    }

    // Once the file is fixed, it applies.
    anotherProcessWrites(R"({"ui":{"theme":"dracula","themeMode":"light"}})");
    attachment->timerCallback();
    EXPECT_EQ(theme::state().variantIndex, 3);
}

// The settings path is occupied in turn by a FIFO, a link and an oversized file. After each one
// the theme must still be variant 0, and a normal file at the end must work as usual.
TEST_F(ThemeAttachmentTest, AnUnsuitableFileAppliesNothingAndNeverBlocks)
{
    auto attachment = attach();
    const auto file = settingsFile();
    // Made by hand because nothing has been saved yet, and mkfifo does not create missing folders.
    ASSERT_TRUE(tavrel::createPrivateFolder(file.getParentDirectory()).wasOk());

    auto pollsQuickly = [&]
    {
        // steady_clock is not moved by changes to the wall clock, so the measured time is the real
        // length of the poll.
        const auto start = std::chrono::steady_clock::now();
        attachment->timerCallback();
        return std::chrono::steady_clock::now() - start < std::chrono::seconds(5);
    };

    // A FIFO: opening it for reading must not wait for a writer.
    ASSERT_EQ(::mkfifo(file.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_TRUE(pollsQuickly());
    EXPECT_EQ(theme::state().variantIndex, 0);
    // mkfifo and symlink both fail if the name is already taken, so each special file is removed
    // before the next step.
    ASSERT_TRUE(file.deleteFile());

    // A link to a valid file elsewhere.
    const auto elsewhere = base.get().getChildFile("elsewhere.json");
    ASSERT_TRUE(elsewhere.replaceWithText(R"({"ui":{"theme":"redmond","themeMode":"dark"}})"));
    ASSERT_EQ(::symlink(elsewhere.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
    EXPECT_TRUE(pollsQuickly());
    EXPECT_EQ(theme::state().variantIndex, 0);
    ASSERT_TRUE(file.deleteFile());

    // Past the store's size cap, though it starts with a valid theme.
    juce::String oversized(R"({"ui":{"theme":"redmond","themeMode":"dark"},"pad":")");
    oversized << juce::String::repeatedString("x", 2 * 1024 * 1024) << "\"}";
    // Confirms that the text really is over the cap; otherwise the check below would prove nothing
    // about size.
    ASSERT_GT((size_t)oversized.getNumBytesAsUTF8(), SettingsStore::maxFileBytes);
    anotherProcessWrites(oversized);
    EXPECT_TRUE(pollsQuickly());
    EXPECT_EQ(theme::state().variantIndex, 0);

    // The next usable file applies.
    anotherProcessWrites(R"({"ui":{"theme":"redmond","themeMode":"dark"}})");
    attachment->timerCallback();
    EXPECT_EQ(theme::state().variantIndex, 18);
}

// Family 7 is variant 14 when dark and 15 when light. In system mode a desktop change switches
// between them and notifies the child once.
TEST_F(ThemeAttachmentTest, FollowsTheDesktopOnlyInSystemMode)
{
    anotherProcessWrites(R"({"ui":{"theme":"tokyo-night","themeMode":"system"}})");
    systemIsDark = true;
    auto attachment = attach();
    ASSERT_EQ(theme::state().variantIndex, 14);

    systemIsDark = false;
    attachment->darkModeSettingChanged();
    EXPECT_EQ(theme::state().variantIndex, 15);
    EXPECT_EQ(child.lookAndFeelChanges, 1);

    // Mode 0 is fixed dark. Of the two desktop changes that follow, the one to light is the
    // telling one: in system mode it would give variant 15.
    theme::applySelection({7, 0}, false);
    // Taken after applySelection, which may notify the child itself, so later notifications are
    // counted on their own.
    const int changesBefore = child.lookAndFeelChanges;
    systemIsDark = true;
    attachment->darkModeSettingChanged();
    systemIsDark = false;
    attachment->darkModeSettingChanged();
    EXPECT_EQ(theme::state().variantIndex, 14);
    EXPECT_EQ(child.lookAndFeelChanges, changesBefore);
}

// Attachments share the process-wide theme state, so a selection applied once reaches both
// children. After the second attachment is gone, its child stays at one change while the first
// goes on to two.
TEST_F(ThemeAttachmentTest, EveryOpenEditorFollowsAChangeMadeInOne)
{
    juce::Component secondEditor;
    WatchingChild secondChild;
    secondEditor.addAndMakeVisible(secondChild);

    auto first = attach();
    auto second = std::make_unique<ThemeAttachment>(secondEditor, ownFolder, base.get(), [] { return false; });

    theme::applySelection({4, 1}, false);

    EXPECT_EQ(child.lookAndFeelChanges, 1);
    EXPECT_EQ(secondChild.lookAndFeelChanges, 1);

    second.reset();
    theme::applySelection({4, 0}, false);
    EXPECT_EQ(child.lookAndFeelChanges, 2);
    EXPECT_EQ(secondChild.lookAndFeelChanges, 1);
}

// A listener left in the shared state would be called after its attachment was freed, so the list
// must be empty and a later selection must not reach the child.
TEST_F(ThemeAttachmentTest, LeavesEverythingItJoinedWhenDestroyed)
{
    auto attachment = attach();
    ASSERT_TRUE(attachment->isTimerRunning());
    ASSERT_EQ(attachment->getTimerInterval(), 250);
    attachment.reset();

    EXPECT_TRUE(theme::state().listeners.isEmpty());

    theme::applySelection({3, 0}, false);
    EXPECT_EQ(child.lookAndFeelChanges, 0);
}
} // namespace
