/*
 * Turns the notches of a mouse wheel into short glides of a JUCE viewport. handleWheel adds each
 * notch to a target position, and a callback on every vertical blank moves the view part of the
 * remaining way until it arrives. The position last applied is compared with the real one, so
 * scrolling done by anything else ends the glide or restarts it from there. The viewport and list
 * box classes feed wheel events to the animator, hand on what it refuses, and stop it on clicks,
 * keys, resizes and visibility changes.
 */
#include "kit/ui/SmoothScrolling.h"

#include "kit/ApproximatelyEqual.h"

#include <cmath>

namespace tavrel
{
namespace
{
// Seconds of the exponential approach: the glide takes as long at any
// refresh rate.
constexpr double timeConstant = 0.045;
// A long gap between frames is cut to this, so the view never jumps.
constexpr double longestFrame = 0.05;

double nowSeconds()
{
    return juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

int stepInPixels(const juce::ScrollBar& bar)
{
    // A bar without a positive step size counts as 16 px per step.
    const auto step = bar.getSingleStepSize();
    return step > 0.0 ? static_cast<int>(step) : 16;
}
} // namespace

SmoothScrollAnimator::SmoothScrollAnimator(juce::Viewport& viewportToMove,
                                           std::function<Permissions()> permissionsToUse)
    : viewport(viewportToMove), permissions(std::move(permissionsToUse))
{
}

SmoothScrollAnimator::~SmoothScrollAnimator()
{
    animating = false;
    vblank.reset();
}

void SmoothScrollAnimator::stop()
{
    animating = false;

    // Dropping the attachment inside its own callback would destroy the function that is still
    // running. There only the flag is cleared; the idle attachment is reused by the next start()
    // or released by a later stop().
    if (!inCallback)
        vblank.reset();
}

bool SmoothScrollAnimator::isPlainNotchedWheel(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (wheel.isSmooth || wheel.isInertial)
        return false;

    if (approximatelyEqual(wheel.deltaX, 0.0) && approximatelyEqual(wheel.deltaY, 0.0))
        return false;

    // Shift is left out on purpose of this mask, because handleWheel uses it to turn a vertical
    // notch sideways.
    const auto held = juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier
                    | juce::ModifierKeys::allMouseButtonModifiers;
    return (event.mods.getRawFlags() & held) == 0;
}

double SmoothScrollAnimator::notchDistance(float delta, int step)
{
    if (approximatelyEqual(delta, 0.0))
        return 0.0;

    // A delta of 0.5 with a step of 16 gives 112 px. Tiny deltas still move a whole pixel: 0.001
    // would give 0.224 and is raised to 1.
    const auto distance = static_cast<double>(delta) * 14.0 * static_cast<double>(step);
    return distance < 0.0 ? std::min(distance, -1.0) : std::max(distance, 1.0);
}

juce::Point<double> SmoothScrollAnimator::clampTarget(const SmoothScrollAnimator& animator, double wantedX,
                                                      double wantedY)
{
    const auto* content = animator.viewport.getViewedComponent();

    if (content == nullptr)
        return {};

    const auto limit = [](double wanted, int contentSize, int visibleSize) {
        // Content 1000 px long in a 300 px view allows 0 to 700; content shorter than the view
        // allows only 0.
        return wanted < 0.0 ? 0.0 : std::min(wanted, static_cast<double>(std::max(contentSize - visibleSize, 0)));
    };

    return {limit(wantedX, content->getWidth(), animator.viewport.getViewWidth()),
            limit(wantedY, content->getHeight(), animator.viewport.getViewHeight())};
}

bool SmoothScrollAnimator::handleWheel(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    const auto* content = viewport.getViewedComponent();
    const auto allowed = permissions ? permissions() : Permissions{};
    // A visible scroll bar is enough; with a hidden one, the axis must be permitted and the
    // content must be larger than the view.
    const auto canScrollVertically =
        viewport.getVerticalScrollBar().isVisible()
        || (allowed.vertical && content != nullptr && content->getHeight() > viewport.getViewHeight());
    const auto canScrollHorizontally =
        viewport.getHorizontalScrollBar().isVisible()
        || (allowed.horizontal && content != nullptr && content->getWidth() > viewport.getViewWidth());

    if (!enabled || !isPlainNotchedWheel(event, wheel) || content == nullptr
        || !(canScrollVertically || canScrollHorizontally))
    {
        // Any glide ends before the event is handed on, so the two never move the view together.
        stop();
        return false;
    }

    const auto dx = notchDistance(wheel.deltaX, stepInPixels(viewport.getHorizontalScrollBar()));
    const auto dy = notchDistance(wheel.deltaY, stepInPixels(viewport.getVerticalScrollBar()));

    // The same choice of axis as the standard viewport.
    juce::Point<double> move;

    // Signs are flipped because a positive delta moves the view towards the start. A purely
    // vertical notch scrolls sideways when shift is down or when only the horizontal axis can
    // scroll: dy = -112 becomes a move of 112 to the right.
    if (dx != 0.0 && dy != 0.0 && canScrollHorizontally && canScrollVertically)
        move = {-dx, -dy};
    else if (canScrollHorizontally && (dx != 0.0 || event.mods.isShiftDown() || !canScrollVertically))
        move = {dx != 0.0 ? -dx : -dy, 0.0};
    else if (canScrollVertically && dy != 0.0)
        move = {0.0, -dy};

    const auto position = viewport.getViewPosition();

    // Someone else scrolled since the last frame: start from where the view is.
    if (!animating || position != lastApplied)
    {
        target = current = position.toDouble();
        lastApplied = position;
    }

    // Remembered before stop() can clear it: a notch that leads nowhere is still consumed during a
    // glide, but at rest it is refused, so a parent may scroll instead.
    const auto inStep = animating;

    // A notch against the remaining glide drops the rest of it first.
    if ((target.x - current.x) * move.x < 0.0)
        target.x = current.x;
    // With current at 100, target at 160 and a move of -40, the new target is 60 rather than 120,
    // so the view turns round at once.
    if ((target.y - current.y) * move.y < 0.0)
        target.y = current.y;

    // Notches in the same direction add up, since the move is applied to the target and not to the
    // current position.
    target = clampTarget(*this, target.x + move.x, target.y + move.y);

    if (target.roundToInt() == position)
    {
        stop();
        return inStep;
    }

    if (!animating)
        start();

    return true;
}

void SmoothScrollAnimator::start()
{
    animating = true;
    startTime = nowSeconds();
    // The first frame is then timed from startTime, not from the last frame of an earlier glide.
    lastFrameTime.reset();

    // JUCE 7.0.5's attachment passes no timestamp: the callback reads the clock.
    if (vblank == nullptr)
        vblank = std::make_unique<juce::VBlankAttachment>(&viewport, [this] { onVBlank(nowSeconds()); });
}

void SmoothScrollAnimator::onVBlank(double timestampSeconds)
{
    if (!animating)
        return;

    // Tells stop(), which animate() may call below, to keep the attachment alive until this
    // callback has returned.
    const juce::ScopedValueSetter<bool> duringCallback(inCallback, true);

    if (!viewport.isShowing())
    {
        animating = false;
        return;
    }

    const auto dt = lastFrameTime.has_value() ? timestampSeconds - *lastFrameTime : nowSeconds() - startTime;
    lastFrameTime = timestampSeconds;
    animate(juce::jlimit(0.0, longestFrame, dt));
}

void SmoothScrollAnimator::animate(double dt)
{
    // The view was moved from elsewhere since the last frame; that position wins and the glide is
    // given up.
    if (viewport.getViewPosition() != lastApplied)
    {
        stop();
        return;
    }

    // The content or the view may have changed size during the glide, so the target is limited
    // again on each frame.
    target = clampTarget(*this, target.x, target.y);

    // The share of the remaining way covered in this frame: about 31 % after 1/60 s. Two frames of
    // 1/120 s cover about 17 % each of what is left, which again makes 31 %.
    const auto k = 1.0 - std::exp(-std::max(dt, 0.0) / timeConstant);
    current += (target - current) * k;

    // The exponential approach would never quite arrive, so the last half pixel is taken in one
    // step. The final position is still applied below, after stop().
    if (std::abs(target.x - current.x) < 0.5 && std::abs(target.y - current.y) < 0.5)
    {
        current = target;
        stop();
    }

    viewport.setViewPosition(current.roundToInt());
    // Read back instead of assumed: if the viewport limits the position, the next frame must not
    // mistake that for someone else's scrolling.
    lastApplied = viewport.getViewPosition();
}

void SmoothScrollDetail::ClickStopper::mouseDown(const juce::MouseEvent&)
{
    animator->stop();
}

SmoothViewport::SmoothViewport(const juce::String& name)
    : juce::Viewport(name), animator(*this, [this] { return permissions; }), clickStopper(animator)
{
    // The flag includes nested children, so a press anywhere in the content halts the glide.
    addMouseListener(&clickStopper, true);
}

SmoothViewport::~SmoothViewport()
{
    removeMouseListener(&clickStopper);
}

bool SmoothViewport::useMouseWheelMoveIfNeeded(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (animator.handleWheel(event, wheel))
        return true;

    // A switched-on animator that gave up on a notch leaves it to the parent.
    if (SmoothScrollAnimator::isPlainNotchedWheel(event, wheel) && animator.isEnabled())
        return false;

    // Reached by smooth or inertial wheels, by events with ctrl, alt or a mouse button held, and
    // by every refused event while the animator is off.
    return juce::Viewport::useMouseWheelMoveIfNeeded(event, wheel);
}

void SmoothViewport::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (!useMouseWheelMoveIfNeeded(event, wheel))
        juce::Viewport::mouseWheelMove(event, wheel);
}

bool SmoothViewport::keyPressed(const juce::KeyPress& key)
{
    animator.stop();
    return juce::Viewport::keyPressed(key);
}

void SmoothViewport::resized()
{
    animator.stop();
    juce::Viewport::resized();
}

void SmoothViewport::visibilityChanged()
{
    animator.stop();
    juce::Viewport::visibilityChanged();
}

SmoothListBox::SmoothListBox(const juce::String& name, juce::ListBoxModel* model)
    : juce::ListBox(name, model), animator(*getViewport(), {}), clickStopper(animator)
{
    addMouseListener(&clickStopper, true);

    auto& listViewport = *getViewport();
    // The list's content component is replaced by one that offers wheel events to the animator
    // first. The rows are moved over before the swap, so they stay in the viewed component.
    auto content = std::make_unique<WheelContent>(*this);

    if (auto* rows = listViewport.getViewedComponent())
    {
        content->setSize(rows->getWidth(), rows->getHeight());

        // Adding a child to the new content removes it from the old one, so index 0 is the next
        // row each time and the loop ends.
        while (rows->getNumChildComponents() > 0)
            content->addAndMakeVisible(rows->getChildComponent(0));
    }

    listViewport.setViewedComponent(content.release(), true);
}

SmoothListBox::~SmoothListBox()
{
    removeMouseListener(&clickStopper);
}

void SmoothListBox::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (!animator.handleWheel(event, wheel))
        juce::ListBox::mouseWheelMove(event, wheel);
}

bool SmoothListBox::keyPressed(const juce::KeyPress& key)
{
    animator.stop();
    return juce::ListBox::keyPressed(key);
}

void SmoothListBox::resized()
{
    animator.stop();
    juce::ListBox::resized();
}

void SmoothListBox::visibilityChanged()
{
    animator.stop();
    juce::ListBox::visibilityChanged();
}

void SmoothListBox::WheelContent::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    // A refused event takes JUCE's default route to the parent component.
    if (!listBox.getAnimator().handleWheel(event, wheel))
        juce::Component::mouseWheelMove(event, wheel);
}
} // namespace tavrel
