/*
 * Checks which MIDI messages the scheduler sends, at which sample and in what order. Compiled
 * timelines are rendered one window of beats at a time: note starts become voices, voices and
 * pedal carry over into the next window, and the messages land in a MidiBuffer that is turned into
 * plain events for comparison. As the state lives in the scheduler, tests render consecutive
 * windows or copy the scheduler to replay from one point. Many windows use 100 samples per beat,
 * so beat 1.5 reads as sample 150. The last two tests compare buffers with what
 * MidiBuffer::addEvent produces, byte for byte.
 */
#include "engine/MidiScheduler.h"
#include "engine/Variation.h"

#include "support/MidiEvents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <utility>
#include <vector>

using namespace Dunvane;

namespace
{
using Event = Dunvane::test::MidiEventAt<int>;

// Channels count from 1 here and from 0 in the status byte, so channel 3 gives 0x92. The default
// velocity matches the one in fixedNote.
Event on(int sample, int pitch, int velocity = 100, int channel = 1)
{
    return {sample, 0x90 + channel - 1, pitch, velocity};
}

// The release velocity is part of the comparison, so the scheduler has to send 0.
Event off(int sample, int pitch, int channel = 1)
{
    return {sample, 0x80 + channel - 1, pitch, 0};
}

// The controllers used below are 64 for the sustain pedal, 123 for all notes off and 120 for all
// sound off.
Event cc(int sample, int controller, int value, int channel = 1)
{
    return {sample, 0xb0 + channel - 1, controller, value};
}

// Keeps the order of the buffer, so comparisons also pin the order of messages that share a
// sample. Data bytes a short message does not have read as 0.
std::vector<Event> eventsOf(const juce::MidiBuffer& buffer)
{
    std::vector<Event> events;

    for (const auto m : buffer)
        events.push_back({m.samplePosition, m.data[0], m.numBytes > 1 ? m.data[1] : 0, m.numBytes > 2 ? m.data[2] : 0});

    return events;
}

// Returns the raw storage, which includes the sample positions and message sizes, so comparing it
// is stricter than comparing events.
std::vector<juce::uint8> bytesOf(const juce::MidiBuffer& buffer)
{
    return {buffer.data.begin(), buffer.data.end()};
}

// Fields not set here keep the defaults of CompiledNote. A test that needs a kind, a chance or a
// hold sets it afterwards.
CompiledNote fixedNote(double start, double duration, int pitch, int velocity = 100)
{
    CompiledNote note;
    note.startBeat = start;
    note.durationBeats = duration;
    note.basis = static_cast<std::int32_t>(TargetBasis::fixed);
    note.fixedMidiNote = pitch;
    note.velocity = velocity;
    return note;
}

// Follows the chord: its pitch depends on the context it is played in.
CompiledNote chordNote(double start, double duration, int index = 0)
{
    // The pitch 0 is a filler that must not be heard: with the chord basis the pitch comes from
    // index and the context. In the chord 60, 64, 67, index 0 gives 60 and index 3 gives 72, the
    // first tone an octave up.
    auto note = fixedNote(start, duration, 0);
    note.basis = static_cast<std::int32_t>(TargetBasis::chord);
    note.index = index;
    return note;
}

// The variation hash also serves as the key by which a held voice recognises its next occurrence,
// so two notes that should join need the same key.
CompiledNote heldNote(CompiledNote note, std::uint32_t key)
{
    note.hold = true;
    note.variationHash = key;
    return note;
}

// The length is also the loop length: beats past it play the same notes again as pass 1, 2 and so
// on. Spans are left at their default, and the one test that needs them sets them itself.
CompiledTimeline timelineOf(std::vector<CompiledNote> notes, double length = 4.0,
                            std::vector<CompiledPedal> pedals = {}, int channel = 1)
{
    CompiledTimeline timeline;
    timeline.channel = channel;
    timeline.lengthBeats = length;
    timeline.notes = std::move(notes);
    timeline.pedals = std::move(pedals);
    return timeline;
}

// The tones must not outnumber the slots of chordTones, as the loop copies them without a check.
PitchContext chordContext(std::vector<int> tones)
{
    PitchContext context;
    context.chordToneCount = static_cast<int>(tones.size());

    for (size_t i = 0; i < tones.size(); ++i)
        context.chordTones[i] = tones[i];

    return context;
}

// A note (hash and chance) that sounds in one pass and not in the other.
CompiledNote soundingOnlyIn(CompiledNote note, std::int64_t soundingPass, std::int64_t silentPass)
{
    // Tries hashes until one gives the wanted pattern, so tests need no hard-coded hash that would
    // go stale when passesChance changes. The result is the same on each run because the search
    // has a fixed order.
    for (const double chance : {0.3, 0.5, 0.7})
        for (std::uint32_t hash = 1; hash < (1u << 20); ++hash)
            if (passesChance(hash, soundingPass, chance) && !passesChance(hash, silentPass, chance))
            {
                note.chance = chance;
                note.variationHash = hash;
                return note;
            }

    // Reached when no hash fits. A function that returns a value can't use ASSERT, so the failure
    // is recorded and the note goes back unchanged.
    ADD_FAILURE() << "no note sounds only in pass " << soundingPass;
    return note;
}

// Holds one scheduler, its output and the chord it plays in. The scheduler keeps its voices
// between calls to render, so a test that wants a fresh start within its body must call reset.
class MidiSchedulerTest : public ::testing::Test
{
protected:
    // Clears the buffer but not the scheduler, so the result holds just this window's messages
    // while notes from earlier windows go on sounding. The offset is added to each sample
    // position.
    std::vector<Event> render(const CompiledTimeline& timeline, double begin, double end, int samples, int offset = 0)
    {
        buffer.clear();
        scheduler.renderWindow(timeline, begin, end, samples, context, buffer, offset);
        return eventsOf(buffer);
    }

