/*
 * Checks the commands that edit whole Sections of a song: setting a duration, stretching, copying
 * a progression, adding, deleting, duplicating and moving Sections, and holding notes. The tests
 * build a small Project, run a command on it and read back the stored Patterns, the active index
 * or the flattened Section. The commands change the Project in place and report through a
 * juce::Result, so the refusal helpers copy it before the call and require it to be equal
 * afterwards. A bar counts as four beats throughout.
 */
#include "model/SectionCommands.h"

#include "model/ProjectValidation.h"
#include "model/SectionFlattening.h"
#include "support/FreshSectionChecks.h"
#include "support/SongBuilders.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

using namespace Dunvane;
using Dunvane::test::aNote;
using Dunvane::test::aPattern;
using Dunvane::test::aPedal;
using Dunvane::test::aProject;
using Dunvane::test::aSection;
using Dunvane::test::expectFreshSection;
using Dunvane::test::fixedNote;
using Dunvane::test::makePattern;
using Dunvane::test::makePedal;
using Dunvane::test::projectWith;

namespace
{
// The Project comes by value, so the same fixture can serve several checks. The message must match
// exactly, which shows that the intended rule refused the change and not another one.
void expectRefused(Project project, int sectionIndex, double beats, const juce::String& message)
{
    const auto before = project;
    const auto result = sectionWithDuration(project, sectionIndex, beats);
    EXPECT_TRUE(result.failed());
    EXPECT_EQ(result.getErrorMessage(), message);
    EXPECT_TRUE(sameProject(project, before, false));
}

// Gives the beats each stored Pattern fills with its repeats, so 4 beats played twice count as 8.
// A rolled Pattern and its unrolled copies give different lists.
std::vector<double> lengthsOf(const Project& project)
{
    std::vector<double> lengths;

    for (const auto& pattern : project.sections[0].sequence)
        lengths.push_back(pattern.lengthBeats * pattern.repeatCount);

    return lengths;
}
} // namespace

// The loop fills 16 beats as four repeats of 4. An end at 6 falls 2 beats into the second repeat,
// and a stored Pattern has one length for all its repeats, so they must become separate Patterns:
// one of 4 beats and one cut to 2.
TEST(SectionWithDuration, ShorteningUnrollsThePatternTheNewEndFallsIn)
{
    auto project = projectWith({makePattern("Loop", "Test", 4.0, 4)});

    ASSERT_TRUE(sectionWithDuration(project, 0, 6.0).wasOk());
    const auto& sequence = project.sections[0].sequence;
    ASSERT_EQ(sequence.size(), 2u);
    EXPECT_EQ(sequence[0].lengthBeats, 4.0);
    EXPECT_EQ(sequence[1].lengthBeats, 2.0);
    EXPECT_EQ(sequence[0].repeatCount, 1);
    EXPECT_EQ(sequence[1].repeatCount, 1);
    EXPECT_EQ(sequence[1].name, "Loop");
}

TEST(SectionWithDuration, ShorteningKeepsWholePatternsAndDropsLaterOnes)
{
    // A covers beats 0 to 8, B 8 to 14 and C 14 to 22. The new end at 12 lies 1 beat into B's
    // second repeat, which begins at 11.
    auto project = projectWith(
        {makePattern("A", "Test", 4.0, 2), makePattern("B", "Test", 3.0, 2), makePattern("C", "Test", 8.0)});
    // This note sounds at 8.5 and 11.5, both before the new end, so it does not block the cut and
    // must survive in the 1-beat remainder.
    project.sections[0].sequence[1].notes = {fixedNote("b", 0.5)};

    // B's repeats become single copies, the second cut to 1 beat; C goes.
    ASSERT_TRUE(sectionWithDuration(project, 0, 12.0).wasOk());
    EXPECT_EQ(lengthsOf(project), (std::vector<double>{8.0, 3.0, 1.0}));
    EXPECT_EQ(project.sections[0].sequence[0].repeatCount, 2);
    EXPECT_EQ(project.sections[0].sequence[2].repeatCount, 1);
    EXPECT_EQ(project.sections[0].sequence[2].notes.size(), 1u);

    // A new end on a Pattern boundary keeps the Patterns before it whole.
    auto boundary = projectWith({makePattern("A", "Test", 4.0, 2), makePattern("B", "Test", 3.0, 2)});
    // A ends at exactly 8, so no repeat is cut and none needs unrolling; B starts at the new end
    // and goes.
    ASSERT_TRUE(sectionWithDuration(boundary, 0, 8.0).wasOk());
    ASSERT_EQ(boundary.sections[0].sequence.size(), 1u);
    EXPECT_EQ(boundary.sections[0].sequence[0].repeatCount, 2);
}

