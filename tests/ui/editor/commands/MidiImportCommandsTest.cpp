/*
 * Drives the MIDI import command from a file on disk to the committed song and back through undo.
 * Tests write MIDI fixtures, call showMidiImport with a Section and a Pattern index, work the
 * dialog's controls directly, then read the status text, the project and the import folders. The
 * fixture points TMPDIR at a folder of its own, so the import folders counted there belong to the
 * running test. Loops that open a dialog per case first end the old dialog's modal state and
 * delete it, so a case starts with neither a dialog nor its folder.
 */
#include "engine/DunvaneAudioProcessor.h"
#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include "kit/PlatformFiles.h"
#include "kit/ui/WelcomeDialog.h"
#include "support/MidiFileFixtures.h"
#include "support/TemporaryFolders.h"
#include "ui/dialogs/MidiImportDialog.h"
#include "ui/editor/EditorTestSupport.h"

#include <sys/stat.h>

// The MIDI import command: the private copy of the dropped file, the scale
// choices, the candidate build and the commit as one undo step.

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
// Ticks per beat. The same value places the events and goes to writeMidiFixture with the tracks,
// so both must change together.
constexpr int importTicks = 480;

// Notes of one track, each {pitch, start beat, length in beats}.
MidiTrackEvents importTrack(const std::vector<std::array<double, 3>>& notes)
{
    // Beats become ticks by multiplication: {65, 2, 2} starts at 2 * 480 = 960 and ends at (2 + 2)
    // * 480 = 1920. The pitch shares the array's double type and is cut to an int, so give whole
    // numbers.
    MidiTrackEvents events;
    // Events are appended note by note, not by time. In chordTrack the first note-off at tick 960
    // stands before the second note-on at tick 0.
    for (const auto& n : notes)
    {
        events.push_back(juce::MidiMessage::noteOn(1, (int)n[0], (juce::uint8)100).withTimeStamp(n[1] * importTicks));
        events.push_back(juce::MidiMessage::noteOff(1, (int)n[0]).withTimeStamp((n[1] + n[2]) * importTicks));
    }
    return events;
}

// A C and an F triad, two beats each.
MidiTrackEvents chordTrack()
{
    // The F triad starts on beat 2, exactly where the C triad ends, so the clip is 4 beats long
    // without a gap or an overlap.
    return importTrack({{60, 0, 2}, {64, 0, 2}, {67, 0, 2}, {65, 2, 2}, {69, 2, 2}, {72, 2, 2}});
}

// E major's seven tones, leaning on E, then its triad.
MidiTrackEvents eMajorTrack()
{
    // E sounds for 2 + 4 = 6 beats, G sharp and B for 1 + 4 = 5 each and the other four tones for
    // 1 each. That weight separates E major from scales that share most of its tones.
    return importTrack({{64, 0, 2},
                        {66, 2, 1},
                        {68, 3, 1},
                        {69, 4, 1},
                        {71, 5, 1},
                        {73, 6, 1},
                        {75, 7, 1},
                        {64, 8, 4},
                        {68, 8, 4},
                        {71, 8, 4}});
}

// Intro, Verse (a progression and notes) and Outro (neither), in Written mode.
Project importSong(bool verseProgression, bool verseNotes)
{
    // The pattern is filled before it goes into the Section list below, because the braces there
    // copy it.
    auto verse = makePattern("Main", "Melody", 4.0);
    if (verseNotes)
        verse.notes.push_back(fixedNote("v1", 0.0, 1.0, 72));
    // Three notes with the ids a57, a60 and a64, an A minor triad over the pattern's 4 beats. It
    // differs from the C and F triads of the clip, so a replaced progression is told from the old
    // one.
    if (verseProgression)
        for (const auto pitch : {57, 60, 64})
            verse.progression.push_back(fixedNote("a" + juce::String(pitch), 0.0, 4.0, pitch));
    return aProject()
        .pitchSource(PitchSource::written)
        .sections({aSection("Intro").patterns({makePattern("Main", "Melody", 4.0)}),
                   aSection("Verse").withProgression(verseProgression).patterns({verse}),
                   aSection("Outro").patterns({makePattern("Main", "Melody", 4.0)})});
}

