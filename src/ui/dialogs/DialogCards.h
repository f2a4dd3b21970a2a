#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// One titled card that groups controls of a tool dialog. The dialog's layout
// rebuilds its list of cards; painting only reads it.
struct DialogCard
{
    juce::Rectangle<int> bounds; // in the dialog's coordinates
    juce::String title;
    juce::String hint; // a second text after the title; empty for none
};

// A tool dialog's own face: its bounds filled in base with corners of 6 px and
// a 1.5 px outline in overlay2 just inside.
void paintDialogFrame(juce::Graphics& g, juce::Rectangle<float> bounds);

// Paints the cards in list order: a rounded surface0 card in a surface2
// outline, the bold title in subtext1 at its top left and the hint after it
// in overlay1, cut with an ellipsis. Colours are read from the theme.
void paintDialogCards(juce::Graphics& g, const std::vector<DialogCard>& cards);
