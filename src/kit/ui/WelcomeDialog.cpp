/*
 * Runs a first-run consent sheet: a dimmed backdrop with a centred panel. It is built hidden;
 * showIfNeeded asks the telemetry client whether to show it, and continueClicked hands the answer
 * back to that client, hides the sheet and then tells the owner. Layout rests on measured text:
 * getPanelBounds sizes the panel from the text heights, resized cuts it into header, body and
 * footer and stores the text rectangles, and paint draws into them. Colours come from the shared
 * theme state, partly through two private look-and-feels that applyTheme refills.
 */
#include "kit/ui/WelcomeDialog.h"

#include "kit/ui/Theme.h"
#include "kit/ui/ThemeSelection.h"

namespace tavrel
{
namespace
{
constexpr float paragraphHeight = 13.5f;

juce::AttributedString paragraph(const juce::String& text, float fontHeight, juce::Colour colour)
{
    juce::AttributedString string;
    string.setJustification(juce::Justification::topLeft);
    string.setWordWrap(juce::AttributedString::byWord);
    string.setLineSpacing(2.0f);
    string.append(text, juce::Font(fontHeight), colour);
    return string;
}

// Lays the text out with the same settings as drawParagraph; the colour does not affect the
// height. Adding 0.999 before the cast rounds up: 40.2 becomes 41 and 40.0 stays 40. The result is
// at least 1, even for empty text.
int textHeight(const juce::String& text, int width, float fontHeight)
{
    juce::TextLayout layout;
    layout.createLayout(paragraph(text, fontHeight, juce::Colours::black), (float)juce::jmax(width, 1));
    return juce::jmax((int)(layout.getHeight() + 0.999f), 1);
}

void drawParagraph(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Colour colour)
{
    if (area.isEmpty())
        return;

    paragraph(text, paragraphHeight, colour).draw(g, area.toFloat());
}

juce::String productNameOf(const TelemetryClient& telemetry)
{
    const auto name = telemetry.getConfig().productName.trim();
    return name.isEmpty() ? juce::String("Product") : name;
}
} // namespace

void WelcomeDialog::DialogButtonLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                                                  const juce::Colour& backgroundColour,
                                                                  bool highlighted, bool down)
{
    const auto fill = dialogs::buttonFill(backgroundColour, highlighted, down);

    const auto area = button.getLocalBounds().toFloat().reduced(0.5f);
    g.setColour(fill);
    g.fillRoundedRectangle(area, 6.0f);
    const bool primary = (bool)button.getProperties().getWithDefault("isPrimary", false);
    g.setColour(primary ? theme::state().accentColour : theme::surface2);
    g.drawRoundedRectangle(area, 6.0f, 1.0f);

    if (button.hasKeyboardFocus(false))
    {
        g.setColour(theme::text.withAlpha(0.82f));
        g.drawRoundedRectangle(button.getLocalBounds().toFloat().reduced(2.5f), 4.0f, 1.0f);
    }
}

void WelcomeDialog::DialogButtonLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setColour(button.findColour(button.getToggleState() ? juce::TextButton::textColourOnId
                                                          : juce::TextButton::textColourOffId));
    g.setFont(juce::Font(13.5f, juce::Font::bold));
    g.drawText(button.getButtonText(), button.getLocalBounds().reduced(6, 0), juce::Justification::centred, true);
}

void WelcomeDialog::ToggleLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool highlighted,
                                                        bool down)
{
    dialogs::drawCheckBox(g, button, highlighted, down, {13.5f, false});
}

void WelcomeDialog::LinkButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    auto colour = findColour(juce::HyperlinkButton::textColourId);
    if (highlighted)
        colour = theme::inkOnSurfaces(theme::activeAccent()).withAlpha(down ? 0.95f : 0.88f);

    g.setColour(colour);
    g.setFont(juce::Font(13.5f, juce::Font::bold));
    g.drawText(getButtonText(), 1, 0, juce::jmax(getWidth() - 2, 0), getHeight(), juce::Justification::centredLeft,
               true);
}

