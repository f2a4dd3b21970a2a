/*
 * Checks how the editor turns note gestures and Section commands into changes of the stored song,
 * and how it reports them. A gesture edits the canvas's flattened view, and the commit maps it
 * back to Patterns, refuses it when the song no longer matches the view, and refreshes the view
 * under new flat ids where needed. Commands go straight to the editor or through the tool rail and
 * the strip, and each accepted one opens its own undo step. The fixture records the names of those
 * steps, which needs an empty history at the moment of the commit. The last test follows the play
 * position between audio blocks.
 */
#include "ui/editor/DunvaneAudioProcessorEditor.h"
#include "ui/timeline/TimelineCanvas.h"

#include "kit/ui/WelcomeDialog.h"
#include "model/SectionEdit.h"
#include "model/SectionFlattening.h"
#include "support/FreshSectionChecks.h"
#include "ui/editor/EditorTestSupport.h"

#include <algorithm>
#include <functional>

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
// One Section "Verse" whose one 4-beat Pattern plays four times, with notes
// "a" at beat 0 and "b" at beat 2.
Project repeatedPatternSong()
{
    // Flattened, the Section lasts 16 beats and "a" sounds at 0, 4, 8 and 12. Its third pass is
    // named "section:0:2:a", for Pattern 0, repeat 2, and starts at beat 8.
    return aProject()
        .pitchSource(PitchSource::written)
        .sections(
            {aSection("Verse").patterns({aPattern("Pattern 1")
                                             .category("Custom")
                                             .length(4.0)
                                             .repeats(4)
                                             .quantized(Quantization::sixteenth)
                                             .notes({fixedNote("a", 0.0, 0.5, 60), fixedNote("b", 2.0, 0.5, 64)})})});
}

// Sections of one empty 4-beat Pattern each, with these names.
Project namedSections(std::vector<juce::String> names, int active)
{
    std::vector<Section> sections;
    for (const auto& name : names)
        sections.push_back(aSection(name).patterns({makePattern("Pattern 1", "Custom")}));
    return aProject().sections(std::move(sections)).activeSection(active);
}

// A 16-beat Section whose progression sets its length: C for 8 beats, then Am.
Section progressionVerse(const juce::String& name, bool sounds)
{
    // The progression lies beside the ordinary notes of the Pattern, as two entries of 8 beats
    // each that together fill its 16 beats.
    return aSection(name).withProgression().progressionSound(sounds).patterns(
        {aPattern("Pattern 1")
             .category("Custom")
             .length(16.0)
             .quantized(Quantization::sixteenth)
             .progression({fixedNote("c", 0.0, 8.0, 60), fixedNote("am", 8.0, 8.0, 57)})});
}

bool sameNotesInOrder(const std::vector<NoteEvent>& a, const std::vector<NoteEvent>& b)
{
    // The form with both end iterators also fails when the lengths differ, so a lost or added note
    // is not overlooked.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameNoteEvent);
}

std::vector<juce::String> sectionNames(const Project& song)
{
    std::vector<juce::String> names;
    for (const auto& section : song.sections)
        names.push_back(section.name);
    return names;
}

class SectionCommandsTest : public EditorTest
{
protected:
    void open(const Project& song)
    {
        editor = openEditorOn(song);
        // Names gathered in an earlier case are dropped, so the indices in a test count from its
        // own opening.
        transactionNames.clear();
        // While the history is empty the undo manager names the step a
        // commit is about to open; tests clear it before such a commit.
        processor->beforeCommitPlaybackRequests = [this]
        { transactionNames.add(processor->undoManager.getCurrentTransactionName()); };
    }

    TimelineCanvas& canvas()
    {
        return *editor->timelineCanvas;
    }

    // The flattened note with this id in the canvas's view.
    NoteEvent& shownNote(const juce::String& id)
    {
        // The result refers into the canvas's own list, so writing to it is the edit. It holds
        // until the view is reloaded, so the note is looked up again after each commit.
        auto& notes = canvas().shown.notes;
        const auto found =
            std::find_if(notes.begin(), notes.end(), [&id](const NoteEvent& note) { return note.id == id; });
        EXPECT_NE(found, notes.end()) << id;
        return *found;
    }

