/*
 * Lets the user decide how an imported MIDI clip enters a section: as chords, notes or both, what
 * happens to notes already written, and which scale the song is named after. Each choice ends in
 * refreshPreview, which updates visibility, texts and the Import button and then resizes the
 * dialog around its centre. The result is read through mode, keepsWrittenNotes, otherScale and
 * scaleIndex, and onClose reports whether Import or Cancel ended the dialog. The constructor,
 * setClip and setScaleSection do not call refreshPreview themselves, so it has to follow them
 * before the dialog is complete.
 */
#include "ui/dialogs/MidiImportDialog.h"

#include "kit/ui/PopupMenuPlacement.h"
#include "kit/ui/Theme.h"

#include <cmath>

namespace theme = tavrel::theme;

namespace
{
// The same text serves as name and component ID, so a label can be found by either. Mouse clicks
// go through the label to the dialog behind it.
void styleDialogLabel(juce::Label& label, const juce::String& name, float height, bool bold,
                      juce::Justification justification)
{
    label.setName(name);
    label.setComponentID(name);
    label.setFont(juce::Font(height, bold ? juce::Font::bold : juce::Font::plain));
    label.setJustificationType(justification);
    label.setInterceptsMouseClicks(false, false);
}

// Any count but one gets a plain "s", as in "0 chords" and "1 bar", so this suits units with a
// regular plural.
juce::String countText(int count, const juce::String& unit)
{
    return juce::String(count) + " " + unit + (count == 1 ? "" : "s");
}
} // namespace

// The choice at index 0 stands for the song's present scale, as refreshScaleSection labels it.
// With more than one choice the dialog therefore opens on index 1, the first alternative.
MidiImportDialog::MidiImportDialog(const juce::String& clipName, const juce::String& sectionName,
                                   bool sectionHasProgression, bool sectionHasNotes,
                                   const juce::StringArray& scaleChoiceTexts)
    : hasProgression(sectionHasProgression), hasProgressionAndNotes(sectionHasProgression && sectionHasNotes),
      scaleChoices(scaleChoiceTexts), scaleIndex(scaleChoiceTexts.size() > 1 ? 1 : 0)
{
    setName("MIDI import dialog");
    setWantsKeyboardFocus(true);

    styleDialogLabel(title, "MIDI import title", 20.0f, true, juce::Justification::centredLeft);
    title.setText("Import MIDI", juce::dontSendNotification);
    styleDialogLabel(target, "MIDI import target", 12.5f, false, juce::Justification::centredRight);
    target.setMinimumHorizontalScale(0.8f);
    target.setText(clipName + " " + juce::String::charToString((juce::juce_wchar)0x2192) + " " + sectionName,
                   juce::dontSendNotification);
    target.setTooltip("Import " + clipName + " into " + sectionName);
    styleDialogLabel(description, "MIDI import description", 12.5f, false, juce::Justification::centredLeft);
    description.setMinimumHorizontalScale(0.85f);
    styleDialogLabel(feedback, "MIDI import feedback", 12.5f, false, juce::Justification::topLeft);

    importAs.setName("MIDI import as");
    // The order of these options is fixed by other code: mode derives its result from the index,
    // and setClip selects index 2 for a clip that offers notes only.
    importAs.setOptions({"Progression", "Progression + notes", "Notes only"});
    importAs.setTooltip("Progression sets the Section's silent chords to draw against. Progression + notes also "
                        "places the same notes in the piano roll. Notes only imports notes and keeps the progression.");
    importAs.onChange = [this](int) { refreshPreview(); };

    existingNotes.setName("MIDI import existing notes");
    // keepsWrittenNotes takes index 1 to mean keep, so these two must not be swapped.
    existingNotes.setOptions({"Start empty", "Keep as written"});
    existingNotes.setTooltip("Start empty removes the notes written for the old progression. Keep as written leaves "
                             "them exactly as they are; they are not adapted to the new chords.");
    existingNotes.onChange = [this](int) { refreshPreview(); };

    songScale.setName("MIDI import song scale");
    songScale.setTooltip("Name the song's key and scale after this clip. No existing note is moved. Undo restores "
                         "the previous scale.");
    songScale.onStep = [this](int step)
    {
        // The free choice, once setScaleSection has enabled it, is one extra position after the
        // listed ones. At least 1 is needed for the remainder below.
        const auto count = juce::jmax(1, scaleChoices.size() + (otherEntry ? 1 : 0));
        // Wraps in both directions. C++ remainders can be negative, hence the added count: from
        // index 0 a step of -1 with 3 entries gives -1, then 2.
        scaleIndex = ((scaleIndex + step) % count + count) % count;
        refreshPreview();
    };

    rootKeyboard.setName("MIDI import other scale root");
    rootKeyboard.setTooltip("The song's root note. No existing note is moved.");
    rootKeyboard.onChange = [this](int) { refreshPreview(); };

    scaleLadder.setName("MIDI import other scale type");
    scaleLadder.setTooltip("The common scales; Every scale lists them all.");
    scaleLadder.onChange = [this](int index)
    {
        // The name is kept rather than the index, because refreshScaleChoices rebuilds the
        // ladder's options and an index may then mean another scale.
        if (juce::isPositiveAndBelow(index, scaleLadder.options.size()))
            otherScaleName = scaleLadder.options[index];
        refreshPreview();
    };

    everyScaleButton.setButtonText("Every scale...");
    everyScaleButton.setTooltip("Choose from every scale Dunvane knows.");
    everyScaleButton.onClick = [this] { showEveryScale(); };

    preview.setName("MIDI import clip preview");
    preview.setInterceptsMouseClicks(false, false);

    importButton.setButtonText("Import");
    importButton.getProperties().set("primary", true);
    importButton.onClick = [this] { clickImport(); };
    cancelButton.setButtonText("Cancel");
    cancelButton.onClick = [this] { clickCancel(); };

    helpDock.setPlain(true);
    helpDock.label.setFont(juce::Font(11.5f));

    for (juce::Component* shown : std::initializer_list<juce::Component*>{
             &title, &target, &description, &feedback, &importAs, &importButton, &cancelButton, &helpDock})
        addAndMakeVisible(shown);
    // These are added without being shown; setClip, setScaleSection and refreshPreview reveal them
    // when they apply.
    for (juce::Component* hidden : std::initializer_list<juce::Component*>{
             &preview, &existingNotes, &songScale, &rootKeyboard, &scaleLadder, &everyScaleButton})
        addChildComponent(hidden);
    // With a single choice there is nothing to step through, so the row stays hidden unless
    // setScaleSection adds the free choice.
    songScale.setVisible(scaleChoices.size() > 1);

    // The label colours are set there and nowhere else in the constructor, so without this call
    // the labels would start with default colours.
    lookAndFeelChanged();
}

