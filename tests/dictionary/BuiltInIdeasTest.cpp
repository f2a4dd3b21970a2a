/*
 * Checks the built-in ideas against the expected rows of builtInIdeaBounds() and printedIdeas(),
 * and the catalogue against its order, counts and styles. Most of the BuiltInIdeas tests walk the
 * rows, build a fresh Idea through the row's function pointer and read its one pattern and its
 * roles through the shared helpers at the top. Others hold the literal inline data against what
 * makeInlineIdea() makes of it. The Catalogue tests compare buildCatalogue() with separately built
 * ideas and take their totals from the shared list behind all(). An idea added, removed or edited
 * therefore has to be changed in the rows, in the order list and in the totals together.
 */
#include "dictionary/BuiltInIdeaBounds.h"
#include "dictionary/Catalogue.h"
#include "dictionary/Idea.h"
#include "dictionary/ideas/InlineIdeas.h"

#include "midi/SectionMidiExport.h"
#include "model/ProjectValidation.h"
#include "model/Scales.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>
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
// Slack for beat positions and lengths that may carry floating-point error, such as the sum of a
// start and a duration. It is far smaller than the 0.001-beat steps checked below, so it cannot
// hide a wrong value.
constexpr double tolerance = 1e-9;

// Makes a new Idea on each call by letting the row's function fill a default-constructed one. Its
// style stays empty, as the label test checks, so a comparison with a catalogue entry has to copy
// that entry's style over first.
Idea build(const IdeaBounds& bounds)
{
    Idea idea;
    bounds.build(idea);
    return idea;
}

// Needs a section with at least one sequence entry, since front() on an empty container is
// undefined. The reference points into the idea, which must outlive it; a temporary from build()
// is fine only within a single expression.
const Performance& patternOf(const Idea& idea)
{
    return idea.content.sections.front().sequence.front();
}

// Searches by text, in row order. Throwing on an unknown id lets callers use the reference without
// a check, and GoogleTest reports the exception as a failure of the test that asked.
const IdeaBounds& boundsOf(const juce::String& id)
{
    for (const auto& bounds : builtInIdeaBounds())
        if (id == bounds.id)
            return bounds;
    throw std::runtime_error("no such idea");
}

// The stored velocity that the loudest note of a role must have: a fixed level for the role,
// lowered by 10 in a Sparse idea. Bass gives 112 in a Medium idea and 112 - 10 = 102 in a Sparse
// one. at() throws for a role without an entry, so a new role needs a level here.
int roleLevel(const juce::String& role, const juce::String& density)
{
    const std::map<juce::String, int> levels{{"Melody", 124}, {"Riff", 120},   {"Bass", 112},
                                             {"Arp", 108},    {"Texture", 80}, {"Chords", 100}};
    return levels.at(role) - (density == "Sparse" ? 10 : 0);
}

// The notes of each role, looked up through the idea's role entries.
std::vector<std::pair<juce::String, std::vector<NoteEvent>>> notesByRole(const Idea& idea)
{
    // The pointers stay valid because the idea does not change while this map is in use. Should
    // two notes share an id, the later one takes the entry.
    std::map<juce::String, const NoteEvent*> byId;
    for (const auto& note : patternOf(idea).notes)
        byId[note.id] = &note;

    std::vector<std::pair<juce::String, std::vector<NoteEvent>>> result;
    for (const auto& role : idea.roles)
    {
        // Holds only until the next emplace_back, which may move the vector's storage, so it is
        // taken anew for each role.
        auto& entry = result.emplace_back(role.role, std::vector<NoteEvent>{});
        // An id without a matching note is skipped quietly; the role then comes out one note
        // short, which the count check of the range test reports.
        for (const auto& id : role.noteIds)
            if (const auto found = byId.find(id); found != byId.end())
                entry.second.push_back(*found->second);
    }
    // The notes are copies, so the result does not depend on the idea staying alive.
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
    // Each note becomes two events, +1 at its start and -1 at its end. The running sum over the
    // sorted events is the number of notes sounding.
    std::vector<std::pair<double, int>> edges;
    for (const auto& note : pattern.notes)
    {
        edges.emplace_back(note.startBeat, 1);
        edges.emplace_back(note.startBeat + note.durationBeats, -1);
    }
    // Where two events fall on the same beat, -1 sorts before +1, so a note ending at 2.0 is gone
    // before one starting at 2.0 is counted. The other way round, notes that merely touch would
    // count as two.
    std::sort(edges.begin(), edges.end(),
              [](const auto& a, const auto& b)
              { return std::abs(a.first - b.first) > tolerance ? a.first < b.first : a.second < b.second; });

    int sounding = 0;
    int most = 0;
    // Updates the running sum and compares it in one step. Notes from 0 to 2, 1 to 3 and 2 to 4
    // run through 1, 2, 1, 2, 1, 0, so the peak is 2.
    for (const auto& [beat, change] : edges)
        most = std::max(most, sounding += change);
    return most;
}

// Compares exactly, because both guides are expected to hold the same written numbers.
void expectSameGuide(const std::vector<GuideChord>& actual, const std::vector<GuideChord>& expected, const char* id)
{
    // Keeps the indexing below in range. A failing ASSERT leaves only this helper, so the calling
    // test carries on.
    ASSERT_EQ(actual.size(), expected.size()) << id;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(actual[i].startBeat, expected[i].startBeat) << id << " chord " << i;
        EXPECT_EQ(actual[i].lengthBeats, expected[i].lengthBeats) << id << " chord " << i;
        EXPECT_EQ(actual[i].rootNote, expected[i].rootNote) << id << " chord " << i;
        EXPECT_EQ(actual[i].intervals, expected[i].intervals) << id << " chord " << i;
    }
}

// A note struck on beat 1 or 3 of a bar inside a guide chord's span (the later
// voices of a rolled chord, up to a tenth of a beat late, count), and whether
// it is a tone of that chord.
struct StrongBeatNote
{
    juce::String role;
    // The strong beat the note was matched to, counted from 0 at the idea's start, not the note's
    // own start. onDownbeat tells beat 1 of a bar from beat 3.
    double beat = 0.0;
    bool onDownbeat = false;
    bool guideTone = false;
};

