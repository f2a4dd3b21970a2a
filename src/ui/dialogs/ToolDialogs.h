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

    void setCurrentProject(const juce::File& file, bool modified)
    {
        currentFile = file;
        currentModified = modified;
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
};

class ProjectDirtyOverlay : public juce::Component
{
};

class DictionaryIdeasPanel : public juce::Component
{
public:
    void setDockArea(juce::Rectangle<int> area)
    {
        dockArea = area;
    }

    juce::Rectangle<int> dockArea;
};
