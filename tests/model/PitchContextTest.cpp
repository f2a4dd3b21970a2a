/*
 * Checks how a pitch context is built from a scale, a chord symbol, held keys or a project's
 * settings, and how a note target is then turned into a MIDI pitch. A context carries a root and
 * three counted lists of tones, for chord, scale and input targets. Resolving picks a tone from
 * the list that the target's basis names, wraps the index by octaves, adds the octave and
 * chromatic offsets and clamps the result. Contexts without tones give -1 for adaptive targets,
 * while fixed notes still sound.
 */
#include "model/PitchContext.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Dunvane;

namespace
{
using Tones = std::vector<int>;

// The list has a fixed capacity and its count says how many entries are in use, so only that front
// part is copied for comparison.
Tones chordTones(const PitchContext& c)
{
    return {c.chordTones.begin(), c.chordTones.begin() + c.chordToneCount};
}

Tones scaleTones(const PitchContext& c)
{
    return {c.scaleTones.begin(), c.scaleTones.begin() + c.scaleToneCount};
}

Tones inputTones(const PitchContext& c)
{
    return {c.inputTones.begin(), c.inputTones.begin() + c.inputToneCount};
}

// A fatal assertion can't be used in a function that returns a value, so a failed parse is
// reported here and the calling test carries on.
ChordSymbol chord(const char* text)
{
    ChordSymbol symbol;
    EXPECT_TRUE(parseChordSymbol(text, symbol).wasOk()) << text;
    return symbol;
}

PitchContext fromHeld(const Tones& pitches, const ScaleSpec& spec = {})
{
    return pitchContextFromHeldNotes(pitches.data(), static_cast<int>(pitches.size()), spec);
}

// An empty context still has a root, 60, so the counts and not the root tell whether there is
// anything to play.
void expectEmpty(const PitchContext& c)
{
    EXPECT_EQ(c.rootPitch, 60);
    EXPECT_EQ(c.chordToneCount, 0);
    EXPECT_EQ(c.scaleToneCount, 0);
    EXPECT_EQ(c.inputToneCount, 0);
}

NoteTarget target(TargetBasis basis, int index, int chromaticOffset = 0)
{
    NoteTarget t;
    t.basis = basis;
    t.index = index;
    t.chromaticOffset = chromaticOffset;
    return t;
}

const Tones cMajorOctave{48, 50, 52, 53, 55, 57, 59};
} // namespace

TEST(PitchContextForScale, OneOctaveInAllThreeLists)
{
    const auto c = pitchContextForScale({0, "Major"});

    EXPECT_EQ(c.rootPitch, 48);
    EXPECT_EQ(chordTones(c), cMajorOctave);
    EXPECT_EQ(scaleTones(c), cMajorOctave);
    EXPECT_EQ(inputTones(c), cMajorOctave);
}

// The root is 48 plus the key number, here 48 + 9 = 57, and the list is as long as the scale, five
// tones in this case.
TEST(PitchContextForScale, FollowsRootAndToneCount)
{
    const auto c = pitchContextForScale({9, "Pentatonic Minor"});

    EXPECT_EQ(c.rootPitch, 57);
    EXPECT_EQ(scaleTones(c), (Tones{57, 60, 62, 64, 67}));
    EXPECT_EQ(chordTones(c), scaleTones(c));
}

TEST(PitchContextForScale, UnknownScaleHasNoTones)
{
    // The lower-case name doesn't match, yet the root is still set from the key: 48 + 2 = 50.
    const auto c = pitchContextForScale({2, "major"});

    EXPECT_EQ(c.rootPitch, 50);
    EXPECT_EQ(c.chordToneCount, 0);
    EXPECT_EQ(c.scaleToneCount, 0);
    EXPECT_EQ(c.inputToneCount, 0);
}

