/*
 * Draws a help and privacy card centred over a dimmed background, with its text scrolling inside.
 * The dialog holds the frame, close button and header icons, while Content builds the scrolled
 * part: layout turns the configured texts into positioned blocks and places the links between
 * them, and paint draws what layout stored. Sizes flow down from resized, which sets the
 * viewport's bounds and then lays out the content for that width. Theme changes arrive through
 * lookAndFeelChanged, which recolours the widgets and lays out again. Clicks leave through
 * callbacks the owner assigns, such as openUrl and onClose.
 */
#include "kit/ui/HelpDialog.h"

#include "kit/HostContext.h"
#include "kit/ui/Theme.h"
#include "kit/ui/ThemeSelection.h"

namespace tavrel
{
namespace
{
// Shown twice: as the toggle's tooltip, and as the paragraph under the toggle, which layout reads
// back from the tooltip.
constexpr const char* shareUsageTooltip =
    "Send anonymous system information (OS and major version, CPU, plugin format, DAW name) and one daily usage "
    "event.";

// 24 × 24 line icons in the placeholder colour that tintIconButton replaces.
constexpr const char* websiteSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="#CAD3F5" stroke-width="1.8">)"
    R"(<circle cx="12" cy="12" r="9"/><path d="M3 12h18"/><path d="M12 3c2.5 2.6 3.8 5.6 3.8 9s-1.3 6.4-3.8 9c-2.5-2.6-3.8-5.6-3.8-9s1.3-6.4 3.8-9z"/></svg>)";
constexpr const char* discordSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="#CAD3F5" stroke-width="1.8">)"
    R"(<path d="M7 6.5c1.6-.7 3.2-1 5-1s3.4.3 5 1c1.6 2.4 2.5 5.2 2.6 8.4-1.4 1.3-3 2.2-4.8 2.7l-1-1.8M7 6.5C5.4 8.9 4.5 11.7 4.4 14.9c1.4 1.3 3 2.2 4.8 2.7l1-1.8"/>)"
    R"(<circle cx="9.3" cy="12" r="1.2"/><circle cx="14.7" cy="12" r="1.2"/></svg>)";
constexpr const char* emailSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="#CAD3F5" stroke-width="1.8">)"
    R"(<rect x="3" y="5.5" width="18" height="13" rx="2"/><path d="M3.5 7l8.5 6 8.5-6"/></svg>)";
constexpr const char* documentationSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="#CAD3F5" stroke-width="1.8">)"
    R"(<path d="M12 6.5C10 5 7 4.5 3.5 5v13c3.5-.5 6.5 0 8.5 1.5 2-1.5 5-2 8.5-1.5V5C17 4.5 14 5 12 6.5z"/><path d="M12 6.5v13"/></svg>)";

juce::Colour ink(juce::Colour colour)
{
    return theme::inkOnSurfaces(colour);
}
} // namespace

void HelpDialog::LookAndFeel::applyTheme()
{
    theme::applyToLookAndFeel(*this);
    setColour(juce::TextButton::buttonColourId, theme::surface0);
    setColour(juce::TextButton::textColourOffId, theme::text);
    setColour(juce::TextButton::textColourOnId, theme::text);
    setColour(juce::ToggleButton::textColourId, theme::text);
    setColour(juce::ToggleButton::tickColourId, ink(theme::state().accentColour));
}

HelpDialog::Content::Content(HelpDialog& owner) : dialog(owner)
{
    for (auto* link : {&downloadLink, &mcpSetupLink, &termsLink, &noticesLink, &extraLink})
    {
        link->setFont(juce::Font(14.0f, juce::Font::bold), false, juce::Justification::centredLeft);
        link->setMouseCursor(juce::MouseCursor::PointingHandCursor);
        // The callback is looked up at click time, so the owner may assign openUrl after the
        // dialog is built; until then a click does nothing.
        link->opener = [this](const juce::String& url)
        {
            if (dialog.openUrl)
                dialog.openUrl(url);
        };
    }

    shareUsageToggle.setButtonText("Help improve " + dialog.config.productName);
    shareUsageToggle.setTooltip(shareUsageTooltip);
    shareUsageToggle.onClick = [this]
    {
        if (dialog.onShareUsageChanged)
            dialog.onShareUsageChanged(shareUsageToggle.getToggleState());
    };

    copyIdButton.setTooltip("Copy this " + dialog.config.productName + " MCP instance ID");
    copyIdButton.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    copyIdButton.onClick = [this] { copyId(); };

    instanceIdLabel.setFont(juce::Font(13.0f));
    instanceIdLabel.setBorderSize({});
    instanceIdLabel.setTitle("Current instance ID");

    for (auto* child :
         std::initializer_list<juce::Component*>{&downloadLink, &shareUsageToggle, &copyIdButton, &instanceIdLabel,
                                                 &mcpSetupLink, &termsLink, &noticesLink, &extraLink})
        addAndMakeVisible(child);
}

