/*
 * Checks the song validator by the exact message it returns: the path of the faulty value, a colon
 * and the broken rule. Many tests hand a table to expectCases, which applies each row's change to
 * a new valid Project and compares the outcome, with "ok" standing for success. Because validation
 * stops at the first fault, the order of the checks is part of what is tested, and rows with
 * several faults fix that order. Further tests cover values that only older files carry, a Pattern
 * or its modifiers checked alone, and the voice lists of old files.
 */
#include "model/ProjectValidation.h"

#include "model/ChordSymbols.h"
#include "support/SongBuilders.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace Dunvane;
using Dunvane::test::aPattern;
using Dunvane::test::aProject;
using Dunvane::test::aSection;
using Dunvane::test::fixedNote;
using Dunvane::test::makePedal;

namespace
{
// Every ordered comparison with NaN is false, so a check that only asks whether a value is too
// small or too large would let it pass.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Six fixed notes and one pedal hold; every Pattern reuses the same ids.
Performance makePattern()
{
    std::vector<NoteEvent> notes;

    // Ids count from 1 while indexes count from 0, so notes[5] is "note-user-6". Starts run from
    // 0.0 to 2.5 and pitches from 60 to 65, all inside the four-beat Pattern.
    for (int i = 0; i < 6; ++i)
        notes.push_back(fixedNote("note-user-" + juce::String(i + 1), i * 0.5, 0.5, 60 + i));

    return aPattern("Verse groove")
        .category("Groove")
        .length(4.0)
        .notes(notes)
        .pedals({makePedal("pedal-user-1", 0.0)});
}

// Three Sections in written mode; the second holds two Patterns, so the
// Patterns in document order are [0][0], [1][0], [1][1], [2][0].
Project makeProject()
{
    return aProject().sections({aSection("Section 1").patterns({makePattern()}),
                                aSection("Section 2").patterns({makePattern(), makePattern()}),
                                aSection("Section 3").patterns({makePattern()})});
}

// One, two and one Patterns in the three Sections. It sizes the legacy list below, so it must
// change together with makeProject.
constexpr std::size_t patternCount = 4;

// at() throws on a wrong index instead of reading past the end, so a mistake in a table row shows
// up as a failure. The reference goes stale once the list of Sections grows or is cleared.
Section& sectionAt(Project& project, std::size_t s)
{
    return project.sections.at(s);
}

Performance& patternAt(Project& project, std::size_t s, std::size_t j)
{
    return sectionAt(project, s).sequence.at(j);
}

NoteEvent& noteAt(Project& project, std::size_t s, std::size_t j, std::size_t i)
{
    return patternAt(project, s, j).notes.at(i);
}

// Takes the first hold, which is the only one makePattern creates.
PedalEvent& pedalAt(Project& project, std::size_t s, std::size_t j)
{
    return patternAt(project, s, j).pedal.at(0);
}

PerformanceModifiers& modifiersAt(Project& project, std::size_t s, std::size_t j)
{
    return patternAt(project, s, j).modifiers;
}

// Gives the Section a progression with one fixed chord tone per given pitch.
void addProgression(Project& project, std::size_t s, std::size_t j, std::vector<int> pitches)
{
    // Without this flag the validator rejects a Pattern that holds progression events, so the
    // helper sets it along with them.
    sectionAt(project, s).hasProgression = true;

    for (const auto pitch : pitches)
    {
        auto& progression = patternAt(project, s, j).progression;
        // The id comes from the current size, giving "progression-0", then "progression-1". These
        // never clash with the ids of makePattern, so a Pattern filled this way stays valid.
        progression.push_back(
            fixedNote("progression-" + juce::String(static_cast<int>(progression.size())), 0.0, 0.5, pitch));
    }
}

// The plain juce::String constructor expects ASCII, so multi-byte characters have to go through
// fromUTF8.
juce::String utf8(const char* bytes)
{
    return juce::String::fromUTF8(bytes);
}

// Turns a result into one string, so a single comparison covers both success and the message.
// std::string also prints readably when an expectation fails.
std::string messageOf(const juce::Result& result)
{
    return result.wasOk() ? std::string("ok") : result.getErrorMessage().toStdString();
}

// expected "ok" means the Project must pass.
struct Case
{
    const char* label;
    // Edits the valid Project in place. A row should introduce just the faults it is about, since
    // only the first one found is reported.
    std::function<void(Project&)> change;
    std::string expected;
};

// The trace puts the row's label into a failure message, and EXPECT instead of ASSERT lets the
// remaining rows run after one fails.
void expectCases(const std::vector<Case>& cases)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        auto project = makeProject();
        c.change(project);
        EXPECT_EQ(messageOf(validateProject(project)), c.expected);
    }
}

// Path prefixes for the second Section, its two Patterns, and the third note and the modifiers of
// the second Pattern. Each builds on those above it, so their order matters: strings at this level
// are initialized from top to bottom.
const std::string s1 = "$.sections[1]";
const std::string p10 = s1 + ".sequence[0]";
const std::string p11 = s1 + ".sequence[1]";
const std::string n11_2 = p11 + ".notes[2]";
const std::string m11 = p11 + ".modifiers";
} // namespace

// The tables depend on this: a fault in the base song would be reported by the rows in place of
// their own.
TEST(ProjectValidation, TheBaseProjectPasses)
{
    EXPECT_EQ(messageOf(validateProject(makeProject())), "ok");
}

// The three indexes 2, 0 and 5 all differ, so a path that mixes them up cannot pass.
TEST(ProjectValidation, ReportsTheFullPathOfAFaultyVelocity)
{
    auto project = makeProject();
    noteAt(project, 2, 0, 5).velocity = 0;

    EXPECT_EQ(messageOf(validateProject(project)),
              "$.sections[2].sequence[0].notes[5].velocity: must be between 1 and 127");
}

