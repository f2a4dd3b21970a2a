/*
 * Tests the undo step that replaces a whole project, along with the size estimate that gives it a
 * weight in the history. A step holds the project before and after the change and hands one of
 * them to a callback, which here is an installer that records project names. The first tests drive
 * the estimate and the action directly. The later ones put actions through a juce::UndoManager,
 * where changes in one transaction merge and the weights decide how much history is kept.
 */
#include "model/UndoableChange.h"

#include "support/SongBuilders.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

using namespace Dunvane;
using Dunvane::test::aNote;
using Dunvane::test::aPattern;
using Dunvane::test::aPedal;
using Dunvane::test::aProject;
using Dunvane::test::aSection;

namespace
{
// Event counts for one pattern, written as {notes, progression, pedal} in the test tables.
struct PatternShape
{
    int notes = 0;
    int progression = 0;
    int pedal = 0;
};

// The suffix lengthens the event ids without changing how many events there are, which lets a test
// vary the text and the counts separately.
Performance makePattern(const PatternShape& shape, const juce::String& idSuffix = {})
{
    std::vector<NoteEvent> notes;
    std::vector<NoteEvent> progression;
    std::vector<PedalEvent> pedals;

    for (int i = 0; i < shape.notes; ++i)
        notes.push_back(aNote("note-" + juce::String(i) + idSuffix));

    for (int i = 0; i < shape.progression; ++i)
        progression.push_back(aNote("chord-" + juce::String(i) + idSuffix));

    for (int i = 0; i < shape.pedal; ++i)
        pedals.push_back(aPedal("pedal-" + juce::String(i) + idSuffix));

    return aPattern("Pattern").category("Test").notes(notes).progression(progression).pedals(pedals);
}

// One Section per inner list, one Pattern per shape.
Project makeProject(const juce::String& name, const std::vector<std::vector<PatternShape>>& sections = {{{10, 0, 0}}})
{
    std::vector<Section> built;

    for (const auto& shapes : sections)
    {
        std::vector<Performance> patterns;

        for (const auto& shape : shapes)
            patterns.push_back(makePattern(shape));

        built.push_back(aSection().patterns(patterns));
    }

    return aProject().named(name).sections(built);
}

// Stands in for the processor: remembers the name of every Project it is asked
// to install, and refuses while failing is set.
struct SongInstaller
{
    std::vector<juce::String> installs;
    // Read when the callback runs, not when it is made, so a test can switch it after an action
    // already exists.
    bool failing = false;

    // The callback captures this, so the installer must outlive every action that holds it and
    // must not be moved meanwhile.
    ProjectChangeAction::ApplyFunction function()
    {
        return [this](const Project& project)
        {
            // Refusing before the name is recorded means installs lists successful calls alone.
            if (failing)
                return juce::Result::fail("refused");

            installs.push_back(project.name);
            return juce::Result::ok();
        };
    }

    // Both projects get the default shape of one pattern with ten notes, so each action made here
    // weighs 24 units. The history tests rely on that number.
    std::unique_ptr<ProjectChangeAction> change(const juce::String& from, const juce::String& to)
    {
        return std::make_unique<ProjectChangeAction>(function(), makeProject(from), makeProject(to));
    }
};

// An action of another kind in the same history.
struct OtherAction : juce::UndoableAction
{
    // Reporting success makes the manager store the action, which the test of mixed action types
    // needs.
    bool perform() override
    {
        return true;
    }
    bool undo() override
    {
        return true;
    }
};

// Turns literals into juce::String values so that they can be compared with installs directly.
std::vector<juce::String> names(std::initializer_list<const char*> list)
{
    return {list.begin(), list.end()};
}
} // namespace

