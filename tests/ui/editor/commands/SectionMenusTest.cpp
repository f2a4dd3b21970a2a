/*
 * Builds the Section and timing menus straight from a song, flattens them into plain rows, and
 * compares those rows with what that song should offer. Choices are made by passing item ids to
 * the editor's result handlers together with the song as it was when the menu opened, so no window
 * is needed; one test opens the real menus and drives them by keyboard. Effects are read back from
 * the processor's project, the undo count, the status text and the editor's child components. The
 * tests call open() before they use the editor, because that call creates it.
 */
#include "ui/editor/DunvaneAudioProcessorEditor.h"
#include "ui/timeline/TimelineCanvas.h"

#include "model/SectionFlattening.h"
#include "ui/editor/EditorTestSupport.h"

#include <optional>
#include <vector>

// The Section tile's menu and the length and snap menus: what they offer for
// a song, and what a choice does (nothing, once the song changed).

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
// Both symbols are built from their code points because a juce::String made from a plain char
// literal expects ASCII.
const juce::String ellipsis = juce::String::charToString((juce::juce_wchar)0x2026);
const juce::String times = juce::String::charToString((juce::juce_wchar)0x00d7);

// One menu row copied out by value, so a test can go on reading it after the menu it came from is
// gone.
struct SectionMenuLine
{
    juce::String text; // "-" for a separator
    int id = 0;
    bool enabled = false, ticked = false, header = false;
    // Empty for a row that opens no submenu, which keeps that case apart from a submenu that has
    // no rows.
    std::optional<juce::PopupMenu> submenu;
};

std::vector<SectionMenuLine> sectionMenuLines(const juce::PopupMenu& menu)
{
    std::vector<SectionMenuLine> lines;
    // The iterator starts before the first item, so next() has to succeed before getItem() is
    // called. It does not descend into submenus; their rows are reached through the copy kept in
    // each line.
    for (juce::PopupMenu::MenuItemIterator items(menu); items.next();)
    {
        const auto& item = items.getItem();
        SectionMenuLine line{item.isSeparator ? juce::String("-") : item.text,
                             item.itemID,
                             item.isEnabled,
                             item.isTicked,
                             item.isSectionHeader,
                             std::nullopt};
        // The item owns its submenu, so the menu itself is copied rather than the pointer.
        if (item.subMenu != nullptr)
            line.submenu = *item.subMenu;
        lines.push_back(std::move(line));
    }
    return lines;
}

juce::StringArray textsOf(const std::vector<SectionMenuLine>& lines)
{
    juce::StringArray texts;
    for (const auto& line : lines)
        texts.add(line.text);
    return texts;
}

// Returns the first row with exactly this text, or null if there is none. The pointer leads into
// the given vector: with a temporary such as sectionMenu(0), it is valid only until the end of the
// full expression, so the field must be read right there.
const SectionMenuLine* lineNamed(const std::vector<SectionMenuLine>& lines, const juce::String& text)
{
    for (const auto& line : lines)
        if (line.text == text)
            return &line;
    return nullptr;
}

// The lines of the submenu with this title.
std::vector<SectionMenuLine> submenuLines(const juce::PopupMenu& menu, const juce::String& title)
{
    // Kept in a named local because the pointer found next refers to an element of it.
    const auto lines = sectionMenuLines(menu);
    const auto* line = lineNamed(lines, title);
    if (line == nullptr || !line->submenu.has_value())
    {
        // ADD_FAILURE records the failure but does not stop the test, hence the empty result.
        // Callers assert the size before they index into the rows.
        ADD_FAILURE() << "no submenu " << title;
        return {};
    }
    return sectionMenuLines(*line->submenu);
}

// A 4-bar Section "Verse" on the 1/16 grid with a note at beat 9 and
// another at 0.
Section verseSection(const juce::String& name = "Verse")
{
    // Note "b" runs from beat 9 to 9.5. Two bars of four beats end at 8 and would cut it, while
    // four bars end at 16 and hold it; the length and progression tests rely on this.
    return aSection(name).patterns({aPattern("Pattern 1")
                                        .category("Custom")
                                        .length(16.0)
                                        .quantized(Quantization::sixteenth)
                                        .notes({fixedNote("a", 0.0, 0.5, 60), fixedNote("b", 9.0, 0.5, 64)})});
}

