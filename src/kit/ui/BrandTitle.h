#pragma once

#include "kit/ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tavrel
{
// The header's word mark: "TAVREL" in a sky-blue-mauve gradient, a "//" in
// the theme's accent and the product name, each made readable against the
// palette colour it sits on. It is drawn from the left edge at the height of
// the component; the width does not change it. Repaints on every theme
// change. Message thread only.
class BrandTitle : public juce::Component, public theme::Listener
{
public:
    struct FontSet
    {
        juce::Font maker;
        juce::Font separator;
        juce::Font product;
    };

    // backgroundRole is the palette role (0..25) behind the word mark.
    BrandTitle(const juce::String& title, int backgroundRole);
    ~BrandTitle() override;

    // The three fonts for a word mark of the given height; the header layout
    // measures the word mark with them too.
    static FontSet fontsFor(float height);

    void paint(juce::Graphics& g) override;
    void themeChanged() override;

private:
    juce::String title;
    int backgroundRole;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BrandTitle)
};
} // namespace tavrel
