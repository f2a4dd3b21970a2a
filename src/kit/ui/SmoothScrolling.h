#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

// Eased wheel scrolling for the kit's scrolling containers. Each wheel notch
// moves a target, and every display refresh moves the view part of the way
// towards it. The switch is off in every container, so wheel events take
// JUCE's standard viewport path unchanged; the glide is kept for the day it
// is switched on. Message thread only.

namespace tavrel
{
class SmoothScrollAnimator
{
public:
    // Axes that may glide while their scroll bar is hidden, as long as the
    // content is larger than the view along them.
    struct Permissions
    {
        bool vertical = false;
        bool horizontal = false;
    };

    SmoothScrollAnimator(juce::Viewport& viewportToMove, std::function<Permissions()> permissionsToUse);
    ~SmoothScrollAnimator();

    // True when the animator took the event. With the switch off it never
    // does, and it stops a running glide.
    bool handleWheel(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel);

    // Never destroys the refresh attachment from inside its own callback: a
    // stop there only clears the flag, and the attachment stays idle.
    void stop();

    bool isEnabled() const noexcept
    {
        return enabled;
    }

    bool isAnimating() const noexcept
    {
        return animating;
    }

    juce::Point<double> getTarget() const noexcept
    {
        return target;
    }

    // Not smooth, not inertial, not zero on both axes, and with no Ctrl, Alt
    // or mouse button held (Shift is allowed).
    static bool isPlainNotchedWheel(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel);

    // Pixels for one notch: delta × 14 × step, at least 1 px in size; 0 for
    // a zero delta.
    static double notchDistance(float delta, int step);

    // The wanted position limited to the scroll range; (0, 0) without a
    // viewed component.
    static juce::Point<double> clampTarget(const SmoothScrollAnimator& animator, double wantedX, double wantedY);

    // Test hooks: the switch stays off everywhere in the product; tests turn
    // it on and drive frames with their own timestamps.
    void setEnabledForTesting(bool shouldBeEnabled) noexcept
    {
        enabled = shouldBeEnabled;
    }

    void deliverFrameForTesting(double timestampSeconds)
    {
        onVBlank(timestampSeconds);
    }

private:
    void start();
    void animate(double dt);
    void onVBlank(double timestampSeconds);

    juce::Viewport& viewport;
    std::function<Permissions()> permissions;
    std::unique_ptr<juce::VBlankAttachment> vblank;
    juce::Point<double> current;
    juce::Point<double> target;
    juce::Point<int> lastApplied;
    double startTime = 0.0;
    std::optional<double> lastFrameTime;
    bool animating = false;
    bool inCallback = false;
    bool enabled = false;

    JUCE_DECLARE_NON_COPYABLE(SmoothScrollAnimator)
};

namespace SmoothScrollDetail
{
// Any press inside the container ends a glide.
class ClickStopper : public juce::MouseListener
{
public:
    explicit ClickStopper(SmoothScrollAnimator& animatorToStop) : animator(&animatorToStop) {}

    void mouseDown(const juce::MouseEvent&) override;

private:
    SmoothScrollAnimator* animator;
};
} // namespace SmoothScrollDetail

class SmoothViewport : public juce::Viewport
{
public:
    explicit SmoothViewport(const juce::String& name = {});
    ~SmoothViewport() override;

    // The viewport's wheel entry, public so that content components can hand
    // their wheel events to the viewport that shows them.
    bool useMouseWheelMoveIfNeeded(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel);

    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;
    void visibilityChanged() override;

    SmoothScrollAnimator& getAnimator() noexcept
    {
        return animator;
    }

    SmoothScrollAnimator::Permissions permissions;

private:
    SmoothScrollAnimator animator;
    SmoothScrollDetail::ClickStopper clickStopper;
};

class SmoothListBox : public juce::ListBox
{
public:
    explicit SmoothListBox(const juce::String& name = {}, juce::ListBoxModel* model = nullptr);
    ~SmoothListBox() override;

    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;
    void visibilityChanged() override;

    SmoothScrollAnimator& getAnimator() noexcept
    {
        return animator;
    }

    // The list viewport's viewed component: the rows live in it, and wheel
    // events over them reach the animator first.
    class WheelContent : public juce::Component
    {
    public:
        explicit WheelContent(SmoothListBox& owner) : listBox(owner) {}

        void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

    private:
        SmoothListBox& listBox;
    };

private:
    SmoothScrollAnimator animator;
    SmoothScrollDetail::ClickStopper clickStopper;
};
} // namespace tavrel