void MidiImportDialog::setClip(std::vector<Dunvane::NoteEvent> notes, double lengthBeats)
{
    // Asked before the move, after which notes no longer holds the clip.
    const auto anyNotes = !notes.empty();
    preview.setClip(std::move(notes), lengthBeats);
    preview.setVisible(anyNotes);
    if (anyNotes)
        notesOnlyClip = preview.chordNames().isEmpty();
    // A clip without a named chord can only come in as notes, so the selector disappears and mode
    // falls back on notesOnlyClip. An empty clip leaves that flag as it was.
    importAs.setVisible(!notesOnlyClip);
    importAs.setSelectedIndex(notesOnlyClip ? 2 : 0, false);
}

void MidiImportDialog::setScaleSection(const juce::StringArray& everyScale, const juce::StringArray& roots, int root,
                                       const juce::String& scaleName)
{
    everyScaleName = everyScale;
    rootNames = roots;
    // Brings any root into 0 to 11, negative ones included: -1 becomes 11 and 14 becomes 2.
    rootKeyboard.setRoot(((root % 12) + 12) % 12, false);
    // A scale name missing from the list is replaced by the list's first entry; with an empty list
    // StringArray returns an empty string.
    otherScaleName = everyScale.contains(scaleName) ? scaleName : everyScale[0];
    otherEntry = true;
    songScale.setVisible(true);
    refreshScaleChoices();
}

int MidiImportDialog::mode() const
{
    // The index counts from 0 and the result from 1, so the third option gives 3, and the mode
    // constants must keep the order of the options. When the selector is hidden its index is
    // ignored.
    if (importAs.isVisible())
        return importAs.selectedIndex + 1;
    return notesOnlyClip ? notesOnly : progression;
}

