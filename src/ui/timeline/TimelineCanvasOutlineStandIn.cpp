#include "ui/timeline/TimelineCanvas.h"

// Keeps the outlined notes until the canvas paints them itself.

void DunvaneAudioProcessorEditor::TimelineCanvas::setOutlineNotes(std::vector<Dunvane::NoteEvent> notes)
{
    outlineNotes = std::move(notes);
    repaint();
}
