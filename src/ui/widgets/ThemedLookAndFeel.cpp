/*
 * Draws buttons, text editors, combo boxes, labels, alerts and popup menu parts in the current
 * theme. Boolean properties on a component, such as segment, modeSelector or danger, select its
 * style and are read through flag(). role() looks a colour up at paint time, whereas applyTheme
 * copies colours into the look-and-feel's table, so applyTheme has to run again after the theme
 * changes. A button's background and text are painted by separate calls that share no result:
 * textButtonColour works out again what the background functions filled, so the two must be
 * changed together.
 */
#include "ui/widgets/ThemedLookAndFeel.h"

#include "kit/ui/ThemeSelection.h"
#include "ui/widgets/ThemePainting.h"

namespace DunvaneTheme
{
namespace theme = tavrel::theme;
using theme::Role;

namespace
{
juce::Colour role(Role r)
{
    // Reads the live theme state, so code that calls this while painting follows a change of
    // variant without applyTheme.
    return theme::state().colours[(size_t)theme::index(r)];
}

bool flag(const juce::Component& component, const juce::Identifier& name)
{
    return static_cast<bool>(component.getProperties().getWithDefault(name, false));
}

juce::Rectangle<float> halfInsetBounds(const juce::Component& component)
{
    return {0.5f, 0.5f, (float)juce::jmax(component.getWidth() - 1, 0),
            (float)juce::jmax(component.getHeight() - 1, 0)};
}

juce::Colour mixTowardBase(juce::Colour colour)
{
    return colour.interpolatedWith(role(Role::base), 0.12f);
}

// Compared with the last character of a button's text, which is then replaced by a drawn chevron;
// split buttons draw it as a glyph.
const juce::juce_wchar downSign = 0x2304;
const juce::juce_wchar middleDot = 0x00b7;

bool isSelectorBox(const juce::ComboBox& box)
{
    // Both kinds share the two-line drawing, the invisible label and the taller popup rows;
    // pitchSelector alone also splits its text at the middle dot.
    return flag(box, "pitchSelector") || flag(box, "musicalSelector");
}

// The button's shape for every kind but buffer actions and segments: inset
// by 1.5 px, pushed out to the component's edge on each connected side,
// with a corner rounded only where neither of its edges is connected.
juce::Path connectedShape(const juce::Button& button, float extraInset = 0.0f)
{
    const auto w = (float)button.getWidth();
    const auto h = (float)button.getHeight();
    const bool left = button.isConnectedOnLeft();
    const bool right = button.isConnectedOnRight();
    const bool top = button.isConnectedOnTop();
    const bool bottom = button.isConnectedOnBottom();

    // The far edge is 1.5 plus the width less 3, so a 40 px button connected on the left runs from
    // 0 to 38.5. extraInset then moves all four sides inwards, connected ones too.
    float x1 = left ? 0.0f : 1.5f;
    float y1 = top ? 0.0f : 1.5f;
    float x2 = right ? w : 1.5f + juce::jmax(w - 3.0f, 0.0f);
    float y2 = bottom ? h : 1.5f + juce::jmax(h - 3.0f, 0.0f);
    x1 += extraInset;
    y1 += extraInset;
    x2 -= extraInset;
    y2 -= extraInset;

    juce::Path path;
    path.addRoundedRectangle(x1, y1, juce::jmax(x2 - x1, 0.0f), juce::jmax(y2 - y1, 0.0f), 4.0f, 4.0f, !left && !top,
                             !right && !top, !left && !bottom, !right && !bottom);
    return path;
}

void fillButtonShape(juce::Graphics& g, const juce::Path& shape, juce::Colour colour)
{
    if (colour.isTransparent())
        return;

    g.setColour(colour);
    g.fillPath(shape);
}

void drawBufferActionBackground(juce::Graphics& g, juce::Button& button, bool hovered, bool pressed)
{
    const auto plate = halfInsetBounds(button);
    const bool ring = hasVisibleKeyboardFocus(button);
    const bool active = button.isEnabled() && (hovered || pressed);

    // At rest nothing is painted unless there is a ring; a focused button without the pointer gets
    // the outline but no fill.
    if (active)
    {
        g.setColour(role(pressed ? Role::surface2 : Role::surface1));
        g.fillRoundedRectangle(plate, 4.0f);
    }
    else if (!ring)
    {
        return;
    }

    g.setColour(ring ? theme::focusColour() : role(Role::surface2));
    g.drawRoundedRectangle(plate, 4.0f, 1.0f);
}

void drawSourceSelectorBackground(juce::Graphics& g, juce::Button& button, bool hovered, bool pressed)
{
    const auto shape = connectedShape(button);
    const auto shapeBounds = shape.getBounds();

    if (button.isEnabled() && (hovered || pressed))
        fillButtonShape(g, shape, role(pressed ? Role::surface1 : Role::surface0));

    // The divider belongs to the left button of a connected pair, so it is drawn once: 1 px wide,
    // 16 px high and centred.
    if (button.isConnectedOnRight())
    {
        g.setColour(role(Role::surface2));
        g.fillRect((float)button.getWidth() - 1.0f, shapeBounds.getCentreY() - 8.0f, 1.0f, 16.0f);
    }

    if (button.getToggleState())
    {
        g.setColour(role(button.isEnabled() ? Role::mauve : Role::overlay0));
        g.fillRoundedRectangle(shapeBounds.getCentreX() - 10.0f, shapeBounds.getBottom() - 5.0f, 20.0f, 2.5f, 1.25f);
    }

    if (hasVisibleKeyboardFocus(button))
    {
        g.setColour(theme::focusColour());
        // On a connected side the plain shape lies on the component's edge, where half of the
        // stroke would be clipped. Moved in by 1 px, the 1.5 px stroke reaches from 0.25 to 1.75
        // and stays visible.
        g.strokePath(connectedShape(button, 1.0f), juce::PathStrokeType(1.5f));
    }
}

void drawSegmentBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& outline, bool hovered,
                           bool pressed)
{
    const bool left = button.isConnectedOnLeft();
    const bool right = button.isConnectedOnRight();
    auto shapeBounds = halfInsetBounds(button);

    // Connected sides reach past the half-pixel inset, so two neighbours
    // draw one shared dividing line instead of two.
    if (left)
        shapeBounds.setLeft(-0.5f);

    // This path lies on the edge itself, so part of its stroke is inside the button. A connected
    // left side at -0.5 has its 1 px stroke at x -1 to 0, outside the button, and leaves the line
    // to its neighbour.
    if (right)
        shapeBounds.setRight((float)button.getWidth());

    juce::Path shape;
    shape.addRoundedRectangle(shapeBounds.getX(), shapeBounds.getY(), shapeBounds.getWidth(), shapeBounds.getHeight(),
                              4.0f, 4.0f, !left, !right, !left, !right);

    juce::Colour fill = juce::Colours::transparentBlack;

    // Selected beats pressed, and pressed beats hovered. The two alphas are repeated in
    // textButtonColour, which needs the same blend to choose a readable text colour.
    if (button.getToggleState())
        fill = role(Role::mauve).withAlpha(pressed ? 0.3f : 0.22f);
    else if (pressed)
        fill = role(Role::surface1);
    else if (hovered)
        fill = role(Role::surface0);

    fillButtonShape(g, shape, fill);

    const bool ring = hasVisibleKeyboardFocus(button);
    g.setColour(ring ? theme::focusColour() : outline);
    g.strokePath(shape, juce::PathStrokeType(ring ? 2.0f : 1.0f));
}

void drawModeSelectorBackground(juce::Graphics& g, juce::Button& button, bool hovered, bool pressed)
{
    const auto shape = connectedShape(button);
    const auto shapeBounds = shape.getBounds();
    const bool toggled = button.getToggleState();

    if (button.isEnabled())
    {
        if (pressed)
            fillButtonShape(g, shape, role(Role::surface2));
        else if (hovered || toggled)
            fillButtonShape(g, shape, role(Role::surface1));
    }

    if (toggled)
    {
        // The bar stops 8 px short of the shape on both sides: an unconnected 80 px button has a
        // 77 px shape and a 61 px bar.
        const auto barHeight = juce::jmin(shapeBounds.getHeight(), 2.5f);
        g.setColour(role(button.isEnabled() ? Role::mauve : Role::overlay0));
        g.fillRoundedRectangle(shapeBounds.getX() + 8.0f, shapeBounds.getBottom() - barHeight,
                               juce::jmax(shapeBounds.getWidth() - 16.0f, 0.0f), barHeight, 1.25f);
    }

    if (hasVisibleKeyboardFocus(button))
    {
        g.setColour(theme::focusColour());
        g.strokePath(shape, juce::PathStrokeType(2.0f));
    }
}

void drawPlateBackground(juce::Graphics& g, juce::Button& button, bool hovered, bool pressed)
{
    const bool quiet = flag(button, "quiet");
    const bool primary = flag(button, "primary");
    const bool updateAvailable = flag(button, "updateAvailable");
    const bool danger = flag(button, "danger");
    const bool enabled = button.isEnabled();
    const bool ring = hasVisibleKeyboardFocus(button);
    const bool active = hovered || pressed;

    // The transparent case for primary with modeSelector matters only while the button is
    // disabled, because an enabled primary button gets a fill of its own below.
    const auto resting =
        quiet || (primary && flag(button, "modeSelector")) ? juce::Colours::transparentBlack : role(Role::surface0);
    auto fill = resting;

    // The order is the precedence: updateAvailable, danger, selected or primary, then pressed and
    // hovered. A disabled button keeps the resting fill whatever its flags say. textButtonColour
    // computes the same accents again, so a change here has to be made there too.
    if (enabled)
    {
        if (updateAvailable)
            fill = active ? theme::activeAccent() : role(Role::mauve);
        else if (danger)
            fill = pressed ? mixTowardBase(role(Role::red)) : role(Role::red);
        else if (button.getToggleState() || primary)
            fill = pressed ? mixTowardBase(role(Role::mauve)) : hovered ? theme::activeAccent() : role(Role::mauve);
        else if (pressed)
            fill = role(Role::surface2);
        else if (hovered)
            fill = role(Role::surface1);
    }

    const auto shape = connectedShape(button);
    fillButtonShape(g, shape, fill);

    // A quiet button at rest has no outline, even when it is selected and therefore filled. The
    // ring needs no check for enabled, since hasVisibleKeyboardFocus is false on a disabled
    // button.
    if (quiet && (!enabled || !active) && !ring)
        return;

    juce::Colour outline;

    // An updateAvailable button is outlined in its own fill, so no separate border shows on it.
    // The focus ring ranks above these special colours and replaces them.
    if (!enabled)
        outline = role(Role::overlay0);
    else if (ring)
        outline = theme::focusColour();
    else if (updateAvailable)
        outline = fill;
    else if (danger)
        outline = role(Role::red);
    else if (primary && hovered)
        outline = theme::activeAccent();
    else
        outline = role(Role::overlay1);

    g.setColour(outline);
    g.strokePath(shape, juce::PathStrokeType(ring ? 2.0f : 1.0f));
}

// The label and a drawn chevron for a text that ends with the down sign.
void drawLabelWithChevron(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                          const juce::Font& font, juce::Colour colour)
{
    // Drops the sign and any space before it. The caller must already have set this font on g,
    // since here it only measures.
    const auto label = text.dropLastCharacters(1).trimEnd();
    const auto labelWidth = juce::jmin(font.getStringWidthFloat(label), area.getWidth() - 12.0f);
    // Label, 5 px gap and 7 px chevron are centred as one group: in a 100 px area starting at 0, a
    // 60 px label gives a group of 72 starting at 14, and the chevron spans 79 to 86.
    const auto groupWidth = labelWidth + 5.0f + 7.0f;
    const auto groupLeft = juce::jmax(area.getX(), area.getCentreX() - groupWidth * 0.5f);

    g.setColour(colour);
    g.drawText(label, juce::Rectangle<float>(groupLeft, area.getY(), labelWidth + 1.0f, area.getHeight()),
               juce::Justification::centredLeft, true);

    const auto cx = groupLeft + labelWidth + 8.5f;
    const auto cy = area.getCentreY() + 1.0f;
    juce::Path chevron;
    chevron.startNewSubPath(cx - 3.5f, cy - 2.0f);
    chevron.lineTo(cx, cy + 2.0f);
    chevron.lineTo(cx + 3.5f, cy - 2.0f);
    g.strokePath(chevron, juce::PathStrokeType(1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Colour textButtonColour(juce::TextButton& button, bool hovered, bool pressed)
{
    const bool active = hovered || pressed;
    const bool segment = flag(button, "segment");
    const bool updateAvailable = flag(button, "updateAvailable");
    const bool danger = flag(button, "danger");

    // Repeats the choices drawPlateBackground makes for its fill, so that textColourOn is given
    // the colour that lies behind the text.
    juce::Colour accent;

    if (updateAvailable)
        accent = active ? theme::activeAccent() : role(Role::mauve);
    else if (danger)
        accent = pressed ? mixTowardBase(role(Role::red)) : role(Role::red);
    else
        accent = pressed ? mixTowardBase(role(Role::mauve)) : hovered ? theme::activeAccent() : role(Role::mauve);

    // Stands for the plate under a hovered or pressed button; the roles follow
    // drawSegmentBackground for segments and drawModeSelectorBackground for the others.
    const auto plateEstimate =
        segment ? role(pressed ? Role::surface1 : Role::surface0) : role(pressed ? Role::surface2 : Role::surface1);
    // The fill of a selected segment is translucent, so it is laid over base to get an opaque
    // colour that contrast can be measured against.
    const auto segmentFill = segment
                                 ? role(Role::base).overlaidWith(role(Role::mauve).withAlpha(pressed ? 0.3f : 0.22f))
                                 : role(pressed ? Role::surface2 : Role::surface1);

    auto fallback = role(Role::subtext1);

    if (active && !theme::isStartupVariant())
        fallback = theme::improveContrast(fallback, plateEstimate, 4.5f);

    const auto activePlate = role(pressed ? Role::surface2 : Role::surface1);

    // The order of the returns matters: disabled wins over the flags, then updateAvailable,
    // dangerQuiet and primary are tried in turn, and these come before the split on modeSelector.
    if (!button.isEnabled())
        return role(Role::overlay0);

    if (updateAvailable)
        return theme::textColourOn(accent, 4.5f);

    if (flag(button, "dangerQuiet"))
        return active ? theme::improveContrast(role(Role::red), activePlate, 4.5f)
                      : theme::inkOnSurfaces(role(Role::red));

    if (flag(button, "primary"))
        return theme::textColourOn(accent, 4.5f);

    // Buttons without modeSelector end inside this block. The two colours after it, for a selected
    // button and for the rest, are reached only with that flag, and the blended segmentFill needs
    // segment set as well.
    if (!flag(button, "modeSelector"))
    {
        if (button.getToggleState() || danger)
            return theme::textColourOn(accent, 4.5f);

        // The look-and-feel's own text colour unless the button was given one
        // (the project library marks the loaded project's row so).
        const auto resting = button.findColour(juce::TextButton::textColourOffId);
        if (active)
            return theme::improveContrast(resting, activePlate, 4.5f);

        return resting;
    }

    if (button.getToggleState())
        return theme::improveContrast(role(Role::mauve), segmentFill, 4.5f);

    return fallback;
}
} // namespace

LookAndFeel::LookAndFeel()
{
    applyTheme();
}

void LookAndFeel::applyTheme()
{
    using namespace juce;

    // Has to run first, because setColour replaces earlier values: the table below then wins for
    // any id that both of them set.
    theme::applyToLookAndFeel(*this);

    const auto thumb = theme::state().colours[(size_t)theme::familyAccentRole(theme::index(Role::lavender))];

    // The values are fixed at the time of this call. The caret is corrected to a ratio of 3
    // against mantle, which is the text editor background in the same table. The popup
    // background's alpha of 254 is cast to uint8 because withAlpha also has a float overload that
    // takes 0 to 1.
    const std::pair<int, Colour> table[] = {
        {Label::textColourId, role(Role::text)},
        {AlertWindow::backgroundColourId, role(Role::base)},
        {AlertWindow::textColourId, role(Role::text)},
        {AlertWindow::outlineColourId, role(Role::overlay2)},
        {TextEditor::backgroundColourId, role(Role::mantle)},
        {TextEditor::textColourId, role(Role::text)},
        {TextEditor::highlightColourId, role(Role::overlay2).withAlpha(0.25f)},
        {TextEditor::highlightedTextColourId, role(Role::text)},
        {TextEditor::outlineColourId, role(Role::overlay1)},
        {TextEditor::focusedOutlineColourId, theme::focusColour()},
        {CaretComponent::caretColourId, theme::improveContrast(role(Role::rosewater), role(Role::mantle), 3.0f)},
        {ComboBox::backgroundColourId, role(Role::surface0)},
        {ComboBox::textColourId, role(Role::text)},
        {ComboBox::outlineColourId, role(Role::overlay2)},
        {ComboBox::arrowColourId, role(Role::subtext0)},
        {PopupMenu::backgroundColourId, role(Role::mantle).withAlpha((uint8)254)},
        {PopupMenu::textColourId, role(Role::text)},
        {PopupMenu::headerTextColourId, role(Role::subtext1)},
        {PopupMenu::highlightedBackgroundColourId, role(Role::surface1)},
        {ListBox::backgroundColourId, role(Role::mantle)},
        {ListBox::outlineColourId, role(Role::overlay1)},
        {ScrollBar::thumbColourId, role(Role::surface2)},
        {Slider::backgroundColourId, role(Role::surface1)},
        {Slider::trackColourId, role(Role::mauve)},
        {Slider::thumbColourId, thumb},
        {Slider::textBoxTextColourId, role(Role::text)},
        {Slider::textBoxBackgroundColourId, role(Role::mantle)},
        {Slider::textBoxOutlineColourId, role(Role::overlay1)},
        {TextButton::textColourOffId, role(Role::text)},
        {TextButton::textColourOnId, role(Role::text)},
    };

    for (const auto& [id, colour] : table)
        setColour(id, colour);
}

void LookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&, bool hovered,
                                       bool pressed)
{
    // The first matching flag decides. A button with both modeSelector and primary goes to
    // drawPlateBackground, and the background colour passed in by the framework is ignored.
    if (flag(button, "bufferAction"))
        drawBufferActionBackground(g, button, hovered, pressed);
    else if (flag(button, "sourceSelector"))
        drawSourceSelectorBackground(g, button, hovered, pressed);
    else if (flag(button, "segment"))
        drawSegmentBackground(g, button, findColour(juce::ComboBox::outlineColourId), hovered, pressed);
    else if (flag(button, "modeSelector") && !flag(button, "primary"))
        drawModeSelectorBackground(g, button, hovered, pressed);
    else
        drawPlateBackground(g, button, hovered, pressed);
}

void LookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool hovered, bool pressed)
{
    const bool active = hovered || pressed;
    const auto w = button.getWidth();
    const auto h = button.getHeight();
    const auto text = button.getButtonText();

    if (flag(button, "sourceSelector"))
    {
        juce::Colour colour = role(Role::subtext0);

        // The pointer ranks above selection: a selected button under the pointer is drawn in
        // activeAccent, not in mauve.
        if (!button.isEnabled())
            colour = role(Role::overlay0);
        else if (active)
            colour = theme::activeAccent();
        else if (button.getToggleState())
            colour = role(Role::mauve);

        g.setColour(colour);
        g.setFont(juce::Font(20.0f, juce::Font::bold));
        g.drawFittedText(text, 6, 4, juce::jmax(w - 12, 0), juce::jmax(h - 8, 0), juce::Justification::centred, 1);
        return;
    }

    if (flag(button, "bufferAction"))
    {
        auto colour = button.findColour(juce::TextButton::textColourOffId);

        // Measured against the plate that drawBufferActionBackground paints in the same state. At
        // rest there is no plate, so the colour is left alone.
        if (button.isEnabled() && active)
            colour = theme::improveContrast(colour, role(pressed ? Role::surface2 : Role::surface1), 4.5f);

        g.setColour(colour);
        g.setFont(juce::Font(13.0f));
        g.drawFittedText(text, 4, 1, juce::jmax(w - 8, 0), juce::jmax(h - 2, 0), juce::Justification::centred, 1);
        return;
    }

    const juce::Font font(13.0f, juce::Font::bold);
    const auto colour = textButtonColour(button, hovered, pressed);
    g.setFont(font);
    g.setColour(colour);

    juce::Rectangle<int> area(6, pressed ? 3 : 2, juce::jmax(w - 12, 0), juce::jmax(h - 4, 0));

    if (flag(button, "splitAction"))
    {
        // In a 120 px button the area runs from 6 to 114: the sign takes 94 to 114, the dividing
        // line lies at 92 and the text keeps 6 to 89. The limits keep the widths from turning
        // negative in a very narrow button.
        const auto signWidth = juce::jmin(area.getWidth(), 20);
        const auto sign = area.withLeft(area.getRight() - signWidth);
        g.drawText(juce::String::charToString(downSign), sign, juce::Justification::centred, true);

        if (h >= 5)
            g.fillRect((float)sign.getX() - 2.0f, (float)area.getY() + 5.0f, 1.0f,
                       juce::jmax((float)area.getHeight() - 10.0f, 0.0f));

        const auto remaining = area.getWidth() - signWidth;
        area.setWidth(juce::jmax(remaining - juce::jmin(remaining, 5), 0));
    }

    // ellipsizeText is tested first, so such a text keeps a trailing down sign as a glyph and may
    // lose it to the ellipsis. An empty text has a last character of 0 and takes the final branch.
    if (flag(button, "ellipsizeText"))
        g.drawText(text, area, juce::Justification::centredLeft, true);
    else if (text.getLastCharacter() == downSign)
        drawLabelWithChevron(g, text, area.toFloat(), font, colour);
    else
        g.drawFittedText(text, area, juce::Justification::centred, 1);
}

void LookAndFeel::fillTextEditorBackground(juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // The pointer also counts while it is over a child of the editor. This condition has to agree
    // with the one in drawTextEditorOutline, which measures its contrast against the fill painted
    // here.
    const bool hovered = editor.isEnabled() && !editor.isReadOnly() && editor.isMouseOverOrDragging(true);
    g.setColour(textEditorFill(editor, hovered));
    g.fillRoundedRectangle(0.5f, 0.5f, (float)width - 1.0f, (float)height - 1.0f, 4.0f);
}

void LookAndFeel::drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    const bool enabled = editor.isEnabled();
    // An enabled read-only editor counts as focused here, so it has the 2 px focus outline even
    // without the keyboard.
    const bool focused = enabled && (editor.hasKeyboardFocus(true) || editor.isReadOnly());
    const bool underPointer = editor.isMouseOverOrDragging(true);
    auto colour =
        editor.findColour(focused ? juce::TextEditor::focusedOutlineColourId : juce::TextEditor::outlineColourId);

