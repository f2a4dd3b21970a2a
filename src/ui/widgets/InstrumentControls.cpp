/*
 * Implements hand-painted controls: option lists, a knob, buttons, a root keyboard and a value
 * stepper. Mouse, wheel and key input to the option lists ends in setSelectedIndex, which clamps,
 * repaints and reports a real change; the root keyboard does the same through setRoot, which wraps
 * round instead. The value stepper keeps no number and only asks its owner for steps. Geometry
 * helpers such as fit, keyBounds and areas serve both painting and hit-testing, so a change there
 * moves the two together. Small painters for plates, lamps and focus rings are shared between the
 * controls.
 */
#include "ui/widgets/InstrumentControls.h"

#include "kit/ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace theme = tavrel::theme;

namespace Instrument
{
namespace
{
// Three quarters of pi, or 135 degrees: the knob turns this far to either side of straight up, 270
// degrees in all, with the gap at the bottom.
constexpr float rotaryHalfArc = 2.3561945f;

void paintFocusRing(juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setColour(theme::focusColour());
    g.drawRoundedRectangle(area.getX() + 1.0f, area.getY() + 1.0f, std::max(0.0f, area.getWidth() - 2.0f),
                           std::max(0.0f, area.getHeight() - 2.0f), 4.0f, 1.5f);
}

// Angles run clockwise from 12 o'clock, as JUCE's rotary parameters do: 0 gives (cx, cy - radius)
// and a quarter turn gives (cx + radius, cy). The sine and cosine are swapped from the usual form
// for that reason.
juce::Point<float> onCircle(float cx, float cy, float radius, float angle)
{
    return {cx + radius * std::sin(angle), cy - radius * std::cos(angle)};
}

void drawTextIn(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                juce::Justification justification)
{
    // The box is rounded to whole pixels, and text too long for it ends in an ellipsis.
    g.drawText(text, area.toNearestInt(), justification, true);
}
} // namespace

FaceControl::FaceControl()
{
    // Without this JUCE would not give the control keyboard focus, and the keyPressed overrides
    // would get no keys.
    setWantsKeyboardFocus(true);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

ChoiceControl::ChoiceControl() = default;

int ChoiceControl::optionIndexAt(juce::Point<float>) const
{
    // No option is under the pointer unless a subclass says otherwise; getTooltip then falls back
    // to the control's own tooltip.
    return -1;
}

int ChoiceControl::wheelDirection() const
{
    // The factor applied to wheel steps: with 1, positive steps raise the index. A subclass
    // returns -1 to turn this round.
    return 1;
}

void ChoiceControl::setOptions(const juce::StringArray& newOptions)
{
    options = newOptions;
    // Keeps the selection inside the new list without calling onChange: index 4 with three new
    // options becomes 2. An empty list gives 0, because the upper limit is held at 0 or more.
    selectedIndex = juce::jlimit(0, std::max(0, options.size() - 1), selectedIndex);
    repaint();
}

void ChoiceControl::setSelectedIndex(int index, bool notify)
{
    const auto clamped = juce::jlimit(0, std::max(0, options.size() - 1), index);

    // The comparison uses the clamped index, so stepping past either end, or choosing the selected
    // option again, neither repaints nor calls onChange.
    if (clamped == selectedIndex)
        return;

    // Stored before the callback, so a handler that reads selectedIndex sees the new value.
    selectedIndex = clamped;
    repaint();

    if (notify && onChange)
        onChange(selectedIndex);
}

void ChoiceControl::mouseMove(const juce::MouseEvent& event)
{
    // No repaint here: in this class the hover index only feeds the tooltip. LedLadder adds the
    // repaint it needs.
    hoverIndex = optionIndexAt(event.position);
}

void ChoiceControl::mouseExit(const juce::MouseEvent&)
{
    hoverIndex = -1;
}

void ChoiceControl::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (!isEnabled())
    {
        // The base version hands the event to the parent, so a viewport around a disabled control
        // can still scroll.
        juce::Component::mouseWheelMove(event, wheel);
        return;
    }

    // Even at either end the wheel stays here, so the dialog never scrolls
    // under a control the user is turning.
    if (const auto steps = wheelAccumulator.consume(wheel); steps != 0)
        setSelectedIndex(selectedIndex + steps * wheelDirection(), true);
}

bool ChoiceControl::keyPressed(const juce::KeyPress& key)
{
    DunvaneTheme::setKeyboardFocusVisible(*this, true);
    const auto character = key.getTextCharacter();

    if (character >= '1' && character <= '9')
    {
        // The keys count from 1 and the options from 0, so "3" picks index 2.
        const auto option = (int)(character - '1');

        if (option >= options.size())
            return false;

        setSelectedIndex(option, true);
        return true;
    }

    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::upKey)
    {
        // At index 0 this asks for -1, which setSelectedIndex clamps back to 0; the key still
        // counts as used.
        setSelectedIndex(selectedIndex - 1, true);
        return true;
    }

