/*
 * Checks the default values of the song records, the helpers that read them, and the comparisons
 * that decide whether two of them count as the same. A typical comparison test builds a project,
 * section or pattern, copies it, changes something in the copy and expects a verdict. The tests
 * follow the nesting of the data, from projects through sections and patterns down to notes and
 * pedal events. Several comparisons take bool arguments that bring a part in or leave it out, and
 * the tests pin down what they switch.
 */
#include "model/SongRecords.h"

#include "kit/Json.h"
#include "support/SongBuilders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace Dunvane;
using Dunvane::test::aNote;
using Dunvane::test::aPattern;
using Dunvane::test::aSection;
using Dunvane::test::makePattern;

namespace
{
// A Section of one 4-beat Pattern holding one note.
Section makeSection(const juce::String& name)
{
    return aSection(name).patterns(
        {aPattern("Pattern").category("Test").length(4.0).repeats(1).notes({aNote("note-user-1").at(0.0)})});
}

// Sections are named from 1, so makeProject(2) holds "Section 1" and "Section 2". Apart from that
// name they are identical, down to the id of their single note, and the other project fields keep
// their defaults.
Project makeProject(int sectionCount)
{
    Project project;

    for (int i = 0; i < sectionCount; ++i)
        project.sections.push_back(makeSection("Section " + juce::String(i + 1)));

    return project;
}
} // namespace

// The expected values are literals, so changing a default in the record fails here instead of
// silently altering what a new song looks like.
TEST(SongRecords, DefaultProjectIsTheEmptyStarterShape)
{
    const Project project;

    EXPECT_EQ(project.version, 11);
    EXPECT_EQ(project.name, "Main");
    EXPECT_EQ(project.midiChannel, 1);
    EXPECT_EQ(project.pitchSource, PitchSource::written);
    EXPECT_EQ(project.scale.root, 0);
    EXPECT_EQ(project.scale.name, "Major");
    EXPECT_EQ(project.previewChord, "Cmaj7");
    EXPECT_EQ(project.sectionPlaybackMode, SectionPlaybackMode::loopSection);
    EXPECT_TRUE(project.sections.empty());
    EXPECT_EQ(project.activeSectionIndex, 0);
    // The stored index is 0 even with no sections, so the accessor has to report -1 and a null
    // pointer rather than point at a section that does not exist.
    EXPECT_EQ(project.currentSectionIndex(), -1);
    EXPECT_EQ(project.currentSection(), nullptr);
}

TEST(SongRecords, DefaultRecordsCarryTheirDocumentedValues)
{
    const NoteEvent note;
    EXPECT_EQ(note.durationBeats, 0.5);
    EXPECT_EQ(note.velocity, 96);
    EXPECT_EQ(note.chance, 1.0);
    EXPECT_EQ(note.target.basis, TargetBasis::chord);
    EXPECT_EQ(note.target.fixedMidiNote, 60);
    EXPECT_FALSE(note.scalePosition.has_value());

    const PedalEvent pedal;
    EXPECT_EQ(pedal.durationBeats, 1.0);
    EXPECT_EQ(pedal.value, 127);

    const Performance pattern;
    EXPECT_EQ(pattern.lengthBeats, 4.0);
    EXPECT_EQ(pattern.quantization, Quantization::sixteenth);
    EXPECT_EQ(pattern.repeatCount, 1);
    EXPECT_EQ(pattern.modifiers.variationSeed, 1u);

    const Section section;
    EXPECT_EQ(section.name, "Section 1");
    EXPECT_EQ(section.repeatCount, 1);
    EXPECT_FALSE(section.hasProgression);
    EXPECT_FALSE(section.scale.has_value());
}

