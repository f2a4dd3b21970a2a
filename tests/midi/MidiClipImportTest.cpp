/*
 * Lays small generated clips into hand-built songs and checks what becomes of the notes,
 * progression, pedals and Section length already there. A test builds a Project with patternsOf, a
 * clip with clipOf or fixedNote and a destination with target, then usually passes them to
 * importChecked, which calls importMidiClip and checks the whole song whichever way the call ends.
 * Comments count in Section beats: with the default 4-beat Patterns, Pattern 1 covers beats 4 to
 * 8. Projects are changed in place, so whatever is compared later has to be copied first.
 */
#include "midi/MidiClipImport.h"

#include "model/ProjectValidation.h"
#include "support/SongBuilders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{
using namespace Dunvane;
using test::fixedNote;
using test::makePattern;
using test::projectWith;

// Success and refusal become one string, so a table row can hold "ok" or the expected message and
// be checked with a single comparison.
juce::String messageOf(const juce::Result& result)
{
    return result.failed() ? result.getErrorMessage() : juce::String("ok");
}

// A Project whose only Section holds `count` Patterns of `length` beats, named "P0", "P1", ...
Project patternsOf(int count, double length = 4.0)
{
    std::vector<Performance> patterns;

    for (int i = 0; i < count; ++i)
        patterns.push_back(makePattern("P" + juce::String(i), "Lead", length));

    return projectWith(std::move(patterns));
}

// `count` short notes one after another from beat 0, ids "clip-1", "clip-2", ...
std::vector<NoteEvent> clipOf(int count, double spacing = 0.125)
{
    std::vector<NoteEvent> clip;

    for (int i = 0; i < count; ++i)
    {
        // A note fills half its spacing, so the clip's notes do not overlap. With the default
        // spacing, note 2048 starts at 2047 * 0.125 = 255.875 and ends at 255.9375, just inside
        // 256 beats.
        auto note = fixedNote("clip-" + juce::String(i + 1), i * spacing, spacing * 0.5, 60 + i % 12);
        note.freeTiming = true;
        clip.push_back(note);
    }

    return clip;
}

MidiImportTarget target(int kind, int patternIndex = 0)
{
    MidiImportTarget t;
    t.kind = kind;
    t.patternIndex = patternIndex;
    t.validate = true;
    return t;
}

const Performance& patternOf(const Project& project, int index)
{
    // at() throws on an index past the end instead of reading outside the sequence. The result
    // refers into the project, so take it after the import.
    return project.sections.front().sequence.at(static_cast<std::size_t>(index));
}

// Imports and checks that a refusal left the song exactly as it was.
juce::Result importChecked(Project& project, std::vector<NoteEvent> clip, double length, const MidiImportTarget& t)
{
    const auto before = project;
    const auto result = importMidiClip(project, std::move(clip), length, t);

    // A refusal must leave no partial change behind; a success must leave a song that still passes
    // validation.
    if (result.failed())
        EXPECT_TRUE(sameProject(project, before, false)) << result.getErrorMessage();
    else
        EXPECT_TRUE(validateProject(project).wasOk()) << validateProject(project).getErrorMessage();

    return result;
}

// --- Limits and refusals -------------------------------------------------------