// The bass, 43, goes only into the input list. The chord list and the root stay those of the chord
// itself, so chord targets don't shift when a slash bass is added.
TEST(PitchContextForChord, SlashChordPutsTheBassBelowTheChord)
{
    const auto c = pitchContextForChord(chord("Am7/G"), {0, "Major"});

    EXPECT_EQ(c.rootPitch, 57);
    EXPECT_EQ(chordTones(c), (Tones{57, 60, 64, 67}));
    EXPECT_EQ(inputTones(c), (Tones{43, 57, 60, 64, 67}));
    EXPECT_EQ(scaleTones(c), (Tones{60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79, 81, 83, 84, 86}))
        << "sixteen tones from the first key note at or above the chord root";
}

TEST(PitchContextForChord, BassEqualToTheRootAddsNothing)
{
    const auto c = pitchContextForChord(chord("C/C"), {0, "Major"});

    EXPECT_EQ(chordTones(c), (Tones{48, 52, 55}));
    EXPECT_EQ(inputTones(c), chordTones(c));
}

TEST(PitchContextForChord, ExtendedChordsKeepTheirUpperTones)
{
    // Upper tones keep their height and aren't folded into one octave: the last, 71, lies 21
    // semitones above the root 50.
    const auto c = pitchContextForChord(chord("D13#11/C"), {2, "Lydian Dom."});

    EXPECT_EQ(chordTones(c), (Tones{50, 54, 57, 60, 64, 68, 71}));
    EXPECT_EQ(inputTones(c), (Tones{36, 50, 54, 57, 60, 64, 68, 71}));
    EXPECT_EQ(scaleTones(c).front(), 50);
    EXPECT_EQ(c.scaleToneCount, 16);
}

// A rest empties the whole context, whereas an unknown scale costs only the scale list and leaves
// the chord playable.
TEST(PitchContextForChord, RestAndUnknownScale)
{
    expectEmpty(pitchContextForChord(chord("R"), {0, "Major"}));

    const auto c = pitchContextForChord(chord("G7"), {0, "Nonesuch"});
    EXPECT_EQ(chordTones(c), (Tones{55, 59, 62, 65}));
    EXPECT_EQ(c.scaleToneCount, 0);
}

// The chord list is the held keys, raised to the root or above, plus a copy one octave up, all
// sorted. For 43 60 64 67 the root is 48, so 43 becomes 55, and its copy 67 sits beside the held
// 67.
TEST(PitchContextFromHeldNotes, RootIsTheNearestPitchOfTheRecognisedClass)
{
    struct Case
    {
        Tones held;
        int root;
        Tones chord;
    };

    const std::vector<Case> cases{
        // C is eight semitones above E, so the root goes below the lowest key.
        {{52, 55, 60}, 48, {52, 55, 60, 64, 67, 72}},
        {{50, 53, 57}, 50, {50, 53, 57, 62, 65, 69}},
        // A tritone above the lowest key goes up: root class B over F.
        {{53, 59, 62}, 59, {59, 62, 65, 71, 74, 77}},
        // Keys below the root are raised by whole octaves.
        {{43, 60, 64, 67}, 48, {55, 60, 64, 67, 67, 72, 76, 79}},
        // Duplicates after raising stay.
        {{48, 60}, 48, {48, 60, 60, 72}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.held));
        const auto context = fromHeld(c.held, {0, "Major"});
        EXPECT_EQ(context.rootPitch, c.root);
        EXPECT_EQ(chordTones(context), c.chord);
        // The input list keeps the keys as played, including those below the root that were raised
        // for the chord list.
        EXPECT_EQ(inputTones(context), c.held);
        EXPECT_EQ(context.scaleToneCount, 16);
    }
}