// With three sections the valid indices are 0 to 2, so 5 is read as 2 and -3 as 0.
TEST(SongRecords, CurrentSectionClampsTheActiveIndex)
{
    struct Case
    {
        int active;
        int expected;
    };

    for (const auto& c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{5, 2}, Case{-3, 0}})
    {
        SCOPED_TRACE(c.active);
        auto project = makeProject(3);
        project.activeSectionIndex = c.active;

        EXPECT_EQ(project.currentSectionIndex(), c.expected);
        // Comparing addresses proves that the caller gets the project's own section and not a
        // copy.
        EXPECT_EQ(project.currentSection(), &project.sections[static_cast<size_t>(c.expected)]);
    }
}

// The pattern repeats are added up first and the section repeat multiplies the sum: (4 * 2 + 3 *
// 1) * 2 = 22 beats.
TEST(SongRecords, SectionLengthCountsSectionAndPatternRepeats)
{
    Section section;
    section.repeatCount = 2;
    section.sequence = {makePattern("Pattern", "Test", 4.0, 2), makePattern("Pattern", "Test", 3.0, 1)};
    EXPECT_DOUBLE_EQ(sectionLengthBeats(section), 22.0);

    section.sequence.clear();
    EXPECT_EQ(sectionLengthBeats(section), 0.0);
}

// A section's own scale wins over the song scale. The addresses are compared, so a copy with equal
// contents would not pass, and the returned reference stays tied to the project it came from.
TEST(SongRecords, SectionScaleAtFallsBackToTheSongScale)
{
    auto project = makeProject(2);
    project.scale = {7, "Dorian"};
    project.sections[1].scale = ScaleSpec{2, "Blues"};

    EXPECT_EQ(&sectionScaleAt(project, 1), &*project.sections[1].scale);
    EXPECT_EQ(&sectionScale(project, project.sections[1]), &*project.sections[1].scale);

    // Index 0 is a real section without an own scale, while -1 and 2 lie outside the two sections.
    // Unlike the active index, these are not clamped: clamping 2 to 1 would return the "Blues"
    // scale and fail here.
    for (const int index : {-1, 0, 2})
    {
        SCOPED_TRACE(index);
        EXPECT_EQ(&sectionScaleAt(project, index), &project.scale);
    }
}

TEST(SongRecords, QuantizationSteps)
{
    EXPECT_EQ(quantizationStepBeats(Quantization::free), 0.0);
    EXPECT_EQ(quantizationStepBeats(Quantization::quarter), 1.0);
    EXPECT_EQ(quantizationStepBeats(Quantization::eighth), 0.5);
    EXPECT_EQ(quantizationStepBeats(Quantization::sixteenth), 0.25);
    EXPECT_EQ(quantizationStepBeats(Quantization::thirtySecond), 0.125);
    // Values outside the enum give 0.0, the same step as free, so an unknown number means no grid
    // rather than an arbitrary one.
    EXPECT_EQ(quantizationStepBeats(static_cast<Quantization>(9)), 0.0);
    EXPECT_EQ(quantizationStepBeats(static_cast<Quantization>(-1)), 0.0);
}

TEST(SameJsonNumber, EqualWhenTheWrittenTextIsEqual)
{
    EXPECT_TRUE(sameJsonNumber(1.0, 1.0));
    EXPECT_FALSE(sameJsonNumber(1.0, 1.5));

    // Neighbouring doubles that print alike cannot be told apart in a saved song.
    const auto a = 0.1;
    // The next double above 0.1 is the closest different value there is, which makes it the
    // hardest pair to tell apart in text.
    const auto b = std::nextafter(a, 1.0);
    ASSERT_NE(a, b);
    // The expectation is computed from numberText instead of being written as true or false, so
    // the test keeps holding if the number format gains or loses digits.
    EXPECT_EQ(sameJsonNumber(a, b), tavrel::json::numberText(a) == tavrel::json::numberText(b));

    // Whether -0 and 0 are alike follows the written text, not the comparison operator.
    EXPECT_EQ(sameJsonNumber(0.0, -0.0), tavrel::json::numberText(0.0) == tavrel::json::numberText(-0.0));
}

