#pragma once

#include "ui/widgets/NameTextEditor.h"
#include "ui/widgets/ThemePainting.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// One project of the library: its file (which is also its key), and the name
// and description shown for it.
struct ProjectLibraryEntry
{
    juce::File file;
    juce::String name;
    juce::String description;

    // The entry of a library file: its project's name and description, or,
    // for a file that cannot be read, the file's name without extension and
    // no description. Reads the file (the listing's work, see
    // ProjectLibraryFiles).
    static ProjectLibraryEntry fromFile(const juce::File& file);
};

// The project library over the whole editor: the saved projects in a list, a
// form that saves the current song under a name and description, Load,
// Delete, a link to the projects folder and a confirmation step before a
// delete or an overwrite. It holds no song and touches no file: every action
// is a callback, and the owner reports back through setStatus. Built hidden.
// Message thread only.
class ProjectLibraryOverlay : public juce::Component
{
public:
    ProjectLibraryOverlay();
    ~ProjectLibraryOverlay() override;

    std::function<void(const juce::String& name, const juce::String& description)> onSaveAs;
    std::function<void(const juce::File&)> onLoad;
    std::function<void(const juce::File&)> onDelete;
    std::function<void()> onOpenFolder;

    // Shows a fresh form over the parent with these entries, the one whose
    // file path equals selectKey selected (none for an empty key), and gives
    // the name field the keyboard focus.
    void open(std::vector<ProjectLibraryEntry> entriesToShow, const juce::String& selectKey = {});

    // Replaces the entries. The selection becomes the entry whose path equals
    // selectKey; without a key the selected entry stays selected when it is
    // still there.
    void setProjects(std::vector<ProjectLibraryEntry> entriesToShow, std::optional<juce::String> selectKey = {});

    // The full path of the project file loaded in the editor (empty for none)
    // and whether the song has changed since; its row is marked.
    void setCurrentProject(const juce::String& key, bool modified);

    void setStatus(const juce::String& text, bool isError);

    // Asks "Overwrite this project?" about name; the action runs on Confirm.
    void confirmOverwrite(const juce::String& name, std::function<void()> action);

    // Drops a pending question and hides.
    void close();

    // Read by the owner and by tests.
    const std::vector<ProjectLibraryEntry>& getEntries() const noexcept
    {
        return entries;
    }
    int getSelectedEntry() const noexcept
    {
        return selectedEntry;
    }
    const juce::String& getCurrentProjectKey() const noexcept
    {
        return currentProjectKey;
    }
    bool isCurrentProjectModified() const noexcept
    {
        return currentProjectModified;
    }
    bool isConfirmationPending() const noexcept
    {
        return confirmationPending;
    }
    bool isStatusError() const noexcept
    {
        return statusIsError;
    }
    juce::Rectangle<int> getCardBounds() const;

    void paint(juce::Graphics& g) override;
    void resized() override;
    bool keyPressed(const juce::KeyPress& key) override;
    void lookAndFeelChanged() override;

    // The controls, named for accessibility and for tests.
    juce::Label saveAsLabel{{}, "Save current project as"};
    NameTextEditor nameEditor;
    juce::Label descriptionLabel{{}, "Description (optional)"};
    juce::TextEditor descriptionEditor;
    juce::TextButton saveButton{"Save current project"};
    DunvaneTheme::FadingViewport list;
    juce::Component listContent;
    std::vector<std::unique_ptr<juce::TextButton>> rows;
    juce::HyperlinkButton openFolderLink;
    juce::Label emptyLabel{{}, "No saved projects"};
    juce::TextButton loadButton{"Load selected project"};
    juce::TextButton deleteButton{"Delete"};
    juce::Label confirmationLabel;
    juce::Label confirmationNameLabel;
    juce::TextButton confirmButton{"Confirm"};
    juce::TextButton cancelButton{"Cancel"};
    juce::Label statusLabel;
    juce::TextButton closeButton{"Close"};

private:
    void saveRequested();
    void loadRequested();
    void deleteRequested();
    // The selected entry for Load or Delete: none while a question is
    // pending, and none, said in the status line, without a selection.
    const ProjectLibraryEntry* entryToActOn();
    void selectEntry(int index);
    void askConfirmation(const juce::String& question, const juce::String& name, const juce::String& confirmText,
                         bool destructive, std::function<void()> action);
    void confirm();
    void cancelConfirmation();
    void dropConfirmation();
    void hide();
    void cover();
    void refillEditors();
    void rebuildRows();
    void refreshRows();
    void updateButtons();
    void applyTheme();
    bool hasSelection() const noexcept;
    bool isLoadedEntry(int index) const;
    int listWidth() const;

    std::vector<ProjectLibraryEntry> entries;
    int selectedEntry = -1;
    juce::String currentProjectKey;
    bool currentProjectModified = false;
    bool confirmationPending = false;
    bool statusIsError = false;
    std::function<void()> pendingAction;

    JUCE_DECLARE_NON_COPYABLE(ProjectLibraryOverlay)
};
