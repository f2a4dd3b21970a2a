/*
 * Drives a PreviewPlayer block by block and checks the exact MIDI events, positions and flags it
 * leaves behind. Tests call play, stop, dismiss or reset as the message thread would; renderBlock
 * then takes the audio thread's part and turns a block's buffer into events whose positions run on
 * across blocks. A request is not heard until the next render, so expected positions depend on how
 * many blocks came before. The last two tests count timelines made and destroyed, since a render
 * must not run the destructor of one.
 */
#include "engine/PreviewPlayer.h"

#include "engine/DunvaneAudioProcessor.h"
#include "support/MidiEvents.h"
#include "support/SnapshotLifetimeLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

using namespace Dunvane;
using Dunvane::test::LifetimeLog;

namespace
{
// At 120 BPM one beat is 24000 samples, so a timeline of 4 beats lasts 96000. The sample positions
// expected below follow from this.
constexpr double rate = 48000.0;

using Event = Dunvane::test::MidiEventAt<long>;

// Channels count from 1 but the low four bits of a status byte count from 0, so channel 2 gives
// 0x91.
Event on(long sample, int pitch, int channel = 1)
{
    return {sample, 0x90 + channel - 1, pitch};
}

Event off(long sample, int pitch, int channel = 1)
{
    return {sample, 0x80 + channel - 1, pitch};
}

// The pitch goes into fixedMidiNote for other bases too, so a note that should stay silent still
// carries a pitch that would show up if it sounded.
CompiledNote note(double startBeat, double durationBeats, int pitch, TargetBasis basis = TargetBasis::fixed,
                  int index = 0)
{
    CompiledNote n;
    n.startBeat = startBeat;
    n.durationBeats = durationBeats;
    n.basis = static_cast<std::int32_t>(basis);
    n.index = index;
    n.fixedMidiNote = pitch;
    n.velocity = 100;
    return n;
}

CompiledTimeline timeline(double lengthBeats, std::vector<CompiledNote> notes, int channel = 1)
{
    CompiledTimeline t;
    t.channel = channel;
    t.lengthBeats = lengthBeats;
    t.notes = std::move(notes);
    return t;
}

// renderedSamples is the test's own clock and is not tied to the player, so a test that restarts
// the player and expects positions from 0 has to reset it as well.
class PreviewPlayerTest : public ::testing::Test
{
protected:
    PreviewPlayer player;
    MidiScheduler song;
    juce::MidiBuffer buffer;
    long renderedSamples = 0; // start of the next block
    int songChannel = 1;

    void SetUp() override
    {
        player.reset(rate);
        song.prepare(rate);
        buffer.ensureSize(8192);
    }

    // One block; its events are appended to events with positions counted
    // from the first block.
    bool renderBlock(int samples, std::vector<Event>& events, double tempo = 120.0)
    {
        // Without this, the events of the previous block would be read again and shifted to the
        // position of this one.
        buffer.clear();
        const SnapshotReader::Block block(player.reader());
        const bool occupied = player.render(samples, tempo, buffer, song, songChannel);

        for (const auto metadata : buffer)
        {
            // The mask keeps the channel. JUCE counts a note-on with velocity 0 as a note-off, so
            // 0x91 with velocity 0 becomes 0x81 and equals what off builds for channel 2.
            const auto message = metadata.getMessage();
            if (message.isNoteOnOrOff())
                events.push_back({renderedSamples + metadata.samplePosition,
                                  message.getRawData()[0] & (message.isNoteOn() ? 0x9f : 0x8f),
                                  message.getNoteNumber()});
        }

        renderedSamples += samples;
        return occupied;
    }

