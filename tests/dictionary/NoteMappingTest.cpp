/*
 * Checks how one note of a dictionary idea is carried from its guide chord to a destination
 * harmony. The mapping moves the chord root by the shorter way, finds the note's function in the
 * guide, takes the tone with that function in the destination, and adds any scale steps and
 * chromatic rest on top. Role matters twice: chord parts end on a chord tone, and a bass on the
 * root can follow the destination's bass. Input is validated before any of this, and a refused
 * note leaves the output pitch alone. The step and snap helpers underneath are also tested
 * directly.
 */
#include "dictionary/NoteMapping.h"

#include "model/HarmonicPhrase.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Dunvane;

namespace
{
const juce::String invalidHarmonyMessage = "The harmonic phrase mapping has invalid source or destination harmony";
const juce::String invalidFunctionMessage = "The harmonic phrase destination has an invalid functional tone";
const juce::String rangeMessage = "This progression maps a Dictionary note outside the MIDI range";

// Lies outside the MIDI range 0 to 127, so it can't be mistaken for a mapped pitch.
constexpr int untouched = -77;

const ScaleSpec cMajor{0, "Major"};

GuideChord guideChord(int rootNote = 36, std::vector<int> intervals = {0, 4, 7})
{
    GuideChord guide;
    guide.rootNote = rootNote;
    guide.intervals = std::move(intervals);
    guide.lengthBeats = 4.0;
    return guide;
}

// A destination harmony as the analysis would hand it over, bass on the root.
Harmony destinationHarmony(int root, std::vector<int> intervals, FunctionPairs functions)
{
    Harmony h;
    h.isRest = false;
    h.root = root;
    // The bass gets a real MIDI pitch while the root stays a pitch class from 0 to 11. For root 9
    // the bass is 57.
    h.bass = 48 + root;
    h.intervals = std::move(intervals);
    h.functions = std::move(functions);
    h.named = true;
    h.rootCandidates = {root};
    return h;
}

Harmony majorTriad(int root)
{
    // The pairs hold a function number first and the interval above the root second: 1 is the
    // root, 2 the third, 3 the fifth.
    return destinationHarmony(root, {0, 4, 7}, {{1, 0}, {2, 4}, {3, 7}});
}

const Harmony aMinor = destinationHarmony(9, {0, 3, 7}, {{1, 0}, {2, 3}, {3, 7}});

// The defaults form a valid request: the root of a C major guide going to A minor, which gives 57.
// A case then changes just the fields it is about.
struct Mapping
{
    int sourcePitch = 60;
    GuideChord guide = guideChord();
    Harmony destination = aMinor;
    ScaleSpec sourceScale = cMajor;
    ScaleSpec destinationScale = cMajor;
    int roleKind = otherRoleKind;
    HarmonicPhraseOptions options{0, true};
    // Zero imposes nothing, so the note keeps the function it has in the guide.
    int function = 0;
};

// The mapped pitch, or untouched with the message in failure.
int map(const Mapping& m, juce::String* failure = nullptr)
{
    // Starting from a failure means that a mapping which never sets the result can't pass as a
    // success.
    auto result = juce::Result::fail("not run");
    int mapped = untouched;
    const auto returned = mapDictionaryNote(result, m.sourcePitch, m.guide, m.destination, m.sourceScale,
                                            m.destinationScale, m.roleKind, mapped, m.options, m.function);
    // The function hands its result back in two ways, through the first argument and as the return
    // value, and the two have to agree.
    EXPECT_EQ(returned, result);

    if (failure != nullptr)
    {
        *failure = result.getErrorMessage();
    }
    else
    {
        EXPECT_TRUE(result.wasOk()) << result.getErrorMessage();
    }

    if (result.failed())
    {
        // A caller may rely on this: after a refusal its pitch variable still holds the old value.
        EXPECT_EQ(mapped, untouched);
    }

    return mapped;
}

juce::String mappingFailure(const Mapping& m)
{
    juce::String failure;
    map(m, &failure);
    // Gives a success a text of its own, so an unexpected one shows up clearly in a failed
    // comparison with a message.
    return failure.isEmpty() ? juce::String("(ok)") : failure;
}
} // namespace