// Nine keys and their octave copies would make eighteen tones, so only seven copies fit in
// sixteen.
TEST(PitchContextFromHeldNotes, ChordTonesStopAtSixteen)
{
    const Tones nine{60, 61, 62, 63, 64, 65, 66, 67, 68};
    const auto c = fromHeld(nine);

    ASSERT_EQ(c.chordToneCount, 16);
    Tones expected;

    // One octave is enough, because the root is never more than six semitones above the lowest
    // key.
    for (const auto pitch : nine)
        expected.push_back(pitch < c.rootPitch ? pitch + 12 : pitch);

    // The copies come from the first seven keys in held order, after raising but before sorting,
    // so the sort has to come last.
    for (size_t i = 0; i < 7; ++i)
        expected.push_back(expected[i] + 12);

    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(chordTones(c), expected);
}

// Of the twenty pitches 40 to 59 the first sixteen, 40 to 55, are kept. A negative count is
// treated like zero even though the pointer is valid.
TEST(PitchContextFromHeldNotes, CountIsClampedToTheListSize)
{
    Tones many;

    for (int pitch = 40; pitch < 60; ++pitch)
        many.push_back(pitch);

    const auto c = fromHeld(many);
    EXPECT_EQ(c.inputToneCount, 16);
    EXPECT_EQ(inputTones(c), Tones(many.begin(), many.begin() + 16));

    expectEmpty(fromHeld({}));
    expectEmpty(pitchContextFromHeldNotes(many.data(), -3, {}));
}

TEST(PitchContextForSection, FollowsThePitchSource)
{
    Project project;
    project.sections.resize(2);
    project.sections[1].scale = ScaleSpec{9, "Minor"};
    project.scale = {2, "Dorian"};
    const int held[] = {52, 55, 60};

    // Held keys and an allowed preview are both passed on purpose, to show that this source
    // ignores them.
    project.pitchSource = PitchSource::written;
    expectEmpty(pitchContextForSection(project, held, 3, true, 0));

    project.pitchSource = PitchSource::scale;
    EXPECT_EQ(pitchContextForSection(project, held, 3, false, 1).rootPitch, 57) << "the Section's own scale";
    EXPECT_EQ(pitchContextForSection(project, held, 3, false, 0).rootPitch, 50) << "the song scale";
    EXPECT_EQ(pitchContextForSection(project, held, 3, false, -1).rootPitch, 50) << "no Section: the song scale";

    project.pitchSource = PitchSource::chordInput;
    // Held keys supply the chord and input tones, while the scale list still comes from the
    // Section's own scale.
    const auto live = pitchContextForSection(project, held, 3, false, 1);
    EXPECT_EQ(chordTones(live), (Tones{52, 55, 60, 64, 67, 72}));
    EXPECT_EQ(scaleTones(live).front(), 57) << "A minor climbs from the first A at or above the root";
}

TEST(PitchContextForSection, PreviewChordStandsInOnlyWhenAllowed)
{
    Project project;
    project.sections.resize(1);
    project.pitchSource = PitchSource::chordInput;
    project.previewChord = "Am7/G";

    const auto preview = pitchContextForSection(project, nullptr, 0, true, 0);
    EXPECT_EQ(preview.rootPitch, 57);
    EXPECT_EQ(inputTones(preview), (Tones{43, 57, 60, 64, 67}));

    expectEmpty(pitchContextForSection(project, nullptr, 0, false, 0));

    // Text that gives no usable chord leaves the context empty, and the chord set earlier doesn't
    // linger.
    project.previewChord = "Cmaj";
    expectEmpty(pitchContextForSection(project, nullptr, 0, true, 0));
}

