// Where the performance dialog's controls sit in each mode and picker state,
// and the cards and captions that group them.

#include "ui/dialogs/PerformanceToolDialog.h"
#include "ui/widgets/ThemePainting.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace
{
// The area under a card's heading that its controls use.
juce::Rectangle<int> contentOf(juce::Rectangle<int> card)
{
    // The insets are 12 pixels at each side, 34 at the top and 8 at the bottom, so a card of 300
    // by 72 leaves 276 by 30 for its controls. The fixed heights used in the layout build on these
    // 42 vertical pixels.
    return card.withTrimmedLeft(12).withTrimmedRight(12).withTrimmedTop(34).withTrimmedBottom(8);
}

juce::String noteName(int midi)
{
    // The last argument makes 60 read as C3. A number outside 0 to 127 gives an empty string.
    return juce::MidiMessage::getMidiNoteName(midi, true, true, 3);
}

int textWidth(const juce::Font& font, const juce::String& text)
{
    return juce::roundToInt(font.getStringWidthFloat(text));
}

// Indexed by modeIndex(), so the order must match the values of PerformanceMode.
const juce::StringArray modeCardTitles{"Motion", "Voicing", "Notes"};
} // namespace

// Octave n starts at pitch 12 * n + 12, so low 4 with count 1 covers 60 to 71 and reads "C3 to
// B3". The pitches the result really plays are added when they are known and the longer text fits.
juce::String PerformanceToolDialog::rangeSubtitle(int width) const
{
    const auto low = octaveRange.low;
    const auto count = octaveRange.count;
    const auto range = noteName(12 * low + 12) + " to " + noteName(12 * (low + count) + 11);
    if (!resultSpan.has_value())
        return range;

    auto plays = "plays " + noteName(resultSpan->first);
    // A result that stays on one pitch names it once instead of as a span.
    if (resultSpan->second != resultSpan->first)
        plays << " to " << noteName(resultSpan->second);
    const auto full = range + dot() + plays;
    // Falls back to the bare range when the full text is too wide. The width is measured at 11.5,
    // so the caller must pass the space left beside the heading.
    return textWidth(juce::Font(11.5f), full) <= width ? full : range;
}

