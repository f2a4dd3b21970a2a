#include "engine/AudioBlockState.h"

#include "engine/CompiledProject.h"
#include "engine/DunvaneAudioProcessor.h"
#include "engine/MidiScheduler.h"
#include "engine/PreviewPlayer.h"
#include "engine/SectionParameter.h"
#include "kit/TelemetryClient.h"
#include "model/PitchContext.h"
#include "model/SectionLayout.h"

#include <algorithm>
#include <cmath>

namespace Dunvane
{
namespace
{
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double shortestPassBeats = 0.0001;
constexpr double defaultTempo = 120.0;
constexpr double defaultBeatsPerBar = 4.0;
constexpr double beatTolerance = 1e-9;

// A position jump smaller than this is the host's rounding, not a move.
constexpr double smallestJumpBeats = 0.01;
// A block that starts more than this many samples before the last one ended
// went back on the host's timeline. Hosts place blocks on whole samples, so
// anything less is their rounding.
constexpr double smallestStepBackSamples = 0.5;
// A Section chosen this soon after a bar line (or within one block of it)
// still switches on that bar line.
constexpr double lateSwitchBeats = 0.25;
// A transport started this close to a bar line (or within one block of it),
// before or after, starts on that bar line. One block covers a host's
// pre-roll, which begins less than a buffer before the bar line and reaches
// it within its first block; a sixty-fourth note (31 ms at 120 BPM) covers
// hosts that start from a rounded position or with small blocks, and is
// short enough that notes caught up after a late start are not heard late.
constexpr double startOnBarBeats = 1.0 / 16.0;
// A first key pressed this soon after a note began still catches that note.
constexpr double chordInputChaseSeconds = 0.1;
// Input events closer together than this form one chord.
constexpr double chordInputGroupSeconds = 0.001;
} // namespace

//==============================================================================
void SectionCursor::reset(int i, int n, bool advance) noexcept
{
    index = n < 1 ? -1 : std::clamp(i, 0, n - 1);
    switchTarget = -1;
    switchBeat = infinity;
    autoAdvance = advance;
}

void SectionCursor::scheduleSwitch(int i, int n, double beat) noexcept
{
    if (n < 1)
        return;
    switchTarget = std::clamp(i, 0, n - 1);
    switchBeat = beat;
}

void SectionCursor::advance(int n) noexcept
{
    if (n < 1)
    {
        index = -1;
        return;
    }

    if (switchTarget >= 0)
    {
        index = std::min(switchTarget, n - 1);
        switchTarget = -1;
        switchBeat = infinity;
        return;
    }

    if (autoAdvance)
        index = (std::clamp(index, 0, n - 1) + 1) % n;
}

double SectionCursor::passEnd(double sectionLengthBeats, double sectionStartBeat) const noexcept
{
    const double end = std::max(sectionLengthBeats, shortestPassBeats) + sectionStartBeat;
    return switchTarget >= 0 && switchBeat < end ? switchBeat : end;
}

//==============================================================================
void HeldChordSummary::publish(const HeldNotes& held) noexcept
{
    const int listed = std::clamp(held.heldCount, 0, HeldNotes::maxListed);
    for (int i = 0; i < HeldNotes::maxListed; ++i)
    {
        const int pitch = i < listed ? held.heldPitches[static_cast<size_t>(i)] : 0;
        pitches[static_cast<size_t>(i)].store(static_cast<std::uint8_t>(std::clamp(pitch, 0, 127)),
                                              std::memory_order_relaxed);
    }
    pitchClasses.store(held.pitchClassMask(), std::memory_order_relaxed);
    bass.store(held.lowestPitchClass(), std::memory_order_relaxed);
    count.store(listed, std::memory_order_relaxed);
}

void HeldChordSummary::clear() noexcept
{
    for (auto& pitch : pitches)
        pitch.store(0, std::memory_order_relaxed);
    pitchClasses.store(0, std::memory_order_relaxed);
    bass.store(0, std::memory_order_relaxed);
    count.store(0, std::memory_order_relaxed);
}

int HeldChordSummary::copyPitches(int* destination) const noexcept
{
    const int listed = std::clamp(count.load(std::memory_order_relaxed), 0, HeldNotes::maxListed);
    for (int i = 0; i < listed; ++i)
        destination[i] = pitches[static_cast<size_t>(i)].load(std::memory_order_relaxed);
    return listed;
}

juce::String HeldChordSummary::chordName() const
{
    if (count.load(std::memory_order_relaxed) <= 0)
        return {};
    return chordNameForPitchClasses(pitchClasses.load(std::memory_order_relaxed), bass.load(std::memory_order_relaxed));
}

//==============================================================================
#if defined(__SANITIZE_THREAD__)
#define DUNVANE_THREAD_SANITIZER 1
// ThreadSanitizer does not model fences; acquire loads of the fields give the
// reader the same order, at a small cost that only its builds pay.
constexpr auto fieldOrder = std::memory_order_acquire;
#else
#define DUNVANE_THREAD_SANITIZER 0
constexpr auto fieldOrder = std::memory_order_relaxed;
#endif

void PlayPosition::write(const Values& values) noexcept
{
    // The increments are sequentially consistent: the fields cannot move
    // before the first (odd) one or after the second.
    sequence.fetch_add(1);
    sectionIndex.store(values.sectionIndex, std::memory_order_relaxed);
    positionBeats.store(values.positionBeats, std::memory_order_relaxed);
    sectionLength.store(values.sectionLength, std::memory_order_relaxed);
    beatsPerSecond.store(values.beatsPerSecond, std::memory_order_relaxed);
    blockSeconds.store(values.blockSeconds, std::memory_order_relaxed);
    timestampMs.store(values.timestampMs, std::memory_order_relaxed);
    sequence.fetch_add(1);
}

void PlayPosition::reset() noexcept
{
    write({});
}

bool PlayPosition::read(Values& out) const noexcept
{
    for (int attempt = 0; attempt < readAttempts; ++attempt)
    {
        const auto before = sequence.load(std::memory_order_acquire);
        if ((before & 1u) != 0)
            continue;

        Values values;
        values.sectionIndex = sectionIndex.load(fieldOrder);
        values.positionBeats = positionBeats.load(fieldOrder);
        values.sectionLength = sectionLength.load(fieldOrder);
        values.beatsPerSecond = beatsPerSecond.load(fieldOrder);
        values.blockSeconds = blockSeconds.load(fieldOrder);
        values.timestampMs = timestampMs.load(fieldOrder);

#if !DUNVANE_THREAD_SANITIZER
        // Keeps the field loads above from being satisfied after the second
        // look at the counter on weakly ordered CPUs.
        std::atomic_thread_fence(std::memory_order_acquire);
#endif
        if (sequence.load(std::memory_order_relaxed) == before)
        {
            out = values;
            return true;
        }
    }
    return false;
}

//==============================================================================
AudioBlockState::AudioBlockState()
{
    cursor.reset(-1, 0, false);
    prepare(defaultSampleRate);
}

void AudioBlockState::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    lastBlockEndBeat = 0.0;
    wasPlaying = false;
    spareOutput.clear();
    spareOutput.ensureSize(static_cast<size_t>(outputCapacityBytes));
    outputStorage = spareOutput.data.begin();
}

