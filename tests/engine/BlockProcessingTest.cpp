/*
 * Plays songs through a real processor in blocks of chosen sizes and compares the MIDI that comes
 * out, sample by sample, with what the host's timeline asks for. The fixture owns a fake play
 * head, one MIDI buffer and a stream checker; a test loads a song, places the head, then sends
 * blocks, and each block moves the head on and feeds the checker. That shared state carries over
 * between the cases of a test, so most case loops send a stopped block first to make the next one
 * a fresh start. Later tests add real threads to check that the play position is read whole, that
 * snapshots are not destroyed inside the block callback, and that a block finishes while a commit
 * is paused.
 */
#include "engine/AudioBlockState.h"
#include "engine/PluginState.h"
#include "engine/ProcessorTestSupport.h"
#include "engine/SectionCompiler.h"
#include "support/MidiStreamChecker.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int samplesPerBeat = 24000; // at 120 BPM

// Start and length are in beats from the Pattern's start, and pitch is a MIDI note number. A note
// may run past the end of its Section: several tests need a note that is still sounding when the
// Section ends.
struct NoteSpec
{
    double start;
    double length;
    int pitch;
};

// A Section of one Pattern of the given length holding fixed notes.
Section sectionOf(const juce::String& name, double lengthBeats, const std::vector<NoteSpec>& notes)
{
    std::vector<NoteEvent> events;
    // The number in the id is the count of notes already built, so the notes of one Section get
    // different ids: note-user-A-0, then note-user-A-1.
    for (const auto& wanted : notes)
        events.push_back(aNote("note-user-" + name + "-" + juce::String(static_cast<int>(events.size())))
                             .at(wanted.start)
                             .lasting(wanted.length)
                             .fixed(wanted.pitch));
    return aSection(name).patterns({aPattern("Pattern").category("Melody").length(lengthBeats).notes(events)});
}

// The active Section is a zero-based index, so the default makes the first Section the current
// one.
Project songOf(std::vector<Section> sections, int activeSection = 0)
{
    return aProject().named("Block Song").sections(std::move(sections)).activeSection(activeSection);
}

// The sample counts from the start of a block as notesIn builds it. Tests that follow playback
// over several blocks add the samples already played and reuse the same type for the sum.
struct NoteAt
{
    int sample;
    int note;
    bool on;

    // Comparing whole vectors of these checks sample, pitch, on or off, and also the order of the
    // events. A note-off expected before a note-on at the same sample therefore has to come out in
    // that order.
    bool operator==(const NoteAt&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so a failed comparison prints "on 60 @750"
// instead of raw bytes. It has to stay in the same namespace as NoteAt for that.
void PrintTo(const NoteAt& n, std::ostream* out)
{
    *out << (n.on ? "on " : "off ") << n.note << " @" << n.sample;
}

// Keeps the order of the events but drops controllers and the channel, so tests about pedals or
// channels look at the events themselves or ask the checker. JUCE's isNoteOn is false for a
// note-on of velocity 0, so such a message counts as an off here.
std::vector<NoteAt> notesIn(const std::vector<MidiStreamChecker::Event>& events)
{
    std::vector<NoteAt> notes;
    for (const auto& event : events)
        if (event.message.isNoteOnOrOff())
            notes.push_back({event.sample, event.message.getNoteNumber(), event.message.isNoteOn()});
    return notes;
}

// The same for a buffer that did not pass through the checker, such as one filled by a separate
// MidiScheduler. It turns the buffer into checker events first, so both ways filter notes by the
// same rule.
std::vector<NoteAt> notesIn(const juce::MidiBuffer& buffer)
{
    std::vector<MidiStreamChecker::Event> events;
    for (const auto metadata : buffer)
        events.push_back({metadata.samplePosition, metadata.getMessage()});
    return notesIn(events);
}

bool hasNoteOn(const std::vector<MidiStreamChecker::Event>& events, int note)
{
    const auto notes = notesIn(events);
    return std::any_of(notes.begin(), notes.end(), [note](const NoteAt& n) { return n.on && n.note == note; });
}

struct InputAt
{
    int sample;
    juce::MidiMessage message;
};

// Drives a real processor block by block, as a host would: a fake play head
// at 48 kHz, a MIDI buffer with the room hosts give it, and a checker that
// follows what sounds.
class BlockTest : public ::testing::Test
{
protected:
    // The processor is prepared for 512 samples, yet tests also send far longer blocks, up to two
    // beats or 48000 samples. The MIDI buffer gets its 65536 bytes once; clearing a JUCE
    // MidiBuffer keeps its storage, so that room lasts through the whole test.
    BlockTest()
    {
        processor->prepareToPlay(sampleRate, 512);
        processor->setPlayHead(&head);
        midi.ensureSize(1 << 16);
    }

    // Members are destroyed in reverse order, so the head goes before the processor. Taking the
    // pointer back first keeps the processor from holding the address of a dead play head during
    // its own destruction.
    ~BlockTest() override
    {
        processor->setPlayHead(nullptr);
    }

    // A failed ASSERT here returns from this helper alone, and the calling test runs on. Since it
    // is a plain void method, a fixture constructor can call it, where an ASSERT written directly
    // would not compile. Emptying the undo history keeps songs loaded by earlier cases from piling
    // up there.
    void use(const Project& song)
    {
        const auto result = processor->replaceProject(song, false, true);
        ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
        processor->undoManager.clearUndoHistory();
    }

    // Only places the head. Whether the processor sees a start or a jump depends on the block
    // before: after a stopped block this is a start, after a playing one it is a move on the
    // host's timeline.
    void playFrom(double beat)
    {
        head.playing = true;
        head.ppq = beat;
    }

    // One block of n samples; the play head then moves on by the block.
    const std::vector<MidiStreamChecker::Event>& block(int n, const std::vector<InputAt>& input = {})
    {
        // The last argument keeps the memory already allocated when it is large enough, so tests
        // that change the block size all the time do not allocate for each block. The samples are
        // left as they are, since these tests look at MIDI alone.
        audio.setSize(2, n, false, false, true);
        midi.clear();
        for (const auto& in : input)
            midi.addEvent(in.message, in.sample);
        // The buffer is both input and output: it goes in holding the keys and comes back holding
        // what the processor plays. The checker is fed after the call, so it sees the output and
        // not the keys.
        processor->processBlock(audio, midi);
        checker.feed(midi, n, "block " + std::to_string(blocksRun));
        ++blocksRun;
        head.advance(n, sampleRate);
        // This refers to the checker's own list of the latest block. A test that needs the events
        // of one block after sending another has to take a copy, as `const auto events =
        // block(512)` does.
        return checker.lastBlockEvents();
    }

    // Whole blocks of n samples while the next one still starts before beat.
    void playUntil(double beat, int n)
    {
        // Adding up block lengths leaves rounding errors, and the small slack absorbs them. From
        // beat 0 to 4.1 in blocks of 480 samples, or 0.02 beat, takes 205 blocks; a sum of
        // 4.0999999999 would otherwise send one more. The head must hold a position, as the loop
        // dereferences it.
        while (*head.ppq + 1e-9 < beat)
            block(n);
    }

    // The record describes the latest block, and its beat is where that block began within the
    // Section, not where it ended. A one-beat block from the Section's start therefore reports 0,
    // not 1.
    PlayPosition::Values position() const
    {
        PlayPosition::Values values;
        EXPECT_TRUE(processor->readPlayPosition(values));
        return values;
    }

    std::vector<int> heldKeys() const
    {
        // The array has room for 16 keys, so the count that comes back must not exceed 16. Just
        // that many entries are copied out, and the unused zeros do not show up as held keys.
        std::array<int, 16> keys{};
        const int count = processor->getHeldNotes(keys.data());
        return {keys.begin(), keys.begin() + count};
    }

    // The order of these members matters: the temporary home and the JUCE initialiser must exist
    // before makeProcessor runs, and they must outlive the processor, which reverse destruction
    // gives them.
    ScopedTemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::unique_ptr<DunvaneAudioProcessor> processor = makeProcessor();
    FakePlayHead head;
    juce::AudioBuffer<float> audio{2, 512};
    juce::MidiBuffer midi;
    MidiStreamChecker checker;
    // Numbers the blocks for the labels handed to the checker, so a reported problem can be traced
    // to its block. It counts through the whole test and does not restart with a new checker.
    int blocksRun = 0;
};

// Builds a timeline directly, without a Section or the compiler. Notes may reach past lengthBeats,
// which is how tests check that the end of a preview cuts them.
CompiledTimeline previewTimeline(double lengthBeats, std::vector<NoteSpec> notes)
{
    CompiledTimeline timeline;
    timeline.lengthBeats = lengthBeats;
    for (const auto& wanted : notes)
    {
        CompiledNote note;
        note.startBeat = wanted.start;
        note.durationBeats = wanted.length;
        // With the fixed basis the note takes its pitch from fixedMidiNote, so neither held keys
        // nor a scale can change what the test expects. The field stores the basis as a 32-bit
        // integer, hence the cast.
        note.basis = static_cast<std::int32_t>(TargetBasis::fixed);
        note.fixedMidiNote = wanted.pitch;
        timeline.notes.push_back(note);
    }
    return timeline;
}
} // namespace

//==============================================================================
// Input

TEST_F(BlockTest, OnlyTheFirst512InputEventsReachTheHeldKeysAndNoneReachTheOutput)
{
    auto song = songOf({sectionOf("A", 4.0, {{0.0, 1.0, 72}})});
    song.pitchSource = PitchSource::scale;
    use(song);
    playFrom(0.0);

    std::vector<InputAt> input;
    // Fills the first 511 places at samples 0 to 510 with offs for pitches 20 to 49. The on for 60
    // then becomes the 512th event and still counts, while the 88 ons for 64 that follow at
    // samples 512 to 599 lie beyond the limit, though well inside the 1024-sample block.
    for (int i = 0; i < 511; ++i)
        input.push_back({i, juce::MidiMessage::noteOff(1, 20 + i % 30)}); // keys nobody holds
    input.push_back({511, juce::MidiMessage::noteOn(1, 60, 0.5f)});       // event 512
    for (int i = 0; i < 88; ++i)
        input.push_back({512 + i, juce::MidiMessage::noteOn(1 + i % 16, 64, 0.5f)});

    const auto& out = block(1024, input);

    // A 64 in this list would mean that an event past the limit got through, and a missing 60 that
    // the limit came one event too early. The song's note lasts 24000 samples, so its off is not
    // yet due in this block.
    EXPECT_EQ(heldKeys(), std::vector<int>{60});
    EXPECT_EQ(processor->getCurrentChordName(), "C");
    EXPECT_EQ(notesIn(out), (std::vector<NoteAt>{{0, 72, true}})) << "the output holds only the song";
}

// The two names differ only while no key is held: the current name is then empty, and the export
// name comes from the song's preview chord. Once keys are held, both name the chord they form.
TEST_F(BlockTest, ChordNamesFollowTheHeldKeysAndFallBackToThePreviewChordForExport)
{
    auto song = songOf({sectionOf("A", 4.0, {})});
    song.previewChord = "Dm7";
    use(song);

    EXPECT_EQ(processor->getCurrentChordName(), "");
    EXPECT_EQ(processor->getExportChordName(), "Dm7");

    // The three keys of A minor arrive on three channels and still form one chord. The separate
    // channels matter for the next step, where an all-notes-off on channel 2 must take away 60
    // alone.
    block(256, {{0, juce::MidiMessage::noteOn(1, 57, 0.5f)},
                {1, juce::MidiMessage::noteOn(2, 60, 0.5f)},
                {2, juce::MidiMessage::noteOn(3, 64, 0.5f)}});
    EXPECT_EQ(heldKeys(), (std::vector<int>{57, 60, 64}));
    EXPECT_EQ(processor->getCurrentChordName(), "Am");
    EXPECT_EQ(processor->getExportChordName(), "Am");

    // An all-notes-off releases only its own channel's keys.
    block(256, {{5, juce::MidiMessage::allNotesOff(2)}});
    EXPECT_EQ(heldKeys(), (std::vector<int>{57, 64}));
}

//==============================================================================
// Transport

TEST_F(BlockTest, HostTempoIsHeldBetween20And400Bpm)
{
    struct Case
    {
        const char* name;
        juce::Optional<double> hostBpm;
        double playedBpm;
    };
    const std::vector<Case> cases{
        {"too slow", 10.0, 20.0},
        {"too fast", 1000.0, 400.0},
        {"in range", 93.0, 93.0},
        {"not given", juce::nullopt, 120.0},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), 120.0},
    };
    use(songOf({sectionOf("A", 4.0, {{0.0, 1.0, 60}})}));

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The stopped block makes the next one a fresh start, so the new tempo is judged on its
        // own and not as a change during playback.
        head.playing = false;
        block(512);
        head.bpm = c.hostBpm;
        playFrom(1.0);
        block(480);

        const auto played = position();
        // The record holds the tempo after limiting: a host at 10 BPM is played at 20, which gives
        // 20 / 60 beats per second. The block's length in seconds does not depend on tempo, and
        // 480 samples are 0.01 s in every case.
        EXPECT_DOUBLE_EQ(played.beatsPerSecond, c.playedBpm / 60.0);
        EXPECT_NEAR(played.blockSeconds, 480.0 / sampleRate, 1e-12);
        EXPECT_EQ(played.sectionIndex, 0);
    }
}