// The client is kept by reference and must outlive the dialog. The product name is read once here,
// so a later change of the client's configuration does not reach the title or the switch.
WelcomeDialog::WelcomeDialog(TelemetryClient& telemetryToUse, Config config)
    : telemetry(telemetryToUse), productName(productNameOf(telemetryToUse)), description(config.description.trim()),
      termsLink("Terms & Privacy", config.termsUrl)
{
    setName("Welcome to " + productName);
    // The sheet takes clicks itself as well as through its children, so a click on the dimmed area
    // does not reach what lies beneath.
    setInterceptsMouseClicks(true, true);

    telemetrySwitch.setLookAndFeel(&toggleLookAndFeel);
    telemetrySwitch.setButtonText("Help improve " + productName);
    telemetrySwitch.setClickingTogglesState(true);
    telemetrySwitch.setToggleState(true, juce::dontSendNotification);
    telemetrySwitch.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    telemetrySwitch.setTooltip(TelemetryClient::getConsentText());

    termsLink.setMouseCursor(juce::MouseCursor::PointingHandCursor);

    continueButton.setLookAndFeel(&buttonLookAndFeel);
    continueButton.getProperties().set("isPrimary", true);
    continueButton.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    continueButton.onClick = [this] { continueClicked(); };

    addAndMakeVisible(telemetrySwitch);
    addChildComponent(termsLink);
    termsLink.setVisible(config.termsUrl.isNotEmpty()); // a build without the maker's site has no terms page
    addAndMakeVisible(continueButton);

    applyTheme();
    setVisible(false);
}

WelcomeDialog::~WelcomeDialog()
{
    // The controls do not own their look-and-feels, which are members of this object, so they are
    // detached before any member is destroyed.
    telemetrySwitch.setLookAndFeel(nullptr);
    continueButton.setLookAndFeel(nullptr);
}

bool WelcomeDialog::showIfNeeded()
{
    if (!telemetry.shouldShowWelcome())
        return false;

    // Set again on every showing, so an earlier answer given in the same dialog object does not
    // carry over.
    telemetrySwitch.setToggleState(true, juce::dontSendNotification);
    setVisible(true);
    return true;
}

void WelcomeDialog::continueClicked()
{
    const bool shareUsage = telemetrySwitch.getToggleState();
    telemetry.setTelemetryEnabled(shareUsage);
    telemetry.acknowledgeWelcome();
    setVisible(false);

    // Called last, when the client has the answer and the sheet is hidden. Calling an empty
    // std::function would throw, hence the test.
    if (onContinue)
        onContinue(shareUsage);
}

void WelcomeDialog::applyTheme()
{
    theme::applyToLookAndFeel(buttonLookAndFeel);
    theme::applyToLookAndFeel(toggleLookAndFeel);

    const auto accent = theme::state().accentColour;
    // Colours set on a component take precedence over those of its look-and-feel, so here the
    // accent replaces the mauve tick that applyToLookAndFeel has just put in.
    telemetrySwitch.setColour(juce::ToggleButton::textColourId, theme::text);
    telemetrySwitch.setColour(juce::ToggleButton::tickColourId, accent);
    telemetrySwitch.setColour(juce::ToggleButton::tickDisabledColourId, theme::overlay0);

    termsLink.setColour(juce::HyperlinkButton::textColourId, theme::inkOnSurfaces(accent));

    const auto continueText = theme::textColourOn(accent, 4.5f);
    continueButton.setColour(juce::TextButton::buttonColourId, accent);
    continueButton.setColour(juce::TextButton::textColourOffId, continueText);
    continueButton.setColour(juce::TextButton::textColourOnId, continueText);
}

void WelcomeDialog::lookAndFeelChanged()
{
    // Setting colours on the children raises their colourChanged, not this callback, so there is
    // no recursion. The repaint is needed because paint reads theme colours directly.
    applyTheme();
    repaint();
}

// Keeps margins of 12 pixels at the sides and 4 above and below when there is room. For a 600 by
// 400 component and text heights of 36 and 54, the width is min(576, 540) = 540, the height
// min(392, 239) = 239, and the panel starts at x 30, y 80.
juce::Rectangle<int> WelcomeDialog::getPanelBounds() const
{
    const auto availableWidth = juce::jmax(getWidth() - 24, 0);
    const auto width = juce::jmin(availableWidth, 540);
    const auto textWidth = juce::jmax(width - 36, 1);
    const auto descriptionHeight = juce::jmax(textHeight(description, textWidth, paragraphHeight), 18);
    const auto consentHeight = textHeight(TelemetryClient::getConsentText(), textWidth, paragraphHeight);
    const auto availableHeight = juce::jmax(getHeight() - 8, 0);
    // 149 is the sum of the fixed parts in resized: header 45, footer 40, body padding 20, gap 4,
    // heading 18 and switch 22. Changing one of those means changing this number too, or the
    // consent text is cut short or leaves a gap.
    const auto height = juce::jmin(availableHeight, descriptionHeight + consentHeight + 149);
    return {(availableWidth - width) / 2 + 12, (availableHeight - height) / 2 + 4, width, height};
}