    // A note gesture as the canvas runs it: the edit begins, the canvas
    // changes its view, the edit ends.
    void editNotes(const std::function<void(Performance&)>& edit, bool begin = true)
    {
        // Passing false lets a caller that has already begun the gesture make several commits
        // within it.
        if (begin)
            canvas().onEditBegin();
        edit(canvas().shown);
        canvas().onNotesEdited();
    }

    int undoSteps() const
    {
        return processor->undoManager.getUndoDescriptions().size();
    }

    std::unique_ptr<DunvaneAudioProcessorEditor> editor;
    juce::StringArray transactionNames; // the step begun for each commit on an empty history
};

//==============================================================================
// Section edit commit

TEST_F(SectionCommandsTest, AMoveInOneRepeatUnrollsOnlyThatRepeatAndKeepsTheNoteSelected)
{
    open(repeatedPatternSong());
    const auto before = processor->getProject();
    canvas().setSelectedNoteIds({"section:0:2:a"});

    // Moves "a" of the third pass from beat 8 to beat 9 in the flattened view. The other passes
    // come from the same stored note and must not follow.
    editNotes([this](Performance&) { shownNote("section:0:2:a").startBeat = 9.0; });

    const auto song = processor->getProject();
    const auto& sequence = song.sections[0].sequence;
    // One Pattern with four repeats cannot hold a pass that differs, so it becomes four Patterns
    // that each play once.
    ASSERT_EQ(sequence.size(), 4u);
    auto unchanged = before.sections[0].sequence[0];
    // The expected Pattern is the old one with a single repeat; its notes serve as the model for
    // passes 0, 1 and 3.
    unchanged.repeatCount = 1;
    for (const int p : {0, 1, 3})
        EXPECT_TRUE(sameNotesInOrder(sequence[(size_t)p].notes, unchanged.notes)) << p;
    for (const auto& pattern : sequence)
        EXPECT_EQ(pattern.repeatCount, 1);
    ASSERT_EQ(sequence[2].notes.size(), 2u);
    // Stored starts count from the beginning of their Pattern: beat 9 in the Section less the 8
    // beats before the third Pattern gives 1.
    EXPECT_EQ(sequence[2].notes[0].startBeat, 1.0);
    // The undo list shows a general description, while the step's own name is seen through the
    // recorded transaction names.
    EXPECT_EQ(processor->undoManager.getUndoDescriptions(), juce::StringArray({"Edit Dunvane project"}));
    EXPECT_EQ(transactionNames, juce::StringArray({"Edit note"}));
    EXPECT_EQ(editor->statusText, "") << "a commit posts no text";

    // The flattened id changed with the unrolling; the note stays selected.
    ASSERT_EQ(canvas().getSelectedNoteIds(), std::vector<juce::String>({"section:2:0:a"}));
    EXPECT_EQ(shownNote("section:2:0:a").startBeat, 9.0);

    // Unrolling and moving belong to one step, so a single Undo brings back one Pattern with four
    // repeats.
    ASSERT_TRUE(processor->undoManager.undo());
    EXPECT_TRUE(sameProject(processor->getProject(), before, false));
}

TEST_F(SectionCommandsTest, TheCommitsOfOneGestureAreOneUndoStepAndASectionCommandAnother)
{
    open(repeatedPatternSong());
    const auto before = processor->getProject();

    // One begin covers both edits below, which therefore pass false to editNotes.
    canvas().onEditBegin();
    editNotes([this](Performance&) { shownNote("section:0:0:a").velocity = 30; }, false);
    // The first edit may have unrolled the Pattern, but its first pass is Pattern 0, repeat 0 both
    // before and after, so "b" is still found under the same id.
    editNotes([this](Performance&) { shownNote("section:0:0:b").velocity = 40; }, false);
    const auto edited = processor->getProject();
    // The gesture's step is still open when the command comes.
    editor->addSection();

    EXPECT_EQ(processor->getProject().sections.size(), 2u);
    // One step for the two velocity edits and one for the new Section. The command must not join
    // the gesture's step, or one Undo would take back both.
    EXPECT_EQ(undoSteps(), 2);
    ASSERT_TRUE(processor->undoManager.undo());
    EXPECT_TRUE(sameProject(processor->getProject(), edited, false)) << "the note edits stay";
    ASSERT_TRUE(processor->undoManager.undo());
    EXPECT_TRUE(sameProject(processor->getProject(), before, false));
}

