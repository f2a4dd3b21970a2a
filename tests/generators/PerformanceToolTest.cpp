/*
 * Runs the performance generator through the note tool on a project, through the preview, and
 * directly on bars of chords. The helpers build the inputs, gather the arpeggio, chop and bassline
 * presets into one list and turn a result into plain text. That text is compared with a stored
 * file, which the same test can rewrite when an environment variable is set. The other tests hold
 * the rules for failed renders, for selections and for the ending that stops on the last chord.
 */
#include "generators/PerformanceTool.h"
#include "PerformanceFixtures.h"
#include "generators/PerformancePresets.h"
#include "generators/PerformanceRenderers.h"
#include "support/SongBuilders.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
// C, Am, F, G, one chord a bar, played twice.
Performance goldenChords()
{
    std::vector<std::vector<int>> chords;
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& chord : {cMajor, aMinor, fMajor, gMajor})
            chords.push_back(chord);
    // The stored note lists are made from these eight bars, so a change here means writing the
    // file again.
    return barChords(chords);
}

// One 16-beat section with four triads and one user note at beat 1. The user note is there to be
// replaced, which shows that the tool clears what was in the section.
Project progressionProject()
{
    const Performance verse = aPattern("Verse")
                                  .category("Test")
                                  .length(16.0)
                                  .progression(barChords({cMajor, aMinor, fMajor, gMajor}).notes)
                                  .notes({aNote("note-user-1").at(1.0).lasting(1.0).fixed(72)});
    return aProject().sections({aSection().withProgression().patterns({verse})});
}

// Apply and preview are both tested with this scope, so the two are asked for the same stretch of
// music.
NoteToolScope wholeSection()
{
    NoteToolScope scope;
    scope.followsSection = true;
    scope.chordSource = ChordSource::chords;
    scope.allNotes = true;
    return scope;
}

// Lists the arpeggio presets first, then chops, then basslines. This order is also the order of
// the stored text file, so moving a group changes the expected text. When names is given, names[i]
// belongs to the settings at index i.
std::vector<PerformanceToolSettings> everyPreset(std::vector<juce::String>* names = nullptr)
{
    std::vector<PerformanceToolSettings> all;
    // Settings and name are added in one place so that the two lists cannot get out of step; the
    // name is dropped when the caller passed no list.
    const auto add = [&](const juce::String& name, PerformanceToolSettings settings)
    {
        all.push_back(settings);
        if (names != nullptr)
            names->push_back(name);
    };
    for (const auto& preset : getArpeggioPresets())
    {
        PerformanceToolSettings s;
        s.mode = PerformanceMode::arpeggio;
        s.arpeggio = preset.settings;
        add("arpeggio " + preset.id, s);
    }
    for (const auto& preset : getChopPresets())
    {
        PerformanceToolSettings s;
        s.mode = PerformanceMode::chop;
        s.chop = preset.settings;
        add("chop " + preset.id, s);
    }
    for (const auto& preset : getBassLinePresets())
    {
        PerformanceToolSettings s;
        s.mode = PerformanceMode::bassLine;
        s.bassLine = preset.settings;
        add("bassline " + preset.id, s);
    }
    return all;
}

// Twelve significant digits, written the same by every C library.
juce::String numberText(double value)
{
    char buffer[64];
    // to_chars writes no terminating zero, so the text length is taken from the returned end
    // pointer. A third comes out as 0.333333333333.
    const auto end = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 12).ptr;
    return juce::String(buffer, static_cast<std::size_t>(end - buffer));
}

// Writes one line per note with start, length, pitch, velocity and id, in stored order. Notes that
// merely change places therefore show up as a difference too.
juce::String noteListOf(const Performance& p)
{
    juce::String text;
    for (const auto& note : p.notes)
        text << numberText(note.startBeat) << " " << numberText(note.durationBeats) << " " << writtenPitch(note) << " "
             << note.velocity << " " << note.id << "\n";
    return text;
}

// The folder comes from a macro that the build has to define, so the test does not depend on the
// working directory.
juce::File goldenFile()
{
    return juce::File(DUNVANE_GENERATORS_GOLDEN_DIR).getChildFile("performance-presets.txt");
}
} // namespace

