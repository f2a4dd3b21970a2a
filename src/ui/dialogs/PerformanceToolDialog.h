#pragma once

#include "generators/NoteToolRecords.h"
#include "generators/PerformanceSettings.h"
#include "model/BarSet.h"
#include "model/SongRecords.h"
#include "ui/dialogs/ChordSourceSwitch.h"
#include "ui/dialogs/DialogCards.h"
#include "ui/dialogs/PreviewingDialog.h"
#include "ui/dialogs/RhythmGridEditor.h"
#include "ui/widgets/CoalescedUpdate.h"
#include "ui/widgets/GrooveControls.h"
#include "ui/widgets/InstrumentControls.h"
#include "ui/widgets/OctaveRange.h"
#include "ui/widgets/RotarySelector.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

// The modal dialog that turns a Section's chords into an Arpeggio, a Chop or
// a Bassline. The user starts from a preset, reshapes its rhythm on a step
// grid, chooses the octaves, length, variation and ending and the settings of
// the mode; every change re-runs the performance through the editor's preview
// callback and the miniature piano roll shows the result. Each mode keeps its
// own settings, preset, rotation, range and remembered step levels while the
// dialog is open. The dialog never changes the song and never closes itself:
// the editor does both through the callbacks. Message thread only.
class PerformanceToolDialog : public PreviewingDialog
{
public:
    // The Project is read here only: the dialog keeps no reference to it.
    PerformanceToolDialog(const Dunvane::Project& project, int sectionIndex, Dunvane::ChordSource chordSource,
                          const std::vector<juce::String>& selectedNoteIds, std::optional<Dunvane::BarSet> bars);
    ~PerformanceToolDialog() override;

    static constexpr int preferredHeight() noexcept
    {
        return 720;
    }

    // " · ", the separator of the dialog's texts.
    static juce::String dot();

    void setMode(Dunvane::PerformanceMode mode);
    // Runs the current settings through the preview callback now.
    void refreshPreview();
    // The candidate (or the Section as it is) to draw; writtenIds names the
    // notes the run wrote, the rest are kept notes.
    void setResult(const Dunvane::Performance& result, int sourceNoteCount, int resultNoteCount,
                   std::optional<std::set<juce::String>> writtenIds);

    void setSuspended(bool hostIsPlaying) override;
    void setPreviewPlaying(bool playing) override;
    void setPreviewPosition(double fraction) override;
    void setHostPlaying(bool playing);

    // Lowest octaves (Arpeggio, Chop, Bassline), then octave counts.
    void setStoredOctaveRanges(const int values[6]);
    std::array<int, 6> octaveRanges() const;

    // The hint of the "Range" card for a card of the given width.
    juce::String rangeSubtitle(int width) const;

    void resized() override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void lookAndFeelChanged() override;

    //==============================================================================
    // Preset and rhythm operations: the groove display, the picker and the
    // rhythm controls drive them.
    void applyPreset(int index);
    void stepPreset(int delta);
    void choosePreset(int index);
    void auditionPreset(int index); // -1 ends the audition
    void setPickerOpen(bool open);
    void updateGrooveDisplay();
    std::vector<GrooveChoice> buildGrooveChoices() const;
    std::vector<GrooveChoice> grooveChoices();
    void applyRanges(Dunvane::PerformanceToolSettings& target) const;
    void onHits();
    void onRotate();
    void onGridEdited();
    void stepGrid(int delta);
    void rememberStepLevels();
    void restoreStepLevels(Dunvane::RhythmPattern& pattern) const;

    // The one path from the controls to the settings; dragging coalesces the refresh.
    void readControls(bool dragging);
    // Settings to controls, without calling back into readControls.
    void syncControls();
    void syncRhythmControls();
    void onRange(int low, int count);
    void onChordSource(Dunvane::ChordSource source);
    void anotherTake();
    void onApply();
    void updateHelpText();

    int modeIndex() const noexcept
    {
        return (int)settings.mode;
    }
    Dunvane::Groove& currentGroove();
    const Dunvane::Groove& currentGroove() const;
    bool anotherTakeChangesResult() const;
    juce::String applyText() const;
    // The step the grid lights for a play position; -1 for none.
    int stepAtPosition(double fraction) const;

