#pragma once

#include "ui/widgets/NameTextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The question asked before another project replaces a song with unsaved
// changes, over the whole editor: save it in place and load, save a copy
// under a new name and load, load without saving, or cancel. It saves and
// loads nothing itself: the callbacks do, and hiding drops them, so a later
// load never runs a stale one. Built hidden. Message thread only.
class ProjectDirtyOverlay : public juce::Component
{
public:
    // Each returns an error text, empty on success (the callback has then
    // gone on with the load).
    using SaveCallback = std::function<juce::String()>;
    using SaveCopyCallback = std::function<juce::String(const juce::String& name, const juce::String& description)>;

    ProjectDirtyOverlay();
    ~ProjectDirtyOverlay() override;

    // Asks about projectName. "Save & load" is offered only when the song can
    // be saved in place; the copy form starts with the suggestions.
    void open(const juce::String& projectName, bool canSaveInPlace, const juce::String& suggestedName,
              const juce::String& suggestedDescription, SaveCallback onSave, SaveCopyCallback onSaveCopy,
              std::function<void()> onContinue);

    bool isCopyFormShown() const noexcept
    {
        return copyFormShown;
    }
    bool hasCallbacks() const noexcept
    {
        return onSave != nullptr || onSaveCopy != nullptr || onContinue != nullptr;
    }
    juce::Rectangle<int> getCardBounds() const;

    void paint(juce::Graphics& g) override;
    void resized() override;
    bool keyPressed(const juce::KeyPress& key) override;
    void lookAndFeelChanged() override;

    // The controls, named for accessibility and for tests.
    juce::Label messageLabel;
    juce::Label projectNameLabel;
    juce::Label nameLabel{{}, "Name"};
    NameTextEditor nameEditor;
    juce::Label descriptionLabel{{}, "Description (optional)"};
    juce::TextEditor descriptionEditor;
    juce::Label statusLabel;
    juce::TextButton saveAndLoadButton{"Save & load"};
    juce::TextButton saveCopyButton{"Save a copy..."};
    juce::TextButton saveCopyAndLoadButton{"Save copy & load"};
    juce::TextButton loadWithoutSavingButton{"Load without saving"};
    juce::TextButton cancelButton{"Cancel"};

private:
    void saveInPlace();
    void showCopyForm();
    void saveCopy();
    void continueWithoutSaving();
    void hide();
    void setError(const juce::String& text);
    void updateVisibility();
    void applyTheme();

    bool canSaveInPlace = false;
    bool copyFormShown = false;
    juce::String suggestedName, suggestedDescription;
    SaveCallback onSave;
    SaveCopyCallback onSaveCopy;
    std::function<void()> onContinue;

    JUCE_DECLARE_NON_COPYABLE(ProjectDirtyOverlay)
};