HelpDialog::Content::~Content() = default;

void HelpDialog::Content::copyId()
{
    if (instanceId.isEmpty())
        return;

    if (dialog.copyToClipboard)
        dialog.copyToClipboard(instanceId);

    copyIdButton.setButtonText("Copied");
    copiedReset.startTimer(1200);
}

// Wraps the text to the width and stores it with its position for paint. The returned height is
// rounded up to whole pixels, so callers can add it to their running position without the next
// block overlapping.
int HelpDialog::Content::addTextBlock(const juce::String& text, int x, int y, int width, float fontHeight,
                                      juce::Colour colour, bool bold)
{
    juce::AttributedString string;
    string.setJustification(juce::Justification::topLeft);
    string.setWordWrap(juce::AttributedString::byWord);
    string.setLineSpacing(1.0f);
    string.append(text, juce::Font(fontHeight, bold ? juce::Font::bold : juce::Font::plain), colour);

    auto layout = std::make_unique<juce::TextLayout>();
    layout->createLayout(string, (float)juce::jmax(1, width));
    const auto height = (int)std::ceil(layout->getHeight());
    blocks.push_back({std::move(layout), x, y, width, height});
    return height;
}

// Builds the page from top to bottom for the content width W, with 20 px margins at both sides; e
// is the running top edge. Colours are fixed into the text blocks here, so this must run again
// after a change of theme or update version as well as of width.
void HelpDialog::Content::layout(int W)
{
    const auto& config = dialog.config;
    const auto w = W - 40;
    const auto h1 = juce::jmax(1, w);
    const auto accentInk = ink(theme::state().accentColour);
    const auto bodyInk = ink(theme::subtext1);

    blocks.clear();
    downloadLink.setVisible(updateVersion.isNotEmpty());
    // Empty rectangles tell paint to skip the boxes, so a section that is no longer shown leaves
    // no frame behind.
    banner = {};
    idBox = {};

    int e = 20;
    if (updateVersion.isNotEmpty())
    {
        // The wide banner has the link to the right of the text: at W 600 the text spans 32 to 424
        // and the link 430 to 568. The narrow one puts the link below, so at W 400 the text may
        // run from 32 to 368.
        const bool narrow = h1 < 480;
        banner = {20, 20, h1, narrow ? 90 : 64};
        const auto tw = W - 208 + (narrow ? 144 : 0);
        const auto first = addTextBlock("Update available: v" + updateVersion, 32, 30, tw, 15.0f, theme::text, true);
        addTextBlock("Download the latest " + config.productName + " version.", 32, first + 34, tw, 13.0f, bodyInk,
                     false);
        downloadLink.setBounds(narrow ? juce::Rectangle<int>(32, 78, 138, 24)
                                      : juce::Rectangle<int>(W - 170, 40, 138, 24));
        // The banner starts at 20, so this leaves 24 px under it: a height of 64 ends at 84 and
        // the topics begin at 108.
        e = banner.getHeight() + 44;
    }

    // The key column takes two fifths of the inner width, at most 220 px: W 500 gives 184, and W
    // 600 would give 224 and is capped. The test for tiny widths keeps it from going negative.
    const auto kw = w < 2 ? 0 : juce::jmin(220, (2 * W - 80) / 5);
    for (const auto& topic : config.topics)
    {
        if (topic.title.isNotEmpty())
            e += addTextBlock(topic.title, 20, e, h1, 18.0f, accentInk, true) + 8;
        if (topic.body.isNotEmpty())
            e += addTextBlock(topic.body, 20, e, h1, 14.0f, bodyInk, false) + 12;
        for (const auto& row : topic.shortcuts)
        {
            const auto keysHeight = addTextBlock(row.keys, 20, e, juce::jmax(1, kw - 12), 14.0f, theme::text, false);
            const auto descriptionHeight =
                addTextBlock(row.description, kw + 20, e, juce::jmax(1, h1 - kw), 14.0f, theme::text, false);
            // The taller of the two columns sets the row height, with 22 px as the least, so
            // wrapped text in either column pushes the next row down.
            e += juce::jmax(22, keysHeight, descriptionHeight) + 2;
        }
        e += 12;
    }

    const bool hasMcp = config.mcpText.isNotEmpty();
    for (auto* part : std::initializer_list<juce::Component*>{&mcpSetupLink, &copyIdButton, &instanceIdLabel})
        part->setVisible(hasMcp);
    // A link without an address (no site in this build) is not offered.
    mcpSetupLink.setVisible(hasMcp && mcpSetupLink.getLink().isNotEmpty());
    termsLink.setVisible(termsLink.getLink().isNotEmpty());
    noticesLink.setVisible(noticesLink.getLink().isNotEmpty());

    if (hasMcp)
    {
        e += addTextBlock("Tavrel MCP", 20, e, h1, 18.0f, accentInk, true) + 8;
        e += addTextBlock(config.mcpText, 20, e, h1, 14.0f, bodyInk, false) + 12;
        const bool narrow = h1 < 420;
        // In the narrow box the copy button moves to a line below the ID, which needs 30 px more.
        // In the wide one the label ends 12 px before the button: at W 600 it spans 32 to 480 and
        // the button starts at 492.
        const auto bh = narrow ? 88 : 58;
        idBox = {20, e, h1, bh};
        addTextBlock("Current instance ID", 32, e + 8, W - 64, 12.0f, theme::subtext0, true);
        instanceIdLabel.setBounds(32, e + 28, narrow ? h1 - 24 : h1 - 112, 18);
        copyIdButton.setBounds(W - 108, narrow ? e + 56 : e + 17, 76, 24);
        mcpSetupLink.setBounds(20, e + bh + 8, 190, 24);
        // The setup link takes 8 to 32 px below the box, which leaves 24 px before the next
        // heading.
        e += bh + 56;
    }

    e += addTextBlock("Privacy", 20, e, h1, 18.0f, accentInk, true) + 8;
    shareUsageToggle.setBounds(20, e, h1, 24);
    // The paragraph starts 32 px below the toggle's top, and the other 60 px are a gap of 12, the
    // terms link of 24 and a gap of 24. That is why the link is placed at 48 px above the new
    // position.
    e += addTextBlock(shareUsageToggle.getTooltip(), 20, e + 32, h1, 14.0f, bodyInk, false) + 92;
    termsLink.setBounds(20, e - 48, 160, 24);

    e += addTextBlock("Third-party notices", 20, e, h1, 18.0f, accentInk, true) + 8;
    const auto notices =
        config.noticesText.isEmpty() ? juce::String("Built with JUCE.") : "Built with JUCE. " + config.noticesText;
    e += addTextBlock(notices, 20, e, h1, 14.0f, bodyInk, false) + 12;
    extraLink.setVisible(config.extraLinkUrl.isNotEmpty());
    // isVisible reports the link's own flag, set on the line above, so this also works while the
    // dialog itself is hidden.
    if (extraLink.isVisible())
    {
        extraLink.setBounds(20, e, h1, 24);
        e += 32;
    }
    noticesLink.setBounds(20, e, 180, 24);

    // The 44 px hold the 24 px notices link and a 20 px bottom margin. The resulting height is
    // what the viewport scrolls over. The explicit repaint is needed because setSize does nothing
    // when the size is unchanged, though texts or colours may differ.
    setSize(W, e + 44);
    repaint();
}

