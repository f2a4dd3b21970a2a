// Painting costs of the themed look-and-feel. A theme switch (select another
// variant, re-apply the colour ids, tell every widget, repaint the whole
// 1360 x 820 widget sheet) should cost at most 1.5 x a plain full repaint of
// the same sheet and stay under 33 ms; one inspector slider (300 x 44)
// repainted at successive values, as during a drag, under 1 ms per repaint
// for every kind.

#include "../tests/ui/widgets/WidgetSheet.h"

#include "kit/ui/Theme.h"
#include "ui/widgets/ThemedLookAndFeel.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
void paintInto(juce::Image& image, juce::Component& component)
{
    juce::Graphics g(image);
    component.paintEntireComponent(g, false);
}

void BM_SheetFullRepaint(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    Dunvane::test::WidgetSheet sheet;
    juce::Image image(juce::Image::ARGB, sheet.getWidth(), sheet.getHeight(), true);

    for (auto _ : state)
        paintInto(image, sheet);
}
BENCHMARK(BM_SheetFullRepaint)->Unit(benchmark::kMillisecond);

void BM_ThemeSwitchRepaint(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    Dunvane::test::WidgetSheet sheet;
    juce::Image image(juce::Image::ARGB, sheet.getWidth(), sheet.getHeight(), true);
    int variant = 0;

    for (auto _ : state)
    {
        variant = (variant + 1) % tavrel::theme::variantCount;
        tavrel::theme::applySelection({variant / 2, variant % 2}, false);
        sheet.lookAndFeel.applyTheme();
        sheet.sendLookAndFeelChange();
        paintInto(image, sheet);
    }

    tavrel::theme::applySelection({0, 0}, false);
}
BENCHMARK(BM_ThemeSwitchRepaint)->Unit(benchmark::kMillisecond);

void BM_InspectorSliderDragRepaint(benchmark::State& state)
{
    static const char* const kinds[] = {"humanize", "drift", "spread", "velocity", "chance"};
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    DunvaneTheme::LookAndFeel lookAndFeel;
    juce::Slider slider(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setLookAndFeel(&lookAndFeel);
    slider.getProperties().set("visualKind", kinds[state.range(0)]);
    slider.setRange(0.0, 127.0, 1.0);
    slider.setSize(300, 44);
    juce::Image image(juce::Image::ARGB, 300, 44, true);
    int step = 0;

    for (auto _ : state)
    {
        slider.setValue((double)(step++ % 100) * 1.27, juce::dontSendNotification);
        paintInto(image, slider);
    }

    state.SetLabel(kinds[state.range(0)]);
    slider.setLookAndFeel(nullptr);
}
BENCHMARK(BM_InspectorSliderDragRepaint)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
} // namespace
