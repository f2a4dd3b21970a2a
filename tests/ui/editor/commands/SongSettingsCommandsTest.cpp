/*
 * Drives the editor's song settings by setting widget values or calling handlers and editor
 * methods directly, then reads the resulting project, undo step name and status text. A test
 * builds a song, the fixture's open() loads it into the shared processor and returns an editor on
 * it, and the checks compare project snapshots taken before and after the action. Actions that go
 * through the modal reference dialog finish through the message queue, so those tests pump
 * messages before they read the result. The last tests render the editor for a series of theme
 * variants and check actual pixels, which depends on the fixed size that open() gives it.
 */
#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include "kit/ui/DialogParts.h"
#include "kit/ui/Theme.h"
#include "kit/ui/WelcomeDialog.h"
#include "model/ScaleDetection.h"
#include "model/Scales.h"
#include "support/WrittenSwitchPoints.h"
#include "support/WrittenVerse.h"
#include "ui/editor/EditorTestSupport.h"
#include "ui/widgets/ThemePainting.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

using namespace Dunvane;
using namespace Dunvane::test;
namespace theme = tavrel::theme;

namespace
{
// A Live song of one 4-bar Section "Verse" whose notes follow the chord
// ("c0", "c1", "c2") and one written note "w".
Project adaptiveVerseSong()
{
    // The chordTone notes have no pitch of their own, which is what makes a switch to Written ask
    // for a reference harmony; "w" is already fixed at 64 and gives the mixed case. The preview
    // chord "Am7" is the text the dialog tests expect to find in the chord field.
    return aProject()
        .pitchSource(PitchSource::chordInput)
        .previewChord("Am7")
        .sections({aSection("Verse").patterns(
            {aPattern("Pattern 1")
                 .category("Custom")
                 .length(16.0)
                 .quantized(Quantization::sixteenth)
                 .notes({aNote("c0").at(0.0).lasting(1.0).chordTone(0), aNote("c1").at(1.0).lasting(1.0).chordTone(1),
                         aNote("c2").at(2.0).lasting(1.0).chordTone(2), aNote("w").at(3.0).lasting(1.0).fixed(64)})})});
}

// The scale box's menu as (id, text) rows; headings have id -1.
std::vector<std::pair<int, juce::String>> scaleMenuRows(juce::ComboBox& box)
{
    // Rows come out in menu order, so comparing two lists checks order as well as content. The -1
    // for headings cannot clash with a selectable row, because catalogue rows count up from 1 and
    // detected rows from 1000.
    std::vector<std::pair<int, juce::String>> rows;
    for (juce::PopupMenu::MenuItemIterator items(*box.getRootMenu()); items.next();)
    {
        const auto& item = items.getItem();
        rows.emplace_back(item.isSectionHeader ? -1 : item.itemID, item.text);
    }
    return rows;
}

// Looks at direct children only and needs the exact button text. Returns null when nothing
// matches, so callers check the result before using it.
juce::TextButton* dialogButton(juce::Component& dialog, const juce::String& text)
{
    for (auto* child : dialog.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*>(child); button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}

class SongSettingsCommandsTest : public EditorTest
{
protected:
    // The song has to be in the processor before the editor opens on it. The fixed size matters to
    // the rendering tests, which sample positions such as (1300, 780) and clip a header strip 1360
    // pixels wide.
    std::unique_ptr<DunvaneAudioProcessorEditor> open(const Project& song)
    {
        startWith(song);
        auto editor = openEditor();
        editor->welcomeDialog->setVisible(false); // shown on the first open
        editor->setSize(1360, 820);
        return editor;
    }

    // Gives null both when no dialog exists and when the component is not an AlertWindow. The
    // editor keeps the pointer, so fetch it again after another dialog has been requested.
    static juce::AlertWindow* referenceDialogOf(DunvaneAudioProcessorEditor& editor)
    {
        return dynamic_cast<juce::AlertWindow*>(editor.referenceDialog.get());
    }

    // The dialog's button pressed as the user presses it, then the modal
    // result delivered.
    static bool press(DunvaneAudioProcessorEditor& editor, const juce::String& text)
    {
        // False means either that there was no such dialog or button, or that the dialog was still
        // visible when the wait ran out. True says only that the dialog closed, not that the song
        // was converted.
        auto* dialog = referenceDialogOf(editor);
        auto* button = dialog != nullptr ? dialogButton(*dialog, text) : nullptr;
        if (button == nullptr)
            return false;
        // triggerClick posts the click as a message rather than running it here, so nothing
        // happens until the pump below. The wait reads the dialog through a raw pointer, so the
        // dialog object has to outlive its closing.
        button->triggerClick();
        return pumpUntil([&] { return !dialog->isVisible(); }, 5000);
    }
};

//==============================================================================
// Song scale

TEST_F(SongSettingsCommandsTest, TheScaleBoxListsDetectedScalesOnlyForAWrittenSong)
{
    const auto& catalogue = scaleCatalogue();
    // Ids are the catalogue index plus one, because a ComboBox uses id 0 for "nothing selected".
    // The entry at index 0 is therefore row 1.
    const auto catalogueRows = [&]
    {
        std::vector<std::pair<int, juce::String>> rows;
        for (size_t i = 0; i < catalogue.size(); ++i)
            rows.emplace_back((int)i + 1, catalogue[i].name);
        return rows;
    }();

    // Live: the catalogue alone.
    {
        // The same song as the Written case below, with just the pitch source changed, so an empty
        // candidate list can be put down to the source and not to the notes.
        auto live = writtenVerseSong(true);
        live.pitchSource = PitchSource::chordInput;
        auto editor = open(live);
        EXPECT_TRUE(editor->scaleCandidates.empty());
        EXPECT_EQ(scaleMenuRows(editor->songScaleBox), catalogueRows);
    }

    // Written with a progression: detected from the chords, not the melody.
    const auto song = writtenVerseSong(true);
    auto editor = open(song);
    const auto& pattern = song.sections[0].sequence[0];
    const auto fromChords = detectScales(pattern.progression, 4);
    ASSERT_FALSE(fromChords.empty());
    const auto fromNotes = detectScales(pattern.notes, 4);
    ASSERT_FALSE(fromNotes.empty());
    // If chords and notes led to the same result, the test would pass whichever one the editor
    // used. A difference in list length, or in the first entry's root, name or weight, is enough
    // to tell them apart.
    ASSERT_TRUE(fromChords.size() != fromNotes.size() || fromChords[0].root != fromNotes[0].root
                || fromChords[0].scaleName != fromNotes[0].scaleName || fromChords[0].weight != fromNotes[0].weight)
        << "the fixture must tell chords from notes";
    // Has to stop the test on a mismatch, since the loop below indexes the editor's list by the
    // size of the expected one.
    ASSERT_EQ(editor->scaleCandidates.size(), fromChords.size());

    // Expected layout: a heading, the detected rows with ids from 1000, a second heading, then the
    // same catalogue rows a Live song shows.
    std::vector<std::pair<int, juce::String>> expected{{-1, "Detected in this Section"}};
    for (size_t i = 0; i < fromChords.size(); ++i)
    {
        const auto& candidate = fromChords[i];
        EXPECT_EQ(editor->scaleCandidates[i].root, candidate.root);
        EXPECT_EQ(editor->scaleCandidates[i].scaleName, candidate.scaleName);
        // The weight is a fraction shown as a rounded whole percentage: 0.857 becomes 85.7 and
        // then "86% of notes". The escaped bytes are the UTF-8 form of a middle dot. The root
        // serves as an index into the pitch class names.
        expected.emplace_back(1000 + (int)i, pitchClassNames()[(size_t)candidate.root] + " " + candidate.scaleName
                                                 + juce::String::fromUTF8(" \xc2\xb7 ")
                                                 + juce::String((int)std::lround(candidate.weight * 100.0))
                                                 + "% of notes");
    }
    expected.emplace_back(-1, "All scales");
    expected.insert(expected.end(), catalogueRows.begin(), catalogueRows.end());
    EXPECT_EQ(scaleMenuRows(editor->songScaleBox), expected);
    // Id 1 is the first catalogue row. The selection stays on a catalogue entry and does not jump
    // to a row in the 1000 range just because scales were detected.
    EXPECT_EQ(editor->songScaleBox.getSelectedId(), 1) << "the song's Major stays chosen";
    EXPECT_TRUE(editor->songScaleBox.isEnabled());
}

TEST_F(SongSettingsCommandsTest, LaterPatternsAreDetectedAfterTheFullLengthOfTheOnesBefore)
{
    // Without a progression the notes count; the second Pattern's notes
    // start after the first Pattern's two passes.
    auto song = writtenVerseSong(false);
    auto second = aPattern("Pattern 2")
                      .category("Custom")
                      .length(4.0)
                      .notes({aNote("x").at(0.0).lasting(2.0).fixed(61), aNote("y").at(2.0).lasting(2.0).fixed(66)});
    // Two passes of 16 beats put the start of the second Pattern at beat 32, so its notes "x" and
    // "y" fall on beats 32 and 34.
    song.sections[0].sequence[0].repeatCount = 2;
    song.sections[0].sequence.push_back(second);
    auto editor = open(song);

    auto events = song.sections[0].sequence[0].notes;
    for (auto note : song.sections[0].sequence[1].notes)
    {
        // The loop variable is a copy, so the song itself keeps its Pattern-relative beats. The
        // first Pattern's notes are entered once although it plays twice; its repeat shows up only
        // in this offset.
        note.startBeat += 32.0;
        events.push_back(note);
    }
    const auto expected = detectScales(events, 4);
    ASSERT_EQ(editor->scaleCandidates.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(editor->scaleCandidates[i].root, expected[i].root) << i;
        EXPECT_EQ(editor->scaleCandidates[i].scaleName, expected[i].scaleName) << i;
        EXPECT_DOUBLE_EQ(editor->scaleCandidates[i].weight, expected[i].weight) << i;
    }
}

TEST_F(SongSettingsCommandsTest, ADetectedScaleIsSetWithoutMovingANoteAndAVanishedOneIsNot)
{
    auto song = writtenVerseSong(true);
    song.scale = {2, "Dorian"};
    auto editor = open(song);
    ASSERT_FALSE(editor->scaleCandidates.empty());
    const auto chosen = editor->scaleCandidates[0];
    const auto before = processor->getProject();

    // Id 1000 is candidate 0. The synchronous notification runs the box's handler before the call
    // returns, so the project can be read on the next line without pumping messages.
    editor->songScaleBox.setSelectedId(1000, juce::sendNotificationSync);
    auto after = processor->getProject();
    EXPECT_EQ(after.scale.root, chosen.root);
    // Both names go through canonicalScaleName, so the test accepts a stored spelling that differs
    // from the candidate's as long as the two mean the same scale.
    EXPECT_EQ(canonicalScaleName(after.scale.name), canonicalScaleName(chosen.scaleName));
    EXPECT_EQ(writtenPitches(after), writtenPitches(before));
    EXPECT_EQ(editor->trace().lastUndoStepName, "Set detected scale");
    EXPECT_EQ(editor->statusText,
              "Song scale set from the notes; no note was moved. Undo restores the previous scale.");
    processor->undoManager.undo();
    EXPECT_TRUE(sameProject(processor->getProject(), before, false));

    // A scale the notes no longer suggest is not applied.
    editor->syncFromProject();
    // Overwrites the candidate behind row 1000 without rebuilding the menu, so the row can still
    // be chosen but now stands for a scale that was not detected from this song.
    editor->scaleCandidates[0] = {11, "Blues", 0.9};
    // The name of the earlier step would otherwise still be here and hide whether the next
    // selection recorded one.
    editor->trace().lastUndoStepName.clear();
    editor->songScaleBox.setSelectedId(1000, juce::sendNotificationSync);
    EXPECT_TRUE(sameProject(processor->getProject(), before, false));
    EXPECT_TRUE(editor->trace().lastUndoStepName.isEmpty());
}

TEST_F(SongSettingsCommandsTest, ACatalogueScaleKeepsTheRootAndMovesWrittenNotes)
{
    auto song = writtenVerseSong(false);
    // Worked through: 65 is pitch class 5, which lies 8 semitones above root 9. Minor contains
    // that degree, but Dorian has its sixth at 9 semitones, so the switch below has to move this
    // note.
    song.scale = {9, "Minor"}; // F (65) is a minor sixth
    auto editor = open(song);
    const auto before = writtenPitches(processor->getProject());

    const auto& catalogue = scaleCatalogue();
    // Looks the entry up by name so that the test does not depend on catalogue order. If Dorian
    // were absent, the result would be the catalogue size, and the id built from it would match no
    // catalogue row.
    const auto dorian =
        (int)std::distance(catalogue.begin(), std::find_if(catalogue.begin(), catalogue.end(),
                                                           [](const ScaleEntry& e) { return e.name == "Dorian"; }));
    editor->songScaleBox.setSelectedId(dorian + 1, juce::sendNotificationSync);
    const auto after = processor->getProject();
    EXPECT_EQ(after.scale.root, 9);
    EXPECT_EQ(after.scale.name, "Dorian");
    EXPECT_NE(writtenPitches(after), before) << "written notes follow the new scale";
    EXPECT_EQ(editor->trace().lastUndoStepName, "Change song scale");
    EXPECT_EQ(editor->songScaleBox.getSelectedId(), dorian + 1);

    // A rebuild of the box chooses nothing.
    editor->trace().lastUndoStepName.clear();
    // Filling a ComboBox again and restoring its selection can fire its change handler. The step
    // name was cleared just before, so it stays empty only if neither refresh recorded a scale
    // change.
    editor->refreshScaleMenu();
    editor->syncFromProject();
    EXPECT_TRUE(editor->trace().lastUndoStepName.isEmpty());
}

//==============================================================================
// Instance name

TEST_F(SongSettingsCommandsTest, TheInstanceNameIsTrimmedAndHeldToTwoHundredAndFiftySixBytes)
{
    // The name field is what the project should hold afterwards. "Main" is the starting name, so
    // it also marks the cases that must be refused.
    struct Case
    {
        juce::String typed, status, name;
    };
    const auto euro = juce::String::fromUTF8("\xe2\x82\xac");
    // The limit counts UTF-8 bytes, not characters: the euro sign takes 3 bytes, so 86 of them
    // make 258 and are refused, while 256 plain letters just fit. Spaces alone trim to nothing and
    // count as empty.
    const Case cases[] = {
        {juce::String::repeatedString("a", 257), "ERROR - Instance Name must be at most 256 bytes", "Main"},
        {juce::String::repeatedString(euro, 86), "ERROR - Instance Name must be at most 256 bytes", "Main"},
        {"   ", "ERROR - Instance Name cannot be empty", "Main"},
        {"  Amber  ", "Instance renamed to Amber", "Amber"},
        {juce::String::repeatedString("b", 256), "Instance renamed to " + juce::String::repeatedString("b", 256),
         juce::String::repeatedString("b", 256)},
    };
    for (const auto& c : cases)
    {
        // A fresh song and editor for each case, so an accepted name cannot carry over into the
        // next one.
        auto song = songWithSections(1);
        song.name = "Main";
        auto editor = open(song);
        editor->trace().lastUndoStepName.clear();
        // The false argument suppresses the field's change message, which leaves
        // commitInstanceName as the one call that acts on the text.
        editor->instanceNameEditor.setText(c.typed, false);
        editor->commitInstanceName();
        EXPECT_EQ(editor->statusText, c.status) << c.typed;
        EXPECT_EQ(processor->getProject().name, c.name) << c.typed;
        EXPECT_EQ(editor->trace().lastUndoStepName, c.name == "Main" ? juce::String() : juce::String("Rename instance"));
        if (c.name != "Main")
        {
            EXPECT_EQ(editor->instanceNameEditor.getText(), c.name);
        }
    }
}

TEST_F(SongSettingsCommandsTest, TheSameNameOnlyTidiesTheField)
{
    auto song = songWithSections(1);
    song.name = "Amber";
    auto editor = open(song);
    // After trimming, the text equals the current name, so the field is rewritten but there is no
    // undo step and no status message.
    editor->instanceNameEditor.setText(" Amber ", false);
    editor->commitInstanceName();
    EXPECT_EQ(editor->instanceNameEditor.getText(), "Amber");
    EXPECT_FALSE(processor->undoManager.canUndo());
    EXPECT_TRUE(editor->statusText.isEmpty());
}

//==============================================================================
// Live and Written

TEST_F(SongSettingsCommandsTest, OnlyFixedNotesSwitchAtOnceBothWays)
{
    auto song = writtenVerseSong(false);
    song.pitchSource = PitchSource::chordInput;
    auto editor = open(song);

    // Calls the handler directly, so the switch has finished when the line returns. Fixed notes
    // already carry their pitches and need no reference harmony, hence no dialog.
    editor->writtenButton.onClick();
    EXPECT_EQ(processor->getProject().pitchSource, PitchSource::written);
    EXPECT_EQ(editor->referenceDialog, nullptr);
    EXPECT_EQ(editor->trace().lastUndoStepName, "Switch to Written");
    EXPECT_EQ(editor->statusText, "Written: Dunvane plays its own notes and ignores incoming MIDI notes.");

    // Index 0 selects Live. The dialog tests below pass 2, the index that asks for Written.
    editor->choosePitchSource(0);
    EXPECT_EQ(processor->getProject().pitchSource, PitchSource::chordInput);
    EXPECT_EQ(editor->trace().lastUndoStepName, "Switch to Live");
    EXPECT_EQ(editor->statusText, "Live: notes follow the keys you hold. Written notes keep their pitch; right-click "
                                  "the grid > Follow held keys converts them.");

    // The same source again changes nothing.
    editor->trace().lastUndoStepName.clear();
    editor->liveButton.onClick();
    EXPECT_TRUE(editor->trace().lastUndoStepName.isEmpty());
}

TEST_F(SongSettingsCommandsTest, AdaptiveNotesAskForTheReferenceHarmonyOverTheBackdrop)
{
    auto editor = open(adaptiveVerseSong());
    editor->writtenButton.onClick();
    EXPECT_EQ(processor->getProject().pitchSource, PitchSource::chordInput) << "nothing changes before the choice";

    auto* dialog = referenceDialogOf(*editor);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getName(), "Write fixed notes");
    EXPECT_EQ(dialog->getTitle(), "Reference harmony dialog");
    EXPECT_TRUE(dialog->isCurrentlyModal());
    EXPECT_EQ(dialog->getParentComponent(), &editor->contentWrapper);
    auto* source = dialog->getComboBoxComponent("source");
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->getNumItems(), 2);
    EXPECT_EQ(source->getItemText(0), "Reference chord");
    EXPECT_EQ(source->getItemText(1), "Project scale");
    // A song that follows chord input preselects the chord entry; a song that follows a scale
    // preselects index 1, as the next test checks.
    EXPECT_EQ(source->getSelectedItemIndex(), 0);
    EXPECT_EQ(dialog->getTextEditorContents("chord"), "Am7");
    EXPECT_EQ(dialog->getNumButtons(), 2);
    EXPECT_NE(dialogButton(*dialog, "Convert song"), nullptr);
    EXPECT_NE(dialogButton(*dialog, "Cancel"), nullptr);
    EXPECT_EQ(dialog->getBounds().getCentre(), editor->contentWrapper.getLocalBounds().getCentre());
    EXPECT_TRUE(editor->dialogBackdrop.isVisible());
    EXPECT_EQ(editor->dialogBackdrop.getWatchedDialog(), dialog);