// The last Pattern decides how the extra beats are added. Played once, it can simply take a longer
// length; with repeats, a longer length would lengthen each repeat, so the rest goes into a new
// Pattern after it.
TEST(SectionWithDuration, LengtheningGrowsASingleLastPatternOrAppendsAnEmptyOne)
{
    auto single = projectWith({makePattern("A", "Test", 4.0, 2), makePattern("B", "Test", 4.0)});
    ASSERT_TRUE(sectionWithDuration(single, 0, 14.0).wasOk());
    EXPECT_EQ(lengthsOf(single), (std::vector<double>{8.0, 6.0}));

    auto repeated = makePattern("Loop", "Test", 4.0, 2);
    repeated.notes = {fixedNote("n", 1.0)};
    repeated.pedal = {makePedal("p", 0.0)};
    repeated.modifiers.registerOffset = 2;
    auto project = projectWith({repeated});

    ASSERT_TRUE(sectionWithDuration(project, 0, 10.0).wasOk());
    const auto& sequence = project.sections[0].sequence;
    ASSERT_EQ(sequence.size(), 2u);
    EXPECT_EQ(sequence[0].repeatCount, 2);
    EXPECT_EQ(sequence[1].lengthBeats, 2.0);
    EXPECT_EQ(sequence[1].repeatCount, 1);
    EXPECT_EQ(sequence[1].modifiers.registerOffset, 2);
    EXPECT_TRUE(sequence[1].notes.empty());
    EXPECT_TRUE(sequence[1].pedal.empty());
}

TEST(SectionWithDuration, AnEqualDurationChangesNothing)
{
    auto project = projectWith({makePattern("Loop", "Test", 4.0, 4)});
    project.sections[0].hasProgression = true;
    const auto before = project;

    // Equal lengths succeed before the progression is even looked at.
    ASSERT_TRUE(sectionWithDuration(project, 0, 16.0).wasOk());
    EXPECT_TRUE(sameProject(project, before, false));
}

TEST(SectionWithDuration, RefusesDurationsItCannotSet)
{
    auto loop = makePattern("Loop", "Test", 4.0, 4);
    auto project = projectWith({loop});
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const juce::String rangeMessage = "Choose a Section duration between 1 and 64 bars";

    // 64 bars are 256 beats, so 256.5 is just too long. NaN needs care in a range check: less-than
    // and greater-than are both false for it, so a plain below-or-above test would let it through.
    for (const auto beats : {0.0, -4.0, 256.5, nan, std::numeric_limits<double>::infinity()})
        expectRefused(project, 0, beats, rangeMessage);

    expectRefused(project, 1, 8.0, rangeMessage);
    expectRefused(project, -1, 8.0, rangeMessage);

    auto withNote = project;
    // Stored once at beat 0, the note sounds at 0, 4, 8 and 12. A cut at 6 would lose the starts
    // at 8 and 12, so the repeats have to be counted, not the stored start alone.
    withNote.sections[0].sequence[0].notes = {fixedNote("n", 0.0)};
    expectRefused(withNote, 0, 6.0,
                  "Notes start beyond that duration. Move or remove them before shortening the Section.");

    auto withChord = project;
    withChord.sections[0].sequence[0].progression = {fixedNote("c", 0.0)};
    expectRefused(withChord, 0, 6.0,
                  "Notes start beyond that duration. Move or remove them before shortening the Section.");

    auto withPedal = project;
    withPedal.sections[0].sequence[0].pedal = {makePedal("p", 0.0)};
    expectRefused(withPedal, 0, 6.0,
                  "Sustain starts beyond that duration. Move or remove it before shortening the Section.");

    auto withProgression = project;
    withProgression.sections[0].hasProgression = true;
    expectRefused(withProgression, 0, 8.0,
                  "This Section follows its progression duration. Import a new progression to change it.");

    // Unrolling the repeated last Pattern would need 17 Patterns: validation refuses it.
    std::vector<Performance> patterns(9, makePattern("Single", "Test"));
    patterns.push_back(makePattern("Repeated", "Test", 4.0, 8));
    // The single Patterns fill 36 beats and the repeated one runs on to 68. An end at 66 cuts its
    // last repeat to 2 beats, so all eight repeats would need entries of their own.
    expectRefused(projectWith(patterns), 0, 66.0, "$.sections[0].sequence: must contain 1 to 16 patterns");
}

