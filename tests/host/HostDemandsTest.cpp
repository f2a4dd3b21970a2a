// Dunvane as demanding hosts drive it: block sizes that change from call to
// call, a new sample rate in the middle of a song, the state saved and
// restored between two blocks of playback, and the Section parameter moved
// many times between two blocks. Whatever the host does, the MIDI that leaves
// the plug-in must stay sound: every note-on ends with its note-off on the
// same channel and key, no event lies outside its block, and nothing sounds
// once the transport has stopped.

#include "host/TestHost.h"

#include "support/SongBuilders.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace Dunvane::TestHost;
using Dunvane::Project;

juce::String uniqueSongName(const juce::String& prefix)
{
    return prefix + " " + juce::Uuid().toString().substring(0, 8);
}

// Sections of one 4-beat Pattern whose notes overlap and cross many blocks.
Project overlappingSong(const juce::String& name, int sections)
{
    Project song;
    song.name = name;
    for (int s = 0; s < sections; ++s)
    {
        auto pattern = Dunvane::test::makePattern("Pattern 1", "Custom", 4.0);
        const std::array<std::array<double, 2>, 5> notes{{{0.0, 1.0}, {0.5, 2.0}, {1.0, 3.0}, {2.25, 0.25}, {3.0, 1.0}}};
        for (size_t i = 0; i < notes.size(); ++i)
            pattern.notes.push_back(Dunvane::test::fixedNote("note-user-" + juce::String(s) + "-" + juce::String(static_cast<int>(i)),
                                                             notes[i][0], notes[i][1], 48 + s * 2 + static_cast<int>(i) * 3));
        Dunvane::Section section;
        section.name = "Section " + juce::String(s + 1);
        section.sequence.push_back(pattern);
        song.sections.push_back(section);
    }
    return song;
}

// Follows the plug-in's MIDI across blocks and records every broken rule.
class SoundStream
{
public:
    void feed(const juce::MidiBuffer& midi, int blockLength, int block)
    {
        for (const auto metadata : midi)
        {
            const auto message = metadata.getMessage();
            const auto where = " in block " + std::to_string(block) + " at " + std::to_string(metadata.samplePosition);
            if (metadata.samplePosition < 0 || metadata.samplePosition >= blockLength)
                problems.push_back("event outside its block of " + std::to_string(blockLength) + where);
            if (!message.isNoteOnOrOff())
                continue;
            auto& key = sounding[static_cast<size_t>(message.getChannel() - 1)][static_cast<size_t>(message.getNoteNumber())];
            if (message.isNoteOn())
            {
                if (key)
                    problems.push_back("note-on of a sounding key " + std::to_string(message.getNoteNumber()) + where);
                key = true;
                ++noteOns;
            }
            else
            {
                key = false;
            }
        }
    }

    int soundingKeys() const
    {
        int count = 0;
        for (const auto& channel : sounding)
            for (const bool key : channel)
                count += key ? 1 : 0;
        return count;
    }

    std::vector<std::string> problems;
    int noteOns = 0;

private:
    std::array<std::array<bool, 128>, 16> sounding{};
};

// A host with its own transport and buffers, which it drives as the scenario says.
class DemandingHost
{
public:
    DemandingHost(juce::AudioPluginInstance& plugin, double rate) : instance(plugin), playHead(rate), sampleRate(rate)
    {
        instance.setPlayHead(&playHead);
    }

    ~DemandingHost()
    {
        instance.setPlayHead(nullptr);
    }

    void block(int n)
    {
        audio.setSize(std::max(instance.getTotalNumOutputChannels(), 1), n, false, false, true);
        audio.clear();
        midi.clear();
        instance.processBlock(audio, midi);
        stream.feed(midi, n, blocks++);
        if (playHead.playing)
            playHead.samplePosition += n;
    }

    double beat() const
    {
        return playHead.ppqPosition();
    }

    // The host restarts its audio at another rate: the transport stays where it was.
    void changeRate(double rate, int blockSize)
    {
        const double position = beat();
        instance.releaseResources();
        instance.prepareToPlay(rate, blockSize);
        const bool wasPlaying = playHead.playing;
        playHead = FakePlayHead(rate);
        playHead.playing = wasPlaying;
        playHead.samplePosition = static_cast<juce::int64>(std::llround(position * 60.0 / playHead.bpm * rate));
        sampleRate = rate;
    }

    // The transport stops; a few more blocks come.
    void stop(int blockSize)
    {
        playHead.playing = false;
        for (int i = 0; i < 4; ++i)
            block(blockSize);
    }

    void expectSound() const
    {
        for (const auto& problem : stream.problems)
            ADD_FAILURE() << problem;
        EXPECT_GT(stream.noteOns, 0) << "the song played";
        EXPECT_EQ(stream.soundingKeys(), 0) << "keys still sound after the stop";
    }

