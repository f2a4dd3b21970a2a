/*
 * Writes the active Section to a MIDI file in a temporary folder, then hands that file to the
 * clipboard or its bytes to a save dialog. The menu starts either path, and both go through
 * createSectionMidiFile, which settles the file name and leaves the writing and the status text to
 * exportSectionMidi. An empty juce::File is the failure signal between them, and the error is
 * already on show by then. Menu, clipboard and save results arrive in callbacks that may outlive
 * the editor, so they hold it through a SafePointer.
 */
#include "engine/DunvaneAudioProcessor.h"
#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include "dictionary/SectionChords.h"
#include "kit/MidiExportFolder.h"
#include "kit/ui/FileClipboard.h"
#include "kit/ui/MidiFileSaveController.h"
#include "kit/ui/PopupMenuPlacement.h"
#include "midi/SectionMidiExport.h"
#include "model/BarsText.h"

// MIDI export of the active Section: the Section MIDI button's menu, the
// clipboard and the save dialog (the drop target is FileDragAndDrop.cpp).
// An export never changes the song.

void DunvaneAudioProcessorEditor::showMidiExportMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel(&lookAndFeel);
    menu.addItem(1, "Copy");
    menu.addItem(2, "Save to Disk");

    const auto options = juce::PopupMenu::Options().withTargetComponent(&sectionDragButton);
    menu.showMenuAsync(
        tavrel::PopupMenuPlacement::withHost(tavrel::PopupMenuPlacement::place(options), sectionDragButton),
        [safe = juce::Component::SafePointer<DunvaneAudioProcessorEditor>(this)](int result)
        {
            // The menu answers after this method has returned, by which time the editor may be
            // gone. A menu closed without a choice gives 0, which matches neither branch.
            auto* editor = safe.getComponent();
            if (editor == nullptr)
                return;
            if (result == 1)
                editor->copySectionMidi();
            else if (result == 2)
                editor->chooseMidiExportFile();
        });
}

// Returns the written file, or an empty File once the reason has been shown, so callers just stop.
// With sayWritten false the success status stays quiet; errors show either way.
juce::File DunvaneAudioProcessorEditor::createSectionMidiFile(bool sayWritten)
{
    // One copy of the project supplies both the file name and the exported content, so an edit
    // made meanwhile cannot split them.
    const auto project = processor.getProject();
    const auto chordName =
        project.pitchSource == Dunvane::PitchSource::chordInput ? processor.getExportChordName() : juce::String();

    const auto folder = tavrel::makeMidiExportFile("Dunvane");
    if (folder == juce::File())
    {
        showError("Could not create temporary MIDI directory");
        return {};
    }

    // Sections count from 0 here and from 1 in the file name, so index 0 is passed as 1. With no
    // active Section the name is empty and exportSectionMidi reports the problem.
    const auto sectionIndex = project.currentSectionIndex();
    const auto* section = project.currentSection();
    const auto file =
        tavrel::sectionMidiExportFile(folder, section != nullptr ? section->name : juce::String(), sectionIndex + 1);
    if (file == juce::File())
    {
        showError("Could not create temporary MIDI directory");
        return {};
    }
    return exportSectionMidi(file, project, chordName, sayWritten) ? file : juce::File();
}

// Checks for an active Section before anything is written. The return value tells the caller
// whether the file can be used.
bool DunvaneAudioProcessorEditor::exportSectionMidi(const juce::File& file, const Dunvane::Project& project,
                                                    const juce::String& chordName, bool sayWritten)
{
    const auto* section = project.currentSection();
    if (section == nullptr)
    {
        showError("No active Section to export");
        return false;
    }
    if (const auto result = Dunvane::exportSectionMidiFile(file, *section, project, chordName); result.failed())
    {
        showError(result.getErrorMessage());
        return false;
    }
    if (!sayWritten)
        return true;

    // Starts as the chord name passed in, and the scale source overwrites it with the scale that
    // applies to the Section. A keyText of Am7 puts " on Am7" into the status.
    juce::String keyText = chordName;
    if (project.pitchSource == Dunvane::PitchSource::scale)
    {
        const auto& scale = Dunvane::sectionScale(project, *section);
        keyText = pitchClassNames()[(size_t)Dunvane::pitchClassOf(scale.root)] + " " + scale.name;
    }
    // A song of written notes names no key, and then the status says none.
    const auto on = keyText.isEmpty() ? juce::String() : " on " + keyText;
    showStatus("Exported section '" + section->name + "' ("
               + Dunvane::beatsAsBarsText(Dunvane::sectionLengthBeats(*section), true) + ")" + on + " to "
               + file.getFileName());
    return true;
}

void DunvaneAudioProcessorEditor::copySectionMidi()
{
    const auto file = createSectionMidiFile();
    if (file == juce::File())
        return;
    tavrel::FileClipboard::copyFile(file, this,
                                    [safe = juce::Component::SafePointer<DunvaneAudioProcessorEditor>(this)](
                                        const tavrel::FileClipboard::Result& result)
                                    {
                                        auto* editor = safe.getComponent();
                                        if (editor == nullptr)
                                            return;
                                        const auto text = tavrel::FileClipboard::statusText(result, "Section");
                                        if (result.ok)
                                            editor->showStatus(text);
                                        else
                                            editor->showError(text);
                                    });
}

void DunvaneAudioProcessorEditor::chooseMidiExportFile()
{
    // The file written here is only staged for the dialog: the status speaks
    // once the user's file is written, and not at all when they cancel.
    const auto file = createSectionMidiFile(false);
    if (file == juce::File())
        return;

    // The staged file is read back into memory because the save step takes the content, not a
    // path.
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes))
    {
        showError("Could not prepare Section MIDI for saving");
        return;
    }

    // A staged file Verse.mid yields the texts "Dunvane-Verse.mid" and "Dunvane / Verse / Active
    // section".
    midiSaveController.save(*this, bytes, "Dunvane-" + file.getFileName(), "Section",
                            "Dunvane / " + file.getFileNameWithoutExtension() + " / Active section",
                            [safe = juce::Component::SafePointer<DunvaneAudioProcessorEditor>(this)](
                                const tavrel::MidiFileSaveController::Result& result)
                            {
                                auto* editor = safe.getComponent();
                                if (editor == nullptr
                                    || result.status == tavrel::MidiFileSaveController::Result::cancelled)
                                    return;
                                const auto text = tavrel::MidiFileSaveController::statusText(result, "Section");
                                if (result.status == tavrel::MidiFileSaveController::Result::failed)
                                    editor->showError(text);
                                else
                                    editor->showStatus(text);
                            });
}
