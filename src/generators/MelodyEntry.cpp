/*
 * Turns melody settings into notes in a Pattern and searches for settings that give a different
 * melody. composeMelodyOverBars runs the generator once, over the whole Section or a shortened
 * one, and lays a shortened result end to end. writeMelody adds ids and a check before it touches
 * the Pattern, while tryMelody keeps just the report. The two searches go through searchRun with
 * one candidate after another and compare the reports, so they write nothing into the Pattern. The
 * observer is the one state kept between calls.
 */
#include "generators/MelodyEntry.h"

#include "generators/MelodyGenerator.h"
#include "generators/MelodyProfile.h"
#include "model/ProjectValidation.h"

#include <algorithm>
#include <set>

namespace Dunvane
{
namespace
{
constexpr double beatTolerance = 1e-9;

std::function<void(const MelodySettings&)>& searchObserver()
{
    static std::function<void(const MelodySettings&)> observer;
    return observer;
}

// The observer hears of a run before it starts, so runs that end without a melody are reported
// too.
std::optional<MelodyReport> searchRun(const Performance& source, const MelodySettings& settings,
                                      const ScaleSpec& key)
{
    if (searchObserver())
        searchObserver()(settings);
    return tryMelody(source, settings, key);
}

using NotePairs = std::set<std::pair<int, int>>;

// Only start and pitch count: melodies that differ just in lengths or velocities compare as equal.
NotePairs notePairs(const MelodyReport& report)
{
    NotePairs pairs;
    for (const auto& note : report.notes)
        pairs.insert({note.tick, note.pitch});
    return pairs;
}

std::size_t commonPairs(const NotePairs& a, const NotePairs& b)
{
    std::size_t n = 0;
    for (const auto& pair : a)
        n += b.count(pair);
    return n;
}

// The Section cut to its first w beats; the progression stays whole.
Performance shortenedSource(const Performance& source, double w)
{
    Performance shortened = source;
    shortened.lengthBeats = w;
    shortened.notes.clear();
    for (auto note : source.notes)
        if (note.startBeat < w - beatTolerance)
        {
            // A note held across the cut keeps the part before it: start 6, length 4 and w 8 leave
            // 2 beats.
            note.durationBeats = std::min(note.durationBeats, w - note.startBeat);
            shortened.notes.push_back(std::move(note));
        }
    shortened.pedal.clear();
    for (auto event : source.pedal)
        if (event.startBeat < w - beatTolerance)
        {
            event.durationBeats = std::min(event.durationBeats, w - event.startBeat);
            shortened.pedal.push_back(std::move(event));
        }
    return shortened;
}
} // namespace

void setMelodySearchObserver(std::function<void(const MelodySettings&)> observer)
{
    searchObserver() = std::move(observer);
}

// With 2 Bars, w is 8 beats, so a Section of 20 beats gets copies at 0, 8 and 16, and the last is
// cut at 20. Zero or fewer Bars, or a w that reaches the Section's end, composes the whole Section
// in one go.
juce::Result composeMelodyOverBars(const Performance& chordSource, const MelodySettings& settings,
                                   const ScaleSpec& key, std::vector<NoteEvent>& notes, MelodyReport& report)
{
    const double length = chordSource.lengthBeats;
    const double w = settings.bars * 4.0;
    if (settings.bars <= 0 || w >= length - beatTolerance)
        return composeMelody(chordSource, settings, key, notes, report);

    std::vector<NoteEvent> scratch;
    // Composing into scratch leaves the caller's notes alone when this run fails.
    if (auto r = composeMelody(shortenedSource(chordSource, w), settings, key, scratch, report); r.failed())
        return r;

    notes.clear();
    int count = 0;
    for (double offset = 0.0; length - beatTolerance > offset; offset += w, ++count)
        for (const auto& note : scratch)
        {
            auto copy = note;
            copy.startBeat += offset;
            if (!(copy.startBeat < length - beatTolerance))
                continue;
            copy.durationBeats = std::min(copy.durationBeats, length - copy.startBeat);
            notes.push_back(std::move(copy));
        }

    // The end comes from the whole progression, not the shortened one: where the last chord note
    // stops, held to the Section's length.
    double end = 0.0;
    for (const auto& note : chordSource.notes)
        end = std::max(end, note.startBeat + note.durationBeats);
    end = std::min(end, length);
    const double tail = settings.space == spaceAiry && settings.style != styleRiff ? 2.0 : 1.5;
    extendMelodyTail(notes, end, tail);

    // The report's notes still describe a single pass; these two fields tell how it was laid out.
    report.barsWritten = settings.bars;
    report.repeats = count;
    return juce::Result::ok();
}

juce::Result validateMelodyPattern(const Performance& pattern)
{
    return validatePatternInOneSectionSong(pattern, "Melody");
}

juce::Result writeMelody(Performance& pattern, const MelodySettings& settings, const ScaleSpec& key,
                         MelodyReport* report)
{
    std::vector<NoteEvent> notes;
    MelodyReport fresh;
    if (auto r = composeMelodyOverBars(pattern, settings, key, notes, fresh); r.failed())
        return r;

    Performance copy = pattern;
    // The old notes are replaced, so just the pedal ids can clash: with a pedal event named
    // melody-0, the first note becomes melody-1.
    std::set<juce::String> used;
    for (const auto& event : copy.pedal)
        used.insert(event.id);
    int n = 0;
    for (auto& note : notes)
    {
        juce::String id;
        do
            id = "melody-" + juce::String(n++);
        while (used.count(id) > 0);
        note.id = id;
        used.insert(id);
    }
    copy.notes = std::move(notes);

    // The validator speaks of projects; the user chose a melody.
    if (validateMelodyPattern(copy).failed())
        return juce::Result::fail(MelodyMessages::noFit);

    // Pattern and report change last, after each step that can fail.
    pattern = std::move(copy);
    if (report != nullptr)
        *report = std::move(fresh);
    return juce::Result::ok();
}

std::optional<MelodyReport> tryMelody(const Performance& chordSource, const MelodySettings& settings,
                                      const ScaleSpec& key)
{
    std::vector<NoteEvent> notes;
    MelodyReport report;
    if (composeMelodyOverBars(chordSource, settings, key, notes, report).failed())
        return std::nullopt;
    return report;
}

std::vector<std::pair<int, int>> melodyOpeningSignature(const MelodyReport& report)
{
    std::vector<std::pair<int, int>> signature;
    signature.reserve(report.openingNotes.size());
    for (const auto& note : report.openingNotes)
        signature.emplace_back(note.tick, note.structural ? note.pitch : -1);
    return signature;
}

MelodySeedChoice chooseNextMelodyVariation(const Performance& chordSource, const MelodySettings& settings,
                                           const ScaleSpec& key)
{
    const auto current = searchRun(chordSource, settings, key);
    if (!current)
        return {static_cast<std::uint32_t>(settings.variation), false};

    const auto pairs = notePairs(*current);
    const int n = current->variableNoteCount;
    // Fifteen per cent of the notes that may vary, rounded up and at least 2: n = 20 gives 399 /
    // 100 = 3, n = 8 gives 2. With n at 0 or 1, one change is enough.
    const int need = n <= 1 ? 1 : std::max(2, (15 * n + 99) / 100);
    const int tries = current->barCount <= 2 ? 64 : 8;

    // The variation number wraps like the seeds do instead of overflowing.
    const auto variationAfter = [&settings](int i) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(settings.variation) + static_cast<std::uint32_t>(i));
    };
    int best = 0;
    MelodySeedChoice choice{static_cast<std::uint32_t>(settings.variation), false};
    for (int i = 1; i <= tries; ++i)
    {
        auto candidate = settings;
        candidate.variation = variationAfter(i);
        const auto r = searchRun(chordSource, candidate, key);
        if (!r)
            continue;
        // Counts notes the current melody lacks; a candidate that merely drops notes scores 0 and
        // is never kept.
        int d = 0;
        for (const auto& note : r->notes)
            d += pairs.count({note.tick, note.pitch}) == 0 ? 1 : 0;
        if (d >= need)
            return {static_cast<std::uint32_t>(candidate.variation), true};
        // The strict comparison keeps the earliest of equally different candidates as the
        // fallback.
        if (d > best)
        {
            best = d;
            choice = {static_cast<std::uint32_t>(candidate.variation), true};
        }
    }
    return choice;
}

