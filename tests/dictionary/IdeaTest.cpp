/*
 * Exercises how an idea is built from authored tracks and how callers then read it. The
 * constructor turns tracks into one section with one pattern, shifts velocities to a level chosen
 * by role and density, numbers the notes and lists those ids by role. The remaining cases change
 * the guide or the section after construction, then check chord lookup by beat, the length of a
 * pass and the fixed list of style names. Those edits show that both lookups read the idea's
 * current contents, not values worked out while it was built.
 */
#include "dictionary/Idea.h"

#include "model/ProjectValidation.h"
#include "model/Scales.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace Dunvane;
using namespace Dunvane::DictionaryIdeas;

namespace
{
// A bar counts as four beats, so the default of two bars gives an eight-beat pattern.
Idea makeIdea(std::vector<IdeaTrack> tracks, const juce::String& density = "Medium", int bars = 2,
              const juce::String& category = "Performance")
{
    return Idea("test-idea", "Test Idea", category, bars, density, "A phrase for tests.", {"one", "two", "three"},
                std::move(tracks));
}

const Performance& patternOf(const Idea& idea)
{
    // Both front() calls need a section holding at least one pattern, which a freshly constructed
    // idea has. Don't call this after clearing the sections.
    return idea.content.sections.front().sequence.front();
}

std::vector<int> storedVelocities(const Idea& idea)
{
    std::vector<int> velocities;
    for (const auto& note : patternOf(idea).notes)
        velocities.push_back(note.velocity);
    return velocities;
}
} // namespace

// The change is a shift and not a scaling: the distance between two notes of a track survives
// unless the lower bound of 1 cuts in.
TEST(IdeaConstructor, RescalesEachTrackSoItsLoudestNoteLandsOnTheRoleLevel)
{
    struct Case
    {
        const char* role;
        const char* density;
        std::vector<int> authored;
        std::vector<int> stored;
    };
    // Melody at Medium has level 124, so a loudest note of 90 gives a shift of +34 and 70 becomes
    // 104. Sparse lowers the level by 10, to 114, and the same notes become 114 and 94. Arp at
    // Sparse shifts by -10, so 8 would be -2 and is stored as 1. In the row whose loudest counts
    // as 1, Bass level 112 gives a shift of +111, which turns 0 into 111 and -5 into 106.
    const std::vector<Case> cases{
        {"Melody", "Medium", {90, 70}, {124, 104}},
        {"Melody", "Sparse", {90, 70}, {114, 94}},
        {"Riff", "Busy", {60, 50}, {120, 110}},
        {"Bass", "Medium", {102, 100}, {112, 110}},
        {"Arp", "Sparse", {108, 8}, {98, 1}},
        {"Texture", "Medium", {100, 10}, {80, 1}},
        {"Texture", "Sparse", {30}, {70}},
        {"Chords", "Medium", {96, 78}, {100, 82}},
        {"Chords", "Sparse", {68, 40}, {90, 62}},
        // Role and density are whole, case-sensitive texts.
        {"melody", "sparse", {90}, {100}},
        // All velocities at or below zero: the loudest counts as 1.
        {"Bass", "Medium", {0, -5}, {111, 106}},
        // Extreme authored values clamp rather than overflow.
        {"Bass", "Medium", {2147483647, -2147483647 - 1}, {112, 1}},
    };

    for (const auto& c : cases)
    {
        IdeaTrack track{c.role, {}};
        for (size_t i = 0; i < c.authored.size(); ++i)
            track.notes.push_back({60, 0.5 * static_cast<double>(i), 0.5, c.authored[i]});

        const auto idea = makeIdea({track}, c.density);
        EXPECT_EQ(storedVelocities(idea), c.stored) << c.role << " " << c.density;
    }
}

