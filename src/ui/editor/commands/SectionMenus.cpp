/*
 * Builds popup menus for a Section tile and for the length and snap buttons, and turns a chosen
 * item id back into an editor command. A show method reads the song, builds the menu from it and
 * moves that copy into the asynchronous callback, which hands the id and the copy to the matching
 * result handler if the editor still exists. The handler compares the copy with the processor's
 * song before it decodes the id, so builder and handler must agree on the id ranges. Grid codes go
 * into the song through commitSectionEdit, while triplet steps stay on the canvas.
 */
#include "ui/editor/DunvaneAudioProcessorEditor.h"
#include "ui/editor/commands/CommandSupport.h"

#include "dictionary/SectionChords.h"
#include "engine/DunvaneAudioProcessor.h"
#include "kit/ui/PopupMenuPlacement.h"
#include "model/OctaveBake.h"
#include "model/ProjectValidation.h"
#include "model/SectionCommands.h"
#include "ui/timeline/TimelineCanvas.h"

#include <algorithm>
#include <cmath>
#include <iterator>

// The Section menus: a tile's menu and the length and snap menus under the
// timeline's heading. Each menu offers only what would succeed, by running
// the command's model operation on a copy of the song while it is built. A
// choice made after the song changed does nothing: the menu showed another
// song.

namespace
{
using DunvaneCommands::menuItem;

// Section menu items.
constexpr int renameItem = 1, duplicateItem = 2, deleteItem = 3, bakeItem = 4, scaleItem = 5;
// Ids 101 to 108 stand for 1 to 8 repeats. The range must end below the note id 199 and the copy
// ids from 200 up.
constexpr int firstRepeatItem = 101, largestMenuRepeat = 8;
// Copy ids run on from here by Section index with no upper end, so this range has to stay the
// highest.
constexpr int firstCopyItem = 200;

// Timing menu items: bar counts in the length half; grid codes 0..4 as
// 1..5 and the three triplet steps as 6..8 in the snap half.
constexpr int durationBars[] = {1, 2, 4, 8, 16};
constexpr int firstTripletItem = 6;
// In beats, four to a bar: three quarter triplets fill two beats, so each lasts 2/3.
constexpr double tripletSteps[] = {2.0 / 3.0, 1.0 / 3.0, 1.0 / 6.0};
const char* const gridNames[] = {"Off", "1/4", "1/8", "1/16", "1/32"};
const char* const tripletNames[] = {"1/4T", "1/8T", "1/16T"};
constexpr double beatTolerance = 1e-9;

// A disabled line that explains the menu; its id is never chosen.
constexpr int noteItem = 199;

juce::PopupMenu::Item note(const juce::String& text)
{
    return menuItem(noteItem, text, false);
}

// Tries the count on a copy and validates the whole song, so an error elsewhere in the song
// refuses it too. The index is not checked here; the caller must have done so.
bool withRepeatCountIsValid(const Dunvane::Project& project, int sectionIndex, int count)
{
    auto copy = project;
    copy.sections[(size_t)sectionIndex].repeatCount = count;
    return Dunvane::validateProject(copy).wasOk();
}
} // namespace

//==============================================================================
// Section menu

juce::PopupMenu DunvaneAudioProcessorEditor::buildSectionMenu(const Dunvane::Project& project, int sectionIndex) const
{
    juce::PopupMenu menu;
    const auto count = (int)project.sections.size();
    if (!juce::isPositiveAndBelow(sectionIndex, count))
        return menu;
    const auto& section = project.sections[(size_t)sectionIndex];

    menu.addItem(menuItem(renameItem, "Rename Section", true));
    menu.addItem(menuItem(duplicateItem, "Duplicate Section", count < Dunvane::maxSectionsPerSong));
    if (project.pitchSource != Dunvane::PitchSource::chordInput)
        menu.addItem(menuItem(scaleItem, "Scale" + juce::String::charToString((juce::juce_wchar)0x2026), true));

    juce::PopupMenu repeats;
    for (int repeat = 1; repeat <= largestMenuRepeat; ++repeat)
    {
        // The present count stays enabled even if validation would refuse it, and picking it
        // changes nothing. A count above 8 leaves no item ticked.
        const auto current = repeat == section.repeatCount;
        repeats.addItem(menuItem(firstRepeatItem + repeat - 1,
                                 juce::String::charToString((juce::juce_wchar)0x00d7) + juce::String(repeat),
                                 current || withRepeatCountIsValid(project, sectionIndex, repeat), current));
    }
    menu.addSubMenu("Repeat", repeats);

    menu.addItem(menuItem(bakeItem, "Bake octave into notes", Dunvane::hasRegisterOffset(section)));

    juce::PopupMenu sources;
    for (int source = 0; source < count; ++source)
    {
        const auto& other = project.sections[(size_t)source];
        if (source == sectionIndex || !other.hasProgression)
            continue;
        // A fresh copy for each source, because a successful copyProgressionInto changes its song
        // and would affect the next trial.
        auto trial = project;
        // The id carries the song index, not the row: if Section 1 is skipped, Section 2 still
        // gets id 202.
        sources.addItem(menuItem(firstCopyItem + source, other.name,
                                 Dunvane::copyProgressionInto(trial, sectionIndex, source).wasOk()));
    }
    if (sources.getNumItems() == 0)
        sources.addItem(note("No other Section has a progression"));
    menu.addSubMenu("Copy progression from", sources);

    menu.addSeparator();
    menu.addItem(menuItem(deleteItem, "Delete Section", true));
    return menu;
}