// Most nested faults sit at Section 1, Pattern 1 and note 2, so a path that always printed index 0
// would fail. Rows follow the levels of the document: song, Section, Pattern, note, pedal,
// modifiers.
TEST(ProjectValidation, EveryRuleReportsItsPathAndText)
{
    // The version must match exactly, so the older 10 fails. With three Sections, 3 is the first
    // active index out of range. The repeated note id is taken from notes[1], and the later
    // notes[2] gets the blame. Two messages name no exact place: the written-mode rule gives
    // notes.target.basis without an index, and an infinite spread or humanize is reported on the
    // modifiers as a whole.
    expectCases({
        {"version", [](Project& p) { p.version = 10; }, "$.version: must be 11"},
        {"project name", [](Project& p) { p.name = ""; },
         "$.identity.name: must be trimmed, non-empty, and at most 256 bytes"},
        {"midi channel 0", [](Project& p) { p.midiChannel = 0; }, "$.midiChannel: must be between 1 and 16"},
        {"midi channel 17", [](Project& p) { p.midiChannel = 17; }, "$.midiChannel: must be between 1 and 16"},
        {"pitch source", [](Project& p) { p.pitchSource = static_cast<PitchSource>(3); },
         "$.pitchSource: unknown pitch source"},
        {"section playback mode", [](Project& p) { p.sectionPlaybackMode = static_cast<SectionPlaybackMode>(-1); },
         "$.sectionPlaybackMode: unknown section playback mode"},
        {"song scale root", [](Project& p) { p.scale.root = 12; }, "$.scale.root: must be between 0 and 11"},
        {"song scale name", [](Project& p) { p.scale.name = "Majestic"; }, "$.scale.name: unsupported scale"},
        {"preview chord rest", [](Project& p) { p.previewChord = "R"; },
         "$.previewChord: must describe a playable chord"},
        {"preview chord quality", [](Project& p) { p.previewChord = "Cmaj"; },
         "$.previewChord: unsupported chord quality 'maj'"},
        {"no sections", [](Project& p) { p.sections.clear(); }, "$.sections: must contain 1 to 64 sections"},
        {"active section too large", [](Project& p) { p.activeSectionIndex = 3; },
         "$.activeSectionIndex: must reference an existing section"},
        {"active section negative", [](Project& p) { p.activeSectionIndex = -1; },
         "$.activeSectionIndex: must reference an existing section"},

        {"progression sound without progression", [](Project& p) { sectionAt(p, 1).progressionSound = true; },
         s1 + ".progressionSound: requires a progression in this Section"},
        {"section scale root",
         [](Project& p) {
             // The name is a supported one, so only the root of -1 is at fault.
             sectionAt(p, 1).scale = ScaleSpec{-1, "Dorian"};
         },
         s1 + ".scale.root: must be between 0 and 11"},
        {"section scale name",
         [](Project& p) {
             // Here the root is in range and the name alone is unknown.
             sectionAt(p, 1).scale = ScaleSpec{2, "Nowhere"};
         },
         s1 + ".scale.name: unsupported scale"},
        {"section repeat count", [](Project& p) { sectionAt(p, 1).repeatCount = 9; },
         s1 + ".repeatCount: must be between 1 and 8"},
        {"section name", [](Project& p) { sectionAt(p, 1).name = " Verse"; },
         s1 + ".name: must be trimmed, non-empty, and at most 256 bytes"},
        {"empty sequence", [](Project& p) { sectionAt(p, 1).sequence.clear(); },
         s1 + ".sequence: must contain 1 to 16 patterns"},
        {"progression without a Section progression",
         [](Project& p) { patternAt(p, 1, 1).progression.push_back(fixedNote("progression-0", 0.0, 0.5, 48)); },
         p11 + ".progression: requires a progression in this Section"},
        {"written mode with an adaptive note", [](Project& p) { noteAt(p, 1, 1, 4).target.basis = TargetBasis::chord; },
         p11 + ".notes.target.basis: written notes must use fixed pitches"},

        {"pattern repeat count", [](Project& p) { patternAt(p, 1, 1).repeatCount = 0; },
         p11 + ".repeatCount: must be between 1 and 8"},
        {"pattern name", [](Project& p) { patternAt(p, 1, 1).name = "Groove\n"; },
         p11 + ".name: must be trimmed, non-empty, and at most 256 bytes"},
        {"pattern category", [](Project& p) { patternAt(p, 1, 1).category = ""; },
         p11 + ".category: must be trimmed, non-empty, and at most 256 bytes"},
        {"pattern length", [](Project& p) { patternAt(p, 1, 1).lengthBeats = 0.0; },
         p11 + ".lengthBeats: must be in (0, 256]"},
        {"pattern grid code", [](Project& p) { patternAt(p, 1, 1).quantization = static_cast<Quantization>(7); },
         p11 + ".quantization: unknown quantization"},
        {"negative pattern grid code",
         [](Project& p) { patternAt(p, 1, 1).quantization = static_cast<Quantization>(-1); },
         p11 + ".quantization: unknown quantization"},

        {"note id", [](Project& p) { noteAt(p, 1, 1, 2).id = "note-user-2"; },
         n11_2 + ".id: must be non-empty and unique"},
        {"note start", [](Project& p) { noteAt(p, 1, 1, 2).startBeat = -0.25; },
         n11_2 + ".startBeat: must be inside the performance"},
        {"note duration", [](Project& p) { noteAt(p, 1, 1, 2).durationBeats = 0.0; },
         n11_2 + ".durationBeats: must be in (0, 256]"},
        {"note velocity", [](Project& p) { noteAt(p, 1, 1, 2).velocity = 128; },
         n11_2 + ".velocity: must be between 1 and 127"},
        {"note chance", [](Project& p) { noteAt(p, 1, 1, 2).chance = 1.5; },
         n11_2 + ".chance: must be between 0 and 1"},
        {"note octave", [](Project& p) { noteAt(p, 1, 1, 2).octave = -5; },
         n11_2 + ".octave: must be between -4 and 4"},
        {"target index", [](Project& p) { noteAt(p, 1, 1, 2).target.index = 33; },
         n11_2 + ".target.index: must be between -32 and 32"},
        {"fixed pitch", [](Project& p) { noteAt(p, 1, 1, 2).target.fixedMidiNote = 128; },
         n11_2 + ".target.fixedMidiNote: must be between 0 and 127"},
        {"chromatic offset", [](Project& p) { noteAt(p, 1, 1, 2).target.chromaticOffset = -3; },
         n11_2 + ".target.chromaticOffset: must be between -2 and 2"},
        {"scale position on an adaptive note",
         [](Project& p)
         {
             // Written mode forbids a scale basis too, so the song leaves that mode to keep the
             // scale position as the only fault.
             p.pitchSource = PitchSource::scale;
             noteAt(p, 1, 1, 2).target.basis = TargetBasis::scale;
             noteAt(p, 1, 1, 2).scalePosition = ScalePosition{0, 7, 0};
         },
         n11_2 + ".scalePosition: requires a fixed target"},
        {"scale position degree count",
         [](Project& p) {
             // 13 is one above the largest degree count, and degree 0 would fit any valid count.
             noteAt(p, 1, 1, 2).scalePosition = ScalePosition{0, 13, 0};
         },
         n11_2 + ".scalePosition.degreeCount: must be between 1 and 12"},
        {"scale position degree",
         [](Project& p) {
             // Degrees count from 0, so seven degrees run from 0 to 6 and 7 is the first one
             // outside.
             noteAt(p, 1, 1, 2).scalePosition = ScalePosition{7, 7, 0};
         },
         n11_2 + ".scalePosition.degree: must be inside degreeCount"},
        {"scale position octave",
         [](Project& p) {
             // Degree 6 is the last valid one of seven, which leaves the octave, one above its
             // limit of 12, as the only fault.
             noteAt(p, 1, 1, 2).scalePosition = ScalePosition{6, 7, 13};
         },
         n11_2 + ".scalePosition.octave: must be between -12 and 12"},

        {"pedal id", [](Project& p) { pedalAt(p, 1, 1).id = ""; }, p11 + ".pedal[0].id: must be non-empty and unique"},
        {"pedal start", [](Project& p) { pedalAt(p, 1, 1).startBeat = 4.0; },
         p11 + ".pedal[0].startBeat: must be inside the performance"},
        {"pedal duration", [](Project& p) { pedalAt(p, 1, 1).durationBeats = -1.0; },
         p11 + ".pedal[0].durationBeats: must be in (0, 256]"},
        {"pedal value", [](Project& p) { pedalAt(p, 1, 1).value = 128; },
         p11 + ".pedal[0].value: must be between 0 and 127"},

        {"infinite spread", [](Project& p) { modifiersAt(p, 1, 1).spread = infinity; },
         m11 + ": values must be finite"},
        {"infinite humanize", [](Project& p) { modifiersAt(p, 1, 1).humanize = -infinity; },
         m11 + ": values must be finite"},
        {"drift", [](Project& p) { modifiersAt(p, 1, 1).drift = -0.5; }, m11 + ".drift: drift must be between 0 and 1"},
        {"register offset", [](Project& p) { modifiersAt(p, 1, 1).registerOffset = 4; },
         m11 + ".registerOffset: must be between -3 and 3"},
        {"spread", [](Project& p) { modifiersAt(p, 1, 1).spread = 1.5; }, m11 + ".spread: must be between 0 and 1"},
        {"humanize", [](Project& p) { modifiersAt(p, 1, 1).humanize = -0.1; },
         m11 + ".humanize: must be between 0 and 1"},
        {"variation seed", [](Project& p) { modifiersAt(p, 1, 1).variationSeed = 4294967295u; },
         m11 + ".variationSeed: must fit a non-negative signed integer"},
    });
}

