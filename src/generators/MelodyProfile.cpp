/*
 * Turns a user's Style, Mood, Length and Space into the numbers the melody generator works with,
 * and derives the key, chord and register data that go with them. The profile starts from a style
 * column, is bent by the mood's positions and rows, then passes through length and mood exceptions
 * before a last round of clamping, so later steps deliberately override earlier ones. The natural
 * pitch range is computed from a finished profile, and both the octave range for display and the
 * generator's register are built on it. Scale context comes before chord records, because a
 * chord's usable notes depend on the key. Nothing here keeps state between calls.
 */
#include "generators/MelodyProfile.h"

#include "model/Scales.h"

#include <algorithm>
#include <cmath>

namespace Dunvane
{
namespace
{
// The style rows, one column per style: Pop hook, Ballad, Folk, Jazzy, Riff, Cinematic.
enum StyleRow
{
    // These enumerators are the row indices of styleTable, so both must keep the same order. An
    // enumerator added without its row still compiles: the rows after it are read under the wrong
    // name and the last one reads as zeros.
    sGrid,
    sSplitGrid,
    sDensity0,
    sDensity4,
    sSync0,
    sSync4,
    sArtic0,
    sArtic4,
    sOpenWithRest,
    sRestBase,
    sWidth0,
    sWidth8,
    sCentre,
    sColour,
    sOrnament,
    sMaxLeap,
    sLeap0,
    sLeap4,
    sRepeat0,
    sRepeat4,
    sDirectionBonus,
    sUpwardLeapBonus,
    sLiteralEchoes,
    sEnding,
    styleRowCount
};

// Rows whose names end in 0 and 4 are the two ends of a span, and the mood picks a position
// between them. The width pair runs from 0 to 8 instead, because mood and length both add to its
// position.
constexpr int styleTable[styleRowCount][6] = {
    {24, 24, 24, 16, 12, 24},
    {12, 24, 24, 16, 12, 24},
    {4, 2, 3, 4, 6, 2},
    {9, 5, 7, 10, 16, 5},
    {1, 0, 0, 1, 1, 0},
    {3, 1, 1, 3, 3, 1},
    {450, 800, 600, 500, 350, 850},
    {850, 1000, 900, 900, 700, 1000},
    {1, 0, 0, 1, 0, 0},
    {24, 48, 48, 48, 0, 48},
    {9, 12, 9, 12, 12, 14},
    {16, 19, 14, 19, 17, 21},
    {65, 64, 64, 65, 67, 63},
    {0, 1, 2, 1, 0, 1},
    {0, 0, 0, 2, 0, 0},
    {9, 12, 8, 10, 12, 12},
    {70, 70, 90, 60, 50, 60},
    {110, 100, 130, 95, 80, 95},
    {8, 10, 10, 10, 5, 9},
    {2, 7, 7, 7, 0, 5},
    {1, -3, -3, -2, 1, -3},
    {0, 0, 0, 3, 0, 0},
    {1, 0, 0, 0, 1, 0},
    {1, 0, 0, 2, 1, 0},
};

// Mood positions 0..4: density, syncopation, articulation, register width, leap cost, repeat cost.
enum
{
    // Column indices of moodPositions, in the order its rows are written.
    mDensity,
    mSync,
    mArtic,
    mWidth,
    mLeap,
    mRepeat
};
// A position of 0 gives the style's first value and 4 its second. Happy has density position 3, so
// Pop hook's span of 4 to 9 gives 4 + floor(15 / 4) = 7.
constexpr int moodPositions[6][6] = {
    {3, 2, 1, 3, 1, 2}, // Happy
    {1, 0, 4, 1, 4, 1}, // Melancholic
    {3, 4, 2, 2, 3, 3}, // Tense
    {1, 1, 4, 3, 0, 0}, // Dreamy
    {4, 2, 0, 1, 2, 4}, // Driving
    {0, 0, 4, 0, 4, 2}, // Calm
};

// The mood rows Q1..Q10.
constexpr int moodTable[6][10] = {
    {3, 3, 0, 2, 1, 6, 10, 2, 0, 0},  {-4, -4, -1, -2, -1, -12, 4, 3, 0, 0}, {2, 5, 1, 2, 1, 0, 14, 2, 1, 0},
    {3, 0, 0, 0, 1, -10, 3, 4, 2, 1}, {0, 0, 0, 0, 1, 10, 16, 1, 0, 0},      {-2, -2, 0, -2, 0, -8, 2, 4, 0, -100},
};

// Preference of each tension class, one column per mood.
constexpr int tensionTable[16][6] = {
    {3, 2, -2, -2, 5, 4},    {6, 1, 0, 2, 1, 4},     {0, 5, 0, 2, 1, 4},   {3, 2, 1, 3, 5, 4},
    {-2, 2, 4, -2, 0, -2},   {0, 1, 4, 3, 0, -2},    {4, 1, 0, 5, -2, 2},  {3, 3, 2, 6, 0, 1},
    {1, 2, 3, 5, -2, -2},    {1, 3, 4, 1, 2, -2},    {-2, 3, 4, 2, 2, -4}, {0, -2, 3, 4, -2, -4},
    {-6, -2, 3, -6, -2, -6}, {-4, 4, 2, -2, -2, -6}, {2, 2, -4, -3, 2, 3}, {0, 0, 3, -3, 0, 0},
};

// Division that rounds down for negative results too, where C++ rounds toward zero. For -3 / 4 the
// quotient is 0 with remainder -3, the signs differ, and the result becomes -1. The divisor must
// not be 0.
int floorDiv(int a, int b) noexcept
{
    int q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// The value at position p (0..4) from a to b.
int between(int a, int b, int p) noexcept
{
    // The span may fall as well as rise. Jazzy's repeat cost runs from 10 to 7, so position 1
    // gives 10 + floor(-3 / 4) = 9.
    return a + floorDiv(p * (b - a), 4);
}
} // namespace

int beatsToMelodyTicks(double beats) noexcept
{
    // Adding a half before the floor sends exact halves upward, also for negative beats. A third
    // of a beat gives 16 ticks.
    return static_cast<int>(std::floor(beats * melodyTicksPerBeat + 0.5));
}

// Builds the profile in an order that matters: table values, style switches, length, mood row,
// mood exceptions, then clamps. A new rule belongs after the values it changes and before the
// final clamps.
MelodyProfile melodyProfile(const MelodySettings& settings)
{
    MelodyProfile p;
    p.mood = settings.mood;
    p.style = settings.style;
    p.length = settings.length;
    // Riff overrides the Space setting, so later code has to read p.space and not settings.space.
    p.space = settings.style == styleRiff ? spaceSung : settings.space;

    // The clamped copies only protect the table lookups. The profile keeps the raw values, and the
    // mood tests further down compare settings.mood, so an unknown mood reads the first row but
    // gets none of the mood exceptions.
    const int style = settings.style >= 0 && settings.style < 6 ? settings.style : 0;
    const int mood = settings.mood >= 0 && settings.mood < 6 ? settings.mood : 0;
    const auto S = [style](int row) { return styleTable[row][style]; };
    const auto& M = moodPositions[mood];
    const auto& Q = moodTable[mood];

    p.grid = S(sGrid);
    p.splitGrid = S(sSplitGrid);
    // Position 2 is the middle of the style's span, independent of the mood. It gives later stages
    // a neutral value to set beside the mood's own density.
    p.densityMid = between(S(sDensity0), S(sDensity4), 2);
    p.density = between(S(sDensity0), S(sDensity4), M[mDensity]);
    p.densityMax = S(sDensity4);
    p.syncopationMid = between(S(sSync0), S(sSync4), 2);
    p.syncopation = between(S(sSync0), S(sSync4), M[mSync]);
    p.articulation = between(S(sArtic0), S(sArtic4), M[mArtic]);
    p.openWithRest = S(sOpenWithRest) != 0;
    // Mood adds 0 to 4 and length 0, 2 or 4, giving a position from 0 to 8. Pop hook with Happy
    // and a phrase has 3 + 2 = 5, so the width is 9 + floor(5 * 7 / 8) = 13 semitones.
    const int lengthPosition = settings.length == lengthPhrase ? 2 : settings.length == lengthLongLine ? 4 : 0;
    p.registerWidth = S(sWidth0) + floorDiv((M[mWidth] + lengthPosition) * (S(sWidth8) - S(sWidth0)), 8);
    p.registerCentre = S(sCentre);
    p.colourMode = S(sColour);
    p.ornamentLevel = S(sOrnament);
    p.maxLeap = S(sMaxLeap);
    p.leapCost = between(S(sLeap0), S(sLeap4), M[mLeap]);
    p.repeatCost = between(S(sRepeat0), S(sRepeat4), M[mRepeat]);
    p.directionBonus = S(sDirectionBonus);
    p.upwardLeapBonus = S(sUpwardLeapBonus);
    p.literalEchoes = S(sLiteralEchoes) != 0;
    p.ending = S(sEnding);

    // Style switches.
    const auto cells = [&p](std::initializer_list<std::pair<int, int>> weights, int fallback)
    {
        // Cells that a style doesn't list keep weight 0. Cell numbers index a 21-entry array
        // without a bounds check.
        for (const auto& [cell, weight] : weights)
            p.cellWeight[static_cast<std::size_t>(cell)] = weight;
        p.fallbackCell = fallback;
    };
    // Every gesture starts at an equal weight, and the cases below raise the ones a style favours.
    // The fill has to come before the switch or it would erase them.
    p.gestureWeight.fill(20);
    switch (style)
    {
    case stylePopHook:
        cells({{2, 20}, {3, 30}, {4, 40}, {5, 30}, {6, 15}, {7, 30}, {8, 30}, {10, 40}, {12, 20}, {13, 20}}, 4);
        p.figureCost[1] = -3;
        p.figureCost[2] = -3;
        p.figureCost[5] = -2;
        p.gestureWeight[4] = 50;
        p.gestureWeight[5] = 40;
        break;
    case styleBallad:
        cells({{0, 30}, {1, 40}, {2, 40}, {3, 40}, {4, 20}, {5, 20}, {9, 10}}, 2);
        p.figureCost[0] = -4;
        p.chordChangeCost[0] = -6;
        p.chordChangeCost[2] = -6;
        p.gestureWeight[2] = 50;
        p.gestureWeight[5] = 40;
        break;
    case styleFolk:
        cells({{2, 30}, {3, 30}, {4, 40}, {5, 40}, {6, 30}, {7, 10}}, 4);
        p.figureCost[0] = -5;
        p.gestureWeight[2] = 50;
        break;
    case styleJazzy:
        cells({{1, 15}, {2, 15}, {16, 20}, {17, 40}, {18, 30}, {19, 30}, {20, 15}}, 17);
        p.figureCost[6] = -6;
        p.figureCost[4] = -2;
        p.chordChangeCost = {-6, -10, -4};
        p.gestureWeight[6] = 40;
        p.gestureWeight[5] = 40;
        break;
    case styleRiff:
        cells({{4, 20}, {5, 20}, {6, 40}, {7, 30}, {8, 30}, {11, 30}, {12, 30}, {13, 40}}, 6);
        p.figureCost[3] = -6;
        p.figureCost[5] = -3;
        p.gestureWeight[4] = 60;
        p.gestureWeight[6] = 40;
        break;
    default: // Cinematic
        cells({{0, 40}, {1, 30}, {2, 40}, {3, 30}, {9, 10}}, 0);
        p.figureCost[4] = -3;
        p.figureCost[0] = -2;
        p.chordChangeCost[2] = -6;
        p.gestureWeight[5] = 50;
        p.gestureWeight[0] = 40;
        p.gestureSizeMin = 2;
        p.gestureSizeMax = 6;
        break;
    }
    p.longNote = style == styleRiff ? 96 : 48;
    p.contourWeight = (style == styleBallad || style == styleCinematic) ? 6 : style == styleRiff ? 2 : 4;
    // A starting value that length and mood adjust later. Pop hook starts at 10, a short repeated
    // melody makes it 12, and Calm then makes it 15.
    p.echoWeight = p.literalEchoes ? 10 : 8;
    p.varyRhythm = style != styleRiff;
    p.varyNoise = style != styleRiff ? 4 : 0;
    p.peakEnabled = style != styleRiff;

    // Classes 0 to 5 are open to every style, and the switch below adds to them. Classes 14 and 15
    // are in no list, so they stay disallowed even though tensionTable has preferences for them.
    for (int c = 0; c <= 5; ++c)
        p.tensionAllowed[static_cast<std::size_t>(c)] = true;
    const auto allow = [&p](std::initializer_list<int> classes)
    {
        for (const int c : classes)
            p.tensionAllowed[static_cast<std::size_t>(c)] = true;
    };
    switch (style)
    {
    case stylePopHook: allow({6, 7, 9, 10}); break;
    case styleBallad: allow({6, 7, 8, 9}); break;
    case styleFolk: allow({6, 7}); break;
    case styleJazzy: allow({6, 7, 8, 9, 11}); break;
    case styleRiff: allow({6, 7, 8, 9, 10, 11, 12, 13}); break;
    default: allow({6, 7, 8, 11}); break;
    }

    // Length.
    switch (settings.length)
    {
    // The six form weights add up to 100 in each length case. This case also sets the contour
    // amplitude to 0, which the later style and mood adjustments leave at 0.
    case lengthShortRepeated:
        p.formWeight = {60, 25, 15, 0, 0, 0};
        p.defaultForm = 0;
        p.echoWeight += 2;
        p.peakEnabled = false;
        p.contourAmplitude = 0;
        break;
    case lengthLongLine:
        p.formWeight = {0, 0, 20, 0, 20, 60};
        p.defaultForm = 5;
        p.echoWeight -= 2;
        p.peakWindowStart = 550;
        p.peakWindowEnd = 800;
        p.peakTarget = 700;
        p.contourAmplitude = 8;
        break;
    default:
        p.formWeight = {0, 20, 0, 50, 30, 0};
        p.defaultForm = 3;
        p.peakWindowStart = 500;
        p.peakWindowEnd = 800;
        p.peakTarget = 650;
        p.contourAmplitude = 6;
        break;
    }

    // Mood row.
    p.registerShift = Q[0];
    p.contourSlope = Q[1];
    p.moodValueC = Q[2];
    p.moodValueB = Q[3];
    p.moodValueA = Q[4];
    p.velocityOffset = Q[5];
    p.accent = Q[6];
    p.landingMode = Q[8];
    p.landOnFifth = settings.mood == moodDriving;
    // Only the sign of a negative entry counts; its size is ignored. Sizes are then halved but
    // never drop below 1, so Cinematic's 2 to 6 becomes 1 to 3. This must follow the style switch,
    // which sets Cinematic's own sizes.
    if (Q[9] > 0)
    {
        p.gestureSizeMin += Q[9];
        p.gestureSizeMax += Q[9];
    }
    else if (Q[9] < 0)
    {
        p.gestureSizeMin = p.gestureSizeMin / 2 < 2 ? 1 : p.gestureSizeMin / 2;
        p.gestureSizeMax = p.gestureSizeMax / 2 < 2 ? 1 : p.gestureSizeMax / 2;
    }
    {
        // The rest is half the product of mood factor and style base, rounded down to the style's
        // grid. Jazzy with Melancholic gives 3 * 48 / 2 = 72, and 72 - 72 % 16 = 64 ticks. Light
        // space then holds it between 48 and 96, while other spaces cap it at 24. Riff's base of 0
        // leaves no rest.
        int r = Q[7] * S(sRestBase);
        r = floorDiv(r, 2);
        r -= r % p.grid;
        p.phraseEndRest = p.space == spaceLight ? std::clamp(r, 48, 96) : std::min(r, 24);
    }

    for (std::size_t c = 0; c < 16; ++c)
        p.tensionPreference[c] = tensionTable[c][mood];

    // Mood adjustments.
    if (settings.mood == moodCalm)
    {
        // These changes may push values past their limits, and the clamps at the end catch that.
        // Folk's largest leap of 8 drops to 6 here and finishes at 7; Dreamy can raise 12 to 14,
        // which finishes at 12.
        p.echoWeight += 3;
        p.maxLeap -= 2;
        p.noise = 3;
        p.varyFigureNoise = 6;
        p.varyRhythm = false;
        p.varyNoise = 2;
        p.phraseStart = 2;
    }
    else if (settings.mood == moodDreamy)
    {
        p.maxLeap += 2;
    }
    else if (settings.mood == moodTense)
    {
        p.phraseStart = 1;
        p.ornamentLevel = std::min(p.ornamentLevel + 1, 2);
    }
    // Runs after the Tense adjustment, which would otherwise give Folk an ornament level of 1.
    if (style == styleFolk)
        p.ornamentLevel = 0;

    // How the last note ends.
    if (p.ending == 1 && settings.length != lengthShortRepeated)
        p.ending = 0;
    // Ending 1 is kept only for short repeated melodies that aren't Calm. These tests come before
    // the Driving rule, which replaces 0 and 2 but not 1: Pop hook with Driving and a phrase goes
    // from 1 to 0 and then to 3. In the other order it would stop at 0.
    if (p.ending == 1 && settings.mood == moodCalm)
        p.ending = 0;
    if (settings.mood == moodDriving && (p.ending == 0 || p.ending == 2))
        p.ending = settings.length != lengthShortRepeated ? 3 : 1;

    // Peak window.
    {
        // Cinematic moves the peak later and Melancholic moves it earlier. A Melancholic phrase in
        // another style shifts 500, 800 and 650 to 350, 650 and 500, and the start is then raised
        // to 400.
        const int r = (style == styleCinematic ? 50 : 0) + (settings.mood == moodMelancholic ? -150 : 0);
        p.peakWindowStart = std::clamp(p.peakWindowStart + r, 400, 900);
        p.peakWindowEnd = std::clamp(p.peakWindowEnd + r, 400, 900);
        // The target is clamped after both window edges so that it lies inside the final window.
        // Taking the larger edge as upper bound keeps the bounds in order, which std::clamp
        // requires.
        p.peakTarget = std::clamp(p.peakTarget + r, p.peakWindowStart, std::max(p.peakWindowStart, p.peakWindowEnd));
        p.answerRaise = 0;
        // A Pop hook phrase has no single peak and sets a raise for the answer instead.
        if (style == stylePopHook && settings.length == lengthPhrase)
        {
            p.peakEnabled = false;
            p.answerRaise = 2;
        }
        if (settings.length == lengthShortRepeated || style == styleRiff)
            p.peakEnabled = false;
    }

    // The test for a positive amplitude keeps a flat contour flat, so Calm can't take it below 0.
    if (p.contourAmplitude > 0 && style == styleCinematic)
        p.contourAmplitude += 1;
    if (p.contourAmplitude > 0 && settings.mood == moodCalm)
        p.contourAmplitude -= 1;
    // Replaces the interpolated repeat cost for the moods with a low density position:
    // Melancholic, Dreamy and Calm.
    if (style == styleCinematic && M[mDensity] < 3)
        p.repeatCost = 9;
    p.risingRiffLine = style == styleRiff && settings.length == lengthLongLine;

    if (settings.length == lengthLongLine)
    {
        if (style == styleCinematic && settings.mood != moodMelancholic && settings.mood != moodCalm)
            p.moodValueB = std::max(p.moodValueB, 2);
        // Halves only the density chosen by the mood; densityMid and densityMax keep their values.
        // The division drops fractions, so 7 becomes 3, and 1 is the least.
        p.density = std::max(1, p.density / 2);
    }

    // A style whose split grid is 12 ticks may hold more notes than one with a coarser grid.
    const int densityCap = p.splitGrid == 12 ? 24 : 16;
    p.density = std::clamp(p.density, 1, densityCap);
    p.densityMid = std::clamp(p.densityMid, 2, densityCap);
    p.registerWidth = std::clamp(p.registerWidth, 12, 21);
    p.maxLeap = std::clamp(p.maxLeap, 7, 12);
    p.articulation = std::clamp(p.articulation, 300, 1000);
    p.registerCentre = std::clamp(p.registerCentre, 52, 79);
    return p;
}

// Marks the scale's pitch classes, then picks the anchors, then the stable tones, each step
// reading the one before. All three arrays are indexed by absolute pitch class, not by distance
// from the root.
MelodyScaleContext melodyScaleContext(const ScaleSpec& scale)
{
    MelodyScaleContext key;
    key.root = pitchClassOf(scale.root);
    auto intervals = scaleIntervals(scale.name);
    // A scale that yields no intervals is treated as major, so the context always has scale tones
    // to offer.
    if (intervals.empty())
        intervals = {0, 2, 4, 5, 7, 9, 11};
    for (const int i : intervals)
        key.inScale[static_cast<std::size_t>(pitchClassOf(key.root + i))] = true;

    const auto in = [&key](int p) { return key.inScale[static_cast<std::size_t>(pitchClassOf(p))]; };
    key.anchor[static_cast<std::size_t>(key.root)] = true;
    // The major third wins when a scale holds both thirds, and a scale with neither gets no third
    // as an anchor.
    if (in(key.root + 4))
        key.anchor[static_cast<std::size_t>(pitchClassOf(key.root + 4))] = true;
    else if (in(key.root + 3))
        key.anchor[static_cast<std::size_t>(pitchClassOf(key.root + 3))] = true;
    // The order is the preference: perfect fifth, then 8 semitones, then 6. The loop stops at the
    // first one in the scale, so there is at most one such anchor.
    for (const int fifth : {7, 8, 6})
        if (in(key.root + fifth))
        {
            key.anchor[static_cast<std::size_t>(pitchClassOf(key.root + fifth))] = true;
            break;
        }

    for (int p = 0; p < 12; ++p)
    {
        const auto i = static_cast<std::size_t>(p);
        if (!key.inScale[i])
            continue;
        // In C major the anchors are C, E and G. D and A have no anchor a semitone away and are
        // stable, while F lies next to E and B next to C, so neither is.
        key.stable[i] = key.anchor[i]
                        || (!key.anchor[static_cast<std::size_t>(pitchClassOf(p - 1))]
                            && !key.anchor[static_cast<std::size_t>(pitchClassOf(p + 1))]);
    }
    return key;
}

// Converts a skeleton chord to ticks and sorts the twelve pitch classes into chord tones, usable
// other tones and the rest, using the key context for the same scale.
MelodyChord melodyChord(const SkeletonChord& chord, const MelodyScaleContext& key, int colourMode)
{
    MelodyChord c;
    c.start = beatsToMelodyTicks(chord.start);
    c.end = beatsToMelodyTicks(chord.end);
    c.root = pitchClassOf(chord.root);
    for (const int p : chord.pitches)
    {
        const auto i = static_cast<std::size_t>(pitchClassOf(p));
        c.chordTone[i] = true;
        // The interval stays 0 for pitch classes outside the chord, the same value the root has,
        // so chordTone has to be checked before it is read.
        c.interval[i] = pitchClassOf(p - c.root);
    }
    // Takes the last pitch in the list, or 60 for a chord without pitches.
    c.top = chord.pitches.empty() ? 60 : chord.pitches.back();
    c.dominantSeventh = chord.hasThird && chord.third == 4 && chord.hasSeventh && chord.seventh == 10;

    const auto tone = [&c](int p) { return c.chordTone[static_cast<std::size_t>(pitchClassOf(p))]; };
    const auto scale = [&key](int p) { return key.inScale[static_cast<std::size_t>(pitchClassOf(p))]; };
    for (int p = 0; p < 12; ++p)
    {
        const auto i = static_cast<std::size_t>(p);
        // Chord tones are usable in both modes, even outside the scale. Mode 2 adds only stable
        // tones with no chord tone a semitone away. The other modes accept a scale tone beside a
        // chord tone if that chord tone is in the scale too: in C major, F is usable over a C
        // chord, but G is not over an E major chord because of its G sharp.
        if (colourMode == 2)
            c.usable[i] = tone(p) || (key.stable[i] && !tone(p + 1) && !tone(p - 1));
        else
            c.usable[i] = tone(p) || (scale(p) && (!tone(p + 1) || scale(p + 1)) && (!tone(p - 1) || scale(p - 1)));
    }
    for (int p = 0; p < 12; ++p)
    {
        const auto i = static_cast<std::size_t>(p);
        // Usable tones outside the chord fall into exactly one of two groups. Over a C chord, F
        // goes into aboveChordTone because it is a semitone over E, and D goes into the other.
        // Chord tones and unusable tones are in neither.
        if (!c.usable[i] || c.chordTone[i])
            continue;
        c.aboveChordTone[i] = tone(p - 1);
        c.notAboveChordTone[i] = !c.aboveChordTone[i];
    }
    return c;
}

int metricWeight(int tick) noexcept
{
    // The second modulo brings negative ticks into the bar as well: -24 becomes 168, an eighth
    // position with weight 1. The tests that follow run from strongest to weakest, since tick 0
    // would pass all of them.
    const int t = ((tick % melodyTicksPerBar) + melodyTicksPerBar) % melodyTicksPerBar;
    if (t == 0)
        return 4;
    if (t == 96)
        return 3;
    if (t % 48 == 0)
        return 2;
    if (t % 24 == 0)
        return 1;
    return 0;
}

// Finds the latest start and the latest end separately, because an earlier long note may ring past
// the last one to begin. An empty list is left alone.
void extendMelodyTail(std::vector<NoteEvent>& notes, double length, double tail)
{
    if (notes.empty())
        return;
    double latest = notes.front().startBeat;
    for (const auto& note : notes)
        latest = std::max(latest, note.startBeat);
    double end = latest;
    for (const auto& note : notes)
        end = std::max(end, note.startBeat + note.durationBeats);
    // The small tolerance keeps rounding in the beat values from triggering an extension when the
    // silence already equals the tail.
    if (tail + 1e-9 >= length - end)
        return;
    // All notes that share the latest start are extended together, and the maximum means none is
    // shortened. With length 16, tail 1 and a last note at beat 12 lasting 2, the silence is 2
    // beats and the note grows to 3.
    for (auto& note : notes)
        if (std::abs(note.startBeat - latest) <= 1e-9)
            note.durationBeats = std::max(note.durationBeats, length - tail - note.startBeat);
}

// Places a window of registerWidth semitones around the shifted centre, then slides it whole if it
// passes a limit, so the width is kept.
MelodyPitchRange naturalMelodyRange(const MelodyProfile& profile)
{
    MelodyPitchRange r;
    const int width = profile.registerWidth;
    int centre = std::clamp(profile.registerCentre + profile.registerShift, 55, 68);
    r.low = centre - width / 2;
    r.high = r.low + width;
    if (r.low < 36)
    {
        r.low = 36;
        r.high = 36 + width;
    }
    if (r.high > 74)
    {
        r.high = 74;
        r.low = 74 - width;
    }
    // The centre should stay this far from both edges to leave room for the contour. If the window
    // is too narrow for that, the distance from the low edge wins: with range 61 to 74 and an
    // inset of 10, the centre becomes 71.
    const int inset = profile.contourAmplitude + 3 + (profile.length != lengthShortRepeated ? 1 : 0);
    centre = std::max(centre, r.low + inset);
    centre = std::min(centre, std::max(r.low + inset, r.high - inset));
    r.centre = centre;
    return r;
}

// Octave 0 starts at pitch 24. A natural range of 61 to 74 has its middle at 67, and floor(43 /
// 12) gives octave 3. Riff skips the calculation and uses a fixed octave.
int automaticMelodyOctave(const MelodySettings& settings)
{
    if (settings.style == styleRiff)
        return 2;
    const auto natural = naturalMelodyRange(melodyProfile(settings));
    const int m = floorDiv(natural.low + natural.high, 2);
    return std::clamp(floorDiv(m - 24, 12), 0, 6);
}

// The stored offset is relative to the automatic octave, so the start follows changes of style,
// mood or length. The span is settled first because it limits how high the start may lie within
// the seven octaves.
std::pair<int, int> melodyRange(const MelodySettings& settings)
{
    const int span = std::min(std::max(settings.rangeSpan, settings.minimumRangeSpan()), 7);
    const int start = std::clamp(automaticMelodyOctave(settings) + settings.rangeOffset, 0, 7 - span);
    return {start, span};
}

// The inverse of melodyRange: it turns an absolute start octave into an offset. With an automatic
// octave of 3, a range starting at 2 is stored as -1. A start or span beyond the limits is pulled
// in before it is stored.
MelodySettings withMelodyRange(MelodySettings settings, std::pair<int, int> range)
{
    const int span = std::min(std::max(range.second, settings.minimumRangeSpan()), 7);
    settings.rangeSpan = span;
    settings.rangeOffset = std::clamp(range.first, 0, 7 - span) - automaticMelodyOctave(settings);
    return settings;
}

// With a span of one octave the natural range is used as it is, and the offset is passed on
// unclamped. Wider spans replace that range with whole octaves.
MelodyRegister melodyRegister(const MelodyProfile& profile, const MelodySettings& settings)
{
    const auto natural = naturalMelodyRange(profile);
    MelodyRegister r;
    r.low = natural.low;
    r.high = natural.high;
    r.centre = natural.centre;
    r.spanOctaves = std::clamp(settings.rangeSpan, 1, 7);
    r.registerOctave = settings.rangeOffset;
    r.contourScale = 1000;
    if (r.spanOctaves == 1)
        return r;

    const int span = r.spanOctaves;
    const int automatic = std::clamp(floorDiv(floorDiv(natural.low + natural.high, 2) - 24, 12), 0, 6);
    // The window starts at octave 3, or lower when the span wouldn't fit below the seventh octave.
    // Span 2 gives pitches 60 to 83, and span 7 gives 24 to 107.
    const int top = std::min(3, 7 - span);
    r.low = 24 + 12 * top;
    r.high = r.low + 12 * span - 1;
    r.centre = floorDiv(r.low + r.high, 2);
    // Holds the distance in octaves from this window to the wanted start. Automatic octave 3,
    // offset -1 and span 2 give 2 - 3 = -1.
    r.registerOctave = std::clamp(automatic + settings.rangeOffset, 0, 7 - span) - top;
    // Thousandths, so that the contour grows with the window: span 2 over a natural width of 13
    // semitones gives 24000 / 13 = 1846, against 1000 for a single octave. The maximum with 1
    // prevents a division by zero.
    r.contourScale = 12000 * span / std::max(1, natural.high - natural.low);
    return r;
}
} // namespace Dunvane
