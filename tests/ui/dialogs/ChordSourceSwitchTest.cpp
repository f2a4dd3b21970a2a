/*
 * Checks the row that lets a note tool follow chords, selected notes or the song scale. setSources
 * decides which options the control offers, and chosenSource maps the selected index back to a
 * source. The detail text depends on that choice together with scaleText and selectedNoteCount,
 * which the owner sets directly. The widths are compared with values the tests work out from the
 * same fonts, so they hold whatever font the platform supplies.
 */
#include "ui/dialogs/ChordSourceSwitch.h"

#include "kit/ui/Theme.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

using namespace Dunvane::test;
namespace theme = tavrel::theme;
using CS = Dunvane::ChordSource;

namespace
{
class ChordSourceSwitchTest : public GuiTest
{
protected:
    ChordSourceSwitchTest()
    {
        theme::applySelection({0, 0}, false);
    }
};

// Gives each option the widest name plus 22 px, adds 6 px, and keeps the sum between 70 and 100 px
// an option. Two names with a widest of 40.2 px give 2 * (41 + 22) + 6 = 132, which is raised to
// 140. A single name is counted as two options.
int expectedSwitchWidth(const juce::StringArray& names)
{
    const juce::Font font(12.5f, juce::Font::bold);
    float widest = 0.0f;
    for (const auto& name : names)
        widest = std::max(widest, font.getStringWidthFloat(name));
    const auto c = std::max(names.size(), 2);
    return std::clamp(c * ((int)std::ceil(widest) + 22) + 6, c * 70, c * 100);
}
} // namespace

TEST_F(ChordSourceSwitchTest, StartsHiddenOfferingChordsAndScale)
{
    ChordSourceSwitch row;
    EXPECT_FALSE(row.isVisible());
    EXPECT_EQ(row.getName(), "Chord source");
    EXPECT_EQ(row.control.getName(), "Note tool chord source");
    EXPECT_EQ(row.detailLabel.getName(), "Note tool follow detail");
    EXPECT_EQ(row.followLabel.getText(), "Follow");
    EXPECT_EQ(row.control.options, juce::StringArray("Chords", "Scale"));
    EXPECT_EQ(row.getTooltip(), "Follow the Section's chords, or only the song scale.");
    EXPECT_EQ(row.detailLabel.getText(), "the progression");
    EXPECT_EQ(row.followLabel.findColour(juce::Label::textColourId), theme::subtext1);
    EXPECT_EQ(row.detailLabel.findColour(juce::Label::textColourId), theme::overlay1);
}

TEST_F(ChordSourceSwitchTest, TheSameSourcesKeepTheChoiceAndANewListClampsIt)
{
    ChordSourceSwitch row;
    row.setSources({CS::chords, CS::notes, CS::scale});
    EXPECT_EQ(row.getTooltip(), "Follow the Section's chords, the selected notes, or only the song scale.");
    EXPECT_EQ(row.control.getTooltip(), row.getTooltip());
    row.control.setSelectedIndex(2, false);
    // This text serves as a marker: setting the same list again must leave it alone, while a list
    // that differs writes the standard tooltip back.
    row.setTooltip("changed by the owner");

    row.setSources({CS::chords, CS::notes, CS::scale});
    EXPECT_EQ(row.control.selectedIndex, 2);
    EXPECT_EQ(row.getTooltip(), "changed by the owner");
    EXPECT_EQ(row.chosenSource(), CS::scale);

    // The old index 2 lies past the end of a list of two and becomes 1. The tooltip keeps the
    // wording for Notes because Notes is still on offer.
    row.setSources({CS::notes, CS::scale});
    EXPECT_EQ(row.control.options, juce::StringArray("Notes", "Scale"));
    EXPECT_EQ(row.control.selectedIndex, 1);
    EXPECT_EQ(row.getTooltip(), "Follow the Section's chords, the selected notes, or only the song scale.");

    row.setSources({});
    EXPECT_EQ(row.control.selectedIndex, 0);
    EXPECT_EQ(row.chosenSource(), CS::chords) << "an index outside the list counts as Chords";
}

