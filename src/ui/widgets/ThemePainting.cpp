/*
 * Holds the drawing, colour and input helpers that the widgets share. The colour functions work on
 * contrast ratios or Lab distance and build on one another: readableTextColour takes its alpha
 * from readableAlpha, and distinctAccent ranks palette colours by colourDifference. Scrolling
 * views paint their fades after their children, so that the bands lie on top. WellCorners places
 * pieces around a rectangular child, and each piece paints the same shape after
 * snapToPhysicalPixels has aligned it to the display. The state kept here is small: a component
 * property for the focus ring and a cached accent.
 */
#include "ui/widgets/ThemePainting.h"

#include "kit/ui/KeyboardNavigationFocus.h"
#include "kit/ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace theme = tavrel::theme;

namespace DunvaneTheme
{
namespace
{
const juce::Identifier keyboardFocusVisibleProperty{"keyboardFocusVisible"};

// An alpha of exactly 254 means "paint opaque, but in the rounded style".
juce::Colour opaqueIfMarked(juce::Colour colour)
{
    // The uint8 cast picks the 0 to 255 overload of withAlpha; the float overload takes 0 to 1.
    return colour.getAlpha() == 254 ? colour.withAlpha((juce::uint8)255) : colour;
}

float contrastOf(juce::Colour a, juce::Colour b)
{
    const auto la = theme::luminance(a);
    const auto lb = theme::luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

juce::Rectangle<float> halfInset(juce::Rectangle<int> bounds)
{
    // A 1 px stroke is centred on its path, so the half-pixel inset makes it cover whole pixels:
    // bounds of 10, 20, 100 x 40 become 10.5, 20.5, 99 x 39, and the left side fills x 10 to 11.
    return {(float)bounds.getX() + 0.5f, (float)bounds.getY() + 0.5f, (float)std::max(bounds.getWidth() - 1, 0),
            (float)std::max(bounds.getHeight() - 1, 0)};
}

std::array<double, 3> toLab(juce::Colour colour)
{
    const auto linear = [](juce::uint8 channel) {
        const auto c = channel / 255.0;
        return c > 0.04045 ? std::pow((c + 0.055) / 1.055, 2.4) : c / 12.92;
    };
    const auto r = linear(colour.getRed());
    const auto g = linear(colour.getGreen());
    const auto b = linear(colour.getBlue());
    const auto x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const auto y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const auto z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    const auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
    return {116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))};
}
} // namespace

void setKeyboardFocusVisible(juce::Component& component, bool visible)
{
    component.getProperties().set(keyboardFocusVisibleProperty, visible);
    component.repaint();
}

bool hasVisibleKeyboardFocus(const juce::Component& component)
{
    return component.isEnabled() && component.hasKeyboardFocus(false)
        && static_cast<bool>(component.getProperties().getWithDefault(keyboardFocusVisibleProperty, true));
}

bool hasNavigationFocus(const juce::Component& component, bool includeChildren)
{
    return tavrel::KeyboardNavigationFocus::active && component.isEnabled()
        && component.hasKeyboardFocus(includeChildren);
}

juce::Colour textEditorFill(juce::TextEditor& editor, bool hovered)
{
    auto colour = editor.findColour(juce::TextEditor::backgroundColourId);

    if (auto* label = dynamic_cast<juce::Label*>(editor.getParentComponent()))
        if (auto* slider = dynamic_cast<juce::Slider*>(label->getParentComponent()))
            colour = slider->findColour(juce::Slider::textBoxBackgroundColourId);

    if (hovered)
        colour = colour.interpolatedWith(theme::surface1, 0.35f);

    return opaqueIfMarked(colour);
}

float readableAlpha(juce::Colour colour, float startAlpha, const juce::Array<juce::Colour>& backgrounds,
                    float minimumRatio)
{
    auto alpha = startAlpha;

    for (;;)
    {
        // Full opacity is returned untested, so a result of 1.0 does not prove that the ratio was
        // reached; readableTextColour checks that case itself. This return also ends the loop when
        // no alpha is enough.
        if (alpha >= 1.0f)
            return 1.0f;

        const auto overlay = colour.withAlpha(alpha);
        auto allReadable = true;

        for (const auto& background : backgrounds)
            if (contrastOf(background.overlaidWith(overlay), background) < minimumRatio)
            {
                allReadable = false;
                break;
            }

        if (allReadable)
            return alpha;

        alpha = std::min(alpha + 0.02f, 1.0f);
    }
}

