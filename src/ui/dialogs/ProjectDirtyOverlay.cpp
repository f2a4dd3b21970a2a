/*
 * Shows one card with two faces, the question and the copy form, and copyFormShown decides which.
 * open stores the callbacks and starts on the question; the buttons and keys then run a callback
 * or switch to the form. The text a save callback returns decides what follows: an error stays on
 * the card, an empty one closes it. updateVisibility picks the controls and resized places them,
 * so both must run after the face changes. hide clears the callbacks, so one that is to run
 * afterwards has to be taken out first.
 */
#include "ui/dialogs/ProjectDirtyOverlay.h"

#include "kit/ui/Theme.h"
#include "ui/dialogs/OverlayCard.h"

#include <utility>

namespace
{
namespace theme = tavrel::theme;

// Extra card height the copy form takes.
constexpr int copyFormExtra = 140;

// A minimum scale of 1 keeps long text from being squeezed to fit; the tooltips set elsewhere
// carry the full text.
void styleLabel(juce::Label& label, const juce::String& name, const juce::Font& font)
{
    label.setName(name);
    label.setFont(font);
    label.setMinimumHorizontalScale(1.0f);
    label.setJustificationType(juce::Justification::centredLeft);
}
} // namespace

ProjectDirtyOverlay::ProjectDirtyOverlay()
{
    setName("Project dirty overlay");
    setWantsKeyboardFocus(true);
    setVisible(false);

    styleLabel(messageLabel, "Project dirty message", juce::Font(14.0f, juce::Font::bold));
    styleLabel(projectNameLabel, "Project dirty project name", juce::Font(14.0f));
    styleLabel(nameLabel, "Name", juce::Font(12.0f, juce::Font::bold));
    styleLabel(descriptionLabel, "Description (optional)", juce::Font(12.0f, juce::Font::bold));
    styleLabel(statusLabel, "Project dirty status", juce::Font(12.0f, juce::Font::bold));
    statusLabel.setJustificationType(juce::Justification::topLeft);

    nameEditor.setName("Project dirty name");
    nameEditor.setMultiLine(false);
    nameEditor.setIndents(10, 6);
    // A focused text editor takes Return and Escape itself, so keyPressed doesn't see them and the
    // editors need their own handlers. The description keeps Return for new lines.
    nameEditor.onReturnKey = [this] { saveCopy(); };
    nameEditor.onEscapeKey = [this] { hide(); };

    descriptionEditor.setName("Project dirty description");
    descriptionEditor.setMultiLine(true, true);
    descriptionEditor.setReturnKeyStartsNewLine(true);
    descriptionEditor.setIndents(10, 6);
    descriptionEditor.onEscapeKey = [this] { hide(); };

    for (auto* primary : {&saveAndLoadButton, &saveCopyAndLoadButton})
    {
        primary->getProperties().set("primary", true);
        primary->setMouseCursor(juce::MouseCursor::PointingHandCursor);
    }
    loadWithoutSavingButton.getProperties().set("danger", true);
    for (auto* button :
         {&saveAndLoadButton, &saveCopyButton, &saveCopyAndLoadButton, &loadWithoutSavingButton, &cancelButton})
        button->setName(button->getButtonText());

    saveAndLoadButton.onClick = [this] { saveInPlace(); };
    saveCopyButton.onClick = [this] { showCopyForm(); };
    saveCopyAndLoadButton.onClick = [this] { saveCopy(); };
    loadWithoutSavingButton.onClick = [this] { continueWithoutSaving(); };
    cancelButton.onClick = [this] { hide(); };

    // Added without being made visible, which leaves it to updateVisibility to decide what shows.
    for (juce::Component* child : std::initializer_list<juce::Component*>{
             &messageLabel, &projectNameLabel, &nameLabel, &nameEditor, &descriptionLabel, &descriptionEditor,
             &statusLabel, &saveAndLoadButton, &saveCopyButton, &saveCopyAndLoadButton, &loadWithoutSavingButton,
             &cancelButton})
        addChildComponent(child);

    applyTheme();
    updateVisibility();
}

ProjectDirtyOverlay::~ProjectDirtyOverlay() = default;

