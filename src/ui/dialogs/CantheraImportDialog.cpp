/*
 * Runs the dialog that picks Sections of a Canthera snapshot, previews them against a copy of the
 * song and hands the choice to the owner's callbacks. The constructor makes the plan once; after
 * that, the chosen flags, the focused Section and the option controls hold the state, and
 * currentOptions gathers the controls into one value for the preview, the checks and the import. A
 * changed choice stops the preview, rebuilds the scale list and then calls refresh, which derives
 * texts, enabled states and layout anew. The song itself is not changed here: applyImport passes
 * indices and options to the import callback.
 */
#include "ui/dialogs/CantheraImportDialog.h"

#include "kit/ui/Theme.h"
#include "midi/CantheraScaleSuggestions.h"
#include "model/Scales.h"
#include "model/SectionLayout.h"
#include "ui/widgets/ThemePainting.h"

#include <algorithm>
#include <cmath>

namespace theme = tavrel::theme;
using Dunvane::CantheraImport::EntryStatus;

namespace
{
const char* const playTip =
    "Hear this Section as the song would get it, at the song's tempo. Nothing changes in the song.";
const char* const stopTip = "Stop listening.";

// Gives up to two decimals without trailing zeros: 2.5 becomes 2.50 and then 2.5, and a value
// within 1e-6 of a whole number prints as that number. The dot stops the zero loop, so 0.001 goes
// from 0.00 to a bare "0." and ends as 0.
juce::String compactNumber(double value)
{
    if (std::abs(value - std::round(value)) < 1e-6)
        return juce::String((int)std::round(value));
    auto text = juce::String(value, 2);
    while (text.endsWithChar('0'))
        text = text.dropLastCharacters(1);
    if (text.endsWithChar('.'))
        text = text.dropLastCharacters(1);
    return text;
}

juce::String symbol(juce::juce_wchar c)
{
    return juce::String::charToString(c);
}

const juce::juce_wchar middleDot = 0x00b7, rightArrow = 0x2192, replaceArrow = 0x21ba;

// Names from the sibling's file may be huge: what is shown keeps the stored
// names' byte limit.
juce::String shownName(const juce::String& name)
{
    return Dunvane::nameWithinLimit(name, {});
}
} // namespace

