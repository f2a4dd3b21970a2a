// Costs of the kit's sheets. The help's content layout at a body width of
// 848 px (about 40 text layouts, on every resize and theme change) should stay
// under 8 ms and a full paint of the 1360 x 820 help under 16 ms; opening the
// support form, with the snapshot of the editor behind it, under 50 ms at
// display scale 2.

#include "kit/ui/HelpDialog.h"
#include "kit/ui/SupportDialog.h"
#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// Stands in for the editor: enough painting that the snapshot is not free.
class EditorStandIn : public juce::Component
{
public:
    EditorStandIn()
    {
        setSize(1360, 820);
    }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colour(0xff1e1e2e));
        g.setColour(juce::Colour(0xff313244));
        for (int x = 0; x < getWidth(); x += 24)
            g.drawVerticalLine(x, 0.0f, (float)getHeight());
        g.setColour(juce::Colour(0xffcdd6f4));
        for (int y = 20; y < getHeight(); y += 40)
            g.drawText("Section A  Chorus  Bridge  Outro", 10, y, 600, 20, juce::Justification::left);
    }
};

void BM_HelpContentLayout(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    tavrel::HelpDialog dialog(DunvaneAudioProcessorEditor::makeHelpDialogConfig("service.example.org", ""));
    dialog.setSize(1360, 820);
    dialog.getContent().instanceId = "inst-7f3a";
    dialog.getContent().updateVersion = "1.4.0";

    for (auto _ : state)
        dialog.getContent().layout(848);

    state.counters["blocks"] = (double)dialog.getContent().getTextBlocks().size();
}
BENCHMARK(BM_HelpContentLayout)->Unit(benchmark::kMillisecond);

void BM_HelpFullPaint(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    tavrel::HelpDialog dialog(DunvaneAudioProcessorEditor::makeHelpDialogConfig("service.example.org", ""));
    dialog.setSize(1360, 820);
    juce::Image image(juce::Image::ARGB, 1360, 820, true);

    for (auto _ : state)
    {
        juce::Graphics g(image);
        dialog.paintEntireComponent(g, false);
    }
}
BENCHMARK(BM_HelpFullPaint)->Unit(benchmark::kMillisecond);

// The display scale comes from a transform above the editor, as a scaled
// host window gives it.
void BM_SupportOpen(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    const auto scale = (float)state.range(0);
    juce::Component window;
    EditorStandIn editor;
    window.addAndMakeVisible(editor);
    editor.setTransform(juce::AffineTransform::scale(scale));
    tavrel::SupportDialog dialog({"dunvane", "Dunvane", "1.3.9", "vst3", "Include current project JSON", {}, {}});
    editor.addChildComponent(dialog);
    dialog.setBounds(editor.getLocalBounds());

    for (auto _ : state)
    {
        dialog.open("someone@example.com");
        state.PauseTiming();
        dialog.close();
        state.ResumeTiming();
    }

    dialog.open({});
    state.counters["scale"] = juce::Component::getApproximateScaleFactorForComponent(&dialog);
}
BENCHMARK(BM_SupportOpen)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
} // namespace