// Colours only the child widgets; the painted text blocks get their colours in layout.
void HelpDialog::Content::applyColours()
{
    const auto accentInk = ink(theme::state().accentColour);
    for (auto* link : {&mcpSetupLink, &termsLink, &noticesLink, &extraLink})
        link->setColour(juce::HyperlinkButton::textColourId, accentInk);
    downloadLink.setColour(juce::HyperlinkButton::textColourId, ink(theme::pink));
    instanceIdLabel.setColour(juce::Label::textColourId, theme::text);
}

void HelpDialog::Content::paint(juce::Graphics& g)
{
    const auto drawBox = [&g](juce::Rectangle<int> box, juce::Colour outline)
    {
        if (box.isEmpty())
            return;
        g.setColour(theme::surface0);
        g.fillRoundedRectangle(box.toFloat(), 6.0f);
        g.setColour(outline);
        // Moving the outline in by half a pixel centres the 1 px line on whole pixels, which keeps
        // it sharp and inside the box.
        g.drawRoundedRectangle(box.toFloat().reduced(0.5f), 6.0f, 1.0f);
    };
    drawBox(banner, ink(theme::pink));
    drawBox(idBox, theme::surface2);

    // The blocks come after the boxes, whose fill would otherwise cover the banner and ID texts.
    for (const auto& block : blocks)
        block.layout->draw(g, juce::Rectangle<int>(block.x, block.y, block.width, block.height).toFloat());
}