    // The slider's own value box being edited.
    if (auto* label = dynamic_cast<juce::Label*>(editor.getParentComponent()))
        if (auto* slider = dynamic_cast<juce::Slider*>(label->getParentComponent()))
            colour = focused ? theme::focusColour() : slider->findColour(juce::Slider::textBoxOutlineColourId);

    if (!enabled)
    {
        colour = role(Role::overlay0).withAlpha(0.55f);
    }
    else
    {
        if (!focused && underPointer)
            colour = colour.interpolatedWith(role(Role::overlay2), 0.55f);

        // The hover argument omits isEnabled because this branch is reached only by an enabled
        // editor; apart from that it is the condition used in fillTextEditorBackground.
        colour = theme::improveContrast(colour, textEditorFill(editor, !editor.isReadOnly() && underPointer), 3.0f);
    }

    // Half of the stroke width, so the stroke's outer side meets the component's edge instead of
    // being clipped by it.
    const float inset = focused ? 1.0f : 0.5f;
    g.setColour(colour);
    g.drawRoundedRectangle(juce::Rectangle<float>((float)width, (float)height).reduced(inset), 4.0f,
                           focused ? 2.0f : 1.0f);
}

void LookAndFeel::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                               juce::TextLayout& layout)
{
    const auto bounds = alert.getLocalBounds().toFloat();
    g.setColour(role(Role::base));
    g.fillRoundedRectangle(bounds, 6.0f);

    {
        juce::Path clip;
        // Holds the stock drawing 1.5 px inside the box, within corners of radius 4.5 (6 less
        // 1.5), so that it cannot paint over the rounded corners or the place of the outline.
        clip.addRoundedRectangle(bounds.getX() + 1.5f, bounds.getY() + 1.5f, juce::jmax(bounds.getWidth() - 3.0f, 0.0f),
                                 juce::jmax(bounds.getHeight() - 3.0f, 0.0f), 4.5f);
        juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(clip);
        juce::LookAndFeel_V4::drawAlertBox(g, alert, textArea, layout);
    }

    // Drawn after the clip has been restored, which would otherwise cut it off. A 1.5 px stroke
    // centred 0.75 px in covers the rim from 0 to 1.5 that the clip left free.
    g.setColour(role(Role::overlay2));
    g.drawRoundedRectangle(bounds.getX() + 0.75f, bounds.getY() + 0.75f, juce::jmax(bounds.getWidth() - 1.5f, 0.0f),
                           juce::jmax(bounds.getHeight() - 1.5f, 0.0f), 6.0f, 1.5f);
}

