#include "ui/editor/DunvaneAudioProcessorEditor.h"

juce::AudioProcessorEditor* DunvaneAudioProcessorEditor::create(DunvaneAudioProcessor& processor)
{
    return new DunvaneAudioProcessorEditor(processor);
}

DunvaneAudioProcessorEditor::DunvaneAudioProcessorEditor(DunvaneAudioProcessor& processor)
    : AudioProcessorEditor(processor), dunvane(processor)
{
    dunvane.onSharedSectionChange = [this] { refreshFromSong(); };
    dunvane.addChangeListener(this);
    refreshFromSong();
    setSize(480, 160);
}

DunvaneAudioProcessorEditor::~DunvaneAudioProcessorEditor()
{
    dunvane.onSharedSectionChange = nullptr;
    dunvane.removeChangeListener(this);
    // Nothing the window started may keep sounding once it is gone.
    dunvane.stopPreview();
    dunvane.cancelAudition();
}

void DunvaneAudioProcessorEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff1c1f24));
    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(18.0f));
    g.drawFittedText(summary, getLocalBounds().reduced(16), juce::Justification::centred, 3);
}

juce::String DunvaneAudioProcessorEditor::getSummaryText() const
{
    return summary;
}

void DunvaneAudioProcessorEditor::refreshFromSong()
{
    const auto project = dunvane.getProject();
    juce::String text = dunvane.getName() + " - " + project.name;
    if (dunvane.isAutoAdvanceSelected())
        text << "\nAuto-Advance";
    else if (const auto* section = project.currentSection())
        text << "\n"
             << (section->name.isNotEmpty() ? section->name
                                            : "Section " + juce::String(project.currentSectionIndex() + 1));
    summary = text;
    ++refreshCount;
    repaint();
}

void DunvaneAudioProcessorEditor::changeListenerCallback(juce::ChangeBroadcaster*)
{
    refreshFromSong();
}