    if (code == juce::KeyPress::rightKey || code == juce::KeyPress::downKey)
    {
        setSelectedIndex(selectedIndex + 1, true);
        return true;
    }

    return false;
}

juce::String ChoiceControl::getTooltip()
{
    // optionTooltips may be shorter than options, or empty in places; in both cases the control's
    // own tooltip is shown.
    if (juce::isPositiveAndBelow(hoverIndex, optionTooltips.size()) && optionTooltips[hoverIndex].isNotEmpty())
        return options[hoverIndex] + ": " + optionTooltips[hoverIndex];

    return juce::SettableTooltipClient::getTooltip();
}

FaceKnob::FaceKnob(const juce::String& captionText) : caption(captionText)
{
    setSliderStyle(juce::Slider::RotaryVerticalDrag);
    // The slider's own text box is off because paint() draws the value below the knob.
    setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    setRotaryParameters(-rotaryHalfArc, rotaryHalfArc, true);
    // A drag of 160 px covers the whole range.
    setMouseDragSensitivity(160);
    setMouseCursor(juce::MouseCursor::UpDownResizeCursor);
}

void FaceKnob::mouseDown(const juce::MouseEvent& event)
{
    DunvaneTheme::setKeyboardFocusVisible(*this, false);
    juce::Slider::mouseDown(event);
}

bool FaceKnob::keyPressed(const juce::KeyPress& key)
{
    DunvaneTheme::setKeyboardFocusVisible(*this, true);
    return juce::Slider::keyPressed(key);
}

void FaceKnob::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    // What the helper does not take goes to Component and not to Slider, so the slider's built-in
    // wheel handling is bypassed in either case.
    if (!DunvaneTheme::stepSliderByWheel(*this, wheelAccumulator, wheel))
        juce::Component::mouseWheelMove(event, wheel);
}

void FaceKnob::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto x = bounds.getX();
    const auto y = bounds.getY();
    const auto w = bounds.getWidth();
    const auto h = bounds.getHeight();
    // The value line takes its height first, then the caption, and the knob gets the rest. At 60
    // by 80 the knob has 80 - 15 - 14 = 51 px and a radius of 51 / 2 - 7 = 18.5; the 7 px hold the
    // ticks outside it.
    const auto valueHeight = std::min(h, 15.0f);
    const auto captionHeight = std::min(h - valueHeight, 14.0f);
    const auto knobHeight = h - valueHeight - captionHeight;
    const auto r = std::max(6.0f, std::min(knobHeight, w) / 2.0f - 7.0f);
    const auto cx = x + w / 2.0f;
    const auto cy = y + knobHeight / 2.0f;

    const auto rotary = getRotaryParameters();
    const auto a0 = rotary.startAngleRadians;
    const auto a1 = rotary.endAngleRadians;
    // The proportion comes from the slider, so a skewed range puts the pointer at the same place
    // as the slider's own drag mapping.
    const auto p = (float)valueToProportionOfLength(getValue());
    const auto valueAngle = a0 + p * (a1 - a0);
    const auto enabled = isEnabled();

    const auto interval = getInterval();
    const auto span = getMaximum() - getMinimum();

    // Knobs with few whole steps get one tick per value. The interval is tested first, so a
    // continuous slider with interval 0 does not reach the division, and the last test keeps n
    // above 0 for the loop.
    if (interval >= 1.0 && span / interval <= 48.0 && juce::roundToInt(span / interval) > 0)
    {
        const auto n = juce::roundToInt(span / interval);
        // With a range of 0 to 12 in steps of 1 there are 13 ticks; at value 5, p is 5 / 12, lit
        // is 5, and ticks 0 to 5 light up.
        const auto lit = juce::roundToInt((float)n * p);

        for (int j = 0; j <= n; ++j)
        {
            const auto angle = a0 + (a1 - a0) * (float)j / (float)n;
            g.setColour(enabled && j <= lit ? theme::mauve : theme::surface2);
            g.drawLine(juce::Line<float>(onCircle(cx, cy, r + 2.0f, angle), onCircle(cx, cy, r + 6.0f, angle)),
                       1.8f);
        }
    }
    else
    {
        g.setColour(theme::surface2);

        for (int i = 0; i <= 10; ++i)
        {
            const auto angle = a0 + (a1 - a0) * (float)i / 10.0f;
            g.drawLine(juce::Line<float>(onCircle(cx, cy, r + 4.0f, angle), onCircle(cx, cy, r + 6.5f, angle)), 1.0f);
        }

        const juce::PathStrokeType stroke(3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
        juce::Path track;
        track.addCentredArc(cx, cy, r + 0.5f, r + 0.5f, 0.0f, a0, a1, true);
        g.setColour(theme::surface1);
        g.strokePath(track, stroke);

        // The stroke has rounded ends, so even an arc of no length could leave a dot at the
        // minimum.
        if (p > 0.002f)
        {
            juce::Path arc;
            arc.addCentredArc(cx, cy, r + 0.5f, r + 0.5f, 0.0f, a0, valueAngle, true);
            g.setColour(!enabled ? theme::overlay0 : isMouseOver() ? theme::activeAccent() : theme::mauve);
            g.strokePath(arc, stroke);
        }
    }

    // The cap sits 4 px inside the radius: 18.5 gives a diameter of 29. The pointer runs from 0.08
    // to 0.42 of that, about 2.3 to 12.2 px from the centre, and so stays on the cap.
    const auto d = 2.0f * (r - 4.0f);
    g.setColour(theme::surface1);
    g.fillEllipse(cx - d / 2.0f, cy - d / 2.0f, d, d);
    const auto inner = std::max(0.0f, d - 1.0f);
    g.setColour(theme::surface2);
    g.drawEllipse(cx - inner / 2.0f, cy - inner / 2.0f, inner, inner, 1.0f);

    g.setColour(enabled ? theme::text : theme::overlay0);
    g.drawLine(juce::Line<float>(onCircle(cx, cy, 0.08f * d, valueAngle), onCircle(cx, cy, 0.42f * d, valueAngle)),
               2.5f);

    if (DunvaneTheme::hasNavigationFocus(*this, false))
    {
        const auto ring = 2.0f * (r + 9.0f);
        g.setColour(theme::focusColour());
        g.drawEllipse(cx - ring / 2.0f, cy - ring / 2.0f, ring, ring, 1.5f);
    }

    g.setFont(juce::Font(11.5f));
    g.setColour(enabled ? theme::subtext1 : theme::overlay0);
    drawTextIn(g, caption, {x, y + knobHeight, w, captionHeight}, juce::Justification::centred);

    g.setFont(juce::Font(12.0f));
    g.setColour(enabled ? theme::text : theme::overlay0);
    // formatValue, when set, replaces the slider's own text for the value.
    const auto valueText = formatValue ? formatValue(getValue()) : getTextFromValue(getValue());
    drawTextIn(g, valueText, {x, y + h - valueHeight, w, valueHeight}, juce::Justification::centred);
}

