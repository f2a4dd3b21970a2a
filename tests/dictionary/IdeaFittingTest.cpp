/*
 * Checks how prepare fits a phrase idea from the dictionary into a Section of a song, and how
 * followHeldKeys turns down a Section index that does not exist. Tests build a small song and an
 * idea, then go through fit when the request should succeed or through failure when it should be
 * refused with a given message. Both helpers hand prepare a fresh Prepared, whose project holds
 * the fitted song and whose preview holds what is auditioned. Tests that depend on humanized
 * timing first search for a seed that moves the note the right way. The last two tests sweep the
 * built-in ideas over a few songs with one chord a bar.
 */
#include "dictionary/IdeaFitting.h"

#include "PhraseFixtures.h"
#include "dictionary/Catalogue.h"
#include "engine/SectionCompiler.h"
#include "engine/Variation.h"
#include "model/ProjectValidation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

using namespace Dunvane;
using namespace Dunvane::DictionaryIdeas;
using namespace Dunvane::test;

namespace
{
// Roles are positions in the idea's own role list, counted from 0. Harmony mode 0 fits onto the
// song's progression, so tests whose song has none pass 1, except the Live ones.
FitOptions withRoles(std::vector<int> roles, int harmonyMode = 0)
{
    FitOptions options;
    options.roles = std::move(roles);
    options.harmonyMode = harmonyMode;
    return options;
}

Prepared fit(const Project& song, const Idea& idea, const FitOptions& options, int sectionIndex = 0)
{
    Prepared prepared;
    // Starting from a failure proves that prepare sets the result itself: if it returned without
    // touching it, the wasOk check would report "not run".
    auto result = juce::Result::fail("not run");
    const auto returned = prepare(result, song, sectionIndex, idea, options, prepared);
    // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning void.
    // The test therefore goes on after a failure with whatever prepared holds.
    EXPECT_TRUE(result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ(returned, result);
    return prepared;
}

// Fits and expects a failure that leaves the song and the Prepared as they were.
juce::String failure(const Project& song, const Idea& idea, const FitOptions& options, int sectionIndex = 0)
{
    const auto before = song;
    Prepared prepared;
    // Marker values that a refused request must leave alone. A prepare that cleared or half filled
    // its output before finding the error would change the name, the length or the empty lists
    // checked below.
    prepared.project.name = "Untouched";
    prepared.preview.lengthBeats = 99.0;
    auto result = juce::Result::ok();
    prepare(result, song, sectionIndex, idea, options, prepared);

    EXPECT_TRUE(sameProject(song, before, false));
    EXPECT_EQ(prepared.project.name, "Untouched");
    EXPECT_TRUE(prepared.project.sections.empty());
    EXPECT_EQ(prepared.preview.lengthBeats, 99.0);
    EXPECT_TRUE(prepared.preview.notes.empty());
    // An unexpected success comes back as "(ok)", so the caller's comparison with the expected
    // message fails and shows what happened.
    return result.failed() ? result.getErrorMessage() : juce::String("(ok)");
}

// Returns a reference into the project, so a caller that keeps it must also keep the Prepared it
// came from. Tests that use the result in a later statement hold the Prepared in a local for this
// reason.
const Performance& patternOf(const Project& project, std::size_t section = 0, std::size_t pattern = 0)
{
    return project.sections[section].sequence[pattern];
}

// Keeps the stored order, so the tests comparing id lists also pin the order in which notes are
// written.
std::vector<juce::String> idsOf(const std::vector<NoteEvent>& notes)
{
    std::vector<juce::String> ids;
    for (const auto& note : notes)
        ids.push_back(note.id);
    return ids;
}

// A variation seed under which the note with this id and start plays after beat, by the Pattern's humanize.
std::uint32_t seedPlayingAfter(const juce::String& id, double start, Performance pattern, double beat)
{
    // The search only works if the id is the one prepare will later give the note, and if the
    // caller has set humanize before the call. The Pattern is a copy, so the caller must store the
    // returned seed in its own Pattern.
    NoteEvent note;
    note.id = id;
    note.startBeat = start;

    for (std::uint32_t seed = 1; seed < 1000; ++seed)
    {
        pattern.modifiers.variationSeed = seed;
        // The small margin rules out seeds that leave the note on the beat itself, where rounding
        // could decide which side it falls on.
        if (humanizedStart(note, pattern) > beat + 1e-6)
            return seed;
    }

    // Reports the failed search in the test that asked for it, then returns a usable seed because
    // the function must return something.
    ADD_FAILURE() << "no seed moves " << id << " past beat " << beat;
    return 1;
}

// A Section of one chord a bar in the given key, the chords as written pitches.
struct BarChords
{
    const char* name;
    ScaleSpec key;
    // One inner list for each bar of 4 beats, holding the MIDI pitches that sound for the whole
    // bar.
    std::vector<std::vector<int>> chords;
};

const std::vector<BarChords>& barChordSongs()
{
    // Each song has four bars, so each lasts 16 beats; the third holds Bbmaj7 for two bars to get
    // there. Together they cover a major and a minor key, and chords of three and of four tones.
    static const std::vector<BarChords> songs{
        {"C G Am F in C major", {0, "Major"}, {{48, 52, 55}, {55, 59, 62}, {57, 60, 64}, {53, 57, 60}}},
        {"Am F C G in A minor", {9, "Minor"}, {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}}},
        {"Cm7 F7 Bbmaj7 in Bb major",
         {10, "Major"},
         {{48, 51, 55, 58}, {53, 57, 60, 63}, {46, 50, 53, 57}, {46, 50, 53, 57}}},
    };
    return songs;
}

Project songOf(const BarChords& bars)
{
    auto pattern = makePattern("Main", "Chords", 4.0 * static_cast<double>(bars.chords.size()));
    // The id takes the number of tones stored so far, so it keeps counting across bars: with
    // triads, bar 0 gets chord-0 to chord-2 and bar 1 starts at chord-3 on beat 4.
    for (std::size_t bar = 0; bar < bars.chords.size(); ++bar)
        for (const auto pitch : bars.chords[bar])
            pattern.progression.push_back(
                fixedNote("chord-" + juce::String(static_cast<int>(pattern.progression.size())),
                          4.0 * static_cast<double>(bar), 4.0, pitch));
    auto song = progressionSong({pattern});
    song.scale = bars.key;
    return song;
}

// Fits every role of every built-in idea alone onto each of barChordSongs and
// hands check the notes written.
template <typename Check>
void forEachBuiltInRoleFitted(Check&& check)
{
    // Each role is fitted into an untouched copy of the song, so a check sees the notes of that
    // role and no others. The traces name the song, idea and role when a check fails inside the
    // callback.
    for (const auto& bars : barChordSongs())
    {
        SCOPED_TRACE(bars.name);
        const auto song = songOf(bars);
        for (const auto& idea : all())
            for (std::size_t role = 0; role < idea.roles.size(); ++role)
            {
                SCOPED_TRACE(idea.id + " " + idea.roles[role].role);
                const auto fitted = fit(song, idea, withRoles({static_cast<int>(role)}));
                check(bars, idea, idea.roles[role].role, patternOf(fitted.project).notes);
            }
    }
}

bool isChordTone(const std::vector<int>& chord, int pitch)
{
    // Compares pitch classes, so the octave does not matter. The difference may be negative, but
    // the remainder is still 0 for whole octaves: tone 48 against pitch 60 gives -12, and -12 % 12
    // is 0.
    return std::any_of(chord.begin(), chord.end(), [pitch](int tone) { return (tone - pitch) % 12 == 0; });
}

Project liveSong()
{
    // Has no progression: the harmony is meant to come from the keys held while playing.
    auto song = projectWith({makePattern("Main", "Chords", 8.0)});
    song.pitchSource = PitchSource::chordInput;
    return song;
}
} // namespace

