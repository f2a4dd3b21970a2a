/*
 * Checks the note commands of the editor: the note-tools menu, Hold, Follow held keys, the note
 * knobs and the keys naming the current context. A test opens an editor on a small song, selects
 * notes through the canvas, runs a command and compares the project snapshot, the status text and
 * the undo history. Menu tests mostly read the built menu and call its handler with an item id, so
 * they need no window. Knob tests run the preview timer by hand, and the result is heard through
 * the audition project before the song itself changes.
 */
#include "ui/editor/DunvaneAudioProcessorEditor.h"
#include "ui/timeline/TimelineCanvas.h"

#include "engine/CompiledProject.h"
#include "kit/ui/WelcomeDialog.h"
#include "model/SectionCommands.h"
#include "model/SectionFlattening.h"
#include "ui/dialogs/RetouchPanel.h"
#include "ui/editor/EditorTestSupport.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
// One 4-bar Section "Verse" on a 1/16 grid holding these notes, in a Live or
// a Written song; with a progression of one sounding C chord when asked.
Project verseWith(PitchSource source, std::vector<NoteEvent> notes, bool progression = false)
{
    // Sixteen beats are the 4 bars, which is also the length the stretch and Hold tests count on.
    auto pattern = aPattern("Pattern 1").category("Custom").length(16.0).quantized(Quantization::sixteenth).notes(
        std::move(notes));
    // The chord is C, E and G at 48, 52 and 55 and lasts the whole Pattern. The same flag switches
    // its sound on, so a song with a progression starts with the chords audible.
    if (progression)
        pattern.progression({aNote("c-0").at(0.0).lasting(16.0).fixed(48), aNote("c-4").at(0.0).lasting(16.0).fixed(52),
                             aNote("c-7").at(0.0).lasting(16.0).fixed(55)});
    return aProject().pitchSource(source).sections(
        {aSection("Verse").withProgression(progression).progressionSound(progression).patterns({pattern})});
}

std::vector<NoteEvent> twoWrittenNotes()
{
    // Both velocities are 96, so a test can tell an untouched note from one a knob has set.
    return {aNote("a").at(0.0).lasting(1.0).velocity(96).fixed(60), aNote("b").at(4.0).lasting(1.0).velocity(96).fixed(64)};
}

// One menu entry as a test reads it.
struct MenuEntry
{
    int id = 0;
    juce::String text;
    bool enabled = false;
    bool ticked = false;
    bool header = false;
};

std::vector<MenuEntry> entriesOf(const juce::PopupMenu& menu)
{
    // Separators are dropped but headers stay, so positions count headers and items. The iterator
    // is not asked to search submenus, so only the top level is read.
    std::vector<MenuEntry> entries;
    juce::PopupMenu::MenuItemIterator items(menu);
    while (items.next())
    {
        const auto& item = items.getItem();
        if (!item.isSeparator)
            entries.push_back({item.itemID, item.text, item.isEnabled, item.isTicked, item.isSectionHeader});
    }
    return entries;
}

const MenuEntry* entryWithId(const std::vector<MenuEntry>& entries, int id)
{
    // Headers are skipped so that an id finds an item that can be chosen. The result points into
    // the vector passed in and must be looked up again once that vector is reassigned.
    const auto found = std::find_if(entries.begin(), entries.end(), [id](const MenuEntry& e) { return !e.header && e.id == id; });
    return found == entries.end() ? nullptr : &*found;
}

juce::String ellipsised(const char* text)
{
    // Appends the single ellipsis character, not three dots; the menu texts are compared exactly.
    return juce::String(text) + juce::String::charToString((juce::juce_wchar)0x2026);
}

// Leaves the editor closed until a test calls open, since the tests start from different songs.
class NoteCommandsTest : public EditorTest
{
protected:
    void open(const Project& song)
    {
        // The new editor is built before the assignment destroys an old one. Loops therefore reset
        // the editor at the end of a case, so that two never exist at once.
        editor = openEditorOn(song);
    }

