/*
 * Runs the theme menu and the picker against settings stores in a temporary folder and reads back
 * what ends up on disk. A menu choice is saved and then applied to the shared theme state. The
 * picker instead previews each selection at once and writes it to the sibling plug-ins' stores,
 * keeping their starting selections so that a cancel can restore them. Closing a picker only
 * retires it; a posted call deletes it, so tests pump the message loop before they expect it to be
 * gone.
 */
#include "ThemeTestSupport.h"

#include "kit/ui/PopupMenuPlacement.h"
#include "kit/ui/ThemeMenu.h"
#include "kit/ui/ThemeSelection.h"

// The theme menu and the picker: what each choice stores, applies and shares
// with the maker's other plug-ins, and how the picker goes away.

using namespace Dunvane::test;
namespace theme = tavrel::theme;
using theme::Role;
using theme::Selection;

namespace
{
const juce::String ownFolder = "TAVREL/Dunvane";

// Opens a new store on each call, so the answer comes from what was saved and not from a store the
// menu holds.
juce::var storedValue(const juce::File& base, const juce::String& folder, const char* key)
{
    return tavrel::SettingsStore(folder, base).getValue("ui", key);
}

Selection storedSelection(const juce::File& base, const juce::String& folder)
{
    tavrel::SettingsStore store(folder, base);
    return theme::loadSelection(store);
}

class ThemeMenuTest : public ThemeTest
{
protected:
    TemporaryFolder temporary;
    // Refers into the member above, which therefore has to be declared first.
    const juce::File& base = temporary.get();
};

// An editor-sized container with the placement host and the Theme button in
// its bottom bar, and two siblings that have run on this machine.
class ThemePickerTest : public ThemeMenuTest
{
protected:
    ThemePickerTest()
    {
        base.getChildFile("TAVREL/Canthera").createDirectory();
        base.getChildFile("TAVREL/Corvath").createDirectory();
        // These become the siblings' starting selections, {2, 0} and {3, 1}, which cancelling or
        // switching off sharing must bring back. They differ from each other and from the default,
        // so a mix-up would show.
        theme::saveSelection(tavrel::SettingsStore("TAVREL/Canthera", base), {2, 0});
        theme::saveSelection(tavrel::SettingsStore("TAVREL/Corvath", base), {3, 1});

        editor.setSize(1360, 820);
        editor.addAndMakeVisible(host);
        editor.addAndMakeVisible(*button);
        button->setBounds(1200, 784, 80, 24);
    }

    ~ThemePickerTest() override
    {
        // The button goes first, taking any open picker with it, and then posted deletions run
        // while the editor and the host still exist.
        button.reset();
        drain();
    }

    // Runs posted calls (the picker's deletion).
    static void drain()
    {
        pumpUntilPostedMessagesRan();
    }

    // The reference is good until the picker is closed and its posted deletion has run; tests that
    // go on after that open another one.
    tavrel::ThemePicker& openPicker()
    {
        button->showPicker();
        EXPECT_NE(button->getPicker(), nullptr);
        return *button->getPicker();
    }

    juce::Component editor;
    tavrel::PopupMenuPlacement::Host host;
    tavrel::ThemeMenu menu{ownFolder, base};
    // Declared last, so it is destroyed before the menu it was built with.
    std::unique_ptr<tavrel::ThemeButton> button = std::make_unique<tavrel::ThemeButton>(menu);
};
} // namespace

TEST_F(ThemeMenuTest, AFamilyChoiceIsStoredBeforeItIsApplied)
{
    tavrel::ThemeMenu menu(ownFolder, base);

    // Reads the stored family at the moment of the theme change. Were the choice applied first and
    // saved afterwards, the listener would find no "gruvbox" in the file.
    struct StoredAtChange : theme::Listener
    {
        explicit StoredAtChange(const juce::File& folder) : base(folder)
        {
            theme::state().listeners.add(this);
        }

        ~StoredAtChange() override
        {
            theme::state().listeners.remove(this);
        }

        void themeChanged() override
        {
            seen = storedValue(base, ownFolder, "theme").toString();
        }

        const juce::File& base;
        juce::String seen;
    } listener(base);

    // Family results start at 100, so 103 is family 3.
    menu.chooseMenuResult(103);

    EXPECT_EQ(listener.seen, "gruvbox");
    EXPECT_EQ(theme::state().selection, (Selection{3, 0}));
    EXPECT_EQ(menu.getButtonText(), "Gruvbox Dark");
    EXPECT_TRUE(menu.lastSaveSucceeded);
}