LedButton::LedButton(const juce::String& name, bool isToggleButton)
    : DunvaneTheme::KeyboardFocusComponent<juce::Button>(name), isToggle(isToggleButton)
{
    setClickingTogglesState(isToggleButton);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

void LedButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    // Both flags are component properties looked up at each paint, and one that was not set counts
    // as false. For the fill and outline, primary wins over chosen.
    const auto primary = static_cast<bool>(getProperties().getWithDefault("primary", false));
    const auto chosen = static_cast<bool>(getProperties().getWithDefault("chosen", false));
    const auto enabled = isEnabled();

    juce::Colour fill, outline;

    if (primary)
        fill = outline = highlighted ? theme::activeAccent() : theme::mauve;
    else
    {
        fill = highlighted ? theme::surface2 : theme::surface1;
        outline = chosen ? theme::mauve : theme::overlay1;
    }

    const auto plate = paintFacePlate(g, getLocalBounds().toFloat(), down, enabled, fill, outline);
    // Repeats the rule by which paintFacePlate darkens a pressed plate, so the text contrast is
    // worked out against the fill really drawn. The two must change together.
    const auto background = down && fill == theme::surface1 ? theme::surface2 : fill;

    // 10 px on either side, less where the text would not fit between them
    // (the retouch panel's narrow Apply): a whole word reads better than
    // the margin.
    const juce::Font font(12.5f, juce::Font::bold);
    const auto needed = font.getStringWidthFloat(getButtonText()) + (isToggle ? 12.0f : 0.0f);
    // On a 60 px plate, 48 px of text gives a margin of 6; 58 px would give 1, which is raised to
    // 4, and the text is then shortened. Rounding down keeps the text box from being a fraction
    // too narrow.
    const auto margin = juce::jlimit(4.0f, 10.0f, std::floor((plate.getWidth() - needed) / 2.0f));
    auto textArea = juce::Rectangle<float>(plate.getX() + margin, plate.getY(),
                                           std::max(0.0f, plate.getWidth() - 2.0f * margin), plate.getHeight());

    if (isToggle)
    {
        // The lamp stays dark while the button is disabled, even if it is toggled on.
        paintLed(g, {textArea.getX() + 3.0f, plate.getCentreY()}, getToggleState() && enabled, theme::mauve);
        // The 6 px lamp and the space after it take 12 px, the same 12 that were added to the
        // needed width above.
        textArea.removeFromLeft(std::min(12.0f, textArea.getWidth()));
    }

    juce::Colour ink;

    if (!enabled)
        ink = theme::overlay0;
    else if (primary)
        ink = theme::textColourOn(background, 4.5f);
    else
        ink = theme::improveContrast(chosen ? theme::mauve : theme::text,
                                     chosen && theme::isStartupVariant() ? theme::surface1 : background, 4.5f);

    g.setColour(ink);
    g.setFont(font);
    drawTextIn(g, getButtonText(), textArea,
               isToggle ? juce::Justification::centredLeft : juce::Justification::centred);

    if (DunvaneTheme::hasVisibleKeyboardFocus(*this))
    {
        g.setColour(theme::focusColour());
        g.drawRoundedRectangle(plate.getX() + 1.0f, plate.getY() + 1.0f, std::max(0.0f, plate.getWidth() - 2.0f),
                               std::max(0.0f, plate.getHeight() - 2.0f), 4.0f, 1.5f);
    }
}

