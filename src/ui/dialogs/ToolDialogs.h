#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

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

    std::function<void()> onLayoutChange;
    int cancelCount = 0;
};

// Overlays and panels made on demand; they record their calls and never show.
class ProjectLibraryOverlay : public juce::Component
{
public:
    // The open project, by its file key, and whether the song differs from it.
    void setCurrentProject(const juce::String& fileKey, bool modified)
    {
        currentFileKey = fileKey;
        currentModified = modified;
        ++currentProjectCount;
    }

    juce::String currentFileKey;
    bool currentModified = false;
    int currentProjectCount = 0;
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