// The head says it is playing but hands out no position, so the processor cannot know. It has to
// treat this as stopped, which is also what lets a preview sound.
TEST_F(BlockTest, NoPositionFromTheHostIsAStoppedTransportAt120Bpm)
{
    use(songOf({sectionOf("A", 4.0, {{0.0, 4.0, 60}})}));
    head.hasPosition = false;
    head.playing = true;

    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(notesIn(block(512)).empty()) << i;
    EXPECT_FALSE(processor->hostIsPlaying.load());
    EXPECT_EQ(position().sectionIndex, -1);

    // A preview plays at 120 BPM: four beats take two seconds.
    processor->preview.play(previewTimeline(4.0, {{3.5, 2.0, 67}}));
    // Four beats at two beats per second are 96000 samples, or 96 blocks of 1000. The note starts
    // at 3.5 and would end at 5.5, so the preview's end cuts it; its off lands on sample 95999,
    // the last one of the last block. The bound of 200000 ends the loop if the preview never
    // stops.
    int rendered = 0;
    int lastNoteOff = -1;
    while (rendered < 200000)
    {
        for (const auto& n : notesIn(block(1000)))
            if (!n.on && n.note == 67)
                lastNoteOff = rendered + n.sample;
        rendered += 1000;
        if (!processor->preview.playing.load())
            break;
    }
    EXPECT_EQ(rendered, 96000);
    EXPECT_EQ(lastNoteOff, 95999);
    EXPECT_TRUE(checker.problems().empty()) << checker.problems().front();
}

//==============================================================================
// Bar-line switches

TEST_F(BlockTest, AnotherSectionSwitchesOnTheBarLineJustPassedOrWaitsForTheNext)
{
    // The cases choose the other Section a little after a bar line: 0.1 beat late still counts for
    // the line just passed, 0.3 beat late waits for the next. Bars are measured in quarter notes,
    // so 6/8 is 6 * 4 / 8 = 3 beats.
    struct Case
    {
        const char* name;
        juce::Optional<juce::AudioPlayHead::TimeSignature> signature;
        double beatsPerBar;
        double chosenAfterBar;
        bool switchesAtOnce;
        bool byHost = false; // the host moves the parameter instead of the editor choosing
    };
    using Signature = juce::AudioPlayHead::TimeSignature;
    const std::vector<Case> cases{
        {"4/4 at 0.1 beat", Signature{4, 4}, 4.0, 0.1, true},    {"4/4 at 0.3 beat", Signature{4, 4}, 4.0, 0.3, false},
        {"6/8 at 0.1 beat", Signature{6, 8}, 3.0, 0.1, true},    {"6/8 at 0.3 beat", Signature{6, 8}, 3.0, 0.3, false},
        {"0/4 counts as 4/4", Signature{0, 4}, 4.0, 0.3, false}, {"no signature", juce::nullopt, 4.0, 0.3, false},
    };
    // The note of A fills the whole Section, so it sounds whenever the choice is made and its off
    // marks the moment A ends. The single short note of B sits on its first beat, so its on marks
    // where B begins or is caught up.
    const auto song = songOf({sectionOf("A", 16.0, {{0.0, 16.0, 60}}), sectionOf("B", 16.0, {{0.0, 1.0, 72}})});
    constexpr int n = 700; // 0.029 beat: shorter than a quarter beat
    const double beatsPerBlock = n / static_cast<double>(samplesPerBeat);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        use(song);
        head.playing = false;
        block(n);
        head.signature = c.signature;
        head.hostBeatsPerBar = c.beatsPerBar;

        // From the song start: one shorter block, then whole blocks up to the moment of the choice.
        const double bar = c.beatsPerBar;
        playFrom(0.0);
        // Sends the odd remainder first, so that a block boundary falls exactly on the moment of
        // the choice. For 4.1 beats that is 98400 samples: one block of 400, then 140 blocks of
        // 700.
        const int samplesBefore = static_cast<int>(std::llround((bar + c.chosenAfterBar) * samplesPerBeat));
        if (samplesBefore % n > 0)
            block(samplesBefore % n);
        for (int i = 0; i < samplesBefore / n; ++i)
            block(n);
        ASSERT_TRUE(checker.isSounding(1, 60));
        if (c.byHost)
        {
            sectionParameterOf(*processor).setValue(SectionParameter::valueForIndex(1, 2));
        }
        else
        {
            ASSERT_TRUE(processor->selectSection(1, false).wasOk());
        }

        if (c.switchesAtOnce)
        {
            const auto notes = notesIn(block(n));
            EXPECT_EQ(notes, (std::vector<NoteAt>{{0, 60, false}, {0, 72, true}}))
                << "the new Section starts where it would be had it begun on the bar line";
            const auto played = position();
            EXPECT_EQ(played.sectionIndex, 1);
            // B is not started from its beginning: the block began 0.1 beat after the bar line, so
            // B stands at 0.1 beat, and its first note is caught up at sample 0.
            EXPECT_NEAR(played.positionBeats, c.chosenAfterBar, 1e-6);
            continue;
        }

        // Waits for the next bar line, then switches on its very sample.
        const double nextBar = 2.0 * bar;
        // Runs as long as the next block ends before the bar line, which leaves the line inside
        // the block after the loop. Chosen at 4.3 beats, 88800 samples remain to beat 8; 126
        // blocks of 700 take 88200 of them, so the switch is expected at sample 600.
        while (*head.ppq + beatsPerBlock < nextBar)
        {
            EXPECT_TRUE(notesIn(block(n)).empty());
            EXPECT_EQ(processor->playingSectionIndex.load(), 0);
        }
        const int expectedSample = static_cast<int>(std::llround((nextBar - *head.ppq) * samplesPerBeat));
        const auto notes = notesIn(block(n));
        EXPECT_EQ(notes, (std::vector<NoteAt>{{expectedSample, 60, false}, {expectedSample, 72, true}}));
        EXPECT_EQ(processor->playingSectionIndex.load(), 1);
    }
    EXPECT_TRUE(checker.problems().empty()) << checker.problems().front();
}

//==============================================================================
// Starts

// An 8-beat Section with a half-beat note on every beat: 60 on beat 0, 61 on beat 1, ...
Section everyBeatSection(const juce::String& name)
{
    std::vector<NoteSpec> notes;
    // The pitch tells the beat: hearing 64 means the Section has reached its beat 4. The notes end
    // halfway through each beat, so neighbouring notes do not overlap.
    for (int beat = 0; beat < 8; ++beat)
        notes.push_back({static_cast<double>(beat), 0.5, 60 + beat});
    return sectionOf(name, 8.0, notes);
}