TEST(MakeDefaultSection, HoldsOneEmptySixteenBeatPatternOnTheSixteenthGrid)
{
    const auto section = makeDefaultSection("Bridge");

    expectFreshSection(section, "Bridge");

    // A song of fresh Sections is a valid song.
    EXPECT_TRUE(validateProject(aProject().sections({section, makeDefaultSection("Section 2")})).wasOk());
}

namespace
{
// Takes bars because the limits under test are in bars; at 4 beats a bar, 8 bars give one Pattern
// of 32 beats.
Section sectionOfBars(double bars, bool hasProgression = false)
{
    return aSection().withProgression(hasProgression).patterns({makePattern("A", "Keys", bars * 4.0)});
}

// The check works on length times factor, and both limits themselves are allowed: 32 bars by 2
// make 64, which passes, while 64 by 2 make 128 and 1 by 0.5 makes half a bar.
TEST(SectionStretch, RefusesLengthsOutsideOneTo64BarsAndProgressionBoundSections)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto infinity = std::numeric_limits<double>::infinity();

    struct Case
    {
        double bars;
        double factor;
        bool hasProgression;
        const char* error; // nullptr: allowed
    } const cases[] = {
        {8.0, 2.0, false, nullptr},
        {32.0, 2.0, false, nullptr}, // exactly 64 bars
        {2.0, 0.5, false, nullptr},  // exactly one bar
        {64.0, 2.0, false, "The Section would be longer than 64 bars"},
        {1.0, 0.5, false, "The Section would be shorter than one bar"},
        {8.0, 2.0, true, "The progression sets this Section's length, so it cannot play faster or slower."},
        {8.0, nan, false, "Choose a Section to stretch"},
        {8.0, 0.0, false, "Choose a Section to stretch"},
        {8.0, -2.0, false, "Choose a Section to stretch"},
        {8.0, infinity, false, "Choose a Section to stretch"},
        // The factor is checked before the progression.
        {8.0, 0.0, true, "Choose a Section to stretch"},
    };

    for (const auto& c : cases)
    {
        const auto result = checkSectionStretch(sectionOfBars(c.bars, c.hasProgression), c.factor);
        SCOPED_TRACE(juce::String(c.bars) + " bars x " + juce::String(c.factor));

        if (c.error == nullptr)
            EXPECT_TRUE(result.wasOk()) << result.getErrorMessage();
        else
            EXPECT_EQ(result.getErrorMessage(), juce::String(c.error));
    }
}

TEST(SectionStretch, CountsRepeatsOfTheSectionAndItsPatterns)
{
    auto section = sectionOfBars(8.0);
    section.sequence.front().repeatCount = 2;
    section.repeatCount = 2; // 32 bars in all

    EXPECT_TRUE(checkSectionStretch(section, 2.0).wasOk());
    section.repeatCount = 3; // 48 bars
    // Doubled, 48 bars make 96. Leaving out the Pattern's repeats would give 24 and 48, which
    // would pass, so both counts have to be in the product.
    EXPECT_EQ(checkSectionStretch(section, 2.0).getErrorMessage(), "The Section would be longer than 64 bars");
}
} // namespace

