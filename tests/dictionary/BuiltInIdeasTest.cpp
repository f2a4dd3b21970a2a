#include "dictionary/BuiltInIdeaBounds.h"
#include "dictionary/Idea.h"

#include "midi/SectionMidiExport.h"
#include "model/ProjectValidation.h"
#include "model/Scales.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace Dunvane;
using namespace Dunvane::DictionaryIdeas;
using Dunvane::test::builtInIdeaBounds;
using Dunvane::test::IdeaBounds;
using Dunvane::test::IdeaSet;
using Dunvane::test::printedIdeas;

namespace
{
constexpr double tolerance = 1e-9;

Idea build(const IdeaBounds& bounds)
{
    Idea idea;
    bounds.build(idea);
    return idea;
}

const Performance& patternOf(const Idea& idea)
{
    return idea.content.sections.front().sequence.front();
}

const IdeaBounds& boundsOf(const juce::String& id)
{
    for (const auto& bounds : builtInIdeaBounds())
        if (id == bounds.id)
            return bounds;
    throw std::runtime_error("no such idea");
}

int roleLevel(const juce::String& role, const juce::String& density)
{
    const std::map<juce::String, int> levels{{"Melody", 124}, {"Riff", 120},   {"Bass", 112},
                                             {"Arp", 108},    {"Texture", 80}, {"Chords", 100}};
    return levels.at(role) - (density == "Sparse" ? 10 : 0);
}

// The notes of each role, looked up through the idea's role entries.
std::vector<std::pair<juce::String, std::vector<NoteEvent>>> notesByRole(const Idea& idea)
{
    std::map<juce::String, const NoteEvent*> byId;
    for (const auto& note : patternOf(idea).notes)
        byId[note.id] = &note;

    std::vector<std::pair<juce::String, std::vector<NoteEvent>>> result;
    for (const auto& role : idea.roles)
    {
        auto& entry = result.emplace_back(role.role, std::vector<NoteEvent>{});
        for (const auto& id : role.noteIds)
            if (const auto found = byId.find(id); found != byId.end())
                entry.second.push_back(*found->second);
    }
    return result;
}

bool isWholeMultiple(double value, double step)
{
    const auto count = value / step;
    return std::abs(count - std::round(count)) < 1e-6;
}

// The most notes of an idea sounding at one moment; a note ending where
// another starts does not overlap it.
int maxPolyphony(const Performance& pattern)
{
    std::vector<std::pair<double, int>> edges;
    for (const auto& note : pattern.notes)
    {
        edges.emplace_back(note.startBeat, 1);
        edges.emplace_back(note.startBeat + note.durationBeats, -1);
    }
    std::sort(edges.begin(), edges.end(),
              [](const auto& a, const auto& b)
              { return std::abs(a.first - b.first) > tolerance ? a.first < b.first : a.second < b.second; });

    int sounding = 0;
    int most = 0;
    for (const auto& [beat, change] : edges)
        most = std::max(most, sounding += change);
    return most;
}

void expectSameGuide(const std::vector<GuideChord>& actual, const std::vector<GuideChord>& expected, const char* id)
{
    ASSERT_EQ(actual.size(), expected.size()) << id;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(actual[i].startBeat, expected[i].startBeat) << id << " chord " << i;
        EXPECT_EQ(actual[i].lengthBeats, expected[i].lengthBeats) << id << " chord " << i;
        EXPECT_EQ(actual[i].rootNote, expected[i].rootNote) << id << " chord " << i;
        EXPECT_EQ(actual[i].intervals, expected[i].intervals) << id << " chord " << i;
    }
}

bool sameIdea(const Idea& a, const Idea& b)
{
    auto sameRoles = a.roles.size() == b.roles.size();
    for (size_t i = 0; sameRoles && i < a.roles.size(); ++i)
        sameRoles = a.roles[i].role == b.roles[i].role && a.roles[i].noteIds == b.roles[i].noteIds;

    auto sameGuide = a.guide.size() == b.guide.size();
    for (size_t i = 0; sameGuide && i < a.guide.size(); ++i)
        sameGuide = a.guide[i].startBeat == b.guide[i].startBeat && a.guide[i].lengthBeats == b.guide[i].lengthBeats
                    && a.guide[i].rootNote == b.guide[i].rootNote && a.guide[i].intervals == b.guide[i].intervals;

    return a.id == b.id && a.displayName == b.displayName && a.description == b.description && a.category == b.category
           && sameProject(a.content, b.content, false)
           && a.content.sections.front().name == b.content.sections.front().name
           && sameNoteEvents(patternOf(a).notes, patternOf(b).notes) && sameRoles && sameGuide && a.density == b.density
           && a.tags == b.tags && a.style == b.style;
}
} // namespace