    const Section& verse() const
    {
        // Reads the snapshot that is current at the call, so call it again after an edit to see
        // the new state.
        return processor->getProjectSnapshot()->sections[0];
    }

    // Selects notes of the shown Section by their ids in the first Pattern,
    // the first one focused, as a click on the canvas does.
    void selectNotes(const std::vector<juce::String>& ids)
    {
        std::vector<juce::String> flattened;
        for (const auto& id : ids)
            flattened.push_back(flattenedEventId(0, 0, id));
        // The canvas knows notes by their flattened ids, so the plain ids of the Pattern are
        // converted first.
        editor->getTimelineCanvas().setSelectedNoteIds(flattened);
    }

    std::vector<MenuEntry> menuEntries()
    {
        // Builds the menu from the current project without showing it.
        return entriesOf(editor->buildNoteToolsMenu(processor->getProject()));
    }

    // An outside change of the song, as an AI client makes it.
    void changeFromOutside(const std::function<void(Project&)>& change)
    {
        // The change is made on a copy and handed back as a whole project. A failed assertion
        // leaves this helper but not the calling test.
        auto song = processor->getProject();
        change(song);
        ASSERT_TRUE(processor->replaceProject(song, true, false).wasOk());
    }

    const CompiledNote* auditionedNote(const juce::String& id) const
    {
        // Null when nothing is auditioned, when the audition has no Section or when no note has
        // the id. Ids are compared in their plain form here, not flattened. The note belongs to
        // the audition project, so read it before the next preview or the end of the gesture.
        const auto audition = processor->getAuditionProjectSnapshot();
        if (audition == nullptr || audition->sections.empty())
            return nullptr;
        for (const auto& note : audition->sections[0].notes)
            if (note.id == id)
                return &note;
        return nullptr;
    }

    std::unique_ptr<DunvaneAudioProcessorEditor> editor;
};

//==============================================================================
// Note-tools menu

TEST_F(NoteCommandsTest, AnEmptySectionOffersTheRetouchToolsDisabledWithTheReason)
{
    open(verseWith(PitchSource::chordInput, {}));
    const auto entries = menuEntries();
    // The checks below index a header, three tools and the line with the reason, which makes five
    // entries.
    ASSERT_GE(entries.size(), 5u);

    EXPECT_TRUE(entries[0].header);
    EXPECT_EQ(entries[0].text, "Edit all notes");
    const std::pair<int, juce::String> tools[] = {{1, ellipsised("Quantize")}, {2, ellipsised("Strum")},
                                                  {3, ellipsised("Note length")}};
    // The offset of 1 steps over the header at position 0.
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(entries[i + 1].id, tools[i].first);
        EXPECT_EQ(entries[i + 1].text, tools[i].second);
        EXPECT_FALSE(entries[i + 1].enabled) << tools[i].second;
    }
    EXPECT_EQ(entries[4].text, "Draw or import notes first");
    EXPECT_FALSE(entries[4].enabled);
    EXPECT_FALSE(entries[4].header);

    // Live, but nothing written to hand to the held keys.
    ASSERT_NE(entryWithId(entries, 7), nullptr);
    EXPECT_FALSE(entryWithId(entries, 7)->enabled);
    EXPECT_EQ(entryWithId(entries, 7)->text, "Follow held keys");
    EXPECT_EQ(entryWithId(entries, 13), nullptr) << "no progression, no chords";

    const auto& section = verse();
    const auto sectionHeader = std::find_if(entries.begin(), entries.end(),
                                            [](const MenuEntry& e) { return e.header && e.text == "Section"; });
    // The two entries after the header are reached by stepping the iterator, so it must have been
    // found first.
    ASSERT_NE(sectionHeader, entries.end());
    EXPECT_EQ((sectionHeader + 1)->text, "Twice as fast");
    // The expected state comes from the model's own check with the same factor, 0.5 for half the
    // length and 2.0 for double. The menu and the command thus have to agree whatever that check
    // decides for an empty Section.
    EXPECT_EQ((sectionHeader + 1)->enabled, checkSectionStretch(section, 0.5).wasOk());
    EXPECT_EQ((sectionHeader + 2)->text, "Twice as slow");
    EXPECT_EQ((sectionHeader + 2)->enabled, checkSectionStretch(section, 2.0).wasOk());
}