bool MidiImportDialog::keepsWrittenNotes() const
{
    // The index alone is not enough, because existingNotes keeps its selection while hidden.
    // Someone who picks "Keep as written" and then switches to notes only must not get true here.
    return hasProgressionAndNotes && mode() == progression && existingNotes.selectedIndex == 1;
}

bool MidiImportDialog::otherChoiceActive() const
{
    // The free choice sits one past the last listed scale: with three listed choices it is index
    // 3.
    return otherEntry && scaleIndex == scaleChoices.size();
}

// No value means that one of the listed choices applies, or that no scale row is offered at all.
std::optional<Dunvane::ScaleSpec> MidiImportDialog::otherScale() const
{
    if (!songScale.isVisible() || !otherChoiceActive())
        return std::nullopt;
    return Dunvane::ScaleSpec{rootKeyboard.rootPitchClass, otherScaleName};
}

// Has to agree with the card heights in resized. With neither clip nor scale row that method uses
// 44 for margins, 36 for buttons, 42 for the title and 108 for the import card, 230 in all, and
// this returns 234. The clip card adds 152, the scale card 88 and its opened form another 154,
// which is 232 - 78. A feedback message adds 40.
int MidiImportDialog::preferredHeight() const
{
    const auto display = songScale.isVisible(), clip = preview.isVisible();
    auto height = display ? (clip ? 412 : 260) : (clip ? 324 : 172);
    if (otherChoiceActive())
        height += 154;
    if (feedback.getText().isNotEmpty())
        height += 40;
    return height + 62;
}

// The order matters: visibility and texts come first, then the check, then the height, which
// depends on what is visible and on whether there is a message.
void MidiImportDialog::refreshPreview()
{
    ++refreshPreviewCount;
    const auto currentMode = mode();
    // Offered just when new chords replace a progression that already has notes and the clip's own
    // notes are not imported.
    existingNotes.setVisible(hasProgressionAndNotes && currentMode == progression);

    const auto showProgression = currentMode != notesOnly, showNotes = currentMode != progression;
    // The preview does not watch its flags, so it is repainted here when one of them has changed.
    if (preview.showProgression != showProgression || preview.showNotes != showNotes)
    {
        preview.showProgression = showProgression;
        preview.showNotes = showNotes;
        preview.repaint();
    }

    juce::String text;
    if (currentMode == progressionAndNotes)
        text = hasProgression ? "Replaces the progression and its notes, ready to edit"
                              : "The progression, and the same notes ready to edit";
    else if (currentMode == notesOnly)
        text = importAs.isVisible() ? "Notes where the clip plays; the progression and other notes stay"
                                    : "This line becomes notes where it plays; the progression stays";
    else if (hasProgressionAndNotes)
        text = existingNotes.selectedIndex == 1 ? "Replaces the progression; your notes stay as written"
                                                : "Replaces the progression and removes the notes written for it";
    else
        text = hasProgression ? "Replaces the Section's progression"
                              : "A silent progression to draw and use Tools against; your notes stay";
    description.setText(text, juce::dontSendNotification);
    description.setTooltip(text + ". Undo restores the previous state.");

    refreshScaleSection();

    // Without a buildPreview callback the import counts as possible. A failure shows its message
    // and disables the button, which also blocks the Return key through clickImport.
    const auto result = buildPreview ? buildPreview() : juce::Result::ok();
    const auto message = result.failed() ? result.getErrorMessage() : juce::String();
    feedback.setText(message, juce::dontSendNotification);
    feedback.setTooltip(message);
    importButton.setEnabled(result.wasOk());

    // setSize keeps the top left corner, so the centre is remembered first and restored
    // afterwards; the dialog then grows equally up and down.
    const auto centre = getBounds().getCentre();
    setSize(getWidth(), preferredHeight());
    setCentrePosition(centre);
    // setSize triggers a layout just when the size differs, but a control can appear without
    // changing the height, as existingNotes does.
    resized();
    repaint();
}