void AudioBlockState::clearPassCounts() noexcept
{
    sectionPassCounts.fill(0);
}

std::int64_t AudioBlockState::takePass(int index) noexcept
{
    if (index < 0 || index >= passCounterCount)
        return 0;
    return sectionPassCounts[static_cast<size_t>(index)]++;
}

void AudioBlockState::skipPasses(int index, std::int64_t passes) noexcept
{
    if (index >= 0 && index < passCounterCount && passes > 0)
        sectionPassCounts[static_cast<size_t>(index)] += passes;
}

//==============================================================================
namespace
{
// What the host's play head says, with the defaults for what it leaves out.
struct Transport
{
    double tempo = defaultTempo;
    double beatsPerBar = defaultBeatsPerBar;
    double ppq = 0.0;
    bool hasPpq = false;
    double barStart = 0.0;
    bool playing = false;
};

Transport readTransport(juce::AudioPlayHead* playHead)
{
    Transport transport;
    if (playHead == nullptr)
        return transport;

    const auto position = playHead->getPosition();
    if (!position.hasValue())
        return transport;

    if (const auto bpm = position->getBpm(); bpm.hasValue() && std::isfinite(*bpm))
        transport.tempo = std::clamp(*bpm, slowestTempoBpm, fastestTempoBpm);

    if (const auto signature = position->getTimeSignature();
        signature.hasValue() && signature->numerator > 0 && signature->denominator > 0)
        transport.beatsPerBar = 4.0 * signature->numerator / signature->denominator;

    // A position that is not a number cannot be played from; the song then
    // runs on from where the last block ended, as without a position.
    if (const auto ppq = position->getPpqPosition(); ppq.hasValue() && std::isfinite(*ppq))
    {
        transport.ppq = *ppq;
        transport.hasPpq = true;
    }

    if (const auto barStart = position->getPpqPositionOfLastBarStart(); barStart.hasValue() && std::isfinite(*barStart))
        transport.barStart = *barStart;

    transport.playing = position->getIsPlaying();
    return transport;
}

// Where the host position falls in the song laid out Section after Section.
struct SongLocation
{
    int section = 0;
    double offset = 0.0;       // beats into the Section; below 0 before the song's start
    double sectionBegin = 0.0; // host beat at which this pass of the Section began
    std::int64_t cycle = 0;    // whole song passes before the position
};

bool locateInSong(const CompiledProject& song, double ppq, SongLocation& location) noexcept
{
    if (!std::isfinite(ppq))
        return false;

    double total = 0.0;
    for (const auto& timeline : song.sections)
    {
        if (!std::isfinite(timeline.lengthBeats))
            return false;
        total += std::max(timeline.lengthBeats, shortestPassBeats);
    }
    if (!std::isfinite(total) || !(total > 0.0))
        return false;

    // Nothing plays before the song's start: a pre-roll waits for the first
    // Section, whose pass begins on beat 0.
    if (ppq < 0.0)
    {
        location = {0, ppq, 0.0, 0};
        return true;
    }

    double pos = std::fmod(ppq, total);
    if (pos < 0.0)
        pos += total;

    const int count = static_cast<int>(song.sections.size());
    double start = 0.0;
    int found = count - 1;
    double foundStart = 0.0;
    for (int i = 0; i < count; ++i)
    {
        const double end = start + std::max(song.sections[static_cast<size_t>(i)].lengthBeats, shortestPassBeats);
        if (end > pos)
        {
            found = i;
            foundStart = start;
            break;
        }
        foundStart = start;
        start = end;
    }

    location.section = found;
    location.offset = pos - foundStart;
    location.sectionBegin = ppq - pos + foundStart;
    location.cycle = std::llround((ppq - pos) / total);
    return true;
}

// One run of the block algorithm. It lives for one block on the audio
// thread's stack; the snapshots it reads stay alive until the block ends.
class BlockRun
{
public:
    BlockRun(const AudioBlockParts& blockParts, juce::MidiBuffer& output, int sampleCount)
        : parts(blockParts), state(blockParts.state), midi(output), n(sampleCount)
    {
    }