TEST(PerformanceTool, EachModeReplacesTheSectionNotesWithToolNotes)
{
    const auto project = progressionProject();
    for (const auto mode : {PerformanceMode::arpeggio, PerformanceMode::chop, PerformanceMode::bassLine})
    {
        PerformanceToolSettings settings;
        settings.mode = mode;
        settings.bassLine.chordRoot = false;
        NoteToolResult result;
        // The project passed in is const; the changed one comes back in result.project, which is
        // read once the call is known to have succeeded.
        const auto r = applyNoteTool(project, wholeSection(), performanceNoteTool(settings), result);
        ASSERT_TRUE(r.wasOk()) << r.getErrorMessage();

        const auto& notes = result.project.sections[0].sequence[0].notes;
        ASSERT_FALSE(notes.empty());
        // Ids counting up from "tool:0" without a gap show that the user's own note is no longer
        // in the list.
        for (std::size_t i = 0; i < notes.size(); ++i)
            EXPECT_EQ(notes[i].id, "tool:" + juce::String(static_cast<int>(i)));
        // Four triads of three notes make twelve: the chords stay in place while the notes are
        // replaced.
        EXPECT_EQ(result.project.sections[0].sequence[0].progression.size(), 12u);
    }
}

TEST(PerformanceTool, PreviewShowsWhatApplyWrites)
{
    PerformanceToolSettings settings;
    settings.mode = PerformanceMode::chop;
    Performance preview;
    ASSERT_TRUE(previewNoteTool(progressionProject(), wholeSection(), performanceNoteTool(settings), preview).wasOk());
    ASSERT_FALSE(preview.notes.empty());
    // Preview notes keep the ids that the generator gave them, whereas applying renames them to
    // the "tool:" form.
    EXPECT_TRUE(preview.notes[0].id.startsWith("perform-"));
}

TEST(PerformanceTool, AFailingRenderChangesNothing)
{
    PerformanceToolSettings settings;
    settings.mode = PerformanceMode::bassLine;
    // Two beats lie above the one-beat limit named in the message, so the render must be refused.
    settings.bassLine.push = 2.0;
    auto pattern = barChords({cMajor});
    // A failed render has to leave the caller's pattern as it was, so a copy is kept to compare
    // against after each attempt.
    const auto before = pattern;
    EXPECT_EQ(generatePerformance(pattern, settings).getErrorMessage(), "Push must be between none and a beat");
    EXPECT_TRUE(samePerformance(pattern, before));

    // The value matches none of the modes used here; the dispatch must return a failure and not
    // fall through to some default player.
    settings.mode = static_cast<PerformanceMode>(7);
    EXPECT_TRUE(generatePerformance(pattern, settings).failed());
    EXPECT_TRUE(samePerformance(pattern, before));
}

