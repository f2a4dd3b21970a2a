/*
 * Turns a chord performance into an arpeggio by striking one chord tone per rhythm hit.
 * performArpeggio prepares a context, ArpeggioRender walks the context's hits, and finish hands
 * over the result. For each hit, playHit may first hold a bass, then builds an ordered pool of
 * tones, chooses a step and lets arpeggioToneIndex map that step to a place in the pool; on the
 * last chord rollHit can take over. The step counter, last pitch, held bass and roll state carry
 * over between hits, so hits have to be rendered in order.
 */
#include "generators/PerformanceContext.h"
#include "generators/PerformanceRenderers.h"
#include "generators/SeededHash.h"
#include "model/Scales.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <set>

namespace Dunvane
{
namespace
{
constexpr double eps = 1e-9;

// settings.shape is a plain int compared with these values, so renumbering them changes which
// figure a stored setting selects.
enum Shape : int
{
    up = 0,
    down = 1,
    upAndDown = 2,
    converge = 3,
    pedal = 4,
    scatter = 5
};

constexpr int holdUnder = 1;
constexpr int stopOnLastChord = 2;

// Steps before a figure repeats. With four tones upAndDown and pedal take six steps, as in 0 1 2 3
// 2 1, where neither end sounds twice in a row; the other shapes take four.
int shapePeriod(int shape, int count) noexcept
{
    if (count <= 1)
        return 1;
    return shape == upAndDown || shape == pedal ? 2 * count - 2 : count;
}

// Element step of the seeded order of 0..count−1; the same count and seed
// always give the same order, so a take repeats and a new seed reorders.
int scatterIndex(int step, int count, int seed) noexcept
{
    std::vector<int> order(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        order[static_cast<std::size_t>(i)] = i;

    const auto n = static_cast<std::uint32_t>(count);
    // Fisher-Yates shuffle from the top down: place i swaps with a hashed place in 0..i, so the
    // result is a permutation and each tone occurs once per period. The unsigned products may
    // wrap, which is well defined.
    for (int i = count - 1; i >= 1; --i)
    {
        const auto ui = static_cast<std::uint32_t>(i);
        const std::uint32_t x = (n * 0x8DDE6E40u - ui * 0x61C88647u) ^ static_cast<std::uint32_t>(seed);
        const std::uint32_t z = lowbias32(x ^ 0x5CA77E12u);
        const auto j = static_cast<std::size_t>(z % (ui + 1u));
        std::swap(order[static_cast<std::size_t>(i)], order[j]);
    }

    return order[static_cast<std::size_t>(step)];
}

class ArpeggioRender
{
public:
    ArpeggioRender(PerformanceContext& c, const ArpeggioSettings& s) : context(c), settings(s) {}

    juce::Result run()
    {
        // These values serve the whole take and are needed by the first playHit. One octave shift
        // is worked out from all the voicings together, not chord by chord.
        range = PitchRange::of(settings);
        octaveShift = range.enabled ? bestOctaveShift(context.changeVoicings(settings), range) : 0;
        rollStart = context.lastChordEntry();
        stepBeats = settings.rhythm.stepBeats();

        for (std::size_t k = 0; k < context.hits.size(); ++k)
            if (auto r = playHit(k); r.failed())
                return r;

        return juce::Result::ok();
    }

private:
    // Renders one hit: optional held bass, pool, step, then either a roll or a single gated note.
    // A hit without tones returns before any state changes, so it neither counts as a chord change
    // nor advances the figure.
    juce::Result playHit(std::size_t k)
    {
        const auto& hit = context.hits[k];
        const double b = hit.beat;
        const auto c = hit.chordIndex;
        const double release = context.nextHitBeats[c];
        const double h = context.hitSampleBeat(hit);

        const auto tones = context.tonesForHit(hit);
        if (tones.empty())
            return juce::Result::ok();

        const bool sameAsLast = lastChord.has_value() && *lastChord == c;
        if (!sameAsLast)
        {
            // The bass comes from the whole chord, since the tones at this hit may lack it. Roll
            // and held-bass state belong to one chord and start afresh here.
            const auto whole = context.tonesOfChord(c);
            bassPitch = whole.empty() ? tones.front().pitch : whole.front().pitch;
            rolled.clear();
            heldBassEnd = 0.0;
        }
        lastChord = c;

        std::optional<int> heldBass;
        if (settings.bassNote == holdUnder)
            if (auto r = holdBass(tones, b, h, hit.velocity, release, heldBass); r.failed())
                return r;

        // Built after holdBass because the pitch of a held bass is taken out of the pool. That can
        // leave the pool empty, and then the hit adds no figure note.
        const auto pool = buildPool(tones, heldBass);
        if (pool.empty())
            return juce::Result::ok();

        const int n = static_cast<int>(pool.size());
        int step = 0;
        // A chord that sounds the same as the one before it continues the figure instead of
        // restarting it. Otherwise the figure begins at the step nearest the last pitch, or at
        // step 0.
        if (sameAsLast || (c > 0 && sameChord(context, c, c - 1)))
            step = stepCounter;
        else if (settings.startNearest && played)
            step = nearestStep(pool);

        // The counter grows without being reduced; arpeggioToneIndex wraps it by the current
        // pool's period, so pools of different sizes can share it.
        stepCounter = step + 1;
        int index = arpeggioToneIndex(settings.shape, step, n, settings.seed);

        if (settings.ending == stopOnLastChord && c + 1 == context.chordStarts.size()
            && b >= rollStart - context.hitTolerance - eps)
            return rollHit(pool, step, index, b, h, hit.velocity, release);

        const auto& tone = pool[static_cast<std::size_t>(index)];
        const double gateEnd =
            k + 1 < context.hits.size() && context.hits[k + 1].chordIndex == c ? context.hits[k + 1].beat : release;
        // Length 0 still keeps a fifth of the gap, 0.5 keeps 0.6 of it, and full length uses the
        // gap unscaled.
        const double gate =
            settings.length >= 0.999999999 ? gateEnd - b : (gateEnd - b) * (0.8 * settings.length + 0.2);
        // The note also ends when its source tone stops sounding or the chord's release comes,
        // whichever is first.
        const double duration = std::min({gate, context.sourceBusyEnd(tone, h) - b, release - b});
        lastPitch = tone.pitch;
        played = true;
        return context.emitNote(tone, b, duration, hit.velocity);
    }

    // Strikes the chord's bass under the figure when it is not still sounding;
    // heldBass is the pitch the bass sounds at whenever the bass is placed.
    juce::Result holdBass(const std::vector<ChordTone>& tones, double b, double h, double velocity, double release,
                          std::optional<int>& heldBass)
    {
        const auto found =
            std::find_if(tones.begin(), tones.end(), [this](const ChordTone& t) { return t.pitch == bassPitch; });
        if (found == tones.end())
            return juce::Result::ok();

        std::optional<ChordTone> bass = *found;
        if (range.enabled)
        {
            // Moves the bass by whole octaves into the lowest octave of the range. With lowest 36,
            // pitch 28 gives (8 + 11) / 12 = 1 and lands on 40; pitch 60 gives -1 - 1 = -2 and
            // lands on 36.
            const int p = found->pitch;
            int octaves = 0;
            if (p < range.lowest)
                octaves = (range.lowest - p + 11) / 12;
            else if (p >= range.lowest + 12)
                octaves = -((p - range.lowest - 12) / 12) - 1;
            if (octaves != 0)
                bass = context.toneAtOctave(*found, octaves);
        }
        if (!bass)
            return juce::Result::ok();

        // Set even when the bass is still ringing and not struck again, because buildPool must
        // leave its pitch out in both cases.
        heldBass = bass->pitch;
        if (b < heldBassEnd - eps)
            return juce::Result::ok();

        const double end = std::min(release, context.sourceBusyEnd(*bass, h));
        heldBassEnd = end;
        return context.emitNote(*bass, b, end - b, velocity);
    }

    // Collects the tones the figure may use, in playing order: the voicing, its octave copies,
    // minus the held bass. The position in this list is what arpeggioToneIndex returns.
    std::vector<ChordTone> buildPool(const std::vector<ChordTone>& tones, std::optional<int> heldBass) const
    {
        const auto voicing = arpeggioChordTones(settings, range, tones, bassPitch);
        std::vector<ChordTone> pool;

        const auto addCopy = [&](const ChordTone& tone, int octaves)
        {
            if (const auto copy = context.toneAtOctave(tone, octaves))
                pool.push_back(*copy);
        };

        if (range.enabled)
        {
            for (const auto& tone : context.fitTonesToRange(voicing, octaveShift, range))
            {
                pool.push_back(tone);
                // Copies climb until the exclusive top of the range, so the range decides their
                // number, not the octaves setting.
                for (int k = 1; tone.pitch + 12 * k < range.top; ++k)
                    addCopy(tone, k);
            }
        }
        else
        {
            pool = voicing;
            for (int i = 1; i < settings.octaves; ++i)
                for (const auto& tone : voicing)
                    addCopy(tone, i);
        }

        pool = context.orderTones(std::move(pool));

        if (heldBass)
        {
            // In a range of two or more octaves, tones below the held bass go too, so the bass
            // stays the lowest note.
            const bool wide = range.enabled && settings.octaves >= 2;
            pool.erase(std::remove_if(pool.begin(), pool.end(),
                                      [&](const ChordTone& t)
                                      { return t.pitch == *heldBass || (wide && t.pitch <= *heldBass); }),
                       pool.end());
        }

        // The pedal note is the chord's bass, not merely the lowest tone of the Range.
        if (settings.shape == pedal && range.enabled)
        {
            const auto bassClass =
                std::find_if(pool.begin(), pool.end(),
                             [this](const ChordTone& t) { return pitchClassOf(t.pitch) == pitchClassOf(bassPitch); });
            // Brings the bass tone to index 0, the one pedal returns to, and keeps the order of
            // the rest: a b C d becomes C a b d.
            if (bassClass != pool.end())
                std::rotate(pool.begin(), bassClass, bassClass + 1);
        }

        return pool;
    }

    // Tries one full period and returns the step whose tone lies closest to lastPitch; on a tie
    // the earliest step wins. With an upward pool of 60 64 67 72 and last pitch 66, the distances
    // 6 2 1 6 give step 2. Needs a non-empty pool and an earlier note.
    int nearestStep(const std::vector<ChordTone>& pool) const
    {
        const int n = static_cast<int>(pool.size());
        const int period = shapePeriod(settings.shape, n);
        int best = 0;
        int bestDistance = std::numeric_limits<int>::max();
        for (int i = 0; i < period; ++i)
        {
            const auto index = static_cast<std::size_t>(arpeggioToneIndex(settings.shape, i, n, settings.seed));
            const int distance = std::abs(pool[index].pitch - lastPitch);
            if (distance < bestDistance)
            {
                bestDistance = distance;
                best = i;
            }
        }
        return best;
    }

    // The last chord rolled once: every tone struck once in the shape's order,
    // each ringing to the end; a rest longer than one step ends the roll.
    juce::Result rollHit(const std::vector<ChordTone>& pool, int step, int index, double b, double h, double velocity,
                         double release)
    {
        // rollFinished is never cleared, so once the roll ends, later hits of the last chord add
        // no figure notes.
        if (rollFinished || (!rolled.empty() && b > lastRolledBeat + stepBeats + eps))
        {
            rollFinished = true;
            return juce::Result::ok();
        }

        const auto isRolled = [this](const ChordTone& t) { return rolled.count(t.pitch) > 0; };
        if (std::all_of(pool.begin(), pool.end(), isRolled))
        {
            rollFinished = true;
            return juce::Result::ok();
        }

        const int n = static_cast<int>(pool.size());
        // Skips steps whose pitch has already rung. 4 * n tries exceed the longest period, 2 * n -
        // 2, so the loop ends even if the shape keeps returning a rolled tone.
        for (int tries = 0; isRolled(pool[static_cast<std::size_t>(index)]) && tries < 4 * n; ++tries)
        {
            ++step;
            index = arpeggioToneIndex(settings.shape, step, n, settings.seed);
        }
        stepCounter = step + 1;

        const auto* tone = &pool[static_cast<std::size_t>(index)];
        // A shape value outside the enum always maps to index 0, so the search above can fail. The
        // first unrolled tone is taken then; one exists because the all_of test did not return.
        if (isRolled(*tone))
            tone = &*std::find_if_not(pool.begin(), pool.end(), isRolled);

        rolled.insert(tone->pitch);
        lastRolledBeat = b;
        lastPitch = tone->pitch;
        played = true;
        const double end = std::min(release, context.sourceBusyEnd(*tone, h));
        return context.emitNote(*tone, b, end - b, velocity);
    }

    // Both references must outlive the render; performArpeggio keeps their targets alive during
    // run.
    PerformanceContext& context;
    const ArpeggioSettings& settings;
    PitchRange range;
    int octaveShift = 0;
    double rollStart = 0.0;
    double stepBeats = 0.5;

    std::optional<std::size_t> lastChord; // chord of the last hit that had tones
    int bassPitch = 0;
    int stepCounter = 0;
    int lastPitch = 0;
    bool played = false;
    double heldBassEnd = 0.0;
    std::set<int> rolled;
    double lastRolledBeat = 0.0;
    bool rollFinished = false;
};
} // namespace

// Maps any step to a pool index in 0..count−1. For five tones converge gives 0 4 1 3 2, and for
// four tones pedal gives 0 1 0 2 0 3.
int arpeggioToneIndex(int shape, int step, int count, int seed) noexcept
{
    if (count <= 1)
        return 0;

    const int n = count;
    const int period = shapePeriod(shape, n);
    // The double modulo also brings negative steps into the period: with period 6, step -1 becomes
    // 5.
    const int s = ((step % period) + period) % period;

    switch (shape)
    {
    case up: return s;
    case down: return n - 1 - s;
    case upAndDown: return s < n ? s : 2 * n - 2 - s;
    case converge: return s % 2 == 0 ? s / 2 : n - 1 - (s - 1) / 2;
    case pedal: return s % 2 == 0 ? 0 : ((s / 2) % (n - 1)) + 1;
    case scatter: return scatterIndex(s, n, seed);
    default: return 0;
    }
}

// Reports through out, which is assigned on every path. finish runs only after each hit has
// rendered without failure.
void performArpeggio(juce::Result& out, Performance& performance, const ArpeggioSettings& settings)
{
    PerformanceContext context(performance);
    if (auto r = context.prepare(settings); r.failed())
    {
        out = r;
        return;
    }

    ArpeggioRender render(context, settings);
    if (auto r = render.run(); r.failed())
    {
        out = r;
        return;
    }

    out = context.finish(performance);
}
} // namespace Dunvane