// A 2-bar Section whose progression sets its length.
Section chordSection(const juce::String& name)
{
    // Two chords of 4 beats each fill the 8 beats exactly.
    return aSection(name).withProgression().patterns(
        {aPattern("Pattern 1")
             .category("Custom")
             .length(8.0)
             .progression({fixedNote("c", 0.0, 4.0, 60), fixedNote("f", 4.0, 4.0, 65)})});
}

Project menuSong(std::vector<Section> sections, PitchSource source = PitchSource::written)
{
    return aProject().pitchSource(source).sections(std::move(sections));
}

// Each test gets a fresh fixture, so an editor and its undo history are not shared between tests.
class SectionMenusTest : public EditorTest
{
protected:
    void open(const Project& song)
    {
        editor = openEditorOn(song);
    }

    // What a choice is checked against: the tile's index, its repeat count and the whole song at
    // the moment the menu opens. Calling this in the same statement as the choice plays an
    // unchanged song; keeping the result and editing the song first plays a stale menu. The index
    // must be in range, since it is used unchecked.
    DunvaneAudioProcessorEditor::SectionMenuOpening openingOf(int sectionIndex)
    {
        const auto song = processor->getProject();
        return {sectionIndex, song.sections[(size_t)sectionIndex].repeatCount, song};
    }

    // Builds the menu anew from the current song, so rows taken before an edit do not show that
    // edit.
    std::vector<SectionMenuLine> sectionMenu(int sectionIndex)
    {
        return sectionMenuLines(editor->buildSectionMenu(processor->getProject(), sectionIndex));
    }

    // One builder serves both timing menus: true gives the Section lengths, false the snap grids.
    // The same flag must go to onSectionTimingMenuResult, because the ids overlap: 4 means 4 bars
    // in one and 1/16 in the other.
    std::vector<SectionMenuLine> timingMenu(bool durationHalf)
    {
        return sectionMenuLines(editor->buildSectionTimingMenu(processor->getProject(), durationHalf));
    }

    // Null until open() runs; a second open() would replace the editor.
    std::unique_ptr<DunvaneAudioProcessorEditor> editor;
};
} // namespace

//==============================================================================
// Section menu

TEST_F(SectionMenusTest, TheSectionMenuOffersItsCommandsInOrder)
{
    open(menuSong({verseSection(), verseSection("Chorus")}));
    const auto lines = sectionMenu(0);
    EXPECT_EQ(textsOf(lines),
              juce::StringArray("Rename Section", "Duplicate Section", "Scale" + ellipsis, "Repeat",
                                "Bake octave into notes", "Copy progression from", "-", "Delete Section"));
    // The ids do not follow the row order: Bake is 4 but stands above Delete, which is 3. The
    // result handler goes by id, so rows may move as long as their ids stay.
    const std::pair<const char*, int> ids[] = {
        {"Rename Section", 1}, {"Duplicate Section", 2}, {"Delete Section", 3}, {"Bake octave into notes", 4}};
    for (const auto& [text, id] : ids)
        EXPECT_EQ(lineNamed(lines, text)->id, id) << text;
    EXPECT_EQ(lineNamed(lines, "Scale" + ellipsis)->id, 5);
    EXPECT_TRUE(lineNamed(lines, "Duplicate Section")->enabled);
    // No Pattern shifts its octave.
    EXPECT_FALSE(lineNamed(lines, "Bake octave into notes")->enabled);

    // No other Section has a progression.
    const auto sources = submenuLines(editor->buildSectionMenu(processor->getProject(), 0), "Copy progression from");
    // With nothing to copy from, the submenu still holds one disabled row that says why. The size
    // is asserted because the next lines index the first row.
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0].text, "No other Section has a progression");
    EXPECT_FALSE(sources[0].enabled);

    // An invalid index builds nothing.
    EXPECT_TRUE(sectionMenu(2).empty());
}