    MidiScheduler scheduler;
    juce::MidiBuffer buffer;
    PitchContext context = chordContext({60, 64, 67});
};

//==============================================================================
TEST(MidiSchedulerSampleOffset, PlacesBeatsOnSamples)
{
    struct Case
    {
        const char* name;
        double t, begin, end;
        int n;
        int expected;
    };

    // The position within the window is scaled to samples and rounded down: (2.337 - 2.0) * 100 =
    // 33.7 gives 33. A beat at the window's end would give 100 and is held at 99. An empty or
    // reversed window gives 0, which also avoids dividing by zero.
    const std::vector<Case> cases{
        {"start of window", 2.0, 2.0, 3.0, 100, 0},
        {"inside", 2.337, 2.0, 3.0, 100, 33},
        {"before the window clamps to 0", 1.5, 2.0, 3.0, 100, 0},
        {"at the end clamps to the last sample", 3.0, 2.0, 3.0, 100, 99},
        {"empty window", 2.5, 3.0, 3.0, 100, 0},
        {"reversed window", 2.5, 3.0, 2.0, 100, 0},
        {"single sample", 2.9, 2.0, 3.0, 1, 0},
        // Whole ticks of a 960-per-quarter render: the plain quotient is a
        // hair below 1408 here.
        {"whole tick in a tick chunk", 10.0, 8192.0 / 960.0, 12288.0 / 960.0, 4096, 1408},
        {"whole tick 12", 12.0, 8192.0 / 960.0, 12288.0 / 960.0, 4096, 3328},
        {"just below a whole tick", 10.0 - 1e-6, 8192.0 / 960.0, 12288.0 / 960.0, 4096, 1407},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MidiScheduler::sampleOffsetFor(c.t, c.begin, c.end, c.n), c.expected);
    }
}

//==============================================================================
TEST_F(MidiSchedulerTest, NoteOffLandsInsideTheWindowOrAtTheNextWindowsFirstSample)
{
    const auto timeline = timelineOf({fixedNote(0.0, 1.0, 60), fixedNote(0.0, 0.337, 62)});

    // The second note ends at sample 33, and the offset of 10 makes it 43. The first ends exactly
    // where the window does, and an end on the border belongs to the next window, so its voice
    // must still be active here.
    EXPECT_EQ(render(timeline, 0.0, 1.0, 100, 10), (std::vector<Event>{on(10, 60), on(10, 62), off(43, 62)}));
    EXPECT_TRUE(scheduler.voices()[0].active);
    EXPECT_EQ(render(timeline, 1.0, 2.0, 100, 10), (std::vector<Event>{off(10, 60)}));
    EXPECT_EQ(scheduler.activeVoiceCount(), 0);
}

TEST_F(MidiSchedulerTest, NoteJustBeforeAWindowEndBelongsToTheNextWindow)
{
    // The start is so close to beat 1.0 that it counts as lying on the border. Left to the first
    // window, it would sound one window early, and handled by both it would sound twice. Its end,
    // 49.99999995 samples into the second window, is rounded to 50, and the offset of 3 makes 53.
    const auto timeline = timelineOf({fixedNote(1.0 - 5e-10, 0.5, 60)});

    EXPECT_TRUE(render(timeline, 0.0, 1.0, 100).empty());
    EXPECT_EQ(render(timeline, 1.0, 2.0, 100, 3), (std::vector<Event>{on(3, 60), off(53, 60)}));
}

TEST_F(MidiSchedulerTest, OneSampleWindowPutsEverythingAtTheOffset)
{
    const auto timeline = timelineOf({fixedNote(0.0, 0.2, 60), fixedNote(0.3, 0.2, 62)}, 4.0, {{0.1, 0.3, 127}});

    // With a single sample, the buffer shows the order in which messages were sent, and that is
    // not beat order. The pedal press at beat 0.1 follows the note that starts at 0.3, because the
    // notes of a pass are handled before its pedal.
    EXPECT_EQ(render(timeline, 0.0, 1.0, 1, 7),
              (std::vector<Event>{on(7, 60), off(7, 60), on(7, 62), cc(7, 64, 127), off(7, 62), cc(7, 64, 0)}));
}

