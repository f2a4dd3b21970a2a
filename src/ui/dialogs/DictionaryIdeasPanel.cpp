/*
 * Lets the user browse a catalogue of phrases, fits the chosen one to a Section and offers it to
 * the owner. open takes a copy of the song, choose sets the idea, refreshPhrase fits it into
 * preparedIdea, and drawing, preview, audition and usePhrase read that result. List rows are
 * positions in visibleIdeas, whose values are catalogue indices; chosenIdea, favourites and
 * recentIdeas hold catalogue indices too, so they survive filtering. The panel does not edit the
 * song itself: usePhrase hands the result to onUsePhrase.
 */
#include "ui/dialogs/DictionaryIdeasPanel.h"

#include "dictionary/Catalogue.h"
#include "engine/SectionCompiler.h"
#include "kit/ui/DialogParts.h"
#include "kit/ui/Theme.h"
#include "model/PitchContext.h"
#include "model/SectionFlattening.h"
#include "ui/dialogs/ChordBands.h"
#include "ui/dialogs/ChordRuler.h"
#include "ui/dialogs/SectionSummary.h"
#include "ui/widgets/AreaSlices.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <utility>

namespace theme = tavrel::theme;
using AreaSlices::takeBottom;
using AreaSlices::takeLeft;
using AreaSlices::takeRight;
using AreaSlices::takeTop;
namespace Ideas = Dunvane::DictionaryIdeas;

