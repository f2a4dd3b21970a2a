/*
 * Shows the saved projects beside a form for saving, and asks its confirmations inside the same
 * card. It leaves saving, loading and deleting to callbacks, whose owner reports back through
 * setProjects, setCurrentProject and setStatus. entries, rows and selectedEntry share one index,
 * so the rows are rebuilt whenever the entries are replaced. A question is held as
 * confirmationPending with its pendingAction, and confirm runs that action or cancelling drops it.
 * updateButtons and resized both read that flag, so both must follow a change to it.
 */
#include "ui/dialogs/ProjectLibraryOverlay.h"

#include "kit/ui/Theme.h"
#include "ui/dialogs/OverlayCard.h"

#include <utility>

namespace
{
namespace theme = tavrel::theme;

// Rows 30 high at a pitch of 36 leave gaps of 6.
constexpr int rowHeight = 30;
constexpr int rowPitch = 36;
constexpr int listScrollBarRoom = 18;
constexpr auto bullet = static_cast<juce::juce_wchar>(0x2022);

// Card width and height for an overlay of the given size.
juce::Rectangle<int> libraryCard(juce::Rectangle<int> overlay)
{
    // The overlay's size less 80, held to the limits: 800 by 600 gives a card of 720 by 520, and a
    // small overlay still gets 640 by 460.
    return overlayCardBounds(overlay, juce::jlimit(640, 760, overlay.getWidth() - 80),
                             juce::jlimit(460, 560, overlay.getHeight() - 80));
}

// The list's width inside a card of the given width.
int listWidthIn(int cardWidth)
{
    // Leaves the right column at least 260: a card of 640 gives a list of 316 and 640 - 316 - 64 =
    // 260. From a card width of 704 on, the list stays at 380 and the column grows.
    return juce::jmin(cardWidth - 324, 380);
}

// Setting a property doesn't repaint the component; a caller that changes a flag on a visible one
// has to see to that.
void setFlag(juce::Component& component, const char* name, bool on)
{
    component.getProperties().set(name, on);
}

void styleLabel(juce::Label& label, const juce::String& name, const juce::Font& font)
{
    label.setName(name);
    label.setFont(font);
    label.setMinimumHorizontalScale(1.0f);
    label.setJustificationType(juce::Justification::centredLeft);
}

void makePrimary(juce::TextButton& button)
{
    setFlag(button, "primary", true);
    button.setMouseCursor(juce::MouseCursor::PointingHandCursor);
}
} // namespace

ProjectLibraryOverlay::ProjectLibraryOverlay()
{
    setName("Project library overlay");
    setWantsKeyboardFocus(true);
    setVisible(false);

    const juce::Font fieldLabelFont(12.0f, juce::Font::bold);
    styleLabel(saveAsLabel, "Save current project as", fieldLabelFont);
    styleLabel(descriptionLabel, "Description (optional)", fieldLabelFont);
    styleLabel(emptyLabel, "No saved projects", juce::Font(13.0f));
    emptyLabel.setJustificationType(juce::Justification::centred);
    styleLabel(confirmationLabel, "Project library confirmation", juce::Font(13.0f, juce::Font::bold));
    styleLabel(confirmationNameLabel, "Project library confirmation name", juce::Font(13.0f));
    styleLabel(statusLabel, "Project library status", juce::Font(12.0f, juce::Font::bold));
    statusLabel.setJustificationType(juce::Justification::topLeft);

    nameEditor.setName("Project library name");
    nameEditor.setMultiLine(false);
    nameEditor.setIndents(10, 6);
    // Return saves from the name field, while in the description it starts a new line.
    nameEditor.onReturnKey = [this] { saveRequested(); };
    nameEditor.onEscapeKey = [this] { hide(); };

    descriptionEditor.setName("Project library description");
    descriptionEditor.setMultiLine(true, true);
    descriptionEditor.setReturnKeyStartsNewLine(true);
    descriptionEditor.setIndents(10, 6);
    descriptionEditor.onEscapeKey = [this] { hide(); };

    makePrimary(saveButton);
    makePrimary(loadButton);
    makePrimary(confirmButton);
    setFlag(deleteButton, "quiet", true);
    setFlag(deleteButton, "dangerQuiet", true);
    saveButton.onClick = [this] { saveRequested(); };
    loadButton.onClick = [this] { loadRequested(); };
    deleteButton.onClick = [this] { deleteRequested(); };
    confirmButton.onClick = [this] { confirm(); };
    cancelButton.onClick = [this] { cancelConfirmation(); };
    closeButton.onClick = [this] { hide(); };
    // Names are taken once, here. askConfirmation later changes the confirm button's text but not
    // its name.
    for (auto* button : {&saveButton, &loadButton, &deleteButton, &confirmButton, &cancelButton, &closeButton})
        button->setName(button->getButtonText());

    list.setName("Project library list");
    list.setScrollBarsShown(true, false);
    list.fadeColour = [] { return theme::base; };
    // False, because listContent is a member and the viewport must not delete it.
    list.setViewedComponent(&listContent, false);

    openFolderLink.setButtonText("Open Projects Folder");
    openFolderLink.setName("Open Projects Folder");
    openFolderLink.setFont(juce::Font(11.5f, juce::Font::underlined), false, juce::Justification::centredRight);
    openFolderLink.setTooltip("Open the Dunvane project folder in your file manager");
    openFolderLink.onClick = [this]
    {
        // Tested at the click, so the callback can be installed after construction.
        if (onOpenFolder)
            onOpenFolder();
    };

    // Everything is made visible here; updateButtons below then hides what the current state
    // doesn't need.
    for (juce::Component* child : std::initializer_list<juce::Component*>{
             &saveAsLabel, &nameEditor, &descriptionLabel, &descriptionEditor, &saveButton, &list, &openFolderLink,
             &emptyLabel, &loadButton, &deleteButton, &confirmationLabel, &confirmationNameLabel, &confirmButton,
             &cancelButton, &statusLabel, &closeButton})
        addAndMakeVisible(child);

    applyTheme();
    updateButtons();
}

