// Painting costs of the tool dialogs' face controls. A continuous 64 × 80
// knob repainted at 100 successive values (as during a drag) should stay
// under 0.5 ms per repaint; a full repaint of a gallery of every control
// (about 600 × 400) under 5 ms; the value chip's text and bounds per paint
// under 20 us, with distinctAccent on an unchanged variant a cached read.

#include "kit/ui/Theme.h"
#include "ui/widgets/InstrumentControls.h"
#include "ui/widgets/ThemePainting.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// Nothing goes on screen: the knob draws into an off-screen image made before the loop, so an
// iteration times one setValue and one paint of the knob.
void BM_KnobDragRepaint(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    Instrument::FaceKnob knob("Amount");
    knob.setSize(64, 80);
    knob.setRange(0.0, 1.0, 0.0);
    juce::Image image(juce::Image::ARGB, 64, 80, true);
    int step = 0;

    for (auto _ : state)
    {
        // The step runs from 0 to 99 and is divided by 99, so a sweep covers the range with both
        // ends: step 0 gives 0.0, step 99 gives 1.0 and step 100 starts again at 0.0. The range's
        // interval of 0.0 keeps these values from being snapped.
        knob.setValue((step++ % 100) / 99.0, juce::dontSendNotification);
        juce::Graphics g(image);
        knob.paintEntireComponent(g, false);
    }
}
BENCHMARK(BM_KnobDragRepaint)->Unit(benchmark::kMicrosecond);

void BM_GalleryRepaint(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    juce::Component gallery;
    gallery.setSize(600, 400);
    // Declared after the gallery so that it is destroyed first: each control then detaches itself
    // from a parent that still exists.
    juce::OwnedArray<juce::Component> controls;

    for (int row = 0; row < 3; ++row)
    {
        // Rows start at 0, 132 and 264. The tallest control is the 130-high ladder, so the last
        // row ends at 394, inside the gallery's 400.
        const auto top = row * 132;
        auto* stepped = controls.add(new Instrument::FaceKnob("Steps"));
        // The array hands back a plain Component pointer, so the knob's own setRange needs the
        // cast.
        static_cast<Instrument::FaceKnob*>(stepped)->setRange(0, 8, 1);
        stepped->setBounds(0, top, 64, 80);
        controls.add(new Instrument::FaceKnob("Amount"))->setBounds(64, top, 64, 80);
        controls.add(new Instrument::LedButton("Loop", true))->setBounds(132, top + 4, 100, 26);
        controls.add(new Instrument::LedButton("Apply", false))->setBounds(132, top + 34, 100, 26);
        auto* ladder = new Instrument::LedLadder();
        ladder->setOptions({"Low", "Mid", "High"});
        ladder->valueTexts = {"under C3", "C3 to C5", "above C5"};
        controls.add(ladder)->setBounds(240, top, 150, 130);
        auto* slide = new Instrument::SlideSwitch();
        slide->setOptions({"Up", "Down", "Both"});
        controls.add(slide)->setBounds(400, top + 4, 190, 28);
        controls.add(new Instrument::RootKeyboard())->setBounds(400, top + 40, 142, 56);
        auto* display = new Instrument::ValueDisplay();
        display->valueText = "Dorian";
        display->detailText = "7 notes";
        controls.add(display)->setBounds(400, top + 100, 190, 30);
    }

    // Children that are not visible are left out of painting, so without this step the loop would
    // time an empty gallery.
    for (auto* control : controls)
        gallery.addAndMakeVisible(control);

    juce::Image image(juce::Image::ARGB, 600, 400, true);

    for (auto _ : state)
    {
        juce::Graphics g(image);
        gallery.paintEntireComponent(g, false);
    }
}
BENCHMARK(BM_GalleryRepaint)->Unit(benchmark::kMillisecond);

void BM_ValueChipTextAndBounds(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    juce::Slider slider;
    slider.setRange(0, 100, 1);
    slider.setValue(0);
    slider.getProperties().set("semanticStart", "Tight");

    for (auto _ : state)
    {
        // The three calls share one iteration, so the reported time is their sum. DoNotOptimize
        // keeps the compiler from dropping results that nothing else reads.
        benchmark::DoNotOptimize(DunvaneTheme::distinctAccent());
        benchmark::DoNotOptimize(DunvaneTheme::sliderValueText(slider));
        benchmark::DoNotOptimize(DunvaneTheme::valueChipBounds(slider, {0.0f, 0.0f, 200.0f, 20.0f}, true));
    }
}
BENCHMARK(BM_ValueChipTextAndBounds)->Unit(benchmark::kMicrosecond);
} // namespace
