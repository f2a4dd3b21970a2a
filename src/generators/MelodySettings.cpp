/*
 * Supplies the option names and help texts of the melody dialog and derives opening settings from
 * the chords. The texts sit in fixed tables whose positions are the enumerator values, read
 * through two small templates. suggestMelodySettings weighs chord kinds by how long they sound and
 * picks a Mood and a Style from the totals. The two bar-count functions compare the possible Bars
 * values with a Section's length.
 */
#include "generators/MelodySettings.h"

#include "generators/ChordSkeleton.h"

#include <algorithm>
#include <array>
#include <set>

namespace Dunvane
{
namespace
{
// The order must follow MelodyStyle, since the position is the stored value: index 3 is Jazzy, as
// styleJazzy is 3. The other name tables follow their enumerations in the same way.
constexpr std::array<const char*, 6> styleNames{"Pop hook", "Ballad", "Folk", "Jazzy", "Riff", "Cinematic"};
constexpr std::array<const char*, 6> moodNames{"Happy", "Melancholic", "Tense", "Dreamy", "Driving", "Calm"};
constexpr std::array<const char*, 3> lengthNames{"Short & repeated", "Phrase", "Long line"};
constexpr std::array<const char*, 3> spaceNames{"Sung", "Light", "Airy"};

constexpr std::array<const char*, 6> styleTexts{
    "Catchy and singable, with a rhythm you could tap on a table.",
    "Long, sung notes that follow the chords closely.",
    "Plain, stepwise and singable, using the simplest notes of the key.",
    "Swung lines that aim at each chord's richest notes.",
    "A guitar riff: low, muted against ringing, with stops. The Mood picks the kind of riff.",
    "Broad and spacious: long notes and wide, open leaps.",
};

constexpr std::array<const char*, 6> moodTexts{
    "Bright and buoyant, with a line that likes to climb.",
    "Lower, smoother and falling, with a softer touch.",
    "Restless: phrases start after the beat, and the end stays unresolved.",
    "High, slow and floating, with an ending that drifts.",
    "Busy and punchy, with repeated notes and hard accents.",
    "Settled and unhurried: small steps, on the beat, and it comes home.",
};

// Indexed by Mood, not by Style, so a new Mood needs an entry here as well as in moodNames and
// moodTexts.
constexpr std::array<const char*, 6> riffTexts{
    "A boogie of swung root-and-fifth and root-and-sixth on the low strings.",
    "A blues call in the minor pentatonic, a breath, then an answer that comes home.",
    "A muted low pedal chugging under dark power-chord stabs.",
    "A ringing arpeggio whose notes ring over each other.",
    "A gallop, an eighth and two muted sixteenths on every beat, like a running horse.",
    "A muted funk of a few clipped notes, soft scratches between them and plenty of space.",
};

constexpr std::array<const char*, 3> lengthTexts{
    "A one- or two-bar idea that comes back throughout the Section.",
    "Phrases that ask, then answer; the last one ends the Section.",
    "One line that keeps developing to the end of the Section.",
};

constexpr std::array<const char*, 3> spaceTexts{
    "Notes sing on to the next one.",
    "Shorter notes, with a breath between phrases.",
    "Short notes in small groups, with real silences between them.",
};

template <std::size_t N>
juce::StringArray namesOf(const std::array<const char*, N>& names)
{
    juce::StringArray result;
    for (const auto* name : names)
        result.add(name);
    return result;
}

template <std::size_t N>
juce::String textOf(const std::array<const char*, N>& texts, int index)
{
    if (index < 0 || index >= static_cast<int>(N))
        return {};
    return texts[static_cast<std::size_t>(index)];
}
} // namespace

int MelodySettings::minimumRangeSpan() const noexcept
{
    if (style != styleRiff)
        return 1;
    return mood == moodMelancholic ? 3 : 2;
}

juce::StringArray melodyStyleNames()
{
    return namesOf(styleNames);
}
juce::StringArray melodyMoodNames()
{
    return namesOf(moodNames);
}
juce::StringArray melodyLengthNames()
{
    return namesOf(lengthNames);
}
juce::StringArray melodySpaceNames()
{
    return namesOf(spaceNames);
}

juce::String melodyStyleDescription(int style)
{
    return textOf(styleTexts, style);
}
juce::String melodyMoodDescription(int mood)
{
    return textOf(moodTexts, mood);
}
juce::String melodyLengthDescription(int length)
{
    return textOf(lengthTexts, length);
}
juce::String melodySpaceDescription(int space)
{
    return textOf(spaceTexts, space);
}
juce::String riffDescription(int mood)
{
    return textOf(riffTexts, mood);
}

MelodySettings suggestMelodySettings(const Performance& chordSource, const ScaleSpec& scale)
{
    MelodySettings settings;
    ChordSkeleton skeleton;
    // Without a usable skeleton the default settings stand: Happy and Pop hook.
    if (buildChordSkeleton(chordSource, skeleton).failed())
        return settings;

    double total = 0.0, dreamy = 0.0, rich = 0.0;
    for (const auto& chord : skeleton.chords)
    {
        // A chord whose end lies before its start weighs nothing rather than reducing the totals.
        const double d = std::max(0.0, chord.end - chord.start);
        // Holds the intervals above the root; the added 24 keeps the sum from going negative for a
        // root in 0 .. 11. Pitch 64 over root 9 gives (4 - 9 + 24) % 12 = 7, a fifth.
        std::set<int> s;
        for (const int pitch : chord.pitches)
            s.insert(((pitch % 12) - chord.root + 24) % 12);
        const auto has = [&s](int i) { return s.count(i) > 0; };
        const bool third = has(3) || has(4);

        // One chord can count in both sums below: intervals 0, 4, 7 and 11 are dreamy and rich at
        // once.
        total += d;
        // Major sevenths, added ninths and suspended chords.
        if ((has(4) && has(11)) || (third && has(2)) || (!third && (has(2) || has(5))))
            dreamy += d;
        // A seventh, ninth or sixth.
        if (has(10) || has(11) || has(2) || has(9))
            rich += d;
    }

    const auto spans = static_cast<double>(skeleton.chords.size());
    // Half of the sounding time is enough for Dreamy. It is tested before Calm, so long dreamy
    // chords stay Dreamy; Calm needs chords that average 8 beats, less a rounding margin.
    if (scale.name.containsIgnoreCase("lydian") || (total > 0.0 && 2.0 * dreamy >= total))
        settings.mood = moodDreamy;
    else if (spans > 0.0 && total / spans >= 7.999999999)
        settings.mood = moodCalm;
    else
        settings.mood = moodHappy;

    // Jazzy needs three quarters of the time in rich chords: 12 of 16 beats pass, as 48 >= 48, and
    // 11 do not.
    settings.style = total > 0.0 && 4.0 * rich >= 3.0 * total ? styleJazzy : stylePopHook;
    return settings;
}

// A count that exactly fills the Section is left out, so 32 beats give 1, 2 and 4. The margin
// keeps a rounding error in the length from letting the equal count in.
std::vector<int> barCountsShorterThan(double lengthBeats)
{
    std::vector<int> result;
    for (const int bars : {1, 2, 4, 8, 16})
        if (bars * 4.0 < lengthBeats - 1e-9)
            result.push_back(bars);
    return result;
}

// For 32 beats, 8 bars reach the end without passing it, so just 16 is returned; from 64 beats on
// the list is empty.
std::vector<int> barCountsLongerThan(double lengthBeats)
{
    std::vector<int> result;
    for (const int bars : {8, 16})
        if (bars * 4.0 > lengthBeats + 1e-9)
            result.push_back(bars);
    return result;
}
} // namespace Dunvane