namespace
{
// Must hold the text of paintListBoxItem: a 10 px margin and lines of 23, 21 and 23 px end at 77.
constexpr int rowHeight = 98;
const juce::String noMatchText = "No matching ideas\nTry another role or style, or reset the filters.";
// applyFilters tests positions 1 and 2 for Favorites and Recent, so this order is part of its
// logic.
const juce::StringArray collectionNames{"All ideas", "Favorites", "Recent"};
// Position 0 switches the filter off and syncRoleToggles treats position 1 specially. The other
// names are compared as text with the roles and categories of the catalogue, so they must match
// its spelling.
const juce::StringArray roleNames{"Any role", "Performance", "Bass", "Chords", "Arp", "Riff", "Melody", "Texture"};
const juce::String collectionTip = "Favorites and Recent are kept while this editor is open.";

// At most six significant digits and no trailing zeros: 4, 8, 0.5.
juce::String generalNumber(double value)
{
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%g", value);
    return text.data();
}

juce::String keyName(int root)
{
    static const std::array<const char*, 12> names{"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
    // Adding 12 after the first remainder brings negative roots into range: -1 becomes 11, which
    // is B.
    return names[(size_t)(((root % 12) + 12) % 12)];
}

juce::Colour tealAccent()
{
    // Read from the theme state at each call, so a repaint after a theme change picks up the new
    // colour.
    return theme::state().colours[(size_t)theme::familyAccentRole(theme::index(theme::Role::teal))];
}

// Lays the parts out from the right end of the row, each as wide as given
// (a null component leaves a gap), and leaves the rest in row.
void placeFromRight(juce::Rectangle<int>& row, std::initializer_list<std::pair<juce::Component*, int>> parts)
{
    for (const auto& [component, width] : parts)
    {
        const auto slot = takeRight(row, width);
        if (component != nullptr)
            component->setBounds(slot);
    }
}

// Stacks the buttons from the top of the column, 2 px apart.
void stackButtons(juce::Rectangle<int>& column, juce::OwnedArray<juce::TextButton>& buttons, int height)
{
    for (int i = 0; i < buttons.size(); ++i)
    {
        if (i > 0)
            takeTop(column, 2);
        buttons[i]->setBounds(takeTop(column, height));
    }
}

const Ideas::Idea* ideaAt(int index)
{
    // An index outside the catalogue gives null, which choose and refreshPhrase use as their test
    // for a missing idea.
    const auto& all = Ideas::all();
    return juce::isPositiveAndBelow(index, (int)all.size()) ? &all[(size_t)index] : nullptr;
}

juce::String searchText(const Ideas::Idea& idea)
{
    // Everything searchable is joined and lowered once, so filtering while typing needs only
    // substring tests against lower-case words.
    juce::StringArray tags, roles;
    for (const auto& tag : idea.tags)
        tags.add(tag);
    for (const auto& role : idea.roles)
        roles.add(role.role);
    return juce::StringArray{idea.displayName, idea.description, idea.category, idea.style, tags.joinIntoString(" "),
                             roles.joinIntoString(" ")}
        .joinIntoString(" ")
        .toLowerCase();
}

double ideaBars(const Ideas::Idea& idea)
{
    // Only the idea's first section counts, at four beats a bar; an idea without sections has 0
    // bars.
    return idea.content.sections.empty() ? 0.0 : Dunvane::sectionLengthBeats(idea.content.sections.front()) / 4.0;
}

// A note as the roll draws it.
struct RollNote
{
    double start, duration;
    int pitch, velocity;
};
} // namespace

DictionaryIdeasPanel::DictionaryIdeasPanel()
{
    setName("Ideas browser");
    setWantsKeyboardFocus(true);
    setFocusContainerType(FocusContainerType::keyboardFocusContainer);

    // Filled in catalogue order, because applyFilters looks up the text of idea i at
    // searchTexts[i].
    for (const auto& idea : Ideas::all())
        searchTexts.push_back(searchText(idea));

    const auto label = [this](juce::Label& l, const juce::String& text, juce::Font font)
    {
        l.setText(text, juce::dontSendNotification);
        l.setFont(font);
        l.setJustificationType(juce::Justification::centredLeft);
        addAndMakeVisible(l);
    };
    label(titleLabel, "Dictionary", juce::Font(20.0f, juce::Font::bold));
    label(subtitleLabel, {}, juce::Font(12.5f));
    label(countLabel, {}, juce::Font(12.5f));
    label(headingLabel, "SELECTED IDEA", juce::Font(11.0f, juce::Font::bold));
    label(nameLabel, {}, juce::Font(22.0f, juce::Font::bold));
    label(descriptionLabel, {}, juce::Font(13.0f));
    descriptionLabel.setMinimumHorizontalScale(1.0f);
    descriptionLabel.setJustificationType(juce::Justification::topLeft);
    label(roleHeadingLabel, "MUSICAL ROLE", juce::Font(11.0f, juce::Font::bold));

    searchBox.setName("Search ideas");
    searchBox.setJustification(juce::Justification::centredLeft);
    searchBox.setIndents(10, searchBox.getTopIndent());
    searchBox.onTextChange = [this] { applyFilters(); };
    searchBox.onReturnKey = [this] { togglePreview(); };
    searchBox.onEscapeKey = [this] { close(); };
    addAndMakeVisible(searchBox);

    const auto combo = [this](juce::ComboBox& box, const juce::String& name, const juce::StringArray& items)
    {
        box.setName(name);
        // Item ids start at 1 because a ComboBox uses 0 for "nothing selected". The filters work
        // with positions, which start at 0.
        box.addItemList(items, 1);
        box.setSelectedItemIndex(0, juce::dontSendNotification);
        addAndMakeVisible(box);
    };
    juce::StringArray styleItems{"Any style"};
    for (const auto& style : Ideas::styles())
        styleItems.add(style);
    combo(styleBox, "Idea style", styleItems);
    styleBox.setTooltip("Show only phrases written in one style: piano, strummed guitar, pads, grooves, ostinatos, "
                        "jazz, songs or cinematic arcs.");
    combo(densityBox, "Idea density", {"Any density", "Sparse", "Medium", "Busy"});
    combo(collectionBox, "Idea collection", collectionNames);
    collectionBox.setTooltip(collectionTip);
    combo(roleBox, "Idea role", roleNames);
    // These two boxes stay hidden and only hold the filter state; the user works them through the
    // buttons made by modeButtons.
    collectionBox.setVisible(false);
    roleBox.setVisible(false);
    styleBox.onChange = [this] { applyFilters(); };
    densityBox.onChange = [this] { applyFilters(); };
    collectionBox.onChange = [this] { applyFilters(); };
    roleBox.onChange = [this]
    {
        // The toggles must follow the new role before refreshPhrase reads them to decide which
        // parts go into the phrase.
        syncRoleToggles();
        applyFilters();
        refreshPhrase();
    };

    const auto modeButtons = [this](juce::OwnedArray<juce::TextButton>& buttons, juce::ComboBox& box)
    {
        for (int i = 0; i < box.getNumItems(); ++i)
        {
            const auto text = box.getItemText(i);
            auto* button = buttons.add(new juce::TextButton(text));
            button->setName("Browse " + text);
            button->setTooltip(box.getTooltip());
            button->getProperties().set("modeSelector", true);
            // The button only moves the box's selection. The synchronous notification runs the
            // box's onChange at once, and applyFilters then lights the matching button.
            button->onClick = [&box, i] { box.setSelectedItemIndex(i, juce::sendNotificationSync); };
            addAndMakeVisible(button);
        }
    };
    // The buttons copy the item texts and the tooltip of their box, so both boxes must be filled
    // by this point.
    modeButtons(collectionButtons, collectionBox);
    modeButtons(roleButtons, roleBox);

    list.setModel(this);
    list.setRowHeight(rowHeight);
    list.setOutlineThickness(0);
    addAndMakeVisible(list);

    resetButton.getProperties().set("quiet", true);
    resetButton.onClick = [this] { resetFilters(); };
    favouriteButton.setName("Favorite selected idea");
    favouriteButton.getProperties().set("modeSelector", true);
    favouriteButton.onClick = [this] { toggleFavourite(); };
    previousButton.setName("Previous idea");
    previousButton.onClick = [this] { step(-1); };
    nextButton.setName("Next idea");
    nextButton.onClick = [this] { step(1); };
    for (auto* button : {&resetButton, &favouriteButton, &previousButton, &nextButton})
        addAndMakeVisible(button);

    chordSwitch.onChange = [this](Dunvane::ChordSource source)
    {
        // The phrase is fitted again first, so the owner hears about the new source when the panel
        // already reflects it.
        refreshPhrase();
        if (onChordSourceChanged)
            onChordSourceChanged(source);
    };
    // Added hidden: open shows it only when the Section has a progression that the notes can
    // follow.
    addChildComponent(chordSwitch);

    extendToggle.setTooltip("Lengthen this Section so the whole phrase fits. Untick to keep the Section duration and "
                            "use only the opening of the phrase.");
    extendToggle.setToggleState(true, juce::dontSendNotification);
    extendToggle.onClick = [this] { refreshPhrase(); };
    addChildComponent(extendToggle);

    playButton.setButtonText("Play");
    playButton.setTooltip("Hear it with the chords: MIDI to your instrument, at the host tempo.");
    playButton.onClick = [this] { togglePreview(); };
    compareButton.setButtonText("Show original");
    compareButton.setTooltip("Compare the Section's current notes and the phrase: what is drawn is what you hear.");
    compareButton.onClick = [this] { toggleCompare(); };
    cancelButton.setButtonText("Cancel");
    cancelButton.setTooltip("Close without changing anything.");
    cancelButton.onClick = [this] { close(); };
    useButton.setButtonText("Replace notes");
    useButton.setTooltip("Replace this Section's performance notes with the selected phrase. The progression and "
                         "pedal stay intact. Undo restores the previous notes.");
    useButton.getProperties().set("primary", true);
    useButton.onClick = [this] { usePhrase(); };
    for (auto* button : {&playButton, &compareButton, &cancelButton, &useButton})
        addAndMakeVisible(button);

    helpDock.setPlain(true);
    helpDock.label.setFont(juce::Font(11.5f));
    addAndMakeVisible(helpDock);

    // Runs after the children have been set up, since it writes colours and the placeholder text
    // into them.
    applyThemeColours();
    setVisible(false);
}

DictionaryIdeasPanel::~DictionaryIdeasPanel()
{
    stopTimer();
    // The list holds a plain pointer to this panel as its model, so it is detached before the
    // members are destroyed.
    list.setModel(nullptr);
}

//==============================================================================
void DictionaryIdeasPanel::open(const Dunvane::Project& song, int index, Dunvane::ChordSource source)
{
    // All later work uses this copy, so edits to the song do not reach a half-prepared phrase;
    // projectChanged compares against it.
    project = song;
    sectionIndex = index;
    const auto* section = juce::isPositiveAndBelow(index, (int)project.sections.size())
                              ? &project.sections[(size_t)index]
                              : nullptr;
    const auto live = project.pitchSource == Dunvane::PitchSource::chordInput;
    const auto hasProgression = section != nullptr && section->hasProgression;
    // With live chord input the held keys decide the harmony, so a progression in the Section
    // offers nothing to follow.
    const auto followsProgression = hasProgression && !live;

    subtitleLabel.setText(sectionSummaryText(project, index, std::nullopt), juce::dontSendNotification);
    subtitleLabel.setTooltip(live             ? "Live: notes follow the keys you hold."
                             : hasProgression ? "The phrase follows this Section's progression."
                                              : "No progression: the phrase uses the project scale.");
    sectionChords = live ? std::vector<std::pair<double, juce::String>>{} : sectionChordNames(project, index);

    sectionNotes = Dunvane::flattenSection(project, index).performance.notes;
    sectionNoteCount = (int)sectionNotes.size();
    // Cleared before compiling, so a failed compile leaves a length of 0 and not the timeline of
    // an earlier Section.
    sectionTimeline = {};
    sectionTimeline.lengthBeats = 0.0;
    std::shared_ptr<const Dunvane::CompiledProject> compiled;
    if (Dunvane::compileProject(project, compiled).wasOk() && compiled != nullptr
        && juce::isPositiveAndBelow(index, (int)compiled->sections.size()))
        sectionTimeline = compiled->sections[(size_t)index];

    compareButton.setToggleState(false, juce::dontSendNotification);
    compareButton.setButtonText("Show original");
    // The label says what will be lost: 1 gives "Replace 1 note", 12 gives "Replace 12 notes" and
    // an empty Section gives "Write notes".
    useButton.setButtonText(sectionNoteCount > 0 ? "Replace " + juce::String(sectionNoteCount)
                                                       + (sectionNoteCount == 1 ? " note" : " notes")
                                                 : juce::String("Write notes"));

    if (section != nullptr)
    {
        const auto& scale = Dunvane::sectionScaleAt(project, index);
        chordSwitch.scaleText = keyName(scale.root) + " " + scale.name;
    }
    chordSwitch.selectSource(source);
    // selectSource announces nothing, so the detail text needs its own refresh, after scaleText
    // has been written.
    chordSwitch.updateDetail();
    // Must be settled before choose: refreshPhrase asks followsChords, which reads this
    // visibility.
    chordSwitch.setVisible(followsProgression);

    // The switch may have appeared, gone or changed width. choose lays out again, but returns
    // early when chosenIdea is not in the catalogue.
    resized();
    // The idea chosen last time is fitted again to the new Section, with its role toggles rebuilt.
    choose(chosenIdea);
    applyFilters();
    setVisible(true);
    toFront(true);
    // The panel may be opened again while still modal; entering the state only once keeps it
    // matched by the single exit in close.
    if (!isCurrentlyModal())
        enterModalState(true);
    searchBox.grabKeyboardFocus();
    // Twenty ticks a second drive the playhead and watch the host transport until close stops the
    // timer.
    startTimerHz(20);
}

void DictionaryIdeasPanel::projectChanged(const Dunvane::Project& current, int activeSectionIndex)
{
    if (!isVisible() || (activeSectionIndex == sectionIndex && &current == openedFrom.get()))
        return;
    // The phrase was fitted to one Section of the copied song. When another Section becomes active
    // or the song no longer matches the copy, the panel closes so that an outdated fit is not
    // applied.
    if (activeSectionIndex != sectionIndex || !Dunvane::sameProject(current, project, true))
        close();
}

void DictionaryIdeasPanel::setDockArea(juce::Rectangle<int> area)
{
    if (area == dockArea)
        return;
    dockArea = area;
    resized();
    repaint();
}

void DictionaryIdeasPanel::choose(int ideaIndex)
{
    const auto* idea = ideaAt(ideaIndex);
    // An unknown index keeps the previous choice and its toggles.
    if (idea == nullptr)
        return;

    chosenIdea = ideaIndex;
    nameLabel.setText(idea->displayName, juce::dontSendNotification);
    descriptionLabel.setText(idea->description, juce::dontSendNotification);
    favouriteButton.setToggleState(favourites.count(ideaIndex) > 0, juce::dontSendNotification);

    // Toggles are made in the order of idea->roles because refreshPhrase passes their positions on
    // as role indices. Clearing deletes the old buttons, so this must not run from a toggle's own
    // click handler.
    includeToggles.clear();
    for (const auto& role : idea->roles)
    {
        auto* toggle = includeToggles.add(new juce::ToggleButton(role.role));
        toggle->setName("Include " + role.role);
        toggle->setToggleState(true, juce::dontSendNotification);
        toggle->onClick = [this] { refreshPhrase(); };
        addAndMakeVisible(toggle);
    }

    // The order matters: the role filter first sets the new toggles, refreshPhrase then reads
    // them, and resized finally gives the new buttons their bounds.
    syncRoleToggles();
    refreshPhrase();
    resized();
}

//==============================================================================
void DictionaryIdeasPanel::applyFilters()
{
    // The buttons mirror the hidden boxes here, whichever route changed the selection: a click, a
    // reset or code.
    for (int i = 0; i < collectionButtons.size(); ++i)
        collectionButtons[i]->setToggleState(i == collectionBox.getSelectedItemIndex(), juce::dontSendNotification);
    for (int i = 0; i < roleButtons.size(); ++i)
        roleButtons[i]->setToggleState(i == roleBox.getSelectedItemIndex(), juce::dontSendNotification);

    // Each word must occur somewhere in the idea's text, in any order. An empty search has no
    // words and lets every idea through this test.
    const auto words = juce::StringArray::fromTokens(searchBox.getText().toLowerCase(), " \t", {});
    const auto collection = collectionBox.getSelectedItemIndex();
    // An empty string stands for "no filter" below, which is how position 0 of each box is
    // treated.
    const auto style = styleBox.getSelectedItemIndex() > 0 ? styleBox.getText() : juce::String();
    const auto density = densityBox.getSelectedItemIndex() > 0 ? densityBox.getText() : juce::String();
    const auto role = roleBox.getSelectedItemIndex() > 0 ? roleBox.getText() : juce::String();
    const auto& all = Ideas::all();

    visibleIdeas.clear();
    for (int i = 0; i < (int)all.size(); ++i)
    {
        const auto& idea = all[(size_t)i];
        if ((collection == 1 && favourites.count(i) == 0)
            || (collection == 2 && std::find(recentIdeas.begin(), recentIdeas.end(), i) == recentIdeas.end()))
            continue;
        if ((style.isNotEmpty() && idea.style != style) || (density.isNotEmpty() && idea.density != density))
            continue;
        // An idea passes when its category is the role or when at least one of its parts plays it.
        if (role.isNotEmpty() && idea.category != role
            && std::none_of(idea.roles.begin(), idea.roles.end(), [&](const auto& r) { return r.role == role; }))
            continue;
        if (!std::all_of(words.begin(), words.end(),
                         [&](const juce::String& word) { return searchTexts[(size_t)i].contains(word); }))
            continue;
        visibleIdeas.push_back(i);
    }
    // Recent shows the latest use first, not catalogue order: with recentIdeas holding 7 then 2,
    // the rows 2, 7 become 7, 2.
    if (collection == 2)
    {
        const auto recency = [this](int idea)
        { return std::find(recentIdeas.begin(), recentIdeas.end(), idea) - recentIdeas.begin(); };
        std::stable_sort(visibleIdeas.begin(), visibleIdeas.end(),
                         [&](int a, int b) { return recency(a) < recency(b); });
    }

    // When the chosen idea is filtered out, find returns the end and the row equals the list size,
    // which the next line tests.
    const auto chosenRow = (int)(std::find(visibleIdeas.begin(), visibleIdeas.end(), chosenIdea) - visibleIdeas.begin());
    const auto chosenVisible = chosenRow < (int)visibleIdeas.size();
    {
        // Changing the selection calls selectedRowsChanged, which would call choose and then this
        // method again. The flag breaks that loop and is restored at the end of the block.
        const juce::ScopedValueSetter<bool> refreshing(refreshingList, true);
        list.getAnimator().stop();
        list.updateContent();
        if (chosenVisible)
            list.selectRow(chosenRow, true, true);
        else
            list.deselectAllRows();
        list.repaint();
    }
    // Hiding the empty list uncovers the message that paint draws in the same area.
    list.setVisible(!visibleIdeas.empty());

    const auto count = (int)visibleIdeas.size();
    countLabel.setText(juce::String(count) + (count == 1 ? " idea" : " ideas"), juce::dontSendNotification);
    // Filtering never drops the choice; the heading tells the user that the details belong to an
    // idea not in the list.
    headingLabel.setText(chosenVisible ? "SELECTED IDEA" : "SELECTION KEPT | OUTSIDE FILTER",
                         juce::dontSendNotification);
    // With the choice outside the filter both arrows stay on, because step can then enter the list
    // from either end.
    previousButton.setEnabled(count > 0 && (!chosenVisible || chosenRow > 0));
    nextButton.setEnabled(count > 0 && (!chosenVisible || chosenRow < count - 1));
    repaint();
}

void DictionaryIdeasPanel::step(int direction)
{
    const auto found = std::find(visibleIdeas.begin(), visibleIdeas.end(), chosenIdea);
    const auto count = (int)visibleIdeas.size();
    int row = 0;
    // From outside the filter, Previous enters at the last row and Next at the first: with 5 rows
    // that is row 4 or row 0.
    if (found == visibleIdeas.end())
        row = direction < 0 ? count - 1 : 0;
    else
        row = (int)(found - visibleIdeas.begin()) + direction;
    // Stops at both ends without wrapping, and rejects the rows -1 and 0 that an empty list
    // produces.
    if (!juce::isPositiveAndBelow(row, count))
        return;
    // chosenIdea must change first, because applyFilters derives the selected row and the arrow
    // states from it.
    choose(visibleIdeas[(size_t)row]);
    applyFilters();
    list.scrollToEnsureRowIsOnscreen(row);
}

void DictionaryIdeasPanel::toggleFavourite()
{
    // erase returns 0 when the idea was not a favourite, so one call both removes and tells
    // whether to add.
    if (favourites.erase(chosenIdea) == 0)
        favourites.insert(chosenIdea);
    favouriteButton.setToggleState(favourites.count(chosenIdea) > 0, juce::dontSendNotification);
    // While Favorites is shown, an idea just unmarked leaves the list but remains the selection.
    applyFilters();
}

void DictionaryIdeasPanel::resetFilters()
{
    // The controls are reset silently, so their change handlers do not refilter one by one; the
    // three calls below do the work once, toggles before phrase.
    searchBox.setText({}, juce::dontSendNotification);
    for (auto* box : {&styleBox, &densityBox, &collectionBox, &roleBox})
        box->setSelectedItemIndex(0, juce::dontSendNotification);
    syncRoleToggles();
    applyFilters();
    refreshPhrase();
}

void DictionaryIdeasPanel::syncRoleToggles()
{
    const auto role = roleBox.getText();
    // Any role and Performance ask for no single part, so the whole idea is ticked.
    if (roleBox.getSelectedItemIndex() <= 1)
    {
        for (auto* toggle : includeToggles)
            toggle->setToggleState(true, juce::dontSendNotification);
        return;
    }
    // An idea without the wanted role keeps its toggles as they are. Otherwise only that part
    // stays on: under Bass, an idea with Bass and Chords keeps just Bass ticked.
    const auto matches = [&](juce::ToggleButton* toggle) { return toggle->getButtonText() == role; };
    if (std::none_of(includeToggles.begin(), includeToggles.end(), matches))
        return;
    for (auto* toggle : includeToggles)
        toggle->setToggleState(matches(toggle), juce::dontSendNotification);
}

//==============================================================================
bool DictionaryIdeasPanel::followsChords() const
{
    // isVisible reads the switch's own flag, not its parent's, so the answer is already right
    // while open prepares a panel that is still hidden.
    return chordSwitch.isVisible() && chordSwitch.chosenSource() == Dunvane::ChordSource::chords;
}

void DictionaryIdeasPanel::refreshPhrase()
{
    // A running preview plays the phrase that is about to be replaced, so it ends before the new
    // fit.
    stopPreview();
    const auto* idea = ideaAt(chosenIdea);
    const auto* section = juce::isPositiveAndBelow(sectionIndex, (int)project.sections.size())
                              ? &project.sections[(size_t)sectionIndex]
                              : nullptr;
    const auto passLength = idea != nullptr ? Ideas::passLength(*idea) : 0.0;
    // Extending is offered only without a progression and when one pass of the Section is shorter
    // than the phrase. 16 beats with 2 repeats are 8 per pass, so a 16-beat phrase qualifies. The
    // lower limit of 1 avoids dividing by zero repeats, and the tolerance ignores rounding.
    const auto canExtend = section != nullptr && !section->hasProgression
                           && Dunvane::sectionLengthBeats(*section) / std::max(1, section->repeatCount)
                                  < passLength - 1e-9;

    const auto barsText = generalNumber(passLength / 4.0);
    extendToggle.setButtonText("Extend Section to " + barsText + " bars");
    // The toggle takes its own row in layoutDetails, so only a change of visibility needs a new
    // layout.
    if (extendToggle.isVisible() != canExtend)
    {
        extendToggle.setVisible(canExtend);
        resized();
    }

    Ideas::FitOptions options;
    // A tick left over from another idea has no effect while extending is not possible.
    extending = canExtend && extendToggle.getToggleState();
    options.extendSection = extending;
    // The position of a toggle is the index of its role in the idea, as choose created them in
    // that order.
    for (int i = 0; i < includeToggles.size(); ++i)
        if (includeToggles[i]->getToggleState())
            options.roles.push_back(i);
    // 0 follows the Section's chords and 1 the scale; the same value decides below which chord
    // notes give the bands.
    options.harmonyMode = followsChords() ? 0 : 1;

    auto result = juce::Result::ok();
    if (idea != nullptr)
        Ideas::prepare(result, project, sectionIndex, *idea, options, preparedIdea);
    else
        result = juce::Result::fail("Choose an existing Section.");
    // Drawing, playing and using the phrase all check this flag before relying on preparedIdea.
    prepared = result.wasOk();

    // Emptied first so that a failed fit leaves no bands behind. The starts come from the prepared
    // project, whose Section may be longer than in the copied song.
    chordStarts.clear();
    if (prepared)
        chordStarts = chordStartBeats(
            Dunvane::toolChordNotes(preparedIdea.project, sectionIndex, options.harmonyMode == 1),
            preparedIdea.preview.lengthBeats);

    useButton.setEnabled(prepared);
    // A phrase without notes can still be used, which clears the Section, but there is nothing to
    // play.
    playButton.setEnabled(prepared && !preparedIdea.preview.notes.empty());
    // Comes after prepared is set, since that flag decides between handing out the new project and
    // withdrawing the old one.
    audition();

    if (prepared)
    {
        auto text = juce::String((int)preparedIdea.preview.notes.size()) + " notes will replace this Section's notes. ";
        if (extending)
            text << "Section extends to " << barsText << " bars. ";
        if (project.pitchSource == Dunvane::PitchSource::chordInput)
            text << "They follow the keys you hold, lowest first. Pedal preserved.";
        else if (section != nullptr && section->hasProgression)
            text << "Progression and pedal preserved.";
        else
            text << "Pedal preserved.";
        showStatus(text + " Undo restores the previous phrase.");
    }
    else
    {
        showStatus(result.getErrorMessage());
    }
    repaint();
}

void DictionaryIdeasPanel::audition()
{
    // Hands out a pointer into preparedIdea, or null when the original is shown or the fit failed.
    // The next refreshPhrase reuses that object and calls this again, so a receiver should not
    // count on its contents across a refresh.
    if (onAudition)
        onAudition(prepared && !compareButton.getToggleState() ? &preparedIdea.project : nullptr);
}

void DictionaryIdeasPanel::showStatus(const juce::String& text)
{
    helpDock.idleText = text;
    helpDock.refresh();
}

void DictionaryIdeasPanel::usePhrase()
{
    if (!prepared || !onUsePhrase)
        return;
    // The preview ends before the owner applies the phrase, whether or not that succeeds.
    stopPreview();
    const auto result = onUsePhrase(preparedIdea, project);
    // On failure the panel stays open with the reason in the help area, and the recent list is
    // left alone.
    if (result.failed())
    {
        showStatus(result.getErrorMessage());
        return;
    }
    // Removing before inserting moves an idea to the front without a duplicate: using 9 turns 4, 9
    // into 9, 4.
    recentIdeas.erase(std::remove(recentIdeas.begin(), recentIdeas.end(), chosenIdea), recentIdeas.end());
    recentIdeas.insert(recentIdeas.begin(), chosenIdea);
    close();
}

void DictionaryIdeasPanel::close()
{
    stopPreview();
    stopTimer();
    // Null withdraws the auditioned project, so nothing keeps using it once the panel has closed.
    if (onAudition)
        onAudition(nullptr);
    // The false argument also counts a panel that is modal underneath another modal component, so
    // that case leaves the modal state too.
    if (isCurrentlyModal(false))
        exitModalState(0);
    setVisible(false);
    openedFrom.reset();
    // Called last, when the panel is already hidden and out of its modal state, so the owner may
    // open something else from here.
    if (onClosed)
        onClosed();
}

void DictionaryIdeasPanel::toggleCompare()
{
    // The button's toggle state is the one record of which side is shown; its text names the side
    // a click would bring.
    const auto original = compareButton.getToggleState();
    compareButton.setButtonText(original ? "Show result" : "Show original");
    // The running preview belongs to the side just left, so it is stopped rather than switched
    // over.
    stopPreview();
    audition();
    repaint();
}

void DictionaryIdeasPanel::setPreviewPlaying(bool playing)
{
    previewPlaying = playing;
    // Restarting the count gives each new preview the full grace period in timerCallback.
    previewTicks = 0;
    playButton.setButtonText(playing ? "Stop" : "Play");
}

void DictionaryIdeasPanel::stopPreview()
{
    // This early return lets many paths call stopPreview freely, and onStopPreview runs only for a
    // preview started here.
    if (!previewPlaying)
        return;
    if (onStopPreview)
        onStopPreview();
    setPreviewPlaying(false);
}

void DictionaryIdeasPanel::togglePreview()
{
    if (previewPlaying)
    {
        stopPreview();
        return;
    }
    const auto original = compareButton.getToggleState();
    // The preview never competes with the host's own playback. The original may be played even
    // when the phrase could not be fitted.
    if ((isHostPlaying && isHostPlaying()) || (!prepared && !original) || !onStartPreview)
        return;
    onStartPreview(original ? sectionTimeline : preparedIdea.preview);
    setPreviewPlaying(true);
}

//==============================================================================
void DictionaryIdeasPanel::timerCallback()
{
    // The host can start at any moment without telling the panel, so it is polled here; the
    // preview gives way and its button disappears until the host stops.
    if (isHostPlaying && isHostPlaying())
    {
        stopPreview();
        playButton.setVisible(false);
        playButton.setTooltip("Playing in the song | this Section");
    }
    else
    {
        playButton.setVisible(true);
        playButton.setTooltip("Hear it with the chords: "
                              + juce::String("MIDI to your instrument | host tempo").replace(" | ", ", ") + ".");
    }

    // For the first ten ticks, about half a second, the player is not asked, so one that has not
    // reported itself running yet is not cut off. Later a finished preview resets the button.
    if (previewPlaying && ++previewTicks >= 11 && isPreviewPlaying && !isPreviewPlaying())
        stopPreview();

    // A negative fraction means that no playhead is drawn.
    auto fraction = -1.0;
    if (previewPlaying)
    {
        fraction = previewPosition ? previewPosition() : -1.0;
    }
    else
    {
        const auto original = compareButton.getToggleState();
        const auto at = sectionPlayPosition ? sectionPlayPosition(sectionIndex) : -1.0;
        const auto length = original ? sectionTimeline.lengthBeats : preparedIdea.preview.lengthBeats;
        if ((prepared || original) && at >= 0.0 && length > 0.0
            && juce::isPositiveAndBelow(sectionIndex, (int)project.sections.size()))
        {
            // The host position is a fraction of the whole Section and the phrase may be shorter,
            // so it wraps. At 0.75 of 32 beats the position is beat 24; in a 16-beat phrase that
            // is beat 8, or 0.5.
            const auto sectionLength = Dunvane::sectionLengthBeats(project.sections[(size_t)sectionIndex]);
            fraction = std::fmod(sectionLength * at, length) / length;
        }
    }
    // Tiny movements are skipped, and a real one repaints only the roll instead of the whole
    // panel.
    if (std::abs(fraction - playheadFraction) >= 1e-4)
    {
        playheadFraction = fraction;
        repaint(rollBox);
    }
}

bool DictionaryIdeasPanel::keyPressed(const juce::KeyPress& key)
{
    // Covers Escape while the focus is on something other than the search box, which has its own
    // handler.
    if (key == juce::KeyPress::escapeKey)
    {
        close();
        return true;
    }
    // Editor shortcuts stay off while the panel is open; Tab still moves the focus.
    return key.getKeyCode() != juce::KeyPress::tabKey;
}

void DictionaryIdeasPanel::lookAndFeelChanged()
{
    applyThemeColours();
    repaint();
}

void DictionaryIdeasPanel::applyThemeColours()
{
    subtitleLabel.setColour(juce::Label::textColourId, theme::subtext0);
    headingLabel.setColour(juce::Label::textColourId, theme::inkOnSurfaces(tealAccent()));
    descriptionLabel.setColour(juce::Label::textColourId, theme::subtext1);
    roleHeadingLabel.setColour(juce::Label::textColourId, theme::subtext0);
    searchBox.setColour(juce::TextEditor::textColourId, theme::text);
    // Setting the colour affects text typed later, so text already in the box must be recoloured
    // separately.
    searchBox.applyColourToAllText(theme::text, true);
    // The placeholder's colour is passed along with its text, so both are set again after a theme
    // change.
    searchBox.setTextToShowWhenEmpty("Try: spacious, offbeat, ascending...", theme::subtext0);
    list.setColour(juce::ListBox::backgroundColourId, theme::base);
}

//==============================================================================
int DictionaryIdeasPanel::getNumRows()
{
    return (int)visibleIdeas.size();
}

juce::String DictionaryIdeasPanel::getNameForRow(int row)
{
    if (!juce::isPositiveAndBelow(row, (int)visibleIdeas.size()))
        return {};
    // visibleIdeas holds only indices that applyFilters took from the catalogue, so the pointer is
    // not null.
    const auto& idea = *ideaAt(visibleIdeas[(size_t)row]);
    return juce::StringArray{idea.displayName, idea.category, idea.style, idea.density}.joinIntoString(", ");
}

void DictionaryIdeasPanel::selectedRowsChanged(int lastRowSelected)
{
    // Ignores selections that applyFilters makes itself, and the row of -1 that reports an empty
    // selection.
    if (refreshingList || !juce::isPositiveAndBelow(lastRowSelected, (int)visibleIdeas.size()))
        return;
    choose(visibleIdeas[(size_t)lastRowSelected]);
    // The chosen row is new, so the heading and the arrow buttons must be worked out again.
    applyFilters();
}

void DictionaryIdeasPanel::listBoxItemDoubleClicked(int row, const juce::MouseEvent&)
{
    if (!juce::isPositiveAndBelow(row, (int)visibleIdeas.size()))
        return;
    // The first click has normally chosen the row already. Choosing it again would tick all its
    // parts anew and lose the user's toggles before the phrase is used.
    if (visibleIdeas[(size_t)row] != chosenIdea)
        choose(visibleIdeas[(size_t)row]);
    usePhrase();
}

void DictionaryIdeasPanel::returnKeyPressed(int)
{
    // Return previews and does not apply, the same as in the search box; only a double click or
    // the button replaces notes.
    togglePreview();
}

void DictionaryIdeasPanel::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (!juce::isPositiveAndBelow(row, (int)visibleIdeas.size()))
        return;
    const auto index = visibleIdeas[(size_t)row];
    const auto& idea = *ideaAt(index);
    // Kept in a variable because the accent text below is adjusted for contrast against this same
    // colour.
    const auto background = selected ? theme::surface0 : theme::mantle;

