/*
 * Checks the three menus of the timeline canvas: the one for a note, the one for a pitch row and
 * the view menu. A build call returns a juce::PopupMenu, which the helpers flatten into a map by
 * item id or a list of top-level texts. A handler call returns a function that the tests invoke
 * with an id, as if the user had picked that item. The effects are then read back from the canvas
 * and from the fixture's record in calls. Note and row handlers are tied to the content they were
 * made for, so a test fetches a new one after an edit.
 */
#include "ui/timeline/TimelineCanvas.h"

#include "kit/ui/PopupMenuPlacement.h"
#include "support/SongBuilders.h"
#include "ui/timeline/CanvasTestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace Dunvane;
using Dunvane::test::fixedNote;

namespace
{
// Holds copies of the item's strings and flags, so an entry stays valid after the temporary menu
// it was read from is gone.
struct MenuEntry
{
    juce::String text, shortcut;
    bool enabled = false, ticked = false;
};

// Every item with an id, submenus included.
std::map<int, MenuEntry> menuEntries(const juce::PopupMenu& menu)
{
    // Submenus are flattened into one map, so if two items shared an id, the later one would
    // replace the earlier. Looking up a missing id with [] adds a blank, disabled entry, which is
    // why the tests for absence use count().
    std::map<int, MenuEntry> entries;
    for (juce::PopupMenu::MenuItemIterator items(menu, true); items.next();)
    {
        const auto& item = items.getItem();
        // JUCE reserves id 0 for entries that return no choice, such as separators and headers.
        if (item.itemID != 0)
            entries[item.itemID] = {item.text, item.shortcutKeyDescription, item.isEnabled, item.isTicked};
    }
    return entries;
}

// The top level's texts, submenus and headers included.
juce::StringArray topLevelTexts(const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    // Without the second argument the iterator does not enter submenus. A separator becomes "-"
    // rather than being skipped, so that an index in the list matches the position in the menu.
    for (juce::PopupMenu::MenuItemIterator items(menu); items.next();)
        texts.add(items.getItem().isSeparator ? juce::String("-") : items.getItem().text);
    return texts;
}

// Built from its code point because juce::String expects plain ASCII when it is made from a char
// literal.
const juce::String middleDot = juce::String::charToString((juce::juce_wchar)0xb7);

class CanvasMenusTest : public Dunvane::test::EditingCanvasFixture
{
protected:
    // Finds a row by its whole key, for example {3, 60, 0, 0} for fixed note 60 or {2, 1, 0, 4}
    // for input key 1 in octave 4. The result is -1 if no row has that key. The row menu also
    // takes -1, meaning "add a row", so a failed lookup would silently test another menu; an
    // ASSERT_GE on the index rules that out.
    int laneOf(Canvas::PitchLaneKey key) const
    {
        for (size_t i = 0; i < canvas.lanes.size(); ++i)
            if (canvas.lanes[i].key == key)
                return static_cast<int>(i);
        return -1;
    }
};

//==============================================================================
// Note menu

TEST_F(CanvasMenusTest, TheNoteMenuOffersItsItemsWithShortcutsAndStates)
{
    show({fixedNote("a", 0.0, 0.5, 60)});
    // Splits the two section items: factor 0.5 fails the test and disables item 11, while factor 2
    // passes and leaves item 12 enabled.
    canvas.canStretch = [](double factor) { return factor > 1.0; };

    struct Case
    {
        int id;
        const char* text;
        const char* shortcut;
        bool enabled;
    };
    const Case cases[] = {
        {1, "Duplicate Note", "Cmd/Ctrl+D", true},   {2, "Delete Note", "Delete", true},
        {6, "Copy", "Cmd/Ctrl+C", true},             {7, "Paste after copied notes", "Cmd/Ctrl+V", false},
        {3, "Quantize...", "", true},                {4, "Strum...", "", true},
        {5, "Note length...", "", true},             {11, "Section x0.5 (twice as fast)", "", false},
        {12, "Section x2 (twice as slow)", "", true},
    };
    auto entries = menuEntries(canvas.buildNoteMenu());
    // Must come before the loop, because [] would add an entry for an absent id and so change the
    // size.
    ASSERT_EQ(entries.size(), std::size(cases));
    for (const auto& c : cases)
    {
        EXPECT_EQ(entries[c.id].text, c.text);
        EXPECT_EQ(entries[c.id].shortcut, c.shortcut) << c.text;
        EXPECT_EQ(entries[c.id].enabled, c.enabled) << c.text;
    }

    canvas.setSelectedNoteIds({"a"});
    canvas.copySelectedNotes();
    EXPECT_TRUE(menuEntries(canvas.buildNoteMenu())[7].enabled) << "the clipboard holds notes";

    // On a read-only canvas only Copy remains, since it does not change the pattern. Paste is off
    // although the clipboard now holds notes.
    canvas.editable = false;
    entries = menuEntries(canvas.buildNoteMenu());
    for (const auto id : {1, 2, 7, 3, 4, 5, 11, 12})
        EXPECT_FALSE(entries[id].enabled) << id;
    EXPECT_TRUE(entries[6].enabled);
}

TEST_F(CanvasMenusTest, NoteMenuResultsReachTheCommandsAndTheOwner)
{
    show({fixedNote("a", 0.0, 0.5, 60), fixedNote("b", 2.0, 0.5, 62)});
    canvas.setSelectedNoteIds({"a"});
    calls.clear();

    // One handler serves all six ids because none of these results changes the notes: the owner is
    // merely told. Ids 3, 4 and 5 arrive as retouches 0, 1 and 2, ids 11 and 12 as factors 0.5 and
    // 2, and 0, a dismissed menu, adds nothing.
    auto handler = canvas.noteMenuHandler(0);
    for (const auto id : {3, 4, 5, 11, 12, 0})
        handler(id);
    EXPECT_EQ(calls.retouches, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(calls.stretches, (std::vector<double>{0.5, 2.0}));

    handler(1);
    EXPECT_EQ(canvas.shownNotes().size(), 3u) << "duplicated";

    // The copy changed the content: the old menu's "Delete Note" does nothing.
    handler(2);
    EXPECT_EQ(canvas.shownNotes().size(), 3u);

    // A menu opened on another note than the focused one does nothing either.
    auto onB = canvas.noteMenuHandler(1);
    onB(2);
    EXPECT_EQ(canvas.shownNotes().size(), 3u);
    // Made after the duplication and for the focused note, this handler meets both conditions, so
    // the same id 2 now deletes: three notes become two.
    canvas.noteMenuHandler(canvas.focusedNoteIndex)(2);
    EXPECT_EQ(canvas.shownNotes().size(), 2u);
}

TEST_F(CanvasMenusTest, ARightClickOnANoteSelectsItUnlessItIsSelectedAlready)
{
    show({fixedNote("a", 0.0, 0.5, 60), fixedNote("b", 2.0, 0.5, 62), fixedNote("c", 4.0, 0.5, 64)});
    canvas.setSelectedNoteIds({"a", "b"});

    // The menu opens inside the window's menu host, as in the editor.
    juce::Component window;
    tavrel::PopupMenuPlacement::Host host;
    window.setSize(800, 600);
    window.addAndMakeVisible(viewport);
    // Added after the viewport, so it lies in front of it.
    window.addAndMakeVisible(host);

    const auto right = juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier);
    // Note b is already part of the selection, so the group survives and only the focus moves to
    // index 1. The click on c further down replaces the group instead.
    canvas.mouseDown(Dunvane::test::pointerEvent(canvas, centreOf(1), centreOf(1), right));
    EXPECT_EQ(canvas.getSelectedNoteIds(), (std::vector<juce::String>{"a", "b"}));
    EXPECT_EQ(canvas.focusedNoteIndex, 1);
    EXPECT_EQ(host.getNumChildComponents(), 1) << "the note menu";
    juce::PopupMenu::dismissAllActiveMenus();
    canvas.mouseDown(Dunvane::test::pointerEvent(canvas, centreOf(2), centreOf(2), right));
    EXPECT_EQ(canvas.getSelectedNoteIds(), std::vector<juce::String>{"c"});
    juce::PopupMenu::dismissAllActiveMenus();
    // The viewport belongs to the fixture and outlives the local window, so it is detached while
    // both still exist.
    window.removeChildComponent(&viewport);
}

//==============================================================================
// Pitch-row menu

TEST_F(CanvasMenusTest, PitchChoicesEncodeTheirTargetInTheItemId)
{
    show({fixedNote("a", 0.0, 0.5, 60)});

    auto written = menuEntries(canvas.buildPitchLaneMenu(-1));
    // A fixed pitch has the id 769 plus its MIDI note, which gives 769 for note 0 and 896 for note
    // 127.
    EXPECT_EQ(written.size(), 128u);
    EXPECT_EQ(written.begin()->first, 769);
    EXPECT_EQ(written.rbegin()->first, 896);
    EXPECT_EQ(written[769 + 60].text, "Fixed " + middleDot + " C3  MIDI 60");
    // The fixed notes are grouped in submenus of one octave. Note 60 is C3 here, so the first
    // group, notes 0 to 11, runs from C-2 to B-2.
    EXPECT_EQ(topLevelTexts(canvas.buildPitchLaneMenu(-1))[0], "C-2 - B-2");

    canvas.setPitchContext(1, 5, 0, 0);
    // With five degrees, degree n has the id 288 + n: 289 to 293. The 128 fixed notes are still
    // offered beside them.
    auto scale = menuEntries(canvas.buildPitchLaneMenu(-1));
    EXPECT_EQ(scale[289].text, "Scale " + middleDot + " Degree 1");
    EXPECT_EQ(scale[293].text, "Scale " + middleDot + " Degree 5");
    EXPECT_EQ(scale.count(294), 0u);
    EXPECT_EQ(scale.size(), 5u + 128u);

    canvas.setPitchContext(0, 7, 0, 0);
    // Input keys count from zero in the id and from one in the text, so 545 is "Note 1" and 552 is
    // "Note 8".
    auto input = menuEntries(canvas.buildPitchLaneMenu(-1));
    EXPECT_EQ(input[545].text, "Note 1 (lowest key)");
    EXPECT_EQ(input[552].text, "Note 8");
    EXPECT_EQ(input.count(553), 0u);
    // Index 9 follows the eight key items and one more entry; the fixed notes have moved into a
    // submenu of their own.
    EXPECT_EQ(topLevelTexts(canvas.buildPitchLaneMenu(-1))[9], "Fixed note");
}

TEST_F(CanvasMenusTest, OctaveItemsStopAtTheEndsOfTheRange)
{
    struct Case
    {
        int midi;
        bool up, down;
    };
    // An octave is 12 semitones and the result must stay within 0 to 127. From 115 up gives 127,
    // which is allowed, but 116 would give 128. From 12 down gives 0, but 11 would give -1.
    for (const auto& c : {Case{116, false, true}, Case{115, true, true}, Case{11, true, false}, Case{12, true, true}})
    {
        show({fixedNote("a", 0.0, 0.5, c.midi)});
        auto entries = menuEntries(canvas.buildPitchLaneMenu(0));
        EXPECT_EQ(entries[2002].text, "Octave up");
        EXPECT_EQ(entries[2002].enabled, c.up) << c.midi;
        EXPECT_EQ(entries[2001].enabled, c.down) << c.midi;
        EXPECT_TRUE(entries[2003].enabled) << c.midi;
        EXPECT_EQ(topLevelTexts(canvas.buildPitchLaneMenu(0))[0],
                  juce::String(c.midi == 116 ? "G#7" : c.midi == 115 ? "G7" : c.midi == 11 ? "B-2" : "C-1") + " "
                      + middleDot + " Section notes");
    }
}

TEST_F(CanvasMenusTest, RowResultsMoveTheRowsNotes)
{
    show({fixedNote("a", 0.0, 0.5, 60), fixedNote("b", 2.0, 0.5, 60), fixedNote("c", 4.0, 0.5, 64)});
    const auto row = laneOf({3, 60, 0, 0});
    // Both notes on the row go from 60 to 72 in a single edit, hence one begin and one hand-over
    // for two notes. The note on row 64 stays.
    canvas.pitchLaneMenuHandler(row)(2002);
    EXPECT_EQ(note(0).target.fixedMidiNote, 72);
    EXPECT_EQ(note(1).target.fixedMidiNote, 72);
    EXPECT_EQ(note(2).target.fixedMidiNote, 64);
    EXPECT_EQ(calls.editBegins, 1);
    EXPECT_EQ(calls.notesEdited, 1);

    // The row's key contains its pitch, so after the move it has to be looked up again under 72.
    canvas.pitchLaneMenuHandler(laneOf({3, 72, 0, 0}))(769 + 67);
    EXPECT_EQ(note(0).target.fixedMidiNote, 67);

    // A stale menu does nothing.
    auto stale = canvas.pitchLaneMenuHandler(laneOf({3, 67, 0, 0}));
    canvas.setSelectedNoteIds({"c"});
    // Moving c by keyboard edits the content after the handler was made. That is enough to make
    // the handler stale, although its own row did not change.
    canvas.keyPressed(juce::KeyPress(juce::KeyPress::upKey));
    stale(769 + 50);
    EXPECT_EQ(note(0).target.fixedMidiNote, 67);
}

TEST_F(CanvasMenusTest, LiveRowsOfferTheHeldKeysAndKeepTheirFourPermanentRows)
{
    show({test::aNote("i").at(0.0).lasting(1.0).inputKey(1).octave(4)});
    canvas.setPitchContext(0, 7, 0, 0);
    const auto used = laneOf({2, 1, 0, 4});
    // No note uses input key 3; the row is there because it is one of the permanent ones.
    const auto empty = laneOf({2, 3, 0, 0});
    ASSERT_GE(used, 0);
    ASSERT_GE(empty, 0);

    auto entries = menuEntries(canvas.buildPitchLaneMenu(used));
    // Input key 1 has the id 545 + 1 = 546.
    EXPECT_TRUE(entries[546].ticked) << "the row's own step";
    EXPECT_FALSE(entries[545].ticked);
    EXPECT_FALSE(entries[2002].enabled) << "octave 4 is the highest";
    EXPECT_TRUE(entries[2001].enabled);
    const auto texts = topLevelTexts(canvas.buildPitchLaneMenu(used));
    EXPECT_TRUE(texts[0].endsWith(middleDot + " Section notes")) << texts[0];
    EXPECT_EQ(texts[1], "Move notes to");

    // An empty permanent row can be neither re-pointed nor deleted.
    EXPECT_FALSE(canvas.isLaneActionable(empty));
    EXPECT_FALSE(menuEntries(canvas.buildPitchLaneMenu(empty))[2003].enabled);

    // Octave down moves the row's note.
    canvas.pitchLaneMenuHandler(used)(2001);
    EXPECT_EQ(note(0).octave, 3);
    EXPECT_EQ(note(0).target.index, 1);
}

TEST_F(CanvasMenusTest, AnInputStepCannotKeepAnOctaveOutsideTheRange)
{
    show({test::aNote("i").at(0.0).lasting(1.0).inputKey(0).octave(5)});
    canvas.setPitchContext(0, 7, 0, 0);
    calls.clear();
    const auto row = laneOf({2, 0, 0, 5});
    ASSERT_GE(row, 0);
    // Id 547 asks for input key 2. Octave 5 is out of range for that key, so the choice is refused
    // with a message before an edit begins, and the note keeps its key. With octave 2 below, the
    // same choice succeeds and the octave is kept.
    canvas.pitchLaneMenuHandler(row)(547);
    EXPECT_EQ(calls.messages,
              juce::StringArray("This pitch cannot keep the row's current octave. Lower its octave first."));
    EXPECT_EQ(note(0).target.index, 0);
    EXPECT_EQ(calls.editBegins, 0);

    show({test::aNote("i").at(0.0).lasting(1.0).inputKey(0).octave(2)});
    canvas.pitchLaneMenuHandler(laneOf({2, 0, 0, 2}))(547);
    EXPECT_EQ(note(0).target.index, 2);
    EXPECT_EQ(note(0).octave, 2);
}

TEST_F(CanvasMenusTest, AddingARowThatExistsChangesNothing)
{
    show({fixedNote("a", 0.0, 0.5, 60)});
    // Compared after the first request to show that choosing a pitch which already has a row does
    // not even advance this counter.
    const auto generation = canvas.generation;
    canvas.pitchLaneMenuHandler(-1)(769 + 60);
    EXPECT_EQ(canvas.lanes.size(), 1u);
    EXPECT_EQ(canvas.generation, generation);

    // Note 62 has no row yet, so one is added and made active. It can be acted on without holding
    // a note, unlike an empty permanent row.
    canvas.pitchLaneMenuHandler(-1)(769 + 62);
    ASSERT_EQ(canvas.lanes.size(), 2u);
    EXPECT_EQ(canvas.activeLaneIndex(), laneOf({3, 62, 0, 0}));
    EXPECT_TRUE(canvas.isLaneActionable(laneOf({3, 62, 0, 0}))) << "an empty row of the user's own";
}

TEST_F(CanvasMenusTest, DeletingTheLastRowWithNotesLeavesNoDefaultRow)
{
    show({fixedNote("a", 0.0, 0.5, 64)});
    canvas.activateLane(0, true);
    calls.clear();
    // Item 2003 deletes the row together with its note. The pattern is then empty, and the canvas
    // must not put a default row in its place.
    canvas.pitchLaneMenuHandler(0)(2003);
    EXPECT_TRUE(canvas.shownNotes().empty());
    EXPECT_TRUE(canvas.lanes.empty());
    EXPECT_EQ(calls.notesEdited, 1);
}

//==============================================================================
// View menu

TEST_F(CanvasMenusTest, TheViewMenuShowsWhatEachChoiceCanDo)
{
    show({fixedNote("a", 0.0, 0.5, 60)});
    auto entries = menuEntries(canvas.buildViewMenu());
    EXPECT_FALSE(entries[6].enabled) << "Scale notes needs a scale";
    EXPECT_TRUE(entries[1].enabled);
    EXPECT_TRUE(entries[2].ticked) << "Used pitches";
    EXPECT_EQ(entries[8].text, "Add pitch row" + juce::String::charToString((juce::juce_wchar)0x2026));
    EXPECT_TRUE(entries[201].ticked);
    EXPECT_TRUE(entries[301].enabled);
    EXPECT_FALSE(entries[302].enabled);
    EXPECT_EQ(entries.count(7), 0u) << "no guide events";
    EXPECT_FALSE(topLevelTexts(canvas.buildViewMenu()).contains("Chords"));

    // These fields are set directly, and the menu is built again because entries is only a
    // snapshot. The guide note brings in item 7, the new pitch context enables item 6.
    canvas.referenceNotes = {fixedNote("g", 0.0, 4.0, 48)};
    canvas.setPitchContext(2, 7, 0, 0xab5);
    canvas.pitchZoomActive = true;
    canvas.zoomedLaneHeight = 72.0f;
    entries = menuEntries(canvas.buildViewMenu());
    EXPECT_TRUE(entries[6].enabled);
    EXPECT_FALSE(entries[3].enabled) << "rows at 72 px";
    EXPECT_TRUE(entries[4].enabled);
    EXPECT_TRUE(entries[5].ticked) << "Stay in scale";
    EXPECT_EQ(entries[7].text, "Show chords in the grid");
    EXPECT_TRUE(entries[7].ticked);
}

TEST_F(CanvasMenusTest, ViewResultsChangeTheViewAndTheSettings)
{
    show({fixedNote("a", 0.0, 0.5, 60)});
    // Unlike the note and row handlers, this one stays usable after its own choices have changed
    // the view, so one instance runs through the whole test.
    auto handler = canvas.viewMenuHandler();
    handler(1);
    EXPECT_EQ(canvas.pitchViewId(), Canvas::allNotesView);
    EXPECT_EQ(canvas.lanes.size(), 128u) << "the combo box's change ran";
    handler(5);
    // Stay in scale starts switched on, so the first choice of item 5 turns it off and reports
    // that once.
    EXPECT_FALSE(canvas.stayInScale);
    EXPECT_EQ(calls.stayInScaleChanges, std::vector<bool>{false});
    handler(7);
    EXPECT_FALSE(canvas.showChordsInGrid);
    // Item 301 sets the time zoom to one bar, and 201 sets it back to 0, the choice that is ticked
    // in a fresh menu.
    handler(301);
    EXPECT_DOUBLE_EQ(canvas.timeZoomBars, 1.0);
    handler(201);
    EXPECT_DOUBLE_EQ(canvas.timeZoomBars, 0.0);
}
} // namespace