// A start just before a bar line waits for the line, a start just after it catches up the note
// that began there, and a start further away joins the pass already under way without its past
// notes.
TEST_F(BlockTest, ASectionTheHostStartsBeginsOnTheHostsBarGrid)
{
    struct Case
    {
        const char* name;
        double startBeat;
        int blockSize;
        std::vector<NoteAt> firstBeat;  // note-ons in the first beat of playback, samples from the start
        double positionAfterFirstBlock; // where the first block began in the Section
        int beatsPerBar = 4;
    };
    // At 120 BPM, starting at 3.95 leaves 0.05 beat, or 1200 samples, before 60. Starting at 4.05
    // plays 60 at once and 61 after 0.95 beat, or 22800 samples. At 4.5 the first note is too old
    // to catch up, so 61 comes first, after 12000. A start at 7.9 is no longer a pre-roll to bar
    // 2: the pass from bar 1 stands at 3.9 and plays 64 after 2400.
    const std::vector<Case> cases{
        {"on bar 1", 4.0, 512, {{0, 60, true}}, 0.0},
        {"a pre-roll block of 750 samples before bar 1", 4.0 - 750.0 / samplesPerBeat, 752, {{750, 60, true}}, 0.0},
        {"a pre-roll of 1/20 beat in smaller blocks", 3.95, 512, {{1200, 60, true}}, 0.0},
        {"1/20 beat after bar 1: the first block catches up", 4.05, 512, {{0, 60, true}, {22800, 61, true}}, 0.05},
        {"0.1 beat after bar 1, inside the first block", 4.1, 4800, {{0, 60, true}, {21600, 61, true}}, 0.1},
        {"half a beat after bar 1", 4.5, 512, {{12000, 61, true}}, 0.5},
        {"0.1 beat before bar 2: the pass that began on bar 1 goes on", 7.9, 512, {{2400, 64, true}}, 3.9},
        {"half a beat after a 3/4 bar line", 3.5, 512, {{12000, 61, true}}, 0.5, 3},
    };
    use(songOf({everyBeatSection("A")}));

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        head.playing = false;
        block(512);
        head.signature = juce::AudioPlayHead::TimeSignature{c.beatsPerBar, 4};
        head.hostBeatsPerBar = c.beatsPerBar;
        playFrom(c.startBeat);

        std::vector<NoteAt> heard;
        for (int played = 0; played < samplesPerBeat; played += c.blockSize)
        {
            for (const auto& note : notesIn(block(c.blockSize)))
            {
                // The last block usually reaches past the beat: 47 blocks of 512 are 24064
                // samples. Notes at or after 24000 are dropped, so the expected lists do not
                // depend on the block size.
                if (note.on && played + note.sample < samplesPerBeat)
                    heard.push_back({played + note.sample, note.note, true});
            }
            if (played == 0)
            {
                EXPECT_NEAR(position().positionBeats, c.positionAfterFirstBlock, 1e-9);
            }
        }
        EXPECT_EQ(heard, c.firstBeat);
    }
    EXPECT_TRUE(checker.problems().empty()) << checker.problems().front();
}

namespace
{
// One block as the host places it: its first sample on the host's timeline
// (sample 0 is beat 0) and its length.
struct HostBlock
{
    int position;
    int length;
};

// Whole blocks from `position` on, until one reaches `end`.
std::vector<HostBlock> blocksFrom(int position, int length, int end)
{
    // The last block keeps its full length and may reach past the end. A position at or beyond the
    // end gives no blocks.
    std::vector<HostBlock> blocks;
    for (; position < end; position += length)
        blocks.push_back({position, length});
    return blocks;
}

// Blocks from `position` that stop exactly at `end`, as a host cuts them at its loop's end.
std::vector<HostBlock> blocksUpTo(int position, int length, int end)
{
    std::vector<HostBlock> blocks;
    // From 0 to 2500 in blocks of 1024 this gives lengths 1024, 1024 and 452, so the last block
    // ends on the loop's end and none crosses it.
    for (; position < end; position += length)
        blocks.push_back({position, std::min(length, end - position)});
    return blocks;
}

// Takes the first list by value and appends to that copy, so the caller's lists stay as they were
// and the results can be combined inside the table of cases.
std::vector<HostBlock> joined(std::vector<HostBlock> first, const std::vector<HostBlock>& then)
{
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// A note-on on the host's timeline.
struct HeardOn
{
    // Counts from beat 0 of the host, so a note at offset 750 in a block that starts at -750 is
    // heard at 0.
    int sample;
    int pitch;

    bool operator==(const HeardOn&) const = default;
};

void PrintTo(const HeardOn& heard, std::ostream* out)
{
    *out << heard.pitch << " @" << heard.sample;
}

// The song of the start cases: two one-bar Sections with a note on every beat
// (60 62 64 65, then 72 74 76 77), each lasting a beat and a half, so that a
// note sounds whenever the host moves; the second Section is the chosen one.
const std::array<int, 4> firstBar{60, 62, 64, 65};
const std::array<int, 4> secondBar{72, 74, 76, 77};

Project twoBarSong()
{
    const auto bar = [](const juce::String& name, const std::array<int, 4>& pitches)
    {
        std::vector<NoteSpec> notes;
        // With a length of 1.5 beats each note overlaps the next, and the one on beat 3 would run
        // to 4.5, past the Section's end. A jump at any later moment therefore finds something to
        // silence.
        for (int beat = 0; beat < 4; ++beat)
            notes.push_back({static_cast<double>(beat), 1.5, pitches[static_cast<size_t>(beat)]});
        return sectionOf(name, 4.0, notes);
    };
    return songOf({bar("One", firstBar), bar("Two", secondBar)}, 1);
}

// The note-ons of beats [from, to): the second Section looping, or in
// Auto-Advance the two Sections in turn.
std::vector<HeardOn> onEveryBeat(int from, int to, bool autoAdvance)
{
    // In Auto-Advance the bars alternate, so beat 5 lies in bar 5 / 4 = 1 and takes the second
    // Section's second note, 74 at sample 120000. The range must not start below 0, because a
    // negative beat would give a negative index.
    std::vector<HeardOn> heard;
    for (int beat = from; beat < to; ++beat)
    {
        const auto& bar = autoAdvance && (beat / 4) % 2 == 0 ? firstBar : secondBar;
        heard.push_back({beat * samplesPerBeat, bar[static_cast<size_t>(beat % 4)]});
    }
    return heard;
}

std::vector<HeardOn> joined(std::vector<HeardOn> first, const std::vector<HeardOn>& then)
{
    first.insert(first.end(), then.begin(), then.end());
    return first;
}
} // namespace

// The expected notes are listed in the order the blocks play them, not by time. When a host goes
// back, the same beat appears twice, and a pre-roll or count-in must add nothing before beat 0.
TEST_F(BlockTest, EveryStartPlaysWhatTheHostsTimelineHoldsAndNothingBeforeTheSong)
{
    struct Case
    {
        const char* name;
        bool autoAdvance;
        std::vector<HostBlock> blocks;
        std::vector<HeardOn> noteOns; // in the order the blocks play them
    };
    // The first block runs from -750 to 2 and so already plays beat 0 at its offset 750. The
    // second starts at 0 again and lasts 1024 - 750 - 2 = 272 samples, after which the blocks are
    // regular. That overlap of two samples is why these cases expect the first note twice.
    constexpr int preRoll = 750;            // Ardour's at 1024-sample buffers
    const int end = 5 * samplesPerBeat / 2; // the blocks hold beats 0, 1 and 2
    const auto ardour =
        joined({{-preRoll, preRoll + 2}, {0, 1024 - preRoll - 2}}, blocksFrom(1024 - preRoll - 2, 1024, end));
    const auto hostLoop = joined(blocksUpTo(0, 1024, 16 * samplesPerBeat), blocksFrom(0, 1024, end));
    const std::vector<Case> cases{
        {"blocks of 1024 from beat 0", false, blocksFrom(0, 1024, end), onEveryBeat(0, 3, false)},
        // The second block starts two samples before the first one ended.
        {"Ardour's pre-roll, then beat 0 again", false, ardour, joined({{0, 72}}, onEveryBeat(0, 3, false))},
        {"Ardour's pre-roll, then beat 0 again, in Auto-Advance", true, ardour,
         joined({{0, 60}}, onEveryBeat(0, 3, true))},
        {"one pre-roll block, then on", false, blocksFrom(-preRoll, 1024, end), onEveryBeat(0, 3, false)},
        {"one pre-roll block, then on, in Auto-Advance", true, blocksFrom(-preRoll, 1024, end),
         onEveryBeat(0, 3, true)},
        {"a count-in of two beats", false, blocksFrom(-2 * samplesPerBeat, 1024, end), onEveryBeat(0, 3, false)},
        {"a count-in of two beats in Auto-Advance", true, blocksFrom(-2 * samplesPerBeat, 1024, end),
         onEveryBeat(0, 3, true)},
        {"a 4-bar host loop jumping back from bar 5 to bar 1", false, hostLoop,
         joined(onEveryBeat(0, 16, false), onEveryBeat(0, 3, false))},
        {"a 4-bar host loop jumping back from bar 5 to bar 1 in Auto-Advance", true, hostLoop,
         joined(onEveryBeat(0, 16, true), onEveryBeat(0, 3, true))},
    };
    use(twoBarSong());

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The host chooses the second Section or Auto-Advance.
        sectionParameterOf(*processor).setValue(SectionParameter::valueForIndex(c.autoAdvance ? 2 : 1, 2));
        head.playing = false;
        block(512);
        // A new checker for each case, so that its record of sounding keys and its problems belong
        // to this case alone. The processor is kept, and the stopped block just before has ended
        // its playback.
        checker = MidiStreamChecker{};

        std::vector<HeardOn> heard;
        int lastEnd = 0;
        for (size_t b = 0; b < c.blocks.size(); ++b)
        {
            const auto& hostBlock = c.blocks[b];
            // A block that starts before the last one ended goes back on the
            // host's timeline: what sounds ends at its first sample.
            std::vector<int> sounding;
            // The sounding keys have to be noted before the block is sent, since feeding it to the
            // checker changes them. A block that simply follows on leaves the list empty and is
            // not checked for offs.
            if (b > 0 && hostBlock.position < lastEnd)
                for (int key = 0; key < 128; ++key)
                    if (checker.isSounding(1, key))
                        sounding.push_back(key);

            // Sets the position from whole samples before every block, replacing the one the fake
            // head reached by itself. Overlaps and jumps are thus exactly those of the list, and
            // no rounding error builds up.
            playFrom(static_cast<double>(hostBlock.position) / samplesPerBeat);
            const auto notes = notesIn(block(hostBlock.length));
            for (const auto& note : notes)
                if (note.on)
                    heard.push_back({hostBlock.position + note.sample, note.note});
            // The off must be at sample 0, but may stand anywhere among the block's events, since
            // the same key may start again in that block.
            for (const int key : sounding)
                EXPECT_NE(std::find(notes.begin(), notes.end(), NoteAt{0, key, false}), notes.end())
                    << "key " << key << " sounds on into block " << b;
            lastEnd = hostBlock.position + hostBlock.length;
        }

        EXPECT_EQ(heard, c.noteOns);
        // Stops the transport so that the notes still sounding get their offs. Only then can the
        // checker demand silence and list its problems.
        head.playing = false;
        block(512);
        checker.expectSilence("after the stop");
        for (const auto& problem : checker.problems())
            ADD_FAILURE() << problem;
    }
}

