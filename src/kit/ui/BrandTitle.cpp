/*
 * Draws a word mark as three runs from left to right: the maker name as a gradient-filled outline,
 * the separator, then the title. The constructor registers with the shared theme state and the
 * destructor takes the registration back. A theme change only asks for a repaint, because paint()
 * reads the palette afresh each time and keeps no colours between calls.
 */
#include "kit/ui/BrandTitle.h"

namespace tavrel
{
namespace
{
const juce::String makerName{"TAVREL"};
const juce::String separatorText{"//"};

// Thin strokes at these sizes read as marks rather than body text.
constexpr float markContrast = 3.0f;
} // namespace

// The role is clamped to the valid palette indices, so paint() can index the colours unchecked; -1
// becomes 0.
BrandTitle::BrandTitle(const juce::String& titleToShow, int roleBehind)
    : title(titleToShow), backgroundRole(juce::jlimit(0, theme::roleCount - 1, roleBehind))
{
    setName("TAVREL title");
    setTitle("TAVREL " + title);
    setInterceptsMouseClicks(false, false);
    theme::state().listeners.add(this);
}

BrandTitle::~BrandTitle()
{
    theme::state().listeners.remove(this);
}

// All sizes derive from one: a height of 40 gives 28.8 for the product, about 27.4 for the
// separator and 19 for the maker. The base size stops shrinking at 8.
BrandTitle::FontSet BrandTitle::fontsFor(float height)
{
    const float size = juce::jmax(8.0f, 0.72f * height);
    return {juce::Font(0.66f * size, juce::Font::bold).withExtraKerningFactor(0.3f),
            juce::Font(0.95f * size, juce::Font::plain), juce::Font(size, juce::Font::bold)};
}

void BrandTitle::paint(juce::Graphics& g)
{
    const auto height = (float)getHeight();
    const auto fonts = fontsFor(height);
    const auto& state = theme::state();
    const auto background = state.colours[(size_t)backgroundRole];
    auto readable = [&](theme::Role role)
    { return theme::improveContrast(state.colours[(size_t)theme::index(role)], background, markContrast); };

    const auto c1 = readable(theme::Role::sky);
    const auto c2 = readable(theme::Role::blue);
    const auto c3 = readable(theme::Role::mauve);
    const auto c4 = theme::improveContrast(state.accentColour, background, markContrast);

    // Centres the product font's ascent and descent in the height, and all runs share this
    // baseline. Height 40, ascent 22 and descent 6 give 28.
    const float baseline = (fonts.product.getAscent() + height - fonts.product.getDescent()) / 2.0f;
    const int roundedBaseline = juce::roundToInt(baseline);

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(fonts.maker, makerName, 0.0f, baseline);
    juce::Path makerPath;
    glyphs.createPath(makerPath);
    const auto bounds = makerPath.getBounds();

    // The gradient spans the outline's own bounds, so the letters show its full range at any size.
    juce::ColourGradient gradient(c1, bounds.getTopLeft(), c3, bounds.getBottomRight(), false);
    gradient.addColour(0.5, c2);
    g.setGradientFill(gradient);
    g.fillPath(makerPath);

    const float productHeight = fonts.product.getHeight();
    const float separatorX = fonts.maker.getStringWidthFloat(makerName) + 0.04f * productHeight;
    g.setColour(c4);
    g.setFont(fonts.separator);
    g.drawSingleLineText(separatorText, juce::roundToInt(separatorX), roundedBaseline);

    const float titleX = separatorX + fonts.separator.getStringWidthFloat(separatorText) + 0.36f * productHeight;
    g.setColour(state.colours[(size_t)theme::index(theme::Role::text)]);
    g.setFont(fonts.product);
    g.drawSingleLineText(title, juce::roundToInt(titleX), roundedBaseline);
}

void BrandTitle::themeChanged()
{
    repaint();
}
} // namespace tavrel
