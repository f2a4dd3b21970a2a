// The chord-level operations the performance modes share: reading a chord's
// tones, naming their functions, choosing a bass pitch and voicing each chord
// change the way the mode plays it.

#include "generators/PerformanceContext.h"

#include "model/HarmonicPhrase.h"
#include "model/Scales.h"

#include <algorithm>

namespace Dunvane
{
namespace
{
std::vector<int> pitchesOf(const std::vector<ChordTone>& tones)
{
    std::vector<int> pitches;
    pitches.reserve(tones.size());
    for (const auto& tone : tones)
        pitches.push_back(tone.pitch);
    return pitches;
}

// The lowest tone of a pitch class, or nothing.
const ChordTone* lowestOfClass(const std::vector<ChordTone>& ascending, int pc)
{
    // The tones must be in ascending order, since the first match is taken as the lowest. The
    // returned pointer refers into the caller's vector and is valid only while that vector lives
    // unchanged.
    const auto found = std::find_if(ascending.begin(), ascending.end(),
                                    [pc](const ChordTone& t) { return pitchClassOf(t.pitch) == pc; });
    return found != ascending.end() ? &*found : nullptr;
}
} // namespace

// Answers from the cache when the index is covered and otherwise reads the timeline at the chord's
// sample beat. The index is not checked against the timeline, so it must be below the number of
// chord starts. The result is a copy the caller may alter.
std::vector<ChordTone> PerformanceContext::tonesOfChord(std::size_t chordIndex) const
{
    if (chordIndex < chordToneCache.size())
        return chordToneCache[chordIndex];
    return soundingTones(chordSampleBeats[chordIndex], chordStarts[chordIndex], chordSampleBeats[chordIndex]);
}

void PerformanceContext::cacheChordTones()
{
    // Emptying the cache first makes tonesOfChord read the timeline again instead of returning old
    // entries. Chord starts and sample beats must already be filled, and a later change to them
    // needs another call.
    chordToneCache.clear();
    std::vector<std::vector<ChordTone>> tones;
    tones.reserve(chordStarts.size());
    for (std::size_t c = 0; c < chordStarts.size(); ++c)
        tones.push_back(tonesOfChord(c));
    chordToneCache = std::move(tones);
}

// Prefers the tones of the whole chord and falls back to those at the hit itself when the chord
// has none. The result can still be empty.
std::vector<ChordTone> PerformanceContext::chordTonesForHit(const RhythmHit& hit) const
{
    auto tones = tonesOfChord(hit.chordIndex);
    return tones.empty() ? tonesForHit(hit) : tones;
}

// Compares pitches in order and ignores every other property of the tones, so the same notes in
// another inversion count as a different chord. Two chords without tones count as equal. The
// cached branch gives the same answer without copying the tone lists.
bool sameChord(const PerformanceContext& context, std::size_t a, std::size_t b)
{
    if (a < context.chordToneCache.size() && b < context.chordToneCache.size())
    {
        const auto& x = context.chordToneCache[a];
        const auto& y = context.chordToneCache[b];
        return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                          [](const ChordTone& s, const ChordTone& t) { return s.pitch == t.pitch; });
    }
    return pitchesOf(context.tonesOfChord(a)) == pitchesOf(context.tonesOfChord(b));
}

