/*
 * Applies whole dictionary phrases to songs and checks the notes that end up in the section's
 * patterns. A phrase is laid along the section, its notes are mapped to the chord sounding at
 * their place, cut at chord changes and merged within a role, then written under new ids with a
 * matching list of origins. Requests that break a rule or a limit return a message and leave the
 * song and both output lists as they were. The two helpers at the top carry these two paths: one
 * returns everything an application produced, the other proves that a refusal changed nothing.
 */
#include "dictionary/PhraseApplication.h"

#include "PhraseFixtures.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
const HarmonicPhraseOptions merged{0, true};

struct Application
{
    // Begins as a failure, so a call that never reports success can't be taken for one.
    juce::Result result = juce::Result::fail("not run");
    Project project;
    std::vector<juce::String> newIds;
    std::vector<DictionaryNoteOrigin> origins;
};

// Works on a copy, so one song can be used for several applications in a test. Leaving the roles
// unset means every role of the idea, while an empty list is a request for none and is refused.
Application apply(const Project& project, const DictionaryIdeas::Idea& idea, unsigned int harmonyMode = 0,
                  bool repeatPhrase = true, std::optional<std::vector<int>> roles = std::nullopt,
                  unsigned int writeMode = replaceNotesMode)
{
    Application out;
    out.project = project;
    applyDictionaryPhrase(out.result, out.project, 0, idea, roles, out.newIds, harmonyMode, writeMode, repeatPhrase, {},
                          merged, &out.origins);
    return out;
}

// Applies and expects a failure that leaves the song and both outputs as they were.
juce::String failure(const Project& project, const DictionaryIdeas::Idea& idea, unsigned int harmonyMode = 0,
                     bool repeatPhrase = true, std::optional<std::vector<int>> roles = std::nullopt,
                     unsigned int writeMode = replaceNotesMode)
{
    auto song = project;
    // The outputs start with an entry of their own. If a refused call cleared or filled them, the
    // checks after the call would notice.
    std::vector<juce::String> newIds{"kept"};
    DictionaryNoteOrigin keptOrigin;
    keptOrigin.id = "kept";
    std::vector<DictionaryNoteOrigin> origins{keptOrigin};
    // Begins as a success, the reverse of the helper above: a call that forgets to report its
    // failure then yields "(ok)" and not a stale message.
    auto result = juce::Result::ok();
    applyDictionaryPhrase(result, song, 0, idea, roles, newIds, harmonyMode, writeMode, repeatPhrase, {}, merged,
                          &origins);

    EXPECT_TRUE(sameProject(song, project, false));
    EXPECT_EQ(newIds, std::vector<juce::String>{"kept"});
    EXPECT_EQ(origins.size(), 1u);
    EXPECT_EQ(origins.front().id, "kept");
    return result.failed() ? result.getErrorMessage() : juce::String("(ok)");
}

const std::vector<NoteEvent>& notesOf(const Project& project, std::size_t pattern = 0)
{
    // Needs at least one section, and the pattern index isn't checked.
    return project.sections.front().sequence[pattern].notes;
}

std::vector<double> startsOf(const std::vector<NoteEvent>& notes)
{
    std::vector<double> starts;
    for (const auto& note : notes)
        starts.push_back(note.startBeat);
    return starts;
}
} // namespace

TEST(PhraseApplication, RepeatsThePhraseAlongTheSectionAndFollowsItsChords)
{
    const auto repeated = apply(fourChordSong(), oneNoteIdea());
    ASSERT_TRUE(repeated.result.wasOk()) << repeated.result.getErrorMessage();
    const auto& notes = notesOf(repeated.project);
    EXPECT_EQ(startsOf(notes), (std::vector<double>{0.0, 4.0, 8.0, 12.0}));

    // The guide's third lands on the third of C, F, G and C.
    std::vector<int> pitchClasses;
    for (const auto& note : notes)
    {
        EXPECT_EQ(note.target.basis, TargetBasis::fixed);
        EXPECT_EQ(note.durationBeats, 1.0);
        pitchClasses.push_back(note.target.fixedMidiNote % 12);
    }
    // These are E, A, B and E, the thirds of the four chords. Pitch classes are compared so that
    // the check doesn't depend on the octave chosen.
    EXPECT_EQ(pitchClasses, (std::vector<int>{4, 9, 11, 4}));

    const auto once = apply(fourChordSong(), oneNoteIdea(), 0, false);
    ASSERT_TRUE(once.result.wasOk()) << once.result.getErrorMessage();
    EXPECT_EQ(startsOf(notesOf(once.project)), std::vector<double>{0.0});
}