void DunvaneAudioProcessorEditor::showSectionMenu(int sectionIndex)
{
    auto opening = SectionMenuOpening{sectionIndex, 1, processor.getProject()};
    if (!juce::isPositiveAndBelow(sectionIndex, (int)opening.project.sections.size()))
        return;
    opening.repeatCount = opening.project.sections[(size_t)sectionIndex].repeatCount;

    auto menu = buildSectionMenu(opening.project, sectionIndex);
    menu.setLookAndFeel(&lookAndFeel);
    const auto tile = sequenceStrip.localAreaToGlobal(sequenceStrip.getTileBounds(sectionIndex));
    const auto options = juce::PopupMenu::Options().withTargetComponent(&sequenceStrip).withTargetScreenArea(tile);
    // Returns at once, so the callback owns its copy of the song, and the SafePointer turns null
    // if the editor is deleted while the menu is open. The menu must be built before this, as the
    // song is moved away here.
    menu.showMenuAsync(
        tavrel::PopupMenuPlacement::place(options),
        [safe = juce::Component::SafePointer<DunvaneAudioProcessorEditor>(this), opening = std::move(opening)](int id)
        {
            if (auto* editor = safe.getComponent())
                editor->onSectionMenuResult(id, opening);
        });
}

void DunvaneAudioProcessorEditor::onSectionMenuResult(int id, const SectionMenuOpening& opened)
{
    // The Section is named by its index, which the active Section does not
    // move; any other change may have moved or removed it.
    const auto song = processor.getProject();
    // Id 0 means the menu was dismissed. Passing true leaves the active Section out of the
    // comparison.
    if (id == 0 || !Dunvane::sameProject(song, opened.project, true))
        return;
    const auto index = opened.sectionIndex;
    if (!juce::isPositiveAndBelow(index, (int)song.sections.size()))
        return;

    if (id >= firstRepeatItem && id < firstRepeatItem + largestMenuRepeat)
    {
        const auto count = id - firstRepeatItem + 1;
        if (count != opened.repeatCount && sequenceStrip.onRepeatsChanged)
            sequenceStrip.onRepeatsChanged(index, count);
        return;
    }
    if (id >= firstCopyItem)
    {
        copyProgression(index, id - firstCopyItem);
        return;
    }

    switch (id)
    {
    case renameItem: beginSectionRename(index); break;
    case duplicateItem: duplicateSection(index); break;
    case deleteItem: deleteSection(index); break;
    case bakeItem: bakeOctave(index); break;
    case scaleItem:
        if (song.pitchSource != Dunvane::PitchSource::chordInput)
        {
            juce::StringArray roots;
            for (const auto& name : pitchClassNames())
                roots.add(name);
            // The popover opens inside contentWrapper, so the tile is converted to its
            // coordinates, not to the screen's as for the menu.
            const auto tile = contentWrapper.getLocalArea(&sequenceStrip, sequenceStrip.getTileBounds(index));
            sectionScalePopover.open(contentWrapper, tile, index, roots, song);
        }
        break;
    default: break;
    }
}

//==============================================================================
// Timing menu

