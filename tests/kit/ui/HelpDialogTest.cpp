/*
 * Drives the help dialog without a browser or the system clipboard: the fixture replaces its
 * outgoing calls with lambdas that write into vectors, and the tests read those back. Dialogs are
 * built from the product's own configuration, placed on a shared parent, then measured, clicked,
 * scrolled or rendered. Expected geometry is written as pixel numbers for that parent's size, so a
 * layout change can show up in several tests at once. Clicks travel through the message queue, so
 * the tests pump messages before they read a result.
 */
#include "kit/ui/HelpDialog.h"

#include "kit/ui/DialogTestSupport.h"
#include "kit/ui/ThemeTestSupport.h"
#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace Dunvane::test;
using tavrel::HelpDialog;

// The URL checks below spell this host out in full, so a change here has to be repeated in those
// literals.
const juce::String host = "service.example.org";

tavrel::HelpDialogConfig productConfig()
{
    return DunvaneAudioProcessorEditor::makeHelpDialogConfig(host, "https://chat.example.org/invite/x");
}

// Samples only the first run of the first line, which is enough for text drawn in one colour. The
// block must hold laid-out text, because getFirst() gives null for a line without runs.
juce::Colour blockColour(const HelpDialog::Content::TextBlock& block)
{
    return block.layout->getLine(0).runs.getFirst()->colour;
}

// Matches the exact top left corner, not a point inside the block. The result points into the
// content's own list, so use it only while that list still holds the block; null means nothing
// starts there.
const HelpDialog::Content::TextBlock* findBlockAt(const HelpDialog::Content& content, int x, int y)
{
    for (const auto& block : content.getTextBlocks())
        if (block.x == x && block.y == y)
            return &block;
    return nullptr;
}

// The dialogs' callbacks capture this fixture, so a dialog must not outlive it. Tests keep theirs
// in local variables, which go before the fixture's members do.
class HelpDialogTest : public ThemeTest
{
protected:
    // The parent does not own the dialog, the returned pointer does. Callbacks are installed
    // before setBounds() triggers the first layout. onContact and onShareUsageChanged stay unset,
    // so tests that need them add their own.
    std::unique_ptr<HelpDialog> makeDialog(tavrel::HelpDialogConfig config = productConfig())
    {
        auto dialog = std::make_unique<HelpDialog>(std::move(config));
        dialog->openUrl = [this](const juce::String& url) { opened.push_back(url); };
        dialog->copyToClipboard = [this](const juce::String& text) { clipboard.push_back(text); };
        dialog->onClose = [this] { ++closes; };
        parent.addAndMakeVisible(*dialog);
        dialog->setBounds(parent.getLocalBounds());
        return dialog;
    }

    // Puts the instance ID and update version straight into the content, in place of whatever
    // would supply them in the plugin. An empty id disables the copy button and an empty update
    // clears the download link. The layout must run last, since the banner appears or goes
    // according to these values.
    static void showInstance(HelpDialog& dialog, const juce::String& id, const juce::String& update = {})
    {
        auto& content = dialog.getContent();
        content.instanceId = id;
        content.instanceIdLabel.setText(id, juce::dontSendNotification);
        content.copyIdButton.setEnabled(id.isNotEmpty());
        content.updateVersion = update;
        content.downloadLink.setLink(update.isEmpty() ? juce::String() : "https://" + host + "/download/");
        dialog.resized();
    }

    SheetParent parent;
    std::vector<juce::String> opened;
    std::vector<juce::String> clipboard;
    int closes = 0;
};