TEST_F(SectionMenusTest, ItemsThatWouldBeRefusedAreDisabledOrLeftOut)
{
    // 64 Sections: no room for a duplicate.
    std::vector<Section> many(64, chordSection("Chords"));
    // Replacing one entry keeps the count at 64, so the song stays full.
    many[0] = verseSection();
    open(menuSong(many));
    EXPECT_FALSE(lineNamed(sectionMenu(0), "Duplicate Section")->enabled);
    EXPECT_TRUE(lineNamed(sectionMenu(0), "Delete Section")->enabled);

    // Live: a Section cannot have a scale of its own.
    auto live = menuSong({verseSection(), verseSection("Chorus")}, PitchSource::chordInput);
    // A shift on the Pattern is what gives Bake something to do; without one the row is disabled.
    live.sections[1].sequence[0].modifiers.registerOffset = -1;
    open(live);
    // In live mode the Scale row is left out rather than disabled, so the lookup itself has to
    // come back null.
    EXPECT_EQ(lineNamed(sectionMenu(1), "Scale" + ellipsis), nullptr);
    EXPECT_TRUE(lineNamed(sectionMenu(1), "Bake octave into notes")->enabled);
}

TEST_F(SectionMenusTest, RepeatCountsFromOneToEightTickTheCurrentOne)
{
    auto song = menuSong({verseSection(), verseSection("Chorus")});
    song.sections[1].repeatCount = 3;
    open(song);
    const auto repeats = submenuLines(editor->buildSectionMenu(processor->getProject(), 1), "Repeat");
    ASSERT_EQ(repeats.size(), 8u);
    for (int count = 1; count <= 8; ++count)
    {
        // Counts start at 1 and rows at 0: count 3 is found in row 2.
        const auto& line = repeats[(size_t)count - 1];
        EXPECT_EQ(line.text, times + juce::String(count));
        // The offset of 100 keeps repeat ids 101 to 108 clear of the command ids 1 to 5 and of the
        // progression sources, which start from 200.
        EXPECT_EQ(line.id, 100 + count);
        EXPECT_TRUE(line.enabled) << count;
        EXPECT_EQ(line.ticked, count == 3) << count;
    }

    // The current count changes nothing; another is one undoable change.
    editor->onSectionMenuResult(103, openingOf(1));
    EXPECT_EQ(undoSteps(), 0);
    editor->onSectionMenuResult(105, openingOf(1));
    EXPECT_EQ(processor->getProject().sections[1].repeatCount, 5);
    EXPECT_EQ(undoSteps(), 1);
}

TEST_F(SectionMenusTest, ProgressionsOfOtherSectionsAreOfferedWhenTheyWouldFit)
{
    // Verse's note at beat 9 lies beyond Bridge's two bars; Outro fits.
    auto outro = chordSection("Outro");
    // At 16 beats the Outro has room for the Verse's note at beat 9, even though its own chords
    // end at beat 8. The Section's length decides the fit, not where its last chord stops.
    outro.sequence[0].lengthBeats = 16.0;
    open(menuSong({verseSection(), chordSection("Bridge"), verseSection("Chorus"), outro}));
    const auto sources = submenuLines(editor->buildSectionMenu(processor->getProject(), 0), "Copy progression from");
    // Of the four Sections, the Verse is the target and Chorus has no progression, which leaves
    // Bridge and Outro.
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0].text, "Bridge");
    EXPECT_EQ(sources[0].id, 201);
    EXPECT_FALSE(sources[0].enabled);
    EXPECT_EQ(sources[1].text, "Outro");
    // The id is 200 plus the Section's index in the song, not its row: Outro is the second row but
    // Section 3, so 203. Counting rows instead would copy from the wrong Section.
    EXPECT_EQ(sources[1].id, 203);
    EXPECT_TRUE(sources[1].enabled);

    editor->onSectionMenuResult(203, openingOf(0));
    const auto song = processor->getProject();
    EXPECT_TRUE(song.sections[0].hasProgression);
    EXPECT_EQ(editor->statusText, "Verse now has the progression of Outro. Undo restores it.");
}