TEST_F(NoteCommandsTest, TheMenuFollowsTheSelectionTheModeAndTheView)
{
    struct Case
    {
        const char* name;
        PitchSource source;
        std::vector<juce::String> selected;
        bool progressionView;
        const char* header;
        bool offersFollow;
    };
    // The header counts the selection, with "note" for one and "notes" for two, and falls back to
    // all notes when nothing is selected. Follow held keys needs both Live mode and the note view,
    // so the last two cases each take one of these away.
    const Case cases[] = {
        {"two selected, Live", PitchSource::chordInput, {"a", "b"}, false, "Edit 2 selected notes", true},
        {"one selected, Live", PitchSource::chordInput, {"b"}, false, "Edit 1 selected note", true},
        {"Written", PitchSource::written, {}, false, "Edit all notes", false},
        {"Live, progression shown", PitchSource::chordInput, {}, true, "Edit all notes", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        open(verseWith(c.source, twoWrittenNotes()));
        editor->getTimelineCanvas().editingProgression = c.progressionView;
        // The progression case leaves the note selection alone, since its view shows the
        // progression instead.
        if (!c.progressionView)
            selectNotes(c.selected);
        const auto entries = menuEntries();
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries[0].text, c.header);
        // Unlike in the empty Section, the three tools are enabled in all four cases, because
        // there are notes to edit.
        for (const auto id : {1, 2, 3})
            EXPECT_TRUE(entryWithId(entries, id)->enabled) << id;
        EXPECT_FALSE(std::any_of(entries.begin(), entries.end(),
                                 [](const MenuEntry& e) { return e.text == "Draw or import notes first"; }));
        const auto* follow = entryWithId(entries, 7);
        EXPECT_EQ(follow != nullptr, c.offersFollow);
        if (follow != nullptr)
        {
            EXPECT_TRUE(follow->enabled) << "the Section has written notes";
        }
        editor.reset();
    }
}

TEST_F(NoteCommandsTest, PlayTheChordsIsTickedWhileTheProgressionSounds)
{
    // verseWith turns the progression's sound on together with the progression, so the item starts
    // ticked.
    open(verseWith(PitchSource::written, twoWrittenNotes(), true));
    auto entries = menuEntries();
    const auto chords = std::find_if(entries.begin(), entries.end(),
                                     [](const MenuEntry& e) { return e.header && e.text == "Chords"; });
    ASSERT_NE(chords, entries.end());
    EXPECT_EQ((chords + 1)->id, 13);
    EXPECT_EQ((chords + 1)->text, "Play the chords");
    EXPECT_TRUE((chords + 1)->enabled);
    EXPECT_TRUE((chords + 1)->ticked);
    // The progression sets the Section's length: it cannot be stretched.
    EXPECT_FALSE(entryWithId(entries, 11)->enabled);
    EXPECT_FALSE(entryWithId(entries, 12)->enabled);

    // Item 13 is a toggle: it silences the sounding chords, and the item stays enabled so that it
    // can switch them on again.
    editor->noteToolsMenuHandler(processor->getProject())(13);
    EXPECT_FALSE(verse().progressionSound);
    entries = menuEntries();
    EXPECT_FALSE(entryWithId(entries, 13)->ticked);
    EXPECT_TRUE(entryWithId(entries, 13)->enabled);
}