// Opens an editor on a song whose Verse has both a progression and notes. Tests that need another
// Verse call startWith again and keep the same editor.
class MidiImportCommandsTest : public EditorTest
{
protected:
    MidiImportCommandsTest()
    {
        startWith(importSong(true, true));
        editor = openEditor();
        editor->setSize(1360, 820);
        // The welcome dialog is hidden so that the import dialog is the one under test.
        editor->welcomeDialog->setVisible(false);
    }

    // Ends a modal dialog before the editor that owns it goes. The editor is destroyed here, while
    // the temporary folders and the base fixture still exist.
    ~MidiImportCommandsTest() override
    {
        if (auto* shown = dialog(); shown != nullptr && shown->isCurrentlyModal())
            shown->exitModalState(0);
        editor.reset();
    }

    // Null when the editor is closed, when no import dialog exists or when the held component is
    // of another type. A dialog that was merely closed is still returned, so tests check
    // visibility separately.
    MidiImportDialog* dialog()
    {
        return editor != nullptr ? dynamic_cast<MidiImportDialog*>(editor->midiImportDialog.get()) : nullptr;
    }

    juce::File writeFile(const juce::String& name, const std::vector<MidiTrackEvents>& tracks)
    {
        const auto file = files.get().getChildFile(name);
        EXPECT_TRUE(writeMidiFixture(file, tracks, importTicks));
        return file;
    }

    // The import folders in the temporary folder.
    juce::Array<juce::File> importFolders() const
    {
        // Looks at folders directly inside the temporary folder and keeps those with the import
        // prefix, so unrelated entries do not disturb the counts.
        juce::Array<juce::File> folders;
        for (const auto& name : tavrel::listFolderEntries(temporary.get(), tavrel::FolderEntries::folders))
            if (name.startsWith("dunvane-midi-import-"))
                folders.add(temporary.get().getChildFile(name));
        return folders;
    }

    // Ends the modal state but leaves the dialog object, and with it the private copy, in place.
    // Deleting them takes a reset of midiImportDialog, a further import or the end of the editor.
    void closeModal()
    {
        if (auto* shown = dialog(); shown != nullptr && shown->isCurrentlyModal())
            shown->exitModalState(0);
    }

    TemporaryFolder temporary, files;
    // Must stay below the temporary folder, whose path it reads, and above the editor. Members are
    // built in this order and destroyed in reverse, so the variable is in force for as long as the
    // editor lives.
    ScopedEnvironment tmpdir{"TMPDIR", temporary.get().getFullPathName().toRawUTF8()};
    std::unique_ptr<DunvaneAudioProcessorEditor> editor;
};

TEST_F(MidiImportCommandsTest, TheDroppedFileIsCopiedOnceIntoANewPrivateFolder)
{
    const auto file = writeFile("x.mid", {chordTrack()});
    editor->showMidiImport(file, 1, 0);

    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(dialog()->isVisible());
    EXPECT_TRUE(dialog()->isCurrentlyModal());
    EXPECT_EQ(dialog()->getParentComponent(), &editor->contentWrapper);
    EXPECT_EQ(dialog()->getWidth(), 640);
    EXPECT_EQ(dialog()->getHeight(), dialog()->preferredHeight());
    // The target is the file name without its extension, followed by the name of the Section at
    // index 1.
    EXPECT_EQ(dialog()->target.getText(), juce::String::fromUTF8("x \xe2\x86\x92 Verse"));

    const auto folders = importFolders();
    ASSERT_EQ(folders.size(), 1);
    EXPECT_TRUE(folders[0].getFileName().startsWith("dunvane-midi-import-"));
    struct stat info
    {
    };
    ASSERT_EQ(::stat(folders[0].getFullPathName().toRawUTF8(), &info), 0);
    // The mask keeps the permission bits and drops the file type. 0700 lets the owner read, write
    // and enter the folder and gives group and others nothing.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    const auto copy = folders[0].getChildFile("x.mid");
    ASSERT_TRUE(copy.existsAsFile());
    juce::MemoryBlock original, copied;
    file.loadFileAsData(original);
    copy.loadFileAsData(copied);
    EXPECT_EQ(original, copied);

    // A second import while the first dialog shows but is no longer modal
    // deletes that dialog, its copy and its folder.
    closeModal();
    // A SafePointer turns null when its component is deleted, so the check below reads no dangling
    // pointer.
    juce::Component::SafePointer<juce::Component> first(dialog());
    editor->showMidiImport(file, 1, 0);
    EXPECT_EQ(first.getComponent(), nullptr);
    ASSERT_EQ(importFolders().size(), 1);
    // A count of one could also mean that the old folder was reused; the differing path shows that
    // a new one was made.
    EXPECT_NE(importFolders()[0], folders[0]);
    EXPECT_FALSE(folders[0].exists());

    // Closing the editor takes the last copy with it.
    const auto last = importFolders()[0];
    closeModal();
    editor.reset();
    EXPECT_FALSE(last.exists());
}

