/*
 * Exercises the plugin processor from the outside, as a host, a preview or an MCP client would
 * drive it. The wrapper tests build their own processors, because the wrapper type has to be
 * chosen at construction; the later tests start from the ready processor of the shared fixture
 * and, where the song matters, replace it through startWith. Project snapshots are compared as
 * pointers, so an equal pointer proves that no new project was published, which is stronger than
 * equal contents. Song edits arrive as JSON and pass the reader, the validator and the compiler,
 * and the tests check which of these stages supplies the error message.
 */
#include "engine/ProcessorTestSupport.h"

#include "engine/SectionCompiler.h"
#include "kit/Json.h"
#include "kit/PlatformFiles.h"
#include "model/ProjectJson.h"
#include "model/ProjectValidation.h"
#include "support/FakeHostApplication.h"

#include <array>
#include <atomic>
#include <cstring>
#include <thread>

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
// Together with the animals this spans 16 x 16 = 256 two-word names. One test looks a fresh name
// up in both lists, another occupies all 256, so both lists must match the words the processor
// draws from.
const std::array<const char*, 16> adjectives{"Amber", "Blue",  "Cedar", "Cloud", "Copper", "Golden", "Ivory", "Lunar",
                                             "Moss",  "Night", "Quiet", "Rose",  "Silver", "Velvet", "Wild",  "Winter"};
const std::array<const char*, 16> animals{"Badger", "Finch", "Fox",   "Hare", "Heron", "Koi",  "Lynx", "Moth",
                                          "Otter",  "Owl",   "Raven", "Stag", "Swan",  "Tern", "Wolf", "Wren"};

// Writes a live peer's presence file as the MCP bridge of another instance would.
void writePeerPresence(const juce::File& instancesFolder, const juce::String& instanceName)
{
    // A new UUID gives each peer its own folder, so many peers can be written in one test without
    // overwriting each other's presence.json.
    const auto folder = instancesFolder.getChildFile(juce::Uuid().toDashedString());
    // A failed ASSERT in this helper returns from the helper only; the calling test is marked as
    // failed but keeps running.
    ASSERT_TRUE(folder.createDirectory().wasOk());
    // The raw pointer is not leaked: the juce::var built from it below takes a counted reference
    // and deletes the object with the last one.
    auto* presence = new juce::DynamicObject();
    presence->setProperty("product", "Dunvane");
    presence->setProperty("instanceName", instanceName);
    // The lease ends ten minutes from now, long enough for the peer to still count as live after
    // hundreds of these files have been written.
    presence->setProperty("leaseUntilMs", juce::Time::currentTimeMillis() + 600000);
    ASSERT_TRUE(
        folder.getChildFile("presence.json").replaceWithText(tavrel::json::toString(juce::var(presence), true)));
}

//==============================================================================
class WrapperTypeTest : public ::testing::Test
{
protected:
    // Members are built in this order and destroyed in reverse, so the temporary home is in place
    // before JUCE starts and is still there while JUCE shuts down.
    ScopedTemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
};