TEST(MidiClipImport, ClipLengthAndNoteCountLimits)
{
    const juce::String tooLong = "The complete MIDI clip exceeds 256 beats; import a shorter passage";
    const juce::String noteCount = "The complete MIDI clip must contain 1 to 2048 notes; nothing was imported";

    struct Case
    {
        double length;
        int notes;
        juce::String expected;
    };

    // Rows lie on both sides of the two limits. NaN has to get the length message too, although a
    // plain `length > 256` is false for it.
    const std::vector<Case> cases{
        {256.0, 4, "ok"},
        {256.5, 4, tooLong},
        {std::numeric_limits<double>::quiet_NaN(), 4, tooLong},
        {std::numeric_limits<double>::infinity(), 4, tooLong},
        {256.0, 2048, "ok"},
        {256.0, 2049, noteCount},
        {4.0, 0, noteCount},
    };

    for (const auto& c : cases)
    {
        // One 16-beat Pattern leaves room for fifteen more: 256 beats in all.
        auto project = patternsOf(1, 16.0);
        const auto before = project;
        // Calls the overlay directly, because importMidiClip answers a NaN length with another
        // message, as the next test shows.
        const auto result = overlayMidiClip(project, clipOf(c.notes), c.length, target(midiImportNotes), true);
        EXPECT_EQ(messageOf(result), c.expected) << c.length << " beats, " << c.notes << " notes";

        // Growth follows the clip length, not its last note: the four-note clip also ends up with
        // 1 + 15 Patterns.
        if (result.failed())
            EXPECT_TRUE(sameProject(project, before, false));
        else
            EXPECT_EQ(project.sections[0].sequence.size(), 16u);
    }
}

TEST(MidiClipImport, DestinationRefusals)
{
    struct Case
    {
        const char* what;
        // Spoils the project or the target just before the import; the rows that test the length
        // leave both alone.
        std::function<void(Project&, MidiImportTarget&)> change;
        double length;
        juce::String expected;
    };

    // Index rows sit right outside the range: Section 1 of one, Pattern 4 of four. In the last row
    // the repeated Pattern covers beats 4 to 8, so the clip has to be 8 beats long to reach it; 4
    // beats would end where it starts.
    const std::vector<Case> cases{
        {"kind", [](Project&, MidiImportTarget& t) { t.kind = 2; }, 4.0, "Unknown MIDI import destination"},
        {"invalid song", [](Project& p, MidiImportTarget&) { p.midiChannel = 17; }, 4.0, "$.midiChannel"},
        {"scale mode", [](Project& p, MidiImportTarget&) { p.pitchSource = PitchSource::scale; }, 4.0,
         "Switch the song to Written before importing MIDI"},
        {"section", [](Project&, MidiImportTarget& t) { t.sectionIndex = 1; }, 4.0,
         "The destination Section has changed; import the file again"},
        {"negative section", [](Project&, MidiImportTarget& t) { t.sectionIndex = -1; }, 4.0,
         "The destination Section has changed; import the file again"},
        {"pattern", [](Project&, MidiImportTarget& t) { t.patternIndex = 4; }, 4.0,
         "The destination Pattern has changed; import the file again"},
        {"repeated section", [](Project& p, MidiImportTarget&) { p.sections[0].repeatCount = 2; }, 4.0,
         "Unroll the repeated Section before overlaying a MIDI clip"},
        {"no length", [](Project&, MidiImportTarget&) {}, 0.0, "The clip has no length; nothing was imported"},
        {"NaN length", [](Project&, MidiImportTarget&) {}, std::nan(""),
         "The clip has no length; nothing was imported"},
        {"repeated pattern under clip",
         [](Project& p, MidiImportTarget&) { p.sections[0].sequence[1].repeatCount = 2; }, 8.0,
         "Unroll affected repeated Patterns before overlaying a MIDI clip"},
    };

    for (const auto& c : cases)
    {
        auto project = patternsOf(4);
        auto t = target(midiImportNotes);
        c.change(project, t);
        const auto result = importChecked(project, clipOf(4), c.length, t);
        EXPECT_TRUE(messageOf(result).startsWith(c.expected)) << c.what << ": " << messageOf(result);
    }
}

// The limit counts the song as it would be after the import. The clip is one note in Section 0,
// yet 33 notes held together in another Section refuse it, while 32 are let through.
TEST(MidiClipImport, PolyphonyAnywhereInTheSongRefusesTheClip)
{
    for (const int chord : {32, 33})
    {
        auto project = patternsOf(4);
        project.sections.emplace_back();
        project.sections.back().name = "Busy";
        project.sections.back().sequence.push_back(makePattern("Chord", "Pad"));

        for (int i = 0; i < chord; ++i)
            project.sections.back().sequence.back().notes.push_back(
                fixedNote("chord-" + juce::String(i), 0.0, 2.0, 40 + i));

        const auto result = importChecked(project, clipOf(1), 1.0, target(midiImportNotes));
        EXPECT_EQ(messageOf(result), chord > 32 ? "The imported clip would exceed the instrument's 32-note "
                                                  "polyphony limit"
                                                : "ok")
            << chord;
    }
}

