/*
 * Lets the user choose a theme selection, a family plus a dark, light or follow-system mode, from
 * a popup menu or from a picker panel. Both work on theme::state(): the menu saves and applies a
 * choice in one go, while the picker applies each choice at once and saves it to the plug-in's own
 * store only when it closes with apply. The picker also writes its previews to the stores of other
 * settings folders and remembers what they held, so that it can put them back. ThemeButton and
 * ThemePicker borrow a ThemeMenu for its store and folders, so the ThemeMenu has to outlive them.
 * Closing runs from the picker through onClose to the button, which detaches the panel at once and
 * deletes it in a later message.
 */
#include "kit/ui/ThemeMenu.h"

#include "kit/ui/PopupMenuPlacement.h"
#include "kit/ui/ThemeAttachment.h"
#include "kit/ui/ThemeDots.h"
#include "kit/Utf8Text.h"

namespace tavrel
{
namespace
{
juce::Colour role(theme::Role r)
{
    // Read from the shared state on each call, so anything painted through it follows the current
    // theme without a cached copy.
    return theme::state().colours[(size_t)theme::index(r)];
}

bool desktopIsDark()
{
    return juce::Desktop::getInstance().isDarkModeActive();
}

// The position is the value of Selection::mode, so the order has to match selectionIsDark: 0 dark,
// 1 light, 2 the desktop's setting.
const char* const modeNames[] = {"Dark", "Light", "Follow system"};

// The palette tables' names are UTF-8 literals of ours.
juce::String nameText(const char* utf8)
{
    // Text that can't be converted becomes an empty name instead of an error.
    return textFromUtf8(utf8).value_or(juce::String());
}

juce::Font textButtonFontFor(juce::TextButton& button, int height)
{
    return button.getLookAndFeel().getTextButtonFont(button, height);
}

void paintFocusRing(juce::Graphics& g, juce::Component& component, juce::Colour colour)
{
    g.setColour(colour);
    // The 2 px stroke straddles its path, so insetting the path by 1 px keeps the whole ring
    // inside the component.
    g.drawRoundedRectangle(component.getLocalBounds().toFloat().reduced(1.0f), 4.0f, 2.0f);
}
} // namespace

namespace theme
{
bool selectionIsDark(Selection selection)
{
    return selection.mode == 2 ? desktopIsDark() : selection.mode == 0;
}

ThemeMenuLookAndFeel::Palette paletteOf(int family, bool dark)
{
    // Variants lie in pairs, the dark one first: family 3 is at index 6 when dark and 7 when
    // light. An out-of-range family is clamped to the first or last one.
    const auto& variant = variants()[(size_t)(juce::jlimit(0, familyCount - 1, family) * 2 + (dark ? 0 : 1))];
    ThemeMenuLookAndFeel::Palette palette;
    palette.isDark = variant.isDark != 0;

    for (size_t i = 0; i < palette.colours.size(); ++i)
        palette.colours[i] = juce::Colour(variant.colours[i]);

    return palette;
}
} // namespace theme

//==============================================================================
void ThemeMenuLookAndFeel::prepareFor(juce::Component& button)
{
    // The menu is drawn by this look-and-feel and not the button's, so the button's popup colours
    // and font have to be copied over before each opening.
    auto& source = button.getLookAndFeel();

    for (const auto id : {juce::PopupMenu::backgroundColourId, juce::PopupMenu::headerTextColourId,
                          juce::PopupMenu::highlightedBackgroundColourId, juce::PopupMenu::textColourId,
                          juce::PopupMenu::highlightedTextColourId})
        setColour(id, source.findColour(id));

    menuFont = source.getPopupMenuFont();
    swatchOutline = findColour(juce::PopupMenu::textColourId).withAlpha(0.35f);

    // Worked out afresh for each opening, because in mode 2 the desktop may have changed its
    // darkness since the last one.
    const bool dark = theme::selectionIsDark(theme::state().selection);
    previews.clear();
    familyNames.clear();

    for (int family = 0; family < theme::familyCount; ++family)
    {
        // The key is the item ID that buildMenu gives the family, which is how the drawing code
        // finds the palette.
        previews[100 + family] = theme::paletteOf(family, dark);
        familyNames.add(nameText(theme::families()[(size_t)family].displayName));
    }
}

void ThemeMenuLookAndFeel::drawPopupMenuItemWithOptions(juce::Graphics& g, const juce::Rectangle<int>& area,
                                                        bool isHighlighted, const juce::PopupMenu::Item& item,
                                                        const juce::PopupMenu::Options& options)
{
    // The base class paints the row first; the swatches then go on top of its background and
    // highlight.
    RoundedShapes::drawPopupMenuItemWithOptions(g, area, isHighlighted, item, options);

    const auto preview = previews.find(item.itemID);

    // Mode items use IDs 1 to 3 and have no entry in previews, so they get no swatches.
    if (preview == previews.end() || item.subMenu != nullptr)
        return;

    const theme::Role swatchRoles[] = {theme::Role::base, theme::Role::surface0, theme::Role::mauve, theme::Role::teal,
                                       theme::Role::peach};
    // Centres the 8 px swatch in the row: a 24 px row puts it at 8 to 16.
    const int y = area.getY() + area.getHeight() / 2 - 4;

    for (int k = 0; k < 5; ++k)
    {
        // Five 8 px swatches at a 10 px pitch: the first starts 58 px from the right edge and the
        // last ends 10 px from it.
        const auto x = (float)(area.getRight() - 58 + 10 * k);
        g.setColour(preview->second.colours[(size_t)theme::index(swatchRoles[k])]);
        g.fillRoundedRectangle(x, (float)y, 8.0f, 8.0f, 2.0f);
        g.setColour(swatchOutline);
        // The 0.25 px inset is half the stroke width, so the outline stays within the 8 px square.
        g.drawRoundedRectangle(x + 0.25f, (float)y + 0.25f, 7.5f, 7.5f, 2.0f, 0.5f);
    }
}

juce::Font ThemeMenuLookAndFeel::getPopupMenuFont()
{
    return menuFont;
}

void ThemeMenuLookAndFeel::getIdealPopupMenuItemSizeWithOptions(const juce::String& text, bool isSeparator,
                                                                int standardMenuItemHeight, int& idealWidth,
                                                                int& idealHeight,
                                                                const juce::PopupMenu::Options& options)
{
    RoundedShapes::getIdealPopupMenuItemSizeWithOptions(text, isSeparator, standardMenuItemHeight, idealWidth,
                                                        idealHeight, options);

    // Only the text is passed in here, not the item ID, so families are recognised by name. The
    // extra 60 px make room for the swatches, which reach 58 px in from the right.
    if (!isSeparator && familyNames.contains(text))
        idealWidth += 60;
}

//==============================================================================
ThemeMenu::ThemeMenu(juce::String folder, juce::File base)
    : settings(folder, base), settingsFolder(std::move(folder)), baseFolder(std::move(base))
{
    setName("Colour theme");
    setButtonText(nameText(theme::variants()[(size_t)theme::state().variantIndex].displayName));
    setTooltip("Choose the colour theme. Your choice is remembered.");
    setWantsKeyboardFocus(true);
    setMouseClickGrabsKeyboardFocus(false);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    theme::state().listeners.add(this);
}

ThemeMenu::~ThemeMenu()
{
    theme::state().listeners.remove(this);

    // An open menu draws through menuLookAndFeel, a member of this object, so it is dismissed
    // before that member is destroyed.
    if (menuShowing)
        juce::PopupMenu::dismissAllActiveMenus();
}

juce::PopupMenu ThemeMenu::buildMenu(bool columnBreak) const
{
    const auto current = theme::state().selection;
    juce::PopupMenu menu;

    // IDs start at 1 because a popup menu reports 0 when it is dismissed without a choice.
    for (int mode = 0; mode < 3; ++mode)
        menu.addItem(mode + 1, modeNames[mode], true, current.mode == mode);

    if (columnBreak)
        menu.addColumnBreak();
    else
        menu.addSeparator();

    for (int family = 0; family < theme::familyCount; ++family)
        menu.addItem(100 + family, nameText(theme::families()[(size_t)family].displayName), true,
                     current.family == family);

    return menu;
}

void ThemeMenu::showMenuFor(juce::Component& target)
{
    // Has to come before any measuring: the item sizes below depend on menuFont and familyNames.
    menuLookAndFeel.prepareFor(target);
    const auto options = PopupMenuPlacement::place(
        juce::PopupMenu::Options().withTargetComponent(&target).withMaximumNumColumns(1).withStandardItemHeight(24));

    auto menu = buildMenu(false);

    // Too tall for the room the host gives it: modes and families side by side.
    if (auto* host = options.getParentComponent())
    {
        const int border = menuLookAndFeel.getPopupMenuBorderSizeWithOptions(options);
        int tallest = 0;

        // Adds up the row heights as the menu's own look-and-feel will report them, separator
        // included.
        for (juce::PopupMenu::MenuItemIterator items(menu); items.next();)
        {
            int width = 0, height = 0;
            auto& item = items.getItem();
            menuLookAndFeel.getIdealPopupMenuItemSizeWithOptions(item.text, item.isSeparator, 24, width, height,
                                                                 options);
            tallest += height;
        }

        // With a border of 2 and rows adding up to 320, the menu needs 324 px, and a host less
        // than 354 px high gets the two-column form.
        if (host->getHeight() - 2 * border - 26 < tallest + 2 * border)
            menu = buildMenu(true);
    }

    // Set after the possible rebuild, since assigning a new menu replaces the whole object.
    menu.setLookAndFeel(&menuLookAndFeel);
    menuShowing = true;
    // The menu outlasts this call, so the callback holds a SafePointer and does nothing if the
    // ThemeMenu has been deleted by then.
    menu.showMenuAsync(options,
                       [safe = juce::Component::SafePointer<ThemeMenu>(this)](int result)
                       {
                           if (safe == nullptr)
                               return;

                           safe->menuShowing = false;
                           safe->chooseMenuResult(result);
                       });
}

void ThemeMenu::chooseMenuResult(int result)
{
    // Starts from the current selection, so choosing a mode keeps the family and choosing a family
    // keeps the mode.
    auto selection = theme::state().selection;

    // Result 3 becomes mode 2 and result 104 becomes family 4. A dismissed menu gives 0 and ends
    // in the return below.
    if (result >= 1 && result <= 3)
        selection.mode = result - 1;
    else if (result >= 100 && result < 100 + theme::familyCount)
        selection.family = result - 100;
    else
        return;

    // Picking the item that is already ticked causes no write and no theme change.
    if (selection == theme::state().selection)
        return;

    // The outcome is only recorded; the theme is applied below whether or not the save worked.
    lastSaveSucceeded = theme::saveSelection(settings, selection);
    theme::applySelection(selection, desktopIsDark());
    themeChanged();
}

void ThemeMenu::themeChanged()
{
    setButtonText(nameText(theme::variants()[(size_t)theme::state().variantIndex].displayName));
    repaint();
}

void ThemeMenu::clicked()
{
    showMenuFor(*this);
}

void ThemeMenu::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    auto& lf = getLookAndFeel();
    lf.drawButtonBackground(g, *this, findColour(juce::TextButton::buttonColourId), highlighted, down);

