#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "model/SongRecords.h"

#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// The editor's tool dialogs and panels in their first form: each holds the
// state the editor writes into it and shows nothing yet. Message thread only.

// The column of tools left of the piano roll. Its eleven buttons keep their
// state unseen; the extra slot holds the editor's Section MIDI drag button.
class ToolRail : public juce::Component
{
public:
    ToolRail()
    {
        setName("Tool rail");
    }

    std::array<juce::TextButton, 11> buttons;
    juce::Component* extraSlot = nullptr;
    // A tool button was chosen (its index 0..10).
    std::function<void(int)> onToolChosen;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ToolRail)
};

// The dimming layer behind a modal dialog. It takes clicks itself, its
// children none, and follows the one dialog it was placed behind.
class DialogBackdrop : public juce::Component, private juce::ComponentListener
{
public:
    DialogBackdrop();
    ~DialogBackdrop() override;

    // Covers the dialog's parent and sits directly behind the dialog; a
    // dialog without a parent only stops the following of the previous one.
    void showBehind(juce::Component& dialog);

    juce::Component* getWatchedDialog() const noexcept
    {
        return watched.getComponent();
    }

private:
    void forget();
    void componentMovedOrResized(juce::Component&, bool, bool) override;
    void componentVisibilityChanged(juce::Component&) override;
    void componentBeingDeleted(juce::Component&) override;

    juce::Component::SafePointer<juce::Component> watched;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DialogBackdrop)
};

// The per-Section scale popover: records its calls, never shows.
class SectionScalePopover : public juce::Component
{
public:
    int openCount = 0;
    // An empty scale means "follow the song scale".
    std::function<void(int sectionIndex, const std::optional<Dunvane::ScaleSpec>& scale)> onApply;

    void refresh()
    {
        ++refreshCount;
    }

    int sectionIndex = -1; // the Section it shows
    int refreshCount = 0;
};

// The header's cue to import the sibling's Sections; hidden for now.
class CantheraCueButton : public juce::TextButton
{
public:
    CantheraCueButton() : juce::TextButton("Import from Canthera")
    {
        setVisible(false);
    }

    void cancelAnimation()
    {
        ++cancelCount;
    }

    // The width the cue asks for, extra included; it shows fully revealed.
    int idealWidth(int extra) const
    {
        return extra + (int)std::ceil(juce::Font(14.0f).getStringWidthFloat(getButtonText())) + 39;
    }

    std::function<void()> onLayoutChange;
    int cancelCount = 0;
};

// One project of the library: its file and the name shown for it.
struct ProjectLibraryEntry
{
    juce::File file;
    juce::String name;
};

// Overlays and panels made on demand; they record their calls and never show.
class ProjectLibraryOverlay : public juce::Component
{
public:
    void open(std::vector<ProjectLibraryEntry> entriesToShow, const juce::File& select = {})
    {
        entries = std::move(entriesToShow);
        selected = select;
        ++openCount;
    }

    // The open project and whether the song differs from it.
    void setCurrentProject(const juce::File& file, bool modified)
    {
        currentFile = file;
        currentModified = modified;
        ++currentProjectCount;
    }

    void setStatus(const juce::String& text, bool isError)
    {
        statusText = text;
        statusIsError = isError;
    }

    std::function<void(const juce::String& name, const juce::String& description)> onSave;
    std::function<void(const juce::File&)> onLoad, onDelete;
    std::function<void()> onOpenFolder;

    std::vector<ProjectLibraryEntry> entries;
    juce::File selected, currentFile;
    bool currentModified = false;
    juce::String statusText;
    bool statusIsError = false;
    int openCount = 0;
    int currentProjectCount = 0;
};

class ProjectDirtyOverlay : public juce::Component
{
};

// The help line at the foot of a dialog: it shows the hover text the editor
// writes into it, or the dialog's own idle text while there is none. For now
// it keeps what it would show.
class ToolHelpDock : public juce::Component
{
public:
    void refresh()
    {
        ++refreshCount;
        shownText = hoverText.isNotEmpty() ? hoverText : idleText;
    }

    juce::String hoverText, idleText, shownText;
    int refreshCount = 0;
};

class DictionaryIdeasPanel : public juce::Component
{
public:
    void setDockArea(juce::Rectangle<int> area)
    {
        dockArea = area;
    }