HelpDialog::HelpDialog(HelpDialogConfig configToUse) : config(std::move(configToUse))
{
    lookAndFeel.applyTheme();
    content = std::make_unique<Content>(*this);
    addAndMakeVisible(viewport);

    closeButton.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    closeButton.onClick = [this] { hideAndNotify(); };
    addAndMakeVisible(closeButton);

    content->mcpSetupLink.setLink(siteUrl("/mcp/"));
    content->termsLink.setLink(siteUrl("/terms/"));
    content->noticesLink.setLink(siteUrl("/terms/#third-party-notices"));
    content->extraLink.setButtonText(config.extraLinkText);
    content->extraLink.setLink(config.extraLinkUrl);

    // setupIcon ends by making its button visible, so icons without a target have to be hidden
    // after these calls.
    setupIcon(websiteIcon, "Open Tavrel website", siteUrl("/"));
    setupIcon(discordIcon, "Join Tavrel on Discord", config.chatInviteUrl);
    setupIcon(emailIcon, "Contact TAVREL support", {});
    // setupIcon got no link and so set no handler. The choice is made at click time: the owner's
    // contact callback wins, and the site's contact page is used only without one.
    emailIcon.onClick = [this]
    {
        if (onContact)
            onContact();
        else if (const auto contact = siteUrl("/contact/"); contact.isNotEmpty() && openUrl)
            openUrl(contact);
    };
    setupIcon(documentationIcon, "Open " + config.productName + " user guide", config.guideUrl);
    // A link with nowhere to go (a build without the maker's site or chat
    // server) is not offered.
    websiteIcon.setVisible(siteUrl("/").isNotEmpty());
    discordIcon.setVisible(config.chatInviteUrl.isNotEmpty());
    documentationIcon.setVisible(config.guideUrl.isNotEmpty());

    tooltipWindow.setOpaque(false);
    tooltipWindow.setLookAndFeel(&lookAndFeel);

    // This calls lookAndFeelChanged at once, which uses content, so content must exist by now. The
    // viewport has no width yet, so no layout happens until resized.
    setLookAndFeel(&lookAndFeel);
    setWantsKeyboardFocus(true);
    setTitle("Help & Privacy");

    // The false leaves ownership with the content pointer; the viewport must not delete it as
    // well.
    viewport.setViewedComponent(content.get(), false);
    viewport.permissions.vertical = true;
    viewport.setScrollBarsShown(true, false, true, false);
    viewport.setSingleStepSizes(16, 48);
    viewport.setScrollBarThickness(6);

    applyColours();
}

HelpDialog::~HelpDialog()
{
    // Clearing the look-and-feel below calls lookAndFeelChanged, and the flag stops it from
    // restyling a dialog that is being taken apart. The content and look-and-feel are detached
    // here, while the members that refer to them still exist.
    destroying = true;
    viewport.setViewedComponent(nullptr, false);
    tooltipWindow.setLookAndFeel(nullptr);
    setLookAndFeel(nullptr);
}

juce::String HelpDialog::siteUrl(const juce::String& path) const
{
    return webServiceUrl(config.siteHost, path);
}