// sameScale treats "Natural Minor" as "Minor" and ignores surrounding spaces, but it stays case
// sensitive and compares the root.
TEST(SameScale, MapsLongNamesButSongSettingsDoNot)
{
    EXPECT_TRUE(sameScale({9, "Natural Minor"}, {9, "Minor"}));
    EXPECT_TRUE(sameScale({9, " Minor "}, {9, "Minor"}));
    EXPECT_FALSE(sameScale({9, "Minor"}, {2, "Minor"}));
    EXPECT_FALSE(sameScale({9, "Minor"}, {9, "minor"}));

    auto a = makeProject(1);
    auto b = a;
    // The same two spellings that sameScale accepts count as a change here, because the song
    // settings compare the scale name as written.
    a.scale = {9, "Natural Minor"};
    b.scale = {9, "Minor"};
    EXPECT_FALSE(sameSongSettings(a, b));
    EXPECT_FALSE(sameProject(a, b, false));
}

// The name, the section list and the active index are not song settings. The last check passes
// true to leave out the active index, so the verdict there comes from the name and the missing
// section.
TEST(SameProject, SongSettingsIgnoreNameSectionsAndActiveIndex)
{
    auto a = makeProject(2);
    auto b = a;
    b.name = "Other";
    b.activeSectionIndex = 1;
    b.sections.pop_back();

    EXPECT_TRUE(sameSongSettings(a, b));
    EXPECT_FALSE(sameProject(a, b, true));
}

// The third argument of sameProject decides whether the active index is ignored. With false,
// merely selecting another section makes two projects differ.
TEST(SameProject, ActiveSectionCountsUnlessIgnored)
{
    const auto a = makeProject(2);
    auto b = a;
    b.activeSectionIndex = 1;

    EXPECT_TRUE(sameProject(a, a, false));
    EXPECT_FALSE(sameProject(a, b, false));
    EXPECT_TRUE(sameProject(a, b, true));
}

// The table is written by hand, so a field added to the records is not covered until it gets a row
// here. Each edit must set a value that differs from what makeProject builds, or its row fails.
TEST(SameProject, EachChangedFieldIsNoticed)
{
    const auto base = makeProject(2);
    const std::vector<std::pair<const char*, std::function<void(Project&)>>> edits{
        {"version", [](Project& p) { p.version = 10; }},
        {"name", [](Project& p) { p.name = "Main "; }},
        {"midiChannel", [](Project& p) { p.midiChannel = 2; }},
        {"pitchSource", [](Project& p) { p.pitchSource = PitchSource::scale; }},
        {"scale root", [](Project& p) { p.scale.root = 1; }},
        {"previewChord", [](Project& p) { p.previewChord = "Am"; }},
        {"playback mode", [](Project& p) { p.sectionPlaybackMode = SectionPlaybackMode::advanceSections; }},
        {"section count", [](Project& p) { p.sections.pop_back(); }},
        {"section name", [](Project& p) { p.sections[1].name = "Chorus"; }},
        {"section repeat", [](Project& p) { p.sections[0].repeatCount = 2; }},
        {"section scale", [](Project& p) { p.sections[0].scale = ScaleSpec{}; }},
        {"pattern name", [](Project& p) { p.sections[0].sequence[0].name = "B"; }},
        {"pattern category", [](Project& p) { p.sections[0].sequence[0].category = "B"; }},
        {"pattern length", [](Project& p) { p.sections[0].sequence[0].lengthBeats = 8.0; }},
        {"pattern repeat", [](Project& p) { p.sections[0].sequence[0].repeatCount = 3; }},
        {"quantization", [](Project& p) { p.sections[0].sequence[0].quantization = Quantization::free; }},
        {"note id", [](Project& p) { p.sections[0].sequence[0].notes[0].id = "x"; }},
        {"note start", [](Project& p) { p.sections[0].sequence[0].notes[0].startBeat = 1.0; }},
        {"note duration", [](Project& p) { p.sections[0].sequence[0].notes[0].durationBeats = 1.0; }},
        {"note velocity", [](Project& p) { p.sections[0].sequence[0].notes[0].velocity = 1; }},
        {"note chance", [](Project& p) { p.sections[0].sequence[0].notes[0].chance = 0.5; }},
        {"note octave", [](Project& p) { p.sections[0].sequence[0].notes[0].octave = 1; }},
        {"target basis", [](Project& p) { p.sections[0].sequence[0].notes[0].target.basis = TargetBasis::scale; }},
        {"target index", [](Project& p) { p.sections[0].sequence[0].notes[0].target.index = 1; }},
        {"fixed note", [](Project& p) { p.sections[0].sequence[0].notes[0].target.fixedMidiNote = 61; }},
        {"chromatic", [](Project& p) { p.sections[0].sequence[0].notes[0].target.chromaticOffset = 1; }},
        {"free timing", [](Project& p) { p.sections[0].sequence[0].notes[0].freeTiming = true; }},
        {"hold", [](Project& p) { p.sections[0].sequence[0].notes[0].hold = true; }},
        {"scale position", [](Project& p) { p.sections[0].sequence[0].notes[0].scalePosition = ScalePosition{}; }},
        {"note count", [](Project& p) { p.sections[0].sequence[0].notes.clear(); }},
        {"pedal",
         [](Project& p) {
             p.sections[0].sequence[0].pedal.push_back({"pedal-1", 0.0, 1.0, 127});
         }},
        {"register", [](Project& p) { p.sections[0].sequence[0].modifiers.registerOffset = 1; }},
        {"spread", [](Project& p) { p.sections[0].sequence[0].modifiers.spread = 0.5; }},
        {"humanize", [](Project& p) { p.sections[0].sequence[0].modifiers.humanize = 0.5; }},
        {"drift", [](Project& p) { p.sections[0].sequence[0].modifiers.drift = 0.5; }},
        {"seed", [](Project& p) { p.sections[0].sequence[0].modifiers.variationSeed = 2; }},
    };

    for (const auto& [what, edit] : edits)
    {
        SCOPED_TRACE(what);
        // Starting from a fresh copy keeps the edits from piling up; otherwise one noticed change
        // would hide later ones that go unnoticed.
        auto changed = base;
        edit(changed);
        EXPECT_FALSE(sameProject(base, changed, true));
    }
}