TEST_F(MidiImportCommandsTest, RefusesFilesPastTheLimitAndFilesThatAreNotRegular)
{
    const auto sized = [&](const juce::String& name, juce::int64 bytes)
    {
        auto file = files.get().getChildFile(name);
        juce::FileOutputStream stream(file);
        stream.setPosition(0);
        // Writes zeros in 1 MiB chunks. For 16 MiB + 1 byte, sixteen full chunks leave 1, and jmin
        // cuts the last write to that single byte.
        const auto chunk = juce::MemoryBlock((size_t)1 << 20, true);
        for (juce::int64 left = bytes; left > 0; left -= (juce::int64)chunk.getSize())
            stream.write(chunk.getData(), (size_t)juce::jmin(left, (juce::int64)chunk.getSize()));
        return file;
    };
    // A FIFO exists but is no regular file. Opening one for reading normally blocks until a writer
    // appears, and none does here, so the command has to refuse it without waiting.
    const auto fifo = files.get().getChildFile("fifo.mid");
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);

    struct Case
    {
        const char* what;
        juce::File file;
        juce::String status; // empty: the dialog opens
    };
    // The limit is inclusive: 16777216 bytes open the dialog and 16777217 do not. A missing file
    // gets the same message as one that is too large, while the FIFO gets the message for reading.
    const Case cases[] = {
        {"16 MiB exactly", sized("limit.mid", 16 * 1024 * 1024), {}},
        {"one byte more", sized("over.mid", 16 * 1024 * 1024 + 1), "ERROR - Choose a MIDI file up to 16 MB."},
        {"missing", files.get().getChildFile("absent.mid"), "ERROR - Choose a MIDI file up to 16 MB."},
        {"a FIFO", fifo, "ERROR - Could not read the MIDI file."},
    };
    for (const auto& c : cases)
    {
        // The first case leaves a dialog and a folder behind. Without this cleanup the refused
        // cases would find both and fail.
        closeModal();
        editor->midiImportDialog.reset();
        editor->statusText = {};
        editor->showMidiImport(c.file, 0, 0);
        EXPECT_EQ(editor->statusText, c.status) << c.what;
        EXPECT_EQ(dialog() != nullptr, c.status.isEmpty()) << c.what;
        EXPECT_EQ(importFolders().size(), c.status.isEmpty() ? 1 : 0) << c.what;
    }
}

TEST_F(MidiImportCommandsTest, NothingOpensForATargetThatNamesNoSectionOrPattern)
{
    const auto file = writeFile("x.mid", {chordTrack()});
    // The song has Sections 0 to 2 with one Pattern each, so 3 and the Pattern index 1 lie just
    // past the end, and -1 lies just before the start.
    for (const auto& [section, pattern] : std::vector<std::pair<int, int>>{{3, 0}, {-1, 0}, {1, 1}, {1, -1}})
    {
        editor->showMidiImport(file, section, pattern);
        EXPECT_EQ(dialog(), nullptr) << section << " " << pattern;
    }
    EXPECT_TRUE(importFolders().isEmpty());
}

