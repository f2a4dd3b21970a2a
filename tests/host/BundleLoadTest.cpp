// Loads the built Dunvane.vst3 through JUCE's own VST3 hosting code, the way a
// host scans and instantiates it, and checks what the host is told.

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
// The fixture scans the bundle named by DUNVANE_VST3_BUNDLE before each test and leaves its single
// description in types. One test reads that description directly; the others create their own
// instance from it at 48 kHz with 512-sample blocks, so no plug-in state carries over between
// tests.
class BundleLoadTest : public ::testing::Test
{
protected:
    // Declared first so that JUCE is initialised before the format and the descriptions exist, and
    // shut down only after they are destroyed.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;

    void SetUp() override
    {
        const juce::File bundle(DUNVANE_VST3_BUNDLE);
        ASSERT_TRUE(bundle.isDirectory()) << bundle.getFullPathName();
        format.findAllTypesForFile(types, bundle.getFullPathName());
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may
        // dereference types[0] unchecked.
        ASSERT_EQ(types.size(), 1);
    }
};
} // namespace

TEST_F(BundleLoadTest, DescribesAnInstrumentGenerator)
{
    const auto& description = *types[0];

    EXPECT_EQ(description.name, "Dunvane");
    EXPECT_EQ(description.manufacturerName, "TAVREL");
    EXPECT_EQ(description.pluginFormatName, "VST3");
    EXPECT_TRUE(description.isInstrument);
    EXPECT_TRUE(description.category.contains("Instrument")) << description.category;
    EXPECT_TRUE(description.category.contains("Generator")) << description.category;
}

TEST_F(BundleLoadTest, InstanceHasOneStereoOutputAndMidiBothWays)
{
    juce::String error;
    auto instance = format.createInstanceFromDescription(*types[0], 48000.0, 512, error);
    ASSERT_NE(instance, nullptr) << error;

    EXPECT_EQ(instance->getName(), "Dunvane");
    EXPECT_EQ(instance->getBusCount(true), 0);
    // Fatal, unlike the checks around it, because the next lines dereference output bus 0.
    ASSERT_EQ(instance->getBusCount(false), 1);
    EXPECT_EQ(instance->getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(instance->getBus(false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE(instance->acceptsMidi());
    EXPECT_TRUE(instance->producesMidi());
}

TEST_F(BundleLoadTest, ClearsTheAudioAndNeverPassesInputMidiOn)
{
    juce::String error;
    auto instance = format.createInstanceFromDescription(*types[0], 48000.0, 512, error);
    ASSERT_NE(instance, nullptr) << error;

    instance->prepareToPlay(48000.0, 512);
    // Both channels start at 0.5, so a magnitude of 0 afterwards shows that processBlock itself
    // silenced them.
    juce::AudioBuffer<float> audio(2, 512);
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill(audio.getWritePointer(channel), 0.5f, 512);

    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), 0);
    // The same buffer carries MIDI in and out: the note-on must be gone when the call returns.
    instance->processBlock(audio, midi);

    EXPECT_EQ(audio.getMagnitude(0, 512), 0.0f);
    EXPECT_TRUE(midi.isEmpty());
    instance->releaseResources();
}

TEST_F(BundleLoadTest, ShowsTheHostOneContinuousSectionParameter)
{
    juce::String error;
    auto instance = format.createInstanceFromDescription(*types[0], 48000.0, 512, error);
    ASSERT_NE(instance, nullptr) << error;

    juce::AudioProcessorParameter* section = nullptr;
    // Without a match section stays null, and the assertion below ends the test before it is used.
    for (auto* parameter : instance->getParameters())
        if (parameter->getName(100) == "Section")
            section = parameter;

    ASSERT_NE(section, nullptr);
    // The wrapper fixes a parameter's step count once, but the Sections change with the song.
    EXPECT_FALSE(section->isDiscrete());
    // getText takes a normalised value: 0 is the first Section, 1 the Auto-Advance step at the far
    // end.
    EXPECT_EQ(section->getText(0.0f, 100), "Section 1");
    EXPECT_EQ(section->getText(1.0f, 100), "Auto-Advance");
}