    juce::AudioPluginInstance& instance;
    FakePlayHead playHead;
    double sampleRate;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
    SoundStream stream;
    int blocks = 0;
};

class HostDemandsTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    BundleHost host;

    void SetUp() override
    {
        ASSERT_EQ(host.getDescriptions().size(), 1) << bundleFolder().getFullPathName();
    }

    std::unique_ptr<juce::AudioPluginInstance> instanceWith(const Project& song, double rate, int blockSize)
    {
        juce::String error;
        auto instance = host.createInstance(error, rate, blockSize);
        if (instance == nullptr)
        {
            ADD_FAILURE() << "could not create an instance: " << error;
            return instance;
        }
        setHostState(*instance, makeHostState(songState(song)));
        instance->prepareToPlay(rate, blockSize);
        return instance;
    }
};

struct SongCase
{
    const char* name;
    int sections;
    float sectionParameter; // 1: Auto-Advance through every Section
};

const std::vector<SongCase> songs{{"one Section", 1, 0.0f}, {"five Sections in Auto-Advance", 5, 1.0f}};

// Blocks never exceed the size the host last prepared the plug-in for.
struct Scenario
{
    const char* name;
    double rate;
    int blockSize;
    std::function<void(DemandingHost&, juce::AudioProcessorParameter&)> run;
    int blockSizeAtTheEnd = 0; // when the scenario prepared another size
};

int lastBlockSize(const Scenario& scenario)
{
    return scenario.blockSizeAtTheEnd > 0 ? scenario.blockSizeAtTheEnd : scenario.blockSize;
}

juce::AudioProcessorParameter* sectionParameterOf(juce::AudioPluginInstance& instance)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName(64) == "Section")
            return parameter;
    return nullptr;
}

const std::vector<Scenario> scenarios{
    {"block sizes change from call to call", 48000.0, 4096,
     [](DemandingHost& daw, juce::AudioProcessorParameter&)
     {
         const std::array<int, 6> sizes{1, 7, 64, 511, 512, 4096};
         for (int i = 0; daw.beat() < 24.0; ++i)
             daw.block(sizes[static_cast<size_t>(i) % sizes.size()]);
     }},
    {"the sample rate changes from 44.1 kHz to 96 kHz in the middle of the song", 44100.0, 512,
     [](DemandingHost& daw, juce::AudioProcessorParameter&)
     {
         while (daw.beat() < 9.7) // notes sound across the change
             daw.block(512);
         daw.changeRate(96000.0, 4096);
         while (daw.beat() < 24.0)
             daw.block(4096);
     },
     4096},
    {"the state is saved and restored between two blocks of playback", 48000.0, 480,
     [](DemandingHost& daw, juce::AudioProcessorParameter&)
     {
         for (int restore = 0; restore < 6; ++restore)
         {
             while (daw.beat() < 1.3 + restore * 3.7)
                 daw.block(480);
             setHostState(daw.instance, getHostState(daw.instance));
         }
         while (daw.beat() < 24.0)
             daw.block(480);
     }},
    {"the Section parameter moves through 100 values between two blocks", 48000.0, 480,
     [](DemandingHost& daw, juce::AudioProcessorParameter& section)
     {
         // JUCE 7.0.5's host passes a parameter's last value of each block.
         const float last = section.getValue();
         for (int sweep = 0; sweep < 5; ++sweep)
         {
             while (daw.beat() < 2.9 + sweep * 4.1)
                 daw.block(480);
             for (int i = 0; i < 100; ++i)
                 section.setValue(static_cast<float>((i * 37 + sweep) % 100) / 99.0f);
             daw.block(480);
         }
         section.setValue(last);
         while (daw.beat() < 24.0)
             daw.block(480);
     }},
};

TEST_F(HostDemandsTest, TheMidiStaysSoundWhateverTheHostDoes)
{
    for (const auto& song : songs)
    {
        for (const auto& scenario : scenarios)
        {
            SCOPED_TRACE(std::string(song.name) + ": " + scenario.name);
            auto instance = instanceWith(overlappingSong(uniqueSongName("Demanding"), song.sections), scenario.rate,
                                         scenario.blockSize);
            ASSERT_NE(instance, nullptr);
            auto* section = sectionParameterOf(*instance);
            ASSERT_NE(section, nullptr);
            section->setValue(song.sectionParameter);

            DemandingHost daw(*instance, scenario.rate);
            daw.playHead.playing = false;
            daw.block(scenario.blockSize); // the parameter reaches the plug-in while the transport stands
            daw.playHead.playing = true;
            daw.playHead.samplePosition = 0;

            scenario.run(daw, *section);
            daw.stop(lastBlockSize(scenario));
            daw.expectSound();
            instance->releaseResources();
        }
    }
}
} // namespace