TEST(DictionaryNoteMapping, ANoteKeepsItsJobOnTheNewHarmony)
{
    struct Case
    {
        const char* description;
        int sourcePitch;
        int roleKind;
        Harmony destination;
        int expected;
    };

    const auto eMajor = majorTriad(4);
    // From C to A the root moves down 3, so 60 goes to 57. The third, 64, becomes 57 + 3 = 60, and
    // 65, one step above the third, becomes 62. As a chord part that 62 lies midway between C at
    // 60 and E at 64, so it ends on 60. Over E major 66 is read from the fifth: one step down and
    // sharpened. The fifth lands on 71, a step down is 68, and the sharp makes 69.
    const std::vector<Case> cases{
        {"the third follows the third", 64, otherRoleKind, aMinor, 60},
        {"the fifth follows the fifth", 67, otherRoleKind, aMinor, 64},
        {"a passing tone a step above the root", 62, otherRoleKind, aMinor, 59},
        {"a passing tone a step above the third", 65, otherRoleKind, aMinor, 62},
        {"a chord part snaps to the nearest chord tone", 62, chordsRoleKind, aMinor, 60},
        {"a chord part snaps down on a tie", 65, chordsRoleKind, aMinor, 60},
        {"the chromatic rest is carried over", 61, otherRoleKind, aMinor, 58},
        {"a bass on the root follows the root", 36, bassRoleKind, aMinor, 33},
        {"a bass an octave up", 48, bassRoleKind, aMinor, 45},
        // G# replaces A in the C major steps over E major, so the step from G# lands on B.
        {"steps skip the scale tone a chord tone replaced", 65, otherRoleKind, eMajor, 71},
        {"a sharpened passing tone below the fifth", 66, otherRoleKind, eMajor, 69},
        {"root placement up by 2", 36, otherRoleKind, majorTriad(2), 38},
        {"a tritone apart moves down by 6", 36, otherRoleKind, majorTriad(6), 30},
        {"7 apart moves down by 5", 36, otherRoleKind, majorTriad(7), 31},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.description);
        Mapping m;
        m.sourcePitch = c.sourcePitch;
        m.roleKind = c.roleKind;
        m.destination = c.destination;
        EXPECT_EQ(map(m), c.expected);
    }
}

TEST(DictionaryNoteMapping, AMissingFunctionFallsBackToTheNearestChordTone)
{
    Mapping m;
    m.sourcePitch = 64; // the guide's third
    // No pair carries function 2, so the third has no counterpart. The root doesn't move here, and
    // of the tones around 64 the F at 65 is nearest.
    m.destination = destinationHarmony(0, {0, 5, 7}, {{1, 0}, {6, 5}, {3, 7}});
    EXPECT_EQ(map(m), 65);

    // E lies as far from D as from F#: the lower wins.
    m.destination = destinationHarmony(0, {0, 2, 6}, defaultFunctionPairs({0, 2, 6}));
    EXPECT_EQ(map(m), 62);
}

TEST(DictionaryNoteMapping, TheToneOfTheFunctionNearestTheGuideIntervalWins)
{
    Mapping m;
    m.sourcePitch = 67; // the guide's fifth, interval 7
    // Two tones share function 3. The guide's fifth has interval 7, so the exact match beats the 6
    // listed ahead of it.
    m.destination = destinationHarmony(0, {0, 4, 6, 7}, {{1, 0}, {2, 4}, {3, 6}, {3, 7}});
    EXPECT_EQ(map(m), 67);

    // Intervals 6 and 8 are equally near 7: the first pair wins.
    m.destination = destinationHarmony(0, {0, 4, 6, 8}, {{1, 0}, {2, 4}, {3, 6}, {3, 8}});
    EXPECT_EQ(map(m), 66);
    // Swapping the last two pairs changes the answer from 66 to 68, so the order of the function
    // pairs is part of the harmony's meaning and must be kept when they are copied or rebuilt.
    m.destination = destinationHarmony(0, {0, 4, 6, 8}, {{1, 0}, {2, 4}, {3, 8}, {3, 6}});
    EXPECT_EQ(map(m), 68);
}

TEST(DictionaryNoteMapping, AnImposedFunctionReplacesTheGuideOne)
{
    Mapping m;
    m.sourcePitch = 60;
    EXPECT_EQ(map(m), 57);
    // The note is the guide's root, but imposing function 2 sends it to the third of A minor: 57 +
    // 3 = 60.
    m.function = 2;
    EXPECT_EQ(map(m), 60);
}

TEST(DictionaryNoteMapping, ABassOnTheRootFollowsAnImposedOrCountedBass)
{
    Mapping m;
    m.sourcePitch = 36;
    m.roleKind = bassRoleKind;

    m.destination.bass = 40; // E, imposed
    m.destination.bassOverridden = true;
    EXPECT_EQ(map(m), 40);

    // With the override off and the default bass mode, the bass of 40 is ignored and the note goes
    // to the root again, 36 - 3 = 33.
    m.destination.bassOverridden = false;
    EXPECT_EQ(map(m), 33);

    m.options.bassMode = 1;
    // Just the pitch class of the bass is used. The result is the G nearest to the source pitch,
    // 31, and not the 43 stored here.
    m.destination.bass = 43; // G: 5 down is shorter than 7 up
    EXPECT_EQ(map(m), 31);

    // Only the bass role follows the bass.
    m.roleKind = otherRoleKind;
    EXPECT_EQ(map(m), 33);
}