TEST(PhraseApplication, CutsANoteAtAChordChangeButNotAcrossTheSameHarmony)
{
    // A whole-bar note starting on beat 2 of each bar.
    const auto idea = makeIdea(1, {{"Melody", {{64, 2.0, 2.0, 100}}}});
    auto pattern = makePattern("Main", "Chords", 16.0);
    // The repeated phrase puts notes at beats 2, 6, 10 and 14, each two beats long. C stops at 3,
    // so the first note keeps one beat. The third runs from 10 to 12 across the chord boundary at
    // 10.5, where the harmony stays the same and nothing is cut.
    addChord(pattern, 0.0, 3.0, cMajor);
    addChord(pattern, 3.0, 5.0, fMajor);
    addChord(pattern, 8.0, 2.5, gMajor);
    addChord(pattern, 10.5, 5.5, gMajor); // the same harmony again: one run with the chord before

    const auto applied = apply(progressionSong({pattern}), idea);
    ASSERT_TRUE(applied.result.wasOk()) << applied.result.getErrorMessage();
    const auto& notes = notesOf(applied.project);
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes[0].durationBeats, 1.0); // C ends on beat 3
    EXPECT_EQ(notes[1].durationBeats, 2.0);
    EXPECT_EQ(notes[2].durationBeats, 2.0); // sounds on across the repeated G
    EXPECT_EQ(notes[3].durationBeats, 2.0);
}

TEST(PhraseApplication, WritesANoteOfOneRoleOnceWhenTwoNotesLandOnIt)
{
    // Over C the Chords role pulls E and F both onto E; the Melody's E is another role's note.
    const auto idea = makeIdea(1, {{"Chords", {{64, 0.0, 1.0, 100}, {65, 0.0, 1.0, 90}, {64, 1.0, 1.0, 100}}},
                                   {"Melody", {{64, 0.0, 1.0, 100}}}});
    auto pattern = makePattern("Main", "Chords", 4.0);
    addChord(pattern, 0.0, 4.0, cMajor);

    const auto applied = apply(progressionSong({pattern}), idea);
    ASSERT_TRUE(applied.result.wasOk()) << applied.result.getErrorMessage();
    const auto& notes = notesOf(applied.project);
    // Four source notes become three: the two Chords notes at beat 0 are merged, while the Melody
    // note on the same key and beat stays.
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(startsOf(notes), (std::vector<double>{0.0, 0.0, 1.0}));
    for (const auto& note : notes)
        EXPECT_EQ(note.target.fixedMidiNote, 64);
    EXPECT_EQ(notes[0].velocity, 100); // the first of the two Chords notes, in id order
    // Origins are merged along with the notes, and the first one keeps the source pitch 64 of the
    // note that survived.
    ASSERT_EQ(applied.origins.size(), 3u);
    EXPECT_EQ(applied.origins[0].sourcePitch, 64);
}