void WelcomeDialog::resized()
{
    const auto panel = getPanelBounds();
    const auto header = juce::jmin(panel.getHeight(), 45);
    const auto footer = juce::jmin(panel.getHeight() - header, 40);
    const auto columnX = panel.getX() + 18;
    const auto columnWidth = juce::jmax(panel.getWidth() - 36, 0);
    const auto textWidth = juce::jmax(columnWidth, 1);

    const auto footerTop = panel.getBottom() - footer;
    const auto rowY = footerTop + 6;
    const auto rowHeight = juce::jmax(footer - 12, 0);
    // Continue takes its width first and the link gets the rest, up to 144: a column of 200 gives
    // 88 and 112.
    const auto continueWidth = juce::jmin(columnWidth, 88);
    continueButton.setBounds(columnX + columnWidth - continueWidth, rowY, continueWidth, rowHeight);
    termsLink.setBounds(columnX, rowY, juce::jmin(columnWidth - continueWidth, 144), rowHeight);

    const auto bodyTop = panel.getY() + header;
    const auto bodyHeight = juce::jmax(panel.getHeight() - header - footer, 0);
    auto room = juce::jmax(bodyHeight - 20, 0);
    auto y = bodyTop + 10;
    // Hands out rows from the top until the room is used up; later rows then get height 0 instead
    // of running into the footer. With 50 pixels of room and a 36 pixel description, the gap gets
    // 4, the heading 10, and the switch and consent text nothing.
    const auto take = [&](int wanted)
    {
        const auto height = juce::jmin(wanted, room);
        const juce::Rectangle<int> row(columnX, y, columnWidth, height);
        room -= height;
        y += height;
        return row;
    };

    descriptionBounds = take(juce::jmax(textHeight(description, textWidth, paragraphHeight), 18));
    take(4);
    headingBounds = take(18);
    telemetrySwitch.setBounds(take(22));
    consentBounds = take(textHeight(TelemetryClient::getConsentText(), textWidth, paragraphHeight));
}

void WelcomeDialog::paint(juce::Graphics& g)
{
    g.fillAll(dialogs::dimColour());

    const auto panel = getPanelBounds();
    if (panel.isEmpty())
        return;

    const auto area = panel.toFloat().reduced(0.5f);
    g.setColour(theme::base);
    g.fillRoundedRectangle(area, 6.0f);

    // Repeats the split made in resized; the two must stay equal, or the bands would not line up
    // with the controls.
    const auto header = juce::jmin(panel.getHeight(), 45);
    const auto footer = juce::jmin(panel.getHeight() - header, 40);
    g.setColour(theme::mantle);
    g.fillPath(dialogs::bandPath(area.withHeight((float)header), 6.0f, true));
    g.setColour(theme::text);
    g.setFont(juce::Font(22.0f, juce::Font::bold));
    g.drawText("Welcome to " + productName, panel.getX() + 18, panel.getY(), juce::jmax(panel.getWidth() - 36, 0),
               header, juce::Justification::centredLeft, true);

    const auto footerTop = (float)(panel.getBottom() - footer);
    g.setColour(theme::mantle.withAlpha(0.72f));
    g.fillPath(dialogs::bandPath({area.getX(), footerTop, area.getWidth(), area.getBottom() - footerTop}, 6.0f, false));
    g.setColour(theme::surface2.withAlpha(0.38f));
    g.fillRect((float)panel.getX() + 1.0f, footerTop, juce::jmax((float)panel.getWidth() - 2.0f, 0.0f), 1.0f);

    drawParagraph(g, description, descriptionBounds, theme::text);

    g.setColour(theme::inkOnSurfaces(theme::state().accentColour));
    g.setFont(juce::Font(16.0f, juce::Font::bold));
    g.drawText("Privacy", headingBounds, juce::Justification::centredLeft, true);

    drawParagraph(g, TelemetryClient::getConsentText(), consentBounds,
                  theme::improveContrast(theme::subtext1, theme::base, 4.5f));

    // Drawn last so that the outline lies over the edges of the bands.
    g.setColour(theme::overlay2);
    g.drawRoundedRectangle(area, 6.0f, 2.0f);
}
} // namespace tavrel