namespace
{
// A 4-bar Verse on the 1/16 grid, two Patterns, the second repeated.
Project verseOnSixteenths()
{
    // The Patterns fill 8 and 2 x 4 beats, 16 in all. No grid is set here: the 1/16 grid is what
    // the builder gives by default, and the grid checks below depend on it.
    return aProject().sections({aSection("Verse").patterns(
        {aPattern("A")
             .category("Test")
             .length(8.0)
             .notes({fixedNote("a", 0.25, 0.75), fixedNote("b", 7.5)})
             .pedals({aPedal("p").at(1.0).lasting(2.0)}),
         aPattern("B").category("Test").length(4.0).repeats(2).notes({fixedNote("c", 2.0, 2.0)})})});
}

// Compares the message without asking for failure first: a juce::Result that succeeded has an
// empty message, so a match with a non-empty text proves the refusal too.
void expectStretchRefused(Project project, int sectionIndex, double factor, const juce::String& message)
{
    const auto before = project;
    const auto result = stretchSection(project, sectionIndex, factor);
    EXPECT_EQ(result.getErrorMessage(), message);
    EXPECT_TRUE(sameProject(project, before, false));
}
} // namespace

// The factor multiplies times, so 0.5 means twice as fast. Lengths, starts and durations shrink
// alike while repeat counts stay: 16 beats become 4 + 2 x 2 = 8.
TEST(StretchSection, TwiceAsFastHalvesEveryTimeAndRefinesTheGrid)
{
    auto project = verseOnSixteenths();
    ASSERT_EQ(stretchSection(project, 0, 0.5).getErrorMessage(), juce::String());

    const auto& sequence = project.sections[0].sequence;
    ASSERT_EQ(sequence.size(), 2u);
    EXPECT_EQ(sequence[0].lengthBeats, 4.0);
    EXPECT_EQ(sequence[1].lengthBeats, 2.0);
    EXPECT_EQ(sequence[1].repeatCount, 2);
    // Halving moves the start at 0.25 to 0.125, which is no line of a 1/16 grid with steps of 0.25
    // beats. The 1/32 grid has a line there, so the note needs no free timing.
    EXPECT_EQ(sequence[0].quantization, Quantization::thirtySecond);
    EXPECT_EQ(sequence[1].quantization, Quantization::thirtySecond);

    const auto& a = sequence[0].notes[0];
    EXPECT_EQ(a.startBeat, 0.125);
    EXPECT_EQ(a.durationBeats, 0.375);
    EXPECT_FALSE(a.freeTiming); // on the finer grid
    EXPECT_EQ(sequence[0].notes[1].startBeat, 3.75);
    EXPECT_EQ(sequence[1].notes[0].startBeat, 1.0);
    EXPECT_EQ(sequence[1].notes[0].durationBeats, 1.0);
    EXPECT_EQ(sequence[0].pedal[0].startBeat, 0.5);
    EXPECT_EQ(sequence[0].pedal[0].durationBeats, 1.0);
    EXPECT_EQ(sectionLengthBeats(project.sections[0]), 8.0);
}

// Doubled, a start on a 1/16 line lands on such a line again, as 0.25 becomes 0.5. The length
// grows to 16 + 2 x 8 = 32 beats.
TEST(StretchSection, TwiceAsSlowDoublesEveryTimeAndKeepsTheGrid)
{
    auto project = verseOnSixteenths();
    ASSERT_EQ(stretchSection(project, 0, 2.0).getErrorMessage(), juce::String());

    const auto& sequence = project.sections[0].sequence;
    EXPECT_EQ(sequence[0].lengthBeats, 16.0);
    EXPECT_EQ(sequence[0].quantization, Quantization::sixteenth);
    EXPECT_EQ(sequence[0].notes[0].startBeat, 0.5);
    EXPECT_EQ(sequence[0].notes[0].durationBeats, 1.5);
    EXPECT_EQ(sequence[0].pedal[0].startBeat, 2.0);
    EXPECT_EQ(sequence[1].notes[0].startBeat, 4.0);
    EXPECT_EQ(sectionLengthBeats(project.sections[0]), 32.0);
}

