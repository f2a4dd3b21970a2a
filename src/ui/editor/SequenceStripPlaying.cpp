#include "ui/editor/DunvaneAudioProcessorEditor.h"

// While the host plays, the editor's timer hands the strip the playing tile
// twenty times a second. Every repaint of an OpenGL window draws the whole
// window again, so the strip repaints only the tiles whose look changes: the
// one that stops and the one that starts playing. The strip does not draw
// how far a pass has come; once it does, the column between the old and the
// new progress mark is what changes, and only when that mark moves by a pixel.
void DunvaneAudioProcessorEditor::SequenceStrip::setPlayingTile(int index, float fraction)
{
    if (index != playingIndex)
    {
        repaint(getTileBounds(playingIndex));
        repaint(getTileBounds(index));
    }
    playingIndex = index;
    playingFraction = fraction;
}