// The three variants each differ from {2, 7, 0} in a single value, so a comparison that skipped
// one of them would fail on that variant.
TEST(SameProject, ScalePositionFieldsAreCompared)
{
    auto a = makeProject(1);
    a.sections[0].sequence[0].notes[0].scalePosition = ScalePosition{2, 7, 0};

    for (const auto& position : {ScalePosition{3, 7, 0}, ScalePosition{2, 5, 0}, ScalePosition{2, 7, 1}})
    {
        auto b = a;
        b.sections[0].sequence[0].notes[0].scalePosition = position;
        EXPECT_FALSE(sameProject(a, b, false));
    }
}

// While neither section has a progression, leftover entries in a pattern's progression list do not
// count, so a and b are the same despite the extra chord. Setting the flag on both brings the
// lists into the comparison.
TEST(SameSection, ProgressionListsCountOnlyWhenTheSectionHasOne)
{
    auto a = makeSection("A");
    a.sequence[0].progression.push_back(aNote("chord-1").at(0.0));
    auto b = makeSection("A");

    EXPECT_TRUE(sameSection(a, b, false, false));

    a.hasProgression = b.hasProgression = true;
    EXPECT_FALSE(sameSection(a, b, false, false));

    // Clearing the extra chord makes both lists empty again, which leaves the flag as the one
    // remaining difference.
    b.hasProgression = false;
    a.sequence[0].progression.clear();
    EXPECT_FALSE(sameSection(a, b, false, false)) << "the flag itself differs";
}

// progressionSound follows the same rule as the lists: it counts once both sections have a
// progression. Passing true as the fourth argument leaves it out even then.
TEST(SameSection, ProgressionSoundMattersOnlyWhenAProgressionExists)
{
    auto a = makeSection("A");
    auto b = a;
    b.progressionSound = true;
    EXPECT_TRUE(sameSection(a, b, false, false));

    a.hasProgression = b.hasProgression = true;
    EXPECT_FALSE(sameSection(a, b, false, false));
    EXPECT_TRUE(sameSection(a, b, false, true));
}

