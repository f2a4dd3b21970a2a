/*
 * Builds a single-voice bass line from a chord performance's rhythm hits. performBassLine checks
 * the settings and prepares a context; BassLineRender then works in passes: it fixes the register,
 * gathers the bass hits, groups them into chord changes, marks hits to vary, and only then picks
 * pitches and ends. noteOf goes strictly left to right, because the previous pitch, walk direction
 * and figure counter feed the next choice. emit finally trims overlaps and joins tied notes.
 * bassLineHasTakeVariation answers from the settings alone whether a new seed could alter the
 * line.
 */
#include "generators/PerformanceContext.h"
#include "generators/PerformanceRenderers.h"
#include "generators/SeededHash.h"
#include "model/Scales.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>

namespace Dunvane
{
namespace
{
constexpr double eps = 1e-9;
// Measured in beats: how far a hit may lie from a chord start and still count as the arrival on
// it.
constexpr double sixteenth = 0.0625;
constexpr int stopOnLastChord = 2;
constexpr int fillLastBar = 1;

// settings.notes is a plain int compared with these values, so their numbers must stay as they
// are.
enum Style : int
{
    root = 0,
    rootAndFifth = 1,
    octaves = 2,
    oneFiveEight = 3,
    walk = 4,
    tonicPedal = 5
};

// The seeded streams of the bass line: which hit of a bar is varied, whether a
// walk takes a scale step first, and the order of a varied hit's two choices.
constexpr std::uint32_t variedHitTag = 0x5A7B0E11u;
// Each tag separates one kind of draw from the others, so equal indices in two streams don't give
// linked results.
constexpr std::uint32_t walkScaleTag = 0x3A1CB055u;
constexpr std::uint32_t variedPairTag = 0x0C7A5E5Du;

// Depends only on n, tag and seed, not on how many draws came before, so a decision at one place
// leaves the others unchanged. A negative n wraps through the unsigned cast.
double bassDraw(std::int64_t n, std::uint32_t tag, std::int32_t seed) noexcept
{
    const auto x =
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(n) * 0x9E3779B9ull) ^ static_cast<std::uint32_t>(seed);
    return unitInterval(lowbias32(x ^ tag));
}

bool isExempt(const Groove& groove, double chordStart)
{
    return std::any_of(groove.exemptChanges.begin(), groove.exemptChanges.end(),
                       [chordStart](double beat) { return std::abs(beat - chordStart) <= 1e-6; });
}

// Returns the token's place in the list plus one: "R" is 1, "A" is 6, "=" is 7. 0 means unknown,
// and choose then falls back to the style's own rule.
int programCode(const juce::String& token)
{
    static const std::array<const char*, 7> tokens{"R", "5", "5v", "8", "3", "A", "="};
    for (std::size_t i = 0; i < tokens.size(); ++i)
        if (token == tokens[i])
            return static_cast<int>(i) + 1;
    return 0;
}

// One hit the bass plays. chord is the chord it sounds, which for a pushed hit is the one after
// the hit's own; bar comes from the hit's beat, counted in fours from 0. change numbers the runs
// of chords that sound alike, and startsChange marks the first hit of such a run.
struct BassHit
{
    std::size_t hit = 0;
    std::size_t chord = 0;
    int change = 0;
    int bar = 0;
    bool startsChange = false;
    bool pushed = false;
    double velocity = 0.0;
    std::vector<ChordTone> tones;
};

// A chosen note before trimming. tie allows emit to join it to an equal pitch that it touches.
struct BassNote
{
    ChordTone tone;
    double start = 0.0;
    double end = 0.0;
    double velocity = 0.0;
    bool tie = false;
};

// What a chord offers the line: its tones, functions and bass.
struct ChordFacts
{
    std::vector<ChordTone> tones;
    ChordFunctions functions;
    int bass = 0;
    int fifthTarget = 0; // pitch class
};

class BassLineRender
{
public:
    BassLineRender(PerformanceContext& c, const BassLineSettings& s) : context(c), settings(s) {}

    // The order of the passes matters: factsOf needs the register, tallies and links need the
    // complete list of bass hits, and noteOf needs them all.
    juce::Result run()
    {
        setRegister();
        readProgram();
        pushAll = settings.intoEveryChord || settings.notes == walk;
        stepBeats = settings.rhythm.stepBeats();
        // The window is at least one step, capped at a beat, so the last step before a chord can
        // qualify. A push of 0.25 on half-beat steps gives 0.5.
        if (settings.push > 0.0)
            pushWindow = std::max(std::min(stepBeats, 1.0), settings.push);

        collectBassHits();
        if (bassHits.empty())
            return juce::Result::ok();

        tallyChanges();
        chooseVariedHits();
        linkNextChanges();
        if (settings.notes == tonicPedal)
            buildSoundRegions();

        std::vector<BassNote> notes;
        for (std::size_t i = 0; i < bassHits.size(); ++i)
            if (auto note = noteOf(i))
                notes.push_back(*note);

        return emit(notes);
    }

private:
    // ---- register