TEST(DictionaryNoteMapping, RefusesResultsOutsideTheMidiRange)
{
    Mapping m;
    // Root pitch class 4 to 8 is a move up by 4, so 124 would become 128, one above the range.
    m.guide = guideChord(124);
    m.sourcePitch = 124;
    m.destination = majorTriad(8);
    EXPECT_EQ(mappingFailure(m), rangeMessage);

    // Pitch class 2 to 10 is 8 up, which is taken as 4 down, so 2 would become -2. The result is
    // refused, not shifted by an octave.
    m.guide = guideChord(2);
    m.sourcePitch = 2;
    m.destination = majorTriad(10);
    EXPECT_EQ(mappingFailure(m), rangeMessage);

    m.destination = majorTriad(2);
    EXPECT_EQ(map(m), 2);
}

TEST(DictionaryNoteMapping, RefusesInvalidSourceOrDestinationHarmony)
{
    struct Case
    {
        const char* description;
        Mapping mapping;
    };

    std::vector<Case> cases;
    // Starts from a fresh valid mapping each time, so a change made for one case can't leak into
    // the next.
    const auto add = [&](const char* description, auto change)
    {
        Mapping m;
        change(m);
        cases.push_back({description, m});
    };

    add("source pitch 128", [](Mapping& m) { m.sourcePitch = 128; });
    add("source pitch -1", [](Mapping& m) { m.sourcePitch = -1; });
    add("guide root 128", [](Mapping& m) { m.guide.rootNote = 128; });
    add("guide intervals out of order", [](Mapping& m) { m.guide.intervals = {0, 7, 4}; });
    add("guide intervals not from the root", [](Mapping& m) { m.guide.intervals = {4, 7}; });
    add("guide without intervals", [](Mapping& m) { m.guide.intervals.clear(); });
    add("a rest destination", [](Mapping& m) { m.destination = harmonyFromPitches({}); });
    add("destination root 12", [](Mapping& m) { m.destination.root = 12; });
    add("destination without intervals", [](Mapping& m) { m.destination.intervals.clear(); });
    add("destination interval repeated", [](Mapping& m) { m.destination.intervals = {0, 3, 3}; });
    add("unknown source scale", [](Mapping& m) { m.sourceScale.name = "Nope"; });
    add("unknown destination scale", [](Mapping& m) { m.destinationScale.name = "Nope"; });
    add("source scale root 12", [](Mapping& m) { m.sourceScale.root = 12; });
    add("destination scale root -1", [](Mapping& m) { m.destinationScale.root = -1; });
    // Bass mode 1 makes the bass required input. The note here has the default role, which
    // wouldn't follow the bass, and is refused all the same.
    add("a counted bass missing", [](Mapping& m) {
        m.options.bassMode = 1;
        m.destination.bass = -1;
    });
    add("an imposed bass out of range", [](Mapping& m) {
        m.destination.bassOverridden = true;
        m.destination.bass = 128;
    });
    // With both parts wrong the harmony message wins, which fixes the order of the two checks.
    add("a bad harmony before a bad function", [](Mapping& m) {
        m.destination.root = -1;
        m.destination.functions = {{0, 3}};
    });

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(mappingFailure(c.mapping), invalidHarmonyMessage);
    }

    // A bass outside the range is fine when nothing reads it.
    Mapping m;
    m.destination.bass = -1;
    EXPECT_EQ(map(m), 57);
}

TEST(DictionaryNoteMapping, RefusesADestinationWithAnInvalidFunctionPair)
{
    // Function numbers start at 1, and intervals have to lie within one octave, 0 to 11.
    for (const auto& pair : std::vector<std::pair<int, int>>{{0, 3}, {2, 12}, {2, -1}})
    {
        SCOPED_TRACE(testing::Message() << pair.first << ", " << pair.second);
        Mapping m;
        // The bad pair is added behind valid ones, and the note being mapped needs just the root's
        // pair. It is still refused, so the whole list is checked and not merely the pair in use.
        m.destination.functions.push_back(pair);
        EXPECT_EQ(mappingFailure(m), invalidFunctionMessage);
    }
}

