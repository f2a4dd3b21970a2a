#pragma once

#include "ui/widgets/ThemePainting.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The tool dialogs' controls, drawn like the face of a hardware instrument
// from the theme palette. A mouse press hides a control's focus ring and a
// key shows it; the knob follows the process-wide keyboard-navigation flag
// instead. Message thread only.

namespace Instrument
{
class FaceControl : public DunvaneTheme::KeyboardFocusComponent<juce::Component>, public juce::SettableTooltipClient
{
public:
    FaceControl();
};

// One of several labelled options.
class ChoiceControl : public FaceControl
{
public:
    ChoiceControl();

    // The option under a point in local coordinates, -1 for none.
    virtual int optionIndexAt(juce::Point<float> position) const;
    // Sign applied to wheel steps; vertical lists give -1 so wheel-up moves up.
    virtual int wheelDirection() const;

    void setOptions(const juce::StringArray& newOptions);
    void setSelectedIndex(int index, bool notify);

    void mouseMove(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed(const juce::KeyPress& key) override;
    juce::String getTooltip() override;

    std::function<void(int)> onChange;
    juce::StringArray options;
    juce::StringArray optionTooltips;
    int selectedIndex = 0;
    int hoverIndex = -1;

private:
    DunvaneTheme::WheelAccumulator wheelAccumulator;
};

// juce::Slider already is a tooltip client.
class FaceKnob : public DunvaneTheme::KeyboardFocusComponent<juce::Slider>
{
public:
    explicit FaceKnob(const juce::String& captionText);

    void mouseDown(const juce::MouseEvent& event) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;

    std::function<juce::String(double)> formatValue;
    juce::String caption;

private:
    DunvaneTheme::WheelAccumulator wheelAccumulator;
};

// Reads the properties "primary" (accent-filled main action) and "chosen"
// (the option in force, outlined in the accent).
// juce::Button already is a tooltip client.
class LedButton : public DunvaneTheme::KeyboardFocusComponent<juce::Button>
{
public:
    LedButton(const juce::String& name, bool isToggleButton);

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    bool isToggle;
};

juce::Rectangle<float> paintFacePlate(juce::Graphics& g, juce::Rectangle<float> bounds, bool highlighted,
                                      bool enabled, juce::Colour fill, juce::Colour outline);
void paintLed(juce::Graphics& g, juce::Point<float> centre, bool lit, juce::Colour colour);

// A vertical list of options, each with an LED; value texts add a second line.
class LedLadder : public ChoiceControl
{
public:
    int rowHeight() const noexcept
    {
        return valueTexts.isEmpty() ? 19 : 42;
    }

    int optionIndexAt(juce::Point<float> position) const override;
    int wheelDirection() const override;

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseMove(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

    juce::StringArray valueTexts;
};

// A horizontal segmented switch.
class SlideSwitch : public ChoiceControl
{
public:
    // Equal segments while every label fits its segment in bold at 12.5;
    // otherwise each segment is as wide as its label needs (the space shared
    // out in that proportion), with a smaller font, down to 10, when even
    // that is too little: a cut label leaves the choice unreadable.
    juce::Font labelFont(bool selected) const;

    int optionIndexAt(juce::Point<float> position) const override;

    void mouseDown(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

private:
    // Each segment's share of the width (summing to 1), the label height, and
    // whether the segments were fitted to their labels.
    struct Fit
    {
        std::vector<float> shares;
        float fontHeight = 12.5f;
        bool fitted = false;
    };
    Fit fit() const;
    juce::Rectangle<float> segmentBounds(const Fit& segments, int index) const;
};

// One octave of piano keys choosing a root pitch class (0 = C).
class RootKeyboard : public FaceControl
{
public:
    void setRoot(int pitchClass, bool notify);
    // The key under a point (black keys first), -1 between keys.
    int keyAt(juce::Point<float> position) const;
    juce::Rectangle<float> keyBounds(int pitchClass) const;

    void mouseDown(const juce::MouseEvent& event) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void paint(juce::Graphics& g) override;

    std::function<void(int)> onChange;
    int rootPitchClass = 0;
};

// A value between a decrement and an increment arrow.
class ValueDisplay : public FaceControl
{
public:
    struct Areas
    {
        juce::Rectangle<float> decrement, text, increment;
    };

    Areas areas() const;

    void mouseUp(const juce::MouseEvent& event) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;

    std::function<void(int)> onStep;
    juce::String valueText;
    juce::String detailText;

private:
    DunvaneTheme::WheelAccumulator wheelAccumulator;
};
} // namespace Instrument