TEST_F(NoteCommandsTest, TheHandlerRunsTheChosenCommandOnTheSongTheMenuOpenedOn)
{
    open(verseWith(PitchSource::chordInput, twoWrittenNotes()));
    // Measured anew at each call, because every command puts a new state into the project.
    const auto length = [this] { return sectionLengthBeats(verse()); };
    ASSERT_EQ(length(), 16.0);

    // Dismissed: nothing.
    editor->noteToolsMenuHandler(processor->getProject())(0);
    EXPECT_EQ(length(), 16.0);
    EXPECT_FALSE(processor->undoManager.canUndo());

    // Item 11 halves the length from 16 to 8 beats and item 12 doubles it back to 16. A handler is
    // made anew for each choice, because it is bound to the project passed in and ignores its
    // result once the song has changed.
    editor->noteToolsMenuHandler(processor->getProject())(11);
    EXPECT_EQ(length(), 8.0);
    editor->noteToolsMenuHandler(processor->getProject())(12);
    EXPECT_EQ(length(), 16.0);

    // The retouch items open their tool.
    editor->trace().launch = [](const juce::String&, const juce::String&) {};
    editor->trace().commandCalls.clear();
    for (const auto id : {1, 2, 3})
        editor->noteToolsMenuHandler(processor->getProject())(id);
    EXPECT_EQ(editor->trace().commandCalls.joinIntoString("|"), "showRetouchTool 0|showRetouchTool 1|showRetouchTool 2");

    // The song is Live and its notes are still written, so the command applies and the first note
    // now takes its pitch from an input key.
    editor->noteToolsMenuHandler(processor->getProject())(7);
    EXPECT_EQ(verse().sequence[0].notes[0].target.basis, TargetBasis::input);
}

TEST_F(NoteCommandsTest, AResultArrivingAfterTheSongOrTheViewChangedIsIgnored)
{
    open(verseWith(PitchSource::chordInput, twoWrittenNotes()));

    // The song changed while the menu was open.
    auto handler = editor->noteToolsMenuHandler(processor->getProject());
    changeFromOutside([](Project& song) { song.sections[0].name = "Chorus"; });
    handler(11);
    EXPECT_EQ(sectionLengthBeats(verse()), 16.0);

    // The view switched to the progression lane.
    handler = editor->noteToolsMenuHandler(processor->getProject());
    editor->getTimelineCanvas().editingProgression = true;
    handler(11);
    EXPECT_EQ(sectionLengthBeats(verse()), 16.0);
    // The view is put back so that the last case tests the closed editor alone.
    editor->getTimelineCanvas().editingProgression = false;

    // The editor closed.
    handler = editor->noteToolsMenuHandler(processor->getProject());
    editor.reset();
    handler(11);
    EXPECT_EQ(sectionLengthBeats(verse()), 16.0);
}

TEST_F(NoteCommandsTest, TheMenuOpensAsAWindowAtTheClickUnlessARetouchPanelShows)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY(); // the menu opens a window
    open(verseWith(PitchSource::chordInput, twoWrittenNotes()));

    // Calls the canvas callback directly, in place of a right click on an empty spot.
    editor->getTimelineCanvas().onEmptyContextMenu({200, 300});
    ASSERT_NE(juce::Component::getCurrentlyModalComponent(), nullptr);
    juce::PopupMenu::dismissAllActiveMenus();
    // The dismissed menu reports its result through the message queue, so the queue has to run
    // before the song is checked.
    pumpUntilPostedMessagesRan();
    EXPECT_EQ(sectionLengthBeats(verse()), 16.0);
    EXPECT_FALSE(processor->undoManager.canUndo());

    // The first item, Quantize…, chosen with the keys opens its panel.
    editor->showNoteToolsMenu(juce::Point<int>(200, 300));
    auto* menu = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE(menu, nullptr);
    // The down key goes to the first item that can be chosen, past the header, and return picks
    // it.
    menu->keyPressed(juce::KeyPress(juce::KeyPress::downKey));
    menu->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    const auto panelShows = [this]
    {
        auto* open = dynamic_cast<RetouchPanel*>(editor->activeToolPanel.get());
        return open != nullptr && open->isVisible();
    };
    // The panel opens only after the menu's result has been delivered, so the test pumps messages
    // until it shows or the time runs out.
    ASSERT_TRUE(pumpUntil(panelShows, 2000));
    EXPECT_EQ(dynamic_cast<RetouchPanel*>(editor->activeToolPanel.get())->kind, RetouchPanel::quantize);

    auto* panel = juce::Component::getCurrentlyModalComponent();
    // The panel is modal itself. An unchanged modal component after the second request shows that
    // no menu was opened above it.
    ASSERT_EQ(panel, editor->activeToolPanel.get());
    editor->showNoteToolsMenu(juce::Point<int>(200, 300));
    EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), panel) << "no menu over the retouch panel";
    pumpUntilPostedMessagesRan();
}