// The third argument true ignores the section name. An own scale is still compared, and by its
// exact name, unlike in sameScale.
TEST(SameSection, NameAndOwnScale)
{
    auto a = makeSection("A");
    auto b = makeSection("B");
    EXPECT_FALSE(sameSection(a, b, false, false));
    EXPECT_TRUE(sameSection(a, b, true, false));

    a.scale = ScaleSpec{9, "Minor"};
    b.scale = ScaleSpec{9, "Natural Minor"};
    EXPECT_FALSE(sameSection(a, b, true, false)) << "an own scale compares its exact name";
    b.scale = ScaleSpec{9, "Minor"};
    EXPECT_TRUE(sameSection(a, b, true, false));
}

// Without patterns there is nothing for a progression to belong to, so here a differing flag is no
// difference. With one pattern in each section the same flag does make them differ.
TEST(SameSection, EmptySequencesIgnoreTheProgressionFlag)
{
    Section a;
    Section b;
    b.hasProgression = true;
    EXPECT_TRUE(sameSection(a, b, false, false));
}

// Drift values at or below zero are treated as one value, so 0.0 and -1.0 match. Above zero the
// amounts count, and 0.25 against 0.0 is a change.
TEST(SamePattern, DriftAtOrBelowZeroMeansNoDrift)
{
    struct Case
    {
        double a;
        double b;
        bool same;
    };

    for (const auto& c : {Case{0.0, -1.0, true}, Case{-0.5, 0.0, true}, Case{0.25, 0.5, false}, Case{0.25, 0.0, false},
                          Case{0.25, 0.25, true}})
    {
        SCOPED_TRACE(juce::String(c.a) + " vs " + juce::String(c.b));
        auto a = makePattern("Pattern", "Test", 4.0, 1);
        auto b = a;
        a.modifiers.drift = c.a;
        b.modifiers.drift = c.b;
        EXPECT_EQ(samePattern(a, b, true), c.same);
    }
}

// The third argument asks for the progression lists. With false, the extra chord in a goes
// unnoticed.
TEST(SamePattern, ProgressionComparedOnlyWhenAsked)
{
    auto a = makePattern("Pattern", "Test", 4.0, 1);
    auto b = a;
    a.progression.push_back(aNote("chord-1").at(0.0));

    EXPECT_TRUE(samePattern(a, b, false));
    EXPECT_FALSE(samePattern(a, b, true));
}

// Both patterns keep exactly one pedal event, so the list lengths agree and the verdict has to
// come from the event's contents. Each variant changes one of its four values.
TEST(SamePattern, PedalEventsComparedPairwise)
{
    auto a = makePattern("Pattern", "Test", 4.0, 1);
    a.pedal.push_back({"pedal-1", 0.0, 1.0, 127});
    const std::vector<PedalEvent> variants{
        {"pedal-2", 0.0, 1.0, 127}, {"pedal-1", 0.5, 1.0, 127}, {"pedal-1", 0.0, 2.0, 127}, {"pedal-1", 0.0, 1.0, 0}};

    for (const auto& variant : variants)
    {
        auto b = a;
        b.pedal[0] = variant;
        EXPECT_FALSE(samePattern(a, b, true));
    }
}

// The ids differ first in case, then by a trailing space. Both count as changes, and only the
// identical text matches, so nothing is trimmed or folded.
TEST(SameNoteEvents, StringsCompareExactly)
{
    std::vector<NoteEvent> a{aNote("note-user-1").at(0.0)};
    std::vector<NoteEvent> b{aNote("Note-user-1").at(0.0)};
    EXPECT_FALSE(sameNoteEvents(a, b));
    b[0].id = "note-user-1 ";
    EXPECT_FALSE(sameNoteEvents(a, b));
    b[0].id = "note-user-1";
    EXPECT_TRUE(sameNoteEvents(a, b));
}