TEST(BuiltInIdeas, CarryTheirLabelsRolesAndGuides)
{
    for (const auto& bounds : builtInIdeaBounds())
    {
        SCOPED_TRACE(bounds.id);
        const auto idea = build(bounds);

        EXPECT_EQ(idea.id, bounds.id);
        EXPECT_EQ(idea.displayName, bounds.name);
        EXPECT_EQ(idea.category, bounds.category);
        EXPECT_EQ(idea.density, bounds.density);
        EXPECT_EQ(idea.description, bounds.description);
        EXPECT_EQ(idea.tags, std::vector<juce::String>(bounds.tags.begin(), bounds.tags.end()));
        EXPECT_TRUE(idea.style.isEmpty());
        EXPECT_EQ(passLength(idea), bounds.bars * 4.0);
        EXPECT_EQ(patternOf(idea).lengthBeats, bounds.bars * 4.0);
        EXPECT_EQ(patternOf(idea).name, bounds.name);
        EXPECT_EQ(idea.content.sections.front().name, bounds.name);

        const auto validation = validateProject(idea.content);
        EXPECT_TRUE(validation.wasOk()) << validation.getErrorMessage();

        expectSameGuide(idea.guide, bounds.guide, bounds.id);

        // Every guide runs from 0 to the idea's end without gap or overlap, in rising intervals from 0.
        auto reached = 0.0;
        for (const auto& chord : idea.guide)
        {
            EXPECT_NEAR(chord.startBeat, reached, tolerance);
            reached = chord.startBeat + chord.lengthBeats;
            EXPECT_GE(chord.rootNote, 33);
            EXPECT_LE(chord.rootNote, 45);
            ASSERT_FALSE(chord.intervals.empty());
            EXPECT_EQ(chord.intervals.front(), 0);
            EXPECT_TRUE(std::adjacent_find(chord.intervals.begin(), chord.intervals.end(), std::greater_equal<>{})
                        == chord.intervals.end());
        }
        EXPECT_NEAR(reached, bounds.bars * 4.0, tolerance);

        if (bounds.category != juce::String("Performance"))
        {
            ASSERT_EQ(idea.roles.size(), 1u);
            EXPECT_EQ(idea.roles.front().role, bounds.category);
        }
    }
}

TEST(BuiltInIdeas, KeepEveryRoleWithinItsCountAndRange)
{
    for (const auto& bounds : builtInIdeaBounds())
    {
        SCOPED_TRACE(bounds.id);
        const auto idea = build(bounds);
        const auto roles = notesByRole(idea);
        const auto end = bounds.bars * 4.0;

        ASSERT_EQ(roles.size(), bounds.roles.size());
        size_t total = 0;
        for (size_t r = 0; r < roles.size(); ++r)
        {
            const auto& [role, notes] = roles[r];
            const auto& expected = bounds.roles[r];
            SCOPED_TRACE(expected.role);

            EXPECT_EQ(role, expected.role);
            ASSERT_EQ(notes.size(), static_cast<size_t>(expected.count));
            total += notes.size();

            auto lowest = 127;
            auto highest = 0;
            auto loudest = 0;
            for (const auto& note : notes)
            {
                const auto pitch = note.target.fixedMidiNote;
                lowest = std::min(lowest, pitch);
                highest = std::max(highest, pitch);
                loudest = std::max(loudest, static_cast<int>(note.velocity));

                EXPECT_TRUE(maskContains(scalePitchClassMask(ScaleSpec{}), pitch)) << pitch << " at " << note.startBeat;
                EXPECT_GE(note.startBeat, 0.0);
                EXPECT_LE(note.startBeat + note.durationBeats, end + tolerance);
                EXPECT_GT(note.durationBeats, 0.0);
                EXPECT_EQ(note.target.basis, TargetBasis::fixed);
                EXPECT_EQ(note.chance, 1.0);
                EXPECT_EQ(note.octave, 0);
                EXPECT_TRUE(note.freeTiming);
                EXPECT_FALSE(note.hold);

                ASSERT_TRUE(note.scalePosition.has_value());
                const auto position = scalePositionForPitch(pitch, ScaleSpec{});
                EXPECT_EQ(note.scalePosition->degree, position.degree);
                EXPECT_EQ(note.scalePosition->degreeCount, 7);
                EXPECT_EQ(note.scalePosition->octave, position.octave);
            }
            EXPECT_EQ(lowest, expected.lowest);
            EXPECT_EQ(highest, expected.highest);
            EXPECT_EQ(loudest, roleLevel(role, bounds.density));

            for (size_t i = 1; i < notes.size(); ++i)
                EXPECT_LE(notes[i - 1].startBeat, notes[i].startBeat) << "notes out of order at " << i;
        }
        EXPECT_EQ(total, patternOf(idea).notes.size());
    }
}