    bool fits(int x) const noexcept
    {
        return x >= 0 && x <= 127 && (!hasRange || (x >= low && x < high));
    }

    // Moves a pitch by whole octaves into the range. With low 28 and high 40, 25 goes to 37, 40
    // goes to 28 and 53 goes to 29. Without a range it only keeps the pitch within 0..127.
    int fold(int x) const noexcept
    {
        if (hasRange)
        {
            if (x < low)
                return x + 12 * ((low - x + 11) / 12);
            if (x >= high)
                return x - 12 * ((x - high) / 12 + 1);
            return x;
        }
        while (x < 0)
            x += 12;
        while (x > 127)
            x -= 12;
        return x;
    }

    void setRegister()
    {
        hasRange = settings.lowestNote.has_value();
        // Without a range, floor is no hard limit: it steers the octave shift, the lower bound for
        // fifths, the tonic pedal and the fifth approach.
        floor = settings.lowestNote.value_or(28);
        if (hasRange)
        {
            low = *settings.lowestNote;
            high = low + 12 * settings.octaves;
        }
        base = hasRange ? low : floor;

        const auto basses = context.changeVoicings(settings);
        // One shift for the whole line, so chords keep their relative position; fold then corrects
        // single basses that still fall outside.
        shift = hasRange ? bestOctaveShift(basses, PitchRange::of(settings)) : octaveShiftForFloor(basses, floor);
    }

    void readProgram()
    {
        const auto expected = static_cast<int>(settings.rhythm.steps.size());
        // A program has to match the rhythm step for step. Otherwise it stays empty and each hit
        // follows the style.
        if (settings.program.size() != expected)
            return;
        for (const auto& token : settings.program)
            program.push_back(programCode(token));
    }

    // Needs non-empty tones and a register already set, since the bass is shifted and folded here.
    ChordFacts factsOf(const std::vector<ChordTone>& tones) const
    {
        ChordFacts facts;
        facts.tones = tones;
        // A line on the chord's root is built on the root the bass plays.
        facts.functions = settings.chordRoot ? symbolChordFunctions(tones) : chordFunctions(tones);
        facts.bass = fold(chordBassPitch(settings.chordRoot, tones).value_or(0) + 12 * shift);
        const auto& f = facts.functions;
        const bool slash = pitchClassOf(facts.bass) != f.root;
        // When the bass is not the root, the root takes the fifth's part: C over E gives C, plain
        // C gives G. A chord without a fifth uses seven semitones above the root.
        facts.fifthTarget = slash ? f.root : pitchClassOf(f.root + (f.hasFifth ? f.fifth : 7));
        return facts;
    }

    // Naming a chord's functions is the costly part of a hit, so each chord is named once.
    const ChordFacts& chordFacts(const BassHit& bassHit)
    {
        // Entries of a std::map stay in place as others are added, so a returned reference to a
        // cached chord remains valid.
        auto& cached = factsByChord[bassHit.chord];
        if (!cached)
        {
            auto tones = context.tonesOfChord(bassHit.chord);
            if (tones.empty())
            {
                // Facts drawn from the hit's own tones are not cached. hitFacts is overwritten by
                // the next such hit, so a caller that needs the result for longer has to copy it.
                hitFacts = factsOf(bassHit.tones);
                return hitFacts;
            }
            cached = factsOf(tones);
        }
        return *cached;
    }

    // The fifth target's pitch nearest a, never the chord's own bass.
    int nearestFifth(const ChordFacts& facts, int a) const
    {
        // e is the first pitch above a with the target class, so the candidates surround a. From
        // 36 with target G, e is 43 and the candidates are 19, 31, 43 and 55; 31 wins at distance
        // 5 unless the lower bound excludes it. On a tie the lower pitch stays, and if a already
        // has the class, a itself can be returned.
        const int e = a + 1 + pitchClassOf(facts.fifthTarget - (a + 1));
        const int lowerBound = hasRange ? low : std::min(facts.bass, floor);
        std::optional<int> best;
        for (const int candidate : {e - 24, e - 12, e, e + 12})
        {
            if (candidate == facts.bass || candidate < lowerBound || !fits(candidate))
                continue;
            if (!best || std::abs(candidate - a) < std::abs(*best - a))
                best = candidate;
        }
        return best.value_or(facts.bass);
    }

    // The bass, or an octave lower when only that leaves room for its octave.
    int octaveBase(int m) const noexcept
    {
        // With a range of 28 to 52, 45 + 12 does not fit but 33 does, so 33 is used. If neither
        // fits, m stays and callers must test m + 12 themselves.
        return !fits(m + 12) && fits(m - 12) ? m - 12 : m;
    }

    // ---- bass hits

    bool startsPhrase(double start) const noexcept
    {
        // True at beats 0, 16, 32 and so on, within the hit tolerance: the start of every fourth
        // bar.
        const double bar = std::round(start / 4.0);
        return static_cast<std::int64_t>(bar) % 4 == 0 && std::abs(start - 4.0 * bar) <= context.hitTolerance + eps;
    }

