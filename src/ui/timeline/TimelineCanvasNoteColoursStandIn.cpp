// Stand-in for the canvas's cached note colours until its painting lands.
#include "ui/timeline/TimelineCanvas.h"

#include "kit/ui/Theme.h"

const DunvaneAudioProcessorEditor::TimelineCanvas::NoteColours&
DunvaneAudioProcessorEditor::TimelineCanvas::noteColours()
{
    static NoteColours colours;
    colours.playheadColour = tavrel::theme::focusColour();
    return colours;
}