TEST(StretchSection, FasterPlayingRefinesEachGridOneStepAndFlagsStartsLeftOffIt)
{
    struct Case
    {
        Quantization before;
        Quantization fast; // after x0.5; x2 keeps the grid
    } const cases[] = {
        {Quantization::quarter, Quantization::eighth},
        {Quantization::eighth, Quantization::sixteenth},
        {Quantization::sixteenth, Quantization::thirtySecond},
        {Quantization::thirtySecond, Quantization::thirtySecond},
        {Quantization::free, Quantization::free},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.before));
        const auto song = projectWith({makePattern("A", "Test", 8.0, 1, c.before)});

        auto fast = song;
        ASSERT_EQ(stretchSection(fast, 0, 0.5).getErrorMessage(), juce::String());
        EXPECT_EQ(fast.sections[0].sequence[0].quantization, c.fast);

        auto slow = song;
        ASSERT_EQ(stretchSection(slow, 0, 2.0).getErrorMessage(), juce::String());
        EXPECT_EQ(slow.sections[0].sequence[0].quantization, c.before);
    }

    // A 1/32 start halved falls between 1/32 lines: it keeps its time as free timing.
    auto project = projectWith({aPattern("A")
                                    .category("Test")
                                    .length(8.0)
                                    .quantized(Quantization::thirtySecond)
                                    .notes({fixedNote("off", 0.125), fixedNote("on", 0.25)})});
    ASSERT_EQ(stretchSection(project, 0, 0.5).getErrorMessage(), juce::String());
    const auto& notes = project.sections[0].sequence[0].notes;
    // 0.125 halved is 0.0625, half a step of the 1/32 grid, and there is no finer grid to move to;
    // 0.25 halved is 0.125 and stays on a line.
    EXPECT_EQ(notes[0].startBeat, 0.0625);
    EXPECT_TRUE(notes[0].freeTiming);
    EXPECT_FALSE(notes[1].freeTiming);
}

TEST(StretchSection, RefusesWhatTheStretchCheckRefusesAndLeavesTheSongAlone)
{
    const auto song = verseOnSixteenths(); // 16 beats

    expectStretchRefused(song, 1, 2.0, "Choose a Section to stretch");
    expectStretchRefused(song, -1, 2.0, "Choose a Section to stretch");
    expectStretchRefused(song, 0, 0.0, "Choose a Section to stretch");
    expectStretchRefused(song, 0, std::numeric_limits<double>::quiet_NaN(), "Choose a Section to stretch");
    expectStretchRefused(song, 0, 0.125, "The Section would be shorter than one bar");
    expectStretchRefused(song, 0, 32.0, "The Section would be longer than 64 bars");

    auto bound = song;
    bound.sections[0].hasProgression = true;
    bound.sections[0].sequence[1].progression = {fixedNote("chord", 0.0, 4.0)};
    expectStretchRefused(bound, 0, 2.0,
                         "The progression sets this Section's length, so it cannot play faster or slower.");

    // The Section's own repeats count towards the 64 bars.
    auto repeated = song;
    // 9 times 4 bars make 36, doubled 72. A single pass would make 8 and be allowed.
    repeated.sections[0].repeatCount = 9;
    expectStretchRefused(repeated, 0, 2.0, "The Section would be longer than 64 bars");
}

namespace
{
// Verse (index 0) follows a sounding progression over 8 beats: a 4-beat
// Pattern one octave up, repeated twice, with a chord on beat 2. Chorus
// (index 1) has 4 beats with one note and its own old progression.
Project verseAndChorus()
{
    // The register offsets differ, 1 against -1, so a chord copied without correcting its octave
    // would sound two octaves too low in the Chorus. The lengths differ too, so the copy has to
    // lengthen the Chorus.
    return aProject().sections(
        {aSection("Verse").withProgression().progressionSound().patterns(
             {aPattern("V").category("Test").length(4.0).repeats(2).registerOffset(1).progression(
                 {fixedNote("c", 2.0, 2.0, 48)})}),
         aSection("Chorus").withProgression().patterns({aPattern("C")
                                                            .category("Test")
                                                            .length(4.0)
                                                            .registerOffset(-1)
                                                            .notes({fixedNote("n", 1.0)})
                                                            .progression({fixedNote("old", 0.0, 4.0, 50)})})});
}

void expectCopyRefused(Project project, int target, int source, const juce::String& message)
{
    const auto before = project;
    EXPECT_EQ(copyProgressionInto(project, target, source).getErrorMessage(), message);
    EXPECT_TRUE(sameProject(project, before, false));
}
} // namespace

