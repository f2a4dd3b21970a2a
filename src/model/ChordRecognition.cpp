/*
 * Tracks which keys are down and names the chord that a set of pitch classes spells. HeldNotes
 * keeps a flag per channel and key beside a sorted list of distinct pitches: a pitch enters the
 * list when its first channel presses it and leaves when its last channel lets go. For naming,
 * chordNameForPitchClasses puts the bass first, lets chordRootOf pick the root by scoring triads,
 * and then reads the quality from the intervals above that root.
 */
#include "model/ChordRecognition.h"

#include "model/ChordSymbols.h"

#include <algorithm>

namespace Dunvane
{
namespace
{
bool isValidKey(int channel, int note) noexcept
{
    // Channels count from 1 and the flag array from 0, so this check must come before the channel
    // - 1 indexing.
    return channel >= 1 && channel <= HeldNotes::channelCount && note >= 0 && note < HeldNotes::noteCount;
}

// Triad shapes a held chord is scored against, as pitch-class sets above the root.
constexpr PitchClassMask triadTemplates[] = {
    (1u << 0) | (1u << 4) | (1u << 7), // major
    (1u << 0) | (1u << 3) | (1u << 7), // minor
    (1u << 0) | (1u << 3) | (1u << 6), // diminished
    (1u << 0) | (1u << 4) | (1u << 8), // augmented
    (1u << 0) | (1u << 5) | (1u << 7), // suspended fourth
};
} // namespace

bool HeldNotes::noteOn(int channel, int note) noexcept
{
    if (!isValidKey(channel, note))
        return false;

    auto& flag = heldOnChannel[static_cast<size_t>(channel - 1)][static_cast<size_t>(note)];

    if (flag != 0)
        return false;

    // Asked before the flag is set; afterwards the key's own flag would make the answer true every
    // time.
    const auto heldElsewhere = isHeldOnAnyChannel(note);
    flag = 1;

    if (heldElsewhere)
        return false;

    const auto begin = heldPitches.begin();
    const auto end = begin + heldCount;
    const auto insertAt = std::lower_bound(begin, end, note);

    // With 16 pitches listed there is no room to shift. The flag stays set, so the key still
    // counts as held although it is not in the list.
    if ((insertAt != end && *insertAt == note) || heldCount == maxListed)
        return false;

    // Opens a gap at the insertion point: adding 64 to {60, 67} first moves 67 one place right.
    // Copying from the back keeps the overlapping ranges from overwriting each other.
    std::copy_backward(insertAt, end, end + 1);
    *insertAt = note;
    ++heldCount;
    return true;
}

bool HeldNotes::noteOff(int channel, int note) noexcept
{
    if (!isValidKey(channel, note))
        return false;

    auto& flag = heldOnChannel[static_cast<size_t>(channel - 1)][static_cast<size_t>(note)];

    if (flag == 0)
        return false;

    flag = 0;
    // A pitch still held on another channel stays listed, and the caller is told that nothing
    // changed.
    return !isHeldOnAnyChannel(note) && removeHeldPitch(note);
}

bool HeldNotes::releaseChannel(int channel) noexcept
{
    // Note 0 is a valid key, so this tests just the channel.
    if (!isValidKey(channel, 0))
        return false;

    auto& flags = heldOnChannel[static_cast<size_t>(channel - 1)];
    bool changed = false;

    for (int note = 0; note < noteCount; ++note)
    {
        auto& flag = flags[static_cast<size_t>(note)];

        if (flag == 0)
            continue;

        // Cleared before the question below, which would otherwise find this channel's own flag.
        flag = 0;

        if (!isHeldOnAnyChannel(note) && removeHeldPitch(note))
            changed = true;
    }

    return changed;
}

bool HeldNotes::isHeldOnAnyChannel(int note) const noexcept
{
    if (note < 0 || note >= noteCount)
        return false;

    return std::any_of(heldOnChannel.begin(), heldOnChannel.end(),
                       [note](const auto& flags) { return flags[static_cast<size_t>(note)] != 0; });
}

bool HeldNotes::removeHeldPitch(int note) noexcept
{
    const auto begin = heldPitches.begin();
    const auto end = begin + heldCount;
    const auto found = std::lower_bound(begin, end, note);

    if (found == end || *found != note)
        return false;

    // Closes the gap by moving the higher pitches down. The slot after the last pitch keeps its
    // old value, so entries from heldCount on mean nothing.
    std::copy(found + 1, end, found);
    --heldCount;
    return true;
}

int HeldNotes::lowestPitchClass() const noexcept
{
    return heldCount > 0 ? pitchClassOf(heldPitches[0]) : 0;
}

PitchClassMask HeldNotes::pitchClassMask() const noexcept
{
    PitchClassMask mask = 0;

    for (int i = 0; i < heldCount; ++i)
        mask = static_cast<PitchClassMask>(mask | (1u << pitchClassOf(heldPitches[static_cast<size_t>(i)])));

    return mask;
}

// Tries the pitch class of each given pitch as root against each triad shape. For E, G, C the root
// C fits the major shape with 3 + 3 + 3 = 9, while the bass E reaches at most 6, so the result is
// C.
int chordRootOf(const int* pitches, int count) noexcept
{
    if (pitches == nullptr || count < 1)
        return 0;

    const auto bass = pitchClassOf(pitches[0]);
    auto result = bass;
    auto best = -1;

    for (int c = 0; c < count; ++c)
    {
        const auto candidate = pitchClassOf(pitches[c]);

        for (const auto shape : triadTemplates)
        {
            int score = 0;

            for (int i = 0; i < count; ++i)
            {
                const auto inShape = maskContains(shape, pitches[i] - candidate);

                // With the bass as root, the top note weighs more when it fits and
                // costs nothing when it does not.
                if (candidate == bass && i == count - 1)
                    score += inShape ? 4 : 0;
                else
                    score += inShape ? 3 : -1;
            }

            // A strict comparison keeps the earlier candidate on a tie, and the bass is tried
            // first.
            if (score > best)
            {
                best = score;
                result = candidate;
            }
        }
    }

    return result;
}

juce::String chordNameForPitchClasses(PitchClassMask mask, int bassPitchClass)
{
    mask &= 0x0fff;

    if (mask == 0)
        return {};

    const auto bass = pitchClassOf(bassPitchClass);
    std::array<int, 12> classes{};
    int count = 0;

    // A bass outside the set takes no part in the scoring; it still shows after the slash, as in
    // C/D for C, E, G over D.
    if (maskContains(mask, bass))
        classes[static_cast<size_t>(count++)] = bass;

    // The remaining classes follow in ascending order, so the last of them is what chordRootOf
    // treats as the top note.
    for (int pc = 0; pc < 12; ++pc)
        if (pc != bass && maskContains(mask, pc))
            classes[static_cast<size_t>(count++)] = pc;

    const auto root = chordRootOf(classes.data(), count);
    const auto has = [&](int interval) { return maskContains(mask, root + interval); };

    const char* quality = "";

    // Sevenths are tested before triads, since their sets contain the triad as well. For A, C, E,
    // G over A the root A wins with 9 against 8 for C, and the intervals 3, 7 and 10 give Am7
    // before the plain minor test is reached.
    if (has(3) && has(6) && (has(9) || has(10)))
        quality = has(9) ? "dim7" : "m7b5";
    else if (has(4) && has(7) && (has(11) || has(10)))
        quality = has(11) ? "maj7" : "7";
    else if (has(3) && has(7) && has(10))
        quality = "m7";
    else if (has(4) && has(8))
        quality = "aug";
    else if (has(3) && (has(6) || has(7)))
        quality = has(6) ? "dim" : "m";
    else if (has(2) && has(7))
        quality = "sus2";
    else if (has(5) && has(7))
        quality = "sus4";
    else if (has(4) || has(3))
        quality = "";
    else if (has(7))
        quality = "5";

    auto name = sharpNoteNames()[static_cast<size_t>(root)] + quality;

    if (bass != root)
        name << "/" << sharpNoteNames()[static_cast<size_t>(bass)];

    return name;
}
} // namespace Dunvane