MelodySeedChoice chooseFreshMelodySeed(const Performance& chordSource, const MelodySettings& settings,
                                       const ScaleSpec& key, const std::vector<std::uint32_t>& usedSeeds)
{
    // The set drops duplicate seeds and sorts them, which puts the largest at rbegin; inserting
    // the current seed means it is never empty.
    std::set<std::uint32_t> seeds(usedSeeds.begin(), usedSeeds.end());
    seeds.insert(settings.seed);

    std::vector<NotePairs> references;
    for (const auto seed : seeds)
    {
        auto reference = settings;
        reference.seed = seed;
        reference.variation = 1;
        if (const auto r = searchRun(chordSource, reference, key))
            references.push_back(notePairs(*r));
    }

    const auto current = searchRun(chordSource, settings, key);
    const auto currentOpening = current ? melodyOpeningSignature(*current) : std::vector<std::pair<int, int>>{};
    // Counting up from the largest seed keeps candidates off the used ones until the unsigned sum
    // wraps to 0.
    const std::uint32_t start = std::max(settings.seed, *seeds.rbegin());
    const int tries = current && current->barCount <= 2 ? 64 : 32;

    std::size_t best = 0;
    MelodySeedChoice choice{settings.seed, false};
    for (int i = 1; i <= tries; ++i)
    {
        auto candidate = settings;
        candidate.seed = start + static_cast<std::uint32_t>(i);
        candidate.variation = 1;
        const auto r = searchRun(chordSource, candidate, key);
        if (!r)
            continue;
        if (current && melodyOpeningSignature(*r) == currentOpening)
            continue;

        const auto pairs = notePairs(*r);
        const std::size_t m = pairs.size();
        // A third of the candidate's notes, rounded up and at least 3: m = 20 gives 7.
        const std::size_t need = std::max<std::size_t>(3, (m + 2) / 3);
        if (references.empty())
            return {candidate.seed, true};
        std::size_t d = SIZE_MAX;
        // Counts the notes that are in one melody but not both: 20 and 18 notes with 16 in common
        // give 20 + 18 - 32 = 6, short of the 7 needed. The closest reference decides.
        for (const auto& reference : references)
            d = std::min(d, m + reference.size() - 2 * commonPairs(pairs, reference));
        if (d >= need)
            return {candidate.seed, true};
        if (d > best)
        {
            best = d;
            choice = {candidate.seed, true};
        }
    }
    return choice;
}
} // namespace Dunvane
