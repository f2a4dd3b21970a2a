/*
 * Runs performChop over small chord patterns and checks what it leaves in them: where notes start,
 * how long they ring, which pitches sound and which settings are refused. The helpers build
 * settings from a rhythm string or a preset, chop a Performance in place and find its notes by
 * beat. Two of the tests also send the settings through applyNoteTool on a Project, one of them to
 * compare its notes with a direct chop. The broadest test takes the latest allowed note ends from
 * a PerformanceContext prepared on the same input.
 */
#include "PerformanceFixtures.h"
#include "generators/PerformanceContext.h"
#include "generators/PerformancePresets.h"
#include "generators/PerformanceRenderers.h"
#include "generators/PerformanceTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
// Grid 3 steps by eighths and grid 0 by whole bars: "xxxxxxxx" hits beats 0, 0.5, 1.0 and so on,
// while "x" hits beats 0 and 4. The rhythm repeats over the length of the pattern. Settings other
// than the rhythm keep their defaults until a test changes them.
ChopSettings chopOf(int grid, const char* rhythm)
{
    ChopSettings s;
    s.rhythm = parseRhythm(grid, rhythm);
    return s;
}

// The chords in p are replaced by the stabs, so a test that needs the same chords again must build
// a new pattern or chop a copy.
juce::Result chop(Performance& p, const ChopSettings& s)
{
    auto result = juce::Result::ok();
    performChop(result, p, s);
    return result;
}

// The pointers lead into p.notes, so they hold only while p lives and its notes are not changed.
// They keep the order of p.notes, which is why tests read index 0 as the lowest tone of an upward
// stab.
std::vector<const NoteEvent*> notesAt(const Performance& p, double beat)
{
    std::vector<const NoteEvent*> found;
    for (const auto& note : p.notes)
        if (std::abs(note.startBeat - beat) < 1e-9)
            found.push_back(&note);
    return found;
}

ChopSettings chopPreset(const char* id)
{
    for (const auto& preset : getChopPresets())
        if (preset.id == id)
            return preset.settings;
    // ADD_FAILURE marks the test as failed but does not leave it, so default settings are returned
    // to let the caller run on.
    ADD_FAILURE() << "no Chop preset " << id;
    return ChopSettings{};
}

// A Section of the given bars over C G Am F, a chord a bar, or without a progression.
Project chopSong(int bars, bool withChords)
{
    // The cycle wraps after four bars, so bar 4 would be C again. Without chords the list is still
    // built but an empty progression is passed, and the Section is told to have none.
    const std::vector<std::vector<int>> cycle{cMajor, gMajor, aMinor, fMajor};
    std::vector<std::vector<int>> chords;
    for (int bar = 0; bar < bars; ++bar)
        chords.push_back(cycle[static_cast<std::size_t>(bar % 4)]);
    const auto verse = aPattern("Verse")
                           .category("Test")
                           .length(4.0 * bars)
                           .progression(withChords ? barChords(chords).notes : std::vector<NoteEvent>{});
    return aProject().sections({aSection().withProgression(withChords).patterns({verse})});
}

// Where the chord a stab plays lets go: the first hit of the next chord that
// has one, or the end. The stab is found by its unstrummed start; a stab
// pushed into the next chord plays that chord.
double releaseOf(const PerformanceContext& context, const ChopSettings& s, double stabStart)
{
    for (std::size_t k = 0; k < context.hits.size(); ++k)
    {
        const auto& hit = context.hits[k];
        if (std::abs(hit.beat - stabStart) > 1e-9)
            continue;
        // A hit normally plays the chord it falls in. With a push of 0.5 and a chord starting at
        // 4.0, a hit at 3.5 is 0.5 away and counts for the next chord, while one at 3.0 is 1.0
        // away and does not. A hit that starts its own chord is left with it, or a short chord
        // would never be heard.
        auto played = hit.chordIndex;
        if (s.push > 0.0 && played + 1 < context.chordStarts.size() && !context.startsChord(k)
            && context.chordStarts[played + 1] - hit.beat <= s.push + context.hitTolerance + 1e-9)
            ++played;
        return context.nextHitBeats[played];
    }
    ADD_FAILURE() << "no hit at " << stabStart;
    return 0.0;
}
} // namespace