// Members are initialised in their declaration order, so project and snapshot have to be declared
// before plan. planImport gets the members because the parameters have been moved from by then.
CantheraImportDialog::CantheraImportDialog(Dunvane::Project projectCopy, Snapshot snapshotCopy)
    : project(std::move(projectCopy)), snapshot(std::move(snapshotCopy)),
      plan(Dunvane::CantheraImport::planImport(project, snapshot))
{
    setName("Canthera import dialog");
    setWantsKeyboardFocus(true);

    title.setName("Canthera import title");
    title.setText("From Canthera", juce::dontSendNotification);
    title.setFont(juce::Font(20.0f, juce::Font::bold));
    targetLabel.setName("Canthera import target");
    targetLabel.setFont(juce::Font(12.5f));
    targetLabel.setJustificationType(juce::Justification::centredRight);
    targetLabel.setMinimumHorizontalScale(0.8f);
    noteLabel.setName("Canthera import note");
    noteLabel.setFont(juce::Font(12.5f));
    noteLabel.setMinimumHorizontalScale(0.8f);
    for (auto* label : {&title, &targetLabel, &noteLabel})
        label->setInterceptsMouseClicks(false, false);

    // The first choice: every Section that changes the song and fits.
    chosen.assign(plan.sections.size(), false);
    // Free slots are handed out in plan order, and new Sections alone use them. With one free
    // slot, two new Sections and a changed one, the first new one and the changed one start
    // chosen.
    auto freeSlots = plan.freeSectionSlots;
    for (size_t i = 0; i < plan.sections.size(); ++i)
    {
        const auto& entry = plan.sections[i];
        if (plan.blockingMessage.isNotEmpty() || !entry.changesSong() || !entry.isImportable())
            continue;
        if (entry.matchIndex < 0)
        {
            const auto hadRoom = freeSlots > 0;
            --freeSlots;
            if (!hadRoom)
                continue;
        }
        chosen[i] = true;
    }

    // Focus starts on the first chosen Section, else on the first with chords, else on index 0.
    focusedIndex = 0;
    const auto firstChosen = std::find(chosen.begin(), chosen.end(), true);
    if (firstChosen != chosen.end())
        focusedIndex = (int)(firstChosen - chosen.begin());
    else
        for (size_t i = 0; i < plan.sections.size(); ++i)
            if (plan.sections[i].status != EntryStatus::noChords)
            {
                focusedIndex = (int)i;
                break;
            }

    // chips, chosen and plan.sections share one index from here on, so none of them may be
    // reordered or resized alone.
    for (size_t i = 0; i < plan.sections.size(); ++i)
    {
        auto chip = std::make_unique<ChipView>(*this, (int)i);
        chip->setName("Canthera import Section " + juce::String((int)i + 1));
        chipRow.addAndMakeVisible(*chip);
        chips.push_back(std::move(chip));
    }
    chipViewport.setViewedComponent(&chipRow, false);
    chipViewport.setScrollBarsShown(false, true);
    chipViewport.setScrollBarThickness(6);

    importAs.setName("Canthera import as");
    importAs.setOptions({"Progression", "Progression + notes", "Notes only"});
    importAs.optionTooltips = {
        "the Section's chords, from every note Canthera plays (or its chord symbols), as a silent guide",
        "the progression, plus the chosen Layers as notes to edit",
        "only the chosen Layers as notes; the Section's progression stays"};
    importAs.setTooltip("Progression writes the Section's chords as a silent guide. Progression + notes also writes "
                        "the chosen Layers as notes. Notes only writes the Layers as notes and keeps the Section's "
                        "progression.");
    importAs.setSelectedIndex(0, false);

    notesFrom.setName("Canthera import notes from");
    notesFrom.setOptions({"Bass", "Body", "Shimmer"});
    notesFrom.optionTooltips = {"Canthera's bass line", "Canthera's chords as it voices them",
                                "Canthera's high Shimmer part"};
    notesFrom.setTooltip("The Layers of Canthera that become notes: Bass, Body and Shimmer, as Canthera plays them.");
    notesFrom.setLit({true, true, false});

    existingNotes.setName("Canthera import existing notes");
    existingNotes.setOptions({"Keep as written", "Adapt to chords", "Start empty"});
    existingNotes.optionTooltips = {
        "the Section's notes stay; only what rings past a new end is cut",
        "each note moves from the chord it sat on to Canthera's chord at the same moment, keeping its rhythm; a "
        "Section without a progression keeps its notes as written",
        "the Section's notes go first"};
    existingNotes.setTooltip("What happens to the notes already in the Section.");
    existingNotes.setSelectedIndex(1, false);

    songScale.setName("Canthera import song scale");
    songScale.setTooltip(
        "Names the song's key and scale. No existing note moves; imported notes follow it by scale degree.");

    for (auto* button : {&playButton, &importButton, &notNowButton})
        button->setMouseCursor(juce::MouseCursor::PointingHandCursor);
    playButton.setButtonText("Play preview");
    importButton.setButtonText("Import");
    importButton.getProperties().set("primary", true);
    importButton.setTooltip("Import the chosen Sections with these choices, in one Undo step.");
    notNowButton.setButtonText("Not now");
    notNowButton.setTooltip("Close. The Canthera light stays off until Canthera's Sections change.");

    helpDock.setPlain(true);

    for (juce::Component* child :
         std::initializer_list<juce::Component*>{&title, &targetLabel, &chipViewport, &importAs, &notesFrom,
                                                 &existingNotes, &songScale, &playButton, &noteLabel, &importButton,
                                                 &notNowButton, &helpDock})
        addAndMakeVisible(child);

    // Hooked up after the defaults above, so setting those runs none of this. The order matters:
    // refresh reads the scale through scaleChoices, so the list has to be rebuilt before it.
    const auto choiceChanged = [this](int)
    {
        stopPreview();
        rebuildScaleChoices();
        refresh();
    };
    importAs.onChange = choiceChanged;
    existingNotes.onChange = choiceChanged;
    songScale.onChange = choiceChanged;
    notesFrom.onToggle = [this](int i) { toggleLayer(i); };
    playButton.onClick = [this]
    {
        if (play)
            play(!previewPlaying);
    };
    importButton.onClick = [this] { applyImport(); };
    notNowButton.onClick = [this] { dismiss(); };

    previewPlaying = false;
    playButton.setTooltip(playTip);
    previewPosition = -1.0;
    applyThemeColours();
    rebuildScaleChoices();
    refresh();
}

