// What a host learns about Dunvane before it plays a note: the scanner's
// description, the buses, the parameters and the programs, each read through
// JUCE's VST3 hosting or the VST3 interfaces themselves.

#include "host/TestHost.h"

#include <gtest/gtest.h>

namespace
{
using namespace Dunvane::TestHost;

class HostIdentityTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    BundleHost host;
    std::unique_ptr<juce::AudioPluginInstance> instance;

    void SetUp() override
    {
        ASSERT_TRUE(bundleFolder().isDirectory()) << bundleFolder().getFullPathName();
        ASSERT_EQ(host.getDescriptions().size(), 1);

        juce::String error;
        instance = host.createInstance(error, 48000.0, 480);
        ASSERT_NE(instance, nullptr) << error;
    }
};

TEST_F(HostIdentityTest, ScannerFindsOneInstrumentGenerator)
{
    const auto& description = *host.getDescriptions().getFirst();

    EXPECT_EQ(description.name, "Dunvane");
    EXPECT_EQ(description.pluginFormatName, "VST3");
    EXPECT_EQ(description.category, "Instrument|Generator");
    EXPECT_TRUE(description.isInstrument);
}

TEST_F(HostIdentityTest, InstanceHasOneEnabledStereoOutputAndMidiBothWays)
{
    EXPECT_EQ(instance->getName(), "Dunvane");

    EXPECT_EQ(instance->getBusCount(true), 0);
    EXPECT_EQ(instance->getTotalNumInputChannels(), 0);

    ASSERT_EQ(instance->getBusCount(false), 1);
    const auto* output = instance->getBus(false, 0);
    EXPECT_EQ(output->getName(), "Output");
    EXPECT_EQ(output->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE(output->isEnabled());
    EXPECT_TRUE(output->isEnabledByDefault());

    EXPECT_TRUE(instance->acceptsMidi());
    EXPECT_TRUE(instance->producesMidi());
}

TEST_F(HostIdentityTest, SectionIsThePlugInsOnlyParameter)
{
    // The wrapper adds "Bypass" and one parameter per MIDI controller and
    // channel to every JUCE plug-in; anything else the host sees is Dunvane's.
    ASSERT_NE(findParameter(*instance, "Bypass"), nullptr);
    EXPECT_TRUE(isJuceWrapperParameter(*findParameter(*instance, "Bypass")));

    const auto own = pluginParameters(*instance);
    ASSERT_EQ(own.size(), 1u);
    auto& section = *own.front();

    EXPECT_EQ(section.getName(1024), "Section");
    EXPECT_EQ(section.getLabel(), "");
    EXPECT_TRUE(section.isAutomatable());

    // Hosts save automation under this id; it is derived from "activeSection",
    // so renaming the parameter's id would orphan every saved automation lane.
    const auto id = vst3ParameterId(section);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(*id, juceVst3ParameterId(U"activeSection"));
    EXPECT_EQ(*id, 790807807u);

    EXPECT_EQ(section.getText(0.0f, 1024), "Section 1");
    EXPECT_EQ(section.getText(1.0f, 1024), "Auto-Advance");
}

TEST_F(HostIdentityTest, ComponentListsOneProgramNamedDefault)
{
    // JUCE's host only counts programs through a program-change parameter,
    // which its wrapper adds for two or more programs; the component's
    // IUnitInfo tells every host the truth.
    const auto lists = readProgramLists(*instance);
    ASSERT_TRUE(lists.has_value()) << "the component offers no IUnitInfo";
    ASSERT_EQ(lists->size(), 1u);
    EXPECT_EQ(lists->front().programNames, std::vector<juce::String>{"Default"});
}
} // namespace