    auto colour = findColour(juce::TextButton::textColourOffId);

    if (!isEnabled())
        colour = colour.withMultipliedAlpha(0.5f);
    else if (down)
        colour = colour.withMultipliedAlpha(0.75f);
    else if (highlighted)
        colour = colour.withMultipliedAlpha(0.9f);

    // The width inside the 8 px margins goes to the dots first, then the gap, then the text, so no
    // part turns negative. A 100 px button gives 84: 25 for the dots, 6 for the gap and 53 for the
    // text. A 30 px one gives 14, all for the dots.
    const int inner = juce::jmax(0, getWidth() - 16);
    // Three 7 px dots set 9 px apart span 9 + 9 + 7 = 25 px.
    const int dots = juce::jmin(inner, 25);
    const int gap = juce::jmin(inner - dots, 6);
    theme::paintThemeDots(g, juce::Rectangle<int>(8, 0, dots, getHeight()).toFloat());

    g.setColour(colour);
    g.setFont(textButtonFontFor(*this, getHeight()));
    g.drawText(getButtonText(), juce::Rectangle<int>(8 + dots + gap, 0, inner - dots - gap, getHeight()),
               juce::Justification::centred, true);

    if (showsFocusRing())
    {
        g.setColour(findColour(juce::TextButton::textColourOffId));
        g.drawRect(getLocalBounds().toFloat().reduced(1.0f), 2.0f);
    }
}

