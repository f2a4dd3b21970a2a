#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The host-facing processor. For now it only declares the plug-in's shape to
// the host (one stereo output bus, MIDI in and out, one program) and plays
// nothing: every block leaves silence and no MIDI.
class DunvaneAudioProcessor : public juce::AudioProcessor
{
public:
    DunvaneAudioProcessor();
    ~DunvaneAudioProcessor() override;

    static BusesProperties busesLayout();

    const juce::String getName() const override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    using AudioProcessor::processBlock;
    void processBlock(juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DunvaneAudioProcessor)
};
