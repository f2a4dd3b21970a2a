/*
 * Pushes palette colours into the editor's widgets as explicit settings. applyTheme updates the
 * look-and-feel, then sets labels, text editors, buttons and the drag icon, and ends with a
 * repaint. The widgets receive colour values and not links to the palette, so they keep the old
 * colours until applyTheme runs again.
 */
#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include "kit/ui/DisplayMenu.h"
#include "kit/ui/OpenGLRendering.h"
#include "kit/ui/Theme.h"
#include "kit/ui/ThemeMenu.h"
#include "ui/editor/StatusLineColours.h"

// The theme's re-application: colours the look-and-feel cannot give, set
// again whenever the theme changes.

namespace
{
namespace theme = tavrel::theme;

// The arrow over a tray of the Section MIDI drag button.
constexpr const char* dragIconPath =
    "M12 2C11.45 2 11 2.45 11 3V14.59L7.71 11.29C7.32 10.9 6.69 10.9 6.29 11.29C5.9 11.68 5.9 12.32 6.29 12.71L11.29 "
    "17.71C11.68 18.1 12.32 18.1 12.71 17.71L17.71 12.71C18.1 12.32 18.1 11.68 17.71 11.29C17.32 10.9 16.68 10.9 "
    "16.29 11.29L13 14.59V3C13 2.45 12.55 2 12 2ZM5 20C4.45 20 4 20.45 4 21C4 21.55 4.45 22 5 22H19C19.55 22 20 "
    "21.55 20 21C20 20.45 19.55 20 19 20H5Z";
} // namespace

void DunvaneAudioProcessorEditor::applyTheme()
{
    lookAndFeel.applyTheme();

    const auto setText = [](juce::Label& label, juce::Colour colour)
    { label.setColour(juce::Label::textColourId, colour); };
    setText(pitchSourceStatus, theme::subtext1);
    setText(sectionsLabel, theme::subtext0);
    setText(sectionHeading, theme::text);
    setText(feelTitle, theme::subtext1);
    setText(noteTitle, theme::subtext1);
    setText(inspectorScopeLabel, theme::subtext0);
    setText(noteScopeLabel, theme::subtext0);
    for (auto& label : feelRowTitles)
        setText(label, theme::subtext0);
    for (auto& label : noteRowTitles)
        setText(label, theme::subtext0);
    // Worked out once before the loop because every card label gets the same result.
    const auto detailColour = DunvaneTheme::readableTextColour(theme::subtext0, 0.6f, {theme::mantle}, 3.1f);
    for (auto& label : cardDetails)
        setText(label, detailColour);
    // The tick count is tested first, so a leftover error flag has no effect once the count is
    // zero.
    setText(helpDock, statusTicks == 0 ? theme::subtext0 : (statusIsError ? statusErrorColour() : theme::subtext1));

    instanceNameEditor.setColour(juce::TextEditor::backgroundColourId, theme::surface0);
    instanceNameEditor.setTextToShowWhenEmpty("Name this instance", theme::subtext0);
    // In JUCE a new text colour reaches only text entered later. This call recolours the
    // characters already there, and true makes the colour apply to new typing as well.
    instanceNameEditor.applyColourToAllText(theme::text, true);
    sectionNameEditor.setTextToShowWhenEmpty("Section name", theme::overlay1);
    sectionNameEditor.applyColourToAllText(theme::text, true);

    // Button text asks for a ratio of 4.5 against its background; the drag icon below asks for
    // only 3.0.
    writeButton.setColour(juce::TextButton::textColourOffId,
                          theme::improveContrast(theme::mauve, theme::surface0, 4.5f));
    revertButton.setColour(juce::TextButton::textColourOffId,
                           theme::improveContrast(theme::red, theme::surface0, 4.5f));

    const auto iconColour = theme::improveContrast(theme::focusColour(), theme::surface0, 3.0f);
    // The fill colour is part of the markup, so a theme change means building the icon again.
    // Passing false leaves out the alpha, which gives the six hex digits that belong after the #.
    const auto svg = juce::String("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path fill=\"#")
                     + iconColour.toDisplayString(false) + "\" d=\"" + dragIconPath + "\"/></svg>";
    // If the markup cannot be parsed or drawn, the button keeps the image it had.
    if (const auto xml = juce::XmlDocument::parse(svg))
        if (const auto icon = juce::Drawable::createFromSVG(*xml))
            sectionDragButton.setImages(icon.get());

    applyChordFieldColours();

    // Each of the three components may be null, so each is checked before the copy.
    if (scaling != nullptr)
        for (juce::Component* c :
             std::initializer_list<juce::Component*>{openGL.get(), themeMenu.get(), displayMenu.get()})
            if (c != nullptr)
                scaling->copyAllExplicitColoursTo(*c);

    repaint();
    contentWrapper.repaint();
}