TEST_F(SectionMenusTest, ChoicesReachTheirCommands)
{
    auto song = menuSong({verseSection(), verseSection("Chorus"), verseSection("Outro")});
    song.sections[1].sequence[0].modifiers.registerOffset = 1;
    open(song);

    // Rename changes no song data yet; it only places the name editor on the chosen tile, so the
    // check looks at the editor's state.
    editor->onSectionMenuResult(1, openingOf(2));
    EXPECT_EQ(editor->renamingSectionIndex, 2);
    EXPECT_TRUE(editor->sectionNameEditor.isVisible());
    EXPECT_EQ(editor->sectionNameEditor.getText(), "Outro");
    editor->sectionNameEditor.onEscapeKey();

    // Baking moves the shift from the Pattern into its notes: the Pattern's offset goes from 1 to
    // 0, the note's octave becomes 1, and its written pitch stays 64.
    editor->onSectionMenuResult(4, openingOf(1));
    EXPECT_EQ(processor->getProject().sections[1].sequence[0].modifiers.registerOffset, 0);
    EXPECT_EQ(processor->getProject().sections[1].sequence[0].notes[1].target.fixedMidiNote, 64);
    EXPECT_EQ(processor->getProject().sections[1].sequence[0].notes[1].octave, 1);

    editor->onSectionMenuResult(2, openingOf(0));
    EXPECT_EQ(editor->statusText, "Duplicated section Verse");
    // Asserted because the next opening reads Section 3, which exists only if the duplicate was
    // made.
    ASSERT_EQ(processor->getProject().sections.size(), 4u);

    // The copy of Verse lands ahead of Outro, which pushes Outro from index 2 to 3.
    editor->onSectionMenuResult(3, openingOf(3));
    EXPECT_EQ(editor->statusText, "Deleted Outro; Undo restores it");
    EXPECT_EQ(processor->getProject().sections.size(), 3u);

    // Dismissed: nothing.
    const auto snapshot = processor->getProjectSnapshot();
    const auto status = editor->statusText;
    // JUCE reports 0 for a menu that was closed without a choice, so no item may use that id.
    editor->onSectionMenuResult(0, openingOf(0));
    EXPECT_EQ(processor->getProjectSnapshot(), snapshot);
    EXPECT_EQ(editor->statusText, status);
}

TEST_F(SectionMenusTest, AChoiceAfterTheSongChangedDoesNothing)
{
    open(menuSong({verseSection(), verseSection("Chorus"), verseSection("Outro")}));
    const auto opened = openingOf(1);

    // An AI client deletes Verse while the menu is open: "Delete Section"
    // on the second tile would now delete Outro.
    auto changed = processor->getProject();
    // After this, index 1 is still valid but names Outro instead of Chorus. A range check alone
    // would let the choice through; the song has to be compared as well.
    changed.sections.erase(changed.sections.begin());
    ASSERT_TRUE(processor->replaceProject(changed, true, true).wasOk());
    const auto snapshot = processor->getProjectSnapshot();
    // The five commands and one repeat count, ×2, are each tried with the same stale opening.
    for (const auto id : {1, 2, 3, 4, 5, 102})
    {
        editor->onSectionMenuResult(id, opened);
        EXPECT_EQ(processor->getProjectSnapshot(), snapshot) << id;
    }
    // Rename and Scale leave the song alone even when they work, so the snapshot cannot show that
    // they were ignored. Their two components must have stayed hidden.
    EXPECT_FALSE(editor->sectionScalePopover.isVisible());
    EXPECT_FALSE(editor->sectionNameEditor.isVisible());

    // Another active Section alone moves no tile: the choice still counts.
    ASSERT_TRUE(processor->selectSection(1, true).wasOk());
    // Taken while Section 1 is active; the active Section then changes before the choice is made,
    // and the delete must still go through.
    auto openedAgain = openingOf(0);
    ASSERT_TRUE(processor->selectSection(0, true).wasOk());
    editor->onSectionMenuResult(3, openedAgain);
    EXPECT_EQ(processor->getProject().sections.size(), 1u);
}