    void run(juce::AudioPlayHead* playHead)
    {
        bool refresh = parts.refreshRequested.exchange(false);

        project = parts.currentProject.read();
        committed = parts.committedCompiled.read();
        audition = parts.auditionCompiled.read();
        // An audition that changes the Section count cannot follow the song's
        // cursor, so the committed song keeps playing until it matches.
        song = audition != nullptr && committed != nullptr && audition->sections.size() == committed->sections.size()
                   ? audition
                   : committed;
        if (project == nullptr || song == nullptr || song->sections.empty())
        {
            midi.clear();
            return;
        }

        count = static_cast<int>(song->sections.size());
        channel = project->midiChannel;
        collectInput();
        updateHarmony();

        if (parts.stopAllRequested.exchange(false))
        {
            parts.preview.dismiss();
            parts.player.panic(midi, channel, 0);
            refresh = false;
        }
        else if (parts.restartRequested.exchange(false))
        {
            parts.player.allNotesOff(midi, channel, 0);
            refresh = false;
        }

        transport = readTransport(playHead);
        parts.hostIsPlaying.store(transport.playing, std::memory_order_relaxed);
        if (transport.playing && parts.preview.active.load())
            parts.preview.dismiss(); // starting the transport ends a preview
        if (refresh && !transport.playing)
        {
            parts.player.allNotesOff(midi, channel, 0);
            refresh = false;
        }

        if (parts.telemetry != nullptr)
            parts.telemetry->processBlock(n, transport.playing);

        groupWindow = std::max(1L, std::lround(std::max(state.sampleRate, 1.0) * chordInputGroupSeconds));

        if (parts.preview.render(n, transport.tempo, midi, parts.player, channel))
        {
            applyAllInput();
            state.wasPlaying = false;
            parts.resyncRequested.store(true);
            publishSilence();
            return;
        }

        if (!transport.playing)
        {
            applyAllInput();
            if (state.wasPlaying)
                parts.player.allNotesOff(midi, channel, 0);
            state.wasPlaying = false;
            state.cursor.reset(project->currentSectionIndex(), count,
                               project->sectionPlaybackMode == SectionPlaybackMode::advanceSections);
            parts.pendingSectionSwitch.store(-1);
            state.lastRequestedSection = requestedSection();
            state.lastBlockEndBeat = 0.0;
            publishSilence();
            return;
        }

        play(refresh);
    }

private:
    //==========================================================================
    // Chord input.

