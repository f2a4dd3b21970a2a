/*
 * Lays out sample face controls in a fixed 600 by 140 row and puts them into one state for
 * painting and keyboard tests. The constructor sets values, enablement and hover marks first and
 * the size last, which runs the layout. Tests then find the controls by pixel position and by
 * tabOrder(), so the bounds, those pixels and that order have to change together.
 */
#pragma once

#include "kit/ui/Theme.h"
#include "ui/widgets/InstrumentControls.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <initializer_list>

namespace Dunvane::test
{
// One row of every face control in one state.
class GalleryRow : public juce::Component
{
public:
    enum class State
    {
        enabled,
        disabled,
        hovered,
        chosen
    };

    explicit GalleryRow(State state)
    {
        stepped.setRange(0, 8, 1);
        stepped.setValue(state == State::chosen ? 8 : 3);
        continuous.setRange(0, 100, 0);
        // As the dialogs show a continuous amount: whole percent.
        continuous.formatValue = [](double value) { return juce::String(juce::roundToInt(value)) + "%"; };
        continuous.setValue(state == State::chosen ? 100 : 40);
        // On in every state but enabled, so the disabled row holds a toggle that is on and must
        // still paint its LED unlit.
        toggle.setToggleState(state != State::enabled, juce::dontSendNotification);
        primary.getProperties().set("primary", true);
        push.getProperties().set("chosen", state == State::chosen);
        ladder.setOptions({"Low", "Mid", "High"});
        ladder.valueTexts = {"under C3", "C3 to C5", "above C5"};
        ladder.setSelectedIndex(state == State::chosen ? 2 : 0, false);
        slide.setOptions({"Up", "Down", "Both"});
        slide.setSelectedIndex(state == State::chosen ? 2 : 1, false);
        keyboard.setRoot(state == State::chosen ? 9 : 0, false);
        display.valueText = "Dorian";
        display.detailText = "7 notes";

        for (auto* c : std::initializer_list<juce::Component*>{&stepped, &continuous, &toggle, &primary, &push,
                                                               &ladder, &slide, &keyboard, &display})
        {
            addAndMakeVisible(c);
            c->setEnabled(state != State::disabled);
        }

        // No mouse takes part, so the hover look is forced on the buttons and on the ladder's
        // middle row.
        if (state == State::hovered)
        {
            toggle.setState(juce::Button::buttonOver);
            primary.setState(juce::Button::buttonOver);
            push.setState(juce::Button::buttonOver);
            ladder.hoverIndex = 1;
        }

        setSize(600, 140);
    }

    // The gallery test samples fixed points in these bounds: (145, 17) is the toggle's LED, (225,
    // 70) the push plate and (546, 110) the display's text well.
    void resized() override
    {
        stepped.setBounds(0, 0, 64, 80);
        continuous.setBounds(64, 0, 64, 80);
        toggle.setBounds(132, 4, 100, 26);
        primary.setBounds(132, 34, 100, 26);
        push.setBounds(132, 64, 100, 26);
        ladder.setBounds(240, 0, 150, 132);
        slide.setBounds(400, 4, 190, 28);
        keyboard.setBounds(400, 40, 142, 56);
        display.setBounds(400, 104, 190, 30);
    }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(tavrel::theme::base);
    }

    // The controls in the order Tab visits them: by rows, then left to right.
    std::array<juce::Component*, 9> tabOrder()
    {
        // Sorted by top edge, then by left edge: the tops are 0, 0, 0, 4, 4, 34, 40, 64 and 104.
        // The pointers refer to members and are valid only while the row lives.
        return {&stepped, &continuous, &ladder, &toggle, &slide, &primary, &keyboard, &push, &display};
    }

    Instrument::FaceKnob stepped{"Steps"}, continuous{"Amount"};
    Instrument::LedButton toggle{"Loop", true}, primary{"Apply", false}, push{"Reset", false};
    Instrument::LedLadder ladder;
    Instrument::SlideSwitch slide;
    Instrument::RootKeyboard keyboard;
    Instrument::ValueDisplay display;
};
} // namespace Dunvane::test