// Fills and outlines a plate and returns its rectangle, half a pixel inside the bounds, so callers
// can lay out their contents on it. A disabled plate ignores the fill and outline it is given.
juce::Rectangle<float> paintFacePlate(juce::Graphics& g, juce::Rectangle<float> bounds, bool highlighted,
                                      bool enabled, juce::Colour fill, juce::Colour outline)
{
    const juce::Rectangle<float> plate(bounds.getX() + 0.5f, bounds.getY() + 0.5f,
                                       std::max(0.0f, bounds.getWidth() - 1.0f),
                                       std::max(0.0f, bounds.getHeight() - 1.0f));
    auto plateFill = enabled ? fill : theme::surface0;

    // Only the standard fill is swapped for the highlight; a caller that passes another colour
    // picks its own hover or pressed shade.
    if (enabled && highlighted && fill == theme::surface1)
        plateFill = theme::surface2;

    g.setColour(plateFill);
    g.fillRoundedRectangle(plate, 4.0f);
    g.setColour(enabled ? outline : theme::surface1);
    g.drawRoundedRectangle(plate, 4.0f, 1.0f);
    return plate;
}

void paintLed(juce::Graphics& g, juce::Point<float> centre, bool lit, juce::Colour colour)
{
    g.setColour(lit ? colour : theme::surface2);
    g.fillEllipse(centre.x - 3.0f, centre.y - 3.0f, 6.0f, 6.0f);
}

int LedLadder::optionIndexAt(juce::Point<float> position) const
{
    const auto height = (float)rowHeight();

    // The test for y < 2 also keeps the row from becoming negative below.
    if (position.x < 2.0f || position.x >= (float)getWidth() - 2.0f || position.y < 2.0f)
        return -1;

    // With rows of 20 px, y = 50 gives (50 - 2) / 20 = 2.4, so row 2. The 2 px top margin must
    // match rowTop in paint().
    const auto row = (int)std::floor((position.y - 2.0f) / height);
    return row < options.size() ? row : -1;
}

int LedLadder::wheelDirection() const
{
    // Rows are numbered downwards, so positive wheel steps must lower the index to move the
    // selection up.
    return -1;
}

void LedLadder::mouseDown(const juce::MouseEvent& event)
{
    DunvaneTheme::setKeyboardFocusVisible(*this, false);

    if (!isEnabled() || options.isEmpty())
        return;

    // The check matters: setSelectedIndex would clamp -1 to 0, and a press on the margin would
    // choose the first row.
    if (const auto row = optionIndexAt(event.position); row >= 0)
        setSelectedIndex(row, true);
}

void LedLadder::mouseMove(const juce::MouseEvent& event)
{
    const auto before = hoverIndex;
    ChoiceControl::mouseMove(event);

    // Hover is painted only when there are value texts, so the one-line ladder needs no repaint.
    if (!valueTexts.isEmpty() && hoverIndex != before)
        repaint();
}

void LedLadder::mouseExit(const juce::MouseEvent& event)
{
    const auto before = hoverIndex;
    ChoiceControl::mouseExit(event);

    if (!valueTexts.isEmpty() && hoverIndex != before)
        repaint();
}