TEST_F(MidiSchedulerTest, NothingHappensForAnEmptyWindowOrTimeline)
{
    const auto timeline = timelineOf({fixedNote(0.0, 0.5, 60)}, 4.0, {{0.0, 0.5, 127}});
    // Starts the note and presses the pedal, both due to end at beat 0.5. The calls below begin at
    // 2.0 or later.
    render(timeline, 0.0, 0.25, 100);
    auto empty = timeline;
    empty.lengthBeats = 0.0;

    // The note and the pedal are overdue in every call below, yet none sends anything.
    EXPECT_TRUE(render(timeline, 2.0, 2.0, 100).empty());
    EXPECT_TRUE(render(timeline, 3.0, 2.0, 100).empty());
    EXPECT_TRUE(render(timeline, 2.0, 3.0, 0).empty());
    EXPECT_TRUE(render(empty, 2.0, 3.0, 100).empty());
    // The voice and the pedal are still there, so a later proper window can end them and nothing
    // is left hanging.
    EXPECT_EQ(scheduler.activeVoiceCount(), 1);
    EXPECT_TRUE(scheduler.pedalState().down);
}

TEST_F(MidiSchedulerTest, NotesOfOnePitchStartingTogetherSoundOnce)
{
    struct Case
    {
        const char* name;
        CompiledNote first, second;
        std::vector<Event> expected;
    };

    // Starts 0.005 beats apart count as one note, which lasts until the later of the two ends:
    // 0.005 + 1.5 = 1.505 beats gives sample 150. At 0.02 apart the second note is a new strike,
    // so the first is stopped at sample 2 and the second ends at 1.52 beats, sample 152.
    const std::vector<Case> cases{
        {"0.005 apart: one note ending at the later end",
         fixedNote(0.0, 1.0, 60),
         fixedNote(0.005, 1.5, 60),
         {on(0, 60), off(150, 60)}},
        {"0.005 apart: the first ends later",
         fixedNote(0.0, 2.0, 60),
         fixedNote(0.005, 0.5, 60),
         {on(0, 60), off(200, 60)}},
        {"0.02 apart: retriggered",
         fixedNote(0.0, 1.0, 60),
         fixedNote(0.02, 1.5, 60),
         {on(0, 60), off(2, 60), on(2, 60), off(152, 60)}},
        {"another pitch sounds alongside",
         fixedNote(0.0, 1.0, 60),
         fixedNote(0.0, 1.0, 61),
         {on(0, 60), on(0, 61), off(100, 60), off(100, 61)}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        scheduler.reset();
        EXPECT_EQ(render(timelineOf({c.first, c.second}), 0.0, 4.0, 400), c.expected);
    }
}

TEST_F(MidiSchedulerTest, NoteStartingWhereTheSamePitchEndsIsStoppedThenRestarted)
{
    const auto timeline = timelineOf({fixedNote(0.0, 1.0, 60), fixedNote(1.0, 1.0, 60)});

    // The note-off has to come before the note-on at sample 100. The other way round, the off
    // would silence the note that has just begun. The second note's own end lies on the window
    // border and is not sent yet.
    EXPECT_EQ(render(timeline, 0.0, 2.0, 200), (std::vector<Event>{on(0, 60), off(100, 60), on(100, 60)}));
}

TEST_F(MidiSchedulerTest, ThirtyThirdNoteStealsTheVoiceThatEndsFirst)
{
    std::vector<CompiledNote> notes;

    // Fills the voices in order, so voice i has pitch 40 + i. Voices 5 and 9 share the earliest
    // end, beat 1.0, which makes the choice between them a tie.
    for (int i = 0; i < MidiScheduler::voiceCount; ++i)
        notes.push_back(fixedNote(0.0, i == 5 || i == 9 ? 1.0 : 2.0 + i * 0.01, 40 + i));

    notes.push_back(fixedNote(0.5, 1.0, 90));
    const auto events = render(timelineOf(notes), 0.0, 1.0, 100);

    // 32 note-ons, then one note-off for the stolen voice and one note-on for the new note. The
    // tie goes to the lower slot, so pitch 45 stops and pitch 49 in slot 9 plays on.
    ASSERT_EQ(events.size(), 34u);
    EXPECT_EQ(events[32], off(50, 45));
    EXPECT_EQ(events[33], on(50, 90));
    EXPECT_EQ(scheduler.voices()[5].pitch, 90);
    EXPECT_EQ(scheduler.voices()[9].pitch, 49);
    EXPECT_EQ(scheduler.activeVoiceCount(), MidiScheduler::voiceCount);
}

TEST_F(MidiSchedulerTest, HeldNoteSoundsOnUnlessItsNextOccurrenceChangesPitch)
{
    const std::uint32_t key = 77;
    const auto timeline = timelineOf({heldNote(chordNote(0.0, 4.0), key), heldNote(chordNote(4.0, 4.0), key)}, 8.0);

    // The window stops at beat 3, before the second occurrence at beat 4, so the copy taken next
    // holds a voice that still has to meet it.
    EXPECT_EQ(render(timeline, 0.0, 3.0, 300), (std::vector<Event>{on(0, 60)}));

    const auto held = scheduler;
    EXPECT_TRUE(render(timeline, 3.0, 8.0, 500).empty()) << "same pitch: not retriggered, not ended";
    EXPECT_EQ(scheduler.activeVoiceCount(), 1);

    // Goes back to beat 3 and changes the chord there. The sounding voice keeps pitch 60 until its
    // next occurrence at beat 4, sample 100, where the new chord gives 62.
    scheduler = held;
    context = chordContext({62, 65, 69});
    EXPECT_EQ(render(timeline, 3.0, 8.0, 500), (std::vector<Event>{off(100, 60), on(100, 62)}));
}

TEST_F(MidiSchedulerTest, PedalHoldStartingWhileDownLiftsThenPressesAtOneSample)
{
    // The second hold starts at beat 1 while the first lasts until 2. The lift and press at sample
    // 100 make the pedal catch afresh, and the second hold takes over, so nothing is sent at beat
    // 2. The third ends at beat 4.0, on the window border, just where pass 1 presses again, so the
    // lift must come first there too.
    const auto timeline = timelineOf({}, 4.0, {{0.0, 2.0, 127}, {1.0, 2.0, 100}, {3.5, 0.5, 90}});

    EXPECT_EQ(render(timeline, 0.0, 4.0, 400),
              (std::vector<Event>{cc(0, 64, 127), cc(100, 64, 0), cc(100, 64, 100), cc(300, 64, 0), cc(350, 64, 90)}));
    EXPECT_EQ(render(timeline, 4.0, 5.0, 100, 5), (std::vector<Event>{cc(5, 64, 0), cc(5, 64, 127)}))
        << "the hold that ended at the previous window's end lifts at the first sample";
}

TEST_F(MidiSchedulerTest, UnresolvedOrChanceFailedNoteSendsNothing)
{
    // Chosen to fail in pass 0 and sound in pass 1, that is, in beats 4 to 8 of this four-beat
    // loop.
    const auto unlucky = soundingOnlyIn(fixedNote(0.5, 1.0, 64), 1, 0);
    auto timeline = timelineOf({fixedNote(0.0, 0.5, 64), chordNote(0.5, 1.0), unlucky});
    context = PitchContext{}; // no chord tones: the chord note has no pitch

    EXPECT_EQ(render(timeline, 0.0, 4.0, 400), (std::vector<Event>{on(0, 64), off(50, 64)}));
    EXPECT_EQ(render(timeline, 4.0, 8.0, 400), (std::vector<Event>{on(0, 64), off(50, 64), on(50, 64), off(150, 64)}))
        << "the chance note sounds in pass 1";
}

TEST_F(MidiSchedulerTest, SameWindowFromSameStateSendsSameMessages)
{
    const auto timeline = timelineOf({fixedNote(0.0, 3.0, 60), fixedNote(1.25, 0.5, 64), chordNote(1.5, 2.0, 1),
                                      heldNote(chordNote(0.0, 4.0, 2), 3)},
                                     4.0, {{1.0, 1.0, 127}});
    // Stops at beat 1.2 with notes sounding and the pedal down, so the copy has to carry real
    // state. If part of that state lay outside the scheduler object, the second run would differ.
    render(timeline, 0.0, 1.2, 120);
    const auto before = scheduler;

    const auto first = render(timeline, 1.2, 2.7, 150);
    scheduler = before;
    const auto second = render(timeline, 1.2, 2.7, 150);

    // Two empty results would be equal as well, so this makes sure that there is something to
    // compare.
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, second);
}