CantheraImportDialog::~CantheraImportDialog()
{
    // chipRow belongs to the dialog, not to the viewport. Detaching it while it still exists
    // leaves the viewport no pointer to it during member destruction.
    chipViewport.setViewedComponent(nullptr, false);
}

int CantheraImportDialog::fitWidth(int available)
{
    // Leaves 80 pixels of margin within limits: 1000 gives 920, 1400 stops at 1120, and 700 is
    // raised to the minimum of 760.
    return juce::jlimit(760, 1120, available - 80);
}

int CantheraImportDialog::fitHeight(int available)
{
    return juce::jlimit(560, 680, available - 60);
}

void CantheraImportDialog::refreshStatus()
{
    // Without a check callback the status counts as good. A passing check also clears an error
    // that a failed import left behind.
    const auto result = check ? check() : juce::Result::ok();
    errorText = result.failed() ? result.getErrorMessage() : juce::String();
    refresh();
}

Dunvane::Project CantheraImportDialog::previewProject() const
{
    // A progression import is a silent guide, so a preview would leave its chords unheard. Turning
    // on progressionSound in this copy makes them audible and leaves sectionPreview and the song
    // as they were.
    auto copy = sectionPreview.project;
    if (sectionPreview.imported && currentOptions().content == ImportOptions::progression
        && sectionPreview.sectionIndex >= 0 && sectionPreview.sectionIndex < (int)copy.sections.size())
        copy.sections[(size_t)sectionPreview.sectionIndex].progressionSound = true;
    return copy;
}

void CantheraImportDialog::setSuspended(bool hostIsPlaying)
{
    // The base call comes first, so the button follows the playButtonVisible it leaves behind.
    PreviewingDialog::setSuspended(hostIsPlaying);
    playButton.setVisible(playButtonVisible);
}

void CantheraImportDialog::setPreviewPlaying(bool playing)
{
    PreviewingDialog::setPreviewPlaying(playing);
    playButton.setButtonText(playing ? "Stop preview" : "Play preview");
    playButton.setTooltip(playing ? stopTip : playTip);
    repaint(previewArea.expanded(2));
}

void CantheraImportDialog::setPreviewPosition(double fraction)
{
    // Steps under a ten-thousandth of the range are dropped to save repaints.
    if (std::abs(fraction - previewPosition) < 1e-4)
        return;
    PreviewingDialog::setPreviewPosition(fraction);
    repaint(previewArea.expanded(2));
}

bool CantheraImportDialog::keyPressed(const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        dismiss();
        return true;
    }
    if (key == juce::KeyPress::returnKey)
    {
        // Return is consumed even when canImport says no; applyImport then does nothing.
        applyImport();
        return true;
    }
    return false;
}

void CantheraImportDialog::lookAndFeelChanged()
{
    // Labels and LEDs hold copies of theme colours, so a new theme needs them set again; the
    // note's colour comes from refresh.
    applyThemeColours();
    refresh();
}

void CantheraImportDialog::applyThemeColours()
{
    targetLabel.setColour(juce::Label::textColourId, theme::subtext1);
    title.setColour(juce::Label::textColourId, theme::text);
    notesFrom.ledColours = {theme::blue, theme::mauve, theme::teal};
    notesFrom.repaint();
}

//==============================================================================
// Choices