// The index is divided by the list length, rounding down, and each full wrap moves twelve
// semitones. With three tones, -4 is two wraps down and lands on the last tone: 55 - 24 = 31.
// Index 1 with octave 2 and offset -2 gives 52 + 24 - 2 = 74.
TEST(ResolvePitch, IndexesWrapIntoOctaves)
{
    const auto c = pitchContextForChord(chord("C"), {0, "Major"}); // chord tones 48 52 55
    struct Case
    {
        const char* what;
        NoteTarget target;
        int octave;
        int pitch;
    };

    const std::vector<Case> cases{
        {"first tone", target(TargetBasis::chord, 0), 0, 48},
        {"index past the list", target(TargetBasis::chord, 4), 0, 64},
        {"index -1 is the last tone an octave down", target(TargetBasis::chord, -1), 0, 43},
        {"index -3", target(TargetBasis::chord, -3), 0, 36},
        {"index -4", target(TargetBasis::chord, -4), 0, 31},
        {"octave and chromatic offset", target(TargetBasis::chord, 1, -2), 2, 74},
        {"scale basis, sixteen tones deep", target(TargetBasis::scale, 7), 0, 60},
        {"scale basis wraps after sixteen", target(TargetBasis::scale, 16), 0, 48 + 12},
        {"input basis", target(TargetBasis::input, 2), -1, 43},
        {"clamped high", target(TargetBasis::chord, 30), 4, 127},
        {"clamped low", target(TargetBasis::chord, -32), -4, 0},
        {"fixed", target(TargetBasis::fixed, 0, 1), 1, 73},
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(resolvePitch(k.target, k.octave, c), k.pitch);
    }
}

TEST(ResolvePitch, ChordOfThreeTones)
{
    // Only the list and its count are filled in, so the results depend on nothing else: 64 + 12 =
    // 76 and 67 - 12 = 55.
    PitchContext c;
    c.chordTones = {60, 64, 67};
    c.chordToneCount = 3;

    EXPECT_EQ(resolvePitch(target(TargetBasis::chord, 4), 0, c), 76);
    EXPECT_EQ(resolvePitch(target(TargetBasis::chord, -1), 0, c), 55);
}

// The value -1 means no pitch and can't be confused with MIDI note 0. A fixed target needs no
// list, and 120 + 24 is clamped to 127.
TEST(ResolvePitch, EmptyContextSilencesOnlyAdaptiveTargets)
{
    const PitchContext empty;

    for (const auto basis : {TargetBasis::chord, TargetBasis::scale, TargetBasis::input})
        EXPECT_EQ(resolvePitch(target(basis, 0), 0, empty), -1);

    auto fixed = target(TargetBasis::fixed, 0);
    fixed.fixedMidiNote = 120;
    EXPECT_EQ(resolvePitch(fixed, 0, empty), 120);
    EXPECT_EQ(resolvePitch(fixed, 2, empty), 127);
}

// The context has tones in all its lists, so -1 here can only come from the basis lying outside
// the known values.
TEST(ResolvePitch, UnknownBasisHasNoPitch)
{
    const auto c = pitchContextForScale({0, "Major"});
    EXPECT_EQ(resolvePitch(target(static_cast<TargetBasis>(7), 0), 0, c), -1);
    EXPECT_EQ(resolvePitch(target(static_cast<TargetBasis>(-1), 0), 0, c), -1);
}

// Multiplying such an octave by twelve doesn't fit in an int, so the sum must be formed without
// int overflow before it is clamped to 0 or 127.
TEST(ResolvePitch, ExtremeUncheckedValuesClampInsteadOfOverflowing)
{
    const auto c = pitchContextForScale({0, "Major"});
    auto t = target(TargetBasis::scale, std::numeric_limits<int>::max());
    EXPECT_EQ(resolvePitch(t, std::numeric_limits<int>::max(), c), 127);
    t.index = std::numeric_limits<int>::min();
    EXPECT_EQ(resolvePitch(t, std::numeric_limits<int>::min(), c), 0);
}

// Zero keys silences the chord input source alone, and a single held key is enough to let it
// sound.
TEST(CanSoundNotes, OnlyLiveModeWithoutKeysIsSilent)
{
    EXPECT_FALSE(canSoundNotes(PitchSource::chordInput, 0));
    EXPECT_TRUE(canSoundNotes(PitchSource::chordInput, 1));
    EXPECT_TRUE(canSoundNotes(PitchSource::scale, 0));
    EXPECT_TRUE(canSoundNotes(PitchSource::written, 0));
}
