/*
 * Checks buildSectionProgression, which reads the chords of one pass through a Section as harmony
 * spans and reports success or an error text in a juce::Result. Tests that expect spans call
 * build, and those that expect a refusal call buildFailure, which also checks that the caller's
 * vector is left alone. expectSpans compares a result with a short table of beats and roots. The
 * error texts are compared in full, so rewording one means changing the tests with it.
 */
#include "dictionary/SectionProgression.h"

#include "model/HarmonicPhrase.h"
#include "support/SongBuilders.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace Dunvane;
using Dunvane::test::fixedNote;
using Dunvane::test::makePattern;
using Dunvane::test::progressionSong;

namespace
{
// The two differ only in the flag that joins equal neighbours. build merges unless told otherwise,
// and buildFailure always does.
const HarmonicPhraseOptions merged{0, true};
const HarmonicPhraseOptions separate{0, false};

// Fixed chord tones sounding together over [start, start + duration).
void addChord(Performance& pattern, double start, double duration, std::initializer_list<int> pitches)
{
    for (const auto pitch : pitches)
        pattern.progression.push_back(
            fixedNote("chord-" + juce::String(pattern.progression.size()), start, duration, pitch));
}

// One 8-beat Pattern: C major over beats 0..4, A minor over 4..8.
Project twoChordSong()
{
    auto pattern = makePattern("Chords", "Chords", 8.0);
    addChord(pattern, 0.0, 4.0, {48, 52, 55});
    // 45, 48 and 52 are A, C and E, so the root expected for this chord is 9 (45 % 12).
    addChord(pattern, 4.0, 4.0, {45, 48, 52});
    return progressionSong({pattern});
}

std::vector<HarmonySpan> build(const Project& project, const HarmonicPhraseOptions& options = merged,
                               const std::vector<HarmonyOverride>& overrides = {}, int sectionIndex = 0)
{
    std::vector<HarmonySpan> spans;
    // Starts as a failure, so a call that never writes its result cannot pass for a success.
    auto result = juce::Result::fail("not run");
    const auto returned = buildSectionProgression(result, project, sectionIndex, spans, overrides, options);
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value. The spans go back to the test even after a failure.
    EXPECT_TRUE(result.wasOk()) << result.getErrorMessage();
    // The outcome comes back twice, as the return value and through the reference, and the two
    // must agree.
    EXPECT_EQ(returned, result);
    return spans;
}

// Returns the error text of a build that should be refused. The vector goes in holding one span,
// 3..5, and must come out with it: a refusal may neither clear nor fill the caller's spans.
juce::String buildFailure(const Project& project, int sectionIndex = 0)
{
    HarmonySpan kept;
    kept.start = 3.0;
    kept.end = 5.0;
    std::vector<HarmonySpan> spans{kept};
    // Starts as a success, the reverse of build, so a refusal must be written by the call itself.
    // If none is, "(ok)" comes back and shows up in the failed comparison.
    auto result = juce::Result::ok();
    buildSectionProgression(result, project, sectionIndex, spans, {}, merged);
    EXPECT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans.front().start, 3.0);
    return result.failed() ? result.getErrorMessage() : juce::String("(ok)");
}

// One expected row, with times in beats from the start of the Section and the root as a pitch
// class, 0 for C up to 11 for B.
struct ExpectedSpan
{
    double start;
    double end;
    int root; // -1 for a rest
};

void expectSpans(const std::vector<HarmonySpan>& spans, const std::vector<ExpectedSpan>& expected)
{
    // Guards the indexing below. A failed ASSERT leaves only this helper, and the calling test
    // runs on.
    ASSERT_EQ(spans.size(), expected.size());

    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(testing::Message() << "span " << i);
        // Exact comparison is enough because the tests use whole beats, which a double holds
        // without rounding.
        EXPECT_EQ(spans[i].start, expected[i].start);
        EXPECT_EQ(spans[i].end, expected[i].end);
        EXPECT_EQ(spans[i].harmony.isRest, expected[i].root < 0);

        if (expected[i].root >= 0)
        {
            EXPECT_EQ(spans[i].harmony.root, expected[i].root);
        }
    }
}
} // namespace

