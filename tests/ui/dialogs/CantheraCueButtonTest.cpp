/*
 * Steps a cue button through its animation by hand and compares widths, glow levels and pixels
 * with values worked out in the tests. The fixture swaps the button's clock for a plain number and
 * calls its timer callback directly, so no test waits for real time. A cue starts at whatever the
 * number says, and each later step moves the number first and then ticks. The tests that paint go
 * through the theme variants, which are global state that the fixture resets before and after.
 */
#include "ui/dialogs/CantheraCueButton.h"

#include "kit/ui/Theme.h"
#include "kit/ui/ThemeTestSupport.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

// The header's Canthera cue: how it grows in and glows on a driven clock,
// and the colour of its dot, sampled against the palette.

using namespace Dunvane::test;
namespace theme = tavrel::theme;

namespace
{
class CantheraCueButtonTest : public GuiTest
{
protected:
    CantheraCueButtonTest()
    {
        resetThemeState();
        // The button reads time through this function, so a frame depends only on the value last
        // written to now.
        cue.clock = [this] { return now; };
        cue.onLayoutChange = [this] { ++layouts; };
        // A height of 26 puts the dot's centre on row 13, which the pixel checks rely on.
        cue.setSize(CantheraCueButton::pillWidth(), 26);
    }

    ~CantheraCueButtonTest() override
    {
        resetThemeState();
    }

    // Time has to move before the callback runs, because the callback works out its frame from the
    // clock. Going through the callback directly also keeps the message loop out of it.
    void stepTo(double ms)
    {
        now = ms;
        cue.timerCallback();
    }

