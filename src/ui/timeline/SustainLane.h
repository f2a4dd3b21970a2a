#pragma once

#include "model/SongRecords.h"
#include "ui/timeline/PlayheadGeometry.h"
#include "ui/timeline/TimelineLabelRail.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The sustain-pedal (CC64) lane under the piano roll: it shows the holds of
// the Section view and lets the user draw, move, resize and delete them. A
// finished gesture hands the whole changed view to onPedalChanged; the lane
// never changes the song itself. Message thread only.
class SustainLane : public juce::Component, public juce::TooltipClient
{
public:
    SustainLane();

    // The mapping of beats to x the last paint used.
    PlayheadGeometry playheadGeometry;

    // The canvas's own edit check.
    std::function<bool()> canEdit;
    std::function<void(const Dunvane::Performance&)> onPedalChanged;
    std::function<void(const juce::String&)> onMessage;
    // The canvas's playhead colour; the focus colour when unset.
    std::function<juce::Colour()> playheadColour;

    TimelineLabelRail labelRail;
    int railX = 0; // the horizontal scroll position; the rail sits there

    static constexpr double minimumHoldBeats = 0.125;
    static constexpr double maximumHoldBeats = 256.0;
    static constexpr int maximumViewEvents = 2048;
    static constexpr const char* eventLimitMessage = "This Section view has reached its event limit";

    enum DragMode
    {
        noDrag = 0,
        drawing = 1,
        moving = 2,
        resizingStart = 3,
        resizingEnd = 4
    };

    // Shows a new Section view and ends any gesture; the selection stays
    // while its hold still exists.
    void setPerformance(const Dunvane::Performance& performance);

    // The hold under the point: the selected one first, else the last in list
    // order; -1 outside the track or over no hold.
    int holdAt(juce::Point<float> point) const;

    // Selects the hold that a commit stored under this id: the song keeps a
    // new hold under its own id, and the view shows it with its Pattern's
    // prefix ("section:0:0:" + id).
    void reselectCommittedHold(const juce::String& id);

    void removeSelectedHold();
    // Replaces every hold by one over the whole Section, or removes that hold
    // when there is one.
    void toggleWholeSectionHold();
    bool hasWholeSectionHold() const;
    bool canAddHold() const;
    // A random id that no note, progression event or hold of the view has.
    juce::String freshHoldId() const;

    // The block of hold i in lane coordinates.
    juce::Rectangle<float> holdBounds(int index) const;

    juce::String getTooltip() override;
    static juce::String baseTooltip();

    void paint(juce::Graphics& g) override;
    void resized() override;
    bool keyPressed(const juce::KeyPress& key) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseMove(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;

    Dunvane::Performance shown;
    Dunvane::Performance before; // the view when the gesture started
    juce::String selectedId;
    int revision = 0;
    int dragState = noDrag;
    int hovered = -1;
    float gridLeft = 52.0f;  // x of beat 0, also the rail's width
    float gridWidth = 1.0f;  // pixels for the whole Section
    double drawStart = 0.0;  // the start beat of a hold being drawn
    double grabOffset = 0.0; // beats between a moved hold's start and the pointer
    double playheadBeat = -1.0;
    double gapStart = 0.0, gapEnd = 0.0; // the free range around the hold being edited

private:
    double spanBeats() const;
    float trackHeight() const;
    double beatAt(float x) const;
    double gridStep() const;
    double snapped(double beat) const;
    // The beat snapped and kept where a hold of the minimum length still fits.
    double snappedStart(double beat) const;
    int indexOfSelected() const;
    int indexOf(const Dunvane::Performance& view, const juce::String& id) const;
    void beginNewHold(double beat);
    void beginHoldEdit(int index, float x);
    void dragTo(float x);
    void commit();
    void showMenu(juce::Point<int> position, bool overHold);
    void paintRail(juce::Graphics& g);
    void paintPlayhead(juce::Graphics& g, float left, float width, double length, float height);

    juce::MouseCursor handCursor;
    juce::Point<float> pressPosition;
};