namespace
{
// The analysis of a chord's tones as one 1-beat span; an imposed root reads
// the same tones from that root.
std::optional<Harmony> namedHarmony(const std::vector<ChordTone>& tones, std::optional<int> imposedRoot = {})
{
    std::vector<HarmonicPhraseNote> notes;
    for (const auto& tone : tones)
        notes.push_back({0.0, 1.0, tone.pitch});

    std::vector<HarmonyOverride> overrides;
    if (imposedRoot)
        overrides.push_back({0.0, 1.0, *imposedRoot, {}, 0, false});

    juce::Result result = juce::Result::ok();
    std::vector<HarmonySpan> spans;
    HarmonicPhraseOptions options;
    options.bassMode = 0;
    options.mergeEqualSpans = true;
    // A failed analysis and one that names nothing look the same to callers: both return no
    // harmony, and functionsOf then falls back to the lowest tone.
    if (analyseHarmonicPhrase(result, notes, 1.0, spans, overrides, options).failed())
        return std::nullopt;

    const auto named = std::find_if(spans.begin(), spans.end(), [](const HarmonySpan& span) {
        return !span.harmony.isRest && span.harmony.named;
    });
    if (named == spans.end())
        return std::nullopt;
    return named->harmony;
}

// Without a harmony, the first tone's pitch class serves as root and no intervals are set. The has
// flags must be checked before an interval is used, because an unset interval is not a
// missing-note marker. Third, fifth and seventh are distances from the root, not pitch classes, so
// callers add them to the root.
ChordFunctions functionsOf(const std::vector<ChordTone>& tones, const std::optional<Harmony>& harmony)
{
    ChordFunctions functions;
    if (tones.empty())
        return functions;

    functions.root = pitchClassOf(tones.front().pitch);
    if (!harmony)
        return functions;

    functions.root = pitchClassOf(harmony->root);
    for (const auto& [function, interval] : harmony->functions)
    {
        if (function == 2)
        {
            functions.third = interval;
            functions.hasThird = true;
        }
        else if (function == 3)
        {
            functions.fifth = interval;
            functions.hasFifth = true;
        }
        else if (function == 4)
        {
            functions.seventh = interval;
            functions.hasSeventh = true;
        }
    }

    return functions;
}
} // namespace

ChordFunctions chordFunctions(const std::vector<ChordTone>& tones)
{
    return functionsOf(tones, namedHarmony(tones));
}

// Settles chords whose analysis offers several roots, none of them the bass. The tones above the
// bass are named alone, and if their root is another of the candidates, the whole chord is read
// again from it. For example, with bass class 2, candidates 9 and 0, a first reading on 9 and
// upper tones named from 0, the root becomes 0. In other cases the first reading stands.
ChordFunctions symbolChordFunctions(const std::vector<ChordTone>& tones)
{
    const auto harmony = namedHarmony(tones);
    if (!harmony || tones.size() < 2)
        return functionsOf(tones, harmony);

    const auto& candidates = harmony->rootCandidates;
    const auto isCandidate = [&candidates](int pc)
    { return std::find(candidates.begin(), candidates.end(), pc) != candidates.end(); };
    // With a single candidate there is nothing to settle, and a bass that is itself a candidate
    // keeps the first reading.
    if (candidates.size() < 2 || isCandidate(pitchClassOf(tones.front().pitch)))
        return functionsOf(tones, harmony);

    // A slash symbol is written as its bass under the chord it names.
    const std::vector<ChordTone> aboveBass(tones.begin() + 1, tones.end());
    const auto named = namedHarmony(aboveBass);
    if (!named || !isCandidate(pitchClassOf(named->root)) || pitchClassOf(named->root) == pitchClassOf(harmony->root))
        return functionsOf(tones, harmony);

    // All tones go in again, bass included, so the functions describe the full chord. Should this
    // reading name nothing, functionsOf falls back to the bass as root.
    return functionsOf(tones, namedHarmony(tones, pitchClassOf(named->root)));
}

std::optional<int> chordBassPitch(bool chordRoot, const std::vector<ChordTone>& tones)
{
    if (tones.empty())
        return std::nullopt;

    const int b = tones.front().pitch;
    if (!chordRoot)
        return b;

    // The root nearest the lowest note: at most 6 above or 5 below it.
    const int e = pitchClassOf(symbolChordFunctions(tones).root - b);
    // The offset counts upwards from the lowest note, 0 to 11, and anything above 6 is turned
    // downwards. For lowest note 52, root class 5 gives offset 1 and pitch 53, while root class 0
    // gives offset 8 and pitch 48.
    return e <= 6 ? b + e : b + e - 12;
}