    void collectInput() noexcept
    {
        state.inputEventCount = 0;
        const int lastSample = std::max(n - 1, 0);

        for (const auto metadata : midi)
        {
            if (state.inputEventCount >= AudioBlockState::maxInputEvents)
                break;
            if (metadata.numBytes < 3)
                continue;

            const auto status = metadata.data[0];
            const int type = status & 0xf0;
            const int data1 = metadata.data[1];
            const int data2 = metadata.data[2];

            InputEvent event;
            event.sampleOffset = std::clamp(metadata.samplePosition, 0, lastSample);
            event.channel = (status & 0x0f) + 1;

            if (type == 0xb0 && (data1 == 123 || data1 == 120))
            {
                event.kind = InputEvent::allNotesOff;
                event.note = 0;
            }
            else if (type == 0x80 || (type == 0x90 && data2 == 0))
            {
                event.kind = InputEvent::noteOff;
                event.note = data1;
            }
            else if (type == 0x90)
            {
                event.kind = InputEvent::noteOn;
                event.note = data1;
            }
            else
            {
                continue;
            }

            state.inputEvents[static_cast<size_t>(state.inputEventCount++)] = event;
        }

        // Incoming MIDI never passes through: the output holds only the song.
        midi.clear();
        makeRoomForOutput();
    }

    // Writing into a buffer with too little room would grow it here, on the
    // audio thread. The host's buffer takes the prepared storage once; from
    // then on the host hands it back every block, and the schedulers drop
    // starts rather than outgrow it. A host buffer that is not the prepared
    // storage after that (a host that hands out a new buffer every block, or
    // one the host itself grew) is let grow, since dropping would silence the
    // song.
    void makeRoomForOutput() noexcept
    {
        auto& spare = state.spareOutput;
        if (midi.data.begin() != state.outputStorage && spare.data.begin() == state.outputStorage)
            midi.swapWith(spare);
        const int capacity = midi.data.begin() == state.outputStorage ? AudioBlockState::outputCapacityBytes : 0;
        parts.player.keepWithinBufferCapacity(capacity);
        parts.preview.scheduler.keepWithinBufferCapacity(capacity);
    }

    // The end (exclusive) of the group that starts at event `first`.
    int groupEnd(int first) const noexcept
    {
        const auto limit = state.inputEvents[static_cast<size_t>(first)].sampleOffset + groupWindow;
        int last = first + 1;
        while (last < state.inputEventCount && state.inputEvents[static_cast<size_t>(last)].sampleOffset <= limit)
            ++last;
        return last;
    }

    // Releases before presses, so a chord change inside a group never drops
    // a key that the new chord holds.
    void applyGroup(int first, int last) noexcept
    {
        auto& held = state.heldNotes;
        bool changed = false;

        for (const int kind : {InputEvent::allNotesOff, InputEvent::noteOff, InputEvent::noteOn})
        {
            for (int i = first; i < last; ++i)
            {
                const auto& event = state.inputEvents[static_cast<size_t>(i)];
                if (event.kind != kind)
                    continue;
                if (kind == InputEvent::allNotesOff)
                    changed = held.releaseChannel(event.channel) || changed;
                else if (kind == InputEvent::noteOff)
                    changed = held.noteOff(event.channel, event.note) || changed;
                else
                    changed = held.noteOn(event.channel, event.note) || changed;
            }
        }

        if (changed)
        {
            state.heldChord.publish(held);
            updateHarmony();
        }
    }

    void applyAllInput() noexcept
    {
        for (int i = 0; i < state.inputEventCount;)
        {
            const int last = groupEnd(i);
            applyGroup(i, last);
            i = last;
        }
        nextInput = state.inputEventCount;
    }

    // The live harmony is always on the song scale.
    void updateHarmony() noexcept
    {
        const auto& held = state.heldNotes;
        canSound = canSoundNotes(project->pitchSource, held.heldCount);
        context = pitchContextForSection(*project, held.heldPitches.data(), held.heldCount, false, -1);
    }

    //==========================================================================
    // Playback.

    int requestedSection() const noexcept
    {
        if (parts.sectionParameter == nullptr)
            return project->currentSectionIndex();
        return SectionParameter::indexForValue(parts.sectionParameter->getValue(),
                                               static_cast<int>(project->sections.size()));
    }