TEST(IdeaFitting, RefusesBadRequestsBeforeWorking)
{
    auto invalid = fourChordSong();
    invalid.sections.front().sequence.front().lengthBeats = -1.0;
    // The expected text is taken from validateProject, so the test requires its message to be
    // passed on without fixing the wording here.
    EXPECT_EQ(failure(invalid, oneNoteIdea(), withRoles({0})), validateProject(invalid).getErrorMessage());

    // With three Sections the valid indexes are 0 to 2, so 3 and -1 test the first value outside
    // each end.
    auto threeSections = fourChordSong();
    threeSections.sections.push_back(threeSections.sections.front());
    threeSections.sections.push_back(threeSections.sections.front());
    EXPECT_EQ(failure(threeSections, oneNoteIdea(), withRoles({0}), 3), "Choose an existing Section.");
    EXPECT_EQ(failure(threeSections, oneNoteIdea(), withRoles({0}), -1), "Choose an existing Section.");

    EXPECT_EQ(failure(fourChordSong(), oneNoteIdea(), withRoles({})), "Choose at least one role to include.");

    // The phrase application's own messages pass through unchanged.
    EXPECT_EQ(failure(fourChordSong(), oneNoteIdea(), withRoles({0, 0})),
              "Dictionary roles must be unique existing roles");
}

