#pragma once

#include "ui/dialogs/ToolHelpDock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// What the melody, performance and sibling-import dialogs share of their
// preview: the Play button that hides while the host plays, whether the
// preview plays, and its playhead. The base keeps and records what the
// editor tells it; a dialog that shows these overrides the setters.
class PreviewingDialog : public juce::Component
{
public:
    ~PreviewingDialog() override = default;

    // Hides the Play button while the host's transport plays and shows it
    // again once it stops; a preview that plays when the button hides is
    // stopped first.
    virtual void setSuspended(bool hostIsPlaying);
    // Switches the button between Play and Stop; stopping clears the playhead.
    virtual void setPreviewPlaying(bool playing);
    // Moves the playhead: a fraction 0..1 of the previewed material, -1 none.
    virtual void setPreviewPosition(double fraction);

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
    std::function<void(bool)> play;

    // Every call of the three setters above, in order.
    std::vector<bool> suspendedCalls, previewPlayingCalls;
    std::vector<double> previewPositionCalls;

    // The dialog's help line, which the editor's hover help writes into.
    ToolHelpDock helpDock;

protected:
    void stopPreview();

    bool previewPlaying = false;
    bool playButtonVisible = true;
    double previewPosition = -1.0;
};