TEST_F(MidiImportCommandsTest, OffersTheClipsScalesOnlyWhenTheBestDiffersFromTheSongs)
{
    // C major's seven tones: the best candidate is the song's own scale.
    MidiTrackEvents major =
        importTrack({{60, 0, 1}, {62, 1, 1}, {64, 2, 1}, {65, 3, 1}, {67, 4, 1}, {69, 5, 1}, {71, 6, 1}, {60, 7, 1}});
    editor->showMidiImport(writeFile("major.mid", {major}), 1, 0);
    ASSERT_NE(dialog(), nullptr);
    // With the song's own scale on top the list has the Keep entry alone, and no other candidate
    // is offered.
    EXPECT_EQ(dialog()->scaleChoices, juce::StringArray("Keep C Major"));
    EXPECT_EQ(dialog()->songScale.valueText, "C Major");
    EXPECT_EQ(dialog()->songScale.detailText, "the song's");

    // E major's tones, leaning on E: a suggestion that is not the song's.
    closeModal();
    editor->showMidiImport(writeFile("e.mid", {eMajorTrack()}), 1, 0);
    ASSERT_NE(dialog(), nullptr);
    const auto& choices = dialog()->scaleChoices;
    ASSERT_GE(choices.size(), 2);
    EXPECT_EQ(choices[0], "Keep C Major");
    EXPECT_TRUE(choices[1].endsWith("  (suggested)")) << choices[1];
    // The mark belongs to entry 1 alone; further candidates are listed without it.
    for (int i = 2; i < choices.size(); ++i)
        EXPECT_FALSE(choices[i].contains("suggested"));
    // The suggestion is preselected, so an import without a further choice would take it. The
    // shown value is the entry's text cut before its two spaces and bracket.
    EXPECT_EQ(dialog()->scaleIndex, 1);
    EXPECT_EQ(dialog()->songScale.valueText, choices[1].upToFirstOccurrenceOf("  (", false, false));
    EXPECT_EQ(dialog()->songScale.detailText, "suggested");
}

TEST_F(MidiImportCommandsTest, ImportStatusFollowsTheChoiceAndOneUndoRestoresTheSong)
{
    struct Case
    {
        const char* what;
        bool progression, notes; // what the Verse had
        int switchIndex;         // the import-as switch
        bool keepWritten;
        juce::String status;
    };
    // In these cases the switch index 0 imports a progression, 1 a progression and notes, and 2
    // notes only. The status for index 0 also depends on what the Verse held before.
    const Case cases[] = {
        {"progression over a progression", true, false, 0, false,
         "Progression replaced and section notes cleared. Undo restores both."},
        {"first progression", false, true, 0, false,
         "Progression created for this Section, silent by default. Other Sections keep their own progression."},
        {"keep as written", true, true, 0, true,
         "Progression replaced; section notes kept as written. Undo restores it."},
        {"progression and notes", true, true, 1, false,
         "Progression and notes imported. Undo restores the complete previous state."},
        {"notes only", true, true, 2, false, "MIDI imported. Undo restores the complete previous state."},
    };
    const auto file = writeFile("x.mid", {chordTrack()});
    for (const auto& c : cases)
    {
        closeModal();
        editor->midiImportDialog.reset();
        startWith(importSong(c.progression, c.notes));
        const auto before = processor->getProject();
        editor->showMidiImport(file, 1, 0);
        auto* shown = dialog();
        ASSERT_NE(shown, nullptr) << c.what;
        shown->importAs.setSelectedIndex(c.switchIndex, true);
        // The question about existing notes arises only when a progression replaces another one
        // and there are notes to keep or clear.
        EXPECT_EQ(shown->existingNotes.isVisible(), c.progression && c.notes && c.switchIndex == 0) << c.what;
        if (c.keepWritten)
            shown->existingNotes.setSelectedIndex(1, true);
        ASSERT_TRUE(shown->importButton.isEnabled()) << c.what << ": " << shown->feedback.getText();

        shown->importButton.onClick();
        EXPECT_EQ(editor->statusText, c.status) << c.what;
        EXPECT_FALSE(shown->isVisible()) << c.what;
        EXPECT_EQ(editor->trace().lastUndoStepName, "Import MIDI clip") << c.what;
        const auto after = processor->getProject();
        EXPECT_FALSE(sameProject(after, before, false)) << c.what;
        const auto& verse = after.sections[1];
        // With index 0 notes survive if the Verse had some and either had no progression or was
        // told to keep them. So the first case ends empty, while the second and third keep v1.
        // With index 1 or 2 the clip brings notes.
        const auto notesLeft = c.switchIndex != 0 || (c.notes && (!c.progression || c.keepWritten));
        EXPECT_EQ(!verse.sequence[0].notes.empty(), notesLeft) << c.what;

        // A single undo has to bring back the progression and the notes together.
        processor->undoManager.undo();
        EXPECT_TRUE(sameProject(processor->getProject(), before, false)) << c.what;
    }
}