// --- Appending Patterns --------------------------------------------------------

TEST(MidiClipImport, LongClipAppendsPatterns)
{
    struct Case
    {
        int patterns;
        double clipLength;
        std::vector<double> appended; // lengths of the appended Patterns
        juce::String expected;
    };

    // Beats beyond the present Patterns go into new ones of 4 beats, with the rest in a shorter
    // last one: 18.5 - 12 = 6.5 gives 4 and 2.5. A single free slot takes the whole remainder, 72
    // - 60 = 12 beats, but not the 20 beats that a clip of 80 leaves. A Section of 16 Patterns has
    // no slot for 4 more beats.
    const std::vector<Case> cases{
        {3, 20.0, {4.0, 4.0}, "ok"},
        {3, 18.5, {4.0, 2.5}, "ok"},
        {15, 72.0, {12.0}, "ok"},
        {15, 80.0, {}, "The complete MIDI clip does not fit within this Section's 16 Pattern slots"},
        {16, 68.0, {}, "The complete MIDI clip does not fit within this Section's 16 Pattern slots"},
    };

    for (const auto& c : cases)
    {
        auto project = patternsOf(c.patterns);
        auto& last = project.sections[0].sequence.back();
        // Settings that the new Patterns take over, followed by a note and a pedal that they must
        // not copy.
        last.quantization = Quantization::eighth;
        last.modifiers.registerOffset = 1;
        last.modifiers.variationSeed = 7;
        last.repeatCount = 1;
        last.notes.push_back(fixedNote("old", 0.0, 1.0));
        last.pedal.push_back(test::makePedal("pedal", 0.0));

        // The clip's last note lands in the last appended Pattern.
        auto clip = clipOf(1);
        clip.push_back(fixedNote("end", c.clipLength - 0.5, 0.25));
        // Copied because `last` refers into the sequence, and appending may move its elements.
        const auto lastOld = last;

        const auto result = importChecked(project, clip, c.clipLength, target(midiImportNotes));
        ASSERT_EQ(messageOf(result), c.expected) << c.clipLength;

        if (result.failed())
            continue;

        const auto& sequence = project.sections[0].sequence;
        ASSERT_EQ(sequence.size(), static_cast<std::size_t>(c.patterns) + c.appended.size());

        for (std::size_t k = 0; k < c.appended.size(); ++k)
        {
            const auto& added = sequence[static_cast<std::size_t>(c.patterns) + k];
            // The number is the Pattern's place in the Section counted from 1: after three
            // Patterns, the first new one is "Imported 4".
            EXPECT_EQ(added.name, "Imported " + juce::String(c.patterns + static_cast<int>(k) + 1));
            EXPECT_DOUBLE_EQ(added.lengthBeats, c.appended[k]);
            EXPECT_EQ(added.category, lastOld.category);
            EXPECT_EQ(added.quantization, Quantization::eighth);
            EXPECT_EQ(added.modifiers.registerOffset, 1);
            EXPECT_EQ(added.modifiers.variationSeed, 7u);
            EXPECT_EQ(added.repeatCount, 1);
            EXPECT_TRUE(added.pedal.empty());
            EXPECT_TRUE(added.progression.empty());
            EXPECT_EQ(added.notes.size(), k + 1 == c.appended.size() ? 1u : 0u);
        }

        EXPECT_EQ(sequence.back().notes.back().id, "end");
    }
}

// --- Heads and tails -------------------------------------------------------------