//==============================================================================
ThemeButton::ClickCatcher::ClickCatcher(std::function<void()> callback) : onClick(std::move(callback))
{
    setName("Theme picker backdrop");
}

// Reacts to the press, not the release. The callback closes the picker, which also retires this
// component, so the owner must keep it alive until the handler has returned.
void ThemeButton::ClickCatcher::mouseDown(const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

ThemeButton::ThemeButton(ThemeMenu& menu) : themeMenu(menu)
{
    setName("Theme");
    setButtonText("Theme");
    setTooltip("Try the colour themes; Apply keeps the one you like.");
    setWantsKeyboardFocus(true);
    setMouseClickGrabsKeyboardFocus(false);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    theme::state().listeners.add(this);
}

// With a picker still open, the ThemeMenu has to exist here, because the picker's destructor may
// use its baseFolder to restore the other stores.
ThemeButton::~ThemeButton()
{
    theme::state().listeners.remove(this);

    // An open picker reverts itself as it goes.
    picker.reset();
    catcher.reset();
    retiringPicker.reset();
    retiringCatcher.reset();
}

void ThemeButton::showPicker()
{
    if (picker != nullptr)
        return;

    juce::Component* container = nullptr;

    // Walks up to the nearest ancestor that has a popup host among its direct children. The picker
    // goes into that ancestor, beside the host and not inside it.
    for (auto* c = getParentComponent(); c != nullptr && container == nullptr; c = c->getParentComponent())
        for (auto* child : c->getChildren())
            if (dynamic_cast<PopupMenuPlacement::Host*>(child) != nullptr)
            {
                container = c;
                break;
            }

    // Without such a host the top-level component serves. If the button is itself the top level
    // there is nothing to open over, and no picker is made.
    if (container == nullptr)
        container = getTopLevelComponent() != this ? getTopLevelComponent() : nullptr;

    if (container == nullptr)
        return;

    catcher = std::make_unique<ClickCatcher>(
        [this]
        {
            if (picker != nullptr)
                picker->close(true);
        });
    // Added before the picker and filling the container, so it lies beneath the panel and receives
    // the clicks that miss it.
    container->addAndMakeVisible(*catcher);
    catcher->setBounds(container->getLocalBounds());

    picker = std::make_unique<ThemePicker>(themeMenu,
                                           findThemeSharingTargets(themeMenu.settingsFolder, themeMenu.baseFolder));
    picker->setLookAndFeel(&getLookAndFeel());
    // Each way of closing the picker ends here, whether applied or cancelled, so the button needs
    // no separate clean-up for either.
    picker->onClose = [this](bool) { retirePicker(); };
    container->addAndMakeVisible(*picker);

    const auto bounds = container->getLocalBounds();
    const auto button = container->getLocalArea(this, getLocalBounds());
    // The free height under and over the button, keeping 4 px from the button and 4 px from the
    // container's edge.
    const int below = (bounds.getBottom() - 4) - (button.getBottom() + 4);
    const int above = (button.getY() - 4) - (bounds.getY() + 4);
    const int room = juce::jmax(below, above);

    int rowHeight = 24;

    // Shrinks the rows one pixel at a time, down to 18. Without sharing targets and with 220 px of
    // room, the heights run 256, 246, 236, 226 and 216, so it stops at a row height of 20.
    while (picker->preferredSize(rowHeight).height > room && rowHeight > 18)
        --rowHeight;

    auto size = picker->preferredSize(rowHeight);

    // If even 18 px rows don't fit beside the button, the panel takes the container's height less
    // the margins and may cover the button.
    if (size.height > room)
        size.height = juce::jmax(0, bounds.getHeight() - 8);

    const int available = juce::jmax(0, bounds.getWidth() - 8);
    size.width = juce::jmin(size.width, available);
    picker->setRowHeight(rowHeight);

    // Below the button is preferred, then above it; the container's top is the fallback when
    // neither side is tall enough.
    int y = bounds.getY() + 4;

    if (size.height <= below)
        y = button.getBottom() + 4;
    else if (size.height <= above)
        y = button.getY() - size.height - 4;

    // The inner jmax keeps the upper limit from dropping under the lower one, which jlimit
    // requires.
    y = juce::jlimit(bounds.getY() + 4, juce::jmax(bounds.getY() + 4, bounds.getBottom() - 4 - size.height), y);

    // The panel is centred unless lining up its right edge with the button's puts it further
    // right. In an 800 px container a 400 px panel is centred at x = 200; a button ending at 780
    // moves it to 380, and the limit is 396.
    const int centred = bounds.getX() + 4 + (available - size.width) / 2;
    const int x = juce::jlimit(bounds.getX() + 4, bounds.getX() + 4 + juce::jmax(0, available - size.width),
                               juce::jmax(button.getRight() - size.width, centred));

    picker->setBounds(x, y, size.width, size.height);
    picker->toFront(false);

    // Focus can only be taken by a component that is on screen. The picker needs it for the arrow,
    // Return and Escape keys.
    if (picker->isShowing())
        picker->grabKeyboardFocus();

    repaint();
}

void ThemeButton::retirePicker()
{
    // Both components leave the container now, so they vanish at once even though they are deleted
    // later.
    if (picker != nullptr)
    {
        if (auto* parent = picker->getParentComponent())
            parent->removeChildComponent(picker.get());

        picker->onClose = nullptr;
    }

    if (catcher != nullptr)
        if (auto* parent = catcher->getParentComponent())
            parent->removeChildComponent(catcher.get());

    // Deleted later: this runs inside the picker's own handlers.
    retiringPicker = std::move(picker);
    retiringCatcher = std::move(catcher);
    // By now picker is null, so the repaint drops the plate that marks an open picker.
    repaint();

    juce::MessageManager::callAsync(
        [safe = juce::Component::SafePointer<ThemeButton>(this)]
        {
            if (safe == nullptr)
                return;

            // The picker borrowed the button's look-and-feel in showPicker, so the link is cut
            // before the picker is deleted.
            if (safe->retiringPicker != nullptr)
                safe->retiringPicker->setLookAndFeel(nullptr);

            safe->retiringPicker.reset();
            safe->retiringCatcher.reset();
        });
}

void ThemeButton::themeChanged()
{
    repaint();
}

void ThemeButton::clicked()
{
    // Pressing the button while the picker is open keeps the previewed theme, just as a click on
    // the backdrop does.
    if (picker != nullptr)
        picker->close(true);
    else
        showPicker();
}

void ThemeButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    auto colour = findColour(juce::TextButton::textColourOffId);

    // The plate also stays while the picker is open. The text then sits on surface1, so its colour
    // is adjusted against that.
    if (picker != nullptr || highlighted || down)
    {
        g.setColour(role(theme::Role::surface1));
        g.fillRoundedRectangle(getLocalBounds().toFloat(), 4.0f);
        colour = theme::improveContrast(colour, role(theme::Role::surface1), 4.5f);
    }

    // The same split as in ThemeMenu::paintButton, but with 4 px margins: dots first, then gap,
    // then text.
    const int inner = juce::jmax(0, getWidth() - 8);
    const int dots = juce::jmin(inner, 25);
    const int gap = juce::jmin(inner - dots, 6);
    theme::paintThemeDots(g, juce::Rectangle<int>(4, 0, dots, getHeight()).toFloat());

    g.setColour(colour);
    g.setFont(textButtonFontFor(*this, getHeight()));
    g.drawText(getButtonText(), juce::Rectangle<int>(4 + dots + gap, 0, inner - dots - gap, getHeight()),
               juce::Justification::centredLeft, false);

    if (showsFocusRing())
        paintFocusRing(g, *this, findColour(juce::TextButton::textColourOffId));
}