TEST(CopyProgressionInto, TheTargetTakesTheSourcesLengthChordsAndSound)
{
    auto project = verseAndChorus();
    ASSERT_EQ(copyProgressionInto(project, 1, 0).getErrorMessage(), juce::String());

    const auto& chorus = project.sections[1];
    EXPECT_TRUE(chorus.hasProgression);
    EXPECT_TRUE(chorus.progressionSound);
    EXPECT_EQ(sectionLengthBeats(chorus), 8.0);
    EXPECT_EQ(project.sections[0].name, "Verse"); // the source stays as it was
    EXPECT_TRUE(sameSection(project.sections[0], verseAndChorus().sections[0], false, false));

    // The old chord is gone; the note stays; each copied chord lies in the
    // Pattern it starts in and sounds at the octave it had in the Verse.
    const auto flat = flattenSection(project, 1).performance;
    // Flattening writes out the repeats and counts beats from the Section's start, so these checks
    // do not depend on how the Chorus is divided into Patterns.
    ASSERT_EQ(flat.notes.size(), 1u);
    EXPECT_EQ(flat.notes[0].startBeat, 1.0);
    // The Verse's chord sits at beat 2 of a 4-beat Pattern played twice, so it sounds at 2 and at
    // 6.
    ASSERT_EQ(flat.progression.size(), 2u);
    EXPECT_EQ(flat.progression[0].startBeat, 2.0);
    EXPECT_EQ(flat.progression[1].startBeat, 6.0);

    for (const auto& chord : flat.progression)
    {
        // The Verse's offset of 1 makes the chord sound one octave up. The Chorus's offset is -1,
        // so the stored octave must be 2 for the two to add up to 1 again; the fixed pitch 48 is
        // not changed.
        EXPECT_EQ(chord.octave, 1);
        EXPECT_EQ(chord.target.fixedMidiNote, 48);
    }

    // Read from the stored Patterns because flattening gives events ids of its own form. The
    // repeat number in the id keeps the two copies of chord c apart.
    juce::StringArray storedIds;

    for (const auto& pattern : chorus.sequence)
        for (const auto& chord : pattern.progression)
            storedIds.add(chord.id);

    EXPECT_EQ(storedIds, juce::StringArray({"copied-section:0:0:c", "copied-section:0:1:c"}));
}

TEST(CopyProgressionInto, CopiesASilentProgressionSilent)
{
    auto project = verseAndChorus();
    project.sections[0].progressionSound = false;
    // The target starts with the opposite value, so the test fails if the flag can be switched on
    // by a copy but not off.
    project.sections[1].progressionSound = true;

    ASSERT_EQ(copyProgressionInto(project, 1, 0).getErrorMessage(), juce::String());
    EXPECT_FALSE(project.sections[1].progressionSound);
}

TEST(CopyProgressionInto, RefusesWithoutChangingTheSong)
{
    const auto song = verseAndChorus();
    const juce::String another = "Choose another Section to copy its progression";

    expectCopyRefused(song, 0, 0, another);
    expectCopyRefused(song, 2, 0, another);
    expectCopyRefused(song, 1, -1, another);

    auto silent = song;
    silent.sections[0].hasProgression = false;
    expectCopyRefused(silent, 1, 0, "Verse has no progression");

    // The Chorus must shrink to the source's 2 beats, but its note starts at beat 3.
    auto shortVerse = song;
    shortVerse.sections[0].sequence[0] =
        aPattern("V").category("Test").length(2.0).progression({fixedNote("c", 0.0, 2.0)});
    // At its usual beat 1 the note would still fit into 2 beats, so it is moved to 3 to make the
    // shortening fail.
    shortVerse.sections[1].sequence[0].notes[0].startBeat = 3.0;
    expectCopyRefused(shortVerse, 1, 0,
                      "Notes start beyond that duration. Move or remove them before shortening the Section.");
}