bool readableOnAll(juce::Colour colour, const juce::Array<juce::Colour>& backgrounds, float minimumRatio)
{
    return std::all_of(backgrounds.begin(), backgrounds.end(), [&](juce::Colour background)
                       { return contrastOf(background.overlaidWith(colour), background) >= minimumRatio; });
}

juce::Colour readableTextColour(juce::Colour colour, float startAlpha, const juce::Array<juce::Colour>& backgrounds,
                                float minRatio)
{
    const auto alpha = readableAlpha(colour, startAlpha, backgrounds, minRatio);
    // An alpha below 1 has already passed against the backgrounds inside readableAlpha; the
    // untested 1.0 needs readableOnAll. An empty list passes here too, which is why the code below
    // may start from backgrounds[0].
    if (alpha < 1.0f || readableOnAll(colour.withAlpha(alpha), backgrounds, minRatio))
        return colour.withAlpha(alpha);

    // Even opaque it fades into some background: push it away from the worst one.
    const auto opaque = colour.withAlpha(1.0f);
    auto worst = 0;
    for (int i = 1; i < backgrounds.size(); ++i)
        if (theme::contrastRatio(opaque, backgrounds[i]) < theme::contrastRatio(opaque, backgrounds[worst]))
            worst = i;
    return theme::improveContrast(opaque, backgrounds[worst], minRatio);
}

float colourDifference(juce::Colour a, juce::Colour b)
{
    // Black against white comes to about 100, which gives the threshold of 20 in distinctAccent
    // its scale.
    const auto la = toLab(a);
    const auto lb = toLab(b);
    return (float)std::sqrt((la[0] - lb[0]) * (la[0] - lb[0]) + (la[1] - lb[1]) * (la[1] - lb[1])
                            + (la[2] - lb[2]) * (la[2] - lb[2]));
}

juce::Colour distinctAccent()
{
    // Painting asks on every frame; the answer changes only with the variant.
    static int cachedVariant = -1;
    static juce::Colour cached;
    const auto variant = theme::state().variantIndex;

    if (variant != cachedVariant)
    {
        // The nearer of the two neighbours counts: 35 from mauve but 12 from teal gives 12, which
        // fails the test against 20.
        const auto distance = [](juce::Colour x) {
            return std::min(colourDifference(x, theme::mauve), colourDifference(x, theme::teal));
        };

        // Sapphire is taken once it is far enough, even if blue or sky is farther. Those two are
        // compared only when it is not, and blue wins a tie.
        if (distance(theme::sapphire) >= 20.0f)
            cached = theme::sapphire;
        else
            cached = distance(theme::sky) <= distance(theme::blue) ? theme::blue : theme::sky;

        cachedVariant = variant;
    }

    return cached;
}

juce::Rectangle<int> paintCard(juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& title,
                               const juce::String& subtitle)
{
    const auto panel = halfInset(bounds);
    g.setColour(theme::surface0);
    g.fillRoundedRectangle(panel, 6.0f);
    g.setColour(theme::surface2);
    g.drawRoundedRectangle(panel, 6.0f, 1.0f);

    const auto x = bounds.getX() + 12;
    const auto y = bounds.getY() + 8;
    const auto titleWidth = std::max(bounds.getWidth() - 24, 0);
    const auto innerHeight = std::max(bounds.getHeight() - 16, 0);
    const auto titleHeight = std::min(innerHeight, 20);

    const juce::Font titleFont(13.0f, juce::Font::bold);
    g.setFont(titleFont);
    g.setColour(theme::subtext1);
    g.drawText(title, x, y, titleWidth, titleHeight, juce::Justification::centredLeft, false);

    if (subtitle.isNotEmpty())
    {
        const auto gap = std::min(juce::roundToInt(titleFont.getStringWidthFloat(title)) + 8, titleWidth);
        g.setFont(juce::Font(11.5f));
        g.setColour(theme::overlay1);
        g.drawText(subtitle, x + gap, y, titleWidth - gap, titleHeight, juce::Justification::centredLeft, true);
    }

    // For a 200 x 100 card at 0, 0 the title row takes y 8 to 28 and the content gets 12, 34, 176
    // x 58, which leaves 6 px below the title and 8 px above the card's bottom.
    return {x, bounds.getY() + titleHeight + 14, titleWidth, std::max(innerHeight - titleHeight - 6, 0)};
}