TEST(PerformChop, SettingsAreCheckedBeforeTheChords)
{
    // With no chords there would be a different error to report, so getting a settings message
    // here proves which check runs first.
    Performance empty; // no chords at all: the settings messages still come first
    empty.lengthBeats = 4.0;
    const auto before = empty;

    auto s = chopOf(3, "xxxxxxxx");
    s.push = 0.25;
    EXPECT_EQ(chop(empty, s).getErrorMessage(), "Push the next chord by an eighth or a quarter, or not at all");

    // The push has to be valid again before the loop, so that the strum is the one setting at
    // fault.
    s.push = 0.0;
    // The values lie above the range, below it and outside any order. NaN compares false with
    // everything, so a check that only looks for values under 0 or over 0.5 would let it through.
    for (const double strum : {0.6, -0.1, std::numeric_limits<double>::quiet_NaN()})
    {
        s.strum = strum;
        EXPECT_EQ(chop(empty, s).getErrorMessage(), "Strum spreads a chord by up to half a beat");
    }
    // A refused chop must leave the pattern exactly as it was.
    EXPECT_TRUE(samePerformance(empty, before));
}

TEST(PerformChop, PushPlaysTheNextChordEarlyAndTiesOverItsDownbeat)
{
    // The eighths hit 3.5, half a beat before F starts at 4.0, so a push of 0.5 makes that hit
    // play F. Length 1.0 lets a stab ring all the way to the next sounding hit.
    auto s = chopOf(3, "Xxxxxxxx");
    s.push = 0.5;
    s.length = 1.0;
    auto p = barChords({cMajor, fMajor});
    ASSERT_TRUE(chop(p, s).wasOk());

    // The hit at 3.0 is a whole beat before the change, outside the push, and still plays C from
    // 48.
    EXPECT_EQ(notesAt(p, 3.0).size(), 3u);
    EXPECT_EQ(writtenPitch(*notesAt(p, 3.0)[0]), 48);

    const auto pushed = notesAt(p, 3.5);
    ASSERT_EQ(pushed.size(), 3u);
    EXPECT_EQ(writtenPitch(*pushed[0]), 53);
    for (const auto* note : pushed)
    {
        EXPECT_EQ(note->velocity, 127);             // the downbeat's accent moves to the push
        EXPECT_DOUBLE_EQ(note->durationBeats, 1.0); // until the next sounding hit at 4.5
    }
    // The downbeat is silent because F is already ringing from 3.5. This silence is what stretches
    // the pushed stab to 4.5 instead of 4.0.
    EXPECT_TRUE(notesAt(p, 4.0).empty());

    // An exempt chord start is never pushed into.
    s.exemptChanges = {4.0 + 1e-7};
    // The exempt beat lies 1e-7 past the real chord start, so the match has to allow a small
    // tolerance. With the push refused, 3.5 stays on C and the downbeat sounds its three notes
    // again.
    auto exempt = barChords({cMajor, fMajor});
    ASSERT_TRUE(chop(exempt, s).wasOk());
    EXPECT_EQ(writtenPitch(*notesAt(exempt, 3.5)[0]), 48);
    EXPECT_EQ(notesAt(exempt, 4.0).size(), 3u);
}

TEST(PerformChop, StopOnLastChordStrikesItOnceToTheEnd)
{
    // Left alone, this rhythm would strike more than once in the last bar. Ending 2 must replace
    // those hits by one strike.
    auto s = chopOf(2, "xxxx");
    s.ending = 2;
    auto p = barChords({cMajor, fMajor});
    ASSERT_TRUE(chop(p, s).wasOk());

    int lastBar = 0;
    for (const auto& note : p.notes)
    {
        if (note.startBeat < 4.0)
            continue;
        ++lastBar;
        EXPECT_DOUBLE_EQ(note.startBeat, 4.0);
        EXPECT_DOUBLE_EQ(note.durationBeats, 4.0);
    }
    // Three notes are the single F triad. The count also guards the loop, which would pass without
    // checking anything if the last bar were empty.
    EXPECT_EQ(lastBar, 3);
}