namespace
{
// Sections A, B, C, ... each with one Pattern whose name is the Section's.
Project lettered(int count, int active)
{
    std::vector<Section> sections;
    for (int i = 0; i < count; ++i)
    {
        const auto name = juce::String::charToString((juce::juce_wchar)('A' + i));
        sections.push_back(aSection(name).patterns({makePattern(name, "Keys")}));
    }
    return aProject().sections(std::move(sections)).activeSection(active);
}

juce::String namesOf(const Project& project)
{
    juce::String names;
    for (const auto& section : project.sections)
        names << section.name;
    return names;
}

// Takes the command as a callable, so commands with different arguments share one check. The
// active index is compared separately, so the check does not depend on whether sameProject looks
// at it.
void expectListRefused(const Project& before, const std::function<juce::Result(Project&)>& change)
{
    auto project = before;
    EXPECT_TRUE(change(project).failed());
    EXPECT_TRUE(sameProject(project, before, false));
    EXPECT_EQ(project.activeSectionIndex, before.activeSectionIndex);
}
} // namespace

TEST(AddSection, AppendsAFreshNumberedSectionAndMakesItActive)
{
    for (const auto active : {0, 2})
    {
        auto song = lettered(3, active);
        ASSERT_TRUE(addSection(song).wasOk());
        EXPECT_EQ(namesOf(song), "ABCSection 4");
        expectFreshSection(song.sections.back(), "Section 4");
        EXPECT_EQ(song.activeSectionIndex, 3);
        EXPECT_TRUE(validateProject(song).wasOk());
    }

    // A full song takes no more, and a song without Sections is refused instead of being given its
    // first one.
    expectListRefused(lettered(maxSectionsPerSong, 0), addSection);
    expectListRefused(aProject().sections({}), addSection);
}

TEST(DeleteSection, RemovesTheSectionAndKeepsTheActiveOneActive)
{
    struct Case
    {
        int count, active, removed;
        const char* left;
        int activeAfter;
    };
    // The index drops by one when a Section before the active one goes, or when the active one was
    // last: with C active at 2, removing C leaves B at 1. Otherwise the number stays and may now
    // point to the successor.
    const Case cases[] = {
        {3, 1, 0, "BC", 0}, // before the active one: it moves down
        {3, 1, 2, "AB", 1}, // after it: it stays
        {3, 1, 1, "AC", 1}, // the active one: its successor takes over
        {3, 2, 2, "AB", 1}, // the active last one: its predecessor takes over
        {3, 0, 0, "BC", 0}, // the active first one
    };
    for (const auto& c : cases)
    {
        auto song = lettered(c.count, c.active);
        ASSERT_TRUE(deleteSection(song, c.removed).wasOk()) << c.removed;
        EXPECT_EQ(namesOf(song), c.left) << c.removed;
        EXPECT_EQ(song.activeSectionIndex, c.activeAfter) << c.active << " " << c.removed;
    }

    // The only Section gives way to a fresh one.
    auto single = lettered(1, 0);
    ASSERT_TRUE(deleteSection(single, 0).wasOk());
    ASSERT_EQ(single.sections.size(), 1u);
    expectFreshSection(single.sections[0], "Section 1");
    EXPECT_EQ(single.activeSectionIndex, 0);

    for (const auto bad : {-1, 3})
        expectListRefused(lettered(3, 1), [bad](Project& p) { return deleteSection(p, bad); });
}

TEST(DuplicateSection, InsertsTheCopyAfterItsSourceAndMakesItActive)
{
    struct Case
    {
        int source;
        const char* names;
    };
    const Case cases[] = {{0, "AABC"}, {1, "ABBC"}, {2, "ABCC"}};
    for (const auto& c : cases)
    {
        // C is active at the start, so the new index cannot come from the old active one:
        // duplicating A must give 1.
        auto song = lettered(3, 2);
        ASSERT_TRUE(duplicateSection(song, c.source).wasOk());
        EXPECT_EQ(namesOf(song), c.names);
        EXPECT_EQ(song.activeSectionIndex, c.source + 1);
        EXPECT_TRUE(sameSection(song.sections[(size_t)c.source + 1], song.sections[(size_t)c.source], true, true));
    }

    for (const auto bad : {-1, 3})
        expectListRefused(lettered(3, 1), [bad](Project& p) { return duplicateSection(p, bad); });
    expectListRefused(lettered(maxSectionsPerSong, 0), [](Project& p) { return duplicateSection(p, 0); });
}