// A step back of two samples is too small to move the Section, but the bar line is played twice.
// The first note and its pedal have to end before they start again.
TEST_F(BlockTest, ABlockTheHostSendsAgainEndsWhatSoundsAndPlaysItAgain)
{
    auto song = songOf({sectionOf("A", 4.0, {{0.0, 1.0, 60}})});
    song.sections[0].sequence[0].pedal.push_back(makePedal("pedal-1", 0.0));
    use(song);
    block(512); // the host's engine runs before its transport does

    // Ardour's pre-roll block ends two samples after the bar line; the next
    // block starts on the bar line again.
    playFrom(-750.0 / samplesPerBeat);
    const auto preRoll = block(752);
    // After the 752-sample block the head stands two samples past beat 0. Writing 0 makes the next
    // block overlap the last one by those two samples.
    head.ppq = 0.0;
    const auto again = block(272);

    // Includes the sustain pedal, which notesIn leaves out, because this test is about the order
    // of notes and pedal together.
    const auto described = [](const std::vector<MidiStreamChecker::Event>& events)
    {
        std::vector<std::string> texts;
        for (const auto& event : events)
        {
            const auto& m = event.message;
            const auto what = m.isNoteOn()            ? "on " + std::to_string(m.getNoteNumber())
                              : m.isNoteOff()         ? "off " + std::to_string(m.getNoteNumber())
                              : m.isSustainPedalOn()  ? std::string("pedal down")
                              : m.isSustainPedalOff() ? std::string("pedal up")
                                                      : m.getDescription().toStdString();
            texts.push_back(what + " @" + std::to_string(event.sample));
        }
        return texts;
    };
    EXPECT_EQ(described(preRoll), (std::vector<std::string>{"on 60 @750", "pedal down @750"}))
        << "the downbeat and its pedal on the bar line";
    // The order at sample 0 is what counts: with the off after the new on, the repeated note would
    // be cut at once, and a late pedal up would lift the new pedal.
    EXPECT_EQ(described(again), (std::vector<std::string>{"off 60 @0", "pedal up @0", "on 60 @0", "pedal down @0"}))
        << "what sounds ends, and the bar line plays again";
    EXPECT_TRUE(checker.problems().empty()) << checker.problems().front();
}

TEST_F(BlockTest, AShortSectionStartedLateIsInThePassItWouldHaveReachedFromTheBarLine)
{
    // One beat with drift: each pass plays its own variation.
    auto section = sectionOf("Short", 1.0, {{0.0, 1.0, 48}});
    // Eight short notes from beat 0.5 to 0.9375 with pitches 70 to 77. With full drift the passes
    // play them differently, so what is heard shows which pass is running.
    for (int i = 0; i < 8; ++i)
        section.sequence.front().notes.push_back(
            fixedNote("note-user-drift-" + juce::String(i), 0.5 + 0.0625 * i, 0.05, 70 + i));
    section.sequence.front().modifiers.drift = 1.0;
    use(songOf({section}));
    const auto compiled = processor->getCompiledProjectSnapshot();
    // Renders beats 0.25 to 1 of one pass, which is 0.75 * 24000 = 18000 samples, with a new
    // scheduler that remembers nothing from earlier passes.
    const auto rendered = [&](std::int64_t cycle)
    {
        MidiScheduler fresh;
        juce::MidiBuffer buffer;
        fresh.renderWindow(compiled->timelineFor(0, cycle), 0.25, 1.0, 18000, PitchContext{}, buffer, 0);
        return notesIn(buffer);
    };
    // Guards the test itself: if passes 0 and 2 sounded alike, playing the wrong one would go
    // unnoticed.
    ASSERT_NE(rendered(0), rendered(2)) << "the passes sound different";

    // Beat 2.25: the third pass since bar 0, a quarter beat in. The note that
    // began on the pass's first beat is not caught up.
    playFrom(2.25);
    EXPECT_EQ(notesIn(block(18000)), rendered(2));
}

// The bar line of the switch is the very place where the running pass began, or will begin. The
// switch must still happen there, instead of waiting because the Section has only just started.
TEST_F(BlockTest, ASwitchToTheBarLineWhereThePassBeganTakesOverAtOnce)
{
    const auto song = songOf({sectionOf("A", 4.0, {{0.0, 1.0, 60}}), sectionOf("B", 4.0, {{0.0, 1.0, 72}})});
    constexpr int n = 480; // 0.02 beat

    {
        SCOPED_TRACE("chosen just after the bar line where the Section began again");
        use(song);
        // A lasts four beats, so at 4.1 it is 0.1 beat into its second pass and its first note
        // sounds. B takes over from beat 4, so its own next pass has to begin on beat 8.
        playFrom(0.0);
        playUntil(4.1, n);
        ASSERT_TRUE(checker.isSounding(1, 60));
        ASSERT_TRUE(processor->selectSection(1, false).wasOk());

        EXPECT_EQ(notesIn(block(n)), (std::vector<NoteAt>{{0, 60, false}, {0, 72, true}}));
        playUntil(7.9, n);
        std::vector<int> started;
        while (*head.ppq < 8.1)
            for (const auto& note : notesIn(block(n)))
                if (note.on)
                    started.push_back(note.note);
        EXPECT_EQ(started, std::vector<int>{72}) << "B loops on";
    }
    {
        SCOPED_TRACE("chosen during a pre-roll");
        head.playing = false;
        block(n);
        use(song);
        playFrom(3.95);
        EXPECT_TRUE(notesIn(block(n)).empty());
        ASSERT_TRUE(processor->selectSection(1, false).wasOk());
        std::vector<NoteAt> heard;
        // The first block of the pre-roll has already been played, so counting starts at n. The
        // bar line lies 0.05 beat, or 1200 samples, after the start, and the loop runs on to
        // sample 2400.
        for (int played = n; played < 2400; played += n)
            for (const auto& note : notesIn(block(n)))
                heard.push_back({played + note.sample, note.note, note.on});
        EXPECT_EQ(heard, (std::vector<NoteAt>{{1200, 72, true}})) << "B begins on the bar line";
    }
    {
        SCOPED_TRACE("chosen during a count-in of two bars");
        head.playing = false;
        block(n);
        use(song);
        std::vector<NoteAt> heard; // samples from beat 0
        // Positions are whole samples, so the comparison with -6 beats is exact: two beats are 100
        // blocks of 480, and the loop lands right on that position. With a block size that does
        // not divide 48000, the choice would never be made.
        for (int position = -8 * samplesPerBeat; position < samplesPerBeat / 2; position += n)
        {
            if (position == -6 * samplesPerBeat)
            {
                ASSERT_TRUE(processor->selectSection(1, false).wasOk());
            }
            playFrom(static_cast<double>(position) / samplesPerBeat);
            for (const auto& note : notesIn(block(n)))
                heard.push_back({position + note.sample, note.note, note.on});
        }
        EXPECT_EQ(heard, (std::vector<NoteAt>{{0, 72, true}})) << "B begins on beat 0, where the song begins";
    }
    EXPECT_TRUE(checker.problems().empty()) << checker.problems().front();
}

TEST_F(BlockTest, TheHostLeavingAutoAdvanceJustAfterASectionBeganKeepsPlaying)
{
    // A and B last one bar each, a note on every beat. Auto-Advance began B
    // on the bar line at beat 4, and 0.1 beat later the host chooses a
    // Section: the switch lands on that same bar line, where B's pass began.
    struct Case
    {
        const char* name;
        int chosen;
        int pitch;
    };
    const std::vector<Case> cases{
        {"the playing Section", 1, 72},
        {"the other Section", 0, 60},
    };
    const auto song = songOf({sectionOf("A", 4.0, {{0.0, 0.5, 60}, {1.0, 0.5, 60}, {2.0, 0.5, 60}, {3.0, 0.5, 60}}),
                              sectionOf("B", 4.0, {{0.0, 0.5, 72}, {1.0, 0.5, 72}, {2.0, 0.5, 72}, {3.0, 0.5, 72}})});
    constexpr int n = 480; // 0.02 beat

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        use(song);
        auto& parameter = sectionParameterOf(*processor);
        // The top of the parameter's range selects Auto-Advance. The ASSERT at beat 4.1 depends on
        // it: Section 1 plays there because Section 0 filled the first four beats.
        parameter.setValue(1.0f);
        head.playing = false;
        block(n);
        checker = {};
        playFrom(4.0);
        playUntil(4.1, n);
        ASSERT_EQ(processor->playingSectionIndex.load(), 1);
        // The second argument is the number of Sections. Indices 0 and 1 choose a Section, and
        // index 2 stands for Auto-Advance.
        parameter.setValue(SectionParameter::valueForIndex(c.chosen, 2));

        // The chosen Section plays from the bar line: its first note, begun
        // 0.1 beat ago, sounds at once, and every later beat has its note.
        const auto first = notesIn(block(n));
        // Searches for the note instead of comparing the whole block, because the block may also
        // hold the off of what sounded before the switch.
        EXPECT_NE(std::find(first.begin(), first.end(), NoteAt{0, c.pitch, true}), first.end())
            << ::testing::PrintToString(first);
        EXPECT_EQ(position().sectionIndex, c.chosen);
        EXPECT_NEAR(position().positionBeats, 0.1, 1e-6);

        std::vector<double> onsets;
        // Starts after the block that caught up beat 4, so the first onset expected is beat 5.
        // Rounding turns each onset into a whole beat; a missing beat 8 would show that the chosen
        // Section did not loop.
        while (*head.ppq + 1e-9 < 12.0)
        {
            const double start = *head.ppq;
            for (const auto& note : notesIn(block(n)))
            {
                EXPECT_EQ(note.note, c.pitch);
                if (note.on)
                    onsets.push_back(std::round(start + note.sample / static_cast<double>(samplesPerBeat)));
            }
        }
        EXPECT_EQ(onsets, (std::vector<double>{5, 6, 7, 8, 9, 10, 11}));
        EXPECT_TRUE(checker.problems().empty()) << checker.problems().front();
    }
}

//==============================================================================
// Jumps