TEST(BuiltInIdeas, KeepTheRhythmLengthsAndDynamicsOfEachRole)
{
    for (const auto& bounds : builtInIdeaBounds())
    {
        SCOPED_TRACE(bounds.id);
        const auto idea = build(bounds);
        const auto roles = notesByRole(idea);

        for (const auto& rhythm : bounds.rhythm)
        {
            SCOPED_TRACE(rhythm.role);
            const auto found =
                std::find_if(roles.begin(), roles.end(), [&](const auto& entry) { return entry.first == rhythm.role; });
            ASSERT_NE(found, roles.end());
            const auto& notes = found->second;

            std::vector<double> lengths;
            auto softest = 127;
            auto loudest = 0;
            for (const auto& note : notes)
            {
                auto onGrid = false;
                const auto nearest = std::floor(note.startBeat / rhythm.gridBeats);
                for (auto k = nearest - 1; k <= nearest + 1; ++k)
                {
                    const auto offset = note.startBeat - k * rhythm.gridBeats;
                    onGrid =
                        onGrid
                        || (offset >= rhythm.earliestOffset - tolerance && offset <= rhythm.latestOffset + tolerance);
                }
                EXPECT_TRUE(onGrid) << "onset " << note.startBeat;

                if (std::none_of(lengths.begin(), lengths.end(),
                                 [&](double length) { return std::abs(length - note.durationBeats) < tolerance; }))
                    lengths.push_back(note.durationBeats);
                softest = std::min(softest, static_cast<int>(note.velocity));
                loudest = std::max(loudest, static_cast<int>(note.velocity));
            }

            std::sort(lengths.begin(), lengths.end());
            ASSERT_EQ(lengths.size(), static_cast<size_t>(rhythm.lengthCount));
            if (rhythm.lengths.size() == lengths.size())
            {
                for (size_t i = 0; i < lengths.size(); ++i)
                    EXPECT_NEAR(lengths[i], rhythm.lengths[i], tolerance);
            }
            else
            {
                EXPECT_NEAR(lengths.front(), rhythm.lengths.front(), tolerance);
                EXPECT_NEAR(lengths.back(), rhythm.lengths.back(), tolerance);
            }

            // Stored velocities keep the authored distances below the loudest note, which lands on the role level.
            EXPECT_EQ(loudest, roleLevel(rhythm.role, bounds.density));
            EXPECT_EQ(loudest - softest, rhythm.loudest - rhythm.softest);
        }
    }
}

TEST(BuiltInIdeas, FirstSetSharesItsPitchesAndTimingConventions)
{
    size_t total = 0;
    std::map<int, int> pitchClassCounts;
    for (const auto& bounds : builtInIdeaBounds())
    {
        if (bounds.set != IdeaSet::first)
            continue;
        const auto idea = build(bounds);
        const auto triplets = juce::String(bounds.id) == "triplet-river";

        for (const auto& note : patternOf(idea).notes)
        {
            ++total;
            ++pitchClassCounts[note.target.fixedMidiNote % 12];
            EXPECT_TRUE(isWholeMultiple(note.durationBeats, 0.001)) << bounds.id << " " << note.id;

            const auto afterBeat = note.startBeat - std::floor(note.startBeat);
            const auto writtenTriplet =
                triplets && (std::abs(afterBeat - 0.3333) < tolerance || std::abs(afterBeat - 0.6667) < tolerance);
            EXPECT_TRUE(isWholeMultiple(note.startBeat, 0.001) || writtenTriplet) << bounds.id << " " << note.id;
        }
    }
    EXPECT_EQ(total, 898u);

    std::vector<std::pair<int, int>> ranked; // count, pitch class
    for (const auto& [pitchClass, count] : pitchClassCounts)
        ranked.emplace_back(count, pitchClass);
    std::sort(ranked.rbegin(), ranked.rend());
    ASSERT_GE(ranked.size(), 3u);
    EXPECT_EQ(std::min(ranked[0].second, ranked[1].second), 0);
    EXPECT_EQ(std::max(ranked[0].second, ranked[1].second), 7);
    EXPECT_GT(ranked[1].first, ranked[2].first);
}

