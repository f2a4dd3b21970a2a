/*
 * Checks how a theme choice is read from and written to a settings file, how the active palette
 * reaches a JUCE look-and-feel, and which sibling products can be given the same theme. The
 * storage and sharing tests work in a temporary base folder, with a SettingsStore naming a product
 * folder below it. Sharing is saving to another product's store: a target found in the folder tree
 * supplies the settings folder, and the same save call writes there. The look-and-feel tests read
 * the global theme state instead.
 */
#include "ThemeTestSupport.h"

#include "kit/Json.h"
#include "kit/PlatformFiles.h"
#include "kit/SettingsStore.h"
#include "kit/ui/ThemeSelection.h"

#include <sys/stat.h>

using namespace Dunvane::test;
namespace theme = tavrel::theme;
using theme::Role;
using tavrel::SettingsStore;
using tavrel::ThemeSharingTarget;

namespace
{
const juce::String ownFolder{"TAVREL/Dunvane"};

// A failed parse is reported with its text, but the value is still returned, so the caller's
// checks run on whatever it holds.
juce::var parsed(const juce::String& text)
{
    juce::var value;
    EXPECT_TRUE(tavrel::json::parse(text, value).wasOk()) << text;
    return value;
}

// The product folder does not exist on a first run, so it is made before the file is written into
// it.
void writeSettings(const SettingsStore& store, const juce::String& text)
{
    ASSERT_TRUE(tavrel::createPrivateFolder(store.settingsFile().getParentDirectory()).wasOk());
    ASSERT_TRUE(tavrel::writeFileAtomically(store.settingsFile(), text).wasOk());
}

TEST(ThemeSettingsValues, ReadsExactIdsAndModes)
{
    struct Case
    {
        juce::var theme, mode;
        theme::Selection expected;
    };

    // Theme and mode fall back to 0 independently. "Dracula" with "light" loses the family but
    // keeps mode 1, while "dracula" with "System" keeps family 1 and loses the mode. Missing
    // values, other types and trailing spaces count as unknown too.
    const Case cases[] = {
        {"tokyo-night", "system", {7, 2}},
        {"redmond", "light", {9, 1}},
        {"gruvbox", "dark", {3, 0}},
        {"Dracula", "light", {0, 1}}, // ids are case-sensitive
        {"dracula", "System", {1, 0}},
        {{}, {}, {0, 0}},
        {42, true, {0, 0}},
        {"rose-pine ", "light ", {0, 0}},
    };

    for (const auto& c : cases)
        EXPECT_EQ(theme::fromSettingsValues(c.theme, c.mode), c.expected)
            << c.theme.toString() << " / " << c.mode.toString();
}

class StoredSelectionTest : public ThemeTest
{
protected:
    TemporaryFolder base;
    // Must stay below base, whose folder it is built from.
    SettingsStore store{ownFolder, base.get()};
};

TEST_F(StoredSelectionTest, AFirstRunOrAFileWithoutUiLoadsTheDefault)
{
    // No settings file has been written at this point, so this covers the first run.
    EXPECT_EQ(theme::loadSelection(store), (theme::Selection{0, 0}));

    writeSettings(store, R"({"telemetry":{"consent":true}})");
    EXPECT_EQ(theme::loadSelection(store), (theme::Selection{0, 0}));

    writeSettings(store, R"({"ui":{"theme":"solarized","themeMode":"system"}})");
    EXPECT_EQ(theme::loadSelection(store), (theme::Selection{6, 2}));
}

TEST_F(StoredSelectionTest, SavingWritesIdAndModeAndKeepsOtherKeys)
{
    // The file starts with keys that belong to others, inside "ui" as well as beside it, to show
    // that saving changes two values and does not rewrite the whole object.
    writeSettings(store, R"({"ui":{"scale":1.25,"theme":"retro"},"updates":{"lastCheck":"x"}})");

    ASSERT_TRUE(theme::saveSelection(store, {7, 2}));

    // Parsed straight from the file, so the checks see what is on disk and not what the store
    // might hold.
    const auto root = parsed(store.settingsFile().loadFileAsString());
    EXPECT_EQ(root["ui"]["theme"].toString(), "tokyo-night");
    EXPECT_EQ(root["ui"]["themeMode"].toString(), "system");
    EXPECT_DOUBLE_EQ((double)root["ui"]["scale"], 1.25);
    EXPECT_EQ(root["updates"]["lastCheck"].toString(), "x");
    EXPECT_EQ(theme::loadSelection(store), (theme::Selection{7, 2}));

    // Modes outside 0 to 2 are written as "dark", so 5 and -1 still leave a value that can be read
    // back. This differs from applySelection, which treats an unknown mode as light.
    const std::pair<int, const char*> modes[] = {{0, "dark"}, {1, "light"}, {2, "system"}, {5, "dark"}, {-1, "dark"}};

    for (const auto& [mode, text] : modes)
    {
        ASSERT_TRUE(theme::saveSelection(store, {9, mode}));
        EXPECT_EQ(store.getValue("ui", "themeMode").toString(), text) << mode;
    }
}

TEST_F(StoredSelectionTest, AFamilyOutsideTheTableWritesNothing)
{
    // Families run from 0 to 9, so these are the first values past each end. Saving refuses them
    // rather than clamping, and does so before a file is created.
    EXPECT_FALSE(theme::saveSelection(store, {10, 0}));
    EXPECT_FALSE(theme::saveSelection(store, {-1, 1}));
    EXPECT_FALSE(store.settingsFile().exists());
}

TEST_F(StoredSelectionTest, AFailedWriteReportsFalse)
{
    // A plain file where the product folder should be.
    ASSERT_TRUE(base.get().getChildFile("TAVREL").createDirectory());
    ASSERT_TRUE(base.get().getChildFile("TAVREL/Dunvane").replaceWithText("not a folder"));

    // Family 3 is in range, so the refusal comes from the disk and not from the range check.
    EXPECT_FALSE(theme::saveSelection(store, {3, 1}));
}

class LookAndFeelColoursTest : public ThemeTest
{
};

TEST_F(LookAndFeelColoursTest, PoursThePaletteIntoAV4LookAndFeel)
{
    juce::LookAndFeel_V4 lookAndFeel;
    theme::applyToLookAndFeel(lookAndFeel);
    // Expected values come from row 0, so the test needs the selection {0, 0} to be active when it
    // starts.
    const auto base = tableColour(0, Role::base);
    const auto mantle = tableColour(0, Role::mantle);

    // The scheme's slots are read here and single colour ids in the table below, since both have
    // to be filled.
    const auto& scheme = lookAndFeel.getCurrentColourScheme();
    using UI = juce::LookAndFeel_V4::ColourScheme::UIColour;
    EXPECT_EQ(scheme.getUIColour(UI::windowBackground), base);
    EXPECT_EQ(scheme.getUIColour(UI::widgetBackground), tableColour(0, Role::surface0));
    EXPECT_EQ(scheme.getUIColour(UI::menuBackground), mantle);
    EXPECT_EQ(scheme.getUIColour(UI::outline), tableColour(0, Role::surface2));
    EXPECT_EQ(scheme.getUIColour(UI::defaultFill), tableColour(0, Role::mauve));
    EXPECT_EQ(scheme.getUIColour(UI::highlightedFill), tableColour(0, Role::surface1));

    struct Case
    {
        int id;
        juce::Colour expected;
    };

    // The popup background is mantle, 181825, with alpha 254 instead of 255, so JUCE does not see
    // it as opaque. The slider thumb is listed twice: once against focusColour() and once against
    // lavender, which pins the rule and its value for this palette.
    const Case cases[] = {
        {juce::PopupMenu::backgroundColourId, juce::Colour(0xfe181825)},
        {juce::TextEditor::highlightColourId, tableColour(0, Role::overlay2).withAlpha(0.3f)},
        {juce::Slider::thumbColourId, theme::focusColour()},
        {juce::Slider::thumbColourId, tableColour(0, Role::lavender)},
        {juce::ResizableWindow::backgroundColourId, base},
        {juce::TextButton::buttonColourId, tableColour(0, Role::surface0)},
        {juce::ToggleButton::tickDisabledColourId, tableColour(0, Role::overlay0)},
        {juce::Label::backgroundColourId, juce::Colours::transparentBlack},
        {juce::Label::outlineWhenEditingColourId,
         theme::improveContrast(tableColour(0, Role::lavender), mantle, 3.0f)},
        {juce::CaretComponent::caretColourId, theme::improveContrast(tableColour(0, Role::rosewater), mantle, 3.0f)},
        {juce::HyperlinkButton::textColourId, theme::inkOnSurfaces(tableColour(0, Role::blue))},
        {juce::ComboBox::arrowColourId, tableColour(0, Role::subtext0)},
        {juce::PopupMenu::highlightedTextColourId,
         theme::improveContrast(tableColour(0, Role::text), tableColour(0, Role::surface1), 4.5f)},
        {juce::ScrollBar::trackColourId, juce::Colours::transparentBlack},
        {juce::Slider::textBoxHighlightColourId, tableColour(0, Role::overlay2).withAlpha(0.3f)},
        {juce::GroupComponent::textColourId, tableColour(0, Role::subtext1)},
        {juce::DrawableButton::textColourOnId, tableColour(0, Role::text)},
    };

    for (const auto& c : cases)
        EXPECT_EQ(lookAndFeel.findColour(c.id), c.expected) << juce::String::toHexString(c.id);
}

TEST_F(LookAndFeelColoursTest, FollowsTheActivePaletteOnAnyLookAndFeel)
{
    theme::applySelection({3, 1}, false); // gruvbox-light: blue focus
    juce::LookAndFeel_V3 older;            // not a V4: no colour scheme, ids only
    theme::applyToLookAndFeel(older);

    // Family 3 in mode 1 is row 2 * 3 + 1 = 7, and its focus role is blue where row 0 has
    // lavender.
    EXPECT_EQ(older.findColour(juce::Slider::thumbColourId), tableColour(7, Role::blue));
    EXPECT_EQ(older.findColour(juce::TextEditor::backgroundColourId), tableColour(7, Role::mantle));
    EXPECT_EQ(older.findColour(juce::PopupMenu::backgroundColourId).getAlpha(), 254);
}

class SharingTargetsTest : public ThemeTest
{
protected:
    // An existing folder is enough to count as having run; no settings file is needed.
    void siblingHasRun(const juce::String& folder)
    {
        ASSERT_TRUE(base.get().getChildFile(folder).createDirectory());
    }