TEST(IdeaConstructor, LaysOutOneSectionWithOnePatternOfFixedNotes)
{
    // Two bars end at beat 8, and the last Melody note would run from beat 7 to beat 10. The
    // tracks hold two, one and three notes, so an id count that restarted for a track, or a note
    // listed under the wrong role, would show up below.
    const auto idea = makeIdea({{"Bass", {{36, 0.0, 1.0, 100}, {43, 2.0, 1.0, 90}}},
                                {"Chords", {{60, 0.0, 2.0, 80}}},
                                {"Melody", {{72, 1.0, 0.5, 90}, {74, 1.5, 0.5, 80}, {76, 7.0, 3.0, 70}}}},
                               "Busy", 2);

    EXPECT_EQ(idea.id, "test-idea");
    EXPECT_EQ(idea.displayName, "Test Idea");
    EXPECT_EQ(idea.description, "A phrase for tests.");
    EXPECT_EQ(idea.category, "Performance");
    EXPECT_EQ(idea.density, "Busy");
    EXPECT_EQ(idea.tags, (std::vector<juce::String>{"one", "two", "three"}));
    EXPECT_TRUE(idea.style.isEmpty());

    // The expected version is read from a default Project, so this check follows the model when
    // its version number changes.
    const Project defaults;
    ASSERT_EQ(idea.content.sections.size(), 1u);
    EXPECT_EQ(idea.content.version, defaults.version);
    EXPECT_EQ(idea.content.name, "Main");
    EXPECT_EQ(idea.content.pitchSource, PitchSource::written);
    EXPECT_EQ(idea.content.scale.root, 0);
    EXPECT_EQ(idea.content.scale.name, "Major");
    EXPECT_EQ(idea.content.previewChord, "Cmaj7");
    EXPECT_EQ(idea.content.activeSectionIndex, 0);

    const auto& section = idea.content.sections.front();
    EXPECT_EQ(section.name, "Test Idea");
    EXPECT_EQ(section.repeatCount, 1);
    EXPECT_FALSE(section.hasProgression);
    EXPECT_FALSE(section.progressionSound);
    EXPECT_FALSE(section.scale.has_value());
    ASSERT_EQ(section.sequence.size(), 1u);

    const auto& pattern = section.sequence.front();
    EXPECT_EQ(pattern.name, "Test Idea");
    EXPECT_EQ(pattern.category, "Performance");
    EXPECT_EQ(pattern.lengthBeats, 8.0);
    EXPECT_EQ(pattern.quantization, Quantization::free);
    EXPECT_EQ(pattern.repeatCount, 1);
    EXPECT_EQ(pattern.modifiers.variationSeed, 1u);
    EXPECT_EQ(pattern.modifiers.registerOffset, 0);
    EXPECT_EQ(pattern.modifiers.spread, 0.0);
    EXPECT_EQ(pattern.modifiers.humanize, 0.0);
    EXPECT_EQ(pattern.modifiers.drift, 0.0);
    EXPECT_TRUE(pattern.progression.empty());
    EXPECT_TRUE(pattern.pedal.empty());

    // Ids count on across tracks; roles list them track by track.
    ASSERT_EQ(pattern.notes.size(), 6u);
    // The number at the end of an id is the note's position in the pattern, starting at 0.
    for (size_t i = 0; i < pattern.notes.size(); ++i)
        EXPECT_EQ(pattern.notes[i].id, "test-idea-" + juce::String(static_cast<int>(i)));

    ASSERT_EQ(idea.roles.size(), 3u);
    EXPECT_EQ(idea.roles[0].role, "Bass");
    EXPECT_EQ(idea.roles[0].noteIds, (std::vector<juce::String>{"test-idea-0", "test-idea-1"}));
    EXPECT_EQ(idea.roles[1].role, "Chords");
    EXPECT_EQ(idea.roles[1].noteIds, (std::vector<juce::String>{"test-idea-2"}));
    EXPECT_EQ(idea.roles[2].role, "Melody");
    EXPECT_EQ(idea.roles[2].noteIds, (std::vector<juce::String>{"test-idea-3", "test-idea-4", "test-idea-5"}));

    for (const auto& note : pattern.notes)
    {
        EXPECT_EQ(note.target.basis, TargetBasis::fixed);
        EXPECT_EQ(note.target.index, 0);
        EXPECT_EQ(note.target.chromaticOffset, 0);
        EXPECT_EQ(note.chance, 1.0);
        EXPECT_EQ(note.octave, 0);
        EXPECT_TRUE(note.freeTiming);
        EXPECT_FALSE(note.hold);
        EXPECT_TRUE(note.scalePosition.has_value());
    }
    // Index 3 is the first Melody note, after two Bass notes and one Chords note.
    EXPECT_EQ(pattern.notes[3].target.fixedMidiNote, 72);
    EXPECT_EQ(pattern.notes[3].startBeat, 1.0);
    EXPECT_EQ(pattern.notes[3].durationBeats, 0.5);

    // A note running past the idea's end is cut to end exactly there.
    EXPECT_EQ(pattern.notes[5].startBeat, 7.0);
    EXPECT_EQ(pattern.notes[5].durationBeats, 1.0);

    // The default guide: one C major triad over the whole idea.
    ASSERT_EQ(idea.guide.size(), 1u);
    EXPECT_EQ(idea.guide[0].startBeat, 0.0);
    EXPECT_EQ(idea.guide[0].lengthBeats, 8.0);
    EXPECT_EQ(idea.guide[0].rootNote, 36);
    EXPECT_EQ(idea.guide[0].intervals, (std::vector<int>{0, 4, 7}));

    // The constructed content has to pass the same validation as any project, including after the
    // last note has been shortened.
    EXPECT_TRUE(validateProject(idea.content).wasOk()) << validateProject(idea.content).getErrorMessage();
}