void LedLadder::paint(juce::Graphics& g)
{
    // Value texts switch the ladder to two-line rows with a hover and selection plate; without
    // them a row is one line and a lamp.
    const auto twoLine = !valueTexts.isEmpty();
    const auto height = (float)rowHeight();
    const auto width = (float)getWidth();
    const auto enabled = isEnabled();

    for (int i = 0; i < options.size(); ++i)
    {
        const auto rowTop = 2.0f + (float)i * height;
        const auto selected = i == selectedIndex;
        juce::Rectangle<float> line, secondLine;
        juce::Point<float> led;

        if (twoLine)
        {
            if (selected || i == hoverIndex)
            {
                g.setColour(selected ? theme::surface1 : theme::surface1.withMultipliedAlpha(0.5f));
                g.fillRoundedRectangle(2.0f, rowTop, width - 4.0f, 42.0f, 4.0f);
            }

            // The two lines fill 5 to 23 and 23 to 37 of the 42 px plate, with the lamp level with
            // the middle of the first.
            line = {28.0f, rowTop + 5.0f, std::max(0.0f, width - 40.0f), 18.0f};
            secondLine = {28.0f, line.getBottom(), line.getWidth(), 14.0f};
            led = {16.0f, line.getY() + 9.0f};
        }
        else
        {
            line = {18.0f, rowTop, std::max(0.0f, width - 20.0f), 19.0f};
            led = {6.0f, rowTop + 9.5f};
        }

        paintLed(g, led, selected && enabled, theme::mauve);

        g.setFont(twoLine ? juce::Font(13.5f, selected ? juce::Font::bold : juce::Font::plain) : juce::Font(12.5f));

        if (!enabled)
            g.setColour(theme::overlay0);
        else if (!selected)
            g.setColour(theme::subtext0);
        else
            g.setColour(twoLine ? theme::improveContrast(theme::mauve, theme::surface1, 4.5f) : theme::text);

        drawTextIn(g, options[i], line, juce::Justification::centredLeft);

        if (twoLine)
        {
            g.setFont(juce::Font(11.5f));
            g.setColour(theme::overlay1);
            drawTextIn(g, valueTexts[i], secondLine, juce::Justification::centredLeft);
        }
    }

    if (DunvaneTheme::hasVisibleKeyboardFocus(*this))
        paintFocusRing(g, getLocalBounds().toFloat());
}

// Gives all options equal segments if the widest label fits in one. Otherwise it shares the width
// by what each label needs and, if that is still too much, lowers the font height in steps of 0.5.
// The font height and the shares go out together, because each depends on the other.
SlideSwitch::Fit SlideSwitch::fit() const
{
    constexpr float fullHeight = 12.5f, smallestHeight = 10.0f;
    // A label's room: the segment less the selected plate's half pixel and
    // 4 px on either side, and a pixel for the rounding of its box.
    constexpr float labelMargin = 10.0f;
    Fit result;
    const auto n = options.size();
    if (n == 0)
        return result;

    const auto room = std::max(0.0f, (float)getWidth() - 6.0f);
    std::vector<float> needed((size_t)n);
    auto total = 0.0f;
    const auto measure = [&](float height)
    {
        // Labels are measured in bold, the selected style, so the layout stays the same whichever
        // option is selected.
        const juce::Font bold(height, juce::Font::bold);
        total = 0.0f;
        for (int i = 0; i < n; ++i)
            total += needed[(size_t)i] = bold.getStringWidthFloat(options[i]) + labelMargin;
    };

    measure(fullHeight);
    // The early return for no options keeps max_element from being read on an empty vector. Needs
    // of 40, 50 and 90 in 200 px fail this test, as 3 * 90 = 270, but their total of 180 fits, so
    // they get about 44, 56 and 100 px at full size.
    if (*std::max_element(needed.begin(), needed.end()) * (float)n <= room)
    {
        result.shares.assign((size_t)n, 1.0f / (float)n);
        return result;
    }

    // Each pass updates total through measure. At the smallest height the loop ends even if the
    // labels are still too wide; the shares then squeeze them and the drawing adds an ellipsis.
    while (total > room && result.fontHeight > smallestHeight)
        measure(result.fontHeight -= 0.5f);
    result.fitted = true;
    for (const auto width : needed)
        result.shares.push_back(width / total);
    return result;
}

juce::Rectangle<float> SlideSwitch::segmentBounds(const Fit& segments, int index) const
{
    if (index < 0 || index >= (int)segments.shares.size())
        return {};
    // The same 3 px on either side as in fit(), whose shares are fractions of this room.
    const auto room = std::max(0.0f, (float)getWidth() - 6.0f);
    auto x = 3.0f;
    // Adds up the segments before this one: shares of 0.25, 0.25 and 0.5 in 200 px put index 2 at
    // 3 + 100 = 103, with a width of 100.
    for (int i = 0; i < index; ++i)
        x += segments.shares[(size_t)i] * room;
    return {x, 3.0f, segments.shares[(size_t)index] * room, std::max(0.0f, (float)getHeight() - 6.0f)};
}