    g.setColour(background);
    g.fillRoundedRectangle(2.0f, 3.0f, (float)width - 4.0f, (float)height - 6.0f, 5.0f);
    if (selected)
    {
        g.setColour(theme::improveContrast(tealAccent(), theme::surface0, 3.0f));
        g.drawRoundedRectangle(2.5f, 3.5f, (float)width - 5.0f, (float)height - 7.0f, 5.0f, 1.0f);
    }

    const auto textWidth = std::max(0, width - 28);
    auto y = 10;
    auto rest = std::max(0, height - y);
    // Each call returns the next strip and moves y on, so the calls must stay in reading order. At
    // 98 px the lines start at 10, 33 and 54; a low row shrinks them down to zero height.
    const auto line = [&](int maximum)
    {
        const auto h = std::clamp(std::min(height - 20, maximum), 0, rest);
        const juce::Rectangle<int> r(14, y, textWidth, h);
        y += h;
        rest -= h;
        return r;
    };

    g.setColour(theme::text);
    g.setFont(juce::Font(15.0f, juce::Font::bold));
    g.drawText(idea.displayName + (favourites.count(index) > 0 ? " *" : ""), line(23),
               juce::Justification::centredLeft, true);

    g.setColour(theme::improveContrast(tealAccent(), background, 4.5f));
    g.setFont(juce::Font(12.0f));
    g.drawText(idea.category + " | " + idea.style + " | " + generalNumber(ideaBars(idea)) + " bars | " + idea.density,
               line(21), juce::Justification::centredLeft, true);

