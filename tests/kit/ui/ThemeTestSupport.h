#pragma once

#include "kit/ui/BrandTitle.h"
#include "kit/ui/KeyboardNavigationFocus.h"
#include "kit/ui/Theme.h"
#include "kit/ui/ThemeAttachment.h"
#include "support/TemporaryFolders.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

namespace Dunvane::test
{
// The theme and focus flags are process-wide; every test starts from the
// start-up palette with nothing registered.
inline void resetThemeState()
{
    tavrel::theme::applySelection({0, 0}, false);
    tavrel::theme::state().selection = {};
    tavrel::theme::openPickerCount = 0;
    tavrel::KeyboardNavigationFocus::active = false;
}

inline juce::Colour roleColour(tavrel::theme::Role role)
{
    return tavrel::theme::state().colours[(size_t)tavrel::theme::index(role)];
}

inline juce::Colour tableColour(int variant, tavrel::theme::Role role)
{
    return juce::Colour(tavrel::theme::variants()[(size_t)variant].colours[(size_t)tavrel::theme::index(role)]);
}

// The highest contrast ratio that a pixel inside box (clipped to the image)
// reaches against the background: for text or a mark, what its fully covered
// pixels give; 1 when the box holds the background alone.
inline float strongestContrastIn(const juce::Image& image, juce::Rectangle<int> box, juce::Colour background)
{
    const auto area = box.getIntersection(image.getBounds());
    float strongest = 1.0f;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            strongest = std::max(strongest, tavrel::theme::contrastRatio(image.getPixelAt(x, y), background));

    return strongest;
}

// Remembers the order in which listeners were told, across listeners.
class RecordingListener : public tavrel::theme::Listener
{
public:
    RecordingListener(std::vector<int>& logToUse, int idToLog) : log(logToUse), id(idToLog)
    {
        tavrel::theme::state().listeners.add(this);
    }

    ~RecordingListener() override
    {
        tavrel::theme::state().listeners.remove(this);
    }

    void themeChanged() override
    {
        log.push_back(id);
    }

private:
    std::vector<int>& log;
    int id;
};

// Where each part of a word mark of the given height lands, measured with
// the same fonts: boxes to search for the colours of its three parts.
struct WordMarkBoxes
{
    juce::Rectangle<int> maker, separator, product;
};

inline WordMarkBoxes wordMarkBoxes(const juce::String& title, int height)
{
    const auto fonts = tavrel::BrandTitle::fontsFor((float)height);
    const float makerWidth = fonts.maker.getStringWidthFloat("TAVREL");
    const float separatorX = makerWidth + 0.04f * fonts.product.getHeight();
    const float separatorWidth = fonts.separator.getStringWidthFloat("//");
    const float titleX = separatorX + separatorWidth + 0.36f * fonts.product.getHeight();

    return {{0, 0, (int)std::ceil(makerWidth), height},
            {juce::roundToInt(separatorX), 0, (int)std::ceil(separatorWidth) + 1, height},
            {juce::roundToInt(titleX), 0, (int)std::ceil(fonts.product.getStringWidthFloat(title)) + 1, height}};
}

// Sets TAVREL_OPENGL (or unsets it) for one scope.
class ScopedOpenGLVariable
{
public:
    explicit ScopedOpenGLVariable(const std::optional<juce::String>& value)
    {
        if (const char* old = std::getenv("TAVREL_OPENGL"))
            previous = juce::String::fromUTF8(old);

        if (value.has_value())
            setenv("TAVREL_OPENGL", value->toRawUTF8(), 1);
        else
            unsetenv("TAVREL_OPENGL");
    }

    ~ScopedOpenGLVariable()
    {
        if (previous.has_value())
            setenv("TAVREL_OPENGL", previous->toRawUTF8(), 1);
        else
            unsetenv("TAVREL_OPENGL");
    }

private:
    std::optional<juce::String> previous;
};

class ThemeTest : public GuiTest
{
protected:
    ThemeTest()
    {
        resetThemeState();
    }

    ~ThemeTest() override
    {
        resetThemeState();
    }
};
} // namespace Dunvane::test