// Whether the song plays in one window or many, the same notes start at the
// same beats: none is lost or started twice at a window border.
TEST_F(MidiSchedulerTest, CuttingIntoWindowsStartsTheSameNotesAsOneWindow)
{
    constexpr int ticksPerBeat = 960;
    constexpr int passCount = 3;
    constexpr double length = 4.0;
    // 4 * 960 * 3 = 11520 ticks. One sample stands for one tick, so a sample position is also the
    // tick in the song and windows can be cut at whole ticks without rounding.
    const int totalTicks = static_cast<int>(length) * ticksPerBeat * passCount;
    // The fixed seed gives the same notes and cuts on each run, so a failing trial can be
    // repeated.
    std::mt19937 random(1234);

    std::vector<CompiledNote> notes;

    // Seven pitches for 40 notes bring about many overlaps on one pitch, and durations of up to
    // 1500 ticks carry notes over window and loop borders. Those are the cases where a cut could
    // lose or double a start.
    for (int i = 0; i < 40; ++i)
    {
        const int startTick = std::uniform_int_distribution<int>(0, 3839)(random);
        const int durationTicks = std::uniform_int_distribution<int>(30, 1500)(random);
        auto note = fixedNote(startTick / double(ticksPerBeat), durationTicks / double(ticksPerBeat),
                              std::uniform_int_distribution<int>(60, 66)(random));
        note.chance = i % 3 == 0 ? 0.3 + 0.01 * i : 1.0;
        note.variationHash = static_cast<std::uint32_t>(1000 + i);
        notes.push_back(note);
    }

    std::stable_sort(notes.begin(), notes.end(),
                     [](const CompiledNote& a, const CompiledNote& b) { return a.startBeat < b.startBeat; });

    const auto varies =
        std::any_of(notes.begin(), notes.end(),
                    [](const CompiledNote& n) {
                        return passesChance(n.variationHash, 0, n.chance) != passesChance(n.variationHash, 1, n.chance);
                    });
    // If the chance notes behaved alike in passes 0 and 1, a scheduler that counted passes wrongly
    // after a cut could go unnoticed.
    ASSERT_TRUE(varies) << "some chance note must differ between passes";

    const auto timeline = timelineOf(notes, length, {{0.5, 1.0, 127}, {2.0, 3.0, 100}});

    // Note-ons are compared in the order they were sent. The rest, including pedal messages, is
    // sorted first, because cutting may change the order in which messages for one tick are sent.
    const auto split = [](const std::vector<Event>& events)
    {
        std::vector<Event> ons, offs;

        for (const auto& e : events)
            ((e.status & 0xf0) == 0x90 ? ons : offs).push_back(e);

        std::sort(offs.begin(), offs.end(),
                  [](const Event& a, const Event& b)
                  { return std::tie(a.at, a.status, a.data1) < std::tie(b.at, b.status, b.data1); });
        return std::make_pair(ons, offs);
    };

    buffer.ensureSize(1 << 16);
    const auto reference = split(render(timeline, 0.0, length * passCount, totalTicks));
    // 26 of the 40 notes have chance 1.0, which makes at most 78 starts in three passes. More than
    // 80 shows that chance notes sounded too.
    ASSERT_GT(reference.first.size(), 80u);

    for (int trial = 0; trial < 30; ++trial)
    {
        SCOPED_TRACE(trial);
        std::vector<int> cuts{0, totalTicks};
        const int cutCount = std::uniform_int_distribution<int>(1, 60)(random);

        for (int i = 0; i < cutCount; ++i)
            cuts.push_back(std::uniform_int_distribution<int>(1, totalTicks - 1)(random));

        std::sort(cuts.begin(), cuts.end());
        // Cuts drawn twice are removed, because each would make an empty window. The ends 0 and
        // totalTicks are in the list from the start, so the windows together cover the whole song.
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

        MidiScheduler windowed;
        juce::MidiBuffer all;

        // The window gets as many samples as it has ticks and is written at its own tick in the
        // song. That lets the positions be compared directly with the reference. One scheduler
        // plays all windows of a trial, since notes have to carry over the cuts.
        for (size_t i = 0; i + 1 < cuts.size(); ++i)
            windowed.renderWindow(timeline, cuts[i] / double(ticksPerBeat), cuts[i + 1] / double(ticksPerBeat),
                                  cuts[i + 1] - cuts[i], context, all, cuts[i]);

        const auto result = split(eventsOf(all));
        EXPECT_EQ(result.first, reference.first);
        EXPECT_EQ(result.second, reference.second);
    }
}

