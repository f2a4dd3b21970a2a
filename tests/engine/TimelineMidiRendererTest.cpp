/*
 * Checks the rendering of a compiled timeline, measured in beats, into a MIDI sequence measured in
 * ticks. Small builders make notes and timelines, renderOk renders them and flattens the result
 * into plain events, and the tests compare those with events written out by hand. One test takes
 * its expected events from the live scheduler instead, to tie the two paths together. The failure
 * cases check that a rejected render leaves the target sequence as it was.
 */
#include "engine/TimelineMidiRenderer.h"
#include "engine/MidiScheduler.h"
#include "engine/Variation.h"

#include "support/MidiEvents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <utility>
#include <vector>

using namespace Dunvane;

namespace
{
// A tick position is the beat times 960, so beat 0.5 is tick 480.
constexpr int ticksPerQuarter = 960;

using Event = Dunvane::test::MidiEventAt<double>;

// Status 0x90 is a note-on for channel 1, so these expectations hold for timelines that keep their
// default channel.
Event on(double tick, int pitch, int velocity = 100)
{
    return {tick, 0x90, pitch, velocity};
}

// Expects a true note-off message with velocity 0, not a note-on with velocity 0, which MIDI would
// also accept as a release.
Event off(double tick, int pitch)
{
    return {tick, 0x80, pitch, 0};
}

Event cc(double tick, int controller, int value)
{
    return {tick, 0xb0, controller, value};
}

std::vector<Event> eventsOf(const juce::MidiMessageSequence& sequence)
{
    std::vector<Event> events;

    for (const auto* holder : sequence)
    {
        const auto& m = holder->message;
        const auto* raw = m.getRawData();
        // Messages shorter than three bytes have no second data byte, so 0 stands in for it.
        events.push_back({m.getTimeStamp(), raw[0], raw[1], m.getRawDataSize() > 2 ? raw[2] : 0});
    }

    return events;
}

CompiledNote fixedNote(double start, double duration, int pitch, int velocity = 100)
{
    CompiledNote note;
    note.startBeat = start;
    note.durationBeats = duration;
    // A fixed basis takes the pitch straight from fixedMidiNote, which is why the tests can render
    // with a default PitchContext.
    note.basis = static_cast<std::int32_t>(TargetBasis::fixed);
    note.fixedMidiNote = pitch;
    note.velocity = velocity;
    return note;
}

CompiledTimeline timelineOf(std::vector<CompiledNote> notes, double length = 4.0,
                            std::vector<CompiledPedal> pedals = {})
{
    CompiledTimeline timeline;
    timeline.lengthBeats = length;
    timeline.notes = std::move(notes);
    timeline.pedals = std::move(pedals);
    return timeline;
}

// A hash with which a note of the given chance sounds in one pass and not in the other.
std::uint32_t hashSoundingOnlyIn(std::int64_t soundingPass, std::int64_t silentPass, double chance)
{
    // Takes the first match counting up from 1, so the same hash is found on each run. At chance
    // 0.3 roughly 0.3 x 0.7 = 21 percent of hashes should fit, so the search normally ends after a
    // few steps.
    for (std::uint32_t hash = 1; hash < (1u << 20); ++hash)
        if (passesChance(hash, soundingPass, chance) && !passesChance(hash, silentPass, chance))
            return hash;

    ADD_FAILURE() << "no hash sounds only in pass " << soundingPass;
    return 0;
}

std::vector<Event> renderOk(const CompiledTimeline& timeline, int tpq = ticksPerQuarter)
{
    juce::MidiMessageSequence sequence;
    const auto result = renderTimelineMidi(timeline, PitchContext{}, sequence, tpq);
    // EXPECT is used because ASSERT cannot leave a function that returns a value. After a failure
    // the events are still returned and compared.
    EXPECT_TRUE(result.wasOk()) << result.getErrorMessage();
    return eventsOf(sequence);
}

TEST(TimelineMidiRendererTest, RendersOnePassInTicks)
{
    EXPECT_EQ(renderOk(timelineOf({fixedNote(0.0, 1.0, 60)})), (std::vector<Event>{on(0, 60), off(960, 60)}));
}

// The render lasts one tick past the end, so that what ends exactly at the
// end is released inside it.
TEST(TimelineMidiRendererTest, ReleasesEverythingThatEndsAtOrAfterTheEnd)
{
    struct Case
    {
        const char* name;
        CompiledTimeline timeline;
        std::vector<Event> expected;
    };

    // A held note as long as the timeline, to show that it too gets its release at tick 3840.
    auto held = fixedNote(0.0, 4.0, 48);
    held.hold = true;

    // The timeline ends at 4 x 960 = 3840, yet a note or pedal running past that is not cut: 3.0 +
    // 2.5 beats is released at 5.5 x 960 = 5280, and the pedal at (2 + 3) x 960 = 4800. Pedals
    // appear as controller 64, with 0 as the release.
    const std::vector<Case> cases{
        {"ends at the timeline's end", timelineOf({fixedNote(3.0, 1.0, 60)}), {on(2880, 60), off(3840, 60)}},
        {"runs past the timeline's end", timelineOf({fixedNote(3.0, 2.5, 60)}), {on(2880, 60), off(5280, 60)}},
        {"pedal past the end", timelineOf({}, 4.0, {{2.0, 3.0, 127}}), {cc(1920, 64, 127), cc(4800, 64, 0)}},
        {"held note ends at its own end", timelineOf({held}), {on(0, 48), off(3840, 48)}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(renderOk(c.timeline), c.expected);
    }
}

// Beats that are whole ticks land on their own tick, also in later chunks of
// the render, where the plain quotient falls a hair short.
TEST(TimelineMidiRendererTest, WholeTickBeatsLandOnTheirTicks)
{
    const auto events = renderOk(timelineOf({fixedNote(10.0, 0.5, 60), fixedNote(12.0, 0.5, 62)}, 16.0));

    EXPECT_EQ(events, (std::vector<Event>{on(9600, 60), off(10080, 60), on(11520, 62), off(12000, 62)}));
}

TEST(TimelineMidiRendererTest, ChanceDecidesWithPassZero)
{
    auto sounds = fixedNote(0.0, 1.0, 60);
    sounds.chance = 0.3;
    // The two hashes are opposites: one note sounds in pass 0 but not in pass 1, the other the
    // reverse. A render that used pass 1 would give pitch 62 instead of 60.
    sounds.variationHash = hashSoundingOnlyIn(0, 1, sounds.chance);
    auto silent = fixedNote(1.0, 1.0, 62);
    silent.chance = 0.3;
    silent.variationHash = hashSoundingOnlyIn(1, 0, silent.chance);

    EXPECT_EQ(renderOk(timelineOf({sounds, silent})), (std::vector<Event>{on(0, 60), off(960, 60)}));
}

// The file holds what live playback sends: one window over the whole render
// gives the same messages as the chunked render.
TEST(TimelineMidiRendererTest, MatchesOneLiveWindow)
{
    std::vector<CompiledNote> notes;

    // Starts lie 0.375 beat, or 360 ticks, apart, and lengths run from 0.5 to 3.5 beats, so
    // neighbouring notes overlap and releases mix with later starts.
    for (int i = 0; i < 48; ++i)
        notes.push_back(fixedNote(i * 0.375, 0.5 + (i % 5) * 0.75, 48 + (i * 7) % 24, 40 + i));

    notes.push_back(fixedNote(4.0, 1.0, 48)); // merges with a note of the same pitch
    // The extra note was added at the back; sorting puts it at its place by start beat, and a
    // stable sort keeps notes with equal starts in their order.
    std::stable_sort(notes.begin(), notes.end(),
                     [](const CompiledNote& a, const CompiledNote& b) { return a.startBeat < b.startBeat; });
    const auto timeline = timelineOf(notes, 18.0, {{0.0, 4.2, 127}, {4.5, 5.0, 100}, {12.0, 7.0, 90}});

    const auto rendered = renderOk(timeline);

    // One window, one sample per tick, long enough that nothing wraps.
    auto once = timeline;
    // The last note ends at beat 16.5 + 3.5 = 20 and the last pedal at 19, both well before 30.
    once.lengthBeats = 30.0;
    MidiScheduler live;
    juce::MidiBuffer buffer;
    // 30 beats are spread over 30 x 960 samples, so a sample position is directly a tick and can
    // be compared with the rendered time.
    live.renderWindow(once, 0.0, once.lengthBeats, 30 * ticksPerQuarter, PitchContext{}, buffer, 0);

    std::vector<Event> expected;

    for (const auto m : buffer)
        expected.push_back({double(m.samplePosition), m.data[0], m.data[1], m.data[2]});

    // Keeps the comparison below from passing on two short or empty lists.
    EXPECT_GT(rendered.size(), 90u);
    EXPECT_EQ(rendered, expected);
}

TEST(TimelineMidiRendererTest, NoteOnsArePairedWithTheirNoteOffs)
{
    juce::MidiMessageSequence sequence;
    ASSERT_TRUE(renderTimelineMidi(timelineOf({fixedNote(0.0, 1.0, 60), fixedNote(0.5, 2.0, 64)}), PitchContext{},
                                   sequence, ticksPerQuarter)
                    .wasOk());

    ASSERT_EQ(sequence.getNumEvents(), 4);
    // The events are on 60, on 64, off 60, off 64, so indices 0 and 1 are the note-ons. An
    // unpaired note-on would report 0 instead of its release time.
    EXPECT_EQ(sequence.getTimeOfMatchingKeyUp(0), 960.0);
    EXPECT_EQ(sequence.getTimeOfMatchingKeyUp(1), 2400.0);
}

TEST(TimelineMidiRendererTest, RejectsWhatCannotBeRenderedAndLeavesTheSequence)
{
    struct Case
    {
        const char* name;
        CompiledTimeline timeline;
        int tpq;
        const char* message;
    };

    const char* const notPositive = "MIDI render requires a positive timeline and tick resolution";
    const char* const tooLong = "MIDI render exceeds the supported timeline length";
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    // NaN needs its own case because it compares false with any number, and infinity because it
    // does count as positive. The length limit also looks at where events end: the timeline is 4
    // beats, but the note ends at 3.0e6 x 960 = 2.88e9 ticks, more than a signed 32-bit integer
    // holds.
    const std::vector<Case> cases{
        {"zero ticks per quarter", timelineOf({fixedNote(0.0, 1.0, 60)}), 0, notPositive},
        {"negative ticks per quarter", timelineOf({fixedNote(0.0, 1.0, 60)}), -960, notPositive},
        {"zero length", timelineOf({fixedNote(0.0, 1.0, 60)}, 0.0), ticksPerQuarter, notPositive},
        {"negative length", timelineOf({}, -4.0), ticksPerQuarter, notPositive},
        {"not a number", timelineOf({}, nan), ticksPerQuarter, notPositive},
        {"infinite length", timelineOf({}, inf), ticksPerQuarter, notPositive},
        {"a note past the tick range", timelineOf({fixedNote(0.0, 3.0e6, 60)}), ticksPerQuarter, tooLong},
        {"an endless pedal", timelineOf({}, 4.0, {{0.0, inf, 127}}), ticksPerQuarter, tooLong},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::MidiMessageSequence sequence;
        // Puts a recognisable event into the sequence, on channel 2 and hence with status 0x91, so
        // that any change by the failed render shows.
        sequence.addEvent(juce::MidiMessage::noteOn(2, 70, juce::uint8{33}), 5.0);

        const auto result = renderTimelineMidi(c.timeline, PitchContext{}, sequence, c.tpq);

        EXPECT_TRUE(result.failed());
        EXPECT_EQ(result.getErrorMessage(), juce::String(c.message));
        EXPECT_EQ(eventsOf(sequence), (std::vector<Event>{{5.0, 0x91, 70, 33}}));
    }
}

TEST(TimelineMidiRendererTest, ReplacesWhatTheSequenceHeld)
{
    juce::MidiMessageSequence sequence;
    sequence.addEvent(juce::MidiMessage::noteOn(2, 70, juce::uint8{33}), 5.0);

    // On success the old contents are dropped, not merged with the new events; the rejected
    // renders above keep them.
    ASSERT_TRUE(
        renderTimelineMidi(timelineOf({fixedNote(1.0, 1.0, 60)}), PitchContext{}, sequence, ticksPerQuarter).wasOk());
    EXPECT_EQ(eventsOf(sequence), (std::vector<Event>{on(960, 60), off(1920, 60)}));
}
} // namespace