void LookAndFeel::drawPopupMenuSectionHeader(juce::Graphics& g, const juce::Rectangle<int>& area,
                                             const juce::String& sectionName)
{
    g.setColour(role(Role::subtext1));
    g.setFont(juce::Font(12.0f, juce::Font::bold));
    g.drawText(sectionName, area.withTrimmedLeft(12).withTrimmedRight(12).withTrimmedTop(3),
               juce::Justification::centredLeft, true);
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    return juce::Font(14.0f);
}

void LookAndFeel::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                            int& idealWidth, int& idealHeight)
{
    const auto itemHeight = isSeparator ? standardMenuItemHeight : juce::jmax(standardMenuItemHeight, 28);
    juce::LookAndFeel_V4::getIdealPopupMenuItemSize(text, isSeparator, itemHeight, idealWidth, idealHeight);
    // The base call writes idealWidth, so the extra 12 px must be added after it.
    idealWidth += 12;
}

void LookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int, int,
                               juce::ComboBox& box)
{
    if (isSelectorBox(box))
    {
        drawSelectorComboBox(g, width, height, isButtonDown, box);
        return;
    }

    const bool hot = isButtonDown || box.isMouseOver(true);
    const auto fill = role(isButtonDown ? Role::surface2 : hot ? Role::surface1 : Role::surface0);
    const juce::Rectangle<float> plate(0.5f, 0.5f, (float)width - 1.0f, (float)height - 1.0f);

    g.setColour(fill);
    g.fillRoundedRectangle(plate, 4.0f);

    // Follows the process-wide navigation state, not the per-component property that decides the
    // ring on buttons, and also counts focus on the box's children.
    const bool ring = hasNavigationFocus(box, true);
    g.setColour(ring ? theme::focusColour() : role(Role::overlay2));
    g.drawRoundedRectangle(plate, 4.0f, ring ? 2.0f : 1.0f);

    juce::Path arrow;
    // The arrow spans from 22 to 12 px before the right edge. positionComboBoxText ends the label
    // 24 px before that edge, so the text cannot run into the arrow.
    arrow.startNewSubPath((float)width - 22.0f, (float)(height / 2 - 3));
    arrow.lineTo((float)width - 17.0f, (float)(height / 2 + 3));
    arrow.lineTo((float)width - 12.0f, (float)(height / 2 - 3));

    if (!box.isEnabled())
        g.setColour(role(Role::overlay0));
    else if (hot)
        g.setColour(theme::improveContrast(role(Role::subtext0), fill, 3.0f));
    else
        g.setColour(role(Role::subtext0));

    g.strokePath(arrow, juce::PathStrokeType(1.8f));
}

