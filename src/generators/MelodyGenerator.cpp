/*
 * Composes one melody over a chord progression and writes it as notes with fixed pitches.
 * prepareMelodyRun turns the source into chords, sounding spans, bars and a pitch window;
 * runMelodyStages then plans phrases, places slots and gives them pitches; composeMelody merges
 * ties and has writeSlots turn the slots into notes. Riffs leave after the preparation and go to
 * their own writer. MelodyRun owns both the profile and the composer, and the composer holds a
 * reference to that profile, so changes the stages make to it reach the later steps. Positions are
 * whole ticks until melodyNote turns them into beats.
 */
#include "generators/MelodyGenerator.h"

#include "generators/ChordSkeleton.h"
#include "generators/MelodyPitches.h"
#include "generators/MelodyPlan.h"
#include "generators/MelodyStreams.h"
#include "generators/RiffWriter.h"
#include "model/Scales.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <tuple>
#include <utility>

namespace Dunvane
{
namespace
{
// Rounds down where plain division rounds towards zero: -7 by 2 gives -4, not -3. b must not be 0.
int floorDivide(std::int64_t a, std::int64_t b) noexcept
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return static_cast<int>(q);
}

// The 64-bit product cannot overflow before the division; 48 at 920 gives 44.
int perMille(int value, int factor) noexcept
{
    return static_cast<int>(static_cast<std::int64_t>(value) * factor / 1000);
}

// The hash takes the seed but not the variation, so varying a melody keeps its shape. Shape 0
// leaves the profile's own peak window, 1 replaces it, and 2 and 3 share another.
void applyMelodyShape(MelodyProfile& profile, const MelodySettings& settings)
{
    std::array<std::int32_t, 4> weights{30, 30, 25, 15};
    if (settings.length != lengthPhrase)
        weights = {40, 25, 20, 15};
    // Tested last, so these two styles override the choice made by length.
    if (settings.style == styleBallad || settings.style == styleCinematic)
        weights = {45, 15, 25, 15};
    profile.shape = weightedPick(weights, melodyHash(settings.seed, 0, MelodyTags::SHAP), 0);
    if (profile.shape == 1)
        std::tie(profile.peakWindowStart, profile.peakWindowEnd, profile.peakTarget) = std::tuple{200, 450, 300};
    else if (profile.shape >= 2)
        std::tie(profile.peakWindowStart, profile.peakWindowEnd, profile.peakTarget) = std::tuple{80, 300, 150};
}

void fitDensityToBars(MelodyProfile& profile, const MelodySettings& settings, int barCount)
{
    // Hashing the bar count in lets one seed give different densities at different lengths.
    const auto barHash = melodyHash(settings.seed, static_cast<std::uint32_t>(barCount), MelodyTags::IDNS);
    if (barCount <= 2)
    {
        // Short melodies are what "Vary it" works on most: let it change rhythms too.
        profile.varyRhythm = true;
        profile.varyNoise = profile.space == spaceAiry ? 40 : std::max(profile.varyNoise, 24);
        if (profile.space == spaceAiry)
            profile.varyFigureNoise = std::max(profile.varyFigureNoise, 20);
        static constexpr int floors[6] = {6, 4, 5, 6, 8, 4};
        int n = floors[std::clamp(settings.style, 0, 5)];
        if (settings.length == lengthLongLine)
            n = std::max(3, (2 * n) / 3);
        // The hash moves the density by -2 to +4. With n = 6, density 5 and densityMax 9, a
        // remainder of 0 gives 4, which n - 1 lifts to 5; a remainder of 6 gives 10, the most
        // allowed.
        const int v = static_cast<int>(barHash % 7u) - 2 + std::max(profile.density, n);
        profile.density = v > profile.densityMax + 1 ? profile.densityMax + 1 : std::max({v, n - 1, 2});
        profile.noise = std::max(profile.noise, 16);
        return;
    }
    const int cap = profile.splitGrid == 12 ? 24 : 16;
    // Longer melodies gain at most one step of density, and long lines none.
    const int b = settings.length == lengthLongLine ? 0 : static_cast<int>(barHash & 1u);
    profile.density = std::min(cap, std::max(1, profile.density + b));
    profile.noise = std::max(profile.noise, settings.length == lengthLongLine ? 12 : 6);
}

// The first choice is the units that come back later; openers and first statements stay as they
// are.
void markVariableUnits(MelodyComposer& c)
{
    bool any = false;
    for (auto& unit : c.units)
    {
        unit.variable = unit.occurrence >= 1 && !unit.opener && !unit.firstStatement;
        any = any || unit.variable;
    }
    // Without such a unit, everything but the openers may vary. A lone unit may vary even as the
    // opener, or nothing could change.
    if (!any)
        for (auto& unit : c.units)
            unit.variable = !unit.opener || c.units.size() == 1;
    // Up to two bars, this overrides both rules above.
    if (c.barCount <= 2)
        for (auto& unit : c.units)
            unit.variable = true;
}

void fitRegister(MelodyProfile& profile, MelodyComposer& c)
{
    if (profile.space == spaceAiry && c.spanOctaves == 1)
    {
        // Keeps at most 6 semitones either side of the middle: 60 to 80 becomes 64 to 76. The max
        // and min never widen a narrower window.
        const int middle = floorDivide(c.low + c.high, 2);
        c.low = std::max(c.low, middle - 6);
        c.high = std::min(c.high, middle + 6);
    }
    else if (c.spanOctaves > 1)
    {
        if (profile.contourAmplitude == 0)
            profile.contourAmplitude = 3;
        // Wider windows get larger and cheaper leaps: a leapCost of 100 becomes 80 over two
        // octaves and 66 over three.
        profile.maxLeap = std::min(profile.maxLeap + 2 * (c.spanOctaves - 1), 12);
        profile.leapCost = profile.leapCost * 100 / (25 * c.spanOctaves + 75);
        profile.contourWeight += 2 * (c.spanOctaves - 1);
    }
}

// A weighted draw: r starts below the total, and weights are taken off it until it goes negative.
// Weights 2, 0, 3 with r = 2 leave 0, 0 and -3, so index 2 wins; a weight of zero or less can't be
// drawn. With no positive weight the gesture stays 4.
void chooseGesture(const MelodyProfile& profile, MelodyComposer& c)
{
    std::int64_t total = 0;
    for (const int w : profile.gestureWeight)
        total += std::max(0, w);
    c.gesture = 4;
    if (total >= 1)
    {
        auto r = static_cast<std::int64_t>(melodyHash(c.settings.seed, 0, MelodyTags::GEST)
                                           % static_cast<std::uint32_t>(total));
        for (int i = 0; i < 7; ++i)
        {
            r -= std::max(0, profile.gestureWeight[static_cast<std::size_t>(i)]);
            if (r < 0)
            {
                c.gesture = i;
                break;
            }
        }
    }
    // At least 1, because it is the divisor below. Sizes from 1 to 3 with a remainder of 2 give 2
    // * (1 + 2) = 6.
    const auto sizes = static_cast<std::uint32_t>(std::max(1, profile.gestureSizeMax - profile.gestureSizeMin + 1));
    c.gestureSize =
        2 * (profile.gestureSizeMin + static_cast<int>(melodyHash(c.settings.seed, 0, MelodyTags::GAMP) % sizes));
}

// Finds the lowest and highest contour value among the slots, so they must be placed already. In a
// one-octave window it first looks only at new and development units and the later part of
// answers.
void findContourRange(MelodyComposer& c)
{
    const auto rangeOver = [&c](bool melodicOnly)
    {
        c.contourMin = 1000;
        c.contourMax = -1000;
        bool found = false;
        for (const auto& slot : c.slots)
        {
            const auto& unit = c.units[static_cast<std::size_t>(slot.unit)];
            if (melodicOnly
                && !(unit.kind == unitNew || unit.kind == unitDevelopment
                     || (unit.kind == unitAnswer && slot.offset >= c.unitHalfBars * 48)))
                continue;
            const int value = melodyContour(c, slot);
            c.contourMin = std::min(c.contourMin, value);
            c.contourMax = std::max(c.contourMax, value);
            found = true;
        }
        return found;
    };
    bool found = c.spanOctaves == 1 && rangeOver(true);
    // No such slot, or a flat range, falls back to all slots. Wider windows come straight here,
    // because found is still false.
    if (!found || c.contourMax <= c.contourMin)
        found = rangeOver(false);
    // Without slots, both bounds take the centre instead of the 1000 and -1000 they were reset to.
    if (!found)
        c.contourMin = c.contourMax = c.centre;
}

// A held note into a tied slot of the same pitch becomes one longer note.
void mergeTies(MelodyComposer& c)
{
    auto& slots = c.slots;
    std::size_t i = 1;
    while (i < slots.size())
    {
        auto& previous = slots[i - 1];
        const auto& slot = slots[i];
        // The pitch must also be a tone of the later slot's chord, or the two stay separate notes.
        // The test against 0 comes before the pitch is used for an index.
        const bool merges = slot.tie && slot.pitch == previous.pitch && slot.pitch >= 0
                            && previous.tick + previous.length >= slot.tick
                            && c.chords[static_cast<std::size_t>(slot.chord)].chordTone[static_cast<std::size_t>(
                                pitchClassOf(slot.pitch))];
        if (!merges)
        {
            ++i;
            continue;
        }
        // Measured from the earlier start: a slot at 0 and a tie at 48 lasting 24 become 72. The
        // index stays put after the erase, so a chain of ties collapses into one note.
        previous.length = slot.tick + slot.length - previous.tick;
        previous.approach = previous.approach || slot.approach;
        slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

int baseVelocity(const Performance& source, const MelodyProfile& profile)
{
    std::vector<int> velocities;
    velocities.reserve(source.notes.size());
    for (const auto& note : source.notes)
        velocities.push_back(note.velocity);
    std::sort(velocities.begin(), velocities.end());
    // The lower median, so a few very loud or soft chord notes hardly move the melody: 70, 80, 90,
    // 100 gives 80. A source without notes gives 96.
    const int middle = velocities.empty() ? 96 : velocities[(velocities.size() - 1) / 2];
    return std::clamp(std::clamp(middle, 64, 110) + profile.velocityOffset, 40, 115);
}

// Spans are half open: a tick on a span's end is silent unless another span holds it.
bool inCoverage(const MelodyComposer& c, int t) noexcept
{
    return std::any_of(c.coverage.begin(), c.coverage.end(),
                       [t](const MelodyCoverageSpan& s) { return s.start <= t && t < s.end; });
}

// Values that hold for the whole melody, worked out once before the notes are written. The gates
// are per thousand. breathSlot is an index into the slots, so it must be taken after ties are
// merged; -1 there or in peakTick means there is none.
struct NoteShaping
{
    int gate = 750;
    int legatoGate = 920;
    int breathSlot = -1;
    int peakTick = -1;
    int firstBarTick = 0;
};

NoteShaping noteShaping(const MelodyComposer& c)
{
    const auto& profile = c.profile;
    NoteShaping s;
    s.gate = std::clamp(profile.articulation, 750, 775);
    // The lower bound is 780 in a driving mood, which lets notes separate more than the 920 used
    // elsewhere.
    s.legatoGate = std::max(profile.articulation, c.settings.mood == moodDriving ? 780 : 920);
    for (const auto& slot : c.slots)
        if (slot.peak)
            s.peakTick = slot.tick;
    s.firstBarTick = c.firstBar * melodyTicksPerBar;

    // Space Light takes one breath in the last phrase, at its widest gap.
    if (profile.space == spaceLight && c.slots.size() >= 2 && !c.phrases.empty())
    {
        const int lastPhrase = static_cast<int>(c.phrases.size()) - 1;
        int widest = -1;
        for (std::size_t i = 0; i + 1 < c.slots.size(); ++i)
        {
            const auto& slot = c.slots[i];
            if (slot.peak || c.units[static_cast<std::size_t>(slot.unit)].phrase != lastPhrase)
                continue;
            // The gap runs to the next onset, even one in another phrase. The strict comparison
            // below keeps the first of equal gaps.
            const int gap = c.slots[i + 1].tick - slot.tick;
            if (gap > widest)
            {
                widest = gap;
                s.breathSlot = static_cast<int>(i);
            }
        }
    }
    return s;
}

// The length of the note a slot plays at pitch.
int slotLength(const MelodyComposer& c, const NoteShaping& shaping, std::size_t i, int pitch)
{
    // Picks a length by space, phrase position and role, then cuts it back for the next onset,
    // silence, the melody's end and a chord change. Outside Space Airy, a peak keeps its slot's
    // length, and a phrase end inside the melody aims to stop phraseEndRest ticks before the next
    // onset, with one grid step as its minimum.
    const auto& profile = c.profile;
    const auto& slot = c.slots[i];
    const auto& unit = c.units[static_cast<std::size_t>(slot.unit)];
    const bool hasNext = i + 1 < c.slots.size();
    const int next = hasNext ? c.slots[i + 1].tick : c.lengthTicks;
    const bool sameNext = hasNext && c.units[static_cast<std::size_t>(c.slots[i + 1].unit)].phrase == unit.phrase;
    const int grid = profile.grid;
    int len = slot.length;
    // Within a phrase this is the room up to the next onset. Across a phrase border the slot's own
    // length counts, so legato doesn't bridge the border.
    const int x = sameNext ? next - slot.tick : len;
    // Gaps of up to 12 ticks are filled whole; a gap of 48 at 920 plays 44.
    const auto legato = [&] { return std::max(std::min(x, 12), perMille(x, shaping.legatoGate)); };

    if (profile.space == spaceAiry)
    {
        // Half or a third of the slot, held between 12 and 24: 48 / 3 gives 16.
        const int d = (c.settings.mood == moodDreamy || c.settings.mood == moodCalm) ? 2 : 3;
        len = std::clamp(len / d, 12, 24);
    }
    else if (!hasNext && slot.phraseEnd && unit.closesMelody)
    {
        switch (profile.ending)
        {
            case 1:
                len = std::max(std::min(len, 12), perMille(len, profile.articulation));
                break;
            case 3:
                len = std::min(2 * grid, 24);
                break;
            default:
                // Other endings hold to the last tick, except that Space Light over more than one
                // bar releases early.
                len = c.lengthTicks - slot.tick;
                if (profile.space == spaceLight && c.barCount > 1)
                    len = std::max(grid, perMille(len, shaping.gate));
                break;
        }
    }
    else if (slot.phraseEnd && !unit.closesMelody)
        len = std::max(grid, next - profile.phraseEndRest - slot.tick);
    else if (static_cast<int>(i) == shaping.breathSlot)
        len = std::min(std::max(grid, next - profile.phraseEndRest - slot.tick), legato());
    else if (slot.peak)
    {
    }
    else if (profile.space == spaceLight)
    {
        // Long gaps are partly filled: m = 48 in a gap of 192 at gate 750 takes the largest of 12,
        // 36 and 96, and 96 stays under the legato limit of 176.
        const int m = std::min(len, x);
        len = std::min(std::max({std::min(m, 12), perMille(m, shaping.gate), x - 96}), legato());
    }
    else
        len = legato();
    // The minimum lengths above may reach past the next onset, so they are cut there.
    len = std::min(len, next - slot.tick);

    // Silence in the progression silences the melody too.
    for (int t = slot.tick; t < slot.tick + len; t += 6)
        if (!inCoverage(c, t))
        {
            // This is 0 when the slot starts in silence, and writeSlots then drops the note.
            len = t - slot.tick;
            break;
        }
    len = std::min(len, c.lengthTicks - slot.tick);

    // A note that is no chord tone of a later chord stops before that chord.
    if (!slot.peak && !slot.phraseEnd && pitch >= 0)
    {
        // Peaks and phrase ends don't come here: they ring on through the change.
        const auto pc = static_cast<std::size_t>(pitchClassOf(pitch));
        for (auto j = static_cast<std::size_t>(slot.chord) + 1; j < c.chords.size(); ++j)
        {
            // Chords count from 3 ticks early, as the coverage spans do: for a slot at 48 and a
            // chord at 96, change is 93 and a longer clashing note is cut to 45.
            const int change = c.chords[j].start - 3;
            // Stopping here relies on the chords being in time order.
            if (change >= slot.tick + len)
                break;
            if (change > slot.tick && !c.chords[j].chordTone[pc])
            {
                len = std::max(12, change - slot.tick);
                break;
            }
        }
    }
    return len;
}

// A chromatic approach is heard as leading into the note it approaches only
// when it sounds straight into it: held longer than a beat, or followed by a
// rest, it sits as a wrong note of the chord. So it takes the last beat (at
// most) before that note, where the progression sounds; none when silence
// comes between.
std::optional<std::pair<int, int>> approachSpan(const MelodyComposer& c, std::size_t i)
{
    // The last slot has no note to lead into.
    if (!c.slots[i].approach || i + 1 >= c.slots.size())
        return std::nullopt;

    const int target = c.slots[i + 1].tick;
    const int start = std::max(c.slots[i].tick, target - melodyTicksPerBeat);
    if (target - start < 6)
        return std::nullopt;
    // Looks every 6 ticks; one silent step drops the approach whole instead of shortening it.
    for (int t = start; t < target; t += 6)
        if (!inCoverage(c, t))
            return std::nullopt;
    return std::pair{start, target};
}

// The chord tone that takes the part of an approach's slot before the
// approach: the note before it again when that is a chord tone all along,
// else the chord tone nearest the approach, a semitone below before one
// above; a tone of every chord under it before a tone of the slot's chord
// only. -1 when none lies in the melody's window below its high point.
int approachFillPitch(const MelodyComposer& c, std::size_t i, int end)
{
    const auto& slot = c.slots[i];
    // A one-octave window may reach two semitones below its low note here.
    const int floor = c.low - (c.spanOctaves <= 1 ? 2 : 0);
    const auto& own = c.chords[static_cast<std::size_t>(slot.chord)];

    const auto fits = [&](int pitch, bool everyChord)
    {
        // The fill must differ from the approach it precedes and stay under the high point. A
        // peakPitch of 1000 lets every pitch of the window pass that test.
        if (pitch < floor || pitch > c.high || pitch >= c.peakPitch || pitch == slot.pitch)
            return false;
        const auto pc = static_cast<std::size_t>(pitchClassOf(pitch));
        if (!everyChord)
            return own.chordTone[pc];
        // A chord lies under the fill when it begins, 3 ticks early, before end and stops after
        // the slot's start.
        for (const auto& chord : c.chords)
            if (chord.start - 3 < end && chord.end > slot.tick && !chord.chordTone[pc])
                return false;
        return true;
    };

    for (const bool everyChord : {true, false})
    {
        if (i > 0 && fits(c.slots[i - 1].pitch, everyChord))
            return c.slots[i - 1].pitch;
        // Distance decides before direction: an approach on 66 over a C major triad fails at 65
        // and takes 67, if the window allows it.
        for (int d = 1; d <= 6; ++d)
        {
            if (fits(slot.pitch - d, everyChord))
                return slot.pitch - d;
            if (fits(slot.pitch + d, everyChord))
                return slot.pitch + d;
        }
    }
    return -1;
}

// With base 90 and accent 12, a peak gets 100 outside the dreamy mood, a structural note of metric
// weight 3 or more 96, other structural notes 90 and the rest 84. The mood's curve is added after
// that.
int slotVelocity(const MelodyComposer& c, const NoteShaping& shaping, int base, const MelodySlot& slot)
{
    const auto& profile = c.profile;
    const int mood = c.settings.mood;
    int v = base;
    if (slot.peak)
        v += mood == moodDreamy ? 0 : profile.accent / 2 + 4;
    else if (slot.structural)
        v += metricWeight(slot.tick) >= 3 ? profile.accent / 2 : 0;
    else
        v -= profile.accent / 2;

    const auto& unit = c.units[static_cast<std::size_t>(slot.unit)];
    const auto& phrase = c.phrases[static_cast<std::size_t>(unit.phrase)];
    // The place in the phrase, 0 at its start and 1000 at its end. The divisor is at least 1 in
    // case the phrase has no length.
    const int pos = floorDivide(static_cast<std::int64_t>(slot.tick - phrase.start) * 1000,
                                std::max(1, phrase.end - phrase.start));
    // Tense phrases grow louder by up to 12: halfway gives +6.
    if (mood == moodTense)
        v += pos * 12 / 1000;
    else if (mood == moodMelancholic && shaping.peakTick >= 0)
    {
        // Swells by 4 up to the peak and loses it again by the end: with the first bar at 0, the
        // peak at 192 and a length of 384, ticks 96 and 288 both get +2.
        if (slot.tick <= shaping.peakTick)
            v += floorDivide(static_cast<std::int64_t>(slot.tick - shaping.firstBarTick) * 4,
                             std::max(1, shaping.peakTick - shaping.firstBarTick));
        else
            v += 4
                 - floorDivide(static_cast<std::int64_t>(slot.tick - shaping.peakTick) * 4,
                               std::max(1, c.lengthTicks - shaping.peakTick));
    }
    else if (mood == moodCalm && unit.phrase == static_cast<int>(c.phrases.size()) - 1)
        v -= pos * 6 / 1000;
    return std::clamp(v, 1, 127);
}

NoteEvent melodyNote(int tick, int length, int velocity, int fixedNote)
{
    NoteEvent note;
    note.startBeat = tick / static_cast<double>(melodyTicksPerBeat);
    note.durationBeats = length / static_cast<double>(melodyTicksPerBeat);
    note.velocity = velocity;
    note.chance = 1.0;
    note.octave = 0;
    note.target = {TargetBasis::fixed, 0, fixedNote, 0};
    note.freeTiming = true;
    note.hold = false;
    return note;
}

// Both outputs are cleared first, so the caller's old notes are gone even on failure. One pitch
// out of range fails the whole melody.
juce::Result writeSlots(const Performance& source, const MelodyRun& run, std::vector<NoteEvent>& notes,
                        MelodyReport& report)
{
    const auto& c = *run.composer;
    const auto shaping = noteShaping(c);
    const int base = baseVelocity(source, c.profile);
    const int registerShift = 12 * std::clamp(source.modifiers.registerOffset, -6, 6);

    notes.clear();
    report = {};
    const auto write = [&](const MelodySlot& slot, int tick, int len, int pitch)
    {
        const int midi = pitch + 12 * run.registerOctave;
        if (midi < 0 || midi > 127)
            return juce::Result::fail(MelodyMessages::outsideMidi);
        // The note is stored less the source's register offset, while the report keeps midi
        // itself: pitch 72 with registerOctave 1 is 84, and an offset of 1 stores 72.
        const int fixed = midi - registerShift;
        if (fixed < 0 || fixed > 127)
            return juce::Result::fail(MelodyMessages::noFit);

        notes.push_back(melodyNote(tick, len, slotVelocity(c, shaping, base, slot), fixed));
        const MelodyReport::Note record{tick, len, midi, slot.structural, slot.phraseEnd, slot.peak, slot.unit};
        report.notes.push_back(record);
        const auto& unit = c.units[static_cast<std::size_t>(slot.unit)];
        if (unit.opener)
            report.openingNotes.push_back(record);
        // Counts written notes, not slots, so an approach with its fill adds two.
        // chooseNextMelodyVariation derives the change it asks for from this.
        if (unit.variable)
            ++report.variableNoteCount;
        return juce::Result::ok();
    };

    for (std::size_t i = 0; i < c.slots.size(); ++i)
    {
        const auto& slot = c.slots[i];
        if (slot.pitch < 0)
            continue;

        if (!slot.approach)
        {
            // A length under 6 ticks, as when silence cuts the note at once, writes nothing.
            if (const int len = slotLength(c, shaping, i, slot.pitch); len >= 6)
                if (auto r = write(slot, slot.tick, len, slot.pitch); r.failed())
                    return r;
            continue;
        }

        const auto approach = approachSpan(c, i);
        // An approach slot of two beats gives its first beat to the fill and its second to the
        // approach. When the approach is dropped, the fill may take the whole slot.
        const int fillEnd = approach ? approach->first : (i + 1 < c.slots.size() ? c.slots[i + 1].tick : c.lengthTicks);
        if (fillEnd > slot.tick)
            if (const int pitch = approachFillPitch(c, i, fillEnd); pitch >= 0)
                if (const int len = std::min(slotLength(c, shaping, i, pitch), fillEnd - slot.tick); len >= 6)
                    if (auto r = write(slot, slot.tick, len, pitch); r.failed())
                        return r;

        // Written without slotLength, because the approach has to run right up to its target.
        if (approach)
            if (auto r = write(slot, approach->first, approach->second - approach->first, slot.pitch); r.failed())
                return r;
    }
    return juce::Result::ok();
}

// Runs after writeSlots, which resets the report and supplies the notes that lastPitch is read
// from.
void fillReport(const MelodyRun& run, MelodyReport& report)
{
    const auto& c = *run.composer;
    const int octave = 12 * run.registerOctave;
    report.length = run.settings.length;
    report.phrases.clear();
    for (const auto& phrase : c.phrases)
        report.phrases.push_back(
            {floorDivide(phrase.start, melodyTicksPerBar) + 1, floorDivide(phrase.end, melodyTicksPerBar)});
    report.ideaRepeats = c.newMaterialUnits;
    report.ideaHalfBars = c.unitHalfBars;
    report.barCount = c.barCount;
    report.peakPitch = -1;
    for (const auto& slot : c.slots)
        if (slot.peak)
            report.peakPitch = slot.pitch + octave;
    report.lastPitch = report.notes.empty() ? -1 : report.notes.back().pitch;
    // These are the bounds of the window, not the lowest and highest notes written.
    report.lowPitch = c.low + octave;
    report.highPitch = c.high + octave;
}
} // namespace

juce::Result prepareMelodyRun(const Performance& chordSource, const MelodySettings& settings, const ScaleSpec& key,
                              MelodyRun& run)
{
    run.settings = settings;
    // The old composer refers to the old profile, so it goes before the profile is replaced.
    run.composer.reset();
    run.profile = std::make_unique<MelodyProfile>(melodyProfile(settings));
    applyMelodyShape(*run.profile, settings);

    for (const auto& note : chordSource.notes)
        if (note.target.basis != TargetBasis::fixed)
            return juce::Result::fail(MelodyMessages::needsProgression);

    ChordSkeleton skeleton;
    if (buildChordSkeleton(chordSource, skeleton).failed())
        return juce::Result::fail(chordSource.notes.empty() ? MelodyMessages::noChords : MelodyMessages::noFit);

    run.composer = std::make_unique<MelodyComposer>(*run.profile, settings);
    auto& c = *run.composer;
    c.key = melodyScaleContext(key);
    for (const auto& chord : skeleton.chords)
        c.chords.push_back(melodyChord(chord, c.key, run.profile->colourMode));

    // Each span opens 3 ticks early so that a slightly early chord still counts;
    // spans closer than 24 ticks join.
    for (const auto& [s, e] : skeleton.coverage)
    {
        const int a = beatsToMelodyTicks(s) - 3;
        const int b = beatsToMelodyTicks(e);
        // A span ending at 96 and a chord starting at 110 join, since 107 - 96 is 11. The max
        // covers a span that lies inside the one before it.
        if (!c.coverage.empty() && a - c.coverage.back().end < 24)
            c.coverage.back().end = std::max(c.coverage.back().end, b);
        else
            c.coverage.push_back({a, b});
    }
    c.lengthTicks = std::min(beatsToMelodyTicks(chordSource.lengthBeats), beatsToMelodyTicks(skeleton.lengthBeats));
    if (c.coverage.empty() || c.lengthTicks < 1)
        return juce::Result::fail(MelodyMessages::noFit);

    // The first bar is the one the first chord starts in; the 3 early ticks of
    // its span must not pull a chord on a bar line back into the bar before.
    c.firstBar = std::max(0, c.coverage.front().start + 3) / melodyTicksPerBar;
    // Rounds up, so a partly filled last bar counts as a bar.
    const int lastBar = (c.lengthTicks + melodyTicksPerBar - 1) / melodyTicksPerBar;
    c.barCount = lastBar - c.firstBar;
    if (c.barCount < 1)
        return juce::Result::fail(MelodyMessages::noFit);

    const auto window = melodyRegister(*run.profile, settings);
    c.low = window.low;
    c.high = window.high;
    c.centre = window.centre;
    c.spanOctaves = window.spanOctaves;
    c.contourScale = window.contourScale;
    // Pitches stay in the working octave until writeSlots and fillReport add this shift.
    run.registerOctave = window.registerOctave;
    return juce::Result::ok();
}

// Needs a run that prepareMelodyRun has accepted, and takes each one once: the density and
// register steps change the profile in place, so a second pass would adjust it again. False means
// the pitch choice failed.
bool runMelodyStages(MelodyRun& run)
{
    auto& profile = *run.profile;
    auto& c = *run.composer;
    const auto& settings = run.settings;

    fitDensityToBars(profile, settings, c.barCount);
    for (auto& chord : c.chords)
        chord.end = std::min(chord.end, c.lengthTicks);
    c.seam = (melodyHash(settings.seed, 0, MelodyTags::SEAM) & 1u) != 0;

    // The plan is applied first, because the rhythms take the composer's unitHalfBars and the
    // marking goes through its units.
    applyMelodyPlan(c, planMelodyPhrases(profile, settings.seed, c.firstBar, c.barCount));
    for (int role = 0; role < 3; ++role)
        c.rhythms[role] = roleRhythm(profile, settings.seed, role, c.unitHalfBars);
    markVariableUnits(c);
    fitRegister(profile, c);
    chooseGesture(profile, c);

    placeMelodySlots(c, 0);
    placePeak(c);
    findContourRange(c);
    unitRegisterTargets(c);
    if (!chooseMelodyPitches(c, 0))
        return false;
    // Variation 1 is the plain idea, which the search for a fresh seed relies on; other numbers
    // rework it after its pitches are chosen.
    if (settings.variation != 1)
        varyMelody(c);
    return true;
}

juce::Result composeMelody(const Performance& chordSource, const MelodySettings& settings, const ScaleSpec& key,
                           std::vector<NoteEvent>& notes, MelodyReport& report)
{
    MelodyRun run;
    if (auto r = prepareMelodyRun(chordSource, settings, key, run); r.failed())
        return r;
    auto& c = *run.composer;

    // writeRiff receives the notes and the report directly, so none of the steps below apply to
    // riffs.
    if (settings.style == styleRiff)
        return writeRiff(chordSource, settings, c.key, c.chords, c.coverage, c.lengthTicks, c.firstBar, c.barCount,
                         notes, report);

    if (!runMelodyStages(run))
        return juce::Result::fail(MelodyMessages::noFit);
    // Merging comes before writing, because note lengths and the breath depend on neighbouring
    // slots.
    mergeTies(c);

    if (auto r = writeSlots(chordSource, run, notes, report); r.failed())
        return r;
    // Every slot may have turned out silent or too short.
    if (notes.empty())
        return juce::Result::fail(MelodyMessages::noFit);

    const double tail = run.profile->space == spaceAiry ? 2.0 : settings.length == lengthShortRepeated ? 1.5 : 1.0;
    extendMelodyTail(notes, c.lengthTicks / static_cast<double>(melodyTicksPerBeat), tail);

    // Pedal events share the limit with the notes, and reaching it already fails.
    if (chordSource.pedal.size() + notes.size() >= static_cast<std::size_t>(melodyEventLimit))
        return juce::Result::fail(MelodyMessages::tooBusy);

    fillReport(run, report);
    return juce::Result::ok();
}
} // namespace Dunvane
