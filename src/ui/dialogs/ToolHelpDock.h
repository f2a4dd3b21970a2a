#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The one-line help at the foot of a tool dialog: the help of the control
// under the mouse, which the editor's hover router writes into hoverText, or
// else the dialog's idle hint. Message thread only.
class ToolHelpDock : public juce::Component
{
public:
    ToolHelpDock();

    // Shows the hover text, or the idle text while there is none, in the
    // colour of the current style and palette.
    void refresh();
    // Plain style draws no frame and a muted text: the look inside dialogs.
    void setPlain(bool plain);

    bool isPlain() const noexcept
    {
        return plain;
    }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

    juce::Label label;
    juce::String idleText;
    juce::String hoverText; // empty: nothing hovered

private:
    bool plain = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ToolHelpDock)
};