TEST_F(ThemeMenuTest, ModeResultsDismissalsAndUnchangedChoices)
{
    tavrel::ThemeMenu menu(ownFolder, base);
    const auto file = tavrel::SettingsStore(ownFolder, base).settingsFile();

    // None of these three changes anything: 0 is a dismissed menu, 100 is family 0 and 1 is mode
    // 0, which are both already selected.
    menu.chooseMenuResult(0);
    menu.chooseMenuResult(100);
    menu.chooseMenuResult(1);
    EXPECT_FALSE(file.exists()) << "nothing changed, nothing written";

    // Mode results start at 1, so 2 is mode 1, stored as "light".
    menu.chooseMenuResult(2);
    EXPECT_EQ(theme::state().selection, (Selection{0, 1}));
    EXPECT_EQ(storedValue(base, ownFolder, "themeMode").toString(), "light");
}

TEST_F(ThemeMenuTest, AFailedSaveIsRememberedAndTheChoiceStillApplies)
{
    // A plain file where the maker's folder should be: nothing can be written.
    base.getChildFile("TAVREL").replaceWithText("in the way");
    tavrel::ThemeMenu menu(ownFolder, base);

    // The save fails, but the theme still changes to family 6 for this session; the failure is
    // kept in lastSaveSucceeded.
    menu.chooseMenuResult(106);
    EXPECT_FALSE(menu.lastSaveSucceeded);
    EXPECT_EQ(theme::state().selection.family, 6);
}

TEST_F(ThemeMenuTest, FamilyItemsShowFiveSwatchesOfTheirPalette)
{
    tavrel::ThemeMenu menu(ownFolder, base);
    juce::LookAndFeel_V4 buttonLookAndFeel;
    theme::applyToLookAndFeel(buttonLookAndFeel);
    menu.setLookAndFeel(&buttonLookAndFeel);
    // Called before drawing, once the menu has the themed look-and-feel set.
    menu.menuLookAndFeel.prepareFor(menu);

    juce::PopupMenu::Item item("Nord");
    item.itemID = 104;
    juce::Image image(juce::Image::ARGB, 240, 24, true);
    {
        juce::Graphics g(image);
        menu.menuLookAndFeel.drawPopupMenuItemWithOptions(g, {0, 0, 240, 24}, false, item,
                                                          juce::PopupMenu::Options());
    }
    saveRendering(image, "theme-picker", "menu-item-swatches");

    const Role roles[] = {Role::base, Role::surface0, Role::mauve, Role::teal, Role::peach};

    // The swatches start 58 pixels from the right edge and are 10 apart, so the samples are at x =
    // 186, 196, 206, 216 and 226. Item 104 is family 4, whose dark variant is 4 * 2 = 8.
    for (int k = 0; k < 5; ++k)
        EXPECT_TRUE(coloursNear(image.getPixelAt(240 - 58 + 10 * k + 4, 12), tableColour(8, roles[k]), 2)) << k;

    // The menu outlives buttonLookAndFeel, which is declared after it, so the pointer has to be
    // cleared before this scope ends.
    menu.setLookAndFeel(nullptr);
}