TEST_F(HelpDialogTest, CardHeaderAndBodyTakeTheirPlaces)
{
    auto dialog = makeDialog();

    // The numbers hang together: the card ends at x = 240 + 880 = 1120, and the close button at
    // 1027 + 68 = 1095, 25 short of it. Icons are 24 wide with a gap of 6, so the fourth sits at
    // 895 + 90 = 985. The content is 12 narrower than the viewport, 860 - 848.
    EXPECT_EQ(HelpDialog::cardBounds(*dialog), juce::Rectangle<int>(240, 70, 880, 680));
    EXPECT_EQ(dialog->getCloseButton().getBounds(), juce::Rectangle<int>(1027, 85, 68, 24));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(dialog->getIcon(i).getBounds(), juce::Rectangle<int>(895 + 30 * i, 85, 24, 24)) << i;
    EXPECT_EQ(dialog->getViewport().getBounds(), juce::Rectangle<int>(250, 135, 860, 567));
    EXPECT_EQ(dialog->getContent().getWidth(), 848);

    // A hidden icon leaves no hole: without the guide the other three move one step of 30 to the
    // right, so the first goes from 895 to 925 and the third takes 985.
    auto config = productConfig();
    config.guideUrl = {};
    auto withoutGuide = makeDialog(config);
    EXPECT_FALSE(withoutGuide->getIcon(3).isVisible());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(withoutGuide->getIcon(i).getX(), 925 + 30 * i) << i;
}

TEST_F(HelpDialogTest, UpdateBannerMovesItsLinkUnderTheTextOnNarrowBodies)
{
    auto dialog = makeDialog();
    showInstance(*dialog, "abc", "1.4.0");
    auto& content = dialog->getContent();

    // The banner keeps 20 free on both sides of the 848 wide content, giving 808. The link ends at
    // 678 + 138 = 816, 12 inside the banner's right edge at 828, and is centred vertically: 40 +
    // 12 equals 20 + 32.
    EXPECT_EQ(content.getBannerBounds(), juce::Rectangle<int>(20, 20, 808, 64));
    EXPECT_EQ(content.downloadLink.getBounds(), juce::Rectangle<int>(678, 40, 138, 24));
    EXPECT_TRUE(content.downloadLink.isVisible());

    // Calls the content's layout directly with a narrow width instead of shrinking the dialog. The
    // banner grows from 64 to 90 and the link drops to its left side, at 20 + 12 = 32, ending 8
    // above the banner's bottom edge at 110.
    content.layout(400);
    EXPECT_EQ(content.getBannerBounds().getHeight(), 90);
    EXPECT_EQ(content.downloadLink.getBounds(), juce::Rectangle<int>(32, 78, 138, 24));

    showInstance(*dialog, "abc");
    EXPECT_TRUE(content.getBannerBounds().isEmpty());
    EXPECT_FALSE(content.downloadLink.isVisible());
}

TEST_F(HelpDialogTest, ShortcutRowsAdvanceByTheirTallerSide)
{
    auto dialog = makeDialog();
    auto& content = dialog->getContent();
    // Repeats the dialog's rule for the key column: two fifths of the inner width, at most 220.
    // For 848 that is min(220, 1616 / 5 = 323), so 220; key blocks are then 208 wide and
    // descriptions start at x = 240.
    const auto kw = std::min(220, (2 * 848 - 80) / 5);

    // The two columns are told apart by position alone. Both lists follow the order of the
    // content's blocks, so the same index means the same row; the size checks guard that pairing
    // before it is used.
    std::vector<const HelpDialog::Content::TextBlock*> keys, descriptions;
    for (const auto& block : content.getTextBlocks())
    {
        if (block.x == 20 && block.width == kw - 12)
            keys.push_back(&block);
        if (block.x == kw + 20)
            descriptions.push_back(&block);
    }
    ASSERT_EQ(keys.size(), 13u);
    ASSERT_EQ(descriptions.size(), 13u);

    // A row is as tall as its taller text but at least 22, plus a gap of 2. The last row has no
    // successor to measure against, hence i + 1 in the condition.
    for (size_t i = 0; i + 1 < keys.size(); ++i)
        EXPECT_EQ(keys[i + 1]->y - keys[i]->y, std::max({22, keys[i]->height, descriptions[i]->height}) + 2) << i;
    EXPECT_EQ(keys[9]->y - keys[8]->y, 24); // "Cmd/Ctrl + Z": one short line
}

