/*
 * Checks how the bridge turns an exported project into a snapshot, and how it replaces the
 * processor's project with a client's. A snapshot pairs the canonical JSON and its text with a
 * content revision, derived from that content, and a counted revision. The tests alter the
 * JsonProjectFake that stands for the processor, then call the bridge's internal steps through
 * Access, mostly refresh, makeCandidate, prepareCandidate and applyCandidate. The bridge takes its
 * first snapshot while it is constructed, so later expectations count from revision 1. An edit in
 * the fake shows up in current() only after a refresh or another step that exports again.
 */
#include "McpBridgeFakes.h"

#include "kit/Json.h"
#include "model/ProjectJson.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

namespace
{
using namespace Dunvane::mcptest;
using Snapshot = Bridge::Snapshot;

// Uses EXPECT because ASSERT needs a function returning void. After a parse error the test fails
// but goes on with whatever value holds. The text is added to the failure message.
juce::var parse(const juce::String& text)
{
    juce::var value;
    EXPECT_TRUE(tavrel::json::parse(text, value).wasOk()) << text;
    return value;
}

// A value that is an object to JUCE but not a plain property object.
class NotPlainObject : public juce::DynamicObject
{
};

// Members are destroyed in reverse order, so the bridge goes before the fake, clock and folder it
// was built from, and the JUCE runtime goes last. Keep juceRuntime first and bridge last.
// current() and candidateFor() dereference bridge, so a test must call makeBridge() before either.
class McpProjectSnapshotsTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TemporaryFolder temporary;
    ManualClock clock;
    JsonProjectFake fake{parse(R"({"name": "Song", "activeSectionIndex": 0, "sections": ["Verse", "Chorus"]})")};
    std::unique_ptr<Bridge> bridge;

    // The first export happens inside the constructor. A test that needs a special starting
    // project must therefore set it on the fake before this call.
    Bridge& makeBridge()
    {
        bridge = std::make_unique<Bridge>(fake.makeConfig(temporary.get()), clock.clock());
        return *bridge;
    }

    // Tests that write "const auto before = current()" get a copy, because auto drops the
    // reference. That copy still shows the old state after a refresh.
    const Snapshot& current() const
    {
        return Access::current(*bridge);
    }

    // A failure is recorded as a test failure, yet the candidate is returned anyway. Tests that
    // expect a refusal call Access::makeCandidate directly instead.
    Snapshot candidateFor(const juce::var& project)
    {
        Snapshot candidate;
        EXPECT_TRUE(Access::makeCandidate(*bridge, project, candidate).wasOk());
        return candidate;
    }

    // A project {"name": "Song", "pad": "x..."} whose canonical text has exactly size UTF-8 bytes.
    juce::var projectOfTextSize(size_t size)
    {
        auto project = parse(R"({"name": "Song", "pad": ""})");
        // The size is measured with an empty pad first. Each "x" then adds one UTF-8 byte: with a
        // base of 30 bytes, a size of 100 needs 70 of them. The size must not be below the base,
        // or the unsigned subtraction wraps around.
        const auto baseSize = Access::text(project).getNumBytesAsUTF8();
        project.getDynamicObject()->setProperty("pad",
                                                juce::String::repeatedString("x", static_cast<int>(size - baseSize)));
        // Confirms the arithmetic, since the limit tests depend on being exact to a single byte.
        EXPECT_EQ(Access::text(project).getNumBytesAsUTF8(), size);
        return project;
    }
};