//==============================================================================
void ProjectDirtyOverlay::open(const juce::String& projectName, bool canSave, const juce::String& copyName,
                               const juce::String& copyDescription, SaveCallback save, SaveCopyCallback saveCopyAs,
                               std::function<void()> continuation)
{
    canSaveInPlace = canSave;
    suggestedName = copyName;
    suggestedDescription = copyDescription;
    onSave = std::move(save);
    onSaveCopy = std::move(saveCopyAs);
    onContinue = std::move(continuation);

    // A card opened again starts on the question, without the error or the form of the last time.
    copyFormShown = false;
    statusLabel.setText({}, juce::dontSendNotification);
    statusLabel.setTooltip({});
    const juce::String message = "Save changes before loading another project?";
    messageLabel.setText(message, juce::dontSendNotification);
    messageLabel.setTooltip(message + "\n" + projectName);
    projectNameLabel.setText(projectName, juce::dontSendNotification);
    projectNameLabel.setTooltip(projectName);
    updateVisibility();

    if (auto* parent = getParentComponent())
        setBounds(parent->getLocalBounds());
    setVisible(true);
    toFront(false);
    // Called directly because setBounds skips it when the size is unchanged, while the card may
    // have gone from the form back to the question.
    resized();
    // Comes after setVisible, since a hidden component can't take the focus. With it, Escape
    // reaches keyPressed.
    grabKeyboardFocus();
    repaint();
}

//==============================================================================
void ProjectDirtyOverlay::saveInPlace()
{
    if (!onSave)
        return;
    // A copy: the callback may reopen or hide this overlay, which replaces the member.
    const auto save = onSave;
    const auto error = save();
    // After an error the card stays open with its callbacks, so the user can try again or choose
    // another answer.
    if (error.isNotEmpty())
        setError(error);
    else
        hide();
}

// Fills the editors from the suggestions given to open. Nothing leads back to the question from
// here except opening the overlay again.
void ProjectDirtyOverlay::showCopyForm()
{
    copyFormShown = true;
    nameEditor.setText(suggestedName, false);
    descriptionEditor.setText(suggestedDescription, false);
    statusLabel.setText({}, juce::dontSendNotification);
    statusLabel.setTooltip({});
    updateVisibility();
    resized();
    repaint();
    // The editor must be visible before it can take the focus, so this follows updateVisibility.
    // With the text selected, typing replaces the suggested name.
    nameEditor.grabKeyboardFocus();
    nameEditor.selectAll();
}

// Reached from the button, from Return in the name editor and from keyPressed, so the checks stand
// here. The name is trimmed first: one made of spaces counts as empty and doesn't reach the
// callback.
void ProjectDirtyOverlay::saveCopy()
{
    const auto name = nameEditor.getText().trim();
    if (name.isEmpty())
    {
        setError("Project name required.");
        return;
    }
    if (!onSaveCopy)
        return;
    // Copied for the same reason as in saveInPlace.
    const auto saveCopyAs = onSaveCopy;
    const auto error = saveCopyAs(name, descriptionEditor.getText().trim());
    if (error.isNotEmpty())
        setError(error);
    else
        hide();
}

// Takes the continuation out of the member before hide clears it, which also makes a second call
// do nothing. Hiding comes first, so if the continuation opens this overlay again, it stays open
// with its new callbacks.
void ProjectDirtyOverlay::continueWithoutSaving()
{
    auto continuation = std::exchange(onContinue, nullptr);
    if (!continuation)
        return;
    hide();
    continuation();
}

// Cancel, Escape, a successful save and loading without saving all end here. The texts and the
// chosen face are left as they are, for open to reset.
void ProjectDirtyOverlay::hide()
{
    setVisible(false);
    onSave = nullptr;
    onSaveCopy = nullptr;
    onContinue = nullptr;
}

void ProjectDirtyOverlay::setError(const juce::String& text)
{
    statusLabel.setText(text, juce::dontSendNotification);
    statusLabel.setTooltip(text);
}

// On the question, Return is passed on unhandled, so the overlay itself picks no answer for it.
bool ProjectDirtyOverlay::keyPressed(const juce::KeyPress& key)
{
    if (key.isKeyCode(juce::KeyPress::escapeKey))
    {
        hide();
        return true;
    }
    if (key.isKeyCode(juce::KeyPress::returnKey) && copyFormShown)
    {
        saveCopy();
        return true;
    }
    return false;
}