//==============================================================================
// A Section with a silent progression cuts progression tones still sounding
// from before, but leaves the Pattern's own notes alone.
TEST_F(MidiSchedulerTest, PatternSpanCutsOnlyTheProgressionSustain)
{
    auto tone = fixedNote(0.0, 8.0, 48);
    // Kind 1 marks a progression tone. Notes from fixedNote that leave the kind alone act as the
    // Pattern's own.
    tone.kind = 1;
    auto sharedTone = fixedNote(0.0, 8.0, 60);
    sharedTone.kind = 1;
    auto timeline = timelineOf({tone, fixedNote(0.0, 6.0, 60), sharedTone, fixedNote(0.0, 7.0, 72)}, 8.0);
    // The span starts at beat 4 and lasts 4 beats. Tone 48 would sound to beat 8 and is cut at
    // beat 4, sample 400, while 60 and 72 run to their own ends.
    timeline.spans = {{4.0, 4.0}};

    EXPECT_EQ(render(timeline, 0.0, 5.0, 500), (std::vector<Event>{on(0, 48), on(0, 60), on(0, 72), off(400, 48)}));
    // Both notes of pitch 60 share this voice. The later end would be the progression tone's 8.0,
    // and keeping it would make the Pattern note ring two beats too long.
    EXPECT_DOUBLE_EQ(scheduler.voices()[1].endBeat, 6.0) << "the merged voice keeps its Pattern note's end";
    EXPECT_EQ(render(timeline, 5.0, 8.0, 300), (std::vector<Event>{off(100, 60), off(200, 72)}));
}