    juce::StringArray tags;
    for (const auto& tag : idea.tags)
        tags.add(tag);
    g.setColour(theme::subtext0);
    g.drawText(tags.joinIntoString(" | "), line(23), juce::Justification::centredLeft, true);
}

//==============================================================================
juce::Rectangle<int> DictionaryIdeasPanel::cardBounds() const
{
    // Centres the card with at least 16 px around it, up to 1180 by 720. A panel of 1400 by 900
    // gives x = 16 + (1368 - 1180) / 2 = 110 and y = 16 + (868 - 720) / 2 = 90.
    const auto w = getWidth(), h = getHeight();
    const auto width = std::min(std::max(w - 32, 0), 1180);
    const auto height = std::min(std::max(h - 32, 0), 720);
    return {16 + (w - 32 - width) / 2, 16 + (h - 32 - height) / 2, width, height};
}

void DictionaryIdeasPanel::paint(juce::Graphics& g)
{
    // The panel covers more than its card, so it dims the surroundings itself before drawing the
    // card on top.
    g.fillAll(tavrel::dialogs::dimColour());

    const auto card = cardBounds().toFloat();
    g.setColour(theme::base);
    g.fillRoundedRectangle(card, 6.0f);
    g.setColour(theme::overlay2);
    g.drawRoundedRectangle(card.reduced(0.75f), 6.0f, 1.5f);

    // Drawn in the place of the list, which applyFilters hides when nothing matches.
    if (visibleIdeas.empty())
    {
        g.setColour(theme::subtext0);
        g.setFont(juce::Font(15.0f));
        g.drawFittedText(noMatchText, listArea.reduced(12), juce::Justification::centred, 4);
    }

    paintPreview(g);
}

