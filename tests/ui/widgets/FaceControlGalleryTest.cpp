#include "kit/ui/KeyboardNavigationFocus.h"
#include "kit/ui/Theme.h"
#include "support/UiTestSupport.h"
#include "ui/widgets/InstrumentControls.h"

#include <gtest/gtest.h>

using namespace Dunvane::test;
namespace theme = tavrel::theme;

namespace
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

        if (state == State::hovered)
        {
            toggle.setState(juce::Button::buttonOver);
            primary.setState(juce::Button::buttonOver);
            push.setState(juce::Button::buttonOver);
            ladder.hoverIndex = 1;
        }

        setSize(600, 140);
    }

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
        g.fillAll(theme::base);
    }

    Instrument::FaceKnob stepped{"Steps"}, continuous{"Amount"};
    Instrument::LedButton toggle{"Loop", true}, primary{"Apply", false}, push{"Reset", false};
    Instrument::LedLadder ladder;
    Instrument::SlideSwitch slide;
    Instrument::RootKeyboard keyboard;
    Instrument::ValueDisplay display;
};

class FaceControlGalleryTest : public GuiTest
{
protected:
    ~FaceControlGalleryTest() override
    {
        theme::applySelection({0, 0}, false);
    }
};
} // namespace

TEST_F(FaceControlGalleryTest, EveryControlInEveryStateOnEveryVariant)
{
    const std::pair<GalleryRow::State, const char*> states[] = {{GalleryRow::State::enabled, "enabled"},
                                                                {GalleryRow::State::disabled, "disabled"},
                                                                {GalleryRow::State::hovered, "hovered"},
                                                                {GalleryRow::State::chosen, "chosen"}};

    for (int variant = 0; variant < theme::variantCount; ++variant)
    {
        theme::applySelection({variant / 2, variant % 2}, false);
        const auto id = juce::String(theme::variants()[(size_t)variant].id);

        for (const auto& [state, name] : states)
        {
            GalleryRow row(state);
            const auto image = render(row);
            saveRendering(image, "face-controls", id + "-" + name);

            // Plates and the display's text well are filled from the palette.
            EXPECT_EQ(image.getPixelAt(546, 110), theme::mantle) << id << " " << name;
            const auto plate = state == GalleryRow::State::disabled ? theme::surface0
                             : state == GalleryRow::State::hovered  ? theme::surface2
                                                                    : theme::surface1;
            EXPECT_TRUE(coloursNear(image.getPixelAt(225, 70), plate, 2)) << id << " " << name;
            const auto led = state == GalleryRow::State::disabled || state == GalleryRow::State::enabled
                               ? theme::surface2
                               : theme::mauve;
            EXPECT_TRUE(coloursNear(image.getPixelAt(132 + 13, 17), led, 12)) << id << " " << name;
        }
    }
}