TEST(MoveSection, MovesToTheGapAndFollowsTheActiveSection)
{
    // A gap is a place between Sections, not an index: gap 0 lies before the first of four and gap
    // 4 after the last. Taking the Section out shifts those behind it, so a move to the right ends
    // at gap - 1, as from 0 to gap 4 gives 3, while a move to the left ends at the gap itself.
    struct Case
    {
        int from, gap, active;
        const char* names;
        int movedTo, activeAfter;
    };
    const Case cases[] = {
        {0, 4, 2, "BCDA", 3, 1}, // first to last, passing the active one
        {3, 0, 2, "DABC", 0, 3}, // last to first, passing the active one
        {1, 3, 2, "ACBD", 2, 1}, // onto the active one's place from before it
        {3, 2, 2, "ABDC", 2, 3}, // onto the active one's place from after it
        {0, 2, 3, "BACD", 1, 3}, // the active one lies beyond the move
        {2, 0, 2, "CABD", 0, 0}, // the active one moves itself
        {1, 9, 1, "ACDB", 3, 3}, // a gap past the end is the last one
    };
    for (const auto& c : cases)
    {
        auto song = lettered(4, c.active);
        // Starts at a value no successful move can report, so a command that fails to write it is
        // caught.
        int movedTo = -1;
        ASSERT_TRUE(moveSection(song, c.from, c.gap, &movedTo).wasOk()) << c.from << " " << c.gap;
        EXPECT_EQ(namesOf(song), c.names) << c.from << " " << c.gap;
        EXPECT_EQ(movedTo, c.movedTo) << c.from << " " << c.gap;
        EXPECT_EQ(song.activeSectionIndex, c.activeAfter) << c.from << " " << c.gap;
    }

    // The gaps on either side of a Section leave it where it is.
    for (const auto gap : {1, 2})
        expectListRefused(lettered(4, 0), [gap](Project& p) { return moveSection(p, 1, gap); });
    // Four Sections have indexes 0 to 3. The calls here leave out the pointer for the new index,
    // which is optional.
    for (const auto from : {-1, 4})
        expectListRefused(lettered(4, 0), [from](Project& p) { return moveSection(p, from, 0); });
    expectListRefused(lettered(1, 0), [](Project& p) { return moveSection(p, 0, 1); });
}

TEST(SetNotesHeld, HoldsAndReleasesTheNamedNotesInEveryPattern)
{
    // The id a occurs in both Patterns of A and again in B, so the call must reach every Pattern
    // of the chosen Section and none beyond it. The build call gives auto a Project instead of the
    // builder.
    auto song = aProject().sections(
        {aSection("A").patterns({aPattern("P1").length(4.0).notes({fixedNote("a", 0.0), fixedNote("b", 1.0)}),
                                 aPattern("P2").length(4.0).notes({fixedNote("a", 0.0), fixedNote("c", 2.0)})}),
         aSection("B").patterns({aPattern("P3").length(4.0).notes({fixedNote("a", 0.0)})})}).build();
    const auto held = [&song](int section, int pattern, int note)
    { return song.sections[(size_t)section].sequence[(size_t)pattern].notes[(size_t)note].hold; };

    ASSERT_TRUE(setNotesHeld(song, 0, {"a", "c"}, true).wasOk());
    EXPECT_TRUE(held(0, 0, 0));
    EXPECT_FALSE(held(0, 0, 1));
    EXPECT_TRUE(held(0, 1, 0));
    EXPECT_TRUE(held(0, 1, 1));
    EXPECT_FALSE(held(1, 0, 0)) << "another Section's note of the same id";

    ASSERT_TRUE(setNotesHeld(song, 0, {"c"}, false).wasOk());
    EXPECT_TRUE(held(0, 0, 0));
    EXPECT_FALSE(held(0, 1, 1));

    for (const auto bad : {-1, 2})
        expectListRefused(song, [bad](Project& p) { return setNotesHeld(p, bad, {"a"}, true); });
}