TEST(MidiClipImport, NotesUnderTheClipAreReplacedKeepingHeadsAndTails)
{
    // The clip will cover beats 4 to 8, the span of Pattern 1. The old notes lie before it, across
    // its start, inside it, across its end and after it.
    auto project = patternsOf(4);
    auto& sequence = project.sections[0].sequence;
    sequence[0].notes.push_back(fixedNote("head", 2.0, 4.0));   // beats 2 to 6
    sequence[0].notes.push_back(fixedNote("before", 0.0, 1.0)); // outside the clip
    sequence[1].notes.push_back(fixedNote("inside", 1.0, 1.0)); // beats 5 to 6
    sequence[1].notes.push_back(fixedNote("tail", 2.0, 4.0));   // beats 6 to 10
    sequence[2].notes.push_back(fixedNote("after", 1.0, 1.0));

    auto clip = clipOf(1);
    clip.front().id = "inside"; // taken: the removed note's id stays taken
    ASSERT_EQ(messageOf(importChecked(project, clip, 4.0, target(midiImportNotes, 1))), "ok");

    const auto& p0 = patternOf(project, 0).notes;
    ASSERT_EQ(p0.size(), 2u);
    // The head keeps its id and its place in the list and is cut at beat 4, so 2 of its 4 beats
    // remain. The list is not sorted by start: "before" still follows it.
    EXPECT_EQ(p0[0].id, "head");
    EXPECT_DOUBLE_EQ(p0[0].durationBeats, 2.0);
    EXPECT_EQ(p0[1].id, "before");

    const auto& p1 = patternOf(project, 1).notes;
    ASSERT_EQ(p1.size(), 1u);
    EXPECT_EQ(p1[0].id, "inside-2");
    EXPECT_DOUBLE_EQ(p1[0].startBeat, 0.0);

    const auto& p2 = patternOf(project, 2).notes;
    ASSERT_EQ(p2.size(), 2u);
    EXPECT_EQ(p2[0].id, "after");
    // The part from beat 8 to 10 becomes a new note at the start of Pattern 2, under an id of its
    // own.
    EXPECT_EQ(p2[1].id, "tail-after-import");
    EXPECT_DOUBLE_EQ(p2[1].startBeat, 0.0);
    EXPECT_DOUBLE_EQ(p2[1].durationBeats, 2.0);
    EXPECT_TRUE(p2[1].freeTiming);
}

TEST(MidiClipImport, KeepExistingNotesChangesNoNote)
{
    auto project = patternsOf(4);
    // Beats 6 to 10 cross the clip's end at 8; without keepExistingNotes this note would leave
    // Pattern 1 and a tail of it would appear in Pattern 2.
    project.sections[0].sequence[1].notes.push_back(fixedNote("tail", 2.0, 4.0));
    const auto before = project;

    auto t = target(midiImportNotes, 1);
    t.keepExistingNotes = true;
    ASSERT_EQ(messageOf(importChecked(project, clipOf(1), 4.0, t)), "ok");

    const auto& p1 = patternOf(project, 1).notes;
    ASSERT_EQ(p1.size(), 2u);
    EXPECT_TRUE(sameNoteEvents({p1[0]}, before.sections[0].sequence[1].notes));
    EXPECT_EQ(p1[1].id, "clip-1");
    EXPECT_TRUE(patternOf(project, 2).notes.empty());
}