    // The song changed: the panel closes once its Section is no longer the
    // active one or the song differs from the one it was opened on.
    void projectChanged(const Dunvane::Project&, int currentSectionIndex)
    {
        projectChangedSections.push_back(currentSectionIndex);
    }

    juce::Rectangle<int> dockArea;
    ToolHelpDock helpDock;
    // The current Section index of every projectChanged call.
    std::vector<int> projectChangedSections;
};

// The MIDI file import dialog: records its calls and never shows.
class MidiImportDialog : public juce::Component
{
public:
    MidiImportDialog()
    {
        setName("MIDI import dialog");
    }

    // Recomputes the preview from the dialog's choices against the song.
    void refreshPreview()
    {
        ++refreshPreviewCount;
    }

    ToolHelpDock helpDock;
    int refreshPreviewCount = 0;
};

// What the melody, performance and sibling-import dialogs share of their
// preview: the Play button that hides while the host plays, whether the
// preview plays, and its playhead. For now they keep and record what the
// editor tells them and show nothing.
class PreviewingDialog : public juce::Component
{
public:
    // Hides the Play button while the host's transport plays and shows it
    // again once it stops; a preview that plays when the button hides is
    // stopped first.
    void setSuspended(bool hostIsPlaying);
    // Switches the button between Play and Stop; stopping clears the playhead.
    void setPreviewPlaying(bool playing);
    // Moves the playhead: a fraction 0..1 of the previewed material, -1 none.
    void setPreviewPosition(double fraction);

    bool isPreviewPlaying() const noexcept
    {
        return previewPlaying;
    }

    bool isPlayButtonVisible() const noexcept
    {
        return playButtonVisible;
    }

    double getPreviewPosition() const noexcept
    {
        return previewPosition;
    }

    // The Play / Stop action (true: play), installed by the editor. Without
    // it, stopping only switches the dialog's own state.
    std::function<void(bool)> preview;

    // Every call of the three setters above, in order.
    std::vector<bool> suspendedCalls, previewPlayingCalls;
    std::vector<double> previewPositionCalls;

    // The dialog's help line, which the editor's hover help writes into.
    ToolHelpDock helpDock;

private:
    void stopPreview();

    bool previewPlaying = false;
    bool playButtonVisible = true;
    double previewPosition = -1.0;
};

class MelodyDialog : public PreviewingDialog
{
public:
    MelodyDialog()
    {
        setName("Melody dialog");
    }

    // Recomputes the preview from the dialog's choices against the song.
    void refreshPreview()
    {
        ++refreshPreviewCount;
    }

    int refreshPreviewCount = 0;
};

class PerformanceToolDialog : public PreviewingDialog
{
public:
    PerformanceToolDialog()
    {
        setName("Performance tool dialog");
    }

    // Recomputes the preview from the dialog's choices against the song.
    void refreshPreview()
    {
        ++refreshPreviewCount;
    }

    int refreshPreviewCount = 0;
};

class CantheraImportDialog : public PreviewingDialog
{
public:
    CantheraImportDialog()
    {
        setName("Canthera import dialog");
    }

    // The dialog's size for the room the editor has: a fixed size in small
    // and large windows, the room less a margin in between.
    static int fitWidth(int available);
    static int fitHeight(int available);

    // Re-runs the dialog's check of the sibling's song and refreshes its
    // Import button.
    void refreshStatus()
    {
        ++refreshStatusCount;
    }

    int refreshStatusCount = 0;
};

// A retouch panel (0 Quantize, 1 Strum, 2 Note length): records how it was
// finished and its refreshes, never shows by itself.
class RetouchPanel : public juce::Component
{
public:
    explicit RetouchPanel(int kindToUse) : kind(kindToUse)
    {
    }

    // Ends the panel once; apply keeps its change.
    void finish(bool apply)
    {
        if (finished)
            return;
        finished = true;
        appliedAtFinish = apply;
        setVisible(false);
    }

    // Recomputes the preview from the panel's choices against the song.
    void refreshPreview()
    {
        ++refreshPreviewCount;
    }

    const int kind;
    bool finished = false;
    bool appliedAtFinish = false;
    int refreshPreviewCount = 0;
};