TEST_F(SectionMenusTest, ScaleOpensThePopoverAtTheTileAndADeletedSectionClosesIt)
{
    auto song = menuSong({verseSection(), verseSection("Chorus")});
    // Roots count semitones up from C, so 9 is A.
    song.sections[1].scale = ScaleSpec{9, "Minor"};
    open(song);
    editor->onSectionMenuResult(5, openingOf(1));

    auto& popover = editor->sectionScalePopover;
    ASSERT_TRUE(popover.isVisible());
    EXPECT_EQ(popover.getParentComponent(), &editor->contentWrapper);
    EXPECT_EQ(popover.sectionIndex, 1);
    EXPECT_EQ(popover.title.getText(), "Chorus scale");
    EXPECT_EQ(popover.rootList.getText(), "A");
    EXPECT_EQ(popover.rootList.getItemText(1), "C#");
    // Tile bounds are in the strip's coordinates while the popover is a child of contentWrapper,
    // so they are converted before positions are compared.
    const auto tile =
        editor->contentWrapper.getLocalArea(&editor->sequenceStrip, editor->sequenceStrip.getTileBounds(1));
    EXPECT_EQ(popover.getX(), tile.getX());
    EXPECT_EQ(popover.getY(), tile.getBottom() + 6);

    // The choice becomes one undoable change "Change Section scale".
    popover.rootList.setSelectedId(5, juce::sendNotificationSync);
    popover.applyButton.triggerClick();
    // triggerClick() posts its click instead of running it at once, so messages must be pumped
    // until the change arrives. List ids are the root plus one, as an id of 0 means no selection:
    // id 5 gives root 4, which is E.
    EXPECT_TRUE(pumpUntil([&] { return processor->getProject().sections[1].scale->root == 4; }, 2000));
    EXPECT_FALSE(popover.isVisible());

    // Deleting the Section under an open popover closes it at the next refresh.
    editor->onSectionMenuResult(5, openingOf(1));
    ASSERT_TRUE(popover.isVisible());
    auto changed = processor->getProject();
    // Removes Chorus, the Section the open popover refers to.
    changed.sections.pop_back();
    ASSERT_TRUE(processor->replaceProject(changed, true, true).wasOk());
    editor->syncFromProject();
    EXPECT_FALSE(popover.isVisible());
    // The dismiss layer is a component with its own visibility, so hiding the popover alone would
    // not prove that it is gone.
    EXPECT_FALSE(popover.dismissLayer.isVisible());
    EXPECT_EQ(popover.sectionIndex, -1);
}

// Bridge → Scale… → D Dorian → Apply, later Verse → Delete Section, then one
// Undo: only the Verse comes back; the Bridge keeps D Dorian.
TEST_F(SectionMenusTest, OneUndoAfterDeletingASectionKeepsTheScaleChosenBefore)
{
    open(menuSong({verseSection(), verseSection("Bridge")}));
    editor->onSectionMenuResult(5, openingOf(1));
    auto& popover = editor->sectionScalePopover;
    ASSERT_TRUE(popover.isVisible());
    popover.rootList.setSelectedId(3, juce::sendNotificationSync); // D
    // ComboBox item ids are never 0, so 0 can stand for "not found". The scale is looked up by
    // name to keep the test independent of the list's order.
    int dorian = 0;
    for (int i = 0; i < popover.scaleList.getNumItems(); ++i)
        if (popover.scaleList.getItemText(i) == "Dorian")
            dorian = popover.scaleList.getItemId(i);
    ASSERT_NE(dorian, 0);
    popover.scaleList.setSelectedId(dorian, juce::sendNotificationSync);
    popover.applyButton.triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return processor->getProject().sections[1].scale.has_value(); }, 2000));
    // Taken after the scale has arrived and before the deletion. This is the exact state that a
    // single undo has to bring back; had the two edits merged into one step, the scale would
    // vanish too.
    const auto withDorian = processor->getProject();
    ASSERT_TRUE(sameScale(*withDorian.sections[1].scale, ScaleSpec{2, "Dorian"}));

    editor->onSectionMenuResult(3, openingOf(0));
    ASSERT_EQ(processor->getProject().sections.size(), 1u);

    ASSERT_TRUE(processor->undoManager.undo());
    const auto song = processor->getProject();
    ASSERT_EQ(song.sections.size(), 2u);
    EXPECT_EQ(song.sections[0].name, "Verse");
    EXPECT_TRUE(sameProject(song, withDorian, false)) << "the Bridge keeps D Dorian";
}

