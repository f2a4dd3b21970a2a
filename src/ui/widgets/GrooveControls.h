#pragma once

#include "ui/widgets/GrooveChoice.h"
#include "ui/widgets/InstrumentControls.h"

#include <functional>
#include <vector>

// The preset stepper and the "All presets" picker of the performance tool.
// Both only report what the user did; the owner chooses, writes back and
// repaints. Message thread only.

namespace Instrument
{
// A left arrow, the current preset's name, a right arrow. The arrows step
// through the presets; the name opens and closes the picker.
class GrooveDisplay : public FaceControl
{
public:
    struct Areas
    {
        juce::Rectangle<float> left, name, right;
    };

    Areas areas() const;
    // The name with " (edited)" when the preset was changed; empty without one.
    juce::String shownName() const;
    void setChoices(std::vector<GrooveChoice> newChoices);

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void paint(juce::Graphics& g) override;

    std::function<void(int)> stepped; // -1 or +1
    std::function<void()> opened;     // open or close the picker
    std::vector<GrooveChoice> choices;
    int presetIndex = 0;
    bool edited = false;
    bool pickerOpen = false;
};

// One card per preset: its name, summary and a drawing of what it plays.
// Pointing at a card auditions it; a click chooses it.
class GroovePicker : public FaceControl
{
public:
    int columns() const;
    juce::Rectangle<float> cellBounds(int index) const;
    int cellAt(juce::Point<float> position) const;
    void setChoices(std::vector<GrooveChoice> newChoices);

    void mouseMove(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

    std::function<void(int)> hovered; // -1: no card
    std::function<void(int)> chosen;
    std::vector<GrooveChoice> choices;
    int currentIndex = 0;
    int hoverIndex = -1;

private:
    void setHoverIndex(int index);
    void paintCard(juce::Graphics& g, int index) const;
};

// The colour of a preview note by its MIDI velocity.
juce::Colour previewNoteColour(int velocity);
} // namespace Instrument