// Pairs of rows stand on both sides of a limit, so an off-by-one in a comparison fails one of
// them. Starts use a half-open range: 3.999 fits a four-beat Pattern and 4.0 does not. Durations
// include their upper end of 256 and are not tied to the Pattern, so a note of 256 beats passes
// inside four beats. The seed stops at 2147483647, the largest signed 32-bit value, although the
// field is unsigned.
TEST(ProjectValidation, LimitsAreInclusiveWhereTheyShouldBe)
{
    expectCases({
        {"64 sections pass",
         [](Project& p)
         {
             // The copies share their name and their event ids with the last Section, so this row
             // also shows that neither has to be unique across Sections.
             while (p.sections.size() < 64)
                 p.sections.push_back(p.sections.back());
         },
         "ok"},
        {"65 sections fail",
         [](Project& p)
         {
             // One Section more than the limit; the copies are valid in themselves, so only the
             // count can fail.
             while (p.sections.size() < 65)
                 p.sections.push_back(p.sections.back());
         },
         "$.sections: must contain 1 to 64 sections"},
        {"16 patterns pass", [](Project& p) { sectionAt(p, 0).sequence.resize(16, makePattern()); }, "ok"},
        {"17 patterns fail", [](Project& p) { sectionAt(p, 0).sequence.resize(17, makePattern()); },
         "$.sections[0].sequence: must contain 1 to 16 patterns"},
        {"last section active", [](Project& p) { p.activeSectionIndex = 2; }, "ok"},
        {"start exactly at the pattern length fails", [](Project& p) { noteAt(p, 0, 0, 0).startBeat = 4.0; },
         "$.sections[0].sequence[0].notes[0].startBeat: must be inside the performance"},
        {"start just below the pattern length passes", [](Project& p) { noteAt(p, 0, 0, 0).startBeat = 3.999; }, "ok"},
        {"duration of exactly 256 passes", [](Project& p) { noteAt(p, 0, 0, 0).durationBeats = 256.0; }, "ok"},
        {"duration above 256 fails", [](Project& p) { noteAt(p, 0, 0, 0).durationBeats = 256.001; },
         "$.sections[0].sequence[0].notes[0].durationBeats: must be in (0, 256]"},
        {"pattern length of exactly 256 passes", [](Project& p) { patternAt(p, 0, 0).lengthBeats = 256.0; }, "ok"},
        {"pattern repeat 8 passes", [](Project& p) { patternAt(p, 0, 0).repeatCount = 8; }, "ok"},
        {"chance 0 passes", [](Project& p) { noteAt(p, 0, 0, 0).chance = 0.0; }, "ok"},
        {"velocity 1 passes", [](Project& p) { noteAt(p, 0, 0, 0).velocity = 1; }, "ok"},
        {"pedal value -1 fails", [](Project& p) { pedalAt(p, 0, 0).value = -1; },
         "$.sections[0].sequence[0].pedal[0].value: must be between 0 and 127"},
        {"pedal value 0 passes", [](Project& p) { pedalAt(p, 0, 0).value = 0; }, "ok"},
        {"pedal start at the pattern length fails", [](Project& p) { pedalAt(p, 0, 0).startBeat = 4.0; },
         "$.sections[0].sequence[0].pedal[0].startBeat: must be inside the performance"},
        {"seed 2147483647 passes", [](Project& p) { modifiersAt(p, 0, 0).variationSeed = 2147483647u; }, "ok"},
        {"seed 2147483648 fails", [](Project& p) { modifiersAt(p, 0, 0).variationSeed = 2147483648u; },
         "$.sections[0].sequence[0].modifiers.variationSeed: must fit a non-negative signed integer"},
        {"modifiers at their upper ends pass",
         [](Project& p)
         {
             auto& m = modifiersAt(p, 0, 0);
             // Register offset 3 and 1.0 for spread, humanize and drift are all upper ends. The
             // seed is 0 here because its upper end has rows of its own.
             m = {3, 1.0, 1.0, 1.0, 0u};
         },
         "ok"},
        {"scale position at its ends passes",
         [](Project& p) {
             // Degree 11 is the last of twelve, and -12 is the lowest octave allowed.
             noteAt(p, 0, 0, 0).scalePosition = ScalePosition{11, 12, -12};
         },
         "ok"},
        {"progression sound with a progression passes",
         [](Project& p)
         {
             // addProgression also sets hasProgression, which is what makes progressionSound legal
             // in the next line.
             addProgression(p, 0, 0, {48, 52});
             sectionAt(p, 0).progressionSound = true;
         },
         "ok"},
        {"long scale alias and padded name pass",
         [](Project& p)
         {
             // Scale names are accepted with blanks around them, unlike the names of songs,
             // Sections and Patterns, which must be trimmed.
             p.scale = {9, " Natural Minor "};
             // 11 is the highest root, given here on a Section's own scale.
             sectionAt(p, 2).scale = ScaleSpec{11, "Dorian"};
         },
         "ok"},
        {"preview chord with bass passes", [](Project& p) { p.previewChord = "Am7/G"; }, "ok"},
    });
}

