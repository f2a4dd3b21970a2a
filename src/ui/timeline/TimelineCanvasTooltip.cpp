/*
 * Builds the help text anew on each call from the canvas's current state, taking the first of
 * three cases that applies: a hovered note, a chord guide, then general drawing hints. The hovered
 * note is an index into shownNotes() and the pointer is the stored lastMousePosition, so the text
 * is only as current as those two. noteEdgeAt decides whether a note's text offers resizing or
 * moving.
 */
#include "ui/timeline/TimelineCanvas.h"

#include "ui/timeline/PitchLaneTexts.h"
#include "ui/widgets/ValueTexts.h"

#include <algorithm>
#include <cmath>

// The canvas's hover help: what the note under the pointer is and how to
// change it, or what the grid there does.

using Canvas = TimelineCanvas;

int Canvas::noteEdgeAt(const Dunvane::NoteEvent& note, juce::Point<float> position) const
{
    const auto r = noteRect(note);
    if (r.isEmpty() || !r.expanded(2.0f, 3.0f).contains(position))
        return 0;

    // The grab zone is 35% of the width, held between 2 and 8 pixels: a 10-pixel note gets 3.5, a
    // 40-pixel note 8. On very narrow notes the two zones overlap, and the right edge wins because
    // it is tested first.
    const auto tolerance = std::min(8.0f, std::max(2.0f, 0.35f * r.getWidth()));
    if (std::abs(position.x - r.getRight()) <= tolerance)
        return 2;
    if (std::abs(position.x - r.getX()) <= tolerance)
        return 3;
    return 0;
}

juce::String Canvas::getTooltip()
{
    const auto& notes = shownNotes();
    const auto at = lastMousePosition;

    if (juce::isPositiveAndBelow(hoverNoteIndex, notes.size()))
    {
        const auto& note = notes[(size_t)hoverNoteIndex];
        auto tip = noteTargetName(note, pitchSource, scaleStepCount);
        tip << " | " << dynamicsSymbol(note.velocity) << " " << note.velocity << " | Chance "
            << juce::roundToInt(note.chance * 100.0) << "%";
        if (isOutsideScale(note))
            tip << " | Outside the scale";

        // The hovered note can be in this count itself, so a count of one is no overlap.
        const auto overlapping =
            std::count_if(notes.begin(), notes.end(), [&](const Dunvane::NoteEvent& n) { return noteRect(n).contains(at); });
        if (overlapping > 1)
            tip << " | " << (int)overlapping << " overlapping";

        tip << (noteEdgeAt(note, at) != 0 ? " | Drag edge to resize" : " | Drag to move");
        return tip;
    }

    if (showChordsInGrid && mouseInside && timelineArea().contains(at))
    {
        const auto beat = beatAtX(at.x);
        for (size_t lane = 0; lane < laneRects.size() && lane < guideSpans.size(); ++lane)
        {
            if (!laneRects[lane].contains(at))
                continue;
            // The end is exclusive, so where two spans touch, the shared beat belongs to the later
            // one.
            for (const auto& [start, end] : guideSpans[lane])
                if (start <= beat && beat < end)
                    return "Progression guide | Double-click to draw a note here";
        }
    }

    juce::String tip = "Double-click to draw | Drag to select | Alt+drag: duplicate | 1-5 length: ";
    tip << lengthChoiceName(lengthChoice);
    if (ownSnapBeats.has_value() && *ownSnapBeats > 0.0)
        tip << "T";
    tip << " | Z X C velocity: "
        << (velocityLevel >= 127 ? "accent"
            : velocityLevel <= 70 ? "ghost"
                                  : "normal")
        << " | Arrows: move";
    return tip;
}