    std::vector<Event> renderBlock(int samples = 512, double tempo = 120.0)
    {
        std::vector<Event> events;
        renderBlock(samples, events, tempo);
        return events;
    }
};

TEST_F(PreviewPlayerTest, FourBeatsEndAfterTheirSamplesWithNoteOffsAtTheLastRenderedSample)
{
    struct Case
    {
        int blockSize;
        double tempo;
        long endSample; // 4 beats at the tempo the player uses
    };
    // Four beats last 4 * 60 / tempo * 48000 samples. The 576000 expected for tempo 10 match 20
    // BPM and the 28800 for tempo 1000 match 400 BPM, so the player has to limit the tempo to that
    // range. The block sizes put the end on a block boundary (256 * 375 = 96000), inside a block
    // (512) and inside the very first block (100000).
    const std::vector<Case> cases{
        {512, 120.0, 96000},  {375, 120.0, 96000},   {1000, 120.0, 96000}, {100000, 120.0, 96000},
        {4096, 10.0, 576000}, {4096, 1000.0, 28800}, {1, 400.0, 28800},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "block " << c.blockSize << ", tempo " << c.tempo);
        player.reset(rate);
        renderedSamples = 0;
        // The second note would sound past the end.
        player.play(timeline(4.0, {note(0.0, 1.0, 60, TargetBasis::fixed), note(3.5, 2.0, 64)}, 2));

        std::vector<Event> events;
        bool stillPlaying = true;

        while (stillPlaying && renderedSamples < c.endSample * 2)
        {
            const long blockStart = renderedSamples;
            ASSERT_TRUE(renderBlock(c.blockSize, events, c.tempo));
            stillPlaying = player.playing.load();
            // The preview has to end in the block that reaches endSample. With 512 samples, the
            // block from 95744 to 96256 is the first to report playing as false.
            ASSERT_EQ(stillPlaying, blockStart + c.blockSize < c.endSample) << "block at " << blockStart;
        }

        EXPECT_EQ(player.progress.load(), 1.0);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front(), on(0, 60, 2));
        // The end cuts the second note, which would last to beat 5.5. Its note-off sits at
        // endSample - 1, for example 95999, because endSample itself can belong to the next block.
        EXPECT_EQ(events.back(), off(c.endSample - 1, 64, 2));
        EXPECT_EQ(events.size(), 4u);

        // Finished: the player gives the output back and stays silent.
        std::vector<Event> after;
        // The finishing block still returned true and left progress at 1.0. It takes one more call
        // to report the output as free and to set progress back to 0.
        EXPECT_FALSE(renderBlock(c.blockSize, after, c.tempo));
        EXPECT_TRUE(after.empty());
        EXPECT_FALSE(player.playing.load());
        EXPECT_EQ(player.progress.load(), 0.0);
    }
}

TEST_F(PreviewPlayerTest, OnlyFixedPitchesSound)
{
    player.play(timeline(2.0, {note(0.0, 1.0, 50, TargetBasis::chord, 0), note(0.0, 1.0, 51, TargetBasis::scale, 2),
                               note(0.0, 1.0, 52, TargetBasis::input, 0), note(0.0, 1.0, 67, TargetBasis::fixed)}));

    const auto events = renderBlock(48000);

    EXPECT_EQ(events, (std::vector<Event>{on(0, 67), off(24000, 67)}));
}

TEST_F(PreviewPlayerTest, StartingAPreviewReleasesTheSongsNotesFirst)
{
    songChannel = 3;
    auto songTimeline = timeline(8.0, {note(0.0, 8.0, 48)}, songChannel);
    // Starts a song voice directly: half a beat, 12000 samples at 120 BPM, of a note that lasts 8
    // beats. renderBlock clears the note-on written here, so the events below are the player's
    // own.
    song.renderWindow(songTimeline, 0.0, 0.5, 12000, PitchContext{}, buffer, 0);
    ASSERT_EQ(song.activeVoiceCount(), 1);

    player.play(timeline(4.0, {note(0.0, 1.0, 72)}));
    const auto events = renderBlock();

    // Order counts here: both events sit at sample 0 and the release has to come first. It goes
    // out on the song's channel 3, which render receives as an argument.
    EXPECT_EQ(events, (std::vector<Event>{off(0, 48, 3), on(0, 72)}));
    EXPECT_EQ(song.activeVoiceCount(), 0);
    EXPECT_TRUE(player.active.load());
    EXPECT_TRUE(player.playing.load());
}