void DictionaryIdeasPanel::paintPreview(juce::Graphics& g)
{
    const auto original = compareButton.getToggleState();
    const auto* idea = ideaAt(chosenIdea);
    DunvaneTheme::paintCard(g, previewArea, original ? "Original" : "Result",
                            original ? juce::String("the Section's current notes")
                                     : idea != nullptr ? idea->displayName : juce::String());
    // After a failed fit the card stays empty, while the original side can still be drawn.
    if (!original && !prepared)
        return;

    std::vector<RollNote> notes;
    double length = 0.0;
    if (original)
    {
        // Notes with a fixed target need no Section harmony, so a default context resolves them.
        // Notes on another basis are neither drawn nor counted.
        const Dunvane::PitchContext rootedAtC;
        for (const auto& note : sectionNotes)
            if (note.target.basis == Dunvane::TargetBasis::fixed)
                notes.push_back({note.startBeat, note.durationBeats,
                                 Dunvane::resolvePitch(note.target, note.octave, rootedAtC), note.velocity});
        // The compiled length is preferred; when compiling gave none, the Section's own length
        // stands in, provided the index is valid.
        length = sectionTimeline.lengthBeats > 0.0 || sectionIndex < 0
                         || sectionIndex >= (int)project.sections.size()
                     ? sectionTimeline.lengthBeats
                     : Dunvane::sectionLengthBeats(project.sections[(size_t)sectionIndex]);
    }
    else
    {
        // The context comes from the prepared project, the same one that the preview notes were
        // made from.
        const auto context = Dunvane::pitchContextForScale(Dunvane::sectionScaleAt(preparedIdea.project, sectionIndex));
        for (const auto& note : preparedIdea.preview.notes)
            notes.push_back({note.startBeat, note.durationBeats, Dunvane::resolvePitch(note.target(), note.octave, context),
                             note.velocity});
        length = preparedIdea.preview.lengthBeats;
    }
    // Negative pitches are removed before the count and the pitch range are taken, so neither
    // includes them.
    notes.erase(std::remove_if(notes.begin(), notes.end(), [](const RollNote& n) { return n.pitch < 0; }), notes.end());
    // Guards the divisions by length below; the negated form also catches NaN.
    if (!(length > 0.0))
        return;

    g.setColour(theme::subtext0);
    g.setFont(juce::Font(12.0f));
    g.drawText(juce::String((int)notes.size()) + (notes.size() == 1 ? " note" : " notes"), noteCountBox,
               juce::Justification::centredRight, true);

    // When the phrase follows the scale, the names are left out and the ruler shows bar numbers
    // only.
    paintChordRuler(g, rulerBox.toFloat(), followsChords() ? sectionChords : std::vector<std::pair<double, juce::String>>{},
                    length);

    const auto roll = rollBox.toFloat();
    if (roll.isEmpty())
        return;
    g.setColour(theme::mantle);
    g.fillRoundedRectangle(roll, 5.0f);

    // Restores the clip region on return, so the rounded clipping applies only to the roll.
    const juce::Graphics::ScopedSaveState saved(g);
    juce::Path clip;
    clip.addRoundedRectangle(roll, 5.0f);
    g.reduceClipRegion(clip);

    paintChordBands(g, roll, chordStarts, length, theme::surface1.withAlpha(0.3f));
    const auto xAt = [&](double beat) { return roll.getX() + (float)(beat / length) * roll.getWidth(); };
    // Lines sit on whole pixels so that they stay crisp.
    const auto lineAt = [&](float x) { return juce::Rectangle<float>(std::round(x), roll.getY(), 1.0f, roll.getHeight()); };
    g.setColour(theme::surface2.withAlpha(0.7f));
    // The tolerance keeps a line that falls exactly on the end from being lost to rounding.
    for (double beat = 0.0; beat <= length + 1e-9; beat += 4.0)
        g.fillRect(lineAt(xAt(beat)));

    // This range stands in when there are no notes; otherwise the view spans the used pitches with
    // one spare row on either side.
    auto low = 47, high = 73;
    if (!notes.empty())
    {
        const auto [lowest, highest] = std::minmax_element(notes.begin(), notes.end(),
                                                           [](const auto& a, const auto& b) { return a.pitch < b.pitch; });
        low = lowest->pitch - 1;
        high = highest->pitch + 1;
    }
    // At least 12 rows keep a narrow range from giving huge bars: a lone pitch 60 spans 59 to 61,
    // but is drawn in one twelfth of the height.
    const auto rows = std::max(high - low + 1, 12);
    // One pixel separates neighbouring rows, unless the roll is so low that the 2 px minimum takes
    // over.
    const auto rowH = std::max(roll.getHeight() / (float)rows - 1.0f, 2.0f);

    for (const auto& note : notes)
    {
        const auto x = xAt(note.start);
        // A note that rings past the end is cut there, and very short notes keep 2 px so that they
        // remain visible.
        const auto w = std::max((float)(std::min(length - note.start, note.duration) / length) * roll.getWidth(), 2.0f);
        // Rows count up from the bottom: with low = 59 and 12 rows, pitch 60 has its top 2/12 of
        // the height above the lower edge.
        const auto top = roll.getBottom() - (float)(note.pitch - low + 1) / (float)rows * roll.getHeight();
        const auto r = juce::Rectangle<float>(x, top, w, rowH).getIntersection(roll);
        if (r.isEmpty())
            continue;
        // Velocity sets the opacity: full from 70 upwards, falling to 0.12 at velocity 1. Velocity
        // 35 gives 34 / 69 * 0.88 + 0.12, about 0.55.
        const auto weight = note.velocity >= 70
                                ? 1.0f
                                : std::clamp((float)(note.velocity - 1) / 69.0f, 0.0f, 1.0f) * 0.88f + 0.12f;
        // The original is plain grey to set it apart; the result changes colour at velocities 100
        // and 120, where the opacity no longer varies.
        juce::Colour colour;
        if (original)
            colour = theme::subtext0.withAlpha(weight * 0.6f);
        else
            colour = (note.velocity >= 120   ? theme::mauve
                      : note.velocity >= 100 ? DunvaneTheme::distinctAccent()
                                             : theme::teal)
                         .withAlpha(weight * 0.9f);
        g.setColour(colour);
        g.fillRoundedRectangle(r, std::min(r.getHeight() * 0.3f, 4.0f));
    }

    if (playheadFraction >= 0.0)
    {
        g.setColour(theme::rosewater);
        g.fillRect(lineAt(xAt(playheadFraction * length)));
    }
}