    // A second request while it shows keeps the same dialog, and the
    // editor's shortcuts stay off behind it.
    editor->showReferenceDialog(true);
    // Comparing pointers shows that the open dialog was kept. A replacement would throw away
    // whatever the user had already entered in it.
    EXPECT_EQ(referenceDialogOf(*editor), dialog);
    // A false return means the editor did not consume the key. If it did, an undo or another edit
    // could change the song while the dialog waits for an answer about it.
    EXPECT_FALSE(editor->keyPressed(juce::KeyPress('d', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_FALSE(editor->keyPressed(juce::KeyPress('z', juce::ModifierKeys::commandModifier, 0)));

    // Escape: still Live, no step, and the editor shows again.
    EXPECT_TRUE(static_cast<juce::Component*>(dialog)->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    ASSERT_TRUE(pumpUntil([&] { return !dialog->isVisible(); }, 5000));
    EXPECT_EQ(processor->getProject().pitchSource, PitchSource::chordInput);
    EXPECT_FALSE(processor->undoManager.canUndo());
    EXPECT_FALSE(editor->dialogBackdrop.isVisible());

    // Convert song: Written, fixed at the chord's pitches, one step.
    editor->writtenButton.onClick();
    // The earlier pointer is stale from here on, which is why press() looks the dialog up again.
    ASSERT_NE(referenceDialogOf(*editor), dialog) << "a new dialog replaces the old one";
    ASSERT_TRUE(press(*editor, "Convert song"));
    const auto converted = processor->getProject();
    EXPECT_EQ(converted.pitchSource, PitchSource::written);
    for (const auto& note : converted.sections[0].sequence[0].notes)
        EXPECT_EQ(note.target.basis, TargetBasis::fixed) << note.id;
    EXPECT_EQ(editor->trace().lastUndoStepName, "Write fixed notes");
    EXPECT_EQ(editor->statusText, "Song converted to Written Notes; Undo restores adaptive pitches");
    processor->undoManager.undo();
    // One undo brings back the pitch source and the chord-relative notes together, and the empty
    // undo history after it shows that the conversion was a single step.
    EXPECT_TRUE(sameProject(processor->getProject(), adaptiveVerseSong(), false));
    EXPECT_FALSE(processor->undoManager.canUndo());
}

TEST_F(SongSettingsCommandsTest, TheDialogConvertsOnlyTheSongItOpenedOnAndReportsABadChord)
{
    // A scale song preselects "Project scale".
    auto scaleSong = adaptiveVerseSong();
    scaleSong.pitchSource = PitchSource::scale;
    auto editor = open(scaleSong);
    editor->choosePitchSource(2);
    ASSERT_NE(referenceDialogOf(*editor), nullptr);
    EXPECT_EQ(referenceDialogOf(*editor)->getComboBoxComponent("source")->getSelectedItemIndex(), 1);

    // A change behind the open dialog: Convert song does nothing.
    auto changed = processor->getProject();
    // Just the name changes, not a note or the pitch source, yet that is enough to make the open
    // dialog's answer out of date.
    changed.name = "Behind";
    ASSERT_TRUE(processor->replaceProject(changed, false, false).wasOk());
    // The dialog closes as usual, so press() succeeds. That the conversion was dropped shows only
    // in the unchanged pitch source and the empty step name below.
    ASSERT_TRUE(press(*editor, "Convert song"));
    EXPECT_EQ(processor->getProject().pitchSource, PitchSource::scale);
    EXPECT_TRUE(editor->trace().lastUndoStepName.isEmpty());

    // A reference that is no chord is refused with the parser's words.
    editor->choosePitchSource(2);
    auto* dialog = referenceDialogOf(*editor);
    ASSERT_NE(dialog, nullptr);
    // This song preselects the project scale, so the chord entry has to be chosen by hand before
    // the blank chord text can matter.
    dialog->getComboBoxComponent("source")->setSelectedItemIndex(0);
    dialog->getTextEditor("chord")->setText("  ", false);
    const auto before = processor->getProject();
    ASSERT_TRUE(press(*editor, "Convert song"));
    // Only the prefix is compared, because the rest of the message is the chord parser's own
    // wording.
    EXPECT_TRUE(editor->statusText.startsWith("ERROR - ")) << editor->statusText;
    EXPECT_TRUE(sameProject(processor->getProject(), before, false));
    EXPECT_TRUE(editor->trace().lastUndoStepName.isEmpty());

    // Gone with the editor, the dialog's answer reaches nothing.
    editor->choosePitchSource(2);
    ASSERT_NE(referenceDialogOf(*editor), nullptr);
    // Destroys the editor while its dialog is still open, then lets pending messages run. A dialog
    // callback that arrives late must cope with the editor being gone; the processor lives on, so
    // the song can still be compared.
    editor.reset();
    pumpUntilPostedMessagesRan();
    EXPECT_TRUE(sameProject(processor->getProject(), before, false));
}

//==============================================================================
// Feel

TEST_F(SongSettingsCommandsTest, TooMuchDriftShowsTheCompilersPolyphonyMessage)
{
    // 32 notes that end just before a single note: drift pulls the single
    // note into them in some pass.
    auto pattern = aPattern("Pattern 1").category("Custom").length(4.0).quantized(Quantization::free);
    // The 32 notes start at beat 1 and end at 1.985, which leaves a gap of 0.015 beat before the
    // single note at beat 2. As written, at most 32 notes sound together; a slight pull earlier
    // makes it 33. The pitches 40 to 71 and 90 are distinct, so no two notes share a key.
    std::vector<NoteEvent> notes;
    for (int i = 0; i < 32; ++i)
        notes.push_back(aNote("chord-" + juce::String(i)).at(1.0).lasting(0.985).fixed(40 + i).velocity(100));
    notes.push_back(aNote("after").at(2.0).lasting(0.5).fixed(90).velocity(100));
    pattern.notes(notes);
    auto editor = open(aProject().pitchSource(PitchSource::written).sections({aSection("Verse").patterns({pattern})}));
    const auto before = processor->getProject();

    // Sets by hand the state a slider drag leaves behind: the Section it began on, the new value
    // and the pending flag. The value is set without notification so that nothing is committed
    // before commitFeel runs.
    editor->feelSectionIndex = 0;
    editor->driftSlider.setValue(1.0, juce::dontSendNotification);
    editor->driftPending = true;
    editor->commitFeel();
    EXPECT_EQ(editor->statusText,
              "ERROR - Drift would make Section 'Verse' exceed the instrument's 32-note polyphony limit; lower its "
              "Drift");
    EXPECT_TRUE(sameProject(processor->getProject(), before, false));
    // The pending flag is cleared after a refusal too; left set, it would let a later commit try
    // the rejected value again.
    EXPECT_FALSE(editor->driftPending);
    EXPECT_DOUBLE_EQ(editor->driftSlider.getValue(), 0.0) << "the slider shows the song again";

    // A gesture begun on another Section commits nothing.
    editor->feelSectionIndex = 3;
    editor->humanizePending = true;
    editor->commitFeel();
    // The song has one Section, at index 0, so index 3 names none. The commit still has to reset
    // the gesture, with -1 standing for no Section.
    EXPECT_EQ(editor->feelSectionIndex, -1);
    EXPECT_FALSE(editor->humanizePending);
    EXPECT_FALSE(processor->undoManager.canUndo());
}

TEST_F(SongSettingsCommandsTest, TheHostTestsPointsHitWrittenConvertSongAndTheDialogsFill)
{
    auto editor = open(adaptiveVerseSong());
    // The shared points are in editor coordinates, so the button's area is converted to them
    // first. Shrinking it by 3 keeps the point clear of the edge, which leaves room for small
    // layout shifts.
    const auto written = editor->getLocalArea(&editor->writtenButton, editor->writtenButton.getLocalBounds());
    EXPECT_TRUE(written.reduced(3).contains(writtenButtonPoint)) << written.toString();

    editor->writtenButton.onClick();
    auto* dialog = referenceDialogOf(*editor);
    ASSERT_NE(dialog, nullptr);
    auto* convert = dialogButton(*dialog, "Convert song");
    ASSERT_NE(convert, nullptr);
    const auto convertArea = editor->getLocalArea(convert, convert->getLocalBounds());
    EXPECT_TRUE(convertArea.reduced(3).contains(convertSongPoint)) << convertArea.toString();

    const auto dialogArea = editor->getLocalArea(dialog, dialog->getLocalBounds());
    const auto image = render(*editor);
    EXPECT_TRUE(dialogArea.contains(referenceDialogFillPoint)) << dialogArea.toString();
    // An exact match with no tolerance, so the point has to lie on the dialog's plain fill, clear
    // of text and controls.
    EXPECT_EQ(image.getPixelAt(referenceDialogFillPoint.x, referenceDialogFillPoint.y), theme::base);
}

//==============================================================================
// Renderings

TEST_F(SongSettingsCommandsTest, ReferenceDialogRenderingsKeepTheChordReadable)
{
    for (int variant = 0; variant < theme::variantCount; ++variant)
    {
        const juce::String id = theme::variants()[(size_t)variant].id;
        auto editor = open(adaptiveVerseSong());
        // Splits the running number into a pair: 0 to 3 become {0,0}, {0,1}, {1,0} and {1,1}. This
        // has to follow the order of theme::variants(), since the id taken from there names the
        // saved picture.
        theme::applySelection({variant / 2, variant % 2}, false);
        editor->applyTheme();
        // Rendered after the theme is applied but before the dialog opens, so it holds the
        // undimmed colours from which the backdrop check works out the expected ones.
        const auto behind = render(editor->contentWrapper);

        editor->writtenButton.onClick();
        auto* dialog = referenceDialogOf(*editor);
        ASSERT_NE(dialog, nullptr) << id;
        const auto image = render(editor->contentWrapper);
        saveRendering(image, "commands", id + "-reference-dialog");

        // The backdrop dims the editor around the dialog.
        for (const auto at : {juce::Point<int>(5, 5), juce::Point<int>(600, 60), juce::Point<int>(1300, 780)})
            EXPECT_TRUE(coloursNear(image.getPixelAt(at.x, at.y),
                                    behind.getPixelAt(at.x, at.y).overlaidWith(tavrel::dialogs::dimColour()), 2))
                << id << " at " << at.toString();

        // The chord's text reaches 4.5:1 on the field's fill.
        auto* field = dialog->getTextEditor("chord");
        ASSERT_NE(field, nullptr);
        const auto fill = DunvaneTheme::textEditorFill(*field, false);
        const auto textColour = field->findColour(juce::TextEditor::textColourId);
        EXPECT_GE(theme::contrastRatio(textColour, fill), 4.5f) << id;
        // The field's bounds are relative to the dialog, and the dialog's to the rendered wrapper,
        // so shifting by the dialog's position gives image coordinates. The 3 pixels taken off
        // keep the border out of the measurements.
        const auto box = field->getBounds().translated(dialog->getX(), dialog->getY()).reduced(3);
        // Samples near the right end, which the short text "Am7" does not reach, to confirm that
        // the computed fill is what was painted.
        EXPECT_TRUE(coloursNear(image.getPixelAt(box.getRight() - 2, box.getCentreY()), fill, 2)) << id;
        // Smoothed glyph edges blend into the fill and have low contrast, so the strongest pixel
        // is what counts. Zero is a valid start because a contrast ratio is at least 1.
        auto best = 0.0f;
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                best = std::max(best, theme::contrastRatio(image.getPixelAt(x, y), fill));
        EXPECT_GE(best, 4.5f) << id;
        // Ties the result to the text: the contrast found above could come from something else in
        // the field, but the text colour itself has to appear as well.
        EXPECT_GT(countPixelsNear(image, box, textColour, 2), 0) << id;
    }
}

TEST_F(SongSettingsCommandsTest, WrittenHeaderRenderingsShowADetectedScale)
{
    for (int variant = 0; variant < theme::variantCount; ++variant)
    {
        const juce::String id = theme::variants()[(size_t)variant].id;
        auto editor = open(writtenVerseSong(true));
        theme::applySelection({variant / 2, variant % 2}, false);
        editor->applyTheme();
        ASSERT_FALSE(editor->scaleCandidates.empty());
        // Shows the detected entry without running the handler, so the song's scale stays as it
        // was. The header is laid out explicitly afterwards because its width depends on the text
        // now selected.
        editor->songScaleBox.setSelectedId(1000, juce::dontSendNotification);
        editor->layoutHeader(editor->headerArea());

        // The box widens to the detected entry's whole text.
        const auto text = editor->songScaleBox.getText();
        EXPECT_TRUE(text.endsWith("% of notes")) << id;
        // The text width is rounded up before the fixed allowance is added, so a fractional width
        // cannot cost the last character its space.
        EXPECT_GE(editor->songScaleBox.getWidth(), (int)std::ceil(juce::Font(13.0f).getStringWidthFloat(text)) + 52)
            << id;

        // The clip starts at the wrapper's origin, so component bounds still match positions in
        // the clipped image.
        const auto image = render(editor->contentWrapper).getClippedImage({0, 0, 1360, 50});
        saveRendering(image, "commands", id + "-written-header-detected-scale");
        const auto ink = editor->songScaleBox.findColour(juce::ComboBox::textColourId);
        EXPECT_GT(countPixelsNear(image, editor->songScaleBox.getBounds(), ink, 2), 3) << id;
    }
}
} // namespace
