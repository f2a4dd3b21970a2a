/*
 * Chooses pitches for melody slots whose timing has already been decided. Structural slots come
 * first: in groups, pitchCost prices single pitches and intervalCost prices moves between them,
 * and searchGroup keeps the cheapest path through the group. fillPassingNotes then fills the slots
 * between them with short figures. The composer is the shared state throughout: peakPitch,
 * attempt, contourMin, contourMax, unitTargets and landingMemory steer the costs, so they must be
 * current before a search. placePeak sets the high point that the first search attempt respects,
 * and varyMelody places and searches the slots again while holding on to the important notes.
 */
#include "generators/MelodyPitches.h"

#include "generators/MelodyPlan.h"
#include "generators/MelodyStreams.h"
#include "model/Scales.h"

#include <algorithm>
#include <cstdlib>

namespace Dunvane
{
namespace
{
// Base cost of a move by its size in semitones, scaled by leapCost at the points of use. Sizes
// above 12 are clamped to the last entry. It is not monotonic: a fifth (12) is cheaper than a
// tritone (16), and an octave (24) is cheaper than eleven semitones (30).
constexpr std::array<int, 13> intervalTable{0, 0, 0, 4, 5, 9, 16, 12, 18, 20, 26, 30, 24};

// Rounds toward minus infinity, where plain division rounds toward zero: -7 / 2 gives -3, this
// gives -4. Contour values cross zero, and truncation would flatten the curve there. b must not be
// zero, so callers guard variable divisors with a minimum of 1 or 2.
int floorDiv(std::int64_t a, std::int64_t b) noexcept
{
    auto q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return static_cast<int>(q);
}

std::size_t pcIndex(int p) noexcept
{
    return static_cast<std::size_t>(pitchClassOf(p));
}

const MelodyUnit& unitOf(const MelodyComposer& c, const MelodySlot& slot)
{
    return c.units[static_cast<std::size_t>(slot.unit)];
}

// An out-of-range chord index is clamped to the nearest chord. Without chords the reference is to
// a static default record, so it stays valid after the return.
const MelodyChord& chordOf(const MelodyComposer& c, const MelodySlot& slot)
{
    static const MelodyChord none{};
    if (c.chords.empty())
        return none;
    return c.chords[static_cast<std::size_t>(std::clamp(slot.chord, 0, static_cast<int>(c.chords.size()) - 1))];
}

// When true, a strong slot may carry the second or the sixth above the chord root (tension classes
// 7 and 6) although they are no chord tones.
bool flavoursTensions(const MelodyProfile& p) noexcept
{
    return p.style == styleJazzy || p.mood == moodDreamy;
}

// The variation number seeds the "Vary it" streams with its two's-complement bits.
std::uint32_t variationSeed(const MelodyComposer& c) noexcept
{
    return static_cast<std::uint32_t>(c.settings.variation);
}

// Gives each MIDI pitch its own draw in each 12-tick cell: tick 96 and pitch 60 give 128 * 8 + 60
// = 1084. The noise therefore depends on position and pitch, not on the order in which the search
// asks.
std::uint32_t noiseIndex(int tick, int pitch) noexcept
{
    return static_cast<std::uint32_t>(128 * (tick / 12) + pitch);
}

// Sums cost terms; a forbidden term makes the whole sum forbidden for good.
struct Cost
{
    std::int64_t value = 0;
    bool forbidden = false;

    // Terms may be negative, so the forbidden state is a separate flag: a bonus added later cannot
    // pull a forbidden sum back under the limit.
    void add(std::int64_t term) noexcept
    {
        if (forbidden)
            return;
        if (term >= melodyForbidden)
            forbidden = true;
        else
            value += term;
    }