//==============================================================================
void DictionaryIdeasPanel::resized()
{
    const auto card = cardBounds();
    // From here the helpers cut slices off this rectangle and each gets what the earlier ones
    // left, so the order of the calls is the layout.
    auto content = juce::Rectangle<int>(card.getX() + 26, card.getY() + 22, std::max(0, card.getWidth() - 52),
                                        std::max(0, card.getHeight() - 44));

    layoutTitleAndFilters(content);

    auto column = takeLeft(content, 150);
    layoutFilterColumn(column);
    takeLeft(content, 14);

    // The details take 56 percent of what remains beside the filter column. With a full 1180 px
    // card that is 964 px, so 540 for the details and 410 for the list after the gap.
    layoutDetails(takeRight(content, (int)std::round(content.getWidth() * 0.56)));
    takeRight(content, 14);
    countLabel.setBounds(takeTop(content, 24));
    takeTop(content, 6);
    // Kept as a member because paint centres its "no match" text here.
    listArea = content;
    list.setBounds(listArea);
}

// Takes the title and filter rows off the top and the button row off the bottom; the caller's
// rectangle is left with the middle part.
void DictionaryIdeasPanel::layoutTitleAndFilters(juce::Rectangle<int>& content)
{
    auto title = takeTop(content, 30);
    titleLabel.setBounds(takeLeft(title, DunvaneTheme::labelTextWidth(titleLabel)));
    takeLeft(title, 14);
    if (chordSwitch.isVisible())
    {
        // Adds the widths of the three parts, and the last 12 px are the two 6 px gaps that
        // ChordSourceSwitch::resized puts between them.
        chordSwitch.setBounds(takeRight(title, chordSwitch.switchWidth() + chordSwitch.detailWidth()
                                                   + DunvaneTheme::labelTextWidth(chordSwitch.followLabel) + 12));
        takeRight(title, 14);
    }
    subtitleLabel.setBounds(title);
    takeTop(content, 12);

    auto buttons = takeBottom(content, 36);
    // Listed from right to left, so useButton ends up in the corner; the help area takes whatever
    // width is left.
    placeFromRight(buttons, {{&useButton, 150}, {nullptr, 8}, {&cancelButton, 92}, {nullptr, 8}, {&compareButton, 148},
                             {nullptr, 12}});
    helpDock.setBounds(buttons);
    takeBottom(content, 12);

    auto filters = takeTop(content, 32);
    placeFromRight(filters, {{&densityBox, 158}, {nullptr, 12}, {&styleBox, 178}, {nullptr, 12}});
    searchBox.setBounds(filters);
    takeTop(content, 12);
}