TEST_F(SectionCommandsTest, AnEditThatEndsWhereItBeganLeavesNoStepAndNoText)
{
    open(repeatedPatternSong());
    const auto snapshot = processor->getProjectSnapshot();

    editNotes(
        [this](Performance&)
        {
            auto& note = shownNote("section:0:1:b");
            // "b" of the second pass goes from beat 6 to 7 and back. These values are exact in
            // binary, so the note ends precisely where it began.
            note.startBeat += 1.0;
            note.startBeat -= 1.0;
        });

    // The pointers are compared, so storing an equal song again would fail here too.
    EXPECT_EQ(processor->getProjectSnapshot(), snapshot);
    EXPECT_FALSE(processor->undoManager.canUndo());
    EXPECT_EQ(editor->statusText, "");
}

TEST_F(SectionCommandsTest, ARefusedEditIsReportedAndTheViewReloaded)
{
    open(repeatedPatternSong());
    const auto snapshot = processor->getProjectSnapshot();
    // Taken before the edit, so the count shows that a refusal causes exactly one refresh.
    const auto syncs = editor->getSyncCount();

    // Two notes with the same id make the edited view impossible to store, which drives the commit
    // into its error path.
    editNotes([](Performance& shown) { shown.notes[1].id = shown.notes[0].id; });

    EXPECT_EQ(processor->getProjectSnapshot(), snapshot);
    EXPECT_EQ(editor->statusText, "ERROR - Duplicate note ID");
    EXPECT_EQ(editor->statusTicks, 120);
    EXPECT_EQ(editor->getSyncCount(), syncs + 1);
    // After the refusal the view holds the untouched song again. Without the reload the doubled id
    // would stay on the canvas and spoil the next edit.
    EXPECT_TRUE(sameNotesInOrder(canvas().shown.notes, flattenSection(*snapshot, 0).performance.notes));
}

TEST_F(SectionCommandsTest, OnlyTheSongTheViewsShowTakesAnEdit)
{
    open(repeatedPatternSong());
    EXPECT_TRUE(editor->displayedProjectIsCurrent()) << "the very snapshot the views came from";

    const auto shown = processor->getProjectSnapshot();
    // Stores the same content under a new snapshot. The editor must then compare the content,
    // since the pointers no longer match.
    ASSERT_TRUE(processor->replaceProject(*shown, false, false).wasOk());
    ASSERT_NE(processor->getProjectSnapshot(), shown);
    EXPECT_TRUE(editor->displayedProjectIsCurrent()) << "a new snapshot of equal content";

    // The bridge renames the song behind the views' back.
    auto renamed = processor->getProject();
    renamed.sections[0].name = "Chorus";
    ASSERT_TRUE(processor->replaceProject(renamed, true, false).wasOk());
    EXPECT_FALSE(editor->displayedProjectIsCurrent());
    // Counted after the renaming, which recorded a step of its own, so the refused edit can be
    // shown to add none.
    const auto steps = undoSteps();
    // The canvas still shows the song from before the renaming. Committing this view would write
    // old content over the newer song, so the edit has to be dropped.
    editNotes([this](Performance&) { shownNote("section:0:0:a").velocity = 20; });
    EXPECT_EQ(processor->getProject().sections[0].sequence[0].notes[0].velocity,
              shown->sections[0].sequence[0].notes[0].velocity);
    EXPECT_EQ(undoSteps(), steps);
    EXPECT_EQ(editor->statusText, "The song changed during the edit; the edit was not applied.");
    EXPECT_EQ(editor->timelineCanvas->shown.name, "Chorus") << "the refresh shows the song as it is";
    EXPECT_TRUE(editor->displayedProjectIsCurrent());

    // Clearing the snapshot stands for an editor that has shown no song yet; no stored song may
    // count as current then.
    editor->shownProject = nullptr;
    EXPECT_FALSE(editor->displayedProjectIsCurrent()) << "nothing displayed";
}

