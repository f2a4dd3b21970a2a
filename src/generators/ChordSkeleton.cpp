/*
 * Reduces a Pattern of written chords to a list of chords with pitches and named functions, plus
 * the merged stretches where notes sound. buildChordSkeleton prepares a PerformanceContext with a
 * placeholder groove, and only then reads chord starts, pitch spans and section end from it.
 * soundingIntervals turns the spans into coverage, while chordFunctions supplies the root and
 * intervals of each chord. The caller's skeleton is assigned only once at least one chord has
 * tones.
 */
#include "generators/ChordSkeleton.h"

#include <algorithm>

namespace Dunvane
{
std::vector<std::pair<double, double>> soundingIntervals(const std::map<int, std::vector<Interval>>& pitchSpans)
{
    std::vector<std::pair<double, double>> all;
    for (const auto& [pitch, spans] : pitchSpans)
        all.insert(all.end(), spans.begin(), spans.end());
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<std::pair<double, double>> joined;
    for (const auto& span : all)
    {
        // Sorting by start means only the last joined stretch can touch the next span. The max
        // matters for nested spans: 0-2, 1-1.5 and 2-3 join to 0-3, where plain assignment would
        // first shorten the end to 1.5.
        if (!joined.empty() && span.first <= joined.back().second + 1e-9)
            joined.back().second = std::max(joined.back().second, span.second);
        else
            joined.push_back(span);
    }
    return joined;
}

juce::Result buildChordSkeleton(const Performance& chords, ChordSkeleton& result)
{
    PerformanceContext context(chords);

    // The preparation needs a rhythm to pass its checks; its hits go unused.
    Groove groove;
    groove.rhythm = parseRhythm(3, "Xxxxxxxx");
    groove.followsChords = false;
    groove.lowestNote.reset();
    groove.octaves = 1;
    groove.length = 0.6;
    groove.variation = 0;
    groove.ending = 0;
    groove.seed = 1;
    groove.exemptChanges.clear();

    if (auto prepared = context.prepare(groove); prepared.failed())
        return prepared;

    ChordSkeleton skeleton;
    skeleton.coverage = soundingIntervals(context.pitchSpans);
    skeleton.lengthBeats = context.sectionEnd;

    const auto count = context.chordStarts.size();
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto tones = context.tonesOfChord(i);
        if (tones.empty())
            continue;

        SkeletonChord chord;
        chord.start = context.chordStarts[i];
        // The end comes from the context's timeline, not from the next kept chord. With starts 0,
        // 4 and 8 and no tones at 4, the first chord ends at 4 and a gap follows until 8.
        chord.end = i + 1 < count ? context.chordStarts[i + 1] : skeleton.lengthBeats;
        for (const auto& tone : tones)
            chord.pitches.push_back(tone.pitch);
        std::sort(chord.pitches.begin(), chord.pitches.end());
        // unique drops only adjacent equals, so it depends on the sort above.
        chord.pitches.erase(std::unique(chord.pitches.begin(), chord.pitches.end()), chord.pitches.end());

        const auto functions = chordFunctions(tones);
        chord.root = functions.root;
        chord.third = functions.third;
        chord.hasThird = functions.hasThird;
        chord.fifth = functions.fifth;
        chord.hasFifth = functions.hasFifth;
        chord.seventh = functions.seventh;
        chord.hasSeventh = functions.hasSeventh;
        skeleton.chords.push_back(std::move(chord));
    }

    if (skeleton.chords.empty())
        return juce::Result::fail("There are no chords to write a melody over");

    result = std::move(skeleton);
    return juce::Result::ok();
}
} // namespace Dunvane
