/*
 * Draws and runs a modal-style support form: a dimmed sheet with a centred panel, two text fields,
 * a project checkbox and two buttons. open() resets the form and takes a picture of what lies
 * behind it, sendRequest() checks the fields and hands a filled request to the client, and
 * handleResponse() shows the outcome. The status text, its error flag and the sent flag are shared
 * by these steps and by paint(). Layout and painting both start from getPanelBounds(), so the
 * drawn panel and the child controls stay aligned at any size.
 */
#include "kit/ui/SupportDialog.h"

#include "kit/ui/DialogParts.h"
#include "kit/ui/Theme.h"
#include "kit/ui/ThemeSelection.h"

namespace tavrel
{
namespace
{
constexpr int requestTimeoutMs = 10000;

// A one-pixel outline is centred on its path, so insetting by half a pixel keeps it inside the
// bounds and on whole pixels. An area 100 wide starting at 0 becomes 0.5 to 99.5, and its left
// stroke covers 0 to 1.
juce::Rectangle<float> halfInset(juce::Rectangle<int> area)
{
    return area.toFloat().reduced(0.5f);
}

// Takes up to height from the top of what is left, never past the bottom.
juce::Rectangle<int> takeRow(int& y, int bottom, int x, int width, int height)
{
    // The inner jmax keeps the upper limit from going negative when y is already past the bottom.
    // With y at 100, bottom at 110 and a height of 25 the row gets 10 pixels, and each later row
    // gets none.
    const auto rowHeight = juce::jlimit(0, juce::jmax(bottom - y, 0), height);
    const juce::Rectangle<int> row(x, y, width, rowHeight);
    y += rowHeight;
    return row;
}

// Advances y by a gap but stops at the bottom: 105 plus 8 with a bottom of 110 gives 110. If y
// already lies past the bottom it stays where it is, because the inner jmax stops it from moving
// back up.
void skip(int& y, int bottom, int gap)
{
    y = juce::jmin(y + gap, juce::jmax(bottom, y));
}
} // namespace

void SupportDialog::DialogButtonLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                                                  const juce::Colour& backgroundColour,
                                                                  bool highlighted, bool down)
{
    auto fill = dialogs::buttonFill(backgroundColour, highlighted, down);
    if (!button.isEnabled())
        fill = fill.withMultipliedAlpha(0.45f);

    const auto area = halfInset(button.getLocalBounds());
    g.setColour(fill);
    g.fillRoundedRectangle(area, 6.0f);
    g.setColour(theme::surface2.withAlpha(highlighted ? 0.7f : 0.42f));
    g.drawRoundedRectangle(area, 6.0f, 1.0f);

    // The focus ring sits 1.5 px inside the outline with a smaller radius, so both lines stay
    // visible. Passing false counts focus on the button itself and not on a child.
    if (button.hasKeyboardFocus(false))
    {
        g.setColour(theme::state().accentColour.withAlpha(0.82f));
        g.drawRoundedRectangle(area.reduced(1.5f), 5.0f, 1.0f);
    }
}

void SupportDialog::DialogButtonLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    auto colour = button.findColour(button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId);
    if (!button.isEnabled())
        colour = colour.withMultipliedAlpha(0.48f);

    g.setColour(colour);
    g.setFont(juce::Font(12.5f, juce::Font::bold));
    g.drawText(button.getButtonText(), button.getLocalBounds().reduced(8, 0), juce::Justification::centred, true);
}

void SupportDialog::ToggleLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool highlighted,
                                                        bool down)
{
    dialogs::drawCheckBox(g, button, highlighted, down, {12.5f, true});
}