TEST(SectionProgression, ReadsTheChordsOfTheSection)
{
    const auto spans = build(twoChordSong());
    expectSpans(spans, {{0.0, 4.0, 0}, {4.0, 8.0, 9}});
    EXPECT_EQ(spans[0].harmony.qualityName, "");
    EXPECT_EQ(spans[0].harmony.pitches, (std::vector<int>{48, 52, 55}));
    EXPECT_EQ(spans[1].harmony.qualityName, "m");
    // The bass is a MIDI note number, as the pitches are, while the root is a pitch class: 45 here
    // against 9 above.
    EXPECT_EQ(spans[1].harmony.bass, 45);
}

TEST(SectionProgression, ARepeatedSectionIsAnalysedForOnePass)
{
    auto project = twoChordSong();
    project.sections.front().repeatCount = 2;
    // Two passes would last 16 beats, but the spans still end at 8.
    expectSpans(build(project), {{0.0, 4.0, 0}, {4.0, 8.0, 9}});
}

TEST(SectionProgression, PatternsAndTheirRepeatsFollowOneAnother)
{
    // Two beats long and played twice, this fills beats 0..4, and B follows at 4..8. The chord
    // sounds for only the first beat of each repeat, which leaves the rests at 1..2 and 3..4.
    auto twice = makePattern("A", "Chords", 2.0, 2);
    addChord(twice, 0.0, 1.0, {48, 52, 55});
    auto once = makePattern("B", "Chords", 4.0);
    addChord(once, 0.0, 4.0, {45, 48, 52});

    expectSpans(build(progressionSong({twice, once}), separate),
                {{0.0, 1.0, 0}, {1.0, 2.0, -1}, {2.0, 3.0, 0}, {3.0, 4.0, -1}, {4.0, 8.0, 9}});
}

TEST(SectionProgression, AChordOutlastingThePassIsCut)
{
    auto pattern = makePattern("A", "Chords", 4.0);
    // Starting at beat 2 and lasting 4, the chord would end at 6, past the 4-beat pass. It is cut
    // at 4, and its tail does not come round to the start, where 0..2 stays a rest.
    addChord(pattern, 2.0, 4.0, {48, 52, 55});
    auto project = progressionSong({pattern});
    project.sections.front().repeatCount = 3;
    expectSpans(build(project), {{0.0, 2.0, -1}, {2.0, 4.0, 0}});
}

TEST(SectionProgression, RegisterOffsetMovesChordTonesWithinTheOctaveLimits)
{
    struct Case
    {
        int fixedPitch;
        int octave;
        int registerOffset;
        int expectedPitch;
    };

    // The octave and the offset are added, held to -6..6, and moved by 12 semitones each: 1 + 3
    // gives 0 + 48, while -5 - 3 is held at -6 and gives 100 - 72 = 28.
    const std::vector<Case> cases{
        {0, 1, 3, 48},
        {0, 5, 3, 72},     // octave 8 is held at 6
        {100, -5, -3, 28}, // octave -8 is held at -6
        {60, 0, -1, 48},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "octave " << c.octave << ", offset " << c.registerOffset);
        auto pattern = makePattern("A", "Chords", 4.0);
        auto tone = fixedNote("tone", 0.0, 4.0, c.fixedPitch);
        tone.octave = c.octave;
        pattern.progression.push_back(tone);
        pattern.modifiers.registerOffset = c.registerOffset;

        const auto spans = build(progressionSong({pattern}));
        ASSERT_EQ(spans.size(), 1u);
        // With an int in braces this is a vector holding that one pitch, not a vector of that
        // length.
        EXPECT_EQ(spans[0].harmony.pitches, std::vector<int>{c.expectedPitch});
    }
}

// With no keys held, a song that follows the keys plays its preview chord.
TEST(SectionProgression, AdaptiveChordTonesResolveAsPlaybackHearsThem)
{
    auto pattern = makePattern("A", "Chords", 4.0);

    for (int index = 0; index < 3; ++index)
    {
        NoteEvent tone;
        tone.id = "tone-" + juce::String(index);
        tone.durationBeats = 4.0;
        // Each tone names a step of the current chord instead of a pitch, so what it sounds
        // depends on the song's pitch source.
        tone.target.basis = TargetBasis::chord;
        tone.target.index = index;
        pattern.progression.push_back(tone);
    }

    auto project = progressionSong({pattern});
    project.pitchSource = PitchSource::chordInput;
    // Steps 0 to 2 take their pitches from this chord, which is why root 9 and quality "m" are
    // expected.
    project.previewChord = "Am";

    const auto spans = build(project);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].harmony.root, 9);
    EXPECT_EQ(spans[0].harmony.qualityName, "m");

    // In Written mode a chord step has no pitch, and the analysis refuses it.
    project.pitchSource = PitchSource::written;
    EXPECT_EQ(buildFailure(project), "A harmonic phrase input note has an invalid time or MIDI pitch");
}

