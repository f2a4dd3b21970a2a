/*
 * Builds a one-line English summary of a melody from counts filled in beforehand. The tests run
 * from the special cases to the general one and the first that fits returns, so their order
 * matters: repeated bars, riffs, short ideas, long lines, then phrases told by their lengths.
 * numberWord spells the phrase count when the lengths are equal.
 */
#include "generators/MelodyReport.h"

#include <array>
#include <set>

namespace Dunvane
{
namespace
{
juce::String bars(int n)
{
    return juce::String(n) + (n == 1 ? " bar" : " bars");
}

juce::String times(int n)
{
    return n == 1 ? juce::String("once") : juce::String(n) + " times";
}
} // namespace

juce::String numberWord(int n, bool capitalised)
{
    static constexpr std::array<const char*, 13> words{"zero",  "one",   "two",  "three", "four",   "five",  "six",
                                                       "seven", "eight", "nine", "ten",   "eleven", "twelve"};
    juce::String word = n >= 0 && n <= 12 ? juce::String(words[static_cast<std::size_t>(n)]) : juce::String(n);
    if (capitalised && word.isNotEmpty())
        word = word.substring(0, 1).toUpperCase() + word.substring(1);
    return word;
}

juce::String describeMelodyReport(const MelodyReport& r)
{
    if (r.phrases.empty())
        return {};

    // The prefix goes before the text of a copy with barsWritten cleared, so the call recurses
    // once and then takes an ordinary case. With 4 bars and 2 repeats the line starts "4 bars, 2
    // times".
    if (r.barsWritten >= 1 && r.repeats >= 2)
    {
        auto rest = r;
        rest.barsWritten = 0;
        return juce::String(r.barsWritten) + (r.barsWritten == 1 ? " bar, " : " bars, ") + juce::String(r.repeats)
               + " times " + juce::String::charToString(0x00B7) + " " + describeMelodyReport(rest);
    }

    if (r.riffBars > 0 && r.length == 0)
        return "A " + juce::String(r.riffBars) + "-bar riff, " + times(r.riffRepeats);
    if (r.riffBars > 0 && r.length == 2)
        return (r.secondRiff ? "A riff, then a second one, over " : "One riff over ") + bars(r.barCount);

    if (r.riffBars <= 0 && r.length == 0)
    {
        // Lengths are held in half bars: 1 is 2 beats, and 4 gives "A 2-bar idea".
        const juce::String idea =
            r.ideaHalfBars == 1 ? juce::String("A 2-beat idea") : "A " + juce::String(r.ideaHalfBars / 2) + "-bar idea";
        return idea + ", " + times(r.ideaRepeats);
    }
    if (r.riffBars <= 0 && r.length == 2)
        return "One long line over " + bars(r.barCount);

    std::vector<int> lengths;
    for (const auto& phrase : r.phrases)
        lengths.push_back(phrase.lastBar - phrase.firstBar + 1);

    if (lengths.size() == 1)
        return "One phrase of " + bars(lengths.front());

    // The set sorts the lengths and drops duplicates, so 4, 2 and 4 bars read "Phrases of 2 and 4
    // bars".
    const std::set<int> distinct(lengths.begin(), lengths.end());
    if (distinct.size() == 1)
        return numberWord(static_cast<int>(lengths.size()), true) + " phrases of " + bars(lengths.front());

    juce::StringArray parts;
    for (const int n : distinct)
        parts.add(juce::String(n));
    // At least two distinct lengths get here, so the list is not empty once the largest is taken
    // off.
    const auto largest = parts[parts.size() - 1];
    parts.remove(parts.size() - 1);
    return "Phrases of " + parts.joinIntoString(", ") + " and " + largest + " bars";
}
} // namespace Dunvane