TEST_F(BlockTest, HostPositionJumpsRestartTheSectionWhileSmallDifferencesDoNot)
{
    enum class Then
    {
        goesOn,         // nothing happens
        endsWhatSounds, // a step back: the Section keeps its place, what sounds stops
        restarts        // all notes off, then the Section from its start
    };
    struct Case
    {
        const char* name;
        int blockSize;
        // The two amounts are added together. They are separate because some limits depend on the
        // block size and others on a distance in beats.
        double moveInBlocks; // beyond where the last block ended
        double moveInBeats;
        Then then;
    };
    // A block of 700 samples is about 0.029 beat, and a step ahead passes at 1.5 blocks but not at
    // 2.1. For blocks of 64, two blocks are only about 0.005 beat, yet 0.008 beat still goes on
    // and 0.012 restarts, so small blocks get a floor of 0.01 beat.
    const std::vector<Case> cases{
        {"one and a half blocks ahead", 700, 1.5, 0.0, Then::goesOn},
        {"a little more than two blocks ahead", 700, 2.1, 0.0, Then::restarts},
        {"a beat back", 700, 0.0, -1.0, Then::restarts},
        {"a beat ahead", 700, 0.0, 1.0, Then::restarts},
        {"rounding of the host", 700, 0.0, 1e-7, Then::goesOn},
        {"rounding of the host, back", 700, 0.0, -1e-7, Then::goesOn},
        {"two samples back", 700, 0.0, -2.0 / samplesPerBeat, Then::endsWhatSounds},
        {"one and a half blocks back", 700, -1.5, 0.0, Then::endsWhatSounds},
        {"tiny blocks, less than 0.01 beat ahead", 64, 0.0, 0.008, Then::goesOn},
        {"tiny blocks, more than 0.01 beat ahead", 64, 0.0, 0.012, Then::restarts},
    };
    use(songOf({sectionOf("A", 8.0, {{0.0, 8.0, 60}})}));

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int n = c.blockSize;
        head.playing = false;
        block(n);
        playFrom(4.0); // a bar line: the Section starts there
        for (int i = 0; i < 10; ++i)
            block(n);
        ASSERT_TRUE(checker.isSounding(1, 60));

        // The fake head already stands where the last block ended, so the sum is the distance from
        // the position the processor expects.
        head.ppq = *head.ppq + c.moveInBlocks * n / samplesPerBeat + c.moveInBeats;
        const double moved = *head.ppq;
        const auto notes = notesIn(block(n));

        switch (c.then)
        {
        // The note lasts the whole Section, so any note event in this block would mean that
        // playback was cut or started again.
        case Then::goesOn: EXPECT_TRUE(notes.empty()); break;
        case Then::endsWhatSounds:
            EXPECT_EQ(notes, (std::vector<NoteAt>{{0, 60, false}})) << "the note began before the block";
            // The Section began on beat 4 and follows the host back, so its position is the new
            // host beat less 4. The silenced note is not started again, because its start lies
            // before this block.
            EXPECT_NEAR(position().positionBeats, moved - 4.0, 1e-9) << "the pass that began on bar 1 goes on";
            break;
        case Then::restarts:
            EXPECT_EQ(notes, (std::vector<NoteAt>{{0, 60, false}, {0, 60, true}}))
                << "all notes off, then the Section from its start";
            EXPECT_NEAR(position().positionBeats, 0.0, 1e-9);
            break;
        }
    }
    EXPECT_TRUE(checker.problems().empty()) << checker.problems().front();
}

TEST_F(BlockTest, ATempoThatChangesInsideEveryBlockCutsNoNote)
{
    // The host's tempo moves on inside each block, so each block begins a
    // little before or after where the last block's own tempo would end it:
    // neither is a step back on the host's timeline.
    struct Case
    {
        const char* name;
        double fromBpm;
        double toBpm;
    };
    const std::vector<Case> cases{{"slowing down", 140.0, 70.0}, {"speeding up", 70.0, 140.0}};
    use(songOf({sectionOf("A", 8.0, {{0.0, 8.0, 60}})}));
    constexpr int n = 4096;
    // The tempo moves in a straight line over 40 blocks and then stays. From 140 to 70 BPM that is
    // 1.75 BPM less in each block.
    constexpr int rampSamples = 40 * n;

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        head.playing = false;
        block(n);
        head.bpm = c.fromBpm;
        playFrom(0.0);
        double beat = 0.0;
        const auto tempoAt = [&](int sample)
        { return c.fromBpm + (c.toBpm - c.fromBpm) * std::min(sample, rampSamples) / rampSamples; };
        // Stops at beat 7.5, before the 8-beat note ends and the Section loops, so after the first
        // block no note event is due.
        for (int sample = 0; beat < 7.5; sample += n)
        {
            head.ppq = beat;
            head.bpm = tempoAt(sample);
            const auto notes = notesIn(block(n));
            if (sample == 0)
            {
                EXPECT_EQ(notes, (std::vector<NoteAt>{{0, 60, true}}));
            }
            else
            {
                EXPECT_TRUE(notes.empty()) << "block at beat " << beat << ": " << ::testing::PrintToString(notes);
            }
            // The average of the tempos at both ends gives the beats of a straight ramp. The first
            // block slowing down covers 4096 samples at 139.125 BPM, or 0.19787 beat, while its
            // reported 140 BPM would give 0.19911; the next block thus begins slightly before the
            // end the processor works out.
            beat += n * (tempoAt(sample) + tempoAt(sample + n)) / 2.0 / 60.0 / sampleRate;
        }
    }
    head.bpm = 120.0;
    EXPECT_TRUE(checker.problems().empty()) << checker.problems().front();
}

TEST_F(BlockTest, ContinuousTransportNeverRestartsOverTenThousandBlocks)
{
    // A length of 3.75 beats does not fit the 4-beat bar, so passes begin at ever different places
    // in the bar. A pass pulled back to a bar line would show at once.
    constexpr double length = 3.75;
    use(songOf({sectionOf("A", length, {{0.0, 0.5, 60}, {2.0, 1.0, 64}})}));
    playFrom(0.0);

    long blocks = 0;
    for (; blocks < 10000; ++blocks)
    {
        const int n = 32 + static_cast<int>((blocks * 37) % 1000); // uneven block sizes, as hosts send
        const double start = *head.ppq;
        block(n);
        const double end = start + n / static_cast<double>(samplesPerBeat);

        // The play position always counts from the pass that began at a
        // multiple of the Section length: the pass was never restarted.
        const double inPass = std::fmod(end, length);
        // Right at the edge of a pass, rounding decides on which side the end falls, so those
        // blocks are not compared.
        if (inPass > 1e-6 && inPass < length - 1e-6)
        {
            const auto played = position();
            // The position belongs to the pass that is playing at the end of the block. If that
            // pass began inside the block, the subtraction goes below zero and 0 is expected: an
            // end 0.005 beat into a pass, after a block of 0.02 beat, gives 0.
            ASSERT_NEAR(played.positionBeats, std::max(inPass - (end - start), 0.0), 1e-6) << blocks;
        }
    }

    const double beats = *head.ppq;
    const long passesStarted = static_cast<long>(std::ceil(beats / length));
    EXPECT_GT(passesStarted, 50);
    // Two notes for each pass begun, less one if the last pass has not got beyond beat 2.0. At
    // beat 9, three passes have begun and the third stands at 1.5, so 5 notes; at beat 10 it
    // stands at 2.5, so 6.
    EXPECT_EQ(checker.noteOns(), 2 * passesStarted - (std::fmod(beats, length) <= 2.0 ? 1 : 0));
    EXPECT_TRUE(checker.problems().empty()) << checker.problems().front();
}

//==============================================================================
// Auto-Advance

class AutoAdvanceTest : public BlockTest
{
protected:
    // The song lasts 12 beats: A from 0 to 8, B from 8 to 12. B is made the current Section on
    // purpose, so a test can tell the host's position from the current choice. The constructor
    // uses EXPECT because ASSERT returns from its function, which a constructor does not allow.
    AutoAdvanceTest()
    {
        auto first = sectionOf("A", 8.0, {{0.0, 1.0, 48}, {2.0, 0.25, 60}, {2.5, 0.25, 62}});
        auto second = sectionOf("B", 4.0, {{0.0, 1.0, 50}});
        auto& pattern = second.sequence.front();
        for (int i = 0; i < 8; ++i)
            pattern.notes.push_back(fixedNote("note-user-drift-" + juce::String(i), 2.0 + 0.125 * i, 0.1, 70 + i));
        pattern.modifiers.drift = 1.0;
        song = songOf({first, second}, 1);
        use(song);
        EXPECT_TRUE(processor->setSectionPlaybackMode(1, true).wasOk());
        EXPECT_TRUE(processor->isAutoAdvanceSelected());
    }

    // What a fresh player renders of a Section's pass in a play cycle.
    std::vector<NoteAt> expectedNotes(int section, std::int64_t cycle, double from, double to, int n) const
    {
        // Works from the processor's own compiled song but with a separate scheduler, so the
        // expected notes do not depend on anything played before. The notes have fixed pitches, so
        // a default PitchContext is enough.
        const auto compiled = processor->getCompiledProjectSnapshot();
        MidiScheduler fresh;
        juce::MidiBuffer buffer;
        fresh.renderWindow(compiled->timelineFor(section, cycle), from, to, n, PitchContext{}, buffer, 0);
        return notesIn(buffer);
    }

    Project song;
};

TEST_F(AutoAdvanceTest, HostPositionChoosesSectionBeatAndPlayCycle)
{
    struct Case
    {
        double hostBeat;
        int section;
        double beatInSection;
        std::int64_t cycle;
    };
    // Whole songs of 12 beats are taken off first: beat 34 is 2 * 12 + 10, so cycle 2, and 10 lies
    // 2 beats into B. Beat 14 is 12 + 2, so cycle 1 and 2 beats into A.
    const std::vector<Case> cases{
        {10.0, 1, 2.0, 0},
        {34.0, 1, 2.0, 2},
        {14.0, 0, 2.0, 1},
        {0.0, 0, 0.0, 0},
    };
    ASSERT_NE(expectedNotes(1, 0, 2.0, 3.0, samplesPerBeat), expectedNotes(1, 2, 2.0, 3.0, samplesPerBeat))
        << "the drifting Section sounds different in each cycle";

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.hostBeat);
        head.playing = false;
        block(512);
        playFrom(c.hostBeat);

        const auto notes = notesIn(block(samplesPerBeat));

        EXPECT_EQ(notes, expectedNotes(c.section, c.cycle, c.beatInSection, c.beatInSection + 1.0, samplesPerBeat));
        const auto played = position();
        EXPECT_EQ(played.sectionIndex, c.section);
        EXPECT_NEAR(played.positionBeats, c.beatInSection, 1e-9);
    }
}