//==============================================================================
// Hold and held keys

TEST_F(NoteCommandsTest, TheHoldButtonHoldsAndReleasesAPadAsOneStepEach)
{
    // The pad lasts all 16 beats of the Section and the short note lasts 4, so only the pad
    // qualifies for Hold.
    open(verseWith(PitchSource::written, {aNote("pad").at(0.0).lasting(16.0).fixed(48), aNote("short").at(0.0).lasting(4.0).fixed(60)}));
    auto& hold = editor->holdButton;

    // A note that does not last the whole Section is no pad.
    selectNotes({"short"});
    EXPECT_FALSE(hold.isVisible());
    // The command is called directly because the button is hidden; it has to refuse the short note
    // itself and leave no undo step.
    editor->toggleHoldNote();
    EXPECT_FALSE(processor->undoManager.canUndo());

    selectNotes({"pad"});
    ASSERT_TRUE(hold.isVisible());
    ASSERT_TRUE(hold.isEnabled());
    EXPECT_FALSE(hold.getToggleState());

    hold.onClick();
    EXPECT_TRUE(verse().sequence[0].notes[0].hold);
    // The other note starts at the same time, and it must not be held along with the selected one.
    EXPECT_FALSE(verse().sequence[0].notes[1].hold);
    EXPECT_EQ(editor->trace().lastUndoStepName, "Hold note");
    EXPECT_EQ(editor->statusText, "Held: the pad keeps sounding while the Section loops. Undo restores it.");
    // The selection has to survive the edit, because the next click acts on the selected note
    // again.
    EXPECT_EQ(editor->getTimelineCanvas().getSelectedNoteIds(),
              std::vector<juce::String>{flattenedEventId(0, 0, "pad")});
    EXPECT_TRUE(hold.getToggleState());

    hold.onClick();
    EXPECT_FALSE(verse().sequence[0].notes[0].hold);
    EXPECT_EQ(editor->trace().lastUndoStepName, "Release held note");
    EXPECT_EQ(editor->statusText, "The pad is struck again on every loop. Undo restores the hold.");

    // The steps come back in reverse: the first undo restores the hold and the second removes it.
    // After that the history is empty, so each click made one step.
    processor->undoManager.undo();
    EXPECT_TRUE(verse().sequence[0].notes[0].hold);
    processor->undoManager.undo();
    EXPECT_FALSE(verse().sequence[0].notes[0].hold);
    EXPECT_FALSE(processor->undoManager.canUndo());
}

TEST_F(NoteCommandsTest, FollowHeldKeysHandsEachWrittenPitchToAKeyLowestFirst)
{
    // Three notes but two different pitches, 64, 60 and 64, and the lower one comes second in
    // time. Order by pitch is thus told apart from order by time.
    open(verseWith(PitchSource::chordInput, {aNote("a").at(0.0).lasting(1.0).fixed(64), aNote("b").at(4.0).lasting(1.0).fixed(60),
                                             aNote("c").at(8.0).lasting(1.0).fixed(64)}));
    selectNotes({"a"});
    editor->followHeldKeys();

    const auto& notes = verse().sequence[0].notes;
    ASSERT_EQ(notes.size(), 3u);
    // One note is selected, yet the whole Section is converted: the command does not limit itself
    // to the selection.
    for (const auto& note : notes)
        EXPECT_EQ(note.target.basis, TargetBasis::input) << note.id;
    EXPECT_EQ(notes[1].target.index, 0) << "the lowest pitch plays the lowest key";
    // Both notes of pitch 64 must share a key. The status therefore counts 2 pitches, not 3 notes.
    EXPECT_EQ(notes[0].target.index, notes[2].target.index);
    EXPECT_EQ(editor->statusText, "2 pitches now follow the keys you hold, lowest first. Undo restores the written notes.");
    EXPECT_EQ(editor->trace().lastUndoStepName, "Follow held keys");
    EXPECT_TRUE(editor->getTimelineCanvas().getSelectedNoteIds().empty());

    // Nothing written is left: refused, and no step is begun.
    editor->trace().lastUndoStepName = {};
    editor->followHeldKeys();
    EXPECT_TRUE(editor->statusText.startsWith("ERROR - ")) << editor->statusText;
    EXPECT_TRUE(editor->trace().lastUndoStepName.isEmpty());

    // One undo turns the notes back to fixed pitches and empties the history, so the refused call
    // added nothing.
    processor->undoManager.undo();
    EXPECT_EQ(verse().sequence[0].notes[0].target.basis, TargetBasis::fixed);
    EXPECT_FALSE(processor->undoManager.canUndo());
}