juce::Font SlideSwitch::labelFont(bool selected) const
{
    return juce::Font(fit().fontHeight, selected ? juce::Font::bold : juce::Font::plain);
}

int SlideSwitch::optionIndexAt(juce::Point<float> position) const
{
    const auto n = options.size();

    if (n == 0)
        return -1;

    const auto segments = fit();
    if (!segments.fitted)
    {
        const auto w = getWidth() < 2 ? 1.0f : (float)getWidth();
        // Equal segments need no bounds: at a width of 300 with three options, x = 150 gives 1.5,
        // so index 1. The clamp covers drags and presses at the very edge.
        return juce::jlimit(0, n - 1, (int)(position.x / w * (float)n));
    }

    // Fitted segments: each takes the presses over it, the outer margins
    // going to the first and the last.
    for (int i = 0; i < n - 1; ++i)
        if (position.x < segmentBounds(segments, i).getRight())
            return i;
    return n - 1;
}

void SlideSwitch::mouseDown(const juce::MouseEvent& event)
{
    DunvaneTheme::setKeyboardFocusVisible(*this, false);

    if (isEnabled() && !options.isEmpty())
        setSelectedIndex(optionIndexAt(event.position), true);
}

void SlideSwitch::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto enabled = isEnabled();
    g.setColour(theme::mantle);
    g.fillRoundedRectangle(bounds, 4.0f);
    g.setColour(theme::surface1);
    g.drawRoundedRectangle(bounds.reduced(0.5f), 4.0f, 1.0f);

    const auto segments = fit();
    for (int i = 0; i < options.size(); ++i)
    {
        auto segment = segmentBounds(segments, i);
        const auto selected = i == selectedIndex;

        if (selected)
        {
            // Only the selected segment is inset, for its outline; fit() has already counted this
            // half pixel on each side.
            segment = {segment.getX() + 0.5f, segment.getY() + 0.5f, std::max(0.0f, segment.getWidth() - 1.0f),
                       std::max(0.0f, segment.getHeight() - 1.0f)};
            g.setColour(enabled ? theme::surface1 : theme::surface0);
            g.fillRoundedRectangle(segment, 4.0f);
            g.setColour(enabled ? theme::surface2 : theme::surface1);
            g.drawRoundedRectangle(segment, 4.0f, 1.0f);
        }

        g.setFont(juce::Font(segments.fontHeight, selected ? juce::Font::bold : juce::Font::plain));
        g.setColour(!enabled  ? theme::overlay0
                    : selected ? theme::improveContrast(theme::mauve, theme::surface1, 4.5f)
                               : theme::overlay2);
        const auto box = segment.toNearestInt();
        // Leaves 4 px on either side of the label: a 40 px box gives 32 px of text. The width is
        // set again at the end so that a box under 8 px becomes empty.
        g.drawText(options[i], box.withTrimmedLeft(4).withTrimmedRight(4).withWidth(std::max(0, box.getWidth() - 8)),
                   juce::Justification::centred, true);
    }

    if (DunvaneTheme::hasVisibleKeyboardFocus(*this))
        paintFocusRing(g, bounds);
}

namespace
{
// The white key each pitch class belongs to, counted from the left. A black key has the slot of
// the white key on its left: 1 shares slot 0 with C, and 6 shares slot 3 with F.
constexpr int whiteSlot[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};

bool isBlackKey(int pitchClass)
{
    return pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
}
} // namespace

// Seven white keys share the width inside a 1 px border, and black keys sit centred on the line
// between two of them. At a width of 142 a white key is 20 px, so pitch class 1 starts at 1 + 20 -
// 6 = 15 and is 12 px wide, centred on 21. The pitch class must be 0 to 11, as it indexes the
// table.
juce::Rectangle<float> RootKeyboard::keyBounds(int pitchClass) const
{
    const auto ww = (float)std::max(0, getWidth() - 2) / 7.0f;
    const auto kh = (float)std::max(0, getHeight() - 2);
    const auto slot = (float)whiteSlot[pitchClass];

    if (isBlackKey(pitchClass))
        return {1.0f + (slot + 1.0f) * ww - 0.3f * ww, 1.0f, 0.6f * ww, 0.6f * kh};

    return {1.0f + slot * ww, 1.0f, ww, kh};
}

int RootKeyboard::keyAt(juce::Point<float> position) const
{
    const auto hits = [&](int pitchClass) {
        const auto key = keyBounds(pitchClass);
        // The right and bottom edges are left out, so a point on the line between two white keys
        // belongs to one of them.
        return position.x >= key.getX() && position.x < key.getRight() && position.y >= key.getY()
            && position.y < key.getBottom();
    };

    // Black keys overlap the white ones and are painted over them, so they must be tested first.
    for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
        if (isBlackKey(pitchClass) && hits(pitchClass))
            return pitchClass;

    for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
        if (!isBlackKey(pitchClass) && hits(pitchClass))
            return pitchClass;

    return -1;
}

