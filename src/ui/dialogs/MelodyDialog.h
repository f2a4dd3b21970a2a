#pragma once

#include "generators/MelodyReport.h"
#include "generators/MelodySettings.h"
#include "generators/NoteToolRecords.h"
#include "model/BarSet.h"
#include "model/SongRecords.h"
#include "ui/dialogs/ChordSourceSwitch.h"
#include "ui/dialogs/DialogCards.h"
#include "ui/dialogs/PreviewingDialog.h"
#include "ui/widgets/InstrumentControls.h"
#include "ui/widgets/OctaveRange.h"
#include "ui/widgets/RotarySelector.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// The modal dialog in front of the melody generator. The user picks a Style,
// a Mood, a Length, a Space, a Range and a number of Bars, asks for a new
// idea or a variation, sees the melody over the Section's chords, hears it,
// compares it with the Section's notes and steps back and forth through the
// melodies tried. It never generates anything itself: every change goes
// through the preview callback, which the editor answers with setResult. It
// never changes the song and never closes itself. Message thread only.
class MelodyDialog : public PreviewingDialog
{
public:
    // The Project is read here only: the dialog keeps no reference to it.
    MelodyDialog(const Dunvane::Project& project, int sectionIndex, const Dunvane::MelodySettings& initial,
                 Dunvane::ChordSource chordSource, std::optional<Dunvane::BarSet> bars);
    ~MelodyDialog() override;

    static constexpr int preferredHeight() noexcept
    {
        return 720;
    }
    static constexpr int maxHistory = 64;

    Dunvane::MelodySettings currentSettings() const
    {
        return settings;
    }
    // The bars the Section grows to when the melody is written; 0 for none.
    int chosenBars() const;
    // Whether the melody follows the Section's chords or selected notes.
    bool boundToProgression() const;
    // The settings as the editor is asked to run them.
    Dunvane::MelodySettings request() const;

    void refreshPreview();
    // The previewed Section flattened, the chords it follows (empty when it
    // follows the scale) and the generator's report when the run succeeded.
    void setResult(const Dunvane::Performance& pattern, const std::vector<Dunvane::NoteEvent>& chords,
                   std::optional<Dunvane::MelodyReport> report);

    void setSuspended(bool hostIsPlaying) override;
    void setPreviewPlaying(bool playing) override;
    void setPreviewPosition(double fraction) override;

    // The Range the control shows: the octaves the melody plays while the
    // range is automatic, else the stored one.
    std::pair<int, int> shownRange() const;

    void onChoice(int field, int value);
    void onRange(int start, int span);
    void onBars(int option);
    void onNewIdea();
    void onVary();
    void onChordSource(Dunvane::ChordSource source);
    void applySettings(Dunvane::MelodySettings candidate, bool record);
    void syncControls();
    void syncRange();
    void applyThemeColours();

    bool keyPressed(const juce::KeyPress& key) override;
    void lookAndFeelChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    enum Field
    {
        moodField,
        styleField,
        lengthField,
        spaceField
    };

    //==============================================================================
    // Callbacks installed by the editor; any may be empty. play is the base's.
    std::function<juce::Result(const Dunvane::MelodySettings&, bool showOriginal)> preview;
    std::function<void(bool apply)> close;
    std::function<void(Dunvane::ChordSource)> chordSourceChanged;
    std::function<Dunvane::MelodySeedChoice(const Dunvane::MelodySettings&, const std::vector<std::uint32_t>&)>
        newIdea;
    std::function<Dunvane::MelodySeedChoice(const Dunvane::MelodySettings&)> vary;

    NoteToolSummary summary;
    Dunvane::MelodySettings settings;
    std::vector<Dunvane::MelodySettings> history;
    int historyIndex = 0;
    bool updatingControls = false;

    std::vector<int> shorterBars, longerBars;
    double ownLengthBeats = 4.0;

    double sectionBeats = 4.0;
    double melodyBeats = 4.0;
    int resultLowOctave = 0;
    int resultOctaveSpan = 0;
    int registerShift = 0;
    std::vector<std::pair<double, juce::String>> chordNames;
    std::vector<Dunvane::NoteEvent> resultNotes;
    std::vector<Dunvane::NoteEvent> chordNotes;

    // Layout: written by resized, painted by paint.
    std::vector<DialogCard> cards;
    juce::Rectangle<int> rangeHeader, rulerArea, chartArea;

    //==============================================================================
    juce::Label titleLabel, targetLabel, summaryLabel, noteCountLabel, feedbackLabel;
    ChordSourceSwitch chordSourceSwitch;
    Instrument::RotarySelector styleSelector, moodSelector;
    Instrument::OctaveRange rangeControl;
    Instrument::LedLadder lengthLadder;
    juce::Label spaceLabel, barsLabel;
    Instrument::SlideSwitch spaceSwitch, barsSwitch;
    Instrument::LedButton newIdeaButton{"New idea", false};
    Instrument::LedButton varyButton{"Vary it", false};
    Instrument::LedButton playButton{"Play", false};
    Instrument::LedButton compareButton{"Show original", true};
    Instrument::LedButton cancelButton{"Cancel", false};
    Instrument::LedButton applyButton{"Write notes", false};

private:
    void buildControls(const Dunvane::Project& project, int sectionIndex);
    void stepHistory(int delta);
    int barsOptionIndex() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MelodyDialog)
};