// Goes through the guide chords, then the strong beats inside each chord's span, then the notes
// close to that beat. Going by chord first means that the chord to judge a note against is already
// known.
std::vector<StrongBeatNote> strongBeatNotes(const Idea& idea)
{
    std::map<juce::String, juce::String> roleOf;
    for (const auto& role : idea.roles)
        for (const auto& id : role.noteIds)
            roleOf[id] = role.role;

    std::vector<StrongBeatNote> found;
    for (const auto& chord : idea.guide)
    {
        const auto end = chord.startBeat + chord.lengthBeats;
        // Beats 1 and 3 of a bar are the even beats counted from 0, so the start is rounded up to
        // an even number: a chord from 3 to 7 gives ceil(1.5) * 2 = 4, then 6. The tolerance keeps
        // a start a hair above 4 from jumping to 6, and leaves a beat at the chord's end to the
        // chord that follows. Notes up to 0.1 beat early match as well as late ones.
        for (auto beat = std::ceil(chord.startBeat / 2.0 - tolerance) * 2.0; beat < end - tolerance; beat += 2.0)
            for (const auto& note : patternOf(idea).notes)
                if (std::abs(note.startBeat - beat) <= 0.1)
                {
                    // The distance above the root within one octave, 0 to 11. Adding 12 is needed
                    // for notes below the root, since % keeps the sign: pitch 43 over root 45
                    // gives -2, then 10.
                    const auto interval = ((note.target.fixedMidiNote - chord.rootNote) % 12 + 12) % 12;
                    found.push_back(
                        {roleOf[note.id], beat, std::fmod(beat, 4.0) < tolerance,
                         std::find(chord.intervals.begin(), chord.intervals.end(), interval) != chord.intervals.end()});
                }
    }
    return found;
}

// Compares labels, content, notes, roles, guide, tags and style. Beats are compared exactly, which
// suits two ideas made by the same code; ideas reaching the same beats by different arithmetic
// could differ here.
bool sameIdea(const Idea& a, const Idea& b)
{
    // Starting from the size comparison keeps the loop from reading past the shorter list, and the
    // loop condition stops at the first difference. The guide below is handled the same way.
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

// Checks what a row says about an idea as a whole, then the shape of its guide and the link
// between category and roles.
TEST(BuiltInIdeas, CarryTheirLabelsRolesAndGuides)
{
    for (const auto& bounds : builtInIdeaBounds())
    {
        // Names the idea in failure messages, since one test body runs through all rows.
        SCOPED_TRACE(bounds.id);
        const auto idea = build(bounds);

        EXPECT_EQ(idea.id, bounds.id);
        EXPECT_EQ(idea.displayName, bounds.name);
        EXPECT_EQ(idea.category, bounds.category);
        EXPECT_EQ(idea.density, bounds.density);
        EXPECT_EQ(idea.description, bounds.description);
        EXPECT_EQ(idea.tags, std::vector<juce::String>(bounds.tags.begin(), bounds.tags.end()));
        EXPECT_TRUE(idea.style.isEmpty());
        // A bar is four beats, so an 8-bar idea must be exactly 32 beats long, both as a whole
        // pass and as a pattern.
        EXPECT_EQ(passLength(idea), bounds.bars * 4.0);
        EXPECT_EQ(patternOf(idea).lengthBeats, bounds.bars * 4.0);
        EXPECT_EQ(patternOf(idea).name, bounds.name);
        EXPECT_EQ(idea.content.sections.front().name, bounds.name);

        const auto validation = validateProject(idea.content);
        EXPECT_TRUE(validation.wasOk()) << validation.getErrorMessage();

        // A wrong number of chords ends only the helper, so the checks below still describe the
        // guide the idea really has.
        expectSameGuide(idea.guide, bounds.guide, bounds.id);

        // Every guide runs from 0 to the idea's end without gap or overlap, in rising intervals from 0.
        auto reached = 0.0;
        for (const auto& chord : idea.guide)
        {
            // reached is the end of the chord before, so chords from 0 to 4 and from 4.5 to 8 fail
            // here with 4.5 against 4.
            EXPECT_NEAR(chord.startBeat, reached, tolerance);
            reached = chord.startBeat + chord.lengthBeats;
            EXPECT_GE(chord.rootNote, 33);
            EXPECT_LE(chord.rootNote, 45);
            // Has to come before front(), which needs an element. A failure ends the whole test,
            // later ideas included.
            ASSERT_FALSE(chord.intervals.empty());
            EXPECT_EQ(chord.intervals.front(), 0);
            // Searches for a neighbouring pair that does not rise; finding none means strictly
            // rising. {0, 4, 7} passes, {0, 4, 4} is caught at its equal pair.
            EXPECT_TRUE(std::adjacent_find(chord.intervals.begin(), chord.intervals.end(), std::greater_equal<>{})
                        == chord.intervals.end());
        }
        // The loop compares a chord only with the one before it, so a guide that stops early, or
        // an empty one that leaves reached at 0, is caught here.
        EXPECT_NEAR(reached, bounds.bars * 4.0, tolerance);

        // A Performance may combine several roles. In the other categories the category is itself
        // the name of the idea's single role.
        if (bounds.category != juce::String("Performance"))
        {
            ASSERT_EQ(idea.roles.size(), 1u);
            EXPECT_EQ(idea.roles.front().role, bounds.category);
        }
    }
}

// Matches the idea's roles with the row's by position, so the order of the roles is checked along
// with their contents.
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

            // The extremes start at the opposite ends of the MIDI range, so the first note
            // replaces them.
            auto lowest = 127;
            auto highest = 0;
            auto loudest = 0;
            for (const auto& note : notes)
            {
                const auto pitch = note.target.fixedMidiNote;
                lowest = std::min(lowest, pitch);
                highest = std::max(highest, pitch);
                loudest = std::max(loudest, static_cast<int>(note.velocity));

                // A default ScaleSpec supplies the scale each pitch must belong to. The stored
                // scale position is checked below against one computed from the same spec, so
                // pitch and position cannot drift apart.
                EXPECT_TRUE(maskContains(scalePitchClassMask(ScaleSpec{}), pitch)) << pitch << " at " << note.startBeat;
                EXPECT_GE(note.startBeat, 0.0);
                EXPECT_LE(note.startBeat + note.durationBeats, end + tolerance);
                EXPECT_GT(note.durationBeats, 0.0);
                // These tests read pitches from fixedMidiNote, so the target has to be of the
                // fixed kind.
                EXPECT_EQ(note.target.basis, TargetBasis::fixed);
                EXPECT_EQ(note.chance, 1.0);
                EXPECT_EQ(note.octave, 0);
                EXPECT_TRUE(note.freeTiming);
                EXPECT_FALSE(note.hold);

                // Reading through an empty optional is undefined, so a note without a scale
                // position ends the test here.
                ASSERT_TRUE(note.scalePosition.has_value());
                const auto position = scalePositionForPitch(pitch, ScaleSpec{});
                EXPECT_EQ(note.scalePosition->degree, position.degree);
                EXPECT_EQ(note.scalePosition->degreeCount, 7);
                EXPECT_EQ(note.scalePosition->octave, position.octave);
            }
            EXPECT_EQ(lowest, expected.lowest);
            EXPECT_EQ(highest, expected.highest);
            // Stored velocities are shifted until the loudest note of the role sits on its level;
            // a Sparse Melody has to peak at 124 - 10 = 114.
            EXPECT_EQ(loudest, roleLevel(role, bounds.density));

            // Equal starts are allowed, as the notes of a chord need them; a note that starts
            // before its predecessor fails.
            for (size_t i = 1; i < notes.size(); ++i)
                EXPECT_LE(notes[i - 1].startBeat, notes[i].startBeat) << "notes out of order at " << i;
        }
        // A note that no role lists leaves the total short, and one listed twice pushes it over.
        EXPECT_EQ(total, patternOf(idea).notes.size());
    }
}