juce::DrawableButton& HelpDialog::getIcon(int index) noexcept
{
    switch (index)
    {
    case 0: return websiteIcon;
    case 1: return discordIcon;
    case 2: return emailIcon;
    // The last icon also answers for an index outside 0 to 3.
    default: return documentationIcon;
    }
}

void HelpDialog::setupIcon(juce::DrawableButton& button, const juce::String& tooltip, const juce::String& link)
{
    button.setTooltip(tooltip);
    // The name stays for accessibility; the icon speaks for itself on screen.
    button.setButtonText({});
    button.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    // An empty link leaves onClick untouched, so the caller can set a handler of its own.
    if (link.isNotEmpty())
        button.onClick = [this, link]
        {
            if (openUrl)
                openUrl(link);
        };
    addAndMakeVisible(button);
}

void HelpDialog::applyColours()
{
    lookAndFeel.applyTheme();
    viewport.getVerticalScrollBar().setColour(juce::ScrollBar::thumbColourId, theme::state().accentColour);
    content->applyColours();
    // The icons are rebuilt from their SVG text each time, because a tinted drawable no longer
    // holds the placeholder colour to replace.
    tintIconButton(websiteIcon, websiteSvg);
    tintIconButton(discordIcon, discordSvg);
    tintIconButton(emailIcon, emailSvg);
    tintIconButton(documentationIcon, documentationSvg);
}

// Used by both resized and paint, so the children and the painted card agree. The margin is a
// twelfth of the shorter side, at most 40 px. A dialog of 1000 × 700 has a margin of 40 and 920 ×
// 620 free, so the card is 880 × 620 at (60, 40). Tiny dialogs give an empty card, not a negative
// one.
juce::Rectangle<int> HelpDialog::cardBounds(const juce::Component& dialog)
{
    const auto w = dialog.getWidth();
    const auto h = dialog.getHeight();
    const auto margin = std::min(std::min(w, h) / 12, 40);
    const auto freeWidth = std::max(w - 2 * margin, 0);
    const auto freeHeight = std::max(h - 2 * margin, 0);
    const auto cardWidth = std::min(freeWidth, 880);
    const auto cardHeight = std::min(freeHeight, 680);
    return {margin + (freeWidth - cardWidth) / 2, margin + (freeHeight - cardHeight) / 2, cardWidth, cardHeight};
}

void HelpDialog::tintIconButton(juce::DrawableButton& button, const juce::String& svgText)
{
    const auto xml = juce::parseXML(svgText);

    // Text that does not parse leaves the button with the images it already had.
    if (xml == nullptr)
        return;

    auto normal = juce::Drawable::createFromSVG(*xml);

    if (normal == nullptr)
        return;

    auto highlighted = normal->createCopy();
    const auto placeholder = juce::Colour(0xffcad3f5);
    normal->replaceColour(placeholder, theme::text);
    highlighted->replaceColour(placeholder, theme::inkOnSurfaces(theme::state().accentColour));
    // The button takes copies of the drawables, so the local ones may go out of scope. Hover and
    // pressed share the accent version.
    button.setImages(normal.get(), highlighted.get(), highlighted.get());
}