    TemporaryFolder base;
};

TEST_F(SharingTargetsTest, OffersSiblingsThatHaveRunInTableOrder)
{
    // Corvath is made before Canthera, yet Canthera comes first in the result, so order of
    // creation plays no part. The product's own folder, a name the table lacks and a plain file in
    // place of a folder are all left out.
    siblingHasRun("TAVREL/Corvath");
    siblingHasRun("TAVREL/Dunvane");
    siblingHasRun("TAVREL/Canthera");
    siblingHasRun("TAVREL/Unknown");
    ASSERT_TRUE(base.get().getChildFile("TAVREL/Kolvi").replaceWithText("a file, not a folder"));

    const auto targets = tavrel::findThemeSharingTargets(ownFolder, base.get());

    EXPECT_EQ(targets, (std::vector<ThemeSharingTarget>{{"TAVREL/Canthera", "Canthera"},
                                                        {"TAVREL/Corvath", "Corvath"}}));
}

TEST_F(SharingTargetsTest, ASubFolderSharesWithTheSameSubFolder)
{
    siblingHasRun("TAVREL/Canthera");
    siblingHasRun("TAVREL/Merrowin/Beta");

    // Canthera has only its main folder, not a Beta one, so it is not offered. The sub-folder goes
    // into the target's path but not into its display name.
    EXPECT_EQ(tavrel::findThemeSharingTargets("TAVREL/Dunvane/Beta", base.get()),
              (std::vector<ThemeSharingTarget>{{"TAVREL/Merrowin/Beta", "Merrowin"}}));
}

TEST_F(SharingTargetsTest, AFolderOutsideTheTableSharesWithNobody)
{
    siblingHasRun("TAVREL/Canthera");

    // The name must match as a whole: "Dunvanex" merely begins with a known product. A known
    // product under another parent folder does not count either.
    EXPECT_TRUE(tavrel::findThemeSharingTargets("TAVREL/Dunvanex", base.get()).empty());
    EXPECT_TRUE(tavrel::findThemeSharingTargets("Other/Dunvane", base.get()).empty());
    EXPECT_TRUE(tavrel::findThemeSharingTargets({}, base.get()).empty());
}

TEST_F(SharingTargetsTest, ATargetReceivesTheThemeInItsOwnSettings)
{
    siblingHasRun("TAVREL/Zarnet");
    const auto targets = tavrel::findThemeSharingTargets(ownFolder, base.get());
    // Asserted rather than expected, because targets[0] is read next.
    ASSERT_EQ(targets.size(), 1u);

    const SettingsStore sibling(targets[0].settingsFolder, base.get());
    writeSettings(sibling, R"({"ui":{"scale":2}})");
    EXPECT_TRUE(theme::saveSelection(sibling, {5, 1}));

    // A second store on the same folder reads the choice back, so it must have reached the file
    // and not just the object that saved it.
    SettingsStore reader(targets[0].settingsFolder, base.get());
    EXPECT_EQ(theme::loadSelection(reader), (theme::Selection{5, 1}));
    // The last three checks show that the write landed in the sibling's own file, kept the scale
    // already there, and created nothing in the sender's folder.
    EXPECT_EQ(sibling.settingsFile(), base.get().getChildFile("TAVREL/Zarnet/settings.json"));
    EXPECT_EQ((int)sibling.getValue("ui", "scale"), 2);
    EXPECT_FALSE(base.get().getChildFile("TAVREL/Dunvane/settings.json").exists());
}
} // namespace