// Besides the bounds this depends on the mode, the picker state, hostPlaying and the result texts.
// The cards hold copies of their titles and hints, taken at the moment of the call.
void PerformanceToolDialog::resized()
{
    // The layout steps below append to both lists, so without clearing them each resize would add
    // another set of cards.
    cards.clear();
    captions.clear();
    // The picker state returns before these are set again. Left empty, they keep old rectangles
    // from surviving into it, and paintResultStrip stops on an empty strip.
    resultStrip = countBox = rulerBox = hintBox = {};

    auto area = getLocalBounds().reduced(26, 22);

    // Header row.
    auto header = area.removeFromTop(30);
    area.removeFromTop(12);
    titleLabel.setBounds(header.removeFromLeft(textWidth(titleLabel.getFont(), titleLabel.getText())
                                               + titleLabel.getBorderSize().getLeftAndRight() + 2));
    header.removeFromLeft(14);
    if (chordSourceSwitch.isVisible())
    {
        // The switch is as wide as its three parts plus 12 pixels, but never wider than what the
        // title left of the header.
        const auto width = DunvaneTheme::labelTextWidth(chordSourceSwitch.followLabel)
                           + chordSourceSwitch.detailWidth() + chordSourceSwitch.switchWidth() + 12;
        chordSourceSwitch.setBounds(header.removeFromRight(std::min(width, header.getWidth())));
        header.removeFromRight(14);
    }
    // The target text takes whatever remains, so it has to be placed after the title and the
    // switch.
    targetLabel.setBounds(header);

    // Bottom row.
    auto bottom = area.removeFromBottom(36);
    area.removeFromBottom(12);
    // The buttons are cut from the right edge inwards; with their gaps they use 418 pixels and the
    // help dock gets the rest.
    applyButton.setBounds(bottom.removeFromRight(150));
    bottom.removeFromRight(8);
    cancelButton.setBounds(bottom.removeFromRight(92));
    bottom.removeFromRight(8);
    showOriginalButton.setBounds(bottom.removeFromRight(148));
    bottom.removeFromRight(12);
    helpDock.setBounds(bottom);

    // At a height of 720 the margins, header and bottom row leave 586 pixels here. The top cards
    // and their gap take 188, which leaves 398 for the picker, or for the rhythm, result and
    // option cards.
    layoutTopCards(area.removeFromTop(std::min(178, area.getHeight())));
    area.removeFromTop(10);

    // The three selectors in the top row depend on the mode alone and stay usable while the picker
    // is open. The controls of the lower area also need the picker closed, because it covers the
    // same space.
    const auto closed = !pickerOpen;
    const auto mode = settings.mode;
    for (auto* c : std::initializer_list<juce::Component*>{&rhythmGrid, &gridDisplay, &barsSwitch, &followsSwitch,
                                                            &hitsKnob, &rotateKnob, &endingLadder, &feedbackLabel})
        c->setVisible(closed);
    groovePicker.setVisible(pickerOpen);
    playButton.setVisible(closed && !hostPlaying);
    arpeggioShape.setVisible(mode == Dunvane::PerformanceMode::arpeggio);
    chopVoicing.setVisible(mode == Dunvane::PerformanceMode::chop);
    bassNotes.setVisible(mode == Dunvane::PerformanceMode::bassLine);
    arpeggioLowestNote.setVisible(closed && mode == Dunvane::PerformanceMode::arpeggio);
    arpeggioStart.setVisible(closed && mode == Dunvane::PerformanceMode::arpeggio);
    chopPush.setVisible(closed && mode == Dunvane::PerformanceMode::chop);
    strumSpreadKnob.setVisible(closed && mode == Dunvane::PerformanceMode::chop);
    strumDirection.setVisible(closed && mode == Dunvane::PerformanceMode::chop);
    bassLine.setVisible(closed && mode == Dunvane::PerformanceMode::bassLine);
    approach.setVisible(closed && mode == Dunvane::PerformanceMode::bassLine);

    if (pickerOpen)
    {
        cards.push_back({area, "All presets", "as they play on these chords; point at one to hear it"});
        groovePicker.setBounds(area.getX() + 6, area.getY() + 30, std::max(0, area.getWidth() - 12),
                               std::max(0, area.getHeight() - 34));
        // The controls skipped here keep their former bounds, which does no harm as they were
        // hidden above.
        return;
    }

    // Cut off before the rhythm card, so the option column runs the full height while the rhythm
    // and result cards share the width to its left.
    layoutOptionCards(area.removeFromRight(std::min(176, area.getWidth())));
    area.removeFromRight(10);
    layoutRhythmCard(area.removeFromTop(std::min(164, area.getHeight())));
    area.removeFromTop(10);

    // The result card.
    cards.push_back({area, resultTitle, resultHint});
    const auto content = contentOf(area);
    // This row ends 30 pixels below the card's top, above the content that starts at 34, so the
    // play button and the count never cover the ruler.
    auto heading = juce::Rectangle<int>(content.getX(), area.getY() + 6, content.getWidth(), 24);
    playButton.setBounds(heading.removeFromRight(72));
    heading.removeFromRight(10);
    countBox = heading.removeFromRight(std::min(90, heading.getWidth()));
    auto below = content;
    rulerBox = below.removeFromTop(std::min(30, below.getHeight()));
    resultStrip = below;
    // The feedback lies over the lowest 20 pixels of the result strip instead of taking space from
    // it. In a lower card its top stops at the top of the content.
    feedbackLabel.setBounds(content.withTop(std::max(content.getY(), content.getBottom() - 20)));
}

// Works inwards from both ends of the row: the left column and the Feel card have preferred
// widths, and the mode's card gets what is left between them. Of 178 pixels in height, Presets
// takes 72, the gap 10 and Range 96.
void PerformanceToolDialog::layoutTopCards(juce::Rectangle<int> row)
{
    // Presets and Range on the left.
    auto left = row.removeFromLeft(std::min(300, row.getWidth()));
    row.removeFromLeft(10);
    const auto presets = left.removeFromTop(std::min(72, left.getHeight()));
    left.removeFromTop(10);
    cards.push_back({presets, "Presets", {}});
    const auto presetArea = contentOf(presets);
    grooveDisplay.setBounds(presetArea.withHeight(std::min(30, presetArea.getHeight())));

    const auto headingWidth = textWidth(juce::Font(13.0f, juce::Font::bold), "Range");
    // The subtitle may use only what the bold heading and 32 more pixels leave of the card's
    // width.
    cards.push_back({left, "Range", rangeSubtitle(left.getWidth() - headingWidth - 32)});
    const auto rangeArea = contentOf(left);
    octaveRange.setBounds(rangeArea.withHeight(std::min(34, rangeArea.getHeight())));

    // Feel on the right.
    const auto feel = row.removeFromRight(std::min(262, row.getWidth()));
    row.removeFromRight(10);
    cards.push_back({feel, "Feel", {}});
    auto feelArea = contentOf(feel);
    lengthKnob.setBounds(feelArea.removeFromLeft(std::min(84, feelArea.getWidth()))
                             .withHeight(std::min(104, feelArea.getHeight())));
    feelArea.removeFromLeft(10);
    // In a row of 178 the content is 136 high. Caption, ladder and gaps use 104 of it, so 32
    // remain and the button gets its full 28.
    const auto caption = feelArea.removeFromTop(16);
    captions.push_back({caption, "Variation", {}});
    feelArea.removeFromTop(2);
    variationLadder.setBounds(feelArea.removeFromTop(std::min(80, feelArea.getHeight())));
    feelArea.removeFromTop(6);
    anotherTakeButton.setBounds(feelArea.removeFromTop(std::min(28, std::max(0, feelArea.getHeight()))));

    // The mode's card between them.
    cards.push_back({row, modeCardTitles[modeIndex()], {}});
    // All three selectors get the same bounds, since resized shows only the one that belongs to
    // the mode.
    const auto selector = contentOf(row);
    for (auto* control : {&arpeggioShape, &chopVoicing, &bassNotes})
        control->setBounds(selector);
}