CantheraImportDialog::ImportOptions CantheraImportDialog::currentOptions() const
{
    ImportOptions options;
    // Rows 1 and 2 of importAs are used directly as content values, so its options must stay in
    // the order of the ImportOptions constants. Another row falls back to progression.
    options.content = importAs.selectedIndex == 1 || importAs.selectedIndex == 2 ? importAs.selectedIndex
                                                                                   : ImportOptions::progression;
    // Bit i stands for Layer i: Bass is 1, Body 2 and Shimmer 4, so the starting choice of Bass
    // and Body is 3.
    options.layerMask = 0;
    for (int i = 0; i < 3; ++i)
        if (notesFrom.isLit(i))
            options.layerMask |= 1 << i;
    options.startEmpty = existingNotes.selectedIndex == 2;
    options.adaptToChords = existingNotes.selectedIndex == 1;
    const auto selected = songScale.selectedIndex;
    // The range test matters during rebuildScaleChoices too: it calls chosenSections while the
    // list is half filled, when the selected row can lie past its end.
    if (selected >= 0 && selected < (int)scaleChoices.size())
    {
        options.scaleSource = scaleChoices[(size_t)selected].source;
        options.scale = scaleChoices[(size_t)selected].scale;
    }
    else
    {
        options.scaleSource = ImportOptions::keepSongScale;
        options.scale = {};
    }
    return options;
}

bool CantheraImportDialog::isEntryImportable(int i) const
{
    return i >= 0 && i < (int)plan.sections.size() && plan.sections[(size_t)i].isImportable();
}

juce::String CantheraImportDialog::missingNotesReason(int i) const
{
    if (i < 0 || i >= (int)plan.sections.size())
        return {};
    return Dunvane::CantheraImport::missingNotesReason(plan.sections[(size_t)i], currentOptions());
}

bool CantheraImportDialog::isSectionImportable(int i) const
{
    // isEntryImportable covers the bounds of plan.sections, so callers may pass any index. The
    // answer moves with the controls, because missingNotesReason looks at the current options.
    return plan.blockingMessage.isEmpty() && isEntryImportable(i) && missingNotesReason(i).isEmpty();
}

std::vector<int> CantheraImportDialog::chosenSections() const
{
    std::vector<int> indices;
    // A chosen flag outlives a spell in which its Section cannot be imported: it is skipped here
    // and counts again once the options allow it. The result holds each entry's index field, not
    // its place in the plan.
    for (size_t i = 0; i < plan.sections.size(); ++i)
        if (chosen[i] && isSectionImportable((int)i))
            indices.push_back(plan.sections[i].index);
    return indices;
}

bool CantheraImportDialog::tooManyNewSections() const
{
    // Sections with a match reuse an existing one and take no slot, so they are not counted.
    int newSections = 0;
    for (size_t i = 0; i < plan.sections.size(); ++i)
        if (chosen[i] && isSectionImportable((int)i) && plan.sections[i].matchIndex < 0)
            ++newSections;
    return newSections > plan.freeSectionSlots;
}

juce::String CantheraImportDialog::scaleDisplayText(const Dunvane::ScaleSpec& scale)
{
    static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // The double modulo brings any root into 0..11: -1 becomes 11, shown as B, and 14 becomes 2,
    // shown as D. Scales are compared by this text elsewhere, so roots 0 and 12 count as the same.
    return juce::String(names[((scale.root % 12) + 12) % 12]) + " " + Dunvane::canonicalScaleName(scale.name);
}

juce::String CantheraImportDialog::songScaleText() const
{
    return scaleDisplayText(project.scale);
}

bool CantheraImportDialog::canImport() const
{
    if (plan.blockingMessage.isNotEmpty() || errorText.isNotEmpty() || tooManyNewSections())
        return false;
    if (!chosenSections().empty())
        return true;
    // With no Section to import, the dialog can still change the song's scale, provided the new
    // scale reads differently from the present one.
    const auto options = currentOptions();
    if (options.scaleSource == ImportOptions::keepSongScale)
        return false;
    if (options.scaleSource == ImportOptions::fromCanthera)
        return plan.cantheraScale.has_value() && scaleDisplayText(*plan.cantheraScale) != songScaleText();
    return scaleDisplayText(options.scale) != songScaleText();
}