ProjectLibraryOverlay::~ProjectLibraryOverlay() = default;

//==============================================================================
void ProjectLibraryOverlay::open(std::vector<ProjectLibraryEntry> entriesToShow, const juce::String& selectKey)
{
    nameEditor.clear();
    descriptionEditor.clear();
    setStatus({}, false);
    // Comes before setProjects, which updates the buttons and the layout and would otherwise still
    // show the old question.
    dropConfirmation();
    setProjects(std::move(entriesToShow), selectKey);
    cover();
    // A hidden editor can't take the focus, so this follows cover.
    nameEditor.grabKeyboardFocus();
}

// Without a key the selection is kept by file path, since indices shift when the list changes:
// entry 2 becomes entry 3 when a project is added before it. An empty key, or one that matches no
// entry, selects nothing.
void ProjectLibraryOverlay::setProjects(std::vector<ProjectLibraryEntry> entriesToShow,
                                        std::optional<juce::String> selectKey)
{
    // Must run before the entries are replaced, as it reads the old list.
    if (!selectKey.has_value())
        selectKey = hasSelection() ? entries[(size_t)selectedEntry].file.getFullPathName() : juce::String();

    entries = std::move(entriesToShow);
    selectedEntry = -1;
    if (selectKey->isNotEmpty())
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].file.getFullPathName() == *selectKey)
            {
                selectedEntry = (int)i;
                break;
            }

    // refreshRows reads an entry for each row, so the rows have to match the new entries before
    // anything refreshes them.
    rebuildRows();
    refillEditors();
    updateButtons();
    resized();
    repaint();
}

// The key is compared with the entries' full paths, and an empty one means that no entry is
// marked. The buttons are updated too, because the emphasis on Load or Save depends on the loaded
// entry.
void ProjectLibraryOverlay::setCurrentProject(const juce::String& key, bool modified)
{
    currentProjectKey = key;
    currentProjectModified = modified;
    refreshRows();
    updateButtons();
}

void ProjectLibraryOverlay::setStatus(const juce::String& text, bool isError)
{
    // Kept so that applyTheme can choose the right colour again.
    statusIsError = isError;
    statusLabel.setText(text, juce::dontSendNotification);
    statusLabel.setTooltip(text);
    statusLabel.setColour(juce::Label::textColourId, theme::inkOnSurfaces(isError ? theme::red : theme::green));
}

// Lets the owner ask this question in the overlay's own confirmation. The action runs from
// confirm, and not at all if the question is cancelled or dropped.
void ProjectLibraryOverlay::confirmOverwrite(const juce::String& name, std::function<void()> action)
{
    askConfirmation("Overwrite this project?", name, "Overwrite", false, std::move(action));
}

void ProjectLibraryOverlay::close()
{
    hide();
}

//==============================================================================
void ProjectLibraryOverlay::saveRequested()
{
    // An open question has to be answered or cancelled before another request starts.
    if (confirmationPending)
        return;
    const auto name = nameEditor.getText().trim();
    if (name.isEmpty())
    {
        setStatus("Name cannot be empty.", true);
        return;
    }
    // The overlay stays open and keeps its text; what follows is up to the callback.
    if (onSaveAs)
        onSaveAs(name, descriptionEditor.getText().trim());
}

