#pragma once

#include "kit/ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The rounded popup menus, text fields and window frames that every
// look-and-feel of the kit shares. Message thread only.
//
// The switch is the look-and-feel's popup background colour: fully opaque
// (alpha 255) means "draw like the base class", anything else means "draw
// rounded". The themed look-and-feels store that colour with alpha 254,
// which is filled as opaque, so an application that sets an opaque popup
// background gets its base class's menus back.

namespace tavrel::theme
{
// A fill colour with alpha 254 is the rounded style's way of saying
// "opaque": it is painted with alpha 255.
inline juce::Colour opaqueFill(juce::Colour colour)
{
    return colour.getAlpha() == 254 ? colour.withAlpha((juce::uint8)255) : colour;
}

template <typename Base>
class RoundedShapes : public Base
{
public:
    using Base::Base;

    // True while the popup background is not fully opaque.
    bool drawsRounded() const
    {
        return this->findColour(juce::PopupMenu::backgroundColourId).getAlpha() != 255;
    }

    void drawPopupMenuBackgroundWithOptions(juce::Graphics& g, int width, int height,
                                            const juce::PopupMenu::Options& options) override
    {
        if (!drawsRounded())
        {
            Base::drawPopupMenuBackgroundWithOptions(g, width, height, options);
            return;
        }

        const auto area = halfInset(width, height);
        g.setColour(opaqueFill(this->findColour(juce::PopupMenu::backgroundColourId)));
        g.fillRoundedRectangle(area, 4.0f);
        g.setColour(overlay2);
        g.drawRoundedRectangle(area, 4.0f, 1.0f);
    }

    // The plain item drawing: PopupMenu reaches it through the base class's
    // drawPopupMenuItemWithOptions, so look-and-feels that override that one
    // keep the rounded highlight by calling their base.
    void drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override
    {
        if (isSeparator || !isActive || !isHighlighted || !drawsRounded())
        {
            Base::drawPopupMenuItem(g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text,
                                    shortcutKeyText, icon, textColour);
            return;
        }

        g.setColour(this->findColour(juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRoundedRectangle((float)area.getX() + 2.0f, (float)area.getY() + 1.0f,
                               (float)juce::jmax(area.getWidth() - 4, 0), (float)juce::jmax(area.getHeight() - 2, 0),
                               2.0f);

        // The stock drawing without its square highlight, in the highlight's text colour.
        const auto highlightedText = this->findColour(juce::PopupMenu::highlightedTextColourId);
        Base::drawPopupMenuItem(g, area, isSeparator, isActive, false, isTicked, hasSubMenu, text, shortcutKeyText,
                                icon, &highlightedText);
    }

    void drawPopupMenuUpDownArrowWithOptions(juce::Graphics& g, int width, int height, bool isScrollUpArrow,
                                             const juce::PopupMenu::Options& options) override
    {
        if (!drawsRounded())
        {
            Base::drawPopupMenuUpDownArrowWithOptions(g, width, height, isScrollUpArrow, options);
            return;
        }

        // The arrow strip sits at the menu's top or bottom edge: only those
        // two corners follow the menu's rounding.
        juce::Path clip;
        clip.addRoundedRectangle(1.0f, isScrollUpArrow ? 1.0f : 1.0f - (float)height,
                                 (float)juce::jmax(width - 2, 0), (float)juce::jmax(2 * height - 2, 0), 3.5f, 3.5f,
                                 isScrollUpArrow, isScrollUpArrow, !isScrollUpArrow, !isScrollUpArrow);

        juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(clip);
        Base::drawPopupMenuUpDownArrowWithOptions(g, width, height, isScrollUpArrow, options);
    }

    void fillTextEditorBackground(juce::Graphics& g, int width, int height, juce::TextEditor& editor) override
    {
        if (isInAlertWindow(editor) || !drawsRounded())
        {
            Base::fillTextEditorBackground(g, width, height, editor);
            return;
        }

        g.setColour(opaqueFill(editor.findColour(juce::TextEditor::backgroundColourId)));
        g.fillRoundedRectangle(0.0f, 0.0f, (float)width, (float)height, 4.0f);
    }

    void drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor) override
    {
        if (isInAlertWindow(editor) || !drawsRounded())
        {
            Base::drawTextEditorOutline(g, width, height, editor);
            return;
        }

        if (!editor.isEnabled())
            return;

        const bool focused = editor.hasKeyboardFocus(true) && !editor.isReadOnly();
        const float thickness = focused ? 2.0f : 1.0f;
        g.setColour(editor.findColour(focused ? juce::TextEditor::focusedOutlineColourId
                                              : juce::TextEditor::outlineColourId));
        g.drawRoundedRectangle(juce::Rectangle<float>((float)width, (float)height).reduced(thickness * 0.5f), 4.0f,
                               thickness);
    }

    void drawResizableFrame(juce::Graphics& g, int width, int height, const juce::BorderSize<int>& border) override
    {
        if (!drawsRounded())
        {
            Base::drawResizableFrame(g, width, height, border);
            return;
        }

        g.setColour(overlay2);
        g.drawRoundedRectangle(halfInset(width, height), 4.0f, 1.0f);
    }

protected:
    static juce::Rectangle<float> halfInset(int width, int height)
    {
        return {0.5f, 0.5f, (float)juce::jmax(width - 1, 0), (float)juce::jmax(height - 1, 0)};
    }

    static bool isInAlertWindow(const juce::Component& component)
    {
        return dynamic_cast<const juce::AlertWindow*>(component.getParentComponent()) != nullptr;
    }
};
} // namespace tavrel::theme