// A note cut by the clip's edge is refused when its Pattern is humanized or its chance is 0.5. The
// same message meets a neutral note that would leave a sliver: 4 - 3.9995 and 7 + 1.0005 - 8 are
// both 0.0005 beat. Chance 0 passes, and a note wholly inside the clip is removed uncut, so its
// processing does not matter.
TEST(MidiClipImport, CrossingNotesMustBeNeutral)
{
    const juce::String notNeutral = "A note crossing the import boundary has timing or chance processing. Make the "
                                    "crossing note neutral before replacing it.";

    struct Case
    {
        const char* what;
        double start, duration; // in Pattern 0 (beats 0 to 4) or, from 4 on, Pattern 1
        double humanize, chance;
        juce::String expected;
    };

    // The clip covers beats 4 to 8.
    const std::vector<Case> cases{
        {"head of 0.0005 beat", 3.9995, 1.0, 0.0, 1.0, notNeutral},
        {"tail of 0.0005 beat", 7.0, 1.0005, 0.0, 1.0, notNeutral},
        {"humanized Pattern", 3.0, 2.0, 0.2, 1.0, notNeutral},
        {"chance 0.5", 3.0, 2.0, 0.0, 0.5, notNeutral},
        {"chance 0 crosses freely", 3.0, 2.0, 0.0, 0.0, "ok"},
        {"inside, humanized", 5.0, 1.0, 0.2, 1.0, "ok"},
        {"inside, chance 0.5", 5.0, 1.0, 0.0, 0.5, "ok"},
        {"tail past the Section end", 7.0, 2.0, 0.0, 1.0,
         "This replacement would split a note beyond the Section end. Shorten the MIDI clip or the existing note "
         "tail first."},
    };

    for (const auto& c : cases)
    {
        auto project = patternsOf(2); // the clip ends at the Section's end
        const int home = c.start < 4.0 ? 0 : 1;
        auto& pattern = project.sections[0].sequence[static_cast<std::size_t>(home)];
        pattern.modifiers.humanize = c.humanize;
        // The table gives starts in Section beats, the note needs Pattern beats: 7.0 in Pattern 1
        // becomes 3.0.
        auto note = fixedNote("crossing", c.start - home * 4.0, c.duration);
        note.chance = c.chance;
        note.freeTiming = true;
        pattern.notes.push_back(note);

        // The short-tail row needs a Pattern after the clip, or it would be refused for running
        // past the Section end, which the last row tests. `pattern` must not be used after this,
        // because adding an element can move the others.
        if (juce::String(c.what).startsWith("tail of"))
            project.sections[0].sequence.push_back(makePattern("P2", "Lead"));

        const auto result = importChecked(project, clipOf(1), 4.0, target(midiImportNotes, 1));
        EXPECT_EQ(messageOf(result), c.expected) << c.what;
    }
}

TEST(MidiClipImport, TailIntoAPatternWithOtherSettingsIsRefused)
{
    auto project = patternsOf(3);
    project.sections[0].sequence[1].notes.push_back(fixedNote("tail", 2.0, 4.0));
    // The tail would land in Pattern 2, whose spread now differs from that of Pattern 1, where the
    // note began. With equal settings the same tail is carried over, as tested above.
    project.sections[0].sequence[2].modifiers.spread = 0.5;

    const auto result = importChecked(project, clipOf(1), 4.0, target(midiImportNotes, 1));
    EXPECT_EQ(messageOf(result), "A preserved note tail crosses different Pattern settings. Match those settings or "
                                 "shorten the existing tail before importing.");
}

TEST(MidiClipImport, TakenIdsGetNumberedSuffixes)
{
    auto project = patternsOf(2);
    project.sections.emplace_back();
    project.sections.back().name = "Other";
    project.sections.back().sequence.push_back(makePattern("Q", "Lead"));
    project.sections.back().sequence.back().notes.push_back(fixedNote("x", 0.0));
    // Taken ids are searched across Sections and across notes and pedals: "x" is a note and "x-2"
    // a pedal, both outside the destination.
    project.sections.back().sequence.back().pedal.push_back(test::makePedal("x-2", 2.0));

    // The clip repeats an id as well. Its first "x" skips the pedal's "x-2" and becomes "x-3", the
    // second becomes "x-4", and the free "y" stays.
    std::vector<NoteEvent> clip{fixedNote("x", 0.0), fixedNote("x", 1.0), fixedNote("y", 2.0)};
    ASSERT_EQ(messageOf(importChecked(project, clip, 4.0, target(midiImportNotes))), "ok");

    const auto& notes = patternOf(project, 0).notes;
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].id, "x-3");
    EXPECT_EQ(notes[1].id, "x-4");
    EXPECT_EQ(notes[2].id, "y");
}

// --- Progression -------------------------------------------------------------------

