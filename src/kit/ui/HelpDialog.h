#pragma once

#include "kit/ui/DialogParts.h"
#include "kit/ui/RoundedShapes.h"
#include "kit/ui/SmoothScrolling.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace tavrel
{
struct HelpShortcut
{
    juce::String keys;
    juce::String description;
};

struct HelpTopic
{
    juce::String title;
    juce::String body;
    std::vector<HelpShortcut> shortcuts;
};

// Everything product-specific the help shows. Empty titles and bodies are
// skipped.
struct HelpDialogConfig
{
    juce::String productName;
    juce::String version;  // shown as "v" + version
    juce::String guideUrl; // empty hides the Documentation icon
    std::vector<HelpTopic> topics;
    juce::String mcpText; // empty hides the MCP section
    juce::String noticesText;
    juce::String extraLinkText, extraLinkUrl; // the link shows only with a URL
    // The maker's web site (its pages' addresses are built from it) and the
    // chat-server invitation; the links of an empty one are not shown.
    juce::String siteHost;
    juce::String chatInviteUrl;
};

// The kit's "Help & Privacy" sheet: a card over a translucent veil with the
// title, four link icons and Close; a scrolling body with an optional update
// banner, the product's topics, the MCP instance ID, the usage-sharing switch
// and the notices; and the version in the footer. Every link opens through
// the kit's launcher. Message thread only.
class HelpDialog : public juce::Component
{
public:
    class LookAndFeel : public theme::RoundedShapes<juce::LookAndFeel_V4>
    {
    public:
        void applyTheme();
    };

    class Content : public juce::Component
    {
    public:
        struct TextBlock
        {
            std::unique_ptr<juce::TextLayout> layout;
            int x = 0, y = 0, width = 0, height = 0;
        };

        explicit Content(HelpDialog& owner);
        ~Content() override;

        // Rebuilds the text blocks for a body of width W, places the buttons
        // and sizes the content.
        void layout(int width);
        int addTextBlock(const juce::String& text, int x, int y, int width, float fontHeight, juce::Colour colour,
                         bool bold);
        void applyColours();
        void paint(juce::Graphics& g) override;

        juce::String updateVersion; // not empty: show the update banner
        juce::String instanceId;
        dialogs::LauncherLink downloadLink{"Download update", {}};
        juce::ToggleButton shareUsageToggle;
        juce::TextButton copyIdButton{"Copy ID"};
        juce::Label instanceIdLabel;

        const std::vector<TextBlock>& getTextBlocks() const noexcept
        {
            return blocks;
        }
        juce::Rectangle<int> getBannerBounds() const noexcept
        {
            return banner;
        }
        juce::Rectangle<int> getIdBoxBounds() const noexcept
        {
            return idBox;
        }

        dialogs::LauncherLink mcpSetupLink{"Set up Tavrel MCP", {}};
        dialogs::LauncherLink termsLink{"Terms & Privacy", {}};
        dialogs::LauncherLink noticesLink{"Third-party notices", {}};
        dialogs::LauncherLink extraLink{{}, {}};

    private:
        // Puts "Copy ID" back a moment after a copy; owned here, so it goes
        // with the dialog instead of outliving it in JUCE's timer list.
        struct CopiedReset : juce::Timer
        {
            explicit CopiedReset(juce::Button& b) : button(b) {}
            void timerCallback() override
            {
                stopTimer();
                button.setButtonText("Copy ID");
            }
            juce::Button& button;
        };

        void copyId();

        HelpDialog& dialog;
        CopiedReset copiedReset{copyIdButton};
        std::vector<TextBlock> blocks;
        juce::Rectangle<int> banner, idBox;

        JUCE_DECLARE_NON_COPYABLE(Content)
    };

    explicit HelpDialog(HelpDialogConfig config);
    ~HelpDialog() override;

    std::function<void()> onClose;
    std::function<void()> onContact;
    std::function<void(bool)> onShareUsageChanged;
    // Where links and Copy ID go; tests replace them.
    dialogs::UrlOpener openUrl = dialogs::defaultUrlOpener();
    std::function<void(const juce::String&)> copyToClipboard = [](const juce::String& text)
    { juce::SystemClipboard::copyTextToClipboard(text); };

    // The help card inside a dialog: at most 880 × 680, centred, with a margin
    // of a twelfth of the shorter side (at most 40).
    static juce::Rectangle<int> cardBounds(const juce::Component& dialog);

    // Gives an icon button its artwork in the theme's colours: the
    // placeholder colour #CAD3F5 becomes text in the normal image and the
    // accent made readable in the over and down images. Artwork that does not
    // parse leaves the button as it was.
    static void tintIconButton(juce::DrawableButton& button, const juce::String& svgText);

    void setupIcon(juce::DrawableButton& button, const juce::String& tooltip, const juce::String& link);
    void applyColours();

    const HelpDialogConfig& getConfig() const noexcept
    {
        return config;
    }
    Content& getContent() noexcept
    {
        return *content;
    }
    SmoothViewport& getViewport() noexcept
    {
        return viewport;
    }
    juce::TextButton& getCloseButton() noexcept
    {
        return closeButton;
    }
    juce::DrawableButton& getIcon(int index) noexcept; // 0 Website, 1 Discord, 2 Email, 3 Documentation

    void resized() override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void lookAndFeelChanged() override;

private:
    juce::String siteUrl(const juce::String& path) const;
    void hideAndNotify();

    LookAndFeel lookAndFeel;
    const HelpDialogConfig config;
    std::unique_ptr<Content> content;
    SmoothViewport viewport;
    juce::TextButton closeButton{"Close"};
    juce::DrawableButton websiteIcon{"Website", juce::DrawableButton::ImageAboveTextLabel};
    juce::DrawableButton discordIcon{"Discord", juce::DrawableButton::ImageAboveTextLabel};
    juce::DrawableButton emailIcon{"Email", juce::DrawableButton::ImageAboveTextLabel};
    juce::DrawableButton documentationIcon{"Documentation", juce::DrawableButton::ImageAboveTextLabel};
    juce::TooltipWindow tooltipWindow{this, 700};
    bool destroying = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HelpDialog)
};
} // namespace tavrel
