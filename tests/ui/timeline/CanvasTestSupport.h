#pragma once

#include "support/UiTestSupport.h"
#include "ui/timeline/TimelineCanvas.h"

#include "model/SongRecords.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace Dunvane::test
{
// The pitch classes of C major as a scale mask.
inline constexpr std::uint16_t cMajorMask = 0xab5;

// Shows the canvas in a viewport of a known size that scrolls without scroll
// bars; onLayout stands in for the editor's sizing of the canvas.
inline void showCanvasInViewport(juce::Viewport& viewport, TimelineCanvas& canvas,
                                 int width, int height, std::function<void()> onLayout)
{
    viewport.setScrollBarsShown(false, false, true, true);
    viewport.setBounds(0, 0, width, height);
    viewport.setViewedComponent(&canvas, false);
    canvas.onLayoutChanged = std::move(onLayout);
}

// What the canvas told its owner, callback by callback.
struct RecordedCanvasCalls
{
    int editBegins = 0;
    int notesEdited = 0;
    int selectionChanges = 0;
    juce::StringArray messages;
    std::vector<int> retouches;
    std::vector<double> stretches;
    std::vector<bool> stayInScaleChanges;

    void attachTo(TimelineCanvas& canvas)
    {
        canvas.onEditBegin = [this] { ++editBegins; };
        canvas.onNotesEdited = [this] { ++notesEdited; };
        canvas.onSelectionChanged = [this] { ++selectionChanges; };
        canvas.onMessage = [this](const juce::String& text) { messages.add(text); };
        canvas.onRetouchRequested = [this](int kind) { retouches.push_back(kind); };
        canvas.onStretchRequested = [this](double factor) { stretches.push_back(factor); };
        canvas.onStayInScaleChanged = [this](bool on) { stayInScaleChanges.push_back(on); };
    }

    void clear()
    {
        *this = RecordedCanvasCalls();
    }
};

// The x of a beat on the canvas's grid.
inline float xOfBeat(const TimelineCanvas& canvas, double beat)
{
    const auto area = canvas.timelineArea();
    return area.getX() + static_cast<float>(beat / canvas.shown.lengthBeats) * area.getWidth();
}

// The centre y of the row of a fixed MIDI note, or -1 without such a row.
inline float yOfFixedRow(const TimelineCanvas& canvas, int midiNote)
{
    for (size_t i = 0; i < canvas.lanes.size(); ++i)
        if (canvas.lanes[i].key == TimelineCanvas::PitchLaneKey{3, midiNote, 0, 0})
            return canvas.laneRects[i].getCentreY();
    return -1.0f;
}

// A canvas showing an 8-beat Pattern (grid 1/16) in a viewport, 50 px per
// beat in "Used pitches", with its callbacks recorded.
class EditingCanvasFixture : public ::testing::Test
{
protected:
    using Canvas = TimelineCanvas;

    juce::ScopedJuceInitialiser_GUI gui;
    juce::Viewport viewport;
    Canvas canvas;
    RecordedCanvasCalls calls;

    EditingCanvasFixture()
    {
        showCanvasInViewport(viewport, canvas, 600, 300, [this] { fit(); });
        calls.attachTo(canvas);
    }

    // The width gives the grid 400 px whatever the label rail takes.
    void fit()
    {
        const auto rail = canvas.timelineArea().getX() - canvas.getLocalBounds().toFloat().getX();
        canvas.setSize(juce::roundToInt(rail) + 406, std::max(300, juce::roundToInt(canvas.minimumHeight()) + 12));
    }

    void show(std::vector<Dunvane::NoteEvent> notes, double lengthBeats = 8.0,
              Dunvane::Quantization grid = Dunvane::Quantization::sixteenth)
    {
        Dunvane::Performance pattern;
        pattern.lengthBeats = lengthBeats;
        pattern.quantization = grid;
        pattern.notes = std::move(notes);
        canvas.setPerformance(pattern, true);
        fit();
        calls.clear();
    }

    juce::Point<float> at(double beat, int midiNote) const
    {
        return {xOfBeat(canvas, beat), yOfFixedRow(canvas, midiNote)};
    }

    juce::Point<float> centreOf(int noteIndex) const
    {
        return canvas.noteRect(canvas.shownNotes()[(size_t)noteIndex]).getCentre();
    }

    void press(juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
               int clicks = 1)
    {
        pressedAt = p;
        pressMods = mods;
        canvas.mouseDown(pointerEvent(canvas, p, p, mods, clicks));
    }

    void dragTo(juce::Point<float> p)
    {
        canvas.mouseDrag(pointerEvent(canvas, p, pressedAt, pressMods, 1, true));
    }

    void release(juce::Point<float> p)
    {
        canvas.mouseUp(pointerEvent(canvas, p, pressedAt, pressMods.withoutMouseButtons(), 1, p != pressedAt));
    }

    void click(juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        press(p, mods);
        release(p);
    }

    void doubleClick(juce::Point<float> p)
    {
        click(p);
        press(p, juce::ModifierKeys::leftButtonModifier, 2);
        release(p);
    }

    void dragFromTo(juce::Point<float> from, juce::Point<float> to,
                    juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        press(from, mods);
        dragTo(to);
        release(to);
    }

    const Dunvane::NoteEvent& note(int index) const
    {
        return canvas.shownNotes()[(size_t)index];
    }

    juce::Point<float> pressedAt;
    juce::ModifierKeys pressMods;
};
} // namespace Dunvane::test
