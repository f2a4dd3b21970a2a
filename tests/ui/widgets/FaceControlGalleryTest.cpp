/*
 * Renders a fresh GalleryRow for each pairing of theme variant and state, saves the picture and
 * checks a few pixels against the palette. The variant is applied before the row is built and
 * painted, and the expected colours are read from the same current palette.
 */
#include "kit/ui/Theme.h"
#include "support/UiTestSupport.h"
#include "ui/widgets/FaceControlGallery.h"

#include <gtest/gtest.h>

using namespace Dunvane::test;
namespace theme = tavrel::theme;

namespace
{
class FaceControlGalleryTest : public GuiTest
{
protected:
    // The selection outlives the test, so the first variant is put back even when a check has
    // failed.
    ~FaceControlGalleryTest() override
    {
        theme::applySelection({0, 0}, false);
    }
};
} // namespace

TEST_F(FaceControlGalleryTest, EveryControlInEveryStateOnEveryVariant)
{
    const std::pair<GalleryRow::State, const char*> states[] = {{GalleryRow::State::enabled, "enabled"},
                                                                {GalleryRow::State::disabled, "disabled"},
                                                                {GalleryRow::State::hovered, "hovered"},
                                                                {GalleryRow::State::chosen, "chosen"}};

    for (int variant = 0; variant < theme::variantCount; ++variant)
    {
        // Two variants share each first number: variant 3 becomes {1, 1}, variant 4 becomes {2,
        // 0}.
        theme::applySelection({variant / 2, variant % 2}, false);
        const auto id = juce::String(theme::variants()[(size_t)variant].id);

        for (const auto& [state, name] : states)
        {
            GalleryRow row(state);
            const auto image = render(row);
            saveRendering(image, "face-controls", id + "-" + name);

            // Plates and the display's text well are filled from the palette.
            EXPECT_EQ(image.getPixelAt(546, 110), theme::mantle) << id << " " << name;
            // The push button's plate: being chosen does not change it, so that state expects the
            // same colour as enabled.
            const auto plate = state == GalleryRow::State::disabled ? theme::surface0
                             : state == GalleryRow::State::hovered  ? theme::surface2
                                                                    : theme::surface1;
            EXPECT_TRUE(coloursNear(image.getPixelAt(225, 70), plate, 2)) << id << " " << name;
            // The LED is dark for two reasons: the enabled row's toggle is off, while the disabled
            // row's is on but may not light.
            const auto led = state == GalleryRow::State::disabled || state == GalleryRow::State::enabled
                               ? theme::surface2
                               : theme::mauve;
            EXPECT_TRUE(coloursNear(image.getPixelAt(132 + 13, 17), led, 12)) << id << " " << name;
        }
    }
}