    bool isLastHitOfChord(std::size_t k) const noexcept
    {
        return k + 1 == context.hits.size() || context.hits[k + 1].chordIndex != context.hits[k].chordIndex;
    }

    // Decides whether a hit plays the next chord early. It must be the last hit of its chord but
    // not the first, lie within the push window, and lead to a chord that has tones and sounds
    // different. Unless pushAll is set, only chords that start a phrase are anticipated. With a
    // window of 0.5 and a chord at 8, a hit at 7.5 qualifies.
    bool pushesIntoNext(std::size_t k) const
    {
        const auto& hit = context.hits[k];
        const auto c = hit.chordIndex;
        if (settings.push <= 0.0 || settings.notes == tonicPedal || settings.hold
            || c + 1 >= context.chordStarts.size())
            return false;

        const double next = context.chordStarts[c + 1];
        return !isExempt(settings, next) && !context.startsChord(k) && isLastHitOfChord(k)
               && next - hit.beat <= pushWindow + context.hitTolerance + eps && (pushAll || startsPhrase(next))
               && !context.tonesOfChord(c + 1).empty() && !sameChord(context, c + 1, c);
    }

    std::optional<std::size_t> firstHitOf(std::size_t chord) const
    {
        // The binary search relies on the hits being ordered by chordIndex.
        const auto found = std::lower_bound(context.hits.begin(), context.hits.end(), chord,
                                            [](const RhythmHit& h, std::size_t c) { return h.chordIndex < c; });
        if (found == context.hits.end() || found->chordIndex != chord)
            return std::nullopt;
        return static_cast<std::size_t>(found - context.hits.begin());
    }

    // Turns the context's hits into bass hits: drops those not wanted, moves pushed ones to the
    // next chord, and numbers the chord changes.
    void collectBassHits()
    {
        std::optional<std::size_t> pushedInto;
        for (std::size_t k = 0; k < context.hits.size(); ++k)
        {
            const auto& hit = context.hits[k];
            if (settings.hold && !context.startsChord(k))
                continue;
            // The pushed note already sounds this chord, so striking it again on arrival would
            // undo the push. For a chord at 8, a hit at 8.05 is dropped and one at 8.1 is kept.
            if (pushedInto == hit.chordIndex && context.startsChord(k)
                && hit.beat <= context.chordStarts[hit.chordIndex] + sixteenth + eps)
                continue;

            BassHit bassHit;
            bassHit.hit = k;
            bassHit.chord = hit.chordIndex;
            bassHit.velocity = hit.velocity;
            // eps keeps a hit that rounding left just short of a barline in the bar it belongs to.
            bassHit.bar = static_cast<int>(std::floor((hit.beat + eps) / 4.0));

            if (pushesIntoNext(k))
            {
                bassHit.pushed = true;
                bassHit.chord = hit.chordIndex + 1;
                pushedInto = bassHit.chord;
                // The pushed note stands in for the arrival hit that is dropped, so it takes the
                // louder of the two velocities.
                if (const auto first = firstHitOf(bassHit.chord))
                    if (std::abs(context.hits[*first].beat - context.chordStarts[bassHit.chord]) <= sixteenth + eps)
                        bassHit.velocity = std::max(bassHit.velocity, context.hits[*first].velocity);
                bassHit.tones = context.tonesOfChord(bassHit.chord);
            }
            else
            {
                bassHit.tones = context.tonesForHit(hit);
            }

            if (bassHit.tones.empty())
                continue;

            if (bassHits.empty())
            {
                bassHit.startsChange = true;
            }
            else
            {
                const auto& previous = bassHits.back();
                bassHit.change = previous.change;
                if (bassHit.chord != previous.chord)
                {
                    bool unchanged = previous.chord < bassHit.chord;
                    // Compares each neighbouring pair on the way, including chords no bass hit
                    // landed on. If a different chord lies between two equal ones, the return
                    // still starts a change.
                    for (auto c = previous.chord + 1; unchanged && c <= bassHit.chord; ++c)
                        unchanged = sameChord(context, c, c - 1);
                    if (!unchanged)
                    {
                        bassHit.change = previous.change + 1;
                        bassHit.startsChange = true;
                    }
                }
            }

            bassHits.push_back(std::move(bassHit));
        }
    }

    void tallyChanges()
    {
        // emplace keeps the first value, so a chord maps to the change it was first heard in, and
        // a change to its first bar.
        std::map<std::size_t, int> changeOfChord; // the change of each chord's first bass hit
        for (const auto& bassHit : bassHits)
        {
            changeOfChord.emplace(bassHit.chord, bassHit.change);
            firstBarOfChange.emplace(bassHit.change, bassHit.bar);
        }

        // Adds the counts of all chords in one change, so a repeated chord does not look like a
        // sparse bar to rootAndFifthNote.
        for (const auto& [key, count] : context.hitCounts)
            if (const auto found = changeOfChord.find(key.first); found != changeOfChord.end())
                changeTallies[{found->second, key.second}] += count;
    }

