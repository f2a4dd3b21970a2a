/*
 * Paints the tool dialogs' parts off screen, once for each theme variant and chosen state, saves
 * the pictures for people to compare and checks a few pixels in most of them. Each test hands a
 * body to forEveryVariant, which selects the palette first, so both the widgets built in the body
 * and the expected colours read there belong to the same variant. States that need a mouse are set
 * directly through fields, since no real window or pointer is used. The first theme selection is
 * put back when a test ends.
 */
#include "kit/ui/Theme.h"
#include "support/UiTestSupport.h"
#include "ui/dialogs/ChordRuler.h"
#include "ui/dialogs/ChordSourceSwitch.h"
#include "ui/dialogs/RhythmGridEditor.h"
#include "ui/dialogs/ToolHelpDock.h"
#include "ui/dialogs/ToolRail.h"
#include "ui/widgets/GrooveControls.h"
#include "ui/widgets/OctaveRange.h"
#include "ui/widgets/RotarySelector.h"
#include "ui/widgets/ThemePainting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

// Every shared part of the tool dialogs in every theme variant, written as
// PNG renderings (<variant>-<widget>-<state>), with a probe of each kept
// against the variant's palette.

using namespace Dunvane::test;
namespace theme = tavrel::theme;

namespace
{
class ToolWidgetRenderingsTest : public GuiTest
{
protected:
    ~ToolWidgetRenderingsTest() override
    {
        theme::applySelection({0, 0}, false);
    }

    // Runs body once per variant with the variant's id.
    template <typename Body>
    void forEveryVariant(Body&& body)
    {
        for (int variant = 0; variant < theme::variantCount; ++variant)
        {
            // Must come before the body runs, because the theme colours are looked up anew by name
            // in each pass.
            theme::applySelection({variant / 2, variant % 2}, false);
            const juce::String id = theme::variants()[(size_t)variant].id;
            // Adds the variant's id to each failure message from the body, which would otherwise
            // look the same for all variants.
            SCOPED_TRACE(id);
            body(id);
        }
    }

    void save(const juce::Image& image, const juce::String& id, const juce::String& widget, const juce::String& state)
    {
        saveRendering(image, "tool-widgets", id + "-" + widget + "-" + state);
    }
};

std::vector<GrooveChoice> renderingChoices(int count)
{
    std::vector<GrooveChoice> choices;
    for (int i = 0; i < count; ++i)
    {
        GrooveChoice choice;
        choice.name = "Preset " + juce::String(i + 1);
        // The entries differ on purpose: every second one has no description and only every third
        // one, 0, 3, 6 and so on, has preview notes. This puts full and bare entries side by side
        // in one picture.
        choice.description = i % 2 == 0 ? "Rolling eighths" : "";
        choice.rhythm.steps = {3, 0, 2, 1, 2, 0, 2, 1};
        // Sixteen half-beat steps run from 0 to 7.5 and so fit the 8 preview beats. The third
        // value stays between 48 and 61 and the last between 0 and 1, both scattered by the
        // remainders but the same on every run, so pictures can be compared.
        if (i % 3 == 0)
            for (int n = 0; n < 16; ++n)
                choice.previewNotes.push_back({n * 0.5, 0.45, 48 + (n * 5) % 14, (float)((n * 37) % 128) / 127.0f});
        choice.previewBeats = 8.0;
        choices.push_back(choice);
    }
    return choices;
}

juce::Image paintedRuler(int bars)
{
    juce::Image image(juce::Image::ARGB, 400, 32, true);
    juce::Graphics g(image);
    // The image starts out transparent, so the background a dialog would give has to be painted
    // first.
    g.fillAll(theme::mantle);
    std::vector<std::pair<double, juce::String>> chords;
    // One chord every second bar, taking turns between the two names: Am7 at bar 0, Fmaj7 at bar
    // 2, Am7 at bar 4. At 12 bars each chord has about 66 px, at 64 bars only 12.5 px, which shows
    // how the ruler copes when names are crowded.
    for (int bar = 0; bar < bars; bar += 2)
        chords.emplace_back(bar * 4.0, bar % 4 == 0 ? "Am7" : "Fmaj7");
    paintChordRuler(g, {0.0f, 0.0f, 400.0f, 32.0f}, chords, bars * 4.0);
    return image;
}
} // namespace