// Beat 0 of the host belongs to A, whose first note is 48. Hearing 50 would mean that the current
// Section had been used instead of the host's position.
TEST_F(AutoAdvanceTest, SongStartPlaysTheFirstSectionEvenWhenAnotherIsCurrent)
{
    ASSERT_EQ(processor->getProjectSnapshot()->currentSectionIndex(), 1);
    playFrom(0.0);

    const auto notes = notesIn(block(512));

    EXPECT_EQ(notes, (std::vector<NoteAt>{{0, 48, true}}));
    EXPECT_EQ(processor->playingSectionIndex.load(), 0);
}

// A position that is not a number or is infinite cannot be mapped to a Section and a cycle.
// Playback then starts the current Section and counts its time from the block lengths.
TEST_F(AutoAdvanceTest, NonFiniteHostPositionFallsBackToTheCurrentSection)
{
    for (const double beat : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    {
        SCOPED_TRACE(beat);
        head.playing = false;
        block(512);
        playFrom(beat);

        const auto notes = notesIn(block(512));

        EXPECT_EQ(notes, (std::vector<NoteAt>{{0, 50, true}})) << "the current Section from its start";
        EXPECT_EQ(processor->playingSectionIndex.load(), 1);
        // A second block is needed to see that time moves: it began after 512 samples, and 512 /
        // 24000 is about 0.021 beat.
        block(512);
        EXPECT_EQ(position().sectionIndex, 1);
        EXPECT_NEAR(position().positionBeats, 512.0 / samplesPerBeat, 1e-9) << "time runs on without a position";
    }
}

TEST_F(AutoAdvanceTest, SectionsFollowOneAnotherAndTheSongWrapsInTheNextCycle)
{
    playFrom(7.5);
    constexpr int n = 700; // the song's end falls inside a block
    int wrapBlocks = 0;
    while (*head.ppq < 12.0 + 3.0)
    {
        const double start = *head.ppq;
        const auto notes = notesIn(block(n));
        const double end = start + n / static_cast<double>(samplesPerBeat);
        // True for the one block that holds the song's end. From 7.5 to 12 are 108000 samples,
        // which is 154 blocks of 700 and 200 more, so A's first note is expected at sample 200 of
        // the 155th block.
        if (start < 12.0 && end > 12.0)
        {
            ++wrapBlocks;
            const int sample = static_cast<int>(std::llround((12.0 - start) * samplesPerBeat));
            EXPECT_NE(std::find(notes.begin(), notes.end(), NoteAt{sample, 48, true}), notes.end())
                << ::testing::PrintToString(notes);
        }
    }
    // Shows that the check inside the loop really ran; if no block held the wrap, the loop would
    // pass without testing anything.
    EXPECT_EQ(wrapBlocks, 1);
    EXPECT_EQ(processor->playingSectionIndex.load(), 0);
    EXPECT_TRUE(checker.problems().empty()) << checker.problems().front();
}

//==============================================================================
// Chord input

class ChordInputTest : public BlockTest
{
protected:
    // The single note takes its pitch from the held keys and lasts two beats. Index 0 stands for
    // 60 when 60 and 64 are held, and with no key held the note stays silent.
    ChordInputTest()
    {
        auto section = sectionOf("A", 8.0, {});
        NoteEvent note;
        note.id = "note-user-input";
        note.startBeat = 0.0;
        note.durationBeats = 2.0;
        note.target.basis = TargetBasis::input;
        note.target.index = 0;
        section.sequence.front().notes.push_back(note);
        auto song = songOf({section});
        song.pitchSource = PitchSource::chordInput;
        use(song);
    }
};

// The note begins at beat 0 with no key down. A key 50 ms later, at sample 2400, still starts it
// from that sample; one 150 ms later, at sample 7200, comes too late, although most of the note is
// still ahead.
TEST_F(ChordInputTest, AKeyPressedJustAfterANoteBeganCatchesIt)
{
    struct Case
    {
        int keyDelayMs;
        bool catchesTheNote;
    };
    const std::vector<Case> cases{{50, true}, {150, false}};
    constexpr int n = 4800; // 0.1 s

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.keyDelayMs);
        head.playing = false;
        // Releases the key left over from the case before. If 60 were still held, the note would
        // start on beat 0 and the delay would not be tested.
        block(n, {{0, juce::MidiMessage::allNotesOff(1)}});
        ASSERT_TRUE(heldKeys().empty());
        playFrom(0.0);

        const int keySample = c.keyDelayMs * 48;
        std::vector<NoteAt> heard;
        for (int b = 0; b < 4; ++b)
        {
            std::vector<InputAt> input;
            // Puts the key into the one block that covers its sample: 7200 falls into the second
            // block of 4800, at offset 2400.
            if (keySample >= b * n && keySample < (b + 1) * n)
                input.push_back({keySample - b * n, juce::MidiMessage::noteOn(1, 60, 0.5f)});
            for (const auto& note : notesIn(block(n, input)))
                heard.push_back({note.sample + b * n, note.note, note.on});
        }

        if (c.catchesTheNote)
            EXPECT_EQ(heard, (std::vector<NoteAt>{{keySample, 60, true}}));
        else
            EXPECT_TRUE(heard.empty());
        // Also true in the late case, where nothing was heard: a key is held, so later notes could
        // sound.
        EXPECT_EQ(processor->notesCanSound.load(), true);
    }
}

// Letting go of one of two keys leaves the sounding note alone. Letting go of the last ends it at
// the sample of the release, 1234, long before its own end at beat 2.
TEST_F(ChordInputTest, ReleasingTheLastKeySilencesEverythingAtItsSample)
{
    playFrom(0.0);
    block(4800, {{0, juce::MidiMessage::noteOn(1, 60, 0.5f)}, {0, juce::MidiMessage::noteOn(1, 64, 0.5f)}});
    ASSERT_TRUE(checker.isSounding(1, 60));

    EXPECT_TRUE(notesIn(block(4800, {{1000, juce::MidiMessage::noteOff(1, 64)}})).empty()) << "one key still held";
    const auto notes = notesIn(block(4800, {{1234, juce::MidiMessage::noteOff(1, 60)}}));

    EXPECT_EQ(notes, (std::vector<NoteAt>{{1234, 60, false}}));
    EXPECT_FALSE(processor->notesCanSound.load());
    EXPECT_EQ(checker.soundingCount(), 0);
}

//==============================================================================
// Requests and the other players

TEST_F(BlockTest, AllGeneratedNotesReleasedSilencesTheSongChannelInOneBlock)
{
    auto song = songOf({sectionOf("A", 8.0, {{0.0, 8.0, 60}})});
    song.midiChannel = 3;
    // The pedal is stretched to the Section's length so that it is still down when the request
    // comes, and its release has to be sent as well.
    song.sections[0].sequence[0].pedal.push_back(makePedal("pedal-1", 0.0));
    song.sections[0].sequence[0].pedal.back().durationBeats = 8.0;
    use(song);
    playFrom(0.0);
    block(512);
    ASSERT_TRUE(checker.isSounding(3, 60));

    // The message is a flag that the next block picks up and clears, so one store leads to one
    // release.
    processor->stopAllRequested.store(true);
    const auto events = block(512);

    ASSERT_GE(events.size(), 4u);
    const std::vector<juce::MidiMessage> expected{
        juce::MidiMessage::noteOff(3, 60),
        juce::MidiMessage::controllerEvent(3, 64, 0),
        juce::MidiMessage::controllerEvent(3, 123, 0),
        juce::MidiMessage::controllerEvent(3, 120, 0),
    };
    // Notes end one by one first, then the sustain pedal (controller 64) goes up, then all notes
    // off (123) and all sound off (120) follow. The size check before keeps the indexing in range
    // and lets further events follow these four.
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].sample, 0);
        EXPECT_EQ(events[i].message.getDescription(), expected[i].getDescription());
    }
    EXPECT_FALSE(processor->stopAllRequested.load());
    EXPECT_EQ(checker.soundingCount(), 0);
}

// In both cases the audition is accepted and its snapshot exists. With three Sections instead of
// the song's two, playback still takes the committed song, so 60 is heard and not 90.
TEST_F(BlockTest, AnAuditionPlaysOnlyWhenItKeepsTheSongsSectionCount)
{
    struct Case
    {
        const char* name;
        int auditionSections;
        int heardPitch;
    };
    const std::vector<Case> cases{{"same Section count", 2, 90}, {"another Section count", 3, 60}};
    const auto committed = songOf({sectionOf("A", 4.0, {{0.0, 0.5, 60}}), sectionOf("B", 4.0, {{0.0, 0.5, 61}})});

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        use(committed);
        head.playing = false;
        block(512);

        auto candidate = committed;
        candidate.sections[0] = sectionOf("A", 4.0, {{0.0, 0.5, 90}});
        while (static_cast<int>(candidate.sections.size()) < c.auditionSections)
            candidate.sections.push_back(sectionOf("C", 4.0, {{0.0, 0.5, 91}}));
        ASSERT_TRUE(processor->setAuditionProject(candidate).wasOk());
        ASSERT_NE(processor->getAuditionProjectSnapshot(), nullptr);

        playFrom(0.0);
        const auto notes = notesIn(block(512));

        EXPECT_EQ(notes, (std::vector<NoteAt>{{0, c.heardPitch, true}}));
        processor->cancelAudition();
    }
}

// A request made while the host plays is dropped, not kept for later. The 50 blocks cover 25600
// samples, a little more than a beat, so the preview's first note would have come up in that time.
TEST_F(BlockTest, APreviewStartedWhileTheTransportRunsIsNeverHeard)
{
    use(songOf({sectionOf("A", 4.0, {{0.0, 4.0, 60}})}));
    playFrom(0.0);
    block(512);

    processor->preview.play(previewTimeline(2.0, {{0.0, 1.0, 90}}));
    for (int i = 0; i < 50; ++i)
        EXPECT_FALSE(hasNoteOn(block(512), 90)) << i;

    EXPECT_FALSE(processor->preview.active.load());
    EXPECT_EQ(processor->preview.request.read(), nullptr) << "the audio thread no longer sees the request";
    EXPECT_TRUE(checker.isSounding(1, 60)) << "the song plays on";
}

TEST_F(BlockTest, AnEditThatKeepsTheLengthsLetsTheNotesItStillPlaysSoundOn)
{
    auto song = songOf({sectionOf("A", 8.0, {{0.0, 8.0, 60}, {0.0, 8.0, 64}})});
    use(song);
    playFrom(0.0);
    for (int i = 0; i < 10; ++i)
        block(512);
    ASSERT_TRUE(checker.isSounding(1, 60) && checker.isSounding(1, 64));

    song.sections[0].sequence[0].notes[1].target.fixedMidiNote = 66;
    use(song);
    // Committing the song only asks for a refresh; the notes that are gone end in the next block.
    // The flag is checked here because the lengths are unchanged, which is what allows playback to
    // go on without a restart.
    ASSERT_TRUE(processor->refreshRequested.load());
    const auto notes = notesIn(block(512));

    EXPECT_EQ(notes, (std::vector<NoteAt>{{0, 64, false}})) << "60 sounds on, and 66 waits for its next start";
    EXPECT_TRUE(checker.isSounding(1, 60));
}