// The estimate is 1024 bytes per project, 512 per pattern and 160 per event, whichever of the
// three lists the event is in. Ten notes in one pattern give 1024 + 512 + 1600 = 3136. Sections
// add nothing of their own.
TEST(ProjectSizeEstimate, CountsPatternsAndEventsOnly)
{
    struct Case
    {
        const char* label;
        std::vector<std::vector<PatternShape>> sections;
        std::uint64_t expected;
    };

    const std::vector<Case> cases{
        {"no Sections", {}, 1024},
        {"one empty Pattern", {{{0, 0, 0}}}, 1024 + 512},
        {"one Pattern with ten notes", {{{10, 0, 0}}}, 3136},
        {"notes, progression and pedal all count", {{{3, 2, 1}}}, 1024 + 512 + 160 * 6},
        {"an empty Section adds nothing", {{}, {{1, 0, 0}}}, 1024 + 512 + 160},
        {"every Pattern of every Section",
         {{{4, 0, 0}, {0, 4, 0}}, {{0, 0, 4}}, {{2048, 0, 0}}},
         1024 + 4 * 512 + 160 * (4 + 4 + 4 + 2048)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(estimatedProjectBytes(makeProject("Song", c.sections)), c.expected);
    }
}

// Both projects have one pattern with eight events, so both come to 1024 + 512 + 8 * 160 = 2816,
// although the names and ids of one are far longer.
TEST(ProjectSizeEstimate, IgnoresTextLengths)
{
    auto plain = makeProject("Song", {{{5, 2, 1}}});
    auto wordy = plain;
    wordy.name = juce::String::repeatedString("long name ", 20).trim();
    wordy.sections[0].name = wordy.name;
    wordy.sections[0].sequence[0] = makePattern({5, 2, 1}, juce::String::repeatedString("x", 200));

    EXPECT_EQ(estimatedProjectBytes(wordy), estimatedProjectBytes(plain));
}

TEST(ProjectChangeAction, SizeIsBothEstimatesInUnitsOf256BytesRoundedDown)
{
    struct Case
    {
        const char* label;
        std::vector<std::vector<PatternShape>> before;
        std::vector<std::vector<PatternShape>> after;
        int expected;
    };

    const std::vector<Case> cases{
        {"ten notes on both sides", {{{10, 0, 0}}}, {{{10, 0, 0}}}, 24}, // 6272 / 256 = 24.5
        {"two songs without Sections", {}, {}, 8},
        {"before and after weigh alike", {{{10, 0, 0}}}, {}, 16}, // 4160 / 256 = 16.25
        {"after alone", {}, {{{10, 0, 0}}}, 16},
        {"exact multiple", {{{0, 0, 0}}}, {{{0, 0, 0}}}, 12}, // 3072 / 256
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        // The size needs no callback, so an empty one is enough here.
        ProjectChangeAction action({}, makeProject("Before", c.before), makeProject("After", c.after));
        EXPECT_EQ(action.getSizeInUnits(), c.expected);
    }
}

TEST(ProjectChangeAction, PerformInstallsAfterAndUndoInstallsBefore)
{
    SongInstaller song;
    auto action = song.change("A", "B");

    EXPECT_TRUE(action->perform());
    EXPECT_TRUE(action->undo());
    EXPECT_TRUE(action->perform());
    EXPECT_EQ(song.installs, names({"B", "A", "B"}));
}

// An empty callback counts as a failure in both directions, so perform and undo report false.
TEST(ProjectChangeAction, WithoutCallbackNeitherPerformsNorUndoes)
{
    ProjectChangeAction action({}, makeProject("A"), makeProject("B"));

    EXPECT_FALSE(action.perform());
    EXPECT_FALSE(action.undo());
}

// The refusal reaches the caller as false, and the action keeps both projects unchanged
// afterwards.
TEST(ProjectChangeAction, FailingCallbackReportsFalseAndKeepsBothProjects)
{
    SongInstaller song;
    song.failing = true;
    auto action = song.change("A", "B");

    EXPECT_FALSE(action->perform());
    EXPECT_FALSE(action->undo());
    EXPECT_TRUE(sameProject(action->getBefore(), makeProject("A"), false));
    EXPECT_TRUE(sameProject(action->getAfter(), makeProject("B"), false));
}

// Merging A to B with B to C gives a new action from A to C. Two separate installers show which
// callback it carries: the names arrive in the first one, and the second stays empty.
TEST(ProjectChangeAction, MergeSpansFromFirstBeforeToLastAfterWithFirstCallback)
{
    SongInstaller first;
    SongInstaller second;
    auto earlier = first.change("A", "B");
    auto later = second.change("B", "C");
    const auto sizeBefore = earlier->getSizeInUnits();

    // createCoalescedAction returns a raw pointer that the caller owns, so it goes straight into a
    // unique_ptr.
    std::unique_ptr<juce::UndoableAction> merged(earlier->createCoalescedAction(later.get()));
    auto* change = dynamic_cast<ProjectChangeAction*>(merged.get());

    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->getBefore().name, "A");
    EXPECT_EQ(change->getAfter().name, "C");
    EXPECT_TRUE(sameProject(change->getAfter(), makeProject("C"), false));

    // The manager still reads the earlier action's size after the merge.
    EXPECT_EQ(earlier->getSizeInUnits(), sizeBefore);
    EXPECT_TRUE(sameProject(earlier->getBefore(), makeProject("A"), false));
    EXPECT_TRUE(sameProject(earlier->getAfter(), makeProject("B"), false));

    // Undo comes first because a merged action stands for changes that have already been carried
    // out.
    EXPECT_TRUE(change->undo());
    EXPECT_TRUE(change->perform());
    EXPECT_EQ(first.installs, names({"A", "C"}));
    EXPECT_TRUE(second.installs.empty());
}

// A null result tells the manager that the two actions cannot be merged, so it stores them side by
// side and the transaction counts 2.
TEST(ProjectChangeAction, DoesNotMergeWithOtherActionTypes)
{
    SongInstaller song;
    auto change = song.change("A", "B");
    OtherAction other;

    EXPECT_EQ(change->createCoalescedAction(&other), nullptr);
    EXPECT_TRUE(sameProject(change->getAfter(), makeProject("B"), false));

    juce::UndoManager manager(30000, 30);
    ASSERT_TRUE(manager.perform(song.change("A", "B").release()));
    ASSERT_TRUE(manager.perform(new OtherAction));
    EXPECT_EQ(manager.getNumActionsInCurrentTransaction(), 2);
}

