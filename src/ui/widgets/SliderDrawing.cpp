// The slider half of the themed look-and-feel: plain sliders, the scrub box,
// the inspector's musical diagrams and the rotary knob.

#include "ui/widgets/ThemedLookAndFeel.h"

#include "kit/ui/KeyboardNavigationFocus.h"
#include "ui/widgets/ThemePainting.h"

#include <cmath>

namespace DunvaneTheme
{
namespace theme = tavrel::theme;
using theme::Role;

namespace
{
juce::Colour role(Role r)
{
    return theme::state().colours[(size_t)theme::index(r)];
}

// A slider without the property yields an empty string, which drawLinearSlider takes as the sign
// to draw a plain slider.
juce::String visualKind(const juce::Slider& slider)
{
    return slider.getProperties().getWithDefault("visualKind", juce::String()).toString();
}

bool isCompact(const juce::Slider& slider)
{
    return static_cast<bool>(slider.getProperties().getWithDefault("compactInspector", false));
}

// Linear in the value, so a skewed slider's diagram follows the value and not the thumb's travel.
// A range from 0 to 10 with value 2.5 gives 0.25.
float proportionOf(const juce::Slider& slider)
{
    const auto range = slider.getMaximum() - slider.getMinimum();

    // Written as a negation so that NaN as well as an empty range ends here, before the division.
    if (!(range > 0.0))
        return 0.0f;

    return (float)juce::jlimit(0.0, 1.0, (slider.getValue() - slider.getMinimum()) / range);
}

bool isHot(const juce::Slider& slider)
{
    return slider.isMouseOverOrDragging();
}

// The band under the value chip that a diagram draws in.
struct Row
{
    float left, width, top, height;

    float centreY() const
    {
        return top + height * 0.5f;
    }