    const CompiledTimeline& timeline(int index) const noexcept
    {
        return song->timelineFor(index, state.passIndex);
    }

    double currentPassEnd() const noexcept
    {
        return state.cursor.passEnd(timeline(state.cursor.index).lengthBeats, state.sectionStartBeat);
    }

    // Where the last block ended on the host's timeline, at the slower of its
    // own tempo and this block's: a host whose tempo falls inside a block (a
    // ritardando) places the next block before the end that the last
    // block's tempo gives.
    double earliestEndOfLastBlock() const noexcept
    {
        return std::min(state.lastBlockEndBeat, state.lastBlockStartBeat + state.lastBlockSamples * bps);
    }

    void beginSection(int index, int sample)
    {
        if (index < 0 || index >= count)
            parts.player.allNotesOff(midi, channel, sample);
        else
            parts.player.changeSection(timeline(index), context, midi, channel, sample);
    }

    void play(bool refresh)
    {
        const double tempo = transport.tempo;
        bps = tempo / (std::max(state.sampleRate, 1.0) * 60.0);
        if (!transport.hasPpq)
            transport.ppq = state.lastBlockEndBeat;
        ppq = transport.ppq;
        blockEnd = ppq + n * bps;
        blockBeats = blockEnd - ppq;

        const int requested = requestedSection();
        const bool jumped = state.wasPlaying && transport.hasPpq
                            && std::abs(ppq - state.lastBlockEndBeat) > std::max(2.0 * blockBeats, smallestJumpBeats);
        // The host's timeline decides what plays: a block that starts before
        // the last one ended is a relocation, and everything inside it plays,
        // also what the last block played. Right after a start the last
        // block was a pre-roll (Ardour sends one, drops what it played and
        // sends the bar line again), so the start is made again here.
        const bool wentBack =
            state.wasPlaying && transport.hasPpq && earliestEndOfLastBlock() - ppq > smallestStepBackSamples * bps;
        const bool starting = !state.wasPlaying || (wentBack && state.lastBlockStartedPlayback);
        const bool resync = parts.resyncRequested.exchange(false);
        // A song that lost Sections arrives a moment before its restart request;
        // the cursor must never name a Section the song no longer has.
        const bool cursorLost = state.cursor.index >= count;
        const bool restartNow = starting || jumped || resync || cursorLost;
        // Less than a jump back: the Section keeps its place on the host's
        // timeline, and what sounds stops where the block begins.
        const bool relocated = wentBack && !restartNow;

        bool advancing = false;
        bool fresh = false;
        bool chase = false;

        SongLocation location;
        if (requested >= count && transport.hasPpq && locateInSong(*song, ppq, location))
        {
            const bool changed = location.section != state.cursor.index
                                 || std::abs(state.sectionStartBeat - location.sectionBegin) > beatTolerance;
            state.passIndex = location.cycle;

            if (restartNow)
            {
                if (state.wasPlaying)
                    parts.player.allNotesOff(midi, channel, 0);
                parts.player.reset();
                state.clearPassCounts();
            }
            else if (relocated)
            {
                parts.player.allNotesOff(midi, channel, 0);
            }
            else if (changed)
            {
                beginSection(location.section, 0);
                fresh = location.offset >= 0.0 && location.offset < bps;
            }

            state.cursor.reset(location.section, count, true);
            state.sectionStartBeat = location.sectionBegin;
            state.lastRequestedSection = requested;
            parts.pendingSectionSwitch.store(-1);
            parts.pendingPlaybackMode.store(-1);
            advancing = true;
        }
        else if (restartNow)
        {
            if (state.wasPlaying)
                parts.player.allNotesOff(midi, channel, 0);
            parts.player.reset();
            state.cursor.reset(requested < count ? requested : project->currentSectionIndex(), count,
                               requested >= count);
            state.clearPassCounts();
            // No pass begins before the song's start: a pre-roll stays silent
            // until beat 0. A looping Section that the host starts keeps to
            // the host's bar grid. After a jump or a resync, without a host
            // position, and in Auto-Advance where the host position places no
            // Section, the Section begins its pass where the host stands.
            if (ppq < 0.0)
                state.sectionStartBeat = 0.0;
            else if (starting && transport.hasPpq && requested < count)
                fresh = startOnBarGrid();
            else
                state.sectionStartBeat = ppq;
            state.passIndex = state.takePass(state.cursor.index);
            state.lastRequestedSection = requested;
            parts.pendingSectionSwitch.store(-1);
        }
        else
        {
            if (relocated)
                parts.player.allNotesOff(midi, channel, 0);
            takeSelectionRequests(requested);
        }

        if (!advancing)
        {
            while (state.cursor.index >= 0)
            {
                const double end = currentPassEnd();
                if (!(end <= ppq) || !passCanEnd(end))
                    break;
                state.sectionStartBeat = end;
                state.cursor.advance(count);
                state.passIndex = state.takePass(state.cursor.index);
                beginSection(state.cursor.index, 0);
                fresh = bps > ppq - state.sectionStartBeat;
                chase = !fresh;
            }
        }

        state.wasPlaying = true;
        state.lastBlockStartedPlayback = starting;
        double sectionBeat = fresh ? 0.0 : ppq - state.sectionStartBeat;
        const int index = state.cursor.index;

        if (chase && canSound && index >= 0 && index < count)
            parts.player.chaseNotes(timeline(index), 0.0, sectionBeat, context, midi, 0);

        if (refresh && !restartNow)
        {
            if (index >= 0 && index < count && canSound)
                parts.player.reconcileWithTimeline(timeline(index), sectionBeat, context, midi, 0);
            else
                parts.player.allNotesOff(midi, channel, 0);
        }

        renderSegments(sectionBeat, advancing);
        publishPosition();
    }