TEST(IdeaFitting, NamesFittedNotesAfterTheIdeaAndPreviewsOnlyThem)
{
    auto song = fourChordSong();
    auto& pattern = song.sections.front().sequence.front();
    pattern.notes.push_back(fixedNote("old", 1.5, 0.5, 72));
    pattern.pedal.push_back(makePedal("hold", 0.0));

    const auto first = fit(song, oneNoteIdea(), withRoles({0}));
    const auto& fitted = patternOf(first.project);

    // Replaced: the old note goes, the pedal and progression stay; n counts the 12 chord tones.
    EXPECT_EQ(idsOf(fitted.notes), (std::vector<juce::String>{"test-idea-0-0-12", "test-idea-0-0-13",
                                                              "test-idea-0-0-14", "test-idea-0-0-15"}));
    EXPECT_EQ(fitted.pedal.size(), 1u);
    EXPECT_EQ(fitted.progression.size(), 12u);

    ASSERT_EQ(first.preview.notes.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(first.preview.notes[i].id, fitted.notes[i].id);
    EXPECT_EQ(first.preview.pedals.size(), 1u);
    EXPECT_EQ(first.preview.lengthBeats, 16.0);

    // The ids of the first fit stay taken for the second.
    const auto second = fit(first.project, oneNoteIdea(), withRoles({0}));
    // The four notes of the first fit are replaced, so the count starts again at 12. Their ids are
    // still refused to the new notes, which take the suffix -2 instead.
    EXPECT_EQ(idsOf(patternOf(second.project).notes),
              (std::vector<juce::String>{"test-idea-0-0-12-2", "test-idea-0-0-13-2", "test-idea-0-0-14-2",
                                         "test-idea-0-0-15-2"}));

    // Kept notes count towards n and stay out of the preview.
    auto keep = withRoles({0});
    keep.keepExistingNotes = true;
    const auto added = fit(song, oneNoteIdea(), keep);
    // The 12 chord tones and the kept note make 13, so numbering starts there, one higher than in
    // the replacing fit.
    EXPECT_EQ(idsOf(patternOf(added.project).notes),
              (std::vector<juce::String>{"old", "test-idea-0-0-13", "test-idea-0-0-14", "test-idea-0-0-15",
                                         "test-idea-0-0-16"}));
    ASSERT_EQ(added.preview.notes.size(), 4u);
    EXPECT_EQ(added.preview.notes.front().id, "test-idea-0-0-13");
}

TEST(IdeaFitting, HoldsTheCombinedSongTo32Notes)
{
    // The 20 held notes fill the whole bar on pitches 40 to 59. Adding 13 would sound 33 at once
    // and is refused, while adding 12 reaches exactly 32 and is accepted.
    auto song = projectWith({makePattern("Main", "Chords", 4.0)});
    for (int i = 0; i < 20; ++i)
        song.sections.front().sequence.front().notes.push_back(fixedNote("held-" + juce::String(i), 0.0, 4.0, 40 + i));

    auto keep = withRoles({0}, 1);
    keep.keepExistingNotes = true;

    EXPECT_EQ(failure(song, chordIdea(13, 60), keep), "This combination exceeds the 32-note polyphony limit.");
    EXPECT_EQ(patternOf(fit(song, chordIdea(12, 60), keep).project).notes.size(), 32u);
}

TEST(IdeaFitting, ExtendsAShortSectionUnlessItFollowsItsProgression)
{
    auto extend = withRoles({0}, 1);
    extend.extendSection = true;

    // A four-bar idea needs 16 beats, so the 8-beat Section doubles. The phrase then fits once,
    // which leaves a single note.
    const auto extended = fit(projectWith({makePattern("Main", "Chords", 8.0)}), oneNoteIdea(4), extend);
    EXPECT_EQ(sectionLengthBeats(extended.project.sections.front()), 16.0);
    EXPECT_EQ(patternOf(extended.project).notes.size(), 1u);

    // The same options with harmony mode 0: the 16-beat Section takes its length from the chords,
    // so an eight-bar idea may not stretch it.
    extend.harmonyMode = 0;
    EXPECT_EQ(failure(fourChordSong(), oneNoteIdea(8), extend),
              "This Section follows its progression duration. Import a new progression to change it.");
}

TEST(IdeaFitting, MapsEachNoteOntoTheChordItIsPlayedOver)
{
    // Written over C, the last sixteenth of the bar moves over F under the Pattern's humanize.
    const auto idea = makeIdea(1, {{"Melody", {{64, 3.98, 0.02, 100}}}});
    auto pattern = makePattern("Main", "Chords", 8.0);
    addChord(pattern, 0.0, 4.0, cMajor);
    addChord(pattern, 4.0, 4.0, fMajor);
    pattern.modifiers.humanize = 1.0;
    // The id ends in 6 because the two triads put six tones into the Pattern before the new note.
    // Humanize has to be set above, since the seed search works on a copy taken here.
    pattern.modifiers.variationSeed = seedPlayingAfter("test-idea-0-0-6", 3.98, pattern, 4.0);

    auto once = withRoles({0});
    once.repeatPhrase = false;
    const auto prepared = fit(progressionSong({pattern}), idea, once);

    const auto& notes = patternOf(prepared.project).notes;
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes.front().id, "test-idea-0-0-6");
    // The written 64 is E, the third of C, with pitch class 4. Played after beat 4 it must become
    // A, the third of F, with pitch class 9.
    EXPECT_EQ(notes.front().target.fixedMidiNote % 12, 9); // the third of F, not of C
    ASSERT_TRUE(notes.front().scalePosition.has_value());
    EXPECT_EQ(notes.front().scalePosition->pitchIn(prepared.project.scale), notes.front().target.fixedMidiNote);
    EXPECT_NEAR(notes.front().durationBeats, 0.02, 1e-9);
}

