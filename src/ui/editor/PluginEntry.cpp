// The plug-in wrapper's entry point. Compiled into the plug-in target only:
// tests construct the processor directly. It is the one place that joins the
// window-free processor to its editor.

#include "engine/DunvaneAudioProcessor.h"
#include "ui/editor/DunvaneAudioProcessorEditor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new DunvaneAudioProcessor();
    processor->setEditorFactory(&DunvaneAudioProcessorEditor::create);
    return processor;
}