    // Where the pass of a Section that the host starts begins, so that every
    // note falls where the host's bar grid puts it: a start within
    // max(one block, startOnBarBeats) of a bar line begins exactly on that
    // bar line (before it, the block stays silent until the bar line; after
    // it, the block catches up from the bar line); any other start begins on
    // the bar line before it, with the Section's position advanced by the
    // distance (whole passes of a Section shorter than that have gone by).
    // Tells whether the first block catches up.
    bool startOnBarGrid() noexcept
    {
        const double beatsPerBar = transport.beatsPerBar;
        const double barBefore =
            std::floor((ppq - transport.barStart) / beatsPerBar) * beatsPerBar + transport.barStart;
        const double barAfter = barBefore + beatsPerBar;
        const double intoBar = ppq - barBefore;
        const double nearest = intoBar <= barAfter - ppq ? barBefore : barAfter;
        const double distance = std::abs(ppq - nearest);

        // On the bar line, or at a position too large to place on the grid.
        if (!(distance > beatTolerance) || !(intoBar >= 0.0 && intoBar <= beatsPerBar))
        {
            state.sectionStartBeat = ppq;
            return false;
        }

        if (distance <= std::max(blockBeats, startOnBarBeats))
        {
            state.sectionStartBeat = nearest;
            return nearest < ppq;
        }

        const int index = state.cursor.index;
        const double length = std::max(song->sections[static_cast<size_t>(index)].lengthBeats, shortestPassBeats);
        const double passesGone = std::floor(intoBar / length);
        state.sectionStartBeat = barBefore + passesGone * length;
        state.skipPasses(index, static_cast<std::int64_t>(passesGone));
        return false;
    }

    // Whether the current pass may end at `end`: only after it began, except
    // for a switch to a bar line at or before its start, which replaces it.
    bool passCanEnd(double end) const noexcept
    {
        return end > state.sectionStartBeat || state.cursor.switchTarget >= 0;
    }

    // Loop-and-switch requests from the message thread and the host parameter.
    void takeSelectionRequests(int requested)
    {
        const int mode = parts.pendingPlaybackMode.exchange(-1);
        const int switchTo = parts.pendingSectionSwitch.exchange(-1);
        if (mode >= 0)
        {
            state.cursor.autoAdvance = mode != 0;
            state.lastRequestedSection = requested;
        }

        const double barLine = nextBarLine();
        if (switchTo >= 0)
        {
            state.cursor.scheduleSwitch(switchTo, count, barLine);
            state.lastRequestedSection = std::min(switchTo, std::max(count - 1, 0));
        }
        else if (requested != state.lastRequestedSection)
        {
            if (requested >= count)
            {
                state.cursor.autoAdvance = true;
            }
            else
            {
                state.cursor.autoAdvance = false;
                state.cursor.scheduleSwitch(requested, count, barLine);
            }
            state.lastRequestedSection = requested;
        }
    }