TEST_F(HelpDialogTest, WithoutMcpTextTheWholeSectionGoesAndPrivacyMovesUp)
{
    // Both dialogs sit on the same parent with the same bounds, so differences in height and
    // position come from the missing MCP text alone.
    auto dialog = makeDialog();
    auto& content = dialog->getContent();
    const auto tallHeight = content.getHeight();
    EXPECT_FALSE(content.getIdBoxBounds().isEmpty());

    auto config = productConfig();
    config.mcpText = {};
    auto plain = makeDialog(config);
    auto& plainContent = plain->getContent();

    EXPECT_TRUE(plainContent.getIdBoxBounds().isEmpty());
    EXPECT_FALSE(plainContent.copyIdButton.isVisible());
    EXPECT_FALSE(plainContent.mcpSetupLink.isVisible());
    EXPECT_FALSE(plainContent.instanceIdLabel.isVisible());
    EXPECT_LT(plainContent.shareUsageToggle.getY(), content.shareUsageToggle.getY());
    EXPECT_LT(plainContent.getHeight(), tallHeight);
}

TEST_F(HelpDialogTest, CopyIdCopiesShowsCopiedAndComesBack)
{
    auto dialog = makeDialog();
    auto& copy = dialog->getContent().copyIdButton;

    showInstance(*dialog, "");
    // An empty ID has just disabled the button, and a disabled button ignores clicks. Enabling it
    // by force lets the click reach the handler, which must itself refuse to copy an empty ID or
    // show "Copied".
    copy.setEnabled(true);
    copy.triggerClick();
    pumpUntilPostedMessagesRan();
    EXPECT_TRUE(clipboard.empty());
    EXPECT_EQ(copy.getButtonText(), "Copy ID");

    showInstance(*dialog, "inst-7f3a");
    copy.triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return !clipboard.empty(); }));
    EXPECT_EQ(clipboard, std::vector<juce::String>{"inst-7f3a"});
    EXPECT_EQ(copy.getButtonText(), "Copied");
    // The label returns by itself after a while, so this wait is given up to 5000 ms.
    EXPECT_TRUE(pumpUntil([&] { return copy.getButtonText() == "Copy ID"; }, 5000));
}

TEST_F(HelpDialogTest, EscapeClosesOnceAndOtherKeysScrollTheBody)
{
    auto dialog = makeDialog();
    auto& viewport = dialog->getViewport();
    // Without content taller than the viewport there would be nothing to scroll, and the key
    // checks below would mean nothing.
    ASSERT_GT(dialog->getContent().getHeight(), viewport.getHeight());

    // The scroll bar tells the viewport asynchronously.
    EXPECT_TRUE(dialog->keyPressed(juce::KeyPress(juce::KeyPress::downKey)));
    EXPECT_TRUE(pumpUntil([&] { return viewport.getViewPositionY() == 48; }, 2000));
    // Page down is checked only by a lower bound, more than 400 beyond the 48 already scrolled, so
    // the exact page step stays free to change.
    EXPECT_TRUE(dialog->keyPressed(juce::KeyPress(juce::KeyPress::pageDownKey)));
    EXPECT_TRUE(pumpUntil([&] { return viewport.getViewPositionY() > 48 + 400; }, 2000));

    EXPECT_TRUE(dialog->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(closes, 1);
}

TEST_F(HelpDialogTest, LinksAndSwitchReachTheirReceivers)
{
    auto dialog = makeDialog();
    auto& content = dialog->getContent();
    std::vector<bool> shared;
    dialog->onShareUsageChanged = [&](bool on) { shared.push_back(on); };

    // The three clicks are queued in this order. Once both URLs have arrived the switch has been
    // handled too, so its list can be checked without a wait of its own.
    content.shareUsageToggle.triggerClick();
    content.termsLink.triggerClick();
    dialog->getIcon(2).triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return opened.size() == 2; }));
    EXPECT_EQ(shared, std::vector<bool>{true});
    EXPECT_EQ(opened, (std::vector<juce::String>{"https://service.example.org/terms/",
                                                 "https://service.example.org/contact/"}));

    int contacts = 0;
    // With a contact callback in place the same icon stops opening the contact page. The count of
    // opened URLs therefore rises only from 2 to 4, for the guide and the website, although three
    // icons are clicked.
    dialog->onContact = [&] { ++contacts; };
    dialog->getIcon(2).triggerClick();
    dialog->getIcon(3).triggerClick();
    dialog->getIcon(0).triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return opened.size() == 4; }));
    EXPECT_EQ(contacts, 1);
    EXPECT_EQ(opened[2], "https://service.example.org/dunvane/guide/");
    EXPECT_EQ(opened[3], "https://service.example.org/");
}