void RootKeyboard::setRoot(int pitchClass, bool notify)
{
    // In C++ the remainder of a negative number is negative, hence the added 12: -1 becomes 11 and
    // 12 becomes 0.
    const auto wrapped = (pitchClass % 12 + 12) % 12;

    if (wrapped == rootPitchClass)
        return;

    rootPitchClass = wrapped;
    repaint();

    if (notify && onChange)
        onChange(rootPitchClass);
}

void RootKeyboard::mouseDown(const juce::MouseEvent& event)
{
    DunvaneTheme::setKeyboardFocusVisible(*this, false);

    if (!isEnabled())
        return;

    if (const auto key = keyAt(event.position); key >= 0)
        setRoot(key, true);
}

bool RootKeyboard::keyPressed(const juce::KeyPress& key)
{
    DunvaneTheme::setKeyboardFocusVisible(*this, true);

    if (key.getKeyCode() == juce::KeyPress::leftKey)
    {
        // Steps from C down to B, as setRoot wraps; the option lists stop at their ends instead.
        setRoot(rootPitchClass - 1, true);
        return true;
    }

    if (key.getKeyCode() == juce::KeyPress::rightKey)
    {
        setRoot(rootPitchClass + 1, true);
        return true;
    }

    return false;
}

void RootKeyboard::paint(juce::Graphics& g)
{
    const auto enabled = isEnabled();
    const auto dark = theme::state().isDark;
    const auto whiteFill = dark ? theme::text.withAlpha(enabled ? 0.92f : 0.4f)
                                : theme::base.withAlpha(enabled ? 1.0f : 0.5f);
    const auto blackFill = dark ? theme::mantle : theme::text.withAlpha(enabled ? 0.85f : 0.4f);
    const auto keyOutline = dark ? theme::crust : theme::overlay0;
    const char* const letters[12] = {"C", "", "D", "", "E", "F", "", "G", "", "A", "", "B"};

    // White keys go first and black ones in a second pass, since the black ones must cover the
    // edges of their neighbours.
    for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
    {
        if (isBlackKey(pitchClass))
            continue;

        const auto slot = keyBounds(pitchClass);
        // The painted key is 1 px narrower on either side than its slot, which parts the keys
        // visibly; keyAt uses the full slot, so the gap still responds.
        const juce::Rectangle<float> key(slot.getX() + 1.0f, slot.getY(), std::max(0.0f, slot.getWidth() - 2.0f),
                                         slot.getHeight());
        const auto isRoot = pitchClass == rootPitchClass;
        const auto fill = isRoot ? theme::mauve : whiteFill;
        g.setColour(fill);
        g.fillRoundedRectangle(key, 4.0f);
        g.setColour(keyOutline);
        g.drawRoundedRectangle(key, 4.0f, 1.0f);

        auto ink = dark ? theme::surface2 : theme::overlay1;

        if (isRoot)
        {
            // The root key keeps the usual letter colour only in the dark theme outside the
            // platform style, and only with a contrast of at least 3 against the accent; otherwise
            // a colour is picked for that background.
            if (!(dark && !theme::isPlatformStyle() && theme::contrastRatio(ink, theme::mauve) >= 3.0f))
                ink = theme::textColourOn(theme::mauve, 3.0f);
        }
        else if (enabled)
            ink = theme::improveContrast(ink, theme::surface0.overlaidWith(fill), 3.0f);

        g.setColour(ink);
        g.setFont(juce::Font(11.0f, juce::Font::bold));
        // The letter goes in the lowest 18 px of the key, or in the whole key if that is shorter.
        drawTextIn(g, letters[pitchClass], key.withTrimmedTop(std::max(0.0f, key.getHeight() - 18.0f)),
                   juce::Justification::centred);
    }

    for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
    {
        if (!isBlackKey(pitchClass))
            continue;

        const auto key = keyBounds(pitchClass);
        g.setColour(pitchClass == rootPitchClass ? theme::mauve : blackFill);
        g.fillRoundedRectangle(key, 2.0f);
        g.setColour(keyOutline);
        g.drawRoundedRectangle(key, 2.0f, 1.0f);
    }

    if (DunvaneTheme::hasVisibleKeyboardFocus(*this))
        paintFocusRing(g, getLocalBounds().toFloat());
}