    // One hit in each eligible bar plays another note. A bar whose hits all
    // start changes or stand on strong beats has no candidate and keeps its
    // notes; the draw is still indexed by the bar, so other bars do not move.
    void chooseVariedHits()
    {
        // Sized before the early return, because noteOf reads varied for every bass hit in any
        // style.
        varied.assign(bassHits.size(), false);
        const int v = settings.variation;
        if (settings.notes == tonicPedal || settings.hold || (v != 2 && v != 3))
            return;

        std::map<int, std::vector<std::size_t>> candidates;
        for (std::size_t i = 0; i < bassHits.size(); ++i)
        {
            const auto& bassHit = bassHits[i];
            const auto& hit = context.hits[bassHit.hit];
            // Bars count from 0: variation 2 takes bars 1, 3, 5 and so on, variation 3 takes 3, 7,
            // 11.
            const bool eligibleBar = v == 2 ? bassHit.bar % 2 == 1 : bassHit.bar % 4 == 3;
            if (!bassHit.startsChange && hit.strength <= 2 && hit.level != softLevel && eligibleBar)
                candidates[bassHit.bar].push_back(i);
        }

        for (const auto& [bar, list] : candidates)
        {
            if (list.empty())
                continue;
            const auto n = static_cast<double>(list.size());
            const auto r = bassDraw(bar, variedHitTag, settings.seed);
            // Scales the draw to the list: with three candidates 0.5 gives index 1. The min guards
            // the upper end of the draw.
            const auto index = std::min(list.size() - 1, static_cast<std::size_t>(std::floor(r * n)));
            varied[list[index]] = true;
        }
    }

    void linkNextChanges()
    {
        nextChange.assign(bassHits.size(), std::nullopt);
        std::optional<std::size_t> following;
        // Going backwards, each hit receives the change after it before it may become the target
        // itself, so the link always points past the hit.
        for (auto i = bassHits.size(); i-- > 0;)
        {
            nextChange[i] = following;
            if (bassHits[i].startsChange)
                following = i;
        }
    }

    // Merges the time spans of all source pitches into stretches where the music sounds, so the
    // tonic pedal can stop where it does.
    void buildSoundRegions()
    {
        std::vector<Interval> spans;
        for (const auto& [pitch, list] : context.pitchSpans)
            spans.insert(spans.end(), list.begin(), list.end());
        // Sorting by start lets each span be compared with the last region only.
        std::sort(spans.begin(), spans.end());

        for (const auto& span : spans)
        {
            if (!regions.empty() && span.first <= regions.back().second + eps)
                regions.back().second = std::max(regions.back().second, span.second);
            else
                regions.push_back(span);
        }

        std::vector<Interval> joined;
        for (const auto& region : regions)
        {
            // Bridges gaps shorter than a quarter beat: regions 0–2 and 2.1–4 become 0–4, while a
            // gap of exactly 0.25 stays open.
            if (!joined.empty() && region.first - joined.back().second < 0.249999999)
                joined.back().second = std::max(joined.back().second, region.second);
            else
                joined.push_back(region);
        }
        regions = std::move(joined);
    }

    // ---- notes

    std::optional<BassNote> noteOf(std::size_t i)
    {
        const auto& bassHit = bassHits[i];
        const auto& hit = context.hits[bassHit.hit];
        const auto c = bassHit.chord;
        const bool lastChord = c + 1 == context.chordStarts.size();

        bool finalRing = false;
        if (settings.ending == stopOnLastChord && lastChord)
        {
            const double w = context.lastChordEntry();
            // A pushed hit is judged by the start of the chord it sounds, since its own beat may
            // lie before the entry of the last chord.
            const double t = bassHit.pushed ? context.chordStarts[c] : hit.beat;
            if (t >= w - context.hitTolerance - eps)
            {
                // Only the first hit from that entry on plays and rings; the later ones are
                // silent.
                if (finalRingPlayed)
                    return std::nullopt;
                finalRingPlayed = true;
                finalRing = true;
            }
        }

        // A copy, not a reference: the lookup for the next hit below may overwrite hitFacts.
        const auto facts = chordFacts(bassHit);
        const int m = facts.bass;
        // A change starts from its own bass, so leaps and walks are not measured from the previous
        // chord.
        const int prev = bassHit.startsChange || !lastPlayed ? m : *lastPlayed;
        if (bassHit.startsChange)
            walkDirection = 1;

        const int code = program.empty() ? 0 : program[static_cast<std::size_t>(hit.stepIndex) % program.size()];
        // Soft off-beat hits on steps of half a beat or less become short repeats of the previous
        // pitch; choose and endOf both act on this flag.
        const bool ghost = hit.level == softLevel && hit.strength <= 1 && stepBeats <= 0.500000001
                           && !bassHit.startsChange && settings.notes != tonicPedal && !settings.hold;

        std::optional<int> nextBass;
        if (i + 1 < bassHits.size() && bassHits[i + 1].startsChange)
            nextBass = chordFacts(bassHits[i + 1]).bass;

        // Called even if a lead-in replaces the result, so the figure counter and walk direction
        // still advance.
        int choice = choose(i, facts, prev, code, ghost);

        if (varied[i] && !ghost)
            choice = varyChoice(i, facts, prev, choice);

        bool leadIn = false;
        if (nextBass && settings.notes != tonicPedal && !settings.hold && !ghost && !bassHit.startsChange
            && hit.strength <= 2 && !isExempt(settings, context.chordStarts[bassHits[i + 1].chord]))
        {
            // The upward distance between the two basses as a pitch class. An approach note is
            // used for 3 to 9 only; 1, 2, 10 and 11 are already a step apart, and 0 is the same
            // note.
            const int x = pitchClassOf(*nextBass - m);
            if (settings.approach != 0
                && (code == 6 || pushAll || startsPhrase(context.chordStarts[bassHits[i + 1].chord])) && x >= 3
                && x <= 9)
            {
                if (const auto approach = leadInto(*nextBass, prev))
                {
                    choice = *approach;
                    leadIn = true;
                }
            }
            // Without a lead-in, playing the next bass now would give the change away, so the hit
            // falls back to its own bass.
            if (!leadIn && pitchClassOf(choice) == pitchClassOf(*nextBass) && x != 0)
                choice = m;
        }

        if (choice > 127)
            return std::nullopt;

        const auto tone = context.fixedTone(facts.tones.front(), choice);
        if (!tone)
            return std::nullopt;

        // Updated only once the hit yields a note, so a hit that is dropped does not shift the
        // reference for the next one.
        lastPlayed = choice;

        BassNote note;
        note.tone = *tone;
        note.start = hit.beat;
        note.velocity = bassHit.velocity * (leadIn ? 0.7 : 1.0);
        note.tie = settings.notes == tonicPedal || settings.hold;
        note.end = endOf(i, ghost, finalRing);
        return note;
    }