// Takes the bass out of the figure unless bassNote is 0 or no tone has lowestPitch, in which case
// the tones come back untouched. A chord of one tone can end up empty, so callers must allow for
// that.
std::vector<ChordTone> arpeggioChordTones(const ArpeggioSettings& settings, const PitchRange& range,
                                          std::vector<ChordTone> tones, int lowestPitch)
{
    const auto lowest =
        std::find_if(tones.begin(), tones.end(), [lowestPitch](const ChordTone& t) { return t.pitch == lowestPitch; });
    if (settings.bassNote == 0 || lowest == tones.end())
        return tones;

    // Only one tone is removed here; octave doublings of the bass survive unless the next step
    // applies.
    tones.erase(lowest);

    if (settings.bassNote == 2 && range.enabled)
    {
        // Counting classes rather than tones keeps doublings from making a triad look full. From
        // 36, 48, 52, 55, 59 the bass 36 is already gone, three other classes remain, and 48 goes
        // too. Without 59 only two remain, so 48 stays.
        const int bassClass = pitchClassOf(lowestPitch);
        std::set<int> otherClasses;
        for (const auto& tone : tones)
            if (pitchClassOf(tone.pitch) != bassClass)
                otherClasses.insert(pitchClassOf(tone.pitch));

        // Full chords lose the bass's octave doublings too, so the figure
        // does not keep sounding the bass that was left out.
        if (otherClasses.size() > 2)
            tones.erase(std::remove_if(tones.begin(), tones.end(),
                                       [bassClass](const ChordTone& t) { return pitchClassOf(t.pitch) == bassClass; }),
                        tones.end());
    }

    return tones;
}

// Each voicing picks or moves tones from the ascending list, and the result is ordered again at
// the end. The chord index matters only to voicing 1. A voicing outside 0 to 4 selects no tones.
std::vector<ChordTone> chopVoicing(const ChopSettings& settings, const PerformanceContext& context,
                                   const std::vector<ChordTone>& tones, std::size_t chordIndex)
{
    if (tones.empty())
        return {};

    const auto ascending = context.orderTones(tones);
    std::vector<ChordTone> voiced;

    switch (settings.voicing)
    {
        case 0: voiced = ascending; break;

        case 1:
        {
            voiced = ascending;
            // The bass is taken from the written chord, not from the tones passed in. If those
            // tones lack that bass, nothing is removed, so an upper note is not mistaken for it. A
            // chord written as a single note keeps it.
            const auto written = context.tonesOfChord(chordIndex);
            if (written.size() > 1)
            {
                const int bass = written.front().pitch;
                voiced.erase(std::remove_if(voiced.begin(), voiced.end(),
                                            [bass](const ChordTone& t) { return t.pitch == bass; }),
                             voiced.end());
            }
            break;
        }

        case 2:
        {
            // Keeps root, third and seventh and leaves the fifth out. With root 0, third 4 and
            // seventh 11, the tones 48, 52, 55, 59 become 48, 52, 59. If no tone has the root's
            // class, the lowest tone stands in for it.
            const auto f = chordFunctions(ascending);
            const auto* root = lowestOfClass(ascending, f.root);
            voiced.push_back(root != nullptr ? *root : ascending.front());
            if (f.hasThird)
                if (const auto* third = lowestOfClass(ascending, pitchClassOf(f.root + f.third)))
                    voiced.push_back(*third);
            if (f.hasSeventh)
                if (const auto* seventh = lowestOfClass(ascending, pitchClassOf(f.root + f.seventh)))
                    voiced.push_back(*seventh);
            break;
        }

        case 3:
        {
            const auto f = chordFunctions(ascending);
            const auto* rootTone = lowestOfClass(ascending, f.root);
            const ChordTone root = rootTone != nullptr ? *rootTone : ascending.front();
            // Seven semitones, a perfect fifth, is assumed when the analysis names no fifth.
            const int fifth = f.hasFifth ? f.fifth : 7;
            voiced.push_back(root);

            // The fifth must lie above the root, so one below it does not count. In 43, 48, 52
            // with root 48 and fifth 7, the 43 is passed over and a tone at 55 is requested
            // instead. If none can be made, the root sounds alone.
            const auto above = std::find_if(ascending.begin(), ascending.end(),
                                            [&](const ChordTone& t) {
                                                return t.pitch > root.pitch
                                                       && pitchClassOf(t.pitch) == pitchClassOf(root.pitch + fifth);
                                            });
            if (above != ascending.end())
                voiced.push_back(*above);
            else if (const auto added = context.fixedTone(root, root.pitch + fifth))
                voiced.push_back(*added);
            break;
        }

        case 4:
            // Opens the chord by lifting every second tone an octave: 48, 52, 55, 59 becomes 48,
            // 64, 55, 71. A tone that cannot be lifted stays where it is, so no tone is lost.
            for (std::size_t n = 0; n < ascending.size(); ++n)
            {
                const auto raised = n % 2 == 1 ? context.toneAtOctave(ascending[n], 1) : std::nullopt;
                voiced.push_back(raised ? *raised : ascending[n]);
            }
            break;

        default: break;
    }

    // Voicings 2 and 4 can add tones out of pitch order, so the list is ordered once more.
    return context.orderTones(std::move(voiced));
}