// A preview reaches the theme state and both siblings' files, but not this plug-in's own file.
// Escape therefore has to write the siblings back, while the plug-in's own settings file must not
// even exist afterwards.
TEST_F(ThemePickerTest, PreviewsAreSharedAndEscapeRestoresEverything)
{
    auto& picker = openPicker();
    EXPECT_EQ(picker.getTargetStartSelections(), (std::vector<Selection>{{2, 0}, {3, 1}}));
    EXPECT_EQ(theme::openPickerCount, 1);

    picker.selectFamily(6);
    EXPECT_EQ(theme::state().selection.family, 6);
    EXPECT_EQ(storedValue(base, "TAVREL/Canthera", "theme").toString(), "solarized");
    EXPECT_EQ(storedValue(base, "TAVREL/Corvath", "theme").toString(), "solarized");

    picker.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_EQ(theme::state().selection, (Selection{0, 0}));
    EXPECT_EQ(storedSelection(base, "TAVREL/Canthera"), (Selection{2, 0}));
    EXPECT_EQ(storedSelection(base, "TAVREL/Corvath"), (Selection{3, 1}));
    EXPECT_FALSE(tavrel::SettingsStore(ownFolder, base).settingsFile().exists());

    // Retired at once, deleted by the posted call.
    EXPECT_EQ(button->getPicker(), nullptr);
    // The count drops when the picker is deleted, not when it is retired, so it is still 1 until
    // drain() has run.
    EXPECT_EQ(theme::openPickerCount, 1);
    drain();
    EXPECT_EQ(theme::openPickerCount, 0);
}

// Return is the counterpart of Escape: the previewed selection is also written to the plug-in's
// own store, and the siblings keep what the preview gave them.
TEST_F(ThemePickerTest, ReturnStoresTheChoiceAndTheSiblingsKeepIt)
{
    auto& picker = openPicker();
    picker.selectFamily(6);
    picker.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));

    EXPECT_EQ(storedSelection(base, ownFolder), (Selection{6, 0}));
    EXPECT_EQ(storedSelection(base, "TAVREL/Canthera"), (Selection{6, 0}));
    EXPECT_EQ(storedSelection(base, "TAVREL/Corvath"), (Selection{6, 0}));
    EXPECT_EQ(theme::state().selection, (Selection{6, 0}));
    EXPECT_EQ(menu.getButtonText(), "Solarized Dark");
}

// Switching sharing off restores the siblings' starting selections while the picker stays open.
// Switching it on writes the current preview to them again, here {4, 0}.
TEST_F(ThemePickerTest, TheShareToggleRevertsAndResharesAtOnce)
{
    auto& picker = openPicker();
    picker.selectFamily(4);
    EXPECT_EQ(storedSelection(base, "TAVREL/Canthera"), (Selection{4, 0}));

    // Set without a notification, so the direct call below is what does the work.
    picker.getShareToggle().setToggleState(false, juce::dontSendNotification);
    picker.shareWithTargets();
    EXPECT_EQ(storedSelection(base, "TAVREL/Canthera"), (Selection{2, 0}));
    EXPECT_EQ(storedSelection(base, "TAVREL/Corvath"), (Selection{3, 1}));

    picker.getShareToggle().setToggleState(true, juce::dontSendNotification);
    picker.shareWithTargets();
    EXPECT_EQ(storedSelection(base, "TAVREL/Corvath"), (Selection{4, 0}));
}

TEST_F(ThemePickerTest, ArrowKeysWrapAroundFamiliesAndModes)
{
    auto& picker = openPicker();

    struct Case
    {
        int key;
        Selection from, to;
    };

    // Families run from 0 to 9 and modes from 0 to 2. Up from family 0 wraps to 9, and left from
    // mode 0 wraps to 2; the other value must stay as it was.
    const Case cases[] = {
        {juce::KeyPress::upKey, {0, 0}, {9, 0}},
        {juce::KeyPress::downKey, {9, 0}, {0, 0}},
        {juce::KeyPress::leftKey, {0, 0}, {0, 2}},
        {juce::KeyPress::rightKey, {0, 2}, {0, 0}},
    };

    for (const auto& c : cases)
    {
        picker.selectFamily(c.from.family);
        picker.selectMode(c.from.mode);
        EXPECT_TRUE(picker.keyPressed(juce::KeyPress(c.key)));
        EXPECT_EQ(picker.getPreviewSelection(), c.to) << c.key;
    }

    // A key the picker has no use for is reported as unhandled, so JUCE can offer it to other
    // components.
    EXPECT_FALSE(picker.keyPressed(juce::KeyPress('x')));
}