// The check shared by Load and Delete: null without a word while a question is open, null with a
// message when nothing is selected. The pointer leads into entries, so it is valid only until
// setProjects replaces them.
const ProjectLibraryEntry* ProjectLibraryOverlay::entryToActOn()
{
    if (confirmationPending)
        return nullptr;
    if (!hasSelection())
    {
        setStatus("Choose a project first.", true);
        return nullptr;
    }
    return &entries[(size_t)selectedEntry];
}

void ProjectLibraryOverlay::loadRequested()
{
    if (const auto* entry = entryToActOn(); entry != nullptr && onLoad)
        onLoad(entry->file);
}

void ProjectLibraryOverlay::deleteRequested()
{
    const auto* entry = entryToActOn();
    if (entry == nullptr)
        return;
    // The file is captured by value, because the list may be replaced before the user answers.
    // onDelete is tested when the action runs, not when the question is asked.
    askConfirmation("Delete from the local library?", entry->name, "Delete", true,
                    [this, file = entry->file]
                    {
                        if (onDelete)
                            onDelete(file);
                    });
}

// An index outside the list clears the selection. An open question is dropped, as it was asked
// about the earlier state, and the editors take over the entry's name and description. Runs inside
// a row's own onClick, so it refreshes the rows instead of rebuilding them, which would delete the
// clicked button.
void ProjectLibraryOverlay::selectEntry(int index)
{
    selectedEntry = juce::isPositiveAndBelow(index, (int)entries.size()) ? index : -1;
    dropConfirmation();
    refillEditors();
    updateButtons();
    refreshRows();
    resized();
    repaint();
}

void ProjectLibraryOverlay::askConfirmation(const juce::String& question, const juce::String& name,
                                            const juce::String& confirmText, bool destructive,
                                            std::function<void()> action)
{
    confirmationPending = true;
    confirmationLabel.setText(question, juce::dontSendNotification);
    confirmationLabel.setTooltip(question + "\n" + name);
    confirmationNameLabel.setText(name, juce::dontSendNotification);
    confirmationNameLabel.setTooltip(name);
    confirmButton.setButtonText(confirmText);
    // Exactly one of the two flags is set, so a button last used for Delete doesn't keep its
    // danger mark when it asks about overwriting.
    setFlag(confirmButton, "primary", !destructive);
    setFlag(confirmButton, "danger", destructive);
    // A new question replaces the action of an earlier one, which then doesn't run.
    pendingAction = std::move(action);
    setStatus({}, false);
    updateButtons();
    // Shows the overlay even if it was closed, and lays it out for the question.
    cover();
    // The button that asked may be hidden now: Return and Escape come here.
    grabKeyboardFocus();
}

void ProjectLibraryOverlay::confirm()
{
    // The action is taken out and the card returned to its normal state before it runs. So the
    // action may ask another question or close the overlay, and nothing after it undoes that.
    auto action = std::exchange(pendingAction, nullptr);
    confirmationPending = false;
    updateButtons();
    resized();
    repaint();
    if (action)
        action();
}

// Leaves the overlay open with its selection and typed text.
void ProjectLibraryOverlay::cancelConfirmation()
{
    dropConfirmation();
    updateButtons();
    resized();
    repaint();
}

// Clears the state alone. The caller has to bring the controls and the layout up to date, as open
// does through setProjects.
void ProjectLibraryOverlay::dropConfirmation()
{
    confirmationPending = false;
    pendingAction = nullptr;
}

// The entries, the selection and the typed text stay; a pending action is dropped and can't run
// later.
void ProjectLibraryOverlay::hide()
{
    dropConfirmation();
    updateButtons();
    setVisible(false);
}

void ProjectLibraryOverlay::cover()
{
    if (auto* parent = getParentComponent())
        setBounds(parent->getLocalBounds());
    setVisible(true);
    toFront(false);
    // setBounds doesn't call this when the size is unchanged, and the layout also depends on
    // whether a question is open.
    resized();
    repaint();
}

// Escape works in two steps: the first cancels an open question, the next closes the overlay.
// Return is handled here just for a question; otherwise it is passed on.
bool ProjectLibraryOverlay::keyPressed(const juce::KeyPress& key)
{
    if (key.isKeyCode(juce::KeyPress::escapeKey))
    {
        if (confirmationPending)
            cancelConfirmation();
        else
            hide();
        return true;
    }
    if (key.isKeyCode(juce::KeyPress::returnKey) && confirmationPending)
    {
        confirm();
        return true;
    }
    return false;
}

