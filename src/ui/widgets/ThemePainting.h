#pragma once

#include "kit/ui/SmoothScrolling.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

// Painting and input helpers shared by the look-and-feel, the face controls
// and the editor's panels. Message thread only.

namespace DunvaneTheme
{
// Focus rings follow the last input: a mouse press hides a component's ring,
// a key press shows it. The state is the component property
// "keyboardFocusVisible" (absent counts as shown).
void setKeyboardFocusVisible(juce::Component& component, bool visible);

// Enabled, focused itself, and the last input there was not the mouse.
bool hasVisibleKeyboardFocus(const juce::Component& component);

// The process is in keyboard navigation and the component (or, with
// includeChildren, one of its children) has focus.
bool hasNavigationFocus(const juce::Component& component, bool includeChildren);

// Keeps the focus-ring flag of Base up to date from its own input.
template <typename Base>
class KeyboardFocusComponent : public Base
{
public:
    using Base::Base;

    void mouseDown(const juce::MouseEvent& event) override
    {
        setKeyboardFocusVisible(*this, false);
        Base::mouseDown(event);
    }

    bool keyPressed(const juce::KeyPress& key) override
    {
        setKeyboardFocusVisible(*this, true);
        return Base::keyPressed(key);
    }

    // Focus set by code keeps whatever the last input decided.
    void focusGained(juce::Component::FocusChangeType cause) override
    {
        if (cause != juce::Component::focusChangedDirectly)
            setKeyboardFocusVisible(*this, cause == juce::Component::focusChangedByTabKey);

        Base::focusGained(cause);
    }
};

// The fill of a text field, or of the slider whose value label it edits.
juce::Colour textEditorFill(juce::TextEditor& editor, bool hovered);

// The smallest alpha (from start, in 0.02 steps) at which the colour stands
// out by minimumRatio from every background.
float readableAlpha(juce::Colour colour, float startAlpha, const juce::Array<juce::Colour>& backgrounds,
                    float minimumRatio);

// Whether the colour, laid over each background, stands out from it by
// minimumRatio.
bool readableOnAll(juce::Colour colour, const juce::Array<juce::Colour>& backgrounds, float minimumRatio);

// A colour for small muted text that reaches minRatio over every
// background: translucent when some alpha from startAlpha up suffices,
// else opaque, else moved towards a pole against the worst background.
juce::Colour readableTextColour(juce::Colour colour, float startAlpha, const juce::Array<juce::Colour>& backgrounds,
                                float minRatio);

// CIE76 distance of two colours in L*a*b*; alpha is ignored.
float colourDifference(juce::Colour a, juce::Colour b);

// A third highlight colour told apart from mauve and teal; cached per variant.
juce::Colour distinctAccent();

// A titled panel; returns the area left for its content.
juce::Rectangle<int> paintCard(juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& title,
                               const juce::String& subtitle);

// 8 px fades along each edge of area beyond which the viewport hides content.
void paintScrollFades(juce::Graphics& g, const juce::Viewport& viewport, juce::Rectangle<float> area,
                      juce::Colour colour);

// A smooth viewport with fading edges where content is hidden.
class FadingViewport : public tavrel::SmoothViewport
{
public:
    using tavrel::SmoothViewport::SmoothViewport;
    ~FadingViewport() override;

    void paintOverChildren(juce::Graphics& g) override;

    // Must be set before the viewport paints.
    std::function<juce::Colour()> fadeColour;
};

// A smooth list box whose rows fade into its background colour along the
// edges beyond which rows are hidden.
class FadingListBox : public tavrel::SmoothListBox
{
public:
    using tavrel::SmoothListBox::SmoothListBox;

    void paintOverChildren(juce::Graphics& g) override;
};

// The slider's value text with its semantic end label ("Tight · 3 ms"), or
// an em dash when the slider shows no value.
juce::String sliderValueText(juce::Slider& slider);

// Where the value chip of an inspector slider goes.
juce::Rectangle<float> valueChipBounds(juce::Slider& slider, juce::Rectangle<float> area, bool compact);

int labelTextWidth(const juce::Label& label);

// Turns wheel input into whole value steps: a notch is one step, a trackpad
// one step per 0.08 of movement gathered within 400 ms, inertia nothing.
struct WheelAccumulator
{
    float remainder = 0.0f;
    std::uint32_t lastEventTime = 0;

    int consume(const juce::MouseWheelDetails& wheel);
    // The same with the clock reading given (milliseconds).
    int consume(const juce::MouseWheelDetails& wheel, std::uint32_t nowMs);
};

// Steps the slider by whole steps; false when the event is for the parent
// (the slider is disabled or ignores the wheel).
bool stepSliderByWheel(juce::Slider& slider, WheelAccumulator& accumulator, const juce::MouseWheelDetails& wheel);

// Physical-pixel snapping of a rectangle drawn in the component; scale
// receives the factor to paint through when the display scale is fractional.
juce::Rectangle<float> snapToPhysicalPixels(juce::Graphics& g, const juce::Component& component,
                                            juce::Rectangle<float> r, float& scale);

// Rounded corners (and optionally an outline) laid over a rectangular child.
class WellCorners
{
public:
    class Piece : public juce::Component
    {
    public:
        Piece(const juce::String& name, std::function<juce::Colour()> fill, std::function<juce::Colour()> outline,
              float radius);
        ~Piece() override;

        void paint(juce::Graphics& g) override;

        std::function<juce::Colour()> fillColour;
        std::function<juce::Colour()> outlineColour;
        juce::Rectangle<int> wellBounds;
        float radius = 5.0f;
    };

    WellCorners(std::function<juce::Colour()> fill, std::function<juce::Colour()> outline, float radius);

    // Places the pieces around the well, in the parent's coordinates.
    void layoutAround(juce::Rectangle<int> well);

    // Fills only the area outside the rounded shape, then outlines it.
    static void paintWell(juce::Graphics& g, juce::Rectangle<float> r, float radius, juce::Colour fill,
                          juce::Colour outline);

    // 0-3 corners (top-left, top-right, bottom-left, bottom-right), 4-7
    // edges (top, bottom, left, right; used only with an outline).
    Piece& piece(int index)
    {
        return *pieces[(size_t)index];
    }

    int usedPieces() const noexcept
    {
        return hasEdges ? 8 : 4;
    }

    bool hasEdges;

private:
    std::array<std::unique_ptr<Piece>, 8> pieces;
};
} // namespace DunvaneTheme