void MidiImportDialog::refreshScaleSection()
{
    const auto other = otherChoiceActive();
    rootKeyboard.setVisible(other);
    scaleLadder.setVisible(other);
    everyScaleButton.setVisible(other);
    if (other)
    {
        refreshScaleChoices();
        songScale.valueText = rootNames[rootKeyboard.rootPitchClass] + " " + otherScaleName;
        songScale.detailText = "your choice";
    }
    else
    {
        auto text = scaleChoices[scaleIndex];
        // The choice texts carry markers for this method. A leading "Keep ", five characters long,
        // is cut off so that the row shows the plain scale name.
        if (text.startsWith("Keep "))
            text = text.substring(5);
        // The marker is noted before it is removed, since it decides the detail text: "D minor
        // (suggested)" becomes "D minor" with "suggested" beside it. Index 0 reads "the song's"
        // whether marked or not.
        const auto suggested = text.contains("(suggested)");
        if (suggested)
            text = text.replace("(suggested)", "").trim();
        songScale.valueText = text;
        songScale.detailText = scaleIndex == 0 ? "the song's" : suggested ? "suggested" : "also fits";
    }
    songScale.repaint();
}

// Offers the first five scales, and the chosen one as a sixth when it is not among them, so that a
// pick from the full menu also has a row to select.
void MidiImportDialog::refreshScaleChoices()
{
    juce::StringArray options;
    for (int i = 0; i < juce::jmin(5, everyScaleName.size()); ++i)
        options.add(everyScaleName[i]);
    if (otherScaleName.isNotEmpty() && !options.contains(otherScaleName))
        options.add(otherScaleName);
    scaleLadder.setOptions(options);
    // indexOf gives -1 for a name that is not there, for example an empty one, and the first row
    // is then selected.
    scaleLadder.setSelectedIndex(juce::jmax(0, options.indexOf(otherScaleName)), false);
}

void MidiImportDialog::showEveryScale()
{
    juce::PopupMenu menu;
    // Item ids start at 1 because PopupMenu reports 0 when it is dismissed without a choice.
    for (int i = 0; i < everyScaleName.size(); ++i)
        menu.addItem(i + 1, everyScaleName[i], true, everyScaleName[i] == otherScaleName);
    menu.showMenuAsync(
        tavrel::PopupMenuPlacement::place(juce::PopupMenu::Options().withTargetComponent(&everyScaleButton)),
        [safe = juce::Component::SafePointer<MidiImportDialog>(this)](int id)
        {
            // The menu answers later, when the dialog may already be gone; the SafePointer is null
            // in that case. The id is checked against the list as it is now, which may have been
            // replaced while the menu was open.
            auto* dialog = safe.getComponent();
            if (dialog == nullptr || id <= 0 || id > dialog->everyScaleName.size())
                return;
            dialog->otherScaleName = dialog->everyScaleName[id - 1];
            dialog->refreshPreview();
        });
}

void MidiImportDialog::clickImport()
{
    // The enabled state is checked here because keyPressed calls this method directly, without
    // going through the button.
    if (importButton.isEnabled() && onClose)
        onClose(true);
}

void MidiImportDialog::clickCancel()
{
    if (onClose)
        onClose(false);
}

bool MidiImportDialog::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Key presses with a modifier are left to other handlers. Plain Return is consumed even while
    // Import is disabled, so it does not travel on to a parent component.
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        clickCancel();
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        clickImport();
        return true;
    }
    return false;
}

// Labels store their colours, so they have to be set again when the look changes. The colours used
// in paint are fetched from the theme at each drawing.
void MidiImportDialog::lookAndFeelChanged()
{
    title.setColour(juce::Label::textColourId, theme::text);
    target.setColour(juce::Label::textColourId, theme::subtext1);
    description.setColour(juce::Label::textColourId, theme::subtext0);
    feedback.setColour(juce::Label::textColourId, theme::inkOnSurfaces(theme::red));
    repaint();
}

// The row captions are plain text and not components. resized collects them together with the
// cards, so they follow its latest layout.
void MidiImportDialog::paint(juce::Graphics& g)
{
    paintDialogFace(g, getLocalBounds().toFloat());
    paintDialogCards(g, cards);
    g.setFont(juce::Font(13.0f));
    g.setColour(theme::subtext1);
    for (const auto& row : rowLabels)
        g.drawText(row.text, row.bounds.translated(0, -1), juce::Justification::centredLeft, false);
}

