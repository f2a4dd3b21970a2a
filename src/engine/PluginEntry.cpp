// The plug-in wrapper's entry point. Compiled into the plug-in target only:
// tests construct the processor directly.

#include "engine/DunvaneAudioProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new DunvaneAudioProcessor();
}
