/*
 * Lays out and draws the column of tool buttons and passes each press on as a tool index.
 * resized() derives one button size from the rail's height, places three groups of buttons and
 * records the separator positions that paint() later draws. An optional extra component goes below
 * the last group. The index ties everything together: a button's place in the array, its name, its
 * icon and the reported value must agree.
 */
#include "ui/dialogs/ToolRail.h"

#include "kit/ui/KeyboardNavigationFocus.h"
#include "kit/ui/Theme.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace theme = tavrel::theme;

namespace
{
// Buttons per group from top to bottom. The sum has to equal toolCount, because resized() walks
// the button array by these counts: 5 + 5 + 1 = 11.
constexpr int groupSizes[] = {5, 5, 1};
constexpr int firstButtonY = 6;
constexpr int separatorAdvance = 13;

// The icons on a 24-unit grid; all are stroked.
juce::Path railIcon(int tool)
{
    // Tools without a case, such as twiceAsFast and twiceAsSlow, get an empty path; paintButton()
    // writes those two as text instead.
    juce::Path p;

    switch (tool)
    {
    case ToolRail::dictionary:
        p.startNewSubPath(4, 21);
        p.lineTo(4, 5);
        p.quadraticTo(4, 3, 6, 3);
        p.lineTo(19, 3);
        p.lineTo(19, 19);
        p.lineTo(6, 19);
        p.quadraticTo(4, 19, 4, 21);
        p.lineTo(19, 21);
        break;
    case ToolRail::arpeggio:
        for (const auto& [x, y] :
             {std::pair(3.4f, 16.4f), std::pair(8.4f, 11.4f), std::pair(13.4f, 6.4f), std::pair(18.4f, 2.4f)})
            p.addEllipse(x, y, 3.2f, 3.2f);
        break;
    case ToolRail::chop:
        for (const auto x : {5.0f, 12.0f, 19.0f})
        {
            p.startNewSubPath(x, 6);
            p.lineTo(x, 18);
            p.startNewSubPath(x - 2, 12);
            p.lineTo(x + 2, 12);
        }
        break;
    case ToolRail::bassline:
        p.startNewSubPath(3, 18);
        p.cubicTo(6, 18, 6, 12, 9, 12);
        p.cubicTo(12, 12, 12, 18, 15, 18);
        p.cubicTo(18, 18, 18, 14, 21, 14);
        p.startNewSubPath(3, 6);
        p.lineTo(21, 6);
        break;
    case ToolRail::melody:
        p.startNewSubPath(9, 18);
        p.lineTo(9, 6);
        p.lineTo(19, 4);
        p.lineTo(19, 16);
        // The note heads are written as centre minus radius: centre (5, 16) with radius 2 gives a
        // box from (3, 14), 4 units wide.
        p.addEllipse(5 - 2, 16 - 2, 4, 4);
        p.addEllipse(15 - 2, 14 - 2, 4, 4);
        break;
    case ToolRail::quantize:
        for (const auto x : {4.0f, 10.0f, 16.0f, 22.0f})
        {
            p.startNewSubPath(x, 4);
            p.lineTo(x, 20);
        }
        p.addRoundedRectangle(10.0f, 10.0f, 9.0f, 4.0f, 1.5f);
        break;
    case ToolRail::strum:
        for (const auto& [x, y] : {std::pair(4.0f, 18.0f), std::pair(8.0f, 13.0f), std::pair(12.0f, 8.0f)})
        {
            p.startNewSubPath(x, y);
            p.lineTo(x + 8, y);
        }
        break;
    case ToolRail::noteLength:
        p.startNewSubPath(3, 12);
        p.lineTo(21, 12);
        p.startNewSubPath(7, 8);
        p.lineTo(3, 12);
        p.lineTo(7, 16);
        p.startNewSubPath(17, 8);
        p.lineTo(21, 12);
        p.lineTo(17, 16);
        break;
    case ToolRail::playTheChords:
        p.startNewSubPath(4, 10);
        p.lineTo(8, 10);
        p.lineTo(13, 5);
        p.lineTo(13, 19);
        p.lineTo(8, 14);
        p.lineTo(4, 14);
        p.closeSubPath();
        p.startNewSubPath(16, 9);
        p.quadraticTo(18.5f, 12, 16, 15);
        p.startNewSubPath(18.5f, 6.5f);
        p.quadraticTo(23, 12, 18.5f, 17.5f);
        break;
    default: break;
    }

    return p;
}
} // namespace

juce::String ToolRail::nameOf(int tool)
{
    static const char* const names[] = {"Dictionary",    "Arpeggio",      "Chop",           "Bassline",
                                        "Melody",        "Quantize",      "Strum",          "Note length",
                                        "Twice as fast", "Twice as slow", "Play the chords"};
    // The range check comes before the table lookup, so -1 or toolCount yields an empty string
    // instead of a read outside the array.
    return tool >= 0 && tool < toolCount ? juce::String(names[tool]) : juce::String();
}

// The component name depends on the tool's place: index 0 becomes "Open Dictionary", while index 8
// becomes "Tool rail Twice as fast". The title and description carry the bare tool name.
ToolRail::RailButton::RailButton(ToolRail& owner, int railTool)
    : juce::Button((railTool < twiceAsFast ? "Open " : "Tool rail ") + nameOf(railTool)), tool(railTool)
{
    setTitle(nameOf(tool));
    setDescription(nameOf(tool));
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus(true);
    // The callback is looked up at the moment of the click, so the editor may install or replace
    // it after the rail is built. The captured reference holds because the rail owns its buttons.
    onClick = [&owner, railTool]
    {
        if (owner.onToolChosen)
            owner.onToolChosen(railTool);
    };
}

