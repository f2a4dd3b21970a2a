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

#include <algorithm>
#include <cmath>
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
                                                                   StateRoute route = StateRoute::component,
                                                                   int largestBlock = defaultBlockSize)
    {
        auto instance = newInstance();
        if (instance != nullptr)
        {
            restorePluginBlock(*instance, route, pluginBlock);
            instance->prepareToPlay(defaultSampleRate, largestBlock);
        }
        return instance;
    }
};

void expectInsideTheirBlocks(const Playback& playback)
{
    for (const auto& event : playback.events)
        EXPECT_TRUE(event.liesInsideItsBlock())
            << event.message.getDescription() << " at " << event.sampleInBlock << " of block " << event.block;
}

// 120 BPM in 4/4 from sample 0: the note at beat 0 of the 4-beat Pattern comes
// at the start of every bar and ends one beat later.
void expectOneNoteSongPlayed(const Playback& playback)
{
    EXPECT_TRUE(playback.audioSilent);
    expectInsideTheirBlocks(playback);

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
// Starts, switches and loops of the host's transport

// One Section of one 4-beat Pattern: a half-beat note on every beat and the
// sustain pedal held from beat 0 for two beats.
const std::vector<int> beatPitches{60, 62, 64, 65};

Project everyBeatSong(const juce::String& name)
{
    auto pattern = Dunvane::test::makePattern("Pattern 1", "Custom", 4.0);
    for (size_t beat = 0; beat < beatPitches.size(); ++beat)
        pattern.notes.push_back(Dunvane::test::fixedNote("note-user-" + juce::String(static_cast<int>(beat)),
                                                         static_cast<double>(beat), 0.5, beatPitches[beat]));
    pattern.pedal.push_back(Dunvane::test::aPedal("pedal-1").at(0.0).lasting(2.0));

    auto song = Dunvane::test::projectWith({pattern});
    song.name = name;
    return song;
}

// One block as the host hands it over: where its transport stands (samples
// from the song start) and how many samples it holds.
struct HostBlock
{
    juce::int64 position;
    int length;
};

// Whole buffers from `start` until the transport has passed `end`.
std::vector<HostBlock> buffersFrom(juce::int64 start, int buffer, juce::int64 end)
{
    std::vector<HostBlock> blocks;
    for (auto position = start; position < end; position += buffer)
        blocks.push_back({position, buffer});
    return blocks;
}

// How Ardour 7 starts its transport at a bar line (measured at 48 kHz): a
// pre-roll block that begins preRoll samples before the bar line and ends two
// samples after it, the rest of that buffer again from the bar line, then
// whole buffers.
std::vector<HostBlock> ardourStart(int buffer, int preRoll, juce::int64 end)
{
    std::vector<HostBlock> blocks{{-preRoll, preRoll + 2}, {0, buffer - preRoll - 2}};
    for (const auto& block : buffersFrom(buffer - preRoll - 2, buffer, end))
        blocks.push_back(block);
    return blocks;
}

// Plays the blocks with a running transport; the events keep their places on
// the host's time line.
Playback playHostBlocks(juce::AudioPluginInstance& instance, FakePlayHead& playHead,
                        const std::vector<HostBlock>& blocks)
{
    Playback playback;
    playHead.playing = true;
    for (size_t index = 0; index < blocks.size(); ++index)
    {
        playHead.samplePosition = blocks[index].position;
        auto one = playBlocks(instance, &playHead, 1, blocks[index].length);
        for (auto& event : one.events)
        {
            event.block = static_cast<int>(index);
            playback.events.push_back(event);
        }
        playback.audioSilent = playback.audioSilent && one.audioSilent;
    }
    return playback;
}

// The transport stops: one more block, in which every note ends.
Playback stopTransport(juce::AudioPluginInstance& instance, FakePlayHead& playHead, int blockSize)
{
    playHead.playing = false;
    return playBlocks(instance, &playHead, 1, blockSize);
}

struct HeardNote
{
    juce::int64 sample;
    int pitch;

    bool operator==(const HeardNote&) const = default;
};

void PrintTo(const HeardNote& note, std::ostream* out)
{
    *out << note.pitch << " @" << note.sample;
}

std::vector<HeardNote> noteOnsOf(const Playback& playback)
{
    std::vector<HeardNote> notes;
    for (const auto& noteOn : playback.noteOns())
        notes.push_back({noteOn.sample, noteOn.message.getNoteNumber()});
    return notes;
}

// The events of the blocks from `first` on: what a host that drops the
// blocks before it (a pre-roll) hears.
Playback fromBlock(const Playback& playback, int first)
{
    Playback kept;
    for (const auto& event : playback.events)
        if (event.block >= first)
            kept.events.push_back(event);
    return kept;
}

Playback inBlock(const Playback& playback, int block)
{
    Playback one;
    for (const auto& event : playback.events)
        if (event.block == block)
            one.events.push_back(event);
    return one;
}

// The sample on which beat `beat` of the host falls, or the one after it: a
// beat between two samples may be played on either.
bool onTheBeat(juce::int64 sample, double beat, double samplesPerBeatAtTempo)
{
    return std::abs(static_cast<double>(sample) - beat * samplesPerBeatAtTempo) < 1.0;
}

TEST_F(HostPlaybackTest, ASectionTheHostStartsPlaysOnTheHostsBeatGrid)
{
    enum class Start
    {
        ardour,   // a pre-roll block before bar 0, then bar 0 again (beat 0 must sound in what Ardour keeps)
        preRoll,  // a pre-roll block before bar 0, then on from where it ended
        halfBeat, // the user starts at beat 0.5 (the first half beat stays silent)
        barLine   // on bar 0 exactly
    };
    struct Buffer
    {
        int samples;
        int ardourPreRoll; // what Ardour 7 measured at this buffer size
    };
    const std::vector<Buffer> buffers{{256, 175}, {512, 362}, {1024, 750}};
    const std::vector<double> tempos{90.0, 120.0, 140.0};
    const std::vector<std::pair<Start, const char*>> starts{{Start::ardour, "Ardour's pre-roll start"},
                                                            {Start::preRoll, "a pre-roll block, then on"},
                                                            {Start::halfBeat, "start at beat 0.5"},
                                                            {Start::barLine, "start at bar 0"}};
    constexpr double lastBeat = 12.0; // three bars are checked

    auto instance = newPreparedInstance(songState(everyBeatSong(uniqueSongName("Grid"))), StateRoute::component,
                                        buffers.back().samples);
    ASSERT_NE(instance, nullptr);
    FakePlayHead playHead;
    stopTransport(*instance, playHead, buffers.back().samples); // the host's engine runs before its transport does

    // Starts on a bar line play as they always did; the others are new.
    MidiRecording onABarLine("host-start-on-a-bar-line");
    MidiRecording offTheBarLine("host-start-off-a-bar-line");

    for (const double bpm : tempos)
        for (const auto& buffer : buffers)
            for (const auto& [start, startName] : starts)
            {
                const auto name = juce::String(startName) + ", " + juce::String(bpm, 0) + " BPM, "
                                  + juce::String(buffer.samples) + "-sample buffers";
                SCOPED_TRACE(name.toStdString());
                const double samplesAtTempo = defaultSampleRate * 60.0 / bpm;
                const auto end = static_cast<juce::int64>(std::ceil((lastBeat + 1.0) * samplesAtTempo));
                playHead.bpm = bpm;

                const auto blocks = start == Start::ardour    ? ardourStart(buffer.samples, buffer.ardourPreRoll, end)
                                    : start == Start::preRoll ? buffersFrom(-buffer.ardourPreRoll, buffer.samples, end)
                                    : start == Start::halfBeat
                                        ? buffersFrom(std::llround(0.5 * samplesAtTempo), buffer.samples, end)
                                        : buffersFrom(0, buffer.samples, end);
                auto playback = playHostBlocks(*instance, playHead, blocks);
                const auto stopped = stopTransport(*instance, playHead, buffer.samples);
                (start == Start::barLine ? onABarLine : offTheBarLine).add(name, playback);

                expectInsideTheirBlocks(playback);
                EXPECT_TRUE(playback.audioSilent);
                const double firstBeat = start == Start::halfBeat ? 1.0 : 0.0;
                for (const auto& event : playback.events)
                    EXPECT_GE(static_cast<double>(event.sample), firstBeat * samplesAtTempo - 1.0)
                        << "nothing before the first beat played: " << event.message.getDescription() << " at "
                        << event.sample;

                // Ardour drops what its pre-roll block played and sends bar 0
                // again, which plays it again: the pre-roll held only beat 0.
                const auto heard = start == Start::ardour ? fromBlock(playback, 1) : playback;
                if (start == Start::ardour)
                {
                    EXPECT_EQ(noteOnsOf(inBlock(playback, 0)), (std::vector<HeardNote>{{0, beatPitches[0]}}));
                }

                // One note on every beat, on the beat; every one ends half a beat later (a
                // note-off may come a sample early where a block ends on it).
                const auto noteOns = heard.noteOns();
                const auto noteOffs = heard.noteOffs();
                std::vector<int> pitches;
                std::vector<int> expectedPitches;
                for (double beat = firstBeat; beat <= lastBeat; beat += 1.0)
                    expectedPitches.push_back(beatPitches[static_cast<size_t>(beat) % beatPitches.size()]);
                for (const auto& noteOn : noteOns)
                {
                    const double beat = firstBeat + static_cast<double>(pitches.size());
                    if (beat > lastBeat)
                        break;
                    pitches.push_back(noteOn.message.getNoteNumber());
                    EXPECT_TRUE(onTheBeat(noteOn.sample, beat, samplesAtTempo))
                        << "note " << noteOn.message.getNoteNumber() << " at " << noteOn.sample << ", beat " << beat
                        << " falls at " << beat * samplesAtTempo;

                    const auto off =
                        std::find_if(noteOffs.begin(), noteOffs.end(),
                                     [&](const TimedMidi& e) {
                                         return e.sample > noteOn.sample
                                                && e.message.getNoteNumber() == noteOn.message.getNoteNumber();
                                     });
                    ASSERT_NE(off, noteOffs.end());
                    EXPECT_LE(std::abs(static_cast<double>(off->sample) - (beat + 0.5) * samplesAtTempo), 1.0)
                        << off->sample;
                }
                EXPECT_EQ(pitches, expectedPitches);

                // The pedal goes down once on every bar line.
                std::vector<juce::int64> pedalPresses;
                for (const auto& event : heard.events)
                    if (event.message.isSustainPedalOn())
                        pedalPresses.push_back(event.sample);
                const double firstBar = start == Start::halfBeat ? 4.0 : 0.0;
                size_t pressIndex = 0;
                for (double bar = firstBar; bar <= lastBeat; bar += 4.0, ++pressIndex)
                {
                    ASSERT_LT(pressIndex, pedalPresses.size()) << "no pedal on beat " << bar;
                    EXPECT_TRUE(onTheBeat(pedalPresses[pressIndex], bar, samplesAtTempo))
                        << pedalPresses[pressIndex] << ", beat " << bar;
                }

                EXPECT_EQ(playback.noteOns().size(), playback.noteOffs().size() + stopped.noteOffs().size())
                    << "the stop ends every note";
            }

    EXPECT_TRUE(onABarLine.save()) << onABarLine.getFile().getFullPathName();
    EXPECT_TRUE(offTheBarLine.save()) << offTheBarLine.getFile().getFullPathName();
}

TEST_F(HostPlaybackTest, SwitchesHostLoopsAndAutoAdvanceKeepTheirPlaces)
{
    constexpr int largestBlock = 1024; // Ardour's buffers
    auto instance =
        newPreparedInstance(songState(fiveSectionSong(uniqueSongName("Scenes"))), StateRoute::component, largestBlock);
    ASSERT_NE(instance, nullptr);
    auto* section = findParameter(*instance, "Section");
    ASSERT_NE(section, nullptr);
    MidiRecording recording("host-switches-loops-and-auto-advance");
    FakePlayHead playHead;
    const auto sectionValue = [](int index) { return static_cast<float>(index) / 5.0f; };
    const auto sampleOfBeat = [](double beat) { return static_cast<juce::int64>(std::llround(beat * samplesPerBeat)); };
    const auto play = [&](double fromBeat, double toBeat)
    {
        return playHostBlocks(*instance, playHead,
                              buffersFrom(sampleOfBeat(fromBeat), defaultBlockSize, sampleOfBeat(toBeat)));
    };
    const auto append = [](Playback& whole, const Playback& part)
    {
        whole.events.insert(whole.events.end(), part.events.begin(), part.events.end());
        whole.audioSilent = whole.audioSilent && part.audioSilent;
    };

    {
        SCOPED_TRACE("bar-line switches by the host parameter");
        section->setValue(sectionValue(0));
        stopTransport(*instance, playHead, defaultBlockSize);
        auto playback = play(0.0, 5.0);
        section->setValue(sectionValue(1)); // waits for bar 2
        append(playback, play(5.0, 12.1));
        recording.add("a switch that waits for the next bar line", playback);
        section->setValue(sectionValue(2)); // just after bar 3: at once
        auto atOnce = play(12.1, 17.0);
        append(atOnce, stopTransport(*instance, playHead, defaultBlockSize));
        recording.add("a switch just after a bar line", atOnce);
        append(playback, atOnce);

        expectInsideTheirBlocks(playback);
        EXPECT_EQ(noteOnsOf(playback), (std::vector<HeardNote>{{0, 60},
                                                               {sampleOfBeat(4.0), 60},
                                                               {sampleOfBeat(8.0), 62},
                                                               {sampleOfBeat(12.0), 62},
                                                               {sampleOfBeat(12.1), 64},
                                                               {sampleOfBeat(16.0), 64}}));
        EXPECT_EQ(playback.noteOns().size(), playback.noteOffs().size());
    }

    {
        SCOPED_TRACE("host loops");
        ASSERT_TRUE(setComponentState(*instance, songState(everyBeatSong(uniqueSongName("Loops")))));
        stopTransport(*instance, playHead, defaultBlockSize);
        // Bars 1 and 2 twice, then a loop from beat 6.5 back to beat 2.5.
        auto playback = play(0.0, 8.0);
        append(playback, play(4.0, 8.0));
        append(playback, play(4.0, 6.5));
        append(playback, play(2.5, 4.0));
        append(playback, stopTransport(*instance, playHead, defaultBlockSize));
        recording.add("host loops", playback);

        expectInsideTheirBlocks(playback);
        std::vector<HeardNote> expected;
        for (int beat = 0; beat < 8; ++beat)
            expected.push_back({sampleOfBeat(beat), beatPitches[static_cast<size_t>(beat % 4)]});
        for (int beat = 4; beat < 8; ++beat)
            expected.push_back({sampleOfBeat(beat), beatPitches[static_cast<size_t>(beat % 4)]});
        for (int beat = 4; beat < 7; ++beat)
            expected.push_back({sampleOfBeat(beat), beatPitches[static_cast<size_t>(beat % 4)]});
        // A jump starts the Section afresh where the host jumped to.
        expected.push_back({sampleOfBeat(2.5), 60});
        expected.push_back({sampleOfBeat(3.5), 62});
        EXPECT_EQ(noteOnsOf(playback), expected);
        EXPECT_EQ(playback.noteOns().size(), playback.noteOffs().size());
    }

    {
        SCOPED_TRACE("Auto-Advance");
        ASSERT_TRUE(setComponentState(*instance, songState(fiveSectionSong(uniqueSongName("Advance")))));
        section->setValue(1.0f);
        stopTransport(*instance, playHead, defaultBlockSize);
        // From inside the third Section, then Ardour's pre-roll start.
        auto fromInside = play(9.5, 21.0);
        append(fromInside, stopTransport(*instance, playHead, defaultBlockSize));
        recording.add("Auto-Advance from beat 9.5", fromInside);
        expectInsideTheirBlocks(fromInside);
        EXPECT_EQ(
            noteOnsOf(fromInside),
            (std::vector<HeardNote>{{sampleOfBeat(12.0), 65}, {sampleOfBeat(16.0), 67}, {sampleOfBeat(20.0), 60}}));

        auto preRoll = playHostBlocks(*instance, playHead, ardourStart(largestBlock, 750, sampleOfBeat(5.0)));
        append(preRoll, stopTransport(*instance, playHead, largestBlock));
        recording.add("Auto-Advance after Ardour's pre-roll", preRoll);
        expectInsideTheirBlocks(preRoll);
        for (const auto& event : preRoll.events)
            EXPECT_GE(event.sample, 0) << "nothing before the song's start: " << event.message.getDescription();
        EXPECT_EQ(noteOnsOf(fromBlock(preRoll, 1)), (std::vector<HeardNote>{{0, 60}, {sampleOfBeat(4.0), 62}}))
            << "what Ardour keeps starts on beat 0";
    }
    EXPECT_TRUE(recording.save()) << recording.getFile().getFullPathName();
}

// Two one-bar Sections with a note on every beat that lasts a beat and a half
// (so that a note sounds whenever the host moves), the second Section chosen.
const std::vector<int> firstBarPitches{60, 62, 64, 65};
const std::vector<int> secondBarPitches{72, 74, 76, 77};

Project twoBarSong(const juce::String& name)
{
    Project song;
    song.name = name;
    for (const auto* pitches : {&firstBarPitches, &secondBarPitches})
    {
        const int index = static_cast<int>(song.sections.size());
        auto pattern = Dunvane::test::makePattern("Pattern 1", "Custom", 4.0);
        for (size_t beat = 0; beat < pitches->size(); ++beat)
            pattern.notes.push_back(Dunvane::test::fixedNote("note-user-" + juce::String(index) + "-"
                                                                 + juce::String(static_cast<int>(beat)),
                                                             static_cast<double>(beat), 1.5, (*pitches)[beat]));
        Dunvane::Section section;
        section.name = index == 0 ? "One" : "Two";
        section.sequence.push_back(pattern);
        song.sections.push_back(section);
    }
    song.activeSectionIndex = 1;
    return song;
}

TEST_F(HostPlaybackTest, TheSongsFirstNoteSoundsOnceOnItsBeatHoweverTheHostStarts)
{
    constexpr int buffer = 1024;
    constexpr int preRoll = 750; // Ardour's at this buffer size
    const auto sampleOfBeat = [](int beat) { return static_cast<juce::int64>(beat) * samplesPerBeat; };
    // The note-ons of beats [from, to): the second Section looping, or in
    // Auto-Advance the two Sections in turn.
    const auto onEveryBeat = [&](int from, int to, bool autoAdvance)
    {
        std::vector<HeardNote> notes;
        for (int beat = from; beat < to; ++beat)
        {
            const auto& bar = autoAdvance && (beat / 4) % 2 == 0 ? firstBarPitches : secondBarPitches;
            notes.push_back({sampleOfBeat(beat), bar[static_cast<size_t>(beat % 4)]});
        }
        return notes;
    };
    const auto joined = [](auto first, const auto& then)
    {
        first.insert(first.end(), then.begin(), then.end());
        return first;
    };

    struct Case
    {
        const char* name;
        bool autoAdvance;
        std::vector<HostBlock> blocks;
        int firstKeptBlock;           // the host drops what the blocks before it played
        std::vector<HeardNote> heard; // the note-ons of the blocks the host keeps
    };
    const auto end = sampleOfBeat(5) / 2; // the blocks hold beats 0, 1 and 2
    const auto ardour = ardourStart(buffer, preRoll, end);
    const auto preRollThenOn = buffersFrom(-preRoll, buffer, end);
    const auto countIn = buffersFrom(-sampleOfBeat(4), buffer, end);
    // Bars 1 to 4, the last buffer cut where the loop ends, then bar 1 again.
    auto hostLoop = buffersFrom(0, buffer, sampleOfBeat(16));
    hostLoop.back().length = static_cast<int>(sampleOfBeat(16) - hostLoop.back().position);
    hostLoop = joined(hostLoop, buffersFrom(0, buffer, end));
    const std::vector<Case> cases{
        {"Ardour's start", false, ardour, 1, onEveryBeat(0, 3, false)},
        {"Ardour's start in Auto-Advance", true, ardour, 1, onEveryBeat(0, 3, true)},
        {"a pre-roll block, then on", false, preRollThenOn, 0, onEveryBeat(0, 3, false)},
        {"a pre-roll block, then on, in Auto-Advance", true, preRollThenOn, 0, onEveryBeat(0, 3, true)},
        {"a count-in of a bar", false, countIn, 0, onEveryBeat(0, 3, false)},
        {"a count-in of a bar in Auto-Advance", true, countIn, 0, onEveryBeat(0, 3, true)},
        {"a 4-bar loop back from bar 5 to bar 1", false, hostLoop, 0,
         joined(onEveryBeat(0, 16, false), onEveryBeat(0, 3, false))},
        {"a 4-bar loop back from bar 5 to bar 1 in Auto-Advance", true, hostLoop, 0,
         joined(onEveryBeat(0, 16, true), onEveryBeat(0, 3, true))},
    };

    auto instance =
        newPreparedInstance(songState(twoBarSong(uniqueSongName("First Note"))), StateRoute::component, buffer);
    ASSERT_NE(instance, nullptr);
    auto* section = findParameter(*instance, "Section");
    ASSERT_NE(section, nullptr);
    MidiRecording recording("host-first-note");
    FakePlayHead playHead;

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        section->setValue(c.autoAdvance ? 1.0f : 0.5f);
        stopTransport(*instance, playHead, buffer);
        auto playback = playHostBlocks(*instance, playHead, c.blocks);
        const auto stopped = stopTransport(*instance, playHead, buffer);
        recording.add(c.name, playback);

        expectInsideTheirBlocks(playback);
        for (const auto& noteOn : playback.noteOns())
            EXPECT_GE(noteOn.sample, 0) << "nothing before the song's start: " << noteOn.message.getNoteNumber();
        EXPECT_EQ(noteOnsOf(fromBlock(playback, c.firstKeptBlock)), c.heard);

        // A block that starts before the last one ended went back on the
        // host's timeline: what sounded stops at its first sample.
        std::vector<bool> sounding(128, false);
        for (size_t b = 0; b < c.blocks.size(); ++b)
        {
            const auto events = inBlock(playback, static_cast<int>(b)).events;
            if (b > 0 && c.blocks[b].position < c.blocks[b - 1].position + c.blocks[b - 1].length)
            {
                for (int key = 0; key < 128; ++key)
                {
                    if (!sounding[static_cast<size_t>(key)])
                        continue;
                    const auto released = std::any_of(events.begin(), events.end(),
                                                      [key](const TimedMidi& e) {
                                                          return e.sampleInBlock == 0 && e.message.isNoteOff()
                                                                 && e.message.getNoteNumber() == key;
                                                      });
                    EXPECT_TRUE(released) << "key " << key << " sounds on into block " << b;
                }
            }
            for (const auto& event : events)
                if (event.message.isNoteOnOrOff())
                    sounding[static_cast<size_t>(event.message.getNoteNumber())] = event.message.isNoteOn();
        }
        EXPECT_EQ(playback.noteOns().size(), playback.noteOffs().size() + stopped.noteOffs().size())
            << "the stop ends every note";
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