TEST(MidiClipImport, ProgressionEndsTheSection)
{
    struct Case
    {
        double clipLength;
        bool exactLength;
        double sectionLength;
    };

    // A progression import ends the Section with the clip. Without exactLength the end moves up to
    // the next Pattern boundary, so 6.5 keeps Pattern 1 whole and gives 8; with it, Pattern 1 is
    // cut to 6.5 - 4 = 2.5 beats.
    for (const auto& c : std::vector<Case>{{8.0, false, 8.0}, {6.5, false, 8.0}, {6.5, true, 6.5}, {16.0, true, 16.0}})
    {
        auto project = patternsOf(4);
        auto& sequence = project.sections[0].sequence;
        project.sections[0].hasProgression = true;
        // Replaced by the clip, whereas "kept" is an ordinary note and has to survive.
        sequence[0].progression.push_back(fixedNote("old-chord", 0.0, 4.0));
        sequence[0].notes.push_back(fixedNote("kept", 0.0, 1.0));
        sequence[1].notes.push_back(fixedNote("ringing", 2.0, 2.0)); // beats 6 to 8
        sequence[1].pedal.push_back(test::makePedal("pedal", 1.0));  // beats 5 to 6
        sequence[1].notes.push_back(fixedNote("late", 3.0, 0.5));    // beats 7 to 7.5
        sequence[3].notes.push_back(fixedNote("gone", 0.0, 1.0));

        auto t = target(midiImportProgression);
        t.exactLength = c.exactLength;
        ASSERT_EQ(messageOf(importChecked(project, clipOf(2, 2.0), c.clipLength, t)), "ok") << c.clipLength;

        const auto& section = project.sections[0];
        EXPECT_NEAR(sectionLengthBeats(section), c.sectionLength, 1e-9) << c.clipLength;
        EXPECT_TRUE(section.hasProgression);
        ASSERT_EQ(section.sequence[0].progression.size(), 2u);
        EXPECT_EQ(section.sequence[0].progression[0].id, "clip-1");
        EXPECT_EQ(section.sequence[0].notes.size(), 1u);

        if (c.clipLength == 6.5 && c.exactLength)
        {
            // The end lies at beat 2.5 of this Pattern. "ringing" starts at 2.0 and is shortened
            // to 0.5, while the pedal ends at 2.0 and keeps its length.
            const auto& cut = section.sequence[1];
            EXPECT_DOUBLE_EQ(cut.lengthBeats, 2.5);
            ASSERT_EQ(cut.notes.size(), 1u); // "late" starts after the end
            EXPECT_DOUBLE_EQ(cut.notes[0].durationBeats, 0.5);
            ASSERT_EQ(cut.pedal.size(), 1u);
            EXPECT_DOUBLE_EQ(cut.pedal[0].durationBeats, 1.0);
        }
    }
}

TEST(MidiClipImport, ProgressionSoundAndClearNotes)
{
    struct Case
    {
        bool hadProgression, sounded, keep, expected;
    };

    // The sound stays on in the row where an old progression existed, was sounding and was to be
    // kept; one false among the three turns it off.
    const std::vector<Case> cases{
        {true, true, true, true},
        {true, true, false, false},
        {false, false, true, false},
        {true, false, true, false},
    };

    for (const auto& c : cases)
    {
        auto project = patternsOf(2);
        project.sections[0].hasProgression = c.hadProgression;
        project.sections[0].progressionSound = c.sounded;
        project.sections[0].sequence[1].notes.push_back(fixedNote("note", 0.0));

        auto t = target(midiImportProgression);
        t.keepProgressionSound = c.keep;
        // One flag drives two separate options, so the same rows also test clearing the notes.
        t.clearNotes = !c.keep;
        ASSERT_EQ(messageOf(importChecked(project, clipOf(1), 8.0, t)), "ok");
        EXPECT_EQ(project.sections[0].progressionSound, c.expected);
        EXPECT_TRUE(project.sections[0].hasProgression);
        // The 8-beat clip spans both Patterns, so Pattern 1 is still there and its note shows
        // whether clearNotes took effect.
        EXPECT_EQ(patternOf(project, 1).notes.size(), c.keep ? 1u : 0u);
    }
}
} // namespace
