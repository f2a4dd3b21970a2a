#pragma once

#include "model/SongRecords.h"
#include "ui/dialogs/ToolHelpDock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The Dictionary ideas panel, made on demand: it records its calls and never
// shows.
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