TEST_F(HelpDialogTest, WithoutAServiceHostNoLinkThatOpensNothingIsOffered)
{
    auto dialog = makeDialog(DunvaneAudioProcessorEditor::makeHelpDialogConfig("", ""));
    auto& content = dialog->getContent();

    // Website, Discord, Email (no contact form either) and Documentation.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(dialog->getIcon(i).isVisible()) << i;
    // Termination, notices and setup links are hidden for want of a host, while the copy button
    // needs none and stays.
    for (auto* link : {&content.termsLink, &content.noticesLink, &content.mcpSetupLink})
        EXPECT_FALSE(link->isVisible()) << link->getButtonText();
    EXPECT_TRUE(content.copyIdButton.isVisible()) << "the MCP section itself stays";

    // With a contact form, Email leads to it, in the place of the last icon.
    int contacts = 0;
    dialog->onContact = [&] { ++contacts; };
    // Setting the callback alone does not show the icon; the layout has to run again to take it
    // into account.
    dialog->resized();
    ASSERT_TRUE(dialog->getIcon(2).isVisible());
    // Icon 2 takes 985, the slot icon 3 has when a guide exists, because icon 3 is hidden here.
    EXPECT_EQ(dialog->getIcon(2).getX(), 1027 - 30 - 12);
    dialog->getIcon(2).triggerClick();
    EXPECT_TRUE(pumpUntil([&] { return contacts == 1; }));

    // triggerClick() also works on hidden buttons, so this proves that the handlers themselves
    // open nothing, not just that the links are out of sight.
    content.termsLink.triggerClick();
    content.noticesLink.triggerClick();
    content.mcpSetupLink.triggerClick();
    for (int i = 0; i < 3; ++i)
        dialog->getIcon(i).triggerClick();
    pumpUntilPostedMessagesRan();
    EXPECT_TRUE(opened.empty());
}

TEST_F(HelpDialogTest, ProductContentHasTheTopicsShortcutsAndVersion)
{
    const auto config = DunvaneAudioProcessorEditor::makeHelpDialogConfig("", "");
    const std::vector<juce::String> titles{"Quick start", "Sections and progression",
                                           "Tool rail",   "Dictionary",
                                           "Piano roll",  "Feel",
                                           "Sections",    "Save & export",
                                           "Shortcuts"};

    // An assertion, not an expectation: the loop and the fixed indices below would read past the
    // end of a shorter list.
    ASSERT_EQ(config.topics.size(), titles.size());
    for (size_t i = 0; i < titles.size(); ++i)
    {
        EXPECT_EQ(config.topics[i].title, titles[i]);
        // Only the last topic, index 8, is a shortcut table: it has 13 rows and no body, while the
        // other eight have a body and no rows.
        EXPECT_EQ(config.topics[i].body.isEmpty(), i == 8) << i;
        EXPECT_EQ(config.topics[i].shortcuts.size(), i == 8 ? 13u : 0u) << i;
    }
    EXPECT_TRUE(config.topics[0].body.startsWith("Route Dunvane's MIDI output to an instrument"));
    EXPECT_TRUE(config.topics[7].body.endsWith("record Dunvane's MIDI output to keep later loops."));
    EXPECT_EQ(config.topics[8].shortcuts[0].keys, "Double-click");
    EXPECT_EQ(config.topics[8].shortcuts[12].description, "Delete selected note");
    EXPECT_EQ(config.mcpText, "Connect an AI client through Tavrel-MCP to edit notes, a Section or the song, with "
                              "Undo. Use this instance ID to select the right plugin.");
    EXPECT_EQ(config.productName, "Dunvane");
    // The version is a literal, so this line has to change together with the product's version.
    EXPECT_EQ(config.version, "1.3.9");
    EXPECT_TRUE(config.guideUrl.isEmpty());
    EXPECT_EQ(productConfig().guideUrl, "https://service.example.org/dunvane/guide/");
}