void LookAndFeel::drawSelectorComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, juce::ComboBox& box)
{
    const bool pitchSelector = flag(box, "pitchSelector");
    const auto text = box.getText();
    juce::String caption, value = text;

    if (pitchSelector && text.containsChar(middleDot))
    {
        caption = text.upToFirstOccurrenceOf(juce::String::charToString(middleDot), false, false).trim();
        value = text.fromFirstOccurrenceOf(juce::String::charToString(middleDot), false, false).trim();
    }

    // Traced for a pitchSelector text of "Lead · A4  MIDI 69": the split at the dot has left
    // "Lead" as caption and "A4  MIDI 69" as value. The match at index 2 moves "MIDI 69" over, so
    // the caption becomes "Lead · MIDI 69" and the value "A4". Both spaces before MIDI are needed
    // for a match.
    if (const auto midi = value.indexOf("  MIDI "); midi >= 0)
    {
        const auto midiText = value.substring(midi).trim();
        caption = caption + " " + juce::String::charToString(middleDot) + " " + midiText;
        value = value.substring(0, midi);
    }

    // A width of 160 gives area 143, sign 20 and textWidth 123. A height of 60 puts centre at 30:
    // with pitchSelector the caption takes y 8 to 24 and the value 28 to 58, otherwise the value
    // takes 15 to 45, centred on 30.
    const int area = juce::roundToInt(juce::jmax((float)width - 17.0f, 0.0f));
    const int sign = juce::jmin(area, 20);
    const int textWidth = area - sign;
    const float centre = (float)juce::jmax(height - 13, 0) * 0.5f + 6.5f;
    const int valueTop = juce::roundToInt(pitchSelector ? centre - 2.0f : centre - 15.0f);
    const int captionTop = juce::roundToInt(centre - 22.0f);

    const bool hot = box.isEnabled() && (isButtonDown || box.isMouseOverOrDragging(true));
    const auto accent = !box.isEnabled() ? role(Role::overlay0) : hot ? theme::activeAccent() : role(Role::mauve);

    g.setColour(role(box.isEnabled() ? Role::subtext0 : Role::overlay0));
    g.setFont(juce::Font(12.0f));
    g.drawFittedText(caption, 8, captionTop, textWidth, 16, juce::Justification::centred, 1);

    g.setColour(accent);
    g.setFont(juce::Font(22.0f, juce::Font::bold));
    g.drawFittedText(value, 8, valueTop, textWidth, 30, juce::Justification::centred, 1, 0.75f);

    // Centres the 8 px chevron in the sign column: at a width of 160 it runs from 137 to 145
    // within 131 to 151.
    const float x0 = (float)(textWidth + 8 + (sign - 8) / 2);
    const float y0 = (float)valueTop + 12.0f;
    juce::Path chevron;
    chevron.startNewSubPath(x0, y0);
    chevron.lineTo(x0 + 4.0f, y0 + 5.0f);
    chevron.lineTo(x0 + 8.0f, y0);
    g.strokePath(chevron, juce::PathStrokeType(1.8f));

    if (hot)
        g.fillRect(8.5f, (float)valueTop + 32.0f, juce::jmax((float)width - 17.0f, 0.0f), 1.0f);

    if (hasNavigationFocus(box, true))
    {
        g.setColour(theme::focusColour());
        g.drawRoundedRectangle(2.5f, 2.5f, (float)juce::jmax(width - 5, 0), (float)juce::jmax(height - 5, 0), 4.0f,
                               1.5f);
    }
}

void LookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    if (isSelectorBox(box))
    {
        // The box paints the two-line text itself.
        label.setBounds(box.getLocalBounds());
        // This stays set on the label. drawLabel takes it into account by leaving selector boxes
        // out of its hover text, which would otherwise be drawn over the two lines.
        label.setColour(juce::Label::textColourId, juce::Colours::transparentBlack);
        label.setMouseCursor(juce::MouseCursor::PointingHandCursor);
        return;
    }

    label.setBounds(10, 1, box.getWidth() - 34, box.getHeight() - 2);
    label.setFont(juce::Font(13.0f));
    // At 1.0 a long entry is shortened instead of being squeezed.
    label.setMinimumHorizontalScale(1.0f);
}

juce::PopupMenu::Options LookAndFeel::getOptionsForComboBoxPopupMenu(juce::ComboBox& box, juce::Label& label)
{
    auto options = tavrel::PopupMenuPlacement::place(juce::LookAndFeel_V4::getOptionsForComboBoxPopupMenu(box, label));

    // withStandardItemHeight returns a changed copy, so its result has to be assigned. The 30 px
    // lie above the minimum of 28 in getIdealPopupMenuItemSize and are therefore kept by it.
    if (isSelectorBox(box))
        options = options.withStandardItemHeight(30);

    return tavrel::PopupMenuPlacement::withHost(options, box);
}

