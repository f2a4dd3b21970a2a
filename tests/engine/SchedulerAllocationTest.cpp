// The scheduler runs on the audio thread, where a heap allocation can block.
// This program replaces the global allocation functions to count every
// allocation made while it renders into a pre-sized MIDI buffer.

#include "engine/MidiScheduler.h"

#include "support/CountingAllocator.h"

#include <gtest/gtest.h>

using namespace Dunvane;
using Dunvane::test::AllocationCounter;

namespace
{
CompiledNote note(double start, double duration, int basis, int index, std::uint8_t kind = 0, bool hold = false)
{
    CompiledNote n;
    n.startBeat = start;
    n.durationBeats = duration;
    n.basis = basis;
    n.index = index;
    n.fixedMidiNote = 36 + index % 48;
    n.kind = kind;
    n.hold = hold;
    n.chance = index % 4 == 0 ? 0.5 : 1.0;
    n.variationHash = static_cast<std::uint32_t>(index * 2654435761u + 1);
    return n;
}

// Dense enough to fill all 32 voices and steal, with adaptive targets,
// progression tones, held notes, chance, pedal holds and Pattern spans.
CompiledTimeline busyTimeline()
{
    CompiledTimeline timeline;
    timeline.lengthBeats = 8.0;

    for (int i = 0; i < 400; ++i)
        timeline.notes.push_back(note(i * 0.02, 0.1 + (i % 13) * 0.3, i % 4, i, i % 7 == 0 ? 1 : 0));

    timeline.notes.insert(timeline.notes.begin(), note(0.0, 8.0, 0, 1, 0, true));

    for (int i = 0; i < 8; ++i)
        timeline.pedals.push_back({i * 1.0, 0.75, 127 - i});

    timeline.spans = {{0.0, 4.0}, {4.0, 4.0}};
    return timeline;
}

PitchContext context()
{
    PitchContext c;
    c.rootPitch = 57;
    c.chordToneCount = 4;
    c.chordTones = {57, 60, 64, 67};
    c.scaleToneCount = 7;
    c.scaleTones = {57, 59, 60, 62, 64, 65, 67};
    c.inputToneCount = 2;
    c.inputTones = {45, 52};
    return c;
}
} // namespace

TEST(SchedulerAllocations, AudioThreadCallsAllocateNothing)
{
    const auto timeline = busyTimeline();
    auto edited = timeline;
    edited.notes.resize(200);
    const auto harmony = context();

    MidiScheduler scheduler;
    juce::MidiBuffer buffer;
    buffer.ensureSize(1 << 18);
    // A message already in the buffer makes some messages take the
    // insertion path rather than the append path.
    buffer.addEvent(juce::MidiMessage::controllerEvent(1, 7, 100), 300);
    int messages = 0;

    const AllocationCounter counter;

    for (int block = 0; block < 32; ++block)
    {
        const double begin = block * 0.5;
        scheduler.renderWindow(timeline, begin, begin + 0.5, 512, harmony, buffer, 0);
        scheduler.renderWindow(timeline, begin + 0.25, begin + 0.25, 512, harmony, buffer, 0);
    }

    scheduler.chaseNotes(timeline, 0.0, 3.3, harmony, buffer, 5);
    scheduler.reconcileWithTimeline(edited, 3.3, harmony, buffer, 6);
    scheduler.renderWindow(edited, 3.3, 3.8, 512, harmony, buffer, 0);
    scheduler.changeSection(timeline, harmony, buffer, 1, 7);
    scheduler.renderWindow(timeline, 0.0, 0.5, 512, harmony, buffer, 0);
    scheduler.allNotesOff(buffer, 1, 8);
    scheduler.renderWindow(timeline, 1.0, 1.5, 512, harmony, buffer, 0);
    scheduler.panic(buffer, 1, 9);
    scheduler.prepare(48000.0);
    scheduler.reset();

    EXPECT_EQ(counter.count(), 0);

    for ([[maybe_unused]] const auto m : buffer)
        ++messages;

    EXPECT_GT(messages, 1000) << "the calls must have produced messages";
}