void HelpDialog::resized()
{
    const auto card = cardBounds(*this);
    // The 68 px button ends 25 px before the card's right edge. Cards narrower than 51 px get the
    // position a width of 50 would give, so the button stops moving left.
    const auto closeX = card.getWidth() >= 51 ? card.getRight() - 93 : card.getX() - 43;
    closeButton.setBounds(closeX, card.getY() + 15, 68, 24);

    const bool small = card.getWidth() < 560;
    const auto spacing = small ? 24 : 30;
    const auto size = small ? 20 : 24;
    const auto iconTop = closeButton.getY() + closeButton.getHeight() / 2 - size / 2;
    // Email leads to the owner's contact form, or else to the site's contact page.
    emailIcon.setVisible(onContact != nullptr || siteUrl("/contact/").isNotEmpty());
    int visibleIcons = 0;
    for (auto* icon : {&websiteIcon, &discordIcon, &emailIcon, &documentationIcon})
        visibleIcons += icon->isVisible() ? 1 : 0;
    // The row is right-aligned against the close button and hidden icons take no slot. Four icons
    // at a spacing of 30 start 132 px left of the button, and the last one ends 18 px before it.
    auto x = closeX - visibleIcons * spacing - 12;
    for (auto* icon : {&websiteIcon, &discordIcon, &emailIcon, &documentationIcon})
    {
        if (!icon->isVisible())
            continue;
        icon->setBounds(x, iconTop, size, size);
        x += spacing;
    }

    // The header is served first and the footer gets what is left. A card 680 px high leaves the
    // viewport 567 px; one of 80 px has a footer of 25 and a viewport of height 0.
    const auto header = juce::jmin(card.getHeight(), 55);
    const auto footer = juce::jmin(card.getHeight() - header, 38);
    viewport.setBounds(card.getX() + 10, card.getY() + header + 10, juce::jmax(0, card.getWidth() - 20),
                       juce::jmax(0, card.getHeight() - header - footer - 20));

    // The 12 px keep the text clear of the 6 px scroll bar. lookAndFeelChanged must use the same
    // width, or a theme change would rewrap the text.
    content->layout(juce::jmax(1, viewport.getWidth() - 12));
    repaint();
}

void HelpDialog::paint(juce::Graphics& g)
{
    g.fillAll(dialogs::dimColour());

    const auto card = cardBounds(*this);
    if (card.isEmpty())
        return;

    const auto area = card.toFloat().reduced(0.5f);
    g.setColour(theme::base);
    g.fillRoundedRectangle(area, 6.0f);

    // The header and footer heights must match those in resized, or the bands would cover or miss
    // the viewport's edges.
    const auto header = juce::jmin(card.getHeight(), 55);
    g.setColour(theme::mantle);
    g.fillPath(dialogs::bandPath(area.withHeight((float)header), 6.0f, true));
    g.setColour(theme::text);
    g.setFont(juce::Font(22.0f, juce::Font::bold));
    g.drawText("Help & Privacy", card.getX() + 25, card.getY(), juce::jmax(1, closeButton.getX() - card.getX() - 33),
               55, juce::Justification::centredLeft, true);

    const auto footer = juce::jmin(card.getHeight() - header, 38);
    const auto fy = card.getBottom() - footer;
    g.setColour(theme::mantle);
    g.fillPath(dialogs::bandPath({area.getX(), (float)fy, area.getWidth(), area.getBottom() - (float)fy}, 6.0f, false));
    g.setColour(theme::surface2.withAlpha(0.5f));
    g.fillRect(area.getX(), (float)fy, area.getWidth(), 1.0f);

    // The version text gets at most 90 px. On cards narrower than 50 px this turns negative, so
    // the width is raised to 0 when drawing.
    const auto vw = juce::jmin(90, card.getWidth() - 50);
    g.setColour(theme::subtext0);
    g.setFont(juce::Font(12.0f));
    g.drawText("v" + config.version, card.getRight() - 25 - vw, fy, juce::jmax(vw, 0), 38,
               juce::Justification::centredRight, true);

    // The outline comes last so that the header and footer bands do not paint over it.
    g.setColour(theme::overlay2);
    g.drawRoundedRectangle(area, 6.0f, 1.0f);
}

bool HelpDialog::keyPressed(const juce::KeyPress& key)
{
    // Only Escape without modifiers closes the dialog. Other keys go to the viewport for
    // scrolling, and its answer tells JUCE whether the key was used.
    if (key.isKeyCode(juce::KeyPress::escapeKey) && !key.getModifiers().isAnyModifierKeyDown())
    {
        hideAndNotify();
        return true;
    }

    return viewport.keyPressed(key);
}

// Shared by the close button and Escape. The dialog is already hidden when onClose runs, and
// nothing is destroyed here, so it can be shown again.
void HelpDialog::hideAndNotify()
{
    setVisible(false);
    if (onClose)
        onClose();
}

void HelpDialog::lookAndFeelChanged()
{
    if (destroying)
        return;

    applyColours();
    // Before the first resized the viewport has no width and there is nothing to lay out.
    // Afterwards a new layout is needed because the stored text blocks still carry the old
    // colours.
    if (viewport.getWidth() > 0)
        content->layout(juce::jmax(1, viewport.getWidth() - 12));
    repaint();
}
} // namespace tavrel