void CantheraImportDialog::rebuildScaleChoices()
{
    // Copied before the list is cleared, because the selection is carried over by scale and not by
    // row: rows move as suggestions come and go.
    std::optional<ScaleChoice> remembered;
    if (songScale.selectedIndex >= 0 && songScale.selectedIndex < (int)scaleChoices.size())
        remembered = scaleChoices[(size_t)songScale.selectedIndex];

    scaleChoices.clear();
    std::vector<Dunvane::ScaleSpec> offered;
    auto cantheraIsSong = false;
    if (plan.cantheraScale.has_value())
    {
        // When Canthera and the song agree, one row stands for both; otherwise Canthera's row
        // comes first and the song's second.
        cantheraIsSong = scaleDisplayText(*plan.cantheraScale) == songScaleText();
        scaleChoices.push_back({*plan.cantheraScale,
                                cantheraIsSong ? "Canthera's " + symbol(middleDot) + " the song's"
                                               : juce::String("Canthera's"),
                                ScaleChoice::canthera});
    }
    if (!cantheraIsSong)
        scaleChoices.push_back({project.scale, "the song's", ScaleChoice::song});
    for (const auto& choice : scaleChoices)
        offered.push_back(choice.scale);

    // Suggestions follow the chosen Sections; with none chosen, the focused one is used.
    auto indices = chosenSections();
    if (indices.empty() && focusedIndex >= 0 && focusedIndex < (int)plan.sections.size())
        indices.push_back(plan.sections[(size_t)focusedIndex].index);

    std::vector<Dunvane::ScaleSpec> suggestions;
    if (plan.cantheraScale.has_value())
        suggestions =
            Dunvane::CantheraImport::fullerScaleSuggestions(snapshot, indices, *plan.cantheraScale, offered, 2);
    // Pentatonic scales are the fallback, used when Canthera names no scale or the fuller search
    // finds nothing.
    if (suggestions.empty())
        suggestions = Dunvane::CantheraImport::pentatonicSuggestions(snapshot, indices, offered, 2);
    for (const auto& scale : suggestions)
        scaleChoices.push_back({scale, "fits", ScaleChoice::fits});

    juce::StringArray texts, labels;
    for (const auto& choice : scaleChoices)
    {
        texts.add(scaleDisplayText(choice.scale));
        labels.add(choice.label);
    }
    songScale.options = texts;
    songScale.sideLabels = labels;
    // If the remembered scale has dropped out of the list, row 0 is selected.
    auto selected = 0;
    if (remembered.has_value())
        for (size_t i = 0; i < scaleChoices.size(); ++i)
            if (texts[(int)i] == scaleDisplayText(remembered->scale))
                selected = (int)i;
    // Assigned straight to the field, since onChange leads back into this method.
    songScale.selectedIndex = scaleChoices.empty() ? 0 : selected;
    songScale.repaint();
}

void CantheraImportDialog::toggleSection(int i)
{
    if (!isSectionImportable(i))
        return;
    chosen[(size_t)i] = !chosen[(size_t)i];
    stopPreview();
    rebuildScaleChoices();
    refresh();
}

void CantheraImportDialog::focusSection(int i)
{
    // Returning for the Section already focused lets a running preview go on.
    if (i < 0 || i >= (int)plan.sections.size() || i == focusedIndex)
        return;
    focusedIndex = i;
    stopPreview();
    rebuildScaleChoices();
    refresh();
}

void CantheraImportDialog::toggleLayer(int i)
{
    if (i < 0 || i >= 3)
        return;
    auto flags = notesFrom.lit;
    flags.resize(3, false);
    // The last lit Layer cannot be put out: with Bass alone lit, a click on Bass changes nothing.
    // An import with notes therefore keeps at least one Layer.
    if (flags[(size_t)i] && std::count(flags.begin(), flags.end(), true) == 1)
        return;
    flags[(size_t)i] = !flags[(size_t)i];
    notesFrom.setLit(flags);
    stopPreview();
    rebuildScaleChoices();
    refresh();
}

void CantheraImportDialog::dismiss()
{
    stopPreview();
    if (!close)
        return;
    // The check runs again here, so close is told true just when the plan is unblocked, the check
    // passes at this moment and no error is stored.
    const auto result = check ? check() : juce::Result::ok();
    close(plan.blockingMessage.isEmpty() && result.wasOk() && errorText.isEmpty());
}