TEST(IdeaConstructor, GivesEveryNoteItsScalePositionInCMajor)
{
    // Octaves count from MIDI 48 and round downwards. 60 is seven steps up, which gives degree 0
    // in octave 1. 35 is eight steps down, which gives degree 6 in octave -2, because -2 * 7 + 6 =
    // -8.
    const auto idea = makeIdea({{"Melody", {{60, 0.0, 1.0, 90}, {67, 1.0, 1.0, 90}, {35, 2.0, 1.0, 90}}}});
    const auto& notes = patternOf(idea).notes;

    ASSERT_TRUE(notes[0].scalePosition.has_value());
    EXPECT_EQ(notes[0].scalePosition->degree, 0);
    EXPECT_EQ(notes[0].scalePosition->degreeCount, 7);
    EXPECT_EQ(notes[0].scalePosition->octave, 1);
    EXPECT_EQ(notes[1].scalePosition->degree, 4);
    EXPECT_EQ(notes[1].scalePosition->degreeCount, 7);
    EXPECT_EQ(notes[1].scalePosition->octave, 1);
    EXPECT_EQ(notes[2].scalePosition->degree, 6);
    EXPECT_EQ(notes[2].scalePosition->octave, -2);
}

TEST(IdeaGuideChordAt, ReturnsTheLastChordStartingAtOrBeforeTheBeat)
{
    auto idea = makeIdea({{"Chords", {{60, 0.0, 1.0, 90}}}}, "Medium", 4);
    // The constructor supplied a single chord, so the guide is replaced here by four chords of one
    // bar each, in order of start beat.
    idea.guide = {
        {0.0, 4.0, 36, {0, 4, 7}}, {4.0, 4.0, 33, {0, 3, 7}}, {8.0, 4.0, 41, {0, 4, 7}}, {12.0, 4.0, 43, {0, 4, 7}}};

    struct Case
    {
        double beat;
        size_t chord;
    };
    // Beats before the first chord get the first one and beats past the end get the last. A beat a
    // hair early still counts as the chord's start: 1e-10 before beat 4 already gives the second
    // chord, while 2e-9 before it still gives the first. Comparing addresses proves that the
    // returned reference points into the guide itself.
    for (const auto& c : std::vector<Case>{
             {-3.0, 0}, {0.0, 0}, {3.9, 0}, {4.0 - 1e-10, 1}, {4.0 - 2e-9, 0}, {11.999, 2}, {12.0, 3}, {20.0, 3}})
        EXPECT_EQ(&idea.guideChordAt(c.beat), &idea.guide[c.chord]) << c.beat;
}

TEST(IdeaGuideChordAt, AnEmptyGuideGivesOneSharedDefaultChord)
{
    auto idea = makeIdea({{"Chords", {{60, 0.0, 1.0, 90}}}}, "Medium", 4);
    idea.guide.clear();
    // The copy has its own empty guide, so equal addresses below mean the default chord is shared
    // between ideas and not stored in one of them.
    const auto other = idea;

    const GuideChord* seen[4] = {};
    // The first two lookups may run at the same time, so creating the default chord has to work
    // from several threads. Each thread writes its own array slot, and both are joined before the
    // slots are read.
    std::thread first([&] { seen[0] = &idea.guideChordAt(0.0); });
    std::thread second([&] { seen[1] = &other.guideChordAt(9.0); });
    first.join();
    second.join();
    seen[2] = &idea.guideChordAt(100.0);
    seen[3] = &other.guideChordAt(-1.0);

    for (const auto* chord : seen)
        EXPECT_EQ(chord, seen[0]);

    const auto& chord = *seen[0];
    EXPECT_EQ(chord.startBeat, 0.0);
    EXPECT_EQ(chord.lengthBeats, 4.0);
    EXPECT_EQ(chord.rootNote, 36);
    EXPECT_EQ(chord.intervals, (std::vector<int>{0, 4, 7}));
}

TEST(IdeaPassLength, IsOnePassThroughTheSection)
{
    auto idea = makeIdea({{"Chords", {{60, 0.0, 1.0, 90}}}}, "Medium", 8);
    EXPECT_EQ(passLength(idea), 32.0);

    auto& section = idea.content.sections.front();
    // The section's own repeat count does not multiply the result. The first pattern plays once
    // and its copy twice, so a pass is 32 + 2 * 32 = 96 beats, not 288.
    section.repeatCount = 3;
    section.sequence.push_back(section.sequence.front());
    section.sequence.back().repeatCount = 2;
    EXPECT_EQ(passLength(idea), 96.0);

    // A section that is repeated zero times has no pass at all, so its length is 0 even though its
    // patterns still hold beats.
    section.repeatCount = 0;
    EXPECT_EQ(passLength(idea), 0.0);

    // This ends the life of the section reference above; nothing may use it from here on.
    idea.content.sections.clear();
    EXPECT_EQ(passLength(idea), 0.0);
}

TEST(IdeaStyles, AreTheEightStyleNamesInOrder)
{
    // Both the spelling and the order are fixed, so adding, renaming or moving a style has to
    // change this list too.
    EXPECT_EQ(styles(), (std::vector<juce::String>{"Piano", "Guitar & Strum", "Pad & Ambient", "Groove",
                                                   "Pulse & Ostinato", "Jazz & Swing", "Song & Ballad", "Cinematic"}));
}
