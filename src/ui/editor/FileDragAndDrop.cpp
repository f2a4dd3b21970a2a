/*
 * Answers JUCE's file drag callbacks: it filters the files, finds the Section under the pointer,
 * shows a hint and starts the import on a drop. Moving and dropping use the same two lookups, so
 * both resolve a position in the same way. The hint lives in sequenceStrip and is cleared when the
 * drag leaves or the drop begins.
 */
#include "engine/DunvaneAudioProcessor.h"
#include "ui/editor/DunvaneAudioProcessorEditor.h"

// Files dragged over the window: one MIDI file opens the MIDI import for the
// Section under the pointer, the active one away from the Section strip.

namespace
{
// The strip tile under an editor point, -2 on the "+", -1 in a gap, and
// nothing when the point is not over the visible part of the strip.
std::optional<int> stripItemAt(DunvaneAudioProcessorEditor& editor, juce::Point<int> point)
{
    auto& viewport = editor.stripViewport;
    if (!viewport.isVisible())
        return std::nullopt;
    // The viewport's coordinates tell whether the point is in the visible part. The strip's own
    // coordinates, used for the lookup below, also take in the scroll offset.
    const auto inViewport = viewport.getLocalPoint(&editor, point);
    if (!viewport.getLocalBounds().contains(inViewport))
        return std::nullopt;
    return editor.sequenceStrip.itemIndexAt(editor.sequenceStrip.getLocalPoint(&editor, point));
}

void clearDropTarget(DunvaneAudioProcessorEditor& editor)
{
    editor.sequenceStrip.dropTargetIndex = -1;
    editor.sequenceStrip.dropHint = {};
    editor.sequenceStrip.repaint();
}
} // namespace

bool DunvaneAudioProcessorEditor::isInterestedInFileDrag(const juce::StringArray& files)
{
    // JUCE compares extensions without regard to case, so "Song.MID" passes. The file's content is
    // not looked at here.
    return files.size() == 1 && juce::File(files[0]).hasFileExtension("mid;midi");
}

int DunvaneAudioProcessorEditor::dropTargetSection(int x, int y)
{
    const auto project = processor.getProject();
    const auto active = project.currentSectionIndex();
    const auto item = stripItemAt(*this, {x, y});
    // With three Sections, item 1 returns 1, while -2, -1 and no item all fall back to the active
    // Section.
    if (item.has_value() && *item >= 0 && *item < (int)project.sections.size())
        return *item;
    return active;
}

void DunvaneAudioProcessorEditor::fileDragEnter(const juce::StringArray& files, int x, int y)
{
    fileDragMove(files, x, y);
}

void DunvaneAudioProcessorEditor::fileDragMove(const juce::StringArray& files, int x, int y)
{
    if (!isInterestedInFileDrag(files))
        return;
    const auto project = processor.getProject();
    const auto target = dropTargetSection(x, y);
    const auto name = juce::isPositiveAndBelow(target, (int)project.sections.size())
                          ? project.sections[(size_t)target].name
                          : juce::String();
    const auto text = "Drop MIDI to import a progression or notes into " + name
                      + ". Your music stays unchanged until you choose and apply.";
    // Off the strip the target is still the active Section, but no tile is marked and only the
    // status line carries the text. Over the "+" or a gap, the active tile is marked.
    sequenceStrip.dropTargetIndex = stripItemAt(*this, {x, y}).has_value() ? target : -1;
    sequenceStrip.dropHint = sequenceStrip.dropTargetIndex >= 0 ? text : juce::String();
    sequenceStrip.repaint();
    showStatus(text);
}

void DunvaneAudioProcessorEditor::fileDragExit(const juce::StringArray&)
{
    clearDropTarget(*this);
}

void DunvaneAudioProcessorEditor::filesDropped(const juce::StringArray& files, int x, int y)
{
    // Comes before the checks so that the mark also goes away when the drop is refused.
    clearDropTarget(*this);
    if (!isInterestedInFileDrag(files))
        return;

    // The pointer was aimed at the tiles on screen. If the song has changed since, the same index
    // could mean another Section, so the view is refreshed and nothing is imported.
    if (!displayedProjectIsCurrent())
    {
        syncFromProject();
        showStatus("The song changed; drop the MIDI file again into the refreshed view.");
        return;
    }
    const auto onStrip = stripItemAt(*this, {x, y}).has_value();
    // A drop on the strip passes pattern 0; a drop elsewhere passes the pattern on show.
    showMidiImport(juce::File(files[0]), dropTargetSection(x, y), onStrip ? 0 : shownPatternIndex);
}