// Collects one voicing for each change of chord, looking only at hits that start a chord. The rule
// returns an empty list for a hit with nothing to play.
template <typename Rule>
ChordVoicingList PerformanceContext::changeVoicingsWith(Rule&& voicingOfHit) const
{
    ChordVoicingList voicings;
    std::optional<std::size_t> previous; // chord of the last voicing kept

    for (std::size_t k = 0; k < hits.size(); ++k)
    {
        if (!startsChord(k))
            continue;

        const auto chord = hits[k].chordIndex;
        auto voicing = voicingOfHit(hits[k]);
        // Skipping before previous is updated means the next chord is still compared from the last
        // one that had a voicing.
        if (voicing.empty())
            continue;

        bool unchanged = previous.has_value() && *previous < chord;
        // Every neighbouring pair since the previous chord must match, not just the two ends. If
        // chords 0 and 2 are equal but chord 1 differs and has no hit, the return to the first
        // chord still counts as a change.
        for (auto c = previous.value_or(0) + 1; unchanged && c <= chord; ++c)
            unchanged = sameChord(*this, c, c - 1);

        if (!unchanged)
            voicings.push_back(std::move(voicing));
        // This advances for repeated chords as well, so the next comparison starts from here.
        previous = chord;
    }

    return voicings;
}

ChordVoicingList PerformanceContext::changeVoicings(const ArpeggioSettings& settings) const
{
    const auto range = PitchRange::of(settings);
    // The guard must come before front(), which needs at least one tone. The chord's first tone is
    // treated as the bass to leave out.
    return changeVoicingsWith([&](const RhythmHit& hit) {
        const auto tones = chordTonesForHit(hit);
        if (tones.empty())
            return std::vector<int>{};
        return pitchesOf(arpeggioChordTones(settings, range, tones, tones.front().pitch));
    });
}

// Uses the same chopVoicing as the chop renderer, so the octave shift chosen from this list is
// based on voicings built by the same rules as the played ones.
ChordVoicingList PerformanceContext::changeVoicings(const ChopSettings& settings) const
{
    return changeVoicingsWith([&](const RhythmHit& hit) {
        return pitchesOf(chopVoicing(settings, *this, chordTonesForHit(hit), hit.chordIndex));
    });
}

ChordVoicingList PerformanceContext::changeVoicings(const BassLineSettings& settings) const
{
    // Gives one pitch per change, or an empty list that makes the walk skip the hit. Changes are
    // judged on whole chords, so two different chords over the same bass both add an entry.
    return changeVoicingsWith([&](const RhythmHit& hit) {
        const auto bass = chordBassPitch(settings.chordRoot, chordTonesForHit(hit));
        return bass ? std::vector<int>{*bass} : std::vector<int>{};
    });
}
} // namespace Dunvane
