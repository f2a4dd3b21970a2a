#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

// What a host hands a MIDI plug-in and what comes back: a play head the test
// moves by hand, and a checker of the MIDI stream that the plug-in answers with.
//
// The checker follows a plug-in's MIDI output block by block and keeps which keys sound
// and whether the sustain pedal is down on each channel, so that tests can
// state what a listener would hear. It records every broken rule as a text:
// - a note-on for a key that is already sounding;
// - an event outside the block [0, n);
// - after a checkpoint block, a key (or a pedal) that sounded before it and
//   was not released in it, unless the test allows that key to carry on;
// - at expectSilence, anything still sounding.

namespace Dunvane::test
{
class MidiStreamChecker
{
public:
    struct Event
    {
        int sample = 0;
        juce::MidiMessage message;
    };

    // The next block fed is a checkpoint: everything sounding now must stop in
    // it. Keys in `carriedOn` (MIDI note numbers) may sound on.
    void checkpoint(std::vector<int> carriedOn = {})
    {
        checkpointPending = true;
        allowed = std::move(carriedOn);
        before = sounding;
        pedalBefore = pedal;
    }

    void feed(const juce::MidiBuffer& block, int sampleCount, const std::string& where = {})
    {
        lastBlock.clear();
        std::array<std::array<bool, 128>, 16> released{};
        std::array<bool, 16> pedalLifted{};

        for (const auto metadata : block)
        {
            const auto message = metadata.getMessage();
            lastBlock.push_back({metadata.samplePosition, message});

            if (metadata.samplePosition < 0 || metadata.samplePosition >= sampleCount)
                fail(where, "event at sample " + std::to_string(metadata.samplePosition) + " of a block of "
                                + std::to_string(sampleCount));

            const int channel = message.getChannel();
            if (channel < 1 || channel > 16)
                continue;
            auto& keys = sounding[static_cast<size_t>(channel - 1)];

            if (message.isNoteOn())
            {
                auto& key = keys[static_cast<size_t>(message.getNoteNumber())];
                if (key)
                    fail(where, "note-on of sounding key " + std::to_string(message.getNoteNumber()) + " on channel "
                                    + std::to_string(channel));
                key = true;
                ++noteOnCount;
            }
            else if (message.isNoteOff())
            {
                keys[static_cast<size_t>(message.getNoteNumber())] = false;
                released[static_cast<size_t>(channel - 1)][static_cast<size_t>(message.getNoteNumber())] = true;
            }
            else if (message.isAllNotesOff() || message.isAllSoundOff())
            {
                keys.fill(false);
                released[static_cast<size_t>(channel - 1)].fill(true);
            }
            else if (message.isSustainPedalOn())
            {
                pedal[static_cast<size_t>(channel - 1)] = true;
            }
            else if (message.isSustainPedalOff())
            {
                pedal[static_cast<size_t>(channel - 1)] = false;
                pedalLifted[static_cast<size_t>(channel - 1)] = true;
            }
        }

        if (checkpointPending)
        {
            checkpointPending = false;
            for (size_t c = 0; c < 16; ++c)
            {
                for (size_t note = 0; note < 128; ++note)
                {
                    if (!before[c][note] || released[c][note])
                        continue;
                    if (std::find(allowed.begin(), allowed.end(), static_cast<int>(note)) != allowed.end())
                        continue;
                    fail(where, "key " + std::to_string(note) + " on channel " + std::to_string(c + 1)
                                    + " still sounds after the checkpoint");
                }
                if (pedalBefore[c] && !pedalLifted[c])
                    fail(where, "pedal on channel " + std::to_string(c + 1) + " still down after the checkpoint");
            }
        }
    }

    void expectSilence(const std::string& where = {})
    {
        for (size_t c = 0; c < 16; ++c)
        {
            for (size_t note = 0; note < 128; ++note)
                if (sounding[c][note])
                    fail(where,
                         "key " + std::to_string(note) + " on channel " + std::to_string(c + 1) + " sounds at the end");
            if (pedal[c])
                fail(where, "pedal on channel " + std::to_string(c + 1) + " is down at the end");
        }
    }

    bool isSounding(int channel, int note) const
    {
        return sounding[static_cast<size_t>(channel - 1)][static_cast<size_t>(note)];
    }

    int soundingCount() const
    {
        int total = 0;
        for (const auto& keys : sounding)
            for (const bool key : keys)
                total += key ? 1 : 0;
        return total;
    }

    const std::vector<std::string>& problems() const noexcept
    {
        return found;
    }

    const std::vector<Event>& lastBlockEvents() const noexcept
    {
        return lastBlock;
    }

    long noteOns() const noexcept
    {
        return noteOnCount;
    }

private:
    void fail(const std::string& where, const std::string& what)
    {
        found.push_back(where.empty() ? what : where + ": " + what);
    }

    using KeyMap = std::array<std::array<bool, 128>, 16>;
    KeyMap sounding{};
    KeyMap before{};
    std::array<bool, 16> pedal{};
    std::array<bool, 16> pedalBefore{};
    bool checkpointPending = false;
    std::vector<int> allowed;
    std::vector<std::string> found;
    std::vector<Event> lastBlock;
    long noteOnCount = 0;
};

// A host transport the test sets field by field. Everything is optional as
// in JUCE's PositionInfo; the last bar start follows the position unless the
// test leaves it out.
class FakePlayHead final : public juce::AudioPlayHead
{
public:
    bool hasPosition = true; // false: getPosition() answers nothing at all
    bool playing = false;
    juce::Optional<double> bpm{120.0};
    juce::Optional<TimeSignature> signature{TimeSignature{4, 4}};
    juce::Optional<double> ppq{0.0};
    bool givesBarStart = true;
    double hostBeatsPerBar = 4.0; // how the host itself counts bars

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!hasPosition)
            return {};

        PositionInfo info;
        info.setIsPlaying(playing);
        info.setBpm(bpm);
        info.setTimeSignature(signature);
        info.setPpqPosition(ppq);
        if (givesBarStart && ppq.hasValue() && std::isfinite(*ppq))
            info.setPpqPositionOfLastBarStart(std::floor(*ppq / hostBeatsPerBar) * hostBeatsPerBar);
        return info;
    }

    // Moves the position on by one block of samples at the host's tempo.
    void advance(int samples, double sampleRate)
    {
        if (playing && hasPosition && ppq.hasValue())
            ppq = *ppq + samples * (bpm.hasValue() ? *bpm : 120.0) / (60.0 * sampleRate);
    }
};
} // namespace Dunvane::test