void ToolRail::RailButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const auto face = getLocalBounds().toFloat().reduced(1.5f);
    const auto toggled = getToggleState();
    const auto enabled = isEnabled();
    // Kept in a variable because the icon colour further down is contrasted against this same
    // translucent fill.
    const auto toggledFill = theme::mauve.withAlpha(down ? 0.32f : 0.22f);

    // A toggled button keeps its tint under the mouse and while pressed, where it only gets
    // stronger, so the toggle state stays readable.
    if (toggled)
        g.setColour(toggledFill);
    else if (down)
        g.setColour(theme::surface2);
    else if (highlighted)
        g.setColour(theme::surface1);

    if (toggled || down || highlighted)
        g.fillRoundedRectangle(face, 4.0f);

    // The focus ring needs keyboard navigation to be active as well as focus, so focus gained by a
    // click alone does not draw it.
    if (tavrel::KeyboardNavigationFocus::active && enabled && hasKeyboardFocus(false))
    {
        g.setColour(theme::focusColour());
        g.drawRoundedRectangle(face, 4.0f, 1.5f);
    }

    // Disabled is tested first, so a button that is both toggled and disabled still gets the
    // dimmed ink.
    auto ink = theme::subtext1;
    if (!enabled)
        ink = theme::overlay0;
    else if (toggled)
        ink = theme::improveContrast(theme::mauve, theme::surface0.overlaidWith(toggledFill), 3.0f);
    else if (highlighted)
        ink = theme::text;

    const auto box = juce::Rectangle<float>(20.0f, 20.0f).withCentre(face.getCentre());
    g.setColour(ink);

    if (tool == twiceAsFast || tool == twiceAsSlow)
    {
        g.setFont(juce::Font(13.0f, juce::Font::bold));
        // The signs are the multiplication sign (U+00D7) and the division sign (U+00F7), which
        // make "×2" and "÷2".
        const auto sign = juce::String::charToString(tool == twiceAsFast ? (juce::juce_wchar)0x00d7 : 0x00f7);
        g.drawText(sign + "2", box, juce::Justification::centred, false);
        return;
    }

    auto icon = railIcon(tool);
    // Scales the 24-unit grid to the 20-pixel box, then moves it there: grid point (12, 12)
    // becomes (10, 10), the middle of the box. The stroke width is applied afterwards and is not
    // scaled.
    icon.applyTransform(juce::AffineTransform::scale(box.getWidth() / 24.0f).translated(box.getX(), box.getY()));
    g.strokePath(icon, juce::PathStrokeType(1.7f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// Buttons cannot be copied or default-constructed, so each is built in place. The number passed
// must match its position, since layout goes by position and clicks report the number.
ToolRail::ToolRail()
    : buttons{RailButton(*this, 0), RailButton(*this, 1), RailButton(*this, 2), RailButton(*this, 3),
              RailButton(*this, 4), RailButton(*this, 5), RailButton(*this, 6), RailButton(*this, 7),
              RailButton(*this, 8), RailButton(*this, 9), RailButton(*this, 10)}
{
    setName("Tool rail");
    for (auto& button : buttons)
        addAndMakeVisible(button);
}

ToolRail::~ToolRail() = default;

int ToolRail::buttonSize(int railHeight, bool withExtraButton)
{
    // With the extra button there are 12 squares, three gaps of 13 and a margin of 6 at both ends:
    // 6 + 39 + 6 = 51. Without it one gap falls away, which the added 13 gives back, and 11
    // squares share the height. A rail 411 high gives (411 - 51) / 12 = 30. Below 363 with the
    // extra button the size stays at 26.
    const auto size = withExtraButton ? (railHeight - 51) / 12 : (railHeight + 13 - 51) / 11;
    return std::clamp(size, 26, 38);
}

void ToolRail::paint(juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced(0.5f);
    g.setColour(theme::surface0);
    g.fillRoundedRectangle(area, 6.0f);
    g.setColour(theme::surface2);
    g.drawRoundedRectangle(area, 6.0f, 1.0f);

    g.setColour(theme::surface1);
    // The lines come from the last layout, so a change to the slot or the height shows here only
    // after resized() has run.
    for (const auto y : separators)
        g.drawHorizontalLine(y, 12.0f, (float)getWidth() - 12.0f);
}

void ToolRail::resized()
{
    const auto s = buttonSize(getHeight(), extraSlot != nullptr);
    const auto x = (getWidth() - s) / 2;
    separators.clear();

    auto y = firstButtonY;
    size_t next = 0;

    for (size_t group = 0; group < std::size(groupSizes); ++group)
    {
        if (group > 0)
        {
            // With 30-pixel buttons the first group ends at 156, the line goes to 162 and the next
            // group starts at 169.
            separators.push_back(y + 6);
            y += separatorAdvance;
        }

        for (int i = 0; i < groupSizes[group]; ++i, y += s)
            buttons[next++].setBounds(x, y, s, s);
    }

    // Without an extra component the last separator is left out too, in step with the shorter sum
    // in buttonSize().
    if (extraSlot == nullptr)
        return;

    separators.push_back(y + 6);

    // Adopts the component only if it is not yet a child, so repeated layouts do not add it again
    // or force it visible.
    if (extraSlot->getParentComponent() != this)
        addAndMakeVisible(*extraSlot);

    extraSlot->setBounds(x, y + separatorAdvance, s, s);

    if (auto* drawable = dynamic_cast<juce::DrawableButton*>(extraSlot))
    {
        // Keeps the image near the 20 pixels of the rail's own icons: a side of 38 gives an indent
        // of 9 and leaves exactly 20.
        const auto indent = (s - 20) / 2;
        drawable->setEdgeIndent(indent < 3 ? 2 : indent);
    }
}