TEST(BuiltInIdeas, SecondSetSizesAndPolyphony)
{
    std::vector<size_t> sizes;
    std::map<juce::String, int> polyphony;
    for (const auto& bounds : builtInIdeaBounds())
    {
        if (bounds.set != IdeaSet::second)
            continue;
        const auto idea = build(bounds);
        sizes.push_back(patternOf(idea).notes.size());
        polyphony[bounds.id] = maxPolyphony(patternOf(idea));
    }

    ASSERT_EQ(sizes.size(), 23u);
    size_t total = 0;
    for (const auto size : sizes)
        total += size;
    EXPECT_EQ(total, 1167u);

    auto sorted = sizes;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted[sorted.size() / 2], 45u);
    EXPECT_EQ(sorted.front(), patternOf(build(boundsOf("lamp-light"))).notes.size());
    EXPECT_EQ(sorted.front(), 16u);
    EXPECT_EQ(sorted.back(), patternOf(build(boundsOf("neon-rain"))).notes.size());
    EXPECT_EQ(sorted.back(), 115u);

    for (const auto& [id, most] : polyphony)
        EXPECT_LE(most, 8) << id;
    EXPECT_EQ(polyphony["brushed-velvet"], 8);
}

TEST(BuiltInIdeas, RolledAndStrummedChordsEndTogetherAndFadeVoiceByVoice)
{
    struct Roll
    {
        const char* id;
        double gap;
        int smallestFall;
        int largestFall;
    };
    for (const auto& roll :
         std::vector<Roll>{{"paper-boats", 0.02, 2, 4}, {"soft-shells", 0.04, 4, 7}, {"porch-light", 0.03, 3, 3}})
    {
        SCOPED_TRACE(roll.id);
        const auto idea = build(boundsOf(roll.id));
        const auto roles = notesByRole(idea);
        const auto chords =
            std::find_if(roles.begin(), roles.end(), [](const auto& entry) { return entry.first == "Chords"; });
        ASSERT_NE(chords, roles.end());
        const auto& notes = chords->second;

        // A chord is a run of notes each entering one gap after the one before.
        size_t first = 0;
        auto chordCount = 0;
        while (first < notes.size())
        {
            auto last = first;
            while (last + 1 < notes.size()
                   && std::abs(notes[last + 1].startBeat - notes[last].startBeat - roll.gap) < tolerance)
                ++last;
            ++chordCount;

            const auto end = notes[first].startBeat + notes[first].durationBeats;
            const auto rising =
                last == first || notes[first + 1].target.fixedMidiNote > notes[first].target.fixedMidiNote;
            for (auto i = first + 1; i <= last; ++i)
            {
                SCOPED_TRACE(notes[i].id);
                EXPECT_NEAR(notes[i].startBeat + notes[i].durationBeats, end, tolerance);
                EXPECT_EQ(notes[i].target.fixedMidiNote > notes[i - 1].target.fixedMidiNote, rising);
                const auto fall = notes[i - 1].velocity - notes[i].velocity;
                EXPECT_GE(fall, roll.smallestFall);
                EXPECT_LE(fall, roll.largestFall);
            }
            // Only the up-strums on the and of three enter from the top.
            if (!rising)
            {
                EXPECT_NEAR(notes[first].startBeat - 4.0 * std::floor(notes[first].startBeat / 4.0), 2.5, tolerance);
            }

            first = last + 1;
        }
        EXPECT_GT(chordCount, 1);
    }
}

TEST(BuiltInIdeas, PrintedIdeasMatchNoteForNote)
{
    for (const auto& printed : printedIdeas())
    {
        SCOPED_TRACE(printed.id);
        const auto& bounds = boundsOf(printed.id);
        const auto idea = build(bounds);
        const auto& notes = patternOf(idea).notes;
        ASSERT_EQ(notes.size(), printed.notes.size());

        // The authored velocities give each track's loudest note, from which the stored ones follow.
        std::map<juce::String, int> loudestAuthored;
        for (const auto& note : printed.notes)
            loudestAuthored[note.role] = std::max(loudestAuthored[note.role], note.authoredVelocity);

        std::map<juce::String, std::vector<juce::String>> idsByRole;
        for (size_t i = 0; i < notes.size(); ++i)
        {
            const auto& expected = printed.notes[i];
            const auto& note = notes[i];
            SCOPED_TRACE(note.id);

            EXPECT_EQ(note.id, juce::String(printed.id) + "-" + juce::String(static_cast<int>(i)));
            EXPECT_EQ(note.target.fixedMidiNote, expected.pitch);
            EXPECT_NEAR(note.startBeat, expected.start, tolerance);
            EXPECT_NEAR(note.durationBeats, expected.length, tolerance);

            const auto stored =
                expected.authoredVelocity + roleLevel(expected.role, bounds.density) - loudestAuthored[expected.role];
            EXPECT_EQ(note.velocity, stored);
            if (expected.storedVelocity >= 0)
            {
                EXPECT_EQ(note.velocity, expected.storedVelocity);
            }

            idsByRole[expected.role].push_back(note.id);
        }

        for (const auto& role : idea.roles)
            EXPECT_EQ(role.noteIds, idsByRole[role.role]) << role.role;
    }
}