    float bottom() const
    {
        return top + height;
    }
};

// The side inset of 7 leaves room for marks centred on the row's ends. A plain area 44 high gives
// a row from 25 to 40 (44 - 21 - 8 = 15 high); a compact one 60 high gives 18 to 59. Areas too
// small for the chip get a height of zero, never a negative one.
Row rowIn(juce::Rectangle<float> area, bool compact)
{
    Row row;
    row.left = area.getX() + 7.0f;
    row.width = juce::jmax(area.getWidth() - 14.0f, 0.0f);

    if (compact)
    {
        row.top = area.getY() + 18.0f;
        row.height = juce::jmax(juce::jmax(area.getHeight() - 17.0f, 0.0f) - 2.0f, 0.0f);
    }
    else
    {
        row.top = area.getY() + 25.0f;
        row.height = juce::jmax(juce::jmax(area.getHeight() - 21.0f, 0.0f) - 8.0f, 0.0f);
    }

    return row;
}

// Seven dots stand on evenly spaced lines, the first and last on the row's ends. The fixed pattern
// sets each dot's direction and share, and p scales them all: at 0 the dots lie on the centre
// line, at 1 in a row 15 high the 0.9 dot sits 0.9 * 15 * 0.38, about 5 pixels, below it.
void drawHumanize(juce::Graphics& g, const Row& row, float p, juce::Colour accent, juce::Colour track)
{
    static constexpr float pattern[] = {-0.8f, 0.55f, -0.25f, 0.9f, -0.6f, 0.3f, 0.72f};

    for (int i = 0; i < 7; ++i)
    {
        const auto x = row.left + (float)i * row.width / 6.0f;
        g.setColour(track);
        // Rounded so the one pixel line stays sharp, while the dot keeps its exact position.
        g.fillRect((float)juce::roundToInt(x), row.top, 1.0f, row.height);
        g.setColour(accent);
        g.fillEllipse(x - 3.0f, row.centreY() + p * pattern[i] * row.height * 0.38f - 3.0f, 6.0f, 6.0f);
    }
}

// Eight cells of note blocks, each shifted sideways by its own fixed offset times p, ending in a
// repeat sign. The offset tables are constant, so the picture changes only with the value and not
// from one repaint to the next. Each table has one entry per cell, and all four must keep the same
// length as the loop.
void drawDrift(juce::Graphics& g, const Row& row, float p, juce::Colour accent, juce::Colour track, bool enabled)
{
    static constexpr int rows[] = {2, 1, 1, 2, 1, 1, 2, 1};
    static constexpr float solidOffsets[] = {0.0f, 0.55f, -0.6f, 0.35f, -0.45f, 0.7f, -0.3f, 0.5f};
    static constexpr float ghostOffsets[] = {0.0f, -0.35f, 0.45f, -0.5f, 0.6f, -0.25f, 0.55f, -0.4f};
    static constexpr float alphaTerms[] = {0.6f, -0.5f, 0.3f, 0.8f, -0.2f, -0.7f, 0.5f, 0.0f};

    const auto bandHeight = juce::jmin(24.0f, row.height);
    const auto bandTop = row.top + (row.height - bandHeight) / 2.0f;
    const auto centre = bandTop + bandHeight * 0.5f;
    // Twelve pixels at the right are kept for the repeat sign. A row 172 wide gives cells of 20,
    // and at p = 1 an amplitude of 8.4, so the largest solid offset of 0.7 moves a block about 5.9
    // pixels.
    const auto cell = juce::jmax(row.width - 12.0f, 0.0f) / 8.0f;
    const auto amplitude = cell * 0.42f * p;

    g.setColour(track);

    // Only the inner cell borders; the bar at the left edge is drawn last, over the blocks.
    for (int k = 1; k <= 7; ++k)
        g.fillRect(row.left + (float)k * cell, bandTop + 2.0f, 1.0f, bandHeight - 4.0f);

    auto blocksAt = [&](int k, float x)
    {
        juce::Array<juce::Rectangle<float>> blocks;

        // Two stacked blocks span 6 to 1 pixels above the centre and 1 to 6 below it, leaving a
        // gap of 2.
        if (rows[k] == 2)
        {
            blocks.add({x, centre - 6.0f, cell / 2.0f, 5.0f});
            blocks.add({x, centre + 1.0f, cell / 2.0f, 5.0f});
        }
        else
        {
            blocks.add({x, centre - 2.5f, cell / 2.0f, 5.0f});
        }

        return blocks;
    };

    for (int k = 0; k < 8; ++k)
    {
        const auto start = row.left + (float)k * cell + 1.5f;

        // Outlined ghosts show a second set of offsets. The first cell has offset 0 in both
        // tables, so its ghost would only cover the solid block; at p = 0 that holds for every
        // cell.
        if (p > 0.0f && k > 0)
        {
            g.setColour(accent.withMultipliedAlpha(0.4f));

            for (const auto& block : blocksAt(k, start + ghostOffsets[k] * amplitude))
                g.drawRoundedRectangle(block.getX() + 0.5f, block.getY() + 0.5f, block.getWidth() - 1.0f,
                                       block.getHeight() - 1.0f, 2.0f, 1.0f);
        }

        // At p = 0 every block has alpha 0.85. At p = 1 the terms spread this from about 0.75
        // (term -0.7) to 0.97 (term 0.8).
        g.setColour(accent.withMultipliedAlpha(juce::jlimit(0.55f, 1.0f, 0.85f + 0.15f * p * alphaTerms[k])));

        for (const auto& block : blocksAt(k, start + solidOffsets[k] * amplitude))
            g.fillRoundedRectangle(block, 2.0f);
    }

    g.setColour(role(enabled ? Role::overlay1 : Role::overlay0));
    g.fillRect(row.left + 0.75f, bandTop - 3.0f, 1.5f, bandHeight + 6.0f);

    const auto right = row.left + row.width;
    g.setColour(role(Role::overlay0));
    g.fillEllipse(right - 10.7f, centre - 4.7f, 2.4f, 2.4f);
    g.fillEllipse(right - 10.7f, centre + 2.3f, 2.4f, 2.4f);
    g.fillRect(right - 6.0f, bandTop, 1.0f, bandHeight);
    g.fillRect(right - 3.5f, bandTop, 2.5f, bandHeight);
}

// Five lines fan out from one point at the left, the outer two ending 0.42 of the row's height
// from the centre at p = 1. At p = 0 they fall on one another. The middle line is strongest with
// alpha 0.9, the outer ones weakest with 0.52.
void drawSpread(juce::Graphics& g, const Row& row, float p, juce::Colour accent)
{
    for (const float v : {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f})
    {
        const juce::Point<float> start(row.left + 3.0f, row.centreY());
        const juce::Point<float> end(row.left + row.width - 3.0f, row.centreY() + v * p * row.height * 0.42f);
        g.setColour(accent.withMultipliedAlpha((1.0f - std::abs(v)) * 0.38f + 0.52f));
        g.drawLine({start, end}, 1.4f);
        g.fillEllipse(end.x - 2.5f, end.y - 2.5f, 5.0f, 5.0f);
    }
}

// Below 70 the teal fades with the velocity: 1 gives alpha 0.12, 35 gives 34 / 69 * 0.88 + 0.12,
// about 0.55. From 70 it is full, and 100 and 120 switch to other colours. The tests run from the
// top down, so their order matters.
juce::Colour velocityStripColour(int velocity)
{
    if (velocity >= 120)
        return role(Role::mauve);

    if (velocity >= 100)
        return distinctAccent();

    const auto alpha =
        velocity >= 70 ? 1.0f : juce::jlimit(0.0f, 1.0f, (float)(velocity - 1) / 69.0f) * 0.88f + 0.12f;
    return role(Role::teal).withMultipliedAlpha(alpha);
}

void drawVelocity(juce::Graphics& g, juce::Slider& slider, const Row& row, float p, juce::Colour accent,
                  juce::Colour track)
{
    static const char* const dynamics[] = {"pp", "p", "mp", "mf", "f", "ff"};
    const auto enabled = slider.isEnabled();
    // The names are text on the card's mantle in either state: the track's
    // surface colours alone vanish there (white on white in a light theme).
    const auto level = theme::improveContrast(accent, role(Role::mantle), 4.5f);
    const auto unreached = theme::improveContrast(track, role(Role::mantle), 4.5f);
    const auto slot = row.width / 6.0f;
    const juce::Font small(10.5f, juce::Font::bold);

    // Measured in the same font that draws the names, so the choice of layout below fits the real
    // text.
    float widest = 0.0f;

    for (const auto* dynamic : dynamics)
        widest = juce::jmax(widest, small.getStringWidthFloat(dynamic));

    const juce::Rectangle<int> whole(juce::roundToInt(row.left), juce::roundToInt(row.top),
                                     juce::roundToInt(row.width), juce::roundToInt(row.height));

    // When the widest name and 4 spare pixels don't fit a sixth of the row, only the two end names
    // remain and the value takes the middle.
    if (widest + 4.0f > slot)
    {
        g.setFont(juce::Font(14.0f, juce::Font::bold));
        g.setColour(level);
        // Keeps what stands before the first space, so a text such as "96 mf" would show as "96";
        // a text without a space is shown whole.
        g.drawText(slider.getTextFromValue(slider.getValue()).upToFirstOccurrenceOf(" ", false, false), whole,
                   juce::Justification::centred, false);
        g.setFont(small);
        g.setColour(unreached);
        g.drawText("pp", whole, juce::Justification::centredLeft, false);
        g.drawText("ff", whole, juce::Justification::centredRight, false);
    }
    else
    {
        g.setFont(small);

        for (int i = 0; i < 6; ++i)
        {
            // The names mark the points 0, 0.2 up to 1, and all up to p are lit: p = 0.6 lights
            // the first four. The small tolerance keeps rounding from leaving a name dark when p
            // is exactly on its point.
            g.setColour((float)i / 5.0f <= p + 0.001f ? level : unreached);
            g.drawText(dynamics[i],
                       juce::Rectangle<int>(juce::roundToInt(row.left + (float)i * slot), juce::roundToInt(row.top),
                                            juce::roundToInt(slot), juce::roundToInt(row.height)),
                       juce::Justification::centred, false);
        }
    }

    if (enabled)
    {
        const int columns = juce::roundToInt(row.width);

        for (int i = 0; i < columns; ++i)
        {
            // Spreads the columns over velocities 1 to 127: with 127 columns, column i shows
            // velocity i + 1. The lower bound on the divisor covers a row one pixel wide.
            const int velocity = juce::roundToInt((float)i / (float)juce::jmax(columns - 1, 1) * 126.0f) + 1;
            g.setColour(velocityStripColour(velocity));
            g.fillRect(row.left + (float)i, row.centreY() - 10.0f, 1.0f, 2.0f);
        }
    }

    g.setColour(theme::improveContrast(accent, role(Role::mantle), 3.0f));
    // The marker is centred on p, so at either end it reaches 7 pixels past the row, exactly the
    // inset rowIn leaves there.
    g.fillRoundedRectangle(row.left + row.width * p - 7.0f, row.bottom() - 2.5f, 14.0f, 3.0f, 2.0f);
}

void drawChance(juce::Graphics& g, const Row& row, float p, juce::Colour accentOnCard, juce::Colour trackOnCard)
{
    // Marks on the card's mantle, readable there with a value or without.
    const auto accent = theme::improveContrast(accentOnCard, role(Role::mantle), 3.0f);
    const auto track = theme::improveContrast(trackOnCard, role(Role::mantle), 3.0f);
    const auto slot = row.width / 10.0f;
    const auto dot = juce::jmin(slot - 2.5f, 8.0f);

    for (int i = 0; i < 10; ++i)
    {
        const auto bounds = juce::Rectangle<float>(dot, dot).withCentre({row.left + ((float)i + 0.5f) * slot,
                                                                         row.centreY()});
        g.setColour(track);
        g.fillEllipse(bounds);

        const auto fill = juce::jlimit(0.0f, 1.0f, 10.0f * p - (float)i);

        // Without this test the 0.35 base alpha would tint dots the value hasn't reached.
        if (fill > 0.0f)
        {
            g.setColour(accent.withMultipliedAlpha(fill * 0.65f + 0.35f));
            g.fillEllipse(bounds);
        }
    }
}

// The angle's point at a distance from the centre; angles run clockwise
// from twelve o'clock.
juce::Point<float> pointAt(juce::Point<float> centre, float angle, float distance)
{
    return {centre.x + std::sin(angle) * distance, centre.y - std::cos(angle) * distance};
}

// Takes its ends in either order, since a value below zero on a bipolar knob lies before the zero
// angle. An arc of almost no length is skipped, as its rounded caps could otherwise leave a dot at
// zero.
void strokeArc(juce::Graphics& g, juce::Point<float> centre, float radius, float from, float to, float thickness)
{
    const auto low = juce::jmin(from, to);
    const auto high = juce::jmax(from, to);

    if (high - low < 0.001f)
        return;

    juce::Path arc;
    arc.addCentredArc(centre.x, centre.y, radius, radius, 0.0f, low, high, true);
    g.strokePath(arc, juce::PathStrokeType(thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

// Heights up to 44 draw at 1, 55 gives 1.25, and from about 62 on the scale stays at 1.4.
// valueTextBounds and drawInspectorSlider both rely on it, so the text's bounds and its drawing
// grow together.
float inspectorScale(const juce::Slider& slider, float height)
{
    if (isCompact(slider))
        return 1.0f;

    return juce::jlimit(1.0f, 1.4f, height / 44.0f);
}

// Gives the value text's place in the slider's own coordinates. The plain case works out the chip
// in unscaled units and then multiplies by the scale, mirroring the transform in
// drawInspectorSlider. For bounds 200 by 55 the scale is 1.25 and the logical width 160; a chip of
// the least width 38 starts at 61, which becomes 76.25 from the left edge and 47.5 wide.
juce::Rectangle<float> valueTextBounds(juce::Slider& slider)
{
    if (isCompact(slider))
        return valueChipBounds(slider, slider.getLocalBounds().toFloat(), true);

    const auto bounds = slider.getLookAndFeel().getSliderLayout(slider).sliderBounds.toFloat();

    if (bounds.isEmpty())
        return {};

    const auto scale = inspectorScale(slider, bounds.getHeight());
    const auto logicalWidth = bounds.getWidth() / scale;
    const juce::Font font(11.5f, juce::Font::bold);
    const auto width =
        juce::jmin(juce::jmax(font.getStringWidthFloat(sliderValueText(slider)) + 14.0f, 38.0f), logicalWidth);
    const auto left = logicalWidth * 0.5f - width * 0.5f;

    return {bounds.getX() + left * scale, bounds.getY(), width * scale, 19.0f * scale};
}

// Chooses the painter from the visualKind property first and the style second. The scrub box needs
// both to match; a slider with no kind gets the plain look if horizontal and the stock JUCE
// drawing otherwise; any other kind goes to the inspector drawing.
void LookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                   float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                   juce::Slider& slider)
{
    const auto kind = visualKind(slider);

    if (kind == "scrubbableValue" && style == juce::Slider::LinearBarVertical)
    {
        drawScrubBox(g, slider);
        return;
    }

    if (kind.isEmpty())
    {
        if (style == juce::Slider::LinearHorizontal)
            drawPlainHorizontalSlider(g, x, y, width, height, sliderPos, slider);
        else
            juce::LookAndFeel_V4::drawLinearSlider(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos,
                                                   style, slider);
        return;
    }

    drawInspectorSlider(g, x, y, width, height, slider);
}

// Fills the whole component, whatever slider area JUCE passed to drawLinearSlider. It paints the
// plate and the chevrons, not the value text.
void LookAndFeel::drawScrubBox(juce::Graphics& g, juce::Slider& slider)
{
    // Starting at 0.5 and one pixel smaller than the component, the plate puts its one pixel
    // outline on whole pixels and inside the edge.
    const juce::Rectangle<float> plate(0.5f, 0.5f, (float)juce::jmax(slider.getWidth() - 1, 0),
                                       (float)juce::jmax(slider.getHeight() - 1, 0));
    const bool enabled = slider.isEnabled();
    const bool ring = hasNavigationFocus(slider, true);

    g.setColour(role(enabled && isHot(slider) ? Role::surface1 : Role::surface0));
    g.fillRoundedRectangle(plate, 4.0f);

    g.setColour(!enabled ? role(Role::overlay0) : ring ? theme::focusColour() : role(Role::overlay1));
    g.drawRoundedRectangle(plate, 4.0f, ring ? 1.5f : 1.0f);

    const auto cx = plate.getRight() - 9.0f;
    const auto cy = plate.getCentreY();
    juce::Path chevrons;
    chevrons.startNewSubPath(cx - 2.5f, cy - 3.0f);
    chevrons.lineTo(cx, cy - 5.5f);
    chevrons.lineTo(cx + 2.5f, cy - 3.0f);
    chevrons.startNewSubPath(cx - 2.5f, cy + 3.0f);
    chevrons.lineTo(cx, cy + 5.5f);
    chevrons.lineTo(cx + 2.5f, cy + 3.0f);
    g.setColour(role(enabled ? Role::subtext0 : Role::overlay0));
    g.strokePath(chevrons, juce::PathStrokeType(1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void LookAndFeel::drawPlainHorizontalSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                            juce::Slider& slider)
{
    const bool enabled = slider.isEnabled();
    const bool ring = hasNavigationFocus(slider, true);
    const auto centreY = (float)(y + height / 2);
    // The inset of 6 is the thumb's radius, so the thumb stays inside the slider at both ends.
    const auto trackLeft = (float)(x + 6);
    const auto trackWidth = (float)(width - 12);
    // juce::jlimit needs its upper limit no lower than its lower one, hence the inner maximum for
    // sliders narrower than 12.
    const auto thumb = juce::jlimit(trackLeft, trackLeft + juce::jmax(trackWidth, 0.0f), sliderPos);

    g.setColour(role(enabled ? Role::surface1 : Role::surface0));
    g.fillRoundedRectangle(trackLeft, centreY - 2.0f, trackWidth, 4.0f, 2.0f);
    g.setColour(role(enabled ? Role::mauve : Role::overlay0));
    g.fillRoundedRectangle(trackLeft, centreY - 2.0f, juce::jmax(thumb - trackLeft, 0.0f), 4.0f, 2.0f);

    const auto startLabel = slider.getProperties().getWithDefault("semanticStart", juce::String()).toString();
    const auto endLabel = slider.getProperties().getWithDefault("semanticEnd", juce::String()).toString();

    // With both end labels set, a chip with the value takes the thumb's place and carries the
    // focus colour, so this branch returns before the round thumb. One label alone isn't enough.
    if (startLabel.isNotEmpty() && endLabel.isNotEmpty())
    {
        const auto text = slider.getTextFromValue(slider.getValue());
        const juce::Font font(10.5f, juce::Font::bold);
        const auto chipWidth = juce::jlimit(38.0f, 92.0f, font.getStringWidthFloat(text) + 14.0f);
        // The chip follows the thumb but stops at the slider's edges: in a slider 200 wide, a chip
        // of 74 with the thumb at 20 would start at -17 and is held at 0. The inner maximum keeps
        // the limits in order when the chip is wider than the slider.
        const auto chipLeft = juce::jlimit((float)x, juce::jmax((float)x, (float)(x + width) - chipWidth),
                                           thumb - chipWidth / 2.0f);
        const juce::Rectangle<float> chip(chipLeft, (float)y + 1.0f, chipWidth, 18.0f);

        g.setColour(role(Role::surface2));
        g.fillRoundedRectangle(chip, 9.0f);
        g.setColour(ring ? theme::focusColour() : role(Role::overlay2));
        g.drawRoundedRectangle(chip, 9.0f, ring ? 1.5f : 1.0f);

        g.setColour(role(enabled ? Role::text : Role::overlay0));
        g.setFont(font);
        g.drawText(text, chip.toNearestInt(), juce::Justification::centred, true);

        g.setColour(role(enabled ? Role::subtext0 : Role::overlay0));
        g.setFont(juce::Font(10.0f));
        g.drawText(startLabel, juce::Rectangle<int>(x, y + height - 15, width / 2, 14),
                   juce::Justification::centredLeft, true);
        g.drawText(endLabel, juce::Rectangle<int>(x + width / 2, y + height - 15, width / 2, 14),
                   juce::Justification::centredRight, true);
        return;
    }

    g.setColour(ring ? theme::focusColour() : role(enabled ? Role::text : Role::overlay0));
    g.fillEllipse(juce::Rectangle<float>(12.0f, 12.0f).withCentre({thumb, centreY}));

    if (ring)
        g.drawEllipse(juce::Rectangle<float>(16.0f, 16.0f).withCentre({thumb, centreY}), 2.0f);
}

void LookAndFeel::drawInspectorSlider(juce::Graphics& g, int x, int y, int width, int height, juce::Slider& slider)
{
    const auto kind = visualKind(slider);
    const bool compact = isCompact(slider);
    const bool enabled = slider.isEnabled();
    const bool ring = hasNavigationFocus(slider, true);
    const auto scale = inspectorScale(slider, (float)height);
    const auto p = proportionOf(slider);

    // Restores the context on leaving, so the scale added below doesn't reach later drawing.
    juce::Graphics::ScopedSaveState saved(g);
    juce::Rectangle<float> area;

    if (compact)
    {
        area = slider.getLocalBounds().toFloat();
    }
    else
    {
        // The diagrams draw in logical units: a height of 55 at scale 1.25 becomes 44. Scaling
        // must come before the translation, or x and y would be scaled too.
        area = {0.0f, 0.0f, (float)width / scale, (float)height / scale};
        g.addTransform(juce::AffineTransform::scale(scale).translated((float)x, (float)y));
    }

    const auto row = rowIn(area, compact);
    // Disabled wins over focus, and focus over the normal accent.
    const auto accent = !enabled ? role(Role::overlay0) : ring ? theme::focusColour() : role(Role::mauve);
    const auto track = role(enabled ? Role::surface1 : Role::surface0);
    // A kind not listed below gets no diagram and no value text, only the focus ring.
    bool hasDiagram = true;

    if (kind == "humanize")
        drawHumanize(g, row, p, accent, track);
    else if (kind == "drift")
        drawDrift(g, row, p, accent, track, enabled);
    else if (kind == "spread")
        drawSpread(g, row, p, accent);
    else if (kind == "velocity")
        drawVelocity(g, slider, row, p, accent, track);
    else if (kind == "chance")
        drawChance(g, row, p, accent, track);
    else
        hasDiagram = false;

    if (hasDiagram)
    {
        const auto chip = valueChipBounds(slider, area, compact);
        const bool hot = enabled && isHot(slider);
        // Greyed, yet readable on the card.
        auto textColour =
            enabled ? role(Role::text) : theme::improveContrast(role(Role::overlay0), role(Role::mantle), 4.5f);

        // The plate changes what lies behind the text, so the contrast is worked out again,
        // against surface1 instead of the card's mantle.
        if (hot)
        {
            g.setColour(role(Role::surface1));
            g.fillRoundedRectangle(chip, 4.0f);
            textColour = theme::improveContrast(role(Role::text), role(Role::surface1), 4.5f);
        }

        g.setColour(textColour);
        g.setFont(juce::Font(compact ? 13.0f : 11.5f, juce::Font::bold));
        g.drawText(sliderValueText(slider), chip.toNearestInt(),
                   compact ? juce::Justification::centredRight : juce::Justification::centred, true);
    }

    if (ring)
    {
        g.setColour(theme::focusColour());
        g.drawRoundedRectangle(area.getX() + 1.0f, area.getY() + 1.0f, juce::jmax(area.getWidth() - 2.0f, 0.0f),
                               juce::jmax(area.getHeight() - 2.0f, 0.0f), 5.0f, 1.5f);
    }
}

void LookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                   float startAngle, float endAngle, juce::Slider& slider)
{
    if (width < 1 || height < 1)
    {
        juce::LookAndFeel_V4::drawRotarySlider(g, x, y, width, height, sliderPos, startAngle, endAngle, slider);
        return;
    }

    const bool enabled = slider.isEnabled();
    auto knobArea = juce::Rectangle<float>((float)x, (float)y, (float)width, (float)height);

    // A wide knob without a text box shows its value at the left. At width 120 the text takes 56
    // and the gap 5, leaving 59 for the knob.
    if (slider.getTextBoxPosition() == juce::Slider::NoTextBox && width > 85)
    {
        const auto textWidth = juce::jmin(width, 56);
        g.setColour(role(enabled ? Role::text : Role::overlay0));
        g.setFont(juce::Font(13.0f));
        g.drawText(slider.getTextFromValue(slider.getValue()), juce::Rectangle<int>(x, y, textWidth, height),
                   juce::Justification::centredRight, true);
        knobArea.removeFromLeft((float)textWidth);
        knobArea.removeFromLeft(juce::jmin(knobArea.getWidth(), 5.0f));
    }

    const auto centre = knobArea.getCentre();
    // The 8 pixels around the arc hold the zero mark, which reaches 7 out, and the focus ring at 6
    // with its stroke.
    const auto radius = juce::jmax(juce::jmin(knobArea.getWidth(), knobArea.getHeight()) * 0.5f - 8.0f, 2.0f);
    const auto valueAngle = startAngle + sliderPos * (endAngle - startAngle);
    const auto valueColour =
        !enabled ? role(Role::overlay0) : isHot(slider) ? theme::activeAccent() : role(Role::mauve);

    // Only a range with zero strictly inside counts. Its arc grows from zero to either side: from
    // -10 to 30 without skew, zero lies a quarter along the sweep. Other knobs fill from the start
    // angle. valueToProportionOfLength applies the slider's skew, so the zero mark sits where the
    // pointer stands at value 0.
    const bool bipolar = slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0;
    const auto zeroAngle =
        bipolar ? startAngle + (endAngle - startAngle) * (float)slider.valueToProportionOfLength(0.0) : startAngle;

    g.setColour(role(Role::surface1));
    strokeArc(g, centre, radius, startAngle, endAngle, 3.0f);
    g.setColour(valueColour);
    strokeArc(g, centre, radius, zeroAngle, valueAngle, 3.5f);

    if (bipolar)
    {
        g.setColour(role(enabled ? Role::subtext0 : Role::overlay0));
        g.drawLine({pointAt(centre, zeroAngle, radius + 4.0f), pointAt(centre, zeroAngle, radius + 7.0f)}, 1.5f);
    }

    g.setColour(role(enabled ? Role::text : Role::overlay0));
    g.drawLine({pointAt(centre, valueAngle, 0.42f * radius), pointAt(centre, valueAngle, radius - 4.0f)}, 2.0f);

    // The argument false leaves out child components, so typing in the text box doesn't put the
    // ring on the knob.
    if (tavrel::KeyboardNavigationFocus::active && enabled && slider.hasKeyboardFocus(false))
    {
        g.setColour(theme::focusColour());
        g.drawEllipse(juce::Rectangle<float>(2.0f * (radius + 6.0f), 2.0f * (radius + 6.0f)).withCentre(centre),
                      1.5f);
    }
}

juce::Label* LookAndFeel::createSliderTextBox(juce::Slider& slider)
{
    auto* label = juce::LookAndFeel_V4::createSliderTextBox(slider);
    label->getProperties().set("sliderValueField", true);
    label->setFont(juce::Font(13.0f));
    // Keeps long values from being squeezed sideways to fit.
    label->setMinimumHorizontalScale(1.0f);
    label->setBorderSize({1, 5, 1, 5});
    return label;
}
} // namespace DunvaneTheme