// Index 1 is the second step, as steps count from 0. The song's C major gives D, while the
// Section's own D major would give E, so the pitch shows which scale was used.
TEST_F(BlockTest, LivePlaybackResolvesScaleStepsOnTheSongScaleEvenInASectionWithItsOwn)
{
    auto song = songOf({sectionOf("A", 4.0, {})});
    song.pitchSource = PitchSource::scale;
    song.scale = {0, "Major"};
    song.sections[0].scale = ScaleSpec{2, "Major"};
    NoteEvent note;
    note.id = "note-user-step";
    note.durationBeats = 1.0;
    note.target.basis = TargetBasis::scale;
    note.target.index = 1;
    song.sections[0].sequence[0].notes.push_back(note);
    use(song);
    playFrom(0.0);

    EXPECT_EQ(notesIn(block(512)), (std::vector<NoteAt>{{0, 50, true}})) << "D, the second step of C major";
}

// The Patterns last 2 and 6 beats, so the Section has 8. Pattern index and progress describe the
// end of the block, the play position its start: after the block from beat 1 to 3, progress is 3 /
// 8 while the position is 1.
TEST_F(BlockTest, StatusNamesTheSoundingPatternAndHowFarTheSectionHasCome)
{
    auto section = sectionOf("A", 2.0, {{0.0, 1.0, 60}});
    section.sequence.push_back(makePattern("Second", "Melody", 6.0));
    use(songOf({section}));
    playFrom(0.0);

    block(samplesPerBeat); // beat 0 to 1
    EXPECT_EQ(processor->playingPatternIndex.load(), 0);
    EXPECT_FLOAT_EQ(processor->sectionProgress.load(), 1.0f / 8.0f);
    EXPECT_TRUE(processor->notesCanSound.load());
    EXPECT_TRUE(processor->hostIsPlaying.load());

    block(2 * samplesPerBeat); // to beat 3
    EXPECT_EQ(processor->playingPatternIndex.load(), 1);
    EXPECT_FLOAT_EQ(processor->sectionProgress.load(), 3.0f / 8.0f);
    const auto played = position();
    EXPECT_EQ(played.sectionIndex, 0);
    EXPECT_NEAR(played.positionBeats, 1.0, 1e-9);
    EXPECT_DOUBLE_EQ(played.sectionLength, 8.0);

    head.playing = false;
    block(512);
    EXPECT_EQ(processor->playingPatternIndex.load(), -1);
    EXPECT_EQ(processor->playingSectionIndex.load(), -1);
    EXPECT_EQ(processor->sectionProgress.load(), 0.0f);
    EXPECT_EQ(position(), PlayPosition::Values{});
}

//==============================================================================
// The play position

TEST_F(BlockTest, ReaderOfThePlayPositionOnlyEverSeesRecordsTheAudioThreadWrote)
{
    use(songOf({sectionOf("A", 3.0, {{0.0, 0.5, 60}})}));
    constexpr int blocks = 20000;
    std::vector<PlayPosition::Values> written;
    written.reserve(blocks + 1);
    // The reader thread may read before the first block has run, so the record from before
    // playback must count as a valid one.
    written.push_back({}); // the reset record
    // Allocated in advance so that the reader does nothing but read and store. The reader also
    // stops when this is full, before the blocks are done.
    std::vector<PlayPosition::Values> seen(200000);
    std::atomic<bool> done{false};
    std::atomic<size_t> seenCount{0};

    std::thread reader(
        [&]
        {
            size_t count = 0;
            while (!done.load() && count < seen.size())
            {
                PlayPosition::Values values;
                if (processor->readPlayPosition(values))
                    seen[count++] = values;
            }
            // The count is handed over once at the end, and the entries are looked at after the
            // join, so the two threads do not touch the list at the same time.
            seenCount.store(count);
        });

    playFrom(0.0);
    for (int i = 0; i < blocks; ++i)
    {
        // Neighbouring records get different tempos, and block lengths vary too, so a read that
        // mixed two records would not match any of those written.
        head.bpm = 40.0 + (i * 7) % 300; // a new tempo every block
        block(64 + i % 200);
        PlayPosition::Values values;
        ASSERT_TRUE(processor->readPlayPosition(values));
        written.push_back(values);
    }
    done.store(true);
    reader.join();

    const auto before = [](const PlayPosition::Values& a, const PlayPosition::Values& b)
    {
        // Compares all six fields, because sorting and searching need the same strict order, and a
        // record counts as found only if no field differs.
        return std::tie(a.timestampMs, a.sectionIndex, a.positionBeats, a.sectionLength, a.beatsPerSecond,
                        a.blockSeconds)
               < std::tie(b.timestampMs, b.sectionIndex, b.positionBeats, b.sectionLength, b.beatsPerSecond,
                          b.blockSeconds);
    };
    std::sort(written.begin(), written.end(), before);
    ASSERT_GT(seenCount.load(), 0u);
    for (size_t i = 0; i < seenCount.load(); ++i)
        ASSERT_TRUE(std::binary_search(written.begin(), written.end(), seen[i], before)) << i;
}

TEST(PlayPositionRecord, ReadsAreNeverTornByAWriterThatNeverPauses)
{
    PlayPosition record;
    std::atomic<bool> done{false};
    std::thread writer(
        [&]
        {
            for (int k = 1; !done.load(std::memory_order_relaxed); ++k)
            {
                // One number fills all six fields, so a read that mixes two writes shows up as
                // fields that differ, without any list of what was written.
                const double x = k;
                record.write({k, x, x, x, x, x});
            }
        });

    // Waits until the writer is well under way; otherwise the first reads might find nothing but
    // the same old record.
    while (record.currentSequence() < 1000)
        std::this_thread::yield();

    long torn = 0;
    long changes = 0; // reads that found a newer record than the one before
    int last = 0;
    // Reads go on until enough of them have overlapped writes; on a loaded
    // machine the writer may be descheduled for a while, so the bound is a
    // generous time, not a number of reads.
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (changes < 100000 && std::chrono::steady_clock::now() < giveUpAt)
    {
        PlayPosition::Values v;
        // A read may fail while a write is going on. Such tries are skipped and count neither as
        // torn nor as a change.
        if (!record.read(v))
            continue;
        const double x = v.sectionIndex;
        if (v.positionBeats != x || v.sectionLength != x || v.beatsPerSecond != x || v.blockSeconds != x
            || v.timestampMs != x)
            ++torn;
        changes += v.sectionIndex != last ? 1 : 0;
        last = v.sectionIndex;
    }
    done.store(true);
    writer.join();

    // Without newer records turning up between reads, finding no torn read would prove nothing.
    EXPECT_GT(changes, 10) << "the reads overlapped the writes";
    EXPECT_EQ(torn, 0);
}

//==============================================================================
// No key sounds twice, and nothing sounds on after a cut.