TEST(BuiltInIdeas, GuideLookupsOfTheAuthoredGuides)
{
    const auto cascading = build(boundsOf("cascading-thirds"));
    ASSERT_EQ(cascading.guide.size(), 1u);
    EXPECT_EQ(cascading.guide[0].lengthBeats, 4.0);
    EXPECT_EQ(cascading.guide[0].intervals, (std::vector<int>{0, 4, 7, 11}));
    ASSERT_EQ(cascading.roles.size(), 2u);
    EXPECT_EQ(cascading.roles[0].noteIds, (std::vector<juce::String>{"cascading-thirds-0", "cascading-thirds-1"}));
    EXPECT_EQ(cascading.roles[1].noteIds.front(), "cascading-thirds-2");
    EXPECT_EQ(cascading.roles[1].noteIds.back(), "cascading-thirds-7");

    const auto staircase = build(boundsOf("staircase-inversions"));
    EXPECT_EQ(staircase.guideChordAt(6.99).rootNote, 43);
    EXPECT_EQ(staircase.guideChordAt(7.0).rootNote, 36);

    const auto offbeat = build(boundsOf("offbeat-warmth"));
    EXPECT_EQ(offbeat.guideChordAt(15.5).rootNote, 36);
    EXPECT_EQ(offbeat.guideChordAt(15.5).intervals, (std::vector<int>{0, 4, 7}));
    EXPECT_EQ(offbeat.guideChordAt(15.4).rootNote, 43);

    const auto quartal = build(boundsOf("quartal-drift"));
    ASSERT_EQ(quartal.guide.size(), 1u);
    EXPECT_EQ(quartal.guide[0].startBeat, 0.0);
    EXPECT_EQ(quartal.guide[0].lengthBeats, 16.0);
    EXPECT_EQ(quartal.guide[0].rootNote, 36);
    EXPECT_EQ(quartal.guide[0].intervals, (std::vector<int>{0, 4, 7}));

    EXPECT_EQ(build(boundsOf("back-alley")).guide.front().lengthBeats, 8.0);
    const auto lamp = build(boundsOf("lamp-light"));
    ASSERT_EQ(lamp.guide.size(), 2u);
    EXPECT_EQ(lamp.guide[0].lengthBeats, 8.0);
    EXPECT_EQ(lamp.guide[1].lengthBeats, 8.0);
}

TEST(BuiltInIdeas, BuildingTwiceGivesEqualIdeasThatShareNothing)
{
    for (const auto& bounds : builtInIdeaBounds())
    {
        SCOPED_TRACE(bounds.id);
        const auto first = build(bounds);
        const auto second = build(bounds);

        EXPECT_TRUE(sameIdea(first, second));

        const auto& a = patternOf(first).notes;
        const auto& b = patternOf(second).notes;
        EXPECT_NE(a.data(), b.data());
        EXPECT_NE(first.guide.data(), second.guide.data());
        EXPECT_NE(first.roles.data(), second.roles.data());
        EXPECT_NE(first.tags.data(), second.tags.data());
        EXPECT_NE(first.id.getCharPointer().getAddress(), second.id.getCharPointer().getAddress());
        EXPECT_NE(a.front().id.getCharPointer().getAddress(), b.front().id.getCharPointer().getAddress());
        EXPECT_NE(first.roles.front().noteIds.front().getCharPointer().getAddress(),
                  second.roles.front().noteIds.front().getCharPointer().getAddress());
    }
}

// Writes every idea's Section as a MIDI file, for listening and for the
// piano-roll review of the idea data.
TEST(BuiltInIdeas, ExportAsMidiFiles)
{
    const juce::File folder(DUNVANE_IDEA_MIDI_FOLDER);
    ASSERT_TRUE(folder.createDirectory().wasOk());

    for (const auto& bounds : builtInIdeaBounds())
    {
        const auto idea = build(bounds);
        const auto file = folder.getChildFile(juce::String(bounds.id) + ".mid");
        const auto result = exportSectionMidiFile(file, idea.content.sections.front(), idea.content, juce::String());
        EXPECT_TRUE(result.wasOk()) << bounds.id << ": " << result.getErrorMessage();
        EXPECT_TRUE(file.existsAsFile()) << bounds.id;
    }
}