//==============================================================================
// Note knobs

TEST_F(NoteCommandsTest, AKnobDragIsHeardLiveAndBecomesOneStepAtItsEnd)
{
    open(verseWith(PitchSource::written, twoWrittenNotes()));
    const auto before = processor->getProject();
    selectNotes({"a", "b"});
    auto& knob = editor->velocitySlider;

    // The gesture names its undo step at the start, but nothing can be undone until the end writes
    // a change.
    editor->beginNoteKnobGesture("Change note velocity");
    EXPECT_EQ(editor->trace().lastUndoStepName, "Change note velocity");
    for (const auto velocity : {80.0, 40.0})
    {
        // Set without a notification, so the slider's own callback stays out of it and the test
        // schedules the preview itself. The argument 0 below stands for velocity; the chance knob
        // uses 1.
        knob.setValue(velocity, juce::dontSendNotification);
        editor->scheduleNoteKnobPreview(0);
        ASSERT_TRUE(editor->noteKnobPreviewUpdate.isTimerRunning());
        // One run builds the candidate, the next plays it.
        editor->noteKnobPreviewUpdate.flush();
        editor->noteKnobPreviewUpdate.flush();
        const auto* heard = auditionedNote("a");
        ASSERT_NE(heard, nullptr) << velocity;
        // The audition follows the knob, first to 80 and then to 40, while the notes of the song
        // stay at 96.
        EXPECT_EQ(heard->velocity, (int)velocity);
        EXPECT_TRUE(sameProject(processor->getProject(), before, false)) << "the song stays as it was";
        EXPECT_FALSE(processor->undoManager.canUndo());
    }
    EXPECT_FALSE(editor->noteKnobPreviewUpdate.isTimerRunning()) << "the knob stopped where the candidate was built";

    // The end of the drag writes the last value, 40, to both selected notes and removes the
    // audition. The 80 on the way is never written.
    editor->finishNoteKnobGesture();
    EXPECT_EQ(processor->getAuditionProjectSnapshot(), nullptr);
    EXPECT_EQ(verse().sequence[0].notes[0].velocity, 40);
    EXPECT_EQ(verse().sequence[0].notes[1].velocity, 40);

    processor->undoManager.undo();
    EXPECT_TRUE(sameProject(processor->getProject(), before, false));
    EXPECT_FALSE(processor->undoManager.canUndo()) << "one step for the whole drag";
}

