/*
 * Builds a fixed sheet of widgets whose look depends on JUCE component state and on named
 * properties, so painting it shows how the look-and-feel treats each combination. The constructor
 * does nearly all the work: it installs the look-and-feel, adds and places the children, then sets
 * the sheet's size. Tests render the sheet or reach its public members; after a palette change
 * they reapply the theme and send a look-and-feel change before rendering. Buttons sit in one flat
 * array filled row by row, so adding or moving a row also affects the index lookup.
 */
#pragma once

#include "kit/ui/PopupMenuPlacement.h"
#include "kit/ui/Theme.h"
#include "ui/widgets/ThemedLookAndFeel.h"
#include "ui/widgets/TypedValueSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// Every widget kind the themed look-and-feel draws, on one 1360 x 820 sheet:
// button kinds by row and their states (at rest, hovered, pressed, toggled,
// disabled, keyboard-focused) by column, the combo boxes, a label and a
// text field, a painted popup menu, the inspector diagrams at 44 and 55 px,
// a scrub box, a plain slider with end labels and a rotary knob. Shared by
// the rendering tests, the real-window test and the benchmark.

namespace Dunvane::test
{
// A popup menu as the look-and-feel paints it: background, a section
// header, items (one highlighted, one ticked), a separator.
class MenuPreview : public juce::Component
{
public:
    void paint(juce::Graphics& g) override
    {
        // Resolved through the parent chain, so inside the sheet this is the sheet's own
        // look-and-feel.
        auto& lf = getLookAndFeel();
        const juce::PopupMenu::Options options;
        lf.drawPopupMenuBackgroundWithOptions(g, getWidth(), getHeight(), options);

        const char* items[] = {"Catppuccin", "Gruvbox", "Nord", "", "Solarized"};
        lf.drawPopupMenuSectionHeader(g, {0, 4, getWidth(), 24}, "Themes");

        // The section header occupies y 4 to 28, so the first row starts directly below it.
        int y = 28;

        for (int i = 0; i < 5; ++i)
        {
            juce::PopupMenu::Item item(items[i]);
            // IDs start at 1 because JUCE reserves 0 for no selection.
            item.itemID = i + 1;
            item.isSeparator = juce::String(items[i]).isEmpty();
            item.isTicked = i == 0;
            const int height = item.isSeparator ? 10 : 28;
            lf.drawPopupMenuItemWithOptions(g, {0, y, getWidth(), height}, i == 1, item, options);
            y += height;
        }
    }
};

class WidgetSheet : public juce::Component
{
public:
    static constexpr int columns = 6; // rest, hovered, pressed, toggled, disabled, focused