    std::int64_t result() const noexcept
    {
        return forbidden ? melodyForbidden : value;
    }
};
} // namespace

// ---------------------------------------------------------------------------
// Targets

int melodyContour(const MelodyComposer& c, const MelodySlot& slot)
{
    // The result adds the phrase arch, the centre, the scaled sum of climb, slope and overall
    // shape, and the unit's gesture. It is a raw height that may leave the playable range;
    // slotTarget fits it into the register.
    const auto& p = c.profile;
    const int t = slot.tick;
    const int origin = melodyTicksPerBar * c.firstBar;
    const int span = std::max(1, c.lengthTicks - origin);
    // Position in the melody in thousandths, counted from the first bar that is used. The widening
    // to 64 bits keeps the product from overflowing in long sections.
    const int g = floorDiv(static_cast<std::int64_t>(t - origin) * 1000, span);
    const int h = p.contourAmplitude;

    int o = 0;
    if (h > 0)
    {
        const int target = p.peakTarget;
        switch (p.shape)
        {
        // Rises from 0 to h at the peak target, then falls to about -h/2 at the end. With h 6 and
        // target 600, position 300 gives 3 and position 1000 gives 6 - 3 * 6 * 400 / 800 = -3.
        case 0:
            if (g <= target)
                o = floorDiv(static_cast<std::int64_t>(g) * h, std::max(1, target));
            else
                o = h - floorDiv(static_cast<std::int64_t>(3) * h * (g - target), std::max(2, 2000 - 2 * target));
            break;
        // Rises to h at the target, then drops to -h at position 750 and is held there by the
        // clamp below. The divisor falls back to 1 when the target is too close to 750 to leave a
        // slope.
        case 1:
            if (g <= target)
                o = floorDiv(static_cast<std::int64_t>(g) * h, std::max(1, target));
            else
                o = h - floorDiv(static_cast<std::int64_t>(2) * h * (g - target), target < 749 ? 750 - target : 1);
            break;
        case 2: o = h - floorDiv(static_cast<std::int64_t>(2) * g * h, 750); break;
        // A valley: from h/2 at the start down to -h in the middle, then back up to 0 at the end.
        default:
            if (g <= 500)
                o = h / 2 - static_cast<int>(static_cast<std::int64_t>(3) * g * h / 1000);
            else
                o = floorDiv(static_cast<std::int64_t>(h) * (g - 500), 500) - h;
            break;
        }
        o = std::clamp(o, -h, h);
    }

    const int phraseIndex = unitOf(c, slot).phrase;
    const auto& phrase = c.phrases[static_cast<std::size_t>(phraseIndex)];
    const int phraseLength = std::max(1, phrase.end - phrase.start);

    // A rising slope is left out where the melody's shape already falls.
    int a = p.contourSlope;
    if (p.shape != 0 && h > 0 && a > 0)
        a = 0;
    // Half the slope is subtracted so that the phrase tilts around its middle: a slope of 4 runs
    // from -2 at the phrase start to +2 at its end.
    const int n = floorDiv(static_cast<std::int64_t>(a) * (t - phrase.start), phraseLength) - floorDiv(a, 2);

    int climb = 0;
    if (p.mood == moodTense && p.shape == 0)
        climb += std::min(phraseIndex, 3);
    if (phrase.odd)
        climb += p.answerRaise;
    // Phrases climb in pairs: 0 and 1 add nothing, 2 and 3 add 2, 4 and 5 add 4, and from there
    // the climb stops at 6.
    if (p.risingRiffLine)
        climb += std::min(2 * (phraseIndex / 2), 6);

    // The unit's gesture.
    const int A = std::max(1, c.unitHalfBars * 96);
    const int C = std::clamp(slot.offset, 0, A);
    const int D = c.gestureSize;
    int b = 0;
    // Offsets within plus or minus D across the unit: 0 rises, 1 falls, 3 dips and returns, 2 and
    // 6 rise and return. 5 stays low for the first quarter, then jumps to about D/2 and falls to
    // -D. Halfway through gesture 0 the offset is 0.
    switch (c.gesture)
    {
    case 0: b = -D + floorDiv(2LL * C * D, A); break;
    case 1: b = D - floorDiv(2LL * C * D, A); break;
    case 3:
        b = 2 * C < A ? -floorDiv(static_cast<std::int64_t>(4 * C - A) * D, A)
                      : -D + floorDiv(static_cast<std::int64_t>(4 * C - 2 * A) * D, A);
        break;
    case 5: b = 2 * C < A / 2 ? -D : D - floorDiv(2LL * C * D, A); break;
    case 2:
    case 6:
        b = 2 * C < A ? floorDiv(static_cast<std::int64_t>(4 * C - A) * D, A)
                      : D - floorDiv(static_cast<std::int64_t>(4 * C - 2 * A) * D, A);
        break;
    default: b = 0; break;
    }

    // The phrase's arch.
    const int w = p.length == lengthShortRepeated ? 2 : p.length == lengthPhrase ? 4 : 5;
    const int f = std::clamp(floorDiv(static_cast<std::int64_t>(t - phrase.start) * 1000, phraseLength), 0, 1000);
    // One row per melody shape, one column per arch kind in the switch below; each row sums to
    // 100. The draw is keyed by the phrase index, so the slots of one phrase agree on one arch.
    static constexpr std::array<std::array<std::int32_t, 4>, 4> kindWeights{
        {{40, 20, 25, 15}, {20, 45, 30, 5}, {15, 30, 50, 5}, {25, 25, 25, 25}}};
    const auto& weights = kindWeights[static_cast<std::size_t>(std::clamp(p.shape, 0, 3))];
    const int kind = weightedPick(
        weights, melodyHash(c.settings.seed, static_cast<std::uint32_t>(phraseIndex + 1), MelodyTags::SHAP), 0);
    // Falls in a straight line from 500 * w at the peak to -500 * w at the phrase end, so the
    // arches that use it join their rising part without a jump.
    const auto afterPeak = [w, f](int peak) { return 500 * w - floorDiv(1000LL * w * (f - peak), 1000 - peak); };
    int v = 0;
    switch (kind)
    {
    case 0: v = f <= 600 ? -500 * w + floorDiv(1000LL * w * f, 600) : afterPeak(600); break;
    case 1: v = f <= 300 ? floorDiv(500LL * w * f, 300) : afterPeak(300); break;
    case 2: v = 500 * w - floorDiv(1000LL * w * f, 1000); break;
    default: v = -500 * w + floorDiv(1000LL * w * f, 1000); break;
    }
    // v is in thousandths of a semitone, so w 4 gives an arch between -2 and +2.
    const int K = floorDiv(v, 1000);

    // contourScale affects only the climb, slope and shape. The arch, the centre and the gesture
    // keep their size whatever the scale.
    return K + c.centre + floorDiv(static_cast<std::int64_t>(climb + n + o) * c.contourScale, 1000) + b;
}

// Maps the contour linearly from contourMin..contourMax onto a band around the middle of the
// register. With one octave, low 60, high 76, no high point and contour -3..5, bottom is 63, top
// 74, the middle 68 and the band 8 wide: contour -3 gives 64 and contour 5 gives 72. With equal
// limits the middle is used, which also avoids a division by zero.
int slotTarget(const MelodyComposer& c, const MelodySlot& slot)
{
    const bool oneOctave = c.spanOctaves <= 1;
    const int bottom = c.low + 3;
    // Keeps the targets under the high point. Without one peakPitch is 1000, so the register's own
    // top decides.
    const int top = std::min(c.peakPitch - 1, c.high) - (oneOctave ? 2 : 0);
    int g = std::max(0, top - bottom);
    if (oneOctave)
        g = std::min(g, std::max(c.contourMax - c.contourMin, 7));
    int target = (bottom + top) / 2;
    if (c.contourMin < c.contourMax)
        target += floorDiv(static_cast<std::int64_t>(g) * (melodyContour(c, slot) - c.contourMin),
                           c.contourMax - c.contourMin)
                  - g / 2;
    // The upper limit is raised to at least bottom because std::clamp needs its limits in order,
    // and a narrow register can put top below bottom.
    if (oneOctave)
        target = std::clamp(target, bottom, std::max(bottom, top));
    return target;
}

// Stores one target per unit, taken at the unit's start, for repeatPitch to compare registers
// with. The list stays empty for a span of one octave, and repeatPitch takes the empty list as a
// sign to leave octaves alone. contourMin and contourMax must be set before this runs.
void unitRegisterTargets(MelodyComposer& c)
{
    c.unitTargets.clear();
    if (c.spanOctaves <= 1)
        return;
    for (std::size_t u = 0; u < c.units.size(); ++u)
    {
        MelodySlot probe;
        probe.tick = c.units[u].start;
        probe.unit = static_cast<int>(u);
        probe.offset = 0;
        c.unitTargets.push_back(slotTarget(c, probe));
    }
}

// Sorts a pitch class by its distance above the chord root into classes 0 to 13, which index the
// profile's tension tables. The chord decides the ambiguous cases: six semitones are class 4 when
// they are a chord tone and the perfect fifth is not, otherwise 11. A minor third against a major
// third is class 12, the same as a minor second.
int tensionClass(const MelodyChord& chord, int pitchClass)
{
    const int i = pitchClassOf(pitchClass - chord.root);
    const bool tone = chord.chordTone[pcIndex(pitchClass)];
    const bool perfectFifth = chord.chordTone[pcIndex(chord.root + 7)];
    const bool majorThird = chord.chordTone[pcIndex(chord.root + 4)];
    switch (i)
    {
    case 0: return 0;
    case 1: return 12;
    case 2: return 7;
    case 3: return majorThird ? 12 : 2;
    case 4: return 1;
    case 5: return 10;
    case 6: return tone && !perfectFifth ? 4 : 11;
    case 7: return 3;
    case 8: return tone && !perfectFifth ? 5 : 13;
    case 9: return 6;
    case 10: return 9;
    default: return 8;
    }
}

// Strong slots must normally carry a chord tone, both in the search and in the passing notes. The
// tolerance of 3 ticks still counts a slot that falls slightly before or after the chord's start.
bool isStrongSlot(const MelodyComposer& c, const MelodySlot& slot)
{
    return slot.firstOverChord || slot.tick % melodyTicksPerBar == 0 || slot.length >= 96
           || std::abs(slot.tick - chordOf(c, slot).start) <= 3;
}

// The pitch classes on which a phrase may end. The close of the melody is tested before the
// cadence because it follows landingMode; a plain cadence goes home, and other phrase ends stay
// open. The set can be empty when the chord offers nothing suitable, and then a strict search
// finds no pitch for that slot.
std::array<bool, 12> landingSet(const MelodyComposer& c, const MelodySlot& slot, const MelodyUnit& unit)
{
    const auto& chord = chordOf(c, slot);
    const auto& p = c.profile;
    const int k = c.key.root;
    const int r = chord.root;
    const auto tone = [&chord](int x) { return chord.chordTone[pcIndex(x)]; };
    const auto usable = [&chord](int x) { return chord.usable[pcIndex(x)]; };
    std::array<bool, 12> set{};
    const auto put = [&set](int x) { set[pcIndex(x)] = true; };
    const auto empty = [&set] { return std::none_of(set.begin(), set.end(), [](bool b) { return b; }); };

    // Tries ever looser sets and stops at the first with a member, leaving out the key root at
    // each stage. In the key of C over an F major chord, D, G and B are not in the chord; of the
    // chord's third and fifth, C is the key root, so only A remains.
    const auto openSet = [&]
    {
        std::array<bool, 12> open{};
        for (const int x : {k + 2, k + 7, k + 11})
            if (tone(x))
                open[pcIndex(x)] = true;
        const auto none = [&open] { return std::none_of(open.begin(), open.end(), [](bool b) { return b; }); };
        if (none())
            for (const int x : {r + 3, r + 4, r + 7})
                if (tone(x) && pitchClassOf(x) != pitchClassOf(k))
                    open[pcIndex(x)] = true;
        if (none())
            for (int x = 0; x < 12; ++x)
                if (tone(x) && x != pitchClassOf(k))
                    open[static_cast<std::size_t>(x)] = true;
        if (none())
            for (int x = 0; x < 12; ++x)
                if (usable(x) && x != pitchClassOf(k))
                    open[static_cast<std::size_t>(x)] = true;
        return open;
    };
    // The key root when the chord contains it, otherwise the chord's own root, so that home does
    // not clash with the chord.
    const auto homeSet = [&] { put(tone(k) ? k : r); };

    if (unit.closesMelody)
    {
        // With ending 1 and a seam, the close may be any chord tone, and pitchCost then pulls it
        // toward the first note. A chord without tones falls through, since an empty set would
        // reject every pitch.
        if (p.ending == 1 && p.landingMode == 0 && c.seam
            && std::any_of(chord.chordTone.begin(), chord.chordTone.end(), [](bool b) { return b; }))
            return chord.chordTone;
        if (p.landingMode == 0)
        {
            homeSet();
            if (p.landOnFifth && tone(k + 7))
                put(k + 7);
            return set;
        }
        if (p.landingMode == 1)
        {
            set = openSet();
            for (const int x : {r + 2, r + 5})
                if (usable(x))
                    put(x);
            // The second or fourth above the chord root can be the key root itself: over G in C
            // the fourth is C. It is cleared last so that this close stays open.
            set[pcIndex(k)] = false;
            return set;
        }
        // The key root and the note a semitone below it are left out here. If nothing usable
        // remains, the open set takes over, and that set may contain the latter.
        for (const int x : {r + 7, r + 2, r + 4, r + 3, r + 9})
            if (usable(x) && pitchClassOf(x) != pitchClassOf(k) && pitchClassOf(x) != pitchClassOf(k + 11))
                put(x);
        return empty() ? openSet() : set;
    }
    if (unit.cadence)
    {
        homeSet();
        return set;
    }
    return openSet();
}

// ---------------------------------------------------------------------------
// Costs

std::int64_t pitchCost(const MelodyComposer& c, std::size_t slotIndex, int pitch, int pass, std::optional<int> repeat,
                       int lowest, int highest, bool relaxed)
{
    // Adds up how badly one pitch suits one slot, without regard to its neighbours. Hard rules
    // come first and return melodyForbidden; preferences follow and may be negative. Lower is
    // better.
    const auto& p = c.profile;
    const auto& slot = c.slots[slotIndex];
    const auto& unit = unitOf(c, slot);
    const auto& chord = chordOf(c, slot);
    const int k = pitchClassOf(pitch);
    const auto ki = static_cast<std::size_t>(k);
    // The price of breaking a hard rule. A relaxed call turns the ban into 60 points, so a slot
    // with no lawful pitch can still take the least bad one.
    const std::int64_t G = relaxed ? 60 : melodyForbidden;

    // The range stays a ban even in a relaxed call.
    if (pitch < lowest || pitch > highest)
        return melodyForbidden;
    Cost cost;
    cost.add(chord.usable[ki] ? 0 : G);

    // On the first attempt the peak slot must take peakPitch and the other slots must stay below
    // it, which keeps the high point unique. Later attempts drop the rule.
    if (c.attempt == 0)
    {
        if (slot.peak ? pitch != c.peakPitch : pitch >= c.peakPitch)
            cost.add(G);
    }
    // In the variation pass, a slot at a remembered tick has to keep its earlier pitch.
    if (pass == 1)
        if (const auto kept = c.landingMemory.find(slot.tick); kept != c.landingMemory.end() && kept->second != pitch)
            cost.add(G);
    if (slot.phraseEnd && !landingSet(c, slot, unit)[ki])
        cost.add(G);
    if (cost.forbidden)
        return melodyForbidden;

    // On a weak slot a clashing or disallowed pitch costs 40 or 30 points; elsewhere it is a
    // hard-rule break.
    const bool weak = metricWeight(slot.tick) < 3 && slot.length < p.longNote;
    const int tension = tensionClass(chord, k);
    if (chord.aboveChordTone[ki])
        cost.add(weak ? 40 : G);
    else if (p.tensionAllowed[static_cast<std::size_t>(tension)] || chord.chordTone[ki])
    {
        int t = p.tensionPreference[static_cast<std::size_t>(tension)];
        const auto& phrase = c.phrases[static_cast<std::size_t>(unit.phrase)];
        if (k == c.key.root && unit.closesPhrase && !phrase.last)
            t += p.tensionPreference[14];
        if (k == pitchClassOf(c.key.root + 11) && slot.length >= 48)
            t += p.tensionPreference[15];
        // A higher preference is cheaper, within limits: 6 or more costs nothing, 0 costs 12, and
        // -9 or less costs 30.
        cost.add(std::clamp(12 - 2 * t, 0, 30));
        if (chord.notAboveChordTone[ki] && !flavoursTensions(p))
            cost.add(4);
        if (unit.leadIn && k == c.key.root)
            cost.add(6);
    }
    else
        cost.add(weak ? 30 : G);
    if (cost.forbidden)
        return melodyForbidden;

    // The chord root at a cadence wipes the points collected so far, including relaxed penalties.
    // Terms added further down still count, so this must stay ahead of them.
    if (slot.phraseEnd && unit.cadence && k == chord.root)
        cost.value = 0;

    // Non-chord tones on strong slots are refused, with three ways out: the two flavour tensions
    // for 6 points, and for 24 points phrase ends, which landingSet has already judged, or a
    // relaxed call or attempt 2 and later.
    if (isStrongSlot(c, slot) && !chord.chordTone[ki])
    {
        if (flavoursTensions(p) && (tension == 6 || tension == 7))
            cost.add(6);
        else if (relaxed || slot.phraseEnd || c.attempt >= 2)
            cost.add(24);
        else
            return melodyForbidden;
    }

    cost.add(static_cast<std::int64_t>(std::abs(pitch - slotTarget(c, slot))) * p.contourWeight);

    // Draws the last note toward the first so that the melody can loop. Up to 2 semitones are
    // free, then 3 costs 3 and 5 costs 9. It needs the first slot's pitch, which is negative until
    // its group has been searched.
    if (slot.phraseEnd && unit.closesMelody && p.ending == 1 && slotIndex != 0 && !c.slots.empty()
        && c.slots.front().pitch >= 0)
    {
        const int d = std::abs(pitch - c.slots.front().pitch);
        if (d >= 3)
            cost.add(3 * d - 6);
    }
    // An echo is a pull, not an order: the pitch from repeatPitch costs nothing, and each semitone
    // away from it costs echoWeight.
    if (repeat)
        cost.add(static_cast<std::int64_t>(std::abs(pitch - *repeat)) * p.echoWeight);
    if (slotIndex == 0 && unit.opener && c.key.anchor[ki])
        cost.add(-5);
    // A draw from 0 to noise breaks near ties differently for each seed. The added 1 keeps the
    // divisor above zero when noise is 0.
    cost.add(melodyHash(c.settings.seed, noiseIndex(slot.tick, pitch), MelodyTags::LAND)
             % static_cast<std::uint32_t>(p.noise + 1));
    if (pass == 1 && unit.variable)
        cost.add(melodyHash(variationSeed(c), noiseIndex(slot.tick, pitch), MelodyTags::VLAN)
                 % static_cast<std::uint32_t>(p.varyNoise + 1));
    return cost.result();
}

// Prices the move between two neighbouring structural slots. The slots matter as well as the
// pitches, because a change of chord and the arrival at a cadence bring terms of their own. The
// result can be negative.
std::int64_t intervalCost(const MelodyComposer& c, int from, int to, std::size_t fromSlot, std::size_t toSlot)
{
    const auto& p = c.profile;
    const auto& s1 = c.slots[fromSlot];
    const auto& s2 = c.slots[toSlot];
    const int J = std::abs(to - from);
    Cost cost;

    // A leap wider than maxLeap is forbidden until the last attempt; there
    // its penalty adds to every term below (the interval table's own entry
    // included), not in place of them.
    if (J > p.maxLeap)
    {
        if (c.attempt < 3)
            return melodyForbidden;
        cost.add(40 * (J - p.maxLeap) + 400);
    }

    if (J == 0)
        cost.add(std::max(3, p.repeatCost));
    else
    {
        // With leapCost 150 a fifth costs 12 * 150 / 100 = 18.
        cost.add(floorDiv(
            static_cast<std::int64_t>(intervalTable[static_cast<std::size_t>(std::min(J, 12))]) * p.leapCost, 100));
        // Above 4 semitones the bonus makes a leap up cheaper and the same leap down dearer by the
        // same amount.
        if (J > 4)
            cost.add(to > from ? -p.upwardLeapBonus : p.upwardLeapBonus);
    }

    if (s1.chord != s2.chord)
    {
        const auto& c1 = chordOf(c, s1);
        const auto& c2 = chordOf(c, s2);
        const auto h = pcIndex(from);
        const auto f = pcIndex(to);
        // True for a chord tone that is a third or a seventh above the chord root, minor or major.
        const auto colour = [](const MelodyChord& chord, std::size_t x)
        {
            const int i = chord.interval[x];
            return chord.chordTone[x] && (i == 3 || i == 4 || i == 10 || i == 11);
        };
        // Each term below stands on its own: the condition on h's interval in
        // c1 belongs to the second term only (the third term states its own
        // condition on h).
        if (J == 0 && c1.chordTone[h] && c2.chordTone[h])
            cost.add(p.chordChangeCost[0]);
        if (colour(c1, h) && colour(c2, f) && J <= 2)
            cost.add(p.chordChangeCost[1]);
        // Rewards or charges, by the sign in the profile, a note that loses its place in the new
        // chord and moves by one or two semitones onto a chord tone.
        if (c1.chordTone[h] && !c2.chordTone[h] && c2.chordTone[f] && (J == 1 || J == 2))
            cost.add(p.chordChangeCost[2]);
        // The note a semitone below the key root rises into it: in C, 71 to 72.
        if (static_cast<int>(h) == pitchClassOf(c.key.root + 11) && to == from + 1)
            cost.add(-8);
        // The seventh of a dominant chord resolves downward by step: over G7 to C, 65 to 64 earns
        // -6 here and another -2 from the general bonus for falling steps below.
        if (c1.dominantSeventh && c1.chordTone[h] && c1.interval[h] == 10 && from - to >= 1 && from - to <= 2)
            cost.add(-6);
    }

    if (s2.phraseEnd && unitOf(c, s2).cadence && J > 2)
        cost.add(10);
    if (from - to >= 1 && from - to <= 2)
        cost.add(-2);
    return cost.result();
}

// ---------------------------------------------------------------------------
// Repeated material and scale steps

int scaleStep(int pitch, int steps, const std::array<bool, 12>& allowed)
{
    // Moves one allowed pitch class at a time: from 60 in C major, two steps give 64. Zero steps
    // return the pitch as it is, even when it is not allowed. The result is not held to any range,
    // so callers have to check it.
    const int direction = steps < 0 ? -1 : 1;
    int p = pitch;
    for (int s = 0; s < std::abs(steps); ++s)
    {
        // With no allowed class at all a step becomes an octave, so the function still moves and
        // ends.
        int next = p + 12 * direction;
        for (int d = 1; d <= 12; ++d)
            if (allowed[pcIndex(p + direction * d)])
            {
                next = p + direction * d;
                break;
            }
        p = next;
    }
    return p;
}

// Suggests the pitch a slot should echo, taken from the slot at the same offset in the first
// statement of the same role. It returns nothing for new material, or when no such slot has a
// pitch yet. That is why groups are searched from front to back: the model must be settled before
// its echoes.
std::optional<int> repeatPitch(const MelodyComposer& c, std::size_t slotIndex)
{
    const auto& slot = c.slots[slotIndex];
    const auto& unit = unitOf(c, slot);
    if (unit.kind == unitNew || unit.kind == unitDevelopment)
        return std::nullopt;

    const int half = c.unitHalfBars * 48;
    int offset = slot.offset;
    // Only the first half of an answer echoes its model; the second half is left to the search.
    if (unit.kind == unitAnswer && offset >= half)
        return std::nullopt;
    // A fragment states the first half of its model twice: with a half of 48 ticks, offset 60
    // looks up offset 12.
    if (unit.kind == unitFragment && c.profile.space != spaceAiry && half > 0)
        offset %= half;

    const MelodySlot* model = nullptr;
    for (const auto& other : c.slots)
    {
        const auto& otherUnit = unitOf(c, other);
        if (otherUnit.role == unit.role && otherUnit.firstStatement && other.offset == offset && other.pitch >= 0)
        {
            model = &other;
            break;
        }
    }
    if (model == nullptr)
        return std::nullopt;

    int p = model->pitch;
    if (!c.unitTargets.empty())
    {
        const int d =
            c.unitTargets[static_cast<std::size_t>(slot.unit)] - c.unitTargets[static_cast<std::size_t>(model->unit)];
        // Rounds the distance between the two units' registers to whole octaves: a difference of 5
        // adds nothing, 7 adds 12, and -7 takes away 12.
        p += 12 * floorDiv(d + 6, 12);
    }

    const auto& chord = chordOf(c, slot);
    if (!c.profile.literalEchoes)
    {
        const auto& modelChord = chordOf(c, *model);
        // The nearest way from the old chord root to the new one, between -6 and +5. From root 0
        // to root 7 it is -5, so 64, the third of the first chord, becomes 59, the third of the
        // second. If the moved note is neither a chord tone nor usable, the original pitch stands.
        const int o = pitchClassOf(chord.root - modelChord.root + 6) - 6;
        const int q = pitchClassOf(chord.root + pitchClassOf(model->pitch - modelChord.root));
        if (chord.chordTone[static_cast<std::size_t>(q)] || chord.usable[static_cast<std::size_t>(q)])
        {
            p += o;
            for (int d = 0; d <= 6; ++d)
            {
                if (pitchClassOf(p - d) == q)
                {
                    p -= d;
                    break;
                }
                if (pitchClassOf(p + d) == q)
                {
                    p += d;
                    break;
                }
            }
        }
    }
    // The shift counts steps among the pitches usable over the present chord, not semitones, so a
    // sequence follows the harmony.
    if (unit.kind == unitSequence || unit.kind == unitFragment)
        p = scaleStep(p, unit.shift, chord.usable);
    return p;
}

// ---------------------------------------------------------------------------
// Search

bool searchGroup(MelodyComposer& c, const std::vector<std::size_t>& structural, std::size_t first, std::size_t last,
                 int pass, MelodyGroupContext& context)
{
    // Dynamic programming over the structural slots from first to last, both included. Each table
    // entry holds the cheapest total that ends on that candidate, and the candidate before it.
    // Pitches are written to the composer only after a complete path exists, so a failed attempt
    // leaves the group as it was.
    const auto& p = c.profile;
    const bool airy = p.space == spaceAiry;
    struct Entry
    {
        std::int64_t total = melodyForbidden;
        int back = -1;
    };
    std::vector<std::vector<CostedPitch>> candidates;
    for (std::size_t k = first; k <= last; ++k)
    {
        const auto slot = structural[k];
        const auto repeat = repeatPitch(c, slot);
        std::vector<CostedPitch> list;
        // A one-octave register may widen by 2 or 4 semitones at each side, or by 2 in airy space,
        // but only while the narrower range has produced no candidate at all.
        const int widest = c.spanOctaves > 1 ? 0 : airy ? 2 : 4;
        for (int w = 0; w <= widest && list.empty(); w += 2)
            for (int pitch = std::max(0, c.low - w); pitch <= std::min(127, c.high + w); ++pitch)
                if (const auto cost = pitchCost(c, slot, pitch, pass, repeat, c.low - w, c.high + w, false);
                    cost < melodyForbidden)
                    list.push_back({cost, pitch});
        // Last resort for this slot: the plain range again, with broken rules priced instead of
        // banned.
        if (list.empty())
            for (int pitch = std::max(0, c.low); pitch <= std::min(127, c.high); ++pitch)
                if (const auto cost = pitchCost(c, slot, pitch, pass, repeat, c.low, c.high, true);
                    cost < melodyForbidden)
                    list.push_back({cost, pitch});
        if (list.empty())
            return false;
        sortCostedPitches(list);
        // At most 24 candidates per slot bound the work to 576 transitions between two slots. The
        // list has to be sorted before it is cut.
        if (list.size() > 24)
            list.resize(24);
        candidates.push_back(std::move(list));
    }

    const std::size_t count = candidates.size();
    std::vector<std::vector<Entry>> table(count);
    for (std::size_t k = 0; k < count; ++k)
    {
        const auto slot = structural[first + k];
        table[k].resize(candidates[k].size());
        for (std::size_t fi = 0; fi < candidates[k].size(); ++fi)
        {
            const int F = candidates[k][fi].pitch;
            const auto own = candidates[k][fi].cost;
            auto& entry = table[k][fi];
            if (k == 0)
            {
                Cost total;
                total.add(own);
                // Ties the group's first note to the last note of the group before, so that the
                // joint is priced like any other move.
                if (context.slot && context.previousPitch)
                {
                    const int P = *context.previousPitch;
                    total.add(intervalCost(c, P, F, *context.slot, slot));
                    // Going back to the note before last (A, B, A) costs 35. The same rule appears
                    // twice more below, because the earlier notes come from the context for the
                    // first two slots and from the table afterwards.
                    if (context.pitchBefore && F == *context.pitchBefore && F != P)
                        total.add(35);
                }
                entry.total = total.result();
                continue;
            }
            const auto previousSlot = structural[first + k - 1];
            for (std::size_t hi = 0; hi < candidates[k - 1].size(); ++hi)
            {
                const auto& before = table[k - 1][hi];
                if (before.total >= melodyForbidden)
                    continue;
                const int H = candidates[k - 1][hi].pitch;
                Cost total;
                total.add(before.total);
                total.add(own);
                total.add(intervalCost(c, H, F, previousSlot, slot));
                if (F == H)
                    total.add(airy ? 30 : 10);
                if (k == 1 && context.previousPitch && *context.previousPitch == F && F != H)
                    total.add(35);
                if (k >= 2)
                {
                    // G is the predecessor on the best path that reached H, so the three-note
                    // rules are judged along that path only. The index is valid: a reachable entry
                    // after the first slot has its back set.
                    const int G = candidates[k - 2][static_cast<std::size_t>(before.back)].pitch;
                    const int J = std::abs(F - H);
                    // After a leap of more than 4 semitones, a turn back by step earns -5: 60, 67,
                    // 65. Going on upward to 69 costs 15, and to 74 costs 215.
                    if (std::abs(H - G) > 4 && F != H)
                    {
                        const bool sameWay = (H > G) == (F > H);
                        // After a leap, carrying on the same way costs 15, and a
                        // further leap adds 200 on top of that.
                        if (sameWay)
                            total.add(15 + (J >= 5 ? 200 : 0));
                        else if (J <= 2)
                            total.add(-5);
                    }
                    if (F == G && G != H)
                        total.add(35);
                }
                const auto value = total.result();
                // The strict comparison keeps the earlier candidate on a tie, which makes the
                // result repeatable.
                if (value < entry.total)
                {
                    entry.total = value;
                    entry.back = static_cast<int>(hi);
                }
            }
        }
    }

    int best = -1;
    for (std::size_t i = 0; i < table[count - 1].size(); ++i)
        if (table[count - 1][i].total < melodyForbidden
            && (best < 0 || table[count - 1][i].total < table[count - 1][static_cast<std::size_t>(best)].total))
            best = static_cast<int>(i);
    if (best < 0)
        return false;

    // Walks the path backward. The chosen entry's back must be read before moving to the previous
    // slot; at the first slot it is -1 and is not used again.
    for (std::size_t k = count; k-- > 0;)
    {
        c.slots[structural[first + k]].pitch = candidates[k][static_cast<std::size_t>(best)].pitch;
        best = table[k][static_cast<std::size_t>(best)].back;
    }
    return true;
}

// Splits the structural slots into runs that share a phrase and the opener flag, and searches them
// in order, each with the end of the one before as context. A false return can leave earlier
// groups with new pitches, so a caller that wants the old state must save it.
bool chooseMelodyPitches(MelodyComposer& c, int pass)
{
    std::vector<std::size_t> structural;
    for (std::size_t i = 0; i < c.slots.size(); ++i)
        if (c.slots[i].structural)
            structural.push_back(i);
    if (structural.empty())
        return false;

    MelodyGroupContext context;
    std::size_t first = 0;
    while (first < structural.size())
    {
        const auto& head = unitOf(c, c.slots[structural[first]]);
        std::size_t last = first;
        while (last + 1 < structural.size())
        {
            const auto& next = unitOf(c, c.slots[structural[last + 1]]);
            if (next.phrase != head.phrase || next.opener != head.opener)
                break;
            ++last;
        }

        bool found = false;
        // Each attempt keeps the freedoms of the one before. Attempt 0 has the full rules, 1 gives
        // up the high point, 2 prices non-chord tones on strong slots, and 3 also prices leaps
        // beyond maxLeap. pitchCost and intervalCost read the number from the composer.
        for (int attempt = 0; attempt < 4 && !found; ++attempt)
        {
            c.attempt = attempt;
            // The high point is given up for the whole melody, not for this group alone, and it
            // does not come back for later groups.
            if (attempt == 1 && c.peakPitch != 1000)
            {
                for (auto& slot : c.slots)
                    slot.peak = false;
                c.peakPitch = 1000;
            }
            found = searchGroup(c, structural, first, last, pass, context);
        }
        c.attempt = 0;
        if (!found)
            return false;

        // The pitch before the last one is the group's second-to-last, or for
        // a group of one the last pitch of the group before.
        context.pitchBefore =
            last > first ? std::optional<int>(c.slots[structural[last - 1]].pitch) : context.previousPitch;
        context.previousPitch = c.slots[structural[last]].pitch;
        context.slot = structural[last];
        first = last + 1;
    }

    // Passing notes need the pitches at both ends of their gap, so they wait until the last group
    // is settled.
    fillPassingNotes(c, pass);
    return true;
}

// ---------------------------------------------------------------------------
// High point

namespace
{
// A high point shorter than a beat takes over the short passing notes after it.
void lengthenPeak(MelodyComposer& c, std::size_t index)
{
    if (c.profile.space == spaceAiry)
        return;
    // Absorbs followers until the note is 48 ticks long, stopping at a structural slot or a unit
    // border: 24 ticks followed by a 24-tick note become 48. The length is set before the erase
    // because the follower's values are gone afterwards. Slot indices beyond this one shift, so
    // callers must not hold any.
    while (c.slots[index].length < 48 && index + 1 < c.slots.size())
    {
        const auto& next = c.slots[index + 1];
        if (next.structural || next.unit != c.slots[index].unit)
            break;
        c.slots[index].length = next.tick + next.length - c.slots[index].tick;
        c.slots.erase(c.slots.begin() + static_cast<std::ptrdiff_t>(index) + 1);
    }
}
} // namespace

// Picks the slot and the pitch of the melody's single high point. Without a fitting slot or pitch
// peakPitch stays at 1000, which no pitch reaches, so the rules that compare with it have no
// effect.
void placePeak(MelodyComposer& c)
{
    const auto& p = c.profile;
    if (!p.peakEnabled)
        return;
    c.peakPitch = 1000;
    const bool airy = p.space == spaceAiry;
    const int origin = melodyTicksPerBar * c.firstBar;

    const auto position = [&](const MelodySlot& s)
    { return floorDiv(static_cast<std::int64_t>(s.tick - origin) * 1000, std::max(1, c.lengthTicks - origin)); };
    // The slot needs more than 192 ticks before the end of the melody and at least 48 before its
    // chord ends. In airy space the next slot must also be 48 ticks away, because lengthenPeak
    // does nothing there.
    const auto eligible = [&](std::size_t i)
    {
        const auto& s = c.slots[i];
        if (!s.structural || s.phraseEnd || c.lengthTicks - s.tick <= 192)
            return false;
        if (std::min(c.lengthTicks, chordOf(c, s).end) - s.tick < 48)
            return false;
        if (airy && i + 1 < c.slots.size() && c.slots[i + 1].tick - s.tick < 48)
            return false;
        return true;
    };
    // Lower wins, so an opener (3) is taken only when no other eligible slot lies in the window.
    const auto priority = [&](const MelodySlot& s)
    {
        const auto& unit = unitOf(c, s);
        if (unit.opener)
            return 3;
        if (unit.firstStatement || unit.kind == unitFragment || unit.kind == unitDevelopment)
            return 0;
        if (unit.role == 1 || unit.role == 2)
            return 1;
        return 2;
    };

    const auto search = [&](int minWeight, int from, int to)
    {
        int best = -1;
        for (std::size_t i = 0; i < c.slots.size(); ++i)
        {
            const auto& s = c.slots[i];
            const int pos = position(s);
            if (!eligible(i) || metricWeight(s.tick) < minWeight || pos < from || pos > to)
                continue;
            if (best < 0)
            {
                best = static_cast<int>(i);
                continue;
            }
            const auto& b = c.slots[static_cast<std::size_t>(best)];
            const auto key = [&](const MelodySlot& x) {
                // Compares priority first, then the distance from the wished position; the earlier
                // tick settles a tie.
                return std::tuple{priority(x), std::abs(position(x) - p.peakTarget), x.tick};
            };
            if (key(s) < key(b))
                best = static_cast<int>(i);
        }
        return best;
    };

    // First the heaviest beats inside the profile's window. If none qualifies, weight 2 is enough
    // and the window grows: to 400..900 for shape 0, otherwise by 100 at each side within 0..1000.
    int chosen = search(3, p.peakWindowStart, p.peakWindowEnd);
    if (chosen < 0)
    {
        if (p.shape == 0)
            chosen = search(2, 400, 900);
        else
            chosen = search(2, std::max(0, p.peakWindowStart - 100), std::min(p.peakWindowEnd + 100, 1000));
    }
    if (chosen < 0)
        return;

    const auto index = static_cast<std::size_t>(chosen);
    c.slots[index].peak = true;
    lengthenPeak(c, index);

    const auto& chord = chordOf(c, c.slots[index]);
    std::vector<int> tones;
    // Runs from the top down, so tones is in falling order and its front is the highest root,
    // third or fifth of the chord in range.
    for (int pitch = c.high; pitch >= c.low; --pitch)
    {
        const auto i = pcIndex(pitch);
        const int interval = chord.interval[i];
        if (chord.chordTone[i] && (interval == 0 || interval == 3 || interval == 4 || interval == 7))
            tones.push_back(pitch);
    }
    // The high point must lie at least 7 semitones above the bottom. The mark has to be removed
    // here: a marked slot with peakPitch at 1000 would have no pitch to take on the first attempt.
    if (tones.empty() || tones.front() < c.low + 7)
    {
        c.slots[index].peak = false;
        return;
    }
    int top = tones.front();
    // A seed-dependent coin toss may prefer the second-highest tone, provided it is within 4
    // semitones of the top of the range.
    if (tones.size() >= 2 && tones[1] >= c.high - 4 && (melodyHash(c.settings.seed, 0, MelodyTags::HIGH) & 1u) != 0)
        top = tones[1];
    if (top < c.low + 7)
    {
        c.slots[index].peak = false;
        return;
    }
    c.peakPitch = top;
}

// ---------------------------------------------------------------------------
// Passing notes

void fillPassingNotes(MelodyComposer& c, int pass)
{
    // Treats the unstructured slots between two structural ones as a gap. For each gap it builds
    // several figures, drops those that break a rule, prices the rest and writes the cheapest.
    // Gaps run from left to right, so the notes before a gap already have pitches.
    const auto& p = c.profile;
    const bool airy = p.space == spaceAiry;
    const int floor = c.low - (c.spanOctaves <= 1 ? 2 : 0);

    std::vector<std::size_t> structural;
    for (std::size_t i = 0; i < c.slots.size(); ++i)
        if (c.slots[i].structural)
            structural.push_back(i);
    if (structural.empty())
        return;
    const std::size_t m = structural.size();

    // With m structural slots there are m + 1 gaps, counting the one before the first and the one
    // after the last. Empty gaps are skipped.
    for (std::size_t gap = 0; gap <= m; ++gap)
    {
        const std::size_t begin = gap == 0 ? 0 : structural[gap - 1] + 1;
        const std::size_t end = gap == m ? c.slots.size() : structural[gap];
        if (begin >= end)
            continue;
        const int n = static_cast<int>(end - begin);
        const bool firstGap = gap == 0;
        const bool lastGap = gap == m;
        const bool between = !firstGap && !lastGap;

        const int from = c.slots[firstGap ? structural[0] : structural[gap - 1]].pitch;
        // After the last structural note the line heads back to the first one when the ending is
        // 1; otherwise it stays around the last note.
        const int target =
            lastGap ? (p.ending == 1 ? c.slots[structural[0]].pitch : from) : c.slots[structural[gap]].pitch;
        const auto& g0 = c.slots[begin];
        const int g0Target = slotTarget(c, g0);
        const int dir = from < g0Target ? 1 : -1;
        const auto& chord = chordOf(c, g0);
        const auto& usable = chord.usable;
        const auto& tones = chord.chordTone;

        std::vector<int> figures;
        // Nothing sounds before the first gap, so only a hold and a run into the first note make
        // sense there.
        if (firstGap)
            figures = {5, 7};
        else
        {
            figures = {0, 1, 2, 3, 4, 5};
            if (between && p.ornamentLevel >= 2)
                figures.push_back(6);
        }

        const bool cadenceNext =
            between && c.slots[structural[gap]].phraseEnd && unitOf(c, c.slots[structural[gap]]).cadence;

        std::optional<std::vector<int>> bestPitches;
        std::int64_t bestTotal = 0;
        int bestFigure = 0;
        for (const int figure : figures)
        {
            std::vector<int> W(static_cast<std::size_t>(n), from);
            bool built = true;
            switch (figure)
            {
            // A scale run toward the target, not including it. If there are more steps than slots,
            // they are thinned evenly: 5 steps for 2 slots use the second and the fourth. If there
            // are fewer, the line alternates with a neighbour note first and runs at the end.
            case 0:
            {
                if (from == target)
                {
                    built = false;
                    break;
                }
                const int toward = target > from ? 1 : -1;
                std::vector<int> run;
                int q = from;
                while (run.size() < 16)
                {
                    q = scaleStep(q, toward, usable);
                    if (toward > 0 ? q >= target : q <= target)
                        break;
                    run.push_back(q);
                }
                const int s = static_cast<int>(run.size());
                if (s >= n)
                    for (int j = 0; j < n; ++j)
                        W[static_cast<std::size_t>(j)] = run[static_cast<std::size_t>((s + 1) * (j + 1) / (n + 1) - 1)];
                else
                {
                    for (int j = 0; j < n - s; ++j)
                        W[static_cast<std::size_t>(j)] = j % 2 == 0 ? scaleStep(from, dir, usable) : from;
                    for (int i = 0; i < s; ++i)
                        W[static_cast<std::size_t>(n - s + i)] = run[static_cast<std::size_t>(i)];
                }
                break;
            }
            case 1:
            case 2:
            {
                const int step = figure == 1 ? 1 : -1;
                for (int j = 0; j < n; ++j)
                    W[static_cast<std::size_t>(j)] = j % 2 == 0 ? scaleStep(from, step, usable) : from;
                // If the last note would be 3 semitones or more from the target, it moves to the
                // scale step beside the target, on the side the line comes from.
                if (std::abs(W.back() - target) >= 3)
                    W.back() = scaleStep(target, from >= target ? 1 : -1, usable);
                break;
            }
            // Swings out from the starting pitch and back, one scale step wider each time: 1 step,
            // back, 2 steps, back, 3 steps.
            case 3:
            {
                const int d = from > target ? -1 : from == target ? dir : 1;
                for (int j = 0; j < n; ++j)
                    W[static_cast<std::size_t>(j)] = j % 2 == 0 ? scaleStep(from, d * (j / 2 + 1), usable) : from;
                break;
            }
            // Climbs or falls through chord tones. When both ends are the same pitch, it goes out
            // for the first half, rounded up, and comes back for the rest.
            case 4:
            {
                int q = from;
                for (int j = 0; j < n; ++j)
                {
                    int step = target > from ? 1 : -1;
                    if (from == target)
                        step = j < (n + 1) / 2 ? dir : -dir;
                    q = scaleStep(q, step, tones);
                    W[static_cast<std::size_t>(j)] = q;
                }
                break;
            }
            // A hold: W was filled with the starting pitch when it was created.
            case 5: break;
            // Moves by one scale step every other note, then places the last note a semitone below
            // the target. That note may lie outside the usable pitches, and the checks below make
            // an exception for it.
            case 6:
            {
                const int u = target < from ? -1 : 1;
                for (int j = 0; j < n; ++j)
                    W[static_cast<std::size_t>(j)] = scaleStep(from, (u * (j + 1)) / 2, usable);
                W.back() = target - 1;
                break;
            }
            // Comes into the target by step from the side where the contour lies: with 3 slots,
            // from 3, 2 and 1 steps away.
            default: // 7
            {
                const int side = g0Target > target ? 1 : -1;
                for (int j = 0; j < n; ++j)
                    W[static_cast<std::size_t>(j)] = scaleStep(target, side * (n - j), usable);
                break;
            }
            }
            if (!built)
                continue;

            // A structural cadence note should be reached by a small move, so a distant last note
            // is replaced with the step above the target, or the one below when airy space has no
            // room above.
            if (cadenceNext && std::abs(W.back() - target) >= 3)
            {
                int up = scaleStep(target, 1, usable);
                if (airy && up > c.high)
                    up = scaleStep(target, -1, usable);
                W.back() = up;
            }

            // Cost of the figure.
            Cost cost;
            bool valid = true;
            for (int j = 0; j < n && valid; ++j)
            {
                const auto slotIndex = begin + static_cast<std::size_t>(j);
                const auto& slot = c.slots[slotIndex];
                const int w = W[static_cast<std::size_t>(j)];
                const auto& slotChord = chordOf(c, slot);
                std::optional<int> S, Z;
                bool zFromBeforeGap = false;
                if (j >= 1)
                    S = W[static_cast<std::size_t>(j - 1)];
                else if (!firstGap)
                    S = from;
                if (j >= 2)
                    Z = W[static_cast<std::size_t>(j - 2)];
                else if (j == 1 && !firstGap)
                    Z = from;
                else if (j == 0 && airy && !firstGap && begin >= 2)
                {
                    Z = c.slots[begin - 2].pitch;
                    zFromBeforeGap = true;
                }

                // A single bad note discards the whole figure. Reaching peakPitch counts as bad,
                // since the high point must not be matched.
                if (w < floor || w > c.high || w >= c.peakPitch)
                {
                    valid = false;
                    break;
                }
                const bool approachNote = figure == 6 && j == n - 1;
                if (!approachNote)
                {
                    const auto wi = pcIndex(w);
                    if (!slotChord.usable[wi])
                    {
                        valid = false;
                        break;
                    }
                    const int tension = tensionClass(slotChord, pitchClassOf(w));
                    if (isStrongSlot(c, slot) && !slotChord.chordTone[wi]
                        && !(flavoursTensions(p) && (tension == 6 || tension == 7)))
                    {
                        valid = false;
                        break;
                    }
                }
                if (S)
                {
                    const int J = std::abs(w - *S);
                    if (J > p.maxLeap)
                    {
                        valid = false;
                        break;
                    }
                    // The same interval prices as in intervalCost, so passing notes and structural
                    // notes follow one taste in leaps.
                    if (J == 0)
                        cost.add(std::max(3, p.repeatCost));
                    else
                    {
                        cost.add(
                            floorDiv(static_cast<std::int64_t>(intervalTable[static_cast<std::size_t>(std::min(J, 12))])
                                         * p.leapCost,
                                     100));
                        if (J >= 5)
                            cost.add(w > *S ? -p.upwardLeapBonus : p.upwardLeapBonus);
                    }
                    if (slot.phraseEnd && unitOf(c, slot).cadence && J >= 3)
                        cost.add(10);
                    if (*S - w >= 1 && *S - w <= 2)
                        cost.add(-2);
                    if (w == *S)
                        cost.add(p.style == styleRiff ? 2 : 4);
                }
                if (Z && S)
                {
                    // Swinging back to the note before last costs 12, which holds neighbour
                    // figures in check; the riff style hardly minds and pays 1.
                    if (w == *Z && w != *S)
                        cost.add(p.style == styleRiff ? 1 : 12);
                    if (airy && w == *S && *S == *Z)
                        cost.add(12);
                }
                cost.add(static_cast<std::int64_t>(std::abs(slotTarget(c, slot) - w)) * p.contourWeight);
                if (Z && S && !zFromBeforeGap && ((*Z < *S && *S < w) || (*Z > *S && *S > w)))
                    cost.add(p.directionBonus);
            }
            if (!valid)
                continue;
            // The move out of the gap into the next structural note must respect maxLeap as well.
            if (between && std::abs(W.back() - target) > p.maxLeap)
                continue;

            std::int64_t total = cost.result() + p.figureCost[static_cast<std::size_t>(figure)];
            if (figure == 4 && c.gesture == 6)
                total -= 5;
            // Eight figure numbers per 12-tick cell give each figure a separate draw: figure 3 at
            // tick 96 uses 3 + 8 * 8 = 67.
            const auto index = static_cast<std::uint32_t>(figure + 8 * (g0.tick / 12));
            if (pass == 1 && unitOf(c, g0).variable)
                total += melodyHash(variationSeed(c), index, MelodyTags::FIGU)
                         % static_cast<std::uint32_t>(p.varyFigureNoise + 1);
            else
                total += melodyHash(c.settings.seed, index, MelodyTags::FIGU) % 3u;
            if (!bestPitches || total < bestTotal)
            {
                bestPitches = W;
                bestTotal = total;
                bestFigure = figure;
            }
        }

        if (bestPitches)
        {
            for (int j = 0; j < n; ++j)
            {
                auto& slot = c.slots[begin + static_cast<std::size_t>(j)];
                slot.pitch = (*bestPitches)[static_cast<std::size_t>(j)];
                // Marks only the closing semitone of figure 6, the one note that skipped the check
                // against the chord.
                slot.approach = bestFigure == 6 && j == n - 1;
            }
            continue;
        }

        // No figure fits: hold, and move strong slots onto a chord tone. A
        // hold after the high point would repeat it; the high point stays the
        // melody's only top note, so such a slot moves below it the same way.
        const int hold = firstGap ? target : from;
        for (std::size_t i = begin; i < end; ++i)
        {
            auto& slot = c.slots[i];
            slot.pitch = hold;
            slot.approach = false;
            const auto& slotChord = chordOf(c, slot);
            const bool belowPeak = hold < c.peakPitch;
            if (belowPeak && (!isStrongSlot(c, slot) || slotChord.chordTone[pcIndex(hold)]))
                continue;
            // Looks for the nearest chord tone within 6 semitones, below before above. If none
            // fits, the held pitch remains.
            for (int d = 1; d <= 6; ++d)
            {
                const auto fits = [&](int q)
                { return q >= floor && q <= c.high && q < c.peakPitch && slotChord.chordTone[pcIndex(q)]; };
                if (fits(hold - d))
                {
                    slot.pitch = hold - d;
                    break;
                }
                if (fits(hold + d))
                {
                    slot.pitch = hold + d;
                    break;
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// "Vary it"

void varyMelody(MelodyComposer& c)
{
    // Variation 1 is the melody as first composed, so there is nothing to change.
    if (c.settings.variation == 1)
        return;

    // Remembers the high point, and in melodies of more than two bars the phrase ends, by tick.
    // pitchCost holds these pitches in pass 1. This must happen before the slots are placed again.
    c.landingMemory.clear();
    for (const auto& slot : c.slots)
        if (slot.peak || (slot.phraseEnd && c.barCount > 2))
            c.landingMemory[slot.tick] = slot.pitch;

    const auto savedSlots = c.slots;
    const int savedPeak = c.peakPitch;

    c.variedRhythms.assign(c.units.size(), 0);
    if (c.profile.varyRhythm)
    {
        std::map<int, std::vector<std::size_t>> blocks;
        for (std::size_t u = 0; u < c.units.size(); ++u)
        {
            const auto& unit = c.units[u];
            // Units that close a phrase keep their rhythm, except in melodies of at most two bars,
            // where little else could vary.
            if (unit.variable && (!unit.closesPhrase || c.barCount <= 2))
                blocks[unit.start / 768].push_back(u);
        }
        for (const auto& [block, listed] : blocks)
        {
            // One unit in each 768-tick block gets a new rhythm. The remainder of the hash picks
            // the unit and higher bits pick a rhythm from 1 to 3; units left at 0 were not picked.
            const auto h = melodyHash(variationSeed(c), static_cast<std::uint32_t>(block), MelodyTags::VRHY);
            const auto chosen = listed[h % static_cast<std::uint32_t>(listed.size())];
            c.variedRhythms[chosen] = static_cast<int>((h >> 8) % 3u) + 1;
        }
    }
    placeMelodySlots(c, 1);

    std::optional<std::size_t> peakSlot;
    for (std::size_t i = 0; i < c.slots.size(); ++i)
    {
        auto& slot = c.slots[i];
        if (c.landingMemory.count(slot.tick) == 0)
            continue;
        // Only structural slots go through pitchCost, where the remembered pitch is enforced, so a
        // remembered slot is made structural even if the new placement made it a passing note.
        slot.structural = true;
        slot.peak = std::any_of(savedSlots.begin(), savedSlots.end(),
                                [&slot](const MelodySlot& s) { return s.peak && s.tick == slot.tick; });
        if (slot.peak)
            peakSlot = i;
    }
    // If the new rhythm has no slot at the old high point's tick, the melody goes on without one.
    c.peakPitch = peakSlot ? savedPeak : 1000;
    // The kept high point keeps its length too: it takes over the short notes
    // after it again, as it did in the first placement.
    if (peakSlot)
        lengthenPeak(c, *peakSlot);

    // A failed search may have written some groups and cleared the peak marks, so the slots and
    // the peak pitch go back together to the unvaried melody.
    if (!chooseMelodyPitches(c, 1))
    {
        c.slots = savedSlots;
        c.peakPitch = savedPeak;
    }
}
} // namespace Dunvane