TEST_F(ChordSourceSwitchTest, AUserChoiceUpdatesTheDetailBeforeTellingTheOwner)
{
    ChordSourceSwitch row;
    row.setSources({CS::chords, CS::notes, CS::scale});
    row.scaleText = "C Major";
    row.selectedNoteCount = 1;
    std::vector<std::pair<CS, juce::String>> told;
    // The label is read inside the callback, so each recorded pair shows what the detail said at
    // the moment the owner was told.
    row.onChange = [&](CS source) { told.emplace_back(source, row.detailLabel.getText()); };

    row.control.setSelectedIndex(1, true);
    row.control.setSelectedIndex(2, true);
    // Changing the count alone redraws nothing here; the plural text is expected once Notes is
    // chosen again.
    row.selectedNoteCount = 3;
    row.control.setSelectedIndex(1, true);

    const std::vector<std::pair<CS, juce::String>> expected{
        {CS::notes, "1 selected note"}, {CS::scale, "C Major"}, {CS::notes, "3 selected notes"}};
    EXPECT_EQ(told, expected);

    // Selecting by code tells nobody.
    row.selectSource(CS::chords);
    EXPECT_EQ(row.chosenSource(), CS::chords);
    row.selectSource(CS::notes);
    EXPECT_EQ(row.chosenSource(), CS::notes);
    EXPECT_EQ(told.size(), 3u);
}

TEST_F(ChordSourceSwitchTest, WidthsComeFromTheTextsOnOffer)
{
    ChordSourceSwitch row;
    row.scaleText = "C Major";
    row.selectedNoteCount = 12345678;
    const auto font = row.detailLabel.getFont();
    const auto border = row.detailLabel.getBorderSize().getLeftAndRight();
    const auto widthOf = [&font, border](const juce::String& text)
    {
        // "the progression" sets the lower limit, so a short scale name such as "C Major" does not
        // make the label narrower than the text for Chords.
        return (int)std::ceil(std::max(font.getStringWidthFloat(text), font.getStringWidthFloat("the progression")))
               + border;
    };

    // Without Notes on offer the long selected-notes text does not count.
    EXPECT_EQ(row.detailWidth(), widthOf("C Major"));
    row.setSources({CS::chords, CS::notes, CS::scale});
    EXPECT_EQ(row.detailWidth(), widthOf("12345678 selected notes"));

    EXPECT_EQ(row.switchWidth(), expectedSwitchWidth({"Chords", "Notes", "Scale"}));
    row.setSources({CS::scale});
    const auto single = row.switchWidth();
    row.setSources({CS::chords, CS::scale});
    // Both lists count as two options with a floor of 140 px. Names up to 45 px wide stay on it,
    // since 2 * (45 + 22) + 6 = 140.
    EXPECT_EQ(single, row.switchWidth()) << "one option is as wide as two";
    EXPECT_EQ(single, expectedSwitchWidth({"Chords", "Scale"}));

    // Right to left: detail, 6 px, switch, 6 px, the label takes the rest.
    row.setBounds(0, 0, 400, 26);
    // With a detail of 90 px and a switch of 140 px, the detail starts at 310, the switch runs
    // from 164 to 304 and the label gets 158 px.
    EXPECT_EQ(row.detailLabel.getBounds(), juce::Rectangle<int>(400 - row.detailWidth(), 0, row.detailWidth(), 26));
    EXPECT_EQ(row.control.getRight(), row.detailLabel.getX() - 6);
    EXPECT_EQ(row.control.getWidth(), row.switchWidth());
    EXPECT_EQ(row.followLabel.getBounds(), juce::Rectangle<int>(0, 0, row.control.getX() - 6, 26));

    // 50 px is less than the 140 px floor of the switch alone, so the label must end at zero width
    // and no width may turn negative.
    row.setBounds(0, 0, 50, 26);
    EXPECT_EQ(row.followLabel.getWidth(), 0);
    EXPECT_GE(row.control.getWidth(), 0);
}