TEST_F(ToolWidgetRenderingsTest, RailAndDock)
{
    forEveryVariant(
        [this](const juce::String& id)
        {
            struct State
            {
                const char* name;
                juce::Button::ButtonState state;
                bool toggled, enabled;
            };
            for (const auto& s : {State{"idle", juce::Button::buttonNormal, false, true},
                                  State{"hovered", juce::Button::buttonOver, false, true},
                                  State{"pressed", juce::Button::buttonDown, false, true},
                                  State{"toggled", juce::Button::buttonNormal, true, true},
                                  State{"disabled", juce::Button::buttonNormal, false, false}})
            {
                ToolRail rail;
                rail.setSize(48, 500);
                for (auto& button : rail.buttons)
                {
                    button.setEnabled(s.enabled);
                    button.setToggleState(s.toggled, juce::dontSendNotification);
                    // Set after the enablement, because a change of that makes JUCE work out the
                    // button state again.
                    button.setState(s.state);
                }
                const auto image = render(rail, theme::base);
                save(image, id, "rail", s.name);
                // A point in the gap above the first separator, where the rail's own fill shows in
                // every button state.
                EXPECT_EQ(image.getPixelAt(24, rail.separators.front() - 4), theme::surface0);
                const auto face = image.getPixelAt(rail.buttons[0].getX() + 5, rail.buttons[0].getY() + 5);
                // Toggled is tested first, as it replaces the mouse state's fill. A disabled
                // button falls through to the same face as an idle one.
                const auto expected = s.toggled ? theme::surface0.overlaidWith(theme::mauve.withAlpha(0.22f))
                                      : s.state == juce::Button::buttonDown ? theme::surface2
                                      : s.state == juce::Button::buttonOver ? theme::surface1
                                                                            : theme::surface0;
                EXPECT_TRUE(coloursNear(face, expected, 2)) << s.name;
            }

            for (const auto plain : {false, true})
            {
                ToolHelpDock dock;
                dock.setPlain(plain);
                dock.idleText = "Point at a control to read what it does";
                dock.refresh();
                dock.setSize(360, 24);
                const auto image = render(dock, theme::base);
                save(image, id, "dock", plain ? "plain" : "framed");
                // The same point tells the two styles apart: the framed dock paints its own panel
                // there, while the plain one lets the background through.
                EXPECT_EQ(image.getPixelAt(5, 12), plain ? theme::base : theme::mantle);
            }
        });
}

TEST_F(ToolWidgetRenderingsTest, SwitchRulerAndPicker)
{
    forEveryVariant(
        [this](const juce::String& id)
        {
            for (const auto count : {2, 3})
            {
                ChordSourceSwitch row;
                row.setVisible(true);
                row.scaleText = "C Major";
                row.selectedNoteCount = 4;
                // Two options are what the switch starts with, so only the three-option picture
                // sets the sources. This comes before the selection, so index 1 is picked from the
                // final list.
                if (count == 3)
                    row.setSources(
                        {Dunvane::ChordSource::chords, Dunvane::ChordSource::notes, Dunvane::ChordSource::scale});
                row.control.setSelectedIndex(1, true);
                row.setSize(420, 26);
                const auto image = render(row, theme::mantle);
                save(image, id, "switch", juce::String(count) + "-options");
                // The wide tolerance allows for text smoothing: small letters may have few pixels
                // of the pure colour.
                EXPECT_GT(countPixelsNear(image, row.detailLabel.getBounds(), theme::overlay1, 60), 0);
            }

            for (const auto bars : {12, 64})
            {
                const auto image = paintedRuler(bars);
                save(image, id, "ruler", juce::String(bars) + "-bars");
                // The first chord starts at beat 0, so its line falls on the left edge, whatever
                // the number of bars.
                EXPECT_EQ(image.getPixelAt(0, 30), theme::overlay0) << "the first chord's line";
            }

            for (const auto presets : {8, 13})
            {
                Instrument::GroovePicker picker;
                picker.setChoices(renderingChoices(presets));
                // Entries 2 and 5 exist in both the 8 and the 13 entry lists, so the selected and
                // the hovered look appear in both pictures.
                picker.currentIndex = 2;
                picker.hoverIndex = 5;
                picker.setSize(560, 300);
                const auto image = render(picker, theme::base);
                save(image, id, "picker", juce::String(presets) + "-presets");
                EXPECT_EQ(image.getPixelAt(4, 150), theme::mantle);
            }
        });
}