TEST_F(SectionMenusTest, TheTileAndTheTimingButtonsOpenTheirMenus)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY(); // the menu opens a window
    open(menuSong({verseSection(), verseSection("Chorus")}));
    editor->sequenceStrip.onMenu(1);
    // dismissAllActiveMenus() returns whether any menu was open, which makes it the proof that the
    // callback showed one.
    EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus());
    for (auto* button : {&editor->sectionLengthButton, &editor->snapButton})
    {
        button->onClick();
        EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus()) << button->getButtonText();
    }
    // The dismissed menus report back through posted messages, so these must run before the undo
    // count means anything.
    pumpUntilPostedMessagesRan();
    EXPECT_EQ(undoSteps(), 0);

    // A choice reaches its command: the tile menu's first item renames.
    editor->sequenceStrip.onMenu(1);
    // An open popup menu is the current modal component, which gives the test something to send
    // keys to. Down highlights the first item that can be chosen and Return picks it.
    auto* menu = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE(menu, nullptr);
    menu->keyPressed(juce::KeyPress(juce::KeyPress::downKey));
    menu->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_TRUE(pumpUntil([&] { return editor->renamingSectionIndex == 1; }, 2000));

    // The snap menu's first item (under its heading) turns snapping off.
    editor->sectionNameEditor.onEscapeKey();
    editor->snapButton.onClick();
    menu = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE(menu, nullptr);
    menu->keyPressed(juce::KeyPress(juce::KeyPress::downKey));
    menu->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    // The snap choice goes to Section 0, the active one, even though the tile menu was opened on
    // tile 1.
    EXPECT_TRUE(pumpUntil(
        [&] { return processor->getProject().sections[0].sequence[0].quantization == Quantization::free; }, 2000));
    EXPECT_EQ(editor->statusText, "Snap off: notes go exactly where you draw or drop them.");
}

//==============================================================================
// Timing menu

TEST_F(SectionMenusTest, LengthsThatWouldCutNotesAreDisabledAndTheCurrentOneIsANoOp)
{
    open(menuSong({verseSection()}));
    const auto lines = timingMenu(true);
    EXPECT_EQ(textsOf(lines), juce::StringArray({"1 bar", "2 bars", "4 bars", "8 bars", "16 bars", "-",
                                                 "Shorter lengths would cut notes or sustain"}));
    // Each id is the number of bars. The note ending at beat 9.5 rules out 1 bar (4 beats) and 2
    // bars (8 beats); from 4 bars (16 beats) up it fits.
    const std::pair<int, bool> expected[] = {{1, false}, {2, false}, {4, true}, {8, true}, {16, true}};
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        EXPECT_EQ(lines[i].id, expected[i].first);
        EXPECT_EQ(lines[i].enabled, expected[i].second) << lines[i].text;
        EXPECT_EQ(lines[i].ticked, expected[i].first == 4) << lines[i].text;
    }
    EXPECT_FALSE(lines.back().enabled);

    const auto snapshot = processor->getProjectSnapshot();
    // Id 4 is the Section's present length, so the handler must leave the song and the undo
    // history alone.
    editor->onSectionTimingMenuResult(4, true, processor->getProject());
    EXPECT_EQ(processor->getProjectSnapshot(), snapshot);
    EXPECT_EQ(undoSteps(), 0);

    editor->onSectionTimingMenuResult(8, true, processor->getProject());
    // 8 bars of 4 beats make 32 beats.
    EXPECT_EQ(sectionLengthBeats(processor->getProject().sections[0]), 32.0);
    EXPECT_EQ(editor->statusText, "Section duration set to 8 bars");
    // The button may show more after the length, so the text is cut just behind " bars" before it
    // is compared.
    EXPECT_EQ(editor->sectionLengthButton.getButtonText().upToFirstOccurrenceOf(" bars", true, false),
              "Length: 8 bars");
}