// A key a role strikes again while it still sounds: within the roll of a
// chord (1/16 beat) it is one note from the first start to the last end;
// later, the sounding note ends where the key is struck again.
TEST(PhraseApplication, AKeyOfOneRoleSoundsOnceAtATime)
{
    struct Case
    {
        const char* name;
        std::vector<DictionaryIdeas::IdeaNote> chords; // over C, E and F both land on E
        std::vector<double> starts;
        std::vector<double> durations;
    };
    // A merged note ends at the latest end of its parts: 0.02 + 1.5 = 1.52 in the first row, and
    // 2.0 in the second, where the later strike would end at 1.05. The 1/16 limit is inclusive, so
    // a strike at 0.0625 still joins and gives 0.0625 + 1.2 = 1.2625. A strike at 0.07 is outside
    // it, so the first note is cut to 0.07 and a second one follows.
    const std::vector<Case> cases{
        {"rolled onto one key", {{64, 0.0, 1.0, 100}, {65, 0.02, 1.5, 90}}, {0.0}, {1.52}},
        {"the longer first", {{64, 0.0, 2.0, 100}, {65, 0.05, 1.0, 90}}, {0.0}, {2.0}},
        {"three in one roll", {{64, 0.0, 1.0, 100}, {65, 0.04, 1.0, 90}, {64, 0.0625, 1.2, 80}}, {0.0}, {1.2625}},
        {"struck again later", {{64, 0.0, 2.0, 100}, {65, 1.0, 1.0, 90}}, {0.0, 1.0}, {1.0, 1.0}},
        {"just past the roll", {{64, 0.0, 1.0, 100}, {65, 0.07, 1.0, 90}}, {0.0, 0.07}, {0.07, 1.0}},
        {"one after the other", {{64, 0.0, 1.0, 100}, {65, 1.0, 1.0, 90}}, {0.0, 1.0}, {1.0, 1.0}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The Melody's E sounds over the Chords' notes: it is another role's.
        const auto idea = makeIdea(1, {{"Chords", c.chords}, {"Melody", {{64, 0.01, 3.0, 100}}}});
        auto pattern = makePattern("Main", "Chords", 4.0);
        addChord(pattern, 0.0, 4.0, cMajor);

        const auto applied = apply(progressionSong({pattern}), idea);
        ASSERT_TRUE(applied.result.wasOk()) << applied.result.getErrorMessage();
        std::vector<double> starts, durations;
        int melody = 0;
        for (std::size_t i = 0; i < notesOf(applied.project).size(); ++i)
        {
            const auto& note = notesOf(applied.project)[i];
            EXPECT_EQ(note.target.fixedMidiNote, 64);
            // The pattern was empty before, so notes and origins run in parallel and one index
            // serves both. The role is known from the origin alone, as the written pitches are all
            // 64.
            if (applied.origins[i].roleKind != chordsRoleKind)
            {
                ++melody;
                // The Melody overlaps the Chords on the same key and keeps its full three beats,
                // so merging and cutting stay within one role.
                EXPECT_EQ(note.durationBeats, 3.0);
                continue;
            }
            starts.push_back(note.startBeat);
            durations.push_back(note.durationBeats);
            // A re-fit holds the note to the length it was written with.
            EXPECT_NEAR(applied.origins[i].sourceDuration, note.durationBeats, 1e-12);
        }
        EXPECT_EQ(melody, 1);
        EXPECT_EQ(starts, c.starts);
        ASSERT_EQ(durations.size(), c.durations.size());
        // The lengths come from adding and subtracting fractions of a beat, so they are compared
        // with a small tolerance.
        for (std::size_t i = 0; i < durations.size(); ++i)
            EXPECT_NEAR(durations[i], c.durations[i], 1e-12);
    }
}

TEST(PhraseApplication, WritesNothingInAProgressionRest)
{
    auto pattern = makePattern("Main", "Chords", 8.0);
    // The second round of the phrase would start at beat 4, in the rest. Its note is left out and
    // the application still succeeds.
    addChord(pattern, 0.0, 4.0, cMajor); // beats 4..8 are a rest

    const auto applied = apply(progressionSong({pattern}), oneNoteIdea());
    ASSERT_TRUE(applied.result.wasOk()) << applied.result.getErrorMessage();
    EXPECT_EQ(startsOf(notesOf(applied.project)), std::vector<double>{0.0});
}

TEST(PhraseApplication, ARepeatedPatternTakesThePhraseOnlyWhenEveryPassAgrees)
{
    // The pattern is stored once but sounds twice, filling eight beats. Whatever is written into
    // it is heard in both passes.
    auto loop = makePattern("Loop", "Chords", 4.0, 2);
    addChord(loop, 0.0, 4.0, cMajor);
    const auto song = progressionSong({loop});
    // Over the two passes this phrase would need 64 at beat 0 of the first and 67 at beat 1 of the
    // second. One stored pattern can't hold both.
    const auto longIdea = makeIdea(2, {{"Melody", {{64, 0.0, 1.0, 100}, {67, 5.0, 1.0, 100}}}});

    EXPECT_EQ(failure(song, longIdea),
              "Loop: Unroll this repeated Pattern to preserve the Dictionary phrase across every pass");

    // Half a bar: each pass of the Pattern holds the phrase twice.
    auto shortIdea = makeIdea(1, {{"Melody", {{64, 0.0, 1.0, 100}}}});
    // The pattern and the guide have to shrink together, since a guide that reaches past the end
    // of the idea is refused.
    shortIdea.content.sections.front().sequence.front().lengthBeats = 2.0;
    shortIdea.content.sections.front().sequence.front().notes.front().durationBeats = 1.0;
    shortIdea.guide.front().lengthBeats = 2.0;

    const auto scaleMode = apply(song, shortIdea, keepScalePositionMode);
    ASSERT_TRUE(scaleMode.result.wasOk()) << scaleMode.result.getErrorMessage();
    EXPECT_EQ(startsOf(notesOf(scaleMode.project)), (std::vector<double>{0.0, 2.0}));
    EXPECT_EQ(notesOf(scaleMode.project).front().target.fixedMidiNote, 64);
    // Keeping scale positions records no origins, even though notes were written. Code that reads
    // origins has to accept an empty list here.
    EXPECT_TRUE(scaleMode.origins.empty());
}

TEST(PhraseApplication, NamesNewNotesBySectionAndPatternAndAvoidsTakenIds)
{
    const auto applied = apply(fourChordSong(), oneNoteIdea());
    ASSERT_TRUE(applied.result.wasOk());
    // The numbers are the section index and the pattern index, both from 0, followed by a count
    // from 1.
    EXPECT_EQ(applied.newIds, (std::vector<juce::String>{"dictionary-base-0-0-1", "dictionary-base-0-0-2",
                                                         "dictionary-base-0-0-3", "dictionary-base-0-0-4"}));

    // Ids of the song passed in stay taken even when Replace removes their notes.
    auto song = fourChordSong();
    song.sections.front().sequence.front().notes.push_back(fixedNote("dictionary-base-0-0-2", 1.0));
    song.sections.push_back(fourChordSong().sections.front());
    // Ids in other sections count as taken as well. For the third note both the plain id and the
    // one ending in -2 are in use, so the suffix moves on to -3. The second note finds just the
    // plain id taken and gets the first suffix, -2.
    song.sections.back().sequence.front().notes.push_back(fixedNote("dictionary-base-0-0-3", 1.0));
    song.sections.back().sequence.front().notes.push_back(fixedNote("dictionary-base-0-0-3-2", 2.0));

    const auto renamed = apply(song, oneNoteIdea());
    ASSERT_TRUE(renamed.result.wasOk()) << renamed.result.getErrorMessage();
    EXPECT_EQ(renamed.newIds, (std::vector<juce::String>{"dictionary-base-0-0-1", "dictionary-base-0-0-2-2",
                                                         "dictionary-base-0-0-3-3", "dictionary-base-0-0-4"}));
    ASSERT_EQ(notesOf(renamed.project).size(), 4u);
    // The returned ids are the ones really stored in the pattern, including the renamed ones.
    EXPECT_EQ(notesOf(renamed.project)[1].id, "dictionary-base-0-0-2-2");
}

TEST(PhraseApplication, OriginsTraceEveryWrittenNoteToItsSource)
{
    const auto applied = apply(fourChordSong(), oneNoteIdea());
    ASSERT_TRUE(applied.result.wasOk());
    ASSERT_EQ(applied.origins.size(), 4u);

    for (std::size_t i = 0; i < applied.origins.size(); ++i)
    {
        EXPECT_EQ(applied.origins[i].id, applied.newIds[i]);
        // An origin keeps the source side of the mapping. The pitch stays 64 and the guide root 36
        // even for the notes that were written as A or B, so the mapping can be run again from the
        // authored note.
        EXPECT_EQ(applied.origins[i].sourcePitch, 64);
        EXPECT_EQ(applied.origins[i].guide.rootNote, 36);
        EXPECT_EQ(applied.origins[i].roleKind, otherRoleKind);
        EXPECT_EQ(applied.origins[i].sourceDuration, 1.0);
    }
}

TEST(PhraseApplication, ReplaceClearsNotesAndPedalAddKeepsThemFirst)
{
    auto song = fourChordSong();
    auto& pattern = song.sections.front().sequence.front();
    pattern.notes.push_back(fixedNote("old", 1.0, 0.5, 72));
    // A pedal hold sits next to the old note, because Replace has to clear both and Add has to
    // keep both.
    pattern.pedal.push_back(makePedal("hold", 0.0));

    const auto replaced = apply(song, oneNoteIdea());
    ASSERT_TRUE(replaced.result.wasOk());
    EXPECT_EQ(notesOf(replaced.project).size(), 4u);
    EXPECT_TRUE(replaced.project.sections.front().sequence.front().pedal.empty());
    // The progression survives Replace: four chords of three tones each are twelve entries.
    EXPECT_EQ(replaced.project.sections.front().sequence.front().progression.size(), 12u);

    const auto added = apply(song, oneNoteIdea(), 0, true, std::nullopt, addNotesMode);
    ASSERT_TRUE(added.result.wasOk());
    ASSERT_EQ(notesOf(added.project).size(), 5u);
    // The old note starts at beat 1 and a new one at beat 0, yet the old one stays in front. Added
    // notes are appended and the list isn't sorted by time, so don't rely on its order.
    EXPECT_EQ(notesOf(added.project).front().id, "old");
    EXPECT_EQ(added.project.sections.front().sequence.front().pedal.size(), 1u);
}

TEST(PhraseApplication, APatternTakesNoMoreThan2048Events)
{
    // Nine notes are one more than the space left below, and the copy with the last one removed
    // fits exactly.
    DictionaryIdeas::IdeaTrack track{"Melody", {}};
    for (int i = 0; i < 9; ++i)
        track.notes.push_back({60 + i, 0.25 * i, 0.25, 100});

    auto eightNotes = track;
    eightNotes.notes.pop_back();

    // 3 chord tones, a pedal hold and 2036 short notes: 2040 events.
    auto song = fourChordSong();
    auto& pattern = song.sections.front().sequence.front();
    // Leaves the three tones of the first chord, stretched over all 16 beats so that the phrase
    // still finds a harmony. These tones count towards the limit, although the message speaks of
    // notes and pedal events.
    pattern.progression.resize(3);
    pattern.progression.front().durationBeats = 16.0;
    pattern.progression[1].durationBeats = 16.0;
    pattern.progression[2].durationBeats = 16.0;
    pattern.pedal.push_back(makePedal("hold", 0.0));
    pattern.quantization = Quantization::free;
    // The starts are 1/128 beat apart, about 0.0078, and a note lasts 0.005, so these notes don't
    // overlap. The last starts at 2035/128, just before beat 16.
    for (int i = 0; i < 2036; ++i)
        pattern.notes.push_back(fixedNote("note-user-" + juce::String(i), i / 128.0, 0.005, 72));

    // The phrase is applied once, without repeating; repeated in each bar it would add four times
    // as many notes. 2040 + 8 is exactly 2048 and is accepted, while the ninth note makes 2049 and
    // is refused.
    const auto fits = apply(song, makeIdea(1, {eightNotes}), 0, false, std::nullopt, addNotesMode);
    ASSERT_TRUE(fits.result.wasOk()) << fits.result.getErrorMessage();
    EXPECT_EQ(fits.newIds.size(), 8u);

    EXPECT_EQ(failure(song, makeIdea(1, {track}), 0, false, std::nullopt, addNotesMode),
              "Main: adding this phrase would exceed 2048 notes and pedal events");
}

TEST(PhraseApplication, RefusesBadRequestsBeforeWritingAnything)
{
    const auto twoRoles = makeIdea(1, {{"Melody", {{64, 0.0, 1.0, 100}}}, {"Bass", {{36, 0.0, 1.0, 100}}}});

    auto scaleSong = fourChordSong();
    scaleSong.pitchSource = PitchSource::scale;

    // Here the section is marked as having no progression. The silent song further down keeps the
    // mark but has no entries, and that gets a different message.
    auto noProgression = fourChordSong();
    noProgression.sections.front().hasProgression = false;
    noProgression.sections.front().sequence.front().progression.clear();

    // Clearing the list leaves the Bass note in the pattern with no role pointing at it.
    auto roleless = twoRoles;
    roleless.roles[1].noteIds.clear();

    auto sharedNote = twoRoles;
    sharedNote.roles[1].noteIds.push_back(sharedNote.roles[0].noteIds.front());

    auto unorderedGuide = twoRoles;
    unorderedGuide.guide.front().intervals = {0, 7, 4};

    // The idea is one bar of four beats, so a guide chord of eight beats reaches past its end.
    auto guideTooLong = twoRoles;
    guideTooLong.guide.front().lengthBeats = 8.0;

    // The guide ends at 0.5, and the last note is moved to beat 1, where no guide chord covers it.
    auto halfGuide = twoRoles;
    halfGuide.guide.front().lengthBeats = 0.5;
    halfGuide.content.sections.front().sequence.front().notes.back().startBeat = 1.0;

    // Takes the orphaned note away too, so the check for notes without a role passes and the empty
    // role itself is reported.
    auto emptyRole = roleless;
    emptyRole.content.sections.front().sequence.front().notes.pop_back();

    auto silent = fourChordSong();
    silent.sections.front().sequence.front().progression.clear();

    struct Case
    {
        const char* name;
        Project song;
        DictionaryIdeas::Idea idea;
        unsigned int harmonyMode;
        std::optional<std::vector<int>> roles;
        unsigned int writeMode;
        juce::String message;
    };

    // A case breaks one rule, so its message names the check that stopped it. Roles are given as
    // indexes into the idea's two roles: {0, 0} repeats one and {2} is just past the end, and both
    // get the same message.
    const std::vector<Case> cases{
        {"repeated role", fourChordSong(), twoRoles, 0, std::vector<int>{0, 0}, replaceNotesMode,
         "Dictionary roles must be unique existing roles"},
        {"missing role", fourChordSong(), twoRoles, 0, std::vector<int>{2}, replaceNotesMode,
         "Dictionary roles must be unique existing roles"},
        {"no roles", fourChordSong(), twoRoles, 0, std::vector<int>{}, replaceNotesMode,
         "Choose at least one Dictionary role"},
        {"scale mode", scaleSong, twoRoles, 1, std::nullopt, replaceNotesMode,
         "Use Written Notes before applying a Dictionary phrase to a progression"},
        {"no progression", noProgression, twoRoles, 0, std::nullopt, replaceNotesMode,
         "Add a progression to this Section first"},
        {"harmony mode 2", fourChordSong(), twoRoles, 2, std::nullopt, replaceNotesMode,
         "Choose a supported Dictionary harmony mode"},
        {"write mode 2", fourChordSong(), twoRoles, 0, std::nullopt, 2,
         "Choose Add notes or Replace notes for this Dictionary phrase"},
        {"note without role", fourChordSong(), roleless, 0, std::nullopt, replaceNotesMode,
         "A Dictionary note has no role"},
        {"note in two roles", fourChordSong(), sharedNote, 0, std::nullopt, replaceNotesMode,
         "A Dictionary note belongs to more than one role"},
        {"unordered guide", fourChordSong(), unorderedGuide, 0, std::nullopt, replaceNotesMode,
         "The Dictionary harmonic guide needs ordered pitch-class intervals"},
        {"guide past the idea", fourChordSong(), guideTooLong, 0, std::nullopt, replaceNotesMode,
         "The Dictionary harmonic guide is invalid"},
        {"note past the guide", fourChordSong(), halfGuide, 0, std::nullopt, replaceNotesMode,
         "A Dictionary note is missing its authored harmonic guide"},
        {"role without notes", fourChordSong(), emptyRole, 0, std::nullopt, replaceNotesMode,
         "Every selected Dictionary role must contain notes"},
        {"silent progression", silent, twoRoles, 0, std::nullopt, replaceNotesMode,
         "This Section's progression has no notes"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The helper also compares the song and the output lists, so each of these refusals is
        // shown to have written nothing.
        EXPECT_EQ(failure(c.song, c.idea, c.harmonyMode, true, c.roles, c.writeMode), c.message);
    }
}

TEST(PhraseApplication, HoldsThePhraseToThe32NotePolyphony)
{
    // The pattern gets no chords here, and this harmony mode accepts that, so the note limit is
    // what decides.
    const auto song = projectWith({makePattern("Main", "Chords", 4.0)});

    // The limit is inclusive: 33 notes are refused as a whole and not trimmed to 32, while 32 are
    // written in full.
    EXPECT_EQ(failure(song, chordIdea(33), keepScalePositionMode),
              "The Dictionary phrase would exceed the instrument's 32-note polyphony limit");

    const auto fits = apply(song, chordIdea(32), keepScalePositionMode);
    ASSERT_TRUE(fits.result.wasOk()) << fits.result.getErrorMessage();
    EXPECT_EQ(notesOf(fits.project).size(), 32u);
}