//==============================================================================
ThemePicker::ThemePicker(ThemeMenu& menu, std::vector<ThemeSharingTarget> sharingTargets)
    : themeMenu(menu), targets(std::move(sharingTargets)), startSelection(theme::state().selection),
      previewSelection(theme::state().selection)
{
    // Paired with the decrement in the destructor, so the count follows the number of live
    // pickers.
    ++theme::openPickerCount;
    setName("Theme picker");
    setWantsKeyboardFocus(true);

    // Read before any preview is written, and in the order of targets, since revertSharedTargets
    // matches the two lists by index.
    for (const auto& target : targets)
    {
        SettingsStore store(target.settingsFolder, themeMenu.baseFolder);
        targetStartSelections.push_back(theme::loadSelection(store));
    }

    cancelButton.setName("Cancel theme");
    cancelButton.setButtonText("Cancel");
    cancelButton.setTooltip("Go back to the theme you had. Escape does the same.");
    applyButton.setName("Apply theme");
    applyButton.setButtonText("Apply");
    // Drawn on its accent fill by any look-and-feel: the editor's paints a
    // plain plate unless the button is its primary one, and plain JUCE takes
    // the button colour.
    applyButton.getProperties().set("primary", true);
    applyButton.setTooltip("Keep this theme. A click anywhere else keeps it too.");
    shareToggle.setName("Share theme");
    shareToggle.setButtonText("Use it in my other TAVREL plugins too");
    shareToggle.setTooltip(
        "Each theme you try shows in your other open TAVREL plugins too; Cancel puts theirs back.");
    // Sharing starts switched on, but the targets' stores stay untouched until a row is chosen,
    // the toggle is clicked or the picker applies.
    shareToggle.setToggleState(true, juce::dontSendNotification);

    // A mouse click on these buttons leaves the keyboard focus with the picker, so its keys go on
    // working.
    for (juce::Button* button : {(juce::Button*)&cancelButton, (juce::Button*)&applyButton, (juce::Button*)&shareToggle})
        button->setMouseClickGrabsKeyboardFocus(false);

    cancelButton.onClick = [this] { close(false); };
    applyButton.onClick = [this] { close(true); };
    shareToggle.onClick = [this] { shareWithTargets(); };

    addAndMakeVisible(cancelButton);
    addAndMakeVisible(applyButton);

    // The toggle is only shown if there is something to share with; resized and preferredSize make
    // the same test.
    if (!targets.empty())
        addAndMakeVisible(shareToggle);

    theme::state().listeners.add(this);
    applyColours();
}