// Checks timing and dynamics for rows that carry rhythm entries; a row without them passes through
// with nothing to compare.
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
            // Must hold before found is dereferenced below.
            ASSERT_NE(found, roles.end());
            const auto& notes = found->second;

            std::vector<double> lengths;
            auto softest = 127;
            auto loudest = 0;
            for (const auto& note : notes)
            {
                auto onGrid = false;
                // The onset may lie early or late, so the grid points on both sides are tried too.
                // With a grid of 1 and allowed offsets from -0.03 to 0, an onset at 3.97 has floor
                // 3, where its offset of 0.97 is too late, but it passes against 4 with -0.03.
                const auto nearest = std::floor(note.startBeat / rhythm.gridBeats);
                for (auto k = nearest - 1; k <= nearest + 1; ++k)
                {
                    const auto offset = note.startBeat - k * rhythm.gridBeats;
                    onGrid =
                        onGrid
                        || (offset >= rhythm.earliestOffset - tolerance && offset <= rhythm.latestOffset + tolerance);
                }
                EXPECT_TRUE(onGrid) << "onset " << note.startBeat;

                // Lengths within the tolerance count as one, so rounding noise does not raise the
                // number of distinct lengths.
                if (std::none_of(lengths.begin(), lengths.end(),
                                 [&](double length) { return std::abs(length - note.durationBeats) < tolerance; }))
                    lengths.push_back(note.durationBeats);
                softest = std::min(softest, static_cast<int>(note.velocity));
                loudest = std::max(loudest, static_cast<int>(note.velocity));
            }

            // Puts the shortest length first and the longest last, the order in which the row
            // gives them.
            std::sort(lengths.begin(), lengths.end());
            ASSERT_EQ(lengths.size(), static_cast<size_t>(rhythm.lengthCount));
            // Equal sizes mean that the row names each distinct length. Otherwise it names just
            // the two ends: with five lengths found and two listed, only the shortest and longest
            // are compared.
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
            // The shift to the role level moves all notes alike, so the span survives it: authored
            // 60 to 90 and stored 94 to 124 both span 30.
            EXPECT_EQ(loudest - softest, rhythm.loudest - rhythm.softest);
        }
    }
}

// Pools the notes of the rows marked first and checks the steps their times are written in, their
// total and their commonest pitch classes.
TEST(BuiltInIdeas, FirstSetSharesItsPitchesAndTimingConventions)
{
    size_t total = 0;
    std::map<int, int> pitchClassCounts;
    for (const auto& bounds : builtInIdeaBounds())
    {
        if (bounds.set != IdeaSet::first)
            continue;
        const auto idea = build(bounds);
        // This one idea may also place notes on thirds of a beat.
        const auto triplets = juce::String(bounds.id) == "triplet-river";

        for (const auto& note : patternOf(idea).notes)
        {
            ++total;
            ++pitchClassCounts[note.target.fixedMidiNote % 12];
            EXPECT_TRUE(isWholeMultiple(note.durationBeats, 0.001)) << bounds.id << " " << note.id;

            // The place within the beat, so that 5.3333 is judged as 0.3333. Triplets in this set
            // are written to four decimals; an exact third is about 0.00003 away and would fail.
            const auto afterBeat = note.startBeat - std::floor(note.startBeat);
            const auto writtenTriplet =
                triplets && (std::abs(afterBeat - 0.3333) < tolerance || std::abs(afterBeat - 0.6667) < tolerance);
            EXPECT_TRUE(isWholeMultiple(note.startBeat, 0.001) || writtenTriplet) << bounds.id << " " << note.id;
        }
    }
    EXPECT_EQ(total, 898u);

    // The count comes first in the pair because pairs sort by their first member; sorting through
    // reverse iterators puts the largest count in front.
    std::vector<std::pair<int, int>> ranked; // count, pitch class
    for (const auto& [pitchClass, count] : pitchClassCounts)
        ranked.emplace_back(count, pitchClass);
    std::sort(ranked.rbegin(), ranked.rend());
    ASSERT_GE(ranked.size(), 3u);
    // The two commonest pitch classes have to be 0 and 7, C and G, in either order; taking the
    // smaller and the larger makes their mutual rank irrelevant.
    EXPECT_EQ(std::min(ranked[0].second, ranked[1].second), 0);
    EXPECT_EQ(std::max(ranked[0].second, ranked[1].second), 7);
    // A strict lead over the third, so a tie cannot decide which two classes come out on top.
    EXPECT_GT(ranked[1].first, ranked[2].first);
}

// Collects the note count and the peak polyphony of each idea marked second, then checks totals,
// median and extremes.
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
    // With 23 sizes the middle index is 11, with eleven sizes on either side, so this is the true
    // median.
    EXPECT_EQ(sorted[sorted.size() / 2], 45u);
    // Ties the smallest and the largest size to the ideas that have them, not just to a number.
    // The temporary idea lives until the comparison is done.
    EXPECT_EQ(sorted.front(), patternOf(build(boundsOf("lamp-light"))).notes.size());
    EXPECT_EQ(sorted.front(), 16u);
    EXPECT_EQ(sorted.back(), patternOf(build(boundsOf("neon-rain"))).notes.size());
    EXPECT_EQ(sorted.back(), 115u);

    for (const auto& [id, most] : polyphony)
        EXPECT_LE(most, 8) << id;
    // Shows that the limit of 8 above is really reached.
    EXPECT_EQ(polyphony["brushed-velvet"], 8);
}