// A range check has to be phrased as "not inside the range" to catch NaN, since both "below" and
// "above" are false for it. Spread and humanize fail an earlier test for finite values and share
// its message, while drift answers with its range text.
TEST(ProjectValidation, NotANumberFailsEveryRangeCheck)
{
    // The lambdas call their parameter pr because p is already this path.
    const std::string p = "$.sections[0].sequence[0]";

    expectCases({
        {"pattern length", [](Project& pr) { patternAt(pr, 0, 0).lengthBeats = notANumber; },
         p + ".lengthBeats: must be in (0, 256]"},
        {"note start", [](Project& pr) { noteAt(pr, 0, 0, 1).startBeat = notANumber; },
         p + ".notes[1].startBeat: must be inside the performance"},
        {"infinite note start", [](Project& pr) { noteAt(pr, 0, 0, 1).startBeat = -infinity; },
         p + ".notes[1].startBeat: must be inside the performance"},
        {"note duration", [](Project& pr) { noteAt(pr, 0, 0, 1).durationBeats = notANumber; },
         p + ".notes[1].durationBeats: must be in (0, 256]"},
        {"note chance", [](Project& pr) { noteAt(pr, 0, 0, 1).chance = notANumber; },
         p + ".notes[1].chance: must be between 0 and 1"},
        {"pedal start", [](Project& pr) { pedalAt(pr, 0, 0).startBeat = notANumber; },
         p + ".pedal[0].startBeat: must be inside the performance"},
        {"pedal duration", [](Project& pr) { pedalAt(pr, 0, 0).durationBeats = notANumber; },
         p + ".pedal[0].durationBeats: must be in (0, 256]"},
        {"spread", [](Project& pr) { modifiersAt(pr, 0, 0).spread = notANumber; },
         p + ".modifiers: values must be finite"},
        {"humanize", [](Project& pr) { modifiersAt(pr, 0, 0).humanize = notANumber; },
         p + ".modifiers: values must be finite"},
        {"drift", [](Project& pr) { modifiersAt(pr, 0, 0).drift = notANumber; },
         p + ".modifiers.drift: drift must be between 0 and 1"},
    });
}

// The limit counts UTF-8 bytes, not characters, so the rows use characters of two, three and four
// bytes to separate the two measures.
TEST(ProjectValidation, NamesMustBeTrimmedNonEmptyAndAtMost256Bytes)
{
    const auto twoByte = utf8("\xc3\xa9");       // e acute
    const auto threeByte = utf8("\xe2\x82\xac"); // euro sign
    const auto fourByte = utf8("\xf0\x9f\x8e\xb9");

    // The same name is tried in three places, so a row stores only whether it passes and the loop
    // supplies each path.
    struct NameCase
    {
        const char* label;
        juce::String name;
        bool passes;
    };

    // 128 two-byte characters make exactly 256 bytes and pass; one more letter makes 257 bytes and
    // fails at only 129 characters. 85 three-byte characters plus one letter also give 256, while
    // 86 of them give 258. 64 four-byte characters give 256 again. Blanks inside a name are
    // allowed, but a blank or tab at either end is not.
    const std::vector<NameCase> cases{
        {"256 ascii bytes", juce::String::repeatedString("a", 256), true},
        {"257 ascii bytes", juce::String::repeatedString("a", 257), false},
        {"256 bytes of two-byte characters", juce::String::repeatedString(twoByte, 128), true},
        {"257 bytes, 129 characters", juce::String::repeatedString(twoByte, 128) + "a", false},
        {"256 bytes of three- and one-byte characters", juce::String::repeatedString(threeByte, 85) + "a", true},
        {"258 bytes of three-byte characters, 86 characters", juce::String::repeatedString(threeByte, 86), false},
        {"256 bytes of four-byte characters", juce::String::repeatedString(fourByte, 64), true},
        {"257 bytes ending in a four-byte character", "a" + juce::String::repeatedString(fourByte, 64), false},
        {"inner blanks", "Verse  groove", true},
        {"trailing blank", "Verse ", false},
        {"leading blank", " Verse", false},
        {"trailing tab", "Verse\t", false},
        {"blanks only", "   ", false},
        {"empty", "", false},
    };

    const std::string rule = ": must be trimmed, non-empty, and at most 256 bytes";

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);

        // Each place gets its own Project. With the bad name in all three at once, only the first
        // would be reported and the other two would go unchecked.
        auto projectNamed = makeProject();
        projectNamed.name = c.name;
        EXPECT_EQ(messageOf(validateProject(projectNamed)), c.passes ? "ok" : "$.identity.name" + rule);

        auto sectionNamed = makeProject();
        sectionAt(sectionNamed, 2).name = c.name;
        EXPECT_EQ(messageOf(validateProject(sectionNamed)), c.passes ? "ok" : "$.sections[2].name" + rule);

        auto categoryNamed = makeProject();
        patternAt(categoryNamed, 1, 1).category = c.name;
        EXPECT_EQ(messageOf(validateProject(categoryNamed)), c.passes ? "ok" : p11 + ".category" + rule);
    }
}