    // Picks the pitch by precedence: tonic pedal, then change start or hold, ghost, program step,
    // and last the style. It also steps the figure counter.
    int choose(std::size_t i, const ChordFacts& facts, int prev, int code, bool ghost)
    {
        const auto& bassHit = bassHits[i];
        const auto& hit = context.hits[bassHit.hit];
        const int m = facts.bass;

        if (settings.notes == tonicPedal)
        {
            if (!tonicPitch)
            {
                const int first = chordFacts(bassHits.front()).bass;
                // The tonic at or below the first bass, raised or folded into the register, fixed
                // once for the whole line. With first bass 31, tonic 0 and floor 28, 31 - 7 = 24
                // lies too low and becomes 36.
                int t = first - pitchClassOf(first - settings.tonic);
                if (hasRange)
                    t = fold(t);
                else if (t < floor)
                    t += 12;
                tonicPitch = t;
            }
            return *tonicPitch;
        }

        if (bassHit.startsChange || settings.hold)
        {
            // The change itself plays the figure's first note, so the next hit goes on with its
            // second.
            if (settings.notes == oneFiveEight)
                stepCounter = 1;
            return settings.notes == octaves || settings.notes == oneFiveEight ? octaveBase(m) : m;
        }

        if (ghost)
            return prev;

        if (code != 0)
            return programNote(facts, prev, code);

        switch (settings.notes)
        {
        case rootAndFifth: return rootAndFifthNote(bassHit, facts, prev, hit.strength);

        case octaves:
        {
            const int b = octaveBase(m);
            // Weak hits take the upper octave; where it doesn't fit, a fifth keeps the movement.
            if (hit.strength <= 1)
                return fits(b + 12) ? b + 12 : nearestFifth(facts, b);
            return b;
        }

        case oneFiveEight:
        {
            // A hit of strength 3 or more restarts the figure. From bass 36 with target G it runs
            // 36, 43, 48, 43.
            const int counter = hit.strength < 3 ? stepCounter : 0;
            static constexpr std::array<int, 4> figure{0, 1, 2, 1};
            const int step = figure[static_cast<std::size_t>(counter % 4)];
            stepCounter = counter + 1;
            // With no octave in the register, the figure shrinks to bass and fifth in turn.
            if (!fits(m + 12) && !fits(m - 12))
                return step == 1 ? nearestFifth(facts, m) : m;
            const int b = octaveBase(m);
            if (step == 0)
                return b;
            if (step == 2)
                return b + 12;
            const int up = pitchClassOf(facts.fifthTarget - b);
            return b + (up == 0 ? 12 : up);
        }

        case walk: return walkNote(i, facts, prev);

        default: return m;
        }
    }

    // Turns a program code into a pitch. Codes whose pitch is missing or out of register end in
    // nearestFifth instead of a rest.
    int programNote(const ChordFacts& facts, int prev, int code) const
    {
        const int m = facts.bass;
        const auto& f = facts.functions;
        std::optional<int> pitch;
        switch (code)
        {
        case 1: return m;
        case 2: return nearestFifth(facts, prev);
        case 3:
        {
            // The fifth below the bass: 36 with target G gives 36 - 5 = 31. If the target is the
            // bass's own class, it becomes the octave below.
            const int below = m - pitchClassOf(m - facts.fifthTarget);
            pitch = below == m ? m - 12 : below;
            break;
        }
        case 5:
            // The chord's third above the upper octave: bass 36 under a C major chord gives 36 +
            // 12 + 4 = 52.
            if (f.hasThird)
                pitch = m + 12 + pitchClassOf(f.root + f.third - m);
            break;
        case 7: return prev;
        case 4:
        case 6: pitch = fits(m + 12) ? m + 12 : m - 12; break;
        default: return m;
        }
        return pitch && fits(*pitch) ? *pitch : nearestFifth(facts, prev);
    }