// The form with the selection: a selection is refused, an unknown mode names
// the choices, and with neither it plays exactly what the dispatch plays.
TEST(PerformanceTool, TheSelectionFormRefusesSelectionsAndOtherwiseDispatches)
{
    PerformanceToolSettings settings;
    settings.arpeggio = getArpeggioPresets().front().settings;
    const auto chords = barChords({cMajor, aMinor, fMajor, gMajor});

    // The mode is a plain int so that a row can hold 3, which is not a valid choice.
    struct Case
    {
        const char* name;
        std::vector<juce::String> ids;
        int mode;
        const char* error; // nullptr: success
    };
    const Case cases[] = {
        {"a selection", {"a"}, 0, "Perform plays the whole progression; clear the selection"},
        {"an unknown mode", {}, 3, "Choose Arpeggio, Chop or Bassline"},
        {"the first arpeggio", {}, 0, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        settings.mode = static_cast<PerformanceMode>(c.mode);
        // The call writes into the pattern it is given, so each row starts from a fresh copy of
        // the chords.
        auto pattern = chords;
        const auto result = generatePerformance(pattern, c.ids, settings);
        if (c.error != nullptr)
        {
            EXPECT_EQ(result.getErrorMessage(), c.error);
            EXPECT_TRUE(samePerformance(pattern, chords));
            continue;
        }
        ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
        auto dispatched = chords;
        ASSERT_TRUE(generatePerformance(dispatched, settings).wasOk());
        // Without this check the comparison below would also pass if both calls had produced no
        // notes.
        EXPECT_FALSE(pattern.notes.empty());
        EXPECT_TRUE(samePerformance(pattern, dispatched));
    }
}

TEST(PerformanceTool, EveryPresetMatchesItsReviewedNoteList)
{
    std::vector<juce::String> names;
    const auto presets = everyPreset(&names);
    // Adding or removing a preset changes this count as well as the stored file, so both have to
    // be updated together.
    ASSERT_EQ(presets.size(), 29u);

    juce::String text;
    for (std::size_t i = 0; i < presets.size(); ++i)
    {
        auto pattern = goldenChords();
        const auto r = generatePerformance(pattern, presets[i]);
        text << "# " << names[i] << "\n";
        // A preset that fails is written as an error line, so a change from success to failure
        // shows up as a text difference and the loop still covers the remaining presets.
        if (r.failed())
            text << "error " << r.getErrorMessage() << "\n";
        else
            text << noteListOf(pattern);

        // A second run on a fresh copy must give the same notes, which rules out hidden state
        // between runs. For a preset that failed, the pattern must still equal the untouched
        // input.
        auto again = goldenChords();
        (void)generatePerformance(again, presets[i]);
        EXPECT_TRUE(samePerformance(again, r.wasOk() ? pattern : goldenChords())) << names[i] << " repeats exactly";
    }

    const auto* write = std::getenv("DUNVANE_WRITE_GOLDEN");
    // getenv returns null when the variable is unset, so that is tested before a String is made
    // from it. Any value other than "1" leaves the file alone.
    if (write != nullptr && juce::String(write) == "1")
    {
        // The line ending is given explicitly so the file has the same bytes on each platform. The
        // test then carries on and compares with what it has just written.
        ASSERT_TRUE(goldenFile().replaceWithText(text, false, false, "\n"));
    }

    ASSERT_TRUE(goldenFile().existsAsFile()) << "run with DUNVANE_WRITE_GOLDEN=1 to write it";
    const auto expected = goldenFile().loadFileAsString();
    EXPECT_EQ(text, expected);
}

// With ending "Stop on last chord" every mode strikes the last chord where it
// begins (or where a Chop push enters it), also where the rhythm rests there,
// and nothing of the chord before it sounds on. A tonic pedal holds on.
TEST(PerformanceTool, StopOnLastChordStrikesTheLastChordAtItsStartInEveryMode)
{
    std::vector<juce::String> names;
    const auto presets = everyPreset(&names);
    for (std::size_t i = 0; i < presets.size(); ++i)
    {
        SCOPED_TRACE(names[i]);
        auto settings = presets[i];
        if (settings.mode == PerformanceMode::bassLine && settings.bassLine.notes == 5) // Tonic pedal
            continue;
        // The ending is set in all three records, so it applies whichever one the mode selects.
        settings.arpeggio.ending = 2;
        settings.chop.ending = 2;
        settings.bassLine.ending = 2;
        // A chop may enter early: with a push of 0.5 the strike is expected at beat 6.5, while the
        // other modes strike at beat 7.
        const double strike = settings.mode == PerformanceMode::chop ? 7.0 - settings.chop.push : 7.0;

        // C, then F with G on its fourth beat.
        auto pattern = chordPattern({{cMajor, 0.0, 4.0}, {fMajor, 4.0, 3.0}, {gMajor, 7.0, 1.0}});
        const auto r = generatePerformance(pattern, settings);
        ASSERT_TRUE(r.wasOk()) << r.getErrorMessage();

        bool struck = false;
        for (const auto& note : pattern.notes)
        {
            // Notes starting before the strike must end by beat 7, where G begins. For a pushed
            // chop they may overlap the early strike, since the limit is the chord change and not
            // the strike. Of the notes at the strike, one ringing to beat 8 is enough.
            const auto end = note.startBeat + note.durationBeats;
            if (note.startBeat < strike - 1e-9)
                EXPECT_LE(end, 7.0 + 1e-9) << writtenPitch(note) << " at beat " << note.startBeat;
            else if (std::abs(note.startBeat - strike) < 1e-9 && std::abs(end - 8.0) < 1e-9)
                struck = true;
        }
        EXPECT_TRUE(struck) << "nothing starts with G and rings to the end";
    }
}