TEST(IdeaFitting, RefusesWhatThePatternSettingsCannotPlay)
{
    // Humanize moves the note later in both passes; only the first pass can sound it to its end.
    auto loop = makePattern("Loop", "Chords", 4.0, 2);
    addChord(loop, 0.0, 4.0, cMajor);
    loop.modifiers.humanize = 1.0;
    auto tail = makePattern("Tail", "Chords", 4.0);
    addChord(tail, 0.0, 4.0, gMajor);
    // A one-beat note that starts after beat 3 runs past the end of the 4-beat Pattern. The first
    // pass runs on into C again, the second into the G of Tail, yet both passes share one stored
    // note.
    loop.modifiers.variationSeed = seedPlayingAfter("test-idea-0-0-3", 3.0, loop, 3.0);

    EXPECT_EQ(failure(progressionSong({loop, tail}), makeIdea(1, {{"Melody", {{64, 3.0, 1.0, 100}}}}), withRoles({0})),
              "Loop: Unroll this repeated Pattern to fit destination expression across every pass.");

    // Humanize moves the only note past the last chord, into the rest after it.
    auto rest = makePattern("Main", "Chords", 8.0);
    addChord(rest, 0.0, 4.0, cMajor);
    rest.modifiers.humanize = 1.0;
    rest.modifiers.variationSeed = seedPlayingAfter("test-idea-0-0-3", 3.98, rest, 4.0);
    // Without repeats the phrase is this one note, so once it falls into the rest nothing is left
    // to play.
    auto once = withRoles({0});
    once.repeatPhrase = false;
    EXPECT_EQ(failure(progressionSong({rest}), makeIdea(1, {{"Melody", {{64, 3.98, 0.02, 100}}}}), once),
              "Destination timing moves this phrase entirely into progression rests.");

    auto high = fourChordSong();
    high.sections.front().sequence.front().modifiers.registerOffset = 3;
    // Pitch 100 is a valid MIDI note by itself; the Pattern's register offset is what carries it
    // above 127.
    EXPECT_EQ(failure(high, makeIdea(1, {{"Melody", {{100, 0.0, 1.0, 100}}}}), withRoles({0})),
              "Destination register maps this phrase outside the MIDI range.");
}

