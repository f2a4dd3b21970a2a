#pragma once

#include "kit/ui/ThemeSelection.h"
#include "support/UiTestSupport.h"

#include <juce_events/juce_events.h>

#include <functional>

namespace Dunvane::test
{
// The editor-sized parent the kit's sheets cover, painted in one known colour
// so that a backdrop can be checked against it.
class SheetParent : public juce::Component
{
public:
    explicit SheetParent(juce::Colour fillToUse = juce::Colour(0xff2a6f4e)) : fill(fillToUse)
    {
        setSize(1360, 820);
    }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(fill);
    }

    const juce::Colour fill;
};

// Switches the process theme to a variant and tells the component tree, as
// the editor's theme attachment does.
inline void switchTheme(int family, int mode, juce::Component& root)
{
    tavrel::theme::applySelection({family, mode}, false);
    root.sendLookAndFeelChange();
}

// The veil a sheet paints over what lies beneath it.
inline juce::Colour veilOver(juce::Colour below)
{
    const auto veil =
        tavrel::theme::state().isDark ? tavrel::theme::mantle.withAlpha(0.85f) : tavrel::theme::text.withAlpha(0.42f);
    return below.overlaidWith(veil);
}
} // namespace Dunvane::test