void MidiImportDialog::resized()
{
    // Both lists are filled anew below; without clearing them each layout would draw the old cards
    // and captions as well.
    cards.clear();
    rowLabels.clear();
    const auto w = getWidth();
    auto content = getLocalBounds().reduced(26, 22);
    // The 76 is twice innerX, and innerX is the 26 pixel margin plus a 12 pixel inset within the
    // card.
    const auto e = juce::jmax(w - 76, 0);
    constexpr int innerX = 38;

    // The button row is cut off before the cards are stacked, so it stays at the bottom edge
    // whatever the cards need.
    auto bottom = content.removeFromBottom(36);
    importButton.setBounds(bottom.removeFromRight(juce::jmin(124, bottom.getWidth())));
    bottom.removeFromRight(8);
    cancelButton.setBounds(bottom.removeFromRight(juce::jmin(94, bottom.getWidth())));
    bottom.removeFromRight(10);
    helpDock.setBounds(bottom);

    auto header = content.removeFromTop(30);
    title.setBounds(header.removeFromLeft(juce::jmin(170, header.getWidth())));
    target.setBounds(header);
    content.removeFromTop(12);

    // Cuts a card and a gap of 10 from the top of what remains, records it for paint and returns
    // the y where its controls start, 34 pixels down, below the heading. The order of the calls is
    // therefore the order on screen.
    const auto addCard = [&](int height, const juce::String& heading, const juce::String& hint)
    {
        const auto card = content.removeFromTop(height);
        content.removeFromTop(10);
        cards.push_back({card, heading, hint});
        return card.getY() + 34;
    };

    if (preview.isVisible())
    {
        // A part of a bar counts as a whole one, so 17 beats are 5 bars. The small subtraction
        // keeps rounding from adding one: 16.0000001 beats are still 4 bars.
        const auto bars = juce::jmax((int)std::ceil(preview.length / 4.0 - 1e-6), 1);
        const auto top =
            addCard(142, "Clip",
                    countText(preview.chordNames().size(), "chord") + " "
                        + juce::String::charToString((juce::juce_wchar)0xb7) + " " + countText(bars, "bar"));
        preview.setBounds(innerX, top, e, 100);
    }

    {
        const auto top = addCard(98, importAs.isVisible() ? "Import as" : "Import", {});
        // Two fifths go to the existing notes and the rest, less a gap of 18, to the import
        // choice: a width of 500 gives 200 and 282. The split stays the same when existingNotes is
        // hidden, so the left side does not jump.
        const auto right = (int)std::floor(2.0 * e / 5.0);
        const auto left = e - right - 18;
        importAs.setBounds(innerX, top, left, 30);
        existingNotes.setBounds(innerX + e - right, top, right, 30);
        description.setBounds(innerX, top + 38, left, 18);
        if (existingNotes.isVisible())
            rowLabels.push_back({{innerX + e - right, top + 38, right, 18}, "Existing notes"});
    }

    if (songScale.isVisible())
    {
        const auto other = otherChoiceActive();
        // The difference between these two heights is the 154 that preferredHeight adds for the
        // free choice; they have to change together.
        const auto top = addCard(other ? 232 : 78, "Song scale", {});
        songScale.setBounds(innerX, top, e, 36);
        if (other)
        {
            const auto columnTop = top + 36 + 14;
            // Three fifths for the root and the rest, less 18, for the scale: a width of 500 gives
            // 300 and 182.
            const auto leftWidth = juce::jmin(e, 3 * e / 5);
            rowLabels.push_back({{innerX, columnTop, leftWidth, 16}, "Root"});
            rootKeyboard.setBounds(innerX, columnTop + 22, juce::jmin(300, leftWidth), 78);
            const auto rightX = innerX + leftWidth + 18;
            const auto rightWidth = juce::jmax(0, innerX + e - rightX);
            rowLabels.push_back({{rightX, columnTop, rightWidth, 16}, "Scale"});
            scaleLadder.setBounds(rightX, columnTop + 22, rightWidth, 118);
            const auto buttonWidth = juce::jmin(112, rightWidth);
            everyScaleButton.setBounds(rightX + rightWidth - buttonWidth, scaleLadder.getBottom() + 8, buttonWidth, 30);
        }
    }

    // Gets what the cards left over. At the preferred height that is 4 pixels without a message
    // and 44 with one.
    feedback.setBounds(content);
}