void SupportDialog::RoundedInputLookAndFeel::fillTextEditorBackground(juce::Graphics& g, int width, int height,
                                                                      juce::TextEditor& editor)
{
    g.setColour(editor.findColour(juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle(halfInset(width, height), 6.0f);
}

void SupportDialog::RoundedInputLookAndFeel::drawTextEditorOutline(juce::Graphics& g, int width, int height,
                                                                   juce::TextEditor& editor)
{
    // Passing true also counts focus held by a child of the editor. Focus changes both the colour
    // and the thickness of the outline, from 1 to 2 px.
    const bool focused = editor.hasKeyboardFocus(true);
    g.setColour(
        editor.findColour(focused ? juce::TextEditor::focusedOutlineColourId : juce::TextEditor::outlineColourId));
    g.drawRoundedRectangle(halfInset(width, height), 6.0f, focused ? 2.0f : 1.0f);
}

// The client is built from the stored config, not from the moved-from argument. That relies on
// config being declared before client in the class, since members are initialised in declaration
// order.
SupportDialog::SupportDialog(Config configToUse, PlatformInfo platformInfo)
    : config(std::move(configToUse)), client(config.endpointUrl, requestTimeoutMs, std::move(platformInfo))
{
    setName("Contact TAVREL support");
    setInterceptsMouseClicks(true, true);
    setWantsKeyboardFocus(true);

    // Escape in a field closes the sheet rather than stopping at the field.
    replyField.setEscapeAndReturnKeysConsumed(false);
    descriptionField.setEscapeAndReturnKeysConsumed(false);

    replyField.setMultiLine(false);
    // Limits the length to 254 characters; no character set is given, so the address itself is
    // checked only in sendRequest().
    replyField.setInputRestrictions(254);
    replyField.setFont(juce::Font(13.0f));
    replyField.setLookAndFeel(&inputLookAndFeel);

    descriptionField.setMultiLine(true, true);
    // Return inserts a line break here, so it neither sends the form nor leaves the field.
    descriptionField.setReturnKeyStartsNewLine(true);
    descriptionField.setScrollbarsShown(true);
    descriptionField.setInputRestrictions(4000);
    descriptionField.setFont(juce::Font(13.0f));
    descriptionField.setLookAndFeel(&inputLookAndFeel);

    projectOption.setLookAndFeel(&toggleLookAndFeel);
    projectOption.setButtonText(config.projectOptionLabel);
    projectOption.setClickingTogglesState(true);
    projectOption.setToggleState(false, juce::dontSendNotification);
    projectOption.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    projectOption.setTooltip("Optional. Includes a restorable JSON snapshot of the current plugin project.");

    for (auto* button : {&cancelButton, &sendButton})
    {
        button->setLookAndFeel(&buttonLookAndFeel);
        button->setMouseCursor(juce::MouseCursor::PointingHandCursor);
    }
    sendButton.getProperties().set("isPrimary", true);
    cancelButton.onClick = [this] { close(); };
    sendButton.onClick = [this] { sendRequest(); };

    for (auto* child : std::initializer_list<juce::Component*>{&replyField, &descriptionField, &projectOption,
                                                               &cancelButton, &sendButton})
        addAndMakeVisible(child);

    applyTheme();
    // The children are visible from the start, but the sheet itself stays hidden until open()
    // shows it.
    setVisible(false);
}

// The children hold pointers to look-and-feel objects that are members of this dialog. Detaching
// them first means none still refers to one when it is destroyed. A new child with its own
// look-and-feel belongs in this list too.
SupportDialog::~SupportDialog()
{
    for (auto* child : std::initializer_list<juce::Component*>{&replyField, &descriptionField, &projectOption,
                                                               &cancelButton, &sendButton})
        child->setLookAndFeel(nullptr);
}

// Runs from the constructor and again from lookAndFeelChanged(). The colours are copied into the
// controls, so a changed theme reaches them only when this runs again.
void SupportDialog::applyTheme()
{
    theme::applyToLookAndFeel(buttonLookAndFeel);
    theme::applyToLookAndFeel(toggleLookAndFeel);
    theme::applyToLookAndFeel(inputLookAndFeel);

    const auto accent = theme::state().accentColour;
    replyField.setTextToShowWhenEmpty("name@example.com", theme::overlay1);
    descriptionField.setTextToShowWhenEmpty("Describe what happened and what you expected.", theme::overlay1);

    for (auto* field : {&replyField, &descriptionField})
    {
        field->setColour(juce::TextEditor::backgroundColourId, theme::mantle);
        field->setColour(juce::TextEditor::outlineColourId, theme::overlay2);
        field->setColour(juce::TextEditor::focusedOutlineColourId, accent.withAlpha(0.84f));
        field->setColour(juce::TextEditor::highlightColourId, accent.withAlpha(0.24f));
        field->setColour(juce::TextEditor::highlightedTextColourId, theme::text);
        field->setColour(juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);
        field->setColour(juce::TextEditor::textColourId, theme::text);
        // Setting textColourId affects text entered later; this call recolours what is already in
        // the field, so a theme change with a half-written message leaves no old colours behind.
        field->applyColourToAllText(theme::text, true);
    }

    projectOption.setColour(juce::ToggleButton::textColourId, theme::text);

    cancelButton.setColour(juce::TextButton::buttonColourId, theme::surface0);
    cancelButton.setColour(juce::TextButton::textColourOffId, theme::text);
    cancelButton.setColour(juce::TextButton::textColourOnId, theme::text);

    const auto sendText = theme::textColourOn(accent, 4.5f);
    sendButton.setColour(juce::TextButton::buttonColourId, accent);
    sendButton.setColour(juce::TextButton::textColourOffId, sendText);
    sendButton.setColour(juce::TextButton::textColourOnId, sendText);
}

void SupportDialog::open(const juce::String& replyEmail)
{
    // Cancelling comes first, so the answer to an earlier request cannot land in the form that is
    // being reset below.
    client.cancel();

    replyField.setText(replyEmail.trim(), juce::dontSendNotification);
    descriptionField.clear();
    projectOption.setToggleState(false, juce::dontSendNotification);
    statusText.clear();
    statusIsError = false;
    sent = false;

    cancelButton.setButtonText("Cancel");
    sendButton.setButtonText("Send to TAVREL");
    setInputsEnabled(true);
    // setInputsEnabled() does not touch the cancel button, so it remains usable as the only way
    // on. The status is assigned directly because the whole sheet is repainted at the end.
    if (!client.isAvailable())
    {
        // Nothing typed here could reach anyone: the form says so up front.
        cancelButton.setButtonText("Close");
        setInputsEnabled(false);
        statusText = SupportRequestClient::notAvailableMessage;
    }

    // The old picture goes before the new one is considered, so a reopened sheet never shows a
    // stale view of the editor.
    dropBackdrop();
    // The snapshot is taken only while the sheet is hidden; otherwise the sheet would appear in
    // its own backdrop. Calling open() on a visible sheet therefore leaves it without one, and the
    // live parent shows through the dimming.
    if (auto* parent = getParentComponent(); parent != nullptr && !parent->getLocalBounds().isEmpty() && !isVisible())
    {
        const auto area = getBounds().getIntersection(parent->getLocalBounds());
        if (!area.isEmpty())
        {
            // Rendering at the display's scale keeps the picture sharp, and the limits bound its
            // size: a 600 by 400 area at scale 2 makes a 1200 by 800 image.
            const auto scale = juce::jlimit(1.0f, 4.0f, juce::Component::getApproximateScaleFactorForComponent(this));
            backdrop = parent->createComponentSnapshot(area, true, scale);
            // With a valid picture the sheet covers every pixel itself, so JUCE need not repaint
            // the editor behind it. Without one it must stay non-opaque, as the dimming alone is
            // translucent.
            setOpaque(backdrop.isValid());
        }
    }

    // Visibility has to come before the focus request below, since a hidden component is not
    // showing and cannot take the keyboard.
    setVisible(true);
    toFront(true);
    if (replyField.isShowing())
        replyField.grabKeyboardFocus();
    repaint();
}

// Checks run in order and stop at the first failure, each leaving a status message and the typed
// text untouched. The inputs are locked only once a complete request exists, so a failed check
// needs no unlocking.
void SupportDialog::sendRequest()
{
    // Ignores a call while a request is running or after one has succeeded. The sent flag is
    // cleared only by open() or by a later failed response.
    if (client.isThreadRunning() || sent)
        return;

    if (!client.isAvailable())
    {
        setStatus(SupportRequestClient::notAvailableMessage, false);
        return;
    }

    const auto reply = replyField.getText().trim();
    const auto description = descriptionField.getText().trim();

    if (!juce::URL::isProbablyAnEmailAddress(reply))
    {
        setStatus("Enter a valid reply email.", true);
        if (replyField.isShowing())
            replyField.grabKeyboardFocus();
        return;
    }

    // The length is that of the trimmed text, so padding with spaces or blank lines does not help:
    // "crash" followed by ten spaces counts as 5.
    if (description.length() < 10)
    {
        setStatus("Describe the issue in at least 10 characters.", true);
        if (descriptionField.isShowing())
            descriptionField.grabKeyboardFocus();
        return;
    }

    juce::String projectJson;
    if (projectOption.getToggleState())
    {
        // A missing callback and a blank result are treated alike. The send is abandoned rather
        // than going out without the project the user asked to include.
        projectJson = getProjectJson ? getProjectJson().trim() : juce::String();
        if (projectJson.isEmpty())
        {
            setStatus("The current project could not be captured.", true);
            return;
        }
    }

    SupportRequest request;
    request.replyEmail = reply;
    request.message = description;
    request.productId = config.productId;
    request.productName = config.productName;
    request.version = config.version;
    request.platform = client.platformName();
    request.pluginFormat = config.pluginFormat;
    request.hostName = config.hostName ? config.hostName().trim() : juce::String();
    if (request.hostName.isEmpty())
        request.hostName = "Unknown";
    // A standalone run has no host, so hostVersion stays empty. A host reported as "Unknown" still
    // gets the version lookup.
    if (!request.hostName.equalsIgnoreCase("Standalone"))
        request.hostVersion = client.hostVersion();
    request.projectJson = projectJson;

    // Locking and the progress text come before the start. After a successful start this method
    // changes nothing more, so it cannot overwrite what handleResponse() shows.
    setInputsEnabled(false);
    setStatus("Sending securely...", false);

    // The safe pointer turns null if the dialog is destroyed before the answer arrives. It does
    // not cover a dialog that is merely hidden; for that, close() and open() cancel the client.
    const juce::Component::SafePointer<SupportDialog> safeThis(this);
    const bool started = client.start(std::move(request),
                                      [safeThis](const SupportResponse& response)
                                      {
                                          if (safeThis != nullptr)
                                              safeThis->handleResponse(response);
                                      });

    // No answer will come for a request that was not started, so the inputs are unlocked here. The
    // request has been moved from by now and must not be read again.
    if (!started)
    {
        setInputsEnabled(true);
        setStatus("A support request is already being sent.", true);
    }
}

// Success locks the form and turns Cancel into Close, as there is nothing left to cancel. Failure
// shows the response's message as an error and keeps the typed text for another attempt.
void SupportDialog::handleResponse(const SupportResponse& response)
{
    setInputsEnabled(!sent);
    sent = response.ok;

    if (sent)
    {
        cancelButton.setButtonText("Close");
        sendButton.setButtonText("Sent");
        setInputsEnabled(false);
        const auto reference = response.requestId.trim();
        setStatus(reference.isEmpty() ? juce::String("Message sent.") : "Message sent. Reference: " + reference, false);
    }
    else
    {
        setStatus(response.message, true);
    }
}

// Cancels, hides and frees the backdrop before telling the owner, so onClose sees a finished
// dialog. Nothing is touched after the callback, and new clean-up belongs above it.
void SupportDialog::close()
{
    client.cancel();
    setVisible(false);
    dropBackdrop();

    if (onClose)
        onClose();
}

// The cancel button is left out on purpose of the list: the sheet must be closable while a request
// runs, after it was sent and when the service is unavailable.
void SupportDialog::setInputsEnabled(bool enabled)
{
    for (auto* input :
         std::initializer_list<juce::Component*>{&replyField, &descriptionField, &projectOption, &sendButton})
        input->setEnabled(enabled);
}

// Repaints only the status row, which is enough because paint() draws the text inside those
// bounds.
void SupportDialog::setStatus(const juce::String& text, bool isError)
{
    statusText = text;
    statusIsError = isError;
    repaint(statusBounds);
}

// The image and the opaque flag must change together: an opaque sheet without its picture would
// leave the area behind the panel undefined.
void SupportDialog::dropBackdrop()
{
    backdrop = {};
    setOpaque(false);
}

void SupportDialog::lookAndFeelChanged()
{
    applyTheme();
    // The picture shows the editor in its former look, so it is dropped and the live parent is
    // drawn behind the sheet instead.
    if (backdrop.isValid())
        dropBackdrop();
    repaint();
}

bool SupportDialog::keyPressed(const juce::KeyPress& key)
{
    if (key.isKeyCode(juce::KeyPress::escapeKey))
    {
        close();
        return true;
    }

    return false;
}

// Centres a panel of at most 520 by 314 with a margin of 8 on each side. In a 600 by 400 editor,
// 584 by 384 is available and the panel lands at (40, 43). In a smaller editor it shrinks with the
// space, down to an empty rectangle.
juce::Rectangle<int> SupportDialog::getPanelBounds() const
{
    const auto availableWidth = juce::jmax(getWidth() - 16, 0);
    const auto availableHeight = juce::jmax(getHeight() - 16, 0);
    const auto width = juce::jmin(availableWidth, 520);
    const auto height = juce::jmin(availableHeight, 314);
    return {8 + (availableWidth - width) / 2, 8 + (availableHeight - height) / 2, width, height};
}

// Stacks the rows from the header down to the footer, with y carrying the position. At full height
// the body has 314 - 40 - 42 = 232 px and the rows and gaps use 216. On a shorter panel the lowest
// rows shrink first, starting with the status row.
void SupportDialog::resized()
{
    const auto panel = getPanelBounds();
    const auto header = juce::jmin(panel.getHeight(), 40);
    const auto footer = juce::jmin(panel.getHeight() - header, 42);
    const auto footerTop = panel.getBottom() - footer;
    const auto columnX = panel.getX() + 16;
    const auto columnWidth = juce::jmax(panel.getWidth() - 32, 0);

    int y = panel.getY() + header;
    skip(y, footerTop, 8);
    replyLabelBounds = takeRow(y, footerTop, columnX, columnWidth, 15);
    replyField.setBounds(takeRow(y, footerTop, columnX, columnWidth, 25));
    skip(y, footerTop, 5);
    descriptionLabelBounds = takeRow(y, footerTop, columnX, columnWidth, 15);
    descriptionField.setBounds(takeRow(y, footerTop, columnX, columnWidth, 68));
    skip(y, footerTop, 5);
    projectOption.setBounds(takeRow(y, footerTop, columnX, columnWidth, 22));
    skip(y, footerTop, 3);
    noteBounds = takeRow(y, footerTop, columnX, columnWidth, 32);
    statusBounds = takeRow(y, footerTop, columnX, columnWidth, 18);

    // The full 42 px footer leaves a 30 px button row with 6 px above and below. A shorter footer
    // reduces the row to zero height instead of a negative one.
    const auto rowY = juce::jmin(footerTop + 6, panel.getBottom());
    const auto rowHeight = juce::jmax(footer - 12, 0);
    const auto sendWidth = juce::jmin(116, columnWidth);
    const auto sendX = columnX + columnWidth - sendWidth;
    sendButton.setBounds(sendX, rowY, sendWidth, rowHeight);
    // Send takes its width first, from the right edge; Cancel gets what remains after an 8 px gap.
    // At full width the column is 488 px, so Send starts 372 px in and Cancel keeps its whole 76
    // px.
    const auto cancelWidth = juce::jmin(76, juce::jmax(sendX - 8 - columnX, 0));
    cancelButton.setBounds(sendX - 8 - cancelWidth, rowY, cancelWidth, rowHeight);
}

void SupportDialog::paint(juce::Graphics& g)
{
    // Stretches the picture over the present bounds, so it still covers the sheet if the size
    // changed after it was taken. The dimming below goes on top of it, or on top of the live
    // parent when there is none.
    if (backdrop.isValid())
        g.drawImage(backdrop, getLocalBounds().toFloat());

    g.fillAll(dialogs::dimColour());

    const auto panel = getPanelBounds();
    if (panel.isEmpty())
        return;

    const auto area = halfInset(panel);
    g.setColour(theme::base);
    g.fillRoundedRectangle(area, 6.0f);

    // These two heights repeat the calculation in resized(). Change them in both places, or the
    // painted bands drift away from the buttons and rows.
    const auto header = juce::jmin(panel.getHeight(), 40);
    const auto footer = juce::jmin(panel.getHeight() - header, 42);
    g.setColour(theme::mantle);
    g.fillPath(dialogs::bandPath(area.withHeight((float)header), 6.0f, true));
    g.setColour(theme::text);
    g.setFont(juce::Font(20.0f, juce::Font::bold));
    g.drawText("Contact support", panel.getX() + 16, panel.getY(), juce::jmax(panel.getWidth() - 32, 0), header,
               juce::Justification::centredLeft, true);

    const auto footerTop = (float)(panel.getBottom() - footer);
    g.setColour(theme::mantle.withAlpha(0.78f));
    g.fillPath(dialogs::bandPath({area.getX(), footerTop, area.getWidth(), area.getBottom() - footerTop}, 6.0f, false));
    g.setColour(theme::surface2.withAlpha(0.4f));
    g.fillRect(area.getX(), footerTop, area.getWidth(), 1.0f);

    g.setColour(theme::improveContrast(theme::subtext1, theme::base, 4.5f));
    g.setFont(juce::Font(12.5f, juce::Font::bold));
    g.drawText("Reply email", replyLabelBounds, juce::Justification::centredLeft, true);
    g.drawText("What happened?", descriptionLabelBounds, juce::Justification::centredLeft, true);

    juce::AttributedString note;
    note.setJustification(juce::Justification::topLeft);
    note.setWordWrap(juce::AttributedString::byWord);
    note.append("Product, version, operating system, plugin format, and DAW are included. Project JSON is sent only "
                "when selected.",
                juce::Font(11.5f), theme::subtext0);
    note.draw(g, noteBounds.toFloat());

    if (statusText.isNotEmpty())
    {
        // An error takes precedence over the sent state; the accent colour is left for neutral
        // messages such as progress.
        const auto colour = statusIsError ? theme::red : sent ? theme::green : theme::state().accentColour;
        g.setColour(theme::inkOnSurfaces(colour));
        g.setFont(juce::Font(11.5f, juce::Font::bold));
        g.drawText(statusText, statusBounds, juce::Justification::centredLeft, true);
    }

    // The border comes last so that the header and footer bands cannot paint over its inner half.
    g.setColour(theme::overlay2);
    g.drawRoundedRectangle(area, 6.0f, 2.0f);
}
} // namespace tavrel