    //==============================================================================
    // Callbacks installed by the editor; any may be empty.
    std::function<juce::Result(const Dunvane::PerformanceToolSettings&, bool showOriginal)> preview;
    std::function<void(bool apply)> close;
    std::function<void(Dunvane::ChordSource)> chordSourceChanged;
    std::function<std::optional<Dunvane::Performance>(const Dunvane::PerformanceToolSettings&)> groovePreview;

    //==============================================================================
    // The settings being edited, with what each mode keeps beside them.
    Dunvane::PerformanceToolSettings settings;
    std::array<int, 3> presetIndex{0, 0, 0};
    std::array<bool, 3> presetEdited{false, false, false};
    std::array<int, 3> rotation{0, 0, 0};
    std::array<int, 3> lowestOctave{4, 4, 2};
    std::array<int, 3> octaveCount{1, 2, 2};
    int sectionTonic = 0;
    Dunvane::PitchClassMask sectionScaleMask = 0;
    // Per mode: a step's start in 1/48 beat to the level the user gave it.
    std::array<std::map<int, std::uint8_t>, 3> stepLevelMemory;
    std::array<std::vector<GrooveChoice>, 3> grooveChoiceCache;
    std::vector<GrooveChoice> plainGrooveChoices;

    NoteToolSummary summary;
    double sectionBeats = 0.0;
    double scopeBeats = 0.0;
    bool updatingControls = false;
    bool pickerOpen = false;

    // What pointing at presets in the picker changed, to put back when the
    // pointing ends without a choice.
    struct AuditionSnapshot
    {
        Dunvane::PerformanceToolSettings settings;
        int rotation = 0;
        std::map<int, std::uint8_t> stepLevels;
    };
    std::optional<AuditionSnapshot> auditionSnapshot;

    // The result view.
    std::vector<Dunvane::NoteEvent> resultNotes;
    std::optional<std::set<juce::String>> writtenIds;
    double resultLengthBeats = 4.0;
    int resultRegisterOffset = 0;
    std::optional<std::pair<int, int>> resultSpan;
    juce::String resultTitle = "Result";
    juce::String resultHint;
    juce::String resultCountText;
    std::vector<double> chordStarts;
    std::vector<std::pair<double, juce::String>> chordNames;

    bool hostPlaying = false;
    CoalescedUpdate refreshTimer;

    // Layout: written by resized, painted by paint.
    std::vector<DialogCard> cards;
    std::vector<DialogCard> captions;
    juce::Rectangle<int> resultStrip, countBox, rulerBox, hintBox;

    //==============================================================================
    juce::Label titleLabel;
    juce::Label targetLabel;
    juce::Label feedbackLabel;
    ChordSourceSwitch chordSourceSwitch;
    Instrument::GrooveDisplay grooveDisplay;
    Instrument::GroovePicker groovePicker;
    Instrument::OctaveRange octaveRange;
    Instrument::FaceKnob lengthKnob{"Length"};
    Instrument::LedLadder variationLadder;
    Instrument::LedButton anotherTakeButton{"Another take", false};
    Instrument::ValueDisplay gridDisplay;
    Instrument::SlideSwitch barsSwitch;
    Instrument::SlideSwitch followsSwitch;
    Instrument::FaceKnob hitsKnob{"Hits"};
    Instrument::FaceKnob rotateKnob{"Rotate"};
    RhythmGridEditor rhythmGrid;
    Instrument::LedLadder endingLadder;
    Instrument::RotarySelector arpeggioShape;
    Instrument::LedLadder arpeggioLowestNote;
    Instrument::LedLadder arpeggioStart;
    Instrument::RotarySelector chopVoicing;
    Instrument::LedLadder chopPush;
    Instrument::FaceKnob strumSpreadKnob{"Spread"};
    Instrument::LedLadder strumDirection;
    Instrument::RotarySelector bassNotes;
    Instrument::LedLadder bassLine;
    Instrument::LedLadder approach;
    Instrument::LedButton showOriginalButton{"Show original", true};
    Instrument::LedButton cancelButton{"Cancel", false};
    Instrument::LedButton applyButton{"Write notes", false};
    Instrument::LedButton playButton{"Play", false};

private:
    void buildControls();
    void layoutTopCards(juce::Rectangle<int> area);
    void layoutRhythmCard(juce::Rectangle<int> area);
    void layoutOptionCards(juce::Rectangle<int> column);
    void paintResultStrip(juce::Graphics& g) const;
    void applyColours();
    void setResultPitchSpan(std::optional<std::pair<int, int>> span);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PerformanceToolDialog)
};