TEST(IdeaFitting, LiveModeWritesNotesThatFollowTheHeldKeys)
{
    // Harmony mode 0 asks for a progression the Live song does not have: Live mode keeps scale positions.
    const auto idea = makeIdea(1, {{"Melody", {{64, 0.0, 1.0, 100}, {55, 1.0, 1.0, 100}}}});
    const auto prepared = fit(liveSong(), idea, withRoles({0}, 0));

    const auto& notes = patternOf(prepared.project).notes;
    ASSERT_EQ(notes.size(), 4u);

    struct Expected
    {
        double start;
        int index;
        int octave;
    };
    // The one-bar idea repeats in the 8-beat Section, giving starts 0, 1, 4 and 5. Against the
    // guide chord C-E-G, 64 is E, index 1 in its own octave, and 55 is the G an octave below 67,
    // so index 2 with octave -1.
    const Expected expected[] = {{0.0, 1, 0}, {1.0, 2, -1}, {4.0, 1, 0}, {5.0, 2, -1}};

    for (std::size_t i = 0; i < notes.size(); ++i)
    {
        SCOPED_TRACE(testing::Message() << "note " << i);
        EXPECT_EQ(notes[i].startBeat, expected[i].start);
        EXPECT_EQ(notes[i].target.basis, TargetBasis::input);
        EXPECT_EQ(notes[i].target.index, expected[i].index);
        EXPECT_EQ(notes[i].target.chromaticOffset, 0);
        EXPECT_EQ(notes[i].octave, expected[i].octave);
        EXPECT_FALSE(notes[i].scalePosition.has_value());
    }

    // The preview still plays the fixed pitches.
    ASSERT_EQ(prepared.preview.notes.size(), 4u);
    // The cast is there because the preview keeps its basis in a different type from the song's
    // notes.
    EXPECT_EQ(static_cast<TargetBasis>(prepared.preview.notes[0].basis), TargetBasis::fixed);
    EXPECT_EQ(prepared.preview.notes[0].fixedMidiNote, 64);
    EXPECT_EQ(prepared.preview.notes[1].fixedMidiNote, 55);
}

TEST(IdeaFitting, FollowingHeldKeysKeepsTheNearestOffsetWithinRange)
{
    // D sits a tone above C and a tone below E: on the tie the offset above C wins.
    const auto idea = makeIdea(1, {{"Melody", {{62, 0.0, 1.0, 100}}}});
    const auto prepared = fit(liveSong(), idea, withRoles({0}));
    const auto& notes = patternOf(prepared.project).notes;
    ASSERT_EQ(notes.size(), 2u);
    // 62 can be written as C plus 2 or as E minus 2, equally far away. The expected answer is
    // index 0 with offset 2.
    EXPECT_EQ(notes[0].target.index, 0);
    EXPECT_EQ(notes[0].target.chromaticOffset, 2);

    auto unguided = makeIdea(1, {{"Melody", {{64, 0.0, 1.0, 100}}}});
    // Without intervals the guide offers no chord tones to measure the melody against, so no index
    // or offset can be worked out.
    unguided.guide.front().intervals.clear();
    EXPECT_EQ(failure(liveSong(), unguided, withRoles({0})), "This phrase has no harmonic guide to follow held keys.");
}