ValueDisplay::Areas ValueDisplay::areas() const
{
    const auto b = getLocalBounds().toFloat();
    // The left button takes its width first, then the right one, and the text gets the rest less a
    // 6 px gap on each side. At 200 px they cover 0 to 32, 168 to 200 and 38 to 162.
    const auto dw = std::min(b.getWidth(), 32.0f);
    const auto rest = b.getWidth() - dw;
    const auto iw = std::min(rest, 32.0f);
    return {{b.getX(), b.getY(), dw, b.getHeight()},
            {b.getX() + dw + 6.0f, b.getY(), std::max(0.0f, rest - iw - 12.0f), std::max(0.0f, b.getHeight())},
            {b.getX() + dw + rest - iw, b.getY(), iw, b.getHeight()}};
}

void ValueDisplay::mouseUp(const juce::MouseEvent& event)
{
    if (!isEnabled() || !onStep)
        return;

    const auto parts = areas();

    if (parts.decrement.contains(event.position))
        onStep(-1);
    else if (parts.increment.contains(event.position) || parts.text.contains(event.position))
        onStep(1);
}

bool ValueDisplay::keyPressed(const juce::KeyPress& key)
{
    DunvaneTheme::setKeyboardFocusVisible(*this, true);
    const auto code = key.getKeyCode();

    if (code != juce::KeyPress::leftKey && code != juce::KeyPress::rightKey)
        return false;

    if (onStep)
        onStep(code == juce::KeyPress::leftKey ? -1 : 1);

    // An arrow key counts as used even when no callback is set.
    return true;
}

void ValueDisplay::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (!isEnabled() || !onStep)
    {
        juce::Component::mouseWheelMove(event, wheel);
        return;
    }

    const auto steps = wheelAccumulator.consume(wheel);

    // The owner gets one call per step, so it only has to handle -1 and 1: three steps make three
    // calls, and zero makes none.
    for (int i = 0; i < std::abs(steps); ++i)
        onStep(steps > 0 ? 1 : -1);
}

void ValueDisplay::paint(juce::Graphics& g)
{
    const auto enabled = isEnabled();
    const auto parts = areas();

    for (const auto isIncrement : {false, true})
    {
        const auto area = isIncrement ? parts.increment : parts.decrement;
        const juce::Rectangle<float> plate(area.getX() + 0.5f, area.getY() + 0.5f,
                                           std::max(0.0f, area.getWidth() - 1.0f),
                                           std::max(0.0f, area.getHeight() - 1.0f));
        g.setColour(enabled ? theme::surface1 : theme::surface0);
        g.fillRoundedRectangle(plate, 4.0f);
        g.setColour(enabled ? theme::overlay1 : theme::surface1);
        g.drawRoundedRectangle(plate, 4.0f, 1.0f);

        const auto cx = plate.getCentreX();
        const auto cy = plate.getCentreY();
        // Here side points to the arrow's base, not its tip: 1 puts the base at cx + 3.5 and the
        // tip at cx - 4.5, so the arrow points left.
        const auto side = isIncrement ? -1.0f : 1.0f;
        juce::Path arrow;
        arrow.addTriangle(cx + side * 3.5f, cy - 5.0f, cx + side * 3.5f, cy + 5.0f, cx - side * 4.5f, cy);
        g.setColour(theme::subtext1);
        g.fillPath(arrow);
    }

    const auto text = parts.text;
    g.setColour(theme::mantle);
    g.fillRoundedRectangle(text, 4.0f);
    g.setColour(theme::surface1);
    g.drawRoundedRectangle(text.reduced(0.5f), 4.0f, 1.0f);

    const juce::Font detailFont(11.5f);
    // The detail text is placed first and the main text gets what remains. In a 124 px field, 50
    // px of detail takes 54, and the main text has 124 - 24 - 54 = 46 px; the 24 px are the
    // margins at both ends.
    const auto detailWidth =
        std::min(std::max(0.0f, text.getWidth() - 24.0f), detailFont.getStringWidthFloat(detailText) + 4.0f);
    const juce::Rectangle<float> detailBox(text.getRight() - 12.0f - detailWidth, text.getY(), detailWidth,
                                           text.getHeight());
    g.setFont(detailFont);
    g.setColour(theme::overlay1);
    drawTextIn(g, detailText, detailBox, juce::Justification::centredRight);

    g.setFont(juce::Font(14.0f, juce::Font::bold));
    g.setColour(enabled ? theme::text : theme::overlay0);
    const auto mainLeft = text.getX() + 12.0f;
    drawTextIn(g, valueText, {mainLeft, text.getY(), std::max(0.0f, detailBox.getX() - mainLeft), text.getHeight()},
               juce::Justification::centredLeft);

    if (DunvaneTheme::hasVisibleKeyboardFocus(*this))
        paintFocusRing(g, text);
}
} // namespace Instrument
