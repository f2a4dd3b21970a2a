#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>
#include <vector>

// One project of the library: its file and the name shown for it.
struct ProjectLibraryEntry
{
    juce::File file;
    juce::String name;
};

// The project library overlay, made on demand: it records its calls and never
// shows.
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