void paintScrollFades(juce::Graphics& g, const juce::Viewport& viewport, juce::Rectangle<float> area,
                      juce::Colour colour)
{
    const auto* content = viewport.getViewedComponent();

    if (content == nullptr || area.isEmpty())
        return;

    const auto position = viewport.getViewPosition();
    const auto x = area.getX();
    const auto y = area.getY();
    const auto w = area.getWidth();
    const auto h = area.getHeight();
    const auto clear = colour.withAlpha(0.0f);

    // The gradient starts 1 px inside the edge, so the outermost pixels keep the full colour, and
    // it has faded out 8 px in.
    const auto band = [&](juce::Rectangle<float> rectangle, juce::Point<float> from, juce::Point<float> to) {
        g.setGradientFill(juce::ColourGradient(colour, from, clear, to, false));
        g.fillRect(rectangle);
    };

    if (position.y > 0)
        band({x, y, w, 8.0f}, {x, y + 1.0f}, {x, y + 8.0f});
    // With content 500 high in a view of 200, position 299 still shows the bottom band and 300,
    // the end, does not. The four tests are independent, so opposite bands can appear together.
    if (position.y + viewport.getViewHeight() < content->getHeight())
        band({x, y + h - 8.0f, w, 8.0f}, {x, y + h - 1.0f}, {x, y + h - 8.0f});
    if (position.x > 0)
        band({x, y, 8.0f, h}, {x + 1.0f, y}, {x + 8.0f, y});
    if (position.x + viewport.getViewWidth() < content->getWidth())
        band({x + w - 8.0f, y, 8.0f, h}, {x + w - 1.0f, y}, {x + w - 8.0f, y});
}

FadingViewport::~FadingViewport()
{
    fadeColour = nullptr;
}

void FadingViewport::paintOverChildren(juce::Graphics& g)
{
    // fadeColour() is evaluated before paintScrollFades decides whether a band is due, so it is
    // called on each paint, and an empty std::function would throw here.
    paintScrollFades(g, *this, {0.0f, 0.0f, (float)getViewWidth(), (float)getViewHeight()}, fadeColour());
}

void FadingListBox::paintOverChildren(juce::Graphics& g)
{
    tavrel::SmoothListBox::paintOverChildren(g);

    // Painting happens in the list box's coordinates, so the area starts at the viewport's
    // position and takes its size from the visible part, without scroll bars.
    if (auto* viewport = getViewport())
        paintScrollFades(g, *viewport,
                         viewport->getBounds().withSize(viewport->getViewWidth(), viewport->getViewHeight()).toFloat(),
                         findColour(juce::ListBox::backgroundColourId));
}

juce::String sliderValueText(juce::Slider& slider)
{
    const auto& properties = slider.getProperties();

    if (static_cast<bool>(properties.getWithDefault("noValue", false)))
        return juce::String::charToString((juce::juce_wchar)0x2014);

    const auto value = slider.getValue();
    auto text = slider.getTextFromValue(value);
    const auto range = slider.getMaximum() - slider.getMinimum();
    const auto proportion = range > 0.0 ? juce::jlimit(0.0, 1.0, (value - slider.getMinimum()) / range) : 0.0;

    juce::String label;

    // The ends have a tolerance of a thousandth of the range: on 0 to 100, 0.05 takes the start
    // label and 99.95 the end label. An empty range counts as the start.
    if (proportion <= 0.001)
        label = properties.getWithDefault("semanticStart", juce::String()).toString();
    else if (proportion >= 0.999)
        label = properties.getWithDefault("semanticEnd", juce::String()).toString();

    if (label.isNotEmpty() && !text.startsWith(label))
        text = label + " " + juce::String::charToString((juce::juce_wchar)0x00b7) + " " + text;

    return text;
}

juce::Rectangle<float> valueChipBounds(juce::Slider& slider, juce::Rectangle<float> area, bool compact)
{
    const juce::Font font(compact ? 13.0f : 11.5f, juce::Font::bold);
    // The area's width is applied last and so beats the 38 px minimum: text 20 px wide gives 38,
    // but 30 in an area 30 wide.
    const auto width =
        juce::jmin(juce::jmax(font.getStringWidthFloat(sliderValueText(slider)) + 14.0f, 38.0f), area.getWidth());

    if (compact)
        return {area.getRight() - width - 4.0f, area.getY(), width, 17.0f};

    return {area.getX() + area.getWidth() * 0.5f - width * 0.5f, area.getY() + 1.0f, width, 18.0f};
}

int labelTextWidth(const juce::Label& label)
{
    const auto border = label.getBorderSize();
    return (int)std::ceil(label.getFont().getStringWidthFloat(label.getText())) + border.getLeft()
         + border.getRight();
}