    int rootAndFifthNote(const BassHit& bassHit, const ChordFacts& facts, int prev, int strength) const
    {
        const int m = facts.bass;
        if (strength == 2)
            return nearestFifth(facts, prev);
        if (strength <= 1)
            return prev;

        // When a bar of this change holds a single counted hit, bass and fifth alternate from bar
        // to bar, starting with the bass in the change's first bar.
        const auto tally = changeTallies.find({bassHit.change, bassHit.bar});
        if (tally != changeTallies.end() && tally->second == 1)
        {
            const int barsIn = bassHit.bar - firstBarOfChange.at(bassHit.change);
            return barsIn % 2 == 1 ? nearestFifth(facts, prev) : m;
        }

        // In a bar listed in backbeatBars the hit stays on the bass; in other bars it takes the
        // fifth.
        if (strength == 3)
            return context.backbeatBars.count(bassHit.bar) == 0 ? nearestFifth(facts, prev) : m;
        return m;
    }

    // Offers other notes for a varied hit and takes the first that differs, fits and lies within
    // an octave of the previous pitch. If none does, the choice stands.
    int varyChoice(std::size_t i, const ChordFacts& facts, int prev, int choice) const
    {
        const int m = facts.bass;
        std::vector<int> candidates;
        if (choice == m)
        {
            candidates = {m + 12, nearestFifth(facts, m)};
            // The draw decides whether octave or fifth is tried first; the other remains as second
            // choice.
            if (bassDraw(static_cast<std::int64_t>(i), variedPairTag, settings.seed) >= 0.5)
                std::swap(candidates[0], candidates[1]);
        }
        else if (pitchClassOf(choice) == pitchClassOf(m))
        {
            candidates = {m};
        }
        else
        {
            candidates = {choice > m ? choice - 12 : choice + 12, m + 12};
        }

        for (const int candidate : candidates)
            if (candidate != choice && fits(candidate) && std::abs(candidate - prev) <= 12)
                return candidate;
        return choice;
    }

    // Finds a note beside the coming bass, the preferred side first. It never repeats prev, so the
    // line moves into the change; nothing is returned if both sides fail.
    std::optional<int> leadInto(int nextBass, int prev) const
    {
        // Follows octaveBase, so the approach leads to the octave in which these two styles will
        // really place the next bass.
        int o = nextBass;
        if ((settings.notes == octaves || settings.notes == oneFiveEight) && !fits(nextBass + 12)
            && fits(nextBass - 12))
            o = nextBass - 12;

        std::array<int, 2> candidates{o - 1, o + 1};
        switch (settings.approach)
        {
        case 1: candidates = {o - 2, o + 2}; break;
        case 2: candidates = {o + 2, o - 2}; break;
        case 4:
            // Comes from a fifth above or a fourth below. Without a range the upper one goes first
            // while o is at most floor + 12: with floor 28, 36 tries 43 first and 45 tries 40
            // first.
            candidates =
                hasRange || floor + 19 >= o + 7 ? std::array<int, 2>{o + 7, o - 5} : std::array<int, 2>{o - 5, o + 7};
            break;
        default: break;
        }

        for (const int candidate : candidates)
            if (candidate != prev && fits(candidate))
                return candidate;
        return std::nullopt;
    }