    // The clock starts at 1000 rather than 0, so a start time that was really taken from the clock
    // can be told from a default of zero.
    double now = 1000.0;
    int layouts = 0;
    // Declared after the values its callbacks use, so it is destroyed before them.
    CantheraCueButton cue;
};

TEST_F(CantheraCueButtonTest, RevealsAlongTheEaseOutCurveAndGlowsThreeTimes)
{
    // The pill is the width of its bold 13 px text, rounded up, plus 39 px for everything beside
    // the text.
    const auto full = (int)std::ceil(juce::Font(13.0f, juce::Font::bold).getStringWidthFloat("Canthera")) + 39;
    EXPECT_EQ(cue.idealWidth(0), full);

    cue.cueIn();
    EXPECT_EQ(cue.idealWidth(0), 0);
    EXPECT_TRUE(cue.isAnimating());

    // Each step: time since the cue, the width's share, the glow.
    const std::tuple<double, double, float> steps[] = {{60.0, 1.0 - std::pow(1.0 - 60.0 / 450.0, 3.0), 0.0f},
                                                       {225.0, 0.875, -1.0f},
                                                       {450.0, 1.0, -1.0f},
                                                       {1500.0, 1.0, 1.0f},
                                                       {2000.0, 1.0, 0.0f}};
    // The share is 1 - (1 - ms / 450)^3: at 225 ms half the time is left, so 1 - 0.125 = 0.875. A
    // negative glow skips the level check, and otherwise the expected level is computed from the
    // sine below, not read from the table.
    for (const auto& [ms, share, glow] : steps)
    {
        SCOPED_TRACE(ms);
        stepTo(1000.0 + ms);
        EXPECT_EQ(cue.idealWidth(0), juce::roundToInt((float)full * (float)share));
        if (glow >= 0.0f)
        {
            EXPECT_NEAR(cue.pulseLevel, std::pow(std::sin(juce::MathConstants<double>::pi * ms / 1000.0), 2.0), 1e-4);
        }
    }
    EXPECT_EQ(layouts, 3); // one per step while the reveal ran
    EXPECT_TRUE(cue.isAnimating());

    // One millisecond before the end the glow is only about 0.00001, yet it must still count as
    // running. At 3000 ms, after three one-second pulses, the level has to be exactly 0.
    stepTo(1000.0 + 2999.0);
    EXPECT_GT(cue.pulseLevel, 0.0f);
    EXPECT_TRUE(cue.isAnimating());
    stepTo(1000.0 + 3000.0);
    EXPECT_EQ(cue.pulseLevel, 0.0f);
    EXPECT_FALSE(cue.isAnimating());
    EXPECT_EQ(layouts, 3);
}

TEST_F(CantheraCueButtonTest, PulseRestartsOnlyTheGlowAndCancelEndsEverything)
{
    cue.cueIn();
    stepTo(1225.0);
    const auto revealed = cue.idealWidth(0);
    // The pulse comes 225 ms into the reveal, so its own start becomes 1225 while the reveal keeps
    // 1000 and the width does not jump.
    cue.pulse();
    EXPECT_EQ(cue.pulseStart, 1225.0);
    EXPECT_EQ(cue.revealStart, 1000.0);
    EXPECT_EQ(cue.idealWidth(0), revealed);
    stepTo(1300.0);
    // 300 ms into the reveal the share is 1 - (1/3)^3, about 0.96, against 0.875 before, so the
    // reveal went on under the new pulse.
    EXPECT_GT(cue.idealWidth(0), revealed);

    cue.cancelAnimation();
    // Cancelling in the middle of a reveal jumps to the full width instead of leaving the pill
    // partly open.
    EXPECT_EQ(cue.idealWidth(0), CantheraCueButton::pillWidth());
    EXPECT_EQ(cue.pulseLevel, 0.0f);
    EXPECT_FALSE(cue.isAnimating());
}

TEST_F(CantheraCueButtonTest, TheDotTellsImportableFromUpToDate)
{
    // importable, upToDate, the dot's colour (none: the grey ring), in
    // every theme variant.
    const std::tuple<bool, bool, const char*, const juce::Colour*> cases[] = {
        {false, false, "idle", nullptr},
        {true, false, "importable", &theme::mauve},
        {false, true, "green", &theme::green},
        {true, true, "both", &theme::mauve}};
    for (int variant = 0; variant < theme::variantCount; ++variant)
    {
        // The variant number splits into the two indices of a selection: variant 3 becomes {1, 1}.
        theme::applySelection({variant / 2, variant % 2}, false);
        const juce::String id = theme::variants()[(size_t)variant].id;
        for (const auto& [importable, upToDate, name, colour] : cases)
        {
            SCOPED_TRACE(id + " " + name);
            // Both flags are set on each pass, so nothing carries over from the case before. With
            // both on, the dot takes the importable colour.
            cue.setImportable(importable);
            cue.setUpToDate(upToDate);
            const auto image = render(cue, theme::base);
            saveRendering(image, "sibling", id + "-cue-" + name);
            const auto centre = juce::Point<int>(juce::roundToInt(1.5f + 14.0f), 13);
            if (colour != nullptr)
                EXPECT_TRUE(coloursNear(image.getPixelAt(centre.x, centre.y), *colour, 2));
            else
            {
                // An idle cue is hollow: its centre shows the background, and the ring is looked
                // for in a box around it. The wide tolerance of 40 lets softened edge pixels
                // count.
                EXPECT_TRUE(coloursNear(image.getPixelAt(centre.x, centre.y), theme::base, 2));
                EXPECT_GT(countPixelsNear(image, juce::Rectangle<int>(9, 8, 14, 11), theme::overlay0, 40), 0);
            }
        }
    }
}

TEST_F(CantheraCueButtonTest, RendersRevealingAndGlowing)
{
    cue.setImportable(true);
    for (int variant = 0; variant < theme::variantCount; ++variant)
    {
        theme::applySelection({variant / 2, variant % 2}, false);
        const juce::String id = theme::variants()[(size_t)variant].id;
        SCOPED_TRACE(id);
        // The clock goes back to 1000 for each variant, so 1225 is again halfway through the
        // reveal and 1500 is again a peak of the glow, where sin²(π/2) = 1.
        now = 1000.0;
        cue.cueIn();
        stepTo(1225.0);
        saveRendering(render(cue, theme::base), "sibling", id + "-cue-revealing");
        stepTo(1500.0);
        const auto glowing = render(cue, theme::base);
        saveRendering(glowing, "sibling", id + "-cue-glowing");
        // The glow tints the base around the dot with mauve.
        const auto around = glowing.getPixelAt(juce::roundToInt(1.5f + 14.0f + 7.0f), 13);
        EXPECT_FALSE(coloursNear(around, theme::base, 2));
        cue.cancelAnimation();
    }
}
} // namespace