    WidgetSheet()
    {
        setLookAndFeel(&lookAndFeel);
        addAndMakeVisible(host);
        // Keeps the host above the siblings added after it, which would otherwise be stacked on
        // top.
        host.setAlwaysOnTop(true);
        // The host lets clicks through to the widgets beneath, while its own children can still
        // receive them.
        host.setInterceptsMouseClicks(false, true);

        // One entry per grid row, listing the properties set to true on its buttons. The order
        // must match texts below, and "segment" must stay at index segmentRow.
        const std::vector<std::vector<const char*>> kinds = {
            {},
            {"primary"},
            {"danger"},
            {"quiet"},
            {"updateAvailable"},
            {"dangerQuiet"},
            {"bufferAction"},
            {"modeSelector"},
            {"modeSelector", "primary"},
            {"sourceSelector"},
            {"segment"},
            {"splitAction"},
            {"ellipsizeText"},
        };
        const char* texts[] = {"Plain",  "Primary", "Delete", "Quiet",  "Update",    "Remove",           "Buffer",
                               "Mode",   "Primary mode", "C#",  "Seg",    "Export", "A very long ellipsized caption"};

        for (size_t row = 0; row < kinds.size(); ++row)
        {
            for (int column = 0; column < columns; ++column)
            {
                // Row 0 has no properties, so its first element must not be read. A segment cell
                // holds two joined 55 px halves, filling the same 110 px as a single button.
                const bool pair = juce::String(kinds[row].empty() ? "" : kinds[row][0]) == "segment";
                const int parts = pair ? 2 : 1;

                for (int part = 0; part < parts; ++part)
                {
                    auto* b = buttons.add(new juce::TextButton(texts[row]));

                    for (const auto* property : kinds[row])
                        b->getProperties().set(property, true);

                    if (pair)
                        b->setConnectedEdges(part == 0 ? juce::Button::ConnectedOnRight
                                                       : juce::Button::ConnectedOnLeft);

                    b->setBounds(10 + column * 120 + part * 55, 10 + (int)row * 34, pair ? 55 : 110, 28);
                    // Only the last column can take keyboard focus; nothing here gives it, so the
                    // user of the sheet has to.
                    b->setWantsKeyboardFocus(column == 5);
                    addAndMakeVisible(b);

                    // Forced states come after addAndMakeVisible because JUCE recomputes a
                    // button's state when its visibility changes, which would undo them.
                    if (column == 1)
                        b->setState(juce::Button::buttonOver);
                    else if (column == 2)
                        b->setState(juce::Button::buttonDown);
                    else if (column == 3)
                        b->setToggleState(true, juce::dontSendNotification);
                    else if (column == 4)
                        b->setEnabled(false);
                }
            }
        }

        combo.addItemList({"Quarter", "Eighth", "Sixteenth"}, 1);
        combo.setSelectedId(2, juce::dontSendNotification);
        combo.setBounds(760, 10, 200, 30);
        addAndMakeVisible(combo);

        pitch.getProperties().set("pitchSelector", true);
        // The middle dot is written as UTF-8 bytes, hence fromUTF8. The look-and-feel is expected
        // to split this text, with "Root · MIDI 61" as caption and "C#" as the value.
        pitch.addItem(juce::String::fromUTF8("Root \xc2\xb7 C#  MIDI 61"), 1);
        pitch.addItem(juce::String::fromUTF8("Root \xc2\xb7 D  MIDI 62"), 2);
        pitch.setSelectedId(1, juce::dontSendNotification);
        pitch.setBounds(980, 10, 220, 60);
        addAndMakeVisible(pitch);

        label.setText("Instance name", juce::dontSendNotification);
        label.setBounds(760, 50, 200, 24);
        addAndMakeVisible(label);

        field.setText("Gentle Harbour");
        field.setBounds(760, 84, 200, 28);
        addAndMakeVisible(field);

        menu.setBounds(760, 124, 200, 162);
        addAndMakeVisible(menu);

        scrub.setSliderStyle(juce::Slider::LinearBarVertical);
        scrub.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        scrub.getProperties().set("visualKind", "scrubbableValue");
        scrub.setBounds(980, 84, 80, 26);
        addAndMakeVisible(scrub);

        plain.setSliderStyle(juce::Slider::LinearHorizontal);
        plain.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        plain.getProperties().set("semanticStart", "Tight");
        plain.getProperties().set("semanticEnd", "Loose");
        // The range precedes the value because a slider clamps to its current range, and JUCE's
        // default of 0 to 10 would turn 40 into 10.
        plain.setRange(0.0, 100.0, 1.0);
        plain.setValue(40.0, juce::dontSendNotification);
        plain.setBounds(980, 124, 260, 40);
        addAndMakeVisible(plain);

        knob.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        knob.setRange(-1.0, 1.0);
        knob.setValue(0.4, juce::dontSendNotification);
        knob.setBounds(980, 180, 140, 80);
        addAndMakeVisible(knob);

        const char* diagramKinds[] = {"humanize", "drift", "spread", "velocity", "chance"};

        // Five kinds twice: 0 to 4 at 44 px on the left, 5 to 9 at 55 px on the right, with the
        // same values 20, 35, 50, 65 and 80 in both. The last tall one starts at 470 + 4 * 61 =
        // 714 and ends at 769, inside the sheet.
        for (int i = 0; i < 10; ++i)
        {
            auto* slider = inspector.add(new DunvaneTheme::TypedValueSlider());
            slider->setName(diagramKinds[i % 5]);
            slider->setSliderStyle(juce::Slider::LinearHorizontal);
            slider->setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
            slider->getProperties().set("visualKind", diagramKinds[i % 5]);
            slider->setRange(0.0, 100.0, 1.0);
            slider->setValue(20.0 + 15.0 * (i % 5), juce::dontSendNotification);
            const bool tall = i >= 5;
            slider->setBounds(tall ? 340 : 10, 470 + (i % 5) * (tall ? 61 : 50), 300, tall ? 55 : 44);
            addAndMakeVisible(slider);
        }

        setSize(1360, 820);
    }

    ~WidgetSheet() override
    {
        // Detaches the look-and-feel while it still exists; the member is destroyed before the
        // Component base that refers to it.
        setLookAndFeel(nullptr);
    }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(tavrel::theme::base);
    }

    // Needs a row from 0 to 12 and a column from 0 to 5. In the segment row it returns the left
    // half: (10, 2) gives 60 + 2 * 2 = 64. Row 11 starts at 60 + 12 = 72.
    juce::TextButton& buttonAt(int row, int column)
    {
        // Rows before the segment pair hold one button per column; the pair row two.
        int index = 0;

        for (int r = 0; r < row; ++r)
            index += columns * (r == segmentRow ? 2 : 1);

        return *buttons[index + column * (row == segmentRow ? 2 : 1)];
    }

    static constexpr int segmentRow = 10;

    // Declared before the widgets so that it is destroyed after them.
    DunvaneTheme::LookAndFeel lookAndFeel;
    tavrel::PopupMenuPlacement::Host host;
    juce::OwnedArray<juce::TextButton> buttons;
    juce::ComboBox combo{"Snap"}, pitch{"Root"};
    juce::Label label;
    juce::TextEditor field;
    MenuPreview menu;
    juce::Slider scrub, plain, knob;
    juce::OwnedArray<DunvaneTheme::TypedValueSlider> inspector;
};
} // namespace Dunvane::test