TEST_F(MidiImportCommandsTest, ASuggestedScaleGoesIntoTheSectionsOwnScaleWhenItHasOne)
{
    const auto file = writeFile("e.mid", {eMajorTrack()});
    for (const bool ownScale : {false, true})
    {
        closeModal();
        editor->midiImportDialog.reset();
        // The Verse starts empty, so the scale decides the outcome and no question about existing
        // notes comes up.
        auto song = importSong(false, false);
        if (ownScale)
            song.sections[1].scale = ScaleSpec{2, "Dorian"};
        startWith(song);
        editor->showMidiImport(file, 1, 0);
        ASSERT_NE(dialog(), nullptr);
        // Entry 1 is already selected, so the test takes the suggestion without choosing it.
        ASSERT_EQ(dialog()->scaleIndex, 1);
        dialog()->importAs.setSelectedIndex(2, true);
        dialog()->importButton.onClick();
        EXPECT_EQ(editor->statusText, juce::String("MIDI imported and ") + (ownScale ? "Section" : "song")
                                          + " scale set from the clip. Undo restores the complete previous state.");
        const auto after = processor->getProject();
        const auto taken = dialog()->scaleChoices[1].upToFirstOccurrenceOf("  (", false, false);
        // A Section with its own scale takes the suggestion there, and the song's root must stay
        // 0, which is C. Otherwise the song's scale is the one written.
        const auto& written = ownScale ? *after.sections[1].scale : after.scale;
        EXPECT_EQ(juce::String(pitchClassNames()[(size_t)written.root]) + " " + written.name, taken);
        EXPECT_EQ(after.scale.root, ownScale ? 0 : written.root);
    }
}

TEST_F(MidiImportCommandsTest, AnOutsideChangeFailsTheBuildAndTheImport)
{
    const auto file = writeFile("x.mid", {chordTrack()});
    editor->showMidiImport(file, 1, 0);
    auto* shown = dialog();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(shown->importButton.isEnabled());
    const auto heightBefore = shown->getHeight();
    const auto centre = shown->getBounds().getCentre();

    // A change after the last build: Import refuses and closes.
    auto changed = processor->getProject();
    changed.sections[0].name = "Changed outside";
    ASSERT_TRUE(processor->replaceProject(changed, true, false).wasOk());
    shown->importButton.onClick();
    EXPECT_EQ(editor->statusText, "ERROR - The project changed. No MIDI was imported.");
    EXPECT_FALSE(shown->isVisible());
    EXPECT_TRUE(sameProject(processor->getProject(), changed, false));

    // The next build fails at once, disables Import and grows the dialog.
    editor->showMidiImport(file, 1, 0);
    // The second import makes a new dialog, so the pointer is fetched again.
    shown = dialog();
    ASSERT_TRUE(shown->importButton.isEnabled());
    changed.sections[0].name = "Changed again";
    ASSERT_TRUE(processor->replaceProject(changed, true, false).wasOk());
    // Changing the switch starts a new build, and that build is what notices the changed project.
    shown->importAs.setSelectedIndex(1, true);
    EXPECT_EQ(shown->feedback.getText(), "The project changed. Cancel and import again.");
    EXPECT_FALSE(shown->importButton.isEnabled());
    // The feedback text takes 40 more pixels of height, and the dialog grows up and down equally
    // so its centre stays at the same y.
    EXPECT_EQ(shown->getHeight(), heightBefore + 40);
    EXPECT_EQ(shown->getBounds().getCentre().y, centre.y);
    juce::ignoreUnused(centre);
}
} // namespace