// The comparison is exact: case and surrounding spaces count, and any other text, including an
// empty one, falls into kind 2.
TEST(DictionaryRoleKind, OnlyTheExactBassAndChordsNamesAreSpecial)
{
    EXPECT_EQ(dictionaryRoleKind("Bass"), 0);
    EXPECT_EQ(dictionaryRoleKind("Chords"), 1);
    EXPECT_EQ(dictionaryRoleKind("bass"), 2);
    EXPECT_EQ(dictionaryRoleKind("Melody"), 2);
    EXPECT_EQ(dictionaryRoleKind(" Chords"), 2);
    EXPECT_EQ(dictionaryRoleKind(""), 2);
}

TEST(ScaleSteps, NearestScaleStepCountsFromTheRootAboveMidi48)
{
    struct Case
    {
        int pitch;
        ScaleSpec scale;
        int step;
        int rest;
    };

    // Step 0 is the first scale root at or above 48, so A minor starts at 57. In C major 127 is 79
    // semitones up: six octaves give 42 steps, and the remaining 7 semitones add 4, making 46. A
    // rest may be negative: in the pentatonic row 62 is nearer to E flat at 63 than to C, so it is
    // step 6 with rest -1. An unknown scale gives 0 and 0.
    const std::vector<Case> cases{
        {48, cMajor, 0, 0},
        {60, cMajor, 7, 0},
        {47, cMajor, -1, 0},
        {61, cMajor, 7, 1},  // C and D are equally near: the lower wins
        {66, cMajor, 10, 1}, // F#: F, sharpened
        {57, {9, "Minor"}, 0, 0},
        {61, {0, "Pent. Minor"}, 5, 1},
        {62, {0, "Pent. Minor"}, 6, -1},
        {0, cMajor, -28, 0},
        {127, cMajor, 46, 0},
        {60, {0, "Nope"}, 0, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.pitch << " in " << c.scale.name);
        const auto step = nearestScaleStep(c.pitch, c.scale);
        EXPECT_EQ(step.step, c.step);
        EXPECT_EQ(step.chromaticRest, c.rest);
    }
}

TEST(ScaleSteps, StepAlongChordScalePutsChordTonesInPlaceOfTheirNearestScaleTones)
{
    const auto eMajor = majorTriad(4);

    // Zero steps return the pitch as it is, even one that is in neither the scale nor the chord.
    EXPECT_EQ(stepAlongChordScale(61, 0, cMajor, eMajor, 40), 61);
    EXPECT_EQ(stepAlongChordScale(68, 1, cMajor, eMajor, 40), 71);
    // G# took the place of A and not of G, so two steps down from B pass G# and end on G.
    EXPECT_EQ(stepAlongChordScale(71, -2, cMajor, eMajor, 40), 67);
    // Replacing tones keeps their number at seven, so seven steps are still one octave.
    EXPECT_EQ(stepAlongChordScale(60, 7, cMajor, eMajor, 40), 72);

    // D is one below E flat and two above C: E flat gives way.
    const auto d = destinationHarmony(2, {0}, {{1, 0}});
    const ScaleSpec cPentatonicMinor{0, "Pent. Minor"};
    // The tones are now C, D, F, G and B flat, so the first step from 60 gives 62 and the second
    // 65.
    EXPECT_EQ(stepAlongChordScale(60, 1, cPentatonicMinor, d, 62), 62);
    EXPECT_EQ(stepAlongChordScale(60, 2, cPentatonicMinor, d, 62), 65);

    // Without scale and chord tones there is nothing to step on.
    EXPECT_EQ(stepAlongChordScale(60, 3, {0, "Nope"}, harmonyFromPitches({}), 60), 60);
    // With an unknown scale the chord tones alone form the ladder. It has one tone, D, so two
    // steps up from 60 are 62 and 74.
    EXPECT_EQ(stepAlongChordScale(60, 2, {0, "Nope"}, d, 62), 74);
}

TEST(ScaleSteps, SnapToChordToneTakesTheNearestAndTheLowerOnATie)
{
    EXPECT_EQ(snapToChordTone(61, 60, {0, 2}), 60);
    // The root may lie octaves below the pitch. From 33 the chord's tones repeat upwards to 60 and
    // 64, which are equally far from 62.
    EXPECT_EQ(snapToChordTone(62, 33, {0, 3, 7}), 60);
    EXPECT_EQ(snapToChordTone(66, 60, {0, 4, 7}), 67);
    EXPECT_EQ(snapToChordTone(66, 60, {0}), 60);
    EXPECT_EQ(snapToChordTone(64, 60, {0, 4, 7}), 64);
    // With no intervals there is nothing to snap to, and the pitch comes back unchanged.
    EXPECT_EQ(snapToChordTone(64, 60, {}), 64);
}
