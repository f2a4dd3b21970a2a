// Where the performance dialog's controls and cards sit in each mode and
// picker state, and the Range card's subtitle.

#include "PerformanceToolFixture.h"

#include <gtest/gtest.h>

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
// Titles keep the order of the dialog's card list, so comparing against the returned array checks
// the order of the cards as well as which ones exist.
juce::StringArray cardTitles(const PerformanceToolDialog& dialog)
{
    juce::StringArray titles;
    for (const auto& card : dialog.cards)
        titles.add(card.title);
    return titles;
}

// One dialog goes through all three modes in turn, so each setMode must also hide the controls
// that the mode before it showed. A fresh dialog per mode would not check that.
TEST_F(PerformanceDialogTest, EachModeLaysOutItsOwnCardsAndControls)
{
    struct Case
    {
        PerformanceMode mode;
        juce::StringArray titles; // after Presets, Range and Feel
    };
    // The first title of each row differs between the modes, which lets the trace below name the
    // failing mode by it.
    const Case cases[] = {
        {PerformanceMode::chop, {"Voicing", "Ending", "Push next chord", "Strum", "Rhythm", "Result"}},
        {PerformanceMode::bassLine, {"Notes", "Ending", "Slash chord bass", "Into each chord", "Rhythm", "Result"}},
        {PerformanceMode::arpeggio, {"Motion", "Ending", "Lowest note", "Each chord starts", "Rhythm", "Result"}},
    };
    const juce::StringArray top{"Presets", "Range", "Feel"};

    auto dialog = makeDialog();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.titles[0]);
        dialog->setMode(c.mode);
        // A copy, because addArray appends in place and the three shared titles are needed again
        // for the next mode.
        auto expected = top;
        expected.addArray(c.titles);
        EXPECT_EQ(cardTitles(*dialog), expected);

        const auto arpeggio = c.mode == PerformanceMode::arpeggio;
        const auto chop = c.mode == PerformanceMode::chop;
        const auto bass = c.mode == PerformanceMode::bassLine;
        EXPECT_EQ(dialog->arpeggioShape.isVisible(), arpeggio);
        EXPECT_EQ(dialog->arpeggioStart.isVisible(), arpeggio);
        EXPECT_EQ(dialog->chopVoicing.isVisible(), chop);
        EXPECT_EQ(dialog->strumSpreadKnob.isVisible(), chop);
        EXPECT_EQ(dialog->bassNotes.isVisible(), bass);
        EXPECT_EQ(dialog->approach.isVisible(), bass);
        // Bass line mode offers a third option in this switch, so the option list has to be
        // rebuilt on a mode change in both directions.
        EXPECT_EQ(dialog->followsSwitch.options.size(), bass ? 3 : 2);
    }
}