TEST_F(SectionCommandsTest, NothingIsCommittedWhileTheViewsAreRefreshed)
{
    open(repeatedPatternSong());
    const auto snapshot = processor->getProjectSnapshot();
    // A real difference from the stored song, so the commit below would write something if the
    // flag did not hold it back.
    canvas().shown.notes[0].velocity = 5;
    // Set by hand to stand for the middle of a refresh. Control callbacks at that time would
    // otherwise turn values just loaded into edits.
    editor->syncInProgress = true;
    editor->commitSectionEdit(canvas().shown);
    editor->addSection();
    editor->syncInProgress = false;
    EXPECT_EQ(processor->getProjectSnapshot(), snapshot);
    EXPECT_EQ(editor->statusText, "");
}

//==============================================================================
// Section commands

TEST_F(SectionCommandsTest, SectionsAreAddedRenamedDeletedDuplicatedMovedAndRepeatedAsUndoStepsOfTheirOwn)
{
    using Command = std::function<void(DunvaneAudioProcessorEditor&)>;
    // 64 Sections fill the song; the refused cases below start from this list and try to add one
    // more.
    std::vector<Section> full;
    for (int i = 0; i < 64; ++i)
        full.push_back(aSection("S" + juce::String(i)).patterns({makePattern("Pattern 1", "Custom")}));
    // A move names a gap between the Sections as they stand before it. Moving A of A B C D to gap
    // 3 puts it before D; with A taken out this is index 2, and the status calls it position 3.
    const struct
    {
        const char* what;
        Project start;
        Command command;
        std::vector<juce::String> names;
        // The index expected afterwards follows the active Section. With C active in A B C,
        // deleting A shifts it from 2 to 1; deleting C itself also gives 1, the new last Section.
        int active;
        juce::String status;
    } cases[] = {
        {"add",
         namedSections({"Section 1"}, 0),
         [](auto& e) { e.addSection(); },
         {"Section 1", "Section 2"},
         1,
         "Added Section 2"},
        {"delete the active last",
         namedSections({"A", "B", "C"}, 2),
         [](auto& e) { e.deleteSection(2); },
         {"A", "B"},
         1,
         "Deleted C; Undo restores it"},
        {"delete before the active",
         namedSections({"A", "B", "C"}, 2),
         [](auto& e) { e.deleteSection(0); },
         {"B", "C"},
         1,
         "Deleted A; Undo restores it"},
        {"delete after the active",
         namedSections({"A", "B", "C"}, 0),
         [](auto& e) { e.deleteSection(1); },
         {"A", "C"},
         0,
         "Deleted B; Undo restores it"},
        {"duplicate",
         namedSections({"Verse", "Chorus"}, 1),
         [](auto& e) { e.duplicateSection(0); },
         {"Verse", "Verse", "Chorus"},
         1,
         "Duplicated section Verse"},
        {"move the active one to gap 3",
         namedSections({"A", "B", "C", "D"}, 0),
         [](auto& e) { e.moveSection(0, 3); },
         {"B", "C", "A", "D"},
         2,
         "Moved Section to position 3"},
        {"move another one past the active",
         namedSections({"A", "B", "C", "D"}, 1),
         [](auto& e) { e.moveSection(0, 4); },
         {"B", "C", "D", "A"},
         0,
         "Moved Section to position 4"},
        {"move another one before the active",
         namedSections({"A", "B", "C", "D"}, 1),
         [](auto& e) { e.moveSection(3, 0); },
         {"D", "A", "B", "C"},
         2,
         "Moved Section to position 1"},
        {"rename",
         namedSections({"A", "B"}, 0),
         [](auto& e)
         {
             // The name passes through the text field as it would when typed: open the field on
             // Section 1, fill it, then commit.
             e.beginSectionRename(1);
             e.sectionNameEditor.setText("Chorus", false);
             e.commitSectionName();
         },
         {"A", "Chorus"},
         0,
         "Section renamed to Chorus"},
        {"repeat from the tile's menu",
         namedSections({"A", "B"}, 0),
         [](auto& e) { e.sequenceStrip.onRepeatsChanged(1, 3); },
         {"A", "B"},
         0,
         ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        open(c.start);
        // An earlier, unrelated change whose step is still open.
        processor->undoManager.beginNewTransaction("Earlier");
        auto renamed = processor->getProject();
        renamed.name = "Renamed";
        ASSERT_TRUE(processor->replaceProject(renamed, true, false).wasOk());
        // The song was changed without the editor, so the views are brought up to date first. A
        // command given on an outdated view could be refused.
        editor->syncFromProject();
        c.command(*editor);
        const auto song = processor->getProject();
        EXPECT_EQ(sectionNames(song), c.names);
        EXPECT_EQ(song.currentSectionIndex(), c.active);
        EXPECT_EQ(editor->statusText, c.status);
        // Without this refresh the views could keep showing the Section that was active before the
        // command.
        EXPECT_EQ(editor->lastSyncedSectionIndex, c.active) << "the views show the active Section";
        // The renaming under "Earlier" is the first step and the command the second.
        EXPECT_EQ(undoSteps(), 2) << "a step of its own";
        // One Undo takes back the command and nothing before it.
        ASSERT_TRUE(processor->undoManager.undo());
        EXPECT_TRUE(sameProject(processor->getProject(), renamed, false));
        // The old editor goes before the next case opens a new one.
        editor.reset();
    }

    // What cannot be done changes nothing.
    const struct
    {
        const char* what;
        Project start;
        // Each command here is out of range or without effect. Gap 1 lies directly behind Section
        // 0, so moving Section 0 there changes nothing, and index 2 is one past the end of two
        // Sections.
        Command command;
    } refused[] = {
        {"add a 65th", aProject().sections(full), [](auto& e) { e.addSection(); }},
        {"duplicate into a 65th", aProject().sections(full), [](auto& e) { e.duplicateSection(0); }},
        {"delete past the end", namedSections({"A", "B"}, 0), [](auto& e) { e.deleteSection(2); }},
        {"move to its own place", namedSections({"A", "B"}, 0), [](auto& e) { e.moveSection(0, 1); }},
        {"move the only one", namedSections({"A"}, 0), [](auto& e) { e.moveSection(0, 1); }},
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.what);
        open(c.start);
        const auto snapshot = processor->getProjectSnapshot();
        c.command(*editor);
        // The same snapshot must still be in place, and the empty status shows that these refusals
        // are silent, unlike those reported as errors in later tests.
        EXPECT_EQ(processor->getProjectSnapshot(), snapshot);
        EXPECT_EQ(editor->statusText, "");
        editor.reset();
    }
}