TEST_F(McpProjectSnapshotsTest, KeyOrderAndIntegralDoublesDoNotChangeTheContentRevision)
{
    makeBridge();
    // Both texts hold the same values. The second changes the key order at both levels and writes
    // some whole numbers as doubles, such as 3.0 for 3.
    Snapshot ordered = candidateFor(parse(R"({"a": 1, "b": 2, "c": {"x": [1, 2.5], "W": 3}})"));
    Snapshot shuffled = candidateFor(parse(R"({"c": {"W": 3.0, "x": [1.0, 2.5]}, "b": 2.0, "a": 1})"));

    EXPECT_EQ(shuffled.contentRevision, ordered.contentRevision);
    EXPECT_EQ(shuffled.text, ordered.text);
    // StringArray comparison respects order, so this checks that the keys are sorted and not
    // merely present.
    EXPECT_EQ(keysOf(shuffled.json), juce::StringArray({"a", "b", "c"}));
    EXPECT_EQ(keysOf(shuffled.json["c"]), juce::StringArray({"W", "x"})) << "byte order: upper case first";
    // The input was 2.0. Whole numbers end up as 64-bit integers, which JUCE keeps apart from its
    // plain int type, so isInt() would be false here.
    EXPECT_TRUE(shuffled.json["b"].isInt64());
    EXPECT_TRUE(shuffled.json["c"]["x"][1].isDouble()) << "2.5 stays a double";

    Snapshot different = candidateFor(parse(R"({"a": 1, "b": 2.5})"));
    EXPECT_NE(different.contentRevision, ordered.contentRevision);
    // The content revision is 64 lower-case hex digits, which makes 256 bits.
    EXPECT_EQ(ordered.contentRevision.length(), 64);
    EXPECT_TRUE(ordered.contentRevision.containsOnly("0123456789abcdef"));
}

TEST_F(McpProjectSnapshotsTest, AnExportThatDiffersOnlyInFormHasTheSameRevision)
{
    fake.project = parse(R"({"b": 2.0, "a": 1})");
    makeBridge();
    const auto before = current();

    fake.project = parse(R"({"a": 1, "b": 2})");
    ASSERT_TRUE(Access::refresh(*bridge).wasOk());

    EXPECT_EQ(current().contentRevision, before.contentRevision);
    // The counter follows the content revision, so a refresh that finds the same content in
    // another form must not raise it.
    EXPECT_EQ(current().revision, 1);
}