ThemePicker::~ThemePicker()
{
    // Unregistered first, so that restoring the theme below can't call themeChanged on a picker
    // that is being destroyed.
    theme::state().listeners.remove(this);

    // Destroyed while still previewing: everything goes back as it was.
    if (!closed)
    {
        closed = true;
        revertSharedTargets();
        theme::applySelection(startSelection, desktopIsDark());
    }

    --theme::openPickerCount;
}

void ThemePicker::close(bool apply)
{
    // Only the first close counts. Later calls, and the destructor's revert, find the flag set and
    // leave the result alone.
    if (closed)
        return;

    closed = true;

    if (apply)
    {
        // This is the only place where the picker writes to the plug-in's own store; its previews
        // are applied without being saved.
        themeMenu.lastSaveSucceeded = theme::saveSelection(themeMenu.settings, previewSelection);
        theme::applySelection(previewSelection, desktopIsDark());
        themeMenu.themeChanged();
        // Brings the targets to the final choice if they don't have it yet, or puts them back if
        // the toggle is off.
        shareWithTargets();
    }
    else
    {
        // The plug-in's own store still holds the old selection, so only the targets' stores and
        // the applied theme need restoring.
        revertSharedTargets();
        theme::applySelection(startSelection, desktopIsDark());
    }

    // Comes last, because the button's callback detaches the panel and takes it out of use.
    if (onClose)
        onClose(apply);
}