void DictionaryIdeasPanel::layoutFilterColumn(juce::Rectangle<int> column)
{
    stackButtons(column, collectionButtons, 28);
    takeTop(column, 10);
    roleHeadingLabel.setBounds(takeTop(column, 22));
    stackButtons(column, roleButtons, 26);
    takeTop(column, 10);
    resetButton.setBounds(takeTop(column, 28));
}

void DictionaryIdeasPanel::layoutDetails(juce::Rectangle<int> column)
{
    headingLabel.setBounds(takeTop(column, 18));
    auto nameRow = takeTop(column, 32);
    // Cuts the next button from the right end of the name row, centred vertically: in a 32 px row
    // it is 26 px high, 3 px from the top.
    const auto small = [&nameRow](int width)
    {
        const auto r = takeRight(nameRow, width);
        return r.withTrimmedTop(std::min(3, r.getHeight())).withHeight(std::max(0, nameRow.getHeight() - 6));
    };
    nextButton.setBounds(small(32));
    takeRight(nameRow, 4);
    previousButton.setBounds(small(32));
    takeRight(nameRow, 8);
    favouriteButton.setBounds(small(82));
    nameLabel.setBounds(nameRow);
    descriptionLabel.setBounds(takeTop(column, 40));

    // The row is reserved even for an idea without roles, so the preview below does not jump
    // between ideas.
    auto toggles = takeTop(column, 28);
    if (!includeToggles.isEmpty())
    {
        // The toggles share the width but stay compact: in 540 px three are capped at 105 px each,
        // while six get 90.
        const auto width = std::min(column.getWidth() / includeToggles.size(), 105);
        for (auto* toggle : includeToggles)
            toggle->setBounds(takeLeft(toggles, width));
    }
    takeTop(column, 4);
    // When shown, the toggle takes 38 px from the preview, which is why refreshPhrase lays out
    // again when it comes or goes.
    if (extendToggle.isVisible())
    {
        extendToggle.setBounds(takeTop(column, 28));
        takeTop(column, 10);
    }

    // paintPreview draws its card over all the remaining space, and the play button sits on top of
    // that card.
    previewArea = column;
    const auto buttonHeight = std::max(0, std::min(column.getHeight() - 16, 24));
    const auto buttonWidth = std::max(0, std::min(column.getWidth() - 24, 72));
    playButton.setBounds(column.getRight() - 12 - buttonWidth, column.getY() + 8, buttonWidth, buttonHeight);
    // The count ends 10 px left of the play button and keeps its place while timerCallback hides
    // that button.
    const auto countWidth = std::max(0, std::min(90, playButton.getX() - 10 - column.getX()));
    noteCountBox = {playButton.getX() - 10 - countWidth, column.getY() + 8, countWidth, buttonHeight};
    // The ruler starts below the card's heading and the roll fills the rest down to 8 px above the
    // edge: in a 300 px column the ruler spans 34 to 64 and the roll 64 to 292.
    rulerBox = {column.getX() + 12, column.getY() + 34, std::max(0, column.getWidth() - 24),
                std::max(0, std::min(column.getHeight() - 42, 30))};
    rollBox = {rulerBox.getX(), rulerBox.getBottom(), rulerBox.getWidth(),
               std::max(0, column.getBottom() - 8 - rulerBox.getBottom())};
}