void LookAndFeel::drawLabel(juce::Graphics& g, juce::Label& label)
{
    // Three cases follow: a slider's value box, or a label flagged like one, is drawn as a field;
    // the label of a hovered or held plain combo box gets text corrected for contrast; other
    // labels go to the stock drawing.
    auto* slider = dynamic_cast<juce::Slider*>(label.getParentComponent());

    if (slider != nullptr || flag(label, "sliderValueField"))
    {
        const bool hovered = label.isEnabled() && label.isMouseOverOrDragging(true);
        auto background = slider != nullptr ? slider->findColour(juce::Slider::textBoxBackgroundColourId)
                                            : label.findColour(juce::Label::backgroundColourId);

        // The same 0.35 mix as in textEditorFill, so that the box keeps its shade when an editor
        // opens over it.
        if (hovered)
            background = background.interpolatedWith(role(Role::surface1), 0.35f);

        const auto plate = halfInsetBounds(label);
        g.setColour(background);
        g.fillRoundedRectangle(plate, 4.0f);

        // The plate is enough while editing, because the editor on top draws its own text and
        // outline.
        if (label.isBeingEdited())
            return;

        if (!label.isEnabled())
            g.setColour(role(Role::overlay0));
        else
            g.setColour(slider != nullptr ? slider->findColour(juce::Slider::textBoxTextColourId)
                                          : label.findColour(juce::Label::textColourId));

        g.setFont(slider != nullptr ? juce::Font(13.0f) : label.getFont());
        g.drawText(label.getText(), label.getBorderSize().subtractedFrom(label.getLocalBounds()),
                   label.getJustificationType(), true);

        juce::Colour outline;

        if (!label.isEnabled())
            outline = role(Role::overlay0).withAlpha(0.55f);
        else
            outline =
                theme::improveContrast(hovered             ? role(Role::overlay2)
                                       : slider != nullptr ? slider->findColour(juce::Slider::textBoxOutlineColourId)
                                                           : label.findColour(juce::Label::outlineColourId),
                                       theme::opaqueFill(background), 3.0f);

        g.setColour(outline);
        g.drawRoundedRectangle(plate, 4.0f, 1.0f);
        return;
    }

    if (auto* box = dynamic_cast<juce::ComboBox*>(label.getParentComponent()))
    {
        const bool held =
            box->isMouseButtonDown(true)
            && !juce::Desktop::getInstance().getMainMouseSource().getCurrentModifiers().isRightButtonDown();

        // Selector boxes are left out because their label text is transparent on purpose, and a
        // label being edited because its editor shows the text.
        if (!isSelectorBox(*box) && box->isEnabled() && !label.isBeingEdited() && (held || box->isMouseOver(true)))
        {
            // The stock drawing with its text made readable on the lit plate.
            g.fillAll(label.findColour(juce::Label::backgroundColourId));
            const auto font = getLabelFont(label);
            const auto textArea = getLabelBorderSize(label).subtractedFrom(label.getLocalBounds());
            // Held and hovered map to the same two roles that drawComboBox fills its plate with; a
            // change there has to be repeated here.
            g.setColour(theme::improveContrast(label.findColour(juce::Label::textColourId),
                                               role(held ? Role::surface2 : Role::surface1), 4.5f));
            g.setFont(font);
            // Allows as many lines as fit in full, but at least one: 26 px of height with a 13 px
            // font gives 2, and 20 px gives 1.
            g.drawFittedText(label.getText(), textArea, label.getJustificationType(),
                             juce::jmax(1, (int)((float)textArea.getHeight() / font.getHeight())),
                             label.getMinimumHorizontalScale());
            g.setColour(label.findColour(juce::Label::outlineColourId));
            g.drawRect(label.getLocalBounds());
            return;
        }
    }

    juce::LookAndFeel_V4::drawLabel(g, label);
}

juce::Font LookAndFeel::getLabelFont(juce::Label& label)
{
    // Matches the 13 px that drawLabel uses for a slider's label, so code asking for the font gets
    // the size that is painted.
    if (dynamic_cast<juce::Slider*>(label.getParentComponent()) != nullptr)
        return juce::Font(13.0f);

    return label.getFont();
}
} // namespace DunvaneTheme