void PerformanceToolDialog::layoutOptionCards(juce::Rectangle<int> column)
{
    // Each call cuts its card from the top of the shared column, so the order of the calls is the
    // order on screen. A ladder needs 19 pixels per option plus 4, and the card 42 more: three
    // options make a ladder of 61 in a card of 103.
    const auto ladderCard = [&](const juce::String& title, Instrument::LedLadder& ladder, bool last)
    {
        const auto options = ladder.options.size();
        // The last card takes the whole remaining column while its ladder keeps its own height, so
        // no other card can follow it.
        auto card = last ? column : column.removeFromTop(std::min(options * 19 + 46, column.getHeight()));
        if (!last)
            column.removeFromTop(std::min(10, column.getHeight()));
        cards.push_back({card, title, {}});
        const auto content = contentOf(card);
        ladder.setBounds(content.withHeight(std::min(options * 19 + 4, std::max(0, content.getHeight()))));
    };

    switch (settings.mode)
    {
    case Dunvane::PerformanceMode::arpeggio:
        ladderCard("Ending", endingLadder, false);
        ladderCard("Lowest note", arpeggioLowestNote, false);
        ladderCard("Each chord starts", arpeggioStart, true);
        break;
    case Dunvane::PerformanceMode::chop:
    {
        ladderCard("Ending", endingLadder, false);
        ladderCard("Push next chord", chopPush, false);
        // Two controls share this card, so it is laid out by hand; like a last ladder card it
        // fills the rest of the column.
        cards.push_back({column, "Strum", {}});
        auto content = contentOf(column);
        strumSpreadKnob.setBounds(content.removeFromLeft(std::min(70, content.getWidth()))
                                      .withHeight(std::min(92, content.getHeight())));
        content.removeFromLeft(6);
        strumDirection.setBounds(content.withHeight(std::min(61, content.getHeight())));
        break;
    }
    case Dunvane::PerformanceMode::bassLine:
        ladderCard("Ending", endingLadder, false);
        ladderCard("Slash chord bass", bassLine, false);
        ladderCard("Into each chord", approach, true);
        break;
    }
}

void PerformanceToolDialog::layoutRhythmCard(juce::Rectangle<int> card)
{
    const auto& rhythm = rhythmGrid.pattern;
    const auto hits = (int)Dunvane::countRhythmHits(rhythm);
    // The hint counts steps over the whole pattern: 5 hits on 16 steps a bar over 2 bars read "5
    // hits / 32".
    const auto steps = Dunvane::stepsPerBar(rhythm.grid) * rhythm.bars;
    auto hint = juce::String(hits) + (hits == 1 ? " hit / " : " hits / ") + juce::String(steps);
    if (presetEdited[(size_t)modeIndex()])
        hint << " (edited)";
    cards.push_back({card, "Rhythm", hint});
    hintBox = juce::Rectangle<int>(card.getX() + 12, card.getY() + 8, std::max(0, card.getWidth() - 24),
                                   std::min(20, std::max(0, card.getHeight() - 16)));

    auto content = contentOf(card);
    auto row = content.removeFromTop(std::min(30, content.getHeight()));
    // Consumes the row from left to right: caption, control, then a gap of 18. Every cut is
    // limited to what is left, so in a narrow card the last controls shrink to nothing instead of
    // leaving the card.
    const auto captioned = [&](const juce::String& title, int captionWidth, juce::Component& control, int width)
    {
        const auto caption = row.removeFromLeft(std::min(captionWidth, row.getWidth()));
        captions.push_back({caption.withSizeKeepingCentre(caption.getWidth(), std::min(16, caption.getHeight())),
                            title, {}});
        control.setBounds(row.removeFromLeft(std::min(width, row.getWidth())));
        row.removeFromLeft(std::min(18, row.getWidth()));
    };
    captioned("Grid", 38, gridDisplay, 180);
    captioned("Bars", 38, barsSwitch, 140);
    captioned("Follows", 60, followsSwitch, 140);

    // In a card of 164 the content is 122 high; after the row of 30 and this gap, 84 remain for
    // the knobs and the grid.
    content.removeFromTop(std::min(8, content.getHeight()));
    hitsKnob.setBounds(content.removeFromLeft(std::min(75, content.getWidth())));
    rotateKnob.setBounds(content.removeFromLeft(std::min(75, content.getWidth())));
    content.removeFromLeft(std::min(14, content.getWidth()));
    rhythmGrid.setBounds(content);
}