//==============================================================================
TEST_F(MidiSchedulerTest, ChaseStartsOnlyPatternNotesStillSounding)
{
    auto tone = fixedNote(0.0, 4.0, 48);
    tone.kind = 1;
    const auto timeline = timelineOf({tone, fixedNote(0.0, 4.0, 60), fixedNote(1.0, 0.5, 62), fixedNote(1.5, 1.0, 64),
                                      fixedNote(1.5, 0.5, 65), fixedNote(2.0, 1.0, 67)});

    // Joins at beat 2.0. Pitch 62 ended at 1.5 and 65 ends exactly at 2.0, so neither starts, and
    // the progression tone 48 is passed over. Pitch 67 begins at 2.0 and is left to the next
    // render, otherwise it would start twice.
    scheduler.chaseNotes(timeline, -1.0, 2.0, context, buffer, 5);

    EXPECT_EQ(eventsOf(buffer), (std::vector<Event>{on(5, 60), on(5, 64)}));
    EXPECT_EQ(render(timeline, 2.0, 4.0, 200), (std::vector<Event>{on(0, 67), off(50, 64), off(100, 67)}));
}

//==============================================================================
class MidiSchedulerReconcileTest : public MidiSchedulerTest
{
protected:
    // Plays up to beat 0.5 and leaves four voices, in slot order 60, 64, 67 and the held 72, with
    // the pedal down until beat 2. The count is asserted because the tests below depend on these
    // voices.
    void SetUp() override
    {
        const auto playing = timelineOf({fixedNote(0.0, 2.0, 60), fixedNote(0.0, 2.0, 64), fixedNote(0.0, 1.0, 67),
                                         heldNote(chordNote(0.0, 4.0, 3), 9)},
                                        4.0, {{0.0, 2.0, 127}});
        render(playing, 0.0, 0.5, 50);
        ASSERT_EQ(scheduler.activeVoiceCount(), 4);
        buffer.clear();
    }

    // Swaps in the edited timeline at beat 0.5, where SetUp stopped, and writes at sample 7, so
    // corrections are easy to tell from rendered messages.
    std::vector<Event> reconcile(const CompiledTimeline& edited)
    {
        buffer.clear();
        scheduler.reconcileWithTimeline(edited, 0.5, context, buffer, 7);
        return eventsOf(buffer);
    }
};

TEST_F(MidiSchedulerReconcileTest, KeepsWhatTheEditedTimelineStillPlays)
{
    // Pitch 60 keeps its start and gets a later end, so its voice goes on with the new end. Pitch
    // 64 now starts at 0.3, and although it would cover beat 0.5, a voice is matched by its start,
    // so it stops. Pitch 67 now ends at 0.4, which is already past.
    const auto edited = timelineOf({fixedNote(0.0, 3.0, 60), fixedNote(0.3, 2.0, 64), fixedNote(0.0, 0.4, 67),
                                    heldNote(chordNote(0.0, 4.0, 3), 9)},
                                   4.0, {{0.0, 3.0, 127}});

    EXPECT_EQ(reconcile(edited), (std::vector<Event>{off(7, 64), off(7, 67)}))
        << "a moved note and a note that now ended before the position stop";
    EXPECT_EQ(scheduler.activeVoiceCount(), 2);
    EXPECT_TRUE(scheduler.pedalState().down);
    EXPECT_DOUBLE_EQ(scheduler.pedalState().endBeat, 3.0);

    // Shows that the new ends are used: (3.0 - 0.5) * 100 = sample 250 for both note and pedal.
    // Pitch 64 is not started again, because its new start lies before this window.
    EXPECT_EQ(render(edited, 0.5, 4.0, 350), (std::vector<Event>{off(250, 60), cc(250, 64, 0)}));
}

TEST_F(MidiSchedulerReconcileTest, StopsEverythingTheEditedTimelineDropped)
{
    struct Case
    {
        const char* name;
        CompiledTimeline edited;
    };

    // The last two rows still contain notes that would match the sounding ones, so the channel or
    // the length alone has to decide. The note-offs go out on channel 1, where the notes were
    // started, and not on the edited timeline's channel.
    const std::vector<Case> cases{
        {"empty timeline", timelineOf({})},
        {"another channel",
         timelineOf({fixedNote(0.0, 2.0, 60), heldNote(chordNote(0.0, 4.0, 3), 9)}, 4.0, {{0.0, 3.0, 127}}, 2)},
        {"zero length",
         timelineOf({fixedNote(0.0, 2.0, 60), heldNote(chordNote(0.0, 4.0, 3), 9)}, 0.0, {{0.0, 3.0, 127}})},
    };

    const auto before = scheduler;

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Reconciling removes the voices, so each row has to begin from the state SetUp left.
        scheduler = before;
        EXPECT_EQ(reconcile(c.edited),
                  (std::vector<Event>{off(7, 60), off(7, 64), off(7, 67), off(7, 72), cc(7, 64, 0)}));
        EXPECT_EQ(scheduler.activeVoiceCount(), 0);
        EXPECT_FALSE(scheduler.pedalState().down);
    }
}