// Splits the Chords role of three ideas into single rolled or strummed chords and checks each
// chord's release, direction and fading.
TEST(BuiltInIdeas, RolledAndStrummedChordsEndTogetherAndFadeVoiceByVoice)
{
    // How an idea spreads its chords: gap is the time in beats between neighbouring voices, and
    // the two falls limit how far the velocity drops from one voice to the next.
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
            // Grows the run while the next note enters one gap after its predecessor. Starts of 0,
            // 0.02, 0.04 and 4 with a gap of 0.02 give a run of three, and the next run begins at
            // the fourth note. This relies on the notes being in order of start.
            auto last = first;
            while (last + 1 < notes.size()
                   && std::abs(notes[last + 1].startBeat - notes[last].startBeat - roll.gap) < tolerance)
                ++last;
            ++chordCount;

            // All voices have to be released together, so later ones are shorter: entering at 0,
            // 0.02 and 0.04 and ending at 1.9, they last 1.9, 1.88 and 1.86.
            const auto end = notes[first].startBeat + notes[first].durationBeats;
            // The first two voices set the direction that the rest must keep. A single note counts
            // as rising, which also keeps it out of the up-strum check.
            const auto rising =
                last == first || notes[first + 1].target.fixedMidiNote > notes[first].target.fixedMidiNote;
            for (auto i = first + 1; i <= last; ++i)
            {
                SCOPED_TRACE(notes[i].id);
                EXPECT_NEAR(notes[i].startBeat + notes[i].durationBeats, end, tolerance);
                EXPECT_EQ(notes[i].target.fixedMidiNote > notes[i - 1].target.fixedMidiNote, rising);
                // Positive when the later voice is softer. For porch-light both limits are 3, so
                // each voice must be exactly 3 below the one before.
                const auto fall = notes[i - 1].velocity - notes[i].velocity;
                EXPECT_GE(fall, roll.smallestFall);
                EXPECT_LE(fall, roll.largestFall);
            }
            // Only the up-strums on the and of three enter from the top.
            if (!rising)
            {
                // Reduces the start to its place in the bar: 6.5 gives 6.5 - 4 = 2.5.
                EXPECT_NEAR(notes[first].startBeat - 4.0 * std::floor(notes[first].startBeat / 4.0), 2.5, tolerance);
            }

            // Moves past the whole run, which holds at least one note, so the loop always ends.
            first = last + 1;
        }
        // Keeps the test from passing on an empty role or on a single run.
        EXPECT_GT(chordCount, 1);
    }
}

// Compares by index, so the printed notes have to stand in the same order as the pattern's notes.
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
        // A role not seen before starts at 0 through operator[]. The whole list has to be read
        // before the main loop, as the loudest note may come last.
        for (const auto& note : printed.notes)
            loudestAuthored[note.role] = std::max(loudestAuthored[note.role], note.authoredVelocity);

        std::map<juce::String, std::vector<juce::String>> idsByRole;
        for (size_t i = 0; i < notes.size(); ++i)
        {
            const auto& expected = printed.notes[i];
            const auto& note = notes[i];
            SCOPED_TRACE(note.id);

            // The number in an id counts through the whole pattern and does not restart for a
            // role: the third note ends in -2 whichever role it has.
            EXPECT_EQ(note.id, juce::String(printed.id) + "-" + juce::String(static_cast<int>(i)));
            EXPECT_EQ(note.target.fixedMidiNote, expected.pitch);
            EXPECT_NEAR(note.startBeat, expected.start, tolerance);
            EXPECT_NEAR(note.durationBeats, expected.length, tolerance);

            // Shifts the authored velocity by the distance from the role's loudest note to its
            // level. For Chords in a Medium idea with a loudest note of 90, an authored 84 is
            // stored as 84 + 100 - 90 = 94.
            const auto stored =
                expected.authoredVelocity + roleLevel(expected.role, bounds.density) - loudestAuthored[expected.role];
            EXPECT_EQ(note.velocity, stored);
            // A value of -1 means no stored velocity was given. Where there is one, it confirms
            // the formula above with an independent number.
            if (expected.storedVelocity >= 0)
            {
                EXPECT_EQ(note.velocity, expected.storedVelocity);
            }

            idsByRole[expected.role].push_back(note.id);
        }

        // A role must list the ids of the notes printed under it, in the same order.
        for (const auto& role : idea.roles)
            EXPECT_EQ(role.noteIds, idsByRole[role.role]) << role.role;
    }
}

// Probes a few guides at and around their chord changes, to pin down which chord owns the boundary
// beat.
TEST(BuiltInIdeas, GuideLookupsOfTheAuthoredGuides)
{
    const auto cascading = build(boundsOf("cascading-thirds"));
    ASSERT_EQ(cascading.guide.size(), 1u);
    EXPECT_EQ(cascading.guide[0].lengthBeats, 4.0);
    EXPECT_EQ(cascading.guide[0].intervals, (std::vector<int>{0, 4, 7, 11}));
    ASSERT_EQ(cascading.roles.size(), 2u);
    // Since ids count through the pattern, the first role takes notes 0 and 1 and the second runs
    // from 2 to 7.
    EXPECT_EQ(cascading.roles[0].noteIds, (std::vector<juce::String>{"cascading-thirds-0", "cascading-thirds-1"}));
    EXPECT_EQ(cascading.roles[1].noteIds.front(), "cascading-thirds-2");
    EXPECT_EQ(cascading.roles[1].noteIds.back(), "cascading-thirds-7");

    const auto staircase = build(boundsOf("staircase-inversions"));
    // A chord owns its start beat but not its end: just before 7 the old root 43 still holds, and
    // at exactly 7.0 the new root 36 applies.
    EXPECT_EQ(staircase.guideChordAt(6.99).rootNote, 43);
    EXPECT_EQ(staircase.guideChordAt(7.0).rootNote, 36);

    const auto offbeat = build(boundsOf("offbeat-warmth"));
    // The root has moved from 43 to 36 by 15.5 but not yet at 15.4, so this change falls between
    // whole beats.
    EXPECT_EQ(offbeat.guideChordAt(15.5).rootNote, 36);
    EXPECT_EQ(offbeat.guideChordAt(15.5).intervals, (std::vector<int>{0, 4, 7}));
    EXPECT_EQ(offbeat.guideChordAt(15.4).rootNote, 43);

    // The wandering bass of quartal-drift walks through one chord a bar.
    const auto quartal = build(boundsOf("quartal-drift"));
    ASSERT_EQ(quartal.guide.size(), 4u);
    // With four beats to a bar, 11.9 is still in the third chord and 12.0 opens the fourth.
    EXPECT_EQ(quartal.guideChordAt(11.9).rootNote, 33);
    EXPECT_EQ(quartal.guideChordAt(12.0).intervals, (std::vector<int>{0, 4, 7, 10}));

    // Inline data carries its guide too: three-against-air's cells change chord every three beats.
    const auto cells = build(boundsOf("three-against-air"));
    EXPECT_EQ(cells.guideChordAt(2.9).rootNote, 36);
    EXPECT_EQ(cells.guideChordAt(3.0).rootNote, 38);
    EXPECT_EQ(cells.guideChordAt(6.0).rootNote, 36);

    EXPECT_EQ(build(boundsOf("back-alley")).guide.front().lengthBeats, 8.0);
    const auto lamp = build(boundsOf("lamp-light"));
    ASSERT_EQ(lamp.guide.size(), 2u);
    EXPECT_EQ(lamp.guide[0].lengthBeats, 8.0);
    EXPECT_EQ(lamp.guide[1].lengthBeats, 8.0);
}