TEST_F(HelpDialogTest, ThemeChangeRecoloursTheContent)
{
    auto dialog = makeDialog();
    showInstance(*dialog, "abc", "1.4.0");

    switchTheme(5, 1, parent);
    auto& content = dialog->getContent();
    // The first title starts 24 below the banner: with the banner at 20 and 64 tall, at y = 108.
    // It is looked up after the theme change, so the block found is the one now in use.
    const auto* title = findBlockAt(content, 20, content.getBannerBounds().getBottom() + 24);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(blockColour(*title), tavrel::theme::inkOnSurfaces(tavrel::theme::state().accentColour));
    EXPECT_EQ(content.downloadLink.findColour(juce::HyperlinkButton::textColourId),
              tavrel::theme::inkOnSurfaces(tavrel::theme::pink));

    const auto image = render(*dialog, parent.fill);
    saveRendering(image, "dialogs", "help-after-theme-change");
    // The three samples cover different layers: (5, 5) lies outside the card on the veil, (600,
    // 80) in the header above the body at y = 135, and (245, 400) in the strip between the card's
    // edge at 240 and the viewport at 250.
    EXPECT_TRUE(coloursNear(image.getPixelAt(5, 5), veilOver(parent.fill), 3));
    EXPECT_TRUE(coloursNear(image.getPixelAt(600, 80), tavrel::theme::mantle, 1));
    EXPECT_TRUE(coloursNear(image.getPixelAt(245, 400), tavrel::theme::base, 1));
}

TEST_F(HelpDialogTest, RendersEveryVariantAtTheTopAndTheEnd)
{
    for (int variant = 0; variant < tavrel::theme::variantCount; ++variant)
    {
        // Variants come in pairs, so the index splits into a pair number and a side: variant 5
        // becomes {2, 1}.
        tavrel::theme::applySelection({variant / 2, variant % 2}, false);
        const juce::String id = tavrel::theme::variants()[(size_t)variant].id;

        for (const bool full : {true, false})
        {
            // Each variant is drawn in its longest and shortest form: with banner and MCP section,
            // then with neither.
            auto config = productConfig();
            if (!full)
                config.mcpText = {};
            auto dialog = makeDialog(config);
            showInstance(*dialog, "inst-7f3a", full ? "1.4.0" : "");
            const auto suffix = full ? "-update-mcp" : "-plain";

            auto image = render(*dialog, parent.fill);
            saveRendering(image, "dialogs", "help-" + id + suffix + "-top");
            EXPECT_TRUE(coloursNear(image.getPixelAt(5, 5), veilOver(parent.fill), 3)) << id;
            EXPECT_TRUE(coloursNear(image.getPixelAt(245, 400), tavrel::theme::base, 1)) << id;
            EXPECT_TRUE(coloursNear(image.getPixelAt(600, 80), tavrel::theme::mantle, 1)) << id;

            auto& viewport = dialog->getViewport();
            // Asks for more than the possible range on purpose; the viewport limits it to the last
            // position, content height minus view height.
            viewport.setViewPosition(0, dialog->getContent().getHeight());
            image = render(*dialog, parent.fill);
            saveRendering(image, "dialogs", "help-" + id + suffix + "-end");
            EXPECT_GT(viewport.getViewPositionY(), 0);
        }
    }
}
} // namespace
