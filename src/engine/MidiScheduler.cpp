/*
 * Each rendering, chasing, reconciling or stopping call wraps the caller's buffer in a short-lived
 * MidiBufferWriter and works on voiceList and pedal, which carry over from one block to the next.
 * renderWindow releases what ended by the window's start, then walks each pass of the timeline in
 * beat order, cutting progression tones and starting notes, then pressing pedals, and last
 * releases what ends inside the window. startNote is the one place a voice becomes active, and
 * stopVoice or reset makes it idle again. Beats are absolute: pass number times timeline length
 * plus the position within the timeline. The note, span and pedal lists must be sorted by
 * startBeat, because the searches and early exits depend on it.
 */
#include "engine/MidiScheduler.h"

#include "engine/Variation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Dunvane
{
namespace
{
constexpr double infinity = std::numeric_limits<double>::infinity();

// Notes starting this close before a window's end belong to the next window,
// so consecutive windows never start a note twice or miss one.
constexpr double windowEpsilon = 1e-9;

// Two notes of one pitch starting this close together sound as one.
constexpr double duplicateBeats = 0.01;

// The smallest time after t: voices that end at or before t end before it.
double justAfter(double t) noexcept
{
    // The release steps test endBeat < time strictly, so passing justAfter(4.0) also releases a
    // voice ending at exactly 4.0, while passing 4.0 itself leaves it sounding.
    return std::nextafter(t, infinity);
}

int midiChannel(int channel) noexcept
{
    return std::clamp(channel, 1, 16);
}

// Velocity stays at 1 or more because MIDI reads a note-on with velocity 0 as a note-off, which
// would leave a voice marked active with nothing sounding.
juce::MidiMessage noteOnMessage(int channel, int pitch, int velocity) noexcept
{
    return juce::MidiMessage::noteOn(midiChannel(channel), std::clamp(pitch, 0, 127),
                                     static_cast<juce::uint8>(std::clamp(velocity, 1, 127)));
}

// Clamps channel and pitch exactly as noteOnMessage does, so a voice stored with pitch 130 is
// started and stopped as 127.
juce::MidiMessage noteOffMessage(int channel, int pitch) noexcept
{
    return juce::MidiMessage::noteOff(midiChannel(channel), std::clamp(pitch, 0, 127));
}

juce::MidiMessage controllerMessage(int channel, int controller, int value) noexcept
{
    return juce::MidiMessage::controllerEvent(midiChannel(channel), controller, value);
}

// Gives the index into Voice::endByKind: 0 for Pattern notes, 1 for every other kind.
int kindSlot(std::uint8_t kind) noexcept
{
    return kind == 0 ? 0 : 1;
}

// floor, unlike a plain cast, keeps negative beats in the pass before: beat -0.5 with length 4 is
// pass -1, not 0. lengthBeats must be above zero, which callers check first.
std::int64_t passOf(double beat, double lengthBeats) noexcept
{
    return static_cast<std::int64_t>(std::floor(beat / lengthBeats));
}
} // namespace

//==============================================================================
MidiBufferWriter::MidiBufferWriter(juce::MidiBuffer& target, int capacityBytes) noexcept
    : buffer(target), capacity(capacityBytes)
{
}

bool MidiBufferWriter::hasRoomToStart() const noexcept
{
    if (capacity <= 0)
        return true;
    const int free = capacity - buffer.data.size();
    // The one extra event is the message about to be written. With 32 voices the reserve is 2 * 33
    // + 2 = 68 events, so a start needs 69 * 9 = 621 free bytes and leaves 612 for releases.
    return free >= (reservedEvents + 1) * bytesPerEvent;
}

void MidiBufferWriter::add(const juce::MidiMessage& message, int sample)
{
    const auto* raw = message.getRawData();
    const int rawSize = message.getRawDataSize();

    // Only short channel messages take the fast path; anything else (which
    // the scheduler never sends) goes through addEvent and is re-learned.
    if (rawSize < 1 || raw[0] < 0x80 || raw[0] >= 0xf0)
    {
        buffer.addEvent(message, sample);
        lastKnown = false;
        return;
    }

    if (!lastKnown)
    {
        // For an empty buffer the lowest int makes any sample count as not earlier, so the first
        // message is appended directly.
        lastSample = buffer.isEmpty() ? std::numeric_limits<int>::min() : buffer.getLastEventTime();
        lastKnown = true;
    }

    if (sample < lastSample)
    {
        // Earlier than something already there: addEvent finds its place
        // after every message at or before its sample. The last sample stays.
        buffer.addEvent(message, sample);
        return;
    }

    // addEvent would walk to the end and insert there; write the same bytes
    // (sample, size, message) at the end directly.
    const int size = std::min(rawSize, juce::MidiMessage::getMessageLengthFromFirstByte(raw[0]));
    const auto size16 = static_cast<juce::uint16>(size);
    const auto sample32 = static_cast<juce::int32>(sample);
    // Three message bytes are enough: status bytes 0x80 to 0xef begin messages of two or three
    // bytes, and everything else has left through addEvent above.
    juce::uint8 bytes[sizeof(juce::int32) + sizeof(juce::uint16) + 3];
    // The parts are copied one by one because the record is packed without padding, in the layout
    // MidiBuffer reads back: 4 + 2 + 3 = 9 bytes for a note-on.
    std::memcpy(bytes, &sample32, sizeof(sample32));
    std::memcpy(bytes + sizeof(sample32), &size16, sizeof(size16));
    std::memcpy(bytes + sizeof(sample32) + sizeof(size16), raw, static_cast<size_t>(size));
    buffer.data.addArray(static_cast<const juce::uint8*>(bytes),
                         static_cast<int>(sizeof(sample32) + sizeof(size16)) + size);
    lastSample = sample;
}

//==============================================================================
int MidiScheduler::sampleOffsetFor(double t, double beginBeat, double endBeat, int sampleCount) noexcept
{
    // Written as a negated comparison so that a NaN bound also ends here, before the division.
    if (!(beginBeat < endBeat) || sampleCount < 2)
        return 0;

    // For beats 4 to 4.5 over 512 samples, t = 4.25 gives 512 * 0.25 / 0.5 = sample 256.
    const double position = std::floor(sampleCount * (t - beginBeat) / (endBeat - beginBeat) + sampleTolerance);

    if (!(position > 0.0))
        return 0;

    // The limit is applied while the value is still a double, since converting one too large for
    // int is undefined. A t at the window's end lands on the last sample.
    return static_cast<int>(std::min(position, static_cast<double>(sampleCount - 1)));
}

int MidiScheduler::Window::sampleAt(double t) const noexcept
{
    return sampleOffset + sampleOffsetFor(t, begin, end, sampleCount);
}

void MidiScheduler::prepare(double) noexcept
{
    reset();
}

// bufferCapacity is left as it is, so the limit set by keepWithinBufferCapacity outlives a reset.
void MidiScheduler::reset() noexcept
{
    voiceList.fill(Voice{});
    pedal = PedalState{};
}

int MidiScheduler::activeVoiceCount() const noexcept
{
    return static_cast<int>(std::count_if(voiceList.begin(), voiceList.end(), [](const Voice& v) { return v.active; }));
}

// The voice must be active, since each note-off uses the room reserved when its note-on was
// written. The other fields keep old values, which mean nothing until startNote overwrites them.
void MidiScheduler::stopVoice(Voice& voice, int sample, MidiBufferWriter& out)
{
    out.add(noteOffMessage(voice.channel, voice.pitch), sample);
    voice.active = false;
}

// A pedal that is down is released on the channel it was pressed on; the channel argument counts
// only when the pedal is already up.
void MidiScheduler::liftPedal(int channel, int sample, MidiBufferWriter& out)
{
    // A release of a pedal this scheduler did not press owes nothing, so it
    // is made only where a start could be.
    if (pedal.down || out.hasRoomToStart())
        out.add(controllerMessage(pedal.down ? pedal.channel : channel, 64, 0), sample);
    pedal.down = false;
}

//==============================================================================
void MidiScheduler::releaseDueNotes(const Window& window, double time, MidiBufferWriter& out)
{
    // Voices are visited in slot order, not by end time, so a note-off at sample 300 may be added
    // before one at 100; the writer then inserts the earlier one in its place.
    for (auto& voice : voiceList)
    {
        // Held voices end at infinity, so this never releases them.
        if (!voice.active || !(voice.endBeat < time))
            continue;

        const int sample = voice.endBeat <= window.begin ? window.sampleOffset : window.sampleAt(voice.endBeat);
        stopVoice(voice, sample, out);
    }
}

void MidiScheduler::releaseDuePedal(const Window& window, double time, MidiBufferWriter& out)
{
    if (!pedal.down || !(pedal.endBeat < time))
        return;

    const int sample = pedal.endBeat <= window.begin ? window.sampleOffset : window.sampleAt(pedal.endBeat);
    out.add(controllerMessage(pedal.channel, 64, 0), sample);
    pedal.down = false;
}

// A Section whose progression is silent cuts, at each of its Pattern starts,
// the progression tones still sounding from an audible progression before it.
void MidiScheduler::runSpanStep(const CompiledTimeline& timeline, const Window& window, double passStart,
                                std::size_t& span, double limit, MidiBufferWriter& out)
{
    // span is the caller's cursor: it starts at 0 for each pass and only moves forward, so
    // repeated calls with rising limits handle each span once. limit itself is excluded.
    while (span < timeline.spans.size() && passStart + timeline.spans[span].startBeat < limit)
    {
        const auto& current = timeline.spans[span++];
        const double spanStart = passStart + current.startBeat;

        // The cursor restarts in every window, so spans that finished before this window come up
        // again and are passed over.
        if (window.begin >= spanStart + current.lengthBeats)
            continue;

        // A span already running when the window opens is applied at the window's start: one from
        // beat 8 to 12 cuts at 9 in a window beginning at 9.
        const double cut = std::max(spanStart, window.begin);
        // Voices that end by themselves up to the cut are released first, at their own samples
        // rather than at the cut.
        releaseDueNotes(window, justAfter(cut), out);
        const int sample = window.sampleAt(cut);

        for (auto& voice : voiceList)
        {
            if (!voice.active)
                continue;

            // Takes away only the progression's share. With a cut at 5, ends of {6, 9} leave the
            // voice sounding until 6, while {-infinity, 9} stops it now. A held Pattern note keeps
            // its infinite end.
            voice.endByKind[1] = -infinity;
            voice.endBeat = voice.endByKind[0];

            if (voice.endByKind[0] <= cut)
                stopVoice(voice, sample, out);
        }
    }
}

// start and end are absolute beats and kind is an endByKind index. Any active voice on the same
// channel and pitch is continued, extended or stopped before a new one is chosen, so at most one
// voice sounds per channel and pitch. That matters because a note-off names only channel and
// pitch.
void MidiScheduler::startNote(int pitch, int velocity, int channel, int kind, double start, double end, int sample,
                              bool hold, std::uint32_t key, MidiBufferWriter& out)
{
    // A held note whose pitch changes (a chord change under an adaptive
    // target) stops its old pitch before the new one starts.
    if (hold)
        for (auto& voice : voiceList)
            if (voice.active && voice.hold && voice.holdKey == key && voice.pitch != pitch)
                stopVoice(voice, sample, out);

    for (auto& voice : voiceList)
    {
        if (!voice.active || voice.channel != channel || voice.pitch != pitch)
            continue;

        if (hold && voice.hold)
        {
            // This is also how a held note passes a loop point without a new note-on. Without the
            // new key, a later pitch change or reconcileWithTimeline would look for the previous
            // owner.
            voice.holdKey = key; // the held note sounds on
            return;
        }

        // A Pattern note from 4 to 5 and a progression tone from 4 to 8 share one note-on:
        // endByKind becomes {5, 8} and endBeat 8. The second note's velocity is not used.
        if (std::abs(voice.startBeat - start) <= duplicateBeats)
        {
            voice.endBeat = std::max(voice.endBeat, end);
            voice.endByKind[static_cast<size_t>(kind)] = std::max(voice.endByKind[static_cast<size_t>(kind)], end);
            return;
        }

        stopVoice(voice, sample, out); // retrigger
    }

    Voice* target = nullptr;

    for (auto& voice : voiceList)
    {
        if (!voice.active)
        {
            target = &voice;
            break;
        }
    }

    if (target == nullptr)
    {
        // Polyphony is full: steal the voice that would have ended first.
        target = &voiceList[0];

        // Held voices end at infinity, so one is stolen only when every voice is held. On a tie
        // the lower slot goes.
        for (auto& voice : voiceList)
            if (voice.endBeat < target->endBeat)
                target = &voice;

        stopVoice(*target, sample, out);
    }

    // Returning before the voice is filled in keeps it idle, so no note-off is ever sent for a
    // note that was dropped.
    if (!out.hasRoomToStart())
        return; // the block's output is full; its note-offs still fit

    out.add(noteOnMessage(channel, pitch, velocity), sample);

    const double voiceEnd = hold ? infinity : end;
    auto& voice = *target;
    voice.pitch = pitch;
    voice.channel = channel;
    voice.startBeat = start;
    voice.endBeat = voiceEnd;
    voice.active = true;
    // The kind that did not start this note must stay at -infinity, or a progression cut and
    // reconcileWithTimeline would treat it as sustaining the voice.
    voice.endByKind = {-infinity, -infinity};
    voice.endByKind[static_cast<size_t>(kind)] = voiceEnd;
    voice.hold = hold;
    voice.holdKey = key;
}

//==============================================================================
void MidiScheduler::renderWindow(const CompiledTimeline& timeline, double beginBeat, double endBeat, int sampleCount,
                                 const PitchContext& context, juce::MidiBuffer& buffer, int sampleOffset)
{
    const double length = timeline.lengthBeats;

    if (!(beginBeat < endBeat) || !(length > 0.0) || sampleCount < 1)
        return;

    MidiBufferWriter out(buffer, bufferCapacity);
    const Window window{beginBeat, endBeat, sampleCount, sampleOffset};

    // Releases come before any start, so a note repeated at the window's first beat gets its
    // note-off ahead of its note-on at the same sample.
    releaseDueNotes(window, justAfter(beginBeat), out);
    releaseDuePedal(window, justAfter(beginBeat), out);

    const auto firstPass = passOf(beginBeat, length);
    // A window ending exactly at beat 16 of a 16-beat timeline stays in pass 0; the notes of pass
    // 1 belong to the next window.
    const auto lastPass = passOf(endBeat - windowEpsilon, length);

    for (auto pass = firstPass; pass <= lastPass; ++pass)
    {
        const double passStart = static_cast<double>(pass) * length;
        std::size_t span = 0;

        const auto& notes = timeline.notes;
        // Finds the first note not before the window, with the same slack as the end test below.
        // If two windows meet at 4.0000000005, a note at 4 is refused by the first and started by
        // the second.
        auto first = std::partition_point(notes.begin(), notes.end(),
                                          [&](const CompiledNote& n)
                                          { return !(passStart + n.startBeat + windowEpsilon >= beginBeat); });

        for (auto it = first; it != notes.end(); ++it)
        {
            const auto& note = *it;
            const double t = passStart + note.startBeat;

            if (!(t < endBeat - windowEpsilon))
                break;

            // Cuts up to and including t run before the note starts, so a cut on the same beat
            // ends older progression tones but not this one.
            runSpanStep(timeline, window, passStart, span, justAfter(t), out);

            if (!passesChance(note.variationHash, pass, note.chance))
                continue;

            const int pitch = resolvePitch(note.target(), note.octave, context);

            // A negative pitch means the note has nothing to play in this context.
            if (pitch < 0)
                continue;

            // Frees voices that end by t, so that a full set of 32 does not lose a sounding note
            // when one is just ending.
            releaseDueNotes(window, justAfter(t), out);
            startNote(pitch, note.velocity, timeline.channel, kindSlot(note.kind), t, t + note.durationBeats,
                      window.sampleAt(t), note.hold, note.variationHash, out);
        }

        // Handles the spans that start after the pass's last note in this window, which the loop
        // above did not reach.
        runSpanStep(timeline, window, passStart, span, endBeat, out);

        // Pedals follow the notes of the whole pass, so the writer often inserts them at earlier
        // samples. A pedal message sharing a sample with a note-on of this pass comes after it.
        const auto& pedals = timeline.pedals;
        auto firstHold = std::partition_point(pedals.begin(), pedals.end(),
                                              [&](const CompiledPedal& h)
                                              { return !(passStart + h.startBeat + windowEpsilon >= beginBeat); });

        for (auto it = firstHold; it != pedals.end(); ++it)
        {
            const auto& hold = *it;
            const double t = passStart + hold.startBeat;

            if (!(t < endBeat - windowEpsilon))
                break;

            releaseDuePedal(window, justAfter(t), out);
            const int sample = window.sampleAt(t);

            // A hold still down is released before the next press, so the pedal never owes more
            // than one release.
            if (pedal.down)
                out.add(controllerMessage(pedal.channel, 64, 0), sample);
            pedal.down = false;

            if (!out.hasRoomToStart())
                continue;

            out.add(controllerMessage(timeline.channel, 64, hold.value), sample);
            pedal = {timeline.channel, t + hold.durationBeats, true};
        }
    }

    // What ends inside the window stops at its own sample; what ends exactly
    // at its end stops at the first sample of the next window.
    releaseDueNotes(window, endBeat, out);
    releaseDuePedal(window, endBeat, out);
}

void MidiScheduler::chaseNotes(const CompiledTimeline& timeline, double fromBeat, double toBeat,
                               const PitchContext& context, juce::MidiBuffer& buffer, int sample)
{
    const double length = timeline.lengthBeats;
    // Nothing is chased from before beat 0.
    fromBeat = std::max(fromBeat, 0.0);

    if (!(toBeat > fromBeat) || !(length > 0.0))
        return;

    MidiBufferWriter out(buffer, bufferCapacity);
    const auto firstPass = passOf(fromBeat, length);
    const auto lastPass = passOf(toBeat - windowEpsilon, length);

    for (auto pass = firstPass; pass <= lastPass; ++pass)
    {
        const double passStart = static_cast<double>(pass) * length;

        // Progression tones and pedal holds are not chased.
        for (const auto& note : timeline.notes)
        {
            const double t = passStart + note.startBeat;

            // When starting at 2.5, a note from 2 to 3 is chased and one from 1 to 2 is not. A
            // note at toBeat itself is left to the renderWindow call that begins there, whose
            // start test is the exact opposite of this one.
            if (note.kind != 0 || !(t + windowEpsilon >= fromBeat && t < toBeat - windowEpsilon)
                || !(t + note.durationBeats > toBeat))
                continue;

            if (!passesChance(note.variationHash, pass, note.chance))
                continue;

            const int pitch = resolvePitch(note.target(), note.octave, context);

            if (pitch < 0)
                continue;

            // The note keeps its original start and end, so it stops on its proper beat and an
            // edit can still match it by its start.
            startNote(pitch, note.velocity, timeline.channel, 0, t, t + note.durationBeats, sample, note.hold,
                      note.variationHash, out);
        }
    }
}

void MidiScheduler::reconcileWithTimeline(const CompiledTimeline& timeline, double positionBeat,
                                          const PitchContext& context, juce::MidiBuffer& buffer, int sample)
{
    const double length = timeline.lengthBeats;
    MidiBufferWriter out(buffer, bufferCapacity);

    for (auto& voice : voiceList)
    {
        if (!voice.active)
            continue;

        // The ends are rebuilt from the new timeline alone, so a note that was removed or
        // shortened no longer prolongs the voice.
        std::array<double, 2> candidate{-infinity, -infinity};
        bool matched = false;

        if (length > 0.0 && voice.channel == timeline.channel)
        {
            // Uses the pass in which the voice started, not the current one, because the chance
            // test below must be repeated with the values it had then. The slack puts a start a
            // hair below a loop point in the pass it opens.
            const auto pass = passOf(voice.startBeat + windowEpsilon, length);
            const double passStart = static_cast<double>(pass) * length;

            for (const auto& note : timeline.notes)
            {
                const int slot = kindSlot(note.kind);

                // Only kinds already sustaining the voice can keep it: a progression tone added by
                // the edit does not prolong a voice that only a Pattern note started.
                if (voice.endByKind[static_cast<size_t>(slot)] == -infinity)
                    continue;

                if (voice.hold)
                {
                    // Held voices are matched by key rather than by start, since startBeat may
                    // date from an earlier pass or from the Section before.
                    if (!note.hold || note.variationHash != voice.holdKey)
                        continue;
                }
                else if (note.hold || std::abs(passStart + note.startBeat - voice.startBeat) > duplicateBeats)
                {
                    continue;
                }

                if (!passesChance(note.variationHash, pass, note.chance)
                    || resolvePitch(note.target(), note.octave, context) != voice.pitch)
                    continue;

                // Several notes may share the voice, as in startNote, so the latest end of each
                // kind wins.
                auto& end = candidate[static_cast<size_t>(slot)];
                end = std::max(end, passStart + note.startBeat + note.durationBeats);
                matched = true;
            }
        }

        if (matched && voice.hold)
            continue;

        if (matched)
        {
            voice.endByKind = candidate;
            voice.endBeat = std::max(candidate[0], candidate[1]);

            // A note cut from 4..8 to 4..6 while playback is at 7 matches but is already over, so
            // it falls through to the note-off.
            if (voice.endBeat > positionBeat)
                continue;
        }

        stopVoice(voice, sample, out);
    }

    if (!pedal.down)
        return;

    if (length > 0.0 && pedal.channel == timeline.channel)
    {
        const double x = positionBeat + windowEpsilon;
        const double passStart = std::floor(x / length) * length;

        // With a 16-beat timeline and playback at 18, passStart is 16, so a hold from 0 to 4
        // covers 16 to 20 and the pedal now ends at 20. No message is sent, so the value pressed
        // earlier stays in force.
        for (const auto& hold : timeline.pedals)
        {
            const double start = passStart + hold.startBeat;

            if (start <= x && start + hold.durationBeats > positionBeat)
            {
                pedal.endBeat = start + hold.durationBeats;
                return;
            }
        }
    }

    // The new timeline does not hold the pedal here (or plays elsewhere).
    out.add(controllerMessage(pedal.channel, 64, 0), sample);
    pedal.down = false;
}

void MidiScheduler::changeSection(const CompiledTimeline& newTimeline, const PitchContext& context,
                                  juce::MidiBuffer& buffer, int channel, int sample)
{
    MidiBufferWriter out(buffer, bufferCapacity);

    for (auto& voice : voiceList)
    {
        if (!voice.active)
            continue;

        // A held note that the new Section holds on from its first beat keeps
        // sounding; that note takes the voice over when it is played.
        bool keep = false;

        if (voice.hold && newTimeline.channel == voice.channel)
        {
            // Compares pitches rather than keys, because startNote's branch for two held notes
            // then recognises the voice and only changes its key, with no note-off or second
            // note-on.
            for (const auto& note : newTimeline.notes)
            {
                if (note.hold && std::abs(note.startBeat) <= windowEpsilon
                    && resolvePitch(note.target(), note.octave, context) == voice.pitch)
                {
                    keep = true;
                    break;
                }
            }
        }

        if (!keep)
            stopVoice(voice, sample, out);
    }

    liftPedal(channel, sample, out);
}

void MidiScheduler::allNotesOff(juce::MidiBuffer& buffer, int channel, int sample)
{
    MidiBufferWriter out(buffer, bufferCapacity);

    for (auto& voice : voiceList)
        if (voice.active)
            stopVoice(voice, sample, out);

    liftPedal(channel, sample, out);
}

void MidiScheduler::panic(juce::MidiBuffer& buffer, int channel, int sample)
{
    allNotesOff(buffer, channel, sample);
    // Created only after allNotesOff has finished with its own writer, so it learns the buffer's
    // last time afresh. The two messages below are the + 2 in reservedEvents and need no room
    // check.
    MidiBufferWriter out(buffer, bufferCapacity);
    out.add(juce::MidiMessage::allNotesOff(midiChannel(channel)), sample);
    out.add(juce::MidiMessage::allSoundOff(midiChannel(channel)), sample);
}
} // namespace Dunvane