// Uses strongBeatNotes() to measure how well the guides fit the music, with one limit for each
// idea and another for all ideas together.
TEST(BuiltInIdeas, GuideChordsHoldTheNotesOnBeatsOneAndThree)
{
    // Melodies and riffs lean on the beat with appoggiaturas and passing notes;
    // the parts that carry the harmony do not, and a bass never starts a bar
    // outside its chord.
    auto guideTones = 0;
    auto struck = 0;
    for (const auto& bounds : builtInIdeaBounds())
    {
        SCOPED_TRACE(bounds.id);
        // These two start again for each idea, while guideTones and struck run on over all of
        // them.
        auto harmonyTones = 0;
        auto harmonyNotes = 0;
        for (const auto& note : strongBeatNotes(build(bounds)))
        {
            guideTones += note.guideTone ? 1 : 0;
            ++struck;
            if (note.role == "Bass" && note.onDownbeat)
            {
                EXPECT_TRUE(note.guideTone) << "bass at beat " << note.beat;
            }
            if (note.role != "Melody" && note.role != "Riff")
            {
                harmonyTones += note.guideTone ? 1 : 0;
                ++harmonyNotes;
            }
        }
        // At least two thirds, kept in whole numbers: 10 tones out of 15 pass with 30 against 30,
        // 9 fail with 27. An idea without such notes compares 0 with 0 and passes.
        EXPECT_GE(3 * harmonyTones, 2 * harmonyNotes);
    }
    // At least nine tenths over all ideas, with melodies and riffs counted in.
    EXPECT_GE(10 * guideTones, 9 * struck) << guideTones << " of " << struck;
}