    // Picks the next walking note by trying scale steps and chord tones, first in the wanted
    // direction and then in the other.
    int walkNote(std::size_t i, const ChordFacts& facts, int prev)
    {
        const int m = facts.bass;
        const auto& f = facts.functions;
        const auto& hit = context.hits[bassHits[i].hit];

        std::optional<int> nextBass;
        // Hits left until the next change, or until the end of the line if no change follows.
        std::size_t d = bassHits.size() - i;
        if (const auto next = nextChange[i])
        {
            nextBass = factsOf(bassHits[*next].tones).bass;
            d = *next - i;
        }

        int direction = walkDirection;
        // An octave away from the bass the walk turns back. Within two hits of a change, heading
        // for the next bass takes priority over that.
        if (prev >= m + 12)
            direction = -1;
        else if (prev <= m - 12)
            direction = 1;
        if (nextBass && d <= 2 && prev != *nextBass)
            direction = *nextBass > prev ? 1 : -1;

        // Hits below strength 2 prefer a scale step, those of strength 2 do so in about seven of
        // ten draws, and stronger ones or the last hit prefer a chord tone. The draw is keyed to
        // the beat, so adding hits elsewhere does not alter it.
        const bool scaleFirst =
            i + 1 < bassHits.size()
            && (hit.strength < 2
                || (hit.strength == 2 && bassDraw(std::llround(hit.beat * 48.0), walkScaleTag, settings.seed) < 0.7));
        // Just before a change the walk avoids the coming bass, so that it arrives as new. The
        // second pass of the loop lifts this when nothing else is found.
        const bool avoid = d == 1 && nextBass && pitchClassOf(*nextBass) != pitchClassOf(m);

        const int fifthClass = pitchClassOf(f.root + (f.hasFifth ? f.fifth : 7));
        const auto inMask = [this](int pitch) { return (settings.scaleMask >> pitchClassOf(pitch)) & 1u; };

        for (const bool strict : {true, false})
        {
            const auto allowed = [&](int pitch)
            { return !(strict && avoid && pitchClassOf(pitch) == pitchClassOf(*nextBass)); };

            const auto scalePlan = [&](int dir) -> std::optional<int>
            {
                // An empty mask disables scale steps. Otherwise a semitone is tried before a whole
                // tone, and only pitches in the mask count.
                if (settings.scaleMask == 0 || !fits(prev + dir))
                    return std::nullopt;
                if (inMask(prev + dir) && allowed(prev + dir))
                    return prev + dir;
                const int two = prev + 2 * dir;
                if (fits(two) && inMask(two) && allowed(two))
                    return two;
                return std::nullopt;
            };

            const auto chordPlan = [&](int dir) -> std::optional<int>
            {
                // Searches up to nine semitones and stops at the edge of the register. Thirds and
                // sevenths count only from base + 7 upwards, 35 with base 28, so low notes keep to
                // root, fifth and bass.
                for (int j = 1; j <= 9; ++j)
                {
                    const int s = prev + dir * j;
                    if (!fits(s))
                        return std::nullopt;
                    const int pc = pitchClassOf(s);
                    const bool upper = s >= base + 7
                                       && ((f.hasThird && pc == pitchClassOf(f.root + f.third))
                                           || (f.hasSeventh && pc == pitchClassOf(f.root + f.seventh)));
                    if ((pc == f.root || pc == fifthClass || pc == pitchClassOf(m) || upper) && allowed(s))
                        return s;
                }
                return std::nullopt;
            };

            const std::array<std::pair<bool, int>, 4> plans{
                std::pair{scaleFirst, direction}, std::pair{!scaleFirst, direction}, std::pair{scaleFirst, -direction},
                std::pair{!scaleFirst, -direction}};
            for (const auto& [scale, dir] : plans)
            {
                if (const auto s = scale ? scalePlan(dir) : chordPlan(dir))
                {
                    // A turn is remembered only when the change is at least three hits away;
                    // closer to it the direction is steered by the next bass.
                    if (dir != walkDirection && d >= 3)
                        walkDirection = dir;
                    return *s;
                }
            }
        }

        return prev == m ? nearestFifth(facts, prev) : m;
    }

    // Works out where a note stops, before emit trims it against its successor.
    double endOf(std::size_t i, bool ghost, bool finalRing) const
    {
        const auto& bassHit = bassHits[i];
        const auto& hit = context.hits[bassHit.hit];
        const auto c = bassHit.chord;
        const double start = hit.beat;
        const double shape = settings.length * 0.8 + 0.2;
        const bool full = settings.length >= 0.999999999;

        if (settings.notes == tonicPedal)
        {
            const double next = i + 1 < bassHits.size() ? context.hits[bassHits[i + 1].hit].beat : context.sectionEnd;
            double end = finalRing ? context.sectionEnd : (full ? next : start + (next - start) * shape);
            // The pedal ignores chord ends, but stops with the sounding region it starts in.
            for (const auto& region : regions)
                if (region.first - context.hitTolerance <= start && start < region.second)
                {
                    end = std::min(end, region.second);
                    break;
                }
            return end;
        }

        const double n = context.nextHitBeats[c];
        double measured = start;
        double gap = 0.0;
        if (!bassHit.pushed)
        {
            const auto k = bassHit.hit;
            const bool sameChordNext = k + 1 < context.hits.size() && context.hits[k + 1].chordIndex == c;
            gap = (sameChordNext ? context.hits[k + 1].beat : n) - start;
        }
        else
        {
            // A pushed note is measured from the chord's start, so its early part comes on top.
            // Pushed to 7.5 for a chord at 8, with the next hit at 9 and length 0.5, it ends at 8
            // + 0.6 = 8.6.
            measured = context.chordStarts[c];
            const bool sameChordNext = i + 1 < bassHits.size() && bassHits[i + 1].chord == c;
            gap = (sameChordNext ? context.hits[bassHits[i + 1].hit].beat : n) - measured;
        }

        double end = 0.0;
        if (ghost)
            end = start + std::min(gap / 2.0, 0.125);
        else if (finalRing || settings.hold)
            end = n;
        else
            end = measured + (full ? gap : gap * shape);

        const double r = bassHit.pushed ? context.chordSampleBeats[c] : context.hitSampleBeat(hit);
        // The note lasts no longer than the longest-sounding source tone of its chord, whatever
        // length is set.
        double written = start;
        for (const auto& tone : bassHit.tones)
            written = std::max(written, context.sourceBusyEnd(tone, r));

        return std::min({end, n, written});
    }

