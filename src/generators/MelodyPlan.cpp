/*
 * Turns a melody profile and a seed into a plan of phrases and units, rhythms for the units'
 * roles, and finally the timed slots of the composer. planMelodyPhrases cuts the bars into
 * phrases, picks a form and labels each unit with a kind and role; applyMelodyPlan copies that
 * into the composer. roleRhythm builds one onset list per role, either sparse or drawn from a
 * table of 96-tick cells and then fitted to a density. placeMelodySlots needs units, phrases,
 * rhythms and chords already in the composer, and rebuilds its slots from them. Choices come from
 * hashes of seed, index and tag, not from running random state.
 */
#include "generators/MelodyPlan.h"

#include "generators/MelodyStreams.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Dunvane
{
namespace
{
using Tags = std::uint32_t;

// The index is narrowed to 32 bits, so a negative one wraps modulo 2^32. The tag keeps draws made
// for different purposes apart when they share a seed and index.
std::uint32_t hashOf(std::uint32_t seed, std::int64_t index, Tags tag) noexcept
{
    return melodyHash(seed, static_cast<std::uint32_t>(index), tag);
}

// C++ division truncates toward zero, so the quotient drops by one when there is a remainder and
// the signs differ: -7 / 4 gives -1, corrected to -2. The divisor must not be zero.
int floorDiv(int a, int b) noexcept
{
    int q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Rounding up is rounding down mirrored through zero: 7 over 4 becomes -floorDiv(-7, 4), which is
// 2.
int ceilDiv(int a, int b) noexcept
{
    return -floorDiv(-a, b);
}

MelodyRhythmCell cell(int grid, std::vector<MelodyOnset> notes, bool lands = false, bool pickup = false,
                      bool delayed = false)
{
    MelodyRhythmCell c;
    c.grid = grid;
    c.notes = std::move(notes);
    c.lands = lands;
    c.pickup = pickup;
    c.delayed = delayed;
    return c;
}

int pushStep(const MelodyProfile& profile) noexcept
{
    return profile.style == styleJazzy ? 16 : 24;
}

void sortOnsets(std::vector<MelodyOnset>& onsets)
{
    sortByTick(onsets);
}
} // namespace

// Also holds for negative ticks, which arise when callers subtract 3 from a chord start: with a
// grid of 24, -3 gives 0 and 97 gives 120. The grid must not be zero; placeMelodySlots raises it
// to at least 1 first.
int roundUpToGrid(int x, int grid) noexcept
{
    return ceilDiv(x, grid) * grid;
}

// Spans are half open, so a tick equal to a span's end is outside it unless another span covers
// it. With no spans, no tick is covered.
bool inMelodyCoverage(const MelodyComposer& composer, int tick) noexcept
{
    for (const auto& span : composer.coverage)
        if (span.start <= tick && tick < span.end)
            return true;
    return false;
}

// The order of this table is part of its contract. cellRhythmCells picks cells by index for its
// grid, syncopation and fallback rules, and profile.cellWeight runs parallel to it, so inserting
// or moving an entry shifts all of those meanings. Index 14 is the empty cell, 15 and 20 are the
// delayed cells used as fallbacks.
const std::vector<MelodyRhythmCell>& melodyRhythmCells()
{
    static const std::vector<MelodyRhythmCell> cells{
        cell(24, {{0, 96}}, true),
        cell(24, {{0, 48}}, true),
        cell(24, {{0, 48}, {48, 48}}, true),
        cell(24, {{0, 72}, {72, 24}}),
        cell(24, {{0, 48}, {48, 24}, {72, 24}}),
        cell(24, {{0, 24}, {24, 24}, {48, 48}}, true),
        cell(24, {{0, 24}, {24, 24}, {48, 24}, {72, 24}}),
        cell(24, {{0, 24}, {24, 48}, {72, 24}}),
        cell(24, {{0, 48}, {72, 24}}, false, true),
        cell(24, {{24, 24}, {48, 48}}, true, false, true),
        cell(12, {{0, 36}, {36, 12}, {48, 36}, {84, 12}}),
        cell(12, {{0, 12}, {12, 12}, {24, 12}, {36, 12}, {48, 48}}, true),
        cell(12, {{0, 48}, {48, 12}, {60, 12}, {72, 12}, {84, 12}}),
        cell(12, {{0, 24}, {24, 12}, {36, 12}, {48, 24}, {72, 12}, {84, 12}}),
        cell(24, {}),
        cell(24, {{24, 24}, {48, 24}, {72, 24}}, false, false, true),
        cell(16, {{0, 32}, {32, 32}, {64, 32}}),
        cell(16, {{0, 32}, {32, 16}, {48, 32}, {80, 16}}),
        cell(16, {{0, 16}, {16, 16}, {32, 16}, {48, 48}}, true),
        cell(16, {{0, 48}, {48, 16}, {64, 16}, {80, 16}}),
        cell(16, {{32, 32}, {64, 32}}, false, false, true),
    };
    return cells;
}

// Each cell fills 96 ticks, so cell i starts at i * 96. Cells 2 and 8 in a row give onsets at 0,
// 48, 96 and 168, the last one marked pushed because it is the tick 72 note of a pickup cell. The
// empty cell adds no onset but still takes up its 96 ticks. Indices are not range checked.
std::vector<MelodyOnset> expandRhythmCells(const std::vector<int>& cells)
{
    const auto& vocabulary = melodyRhythmCells();
    std::vector<MelodyOnset> onsets;
    for (std::size_t i = 0; i < cells.size(); ++i)
    {
        const auto& c = vocabulary[static_cast<std::size_t>(cells[i])];
        for (const auto& note : c.notes)
            onsets.push_back({static_cast<int>(i) * 96 + note.tick, note.length, c.pickup && note.tick == 72});
    }
    return onsets;
}

// ---------------------------------------------------------------------------
// Phrase plan

std::vector<int> splitPhraseBars(int n, int b)
{
    // Cuts n bars into phrases of b bars whose sum is n again. No bars give no phrases, and fewer
    // than b bars stay together as one.
    if (n <= 0)
        return {};
    if (n < b)
        return {n};
    std::vector<int> bars(static_cast<std::size_t>(n / b), b);
    const int r = n % b;
    if (r > 0)
    {
        // A remainder of one bar, or of less than half a phrase, is absorbed by the last phrase;
        // otherwise it becomes a phrase of its own. With b = 4, 9 bars give 4 + 5 and 10 bars give
        // 4 + 4 + 2; with b = 8, 10 bars stay one phrase of 10.
        if (r < 2 || 2 * r < b)
            bars.back() += r;
        else
            bars.push_back(r);
    }
    return bars;
}

// The steps depend on each other: the form is drawn before the long-line split because form 5
// limits phrase size, the unit length follows from the first phrase, and the form is then checked
// again against the finished phrases. Without bars the plan still gets a form and unit length but
// no phrases or units.
MelodyPlan planMelodyPhrases(const MelodyProfile& profile, std::uint32_t seed, int firstBar, int barCount)
{
    MelodyPlan plan;
    const int n = barCount;
    std::vector<int> phraseBars;
    if (profile.length == lengthShortRepeated)
        phraseBars = splitPhraseBars(n, 4);
    else if (profile.length == lengthPhrase)
    {
        if (n >= 8)
            phraseBars = splitPhraseBars(n, 4);
        else if (n >= 4)
            phraseBars = {n / 2, n - n / 2};
        else if (n > 0)
            phraseBars = {n};
    }

    // The form.
    {
        std::int64_t total = 0;
        for (const int w : profile.formWeight)
            total += std::max(0, w);
        if (total > 0)
        {
            // Weighted draw: the first form whose running sum exceeds r wins, so a zero or
            // negative weight can't be picked. With weights 1, 0, 3, a value of 0 gives form 0 and
            // values 1 to 3 give form 2.
            const auto r =
                static_cast<std::int64_t>(hashOf(seed, 0, MelodyTags::PLAN) % static_cast<std::uint32_t>(total));
            std::int64_t sum = 0;
            plan.form = profile.defaultForm;
            for (int i = 0; i < 6; ++i)
            {
                sum += std::max(0, profile.formWeight[static_cast<std::size_t>(i)]);
                if (sum > r)
                {
                    plan.form = i;
                    break;
                }
            }
        }
        else
            plan.form = profile.defaultForm;
    }

    if (profile.length == lengthLongLine)
    {
        if (n >= 4)
        {
            int b = n >= 16 ? 8 : n >= 8 ? 4 : 2;
            // Form 5 changes its treatment by phrase position within a cycle of four, and 4-bar
            // phrases give it more positions to work with: 16 bars become four phrases instead of
            // two.
            if (plan.form == 5)
                b = std::min(b, 4);
            phraseBars = splitPhraseBars(n, b);
        }
        else if (n > 0)
            phraseBars = {n};
    }

    // Unit length.
    const int b = phraseBars.empty() ? 1 : phraseBars.front();
    // Unit length is counted in half-bars and taken from the first phrase alone, then shared by
    // the whole plan. Later phrases of another size are handled by a shorter or cut last unit.
    int halfBars = 1;
    if (profile.length == lengthShortRepeated)
    {
        int u = 0;
        if (n > 1)
            u = (n <= 3 || profile.style == styleRiff) ? 2 : 4;
        else
            u = (profile.style == stylePopHook || profile.style == styleRiff) ? 1 : 2;
        halfBars = std::min(2 * b, u);
    }
    else if (plan.form == 4)
        halfBars = std::min(2 * std::max(1, b / 2), 4);
    else
        halfBars = b >= 4 ? 4 : b >= 2 ? 2 : 1;
    if (profile.space == spaceAiry)
        halfBars = std::max(halfBars, 2);
    halfBars = std::max(halfBars, 1);
    plan.unitHalfBars = halfBars;

    // Rounds up so that a phrase is covered in full: 5 bars with units of 4 half-bars need three
    // units, the last only 2 half-bars long.
    const auto unitsIn = [halfBars](int bars) { return ceilDiv(2 * bars, halfBars); };

    // The form must suit the phrases.
    bool longPhrases = true, twoUnits = true;
    for (const int bars : phraseBars)
    {
        longPhrases = longPhrases && bars > 3;
        twoUnits = twoUnits && unitsIn(bars) >= 2;
    }
    // Form 4 needs phrases of at least 4 bars to have room for its fragments and answer, and forms
    // 1 and 3 need two units per phrase because they contrast its beginning with its end.
    if ((plan.form == 4 && !longPhrases) || ((plan.form == 1 || plan.form == 3) && !twoUnits))
    {
        plan.form = profile.defaultForm;
        if (plan.form == 3 && !twoUnits)
            plan.form = 0;
    }
    // A lone short phrase with several units takes form 0, which also keeps it out of the
    // single-phrase branch below and makes its later units sequences of the first.
    if (profile.length == lengthShortRepeated && phraseBars.size() == 1 && unitsIn(phraseBars.front()) > 1)
        plan.form = 0;

    // Phrases and units.
    const int direction = profile.shape == 0 ? 1 : -1;
    const int phraseCount = static_cast<int>(phraseBars.size());
    int bar = firstBar;
    for (int i = 0; i < phraseCount; ++i)
    {
        MelodyPhrase phrase;
        phrase.bars = phraseBars[static_cast<std::size_t>(i)];
        phrase.start = bar * melodyTicksPerBar;
        phrase.end = phrase.start + phrase.bars * melodyTicksPerBar;
        phrase.last = i == phraseCount - 1;
        phrase.odd = (i % 2) == 1;
        // The last phrase has a cadence in any form. In forms 1, 3 and 4 every second phrase has
        // one too, so phrases pair up as open and closed.
        phrase.cadence = phrase.last || (phrase.odd && (plan.form == 1 || plan.form == 3 || plan.form == 4));
        bar += phrase.bars;
        plan.phrases.push_back(phrase);

        const int count = unitsIn(phrase.bars);
        // The final phrase counts as position 3 wherever it falls, so form 5 ends the same way for
        // any number of phrases: five phrases get positions 0, 1, 2, 3, 3.
        const int position = phrase.last ? 3 : i % 4;
        for (int j = 0; j < count; ++j)
        {
            MelodyUnit unit;
            unit.start = phrase.start + j * halfBars * melodyTicksPerHalfBar;
            // The last unit ends exactly with its phrase, so units leave no gap and don't run into
            // the next phrase when the phrase isn't a whole number of units.
            unit.end =
                j == count - 1 ? phrase.end : std::min(phrase.end, unit.start + halfBars * melodyTicksPerHalfBar);
            unit.phrase = i;
            unit.kind = unitEcho;
            unit.role = 0;
            const bool last = j == count - 1;
            unit.closesPhrase = last;

            // With a single phrase there is nothing to contrast between phrases, so the contrast
            // moves inside it. Four units become new in role 0, new in role 1, an echo in role 0
            // and an answer in role 1; two units are both new, in roles 0 and 1.
            if (phraseCount == 1 && plan.form != 0)
            {
                if (j == 0)
                    unit.kind = unitNew;
                else if ((j >= 1 && count == 2) || (j == 1 && count > 2))
                {
                    unit.kind = unitNew;
                    unit.role = 1;
                }
                else if (last)
                {
                    unit.kind = unitAnswer;
                    unit.role = 1;
                }
                else
                    unit.kind = unitEcho;
            }
            else
            {
                switch (plan.form)
                {
                case 0:
                    unit.kind = j == 0 ? unitEcho : unitSequence;
                    // The shift grows with the unit number but stops at twice moodValueC, so long
                    // phrases don't drift away from their start.
                    unit.shift = profile.moodValueC * std::min(j, 2);
                    break;
                case 1:
                    // The later units of the phrase take role 2, with the middle one of an odd
                    // count staying in role 0: of three units only the last changes. Several units
                    // may be marked new here; the statement pass below keeps the first and turns
                    // the rest into answers.
                    if (j >= (count + 1) / 2)
                    {
                        unit.role = 2;
                        unit.kind = i == 0 ? unitNew : unitAnswer;
                    }
                    break;
                case 2:
                    if (last)
                        unit.kind = unitAnswer;
                    else
                    {
                        unit.kind = unitSequence;
                        unit.shift = j * profile.moodValueA;
                    }
                    break;
                case 3:
                    // Only the last unit of a phrase leaves role 0. Over four phrases role 1 is
                    // marked new, answer, new, answer, and the statement pass turns the second new
                    // into an echo.
                    if (last)
                    {
                        unit.role = 1;
                        unit.kind = phrase.odd ? unitAnswer : unitNew;
                    }
                    else if (j == 0 && i % 4 == 2 && phraseCount >= 4)
                    {
                        // The third phrase of each group of four starts shifted by one, in the
                        // direction set by the profile's shape, so the return of the opening isn't
                        // a plain repeat.
                        unit.kind = unitSequence;
                        unit.shift = direction;
                    }
                    break;
                case 4:
                    if (last)
                        unit.kind = unitAnswer;
                    else if (j == 0)
                        unit.kind = unitEcho;
                    else if (j == 1)
                    {
                        const int bit = static_cast<int>(hashOf(seed, i, MelodyTags::SENT) & 1u);
                        // The hash bit is added to unitEcho itself, so this depends on the kind
                        // that follows unitEcho in the numbering. Only that second kind gets a
                        // shift; renumbering the kinds would change the result.
                        unit.kind = unitEcho + bit;
                        if (bit == 1)
                            unit.shift = direction;
                    }
                    else
                    {
                        unit.kind = unitFragment;
                        // Fragments start at the third unit and move one further each time: units
                        // 2 and 3 get shifts 1 and 2, or -1 and -2 for the other shape.
                        unit.shift = profile.shape == 0 ? j - 1 : 1 - j;
                    }
                    break;
                default: // 5
                    if (position == 0)
                        unit.kind = j == 0 ? unitEcho : unitDevelopment;
                    else if (position == 1)
                    {
                        unit.kind = last ? unitDevelopment : unitSequence;
                        unit.shift = (j + 1) * profile.moodValueB;
                    }
                    else if (position == 2)
                    {
                        unit.kind = unitFragment;
                        // The last fragment returns to size 2 whatever its index, so with four
                        // units the sizes run 1, 2, 3, 2.
                        const int size = last ? 2 : j + 1;
                        unit.shift = profile.shape == 0 ? size : -size;
                    }
                    else
                        unit.kind = unitDevelopment;
                    break;
                }
            }

            // The variant is keyed by the unit's index in the whole plan, so units in different
            // phrases draw separately. Variant 0 leaves the rhythm unchanged in rhythmVariant.
            if (unit.kind == unitDevelopment)
                unit.variant =
                    static_cast<int>(hashOf(seed, static_cast<std::int64_t>(plan.units.size()), MelodyTags::DEVE) & 3u);
            unit.leadIn = plan.form == 3 && j == 0;
            plan.units.push_back(unit);
        }
    }

    // Statements: which units state their role's material first.
    bool stated[3] = {false, false, false};
    for (std::size_t u = 0; u < plan.units.size(); ++u)
    {
        auto& unit = plan.units[u];
        if (u == 0)
        {
            // The first unit must state material whatever the form chose, since no earlier unit
            // exists to echo or answer. Its shift is cleared so the material appears at its own
            // pitch level.
            unit.kind = unitNew;
            unit.role = 0;
            unit.shift = 0;
            unit.opener = true;
            stated[0] = true;
        }
        else if (unit.kind == unitNew)
        {
            const auto role = static_cast<std::size_t>(std::clamp(unit.role, 0, 2));
            // One role can be stated once only. A later claim to be new becomes an echo in role 1
            // and an answer in role 2.
            if (stated[role] && unit.role == 1)
                unit.kind = unitEcho;
            else if (stated[role] && unit.role == 2)
                unit.kind = unitAnswer;
            stated[role] = true;
        }
        unit.firstStatement = unit.kind == unitNew;
        // Cadence and end of melody are copied only to the unit that closes its phrase, so other
        // units of a cadencing phrase keep their defaults.
        if (unit.closesPhrase)
        {
            const auto& phrase = plan.phrases[static_cast<std::size_t>(unit.phrase)];
            unit.cadence = phrase.cadence;
            unit.closesMelody = phrase.last;
        }
    }
    // Repair pass: a role that occurs without a statement, for example only as an answer, has its
    // first unit promoted to new. After this, every role in use has a unit that introduces its
    // material.
    for (int role = 0; role < 3; ++role)
    {
        bool has = false, first = false;
        for (const auto& unit : plan.units)
            if (unit.role == role)
            {
                has = true;
                first = first || unit.firstStatement;
            }
        if (has && !first)
            for (auto& unit : plan.units)
                if (unit.role == role)
                {
                    unit.kind = unitNew;
                    unit.firstStatement = true;
                    break;
                }
    }
    int counts[3] = {0, 0, 0};
    for (auto& unit : plan.units)
    {
        const auto role = static_cast<std::size_t>(std::clamp(unit.role, 0, 2));
        // The statement has number 0 and is itself counted, so a role whose statement comes first
        // numbers its units 0, 2, 3 and so on.
        unit.occurrence = unit.firstStatement ? 0 : 1 + counts[role];
        ++counts[role];
    }
    plan.roleZeroUnits = counts[0];
    return plan;
}

void applyMelodyPlan(MelodyComposer& composer, const MelodyPlan& plan)
{
    composer.form = plan.form;
    composer.phrases = plan.phrases;
    composer.units = plan.units;
    composer.unitHalfBars = plan.unitHalfBars;
    // This is the count of role 0 units with their repeats included, not the number of units of
    // kind unitNew.
    composer.newMaterialUnits = plan.roleZeroUnits;
}

// ---------------------------------------------------------------------------
// Rhythms

std::vector<MelodyOnset> cellRhythm(const MelodyProfile& profile, std::uint32_t seed, int role, int unitHalfBars)
{
    return expandRhythmCells(cellRhythmCells(profile, seed, role, unitHalfBars));
}

// Draws one cell per half-bar, up to 16 times, and returns the first set that meets the limits on
// note count, pushes and note lengths. If none does, a fixed fallback is built, so the result
// always has c entries.
std::vector<int> cellRhythmCells(const MelodyProfile& profile, std::uint32_t seed, int role, int unitHalfBars)
{
    const auto& cells = melodyRhythmCells();
    const int c = std::max(1, unitHalfBars);
    constexpr int cellCount = 21;

    std::array<std::int32_t, cellCount> base{};
    for (int k = 0; k < cellCount; ++k)
    {
        const auto kk = static_cast<std::size_t>(k);
        const int notes = static_cast<int>(cells[kk].notes.size());
        // Favours cells whose note count is near the wanted density. At densityMid 8 a two-note
        // cell has its weight multiplied by 5, while one-note and three-note cells get 1. The
        // factor never falls below 1, so density alone can't rule a cell out.
        base[kk] = profile.cellWeight[kk] * std::max(1, 5 - std::abs(4 * notes - profile.densityMid));
        // Keeps cells off foreign subdivisions. Grid 16 drops the cells built on 12 or 24 ticks
        // but keeps 0, 1, 2 and 14, whose few onsets suit both; grid 12 drops only the
        // triplet-like cells 16 to 20; grid 24 also drops the 12-tick ones.
        const bool outside = (profile.grid == 12 && k >= 16 && k <= 20)
                             || (profile.grid == 16 && ((k >= 3 && k <= 13) || k == 15))
                             || (profile.grid == 24 && ((k >= 10 && k <= 13) || (k >= 16 && k <= 20)));
        if (outside)
            base[kk] = 0;
    }
    // At zero syncopation the pickup cell and all delayed cells go, at 1 the pickup cell 8 comes
    // back, at 2 the weights stand as given, and from 3 on cells 8, 9 and 10 count double.
    if (profile.syncopationMid <= 0)
        for (const int k : {8, 9, 15, 20})
            base[static_cast<std::size_t>(k)] = 0;
    else if (profile.syncopationMid == 1)
        for (const int k : {9, 15, 20})
            base[static_cast<std::size_t>(k)] = 0;
    else if (profile.syncopationMid >= 3)
        for (const int k : {8, 9, 10})
            base[static_cast<std::size_t>(k)] *= 2;

    const int dm = profile.densityMid;
    int lo = 1, hi = 1;
    if (role == 2)
        hi = std::clamp(dm / 4, 1, 4);
    else
    {
        // The density is notes per four half-bars with a margin of 2 either way, scaled to the
        // unit: densityMid 8 over 4 half-bars accepts 6 to 10 notes, over 1 half-bar 1 to 3. Floor
        // division matters for densities below 2, where the product is negative before max lifts
        // it to 1.
        lo = std::max(1, floorDiv((dm - 2) * c, 4));
        hi = ceilDiv((dm + 2) * c, 4);
    }
    const int maxPushed = std::clamp(profile.syncopationMid, 0, 3);

    for (int a = 0; a < 16; ++a)
    {
        std::vector<int> chosen;
        for (int j = 0; j < c; ++j)
        {
            auto w = base;
            // A fresh copy for each position, because the bans below apply to the first or last
            // cell only.
            if (j == 0 && role != 2)
            {
                w[14] = 0;
                if (!profile.openWithRest)
                    for (int k = 0; k < cellCount; ++k)
                        if (cells[static_cast<std::size_t>(k)].delayed)
                            w[static_cast<std::size_t>(k)] = 0;
            }
            // Role 2 has to begin after a gap, so only delayed cells remain. If grid or
            // syncopation rules removed them all, the one that fits the grid is let back in with
            // weight 1.
            if (j == 0 && role == 2)
            {
                bool any = false;
                for (int k = 0; k < cellCount; ++k)
                {
                    const auto kk = static_cast<std::size_t>(k);
                    if (!cells[kk].delayed || k == 14)
                        w[kk] = 0;
                    any = any || w[kk] > 0;
                }
                if (!any)
                    w[profile.grid == 16 ? 20u : 15u] = 1;
            }
            // The last cell can't be a pickup, which would lead out of the unit, and in role 1 it
            // must be one that lands.
            if (j == c - 1)
                for (int k = 0; k < cellCount; ++k)
                {
                    const auto kk = static_cast<std::size_t>(k);
                    if (cells[kk].pickup || (role == 1 && !cells[kk].lands))
                        w[kk] = 0;
                }
            // Role, attempt and position occupy separate bit fields, so no two draws share an
            // index as long as a unit has at most 64 half-bars.
            const auto index = (static_cast<std::int64_t>(role) << 12) | (a << 6) | j;
            chosen.push_back(
                weightedPick(w.data(), cellCount, hashOf(seed, index, MelodyTags::RHYT), profile.fallbackCell));
        }

        const auto onsets = expandRhythmCells(chosen);
        const int count = static_cast<int>(onsets.size());
        const auto pushed = std::count_if(onsets.begin(), onsets.end(), [](const MelodyOnset& o) { return o.pushed; });
        const bool hasLong =
            std::any_of(onsets.begin(), onsets.end(), [](const MelodyOnset& o) { return o.length >= 48; });
        const bool hasShort =
            std::any_of(onsets.begin(), onsets.end(), [](const MelodyOnset& o) { return o.length <= 24; });
        if (count >= lo && count <= hi && pushed <= maxPushed && hasLong && (dm < 8 || hasShort))
            return chosen;
    }

    std::vector<int> fallback(static_cast<std::size_t>(c), profile.fallbackCell);
    // Even the fallback keeps the role rules: role 1 ends on cell 1, a 48-tick note followed by
    // silence, and role 2 begins with a delayed cell.
    if (role == 1)
        fallback.back() = 1;
    if (role == 2)
        fallback.front() = profile.grid == 16 ? 20 : 15;
    return fallback;
}

// Brings the note count to the exact target by merging or splitting notes, then moves some notes
// ahead of half-bar boundaries. The onsets must be sorted by tick, since neighbours in the list
// are treated as neighbours in time.
std::vector<MelodyOnset> fitRhythmDensity(std::vector<MelodyOnset> onsets, const MelodyProfile& profile,
                                          std::uint32_t seed, int unitHalfBars)
{
    const int c = std::max(1, unitHalfBars);
    // Half values round away from zero: 2 half-bars at density 7 give 3.5, so the target is 4. It
    // is at least 1.
    const int target = std::max(1, static_cast<int>(std::round(c * profile.density * 0.25)));
    const auto dens = [seed](int tick) { return hashOf(seed, tick / 12, MelodyTags::DENS); };

    while (static_cast<int>(onsets.size()) > target && onsets.size() > 1)
    {
        // The search starts at index 1, so the first note is never removed and there is always a
        // note before the removed one to take over its time. The weakest metric position goes
        // first, ties being settled by hash.
        std::size_t pick = 1;
        for (std::size_t i = 2; i < onsets.size(); ++i)
        {
            const int wi = metricWeight(onsets[i].tick), wp = metricWeight(onsets[pick].tick);
            if (wi < wp || (wi == wp && dens(onsets[i].tick) < dens(onsets[pick].tick)))
                pick = i;
        }
        auto& before = onsets[pick - 1];
        before.length = onsets[pick].tick + onsets[pick].length - before.tick;
        onsets.erase(onsets.begin() + static_cast<std::ptrdiff_t>(pick));
    }

    const int split = std::max(1, profile.splitGrid);
    // Splits the longest note until the target is met, and gives up when no note can yield two
    // parts of at least one split step. An empty rhythm therefore stays empty.
    while (static_cast<int>(onsets.size()) < target)
    {
        std::ptrdiff_t pick = -1;
        for (std::size_t i = 0; i < onsets.size(); ++i)
        {
            if (onsets[i].length < 2 * split)
                continue;
            if (pick < 0)
            {
                pick = static_cast<std::ptrdiff_t>(i);
                continue;
            }
            const auto& best = onsets[static_cast<std::size_t>(pick)];
            if (onsets[i].length > best.length
                || (onsets[i].length == best.length && dens(onsets[i].tick) < dens(best.tick)))
                pick = static_cast<std::ptrdiff_t>(i);
        }
        if (pick < 0)
            break;
        auto& o = onsets[static_cast<std::size_t>(pick)];
        const int len = o.length;
        // The first part is half the note rounded down to the split grid, so the new onset keeps
        // to that grid relative to the note: 72 ticks at a split of 24 become 24 + 48.
        const int h = len / 2 - (len / 2) % split;
        o.length = h;
        // The second part is computed before the insert, which may reallocate the vector and leave
        // o dangling.
        const MelodyOnset rest{o.tick + h, len - h, false};
        onsets.insert(onsets.begin() + pick + 1, rest);
    }

    // Pushes: a note that would start on a half-bar boundary comes early.
    const int k = std::clamp(profile.syncopation, 0, 3);
    std::vector<int> boundaries;
    // Boundaries stop before the start of the last half-bar, so the final arrival isn't moved: 4
    // half-bars offer 96 and 192 but not 288, and units of 1 or 2 offer none.
    for (int b = 96; b <= (c - 2) * 96; b += 96)
        boundaries.push_back(b);
    sortByPushOrder(boundaries, seed);
    const int g = pushStep(profile);
    for (int i = 0; i < k && i < static_cast<int>(boundaries.size()); ++i)
    {
        const int b = boundaries[static_cast<std::size_t>(i)];
        const auto at = std::find_if(onsets.begin(), onsets.end(), [b](const MelodyOnset& o) { return o.tick == b; });
        if (at == onsets.end())
            continue;
        // Copied out before the erase invalidates it. The note keeps its end while starting
        // earlier: at 96 with length 48 and a push of 24 it becomes tick 72 with length 72,
        // replacing any note already at 72.
        auto moved = *at;
        onsets.erase(at);
        onsets.erase(
            std::remove_if(onsets.begin(), onsets.end(), [b, g](const MelodyOnset& o) { return o.tick == b - g; }),
            onsets.end());
        moved.tick = b - g;
        moved.length += g;
        moved.pushed = true;
        onsets.push_back(moved);
        sortOnsets(onsets);
    }

    // Pushed notes may now start inside the note before them, so each length is cut at the next
    // onset. The last note has no successor and is left as it is.
    for (std::size_t i = 0; i + 1 < onsets.size(); ++i)
        onsets[i].length = std::min(onsets[i].length, onsets[i + 1].tick - onsets[i].tick);
    return onsets;
}

// Builds a sparse rhythm directly, without the cell table: a few notes, then a long open tail. The
// number of notes and the tail limits depend on mood, and units of 4 or more half-bars get two
// such groups.
std::vector<MelodyOnset> airyRhythm(const MelodyProfile& profile, std::uint32_t seed, int role, int unitHalfBars)
{
    const int c = std::max(1, unitHalfBars);
    const bool jazzy = profile.style == styleJazzy;
    const int step = profile.grid == 16 ? 16 : 12;
    std::array<int, 4> longSet{24, 48, 24, 48};
    std::array<int, 4> shortSet{12, 24, 24, 24};
    if (profile.style == styleBallad || profile.style == styleCinematic)
        longSet = {48, 24, 48, 24};
    if (jazzy)
    {
        longSet = {32, 48, 32, 16};
        shortSet = {16, 32, 16, 32};
    }
    const int mood = profile.mood;
    const bool still = mood == moodDreamy || mood == moodCalm;
    const int h = (still || mood == moodMelancholic) ? 3 : 4;
    const int f = still ? 4 : 5;
    int m1 = 84, M1 = 108, m2 = 72, M2 = 96;
    if (still)
        std::tie(m1, M1, m2, M2) = std::tuple{96, 108, 84, 108};
    else if (mood == moodHappy || mood == moodDriving)
        std::tie(m1, M1, m2, M2) = std::tuple{84, 96, 72, 84};

    const auto hash = [seed, role](std::int64_t x)
    { return hashOf(seed, (static_cast<std::int64_t>(role) << 8) | x, MelodyTags::AIRY); };

    std::vector<MelodyOnset> onsets;
    int counter = 0;
    // Draws count - 1 durations, then adjusts them until the space from the last onset to end lies
    // between minTail and maxTail. The last note sounds for one step only, so most of that tail is
    // silence.
    const auto fill = [&](int start, int end, int count, const std::array<int, 4>& durations, int minTail, int maxTail)
    {
        std::vector<int> lengths;
        for (int i = 0; i < count - 1; ++i)
            lengths.push_back(durations[hash(counter++) & 3u]);
        const auto tail = [&]
        {
            int sum = 0;
            for (const int len : lengths)
                sum += len;
            return end - start - sum;
        };
        while (tail() < minTail && !lengths.empty())
        {
            // Too little tail: shorten the longest duration of 48 or more to half, rounded up to a
            // step, or else drop the last one. Durations 24, 48, 24, 48 in 192 ticks leave 48;
            // with a minimum of 84 both 48s become 24 and the tail grows to 96.
            const auto longest = std::max_element(lengths.begin(), lengths.end());
            if (*longest >= 48)
                *longest = step * static_cast<int>(std::ceil((*longest / 2.0) / step));
            else
                lengths.pop_back();
        }
        while (tail() > maxTail)
        {
            // Too much tail: add durations until there are five, then stretch the shortest by one
            // step at a time. Once the shortest has reached three steps the loop stops, even if
            // the tail is still over its maximum.
            if (lengths.size() >= 5)
            {
                const auto shortest = std::min_element(lengths.begin(), lengths.end());
                if (*shortest >= 3 * step)
                    break;
                *shortest += step;
            }
            else
                lengths.push_back(tail() - 2 * step < minTail ? step : 2 * step);
        }
        int t = start;
        for (const int len : lengths)
        {
            onsets.push_back({t, len, false});
            t += len;
        }
        onsets.push_back({t, step, false});
    };

    const int span = c * 96;
    if (c < 2)
    {
        // Index 0 decides the number of notes here, so the durations draw from index 1 on. The
        // branches that use indices 0 and 1 for their choices start the counter at 2 for the same
        // reason.
        counter = 1;
        fill(0, span, static_cast<int>(hash(0) & 1u) + 2, shortSet, 60, 72);
    }
    else if (c < 4 && role == 0)
    {
        counter = 1;
        fill(0, span, h + 1 + static_cast<int>(hash(0) % static_cast<std::uint32_t>(std::max(1, f - h))), longSet, m1,
             M1);
    }
    else if (c < 4)
    {
        counter = 2;
        const int count = h + 1 + static_cast<int>(hash(1) % static_cast<std::uint32_t>(std::max(1, f - h)));
        // Roles other than 0 enter one or two steps late, so they don't start on the unit's first
        // tick as role 0 does.
        const int start = (static_cast<int>(hash(0) & 1u) + 1) * step;
        fill(start, span, count, shortSet, m1, M1);
    }
    else
    {
        counter = 2;
        const auto r = static_cast<std::uint32_t>(mood == moodHappy || mood == moodDriving ? 2 : 3);
        // The second group starts one to three steps past the middle, or one to two for happy and
        // driving moods. With 4 half-bars and a step of 12 that is between tick 204 and 228. The
        // first group's tail ends there.
        const int s = c * 48 + (static_cast<int>(hash(0) % r) + 1) * step;
        const auto spread = static_cast<std::uint32_t>(std::max(1, f - h + 1));
        fill(0, s, h + static_cast<int>(hash(1) % spread), longSet, m1, M1);
        const int k = counter;
        fill(s, span, h + 1 + static_cast<int>(hash(k) % spread), shortSet, m2, M2);
    }
    return onsets;
}

// Makes one small change to a rhythm: 1 merges the last two notes, 2 splits a long note, 3 delays
// one note. Any other value, or a rhythm with no suitable note, returns the onsets unchanged.
std::vector<MelodyOnset> rhythmVariant(std::vector<MelodyOnset> onsets, int variant, int grid)
{
    const int g = std::max(1, grid);
    switch (variant)
    {
    case 1:
        if (onsets.size() >= 2)
        {
            auto& before = onsets[onsets.size() - 2];
            const auto& last = onsets.back();
            before.length = last.tick + last.length - before.tick;
            onsets.pop_back();
        }
        break;
    case 2:
        for (std::size_t i = 0; i < onsets.size(); ++i)
        {
            const int len = onsets[i].length;
            // The first part is half the note rounded down to the grid but at least one grid step:
            // 72 on a grid of 24 splits into 24 + 48. Only the first note that qualifies is split.
            const int c = std::max(g, len / 2 - (len / 2) % g);
            if (len >= 48 && len - c >= g)
            {
                onsets[i].length = c;
                onsets.insert(onsets.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                              MelodyOnset{onsets[i].tick + c, len - c, false});
                break;
            }
        }
        break;
    case 3:
        for (std::size_t i = 1; i < onsets.size(); ++i)
        {
            auto& o = onsets[i];
            // Notes in the first half-bar and on half-bar starts keep their place, so the variant
            // doesn't blur the opening or the main beats.
            if (o.tick % 96 == 0 || o.tick < 96)
                continue;
            // The delayed onset must stay before the next note or, for the last note, before the
            // next half-bar. On a grid of 24 a note at 120 moves to 144 if the next is at 168, and
            // the note before it grows by 24 to fill the gap.
            const int limit = i + 1 < onsets.size() ? onsets[i + 1].tick : (o.tick / 96 + 1) * 96;
            if (o.tick + g >= limit)
                continue;
            onsets[i - 1].length += g;
            o.tick += g;
            o.length = std::max(g, o.length - g);
        }
        break;
    default: break;
    }
    return onsets;
}

std::vector<MelodyOnset> roleRhythm(const MelodyProfile& profile, std::uint32_t seed, int role, int unitHalfBars)
{
    if (profile.space == spaceAiry)
        return airyRhythm(profile, seed, role, unitHalfBars);
    return fitRhythmDensity(cellRhythm(profile, seed, role, unitHalfBars), profile, seed, unitHalfBars);
}

// ---------------------------------------------------------------------------
// Slots

namespace
{
// Works on a copy of the role's rhythm, so the composer's rhythms stay the same for other units
// and for a second pass.
std::vector<MelodyOnset> unitOnsets(const MelodyComposer& composer, std::size_t u, int pass)
{
    const auto& profile = composer.profile;
    const auto& unit = composer.units[u];
    const bool airy = profile.space == spaceAiry;
    auto onsets = composer.rhythms[std::clamp(unit.role, 0, 2)];

    // A fragment plays the first half of the rhythm twice. Notes that cross the middle are cut
    // there, otherwise they would overlap the repeat; with 4 half-bars the middle is tick 192.
    if (unit.kind == unitFragment && !airy)
    {
        const int half = composer.unitHalfBars * 48;
        std::vector<MelodyOnset> first;
        for (auto o : onsets)
            if (o.tick < half)
            {
                o.length = std::min(o.length, half - o.tick);
                first.push_back(o);
            }
        onsets = first;
        for (auto o : first)
        {
            o.tick += half;
            onsets.push_back(o);
        }
    }
    // Variant 3 lengthens the note before the delayed one, which would fill in the rests of an
    // airy rhythm, so those units split a note instead.
    const auto variantOf = [airy](int v) { return airy && v == 3 ? 2 : v; };
    if (unit.kind == unitDevelopment)
        onsets = rhythmVariant(std::move(onsets), variantOf(unit.variant), profile.grid);
    // Pass 1 applies a further variant on top of a development's own, for units with a non-zero
    // entry. A variedRhythms list shorter than the units is allowed.
    if (pass == 1 && u < composer.variedRhythms.size() && composer.variedRhythms[u] != 0)
        onsets = rhythmVariant(std::move(onsets), variantOf(composer.variedRhythms[u]), profile.grid);
    return onsets;
}

// Returns the last chord that starts no more than 3 ticks after this tick, so a chord entering
// slightly late still counts as sounding. Chords are expected in order of start. Before the first
// chord, or with none at all, the result is 0.
int chordOfTick(const MelodyComposer& composer, int tick)
{
    int chord = 0;
    for (std::size_t i = 0; i < composer.chords.size(); ++i)
        if (composer.chords[i].start - 3 <= tick)
            chord = static_cast<int>(i);
    return chord;
}
} // namespace

// Runs in a fixed order: place and clip the onsets of each unit, set phrase landings, close gaps,
// thin out tense bars, split notes at chord changes, drop uncovered slots, then assign chords and
// structural notes. Each later step relies on ticks and lengths that the earlier ones have
// settled. The slots are cleared first, so it can be called again.
void placeMelodySlots(MelodyComposer& composer, int pass)
{
    const auto& profile = composer.profile;
    const bool airy = profile.space == spaceAiry;
    const int grid = std::max(1, profile.grid);
    auto& slots = composer.slots;
    slots.clear();

    for (std::size_t u = 0; u < composer.units.size(); ++u)
    {
        const auto& unit = composer.units[u];
        auto onsets = unitOnsets(composer, u, pass);

        const bool opensPhrase = u == 0 || composer.units[u - 1].phrase != unit.phrase;
        if (opensPhrase && profile.phraseStart == 1)
        {
            const int delay = profile.style == styleJazzy ? 16 : 24;
            for (auto it = onsets.begin(); it != onsets.end(); ++it)
                if (it->tick == 0)
                {
                    it->tick += delay;
                    it->length -= delay;
                    // The delay shortens the note rather than shifting its end, so 48 ticks become
                    // 24 for most styles, while a 24-tick note has nothing left and is dropped.
                    // The loop is left right after the erase because the iterator is no longer
                    // valid.
                    if (it->length < 12)
                        onsets.erase(it);
                    break;
                }
        }
        // Applies to every unit, not just phrase openings: the first note is stretched back to the
        // unit's start, so tick 24 with length 24 becomes tick 0 with length 48.
        if (profile.phraseStart == 2 && !onsets.empty())
        {
            onsets.front().length += onsets.front().tick;
            onsets.front().tick = 0;
        }

        const auto firstOfUnit = slots.size();
        for (const auto& o : onsets)
        {
            const int tick = unit.start + o.tick;
            // Rhythms have the full unit length, while the last unit of a phrase may be shorter.
            // Onsets beyond the unit or the melody are skipped, and lengths are cut at whichever
            // end comes first.
            if (tick >= unit.end || tick >= composer.lengthTicks)
                continue;
            MelodySlot slot;
            slot.tick = tick;
            slot.length = std::min({o.length, unit.end - tick, composer.lengthTicks - tick});
            slot.unit = static_cast<int>(u);
            slot.offset = o.tick;
            slots.push_back(slot);
        }

        // A unit that placed no slot gets no landing either. This also guarantees that
        // slots.back() below belongs to the current unit.
        if (!unit.closesPhrase || slots.size() == firstOfUnit)
            continue;

        // The landing of a phrase.
        const auto& phrase = composer.phrases[static_cast<std::size_t>(unit.phrase)];
        const int end = phrase.end;
        const bool longPhrase = phrase.bars > 2;
        std::optional<int> landing;
        if ((longPhrase || profile.ornamentLevel != 0) && !airy && !composer.chords.empty())
        {
            std::size_t v = 0;
            for (std::size_t i = 0; i < composer.chords.size(); ++i)
                if (composer.chords[i].start - 3 <= end - 4)
                    v = i;
            const int c = roundUpToGrid(composer.chords[v].start, grid);
            const int early = end - (longPhrase ? 192 : 96);
            const int late = end - (longPhrase ? 96 : 0);
            // Prefer the phrase's last chord as the landing if it starts late enough but leaves
            // time to hold the note. For a long phrase ending at 768 the window is above 576 up to
            // 672: a chord at 672 is taken, while one at 480 or 720 leads to 576. If 576 lies
            // before this unit, 96 ticks into the phrase is tried.
            if (early < c && c <= late && c >= unit.start)
                landing = c;
            else if (early >= unit.start)
                landing = early;
            else if (phrase.end - phrase.start >= 144 && phrase.start + 96 >= unit.start)
                landing = phrase.start + 96;
        }
        const int f = landing.value_or(-1);
        if (landing && f >= 0 && f < std::min(phrase.end, unit.end) && f < composer.lengthTicks
            && inMelodyCoverage(composer, f))
        {
            // The landing note replaces everything this unit has from f on and is held to the
            // unit's end. The search begins at firstOfUnit, so slots of earlier units are not
            // touched.
            slots.erase(std::remove_if(slots.begin() + static_cast<std::ptrdiff_t>(firstOfUnit), slots.end(),
                                       [f](const MelodySlot& s) { return s.tick >= f; }),
                        slots.end());
            MelodySlot slot;
            slot.tick = f;
            slot.length = std::min(composer.lengthTicks, unit.end) - f;
            slot.unit = static_cast<int>(u);
            slot.offset = f - unit.start;
            slot.phraseEnd = true;
            slots.push_back(slot);
        }
        else
            slots.back().phraseEnd = true;
    }

    sortByTick(slots);
    const auto phraseOf = [&composer](const MelodySlot& s)
    { return composer.units[static_cast<std::size_t>(s.unit)].phrase; };
    // Within a phrase each note is held at least until the next one starts. The gap between
    // phrases remains, and airy rhythms keep their rests.
    if (!airy)
        for (std::size_t i = 0; i + 1 < slots.size(); ++i)
            if (phraseOf(slots[i]) == phraseOf(slots[i + 1]))
                slots[i].length = std::max(slots[i].length, slots[i + 1].tick - slots[i].tick);

    // Tense: one bar in four stops short.
    if (profile.mood == moodTense)
    {
        for (int g = composer.firstBar / 4; 4 * g < composer.firstBar + composer.barCount; ++g)
        {
            // In each group of four bars the second or third is chosen by hash. Bars are counted
            // from tick 0, not from firstBar, and a chosen bar outside the melody simply matches
            // no slot.
            const int bar =
                4 * g + 1
                + static_cast<int>(melodyHash(composer.settings.seed, static_cast<std::uint32_t>(g), MelodyTags::STOP)
                                   & 1u);
            for (auto it = slots.rbegin(); it != slots.rend(); ++it)
                if (it->tick / melodyTicksPerBar == bar && !it->phraseEnd && metricWeight(it->tick) < 3)
                {
                    // A reverse iterator's base points one element further on, so next(it).base()
                    // names the slot that it refers to. As gaps were closed earlier, removing the
                    // slot leaves a real rest.
                    slots.erase(std::next(it).base());
                    break;
                }
        }
    }

    // A note held over a chord change with no onset near it is split there.
    for (std::size_t ci = 1; ci < composer.chords.size(); ++ci)
    {
        // The 3 ticks of tolerance come off before rounding, so a chord at 98 on a grid of 24
        // still counts as 96 rather than 120.
        const int w = roundUpToGrid(composer.chords[ci].start - 3, grid);
        if (w >= composer.lengthTicks || !inMelodyCoverage(composer, w))
            continue;
        const bool near =
            std::any_of(slots.begin(), slots.end(),
                        [w, grid](const MelodySlot& s) { return w - grid <= s.tick && s.tick < w + grid; });
        if (near)
            continue;
        std::ptrdiff_t latest = -1;
        for (std::size_t i = 0; i < slots.size(); ++i)
            if (slots[i].tick <= w - grid
                && (latest < 0 || slots[i].tick >= slots[static_cast<std::size_t>(latest)].tick))
                latest = static_cast<std::ptrdiff_t>(i);
        if (latest < 0)
            continue;
        auto& held = slots[static_cast<std::size_t>(latest)];
        // A note that has ended by w leaves silence over the change, and nothing needs splitting.
        if (held.tick + held.length <= w)
            continue;
        // With a grid of 24, a note at 0 of length 96 and a chord at 48 give two slots of 48
        // ticks, the second marked as tied. The copy is taken first, as the insert may invalidate
        // held. Any phrase end mark stays with the first part, so a landing isn't counted twice.
        MelodySlot tied = held;
        tied.tick = w;
        tied.length = held.tick + held.length - w;
        tied.offset += w - held.tick;
        tied.tie = true;
        tied.phraseEnd = false;
        held.length = w - held.tick;
        slots.insert(slots.begin() + latest + 1, tied);
        sortByTick(slots);
    }

    // Done before chords are assigned, so that the first-over-chord mark can't go to a slot that
    // is about to disappear.
    slots.erase(std::remove_if(slots.begin(), slots.end(),
                               [&composer](const MelodySlot& s) { return !inMelodyCoverage(composer, s.tick); }),
                slots.end());

    for (auto& slot : slots)
    {
        slot.chord = chordOfTick(composer, slot.tick);
        const auto next = static_cast<std::size_t>(slot.chord) + 1;
        // A note within one grid step before the next chord already belongs to it as an
        // anticipation: on a grid of 24, tick 72 takes the chord that starts at 96.
        if (next < composer.chords.size()
            && composer.chords[next].start - 3 >= slot.tick // a later chord, not one already sounding
            && roundUpToGrid(composer.chords[next].start - 3, grid) <= slot.tick + grid)
            slot.chord = static_cast<int>(next);
    }

    std::vector<bool> seen(composer.chords.size(), false);
    for (auto& slot : slots)
    {
        const auto c = static_cast<std::size_t>(slot.chord);
        // The range check covers an empty chord list, where chord is 0 but seen has no elements.
        if (c < seen.size() && !seen[c])
        {
            seen[c] = true;
            slot.firstOverChord = true;
        }
        const int weight = metricWeight(slot.tick);
        // A position of weight 2 counts as structural only if its note is long or the rhythm is
        // airy; on stronger positions length doesn't matter.
        slot.structural = slot.firstOverChord || slot.phraseEnd || weight >= 3
                          || (weight == 2 && (slot.length >= profile.longNote || airy));
    }
    // Walks the sorted slots one bar at a time. A bar that has slots but no structural one gets
    // its metrically strongest slot marked, the earliest on a tie, so every bar with notes ends up
    // with a structural one.
    for (std::size_t i = 0; i < slots.size();)
    {
        const int bar = slots[i].tick / melodyTicksPerBar;
        std::size_t j = i;
        bool any = false;
        std::size_t best = i;
        for (; j < slots.size() && slots[j].tick / melodyTicksPerBar == bar; ++j)
        {
            any = any || slots[j].structural;
            if (metricWeight(slots[j].tick) > metricWeight(slots[best].tick))
                best = j;
        }
        if (!any)
            slots[best].structural = true;
        i = j;
    }
}
} // namespace Dunvane