// 900 x 720: margins 26 and 22, header 30 + 12, bottom row 36 + 12, top
// cards 178 + 10, option column 176, Rhythm 164 + 10, and the Result card in
// the rest.
TEST_F(PerformanceDialogTest, TheClosedPickerLayoutAtFullSize)
{
    // No mode is set here. The Motion card expected below shows that a new dialog starts in
    // arpeggio mode.
    auto dialog = makeDialog();
    EXPECT_EQ(PerformanceToolDialog::preferredHeight(), 720);
    // The bottom row is laid from the right. Apply ends at 724 + 150 = 874, which is 900 less the
    // margin of 26, and at 662 + 36 = 698, which is 720 less 22. Cancel and Show original each
    // leave a gap of 8 to the button on their right, and the help dock takes what remains, ending
    // 12 short at 456.
    EXPECT_EQ(dialog->applyButton.getBounds(), juce::Rectangle<int>(724, 662, 150, 36));
    EXPECT_EQ(dialog->cancelButton.getBounds(), juce::Rectangle<int>(624, 662, 92, 36));
    EXPECT_EQ(dialog->showOriginalButton.getBounds(), juce::Rectangle<int>(468, 662, 148, 36));
    EXPECT_EQ(dialog->helpDock.getBounds(), juce::Rectangle<int>(26, 662, 430, 36));

    // The top row starts at 22 + 30 + 12 = 64. Presets and Range share one column and together
    // fill the row's height: 72 + 10 + 96 = 178. Across, the columns are 300, 266 and 262 wide
    // with gaps of 10, which ends at 874 again.
    EXPECT_EQ(cardTitled(*dialog, "Presets").bounds, juce::Rectangle<int>(26, 64, 300, 72));
    EXPECT_EQ(cardTitled(*dialog, "Range").bounds, juce::Rectangle<int>(26, 146, 300, 96));
    EXPECT_EQ(cardTitled(*dialog, "Feel").bounds, juce::Rectangle<int>(612, 64, 262, 178));
    EXPECT_EQ(cardTitled(*dialog, "Motion").bounds, juce::Rectangle<int>(336, 64, 266, 178));
    // The second row starts at 64 + 178 + 10 = 252. Rhythm gets the 848 px between the margins
    // less the option column of 176 and a gap of 10, so 662. Result ends at 426 + 224 = 650, which
    // is 12 above the bottom row.
    EXPECT_EQ(cardTitled(*dialog, "Ending").bounds, juce::Rectangle<int>(698, 252, 176, 3 * 19 + 46));
    EXPECT_EQ(cardTitled(*dialog, "Rhythm").bounds, juce::Rectangle<int>(26, 252, 662, 164));
    EXPECT_EQ(cardTitled(*dialog, "Result").bounds, juce::Rectangle<int>(26, 426, 662, 224));
    // Card contents are inset by 12 at the sides and start 34 below the card's top: 64 + 34 = 98
    // here, 146 + 34 = 180 for the octave range and 426 + 34 = 460 for the ruler.
    EXPECT_EQ(dialog->grooveDisplay.getBounds(), juce::Rectangle<int>(38, 98, 276, 30));
    EXPECT_EQ(dialog->octaveRange.getBounds(), juce::Rectangle<int>(38, 180, 276, 34));
    EXPECT_EQ(dialog->lengthKnob.getBounds(), juce::Rectangle<int>(624, 98, 84, 104));
    EXPECT_EQ(dialog->rulerBox, juce::Rectangle<int>(38, 460, 638, 30));
    EXPECT_EQ(dialog->resultStrip, juce::Rectangle<int>(38, 490, 638, 152));
    EXPECT_EQ(dialog->playButton.getBounds(), juce::Rectangle<int>(604, 432, 72, 24));
    EXPECT_EQ(dialog->countBox, juce::Rectangle<int>(504, 432, 90, 24));
    // The feedback label lies over the last 20 px of the result strip, as both end at 642, so it
    // takes no height away from the strip.
    EXPECT_EQ(dialog->feedbackLabel.getBounds(), juce::Rectangle<int>(38, 622, 638, 20));
    EXPECT_EQ(dialog->hintBox, juce::Rectangle<int>(38, 260, 638, 20));
    EXPECT_EQ(dialog->rhythmGrid.getBounds(), juce::Rectangle<int>(202, 324, 474, 84));

    juce::StringArray captions;
    for (const auto& caption : dialog->captions)
        captions.add(caption.title);
    EXPECT_EQ(captions, (juce::StringArray{"Variation", "Grid", "Bars", "Follows"}));
}

