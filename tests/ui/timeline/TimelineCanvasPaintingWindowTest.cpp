/*
 * Shows a canvas with one pattern in a real desktop window and reads a pixel on its left edge to
 * tell whether the focus ring is painted. The canvas takes the keyboard focus once, before the
 * cases run, so only the kind of input and the editable flag change between renderings.
 */
#include "ui/timeline/TimelineCanvas.h"

#include "kit/ui/Theme.h"
#include "support/SongBuilders.h"
#include "support/UiTestSupport.h"
#include "ui/widgets/ThemePainting.h"

#include <gtest/gtest.h>

namespace
{
namespace theme = tavrel::theme;
using Canvas = TimelineCanvas;

class CanvasFocusRingWindowTest : public Dunvane::test::GuiTest
{
protected:
    Canvas canvas;

    void TearDown() override
    {
        // A skipped or failed test can end before the canvas was put on the desktop, so the
        // removal depends on its real state.
        if (canvas.isOnDesktop())
            canvas.removeFromDesktop();
    }
};

// The ring shows only while the canvas has the keyboard focus and the last
// input came from the keyboard, and only on an editable canvas.
TEST_F(CanvasFocusRingWindowTest, TheFocusRingFollowsKeyboardFocus)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    theme::applySelection({0, 0}, false);
    canvas.setPerformance(Dunvane::test::makePattern("Pattern", "Melody", 8.0), true);
    canvas.setBounds(0, 0, 400, 200);
    canvas.setWantsKeyboardFocus(true);
    canvas.addToDesktop(0);
    canvas.setVisible(true);
    ASSERT_TRUE(Dunvane::test::giveKeyboardFocus(canvas));

    const auto ring = DunvaneTheme::readableTextColour(theme::focusColour(), 1.0f,
                                                                      {theme::mantle, theme::surface0}, 3.05f);
    struct Case
    {
        bool keyboard, editable, ring;
    };
    for (const auto& c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}})
    {
        DunvaneTheme::setKeyboardFocusVisible(canvas, c.keyboard);
        canvas.editable = c.editable;
        const auto image = Dunvane::test::render(canvas);
        if (c.ring)
            Dunvane::test::saveRendering(image, "timeline", "focus-ring");
        // The pixel lies on the left edge, halfway down the 200 px height. Checking it against
        // mantle as well shows that without a ring the plain background is there, not some third
        // colour.
        EXPECT_EQ(Dunvane::test::coloursNear(image.getPixelAt(1, 100), ring, 2), c.ring)
            << c.keyboard << c.editable;
        EXPECT_EQ(Dunvane::test::coloursNear(image.getPixelAt(1, 100), theme::mantle, 2), !c.ring);
    }
}
} // namespace
