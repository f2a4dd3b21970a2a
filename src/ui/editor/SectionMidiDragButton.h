#pragma once

#include "kit/ui/FileDragController.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The "Drag active Section MIDI" button: dragged out of the window it
// hands the active Section over as a MIDI file; a right-click asks for
// the export choices instead.
class SectionMidiDragButton : public juce::DrawableButton
{
public:
    SectionMidiDragButton();

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;

    std::function<juce::File()> prepareFile;
    std::function<void(const juce::String&)> onStatus;
    std::function<void()> onRightClick;
    tavrel::FileDragController dragController;
};