TEST_F(MidiSchedulerReconcileTest, HeldVoiceFollowsItsKeyNotItsTime)
{
    // The held note now starts at beat 2, after the current position, and its voice still stays
    // because key 9 is found. Its pedal hold is unchanged, so the pedal is left alone.
    const auto edited = timelineOf({heldNote(chordNote(2.0, 2.0, 3), 9)}, 4.0, {{0.0, 2.0, 127}});

    EXPECT_EQ(reconcile(edited), (std::vector<Event>{off(7, 60), off(7, 64), off(7, 67)}));
    ASSERT_EQ(scheduler.activeVoiceCount(), 1);
    EXPECT_EQ(scheduler.voices()[3].pitch, 72);

    // Pitch and time match the sounding voice, but the key is 10, so it stops. This timeline has
    // no pedal hold either, which lifts the pedal.
    const auto rekeyed = timelineOf({heldNote(chordNote(0.0, 4.0, 3), 10)});
    EXPECT_EQ(reconcile(rekeyed), (std::vector<Event>{off(7, 72), cc(7, 64, 0)}));
}

//==============================================================================
TEST_F(MidiSchedulerTest, SectionChangeKeepsOnlyHeldNotesTheNewSectionHoldsFromItsStart)
{
    const auto playing =
        timelineOf({heldNote(chordNote(0.0, 4.0), 5), fixedNote(0.0, 4.0, 64)}, 4.0, {{0.0, 4.0, 127}});

    struct Case
    {
        const char* name;
        CompiledTimeline next;
        bool keepsHeld;
    };

    // The new note has key 6 where the old one had 5, so keys don't matter across Sections. What
    // counts is that the new note is held, starts at beat 0, resolves to pitch 60 and is on the
    // same channel. The other rows each break one of these.
    const std::vector<Case> cases{
        {"held on the same pitch from beat 0", timelineOf({heldNote(chordNote(0.0, 8.0), 6)}, 8.0), true},
        {"held on another pitch", timelineOf({heldNote(chordNote(0.0, 8.0, 1), 6)}, 8.0), false},
        {"held from beat 1", timelineOf({heldNote(chordNote(1.0, 7.0), 6)}, 8.0), false},
        {"not held", timelineOf({chordNote(0.0, 8.0)}, 8.0), false},
        {"another channel", timelineOf({heldNote(chordNote(0.0, 8.0), 6)}, 8.0, {}, 2), false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        scheduler.reset();
        render(playing, 0.0, 2.0, 100);
        buffer.clear();

        scheduler.changeSection(c.next, context, buffer, 1, 40);

        std::vector<Event> expected;

        // The expected order follows the voice slots, with the held 60 in the first one, and the
        // pedal lift comes last. Pitch 64 is not held, so it stops in each row.
        if (!c.keepsHeld)
            expected.push_back(off(40, 60));

        expected.push_back(off(40, 64));
        expected.push_back(cc(40, 64, 0));
        EXPECT_EQ(eventsOf(buffer), expected);
        EXPECT_EQ(scheduler.activeVoiceCount(), c.keepsHeld ? 1 : 0);
        EXPECT_FALSE(scheduler.pedalState().down);
    }

    // The kept voice is taken over by the new Section's note: no new note-on.
    scheduler.reset();
    render(playing, 0.0, 2.0, 100);
    buffer.clear();
    scheduler.changeSection(cases[0].next, context, buffer, 1, 40);
    EXPECT_TRUE(render(cases[0].next, 0.0, 4.0, 100).empty());
    // The voice has taken on the new Section's key, so its later occurrences there will find it.
    EXPECT_EQ(scheduler.voices()[0].holdKey, 6u);
}

TEST_F(MidiSchedulerTest, PanicStopsVoicesPedalAndSound)
{
    const auto timeline = timelineOf({fixedNote(0.0, 4.0, 60), fixedNote(0.5, 4.0, 64)}, 4.0, {{0.0, 4.0, 127}}, 3);
    render(timeline, 0.0, 1.0, 100);
    buffer.clear();

    scheduler.panic(buffer, 3, 17);

    // The sounding notes are ended one by one and the pedal is lifted before the two channel-wide
    // messages go out, so a receiver that ignores controllers 123 and 120 still falls silent.
    EXPECT_EQ(eventsOf(buffer), (std::vector<Event>{off(17, 60, 3), off(17, 64, 3), cc(17, 64, 0, 3), cc(17, 123, 0, 3),
                                                    cc(17, 120, 0, 3)}));
    EXPECT_EQ(scheduler.activeVoiceCount(), 0);
    EXPECT_FALSE(scheduler.pedalState().down);
}

TEST_F(MidiSchedulerTest, AllNotesOffLiftsThePedalWhereItIsDown)
{
    const auto timeline = timelineOf({fixedNote(0.0, 4.0, 60)}, 4.0, {{0.0, 4.0, 127}}, 5);

    render(timeline, 0.0, 1.0, 100);
    buffer.clear();
    // Asks for channel 1 while the note and pedal are on 5. The messages must go to 5, where they
    // take effect. A second call finds nothing down but still sends a pedal lift, on the channel
    // it was given.
    scheduler.allNotesOff(buffer, 1, 3);
    EXPECT_EQ(eventsOf(buffer), (std::vector<Event>{off(3, 60, 5), cc(3, 64, 0, 5)}));

    buffer.clear();
    scheduler.allNotesOff(buffer, 1, 3);
    EXPECT_EQ(eventsOf(buffer), (std::vector<Event>{cc(3, 64, 0, 1)})) << "pedal up: the given channel";
}

TEST_F(MidiSchedulerTest, ChannelsOutsideTheMidiRangeAreClamped)
{
    // Without the clamp the channel would spill into the message type: 0x90 + 0 - 1 is 0x8f, a
    // note-off on channel 16, and 0x90 + 17 - 1 is 0xa0, which is no note message at all.
    EXPECT_EQ(render(timelineOf({fixedNote(0.0, 0.5, 60)}, 4.0, {}, 0), 0.0, 1.0, 100),
              (std::vector<Event>{on(0, 60, 100, 1), off(50, 60, 1)}));
    EXPECT_EQ(render(timelineOf({fixedNote(0.0, 0.5, 60)}, 4.0, {}, 17), 0.0, 1.0, 100),
              (std::vector<Event>{on(0, 60, 100, 16), off(50, 60, 16)}));
}

//==============================================================================
// The writer must leave exactly the bytes MidiBuffer::addEvent would.
TEST(MidiBufferWriterTest, MatchesAddEventByteForByte)
{
    std::mt19937 random(99);

    for (int trial = 0; trial < 50; ++trial)
    {
        SCOPED_TRACE(trial);
        juce::MidiBuffer viaWriter, viaAddEvent;

        // Starts with 0, 3, 6 or 9 messages depending on the trial, so the writer is tried on
        // empty and on filled buffers. Both buffers get the same ones through addEvent.
        for (int i = 0, n = trial % 4 * 3; i < n; ++i)
        {
            const auto message = juce::MidiMessage::controllerEvent(2, i, 1);
            const int sample = std::uniform_int_distribution<int>(0, 200)(random);
            viaWriter.addEvent(message, sample);
            viaAddEvent.addEvent(message, sample);
        }

        // Created after the buffer has been filled, so it has to fit its messages in among those
        // already there.
        MidiBufferWriter writer(viaWriter);
        int sample = 0;

        for (int i = 0; i < 60; ++i)
        {
            const int kind = std::uniform_int_distribution<int>(0, 9)(random);
            // Mostly rising times, with repeats and jumps back.
            sample = kind == 0 ? std::uniform_int_distribution<int>(0, 200)(random)
                               : sample + std::uniform_int_distribution<int>(0, 3)(random);

            // Mixes messages of two, three and more bytes, so a wrong size or step in the storage
            // shows up. The note-ons carry i as pitch, which makes a swap at one sample visible,
            // and i + 1 keeps the velocity from being 0.
            const auto message = kind == 1   ? juce::MidiMessage::programChange(1, i)
                                 : kind == 2 ? juce::MidiMessage::createSysExMessage("ab", 2)
                                             : juce::MidiMessage::noteOn(1, i, static_cast<juce::uint8>(i + 1));
            writer.add(message, sample);
            viaAddEvent.addEvent(message, sample);
        }

        EXPECT_EQ(bytesOf(viaWriter), bytesOf(viaAddEvent));
    }
}

// Pedal messages of a pass are sent after its notes, so a window's messages
// reach the buffer out of time order; messages already in the buffer come
// first at their sample, as addEvent puts them.
TEST_F(MidiSchedulerTest, WindowIntoAFilledBufferMatchesAddEvent)
{
    const auto timeline = timelineOf({fixedNote(0.0, 0.5, 60), fixedNote(0.25, 0.5, 62), fixedNote(0.5, 0.25, 64)}, 1.0,
                                     {{0.25, 0.5, 127}, {0.75, 0.5, 100}});

    // A copy in the same starting state renders into an empty buffer and supplies the messages for
    // the expected result, so the two runs differ just in what the buffer held before.
    MidiScheduler fresh = scheduler;
    juce::MidiBuffer alone;
    fresh.renderWindow(timeline, 0.0, 2.0, 200, context, alone, 0);

    juce::MidiBuffer expected;

    // Samples 0, 25 and 100 coincide with note starts, which tests the order at a shared sample,
    // and 250 lies beyond the window. The mask keeps the value within seven bits: 250 becomes 122.
    for (const int sample : {0, 25, 60, 100, 250})
        expected.addEvent(juce::MidiMessage::controllerEvent(9, 7, sample & 127), sample);

    // Must be copied before the loop below adds to expected, so that the scheduler finds just the
    // five earlier messages.
    buffer = expected;

    for (const auto m : alone)
        expected.addEvent(m.data, m.numBytes, m.samplePosition);

    scheduler.renderWindow(timeline, 0.0, 2.0, 200, context, buffer, 0);
    EXPECT_EQ(bytesOf(buffer), bytesOf(expected));
}
} // namespace
