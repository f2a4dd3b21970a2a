// Where the melody dialog's controls go: the title row, the three choice
// cards, the result card with its range column, ruler and chart, and the
// button row.
#include "ui/dialogs/MelodyDialog.h"

#include <algorithm>
#include <cmath>

namespace
{
juce::Rectangle<int> cutLeft(juce::Rectangle<int>& area, int width)
{
    return area.removeFromLeft(std::clamp(width, 0, area.getWidth()));
}

juce::Rectangle<int> cutRight(juce::Rectangle<int>& area, int width)
{
    return area.removeFromRight(std::clamp(width, 0, area.getWidth()));
}

juce::Rectangle<int> cutTop(juce::Rectangle<int>& area, int height)
{
    return area.removeFromTop(std::clamp(height, 0, area.getHeight()));
}

int textWidth(const juce::Label& label)
{
    const auto border = label.getBorderSize();
    return (int)std::ceil(label.getFont().getStringWidthFloat(label.getText())) + border.getLeftAndRight() + 2;
}
} // namespace

void MelodyDialog::resized()
{
    const auto w = getWidth(), h = getHeight();
    auto content = juce::Rectangle<int>(26, 22, std::max(w - 52, 0), std::max(h - 44, 0));

    // Title row.
    auto top = cutTop(content, 30);
    titleLabel.setBounds(cutLeft(top, textWidth(titleLabel)));
    cutLeft(top, 14);
    if (chordSourceSwitch.isVisible())
    {
        chordSourceSwitch.setBounds(cutRight(top, chordSourceSwitch.switchWidth() + chordSourceSwitch.detailWidth()
                                                      + textWidth(chordSourceSwitch.followLabel) + 12));
        cutRight(top, 14);
    }
    targetLabel.setBounds(top);

    // The three choice cards.
    cutTop(content, 12);
    auto row = cutTop(content, 246);
    const auto styleCard = cutLeft(row, std::min(272, row.getWidth()));
    cutLeft(row, 10);
    const auto moodCard = cutLeft(row, std::min(272, row.getWidth()));
    cutLeft(row, 10);
    const auto lengthCard = row;
    const auto inCard = [](juce::Rectangle<int> card)
    { return juce::Rectangle<int>(card.getX() + 12, card.getY() + 34, std::max(card.getWidth() - 24, 0),
                                  std::max(card.getHeight() - 42, 0)); };
    styleSelector.setBounds(inCard(styleCard));
    moodSelector.setBounds(inCard(moodCard));
    auto length = inCard(lengthCard);
    lengthLadder.setBounds(cutTop(length, 3 * 42 + 4));
    cutTop(length, 8);
    auto spaceRow = cutTop(length, 26);
    spaceLabel.setBounds(cutLeft(spaceRow, 44));
    spaceSwitch.setBounds(spaceRow);
    cutTop(length, 8);
    auto ideaRow = cutTop(length, 32);
    newIdeaButton.setBounds(cutLeft(ideaRow, ideaRow.getWidth() / 2 - 4));
    cutLeft(ideaRow, 8);
    varyButton.setBounds(ideaRow);

    // The button row.
    auto bottom = content.removeFromBottom(std::min(36, content.getHeight()));
    applyButton.setBounds(cutRight(bottom, 150));
    cutRight(bottom, 8);
    cancelButton.setBounds(cutRight(bottom, 92));
    cutRight(bottom, 8);
    compareButton.setBounds(cutRight(bottom, 148));
    cutRight(bottom, 12);
    helpDock.setBounds(bottom);

    // The result card and what it holds.
    cutTop(content, 10);
    content.removeFromBottom(std::min(12, content.getHeight()));
    const auto card = content;
    cards = {{styleCard, "Style", {}},
             {moodCard, "Mood", {}},
             {lengthCard, "Length", {}},
             {card, compareButton.getToggleState() ? "Original" : "Result", {}}};

    auto area = juce::Rectangle<int>(38, card.getY() + 32, std::max(w - 76, 0),
                                     std::max(card.getHeight() - 42, 0) + 2);
    auto column = cutLeft(area, 48);
    rangeHeader = cutTop(column, 30);
    rangeControl.setBounds(column);
    cutLeft(area, 8);
    rulerArea = cutTop(area, 30);
    chartArea = area;
    feedbackLabel.setBounds(chartArea.getX(), chartArea.getBottom() - 38, chartArea.getWidth(), 18);

    // The card's title row.
    auto titleRow = juce::Rectangle<int>(38 + 64, card.getY() + 8, std::max(chartArea.getRight() - 38 - 64, 0),
                                         std::min(22, std::max(card.getHeight() - 8, 0)));
    const auto rowCentre = titleRow.getCentreY();
    playButton.setBounds(juce::Rectangle<int>(72, 24).withCentre({0, rowCentre}).withX(chartArea.getRight() - 72));
    cutRight(titleRow, 72 + 10);
    noteCountLabel.setBounds(cutRight(titleRow, 120));
    const auto barsShown = !boundToProgression() && !(shorterBars.empty() && longerBars.empty());
    barsSwitch.setVisible(barsShown);
    barsLabel.setVisible(barsShown);
    if (barsShown)
    {
        cutRight(titleRow, 10);
        const auto room = cutRight(titleRow, 236);
        barsSwitch.setBounds(juce::Rectangle<int>(std::min(236, room.getWidth()), 24).withCentre(room.getCentre()));
        barsLabel.setBounds(cutRight(titleRow, 40));
    }
    summaryLabel.setBounds(titleRow);
}