TEST(BuiltInIdeas, BuildingTwiceGivesEqualIdeasThatShareNothing)
{
    for (const auto& bounds : builtInIdeaBounds())
    {
        SCOPED_TRACE(bounds.id);
        // Both ideas stay alive through the checks; if the first were gone, the second could land
        // at the same address and make the comparisons meaningless.
        const auto first = build(bounds);
        const auto second = build(bounds);

        EXPECT_TRUE(sameIdea(first, second));

        const auto& a = patternOf(first).notes;
        const auto& b = patternOf(second).notes;
        EXPECT_NE(a.data(), b.data());
        EXPECT_NE(first.guide.data(), second.guide.data());
        EXPECT_NE(first.roles.data(), second.roles.data());
        EXPECT_NE(first.tags.data(), second.tags.data());
        // Copies of a juce::String share one reference-counted text buffer, so different addresses
        // show that the two ids are not copies of a common string. The note and role ids below are
        // sampled in the same way.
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
    // The folder comes from a macro that the build must define, and juce::File expects an absolute
    // path. createDirectory() also succeeds when the folder already exists, so repeated runs work.
    const juce::File folder(DUNVANE_IDEA_MIDI_FOLDER);
    ASSERT_TRUE(folder.createDirectory().wasOk());

    for (const auto& bounds : builtInIdeaBounds())
    {
        const auto idea = build(bounds);
        // Named after the idea's id, so each run uses the same file names. The test leaves the
        // files in place.
        const auto file = folder.getChildFile(juce::String(bounds.id) + ".mid");
        const auto result = exportSectionMidiFile(file, idea.content.sections.front(), idea.content, juce::String());
        EXPECT_TRUE(result.wasOk()) << bounds.id << ": " << result.getErrorMessage();
        EXPECT_TRUE(file.existsAsFile()) << bounds.id;
    }
}

namespace
{
// The catalogue's order, position 1 first.
const std::vector<const char*> catalogueOrder{"quiet-current",
                                              "anchor-pulse",
                                              "offbeat-steps",
                                              "open-ladder",
                                              "falling-glass",
                                              "small-answer",
                                              "evening-signal",
                                              "soft-offbeats",
                                              "slow-bloom",
                                              "distant-pairs",
                                              "drifting-fifths",
                                              "broken-signal",
                                              "tidal-anchor",
                                              "pocket-relay",
                                              "low-arc",
                                              "lantern-voicings",
                                              "pocket-comp",
                                              "long-window",
                                              "pendulum-weave",
                                              "skipping-stones",
                                              "inward-spiral",
                                              "copper-circuit",
                                              "narrow-escape",
                                              "three-against-air",
                                              "half-spoken",
                                              "horizon-answer",
                                              "blue-semaphore",
                                              "afterimage",
                                              "soft-satellites",
                                              "winter-halo",
                                              "moss-and-stone",
                                              "glass-transit",
                                              "lantern-groove",
                                              "distant-orbit",
                                              "turnabout",
                                              "amber-machine",
                                              "velvet-seventh",
                                              "prism-ninth",
                                              "tide-table",
                                              "paper-lanterns",
                                              "side-street-swing",
                                              "glass-cathedral",
                                              "relay-hands",
                                              "last-train",
                                              "campfire-strum",
                                              "open-tenths",
                                              "soft-shells",
                                              "ring-ladder",
                                              "double-stop-drive",
                                              "twin-voices",
                                              "breathing-pad",
                                              "pulse-choir",
                                              "iron-octaves",
                                              "open-road",
                                              "night-engine",
                                              "slow-orbit",
                                              "falling-light",
                                              "still-water",
                                              "held-voice",
                                              "two-hands-answer",
                                              "a-theme-learns",
                                              "eight-bar-return",
                                              "rolling-gears",
                                              "offbeat-warmth",
                                              "triplet-river",
                                              "staircase-inversions",
                                              "chord-topline",
                                              "open-voicings",
                                              "tresillo-keys",
                                              "cascading-thirds",
                                              "kite-string",
                                              "borrowed-time",
                                              "magpie",
                                              "long-way-round",
                                              "field-recording",
                                              "low-tide-walk",
                                              "ferry-line",
                                              "clockwork-garden",
                                              "weathervane",
                                              "second-thought",
                                              "switchback",
                                              "tin-roof",
                                              "slow-dancer",
                                              "northern-lights",
                                              "paper-boats",
                                              "neon-rain",
                                              "hearthside",
                                              "open-letter",
                                              "small-hours",
                                              "back-alley",
                                              "quick-hands",
                                              "brushed-velvet",
                                              "up-the-stairs",
                                              "sea-glass",
                                              "quartal-drift",
                                              "kitchen-radio",
                                              "lamp-light",
                                              "tide-coming-in",
                                              "ribbon",
                                              "porch-light"};

// The inline ideas' literal data, in catalogue order.
const std::vector<const InlineIdea*> inlineData{
    &quietCurrent,  &anchorPulse,    &offbeatSteps,    &openLadder,      &fallingGlass,   &smallAnswer,
    &eveningSignal, &softOffbeats,   &slowBloom,       &distantPairs,    &driftingFifths, &brokenSignal,
    &tidalAnchor,   &pocketRelay,    &lowArc,          &lanternVoicings, &pocketComp,     &longWindow,
    &pendulumWeave, &skippingStones, &inwardSpiral,    &copperCircuit,   &narrowEscape,   &threeAgainstAir,
    &halfSpoken,    &horizonAnswer,  &blueSemaphore,   &afterimage,      &softSatellites, &winterHalo,
    &mossAndStone,  &glassTransit,   &lanternGroove,   &distantOrbit,    &turnabout,      &amberMachine,
    &tideTable,     &paperLanterns,  &sideStreetSwing, &glassCathedral,  &relayHands,     &lastTrain,
    &campfireStrum, &openTenths,     &ringLadder,      &doubleStopDrive, &twinVoices,     &breathingPad,
    &pulseChoir,    &ironOctaves,    &fieldRecording,  &secondThought};

// The member pointer picks the label to count, so one helper serves category, density and style. A
// label that no idea has is missing from the map, not present with a count of 0.
std::map<juce::String, int> countBy(const std::vector<Idea>& ideas, juce::String Idea::*field)
{
    std::map<juce::String, int> counts;
    for (const auto& idea : ideas)
        ++counts[idea.*field];
    return counts;
}

// The guide of an idea without chords of its own: a single C major triad on note 36, held from 0
// to the idea's end.
bool hasDefaultGuide(const Idea& idea)
{
    const auto end = passLength(idea);
    return idea.guide.size() == 1 && idea.guide[0].startBeat == 0.0 && idea.guide[0].lengthBeats == end
           && idea.guide[0].rootNote == 36 && idea.guide[0].intervals == std::vector<int>{0, 4, 7};
}
} // namespace

// Checks the literal inline data and, note by note, that makeInlineIdea() keeps its starts,
// lengths and pitches. Stored velocities are left out here because they are shifted to the role
// level.
TEST(BuiltInIdeas, InlineDataKeepsTheSetsBounds)
{
    ASSERT_EQ(inlineData.size(), 52u);
    const std::vector<juce::String> tripletIdeas{"paper-lanterns", "side-street-swing"};
    // Ideas in which a pitch starts again within its track before it has ended. The order matters:
    // the names are collected in the order of inlineData and compared as a list.
    const std::vector<juce::String> overlapping{"slow-bloom", "paper-lanterns", "ring-ladder"};

    std::map<int, int> pitchClassCounts;
    auto softest = 127;
    auto loudest = 0;
    size_t total = 0;
    std::vector<juce::String> foundOverlaps;
    for (const auto* data : inlineData)
    {
        SCOPED_TRACE(data->id);
        const auto idea = makeInlineIdea(*data);
        const auto& stored = patternOf(idea).notes;
        const auto triplets = std::find(tripletIdeas.begin(), tripletIdeas.end(), data->id) != tripletIdeas.end();

        // Runs on across the tracks, since the idea stores their notes one track after another,
        // while i starts again in each track.
        size_t index = 0;
        auto overlaps = false;
        for (const auto& track : data->tracks)
        {
            for (size_t i = 0; i < track.count; ++i, ++index)
            {
                const auto& note = track.notes[i];
                SCOPED_TRACE(index);
                EXPECT_GE(note.pitch, 31);
                EXPECT_LE(note.pitch, 91);
                EXPECT_GE(note.velocity, 25);
                EXPECT_LE(note.velocity, 99);
                softest = std::min(softest, static_cast<int>(note.velocity));
                loudest = std::max(loudest, static_cast<int>(note.velocity));
                ++pitchClassCounts[note.pitch % 12];

                // True only for the double nearest to a third of a beat, or for a whole beat. A
                // rounded 0.3333 fails here, unlike in the first set, where that is how triplets
                // are written.
                const auto onThird = note.start == std::round(note.start * 3.0) / 3.0;
                EXPECT_TRUE(isWholeMultiple(note.start, 0.001) || (triplets && onThird)) << note.start;
                EXPECT_TRUE(isWholeMultiple(note.length, 0.001)) << note.length;

                // Nothing reaches past the end, so the constructor keeps every note as written.
                ASSERT_LT(index, stored.size());
                EXPECT_EQ(stored[index].startBeat, note.start);
                EXPECT_EQ(stored[index].durationBeats, note.length);
                EXPECT_EQ(stored[index].target.fixedMidiNote, note.pitch);

                // Looks for a later note of the same pitch in this track that begins before the
                // current one ends. A pitch held from 0 to 2 overlaps a repeat at 1.5, but not one
                // at 2.
                for (size_t j = i + 1; j < track.count; ++j)
                    overlaps = overlaps
                               || (track.notes[j].pitch == note.pitch
                                   && track.notes[j].start < note.start + note.length - tolerance);
            }
        }
        // Together with the range check in the loop, this shows that the idea has exactly as many
        // notes as its data.
        EXPECT_EQ(index, stored.size());
        total += index;
        if (overlaps)
            foundOverlaps.push_back(data->id);
    }

    EXPECT_EQ(total, 1455u);
    // The velocity limits tested in the loop are tight: 25 and 99 both occur.
    EXPECT_EQ(softest, 25);
    EXPECT_EQ(loudest, 99);
    EXPECT_EQ(foundOverlaps, overlapping);

    std::vector<std::pair<int, int>> ranked; // count, pitch class
    for (const auto& [pitchClass, count] : pitchClassCounts)
        ranked.emplace_back(count, pitchClass);
    std::sort(ranked.rbegin(), ranked.rend());
    ASSERT_GE(ranked.size(), 4u);
    // Sorted by pitch class so that the rank among the three does not matter; they have to be C, E
    // and G.
    std::vector<int> topThree{ranked[0].second, ranked[1].second, ranked[2].second};
    std::sort(topThree.begin(), topThree.end());
    EXPECT_EQ(topThree, (std::vector<int>{0, 4, 7}));
    EXPECT_GT(ranked[2].first, ranked[3].first);
    // Those three make up more than half of all notes: at least 728 of the 1455.
    EXPECT_GT(2 * (ranked[0].first + ranked[1].first + ranked[2].first), static_cast<int>(total));
}

// Derives each note from a short table of strums and compares it with both the literal data and
// the built idea.
TEST(BuiltInIdeas, CampfireStrumFollowsItsStrumRule)
{
    // One strum. The length and velocity belong to the note struck first, and the others follow
    // from them. Pitches stand in the order they are struck, rising for a down-strum and falling
    // for an up-strum.
    struct Strum
    {
        double start;
        bool down;
        std::vector<int> pitches;
        double firstLength;
        int firstVelocity;
    };
    const std::vector<Strum> strums{
        {0.0, true, {48, 55, 60, 64, 67, 72}, 0.9, 78}, {1.5, false, {72, 67, 64, 60}, 0.4, 56},
        {2.0, true, {48, 55, 60, 64, 67, 72}, 0.9, 70}, {3.0, true, {48, 55, 60, 64}, 0.25, 58},
        {3.5, false, {72, 67, 64, 60}, 0.4, 52},        {4.0, true, {48, 55, 60, 64, 67, 72}, 1.4, 76},
        {5.5, false, {72, 67, 64, 60}, 0.4, 56},        {6.5, false, {72, 67, 64, 60}, 0.4, 54},
        {7.0, true, {48, 55, 60, 64, 67, 72}, 0.9, 68},
    };

    const auto& data = campfireStrum;
    // The table below the struct holds four strums of six notes and five of four, 24 + 20 = 44.
    // The indexing further down relies on that number.
    ASSERT_EQ(data.tracks[0].count, 44u);
    const auto idea = makeInlineIdea(data);
    const auto& notes = patternOf(idea).notes;
    ASSERT_EQ(notes.size(), 44u);

    size_t index = 0;
    for (const auto& strum : strums)
    {
        for (size_t k = 0; k < strum.pitches.size(); ++k, ++index)
        {
            SCOPED_TRACE(index);
            // A down-strum loses 3 in velocity with each note, an up-strum 4. The fourth note of
            // the first strum has k = 3: velocity 78 - 9 = 69, start 0.09 and length 0.9 - 0.09 =
            // 0.81. Start and length shift by the same amount, so a strum ends together.
            const auto authored = strum.firstVelocity - static_cast<int>(k) * (strum.down ? 3 : 4);
            EXPECT_EQ(notes[index].target.fixedMidiNote, strum.pitches[k]);
            EXPECT_NEAR(notes[index].startBeat, strum.start + 0.03 * static_cast<double>(k), 1e-9);
            EXPECT_NEAR(notes[index].durationBeats, strum.firstLength - 0.03 * static_cast<double>(k), 1e-9);
            EXPECT_EQ(data.tracks[0].notes[index].velocity, authored);
            // Chords have the level 100 and the loudest authored note is 78, so all notes move up
            // by 22: 78 is stored as 100, and 69 as 91.
            EXPECT_EQ(notes[index].velocity, authored + 100 - 78);
        }
    }
}

// Holds a newly built catalogue against the order list, then compares each entry with the idea
// built from its own row.
TEST(Catalogue, HoldsTheHundredIdeasInTheirOrder)
{
    const auto ideas = buildCatalogue();
    ASSERT_EQ(ideas.size(), 100u);
    ASSERT_EQ(catalogueOrder.size(), 100u);

    std::set<juce::String> ids;
    for (size_t i = 0; i < ideas.size(); ++i)
    {
        EXPECT_EQ(ideas[i].id, catalogueOrder[i]) << "position " << i + 1;
        ids.insert(ideas[i].id);
    }
    // A set drops repeats, so a full hundred means that no id occurs twice.
    EXPECT_EQ(ids.size(), 100u);
    // Indices count from 0, so this is position 37 in the catalogue.
    EXPECT_EQ(ideas[36].id, "velvet-seventh");
    EXPECT_EQ(ideas[61].id, "eight-bar-return");

    // Every idea stands at its position exactly as its own builder or data makes it.
    ASSERT_EQ(builtInIdeaBounds().size(), 100u);
    for (const auto& bounds : builtInIdeaBounds())
    {
        SCOPED_TRACE(bounds.id);
        // The rows list the builder-made ideas before the inline ones, so their order differs from
        // the catalogue's and the position has to be looked up by id.
        const auto position = std::find_if(catalogueOrder.begin(), catalogueOrder.end(),
                                           [&](const char* id) { return juce::String(id) == bounds.id; });
        ASSERT_NE(position, catalogueOrder.end());
        auto expected = build(bounds);
        const auto& actual = ideas[static_cast<size_t>(position - catalogueOrder.begin())];
        EXPECT_FALSE(actual.style.isEmpty());
        // A separately built idea has no style yet, and sameIdea() compares styles. The copy takes
        // style out of this comparison; the style tests cover its value.
        expected.style = actual.style;
        EXPECT_TRUE(sameIdea(actual, expected));
    }
}

// Totals over the shared catalogue. A changed label, length, role or guide shifts at least one of
// these counts.
TEST(Catalogue, CountsByLabelBarsRoleAndGuide)
{
    const auto& ideas = all();

    EXPECT_EQ(countBy(ideas, &Idea::category), (std::map<juce::String, int>{{"Performance", 38},
                                                                            {"Chords", 19},
                                                                            {"Melody", 11},
                                                                            {"Arp", 9},
                                                                            {"Bass", 8},
                                                                            {"Texture", 8},
                                                                            {"Riff", 7}}));
    EXPECT_EQ(countBy(ideas, &Idea::density),
              (std::map<juce::String, int>{{"Medium", 54}, {"Sparse", 24}, {"Busy", 22}}));

    std::map<double, int> byBars;
    std::map<juce::String, int> byRole;
    auto ownGuides = 0;
    for (const auto& idea : ideas)
    {
        // Lengths of 4, 8, 16 and 32 beats divide by 4 exactly, so a double works as a map key
        // here.
        ++byBars[passLength(idea) / 4.0];
        for (const auto& role : idea.roles)
            ++byRole[role.role];
        // Inline data without chords of its own keeps the constructor's guide.
        const auto keepsDefault =
            std::any_of(inlineData.begin(), inlineData.end(),
                        [&](const InlineIdea* data) { return idea.id == data->id && data->guide.count == 0; });
        if (keepsDefault)
            EXPECT_TRUE(hasDefaultGuide(idea)) << idea.id;
        else
            ++ownGuides;
    }
    EXPECT_EQ(byBars, (std::map<double, int>{{1.0, 2}, {2.0, 26}, {4.0, 51}, {8.0, 21}}));
    // These add up to 171, more than the hundred ideas, because a Performance may have several
    // roles.
    EXPECT_EQ(byRole, (std::map<juce::String, int>{
                          {"Chords", 49}, {"Bass", 44}, {"Melody", 37}, {"Arp", 17}, {"Texture", 13}, {"Riff", 11}}));
    // The 48 ideas without inline data, plus 22 inline ones that bring chords of their own; the
    // other 30 keep the default.
    EXPECT_EQ(ownGuides, 70);

    size_t notes = 0;
    for (const auto& idea : ideas)
        notes += patternOf(idea).notes.size();
    // The sum of the totals checked for the three sets: 898 + 1167 + 1455.
    EXPECT_EQ(notes, 3520u);
}

TEST(Catalogue, GivesEveryIdeaOneOfTheEightStyles)
{
    const auto& ideas = all();
    const auto names = styles();
    const auto counts = countBy(ideas, &Idea::style);

    // In the order in which styles() returns the names, so reordering the styles means reordering
    // these numbers.
    const std::vector<int> expected{18, 8, 17, 14, 9, 9, 17, 8};
    ASSERT_EQ(names.size(), expected.size());
    auto total = 0;
    for (size_t i = 0; i < names.size(); ++i)
    {
        const auto found = counts.find(names[i]);
        // A style that no idea has is absent from the map, so this must hold before found is read.
        ASSERT_NE(found, counts.end()) << names[i];
        EXPECT_EQ(found->second, expected[i]) << names[i];
        total += found->second;
    }
    // As the catalogue holds a hundred ideas, this total leaves none with a style outside the
    // list.
    EXPECT_EQ(total, 100);

    std::map<juce::String, juce::String> styleOf;
    for (const auto& idea : ideas)
        styleOf[idea.id] = idea.style;
    EXPECT_EQ(styleOf["quiet-current"], "Piano");
    EXPECT_EQ(styleOf["quartal-drift"], "Jazz & Swing");
    EXPECT_EQ(styleOf["anchor-pulse"], "Song & Ballad");
    EXPECT_EQ(styleOf["campfire-strum"], "Guitar & Strum");
    EXPECT_EQ(styleOf["northern-lights"], "Pad & Ambient");
    EXPECT_EQ(styleOf["tide-coming-in"], "Cinematic");
}

// Near misses in case, length or a trailing blank must end up without a style, which rules out
// matching by prefix or ignoring case.
TEST(Catalogue, MatchesStylesByTheWholeIdWithItsCase)
{
    const std::vector<std::pair<const char*, const char*>> cases{
        {"quiet-current", "Piano"}, {"porch-light", "Guitar & Strum"},
        {"Quiet-Current", ""},      {"quiet", ""},
        {"quiet-current ", ""},     {"", ""},
    };
    for (const auto& [id, style] : cases)
    {
        // Built with an unrelated id, which is then replaced, so that a single constructor call
        // serves all cases.
        Idea idea("x", "X", "Bass", 1, "Medium", "", {}, {});
        idea.id = id;
        assignStyle(idea);
        EXPECT_EQ(idea.style, style) << "'" << id << "'";
    }
}

TEST(Catalogue, IsBuiltOnceAndSharedBetweenThreads)
{
    // Sized before the threads start and never resized, and each thread writes its own slot, so
    // the writes need no lock.
    std::vector<const std::vector<Idea>*> seen(8, nullptr);
    {
        std::vector<std::thread> threads;
        // The index is captured by value because the loop variable moves on while the threads run.
        // The vector can be captured by reference since it outlives them.
        for (size_t i = 0; i < seen.size(); ++i)
            threads.emplace_back([&seen, i] { seen[i] = &all(); });
        // Joining makes the slots readable here, and it must happen before the block ends:
        // destroying a joinable std::thread terminates the program.
        for (auto& thread : threads)
            thread.join();
    }

    // Read once after the threads have finished and again after a further all(), so neither the
    // simultaneous calls nor the later one may add a build.
    EXPECT_EQ(catalogueBuildCount(), 1);
    // The same address in each slot means that the threads share one list instead of holding equal
    // copies.
    for (const auto* catalogue : seen)
        EXPECT_EQ(catalogue, seen.front());
    EXPECT_EQ(&all(), seen.front());
    EXPECT_EQ(catalogueBuildCount(), 1);
    EXPECT_EQ(seen.front()->size(), 100u);
}

// Two calls of buildCatalogue() must agree idea by idea, styles included, since sameIdea()
// compares those too.
TEST(Catalogue, BuildingTwiceGivesEqualLists)
{
    const auto first = buildCatalogue();
    const auto second = buildCatalogue();
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_TRUE(sameIdea(first[i], second[i])) << first[i].id;
    // Separate note storage shows that the second call made its own list and did not hand out the
    // first again.
    EXPECT_NE(patternOf(first.front()).notes.data(), patternOf(second.front()).notes.data());
}