TEST_F(WrapperTypeTest, BusesAndMidiFollowTheWrapper)
{
    struct Case
    {
        const char* name;
        juce::AudioProcessor::WrapperType type;
        bool hasStereoOutput;
    };
    // Only VST3 and standalone get an output bus. The undefined and LV2 rows show that any type
    // outside those two is expected to end up without buses, as a MIDI effect.
    const std::vector<Case> cases{
        {"VST3", juce::AudioProcessor::wrapperType_VST3, true},
        {"standalone", juce::AudioProcessor::wrapperType_Standalone, true},
        {"undefined", juce::AudioProcessor::wrapperType_Undefined, false},
        {"LV2", juce::AudioProcessor::wrapperType_LV2, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // JUCE fixes wrapperType when a processor is constructed, so each case needs a new
        // instance, which is destroyed at the end of its pass.
        const auto processor = makeProcessor(c.type);

        EXPECT_EQ(processor->wrapperType, c.type);
        EXPECT_EQ(processor->getBusCount(true), 0);
        if (c.hasStereoOutput)
        {
            ASSERT_EQ(processor->getBusCount(false), 1);
            EXPECT_EQ(processor->getBus(false, 0)->getName(), "Output");
            EXPECT_EQ(processor->getBus(false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
            EXPECT_TRUE(processor->getBus(false, 0)->isEnabled());
        }
        else
        {
            EXPECT_EQ(processor->getBusCount(false), 0);
        }
        // The MIDI effect flag must be the exact opposite of having the stereo output, while MIDI
        // input and output stay on in both cases.
        EXPECT_EQ(processor->isMidiEffect(), !c.hasStereoOutput);
        EXPECT_TRUE(processor->acceptsMidi());
        EXPECT_TRUE(processor->producesMidi());
        EXPECT_EQ(processor->getName(), "Dunvane");
        EXPECT_EQ(processor->getTailLengthSeconds(), 0.0);
    }
}

TEST_F(WrapperTypeTest, OffersOneProgramThatNothingChanges)
{
    const auto processor = makeProcessor();
    const auto before = processor->getProjectSnapshot();

    EXPECT_EQ(processor->getNumPrograms(), 1);
    processor->setCurrentProgram(3);
    processor->changeProgramName(0, "Renamed");

    EXPECT_EQ(processor->getCurrentProgram(), 0);
    // Index 0 was just renamed and 1, -1 and 99 lie outside the single program; all of them must
    // still answer with the fixed name instead of failing.
    for (const int index : {0, 1, -1, 99})
        EXPECT_EQ(processor->getProgramName(index), "Default") << index;
    EXPECT_EQ(processor->getProjectSnapshot(), before);
}

//==============================================================================
TEST_F(ProcessorTest, FreshInstanceStandsOnItsStarterSongWithoutHistory)
{
    const auto current = processor->getProjectSnapshot();
    ASSERT_NE(current, nullptr);

    EXPECT_FALSE(processor->undoManager.canUndo());
    EXPECT_EQ(processor->undoManager.getNumActionsInCurrentTransaction(), 0);
    // The written snapshot must be the same object as the current one, not merely an equal song,
    // which fits the absence of unwritten edits checked next.
    EXPECT_EQ(processor->getWrittenProjectSnapshot(), current);
    EXPECT_FALSE(processor->hasUnwrittenEdits());
    EXPECT_NE(processor->getCompiledProjectSnapshot(), nullptr);
    EXPECT_EQ(processor->getAuditionProjectSnapshot(), nullptr);

    auto& parameter = sectionParameterOf(*processor);
    EXPECT_EQ(parameter.getValue(), 0.0f);
    EXPECT_EQ(parameter.getText(parameter.getValue(), 100), "Section 1");
    EXPECT_FALSE(processor->isAutoAdvanceSelected());
    ASSERT_EQ(processor->getParameters().size(), 1);
    EXPECT_EQ(processor->getParameters()[0], &parameter);
}

TEST_F(ProcessorTest, FreshInstanceIsNamedWithTwoWordsNoLivePeerUses)
{
    // auto makes a copy of the string here, so the name stays valid after the temporary snapshot
    // pointer is gone.
    const auto name = processor->getProjectSnapshot()->name;
    const auto words = juce::StringArray::fromTokens(name, " ", "");

    ASSERT_EQ(words.size(), 2) << name;
    EXPECT_NE(std::find_if(adjectives.begin(), adjectives.end(), [&](const char* w) { return words[0] == w; }),
              adjectives.end())
        << name;
    EXPECT_NE(std::find_if(animals.begin(), animals.end(), [&](const char* w) { return words[1] == w; }), animals.end())
        << name;
    // The call is given this instance's own id, and the name the instance itself carries must not
    // come back among its peers' names.
    EXPECT_FALSE(DunvaneAudioProcessor::livePeerInstanceNames(processor->getMcpInstanceId()).contains(name));
}

TEST_F(ProcessorTest, FreshInstanceNumbersItsNameWhenLivePeersHoldEveryTwoWordName)
{
    // All 256 names have to be taken before the next processor is built, since it picks its name
    // during construction. With no free pair left it must append a number, giving three words such
    // as "Amber Fox 2".
    const auto instances = tavrel::McpPluginBridge::instancesFolder();
    for (const auto* adjective : adjectives)
        for (const auto* animal : animals)
            writePeerPresence(instances, juce::String(adjective) + " " + animal);

    const auto another = makeProcessor();
    const auto name = another->getProjectSnapshot()->name;

    EXPECT_TRUE(name.endsWith(" 2")) << name;
    EXPECT_EQ(juce::StringArray::fromTokens(name, " ", "").size(), 3) << name;
}

TEST_F(ProcessorTest, FreshInstanceServesItsBridgeFolderUntilDestroyed)
{
    // The id and the folder path are copied out first, because the processor is gone by the time
    // the folder is checked for removal.
    const auto id = processor->getMcpInstanceId();
    ASSERT_TRUE(id.isNotEmpty());
    const auto folder = tavrel::McpPluginBridge::instancesFolder().getChildFile(id);

    EXPECT_TRUE(folder.isDirectory());
    EXPECT_TRUE(folder.isAChildOf(home.getFolder()));

    processor.reset();
    EXPECT_FALSE(folder.exists());
}

TEST_F(ProcessorTest, HostApplicationNameReachesTelemetryThroughTheClientExtensions)
{
    // The leading blanks and dots are deliberate: the telemetry and the host context must both
    // report the name with them stripped.
    FakeHostApplication host("  ..HostApp");

    // The VST3 wrapper finds the extensions by casting the processor.
    auto* extensions = dynamic_cast<juce::VST3ClientExtensions*>(processor.get());
    ASSERT_NE(extensions, nullptr);
    extensions->setIHostApplication(&host);

    EXPECT_EQ(processor->telemetry.dawName(), "HostApp");
    EXPECT_EQ(processor->hostContext.getHostName(), "HostApp");
    EXPECT_EQ(host.references, 1);
}

TEST_F(ProcessorTest, PrepareToPlayResetsThePreviewForTheNewRate)
{
    // Both the section index and the preview are set to non-idle values first; otherwise the
    // checks below would also pass if prepareToPlay reset nothing.
    processor->playingSectionIndex.store(2);
    processor->preview.play(processor->getCompiledProjectSnapshot()->sections.front());

    processor->prepareToPlay(48000.0, 512);

    EXPECT_EQ(processor->preview.sampleRate, 48000.0);
    EXPECT_FALSE(processor->preview.active.load());
    EXPECT_EQ(processor->preview.request.load(), nullptr);
    EXPECT_EQ(processor->playingSectionIndex.load(), -1);
}

// At 120 BPM a beat lasts half a second, so 4 beats take 2 seconds, or 96000 samples at 48000 Hz.
// The note starts at beat 3.5 and would run to beat 5.5, past the end of the timeline, so its
// note-off must be pulled in to the last sample, 95999.
TEST_F(ProcessorTest, PreviewOfFourBeatsEndsAfterTwoSecondsAtTheHostRate)
{
    processor->prepareToPlay(48000.0, 512);
    CompiledTimeline timeline;
    timeline.lengthBeats = 4.0;
    CompiledNote note;
    note.startBeat = 3.5;
    note.durationBeats = 2.0;
    note.basis = static_cast<std::int32_t>(TargetBasis::fixed);
    note.fixedMidiNote = 67;
    timeline.notes.push_back(note);
    processor->preview.play(timeline);

    int rendered = 0;
    int lastNoteOffSample = -1;
    juce::MidiBuffer midi;
    // The bound stops the test if the preview never finishes; it lies well beyond the expected
    // 96000 samples.
    while (rendered < 200000)
    {
        // Emptied for each block, so that no event from an earlier block is read again with the
        // new block's offset.
        midi.clear();
        ASSERT_TRUE(processor->preview.render(1000, 120.0, midi, processor->player, 1));
        for (const auto metadata : midi)
            if (metadata.getMessage().isNoteOff() && metadata.getMessage().getNoteNumber() == 67)
                lastNoteOffSample = rendered + metadata.samplePosition;
        // Advanced after the events are read, so that rendered is still the block's first sample
        // while positions are converted. The last note-off sits at 999 in the block starting at
        // 95000, giving 95999.
        rendered += 1000;
        if (!processor->preview.playing.load())
            break;
    }

    EXPECT_EQ(rendered, 96000);
    EXPECT_EQ(lastNoteOffSample, 95999);
}

TEST_F(ProcessorTest, ProcessBlockClearsTheAudioAndNeverPassesInputMidiOn)
{
    processor->prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> audio(2, 256);
    audio.clear();
    // One non-zero sample and one incoming note are enough to tell clearing from passing through:
    // without them both checks would hold even if processBlock did nothing.
    audio.setSample(0, 10, 0.5f);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), 3);

    processor->processBlock(audio, midi);

    EXPECT_EQ(audio.getMagnitude(0, 256), 0.0f);
    EXPECT_TRUE(midi.isEmpty());
}

//==============================================================================
TEST_F(ProcessorTest, SectionParameterFollowsTheSongsSections)
{
    // The reference is taken once and used after each startWith, so the same parameter object has
    // to survive a change of song and read the new section count.
    auto& parameter = sectionParameterOf(*processor);
    EXPECT_EQ(parameter.getParameterID(), "activeSection");
    EXPECT_EQ(parameter.getName(100), "Section");

    struct Case
    {
        const char* name;
        int sections;
        float value;
        int index;
        const char* text;
    };
    // The index is the value times the section count, rounded with halves going to the even
    // number; the index equal to the count means Auto-Advance. With three Sections 0.5 gives 1.5
    // and so 2, and 0.4 gives 1.2 and so 1. With two, 0.25 gives 0.5 and so 0, where rounding
    // halves up would give 1, and 0.75 gives 1.5 and so 2.
    const std::vector<Case> cases{
        {"three Sections, the top", 3, 1.0f, 3, "Auto-Advance"},
        {"three Sections, a half to even", 3, 0.5f, 2, "Section 3"},
        {"three Sections, below a half", 3, 0.4f, 1, "Section 2"},
        {"two Sections, a quarter to even", 2, 0.25f, 0, "Section 1"},
        {"two Sections, three quarters to even", 2, 0.75f, 2, "Auto-Advance"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        startWith(songWithSections(c.sections));

        EXPECT_EQ(parameter.getNumSteps(), c.sections + 1);
        EXPECT_EQ(parameter.indexForValue(c.value), c.index);
        EXPECT_EQ(parameter.getText(c.value, 100), c.text);
    }
}

TEST_F(ProcessorTest, SectionParameterReadsTextsAgainstTheCurrentSong)
{
    auto song = songWithSections(5);
    // The two names differ only in case, so a lookup by text shows whether it takes the first
    // match or the exact one.
    song.sections[3].name = "Chorus";
    song.sections[4].name = "chorus";
    startWith(song);
    auto& parameter = sectionParameterOf(*processor);

    struct Case
    {
        const char* text;
        int index;
    };
    // With five Sections the indices run from 0 to 4, and 5 is Auto-Advance. Numbers are one-based
    // and clamped: "3" gives 2, "0" gives 0 and "42" gives 5. Names ignore case and outer blanks,
    // and the first match wins, so "chorus" finds "Chorus" at 3 although index 4 is spelled
    // exactly that way.
    const std::vector<Case> cases{{"3", 2}, {"0", 0}, {" auto-advance ", 5}, {"42", 5}, {"chorus", 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        // The text goes through the normalised value and back to an index, so the test compares
        // whole numbers rather than fractions such as 3/5.
        EXPECT_EQ(parameter.indexForValue(parameter.getValueForText(c.text)), c.index);
    }

    EXPECT_EQ(parameter.getText(0.2f, 100), "Section 2");
    EXPECT_EQ(parameter.getAllValueStrings(),
              juce::StringArray({"Section 1", "Section 2", "Section 3", "Chorus", "chorus", "Auto-Advance"}));
    EXPECT_FALSE(parameter.isDiscrete());
}

TEST_F(ProcessorTest, SectionParameterValueCrossesThreadsWhole)
{
    auto& parameter = sectionParameterOf(*processor);
    std::atomic<bool> stop{false};
    // The reader thread counts bad values here instead of asserting; the verdict is given once
    // both threads have ended.
    std::atomic<int> outOfRange{0};

    std::thread audio(
        [&]
        {
            while (!stop.load())
            {
                const auto value = parameter.getValue();
                // The host thread writes exactly 0 and 1 and the parameter starts at 0, so
                // anything else would be a torn or altered value.
                if (value != 0.0f && value != 1.0f)
                    ++outOfRange;
            }
        });
    std::thread host(
        [&]
        {
            for (int i = 0; i < 20000; ++i)
                parameter.setValue((i & 1) != 0 ? 1.0f : 0.0f);
        });
    // The writer is joined first, so the reader overlaps all of its writes. The stop flag must be
    // set before the reader is joined, or that join would wait forever.
    host.join();
    stop.store(true);
    audio.join();

    EXPECT_EQ(outOfRange.load(), 0);
}

//==============================================================================
TEST_F(ProcessorTest, McpExportValidatesAndAppliesBackUnchanged)
{
    startWith(songWithSections(2));
    const auto exported = processor->exportProjectJson();

    EXPECT_TRUE(processor->validateProjectJson(exported).wasOk());
    EXPECT_TRUE(processor->applyProjectJson(exported, true).wasOk());
    EXPECT_TRUE(sameProject(*processor->getProjectSnapshot(), songWithSections(2), false));
}

TEST_F(ProcessorTest, McpApplyOfUnreadableJsonChangesNothing)
{
    startWith(songWithSections(2));
    const auto before = processor->getProjectSnapshot();
    auto json = processor->exportProjectJson();
    // The extra key alone makes an otherwise valid export unreadable, so the failure must come
    // from the reader, before any validation or compiling.
    json.getDynamicObject()->setProperty("unexpectedKey", 1);
    HostDisplayRecorder recorder;
    processor->addListener(&recorder);

    Project expected;
    // Only the message matters here; the parsed project is discarded. Asking the reader directly
    // keeps the test independent of the exact wording.
    const auto readerMessage = parseProject(json, expected).getErrorMessage();
    const auto result = processor->applyProjectJson(json, true);

    // Removed before the ASSERT below, which may leave the test early and would then leave the
    // processor with a pointer to a dead stack object.
    processor->removeListener(&recorder);
    ASSERT_TRUE(result.failed());
    EXPECT_EQ(result.getErrorMessage(), readerMessage);
    EXPECT_EQ(processor->getProjectSnapshot(), before);
    EXPECT_FALSE(processor->undoManager.canUndo());
    EXPECT_EQ(recorder.nonParameterStateChanges, 0);
}

TEST_F(ProcessorTest, McpApplyOfASongTheCompilerRefusesReportsByPath)
{
    startWith(songWithSections(1));
    auto song = songWithSections(1);
    auto& section = song.sections.front();
    // Eight section repeats of eight pattern repeats of 600 notes multiply out to 38400 notes over
    // 4096 beats. The last note starts at beat 59.9 and ends at 60, inside the 64-beat pattern, so
    // the validator accepts the song while the compiler refuses it.
    section.repeatCount = 8;
    auto& pattern = section.sequence.front();
    pattern.repeatCount = 8;
    pattern.lengthBeats = 64.0;
    pattern.notes.clear();
    for (int i = 0; i < 600; ++i)
        pattern.notes.push_back(fixedNote("note-user-" + juce::String(i), 0.1 * i, 0.1, 60));
    ASSERT_TRUE(validateProject(song).wasOk());
    std::shared_ptr<const CompiledProject> compiled;
    const auto compilerMessage = compileProject(song, compiled).getErrorMessage();
    ASSERT_TRUE(compilerMessage.isNotEmpty());
    const auto before = processor->getProjectSnapshot();
    const auto json = projectToJson(song);

    // The second argument selects the undoable route, which reports a general message; the direct
    // route and plain validation pass on the compiler's own text. The same JSON can be applied
    // twice because a refused attempt must leave the project as it was.
    const auto undoable = processor->applyProjectJson(json, true);
    const auto direct = processor->applyProjectJson(json, false);

    EXPECT_EQ(undoable.getErrorMessage(), "Could not apply project edit");
    EXPECT_EQ(direct.getErrorMessage(), compilerMessage);
    EXPECT_EQ(processor->validateProjectJson(json).getErrorMessage(), compilerMessage);
    EXPECT_EQ(processor->getProjectSnapshot(), before);
    EXPECT_FALSE(processor->undoManager.canUndo());
}

TEST_F(ProcessorTest, McpDescriptionNamesTheInstanceAndItsActiveSection)
{
    auto song = songWithSections(3);
    song.name = "Quiet Owl";
    song.sections[1].name = "Chorus";
    song.activeSectionIndex = 1;
    startWith(song);

    const auto description = processor->describeMcpInstance();

    EXPECT_EQ(description.product, "Dunvane");
    // Written out as a literal, so it has to be updated along with the plugin version.
    EXPECT_EQ(description.pluginVersion, "1.3.9");
    EXPECT_EQ(description.displayName, "Dunvane - Quiet Owl");
    EXPECT_EQ(description.instanceName, "Quiet Owl");
    EXPECT_EQ(description.activeSectionName, "Chorus");
    EXPECT_EQ(description.sectionCount, 3);
    EXPECT_TRUE(description.writable);
    EXPECT_TRUE(description.roleId.isEmpty());
    EXPECT_TRUE(description.instrumentId.isEmpty());
    EXPECT_TRUE(description.readOnlyReason.isEmpty());
}

TEST_F(ProcessorTest, McpNormaliseCarriesUntouchedWrittenNotesThroughAScaleChange)
{
    auto song = songWithSections(1);
    auto& notes = song.sections[0].sequence[0].notes;
    notes[0].target.fixedMidiNote = 62; // D: degree 1 of C major
    notes[1].target.fixedMidiNote = 64; // E: degree 2 of C major
    // Runs after both pitches are set, so the scale positions match them, and before the song is
    // copied into the candidate, which takes these positions along.
    song.refreshScalePositions();
    startWith(song);

    auto candidate = song;
    candidate.scale = {2, "Major"};                                       // D major: degree 1 is E, degree 2 is F#
    candidate.sections[0].sequence[0].notes[1].target.fixedMidiNote = 72; // the edit's own change stays
    const auto before = processor->getProjectSnapshot();
    juce::var normalised;

    ASSERT_TRUE(processor->normaliseProjectJson(projectToJson(candidate), normalised).wasOk());

    Project result;
    ASSERT_TRUE(parseProject(normalised, result).wasOk());
    const auto& resultNotes = result.sections[0].sequence[0].notes;
    // Note 0 equals the current song's note, so it keeps degree 1 and moves from D (62) to E (64).
    // Note 1 differs from the current song and stays at 72; carried as degree 2 it would have
    // become F# (66).
    EXPECT_EQ(resultNotes[0].target.fixedMidiNote, 64);
    EXPECT_EQ(resultNotes[1].target.fixedMidiNote, 72);
    EXPECT_EQ(result.scale.root, 2);
    // Normalising hands its result back through the out parameter and must not touch the running
    // project.
    EXPECT_EQ(processor->getProjectSnapshot(), before);
}

TEST_F(ProcessorTest, McpChangeNoticeTellsTheEditor)
{
    struct Counter : juce::ChangeListener
    {
        int calls = 0;
        void changeListenerCallback(juce::ChangeBroadcaster*) override
        {
            ++calls;
        }
    } counter;
    processor->addChangeListener(&counter);

    processor->notifyMcpProjectChanged("change-1");
    // Change messages are delivered asynchronously and no message loop runs during the test, so
    // the pending one is delivered here by hand; without this the count would still be 0.
    processor->dispatchPendingMessages();

    processor->removeChangeListener(&counter);
    EXPECT_EQ(counter.calls, 1);
}
} // namespace