    juce::Result emit(std::vector<BassNote>& notes)
    {
        // Trims each note at the next start, so the line keeps to one voice. This comes before
        // joining, which needs the trimmed ends to see which notes touch.
        for (std::size_t i = 0; i + 1 < notes.size(); ++i)
            notes[i].end = std::min(notes[i].end, notes[i + 1].start);

        std::vector<BassNote> merged;
        for (const auto& note : notes)
        {
            if (note.tie && !merged.empty() && merged.back().tone.pitch == note.tone.pitch
                && merged.back().end + eps >= note.start)
            {
                // The joined note keeps the velocity of the first one.
                merged.back().end = std::max(merged.back().end, note.end);
                continue;
            }
            merged.push_back(note);
        }

        for (const auto& note : merged)
            if (auto r = context.emitNote(note.tone, note.start, note.end - note.start, note.velocity); r.failed())
                return r;
        return juce::Result::ok();
    }

    PerformanceContext& context;
    const BassLineSettings& settings;

    bool hasRange = false;
    int low = 0;
    int high = 128;
    int floor = 28;
    int base = 28;
    int shift = 0;
    std::vector<int> program;
    bool pushAll = false;
    double stepBeats = 0.5;
    double pushWindow = 0.0;

    std::vector<BassHit> bassHits;
    std::map<int, int> firstBarOfChange;
    std::map<std::pair<int, int>, int> changeTallies; // (change, bar) → counted hits
    std::vector<bool> varied;
    std::vector<std::optional<std::size_t>> nextChange;
    // Sorted and disjoint; filled only for the tonic pedal.
    std::vector<Interval> regions;
    std::map<std::size_t, std::optional<ChordFacts>> factsByChord;
    ChordFacts hitFacts; // the facts of a hit whose chord has no tones of its own

    std::optional<int> lastPlayed;
    std::optional<int> tonicPitch;
    bool finalRingPlayed = false;
    int stepCounter = 0;
    int walkDirection = 1;
};
} // namespace

// Works on a copy of the settings because hold forces followsChords. The render refers to this
// copy and to the context, so both have to live until run returns.
juce::Result performBassLine(Performance& pattern, const BassLineSettings& given)
{
    auto settings = given;
    if (settings.hold)
        settings.followsChords = true;

    // The finite test comes first because NaN would pass both comparisons.
    if (!std::isfinite(settings.push) || settings.push < 0.0 || settings.push > 1.0)
        return juce::Result::fail("Push must be between none and a beat");

    PerformanceContext context(pattern);
    context.protectStrongBeats = true;
    if (auto r = context.prepare(settings); r.failed())
        return r;

    BassLineRender render(context, settings);
    if (auto r = render.run(); r.failed())
        return r;

    return context.finish(pattern);
}

// Looks at rhythm steps, not rendered notes, to tell whether a draw could matter. A hold line
// keeps one note per chord and reports false.
bool bassLineHasTakeVariation(const BassLineSettings& settings, double sectionLengthBeats)
{
    if (settings.hold)
        return false;

    const double step = settings.rhythm.stepBeats();
    const auto& steps = settings.rhythm.steps;
    const auto positionOf = [step](std::size_t i) { return std::fmod(step * static_cast<double>(i), 4.0); };

    if (settings.notes == walk && settings.scaleMask != 0)
    {
        // Hits here may fall off the step grid, so the strength test per step below would not
        // cover them.
        if (settings.followsChords || (settings.ending == fillLastBar && step < 0.999999999))
            return true;
        for (std::size_t i = 0; i < steps.size(); ++i)
            if (steps[i] != restLevel && beatStrength(positionOf(i)) == 2)
                return true;
    }

    const int v = settings.variation;
    // Variation 2 first touches bar 1, which a section of one bar does not have. Variation 3
    // likewise needs more than 12 beats to reach bar 3, tested below.
    if (v == 0 || (v == 2 && sectionLengthBeats <= 4.000000001))
        return false;

    for (std::size_t i = 0; i < steps.size(); ++i)
    {
        const double p = positionOf(i);
        // On the plain step grid, hits of strength 3 or more are left alone by the variations.
        if (!settings.followsChords && beatStrength(p) >= 3)
            continue;

        const auto level = steps[i];
        const bool varies = (level == hitLevel || level == accentLevel) && settings.notes != tonicPedal
                            && (v == 2 || (v == 3 && sectionLengthBeats > 12.000000001));
        // Accents are left out here. A rest counts only when the last bar is filled, and only from
        // the bar's third beat on.
        const bool canDrop = level == softLevel || level == hitLevel
                             || (level == restLevel && settings.ending == fillLastBar && p >= 2.0);
        const bool offBeat = std::abs(p - std::round(p)) > eps;
        if (varies || (canDrop && (v != 1 || settings.followsChords || offBeat)))
            return true;
    }

    return false;
}
} // namespace Dunvane