class ProjectChangeHistory : public ::testing::Test
{
protected:
    // The manager takes ownership of the released action, including one whose perform fails, so
    // nothing is deleted here.
    bool change(const juce::String& from, const juce::String& to)
    {
        return manager.perform(song.change(from, to).release(), "Edit Dunvane project");
    }

    // Declared before the manager so that it is destroyed after it, since the stored actions hold
    // callbacks that point to this installer.
    SongInstaller song;
    juce::UndoManager manager{30000, 30};
};

// Each change is installed as it is made, but the three are stored as one action from A to D. That
// is why the weight is 24 units and not 72, and why one undo goes straight to A and one redo
// straight to D.
TEST_F(ProjectChangeHistory, ChangesOfOneTransactionUndoAndRedoAsOneStep)
{
    manager.beginNewTransaction();
    ASSERT_TRUE(change("A", "B"));
    ASSERT_TRUE(change("B", "C"));
    ASSERT_TRUE(change("C", "D"));

    EXPECT_EQ(manager.getNumActionsInCurrentTransaction(), 1);
    EXPECT_EQ(manager.getUndoDescriptions().size(), 1);
    EXPECT_EQ(manager.getNumberOfUnitsTakenUpByStoredCommands(), 24);
    EXPECT_EQ(song.installs, names({"B", "C", "D"}));

    song.installs.clear();
    ASSERT_TRUE(manager.undo());
    EXPECT_FALSE(manager.canUndo());
    ASSERT_TRUE(manager.redo());
    EXPECT_FALSE(manager.canRedo());
    EXPECT_EQ(song.installs, names({"A", "D"}));
}

// The second beginNewTransaction prevents the merge, so undo passes through B on its way to A.
// Undone steps are kept for redo and still count, hence 2 * 24 = 48 units.
TEST_F(ProjectChangeHistory, NewTransactionStartsSeparateStep)
{
    manager.beginNewTransaction();
    ASSERT_TRUE(change("A", "B"));
    manager.beginNewTransaction();
    ASSERT_TRUE(change("B", "C"));
    song.installs.clear();

    ASSERT_TRUE(manager.undo());
    ASSERT_TRUE(manager.undo());
    EXPECT_EQ(song.installs, names({"B", "A"}));
    EXPECT_EQ(manager.getNumberOfUnitsTakenUpByStoredCommands(), 48);
}

TEST_F(ProjectChangeHistory, FailedChangeLeavesNoAction)
{
    song.failing = true;

    EXPECT_FALSE(change("A", "B"));
    EXPECT_FALSE(manager.canUndo());
    EXPECT_EQ(manager.getNumberOfUnitsTakenUpByStoredCommands(), 0);
}

// The manager performs an action before it tries to merge it. The refused change to C therefore
// never reaches the stored action, which must still end at B.
TEST_F(ProjectChangeHistory, FailedChangeDoesNotMergeIntoOpenTransaction)
{
    manager.beginNewTransaction();
    ASSERT_TRUE(change("A", "B"));
    song.failing = true;
    EXPECT_FALSE(change("B", "C"));
    song.failing = false;
    song.installs.clear();

    // These pointers still belong to the manager and are valid only while it keeps the actions.
    juce::Array<const juce::UndoableAction*> actions;
    manager.getActionsInCurrentTransaction(actions);
    ASSERT_EQ(actions.size(), 1);
    const auto* stored = dynamic_cast<const ProjectChangeAction*>(actions.getFirst());
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->getAfter().name, "B");

    ASSERT_TRUE(manager.undo());
    ASSERT_TRUE(manager.redo());
    EXPECT_EQ(song.installs, names({"A", "B"}));
}

TEST_F(ProjectChangeHistory, HistoryLimitCountsProjectWeight)
{
    // Each change weighs 24 units: 100 units hold four transactions, but never fewer than two.
    juce::UndoManager small(100, 2);

    for (int i = 0; i < 10; ++i)
    {
        small.beginNewTransaction();
        ASSERT_TRUE(small.perform(song.change(juce::String(i), juce::String(i + 1)).release()));
    }

    // The fifth change would bring the total to 120 units, so the oldest is dropped and 4 * 24 =
    // 96 remain. The same happens with each later change.
    EXPECT_EQ(small.getUndoDescriptions().size(), 4);
    EXPECT_EQ(small.getNumberOfUnitsTakenUpByStoredCommands(), 96);

    juce::UndoManager heavy(100, 2);
    // A pattern with 2048 notes comes to 329216 bytes, so one change weighs 2 * 329216 / 256 =
    // 2572 units. That is far above the limit of 100, and the minimum of two transactions is what
    // keeps the last two.
    const auto bigSong = [](const juce::String& name) { return makeProject(name, {{{2048, 0, 0}}}); };

    for (int i = 0; i < 5; ++i)
    {
        heavy.beginNewTransaction();
        ASSERT_TRUE(heavy.perform(
            new ProjectChangeAction(song.function(), bigSong(juce::String(i)), bigSong(juce::String(i + 1)))));
    }

    EXPECT_EQ(heavy.getUndoDescriptions().size(), 2);
}
