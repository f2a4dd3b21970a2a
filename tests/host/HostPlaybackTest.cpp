// Dunvane as a DAW uses it: songs handed over as saved state, played against
// the host's transport, steered by the host parameter, saved again and moved
// between instances. Every check reads what leaves the plug-in: MIDI events,
// audio samples and state bytes.

#include "host/TestHost.h"

#include "engine/StarterProject.h"
#include "kit/Json.h"
#include "model/ProjectJson.h"
#include "support/SongBuilders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
using namespace Dunvane::TestHost;
using Dunvane::Project;

constexpr int samplesPerBeat = 24000; // 120 BPM at 48 kHz
constexpr int samplesPerBar = 4 * samplesPerBeat;

// Restored songs carry names no other test process uses: ctest runs tests in
// parallel, and a live peer of the same name would rename the song.
juce::String uniqueSongName(const juce::String& prefix)
{
    return prefix + " " + juce::Uuid().toString().substring(0, 8);
}

// One Section holding one 4-beat Pattern with note 60, velocity 100, at beat 0 for one beat.
Project oneNoteSong(const juce::String& name, int velocity = 100)
{
    auto pattern = Dunvane::test::makePattern("Pattern 1", "Custom", 4.0);
    auto note = Dunvane::test::fixedNote("note-user-1", 0.0, 1.0, 60);
    note.velocity = velocity;
    pattern.notes.push_back(note);

    auto song = Dunvane::test::projectWith({pattern});
    song.name = name;
    return song;
}

const std::vector<juce::String> fiveSectionNames{"Intro", "Verse", "Chorus", "Bridge", "Outro"};
const std::vector<int> fiveSectionPitches{60, 62, 64, 65, 67};

// Five 4-beat Sections, each playing its own pitch at beat 0.
Project fiveSectionSong(const juce::String& name)
{
    Project song;
    song.name = name;
    for (size_t index = 0; index < fiveSectionNames.size(); ++index)
    {
        auto pattern = Dunvane::test::makePattern("Pattern 1", "Custom", 4.0);
        pattern.notes.push_back(Dunvane::test::fixedNote("note-user-" + juce::String(static_cast<int>(index)), 0.0, 1.0,
                                                         fiveSectionPitches[index]));
        Dunvane::Section section;
        section.name = fiveSectionNames[index];
        section.sequence.push_back(pattern);
        song.sections.push_back(section);
    }
    return song;
}

// The two ways a song reaches the plug-in from a host.
enum class StateRoute
{
    hostFormat, // JUCE's host-side state, as a JUCE-based DAW stores it
    component   // IComponent::setState/getState, as any VST3 host does
};

struct RouteCase
{
    const char* name;
    StateRoute route;
};

const std::vector<RouteCase> bothRoutes{{"JUCE host state", StateRoute::hostFormat},
                                        {"IComponent state", StateRoute::component}};

// Hands the plug-in's block over as the route's host would.
void restorePluginBlock(juce::AudioPluginInstance& instance, StateRoute route, const juce::MemoryBlock& pluginBlock)
{
    if (route == StateRoute::hostFormat)
        setHostState(instance, makeHostState(pluginBlock));
    else
        EXPECT_TRUE(setComponentState(instance, pluginBlock));
}

// The whole state the route's host would store.
juce::MemoryBlock saveState(juce::AudioPluginInstance& instance, StateRoute route)
{
    if (route == StateRoute::hostFormat)
        return getHostState(instance);
    return getComponentState(instance).value_or(juce::MemoryBlock());
}

void loadState(juce::AudioPluginInstance& instance, StateRoute route, const juce::MemoryBlock& state)
{
    if (route == StateRoute::hostFormat)
        setHostState(instance, state);
    else
        EXPECT_TRUE(setComponentState(instance, state));
}

// The plug-in's own block inside what the route's host stores.
std::optional<juce::MemoryBlock> savedPluginBlock(juce::AudioPluginInstance& instance, StateRoute route)
{
    const auto componentState =
        route == StateRoute::hostFormat ? componentStateOf(getHostState(instance)) : getComponentState(instance);
    if (!componentState.has_value())
        return std::nullopt;
    auto split = splitJucePrivateData(*componentState);
    if (!split.has_value())
        return std::nullopt;
    return std::move(split->pluginBlock);
}

juce::MemoryBlock textBlock(const char* text)
{
    return juce::MemoryBlock(text, std::strlen(text));
}

juce::var parseBlock(const juce::MemoryBlock& block)
{
    juce::var json;
    const auto result = tavrel::json::parse(block.toString(), json);
    EXPECT_TRUE(result.wasOk()) << result.getErrorMessage();
    return json;
}

