#pragma once

#include "model/SongRecords.h"
#include "ui/dialogs/DialogCards.h"
#include "ui/dialogs/MidiClipPreview.h"
#include "ui/dialogs/ToolHelpDock.h"
#include "ui/widgets/InstrumentControls.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

// The modal dialog in which the user decides how a MIDI file becomes part of
// a Section: as its progression, as progression and notes, or as notes only;
// whether the notes written for the old progression stay; and which key and
// scale the song takes from the clip. It holds no song data: buildPreview
// builds the candidate song for the current choices (Import follows its
// success) and onClose receives Import (true) or Cancel. Message thread only.
class MidiImportDialog : public juce::Component
{
public:
    enum Mode
    {
        progression = 1,
        progressionAndNotes = 2,
        notesOnly = 3
    };

    MidiImportDialog(const juce::String& clipName = {}, const juce::String& sectionName = {},
                     bool sectionHasProgression = false, bool sectionHasNotes = false,
                     const juce::StringArray& scaleChoiceTexts = {"Keep C Major"});

    // Shows the clip in the preview; a clip that names no chord can only be
    // imported as notes, and a clip without notes shows no preview.
    void setClip(std::vector<Dunvane::NoteEvent> notes, double lengthBeats);
    // The catalogue, the root names, the root and scale "your choice" starts
    // from; turns that choice on.
    void setScaleSection(const juce::StringArray& everyScale, const juce::StringArray& roots, int root,
                         const juce::String& scaleName);

    int mode() const;
    bool keepsWrittenNotes() const;
    std::optional<Dunvane::ScaleSpec> otherScale() const;
    bool otherChoiceActive() const;
    int preferredHeight() const;

    // Re-runs everything the choices decide: visibility, texts, the
    // candidate build and Import's state; keeps the dialog's centre.
    void refreshPreview();
    void refreshScaleChoices();
    void showEveryScale();

    void paint(juce::Graphics& g) override;
    void resized() override;
    bool keyPressed(const juce::KeyPress& key) override;
    void lookAndFeelChanged() override;

    std::function<juce::Result()> buildPreview;
    std::function<void(bool)> onClose;

    bool hasProgression = false, hasProgressionAndNotes = false;
    juce::StringArray scaleChoices, everyScaleName, rootNames;
    int scaleIndex = 0;
    bool otherEntry = false, notesOnlyClip = false;
    juce::String otherScaleName;
    // How many times the dialog was refreshed.
    int refreshPreviewCount = 0;

    juce::Label title, target, description, feedback;
    Instrument::SlideSwitch importAs, existingNotes;
    Instrument::ValueDisplay songScale;
    Instrument::RootKeyboard rootKeyboard;
    Instrument::LedLadder scaleLadder;
    Instrument::LedButton everyScaleButton{"MIDI import every scale", false};
    MidiClipPreview preview;
    Instrument::LedButton importButton{"Apply MIDI import", false}, cancelButton{"Cancel MIDI import", false};
    ToolHelpDock helpDock;

    struct RowLabel
    {
        juce::Rectangle<int> bounds;
        juce::String text;
    };
    std::vector<DialogCard> cards;
    std::vector<RowLabel> rowLabels;

private:
    void refreshScaleSection();
    void clickImport();
    void clickCancel();
};