TEST_F(NoteCommandsTest, UndoDuringAKnobDragAbandonsIt)
{
    open(verseWith(PitchSource::written, twoWrittenNotes()));
    const auto before = processor->getProject();
    selectNotes({"a"});
    auto& knob = editor->chanceSlider;

    editor->beginNoteKnobGesture("Change note chance");
    knob.setValue(0.25, juce::dontSendNotification);
    editor->scheduleNoteKnobPreview(1);
    editor->noteKnobPreviewUpdate.flush();
    editor->noteKnobPreviewUpdate.flush();
    ASSERT_NE(processor->getAuditionProjectSnapshot(), nullptr);

    // Undo in the middle of a drag finds no finished step to take back. It cancels the gesture and
    // its audition and leaves the song as it was.
    editor->undoButton.onClick();
    EXPECT_TRUE(sameProject(processor->getProject(), before, false));
    EXPECT_EQ(processor->getAuditionProjectSnapshot(), nullptr);

    // The rest of the drag is neither heard nor written.
    knob.setValue(0.5, juce::dontSendNotification);
    // The knob still moves after the cancel, but scheduling starts no timer and the end of the
    // gesture finds nothing to write.
    editor->scheduleNoteKnobPreview(1);
    EXPECT_FALSE(editor->noteKnobPreviewUpdate.isTimerRunning());
    editor->finishNoteKnobGesture();
    EXPECT_TRUE(sameProject(processor->getProject(), before, false));
    EXPECT_EQ(processor->getAuditionProjectSnapshot(), nullptr);
    EXPECT_FALSE(processor->undoManager.canUndo());
}

TEST_F(NoteCommandsTest, AfterAnOutsideChangeTheDragIsWrittenOnlyIntoAnUnchangedSection)
{
    struct Case
    {
        const char* name;
        int changedSection;
        bool written;
    };
    const Case cases[] = {{"another Section changed", 1, true}, {"the edited Section changed", 0, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto song = verseWith(PitchSource::written, twoWrittenNotes());
        // The second Section gives the outside change a place that the drag does not touch.
        song.sections.push_back(aSection("Chorus").patterns({makePattern("Pattern 1", "Custom", 16.0)}));
        open(song);
        selectNotes({"b"});

        editor->beginNoteKnobGesture("Change note velocity");
        editor->velocitySlider.setValue(30.0, juce::dontSendNotification);
        // The preview is scheduled but never flushed, so the end of the gesture has to apply the
        // value 30 without a candidate that was heard first.
        editor->scheduleNoteKnobPreview(0);
        changeFromOutside([&c](Project& changed) { changed.sections[(size_t)c.changedSection].repeatCount = 2; });
        editor->finishNoteKnobGesture();

        // Note b takes 30 if the Chorus changed and stays at 96 if its own Section did. Note a is
        // not selected and stays at 96 in both cases.
        EXPECT_EQ(verse().sequence[0].notes[1].velocity, c.written ? 30 : 96);
        EXPECT_EQ(verse().sequence[0].notes[0].velocity, 96);
        // The outside change sets repeatCount to 2 in one Section. It must survive whether or not
        // the drag is written, so the drag may not put back the older Section.
        EXPECT_EQ(verse().repeatCount, c.changedSection == 0 ? 2 : 1) << "the outside change stays";
        if (!c.written)
        {
            EXPECT_EQ(editor->statusText, "The song changed during the edit; the edit was not applied.");
        }
        EXPECT_EQ(processor->getAuditionProjectSnapshot(), nullptr);
        editor.reset();
    }
}

TEST_F(NoteCommandsTest, ContextKeysNameTheActiveSectionAndTheSortedSelection)
{
    auto song = verseWith(PitchSource::written, twoWrittenNotes());
    song.sections.push_back(aSection("Chorus").patterns({makePattern("Pattern 1", "Custom", 16.0)}));
    open(song);
    EXPECT_EQ(editor->activeSectionKey(), "0\nVerse");

    // Selected as b, a but expected as a, b: the key sorts the ids, so the order of selection does
    // not make a different key.
    selectNotes({"b", "a"});
    EXPECT_EQ(editor->noteSelectionKey(),
              "0\nVerse\n" + flattenedEventId(0, 0, "a") + "\n" + flattenedEventId(0, 0, "b"));
    const auto key = editor->noteSelectionKey();
    selectNotes({"a"});
    EXPECT_NE(editor->noteSelectionKey(), key);

    // The key joins the index and the name, so it changes when another Section becomes active.
    ASSERT_TRUE(processor->selectSection(1, false).wasOk());
    EXPECT_EQ(editor->activeSectionKey(), "1\nChorus");
}
} // namespace