    // A switch asked for within a quarter beat (or one block) after a bar line
    // lands on that bar line; a later one waits for the next. Before the
    // song's start the next Section waits for beat 0, where the song begins.
    double nextBarLine() const noexcept
    {
        const double beatsPerBar = transport.beatsPerBar;
        if (!(beatsPerBar > 0.0) || !std::isfinite(ppq) || !std::isfinite(transport.barStart))
            return std::max(ppq, 0.0);

        double line =
            std::floor((ppq - transport.barStart) / beatsPerBar + beatTolerance) * beatsPerBar + transport.barStart;
        if (ppq - line > std::max(blockBeats, lateSwitchBeats) + beatTolerance)
            line += beatsPerBar;
        return std::max(line, 0.0);
    }

    // Renders the block, cut where a pass ends and where the held keys change.
    // A pass that begins later in the block (sectionBeat below 0) leaves the
    // block silent until its start.
    void renderSegments(double sectionBeat, bool advancing)
    {
        int segmentStart = 0;
        int rendered = 0;

        if (sectionBeat < 0.0 && n > 0)
        {
            const double blockRate = (blockEnd - state.sectionStartBeat - sectionBeat) / n;
            const double samples = blockRate > 0.0 ? std::ceil(-sectionBeat / blockRate - beatTolerance) : n;
            segmentStart = static_cast<int>(std::clamp(samples, 0.0, static_cast<double>(n)));
            rendered = segmentStart;
            sectionBeat = 0.0;
        }

        for (;;)
        {
            const int index = state.cursor.index;
            if (index < 0 || index >= count)
                break;

            const auto& current = timeline(index);
            const double end = currentPassEnd();

            int segmentEnd = n;
            if (blockEnd - beatTolerance > end)
            {
                const double samples = std::ceil((end - ppq) / bps - beatTolerance);
                segmentEnd =
                    static_cast<int>(std::clamp(samples, static_cast<double>(segmentStart), static_cast<double>(n)));
            }

            double rate = bps;
            if (segmentEnd > segmentStart)
            {
                const double segmentEndBeat = segmentEnd < n ? end : blockEnd;
                rate =
                    std::max(segmentEndBeat - state.sectionStartBeat - sectionBeat, 0.0) / (segmentEnd - segmentStart);
            }

            const auto beatAt = [&](int sample) { return (sample - segmentStart) * rate + sectionBeat; };
            const auto renderSpan = [&](int from, int to)
            {
                const double begin = beatAt(from);
                const double spanEnd =
                    rate == 0.0 || to == from ? begin : std::min(begin + (to - from) * rate, current.lengthBeats);
                parts.player.renderWindow(current, begin, spanEnd, to - from, context, midi, from);
            };

            while (nextInput < state.inputEventCount
                   && state.inputEvents[static_cast<size_t>(nextInput)].sampleOffset < segmentEnd)
            {
                const int sample = state.inputEvents[static_cast<size_t>(nextInput)].sampleOffset;
                const int last = groupEnd(nextInput);

                if (sample > rendered && canSound)
                    renderSpan(rendered, sample);

                const bool couldSound = canSound;
                applyGroup(nextInput, last);
                nextInput = last;

                if (couldSound && !canSound)
                {
                    // The last key of a live chord went up.
                    parts.player.allNotesOff(midi, channel, sample);
                }
                else if (!couldSound && canSound)
                {
                    // Notes that began just before the first key went down still sound.
                    const double beat = beatAt(sample);
                    parts.player.chaseNotes(current, beat - transport.tempo * chordInputChaseSeconds / 60.0, beat,
                                            context, midi, sample);
                }
                rendered = std::max(rendered, sample);
            }

            if (rendered < segmentEnd && canSound)
                renderSpan(rendered, segmentEnd);
            rendered = std::max(rendered, segmentEnd);

            if (segmentEnd >= n)
                break;

            // The pass ends inside the block.
            if (!passCanEnd(end))
                break; // no progress is possible at this position
            segmentStart = segmentEnd;
            const int previous = state.cursor.index;
            state.cursor.advance(count);
            if (advancing)
            {
                if (state.cursor.index <= previous)
                    ++state.passIndex; // the song wrapped
            }
            else
            {
                state.passIndex = state.takePass(state.cursor.index);
            }
            beginSection(state.cursor.index, segmentEnd);
            state.sectionStartBeat = end;
            sectionBeat = 0.0;
        }

        // Keys pressed after the last rendered segment still count.
        while (nextInput < state.inputEventCount)
        {
            const int last = groupEnd(nextInput);
            applyGroup(nextInput, last);
            nextInput = last;
        }
    }

    //==========================================================================
    // What the editor sees.