TEST_F(McpProjectSnapshotsTest, CanonicalFormRefusesValuesThatAreNotJson)
{
    struct Case
    {
        const char* name;
        std::function<juce::var()> make;
        const char* message;
    };

    // Puts the value inside an array, in an object, in an array, so the check has to descend
    // through both kinds of container. JUCE objects and arrays inside a var are shared by
    // reference, so adding through these temporaries changes the project that is returned.
    const auto inObject = [](const juce::var& value)
    {
        auto project = parse(R"({"sections": [{"notes": []}]})");
        project.getProperty("sections", {})[0].getDynamicObject()->getProperty("notes").getArray()->add(value);
        return project;
    };

    const std::vector<Case> cases{
        {"NaN deep inside", [&] { return inObject(std::numeric_limits<double>::quiet_NaN()); },
         "Project contains a non-finite number"},
        {"infinity", [&] { return inObject(-std::numeric_limits<double>::infinity()); },
         "Project contains a non-finite number"},
        {"undefined", [&] { return inObject(juce::var::undefined()); }, "Project contains a non-JSON value"},
        {"method",
         [&]
         {
             return inObject(juce::var(
                 juce::var::NativeFunction([](const juce::var::NativeFunctionArgs&) { return juce::var(); })));
         },
         "Project contains a non-JSON value"},
        {"binary data", [&] { return inObject(juce::var(juce::MemoryBlock(4, true))); },
         "Project contains a non-JSON value"},
        {"object of another kind", [&] { return inObject(juce::var(new NotPlainObject())); },
         "Project contains an unsupported object"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The marker text shows whether a refused call wrote to its output. Canonicalising must
        // leave the target alone unless it succeeds.
        juce::var canonical{"untouched"};
        const auto result = Access::canonicalise(c.make(), canonical);
        EXPECT_EQ(result.getErrorMessage(), c.message);
        EXPECT_EQ(canonical.toString(), "untouched");
    }
}

TEST_F(McpProjectSnapshotsTest, OnlyIntegralDoublesWithinTheInt64RangeBecomeIntegers)
{
    juce::var canonical;
    // The first two numbers are -2^63 and 2^63, both exact as doubles. The first is the smallest
    // int64, while the second is one above the largest, 9223372036854775807. Comparing against
    // that maximum cast to double would let 2^63 through, because the cast rounds up to 2^63
    // itself.
    const juce::Array<juce::var> numbers{-9223372036854775808.0, 9223372036854775808.0, 1.0e300, -0.0, 3.0};
    ASSERT_TRUE(Access::canonicalise(juce::var(numbers), canonical).wasOk());

    EXPECT_TRUE(canonical[0].isInt64());
    EXPECT_EQ(static_cast<juce::int64>(canonical[0]), std::numeric_limits<juce::int64>::min());
    EXPECT_TRUE(canonical[1].isDouble());
    EXPECT_TRUE(canonical[2].isDouble());
    // Negative zero counts as integral, so it becomes the integer 0 and loses its sign.
    EXPECT_TRUE(canonical[3].isInt64());
    EXPECT_EQ(static_cast<juce::int64>(canonical[4]), 3);
}

TEST_F(McpProjectSnapshotsTest, ANonFiniteExportFailsTheRefreshAndKeepsTheSnapshot)
{
    makeBridge();
    const auto before = current();

    fake.editInEditor("tempo", std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(Access::refresh(*bridge).getErrorMessage(), "Project contains a non-finite number");

    // The NaN is still in the fake's project, but the override now answers the export. The second
    // error is therefore about the kind of the top-level value.
    fake.exportOverride = [] { return juce::var(juce::Array<juce::var>()); };
    EXPECT_EQ(Access::refresh(*bridge).getErrorMessage(), "exportJson must return a JSON object");

    // Neither failed refresh may replace the snapshot, not even in part, so both the text and the
    // counter are compared with the state before.
    EXPECT_EQ(current().text, before.text);
    EXPECT_EQ(current().revision, 1);
}

TEST_F(McpProjectSnapshotsTest, RevisionsCountContentChangesOnly)
{
    makeBridge();
    EXPECT_EQ(current().revision, 1);
    const auto first = current();

    // Nothing was edited, so this refresh must find the same content and leave the counter alone.
    ASSERT_TRUE(Access::refresh(*bridge).wasOk());
    EXPECT_EQ(current().revision, 1);
    EXPECT_EQ(current().contentRevision, first.contentRevision);

    // Only the active Section moves: the text follows, the revisions stay.
    fake.editInEditor("activeSectionIndex", 1);
    ASSERT_TRUE(Access::refresh(*bridge).wasOk());
    EXPECT_EQ(current().revision, 1);
    EXPECT_EQ(current().contentRevision, first.contentRevision);
    // The text covers the whole project, including the active index, while the content revision
    // leaves that key out. Equal content revisions therefore do not mean equal texts.
    EXPECT_NE(current().text, first.text);
    EXPECT_EQ(static_cast<int>(current().json["activeSectionIndex"]), 1);

    fake.editInEditor("name", "Edited");
    ASSERT_TRUE(Access::refresh(*bridge).wasOk());
    EXPECT_EQ(current().revision, 2);
    EXPECT_NE(current().contentRevision, first.contentRevision);

    // Going back to earlier content is still a change.
    fake.editInEditor("name", "Song");
    ASSERT_TRUE(Access::refresh(*bridge).wasOk());
    // The counter goes 1, 2, 3 although the third content equals the first. A repeated content
    // revision alone does not show that nothing happened in between; the counter does.
    EXPECT_EQ(current().revision, 3);
    EXPECT_EQ(current().contentRevision, first.contentRevision);
}

TEST_F(McpProjectSnapshotsTest, AnExportChangedInPlaceIsStillSeenAsChanged)
{
    // Some processors hand out the same object every time and edit it in place.
    auto shared = parse(R"({"name": "Song", "sections": [{"notes": [1, 2]}]})");
    // The lambda copies the var, but both copies point to the same object, so the edit below also
    // changes what the bridge was handed at its first export. Had the snapshot kept that
    // reference, old and new would look equal.
    fake.exportOverride = [shared] { return shared; };
    makeBridge();
    const auto before = current();

    shared["sections"][0].getDynamicObject()->setProperty("notes", juce::Array<juce::var>{1, 3});
    ASSERT_TRUE(Access::refresh(*bridge).wasOk());

    EXPECT_EQ(current().revision, 2);
    EXPECT_NE(current().contentRevision, before.contentRevision);
    EXPECT_TRUE(current().text.contains("3"));
}

TEST_F(McpProjectSnapshotsTest, OnlyTopLevelIgnoredKeysAreLeftOutOfTheContentRevision)
{
    makeBridge();
    // The same key name one level down is ordinary content, so changing it must change the content
    // revision.
    const auto nestedA = candidateFor(parse(R"({"name": "Song", "inner": {"activeSectionIndex": 0}})"));
    const auto nestedB = candidateFor(parse(R"({"name": "Song", "inner": {"activeSectionIndex": 1}})"));
    EXPECT_NE(nestedA.contentRevision, nestedB.contentRevision);

    // At the top level the key is ignored for the revision but still written to the text, so 0 and
    // 3 give one revision and two texts.
    const auto topA = candidateFor(parse(R"({"name": "Song", "activeSectionIndex": 0})"));
    const auto topB = candidateFor(parse(R"({"name": "Song", "activeSectionIndex": 3})"));
    EXPECT_EQ(topA.contentRevision, topB.contentRevision);
    EXPECT_NE(topA.text, topB.text);
}

TEST_F(McpProjectSnapshotsTest, CandidatesAreLimitedBy4190208BytesOfText)
{
    makeBridge();
    Snapshot candidate;

    // The limit is inclusive: 4190208 bytes pass and one more is refused. It lies 4096 bytes below
    // 4 MiB, as 4194304 - 4096 = 4190208.
    EXPECT_TRUE(Access::makeCandidate(*bridge, projectOfTextSize(4190208), candidate).wasOk());
    EXPECT_EQ(candidate.text.getNumBytesAsUTF8(), 4190208u);

    Snapshot refused;
    EXPECT_EQ(Access::makeCandidate(*bridge, projectOfTextSize(4190209), refused).getErrorMessage(),
              "Project exceeds the 4 MB limit");
    EXPECT_EQ(Access::makeCandidate(*bridge, parse("[1]"), refused).getErrorMessage(), "Project must be a JSON object");
}

TEST_F(McpProjectSnapshotsTest, ATooLargeExportIsRefusedWithItsOwnMessage)
{
    // The project is replaced before the bridge exists, because the constructor's own export is
    // the one that has to fail.
    fake.project = projectOfTextSize(4190209);
    makeBridge();

    EXPECT_FALSE(bridge->isStarted());
    EXPECT_EQ(bridge->getLastError(), "Exported project exceeds the 4 MB limit");

    fake.project = projectOfTextSize(4190208);
    // With the clock a second further on and the project one byte smaller, the next tick starts
    // the bridge. A failed first export is thus not final.
    clock.nowMs += 1000;
    bridge->runTickNow();
    EXPECT_TRUE(bridge->isStarted());
}

TEST_F(McpProjectSnapshotsTest, EchoedActiveSectionValuesAreKeptAndNewOnesApplied)
{
    makeBridge();
    fake.editInEditor("activeSectionIndex", 1);
    ASSERT_TRUE(Access::refresh(*bridge).wasOk());

    // Builds a client project that differs from the fake's in name, with the given active index.
    const auto client = [](int activeSection)
    { return parse(R"({"name": "Client", "activeSectionIndex": )" + juce::String(activeSection) + "}"); };

    // Both values were published since the content last changed.
    EXPECT_EQ(Access::keysToKeep(*bridge, client(0)), juce::StringArray("activeSectionIndex"));
    EXPECT_EQ(Access::keysToKeep(*bridge, client(1)), juce::StringArray("activeSectionIndex"));
    // The value 5 was not published before, so it is a real wish to switch sections and must not
    // be kept back. A project without the key has nothing to keep either.
    EXPECT_TRUE(Access::keysToKeep(*bridge, client(5)).isEmpty());
    EXPECT_TRUE(Access::keysToKeep(*bridge, parse(R"({"name": "Client"})")).isEmpty());

    // A content change forgets the older value.
    fake.editInEditor("name", "Edited");
    ASSERT_TRUE(Access::refresh(*bridge).wasOk());
    // After the content change only 1, the value at that moment, still counts as an echo. A client
    // sending 0 now is taken to ask for section 0.
    EXPECT_TRUE(Access::keysToKeep(*bridge, client(0)).isEmpty());
    EXPECT_EQ(Access::keysToKeep(*bridge, client(1)), juce::StringArray("activeSectionIndex"));

    // Kept keys take the current value; a kept key the project lacks is dropped.
    Snapshot candidate;
    juce::String code;
    // The client sends 0, but the key is on the keep list, so the candidate gets the current 1.
    ASSERT_TRUE(
        Access::prepareCandidate(*bridge, client(0), juce::StringArray("activeSectionIndex"), candidate, code).wasOk());
    EXPECT_EQ(static_cast<int>(candidate.json["activeSectionIndex"]), 1);

    // Once the current project has no such key there is no value to take over, and the client's
    // own 0 must not slip through in its place.
    fake.project.getDynamicObject()->removeProperty("activeSectionIndex");
    ASSERT_TRUE(Access::refresh(*bridge).wasOk());
    ASSERT_TRUE(
        Access::prepareCandidate(*bridge, client(0), juce::StringArray("activeSectionIndex"), candidate, code).wasOk());
    EXPECT_FALSE(candidate.json.hasProperty("activeSectionIndex"));
}

TEST_F(McpProjectSnapshotsTest, PreparationFailuresCarryTheirCodes)
{
    fake.normalise = [](const juce::var& candidate, juce::var& output)
    {
        if (candidate["name"].toString() == "refused")
            return juce::Result::fail("$.name: must not be refused");

        // For "broken" the normaliser reports success but hands back an array. The error must then
        // come from the check on its output, which has a different code from a refusal.
        output = candidate["name"].toString() == "broken" ? juce::var(juce::Array<juce::var>()) : candidate;
        return juce::Result::ok();
    };
    makeBridge();

    struct Case
    {
        const char* name;
        const char* code;
        const char* message;
    };

    const std::vector<Case> cases{
        {"refused", "VALIDATION_FAILED", "$.name: must not be refused"},
        {"broken", "INVALID_PROJECT", "Project must be a JSON object"},
        {"fine", "", ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Snapshot candidate;
        juce::String code;
        const auto result = Access::prepareCandidate(*bridge, parse(R"({"name": ")" + juce::String(c.name) + "\"}"), {},
                                                     candidate, code);
        // On success the code stays empty, as in the "fine" case, so callers can tell the two
        // kinds of failure apart by code alone.
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(result.getErrorMessage(), c.message);
    }
}

TEST_F(McpProjectSnapshotsTest, ApplyingVerifiesTheResultAndRestoresWhenItCannot)
{
    // One apply call means no restore was tried, and two mean the apply plus one restore. The
    // final name is what the fake holds at the end, whatever the bridge reported.
    struct Case
    {
        const char* name;
        std::function<void(JsonProjectFake&)> arrange;
        const char* code; // empty: success
        const char* message;
        size_t applyCalls;
        const char* finalName;
    };

    // Stores the new project under another name; the restore goes through as asked.
    const auto storeRenamed = [](JsonProjectFake& f)
    {
        f.storeInsteadOnApply(
            [](const juce::var& candidate) {
                return candidate["name"].toString() == "New" ? withProperty(candidate, "name", "Other")
                                                             : candidate.clone();
            });
    };

    const std::vector<Case> cases{
        {"stored as given", [](JsonProjectFake&) {}, "", "", 1, "New"},
        {"stored differently", storeRenamed, "APPLY_MISMATCH", "Applied project differs from the validated candidate",
         2, "Song"},
        {"refused without change", [](JsonProjectFake& f) { f.failApplyWithoutChange("Nope"); }, "APPLY_FAILED", "Nope",
         1, "Song"},
        {"refused after a partial change",
         [](JsonProjectFake& f)
         {
             // The first call stores "Half" and fails, so the project has changed despite the
             // refusal. The restore arrives under the name "Song" and succeeds, and the caller
             // still gets the first error, "Disk full".
             f.applyOverride = [](const juce::var& candidate, juce::var& stored)
             {
                 const bool restoring = candidate["name"].toString() == "Song";
                 stored = withProperty(candidate, "name", restoring ? "Song" : "Half");
                 return restoring ? juce::Result::ok() : juce::Result::fail("Disk full");
             };
         },
         "APPLY_FAILED", "Disk full", 2, "Song"},
        {"refused and the restore refused too",
         [](JsonProjectFake& f)
         {
             f.applyOverride = [](const juce::var& candidate, juce::var& stored)
             {
                 stored = withProperty(candidate, "name", "Half");
                 return juce::Result::fail("Disk full");
             };
         },
         "ROLLBACK_FAILED", "Apply failed and the previous project could not be restored: Disk full", 2, "Half"},
        {"export breaks after the apply",
         [](JsonProjectFake& f)
         {
             // The export breaks during the apply and stays broken. The second apply does put
             // "Song" back, but the bridge cannot read it to confirm, so the result is a rollback
             // failure even though the final name is right.
             f.applyOverride = [&f](const juce::var& candidate, juce::var& stored)
             {
                 stored = candidate.clone();
                 f.exportOverride = [] { return juce::var(); };
                 return juce::Result::ok();
             };
         },
         "ROLLBACK_FAILED", "Project applied, but its state could not be verified or restored", 2, "Song"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        JsonProjectFake local(parse(R"({"name": "Song", "activeSectionIndex": 0})"));
        bridge = std::make_unique<Bridge>(local.makeConfig(temporary.get()), clock.clock());
        // Taken before the case is arranged, so it is an ordinary snapshot of "Song" and the
        // overrides affect only the apply and what follows.
        const auto previous = current();
        c.arrange(local);

        Snapshot candidate;
        ASSERT_TRUE(
            Access::makeCandidate(*bridge, parse(R"({"name": "New", "activeSectionIndex": 0})"), candidate).wasOk());
        juce::String code;
        Snapshot applied;
        const auto result = Access::applyCandidate(*bridge, candidate, previous, code, applied);

        EXPECT_EQ(code, c.code);
        EXPECT_EQ(result.getErrorMessage(), c.message);
        EXPECT_EQ(local.applied.size(), c.applyCalls);
        EXPECT_EQ(local.project["name"].toString(), c.finalName);

        // A successful apply moves the counter from 1 to 2 and returns the new snapshot. After a
        // failure that was rolled back, the current content must equal the previous one. A failed
        // rollback promises neither.
        if (juce::String(c.code).isEmpty())
        {
            EXPECT_EQ(applied.contentRevision, candidate.contentRevision);
            EXPECT_EQ(applied.revision, 2);
        }
        else if (juce::String(c.code) != "ROLLBACK_FAILED")
        {
            EXPECT_EQ(current().contentRevision, previous.contentRevision) << "previous restored";
        }

        // The bridge was configured from the local fake, which dies at the end of this pass. The
        // fixture's pointer would otherwise keep the bridge alive beyond it.
        bridge.reset();
    }
}

TEST_F(McpProjectSnapshotsTest, AMismatchWhoseRestoreAlsoDiffersIsARollbackFailure)
{
    makeBridge();
    const auto previous = current();
    // Renames whatever is applied, the restore included. "New" is stored as "Other", which is a
    // mismatch, and then "Song" is stored as "Other" too, so the restore does not match either.
    fake.storeInsteadOnApply([](const juce::var& candidate) { return withProperty(candidate, "name", "Other"); });

    const auto candidate = candidateFor(parse(R"({"name": "New"})"));
    juce::String code;
    Snapshot applied;
    const auto result = Access::applyCandidate(*bridge, candidate, previous, code, applied);

    EXPECT_EQ(code, "ROLLBACK_FAILED");
    EXPECT_EQ(result.getErrorMessage(), "Applied project differed from the candidate and rollback failed");
    EXPECT_EQ(fake.applied.size(), 2u);
    EXPECT_EQ(current().json["name"].toString(), "Other") << "the snapshot follows what the processor holds";
}

TEST_F(McpProjectSnapshotsTest, ApplyingAStoredProjectKeepsTheActiveSection)
{
    makeBridge();
    fake.editInEditor("activeSectionIndex", 1);
    ASSERT_TRUE(Access::refresh(*bridge).wasOk());

    juce::String code;
    Snapshot applied;
    const auto result = Access::applyProject(
        *bridge, parse(R"({"name": "Older", "activeSectionIndex": 0, "sections": ["Verse", "Chorus"]})"), code,
        applied);

    ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ(static_cast<int>(fake.project["activeSectionIndex"]), 1);
    EXPECT_EQ(fake.project["name"].toString(), "Older");
    // Moving the active section did not count and the new name did, so the revision is 2 and not
    // 3. The stored project's index 0 gives way to the user's 1.
    EXPECT_EQ(applied.revision, 2);
}

TEST(McpProjectSnapshotsModel, TheSongModelRoundTripsThroughTheBridgeUnchanged)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TemporaryFolder temporary;
    ManualClock clock;
    ModelProjectFake model;
    Bridge bridge(model.makeConfig(temporary.get()), clock.clock());
    ASSERT_TRUE(bridge.isStarted()) << bridge.getLastError();
    const auto exported = Access::current(bridge);

    // The client sends the song back with its keys in reverse order.
    juce::var reordered(new juce::DynamicObject());
    // A reference into the exported snapshot, which has to stay alive while the loop reads it.
    const auto& properties = exported.json.getDynamicObject()->getProperties();

    // Runs from the last key to the first: with three keys, i takes 2, 1 and 0. An empty set skips
    // the body.
    for (int i = properties.size(); --i >= 0;)
        reordered.getDynamicObject()->setProperty(properties.getName(i), properties.getValueAt(i));

    // Guards the premise. If the reversed order equalled the original, the comparison of revisions
    // below would prove nothing.
    ASSERT_NE(keysOf(reordered), keysOf(exported.json));

    Snapshot candidate;
    juce::String code;
    ASSERT_TRUE(
        Access::prepareCandidate(bridge, reordered, Access::keysToKeep(bridge, reordered), candidate, code).wasOk());
    EXPECT_EQ(candidate.contentRevision, exported.contentRevision);

    // A plain copy of the var would share its objects with the snapshot, so renaming it would
    // alter the exported snapshot as well. The deep clone keeps them apart.
    auto renamed = exported.json.clone();
    renamed["identity"].getDynamicObject()->setProperty("name", "Bright Harbour");
    Snapshot applied;
    const auto result = Access::applyProject(bridge, renamed, code, applied);

    ASSERT_TRUE(result.wasOk()) << code << ": " << result.getErrorMessage();
    EXPECT_EQ(model.project.name, "Bright Harbour");
    EXPECT_EQ(applied.revision, 2);
    // The snapshot handed back by the apply must match what the bridge now holds as current, down
    // to the text.
    EXPECT_EQ(applied.text, Access::text(Access::current(bridge).json));
}
} // namespace
