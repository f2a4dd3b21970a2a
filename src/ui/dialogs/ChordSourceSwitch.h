#pragma once

#include "generators/NoteToolScope.h"
#include "ui/widgets/InstrumentControls.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The "Follow" row of the note tools: what the tool's notes follow (the
// Section's chords, the selected notes or only the song scale), with a
// detail text naming that source. It starts hidden; its owner shows it when
// there is a choice to offer. Message thread only.
class ChordSourceSwitch : public juce::Component, public juce::SettableTooltipClient
{
public:
    ChordSourceSwitch();

    // "Chords", "Scale" or "Notes"; anything else reads as Chords.
    static juce::String nameOf(Dunvane::ChordSource source);

    // A list equal to the one offered changes nothing, so the user's choice
    // and the tooltip survive a refresh.
    void setSources(const std::vector<Dunvane::ChordSource>& newSources);

    const std::vector<Dunvane::ChordSource>& offeredSources() const noexcept
    {
        return sources;
    }

    // The source at the control's selected index; Chords outside the list.
    Dunvane::ChordSource chosenSource() const;
    // Selects the source when offered, else the first option; no callback.
    void selectSource(Dunvane::ChordSource source);

    // Shows scaleText, selectedNotesText() or "the progression".
    void updateDetail();
    juce::String selectedNotesText() const;

    // Widths the row and its owners lay out with.
    int detailWidth() const;
    int switchWidth() const;

    void resized() override;
    void lookAndFeelChanged() override;

    std::function<void(Dunvane::ChordSource)> onChange;
    juce::Label followLabel;
    juce::Label detailLabel;
    juce::String scaleText; // "C Major": written by the owner
    int selectedNoteCount = 0;
    Instrument::SlideSwitch control;

private:
    void applyColours();

    std::vector<Dunvane::ChordSource> sources;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ChordSourceSwitch)
};