std::vector<juce::String> keysOf(const juce::var& object)
{
    std::vector<juce::String> keys;
    if (auto* dynamicObject = object.getDynamicObject())
        for (const auto& property : dynamicObject->getProperties())
            keys.push_back(property.name.toString());
    return keys;
}

juce::String instanceNameOf(const juce::var& state)
{
    return state["identity"]["name"].toString();
}

class HostPlaybackTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    BundleHost host;

    void SetUp() override
    {
        ASSERT_EQ(host.getDescriptions().size(), 1) << bundleFolder().getFullPathName();
    }

    std::unique_ptr<juce::AudioPluginInstance> newInstance()
    {
        juce::String error;
        auto instance = host.createInstance(error, defaultSampleRate, defaultBlockSize);
        if (instance == nullptr)
            ADD_FAILURE() << "could not create an instance: " << error;
        return instance;
    }

    std::unique_ptr<juce::AudioPluginInstance> newPreparedInstance(const juce::MemoryBlock& pluginBlock,
                                                                   StateRoute route = StateRoute::component)
    {
        auto instance = newInstance();
        if (instance != nullptr)
        {
            restorePluginBlock(*instance, route, pluginBlock);
            instance->prepareToPlay(defaultSampleRate, defaultBlockSize);
        }
        return instance;
    }
};

// 120 BPM in 4/4 from sample 0: the note at beat 0 of the 4-beat Pattern comes
// at the start of every bar and ends one beat later.
void expectOneNoteSongPlayed(const Playback& playback)
{
    EXPECT_TRUE(playback.audioSilent);
    for (const auto& event : playback.events)
        EXPECT_TRUE(event.liesInsideItsBlock())
            << event.message.getDescription() << " at " << event.sampleInBlock << " of block " << event.block;

    const auto noteOns = playback.noteOns();
    ASSERT_EQ(noteOns.size(), 2u);
    const std::vector<juce::int64> expectedStarts{0, samplesPerBar};
    for (size_t index = 0; index < noteOns.size(); ++index)
    {
        SCOPED_TRACE("note-on " + std::to_string(index));
        EXPECT_EQ(noteOns[index].sample, expectedStarts[index]);
        EXPECT_EQ(noteOns[index].message.getNoteNumber(), 60);
        EXPECT_EQ(noteOns[index].message.getVelocity(), 100);
        EXPECT_EQ(noteOns[index].message.getChannel(), 1);
    }

    const auto noteOffs = playback.noteOffs();
    ASSERT_EQ(noteOffs.size(), 2u);
    for (size_t index = 0; index < noteOffs.size(); ++index)
    {
        SCOPED_TRACE("note-off " + std::to_string(index));
        EXPECT_EQ(noteOffs[index].message.getNoteNumber(), 60);
        EXPECT_LE(std::abs(noteOffs[index].sample - (expectedStarts[index] + samplesPerBeat)), 1);
    }
}

//==============================================================================
// State

TEST_F(HostPlaybackTest, StateBeforePrepareToPlayIsTheStarterSongOnOneLine)
{
    auto instance = newInstance();
    ASSERT_NE(instance, nullptr);

    const auto block = savedPluginBlock(*instance, StateRoute::hostFormat);
    ASSERT_TRUE(block.has_value()) << "no plug-in block ahead of JUCE's private data";
    const auto text = block->toString();
    EXPECT_FALSE(text.containsChar('\n'));

    const auto json = parseBlock(*block);
    ASSERT_TRUE(json.isObject()) << text;
    const std::vector<juce::String> projectKeys{"version", "identity",     "midiChannel",         "pitchSource",
                                                "scale",   "previewChord", "sectionPlaybackMode", "activeSectionIndex",
                                                "sections"};
    EXPECT_EQ(keysOf(json), projectKeys);

    Project song;
    const auto result = Dunvane::parseProject(json, song);
    ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
    EXPECT_NE(song.name, "Main"); // a new instance names itself
    auto starter = Dunvane::makeDefaultProject();
    starter.name = song.name;
    EXPECT_TRUE(Dunvane::sameProject(song, starter, false)) << text;

    // The same song always gives the same bytes: those of the project writer, on one line.
    EXPECT_EQ(text, tavrel::json::toString(Dunvane::projectToJson(song), true));
}

