// Where the melody dialog's controls go: the title row, the three choice
// cards, the result card with its range column, ruler and chart, and the
// button row.
#include "ui/dialogs/MelodyDialog.h"
#include "ui/widgets/AreaSlices.h"

#include <algorithm>
#include <cmath>

namespace
{
// The measured width is rounded up and widened by the label's own left and right border plus 2
// spare pixels, so a label given exactly this width has room for its whole text.
int textWidth(const juce::Label& label)
{
    const auto border = label.getBorderSize();
    return (int)std::ceil(label.getFont().getStringWidthFloat(label.getText())) + border.getLeftAndRight() + 2;
}
} // namespace

// Works by slicing one shrinking rectangle, so the order of the statements is the layout: title
// row and choice cards from the top, then the button row from the bottom, and the result card gets
// what is left between them. It reads the visibility of chordSourceSwitch, the toggle state of
// compareButton and the bar lists, so a change to one of these needs another pass.
void MelodyDialog::resized()
{
    const auto w = getWidth(), h = getHeight();
    // The margins are 26 pixels at the sides and 22 above and below. The clamps give an empty area
    // instead of a negative one while the dialog is smaller than its margins.
    auto content = juce::Rectangle<int>(26, 22, std::max(w - 52, 0), std::max(h - 44, 0));

    // Title row.
    auto top = AreaSlices::takeTop(content, 30);
    titleLabel.setBounds(AreaSlices::takeLeft(top, textWidth(titleLabel)));
    AreaSlices::takeLeft(top, 14);
    if (chordSourceSwitch.isVisible())
    {
        chordSourceSwitch.setBounds(AreaSlices::takeRight(top, chordSourceSwitch.switchWidth() + chordSourceSwitch.detailWidth()
                                                      + textWidth(chordSourceSwitch.followLabel) + 12));
        AreaSlices::takeRight(top, 14);
    }
    targetLabel.setBounds(top);

    // The three choice cards.
    AreaSlices::takeTop(content, 12);
    // The first two cards take at most 272 pixels each and the third takes the rest. At a dialog
    // width of 900 the row is 848 wide, so the length card gets 848 - 2 * 272 - 2 * 10 = 284.
    auto row = AreaSlices::takeTop(content, 246);
    const auto styleCard = AreaSlices::takeLeft(row, std::min(272, row.getWidth()));
    AreaSlices::takeLeft(row, 10);
    const auto moodCard = AreaSlices::takeLeft(row, std::min(272, row.getWidth()));
    AreaSlices::takeLeft(row, 10);
    const auto lengthCard = row;
    // Leaves 12 pixels at each side, 34 above for the heading and 8 below, so a 246 pixel card has
    // 204 pixels for its controls.
    const auto inCard = [](juce::Rectangle<int> card)
    { return juce::Rectangle<int>(card.getX() + 12, card.getY() + 34, std::max(card.getWidth() - 24, 0),
                                  std::max(card.getHeight() - 42, 0)); };
    styleSelector.setBounds(inCard(styleCard));
    moodSelector.setBounds(inCard(moodCard));
    auto length = inCard(lengthCard);
    // The pieces of this column add up to exactly those 204 pixels: 130 + 8 + 26 + 8 + 32. Making
    // one taller means making another smaller or the card row higher.
    lengthLadder.setBounds(AreaSlices::takeTop(length, 3 * 42 + 4));
    AreaSlices::takeTop(length, 8);
    auto spaceRow = AreaSlices::takeTop(length, 26);
    spaceLabel.setBounds(AreaSlices::takeLeft(spaceRow, 44));
    spaceSwitch.setBounds(spaceRow);
    AreaSlices::takeTop(length, 8);
    auto ideaRow = AreaSlices::takeTop(length, 32);
    // Half the row less 4, followed by a gap of 8, gives both buttons the same width: a row of 248
    // splits into 120, 8 and 120.
    newIdeaButton.setBounds(AreaSlices::takeLeft(ideaRow, ideaRow.getWidth() / 2 - 4));
    AreaSlices::takeLeft(ideaRow, 8);
    varyButton.setBounds(ideaRow);

    // The button row.
    auto bottom = content.removeFromBottom(std::min(36, content.getHeight()));
    applyButton.setBounds(AreaSlices::takeRight(bottom, 150));
    AreaSlices::takeRight(bottom, 8);
    cancelButton.setBounds(AreaSlices::takeRight(bottom, 92));
    AreaSlices::takeRight(bottom, 8);
    compareButton.setBounds(AreaSlices::takeRight(bottom, 148));
    AreaSlices::takeRight(bottom, 12);
    helpDock.setBounds(bottom);

    // The result card and what it holds.
    AreaSlices::takeTop(content, 10);
    content.removeFromBottom(std::min(12, content.getHeight()));
    const auto card = content;
    // The heading of the result card is chosen here and not while painting, so flipping
    // compareButton changes it at the next layout.
    cards = {{styleCard, "Style", {}},
             {moodCard, "Mood", {}},
             {lengthCard, "Length", {}},
             {card, compareButton.getToggleState() ? "Original" : "Result", {}}};

    // The 38 is the 26 pixel margin plus a 12 pixel inset. The area starts 32 below the card's top
    // and, for a card at least 42 high, ends 8 above its bottom.
    auto area = juce::Rectangle<int>(38, card.getY() + 32, std::max(w - 76, 0),
                                     std::max(card.getHeight() - 42, 0) + 2);
    auto column = AreaSlices::takeLeft(area, 48);
    // The caption is as high as the ruler beside it, so the range control and the chart start at
    // the same y and share one height.
    rangeHeader = AreaSlices::takeTop(column, 30);
    rangeControl.setBounds(column);
    AreaSlices::takeLeft(area, 8);
    rulerArea = AreaSlices::takeTop(area, 30);
    chartArea = area;
    feedbackLabel.setBounds(chartArea.getX(), chartArea.getBottom() - 38, chartArea.getWidth(), 18);

    // The card's title row.
    auto titleRow = juce::Rectangle<int>(38 + 64, card.getY() + 8, std::max(chartArea.getRight() - 38 - 64, 0),
                                         std::min(22, std::max(card.getHeight() - 8, 0)));
    const auto rowCentre = titleRow.getCentreY();
    // The centre's x of 0 is a placeholder that withX replaces at once. At 24 pixels the button is
    // slightly taller than its 22 pixel row and is centred over it.
    playButton.setBounds(juce::Rectangle<int>(72, 24).withCentre({0, rowCentre}).withX(chartArea.getRight() - 72));
    AreaSlices::takeRight(titleRow, 72 + 10);
    noteCountLabel.setBounds(AreaSlices::takeRight(titleRow, 120));
    // The bar choice appears when the melody is not bound to a progression and at least one of the
    // two lists has an entry.
    const auto barsShown = !boundToProgression() && !(shorterBars.empty() && longerBars.empty());
    barsSwitch.setVisible(barsShown);
    barsLabel.setVisible(barsShown);
    if (barsShown)
    {
        AreaSlices::takeRight(titleRow, 10);
        const auto room = AreaSlices::takeRight(titleRow, 236);
        barsSwitch.setBounds(juce::Rectangle<int>(std::min(236, room.getWidth()), 24).withCentre(room.getCentre()));
        barsLabel.setBounds(AreaSlices::takeRight(titleRow, 40));
    }
    // The summary takes the remainder, so it gains 286 pixels (10 + 236 + 40) when the bar
    // controls are hidden.
    summaryLabel.setBounds(titleRow);
}