int WheelAccumulator::consume(const juce::MouseWheelDetails& wheel)
{
    return consume(wheel, juce::Time::getMillisecondCounter());
}

int WheelAccumulator::consume(const juce::MouseWheelDetails& wheel, std::uint32_t nowMs)
{
    // Inertia after a flick would run a stepped control far past the aim.
    if (wheel.isInertial)
        return 0;

    auto delta = std::abs(wheel.deltaX) > std::abs(wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;

    if (wheel.isReversed)
        delta = -delta;

    if (delta == 0.0f)
        return 0;

    // A notch counts as one step however large its delta, and drops trackpad movement still
    // gathered.
    if (!wheel.isSmooth)
    {
        remainder = 0.0f;
        return delta > 0.0f ? 1 : -1;
    }

    // Gathered movement is dropped after a pause or when the direction turns, so it cannot delay
    // the opposite gesture. The unsigned subtraction stays right when the millisecond counter
    // wraps.
    if (nowMs - lastEventTime > 400u || (remainder != 0.0f && (remainder > 0.0f) != (delta > 0.0f)))
        remainder = 0.0f;

    lastEventTime = nowMs;
    const auto total = remainder + delta;
    // The cast truncates towards zero, so both directions behave alike. Of two events of 0.05, the
    // first gives 0 steps and keeps 0.05; the second reaches 0.10, gives 1 step and keeps about
    // 0.02.
    const auto steps = static_cast<int>(total / 0.08f);
    remainder = total - (float)steps * 0.08f;
    return steps;
}

bool stepSliderByWheel(juce::Slider& slider, WheelAccumulator& accumulator, const juce::MouseWheelDetails& wheel)
{
    if (!slider.isEnabled() || !slider.isScrollWheelEnabled())
        return false;

    const auto steps = accumulator.consume(wheel);

    if (steps != 0)
    {
        const auto interval = slider.getInterval();
        const auto range = slider.getMaximum() - slider.getMinimum();
        // Up to 48 intervals the slider moves by its own interval, beyond that by a fiftieth of
        // its range but not less than an interval. 0 to 24 by 0.5 steps 0.5, 0 to 100 by 1 steps
        // 2, and 0 to 49 by 1 would give 0.98 and is raised to 1.
        const auto step = interval > 0.0 && range <= interval * 48.0 ? interval : std::max(range / 50.0, interval);
        slider.setValue(slider.getValue() + steps * step, juce::sendNotificationSync);
    }

    // True even without a full step yet, so that movement still being gathered is not passed to
    // the parent.
    return true;
}

juce::Rectangle<float> snapToPhysicalPixels(juce::Graphics& g, const juce::Component& component,
                                            juce::Rectangle<float> r, float& scale)
{
    scale = 1.0f;
    const auto physical = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto* top = component.getTopLevelComponent();

    if (top == nullptr || !(physical > 0.0f))
        return r;

    const auto unit = top->getLocalPoint(&component, juce::Point<float>(1.0f, 0.0f)).x
                    - top->getLocalPoint(&component, juce::Point<float>(0.0f, 0.0f)).x;

    if (!(unit > 0.0f))
        return r;

    const auto k = physical / unit;
    // At a display scale of 1.25, whole is 1 and scale 0.8, so a 1 px line painted through it is
    // one device pixel wide. At 2.0 scale stays 1.
    const auto whole = (float)std::max(juce::roundToInt(physical), 1);

    if (std::abs(whole / physical - 1.0f) > 0.001f)
        scale = whole / physical;

    const auto p1 = top->getLocalPoint(&component, r.getTopLeft()) * k;
    const auto p2 = top->getLocalPoint(&component, r.getBottomRight()) * k;
    // Both corners move outwards to device pixels, and the 0.01 slack keeps rounding noise from
    // adding one: 12.995 counts as 13, not 12. With k at 1.25, a left edge at 3 is 3.75 in pixels,
    // goes to 3 and comes back as 2.4.
    const juce::Point<float> f1(std::floor(p1.x + 0.01f), std::floor(p1.y + 0.01f));
    const juce::Point<float> f2(std::ceil(p2.x - 0.01f), std::ceil(p2.y - 0.01f));

    if (f1.getDistanceFrom(p1) <= 0.01f && f2.getDistanceFrom(p2) <= 0.01f)
        return r;

    return {component.getLocalPoint(top, f1 / k), component.getLocalPoint(top, f2 / k)};
}

WellCorners::Piece::Piece(const juce::String& name, std::function<juce::Colour()> fill,
                          std::function<juce::Colour()> outline, float cornerRadius)
    : juce::Component(name), fillColour(std::move(fill)), outlineColour(std::move(outline)), radius(cornerRadius)
{
    setInterceptsMouseClicks(false, false);
    setAccessible(false);
}

WellCorners::Piece::~Piece() = default;

void WellCorners::Piece::paint(juce::Graphics& g)
{
    if (!fillColour)
        return;

    // wellBounds and the piece's position are both in the parent's coordinates, so the difference
    // is the well as seen from this piece. The whole shape is painted and the piece's own bounds
    // clip it, which makes neighbouring pieces line up.
    const auto r = (wellBounds - getPosition()).toFloat();
    float scale = 1.0f;
    const auto snapped = snapToPhysicalPixels(g, *this, r, scale);
    const auto outline = outlineColour ? outlineColour() : juce::Colours::transparentBlack;
    const auto fill = fillColour();

    if (scale == 1.0f)
    {
        paintWell(g, snapped, radius, fill, outline);
        return;
    }

    // Painted through the scale, the 1 px outline lands on whole device pixels.
    juce::Graphics::ScopedSaveState saved(g);
    g.addTransform(juce::AffineTransform::scale(scale));
    // Dividing by scale cancels the transform for position, size and radius, so only the stroke
    // width changes.
    paintWell(g, snapped / scale, radius / scale, fill, outline);
}

WellCorners::WellCorners(std::function<juce::Colour()> fill, std::function<juce::Colour()> outline, float radius)
    : hasEdges(static_cast<bool>(outline))
{
    for (size_t i = 0; i < pieces.size(); ++i)
        pieces[i] = std::make_unique<Piece>(i < 4 ? "Well corner" : "Well edge", fill, outline, radius);
}

void WellCorners::layoutAround(juce::Rectangle<int> well)
{
    const auto x = well.getX();
    const auto y = well.getY();
    const auto w = well.getWidth();
    const auto h = well.getHeight();
    const auto a = std::max(std::min({(int)std::ceil(pieces[0]->radius) + 1, w / 2, h / 2}), 0);
    const auto s = a + 2;

    // The order must match the indices given for piece(). A well at 10, 10 of 100 x 40 with radius
    // 5 has a = 6 and s = 8: the top-left corner covers x 8 to 16, the top edge 16 to 104 and the
    // top-right corner 104 to 112, without overlap.
    const juce::Rectangle<int> places[] = {{x - 2, y - 2, s, s},
                                           {x + w + 2 - s, y - 2, s, s},
                                           {x - 2, y + h + 2 - s, s, s},
                                           {x + w + 2 - s, y + h + 2 - s, s, s},
                                           {x + a, y - 2, std::max(w - 2 * a, 0), 4},
                                           {x + a, y + h - 2, std::max(w - 2 * a, 0), 4},
                                           {x - 2, y + a, 4, std::max(h - 2 * a, 0)},
                                           {x + w - 2, y + a, 4, std::max(h - 2 * a, 0)}};

    for (int i = 0; i < usedPieces(); ++i)
    {
        auto& p = *pieces[(size_t)i];

        // The picture depends on wellBounds, but a piece whose own bounds stay the same, such as
        // the top-left one when the well grows to the right, would not be repainted by setBounds.
        if (p.wellBounds != well)
            p.repaint();

        p.wellBounds = well;
        p.setBounds(places[i]);
    }
}

void WellCorners::paintWell(juce::Graphics& g, juce::Rectangle<float> r, float radius, juce::Colour fill,
                            juce::Colour outline)
{
    const auto outlined = !outline.isTransparent();
    const auto shape = outlined ? juce::Rectangle<float>(r.getX() + 0.5f, r.getY() + 0.5f,
                                                         std::max(r.getWidth() - 1.0f, 0.0f),
                                                         std::max(r.getHeight() - 1.0f, 0.0f))
                                : r;
    juce::Path outside;
    outside.addRectangle(r);
    outside.addRoundedRectangle(shape, radius);
    // Even-odd filling leaves out the rounded shape, which lies inside both outlines, so the child
    // below shows through there.
    outside.setUsingNonZeroWinding(false);
    g.setColour(fill);
    g.fillPath(outside);

    if (outlined)
    {
        g.setColour(outline);
        g.drawRoundedRectangle(shape, radius, 1.0f);
    }
}
} // namespace DunvaneTheme
