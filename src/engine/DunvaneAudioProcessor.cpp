#include "engine/DunvaneAudioProcessor.h"

#include "engine/ProductInfo.h"

DunvaneAudioProcessor::DunvaneAudioProcessor() : AudioProcessor(busesLayout()) {}

DunvaneAudioProcessor::~DunvaneAudioProcessor() = default;

juce::AudioProcessor::BusesProperties DunvaneAudioProcessor::busesLayout()
{
    return BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true);
}

const juce::String DunvaneAudioProcessor::getName() const
{
    return Dunvane::ProductInfo::productName;
}

bool DunvaneAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    return layouts.inputBuses.isEmpty() && layouts.outputBuses.size() == 1
           && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void DunvaneAudioProcessor::prepareToPlay(double, int) {}

void DunvaneAudioProcessor::releaseResources() {}

void DunvaneAudioProcessor::processBlock(juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
{
    audio.clear();
    midi.clear();
}

double DunvaneAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool DunvaneAudioProcessor::acceptsMidi() const
{
    return true;
}

bool DunvaneAudioProcessor::producesMidi() const
{
    return true;
}

bool DunvaneAudioProcessor::isMidiEffect() const
{
    return false;
}

bool DunvaneAudioProcessor::hasEditor() const
{
    return false;
}

juce::AudioProcessorEditor* DunvaneAudioProcessor::createEditor()
{
    return nullptr;
}

int DunvaneAudioProcessor::getNumPrograms()
{
    return 1;
}

int DunvaneAudioProcessor::getCurrentProgram()
{
    return 0;
}

void DunvaneAudioProcessor::setCurrentProgram(int) {}

const juce::String DunvaneAudioProcessor::getProgramName(int)
{
    return "Default";
}

void DunvaneAudioProcessor::changeProgramName(int, const juce::String&) {}

void DunvaneAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    destData.reset();
}

void DunvaneAudioProcessor::setStateInformation(const void*, int) {}
