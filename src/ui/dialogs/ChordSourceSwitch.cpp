/*
 * Shows a row in which the user picks what a tool's notes follow, and describes the pick beside
 * the switch. The sources vector and the control's options run in the same order, so the selected
 * index translates directly into a source. A user's change refreshes the detail text and then
 * reaches the owner through onChange. The owner writes scaleText and selectedNoteCount itself and
 * must call updateDetail afterwards for them to show.
 */
#include "ui/dialogs/ChordSourceSwitch.h"

#include "kit/ui/Theme.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace theme = tavrel::theme;

namespace
{
const juce::String progressionText = "the progression";
}

ChordSourceSwitch::ChordSourceSwitch()
{
    setName("Chord source");

    followLabel.setText("Follow", juce::dontSendNotification);
    followLabel.setFont(juce::Font(12.5f));
    followLabel.setJustificationType(juce::Justification::centredRight);
    detailLabel.setName("Note tool follow detail");
    detailLabel.setFont(juce::Font(11.5f));
    detailLabel.setJustificationType(juce::Justification::centredLeft);

    for (auto* label : {&followLabel, &detailLabel})
    {
        // A minimum scale of 1 stops the labels from squeezing their text horizontally when space
        // is short.
        label->setMinimumHorizontalScale(1.0f);
        addAndMakeVisible(*label);
    }

    control.setName("Note tool chord source");
    control.onChange = [this](int)
    {
        // The detail text is refreshed first, so the owner's callback already finds the row up to
        // date.
        updateDetail();

        if (onChange)
            onChange(chosenSource());
    };
    addAndMakeVisible(control);

    applyColours();
    // The control needs its options before updateDetail can translate the selected index into a
    // source.
    setSources({Dunvane::ChordSource::chords, Dunvane::ChordSource::scale});
    updateDetail();
    setVisible(false);
}

juce::String ChordSourceSwitch::nameOf(Dunvane::ChordSource source)
{
    switch (source)
    {
    case Dunvane::ChordSource::scale: return "Scale";
    case Dunvane::ChordSource::notes: return "Notes";
    case Dunvane::ChordSource::chords:
    default: return "Chords";
    }
}

void ChordSourceSwitch::setSources(const std::vector<Dunvane::ChordSource>& newSources)
{
    if (newSources == sources)
        return;

    sources = newSources;

    // The tooltip mentions the selected notes only while that source is on offer.
    const auto offersNotes = std::find(sources.begin(), sources.end(), Dunvane::ChordSource::notes) != sources.end();
    const juce::String tip = offersNotes ? "Follow the Section's chords, the selected notes, or only the song scale."
                                         : "Follow the Section's chords, or only the song scale.";
    setTooltip(tip);
    control.setTooltip(tip);

    juce::StringArray names;
    for (const auto source : sources)
        names.add(nameOf(source));

    // The control keeps its selection, clamped into the new options.
    control.setOptions(names);
}

Dunvane::ChordSource ChordSourceSwitch::chosenSource() const
{
    const auto index = control.selectedIndex;
    return index >= 0 && index < (int)sources.size() ? sources[(size_t)index] : Dunvane::ChordSource::chords;
}

void ChordSourceSwitch::selectSource(Dunvane::ChordSource source)
{
    const auto found = std::find(sources.begin(), sources.end(), source);
    // No change is announced here, so the detail text stays as it was until the caller runs
    // updateDetail.
    control.setSelectedIndex(found == sources.end() ? 0 : (int)std::distance(sources.begin(), found), false);
}

void ChordSourceSwitch::updateDetail()
{
    const auto source = chosenSource();
    detailLabel.setText(source == Dunvane::ChordSource::scale   ? scaleText
                        : source == Dunvane::ChordSource::notes ? selectedNotesText()
                                                                : progressionText,
                        juce::dontSendNotification);
}

juce::String ChordSourceSwitch::selectedNotesText() const
{
    return juce::String(selectedNoteCount) + (selectedNoteCount == 1 ? " selected note" : " selected notes");
}

int ChordSourceSwitch::detailWidth() const
{
    // The widest text that could appear sets the width, so switching sources does not shift the
    // row. A new scaleText or note count can still change the result.
    const auto font = detailLabel.getFont();
    auto widest = std::max(font.getStringWidthFloat(progressionText), font.getStringWidthFloat(scaleText));

    if (std::find(sources.begin(), sources.end(), Dunvane::ChordSource::notes) != sources.end())
        widest = std::max(widest, font.getStringWidthFloat(selectedNotesText()));

    const auto border = detailLabel.getBorderSize();
    return (int)std::ceil(widest) + border.getLeft() + border.getRight();
}

int ChordSourceSwitch::switchWidth() const
{
    const juce::Font font(12.5f, juce::Font::bold);
    float widest = 0.0f;

    for (const auto& option : control.options)
        widest = std::max(widest, font.getStringWidthFloat(option));

    const auto b = (int)std::ceil(widest);
    // Counting at least two segments keeps a usable width before there are options.
    const auto c = std::max(control.options.size(), 2);
    // Each segment gets the widest bold name plus 22 px, held between 70 and 100 px. Two options
    // with a widest name of 50 px give 2 * 72 + 6 = 150.
    return std::clamp(c * (b + 22) + 6, c * 70, c * 100);
}

void ChordSourceSwitch::resized()
{
    auto area = getLocalBounds();
    // Widths are cut to what is left, so a narrow row shrinks the Follow label first, then the
    // switch, and the detail text last.
    const auto take = [&area](int width) { return area.removeFromRight(std::clamp(width, 0, area.getWidth())); };

    detailLabel.setBounds(take(detailWidth()));
    take(6);
    control.setBounds(take(switchWidth()));
    take(6);
    followLabel.setBounds(area);
}

void ChordSourceSwitch::lookAndFeelChanged()
{
    // The labels store copies of the theme colours, so these must be set again after a theme
    // change.
    applyColours();
}

void ChordSourceSwitch::applyColours()
{
    followLabel.setColour(juce::Label::textColourId, theme::subtext1);
    detailLabel.setColour(juce::Label::textColourId, theme::overlay1);
}