TEST_F(ThemePickerTest, OpensOnceAndAClickOnThemeOrTheBackdropApplies)
{
    auto& picker = openPicker();
    button->showPicker();
    EXPECT_EQ(button->getPicker(), &picker) << "a second open does nothing";

    // Right-aligned with the button, above it (no room below), inside the editor.
    EXPECT_EQ(picker.getRight(), button->getRight());
    // The button's top is at 784, so the picker ends at 780. Only 12 pixels remain below the
    // button in the 820 high editor.
    EXPECT_EQ(picker.getBottom(), button->getY() - 4);
    EXPECT_TRUE(editor.getLocalBounds().reduced(4).contains(picker.getBounds()));

    picker.selectFamily(1);
    // With a picker open, a click on the button applies the preview and closes it. The click is
    // posted, hence the pump before the checks.
    button->triggerClick();
    pumpUntilPostedMessagesRan();
    EXPECT_EQ(button->getPicker(), nullptr);
    EXPECT_EQ(storedSelection(base, ownFolder), (Selection{1, 0}));

    auto& second = openPicker();
    second.selectFamily(7);
    // The backdrop is a sibling of the picker in the editor and is found here by its component
    // name.
    for (auto* child : editor.getChildren())
        if (child->getName() == "Theme picker backdrop")
            child->mouseDown(mouseEventOn(*child, {5.0f, 5.0f}));

    EXPECT_EQ(button->getPicker(), nullptr);
    EXPECT_EQ(storedSelection(base, ownFolder), (Selection{7, 0}));
}

TEST_F(ThemePickerTest, DestroyingTheButtonWhilePreviewingLeavesEverythingAsBefore)
{
    auto& picker = openPicker();
    picker.selectFamily(6);
    picker.selectMode(1);

    // Unlike Escape, this can't leave the deletion to a posted call: the checks below run without
    // pumping, so the restore, the count and the removal from the editor must all be finished
    // here.
    button.reset();

    EXPECT_EQ(theme::state().selection, (Selection{0, 0}));
    EXPECT_EQ(theme::state().variantIndex, 0);
    EXPECT_EQ(storedSelection(base, "TAVREL/Canthera"), (Selection{2, 0}));
    EXPECT_EQ(storedSelection(base, "TAVREL/Corvath"), (Selection{3, 1}));
    EXPECT_EQ(theme::openPickerCount, 0);
    // Were the picker or its backdrop still in the editor, the count would be higher.
    EXPECT_EQ(editor.getNumChildComponents(), 1) << "only the host is left";
}

TEST_F(ThemePickerTest, RendersThePickerInEveryVariant)
{
    for (int variant = 0; variant < theme::variantCount; ++variant)
    {
        theme::applySelection({variant / 2, variant % 2}, false);
        auto& picker = openPicker();
        juce::Image image(juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        {
            juce::Graphics g(image);
            // The editor is a plain component that paints nothing itself, so the background is
            // filled in first.
            g.fillAll(roleColour(Role::base));
            editor.paintEntireComponent(g, false);
        }
        saveRendering(image, "theme-picker", juce::String("picker-") + theme::variants()[(size_t)variant].id);

        // The selected family row is lit in surface1, beside its tick column.
        const auto row = picker.getBounds().getPosition() + juce::Point<int>(8 + 30, 8 + (variant / 2) * 24 + 12);
        // Rows are 24 high and start 8 below the picker's top. Variant 7 is family 3, whose row
        // centre is at 8 + 72 + 12 = 92; the sample is taken 8 above that, still inside the row.
        EXPECT_TRUE(coloursNear(image.getPixelAt(row.x, row.y - 8), roleColour(Role::surface1), 1)) << variant;

        // Apply is filled in the accent (the stock button drawing shades it a little).
        const auto apply = picker.getApplyButton().getBounds() + picker.getPosition();
        // Asks for more than four full pixel rows' worth of accent: a button 80 wide would need
        // over 320 such pixels.
        EXPECT_GT(countPixelsNear(image, apply, theme::state().accentColour, 40), apply.getWidth() * 4) << variant;

        picker.close(false);
        // Deletes this round's picker before the next variant is applied and another one opened.
        drain();
    }
}