void ThemePicker::selectFamily(int family)
{
    // Previews the choice in this plug-in first and then passes it on to the targets, without
    // saving it here.
    previewSelection.family = juce::jlimit(0, theme::familyCount - 1, family);
    theme::applySelection(previewSelection, desktopIsDark());
    shareWithTargets();
    repaint();
}

void ThemePicker::selectMode(int mode)
{
    previewSelection.mode = juce::jlimit(0, 2, mode);
    theme::applySelection(previewSelection, desktopIsDark());
    shareWithTargets();
    repaint();
}

void ThemePicker::shareWithTargets()
{
    // Switching the toggle off also comes through here and undoes what was shared before.
    if (targets.empty() || !shareToggle.getToggleState())
    {
        revertSharedTargets();
        return;
    }

    // Choosing the same row again, or applying what is already shared, writes nothing.
    if (shared && lastShared == previewSelection)
        return;

    for (const auto& target : targets)
        theme::saveSelection(SettingsStore(target.settingsFolder, themeMenu.baseFolder), previewSelection);

    shared = true;
    lastShared = previewSelection;
}

void ThemePicker::revertSharedTargets()
{
    if (!shared)
        return;

    // Each store gets back the selection read in the constructor, not the one shared just before.
    for (size_t i = 0; i < juce::jmin(targets.size(), targetStartSelections.size()); ++i)
        theme::saveSelection(SettingsStore(targets[i].settingsFolder, themeMenu.baseFolder), targetStartSelections[i]);

    // Clearing the flag makes the next share write again, even if the selection equals lastShared.
    shared = false;
}

int ThemePicker::familyColumnWidth(int height) const
{
    const juce::Font font(0.6f * (float)height);
    float widest = 0.0f;

    for (const auto& family : theme::families())
        widest = juce::jmax(widest, font.getStringWidthFloat(nameText(family.displayName)));

    // 118 is the 22 px tick area and the 76 px swatch area that paintRow cuts off, plus 20 px to
    // spare for the name.
    return juce::roundToInt(widest) + 118;
}

ThemePicker::Size ThemePicker::preferredSize(int height) const
{
    const juce::Font font(0.6f * (float)height);
    float widest = 0.0f;

    for (const auto* mode : modeNames)
        widest = juce::jmax(widest, font.getStringWidthFloat(mode));

    const int modeWidth = juce::roundToInt(widest);
    // The 28 px for two 8 px margins and the 12 px gap are included, so the right column gets at
    // least 150 px. A mode name of 108 px still gives 178; one of 109 px gives 179.
    const int width = familyColumnWidth(height) + (modeWidth + 42 > 150 ? modeWidth + 70 : 178);
    // Three mode rows plus the buttons: 26 + 6 + 26 = 58, with 12 to spare, makes 70. The toggle
    // adds 6 + 40, making 116. At a row height of 24 the ten family rows decide: 240 + 16 = 256.
    const int controls = targets.empty() ? 70 + 3 * height : 116 + 3 * height;
    return {width, juce::jmax(10 * height, controls) + 16};
}

void ThemePicker::setRowHeight(int height)
{
    rowHeight = height;
    // Called directly because the column widths depend on the row height, even when the panel's
    // bounds stay the same.
    resized();
    repaint();
}

juce::Rectangle<int> ThemePicker::rightColumn() const
{
    // In a narrow panel the family column is served first, then the gap, and the right column gets
    // what is left, down to zero.
    const int inner = juce::jmax(0, getWidth() - 16);
    const int familyWidth = juce::jmin(familyColumnWidth(rowHeight), inner);
    const int gap = juce::jmin(inner - familyWidth, 12);
    return {8 + familyWidth + gap, 8, inner - familyWidth - gap, juce::jmax(0, getHeight() - 16)};
}