TEST_F(SectionMenusTest, AProgressionBoundSectionOffersOnlyItsOwnLength)
{
    open(menuSong({chordSection("Bridge")}));
    const auto lines = timingMenu(true);
    ASSERT_EQ(lines.size(), 7u);
    // The first five rows are the lengths. The longer ones would cut nothing, yet they are
    // disabled too, because the progression fixes the length at 2 bars.
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(lines[i].enabled, lines[i].id == 2) << lines[i].text;
    EXPECT_TRUE(lineNamed(lines, "2 bars")->ticked);
}

TEST_F(SectionMenusTest, TheSnapMenuTicksTheGridOrTheTripletStep)
{
    open(menuSong({verseSection()}));
    auto lines = timingMenu(false);
    EXPECT_EQ(textsOf(lines), juce::StringArray({"Snap drawn and moved notes to", "Off", "1/4", "1/8", "1/16", "1/32",
                                                 "-", "1/4T", "1/8T", "1/16T", "-",
                                                 "Written notes stay put: Quantize in the tool rail moves them"}));
    EXPECT_TRUE(lines[0].header);
    for (size_t i = 1; i <= 5; ++i)
    {
        EXPECT_EQ(lines[i].id, (int)i);
        EXPECT_EQ(lines[i].ticked, lines[i].text == "1/16") << lines[i].text;
    }
    // The separator in row 6 uses up a row but no id, so from here on ids trail rows by one: row 7
    // is id 6 (1/4T) and row 9 is id 8 (1/16T).
    for (size_t i = 7; i <= 9; ++i)
    {
        EXPECT_EQ(lines[i].id, (int)i - 1);
        EXPECT_FALSE(lines[i].ticked);
    }
    EXPECT_FALSE(lines.back().enabled);

    // Steps are in beats, and three 1/8T steps fill one beat. While a triplet step is set it takes
    // the tick, although the Section's own grid is still 1/16.
    editor->setTripletSnap(1.0 / 3.0);
    lines = timingMenu(false);
    EXPECT_FALSE(lineNamed(lines, "1/16")->ticked);
    EXPECT_TRUE(lineNamed(lines, "1/8T")->ticked);
}

TEST_F(SectionMenusTest, ATripletSnapIsTheTimelinesOwnAndTouchesNoSong)
{
    open(menuSong({verseSection()}));
    const auto snapshot = processor->getProjectSnapshot();
    editor->onSectionTimingMenuResult(7, false, processor->getProject());
    EXPECT_EQ(processor->getProjectSnapshot(), snapshot);
    EXPECT_EQ(undoSteps(), 0);
    EXPECT_EQ(editor->statusText, "Drawn and moved notes snap to 1/8T. Written notes stay where they are.");
    // The doubles are compared exactly, so the handler has to store the same 1.0 / 3.0 and not a
    // rounded value.
    EXPECT_EQ(editor->getTimelineCanvas().ownSnapBeats, std::optional<double>(1.0 / 3.0));
    EXPECT_TRUE(editor->snapButton.getButtonText().startsWith("Snap: 1/8T ")) << editor->snapButton.getButtonText();
    // The note-length keys follow the triplet grid.
    editor->keyPressed(juce::KeyPress('1'));
    // Key 1 picks half the snap step here: 1/8T gives 1/16T.
    EXPECT_TRUE(editor->statusText.startsWith("Note length 1/16T")) << editor->statusText;

    // The Section's own grid clears the triplet step; an unchanged grid is
    // no song change.
    editor->onSectionTimingMenuResult(4, false, processor->getProject());
    EXPECT_FALSE(editor->getTimelineCanvas().ownSnapBeats.has_value());
    EXPECT_EQ(processor->getProjectSnapshot(), snapshot);
    EXPECT_EQ(editor->statusText, "Drawn and moved notes snap to 1/16. Written notes stay where they are.");

    // Sets 1/4T again so that the next call has something to clear; a negative step means no
    // triplet snap.
    editor->onSectionTimingMenuResult(6, false, processor->getProject());
    editor->setTripletSnap(-1.0);
    EXPECT_FALSE(editor->getTimelineCanvas().ownSnapBeats.has_value());
}