TEST(SectionProgression, OverridesAndOptionsReachTheAnalysis)
{
    // The override puts root 2 with the intervals 0, 3 and 7, a D minor triad, over beats 0..4 in
    // place of the C major read there. Nothing covers 4..8, so A minor stays.
    const auto spans = build(twoChordSong(), separate, {{0.0, 4.0, 2, {0, 3, 7}, 0, false}});
    expectSpans(spans, {{0.0, 4.0, 2}, {4.0, 8.0, 9}});
    EXPECT_TRUE(spans[0].harmony.overridden);
    EXPECT_EQ(spans[0].harmony.qualityName, "m");
}

TEST(SectionProgression, CountsChordTonesAcrossRepeatsUpToTheLimit)
{
    // Tones count once per repeat, so an eighth of the limit in each of eight repeats stays within
    // it.
    auto pattern = makePattern("A", "Chords", 1.0, 8);

    for (int i = 0; i < maxSectionProgressionTones / 8; ++i)
        pattern.progression.push_back(fixedNote("t" + juce::String(i), 0.0, 1.0, 60));

    // Every tone has the same pitch, so the eight repeats merge into one span.
    EXPECT_EQ(build(progressionSong({pattern})).size(), 1u);

    // One more note in the Pattern adds eight to the count, which takes it over the limit.
    pattern.progression.push_back(fixedNote("one-more", 0.0, 1.0, 60));
    EXPECT_EQ(buildFailure(progressionSong({pattern})), "The Section progression exceeds its event limit");
}

TEST(SectionProgression, RefusesSectionsItCannotRead)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    auto twoSections = twoChordSong();
    twoSections.sections.push_back(twoSections.sections.front());
    EXPECT_EQ(buildFailure(twoSections, 5), "Choose an existing Section for its progression");
    EXPECT_EQ(buildFailure(twoSections, -1), "Choose an existing Section for its progression");
    // In a default Project even index 0 names no Section.
    EXPECT_EQ(buildFailure(Project{}, 0), "Choose an existing Section for its progression");

    // The missing progression is reported before the broken repeat count.
    auto withoutProgression = twoChordSong();
    withoutProgression.sections.front().hasProgression = false;
    withoutProgression.sections.front().repeatCount = 0;
    EXPECT_EQ(buildFailure(withoutProgression), "Add a progression to this Section first");

    // Faults in the Section's own repeat count or its number of Patterns give the first text, and
    // faults inside a single Pattern give the second.
    const juce::String limits = "The Section progression has invalid repeat or Pattern limits";
    const juce::String patternTime = "The Section progression has an invalid Pattern time or repeat count";

    for (const auto repeatCount : {0, 9})
    {
        auto project = twoChordSong();
        project.sections.front().repeatCount = repeatCount;
        EXPECT_EQ(buildFailure(project), limits);
    }

    auto crowded = twoChordSong();
    // Seventeen Patterns are refused. Cut back to sixteen, the same song builds, and its last span
    // ends at 16 * 8 = 128 beats.
    crowded.sections.front().sequence.resize(17, crowded.sections.front().sequence.front());
    EXPECT_EQ(buildFailure(crowded), limits);
    crowded.sections.front().sequence.resize(16);
    EXPECT_EQ(build(crowded).back().end, 128.0);

    // NaN needs a case of its own: it compares false with every number, so a check for lengths of
    // zero or less would not catch it.
    for (const auto length : {0.0, -4.0, nan})
    {
        auto project = twoChordSong();
        project.sections.front().sequence.front().lengthBeats = length;
        EXPECT_EQ(buildFailure(project), patternTime);
    }

    // Nine is one more than the eight Pattern repeats that the event limit test builds
    // successfully.
    for (const auto repeatCount : {0, 9})
    {
        auto project = twoChordSong();
        project.sections.front().sequence.front().repeatCount = repeatCount;
        EXPECT_EQ(buildFailure(project), patternTime);
    }

    // Without Patterns the pass has no length, which the analysis refuses.
    auto empty = twoChordSong();
    empty.sections.front().sequence.clear();
    // This text speaks of the phrase input, not the Section progression, because the analysis's
    // own message is passed on.
    EXPECT_EQ(buildFailure(empty), "The harmonic phrase input exceeds its time or event limits");
}