TEST(PerformChop, StrumRollsEachStabAndAlternateTurnsAround)
{
    // One stab a bar, rolled over half a beat. The spread is divided by the gaps between the
    // notes, so a triad has steps of 0.5 / 2 = 0.25 and starts at 0.0, 0.25 and 0.5.
    auto s = chopOf(0, "x");
    s.strum = 0.5;
    auto p = barChords({cMajor, fMajor});
    // The gap between stabs is 4 beats, and a length of 1.0 would fill it: 4.0 * (0.8 + 0.2) =
    // 4.0. The last rolled note starts at 0.5, so it can keep this length only while 0.5 +
    // writtenLength stays within the chord's end at 4.0, which holds for a default length up to
    // 0.84375. A longer default would have its tail cut and break the check below.
    const auto writtenLength = 4.0 * (0.8 * s.length + 0.2);
    ASSERT_TRUE(chop(p, s).wasOk());
    EXPECT_EQ(pitchesOf(p), (std::vector<int>{48, 52, 55, 53, 57, 60}));
    EXPECT_EQ(startsOf(p), (std::vector<double>{0.0, 0.25, 0.5, 4.0, 4.25, 4.5}));
    EXPECT_NEAR(p.notes[2].durationBeats, writtenLength, 1e-12); // strummed notes keep their lengths
    EXPECT_TRUE(p.notes[2].freeTiming);

    s.strumDirection = StrumDirection::alternate;
    auto alternate = barChords({cMajor, fMajor});
    ASSERT_TRUE(chop(alternate, s).wasOk());
    // The first stab rolls upward, 48 at 0.0 to 55 at 0.5, and the second downward, 60 at 4.0 to
    // 53 at 4.5. The middle tones start at 0.25 and 4.25 in either direction, so they could not
    // show the turn and are not checked.
    for (const auto& note : alternate.notes)
    {
        const int pitch = writtenPitch(note);
        if (pitch == 48 || pitch == 60)
        {
            EXPECT_DOUBLE_EQ(note.startBeat, pitch == 48 ? 0.0 : 4.0);
        }
        if (pitch == 55 || pitch == 53)
        {
            EXPECT_DOUBLE_EQ(note.startBeat, pitch == 55 ? 0.5 : 4.5);
        }
    }
}

TEST(PerformChop, AStabNeverOutlastsItsChordNote)
{
    auto s = chopOf(0, "x");
    s.length = 1.0;
    // The chord's 55 is held for one beat while 48 and 52 last four. At full length the stab would
    // ring to 4.0, so 55 has to stop at 1.0 by its own written end.
    auto p = chordPattern({{{48, 52}, 0.0, 4.0}, {{55}, 0.0, 1.0}, {fMajor, 4.0, 4.0}});
    ASSERT_TRUE(chop(p, s).wasOk());
    for (const auto& note : notesAt(p, 0.0))
        EXPECT_DOUBLE_EQ(note->durationBeats, writtenPitch(*note) == 55 ? 1.0 : 4.0);
}

TEST(PerformChop, VoicingsAndRangeShapeTheStab)
{
    auto s = chopOf(0, "x");
    s.voicing = 3; // Power
    auto power = barChords({cMajor});
    ASSERT_TRUE(chop(power, s).wasOk());
    EXPECT_EQ(pitchesOf(power), (std::vector<int>{48, 55}));

    // The same settings are used again, so the voicing goes back to 0 to test the range on full
    // chords.
    s.voicing = 0;
    s.lowestNote = 60;
    auto ranged = barChords({cMajor, fMajor});
    ASSERT_TRUE(chop(ranged, s).wasOk());
    // Both triads must fit in the octave from 60 to 71. Moved by whole octaves, 48 52 55 would
    // become 60 64 67, and F's 60 could stay while 53 and 57 rise.
    for (const auto& note : ranged.notes)
    {
        EXPECT_GE(writtenPitch(note), 60);
        EXPECT_LT(writtenPitch(note), 72);
    }
}