TEST_F(SectionMenusTest, AnotherGridIsOneUndoStepForEveryPattern)
{
    auto verse = verseSection();
    // A second Pattern is needed to show that one choice regrids the whole Section in a single
    // undo step, not just its first Pattern.
    verse.sequence.push_back(verse.sequence[0]);
    verse.sequence[1].notes = {fixedNote("c", 1.0, 0.5, 67)};
    open(menuSong({verse}));
    // Set beforehand so that choosing a plain grid has a triplet step to clear.
    editor->setTripletSnap(2.0 / 3.0);

    editor->onSectionTimingMenuResult(5, false, processor->getProject());
    const auto regridded = processor->getProject();
    ASSERT_EQ(regridded.sections[0].sequence.size(), 2u);
    for (const auto& pattern : regridded.sections[0].sequence)
        EXPECT_EQ(pattern.quantization, Quantization::thirtySecond);
    EXPECT_EQ(editor->trace().lastUndoStepName, "Change Section snap grid");
    EXPECT_EQ(undoSteps(), 1);
    EXPECT_FALSE(editor->getTimelineCanvas().ownSnapBeats.has_value());
    EXPECT_EQ(editor->statusText, "Drawn and moved notes snap to 1/32. Written notes stay where they are.");

    editor->onSectionTimingMenuResult(1, false, processor->getProject());
    EXPECT_EQ(processor->getProject().sections[0].sequence[0].quantization, Quantization::free);
    EXPECT_EQ(editor->statusText, "Snap off: notes go exactly where you draw or drop them.");
    EXPECT_EQ(undoSteps(), 2);

    // The first undo goes from free back to 1/32, the second from 1/32 to 1/16. The second Pattern
    // is checked because undo has to restore it as well.
    ASSERT_TRUE(processor->undoManager.undo());
    ASSERT_TRUE(processor->undoManager.undo());
    EXPECT_EQ(processor->getProject().sections[0].sequence[1].quantization, Quantization::sixteenth);
}

TEST_F(SectionMenusTest, ATimingChoiceAfterTheSongChangedDoesNothing)
{
    open(menuSong({verseSection(), verseSection("Chorus")}));
    const auto opened = processor->getProject();

    // Another Section became the active one: the menu showed Verse.
    ASSERT_TRUE(processor->selectSection(1, true).wasOk());
    // The refresh comes before the status text is recorded, so only the choices below could alter
    // it.
    editor->syncFromProject();
    const auto snapshot = processor->getProjectSnapshot();
    const auto status = editor->statusText;
    // These stand for 8 bars, the 1/32 grid and the 1/8T step. Timing choices carry no Section
    // index and act on the active Section, so here a change of active Section voids them, unlike a
    // choice in the tile menu.
    for (const auto& [id, durationHalf] : {std::pair{8, true}, std::pair{5, false}, std::pair{7, false}})
    {
        editor->onSectionTimingMenuResult(id, durationHalf, opened);
        EXPECT_EQ(processor->getProjectSnapshot(), snapshot) << id;
        EXPECT_EQ(editor->statusText, status) << id;
    }
    // A triplet step is not part of the song, so the snapshot would stay equal even if id 7 had
    // been applied; the canvas has to be checked too.
    EXPECT_FALSE(editor->getTimelineCanvas().ownSnapBeats.has_value());
}
