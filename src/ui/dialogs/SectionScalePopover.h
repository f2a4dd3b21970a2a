#pragma once

#include "model/SongRecords.h"
#include "ui/widgets/InstrumentControls.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

// A small card over a Section tile that gives the Section a key and scale of
// its own, or lets it follow the song scale again. It never edits the song:
// onApply reports the choice, and the editor makes it an undoable change. A
// transparent layer behind it closes it on a click anywhere else. Built once
// with the editor and reused; message thread only.
class SectionScalePopover : public juce::Component
{
public:
    // Covers the popover's parent while it shows; a click on it closes the
    // popover without applying.
    class DismissLayer : public juce::Component
    {
    public:
        explicit DismissLayer(SectionScalePopover& owner);
        void mouseDown(const juce::MouseEvent& event) override;

    private:
        SectionScalePopover& popover;
    };

    SectionScalePopover();
    ~SectionScalePopover() override;

    // Shows the popover in parent under anchor (a rectangle in the parent's
    // coordinates) for one Section; rootNames fill the root list once.
    void open(juce::Component& parent, juce::Rectangle<int> anchor, int sectionIndexToShow,
              const juce::StringArray& rootNames, const Dunvane::Project& project);
    // Follows a changed song; closes when the Section is gone. A choice the
    // user made since opening survives.
    void refresh(const Dunvane::Project& project);
    void close();

    void resized() override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void lookAndFeelChanged() override;

    // An empty scale means "follow the song scale".
    std::function<void(int sectionIndex, const std::optional<Dunvane::ScaleSpec>& scale)> onApply;

    juce::Label title;
    juce::ComboBox rootList, scaleList;
    Instrument::LedButton followSongButton, applyButton;
    DismissLayer dismissLayer;

    Dunvane::ScaleSpec songScale, chosenScale;
    std::optional<Dunvane::ScaleSpec> ownScale;
    int sectionIndex = -1; // -1: closed
    bool changed = false;  // the user picked something since opening
    bool updating = false; // the popover writes its own lists

private:
    // The scale the Section plays in now: its own, else the song's.
    const Dunvane::ScaleSpec& scaleInUse() const noexcept;
    void synchroniseControls();
    void updateButtonStates();
    void listChanged();
    void followSong();
    void apply();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SectionScalePopover)
};