    void publishSilence() noexcept
    {
        parts.notesCanSound.store(false, std::memory_order_relaxed);
        parts.playingSectionIndex.store(-1, std::memory_order_relaxed);
        parts.sectionProgress.store(0.0f, std::memory_order_relaxed);
        resetPlayPosition();
    }

    void resetPlayPosition() noexcept
    {
        parts.playingPatternIndex.store(-1, std::memory_order_relaxed);
        state.playPosition.reset();
    }

    void publishPosition() noexcept
    {
        state.lastBlockStartBeat = ppq;
        state.lastBlockSamples = n;
        state.lastBlockEndBeat = blockEnd;
        parts.notesCanSound.store(canSound, std::memory_order_relaxed);
        const int index = state.cursor.index;
        parts.playingSectionIndex.store(index, std::memory_order_relaxed);

        if (index < 0 || index >= static_cast<int>(project->sections.size()))
        {
            parts.sectionProgress.store(0.0f, std::memory_order_relaxed);
            resetPlayPosition();
            return;
        }

        const double offset = std::max(blockEnd - state.sectionStartBeat, 0.0);
        const auto location = locatePattern(project->sections[static_cast<size_t>(index)], offset);
        parts.playingPatternIndex.store(location.patternIndex, std::memory_order_relaxed);

        const double length =
            index < count ? song->sections[static_cast<size_t>(index)].lengthBeats : location.sectionLengthBeats;
        const double inPass = length > 0.0 ? std::fmod(offset, length) : 0.0;
        const double progress = length > 0.0 ? std::clamp(inPass / length, 0.0, 1.0) : 0.0;
        parts.sectionProgress.store(static_cast<float>(progress), std::memory_order_relaxed);

        PlayPosition::Values values;
        values.sectionIndex = index;
        values.positionBeats = std::max(inPass - blockBeats, 0.0);
        values.sectionLength = length;
        values.beatsPerSecond = transport.tempo / 60.0;
        values.blockSeconds = blockBeats * 60.0 / transport.tempo;
        values.timestampMs = juce::Time::getMillisecondCounterHiRes();
        state.playPosition.write(values);
    }

    //==========================================================================
    const AudioBlockParts& parts;
    AudioBlockState& state;
    juce::MidiBuffer& midi;
    const int n;

    const Project* project = nullptr;
    const CompiledProject* committed = nullptr;
    const CompiledProject* audition = nullptr;
    const CompiledProject* song = nullptr;
    int count = 0;
    int channel = 1;

    bool canSound = false;
    PitchContext context;
    long groupWindow = 1;
    int nextInput = 0;

    Transport transport;
    double bps = 0.0;
    double ppq = 0.0;
    double blockEnd = 0.0;
    double blockBeats = 0.0;
};
} // namespace

void processAudioBlock(const AudioBlockParts& parts, juce::AudioPlayHead* playHead, juce::AudioBuffer<float>& audio,
                       juce::MidiBuffer& midi)
{
    // Dunvane makes no sound of its own; clear() skips a buffer already marked clear.
    audio.clear();
    BlockRun(parts, midi, std::max(audio.getNumSamples(), 0)).run(playHead);
}
} // namespace Dunvane

//==============================================================================
// The processor's side: its block callback hands its pieces to the algorithm.

void DunvaneAudioProcessor::processBlock(juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
{
    // Nothing replaced while this block runs is freed before it ends.
    const Dunvane::SnapshotReader::Block reading(snapshotReader);
    const Dunvane::AudioBlockParts parts{
        blockState,       currentProject,   committedCompiled,   auditionCompiled,     stopAllRequested,
        restartRequested, refreshRequested, resyncRequested,     pendingSectionSwitch, pendingPlaybackMode,
        hostIsPlaying,    notesCanSound,    playingSectionIndex, playingPatternIndex,  sectionProgress,
        player,           preview,          &telemetry,          sectionParameter};
    Dunvane::processAudioBlock(parts, getPlayHead(), audio, midi);
}

juce::String DunvaneAudioProcessor::getCurrentChordName() const
{
    return blockState.heldChord.chordName();
}

juce::String DunvaneAudioProcessor::getExportChordName() const
{
    if (auto name = getCurrentChordName(); name.isNotEmpty())
        return name;
    const auto project = getProjectSnapshot();
    return project != nullptr ? project->previewChord : juce::String();
}

int DunvaneAudioProcessor::getHeldNotes(int* pitches) const
{
    return blockState.heldChord.copyPitches(pitches);
}

bool DunvaneAudioProcessor::readPlayPosition(Dunvane::PlayPosition::Values& values) const
{
    return blockState.playPosition.read(values);
}
