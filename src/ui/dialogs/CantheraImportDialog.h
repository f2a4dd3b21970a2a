#pragma once

#include "midi/CantheraImportPlan.h"
#include "midi/CantheraSectionImport.h"
#include "model/SongRecords.h"
#include "ui/dialogs/CantheraLedList.h"
#include "ui/dialogs/DialogCards.h"
#include "ui/dialogs/PreviewingDialog.h"
#include "ui/widgets/InstrumentControls.h"

#include "kit/ui/SmoothScrolling.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// The dialog in which the user brings Sections of the song Canthera published
// into this song: one chip per Canthera Section, what to write, which of
// Canthera's Layers become notes, what happens to the notes already there and
// which key the song gets, with a preview of the focused Section as the song
// would receive it. It never changes the song itself: Import hands the chosen
// Sections and options to the editor. Message thread only.
class CantheraImportDialog : public PreviewingDialog
{
public:
    using Snapshot = Dunvane::CantheraImport::Snapshot;
    using ImportOptions = Dunvane::CantheraImport::ImportOptions;
    using ImportPlan = Dunvane::CantheraImport::ImportPlan;

    // One row of the song-scale list.
    struct ScaleChoice
    {
        enum Source : int
        {
            canthera = 0,
            song = 1,
            fits = 2
        };

        Dunvane::ScaleSpec scale;
        juce::String label; // the grey word at the row's right end
        int source = song;
    };

    // One chip per Canthera Section: its name, length, chords and import
    // status; its LED chooses it, a click elsewhere focuses it.
    class ChipView : public Instrument::FaceControl
    {
    public:
        ChipView(CantheraImportDialog& owner, int entryIndex);

        void paint(juce::Graphics& g) override;
        juce::String getTooltip() override;
        void mouseDown(const juce::MouseEvent& event) override;
        bool keyPressed(const juce::KeyPress& key) override;
        void focusGained(juce::Component::FocusChangeType cause) override;

        CantheraImportDialog& dialog;
        const int index;
    };

    explicit CantheraImportDialog(Dunvane::Project project = {}, Snapshot snapshot = {});
    ~CantheraImportDialog() override;

    // The dialog's size for the room the editor has: a fixed size in small
    // and large windows, the room less a margin in between.
    static int fitWidth(int available);
    static int fitHeight(int available);

    // Runs the check and refreshes: a failed check blocks the import.
    void refreshStatus();
    // The previewed song, with the guide heard when only the progression is
    // imported.
    Dunvane::Project previewProject() const;

    void setSuspended(bool hostIsPlaying) override;
    void setPreviewPlaying(bool playing) override;
    void setPreviewPosition(double fraction) override;

    bool keyPressed(const juce::KeyPress& key) override;
    void lookAndFeelChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // The state the chips and the tests read.
    ImportOptions currentOptions() const;
    bool isSectionImportable(int i) const;
    std::vector<int> chosenSections() const;
    bool tooManyNewSections() const;
    bool canImport() const;
    void focusSection(int i);
    void toggleSection(int i);
    void toggleLayer(int i);
    void dismiss();
    void applyImport();
    void refresh();
    void rebuildScaleChoices();

    juce::String sectionDisplayName(int i) const;
    juce::String chipStatusText(int i) const;
    juce::String targetText() const;
    juce::String notesSummary() const;
    juce::String resultText() const;
    juce::String missingNotesReason(int i) const;
    juce::String targetName(int i) const;
    static juce::String scaleDisplayText(const Dunvane::ScaleSpec& scale);

    // The callbacks the editor installs; Play is the base's play.
    std::function<juce::Result()> check;
    std::function<juce::Result(const std::vector<int>&, const ImportOptions&)> import;
    std::function<void(bool acknowledge)> close;

    const Dunvane::Project project;
    const Snapshot snapshot;
    const ImportPlan plan;
    Dunvane::CantheraImport::SectionPreview sectionPreview;
    juce::String errorText;
    std::vector<bool> chosen;
    int focusedIndex = 0;
    std::vector<ScaleChoice> scaleChoices;

    juce::Label title, targetLabel, noteLabel;
    tavrel::SmoothViewport chipViewport{"Canthera import Sections"};
    juce::Component chipRow;
    std::vector<std::unique_ptr<ChipView>> chips;
    Instrument::LedLadder importAs, existingNotes;
    CantheraLedList notesFrom{true}, songScale{false};
    Instrument::LedButton playButton{"Canthera import play preview", false};
    Instrument::LedButton importButton{"Apply Canthera import", false};
    Instrument::LedButton notNowButton{"Canthera import not now", false};
    std::vector<DialogCard> cards;
    juce::Rectangle<int> previewArea;

private:
    void applyThemeColours();
    void paintPreviewChart(juce::Graphics& g) const;
    bool isEntryImportable(int i) const;
    juce::String songScaleText() const;
};