TEST(IdeaFitting, FollowHeldKeysRefusesAMissingSection)
{
    auto song = liveSong();
    const auto before = song;
    // Starts as ok so that the message can only come from the call. The song is passed directly
    // here, not through prepare, hence the copy to compare with afterwards.
    auto result = juce::Result::ok();
    followHeldKeys(result, song, 1, oneNoteIdea(), {}, true);
    EXPECT_EQ(result.getErrorMessage(), "Choose an existing Section.");
    EXPECT_TRUE(sameProject(song, before, false));
}

TEST(IdeaFitting, EveryBuiltInBassStartsEachChordOnOneOfItsTones)
{
    forEachBuiltInRoleFitted(
        [](const BarChords& bars, const Idea&, const juce::String& role, const std::vector<NoteEvent>& notes)
        {
            if (role != "Bass")
                return;
            for (const auto& note : notes)
            {
                // The small addition keeps a start just under a bar line in the bar it belongs to:
                // 7.9999999999 / 4 would otherwise be cut down to bar 1 instead of 2.
                const auto bar = static_cast<std::size_t>(note.startBeat / 4.0 + 1e-9);
                // Only notes on a bar line are held to the chord. One at beat 5.5 lies 1.5 beats
                // into bar 1 and may be a passing tone.
                if (std::abs(note.startBeat - 4.0 * static_cast<double>(bar)) < 1e-9)
                {
                    EXPECT_TRUE(isChordTone(bars.chords[bar], note.target.fixedMidiNote))
                        << note.target.fixedMidiNote << " at beat " << note.startBeat;
                }
            }
        });

    // The bass of tide-table walks G-D, A-E-C and F-A-C under the last three chords.
    const auto& tideTable =
        *std::find_if(all().begin(), all().end(), [](const Idea& i) { return i.id == "tide-table"; });
    const auto fitted = fit(songOf(barChordSongs().front()), tideTable, withRoles({0}));
    std::vector<int> downbeats;
    for (const auto& note : patternOf(fitted.project).notes)
        if (std::fmod(note.startBeat, 4.0) < 1e-9)
            downbeats.push_back(note.target.fixedMidiNote);
    // These are C, G, A and F, the roots of the four chords, each an octave below the root written
    // in the song.
    EXPECT_EQ(downbeats, (std::vector<int>{36, 43, 45, 41}));
}

TEST(IdeaFitting, AKeyOfOneRoleSoundsOnceAtATime)
{
    forEachBuiltInRoleFitted(
        [](const BarChords&, const Idea&, const juce::String&, const std::vector<NoteEvent>& notes)
        {
            // Groups the notes by MIDI key, as pointers into the fitted list, so sorting them
            // leaves that list in its order.
            std::map<int, std::vector<const NoteEvent*>> byPitch;
            for (const auto& note : notes)
                byPitch[note.target.fixedMidiNote].push_back(&note);
            for (auto& [pitch, onKey] : byPitch)
            {
                std::sort(onKey.begin(), onKey.end(),
                          [](const NoteEvent* a, const NoteEvent* b) { return a->startBeat < b->startBeat; });
                // After sorting by start, comparing neighbours is enough: if each note ends before
                // the next begins, no two on that key overlap. A note may end exactly where the
                // next starts, and the tolerance absorbs rounding.
                for (std::size_t i = 1; i < onKey.size(); ++i)
                    EXPECT_LE(onKey[i - 1]->startBeat + onKey[i - 1]->durationBeats, onKey[i]->startBeat + 1e-9)
                        << pitch << " at beat " << onKey[i - 1]->startBeat << " still sounds at "
                        << onKey[i]->startBeat;
            }
        });
}