TEST_F(HostPlaybackTest, SaveRestoreSaveGivesIdenticalBytes)
{
    // A song with unwritten edits: the baseline travels with it.
    auto json = Dunvane::projectToJson(oneNoteSong(uniqueSongName("Round Trip")));
    json.getDynamicObject()->setProperty("editBaseline", Dunvane::projectToJson(oneNoteSong(instanceNameOf(json), 80)));
    const auto handedOver = jsonState(json);

    for (const auto& routeCase : bothRoutes)
    {
        SCOPED_TRACE(routeCase.name);
        auto instance = newInstance();
        ASSERT_NE(instance, nullptr);
        restorePluginBlock(*instance, routeCase.route, handedOver);

        const auto first = saveState(*instance, routeCase.route);
        loadState(*instance, routeCase.route, first);
        const auto second = saveState(*instance, routeCase.route);

        EXPECT_FALSE(first.isEmpty());
        EXPECT_TRUE(first == second) << first.getSize() << " bytes, then " << second.getSize();

        // The restore brought the unwritten edits back: the baseline is saved again, last.
        const auto block = savedPluginBlock(*instance, routeCase.route);
        ASSERT_TRUE(block.has_value());
        const auto keys = keysOf(parseBlock(*block));
        ASSERT_FALSE(keys.empty());
        EXPECT_EQ(keys.back(), "editBaseline");
    }
}

TEST_F(HostPlaybackTest, UnreadableStateIsSavedBackUnchanged)
{
    // A song from a newer Dunvane, or a damaged block, must survive the host's
    // next save rather than be replaced by the starter song.
    auto newer = Dunvane::projectToJson(oneNoteSong(uniqueSongName("Newer")));
    newer.getDynamicObject()->setProperty("version", 12);

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
    };
    const std::vector<Case> cases{{"version 12", jsonState(newer)},
                                  {"not JSON", textBlock("{\"version\": 11, \"identity\"")}};

    for (const auto& routeCase : bothRoutes)
        for (const auto& payload : cases)
        {
            SCOPED_TRACE(std::string(routeCase.name) + ", " + payload.name);
            auto instance = newInstance();
            ASSERT_NE(instance, nullptr);
            restorePluginBlock(*instance, routeCase.route, payload.block);

            const auto saved = savedPluginBlock(*instance, routeCase.route);
            ASSERT_TRUE(saved.has_value());
            EXPECT_TRUE(*saved == payload.block) << saved->toString();
        }
}

//==============================================================================
// MIDI

// The runs below are also recorded, event for event, so that the Windows build
// can check that its instance plays exactly what the Linux instance played.
TEST_F(HostPlaybackTest, RestoredSongPlaysOnTheHostsBeat)
{
    MidiRecording recording("one-section-song");
    for (const auto& routeCase : bothRoutes)
    {
        SCOPED_TRACE(routeCase.name);
        auto instance = newPreparedInstance(songState(oneNoteSong(uniqueSongName("Beat"))), routeCase.route);
        ASSERT_NE(instance, nullptr);

        FakePlayHead playHead;
        const auto playback = playBlocks(*instance, &playHead, 300);
        expectOneNoteSongPlayed(playback);
        recording.add(routeCase.name, playback);
        instance->releaseResources();
    }
    EXPECT_TRUE(recording.save()) << recording.getFile().getFullPathName();
}

TEST_F(HostPlaybackTest, NoNoteComesWithoutAPlayHead)
{
    auto instance = newPreparedInstance(songState(oneNoteSong(uniqueSongName("No Head"))));
    ASSERT_NE(instance, nullptr);

    const auto unclocked = playBlocks(*instance, nullptr, 300);
    EXPECT_TRUE(unclocked.noteOns().empty());
    EXPECT_TRUE(unclocked.audioSilent);

    // The song is there: the first block with a running transport plays it.
    FakePlayHead playHead;
    const auto clocked = playBlocks(*instance, &playHead, 1);
    ASSERT_EQ(clocked.noteOns().size(), 1u);
    EXPECT_EQ(clocked.noteOns().front().sample, 0);
}

