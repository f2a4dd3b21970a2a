#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The look the project library's overlays share: the editor dimmed behind one
// centred card with a mantle header band holding the title, and their text
// fields. Colours are read from the theme at paint time. Message thread only.

// A card of the given size centred in the overlay.
juce::Rectangle<int> overlayCardBounds(juce::Rectangle<int> overlay, int width, int height);

// Dims the whole overlay, then draws the card: base fill, the 58 px header
// band with the title, and the outline.
void paintOverlayCard(juce::Graphics& g, juce::Rectangle<int> overlay, juce::Rectangle<int> card,
                      const juce::String& title);

// The height of the card's header band.
inline constexpr int overlayHeaderHeight = 58;

// Mantle fields with text-coloured text and an overlay1 outline that turns to
// the focus colour while typing.
void applyOverlayFieldColours(juce::TextEditor& editor);