// The expected text is taken from parseChordSymbol instead of being spelled out, so rewording a
// parser message does not break this test. What it fixes is the path prefix and that the message
// is passed on unchanged.
TEST(ProjectValidation, PreviewChordFaultsPassTheParserMessageThrough)
{
    for (const juce::String chord : {"", "H7", "Cmaj", "C:0", "Xm"})
    {
        SCOPED_TRACE(chord.toStdString());
        ChordSymbol parsed;
        const auto expected = parseChordSymbol(chord, parsed);
        // Stops the test if a chord parses after all, because a successful result has no message
        // to compare with.
        ASSERT_TRUE(expected.failed());

        auto project = makeProject();
        project.previewChord = chord;
        EXPECT_EQ(messageOf(validateProject(project)), "$.previewChord: " + expected.getErrorMessage().toStdString());
    }
}

// The limit of 2048 covers notes, progression events and pedal holds together. A Pattern over it
// is rejected before its events are looked at, so an oversized list does not cost a check per
// event.
TEST(ProjectValidation, EventCountIsBoundedBeforeAnyEventIsChecked)
{
    // 1500 notes, 500 progression events and the rest pedal holds, so every list counts.
    const auto build = [](std::size_t total, bool withBrokenNote)
    {
        auto project = makeProject();
        auto& pattern = patternAt(project, 1, 1);
        sectionAt(project, 1).hasProgression = true;
        // The six notes and the hold from makePattern have to go, or the total would be seven too
        // high.
        pattern.notes.clear();
        pattern.pedal.clear();

        // i % 16 keeps the starts between 0.0 and 3.75, inside the four beats. Ids need their own
        // prefix per list, because they must be unique across all three.
        for (int i = 0; i < 1500; ++i)
            pattern.notes.push_back(fixedNote("note-" + juce::String(i), (i % 16) * 0.25, 0.5, 60));

        for (int i = 0; i < 500; ++i)
            pattern.progression.push_back(fixedNote("chord-" + juce::String(i), 0.0, 0.5, 48));

        // Counting from 2000 makes the loop add exactly total minus 2000 holds.
        for (std::size_t i = 2000; i < total; ++i)
            pattern.pedal.push_back(makePedal("pedal-" + juce::String(static_cast<int>(i)), 0.0));

        if (withBrokenNote)
            pattern.notes.front().velocity = 0;

        return project;
    };

    EXPECT_EQ(messageOf(validateProject(build(2048, false))), "ok");
    EXPECT_EQ(messageOf(validateProject(build(2049, false))), p11 + ": contains more than 2048 events");
    // The broken velocity is present here as well, yet the count is reported. The next line shows
    // the same note being found once the count is within the limit.
    EXPECT_EQ(messageOf(validateProject(build(2049, true))), p11 + ": contains more than 2048 events");
    EXPECT_EQ(messageOf(validateProject(build(2048, true))), p11 + ".notes[0].velocity: must be between 1 and 127");
}

// One set of ids spans notes, progression and pedal, and they are checked in that order. The event
// that meets an id already taken is the one reported, so a note that takes the pedal's id makes
// the pedal fail.
TEST(ProjectValidation, IdsAreUniqueAcrossTheListsOfOnePattern)
{
    // Ids are compared character by character, so case and a leading blank make a different id. An
    // id of nothing but blanks still counts as empty.
    expectCases({
        {"repeated note id fails on the later note", [](Project& p) { noteAt(p, 0, 0, 4).id = "note-user-2"; },
         "$.sections[0].sequence[0].notes[4].id: must be non-empty and unique"},
        {"note id repeated by the pedal fails on the pedal", [](Project& p) { pedalAt(p, 0, 0).id = "note-user-6"; },
         "$.sections[0].sequence[0].pedal[0].id: must be non-empty and unique"},
        {"a note taking the pedal id makes the pedal fail", [](Project& p) { noteAt(p, 0, 0, 0).id = "pedal-user-1"; },
         "$.sections[0].sequence[0].pedal[0].id: must be non-empty and unique"},
        {"progression event repeating a note id fails at its running index",
         [](Project& p)
         {
             // Six notes come first, so progression[1] is reported as notes[7].
             addProgression(p, 0, 0, {48, 52});
             patternAt(p, 0, 0).progression[1].id = "note-user-3";
         },
         "$.sections[0].sequence[0].notes[7].id: must be non-empty and unique"},
        {"the same ids in two Patterns pass", [](Project& p) { patternAt(p, 1, 1) = patternAt(p, 1, 0); }, "ok"},
        {"ids compare exactly by case", [](Project& p) { noteAt(p, 0, 0, 1).id = "NOTE-USER-1"; }, "ok"},
        {"ids compare exactly with padding", [](Project& p) { noteAt(p, 0, 0, 1).id = " note-user-1"; }, "ok"},
        {"a blank id fails", [](Project& p) { noteAt(p, 0, 0, 3).id = " \t"; },
         "$.sections[0].sequence[0].notes[3].id: must be non-empty and unique"},
    });
}

// Progression events are reported as if they followed the notes in one list: the printed index is
// the number of notes plus the position in the progression.
TEST(ProjectValidation, ProgressionEventsAreCheckedAfterTheNotesWithARunningIndex)
{
    expectCases({
        {"first progression event of six notes is notes[6]",
         [](Project& p)
         {
             addProgression(p, 2, 0, {48, 52});
             patternAt(p, 2, 0).progression[0].velocity = 0;
         },
         "$.sections[2].sequence[0].notes[6].velocity: must be between 1 and 127"},
        {"progression event with the scale basis in written mode",
         [](Project& p)
         {
             // Both pitches are fixed at first; the next line makes only the second one adaptive.
             // The rule for written mode thus covers progression events, and again its message has
             // no index.
             addProgression(p, 2, 0, {48, 52});
             patternAt(p, 2, 0).progression[1].target.basis = TargetBasis::scale;
         },
         "$.sections[2].sequence[0].notes.target.basis: written notes must use fixed pitches"},
        {"adaptive notes pass outside written mode",
         [](Project& p)
         {
             // Outside written mode the basis is free, both for the note and for the progression
             // event, and the two may differ.
             p.pitchSource = PitchSource::chordInput;
             addProgression(p, 2, 0, {48});
             patternAt(p, 2, 0).progression[0].target.basis = TargetBasis::scale;
             noteAt(p, 2, 0, 0).target.basis = TargetBasis::input;
         },
         "ok"},
    });
}

