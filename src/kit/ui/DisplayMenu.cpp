/*
 * A button whose popup menu combines the UI sizes from the scaling object with an optional OpenGL
 * switch, and which lays out a theme button beside itself. showMenu() builds the menu and shows it
 * asynchronously; the result comes back to chooseMenuResult(), which passes it to the object that
 * owns the choice. Calling placeInRow() switches painting from the look-and-feel's button to a
 * flat row label.
 */
#include "kit/ui/DisplayMenu.h"

#include "kit/ui/PopupMenuPlacement.h"

namespace tavrel
{
DisplayMenu::DisplayMenu(EditorScaling& scalingToUse, ThemeMenu& menu, OpenGLRendering* openGLToUse)
    : scaling(scalingToUse), themeMenu(menu), openGL(openGLToUse), themeButton(std::make_unique<ThemeButton>(menu))
{
    setName("Display");
    setButtonText("Display");
    setTooltip("UI size and rendering. Drag the bottom-right corner to resize.");
    setWantsKeyboardFocus(true);
    setMouseClickGrabsKeyboardFocus(false);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    theme::state().listeners.add(this);
}

DisplayMenu::~DisplayMenu()
{
    theme::state().listeners.remove(this);

    // The open popup uses menuLookAndFeel, a member of this button, so it has to be dismissed
    // before the members go. The call closes all active popup menus, not just this one.
    if (menuShowing)
        juce::PopupMenu::dismissAllActiveMenus();

    // The theme button was added to this button's parent, not to this button, so it is taken out
    // of there before it is destroyed.
    if (auto* parent = themeButton->getParentComponent())
        parent->removeChildComponent(themeButton.get());

    themeButton.reset();
}

// Both labels are measured and drawn with the theme button's font for a 24 px button, so they
// match whatever the row's height.
juce::Font DisplayMenu::rowFont()
{
    return themeButton->getLookAndFeel().getTextButtonFont(*themeButton, 24);
}

void DisplayMenu::placeInRow(juce::Rectangle<int>& area, bool unclipped)
{
    rowStyle = true;
    scaling.setVisible(false);
    themeMenu.setVisible(false);

    if (openGL != nullptr)
        openGL->setVisible(false);

    auto* parent = getParentComponent();

    if (parent != nullptr && !unclipped)
    {
        auto& editor = scaling.getEditor();
        // The limit is found in editor coordinates and converted to the parent's. With an editor
        // 800 wide and the parent at x 10 inside it, the row ends at 766. The clamp to the area's
        // left edge leaves an empty area, not an inverted one, when the limit lies further left.
        const auto limit = parent->getLocalPoint(&editor, juce::Point<int>(editor.getWidth() - 24, editor.getHeight())).x;
        area.setRight(juce::jmax(area.getX(), juce::jmin(area.getRight(), limit)));
    }

    // Layout can run many times; the theme button is added only when it is not yet in this parent.
    if (parent != nullptr && themeButton->getParentComponent() != parent)
        parent->addAndMakeVisible(*themeButton);

    const auto font = rowFont();
    // Takes a slot from the right end and then a gap of up to 8 px. In an area 300 wide and 30
    // high at the origin, a wanted width of 50 gives bounds at x 250, y 3, 24 high, and leaves
    // 242. A component gets less than it wants, down to zero, once the area runs out.
    const auto place = [&area](juce::Component& component, int wantedWidth)
    {
        const int width = juce::jmin(wantedWidth, area.getWidth());
        const int height = juce::jmin(area.getHeight(), 24);
        component.setBounds(area.getRight() - width, area.getY() + (area.getHeight() - height) / 2, width, height);
        area.removeFromRight(width);
        area.removeFromRight(juce::jmin(area.getWidth(), 8));
    };

    place(*this, juce::roundToInt(font.getStringWidthFloat(getButtonText())) + 8);

    if (parent != nullptr)
        place(*themeButton, juce::roundToInt(font.getStringWidthFloat(themeButton->getButtonText())) + 39);
}

juce::PopupMenu DisplayMenu::buildMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader("UI size");