juce::Rectangle<int> ThemePicker::familyRow(int index) const
{
    const int inner = juce::jmax(0, getWidth() - 16);
    return {8, 8 + index * rowHeight, juce::jmin(familyColumnWidth(rowHeight), inner), rowHeight};
}

juce::Rectangle<int> ThemePicker::modeRow(int index) const
{
    const auto column = rightColumn();
    return {column.getX(), 8 + index * rowHeight, column.getWidth(), rowHeight};
}

void ThemePicker::resized()
{
    // Filled from the bottom up: Apply, Cancel above it, then the toggle. Each slice is capped at
    // the height left, so a short panel gives smaller or empty controls.
    auto column = rightColumn();
    applyButton.setBounds(column.removeFromBottom(juce::jmin(column.getHeight(), 26)));
    column.removeFromBottom(juce::jmin(column.getHeight(), 6));
    cancelButton.setBounds(column.removeFromBottom(juce::jmin(column.getHeight(), 26)));

    if (!targets.empty())
    {
        column.removeFromBottom(juce::jmin(column.getHeight(), 6));
        shareToggle.setBounds(column.removeFromBottom(juce::jmin(column.getHeight(), 40)));
    }
}

ThemePicker::RowRef ThemePicker::rowAt(juce::Point<int> point) const
{
    for (int i = 0; i < 3; ++i)
        if (modeRow(i).contains(point))
            return {true, i};

    for (int i = 0; i < theme::familyCount; ++i)
        if (familyRow(i).contains(point))
            return {false, i};

    // The default RowRef has index -1, which callers read as no row.
    return {};
}

// The buttons hold copies of these colours, unlike the painted parts that call role each time, so
// this has to run again after each theme change.
void ThemePicker::applyColours()
{
    const auto accent = theme::state().accentColour;
    const auto mantle = role(theme::Role::mantle);
    cancelButton.setColour(juce::TextButton::buttonColourId, role(theme::Role::surface0));
    cancelButton.setColour(juce::TextButton::textColourOffId,
                           theme::improveContrast(role(theme::Role::text), role(theme::Role::surface0), 4.5f));
    applyButton.setColour(juce::TextButton::buttonColourId, accent);
    applyButton.setColour(juce::TextButton::textColourOffId, theme::textColourOn(accent, 4.5f));
    shareToggle.setColour(juce::ToggleButton::textColourId,
                          theme::improveContrast(role(theme::Role::subtext1), mantle, 4.5f));
    shareToggle.setColour(juce::ToggleButton::tickColourId, theme::improveContrast(accent, mantle, 3.0f));
    shareToggle.setColour(juce::ToggleButton::tickDisabledColourId,
                          theme::improveContrast(role(theme::Role::overlay1), mantle, 3.0f));
}

void ThemePicker::paintRow(juce::Graphics& g, juce::Rectangle<int> row, const juce::String& text, bool selected,
                           bool hovered, const ThemeMenuLookAndFeel::Palette* palette) const
{
    // Needed even for a plain row, which isn't filled: the text colour is chosen against whatever
    // lies behind it.
    const auto background = role(selected  ? theme::Role::surface1
                                 : hovered ? theme::Role::surface0
                                           : theme::Role::mantle);

    if (selected || hovered)
    {
        g.setColour(background);
        g.fillRoundedRectangle(row.toFloat().reduced(1.0f), 2.0f);
    }

    auto rest = row;
    const auto tick = rest.removeFromLeft(juce::jmin(22, rest.getWidth()));

    if (selected)
    {
        g.setColour(theme::improveContrast(theme::state().accentColour, background, 3.0f));
        g.drawText(juce::String::charToString((juce::juce_wchar)0x2713), tick, juce::Justification::centred, false);
    }

    // Mode rows pass no palette, so their text may use the full remaining width.
    if (palette != nullptr)
    {
        const auto swatches = rest.removeFromRight(juce::jmin(rest.getWidth(), 76));
        // At a row height of 24 the side is capped at 11 px, and five swatches with 3 px gaps take
        // 67 of the 76 px. At 18 the side is 8.28 px.
        const float side = juce::jmin(0.46f * (float)rowHeight, 11.0f);
        const theme::Role roles[] = {theme::Role::base, theme::Role::surface0, theme::Role::mauve, theme::Role::teal,
                                     theme::Role::peach};
        const float y = (float)swatches.getCentreY() - side * 0.5f;

        for (int k = 0; k < 5; ++k)
        {
            const float x = (float)swatches.getX() + (float)k * (side + 3.0f);
            g.setColour(palette->colours[(size_t)theme::index(roles[k])]);
            g.fillRoundedRectangle(x, y, side, side, 2.0f);
            g.setColour(role(theme::Role::overlay0).withAlpha(0.7f));
            g.drawRoundedRectangle(x + 0.25f, y + 0.25f, side - 0.5f, side - 0.5f, 2.0f, 0.5f);
        }
    }

    g.setColour(theme::improveContrast(role(theme::Role::text), background, 4.5f));
    g.drawText(text, rest, juce::Justification::centredLeft, true);
}