//==============================================================================
bool ProjectLibraryOverlay::hasSelection() const noexcept
{
    return juce::isPositiveAndBelow(selectedEntry, (int)entries.size());
}

bool ProjectLibraryOverlay::isLoadedEntry(int index) const
{
    // The test for an empty key keeps an entry without a path from being taken for the loaded
    // project.
    return currentProjectKey.isNotEmpty() && juce::isPositiveAndBelow(index, (int)entries.size())
           && entries[(size_t)index].file.getFullPathName() == currentProjectKey;
}

// False sends no change message, so filling the fields doesn't look like typing. Without a
// selection both are emptied.
void ProjectLibraryOverlay::refillEditors()
{
    const auto* entry = hasSelection() ? &entries[(size_t)selectedEntry] : nullptr;
    nameEditor.setText(entry != nullptr ? entry->name : juce::String(), false);
    descriptionEditor.setText(entry != nullptr ? entry->description : juce::String(), false);
}

void ProjectLibraryOverlay::rebuildRows()
{
    // Deletes the old buttons, which removes them from listContent as well.
    rows.clear();
    for (size_t i = 0; i < entries.size(); ++i)
    {
        auto row = std::make_unique<juce::TextButton>();
        row->setName("Project library entry " + juce::String(i + 1));
        setFlag(*row, "ellipsizeText", true);
        row->setMouseCursor(juce::MouseCursor::PointingHandCursor);
        // The index is captured by value and stays right because rows and entries are replaced
        // together.
        row->onClick = [this, index = (int)i] { selectEntry(index); };
        listContent.addAndMakeVisible(*row);
        rows.push_back(std::move(row));
    }
    refreshRows();
}

void ProjectLibraryOverlay::refreshRows()
{
    const auto loadedColour = theme::inkOnSurfaces(theme::mauve);
    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto& row = *rows[i];
        const auto loaded = isLoadedEntry((int)i);
        auto text = entries[i].name;
        // The loaded project "Waltz" reads "Current", a bullet and its name, or "Modified" in
        // place of "Current" when it has changes. The entry's own name is not touched, as the text
        // is a copy.
        if (loaded)
            text = juce::String(currentProjectModified ? "Modified" : "Current") + " "
                   + juce::String::charToString(bullet) + " " + text;
        row.setButtonText(text);
        row.setTooltip(text);
        // Without a notification, so that marking the selected row doesn't act as a click on it.
        row.setToggleState((int)i == selectedEntry, juce::dontSendNotification);
        row.setColour(juce::TextButton::textColourOffId, loaded ? loadedColour : theme::text);
        row.repaint();
    }
}

void ProjectLibraryOverlay::updateButtons()
{
    const auto hasEntries = !entries.empty();
    list.setVisible(hasEntries);
    emptyLabel.setVisible(!hasEntries);

    // Disabled but still visible, so the name and description can be read but not changed while
    // the question is open.
    for (juce::Component* input : std::initializer_list<juce::Component*>{&saveButton, &nameEditor, &descriptionEditor})
        input->setEnabled(!confirmationPending);

    // Hidden during a question, when the confirmation takes their place on the card.
    for (auto* button : {&loadButton, &deleteButton})
    {
        button->setVisible(!confirmationPending);
        button->setEnabled(hasSelection());
    }

    // When the selected entry is the loaded project, Save gets the emphasis, since loading it
    // again is the less likely wish. In other cases, also with no selection, Load has it.
    const auto loadFirst = !(hasSelection() && isLoadedEntry(selectedEntry));
    setFlag(loadButton, "primary", loadFirst);
    setFlag(saveButton, "primary", !loadFirst);
    loadButton.repaint();
    saveButton.repaint();

    for (juce::Component* part : std::initializer_list<juce::Component*>{&confirmationLabel, &confirmationNameLabel,
                                                                         &confirmButton, &cancelButton})
        part->setVisible(confirmationPending);
}

//==============================================================================
juce::Rectangle<int> ProjectLibraryOverlay::getCardBounds() const
{
    return libraryCard(getLocalBounds());
}

int ProjectLibraryOverlay::listWidth() const
{
    return listWidthIn(getCardBounds().getWidth());
}

