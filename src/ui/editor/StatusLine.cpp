/*
 * Feeds one label from two sources, timed messages and hover help. showError and showStatus only
 * store a text, a countdown and an error flag; refreshStatusLine, which the editor's timer calls
 * at the end of a full tick, puts the result on the label. Mouse events and the timer both call
 * updateHoverHelp, which fills helpDockText or hands the tip to the help line of a visible dialog.
 * While statusTicks is above zero the message wins over the hover text.
 */
#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include "engine/DunvaneAudioProcessor.h"
#include "kit/ui/Theme.h"
#include "ui/dialogs/CantheraImportDialog.h"
#include "ui/dialogs/DictionaryIdeasPanel.h"
#include "ui/dialogs/MelodyDialog.h"
#include "ui/dialogs/MidiImportDialog.h"
#include "ui/dialogs/PerformanceToolDialog.h"
#include "ui/editor/HelpOverlay.h"
#include "ui/editor/StatusLineColours.h"

// The status line at the foot of the window and the hover help it shows
// between messages, or hands to the help line of a dialog on show.

namespace
{
namespace theme = tavrel::theme;

// Counted in calls of refreshStatusLine: at one call per 20 Hz tick, 80 lasts 4 seconds and 120
// lasts 6.
constexpr int statusTicksInfo = 80;
constexpr int statusTicksError = 120;

// Line breaks become middle dots so that the tip fits one line. An empty result sends the callers
// on to the parent component.
juce::String joinedTooltip(juce::Component* component)
{
    if (auto* client = dynamic_cast<juce::TooltipClient*>(component))
        return client->getTooltip().replace("\n", " \xc2\xb7 ");
    return {};
}
} // namespace

void DunvaneAudioProcessorEditor::showRestoreErrorIfNew()
{
    const auto error = processor.getStateRestoreError();
    if (error.isNotEmpty() && error != shownRestoreError)
        showError(error);
    // Stored even when empty, so an error that clears and later returns with the same words is
    // shown again.
    shownRestoreError = error;
}

void DunvaneAudioProcessorEditor::refreshStatusLine()
{
    juce::Colour colour;
    juce::String text;
    if (statusTicks > 0)
    {
        // The count drops before the text is chosen, so a count of 1 still shows the message and
        // the next call brings back the hover help.
        --statusTicks;
        colour = statusIsError ? statusErrorColour() : theme::subtext1;
        text = statusText;
    }
    else
    {
        colour = theme::subtext0;
        text = helpDockText;
    }
    helpDock.setColour(juce::Label::textColourId, colour);
    helpDock.setText(text, juce::dontSendNotification);
    helpDock.setTooltip(text);
}

void DunvaneAudioProcessorEditor::showError(const juce::String& message)
{
    statusText = "ERROR - " + message;
    statusTicks = statusTicksError;
    statusIsError = true;
}

void DunvaneAudioProcessorEditor::showStatus(const juce::String& message)
{
    // The latest call wins: a status also replaces an error whose time has not run out.
    statusText = message;
    statusTicks = statusTicksInfo;
    statusIsError = false;
}

void DunvaneAudioProcessorEditor::updateHoverHelp(juce::Component* component)
{
    helpDockText = {};

    // A dialog on show takes the hover help into its own help line; the
    // editor's line is left alone meanwhile.
    if (const auto [dialog, dock] = findDialogHelpDock(); dock != nullptr)
    {
        juce::String tip;
        if (component != nullptr && dialog->isParentOf(component))
            for (auto* c = component; c != dialog && tip.isEmpty(); c = c->getParentComponent())
                tip = joinedTooltip(c);
        // The same component is reported again and again by the timer and by mouse moves, so the
        // dialog's line is refreshed only when its text differs.
        if (tip != dock->hoverText)
        {
            dock->hoverText = tip;
            dock->refresh();
        }
        return;
    }

    if (helpOverlay != nullptr && helpOverlay->isVisible())
        return;
    if (component == nullptr || (component != this && !isParentOf(component)))
        return;

    for (auto* c = component; c != nullptr; c = c->getParentComponent())
    {
        const auto tip = joinedTooltip(c);
        if (tip.isNotEmpty())
        {
            helpDockText = tip;
            helpDock.toFront(false);
            // With no message on show the tip appears at once; otherwise it waits in helpDockText
            // until the countdown ends.
            if (statusTicks == 0)
            {
                helpDock.setColour(juce::Label::textColourId, theme::subtext0);
                helpDock.setText(tip, juce::dontSendNotification);
            }
            return;
        }
        if (c == this)
            break;
    }
}

// The first visible match wins, in the order tested here. A tool panel of neither type falls
// through to the later dialogs, and an empty pair means that the editor's own line is used.
std::pair<juce::Component*, ToolHelpDock*> DunvaneAudioProcessorEditor::findDialogHelpDock() const
{
    if (activeToolPanel != nullptr && activeToolPanel->isVisible())
    {
        if (auto* performance = dynamic_cast<PerformanceToolDialog*>(activeToolPanel.get()))
            return {performance, &performance->helpDock};
        if (auto* melody = dynamic_cast<MelodyDialog*>(activeToolPanel.get()))
            return {melody, &melody->helpDock};
    }
    if (ideasPanel != nullptr && ideasPanel->isVisible())
        return {ideasPanel.get(), &ideasPanel->helpDock};
    if (auto* midiImport = dynamic_cast<MidiImportDialog*>(midiImportDialog.get());
        midiImport != nullptr && midiImport->isVisible())
        return {midiImport, &midiImport->helpDock};
    if (auto* sibling = dynamic_cast<CantheraImportDialog*>(cantheraImportDialog.get());
        sibling != nullptr && sibling->isVisible())
        return {sibling, &sibling->helpDock};
    return {};
}

void DunvaneAudioProcessorEditor::mouseMove(const juce::MouseEvent& event)
{
    updateHoverHelp(event.eventComponent);
}

void DunvaneAudioProcessorEditor::mouseEnter(const juce::MouseEvent& event)
{
    updateHoverHelp(event.eventComponent);
}

void DunvaneAudioProcessorEditor::mouseExit(const juce::MouseEvent&)
{
    helpDockText = {};
    updateHoverHelp(nullptr);
}