    const auto sizes = scaling.buildMenu();

    // The items keep the ids that the scaling object gave them, so their results can go back to it
    // unchanged.
    for (juce::PopupMenu::MenuItemIterator items(sizes); items.next();)
        menu.addItem(items.getItem());

    if (openGL != nullptr)
    {
        menu.addSeparator();
        menu.addItem(2001, "OpenGL rendering", true, openGL->isOpenGLEnabled());

        // Why it is off although nobody switched it off.
        if (const auto note = openGL->softwareRendererNote(); note.isNotEmpty())
            menu.addItem(2002, note, false, false);
    }

    return menu;
}

void DisplayMenu::chooseMenuResult(int result)
{
    // 2001 is also above 1000, so the OpenGL item must be tested first. A dismissed menu returns 0
    // and changes nothing.
    if (result == 2001 && openGL != nullptr)
        openGL->setOpenGLEnabled(!openGL->isOpenGLEnabled(), true);
    else if (result >= 1000)
        scaling.selectMenuResult(result);

    // Also removes the open-menu highlight, since the menu's callback has just cleared
    // menuShowing.
    repaint();
}

void DisplayMenu::showMenu()
{
    menuLookAndFeel.prepareFor(*this);
    auto menu = buildMenu();
    menu.setLookAndFeel(&menuLookAndFeel);
    menuShowing = true;
    repaint();
    menu.showMenuAsync(PopupMenuPlacement::place(juce::PopupMenu::Options()
                                                     .withTargetComponent(this)
                                                     .withMaximumNumColumns(1)
                                                     .withStandardItemHeight(24)),
                       [safe = juce::Component::SafePointer<DisplayMenu>(this)](int result)
                       {
                           // The result arrives later, when the button may already be deleted.
                           if (safe == nullptr)
                               return;

                           safe->menuShowing = false;
                           safe->chooseMenuResult(result);
                       });
}

void DisplayMenu::clicked()
{
    showMenu();
}

void DisplayMenu::themeChanged()
{
    repaint();
}

void DisplayMenu::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    auto colour = findColour(juce::TextButton::textColourOffId);

    if (!rowStyle)
    {
        if (!isEnabled())
            colour = colour.withMultipliedAlpha(0.5f);
        else if (down)
            colour = colour.withMultipliedAlpha(0.75f);
        else if (highlighted)
            colour = colour.withMultipliedAlpha(0.9f);

        getLookAndFeel().drawButtonBackground(g, *this, findColour(juce::TextButton::buttonColourId), highlighted,
                                              down);
        g.setColour(colour);
        g.setFont(getLookAndFeel().getTextButtonFont(*this, getHeight()));
        g.drawText(getButtonText(), getLocalBounds().reduced(8, 0), juce::Justification::centred, true);
    }
    else
    {
        if (highlighted || down || menuShowing)
        {
            const auto surface1 = theme::state().colours[(size_t)theme::index(theme::Role::surface1)];
            g.setColour(surface1);
            g.fillRoundedRectangle(getLocalBounds().toFloat(), 4.0f);
            // The highlight replaces the background behind the label, so the text is adjusted to
            // contrast with the new fill. This comes before the fade for a disabled button, which
            // then acts on the adjusted colour.
            colour = theme::improveContrast(colour, surface1, 4.5f);
        }

        if (!isEnabled())
            colour = colour.withMultipliedAlpha(0.5f);

        g.setColour(colour);
        g.setFont(rowFont());
        g.drawText(getButtonText(), getLocalBounds().reduced(4, 0), juce::Justification::centredLeft, false);
    }

    if (showsFocusRing())
    {
        g.setColour(colour);

        if (rowStyle)
            g.drawRoundedRectangle(getLocalBounds().toFloat().reduced(1.0f), 4.0f, 2.0f);
        else
            g.drawRect(getLocalBounds().toFloat().reduced(1.0f), 2.0f);
    }
}
} // namespace tavrel
