/*
 * Records what kind of mouse gesture is under way, then hands the event to the base slider. The
 * flags are set before the base call so that value callbacks fired inside it can read them. The
 * wheel and release flags fall back when the call returns, while multiClickPress lasts until the
 * next press.
 */
#include "ui/editor/FeelSlider.h"

#include "kit/ApproximatelyEqual.h"
#include "ui/widgets/ValueTexts.h"

#include <cmath>

void FeelSlider::mouseDown(const juce::MouseEvent& event)
{
    multiClickPress = event.getNumberOfClicks() > 1;
    TypedValueSlider::mouseDown(event);
}

void FeelSlider::mouseDrag(const juce::MouseEvent& event)
{
    // Small jitter of a click would otherwise count as a drag and start a preview.
    if (!event.mouseWasDraggedSinceMouseDown())
        return;
    TypedValueSlider::mouseDrag(event);
}

void FeelSlider::mouseUp(const juce::MouseEvent& event)
{
    const juce::ScopedValueSetter<bool> release(releasedWithoutDrag, !event.mouseWasDraggedSinceMouseDown());
    TypedValueSlider::mouseUp(event);
}

void FeelSlider::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    const juce::ScopedValueSetter<bool> wheeling(wheelActive, true);
    TypedValueSlider::mouseWheelMove(event, wheel);
}

double FeelSlider::snapValue(double attemptedValue, juce::Slider::DragMode)
{
    const auto current = getValue();
    // Keeps a stored value that is finer than a step: 0.333 stays 0.333 until the slider really
    // moves, and an attempt at 0.337 then gives 0.34.
    if (std::isfinite(attemptedValue) && std::isfinite(current) && tavrel::approximatelyEqual(attemptedValue, current))
        return current;
    return roundHalfEven(attemptedValue * 100.0) / 100.0;
}
