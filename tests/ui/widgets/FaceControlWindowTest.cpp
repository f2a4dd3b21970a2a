#include "kit/ui/KeyboardNavigationFocus.h"
#include "kit/ui/Theme.h"
#include "support/UiTestSupport.h"
#include "ui/widgets/ThemePainting.h"
#include "ui/widgets/FaceControlGallery.h"

#include <gtest/gtest.h>

// The face controls in real top-level windows under Xvfb, where keyboard
// focus comes from the display and keys arrive through the window's peer.

using namespace Dunvane::test;
namespace theme = tavrel::theme;
namespace focus = tavrel::KeyboardNavigationFocus;

namespace
{
class FaceControlWindowTest : public GuiTest
{
protected:
    FaceControlWindowTest()
    {
        theme::applySelection({0, 0}, false);
        focus::active = false;
    }

    ~FaceControlWindowTest() override
    {
        theme::applySelection({0, 0}, false);
        focus::active = false;
    }
};

// Shows the component as a window of its own for as long as it lives.
struct ShownWindow
{
    explicit ShownWindow(juce::Component& c) : content(c)
    {
        content.setOpaque(true);
        content.addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
        content.setVisible(true);
    }

    ~ShownWindow()
    {
        content.removeFromDesktop();
    }

    bool showing() const
    {
        return pumpUntil([this] { return content.isShowing(); });
    }

    juce::Component& content;
};

int focusPixels(const juce::Image& image, juce::Rectangle<int> box)
{
    return countPixelsNear(image, box, theme::focusColour(), 40);
}

int changedPixels(const juce::Image& before, const juce::Image& after, juce::Rectangle<int> box)
{
    int changed = 0;

    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            changed += before.getPixelAt(x, y) != after.getPixelAt(x, y) ? 1 : 0;

    return changed;
}
} // namespace

TEST_F(FaceControlWindowTest, KnobFocusRingFollowsTheNavigationFlag)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    juce::Component parent;
    parent.setSize(64, 80);
    Instrument::FaceKnob knob("Focus");
    knob.setBounds(0, 0, 64, 80);
    knob.setRange(0, 1, 0);
    knob.setWantsKeyboardFocus(true); // a slider takes focus only where its dialog asks
    parent.addAndMakeVisible(knob);
    ShownWindow window(parent);
    ASSERT_TRUE(window.showing());
    ASSERT_TRUE(giveKeyboardFocus(knob));

    // The ring of radius r + 9 = 27.5 crosses the left edge near (4.5, 25.5).
    const juce::Rectangle<int> ringBox(3, 22, 3, 7);
    focus::active = false;
    EXPECT_EQ(focusPixels(render(knob, theme::base), ringBox), 0);
    focus::active = true;
    const auto image = render(knob, theme::base);
    saveRendering(image, "face-controls", "knob-focused");
    EXPECT_GT(countPixelsNear(image, ringBox, theme::focusColour(), 60), 0);
}

// Tab walks the gallery in reading order, the tracker switches rings on, and
// each control shows its ring once focus reaches it, on every variant.
TEST_F(FaceControlWindowTest, TabWalksTheControlsAndEachShowsItsRing)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    GalleryRow row(GalleryRow::State::enabled);
    // Sliders take focus only where their dialog asks; here both knobs do.
    row.stepped.setWantsKeyboardFocus(true);
    row.continuous.setWantsKeyboardFocus(true);
    ShownWindow window(row);
    focus::Tracker tracker(row);
    ASSERT_TRUE(window.showing());
    auto* peer = row.getPeer();
    ASSERT_NE(peer, nullptr);
    const auto order = row.tabOrder();
    const auto tab = juce::KeyPress(juce::KeyPress::tabKey);

    for (int variant = 0; variant < theme::variantCount; ++variant)
    {
        theme::applySelection({variant / 2, variant % 2}, false);
        const auto id = juce::String(theme::variants()[(size_t)variant].id);

        // Start on the last control, so the first Tab wraps round to the first.
        focus::active = false;
        ASSERT_TRUE(giveKeyboardFocus(*order.back())) << id;

        for (size_t step = 0; step < order.size(); ++step)
        {
            auto& control = *order[step];
            const auto box = control.getBounds().expanded(2).getIntersection(row.getLocalBounds());
            const auto before = row.createComponentSnapshot(row.getLocalBounds());

            EXPECT_TRUE(peer->handleKeyPress(tab)) << id << " step " << step;
            ASSERT_TRUE(control.hasKeyboardFocus(false)) << id << " step " << step;
            EXPECT_TRUE(focus::active);

            peer->performAnyPendingRepaintsNow();
            const auto image = row.createComponentSnapshot(row.getLocalBounds());
            saveRendering(image, "face-controls", id + "-keyboard-focused-" + juce::String((int)step));
            // The primary button's plate is filled with mauve: where the focus
            // colour is mauve too, its ring is there but cannot be seen.
            const bool ringMatchesPlate = &control == &row.primary && theme::focusColour() == theme::mauve;

            if (ringMatchesPlate)
                EXPECT_TRUE(DunvaneTheme::hasVisibleKeyboardFocus(control)) << id;
            else
                EXPECT_GT(changedPixels(before, image, box), 20) << id << " step " << step;
        }
    }
}