void CantheraImportDialog::applyImport()
{
    if (!canImport() || !import)
        return;
    stopPreview();
    // The import callback may delete this dialog, so members are touched again after it just when
    // the guard is still set; result is a local and survives.
    juce::Component::SafePointer<CantheraImportDialog> self(this);
    const auto result = import(chosenSections(), currentOptions());
    if (self != nullptr && result.failed())
    {
        errorText = result.getErrorMessage();
        refresh();
    }
}

//==============================================================================
// Texts

juce::String CantheraImportDialog::sectionDisplayName(int i) const
{
    if (i < 0 || i >= (int)plan.sections.size())
        return {};
    const auto& name = plan.sections[(size_t)i].name;
    return name.isEmpty() ? "Section " + juce::String(i + 1) : shownName(name);
}

juce::String CantheraImportDialog::targetName(int i) const
{
    if (i < 0 || i >= (int)plan.sections.size())
        return {};
    const auto match = plan.sections[(size_t)i].matchIndex;
    if (match < 0 || match >= (int)project.sections.size())
        return {};
    return shownName(project.sections[(size_t)match].name);
}

juce::String CantheraImportDialog::targetText() const
{
    if (focusedIndex < 0 || focusedIndex >= (int)plan.sections.size())
        return {};
    const auto& entry = plan.sections[(size_t)focusedIndex];
    const auto name = sectionDisplayName(focusedIndex);
    if (entry.matchIndex < 0)
        return name + " " + symbol(rightArrow) + " new Section";
    const auto target = targetName(focusedIndex);
    // Reads the entry's own name, so an unnamed Section gets the arrow and not the word
    // "replaces". Case and outer spaces are ignored: "verse " onto "Verse" is no replacement.
    if (entry.name.isNotEmpty() && !entry.name.trim().equalsIgnoreCase(target.trim()))
        return name + " replaces " + target;
    return name + " " + symbol(rightArrow) + " " + target;
}

juce::String CantheraImportDialog::chipStatusText(int i) const
{
    if (i < 0 || i >= (int)plan.sections.size())
        return {};
    const auto& entry = plan.sections[(size_t)i];
    if (entry.status == EntryStatus::noChords)
        return "no chords";
    if (entry.status == EntryStatus::blocked)
        return entry.reason;
    // Reasons about missing notes are left out while the whole plan is blocked; the note line
    // shows the blocking message instead.
    if (plan.blockingMessage.isEmpty())
        if (const auto missing = missingNotesReason(i); missing.isNotEmpty())
            return missing;
    if (entry.status == EntryStatus::unchanged)
        return "= " + targetName(i);
    if (entry.status == EntryStatus::changed)
        return symbol(replaceArrow) + " " + targetName(i);
    return "+ new Section";
}

juce::String CantheraImportDialog::notesSummary() const
{
    const auto options = currentOptions();
    juce::StringArray sentences;
    if (options.content == ImportOptions::progressionAndNotes)
    {
        juce::StringArray names;
        for (size_t i = 0; i < plan.sections.size(); ++i)
            if (chosen[i] && isSectionImportable((int)i) && !plan.sections[i].hasNotes)
                names.add(sectionDisplayName((int)i));
        if (!names.isEmpty())
            sentences.add(names.joinIntoString(", ") + (names.size() == 1 ? " has" : " have")
                          + " no notes from this Canthera: progression only.");
    }
    // Notes only keeps the progression, and Start empty drops the old notes anyway, so neither
    // needs a warning about cut notes.
    if (options.content != ImportOptions::notesOnly && !options.startEmpty)
    {
        std::vector<size_t> cut;
        for (size_t i = 0; i < plan.sections.size(); ++i)
            if (chosen[i] && isSectionImportable((int)i) && plan.sections[i].cutsExistingNotes)
                cut.push_back(i);
        if (cut.size() == 1)
        {
            const auto& entry = plan.sections[cut.front()];
            const auto name = targetName((int)cut.front());
            // cutBar counts from 1 in bars of 4 beats. A cut at beat 16 in bar 5 gives x 0 and
            // names bar 4 as the last one kept; a cut at beat 18 gives x 2 and reads "from bar 5
            // beat 3 on".
            const auto x = entry.cutBeat - (entry.cutBar - 1) * 4.0;
            if (x < 1e-6)
                sentences.add(name + ": notes after bar " + juce::String(entry.cutBar - 1) + " are removed.");
            else
                sentences.add(name + ": notes from bar " + juce::String(entry.cutBar) + " beat " + compactNumber(x + 1.0)
                              + " on are removed.");
        }
        else if (cut.size() > 1)
        {
            juce::StringArray names;
            for (const auto i : cut)
                names.add(targetName((int)i));
            sentences.add(names.joinIntoString(", ") + ": notes past the new end are removed.");
        }
    }
    return sentences.joinIntoString(" ");
}