// Each row holds at least two faults and expects the one that is checked first. Moving a check in
// the validator changes which message a user sees, and a row here should fail. Together the rows
// run from the song's own fields through Sections and Patterns down to notes, pedal and modifiers.
TEST(ProjectValidation, TheFirstFaultWins)
{
    const std::string p00 = "$.sections[0].sequence[0]";

    expectCases({
        {"version before name",
         [](Project& p)
         {
             // A newer version fails just like an older one, and it is reported before anything
             // else is looked at.
             p.version = 12;
             p.name = "";
         },
         "$.version: must be 11"},
        {"playback mode before scale",
         [](Project& p)
         {
             p.sectionPlaybackMode = static_cast<SectionPlaybackMode>(2);
             p.scale.root = 20;
         },
         "$.sectionPlaybackMode: unknown section playback mode"},
        {"preview chord before sections",
         [](Project& p)
         {
             p.previewChord = "R";
             p.sections.clear();
         },
         "$.previewChord: must describe a playable chord"},
        {"section count before active index",
         [](Project& p)
         {
             // With no Sections left, no active index could be valid, so the count is the more
             // useful message.
             p.sections.clear();
             p.activeSectionIndex = 4;
         },
         "$.sections: must contain 1 to 64 sections"},
        {"progression sound before section scale",
         [](Project& p)
         {
             sectionAt(p, 0).progressionSound = true;
             sectionAt(p, 0).scale = ScaleSpec{0, "Unknown"};
         },
         "$.sections[0].progressionSound: requires a progression in this Section"},
        {"section repeat count before section name",
         [](Project& p)
         {
             sectionAt(p, 0).repeatCount = 0;
             sectionAt(p, 0).name = "";
         },
         "$.sections[0].repeatCount: must be between 1 and 8"},
        {"a Pattern of an earlier Section before a later Section header",
         [](Project& p)
         {
             // The walk goes depth first: all Patterns of a Section are finished before the name
             // of the next Section is read.
             noteAt(p, 0, 0, 5).octave = 5;
             sectionAt(p, 1).name = "";
         },
         p00 + ".notes[5].octave: must be between -4 and 4"},
        {"written basis of one Pattern before faults of the next",
         [](Project& p)
         {
             // The written-mode rule belongs to the checks of its own Pattern, not to a separate
             // pass over the whole song.
             noteAt(p, 1, 0, 0).target.basis = TargetBasis::chord;
             patternAt(p, 1, 1).repeatCount = 0;
         },
         p10 + ".notes.target.basis: written notes must use fixed pitches"},
        {"a faulty progression event before the progression being unwanted",
         [](Project& p) { patternAt(p, 0, 0).progression.push_back(fixedNote("progression-0", 9.0, 0.5, 48)); },
         p00 + ".notes[6].startBeat: must be inside the performance"},
        {"unwanted progression before the written basis",
         [](Project& p)
         {
             // One event breaks two rules here, as its Section has no progression and its basis is
             // not fixed. The row above this one shows that faults inside the event come before
             // both.
             auto chordTone = fixedNote("progression-0", 0.0, 0.5, 48);
             chordTone.target.basis = TargetBasis::chord;
             patternAt(p, 0, 0).progression.push_back(chordTone);
         },
         p00 + ".progression: requires a progression in this Section"},
        {"pattern name before category and length",
         [](Project& p)
         {
             patternAt(p, 0, 0).name = "";
             patternAt(p, 0, 0).category = "";
             patternAt(p, 0, 0).lengthBeats = -1.0;
         },
         p00 + ".name: must be trimmed, non-empty, and at most 256 bytes"},
        {"note start before velocity",
         [](Project& p)
         {
             noteAt(p, 0, 0, 3).startBeat = 5.0;
             noteAt(p, 0, 0, 3).velocity = 0;
         },
         p00 + ".notes[3].startBeat: must be inside the performance"},
        {"an earlier note's late check before a later note's id",
         [](Project& p)
         {
             // A degree count of 0 is one of the last checks on a note, while the id is the first.
             // The note at index 1 is still reported, because a note is checked completely before
             // the next one starts.
             noteAt(p, 0, 0, 1).scalePosition = ScalePosition{0, 0, 0};
             noteAt(p, 0, 0, 2).id = "";
         },
         p00 + ".notes[1].scalePosition.degreeCount: must be between 1 and 12"},
        {"fixed target needed before the degree count",
         [](Project& p)
         {
             // Leaving written mode keeps that rule out of the way, so the row compares only the
             // two scale position checks.
             p.pitchSource = PitchSource::scale;
             noteAt(p, 0, 0, 1).target.basis = TargetBasis::chord;
             noteAt(p, 0, 0, 1).scalePosition = ScalePosition{0, 0, 0};
         },
         p00 + ".notes[1].scalePosition: requires a fixed target"},
        {"notes before pedal events",
         [](Project& p)
         {
             // The pedal fault is set first but reported second; the order of the assignments has
             // no influence.
             pedalAt(p, 0, 0).value = 200;
             noteAt(p, 0, 0, 5).chance = -1.0;
         },
         p00 + ".notes[5].chance: must be between 0 and 1"},
        {"pedal events before modifiers",
         [](Project& p)
         {
             pedalAt(p, 0, 0).durationBeats = 0.0;
             modifiersAt(p, 0, 0).drift = 3.0;
         },
         p00 + ".pedal[0].durationBeats: must be in (0, 256]"},
        {"finite values before drift",
         [](Project& p)
         {
             // NaN in humanize wins although drift is also out of range, because the finite test
             // comes before the single ranges.
             modifiersAt(p, 0, 0).humanize = notANumber;
             modifiersAt(p, 0, 0).drift = 3.0;
         },
         p00 + ".modifiers: values must be finite"},
        {"register offset before spread",
         [](Project& p)
         {
             modifiersAt(p, 0, 0).spread = 2.0;
             modifiersAt(p, 0, 0).registerOffset = -4;
         },
         p00 + ".modifiers.registerOffset: must be between -3 and 3"},
        {"humanize before seed",
         [](Project& p)
         {
             // 4000000000 is above 2147483647, so the seed is a fault of its own that has to wait
             // for humanize.
             modifiersAt(p, 0, 0).humanize = 2.0;
             modifiersAt(p, 0, 0).variationSeed = 4000000000u;
         },
         p00 + ".modifiers.humanize: must be between 0 and 1"},
    });
}