TEST_F(HostPlaybackTest, HostParameterPicksEachSectionAndAutoAdvance)
{
    auto instance = newPreparedInstance(songState(fiveSectionSong(uniqueSongName("Five"))));
    ASSERT_NE(instance, nullptr);
    auto* section = findParameter(*instance, "Section");
    ASSERT_NE(section, nullptr);

    struct Case
    {
        float value;
        juce::String text;
        std::vector<int> pitchPerBar; // the note-on heard at the start of each of five bars
    };
    std::vector<Case> cases;
    for (int index = 0; index < 5; ++index)
    {
        const auto pitch = fiveSectionPitches[static_cast<size_t>(index)];
        const auto& name = fiveSectionNames[static_cast<size_t>(index)];
        // Values between the steps reach the plug-in as they are; it rounds to the nearest Section.
        cases.push_back({static_cast<float>(index) / 5.0f, name, std::vector<int>(5, pitch)});
        cases.push_back({(static_cast<float>(index) + 0.3f) / 5.0f, name, std::vector<int>(5, pitch)});
    }
    cases.push_back({1.0f, "Auto-Advance", fiveSectionPitches});

    MidiRecording recording("five-section-song");
    FakePlayHead playHead;
    for (size_t caseIndex = 0; caseIndex < cases.size(); ++caseIndex)
    {
        const auto& testCase = cases[caseIndex];
        SCOPED_TRACE("value " + std::to_string(testCase.value));
        EXPECT_EQ(section->getText(testCase.value, 1024), testCase.text);

        // The host moves the parameter while its transport stands, then plays from the top.
        playHead.playing = false;
        playHead.samplePosition = 0;
        section->setValue(testCase.value);
        EXPECT_TRUE(playBlocks(*instance, &playHead, 2).noteOns().empty());

        playHead.playing = true;
        const auto playback = playBlocks(*instance, &playHead, 5 * samplesPerBar / defaultBlockSize);
        recording.add("case " + juce::String(static_cast<int>(caseIndex)) + ": " + testCase.text, playback);

        std::vector<juce::int64> starts;
        std::vector<int> pitches;
        for (const auto& noteOn : playback.noteOns())
        {
            starts.push_back(noteOn.sample);
            pitches.push_back(noteOn.message.getNoteNumber());
        }
        EXPECT_EQ(starts, (std::vector<juce::int64>{0, samplesPerBar, 2 * samplesPerBar, 3 * samplesPerBar,
                                                    4 * samplesPerBar}));
        EXPECT_EQ(pitches, testCase.pitchPerBar);
    }
    EXPECT_TRUE(recording.save()) << recording.getFile().getFullPathName();
}

//==============================================================================
// Two instances

TEST_F(HostPlaybackTest, DuplicatedInstancePlaysTheSameUnderANumberedName)
{
    auto first = newPreparedInstance(songState(oneNoteSong(uniqueSongName("Pair"))), StateRoute::hostFormat);
    ASSERT_NE(first, nullptr);

    // Later the user duplicates the track: a new instance gets the first one's saved state.
    const auto firstName =
        instanceNameOf(parseBlock(savedPluginBlock(*first, StateRoute::component).value_or(juce::MemoryBlock())));
    ASSERT_TRUE(firstName.isNotEmpty());
    ASSERT_TRUE(waitUntilLiveInstanceNamed(firstName)) << firstName << " never showed as a live instance";
    auto second = newInstance();
    ASSERT_NE(second, nullptr);
    setHostState(*second, getHostState(*first));
    second->prepareToPlay(defaultSampleRate, defaultBlockSize);

    const auto firstBlock = savedPluginBlock(*first, StateRoute::component);
    const auto secondBlock = savedPluginBlock(*second, StateRoute::component);
    ASSERT_TRUE(firstBlock.has_value());
    ASSERT_TRUE(secondBlock.has_value());
    const auto firstJson = parseBlock(*firstBlock);
    auto secondJson = parseBlock(*secondBlock);
    ASSERT_TRUE(firstJson.isObject());
    ASSERT_TRUE(secondJson.isObject());

    // While the first instance lives, its name is taken.
    EXPECT_EQ(instanceNameOf(firstJson), firstName);
    EXPECT_EQ(instanceNameOf(secondJson), firstName + " 2");

    secondJson["identity"].getDynamicObject()->setProperty("name", firstName);
    EXPECT_EQ(tavrel::json::toString(secondJson, true), tavrel::json::toString(firstJson, true));

    FakePlayHead firstHead;
    FakePlayHead secondHead;
    const auto firstPlayback = playBlocks(*first, &firstHead, 300);
    const auto secondPlayback = playBlocks(*second, &secondHead, 300);
    expectOneNoteSongPlayed(secondPlayback);
    ASSERT_EQ(secondPlayback.events.size(), firstPlayback.events.size());
    for (size_t index = 0; index < firstPlayback.events.size(); ++index)
    {
        SCOPED_TRACE("event " + std::to_string(index));
        EXPECT_EQ(secondPlayback.events[index].sample, firstPlayback.events[index].sample);
        EXPECT_EQ(secondPlayback.events[index].message.getDescription(),
                  firstPlayback.events[index].message.getDescription());
    }
}
} // namespace