TEST_F(BlockTest, NoNoteSticksAcrossAnyCut)
{
    // Some notes reach past their Section: 69 would end at beat 9 of 8, and 79 at beat 5 of 4.
    // Wraps and switches therefore also meet notes whose own end would never come.
    const auto song = songOf({sectionOf("A", 8.0, {{0.0, 6.0, 60}, {1.0, 6.5, 64}, {4.0, 4.0, 67}, {6.0, 3.0, 69}}),
                              sectionOf("B", 4.0, {{0.0, 4.0, 72}, {1.0, 1.5, 76}, {3.0, 2.0, 79}})});
    auto withPedal = song;
    withPedal.sections[0].sequence[0].pedal.push_back(makePedal("pedal-1", 0.0));
    withPedal.sections[0].sequence[0].pedal.back().durationBeats = 6.0;
    // Neither the number of Sections nor their lengths, 6, 2 and 3 against 8 and 4, match the
    // first song, so playback cannot simply carry on in the same place.
    auto otherLengths = songOf({sectionOf("C", 6.0, {{0.0, 5.0, 62}}), sectionOf("D", 2.0, {{0.0, 2.0, 65}}),
                                sectionOf("E", 3.0, {{0.0, 3.0, 67}})});
    constexpr int n = 700;

    struct Case
    {
        const char* name;
        std::function<void()> run;
    };
    // Measures from where the head stands now, so a case can jump first and then play on for a
    // number of beats.
    const auto playBeats = [this](double beats)
    {
        const double end = *head.ppq + beats;
        playUntil(end, n);
    };
    const std::vector<Case> cases{
        {"stop in the middle of a note",
         [&]
         {
             playFrom(0.0);
             playBeats(1.5);
             head.playing = false;
             checker.checkpoint();
             block(n);
         }},
        {"host loop jumping back",
         [&]
         {
             playFrom(0.0);
             playBeats(3.5);
             head.ppq = 0.5;
             checker.checkpoint();
             block(n);
             playBeats(2.0);
         }},
        {"Section switch at a bar line",
         [&]
         {
             playFrom(0.0);
             playBeats(4.1);
             ASSERT_TRUE(processor->selectSection(1, false).wasOk());
             checker.checkpoint();
             block(n);
             playBeats(5.0);
         }},
        {"Auto-Advance wrap",
         [&]
         {
             ASSERT_TRUE(processor->setSectionPlaybackMode(1, true).wasOk());
             playFrom(11.0);
             // Stops when the next block would reach beat 12, the end of the 8 + 4 beat song, so
             // the block after the checkpoint is the one that wraps.
             while (*head.ppq + n / static_cast<double>(samplesPerBeat) < 12.0)
                 block(n);
             checker.checkpoint();
             block(n);
             playBeats(3.0);
         }},
        {"preview taking over, then ending",
         [&]
         {
             playFrom(0.0);
             playBeats(1.2);
             head.playing = false;
             // The second note would last until 3.5, past the preview's end at 2. Taking over must
             // end the song's notes, and the preview's end must cut this one.
             processor->preview.play(previewTimeline(2.0, {{0.0, 1.0, 90}, {0.5, 3.0, 91}}));
             checker.checkpoint();
             block(n);
             EXPECT_TRUE(checker.isSounding(1, 90));
             while (processor->preview.playing.load())
                 block(n);
             EXPECT_EQ(checker.soundingCount(), 0);
         }},
        {"all generated notes released",
         [&]
         {
             playFrom(0.0);
             playBeats(2.2);
             processor->stopAllRequested.store(true);
             checker.checkpoint();
             block(n);
             playBeats(1.0);
         }},
        {"no position for a few blocks",
         [&]
         {
             playFrom(0.0);
             playBeats(2.2);
             head.hasPosition = false;
             checker.checkpoint();
             for (int i = 0; i < 5; ++i)
                 block(n);
             head.hasPosition = true;
             playBeats(2.0);
         }},
        {"whole song replaced with other lengths",
         [&]
         {
             playFrom(0.0);
             playBeats(2.2);
             use(otherLengths);
             checker.checkpoint();
             block(n);
             playBeats(8.0);
         }},
        {"saved song restored by the host",
         [&]
         {
             juce::MemoryBlock state;
             // Writes the other song in the form a host stores, so the restore below goes through
             // the same entry a host uses while a note sounds.
             appendPluginState(state, otherLengths, nullptr);
             playFrom(0.0);
             playBeats(2.2);
             processor->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
             ASSERT_EQ(processor->getStateRestoreError(), "");
             checker.checkpoint();
             block(n);
             playBeats(8.0);
         }},
        {"tempo changes",
         [&]
         {
             playFrom(0.0);
             for (const double bpm : {120.0, 61.0, 400.0, 1000.0, 20.0, 133.3, 90.0})
             {
                 head.bpm = bpm;
                 for (int i = 0; i < 40; ++i)
                     block(n);
             }
             head.bpm = 120.0;
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Converting one side to std::string compares the text; two plain C strings would compare
        // their addresses.
        use(c.name == std::string("all generated notes released") ? withPedal : song);
        // Undoes what earlier cases may have changed: one turns on Auto-Advance, others move the
        // tempo or the position. The new head is assigned to the same object, so the pointer held
        // by the processor stays valid.
        ASSERT_TRUE(processor->setSectionPlaybackMode(0, true).wasOk());
        processor->cancelAudition();
        head = FakePlayHead{};
        checker = MidiStreamChecker{};
        block(n);

        c.run();

        head.playing = false;
        block(n);
        block(n);
        checker.expectSilence("end");
        for (const auto& problem : checker.problems())
            ADD_FAILURE() << problem;
    }
}

//==============================================================================
// Snapshots stay alive until the message thread lets them go.

TEST(BlockSnapshotLifetime, NoSnapshotDiesInTheBlockCallbackUnderAThousandEdits)
{
    ScopedTemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // Created before the processor and so destroyed after it, which lets it record the snapshots
    // that go away with the processor.
    LifetimeLog log;
    auto processor = makeProcessor();
    processor->prepareToPlay(sampleRate, 512);
    FakePlayHead head;
    head.playing = true;
    processor->setPlayHead(&head);

    const auto base = songWithSections(3);
    ASSERT_TRUE(processor->replaceProject(base, false, true).wasOk());
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};

    std::thread audioThread(
        [&]
        {
            // The log needs the id of the thread that runs the blocks to tell a snapshot destroyed
            // there from one destroyed on the message thread.
            log.audioThread.store(std::this_thread::get_id());
            juce::AudioBuffer<float> audio(2, 256);
            juce::MidiBuffer midi;
            midi.ensureSize(1 << 16);
            while (!stop.load())
            {
                midi.clear();
                processor->processBlock(audio, midi);
                head.advance(256, sampleRate);
                ++blocks;
                // Now and then the transport stops, so that previews may sound.
                head.playing = (blocks.load() / 200) % 3 != 2;
            }
        });
    // Edits begin only once a block has run, so that they overlap with playback instead of
    // finishing before the thread is up.
    while (blocks.load() == 0)
        std::this_thread::yield();

    auto song = base;
    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_NO_FATAL_FAILURE(editStormStep(*processor, song, i));
        // The steps of 11 and 13 make switches and mode changes fall between edits at shifting
        // places, and now and then, as at 143, both in one round.
        if (i % 11 == 0)
        {
            ASSERT_TRUE(processor->selectSection(i % 3, false).wasOk());
        }
        if (i % 13 == 0)
        {
            ASSERT_TRUE(processor->setSectionPlaybackMode((i / 13) % 2, true).wasOk());
        }
    }

    // The thread is joined before anything is purged, so no block can still be using a snapshot.
    // Retired snapshots, the preview's and the undo history are then let go before the processor
    // itself, after which the counts must balance.
    stop.store(true);
    audioThread.join();
    EXPECT_GT(blocks.load(), 0);
    processor->setPlayHead(nullptr);
    processor->retiredSnapshots.purge();
    processor->preview.purgeRetained();
    processor->undoManager.clearUndoHistory();
    processor.reset();

    for (size_t k = 0; k < LifetimeLog::kinds; ++k)
    {
        SCOPED_TRACE(k);
        EXPECT_EQ(log.destroyedOnAudioThread[k].load(), 0);
        // Shows that the edits produced snapshots of this kind at all; otherwise finding none
        // destroyed on the audio thread would mean little.
        EXPECT_GT(log.created[k].load(), 0);
        EXPECT_EQ(log.created[k].load(), log.destroyed[k].load()) << "every snapshot is gone with its processor";
    }
}

//==============================================================================
// The audio thread never waits for a publication or a purge.

namespace
{
// Pauses the message thread at the chosen step of a publication or purge and,
// while it stands there, has a thread of its own play one block. The block has
// to finish while the message thread is still paused: if it waited for the
// message thread, it never would.
class PausingHook
{
public:
    explicit PausingHook(std::function<void()> whilePaused) : during(std::move(whilePaused))
    {
        // The hook is a plain function that carries no object, so the instance is reached through
        // a static pointer. One instance can be active at a time, and a newer one takes the place
        // of the older.
        active() = this;
        setSnapshotStepHook(&reached);
    }

    ~PausingHook()
    {
        // The hook is removed before the pointer is cleared, so a step reached later does not run
        // into a null pointer.
        setSnapshotStepHook(nullptr);
        active() = nullptr;
    }

    int pauseAt = -1; // which call of the hook pauses; -1 only counts
    int calls = 0;
    bool paused = false;

private:
    static PausingHook*& active()
    {
        static PausingHook* hook = nullptr;
        return hook;
    }

    static void reached(SnapshotStep)
    {
        auto& hook = *active();
        // Counts before deciding, and numbers the calls from 0: pauseAt 0 stops at the first call,
        // while -1 matches none. Just one call can match, so the work runs once per instance.
        if (hook.calls++ != hook.pauseAt)
            return;
        hook.paused = true;
        hook.during();
    }

    std::function<void()> during;
};

// Runs `work` on a thread of its own; false when it has not finished in 60 s.
bool finishesWithoutTheMessageThread(const std::function<void()>& work)
{
    std::atomic<bool> finished{false};
    std::thread worker(
        [&]
        {
            work();
            finished.store(true);
        });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The calling thread is the paused message thread. It only sleeps and looks at the flag here,
    // so a block that needs it to go on would run into the time limit.
    while (!finished.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!finished.load())
    {
        ADD_FAILURE() << "the block waited for the paused message thread";
        std::abort(); // the worker can never be joined
    }
    worker.join();
    return true;
}
} // namespace

TEST(BlockSnapshotPublication, ABlockDuringAPausedCommitPlaysTheOldOrTheNewSongWhole)
{
    ScopedTemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    LifetimeLog log;
    auto processor = makeProcessor();
    FakePlayHead head;
    processor->setPlayHead(&head);

    // Two songs of the same length: a commit between them asks for a refresh.
    const auto songWith = [](int root) {
        return songOf({sectionOf("A", 4.0, {{0.0, 1.0, root}, {0.0, 2.0, root + 4}, {0.0, 3.0, root + 7}})});
    };
    // The two chords share no note, so a block that took part of each, such as 60, 76 and 79,
    // would equal neither list.
    const std::vector<int> oldSong{60, 64, 67};
    const std::vector<int> newSong{72, 76, 79};

    // The first block of playback from beat 0: the notes of beat 0 start.
    std::vector<int> started;
    // Runs on the worker thread, so it registers that thread with the log first; a snapshot
    // destroyed by this block then counts as destroyed on the audio thread. The notes are sorted
    // because only the set matters, and they are read after the worker has been joined.
    const auto playOneBlock = [&]
    {
        started.clear();
        log.audioThread.store(std::this_thread::get_id());
        juce::AudioBuffer<float> audio(2, 256);
        juce::MidiBuffer midi;
        midi.ensureSize(2048);
        processor->processBlock(audio, midi);
        for (const auto metadata : midi)
            if (metadata.getMessage().isNoteOn())
                started.push_back(metadata.getMessage().getNoteNumber());
        std::sort(started.begin(), started.end());
    };

    PausingHook counting([] {});
    ASSERT_TRUE(processor->replaceProject(songWith(60), false, true).wasOk());
    ASSERT_TRUE(processor->replaceProject(songWith(72), false, true).wasOk());
    // Two commits were counted, so half the calls is taken as the steps of one. It is read now
    // because the first PausingHook in the loop replaces this counter.
    const int steps = counting.calls / 2;
    ASSERT_GE(steps, 10) << "every slot's publication, the retirements and both purges";

    for (int step = 0; step < steps; ++step)
    {
        SCOPED_TRACE("paused at call " + std::to_string(step));
        ASSERT_TRUE(processor->replaceProject(songWith(60), false, true).wasOk());
        // Without this, the block of the next round would continue the last one's playback and
        // might not start the notes of beat 0.
        processor->prepareToPlay(sampleRate, 256); // the next block starts playback afresh
        head.playing = true;
        head.ppq = 0.0;

        PausingHook pausing([&] { finishesWithoutTheMessageThread(playOneBlock); });
        pausing.pauseAt = step;
        ASSERT_TRUE(processor->replaceProject(songWith(72), false, true).wasOk());

        // Makes sure the chosen step was reached. Otherwise no block would have run during the
        // commit, and the notes compared below would be left from an earlier round.
        ASSERT_TRUE(pausing.paused);
        EXPECT_TRUE(started == oldSong || started == newSong) << ::testing::PrintToString(started);
    }

    processor->setPlayHead(nullptr);
    processor->retiredSnapshots.purge();
    processor.reset();
    for (size_t k = 0; k < LifetimeLog::kinds; ++k)
        EXPECT_EQ(log.destroyedOnAudioThread[k].load(), 0) << k;
}