// The size of the written JSON is tested only after every field has passed, so a song with a
// precise fault is never answered with the general size message.
TEST(ProjectValidation, TheSizeLimitIsTheLastCheck)
{
    // A single id this long pushes the Project's JSON past 4 MiB.
    const auto oversized = []
    {
        auto project = makeProject();
        // 4300000 characters exceed 4194304 bytes, which is 4 MiB. Ids have no length rule, unlike
        // names, so this is a way to reach the limit with an otherwise valid song.
        noteAt(project, 0, 0, 0).id = juce::String::repeatedString("x", 4300000);
        return project;
    };

    EXPECT_EQ(messageOf(validateProject(oversized())), "Project JSON exceeds the 4 MB limit");

    auto alsoBroken = oversized();
    // The fault sits in the last note of the last Section, so it is reported only if the whole
    // walk comes before the size test.
    noteAt(alsoBroken, 2, 0, 5).velocity = 0;
    EXPECT_EQ(messageOf(validateProject(alsoBroken)),
              "$.sections[2].sequence[0].notes[5].velocity: must be between 1 and 127");
}

// Entry k of the legacy list belongs to the k-th Pattern in document order, counted across
// Sections: l[0] is [0][0], l[1] is [1][0], l[2] is [1][1] and l[3] is [2][0].
TEST(ProjectValidation, LegacyValuesAreCheckedPerPatternInDocumentOrder)
{
    // Like Case, but the change may also edit the legacy list that is passed next to the Project.
    struct LegacyCase
    {
        const char* label;
        std::function<void(Project&, std::vector<LegacyPatternValues>&)> change;
        std::string expected;
    };

    // Six importance values for the notes of each Pattern, all in range.
    const auto validLegacy = []
    {
        LegacyPatternValues values;
        values.density = 0.5;
        // One importance per note of makePattern; a row that adds progression events has to
        // lengthen the list itself if those are to be checked.
        values.importance.assign(6, 1.0);
        return std::vector<LegacyPatternValues>(patternCount, values);
    };

    // Legacy values are checked at their place among the current ones, not in a pass of their own:
    // importance between chance and octave, density between drift and register offset. Lists may
    // be shorter than the song, in which case Patterns or events beyond the end have no legacy
    // value and are skipped.
    const std::vector<LegacyCase> cases{
        {"valid values pass", [](Project&, std::vector<LegacyPatternValues>&) {}, "ok"},
        {"importance of the third Pattern in document order",
         [](Project&, std::vector<LegacyPatternValues>& l) { l[2].importance[2] = 1.5; },
         n11_2 + ".importance: must be between 0 and 1"},
        {"importance of a progression event uses the running index",
         [](Project& p, std::vector<LegacyPatternValues>& l)
         {
             // Eight importance values cover six notes and then two progression events, so the
             // -0.1 at index 7 belongs to progression[1] and is reported as notes[7].
             addProgression(p, 2, 0, {48, 52});
             l[3].importance = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 0.0, -0.1};
         },
         "$.sections[2].sequence[0].notes[7].importance: must be between 0 and 1"},
        {"importance NaN", [](Project&, std::vector<LegacyPatternValues>& l) { l[0].importance[0] = notANumber; },
         "$.sections[0].sequence[0].notes[0].importance: must be between 0 and 1"},
        {"importance 0 and 1 pass",
         [](Project&, std::vector<LegacyPatternValues>& l) { l[0].importance = {0.0, 1.0, 0.0, 1.0, 0.0, 1.0}; }, "ok"},
        {"density", [](Project&, std::vector<LegacyPatternValues>& l) { l[1].density = 1.01; },
         p10 + ".modifiers.density: must be between 0 and 1"},
        {"density NaN", [](Project&, std::vector<LegacyPatternValues>& l) { l[3].density = notANumber; },
         "$.sections[2].sequence[0].modifiers.density: must be between 0 and 1"},
        {"chance before importance",
         [](Project& p, std::vector<LegacyPatternValues>& l)
         {
             // Both values of this note are out of range, and chance is checked first.
             noteAt(p, 1, 1, 2).chance = 2.0;
             l[2].importance[2] = 2.0;
         },
         n11_2 + ".chance: must be between 0 and 1"},
        {"importance before octave",
         [](Project& p, std::vector<LegacyPatternValues>& l)
         {
             // Octave 9 is out of range too, but it is checked only after importance.
             noteAt(p, 1, 1, 2).octave = 9;
             l[2].importance[2] = 2.0;
         },
         n11_2 + ".importance: must be between 0 and 1"},
        {"drift before density",
         [](Project& p, std::vector<LegacyPatternValues>& l)
         {
             // Drift and density are both too large, and the current field comes before the legacy
             // one.
             modifiersAt(p, 1, 1).drift = 2.0;
             l[2].density = 2.0;
         },
         m11 + ".drift: drift must be between 0 and 1"},
        {"density before register offset",
         [](Project& p, std::vector<LegacyPatternValues>& l)
         {
             // Density is in turn checked ahead of the register offset.
             modifiersAt(p, 1, 1).registerOffset = 9;
             l[2].density = 2.0;
         },
         m11 + ".density: must be between 0 and 1"},
        {"a short list leaves the later Patterns without legacy values",
         [](Project&, std::vector<LegacyPatternValues>& l)
         {
             // Two entries cover [0][0] and [1][0] only. A density of 0.0 is the inclusive lower
             // end, so the song passes.
             l.resize(2);
             l[1].density = 0.0;
         },
         "ok"},
        {"a short list still checks the Patterns it covers",
         [](Project&, std::vector<LegacyPatternValues>& l)
         {
             // Shortening the list does not switch the check off, as entry 1 still belongs to
             // [1][0].
             l.resize(2);
             l[1].density = -1.0;
         },
         p10 + ".modifiers.density: must be between 0 and 1"},
        {"a short importance list leaves the later events unchecked",
         [](Project&, std::vector<LegacyPatternValues>& l) { l[0].importance = {0.5}; }, "ok"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        auto project = makeProject();
        auto legacy = validLegacy();
        c.change(project, legacy);
        EXPECT_EQ(messageOf(validateProjectWithLegacyValues(project, &legacy)), c.expected);
    }
}

