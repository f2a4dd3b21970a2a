// The performance dialog's painting, sampled against the theme palette: the
// dialog and its cards, the result strip's bands, chosen bars, notes and
// playhead, and renderings of every theme variant, mode and state.

#include "PerformanceToolFixture.h"
#include "kit/ui/Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

using namespace Dunvane;
using namespace Dunvane::test;
namespace theme = tavrel::theme;

namespace
{
// The strip at 900 x 720 is (38, 490, 638, 152); with a 32-beat result a
// beat is 19.9375 px wide.
constexpr int stripX = 38, stripY = 490, stripW = 638, stripH = 152;

// Rounds down to the pixel column that holds the beat. Beat 10.5 of 32 gives 38 + 209.3, so column
// 247.
int beatX(double beat, double length = 32.0)
{
    return (int)std::floor(stripX + beat / length * stripW);
}

// Uses a fixed target, so the pitch does not depend on a chord or scale and a test can work out
// the note's row from the number it passes.
NoteEvent resultNote(const juce::String& id, double start, double duration, int pitch, int velocity)
{
    NoteEvent note;
    note.id = id;
    note.startBeat = start;
    note.durationBeats = duration;
    note.velocity = velocity;
    note.target.basis = TargetBasis::fixed;
    note.target.fixedMidiNote = pitch;
    return note;
}

class PerformancePaintingTest : public PerformanceDialogTest
{
protected:
    // The theme selection is shared by the whole test program. It is put back here and not at the
    // end of a test, so that it also happens when an assertion leaves the test early.
    ~PerformancePaintingTest() override
    {
        theme::applySelection({0, 0}, false);
    }

    // Variants are numbered in pairs: the quotient picks the pair and the remainder the member, so
    // 6 becomes {3, 0} and 13 becomes {6, 1}.
    void useVariant(int variant)
    {
        theme::applySelection({variant / 2, variant % 2}, false);
    }

    juce::Colour pixel(const juce::Image& image, int x, int y)
    {
        return image.getPixelAt(x, y);
    }