juce::PopupMenu DunvaneAudioProcessorEditor::buildSectionTimingMenu(const Dunvane::Project& project,
                                                                    bool durationHalf) const
{
    const auto& shown = timelineCanvas->shown;
    juce::PopupMenu menu;

    if (durationHalf)
    {
        const auto sectionIndex = project.currentSectionIndex();
        bool anyRefused = false;
        for (const auto bars : durationBars)
        {
            const auto beats = bars * 4.0;
            const auto current = std::abs(beats - shown.lengthBeats) <= beatTolerance;
            auto trial = project;
            // The present length is enabled whatever the trial would say, so it never counts as
            // refused or calls up the note.
            const auto enabled = current || Dunvane::sectionWithDuration(trial, sectionIndex, beats).wasOk();
            anyRefused = anyRefused || !enabled;
            menu.addItem(menuItem(bars, juce::String(bars) + (bars == 1 ? " bar" : " bars"), enabled, current));
        }
        if (anyRefused)
        {
            menu.addSeparator();
            menu.addItem(note("Shorter lengths would cut notes or sustain"));
        }
        return menu;
    }

    // A triplet step overrides the grid, so while one is set no grid item is ticked, though the
    // Section keeps its quantization.
    const auto triplet = timelineCanvas->ownSnapBeats.has_value() && *timelineCanvas->ownSnapBeats > 0.0;
    menu.addSectionHeader("Snap drawn and moved notes to");
    for (int code = 0; code < (int)std::size(gridNames); ++code)
        menu.addItem(menuItem(code + 1, gridNames[code], true, !triplet && (int)shown.quantization == code));
    menu.addSeparator();
    for (size_t i = 0; i < std::size(tripletSteps); ++i)
        menu.addItem(menuItem(firstTripletItem + (int)i, tripletNames[i], true,
                              triplet && std::abs(*timelineCanvas->ownSnapBeats - tripletSteps[i]) <= beatTolerance));
    menu.addSeparator();
    menu.addItem(note("Written notes stay put: Quantize in the tool rail moves them"));
    return menu;
}

void DunvaneAudioProcessorEditor::showSectionTimingMenu(bool durationHalf)
{
    auto opened = processor.getProject();
    auto menu = buildSectionTimingMenu(opened, durationHalf);
    menu.setLookAndFeel(&lookAndFeel);
    auto& button = durationHalf ? sectionLengthButton : snapButton;
    menu.showMenuAsync(tavrel::PopupMenuPlacement::place(juce::PopupMenu::Options().withTargetComponent(&button)),
                       [safe = juce::Component::SafePointer<DunvaneAudioProcessorEditor>(this), durationHalf,
                        opened = std::move(opened)](int id)
                       {
                           if (auto* editor = safe.getComponent())
                               editor->onSectionTimingMenuResult(id, durationHalf, opened);
                       });
}

// The two halves use the same ids for different things: id 2 is two bars in the length half and
// the 1/4 grid in the snap half. The flag therefore has to travel with the id.
void DunvaneAudioProcessorEditor::onSectionTimingMenuResult(int id, bool durationHalf, const Dunvane::Project& opened)
{
    // The menu showed the active Section's length and grid, so a change of
    // the active Section counts too.
    if (id == 0 || !Dunvane::sameProject(processor.getProject(), opened, false))
        return;
    auto& canvas = *timelineCanvas;

    if (durationHalf)
    {
        if (std::find(std::begin(durationBars), std::end(durationBars), id) == std::end(durationBars))
            return;
        const auto beats = id * 4.0;
        if (std::abs(beats - canvas.shown.lengthBeats) > beatTolerance)
            setSectionDuration(beats);
        return;
    }

    if (id >= 1 && id < firstTripletItem)
    {
        const auto code = id - 1;
        // Cleared before the grid is compared: with 1/8T set over a 1/16 grid, picking 1/16 needs
        // no commit but must still drop the triplet.
        setTripletSnap(0.0);
        if ((int)canvas.shown.quantization != code)
        {
            // Opened before the commit because commitSectionEdit passes no undo step name of its
            // own.
            songEdit.beginUndoStep("Change Section snap grid");
            auto regridded = canvas.shown;
            regridded.quantization = static_cast<Dunvane::Quantization>(code);
            canvas.setPerformance(regridded, true);
            // Gives no result back. When it refuses the edit it syncs from the song, so the grid
            // is read again from the canvas to tell whether the change held.
            commitSectionEdit(regridded);
            // A refused grid change leaves its error in the status line.
            if ((int)canvas.shown.quantization != code)
                return;
        }
    }
    else if (id >= firstTripletItem && id < firstTripletItem + (int)std::size(tripletSteps))
        setTripletSnap(tripletSteps[id - firstTripletItem]);
    else
        return;

    // The step's name is taken from the button, between "Snap: " and the last space, so this
    // relies on the label being up to date and keeping that format. Text without the prefix would
    // give an empty name.
    if (id == 1)
        showStatus("Snap off: notes go exactly where you draw or drop them.");
    else
        showStatus("Drawn and moved notes snap to "
                   + snapButton.getButtonText()
                         .fromFirstOccurrenceOf("Snap: ", false, false)
                         .upToLastOccurrenceOf(" ", false, false)
                   + ". Written notes stay where they are.");
}

// Keeps the step on the canvas and commits nothing to the song, so it adds no undo step. Zero or
// less clears it, and the Section's grid is in force again.
void DunvaneAudioProcessorEditor::setTripletSnap(double step)
{
    auto& canvas = *timelineCanvas;
    if (step > 0.0)
        canvas.ownSnapBeats = step;
    else
        canvas.ownSnapBeats.reset();
    canvas.repaint();
    updateSnapLabel();
}
