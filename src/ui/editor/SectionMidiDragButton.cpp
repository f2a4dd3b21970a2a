/*
 * A left press opens a gesture on dragController, and later drag events ask it to start the file
 * drag with prepareFile as the source.
 */
#include "ui/editor/SectionMidiDragButton.h"

SectionMidiDragButton::SectionMidiDragButton()
    : juce::DrawableButton("Drag active Section MIDI", juce::DrawableButton::ImageFitted)
{
}

void SectionMidiDragButton::mouseDown(const juce::MouseEvent& event)
{
    // Returning before the base class keeps a right press from becoming a button click.
    if (event.mods.isRightButtonDown())
    {
        if (onRightClick)
            onRightClick();
        return;
    }
    if (event.mods.isLeftButtonDown())
        dragController.beginGesture();
    juce::DrawableButton::mouseDown(event);
}

void SectionMidiDragButton::mouseDrag(const juce::MouseEvent& event)
{
    // Holding both buttons counts as no drag.
    if (!event.mods.isLeftButtonDown() || event.mods.isRightButtonDown() || !prepareFile)
        return;
    const auto result = dragController.start(*this, prepareFile, "Dunvane 1.3.9", {});
    const auto text = tavrel::FileDragController::statusText(result, "Active Section");
    if (text.isNotEmpty() && onStatus)
        onStatus(text);
}