juce::String CantheraImportDialog::resultText() const
{
    const auto options = currentOptions();
    juce::String text;
    if (sectionPreview.imported || sectionPreview.message.isEmpty())
    {
        if (options.content == ImportOptions::progression)
            text = "silent guide";
        else
        {
            static const char* const layerNames[] = {"Bass", "Body", "Shimmer"};
            juce::StringArray names;
            for (int i = 0; i < 3; ++i)
                if (notesFrom.isLit(i))
                    names.add(layerNames[i]);
            text = names.joinIntoString(", ")
                   + (options.content == ImportOptions::progressionAndNotes ? " as notes over a silent guide"
                                                                             : " as notes over the Section's own progression");
        }
    }
    else
        text = sectionPreview.message;

    if (sectionPreview.pattern.lengthBeats > 0.0)
    {
        const auto bars = sectionPreview.pattern.lengthBeats / 4.0;
        // Keeps 1.2 bars plural, since rounding alone would make it 1. Lengths of 4, 6 and 16
        // beats read 1 bar, 1.5 bars and 4 bars.
        const auto whole = std::abs(bars - std::round(bars)) < 1e-6;
        text += " " + symbol(middleDot) + " " + compactNumber(bars)
                + (whole && (int)std::round(bars) == 1 ? " bar" : " bars");
    }
    return text;
}

//==============================================================================
// Refresh and layout

void CantheraImportDialog::refresh()
{
    // The central update, run after a change of choice, status or theme. It recomputes the preview
    // first, because the play button and the Result text depend on it.
    const auto options = currentOptions();
    if (focusedIndex >= 0 && focusedIndex < (int)plan.sections.size())
        sectionPreview = Dunvane::CantheraImport::previewSection(project, snapshot, plan,
                                                                 plan.sections[(size_t)focusedIndex].index, options);
    else
        sectionPreview = {};

    const auto unblocked = plan.blockingMessage.isEmpty();
    importAs.setEnabled(unblocked);
    existingNotes.setEnabled(unblocked);
    songScale.setEnabled(unblocked);
    notesFrom.setEnabled(unblocked && options.content != ImportOptions::progression);
    playButton.setEnabled(sectionPreview.imported);

    const auto count = (int)chosenSections().size();
    importButton.setButtonText(count == 0 ? juce::String("Import")
                                          : "Import " + juce::String(count) + (count == 1 ? " Section" : " Sections"));
    importButton.setEnabled(canImport());

    const auto target = targetText();
    targetLabel.setText(target, juce::dontSendNotification);
    targetLabel.setTooltip(target);

    // One message at a time: the plan's blocking message, then the stored error, then the slot
    // limit, and with none of these the summary of side effects in peach.
    auto error = unblocked ? errorText : plan.blockingMessage;
    if (error.isEmpty() && tooManyNewSections())
        error = Dunvane::CantheraImport::moreSectionsFitText(plan.freeSectionSlots) + ".";
    const auto note = error.isNotEmpty() ? error : notesSummary();
    noteLabel.setText(note, juce::dontSendNotification);
    noteLabel.setTooltip(note);
    noteLabel.setColour(juce::Label::textColourId,
                        theme::inkOnSurfaces(error.isNotEmpty() ? theme::red : theme::peach));

    for (auto& chip : chips)
        chip->repaint();
    // Called directly because the bounds may be unchanged while the number of scale rows and the
    // Result text are not; resized rebuilds the cards from both.
    resized();
    repaint();
}