TEST(PerformChop, ARolledNoteEndsByItsChordsRelease)
{
    const auto harpRoll = []
    {
        for (const auto& preset : getChopPresets())
            if (preset.id == "harp-roll")
                return preset.settings;
        ADD_FAILURE() << "no Harp roll preset";
        return ChopSettings{};
    }();
    // The rhythm hits 0 to 2.5 in eighths and rests for the last beat of the bar. A roll of half a
    // beat is as long as the step, so the top note of one stab starts together with the bottom
    // note of the next.
    auto halfBeatRoll = chopOf(3, "xxxxxx..");
    halfBeatRoll.strum = 0.5;

    struct Case
    {
        const char* name;
        std::vector<WrittenChord> chords; // back to back from beat 0
        ChopSettings settings;
        std::vector<double> starts;
    };
    // In the second case C spans 0.0 to 0.5 and would roll to 0.0, 0.25 and 0.5, but 0.5 is where
    // F starts, so that note is dropped. F loses its note at 1.0 in the same way. G lasts to the
    // end and keeps all its notes, which is why 1.5 and later beats appear twice.
    const std::vector<Case> cases{
        // The tails of the rolled stabs stop at the change to F and at the Section's end.
        {"Harp roll over C then F",
         {{{48, 52, 55}, 0.0, 4.0}, {{48, 53, 57}, 4.0, 4.0}},
         harpRoll,
         {0.0, 0.175, 0.35, 2.0, 2.175, 2.35, 4.0, 4.175, 4.35}},
        // Rolled longer than their chords, C and F lose the top notes that would start on the next chord.
        {"A half-beat roll over half-beat chords",
         {{cMajor, 0.0, 0.5}, {fMajor, 0.5, 0.5}, {gMajor, 1.0, 7.0}},
         halfBeatRoll,
         {0.0,  0.25, 0.5, 0.75, 1.0, 1.25, 1.5,  1.5, 1.75, 2.0,  2.0, 2.25, 2.5,  2.5, 2.75, 3.0,  4.0,
          4.25, 4.5,  4.5, 4.75, 5.0, 5.0,  5.25, 5.5, 5.5,  5.75, 6.0, 6.0,  6.25, 6.5, 6.5,  6.75, 7.0}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto performed = chordPattern(c.chords);
        ASSERT_TRUE(chop(performed, c.settings).wasOk());
        EXPECT_EQ(startsOf(performed), c.starts);

        for (const auto& note : performed.notes)
        {
            // The chords are in order and back to back, so the first one ending after the note's
            // start is the one under it. The 1e-9 puts a note on a change into the new chord: with
            // a chord ending at 4.0, a note at 4.0 belongs to the next one. If none were found the
            // iterator could not be read, hence the assert.
            const auto chord = std::find_if(c.chords.begin(), c.chords.end(),
                                            [&](const WrittenChord& written)
                                            { return note.startBeat < written.start + written.length - 1e-9; });
            ASSERT_NE(chord, c.chords.end());
            EXPECT_LE(note.startBeat + note.durationBeats, chord->start + chord->length + 1e-9)
                << writtenPitch(note) << " at beat " << note.startBeat;
        }

        // The note tool writes the same notes into the Section.
        const auto song = aProject().sections(
            {aSection().withProgression().patterns({aPattern("Verse")
                                                        .category("Test")
                                                        .length(chordPattern(c.chords).lengthBeats)
                                                        .progression(chordPattern(c.chords).notes)})});
        NoteToolScope scope;
        scope.followsSection = true;
        scope.allNotes = true;
        PerformanceToolSettings settings;
        settings.mode = PerformanceMode::chop;
        settings.chop = c.settings;
        NoteToolResult written;
        ASSERT_TRUE(applyNoteTool(song, scope, performanceNoteTool(settings), written).wasOk());
        const auto& notes = written.project.sections.front().sequence.front().notes;
        // Sizes must agree before the loop uses one index for both lists. Starts and lengths are
        // then compared exactly, without tolerance, because both ways should do the same
        // arithmetic.
        ASSERT_EQ(notes.size(), performed.notes.size());
        for (std::size_t i = 0; i < notes.size(); ++i)
        {
            EXPECT_EQ(notes[i].startBeat, performed.notes[i].startBeat);
            EXPECT_EQ(notes[i].durationBeats, performed.notes[i].durationBeats);
            EXPECT_EQ(writtenPitch(notes[i]), writtenPitch(performed.notes[i]));
        }
    }
}

// A roll that reaches the end of the Section or of the chosen bars loses what
// it pushed past the end, as a roll past a chord change does; the tool never
// fails for it.
TEST(PerformChop, AStrumReachingTheEndStaysInsideEveryChord)
{
    // These loops cover 216 combinations for each preset: three strums, three lengths, with and
    // without chords, three endings, two ways of following and two scopes.
    for (const auto& preset : getChopPresets())
        for (const double strum : {0.03, 0.25, 0.5})
            for (const int bars : {1, 3, 4})
                for (const bool withChords : {true, false})
                    for (const int ending : {0, 1, 2})
                        for (const bool followsChords : {false, true})
                            for (const bool firstTwoBars : {false, true})
                            {
                                SCOPED_TRACE(preset.id + " strum " + juce::String(strum) + ", " + juce::String(bars)
                                             + " bars" + (withChords ? "" : " of the scale") + ", ending "
                                             + juce::String(ending) + (followsChords ? ", follows chords" : "")
                                             + (firstTwoBars ? ", bars 1-2" : ""));
                                PerformanceToolSettings settings;
                                settings.mode = PerformanceMode::chop;
                                settings.chop = preset.settings;
                                settings.chop.strum = strum;
                                settings.chop.ending = ending;
                                settings.chop.followsChords = followsChords;

                                NoteToolScope scope;
                                scope.followsSection = true;
                                scope.allNotes = true;
                                if (firstTwoBars)
                                    scope.bars = bars == 1 ? BarSet({0}) : BarSet({0, 1});
                                // The chosen bars cannot reach past the Section. With three bars
                                // and the first two chosen the end is 8.0, and with one bar it is
                                // 4.0.
                                const double end = 4.0 * (firstTwoBars ? std::min(bars, 2) : bars);

                                Performance input;
                                const auto chopTool = performanceNoteTool(settings);
                                // The wrapper keeps a copy of the Performance the tool receives
                                // before the chop rewrites it. The checks below can then chop
                                // exactly that input directly.
                                const NoteTool tool = [&](Performance& p)
                                {
                                    input = p;
                                    return chopTool(p);
                                };
                                NoteToolResult written;
                                const auto applied = applyNoteTool(chopSong(bars, withChords), scope, tool, written);
                                ASSERT_TRUE(applied.wasOk()) << applied.getErrorMessage();
                                for (const auto& note : written.project.sections[0].sequence[0].notes)
                                    EXPECT_LT(note.startBeat, end - 1e-9);

                                // Every rolled note ends by the release of the chord its stab plays.
                                auto strummed = input;
                                ASSERT_TRUE(chop(strummed, settings.chop).wasOk());
                                // A run without strum shows where each stab begins. Notes carry
                                // the same id in both runs, so a rolled note can be traced back to
                                // its stab.
                                auto plain = settings.chop;
                                plain.strum = 0.0;
                                auto unstrummed = input;
                                ASSERT_TRUE(chop(unstrummed, plain).wasOk());
                                std::map<juce::String, double> stabStarts;
                                for (const auto& note : unstrummed.notes)
                                    stabStarts[note.id] = note.startBeat;
                                PerformanceContext context(input);
                                ASSERT_TRUE(context.prepare(plain).wasOk());

                                for (const auto& note : strummed.notes)
                                {
                                    // The roll may drop notes but must not bring in new ones. The
                                    // count comes first because reading a missing id from the map
                                    // would add it with a start of 0.0.
                                    ASSERT_EQ(stabStarts.count(note.id), 1u) << note.id;
                                    const auto stab = stabStarts[note.id];
                                    EXPECT_GE(note.startBeat, stab - 1e-9);
                                    EXPECT_LE(note.startBeat + note.durationBeats,
                                              releaseOf(context, settings.chop, stab) + 1e-9)
                                        << writtenPitch(note) << " at beat " << note.startBeat;
                                }
                            }
}

// Ending "Stop on last chord" strikes the last chord where it begins and lets
// it ring, also where the rhythm rests or follows the bar past its start.
TEST(PerformChop, StopOnLastChordStrikesTheLastChordAtItsStartInEveryRhythm)
{
    struct Progression
    {
        const char* name;
        std::vector<WrittenChord> chords;
        double last; // where the last chord begins
    };
    const std::vector<Progression> progressions{
        {"C G Am F", {{cMajor, 0.0, 4.0}, {gMajor, 4.0, 4.0}, {aMinor, 8.0, 4.0}, {fMajor, 12.0, 4.0}}, 12.0},
        {"F then G on beat 4", {{cMajor, 0.0, 4.0}, {fMajor, 4.0, 3.0}, {gMajor, 7.0, 1.0}}, 7.0},
        {"F then G half a beat late", {{cMajor, 0.0, 4.0}, {fMajor, 4.0, 2.5}, {gMajor, 6.5, 1.5}}, 6.5},
    };

    for (const auto& progression : progressions)
        for (const auto& preset : getChopPresets())
            for (const bool followsChords : {false, true})
            {
                SCOPED_TRACE(juce::String(progression.name) + ", " + preset.id
                             + (followsChords ? ", follows chords" : ""));
                auto s = preset.settings;
                s.ending = 2;
                // With strum and push off, the notes of the last strike must all start exactly
                // where the last chord does, whatever the preset brings.
                s.strum = 0.0;
                s.push = 0.0;
                s.followsChords = followsChords;
                auto p = chordPattern(progression.chords);
                ASSERT_TRUE(chop(p, s).wasOk());

                int struck = 0;
                for (const auto& note : p.notes)
                {
                    const auto end = note.startBeat + note.durationBeats;
                    if (note.startBeat < progression.last - 1e-9)
                    {
                        EXPECT_LE(end, progression.last + 1e-9) << "an earlier chord rings over the last one";
                        continue;
                    }
                    ++struck;
                    EXPECT_DOUBLE_EQ(note.startBeat, progression.last);
                    EXPECT_DOUBLE_EQ(end, p.lengthBeats);
                }
                // A last chord that is never struck would pass the loop unnoticed, so at least one
                // note is required.
                EXPECT_GT(struck, 0);
            }

    // Harp roll's own ending, its strum kept: G on beat 4 of the last bar rolls from beat 4 to the end.
    auto harpRoll = chordPattern(
        {{cMajor, 0.0, 4.0}, {gMajor, 4.0, 4.0}, {aMinor, 8.0, 4.0}, {fMajor, 12.0, 3.0}, {gMajor, 15.0, 1.0}});
    ASSERT_TRUE(chop(harpRoll, chopPreset("harp-roll")).wasOk());
    std::vector<double> lastStarts;
    for (const auto& note : harpRoll.notes)
        if (note.startBeat >= 15.0)
        {
            lastStarts.push_back(note.startBeat);
            EXPECT_DOUBLE_EQ(note.startBeat + note.durationBeats, 16.0);
        }
    // The preset spreads a triad in steps of 0.175 beats. The notes start one after the other but
    // all ring to 16.0, so later ones are shorter.
    EXPECT_EQ(lastStarts, (std::vector<double>{15.0, 15.175, 15.35}));

    // A push into the last chord is its strike: it rings, and the hits after it stay silent.
    auto pushed = chopPreset("pushed-eighths");
    pushed.ending = 2;
    auto p = barChords({cMajor, fMajor});
    ASSERT_TRUE(chop(p, pushed).wasOk());
    for (const auto& note : p.notes)
        if (note.startBeat >= 3.5 - 1e-9)
        {
            EXPECT_DOUBLE_EQ(note.startBeat, 3.5);
            EXPECT_DOUBLE_EQ(note.startBeat + note.durationBeats, 8.0);
        }
    // F is struck at 3.5 and rings 4.5 beats to 8.0. The count shows that the whole triad is
    // there, since the loop would accept an empty ending.
    EXPECT_EQ(notesAt(p, 3.5).size(), 3u);
}