TEST_F(PreviewPlayerTest, ANewRequestRestartsFromTheBeginningAfterReleasingTheOldVoices)
{
    const auto first = timeline(4.0, {note(0.0, 4.0, 60)}, 1);
    const auto second = timeline(4.0, {note(0.0, 4.0, 72)}, 4);

    player.play(first);
    renderBlock();
    renderBlock();

    player.play(second);
    // Two blocks of 512 have passed, so the switch falls on sample 1024. The old note is released
    // on channel 1, where it started, not on the new timeline's channel 4.
    EXPECT_EQ(renderBlock(), (std::vector<Event>{off(1024, 60, 1), on(1024, 72, 4)}));
    EXPECT_DOUBLE_EQ(player.progress.load(), 512.0 / 96000.0);

    // The same timeline requested again starts over as well.
    player.play(second);
    EXPECT_EQ(renderBlock(), (std::vector<Event>{off(1536, 72, 4), on(1536, 72, 4)}));
    EXPECT_DOUBLE_EQ(player.progress.load(), 512.0 / 96000.0);
}

TEST_F(PreviewPlayerTest, StoppingReleasesThePreviewAtTheNextBlockAndHandsTheOutputBack)
{
    struct Case
    {
        const char* name;
        void (*stop)(PreviewPlayer&);
    };
    const std::vector<Case> cases{
        {"stop", [](PreviewPlayer& p) { p.stop(); }},
        {"dismissed by the audio thread", [](PreviewPlayer& p) { p.dismiss(); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        renderedSamples = 0;
        player.play(timeline(4.0, {note(0.0, 4.0, 60)}));
        renderBlock();

        // Both ways clear active at once, but the note-off has to wait for a block that can carry
        // it.
        c.stop(player);
        EXPECT_FALSE(player.active.load());

        std::vector<Event> events;
        EXPECT_TRUE(renderBlock(512, events)); // the block that releases the preview
        EXPECT_EQ(events, (std::vector<Event>{off(512, 60)}));
        EXPECT_FALSE(player.playing.load());
        EXPECT_EQ(player.progress.load(), 0.0);

        events.clear();
        EXPECT_FALSE(renderBlock(512, events));
        EXPECT_TRUE(events.empty());
    }
}

TEST_F(PreviewPlayerTest, ResetDropsThePreviewWithoutNoteOffs)
{
    player.play(timeline(4.0, {note(0.0, 4.0, 60)}));
    renderBlock();

    // A rate of 0 is stored as 1. The voices are forgotten, not released, so the next block
    // reports the output as free and holds no note-off.
    player.reset(0.0);

    EXPECT_FALSE(player.active.load());
    EXPECT_EQ(player.request.load(), nullptr);
    EXPECT_EQ(player.current.load(), nullptr);
    EXPECT_EQ(player.sampleRate, 1.0);
    EXPECT_EQ(player.scheduler.activeVoiceCount(), 0);
    EXPECT_FALSE(player.playing.load());

    std::vector<Event> events;
    EXPECT_FALSE(renderBlock(512, events));
    EXPECT_TRUE(events.empty());
}

TEST_F(PreviewPlayerTest, AnEmptyBlockHoldsTheOutputWithoutAdvancing)
{
    player.play(timeline(4.0, {note(0.0, 1.0, 60)}));

    std::vector<Event> events;
    // The output counts as occupied although 0 samples leave no room for an event. The note at
    // beat 0 must not get lost: it sounds at the start of the next block.
    EXPECT_TRUE(renderBlock(0, events));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(player.position, 0.0);
    EXPECT_TRUE(player.playing.load());

    EXPECT_EQ(renderBlock(), (std::vector<Event>{on(0, 60)}));
}

// How many preview timelines were made and destroyed, and how many of those
// died on the audio thread.
constexpr auto previewTimelines = static_cast<size_t>(SnapshotKind::previewTimeline);

TEST_F(PreviewPlayerTest, RenderNeverDestroysATimelineAndPlayPurgesUnsharedOnes)
{
    LifetimeLog lives;
    const auto a = timeline(1.0, {note(0.0, 0.5, 60)});
    const auto b = timeline(1.0, {note(0.0, 0.5, 62)});
    const auto c = timeline(1.0, {note(0.0, 0.5, 64)});

    const auto renderChecked = [&]
    {
        const int before = lives.destroyed[previewTimelines].load();
        renderBlock();
        EXPECT_EQ(lives.destroyed[previewTimelines].load(), before);
    };

    player.play(a);
    renderChecked();
    player.play(b); // a is still the current timeline: kept
    EXPECT_EQ(player.retained.size(), 2u);
    renderChecked(); // switches to b: a's last owner is now the retained list
    // Weak pointers watch the timelines without owning them. A shared_ptr here would be one more
    // owner and keep the purge in play from freeing them.
    std::weak_ptr<const CompiledTimeline> first = player.retained.front();
    std::weak_ptr<const CompiledTimeline> second = player.retained.back();

    // The first block releases the preview and the second is idle. Neither frees a timeline: a and
    // b stay in the retained list until play runs again.
    player.stop();
    renderChecked();
    renderChecked();
    EXPECT_EQ(lives.destroyed[previewTimelines].load(), 0);

    player.play(c);
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(second.expired());
    EXPECT_EQ(lives.destroyed[previewTimelines].load(), 2);
    ASSERT_EQ(player.retained.size(), 1u);
    EXPECT_EQ(player.retained.front(), player.request.load());

    // Purging keeps the order of what stays shared.
    renderChecked();
    player.play(a);
    player.play(b);
    // c is current, b is the request, and a was replaced before a block picked it up. The explicit
    // purge below takes a out of the middle and leaves c (64) before b (62).
    ASSERT_EQ(player.retained.size(), 3u);
    EXPECT_EQ(player.retained[0].get(), player.current.load());
    EXPECT_EQ(player.retained[2], player.request.load());
    EXPECT_EQ(player.retained[1]->notes.front().fixedMidiNote, 60);
    player.purgeRetained();
    ASSERT_EQ(player.retained.size(), 2u);
    EXPECT_EQ(player.retained[0]->notes.front().fixedMidiNote, 64);
    EXPECT_EQ(player.retained[1]->notes.front().fixedMidiNote, 62);
    EXPECT_EQ(lives.destroyedOnAudioThread[previewTimelines].load(), 0);
}

// The message thread starts and stops previews while an audio thread renders
// blocks; no timeline may die on the audio thread, and none may outlive the player.
TEST(PreviewPlayerThreads, TimelinesDieOnlyOnTheMessageThread)
{
    LifetimeLog lives;
    auto player = std::make_unique<PreviewPlayer>();
    player->reset(rate);
    // At tempo 400 the first timeline lasts 3600 samples, about 57 blocks of 64, and can end by
    // itself. The second needs 900 blocks and is more likely to be cut off by a later request.
    const std::vector<CompiledTimeline> timelines{timeline(0.5, {note(0.0, 0.25, 60)}),
                                                  timeline(8.0, {note(0.0, 8.0, 62), note(1.0, 0.5, 64)}, 2)};
    std::atomic<bool> done{false};
    std::atomic<long> blocks{0};

    std::thread audio(
        [&]
        {
            lives.audioThread.store(std::this_thread::get_id());
            MidiScheduler song;
            juce::MidiBuffer midi;
            midi.ensureSize(8192);

            while (!done.load())
            {
                const SnapshotReader::Block block(player->reader());
                midi.clear();
                player->render(64, 400.0, midi, song, 1);
                blocks.fetch_add(1);
            }
        });

    for (int i = 0; i < 1000; ++i)
    {
        if (i % 3 == 2)
            player->stop();
        else
            player->play(timelines[static_cast<size_t>(i) % timelines.size()]);

        // Let the audio thread take up some of the requests without timing anything.
        const long seen = blocks.load();
        // Two more blocks are needed because the first to finish may have begun before the request
        // was made. The second began after it.
        while (i % 50 == 0 && blocks.load() < seen + 2)
            std::this_thread::yield();
    }

    done.store(true);
    audio.join();
    // The audio thread is joined, so nothing renders while reset lets go of the timelines. The
    // counts below have to match while the player itself still exists.
    player.reset();

    EXPECT_EQ(lives.destroyedOnAudioThread[previewTimelines].load(), 0);
    EXPECT_GT(lives.created[previewTimelines].load(), 0);
    EXPECT_EQ(lives.destroyed[previewTimelines].load(), lives.created[previewTimelines].load());
}
} // namespace