TEST_F(ToolWidgetRenderingsTest, RangeSelectorAndGrid)
{
    forEveryVariant(
        [this](const juce::String& id)
        {
            for (const auto* state : {"idle", "dragging", "used-cells"})
            {
                Instrument::OctaveRange range;
                range.caption = "C";
                range.cells = 8;
                range.labelOffset = -1;
                range.placeKeepsSize = true;
                range.setBounds(0, 0, 322, 30);
                range.setRange(2, 2, false);
                if (juce::String(state) == "dragging")
                {
                    // Puts the widget into the middle of a drag by hand, as there is no pointer to
                    // start one.
                    range.dragMode = Instrument::OctaveRange::draggingUpperEdge;
                    range.handleGrabbed = true;
                }
                if (juce::String(state) == "used-cells")
                    range.setResultPitchSpan(1, 2);
                const auto image = render(range, theme::base);
                save(image, id, "octave-range", state);
                // The block covers cells 2 and 3, and cell 2 spans x = 81 to 121. Its fill must be
                // the same in all three states.
                EXPECT_EQ(image.getPixelAt(95, 7), theme::mauve) << state;
            }

            for (const auto count : {2, 5, 6})
            {
                Instrument::RotarySelector selector;
                selector.setOptions({"Up", "Down", "Up-down", "Random", "Played", "Chord"});
                juce::StringArray options;
                for (int i = 0; i < count; ++i)
                    options.add(selector.options[i]);
                // The first call stores all six names, and this one cuts them down to the first
                // few, so every picture uses the same names in the same order.
                selector.setOptions(options);
                // Selects the last option, the far end of the range for each count.
                selector.setSelectedIndex(count - 1, false);
                selector.setSize(220, 130);
                const auto image = render(selector, theme::surface0);
                save(image, id, "rotary", juce::String(count) + "-options");
                const auto centre = selector.knobCentre().toInt();
                EXPECT_EQ(image.getPixelAt(centre.x - 20, centre.y + 4), theme::surface1);
            }

            struct Grid
            {
                const char* name;
                int code, bars, current;
            };
            for (const auto& gridCase : {Grid{"eighths", 3, 1, -1}, Grid{"sixteenths", 4, 1, -1},
                                         Grid{"eighth-triplets", 5, 1, -1}, Grid{"current-step", 4, 2, 5}})
            {
                RhythmGridEditor grid;
                grid.pattern.grid = gridCase.code;
                grid.pattern.bars = gridCase.bars;
                grid.pattern.steps.clear();
                // Fills exactly as many steps as the grid has, with a pattern that uses all four
                // values: 3, 2, 1, 0, 3, 2, 0, 2 and so on. Step 0 is always a 3, which the probe
                // below relies on.
                for (int i = 0; i < Dunvane::stepsPerBar(gridCase.code) * gridCase.bars; ++i)
                    grid.pattern.steps.push_back((std::uint8_t)(i % 4 == 0 ? 3 : i % 3 == 0 ? 0 : i % 2 + 1));
                // -1 stands for no current step. The one case with a current step puts it at 5,
                // away from the cell that is probed.
                grid.currentStep = gridCase.current;
                grid.setSize(480, 30);
                const auto image = render(grid, theme::mantle);
                save(image, id, "grid", gridCase.name);
                // The middle of the first cell, halfway down the 30 px height.
                EXPECT_EQ(image.getPixelAt((int)grid.cellX(0) + (int)grid.cellWidth() / 2, 15), theme::mauve);
            }
        });
}