TEST_F(SectionCommandsTest, DeletingTheOnlySectionLeavesAFreshOne)
{
    open(namedSections({"Verse"}, 0));
    editor->deleteSection(0);
    const auto song = processor->getProject();
    ASSERT_EQ(song.sections.size(), 1u);
    // A song keeps at least one Section, so a new one takes the place of the deleted. It gets a
    // name of its own and not "Verse".
    expectFreshSection(song.sections[0], "Section 1");
    EXPECT_EQ(editor->statusText, "Deleted Verse; Undo restores it");
}

TEST_F(SectionCommandsTest, MovingSameNamedSectionsKeepsEveryNotePitch)
{
    // Two "Verse" Sections with scales of their own and the same note ids:
    // matched by index and name, they would look like one Section whose
    // scale changed.
    const auto verse = [](const ScaleSpec& scale, int pitch)
    {
        // Each Section has its own scale and a note that fits it, 64 in C Major and 69 in D
        // Dorian. The id "n" is the same in both, so neither name nor id tells them apart.
        return aSection("Verse").scale(scale).patterns(
            {aPattern("Pattern 1").category("Custom").length(4.0).notes({fixedNote("n", 0.0, 1.0, pitch)})});
    };
    open(aProject()
             .pitchSource(PitchSource::written)
             .scale({0, "Major"})
             .sections({verse({0, "Major"}, 64), verse({2, "Dorian"}, 69)}));

    // Gap 2 is the end of a two-Section song, so the two change places.
    editor->moveSection(0, 2);

    const auto song = processor->getProject();
    ASSERT_EQ(song.sections.size(), 2u);
    EXPECT_EQ(song.sections[0].scale->root, 2);
    // The pitch has to travel with its Section. Were the move taken for a scale change in place,
    // the notes could be fitted to the other scale and end on other pitches.
    EXPECT_EQ(song.sections[0].sequence[0].notes[0].target.fixedMidiNote, 69);
    EXPECT_EQ(song.sections[1].scale->root, 0);
    EXPECT_EQ(song.sections[1].sequence[0].notes[0].target.fixedMidiNote, 64);
}