void CantheraImportDialog::resized()
{
    const auto bounds = getLocalBounds();
    // Strips are cut from the edges inwards, and what remains in the middle becomes the Result
    // card. Each cut is limited to the space left, so a tiny window yields empty strips, not
    // negative ones.
    auto content = juce::Rectangle<int>(bounds.getX() + 26, bounds.getY() + 22, std::max(bounds.getWidth() - 52, 0),
                                        std::max(bounds.getHeight() - 44, 0));
    const auto width = content.getWidth();

    auto bottom = content.removeFromBottom(std::min(content.getHeight(), 36));
    importButton.setBounds(bottom.removeFromRight(std::min(width, 156)));
    bottom.removeFromRight(std::min(bottom.getWidth(), 8));
    notNowButton.setBounds(bottom.removeFromRight(std::min(bottom.getWidth(), 94)));
    bottom.removeFromRight(std::min(bottom.getWidth(), 10));
    helpDock.setBounds(bottom);
    content.removeFromBottom(std::min(content.getHeight(), 8));

    auto top = content.removeFromTop(std::min(content.getHeight(), 30));
    title.setBounds(top.removeFromLeft(std::min(DunvaneTheme::labelTextWidth(title), width)));
    top.removeFromLeft(std::min(top.getWidth(), 16));
    targetLabel.setBounds(top);

    content.removeFromTop(std::min(content.getHeight(), 12));
    chipViewport.setBounds(content.removeFromTop(std::min(content.getHeight(), 66)));
    const auto count = (int)chips.size();
    // Chips are 124 wide at steps of 128, so three need 380. The row is 58 high in a viewport of
    // 66, which leaves room for the 6 pixel scroll bar.
    chipRow.setSize(std::max(chipViewport.getWidth(), 128 * count - 4), 58);
    for (int i = 0; i < count; ++i)
        chips[(size_t)i]->setBounds(128 * i, 0, 124, 58);

    content.removeFromTop(std::min(content.getHeight(), 8));
    noteLabel.setBounds(content.removeFromBottom(std::min(content.getHeight(), 18)));
    content.removeFromBottom(std::min(content.getHeight(), 6));
    auto optionRow = content.removeFromBottom(std::min(content.getHeight(), 122));
    content.removeFromBottom(std::min(content.getHeight(), 10));
    const auto resultCard = content;

    cards.clear();
    // Three gaps of 10 come off first. With a width of 908 a share is 209.05, so the cards get
    // 230, 167 and 199 pixels and the fourth takes the remaining 282, which absorbs the rounding.
    const auto share = (double)(width - 30) / 4.2;
    const std::array<double, 3> shares{1.1, 0.8, 0.95};
    const std::array<const char*, 4> titles{"Import", "Notes from", "Existing notes", "Song scale"};
    const std::array<juce::Component*, 4> controls{&importAs, &notesFrom, &existingNotes, &songScale};
    const std::array<int, 4> rows{3, 3, 3, (int)scaleChoices.size()};
    for (size_t c = 0; c < 4; ++c)
    {
        if (c > 0)
            optionRow.removeFromLeft(std::min(optionRow.getWidth(), 10));
        const auto cardWidth = c < 3 ? std::min((int)std::lround(share * shares[c]), optionRow.getWidth())
                                     : optionRow.getWidth();
        const auto card = optionRow.removeFromLeft(cardWidth);
        cards.push_back({card, titles[c], {}});
        // Each row is 19 high, plus 4 per control: three rows take 61, and four scale rows take 80
        // and end at 114 of the card's 122.
        controls[c]->setBounds(card.getX() + 12, card.getY() + 34, std::max(card.getWidth() - 24, 0),
                               19 * rows[c] + 4);
    }

    cards.push_back({resultCard, "Result", resultText()});
    previewArea = {bounds.getX() + 38, resultCard.getY() + 32, std::max(bounds.getWidth() - 76, 0),
                   std::max(resultCard.getHeight() - 40, 2)};
    // Centres the 24 pixel button on a title row of at most 22, so on a tall card it sits 7 below
    // the top.
    const auto playTop = resultCard.getY() + 8 + (std::min(resultCard.getHeight() - 16, 22) - 24) / 2;
    if (previewArea.getWidth() >= 124)
        playButton.setBounds(previewArea.getRight() - 124, playTop, 124, 24);
    else
        playButton.setBounds(previewArea.getCentreX() - 62, playTop, 124, 24);
}