//==============================================================================
void ProjectDirtyOverlay::updateVisibility()
{
    for (juce::Component* part : std::initializer_list<juce::Component*>{&messageLabel, &projectNameLabel,
                                                                         &saveCopyButton, &loadWithoutSavingButton})
        part->setVisible(!copyFormShown);
    // Needs both conditions; resized tests canSaveInPlace too, so that the hidden button takes no
    // room in the row.
    saveAndLoadButton.setVisible(!copyFormShown && canSaveInPlace);

    for (juce::Component* part : std::initializer_list<juce::Component*>{&nameLabel, &nameEditor, &descriptionLabel,
                                                                         &descriptionEditor, &saveCopyAndLoadButton})
        part->setVisible(copyFormShown);

    // Cancel and the status line belong to both faces.
    cancelButton.setVisible(true);
    statusLabel.setVisible(true);
}

// The width is the overlay's less 120, held to 560 to 680: 700 gives 580 and 1000 gives 680. The
// height is 290, or 430 with the copy form.
juce::Rectangle<int> ProjectDirtyOverlay::getCardBounds() const
{
    return overlayCardBounds(getLocalBounds(), juce::jlimit(560, 680, getWidth() - 120),
                             copyFormShown ? 290 + copyFormExtra : 290);
}

void ProjectDirtyOverlay::resized()
{
    const auto card = getCardBounds();
    const auto x = card.getX() + 24;
    const auto y = card.getY();
    const auto contentWidth = card.getWidth() - 48;
    // Moves the button row and the status line down by the height the form adds: the row stands at
    // 186 on the question and at 326 on the form, 16 below the description, which ends at 310.
    const auto extra = copyFormShown ? copyFormExtra : 0;

    const juce::Rectangle<int> cancel(x + contentWidth - 82, y + extra + 186, 82, 34);
    cancelButton.setBounds(cancel);

    // The other buttons stand right to left from Cancel, 10 px apart.
    auto right = cancel.getX() - 10;
    // Each call uses up room to the left, so the order of the calls is the order from right to
    // left. On the narrowest card, 560 wide, Cancel starts at 430 and the next three at 266, 140
    // and 24, all within the content width.
    const auto placeLeft = [&](juce::TextButton& button, int width)
    {
        button.setBounds(right - width, cancel.getY(), width, cancel.getHeight());
        right -= width + 10;
    };

    if (copyFormShown)
    {
        nameLabel.setBounds(x, y + 76, contentWidth, 18);
        nameEditor.setBounds(x, y + 98, contentWidth, 34);
        descriptionLabel.setBounds(x, y + 144, contentWidth, 18);
        descriptionEditor.setBounds(x, y + 166, contentWidth, 144);
        placeLeft(saveCopyAndLoadButton, 150);
    }
    else
    {
        messageLabel.setBounds(x, y + 76, contentWidth, 20);
        projectNameLabel.setBounds(x, y + 100, contentWidth, 20);
        placeLeft(loadWithoutSavingButton, 154);
        placeLeft(saveCopyButton, 116);
        if (canSaveInPlace)
            placeLeft(saveAndLoadButton, 106);
        else
            saveAndLoadButton.setBounds({});
    }

    statusLabel.setBounds(x, y + extra + 232, contentWidth, 40);
}

void ProjectDirtyOverlay::paint(juce::Graphics& g)
{
    paintOverlayCard(g, getLocalBounds(), getCardBounds(), copyFormShown ? "Save a Copy" : "Unsaved Changes");
}

void ProjectDirtyOverlay::lookAndFeelChanged()
{
    // The colours are copied into the controls, so a new look needs them set again.
    applyTheme();
    repaint();
}

void ProjectDirtyOverlay::applyTheme()
{
    // The cast gives both pointers one type, which the list in the loop needs.
    for (auto* editor : {static_cast<juce::TextEditor*>(&nameEditor), &descriptionEditor})
        applyOverlayFieldColours(*editor);
    messageLabel.setColour(juce::Label::textColourId, theme::text);
    projectNameLabel.setColour(juce::Label::textColourId, theme::subtext1);
    for (auto* label : {&nameLabel, &descriptionLabel})
        label->setColour(juce::Label::textColourId, theme::subtext0);
    statusLabel.setColour(juce::Label::textColourId, theme::inkOnSurfaces(theme::red));
}