TEST_F(SectionCommandsTest, RenamingTakesTheTrimmedNameOfTheField)
{
    const struct
    {
        // Spaces around the name are cut off. A name of spaces alone is refused with an error, and
        // the unchanged name ends quietly without a text.
        const char* typed;
        juce::String name;
        juce::String status;
    } cases[] = {
        {"  Chorus ", "Chorus", "Section renamed to Chorus"},
        {"   ", "Verse", "ERROR - Section name cannot be empty"},
        {"Verse", "Verse", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        open(namedSections({"Intro", "Verse"}, 0));
        // Renames Section 1 while Section 0 is active, so the field's own index has to be used and
        // not the active one.
        editor->beginSectionRename(1);
        editor->sectionNameEditor.setText(c.typed, false);
        editor->commitSectionName();
        EXPECT_EQ(processor->getProject().sections[1].name, c.name);
        EXPECT_EQ(editor->statusText, c.status);
        EXPECT_FALSE(editor->sectionNameEditor.isVisible());
        // -1 means that no Section is being renamed. This and the hidden field hold after a
        // refused name as well.
        EXPECT_EQ(editor->renamingSectionIndex, -1);
        // The field's focus loss after Return commits nothing more.
        const auto steps = undoSteps();
        editor->commitSectionName();
        EXPECT_EQ(undoSteps(), steps);
        editor.reset();
    }
}

//==============================================================================
// Duration, stretch and progression

TEST_F(SectionCommandsTest, SettingTheDurationIsItsOwnStep)
{
    open(aProject().sections({aSection("Verse").patterns({makePattern("Pattern 1", "Custom", 4.0, 4)})}));
    // The Section lasts 4 x 4 = 16 beats. Six beats leave one whole pass of 4 and a shortened one
    // of 2, which needs a Pattern of its own.
    editor->setSectionDuration(6.0);

    const auto song = processor->getProject();
    const auto& sequence = song.sections[0].sequence;
    ASSERT_EQ(sequence.size(), 2u);
    EXPECT_EQ(sequence[0].lengthBeats, 4.0);
    EXPECT_EQ(sequence[1].lengthBeats, 2.0);
    EXPECT_EQ(transactionNames, juce::StringArray({"Change Section duration"}));
    EXPECT_EQ(processor->undoManager.getUndoDescriptions(), juce::StringArray({"Edit Dunvane project"}));
    // With four beats to the bar, 6 beats are 1.5 bars.
    EXPECT_EQ(editor->statusText, "Section duration set to 1.5 bars");
}

// A refused command begins no undo step: a change after it without a step
// of its own still joins the step that was open before.
TEST_F(SectionCommandsTest, RefusedCommandsBeginNoStep)
{
    using Command = std::function<void(DunvaneAudioProcessorEditor&)>;
    const struct
    {
        const char* what;
        Project start;
        Command command;
        // The expected text without the "ERROR - " prefix. In the first case the note sounds at
        // beats 1, 5, 9 and 13, and the last two start beyond 6 beats, so the Section cannot be
        // shortened.
        juce::String error;
    } cases[] = {
        {"shortening past a note",
         aProject().sections({aSection("Verse").patterns(
             {aPattern("Pattern 1").category("Custom").length(4.0).repeats(4).notes({fixedNote("n", 1.0)})})}),
         [](auto& e) { e.setSectionDuration(6.0); },
         "Notes start beyond that duration. Move or remove them before shortening the Section."},
        {"stretching a progression", aProject().sections({progressionVerse("Verse", true)}),
         [](auto& e) { e.scaleSectionTime(0.5); },
         "The progression sets this Section's length, so it cannot play faster or slower."},
        {"copying from itself", aProject().sections({progressionVerse("Verse", true)}),
         [](auto& e) { e.copyProgression(0, 0); }, "Choose another Section to copy its progression"},
        {"copying no progression", namedSections({"Verse", "Chorus"}, 0), [](auto& e) { e.copyProgression(1, 0); },
         "Verse has no progression"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        open(c.start);
        // Opens a step that stays open while the refused command runs; the two replacements around
        // the command are meant to share it.
        processor->undoManager.beginNewTransaction("Earlier");
        auto renamed = processor->getProject();
        renamed.name = "Renamed";
        ASSERT_TRUE(processor->replaceProject(renamed, true, false).wasOk());
        editor->syncFromProject();

        c.command(*editor);
        EXPECT_EQ(editor->statusText, "ERROR - " + c.error);
        EXPECT_TRUE(sameProject(processor->getProject(), renamed, false));
        auto again = renamed;
        again.name = "Renamed again";
        ASSERT_TRUE(processor->replaceProject(again, true, false).wasOk());
        // The second renaming joined "Earlier". Had the refused command begun a step, this change
        // would have landed in it and the count would be 2.
        EXPECT_EQ(undoSteps(), 1);
        editor.reset();
    }
}

TEST_F(SectionCommandsTest, TwiceAsFastHalvesTheSectionOnAFinerGrid)
{
    open(aProject().sections(
        {aSection("Verse").patterns({aPattern("Pattern 1")
                                         .category("Custom")
                                         .length(16.0)
                                         .quantized(Quantization::sixteenth)
                                         .notes({fixedNote("n", 0.75, 0.25)})
                                         .pedals({aPedal("p").at(2.0).lasting(4.0).value(127)})})}));
    // The factor applies to the length, so 0.5 halves the Section and makes it play twice as fast.
    editor->scaleSectionTime(0.5);

    const auto song = processor->getProject();
    const auto& pattern = song.sections[0].sequence[0];
    EXPECT_EQ(pattern.lengthBeats, 8.0);
    // The start 0.75 becomes 0.375, which is one and a half steps of the 1/16 grid but exactly
    // three steps of 0.125 on the 1/32 grid. Going one grid finer keeps the note on it.
    EXPECT_EQ(pattern.quantization, Quantization::thirtySecond);
    EXPECT_EQ(pattern.notes[0].startBeat, 0.375);
    EXPECT_FALSE(pattern.notes[0].freeTiming) << "on the finer grid";
    // Pedals scale with the notes, in start and in length: 2 becomes 1 and 4 becomes 2.
    EXPECT_EQ(pattern.pedal[0].startBeat, 1.0);
    EXPECT_EQ(pattern.pedal[0].durationBeats, 2.0);
    EXPECT_EQ(transactionNames, juce::StringArray({"Section x0.5"}));
    EXPECT_EQ(editor->statusText, "Verse now lasts 2 bars, twice as fast. Undo restores it.");

    // Empties the history so that the name of the next step can be recorded.
    processor->undoManager.clearUndoHistory();
    editor->scaleSectionTime(2.0);
    // Back from 8 to 16 beats, or 4 bars.
    EXPECT_EQ(editor->statusText, "Verse now lasts 4 bars, twice as slow. Undo restores it.");
    EXPECT_EQ(transactionNames, juce::StringArray({"Section x0.5", "Section x2"}));
}

// "Now lasts" counts the bars of one pass, as the Section's tile and Length do.
TEST_F(SectionCommandsTest, TheStretchSaysTheLengthOfOnePassLikeTheTile)
{
    const struct
    {
        // Repeats of the whole Section, which the message leaves out. A 16-beat Section stretched
        // by 2.0 lasts 32 beats, so 8 bars are reported for two repeats as well as for four.
        int repeats;
        double factor;
        juce::String status;
    } cases[] = {
        {2, 0.5, "Verse now lasts 2 bars, twice as fast. Undo restores it."},
        {2, 2.0, "Verse now lasts 8 bars, twice as slow. Undo restores it."},
        {4, 2.0, "Verse now lasts 8 bars, twice as slow. Undo restores it."},
        {1, 0.5, "Verse now lasts 2 bars, twice as fast. Undo restores it."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.status + " x" + juce::String(c.repeats));
        open(aProject().sections({aSection("Verse").repeats(c.repeats).patterns({makePattern("Pattern 1", "Custom", 16.0)})}));
        editor->scaleSectionTime(c.factor);
        EXPECT_EQ(editor->statusText, c.status);
        // Looks for the tile's own bar count inside the status, so both places have to work out
        // the length in the same way.
        EXPECT_TRUE(c.status.contains(" lasts " + editor->sequenceStrip.tiles[0].bars + " bar"))
            << editor->sequenceStrip.tiles[0].bars;
        editor.reset();
    }
}

TEST_F(SectionCommandsTest, TheToolRailStretchesAndSoundsTheProgression)
{
    open(aProject().sections(
        {progressionVerse("Verse", true), aSection("Chorus").patterns({makePattern("Pattern 1", "Custom", 4.0, 2)})}));
    // The rail's Play the chords button switches the sound both ways.
    editor->toolRail.onToolChosen(10);
    EXPECT_FALSE(processor->getProject().sections[0].progressionSound);
    processor->undoManager.clearUndoHistory();
    editor->toolRail.onToolChosen(10);
    EXPECT_TRUE(processor->getProject().sections[0].progressionSound);
    EXPECT_EQ(transactionNames, juce::StringArray({"Silence progression", "Sound progression"}));

    processor->undoManager.clearUndoHistory();
    // The target comes first and the source second: Section 1 receives the progression of Section
    // 0.
    editor->copyProgression(1, 0);
    const auto song = processor->getProject();
    const auto& chorus = song.sections[1];
    EXPECT_EQ(editor->statusText, "Chorus now has the progression of Verse. Undo restores it.");
    EXPECT_TRUE(chorus.hasProgression);
    EXPECT_TRUE(chorus.progressionSound);
    // The Chorus lasted 4 x 2 = 8 beats. With the progression it takes on that length too, 8 + 8 =
    // 16 beats.
    EXPECT_EQ(flattenSection(song, 1).performance.lengthBeats, 16.0);
    EXPECT_EQ(flattenSection(song, 1).performance.progression.size(), 2u);
    EXPECT_EQ(transactionNames[2], "Copy progression");

    // Twice as slow from the rail, on the Chorus as it was.
    ASSERT_TRUE(processor->undoManager.undo());
    // The Undo has taken the copied progression away again, without which the stretch would be
    // refused. The views are synced before the next command relies on them.
    editor->syncFromProject();
    editor->activateSection(1);
    // Tool 9 plays the active Section twice as slow, which is why the Chorus is activated first.
    editor->toolRail.onToolChosen(9);
    EXPECT_EQ(processor->getProject().sections[1].sequence[0].lengthBeats, 8.0);
    // The Pattern grows from 4 to 8 beats and still plays twice, so one pass of the Section is 16
    // beats, or 4 bars. Pattern repeats count here, unlike repeats of the Section.
    EXPECT_EQ(editor->statusText, "Chorus now lasts 4 bars, twice as slow. Undo restores it.");
}

//==============================================================================
// Play position

TEST_F(SectionCommandsTest, ThePlayPositionRunsOnBetweenBlocksForAWhile)
{
    // One 4-beat Section at 120 BPM: 2 beats a second, blocks of 0.125 s.
    open(namedSections({"A", "B"}, 0));
    // -1 means that this Section has no play position. A position is otherwise the part of the
    // Section already played, from 0 up to 1.
    EXPECT_EQ(editor->sectionPlayPosition(0), -1.0) << "the host has not played";

    const struct
    {
        // The beat of the last block is carried on by the time since then: 1.0 plus 0.1 s at 2
        // beats a second is 1.2, and 1.2 of 4 beats is 0.3.
        double blockBeat;
        double elapsedMs;
        // The limit of 0.3 s adds at most 0.6 beats, so even ten seconds after beat 1.0 the
        // position stands at 1.6. From beat 3.5 the same time reaches 4.1, which wraps to 0.1 of
        // the next pass.
        double expected;
    } cases[] = {
        {1.0, 0.0, 0.25},
        {1.0, 100.0, 1.2 / 4.0},
        {1.0, -50.0, 0.25},                // a clock behind the record does not run back
        {1.0, 10000.0, 1.6 / 4.0},         // at most two blocks and 50 ms: 0.3 s
        {3.5, 300.0, (4.1 - 4.0) / 4.0}, // wraps into the next pass
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.blockBeat << " + " << c.elapsedMs << " ms");
        const auto record = playUntilPositionBeat(c.blockBeat);
        ASSERT_EQ(record.sectionIndex, 0);
        // The test's clock is set relative to the record's time stamp, so the elapsed time is
        // exact and does not depend on how long the test takes.
        clockMs = record.timestampMs + c.elapsedMs;
        EXPECT_NEAR(editor->sectionPlayPosition(0), c.expected, 1e-9);
        EXPECT_EQ(editor->sectionPlayPosition(1), -1.0) << "another Section plays";
    }

    stopHost();
    // Stopping ends the position at once; it must not run on for the time allowed between blocks.
    EXPECT_EQ(editor->sectionPlayPosition(0), -1.0);
}
} // namespace