TEST_F(PerformanceDialogTest, WithThePickerOpenOnlyTheTopCardsThePickerAndTheBottomRowAreLaidOut)
{
    // The picker is opened on a dialog that was already laid out closed, so whatever the closed
    // layout placed has to be hidden or emptied again.
    auto dialog = makeDialog();
    dialog->setPickerOpen(true);
    EXPECT_EQ(cardTitles(*dialog), (juce::StringArray{"Presets", "Range", "Feel", "Motion", "All presets"}));
    EXPECT_EQ(cardTitled(*dialog, "All presets").hint, "as they play on these chords; point at one to hear it");
    // These four are plain rectangles and not components, so they have no visibility to ask for.
    // An empty rectangle is what marks them as absent from the layout.
    EXPECT_TRUE(dialog->resultStrip.isEmpty());
    EXPECT_TRUE(dialog->countBox.isEmpty());
    EXPECT_TRUE(dialog->rulerBox.isEmpty());
    EXPECT_TRUE(dialog->hintBox.isEmpty());
    // The picker sits 6 px inside both side margins (26 + 6 = 32, and 32 + 836 = 868) and ends at
    // 646, above the bottom row at 662.
    EXPECT_EQ(dialog->groovePicker.getBounds(), juce::Rectangle<int>(32, 282, 836, 364));
    EXPECT_TRUE(dialog->groovePicker.isVisible());
    EXPECT_TRUE(dialog->grooveDisplay.pickerOpen);
    // The list names its element type because the pointers are of different control classes and a
    // bare braced list could not deduce a common one.
    for (auto* hidden : std::initializer_list<juce::Component*>{&dialog->rhythmGrid, &dialog->playButton,
                                                                 &dialog->endingLadder, &dialog->arpeggioStart,
                                                                 &dialog->feedbackLabel, &dialog->hitsKnob})
        EXPECT_FALSE(hidden->isVisible()) << hidden->getName();
    // The selector of the mode stays, and so do the face controls on top.
    for (auto* shown : std::initializer_list<juce::Component*>{&dialog->arpeggioShape, &dialog->octaveRange,
                                                                &dialog->lengthKnob, &dialog->anotherTakeButton})
        EXPECT_TRUE(shown->isVisible()) << shown->getName();
}

TEST_F(PerformanceDialogTest, TheRangeSubtitleAddsWhatTheResultPlaysWhenItFits)
{
    auto dialog = makeDialog();
    dialog->setMode(PerformanceMode::bassLine);
    // Before a result is set there is nothing to say about what it plays, so even a generous width
    // gives the range alone.
    EXPECT_EQ(dialog->rangeSubtitle(400), "C1 to B2");

    struct Case
    {
        int low, high, width;
        juce::String text;
    };
    const auto dot = PerformanceToolDialog::dot();
    // MIDI 36 is C1, 40 is E1 and 43 is G1. Equal low and high pitches are written as one name
    // instead of a span, and a width of 60 is too narrow for both parts, so the played part is
    // dropped as a whole.
    const Case cases[] = {
        {36, 43, 400, "C1 to B2" + dot + "plays C1 to G1"},
        {40, 40, 400, "C1 to B2" + dot + "plays E1"},
        {36, 43, 60, "C1 to B2"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text.toStdString());
        Performance result;
        // The case with 40 twice adds two notes of the same pitch, which gives a result whose span
        // has no extent.
        for (const auto pitch : {c.low, c.high})
        {
            NoteEvent note;
            note.id = "n" + juce::String(pitch);
            note.target.basis = TargetBasis::fixed;
            note.target.fixedMidiNote = pitch;
            result.notes.push_back(note);
        }
        dialog->setResult(result, 0, 2, std::nullopt);
        EXPECT_EQ(dialog->rangeSubtitle(c.width), c.text);
    }
    // The card measures against its width less its heading.
    const auto heading = juce::roundToInt(juce::Font(13.0f, juce::Font::bold).getStringWidthFloat("Range"));
    EXPECT_EQ(cardTitled(*dialog, "Range").hint, dialog->rangeSubtitle(300 - heading - 32));
    // The used cells of the range light from the span: MIDI 36..43 is cell 2.
    EXPECT_TRUE(dialog->octaveRange.hasUsedCells);
    // Cell n starts at MIDI 12n + 12, so cell 2 covers 36 to 47 and holds both ends of the span.
    // The result checked here is the one left by the last case, 36 to 43.
    EXPECT_EQ(dialog->octaveRange.usedLow, 2);
    EXPECT_EQ(dialog->octaveRange.usedHigh, 2);
}
} // namespace
