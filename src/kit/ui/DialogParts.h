#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Pieces the kit's modal sheets share: the dimmed backdrop, the rounded bands
// of their panels, the check box of their switches and links that open only
// through the kit's launcher. Message thread only.

namespace tavrel::dialogs
{
// Opens an https page; the kit's sheets hand their links to one of these.
using UrlOpener = std::function<void(const juce::String& url)>;

// Opens through Launcher::getDefault(), which refuses anything but plain
// https URLs and never involves a shell.
UrlOpener defaultUrlOpener();

// The sheet's veil over the editor: mantle at 0.85 on a dark palette, text at
// 0.42 on a light one.
juce::Colour dimColour();

// A band of a panel whose top (or bottom) corners only are rounded.
// A dialog button's fill, mixed toward the text colour (taken at the fill's
// own alpha) by 0.16 while pressed or 0.08 while hovered.
juce::Colour buttonFill(juce::Colour fill, bool highlighted, bool down);

juce::Path bandPath(juce::Rectangle<float> band, float radius, bool roundTop);

// The check box the sheets draw for their switches: a 15 px box in a column of
// min(width, 20) px, a tick when on, the label beside it and a focus ring.
struct CheckBoxStyle
{
    float fontHeight = 12.5f;
    bool dimWhenDisabled = true;
};

void drawCheckBox(juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down, CheckBoxStyle style);

// A hyperlink whose click goes to the opener instead of JUCE's shell-based
// browser launch. An empty URL does nothing.
class LauncherLink : public juce::HyperlinkButton
{
public:
    LauncherLink(const juce::String& text, const juce::String& url);

    // Sets the link and its tooltip together; an empty text clears both.
    void setLink(const juce::String& url);
    juce::String getLink() const
    {
        return link;
    }

    UrlOpener opener = defaultUrlOpener();

protected:
    void clicked() override;

private:
    // Kept as given: juce::URL would re-encode it.
    juce::String link;
};
} // namespace tavrel::dialogs