void ThemePicker::paint(juce::Graphics& g)
{
    // The half-pixel inset centres the 1 px outline on whole pixels inside the panel.
    const auto plate = juce::Rectangle<float>(0.5f, 0.5f, (float)juce::jmax(0, getWidth() - 1),
                                              (float)juce::jmax(0, getHeight() - 1));
    g.setColour(role(theme::Role::mantle));
    g.fillRoundedRectangle(plate, 6.0f);
    g.setColour(role(theme::Role::overlay2));
    g.drawRoundedRectangle(plate, 6.0f, 1.0f);

    // The same 0.6 factor as in familyColumnWidth and preferredSize, so the measured widths match
    // the text drawn.
    g.setFont(juce::Font(0.6f * (float)rowHeight));

    for (int mode = 0; mode < 3; ++mode)
        paintRow(g, modeRow(mode), modeNames[mode], previewSelection.mode == mode, hover == RowRef{true, mode},
                 nullptr);

    // Taken from the previewed mode, so changing the mode switches all family swatches between
    // their dark and light variants.
    const bool dark = theme::selectionIsDark(previewSelection);

    for (int family = 0; family < theme::familyCount; ++family)
    {
        const auto palette = theme::paletteOf(family, dark);
        paintRow(g, familyRow(family), nameText(theme::families()[(size_t)family].displayName),
                 previewSelection.family == family, hover == RowRef{false, family}, &palette);
    }

    const auto column = rightColumn();
    g.setColour(role(theme::Role::surface1));
    // A divider under the eighth family row, at y = 200 for 24 px rows. It starts at x = 30, past
    // the 8 px margin and the 22 px tick area.
    g.fillRect(30.0f, (float)(8 + 8 * rowHeight), (float)(familyRow(0).getRight() - 30), 1.0f);
    // Runs down the middle of the 12 px gap between the columns.
    g.fillRect((float)column.getX() - 6.0f, 10.0f, 1.0f, (float)juce::jmax(0, getHeight() - 20));
    // Sits 6 px below the last mode row: at a row height of 24 the rows end at 80 and the line is
    // at 86.
    g.fillRect((float)column.getX(), (float)(3 * rowHeight + 14), (float)column.getWidth(), 1.0f);
}

void ThemePicker::mouseMove(const juce::MouseEvent& event)
{
    const auto row = rowAt(event.getPosition());

    // Moving within one row changes nothing, so it causes no repaint.
    if (row == hover)
        return;

    hover = row;
    setMouseCursor(row.index >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void ThemePicker::mouseExit(const juce::MouseEvent&)
{
    hover = {};
    setMouseCursor(juce::MouseCursor::NormalCursor);
    repaint();
}

void ThemePicker::mouseDown(const juce::MouseEvent& event)
{
    const auto row = rowAt(event.getPosition());

    if (row.index < 0)
        return;

    if (row.isModeRow)
        selectMode(row.index);
    else
        selectFamily(row.index);
}

void ThemePicker::mouseDoubleClick(const juce::MouseEvent& event)
{
    // The presses of the double-click have already previewed the row through mouseDown, so closing
    // only has to keep it.
    if (rowAt(event.getPosition()).index >= 0)
        close(true);
}

bool ThemePicker::keyPressed(const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        close(false);
        return true;
    }

    if (key == juce::KeyPress::returnKey)
    {
        close(true);
        return true;
    }

    // Once closed, the arrow keys are left unhandled and can't start another preview.
    if (closed)
        return false;

    if (key == juce::KeyPress::downKey)
        selectFamily((previewSelection.family + 1) % theme::familyCount);
    else if (key == juce::KeyPress::upKey)
        selectFamily((previewSelection.family + 9) % theme::familyCount);
    else if (key == juce::KeyPress::rightKey)
        selectMode((previewSelection.mode + 1) % 3);
    else if (key == juce::KeyPress::leftKey)
        selectMode((previewSelection.mode + 2) % 3);
    else
        return false;

    return true;
}

void ThemePicker::themeChanged()
{
    applyColours();
    repaint();
}
} // namespace tavrel