// A null pointer means there are no legacy values, and an empty list behaves like one that is too
// short for every Pattern.
TEST(ProjectValidation, WithoutLegacyValuesNothingLegacyIsChecked)
{
    auto project = makeProject();
    EXPECT_EQ(messageOf(validateProjectWithLegacyValues(project, nullptr)), "ok");

    const std::vector<LegacyPatternValues> empty;
    EXPECT_EQ(messageOf(validateProjectWithLegacyValues(project, &empty)), "ok");
}

// validatePerformance and validateModifiers put the given path in front of their messages, so a
// caller without a whole song can name the place itself.
TEST(ProjectValidation, APatternAloneIsReportedUnderTheGivenPath)
{
    auto pattern = makePattern();
    EXPECT_EQ(messageOf(validatePerformance(pattern, "Pattern", nullptr)), "ok");

    pattern.notes[1].velocity = 0;
    EXPECT_EQ(messageOf(validatePerformance(pattern, "Pattern", nullptr)),
              "Pattern.notes[1].velocity: must be between 1 and 127");

    // Starting again from a valid Pattern is needed, because the broken velocity would be reported
    // before the drift.
    pattern = makePattern();
    pattern.modifiers.drift = 2.0;
    EXPECT_EQ(messageOf(validatePerformance(pattern, "Pattern", nullptr)),
              "Pattern.modifiers.drift: drift must be between 0 and 1");

    // A Pattern checked alone is not bound by the song's pitch source or its Section's progression.
    pattern = makePattern();
    pattern.notes[0].target.basis = TargetBasis::chord;
    // No Section flag is available here, so validateProject is the one that enforces both this
    // rule and the one on the note's basis.
    pattern.progression.push_back(fixedNote("progression-0", 0.0, 0.5, 48));
    EXPECT_EQ(messageOf(validatePerformance(pattern, "Pattern", nullptr)), "ok");

    // The default modifiers pass without legacy values, which shows that the density is what fails
    // with them.
    LegacyPatternValues legacy;
    legacy.density = 2.0;
    EXPECT_EQ(messageOf(validateModifiers(PerformanceModifiers{}, "M", &legacy)), "M.density: must be between 0 and 1");
    EXPECT_EQ(messageOf(validateModifiers(PerformanceModifiers{}, "M", nullptr)), "ok");
}

// Voices are checked first and the notes' references after them. Within the voices the count comes
// first, then id range and name for each voice, and uniqueness last.
TEST(ProjectValidation, VoiceListsOfOldFiles)
{
    using Voices = std::vector<std::pair<std::uint32_t, juce::String>>;
    // Handed in as a prefix only. No Project exists in this test, so the expected texts repeat it
    // in full.
    const juce::String v = "$.sections[0].sequence[1]";

    // noteVoiceIds holds one entry per note, and its index appears in the message. The entries are
    // signed, so a row can contain -1.
    struct VoiceCase
    {
        const char* label;
        Voices voices;
        std::vector<int> noteVoiceIds;
        std::string expected;
    };

    Voices eight;
    // Ids run downwards from 7 to 0, so the row with eight voices also shows that they need not be
    // in ascending order.
    for (std::uint32_t id = 0; id < 8; ++id)
        eight.emplace_back(7 - id, "Voice " + juce::String(id));

    auto nine = eight;
    // Id 0 is already taken, so this list breaks two rules. The row expects the count to be
    // reported, which puts that check before uniqueness.
    nine.emplace_back(0, "Extra");

    // A note's voice id is only compared with the voices present: -1 and 40 get the same message
    // as an unused id such as 1. With voices 0 and 3, the notes {0, 3, 1} fail at notes[2]. A list
    // without notes passes, but one without voices does not.
    const std::vector<VoiceCase> cases{
        {"two voices referenced", {{0, "Lead"}, {3, "Bass"}}, {0, 3, 3, 0}, "ok"},
        {"eight voices", eight, {7, 0}, "ok"},
        {"no notes", {{5, "Lead"}}, {}, "ok"},
        {"no voices", {}, {}, "$.sections[0].sequence[1].voices: must contain 1 to 8 voices"},
        {"nine voices", nine, {}, "$.sections[0].sequence[1].voices: must contain 1 to 8 voices"},
        {"id 8", {{0, "Lead"}, {8, "Bass"}}, {}, "$.sections[0].sequence[1].voices[1].id: must be between 0 and 7"},
        {"blank name", {{0, "Lead"}, {1, " "}}, {}, "$.sections[0].sequence[1].voices[1].name: must not be empty"},
        {"duplicate id", {{2, "Lead"}, {2, "Bass"}}, {}, "$.sections[0].sequence[1].voices: voice ids must be unique"},
        {"name before uniqueness",
         {{2, "Lead"}, {2, ""}},
         {},
         "$.sections[0].sequence[1].voices[1].name: must not be empty"},
        {"range before name",
         {{0, "Lead"}, {9, ""}},
         {},
         "$.sections[0].sequence[1].voices[1].id: must be between 0 and 7"},
        {"voices before notes",
         {{1, "Lead"}, {1, "Bass"}},
         {4},
         "$.sections[0].sequence[1].voices: voice ids must be unique"},
        {"unknown voice id",
         {{0, "Lead"}, {3, "Bass"}},
         {0, 3, 1},
         "$.sections[0].sequence[1].notes[2].voiceId: does not reference a voice"},
        {"negative voice id",
         {{0, "Lead"}},
         {-1},
         "$.sections[0].sequence[1].notes[0].voiceId: does not reference a voice"},
        {"voice id beyond the range",
         {{0, "Lead"}},
         {0, 40},
         "$.sections[0].sequence[1].notes[1].voiceId: does not reference a voice"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(messageOf(validatePatternVoices({v, c.voices, c.noteVoiceIds})), c.expected);
    }
}