void ProjectLibraryOverlay::resized()
{
    const auto card = getCardBounds();
    const auto x = card.getX();
    const auto y = card.getY();
    const auto w = card.getWidth();
    const auto h = card.getHeight();
    const auto listW = listWidth();
    // Margins of 22 and a gap of 20 between the columns: on a card of 760 the list is 380 wide,
    // the right column starts at 422, is 316 wide and ends at 738.
    const auto rightX = x + listW + 42;
    const auto rightW = w - listW - 64;

    closeButton.setBounds(x + w - 96, y + 14, 72, 30);
    // Its right edge, listW - 110 + 132 = listW + 22, lines up with that of the list.
    openFolderLink.setBounds(x + listW - 110, y + 76, 132, 24);
    const juce::Rectangle<int> listArea(x + 22, y + 100, listW, h - 118);
    list.setBounds(listArea);
    emptyLabel.setBounds(listArea);

    const auto rowWidth = juce::jmax(1, listW - listScrollBarRoom);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i]->setBounds(0, (int)i * rowPitch, rowWidth, rowHeight);
    // At least as tall as the list. On a card 560 high the list has 442: 12 rows need 432 and fit,
    // 13 need 468 and scroll.
    listContent.setSize(rowWidth, juce::jmax((int)rows.size() * rowPitch, listArea.getHeight()));

    saveAsLabel.setBounds(rightX, y + 76, rightW, 18);
    nameEditor.setBounds(rightX, y + 98, rightW, 32);
    descriptionLabel.setBounds(rightX, y + 140, rightW, 18);
    // Takes the height the fixed parts leave and ends 18 above the buttons; on the lowest card,
    // 460, it is 108 high.
    descriptionEditor.setBounds(rightX, y + 162, rightW, h - 352);

    if (confirmationPending)
    {
        for (auto* button : {&saveButton, &loadButton, &deleteButton})
            button->setBounds({});
        confirmationLabel.setBounds(rightX, y + h - 172, rightW, 20);
        confirmationNameLabel.setBounds(rightX, y + h - 148, rightW, 20);
        // Confirm takes the odd pixel: a column of 315 gives Cancel 152 and Confirm 153, with 10
        // between them.
        const auto cancelWidth = (rightW - 10) / 2;
        cancelButton.setBounds(rightX, y + h - 118, cancelWidth, 32);
        confirmButton.setBounds(rightX + cancelWidth + 10, y + h - 118, rightW - cancelWidth - 10, 32);
    }
    else
    {
        saveButton.setBounds(rightX, y + h - 172, rightW, 30);
        loadButton.setBounds(rightX, y + h - 134, rightW, 30);
        deleteButton.setBounds(rightX, y + h - 96, 104, 30);
    }

    // Ends 18 above the card's bottom edge, level with the list.
    statusLabel.setBounds(rightX, y + h - 58, rightW, 40);
}

void ProjectLibraryOverlay::paint(juce::Graphics& g)
{
    const auto card = getCardBounds();
    paintOverlayCard(g, getLocalBounds(), card, "Project Library");

    const auto listW = listWidth();
    g.setColour(theme::subtext0);
    g.setFont(juce::Font(10.5f, juce::Font::bold));
    g.drawText("PROJECTS", card.getX() + 22, card.getY() + 76, listW, 16, juce::Justification::centredLeft, true);

    g.setColour(theme::surface1);
    const auto dividerTop = card.getY() + 80;
    // Stands in the middle of the gap of 20 between the columns. The lower limit of 0 keeps the
    // height from going negative.
    g.fillRect(card.getX() + 22 + listW + 10, dividerTop, 1, juce::jmax(0, card.getBottom() - 22 - dividerTop));
}

void ProjectLibraryOverlay::lookAndFeelChanged()
{
    applyTheme();
    repaint();
}

void ProjectLibraryOverlay::applyTheme()
{
    for (auto* editor : {static_cast<juce::TextEditor*>(&nameEditor), &descriptionEditor})
        applyOverlayFieldColours(*editor);

    for (auto* label : {&saveAsLabel, &descriptionLabel, &emptyLabel})
        label->setColour(juce::Label::textColourId, theme::subtext0);
    openFolderLink.setColour(juce::HyperlinkButton::textColourId, theme::inkOnSurfaces(theme::mauve));
    confirmationLabel.setColour(juce::Label::textColourId, theme::text);
    confirmationNameLabel.setColour(juce::Label::textColourId, theme::subtext1);
    // The status colour follows the kind of message last set, so a change of look keeps an error
    // red.
    statusLabel.setColour(juce::Label::textColourId, theme::inkOnSurfaces(statusIsError ? theme::red : theme::green));
    // The rows carry their own text colours, which are set there.
    refreshRows();
}