    // A written loud note at beats 4..6 (pitch 60) and a kept one at 20..22
    // (pitch 61) over four 8-beat chords.
    void showTwoNotes(PerformanceToolDialog& dialog)
    {
        Performance result;
        result.lengthBeats = 32.0;
        result.notes = {resultNote("new", 4.0, 2.0, 60, 127), resultNote("old", 20.0, 2.0, 61, 90)};
        dialog.chordStarts = {0.0, 8.0, 16.0, 24.0};
        // Only ids in this set count as written by the tool. "old" is not in it, so it is painted
        // and counted as kept.
        dialog.setResult(result, 1, 2, std::set<juce::String>{"new"});
    }
};

// Allows a difference of 2 for rounding in blending. The expansion ends in an open stream, so a
// caller can append its own message with <<. The arguments are evaluated again when the check
// fails, so they should have no side effects.
#define EXPECT_COLOUR_NEAR(actual, expected)                                                                           \
    EXPECT_TRUE(coloursNear(actual, expected, 2))                                                                      \
        << "got " << (actual).toDisplayString(true) << " want " << (expected).toDisplayString(true)

TEST_F(PerformancePaintingTest, DialogCardsAndResultStripUseThePalette)
{
    auto dialog = makeDialog();
    showTwoNotes(*dialog);
    // The position is a fraction of the result's length: 0.5 of 32 beats is beat 16, the middle of
    // the strip, where the playhead is sampled below.
    dialog->setPreviewPosition(0.5);
    const auto image = render(*dialog);
    saveRendering(image, "performance", "probe-result");

    // Column 12 lies in the margin, left of the cards that start at 26, and column 0 is the
    // dialog's own outline.
    EXPECT_COLOUR_NEAR(pixel(image, 12, 360), theme::base);
    EXPECT_COLOUR_NEAR(pixel(image, 0, 360), theme::overlay2);
    EXPECT_COLOUR_NEAR(pixel(image, 30, 130), theme::surface0) << "inside the Presets card";
    EXPECT_COLOUR_NEAR(pixel(image, 26, 100), theme::surface2) << "its edge";

    // Chords alternate between shaded and clear, starting with a shaded one, so beats 0 to 8 and
    // 16 to 24 have this colour. The samples at y 495 are close to the strip's top and clear of
    // both notes, which sit in the lowest rows.
    const auto band = theme::mantle.overlaidWith(theme::surface1.withAlpha(0.3f));
    EXPECT_COLOUR_NEAR(pixel(image, beatX(10.5), 495), theme::mantle) << "a clear chord";
    EXPECT_COLOUR_NEAR(pixel(image, beatX(2.5), 495), band) << "a shaded chord";
    // The strip has twelve rows of about 12.67 px with the lowest pitch at the bottom. Pitch 60
    // therefore covers y 629.3 to 642, which holds 635, and pitch 61 the row above it, which holds
    // 622. Both notes lie in shaded chords, so their translucent colours are blended over the
    // band.
    EXPECT_COLOUR_NEAR(pixel(image, beatX(4.5), 635), band.overlaidWith(theme::mauve.withAlpha(0.9f)))
        << "the written velocity-127 note";
    EXPECT_COLOUR_NEAR(pixel(image, beatX(20.5), 622), band.overlaidWith(theme::surface2.withAlpha(0.6f)))
        << "the kept note";
    EXPECT_COLOUR_NEAR(pixel(image, stripX + stripW / 2, 500), theme::rosewater) << "the playhead";
    // The strokes of small text are blended with the background, so the hint is checked by
    // counting pixels near its colour and not by sampling one point.
    EXPECT_GT(countPixelsNear(image, dialog->hintBox, theme::overlay1, 8), 10) << "the grid hint";
    EXPECT_EQ(dialog->resultCountText, "1 new" + PerformanceToolDialog::dot() + "1 kept");
}

TEST_F(PerformancePaintingTest, ChosenBarsAreTintedInTheFamilysColour)
{
    struct Case
    {
        int variant;
        theme::Role role;
    };
    const Case cases[] = {
        {6, theme::Role::blue},
        {12, theme::Role::teal},
        {16, theme::Role::mauve},
        {0, theme::Role::sky},
    };
    for (const auto& c : cases)
    {
        // The variant must be applied before the expected colours are worked out, because they are
        // read from the current theme.
        useVariant(c.variant);
        SCOPED_TRACE(theme::variants()[(size_t)c.variant].id);
        // Bars count from 0 and last four beats here, so bars 1 and 3 are beats 4 to 8 and 12 to
        // 16. The samples at beats 5.5, 13.5 and 9.5 fall in bars 1, 3 and 2.
        auto dialog = makeDialog(BarSet({1, 3}));
        showTwoNotes(*dialog);
        const auto image = render(*dialog);
        const auto band = theme::mantle.overlaidWith(theme::surface1.withAlpha(0.3f));
        // The tint is translucent and goes over whatever the chord painted, so the same tint gives
        // two results: one over the shaded band and one over the clear background.
        const auto tint = theme::state().colours[(size_t)theme::index(c.role)].withAlpha(0.07f);
        EXPECT_COLOUR_NEAR(pixel(image, beatX(5.5), 495), band.overlaidWith(tint)) << "bar 1, a shaded chord";
        EXPECT_COLOUR_NEAR(pixel(image, beatX(13.5), 495), theme::mantle.overlaidWith(tint)) << "bar 3, a clear one";
        EXPECT_COLOUR_NEAR(pixel(image, beatX(9.5), 495), theme::mantle) << "bar 2 is not chosen";
    }
}

TEST_F(PerformancePaintingTest, AOnePitchResultKeepsTwelveRowsAndAShortResultSpansAnEighthBeat)
{
    auto dialog = makeDialog();
    Performance result;
    result.lengthBeats = 0.05;
    result.notes = {resultNote("only", 0.0, 0.05, 64, 127)};
    // No chord starts are given, so the background is the plain colour without bands. Without a
    // set of written ids the note is painted like a written one.
    dialog->setResult(result, 0, 1, std::nullopt);
    const auto image = render(*dialog);
    saveRendering(image, "performance", "probe-short");

    // The note fills 0.05 of 0.125 beat, 255 px, over one of twelve rows.
    const auto note = theme::mantle.overlaidWith(theme::mauve.withAlpha(0.9f));
    // The integer division gives 12, so this is 630, just inside the exact edge. The offsets of 5
    // and 4 px keep both samples well away from that edge.
    const auto rowTop = stripY + stripH - stripH / 12; // 629.33
    EXPECT_COLOUR_NEAR(pixel(image, stripX + 100, rowTop + 5), note);
    EXPECT_COLOUR_NEAR(pixel(image, stripX + 100, rowTop - 4), theme::mantle) << "one row high, not the strip";
    EXPECT_COLOUR_NEAR(pixel(image, stripX + 300, rowTop + 5), theme::mantle) << "past 0.05 of an eighth beat";
}

TEST_F(PerformancePaintingTest, ShowOriginalPaintsTheSectionsNotesMuted)
{
    auto dialog = makeDialog();
    installPreview(*dialog);
    dialog->chordStarts = {0.0, 8.0, 16.0, 24.0};
    // The synchronous notification runs the button's handler, and through it the preview installed
    // above, before this call returns. The checks below need no waiting, but installPreview has to
    // come first.
    dialog->showOriginalButton.setToggleState(true, juce::sendNotificationSync);
    EXPECT_EQ(dialog->resultTitle, "Original");
    EXPECT_EQ(dialog->resultHint, "the Section's current notes");
    EXPECT_EQ(dialog->showOriginalButton.getButtonText(), "Show result");
    // The span describes what a performance result plays, so it is empty while the original notes
    // are shown.
    EXPECT_FALSE(dialog->resultSpan.has_value());

    // note-user-1 (velocity 96) sounds at beats 1..2 in the first chord's band.
    const auto image = render(*dialog);
    saveRendering(image, "performance", "probe-original");
    const auto band = theme::mantle.overlaidWith(theme::surface1.withAlpha(0.3f));
    const auto expected = band.overlaidWith(theme::subtext0.withAlpha(0.6f));
    // The area is 8 px wide from x 61, inside the note's 57 to 77, and as high as the strip.
    // Counting over the full height avoids having to know which row the note's pitch lands in.
    EXPECT_GT(countPixelsNear(image, {beatX(1.2), stripY, 8, stripH}, expected, 2), 20);
}

// Every variant, mode and state, written for a person to look at.
TEST_F(PerformancePaintingTest, RenderingsOfEveryVariantModeAndState)
{
    const std::pair<PerformanceMode, const char*> modes[] = {
        {PerformanceMode::arpeggio, "arpeggio"}, {PerformanceMode::chop, "chop"}, {PerformanceMode::bassLine, "bassline"}};
    for (int variant = 0; variant < theme::variantCount; ++variant)
    {
        useVariant(variant);
        const juce::String id = theme::variants()[(size_t)variant].id;
        SCOPED_TRACE(id);
        for (const auto& [mode, modeName] : modes)
        {
            // Checks one background pixel in every picture, so that each rendering has at least
            // one assertion, and names the file after the variant, mode and state.
            const auto save = [&](PerformanceToolDialog& dialog, const char* state)
            {
                const auto image = render(dialog);
                EXPECT_COLOUR_NEAR(pixel(image, 12, 360), theme::base);
                saveRendering(image, "performance", id + "-" + modeName + "-" + state);
            };
            auto dialog = makeDialog();
            installPreview(*dialog);
            dialog->chordStarts = {0.0, 8.0, 16.0, 24.0};
            dialog->setMode(mode);
            dialog->refreshPreview();
            save(*dialog, "closed");

            dialog->setPickerOpen(true);
            save(*dialog, "picker");
            // Each state is undone after its picture, so that the next picture shows one state
            // alone and not a pile of them.
            dialog->setPickerOpen(false);

            dialog->showOriginalButton.setToggleState(true, juce::sendNotificationSync);
            save(*dialog, "original");
            dialog->showOriginalButton.setToggleState(false, juce::sendNotificationSync);

            dialog->setSuspended(true);
            save(*dialog, "host-playing");
            dialog->setSuspended(false);

            // With this text set the callback returns a failure before it reaches setResult, so
            // the refresh delivers no new result.
            failWith = "Range must be one to three octaves";
            dialog->refreshPreview();
            save(*dialog, "failed");
            // The text belongs to the fixture and is read by every installed preview, so it must
            // be cleared before the second dialog refreshes.
            failWith = {};

            // Chosen bars are passed to the constructor, so this state needs a dialog of its own.
            auto chosen = makeDialog(BarSet({1, 3}));
            installPreview(*chosen);
            chosen->chordStarts = {0.0, 8.0, 16.0, 24.0};
            chosen->setMode(mode);
            chosen->refreshPreview();
            // 0.40 of 32 beats is beat 12.8, which puts the playhead inside bar 3, one of the
            // chosen ones.
            chosen->setPreviewPosition(0.40);
            save(*chosen, "bars-playhead");
        }
    }
}
} // namespace
