/*
 * Tests how the bridge carries out set_json, undo and validate_json, after testing two bookkeeping
 * classes on their own. A test builds a document with change() or request(); send() then places it
 * as a file, runs one tick and reads the answer. The checks compare that answer with what the fake
 * project holds afterwards, so a change that is reported but not made, or refused but made, fails.
 * Revisions are read from the bridge's last snapshot, so an edit in the fake stays unknown to the
 * bridge until its next refresh.
 */
#include "McpOperationsHarness.h"

#include "kit/Json.h"
#include "kit/McpOperations.h"
#include "model/ProjectJson.h"
#include "support/FolderEntries.h"

#include <gtest/gtest.h>

#include <functional>
#include <latch>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace Dunvane::mcptest
{
namespace
{
// {"notes": [0, 0, ...]}: about two bytes a note written compactly, eight in
// the multi-line layout the bridge measures.
juce::var projectWithNotes(int count, int value)
{
    juce::Array<juce::var> notes;
    // The array starts empty, so inserting at index 0 makes it exactly count copies of value.
    notes.insertMultiple(0, value, count);
    return object({{"notes", notes}});
}

// Starts the bridge in its constructor, because revision(), request() and place() dereference the
// bridge pointer, which stays null in a plain Harness until startBridge(). A test that must
// prepare the project before the first snapshot uses Harness directly instead.
class JsonHarness : public Harness<JsonProjectFake>
{
public:
    // The default name "Start" is what tests look for when they check that a refused or failed
    // change left the project alone.
    explicit JsonHarness(juce::var project = songNamed("Start")) : Harness(std::move(project))
    {
        startBridge();
    }
};

// A missing response file reads as a void value, whose "ok" also converts to false. The check of
// the error code is what tells a real refusal from no answer at all.
void expectRefused(const juce::var& response, const char* code, const char* message)
{
    EXPECT_FALSE(static_cast<bool>(response["ok"]));
    EXPECT_EQ(response["errorCode"].toString(), code);
    EXPECT_EQ(response["errorMessage"].toString(), message);
    EXPECT_FALSE(static_cast<bool>(response["contentChanged"]));
    EXPECT_TRUE(response["project"].isVoid());
}

void expectOk(const juce::var& response)
{
    // The code and message are streamed so that a failing test shows why the bridge refused, not
    // just that it did.
    EXPECT_TRUE(static_cast<bool>(response["ok"]))
        << response["errorCode"].toString().toStdString() << ": " << response["errorMessage"].toString().toStdString();
    EXPECT_EQ(response["errorCode"].toString(), "");
}

// ---- Bookkeeping ----------------------------------------------------------

using tavrel::McpOperations;

// Builds an entry with a chosen weight for the byte limit: "x" takes one byte in UTF-8, so
// textBytes characters are textBytes bytes. Fields not set here keep their defaults.
McpOperations::UndoEntry undoEntryOfSize(const juce::String& origin, size_t textBytes)
{
    McpOperations::UndoEntry entry;
    entry.beforeText = juce::String::repeatedString("x", static_cast<int>(textBytes));
    entry.originTransactionId = origin;
    return entry;
}

TEST(McpUndoStack, KeepsTheNewestTenEntries)
{
    // Entries of one byte stay far below the byte limit, so only the limit on the number of
    // entries can drop one. Pushing t0 to t10 makes eleven and costs t0.
    McpOperations::UndoStack stack;

    for (int i = 0; i < 11; ++i)
        stack.push(undoEntryOfSize("t" + juce::String(i), 1));

    EXPECT_EQ(stack.size(), 10u);

    for (int i = 10; i >= 1; --i)
    {
        // A fatal check, since the next line dereferences the pointer and newest() gives null for
        // an empty stack.
        ASSERT_NE(stack.newest(), nullptr);
        EXPECT_EQ(stack.newest()->originTransactionId, "t" + juce::String(i));
        stack.pop();
    }

    EXPECT_EQ(stack.newest(), nullptr);
}

TEST(McpUndoStack, DropsOldestTextBeyondSixteenMebibytesButNeverTheNewest)
{
    // The sizes are chosen to land on the limit: 6 + 6 + 4 MiB is exactly 16 MiB and all three
    // entries stay.
    constexpr size_t mebibyte = 1048576;
    McpOperations::UndoStack stack;
    stack.push(undoEntryOfSize("a", 6 * mebibyte));
    stack.push(undoEntryOfSize("b", 6 * mebibyte));
    stack.push(undoEntryOfSize("c", 4 * mebibyte));
    EXPECT_EQ(stack.size(), 3u) << "exactly 16 MiB still fits";

    // One byte more passes the limit, so "a" goes and frees 6 MiB. What remains is b, c and d,
    // again three entries but now about 10 MiB.
    stack.push(undoEntryOfSize("d", 1));
    EXPECT_EQ(stack.size(), 3u);

    // This entry is over the limit by itself. Dropping the older ones cannot help, and the stack
    // still keeps it so that the latest change can be undone.
    stack.push(undoEntryOfSize("e", 17 * mebibyte));
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_EQ(stack.newest()->originTransactionId, "e");

    // Popped and removed entries give their bytes back.
    stack.pop();
    // Three entries of 5 MiB make 15 MiB, which fits only if popping the 17 MiB entry took its
    // bytes off the total.
    for (const auto* origin : {"f", "g", "f"})
        stack.push(undoEntryOfSize(origin, 5 * mebibyte));
    // Both entries from "f" must go, not just the first one found, leaving "g" with 5 MiB.
    stack.removeOrigin("f");
    ASSERT_EQ(stack.size(), 1u);
    // 5 + 11 is exactly 16 MiB, so both fit. If the removed entries still counted, the total would
    // be 26 MiB and "g" would be pushed out.
    stack.push(undoEntryOfSize("h", 11 * mebibyte));
    EXPECT_EQ(stack.size(), 2u);
}

TEST(McpIdMemory, ForgetsTheOldestOfMoreThan256AndNeverHoldsEmptyIds)
{
    McpOperations::IdMemory memory;
    // An empty id stands for "none given". If it were remembered, a later lookup without an id
    // would look like a repeat.
    memory.remember({});
    EXPECT_FALSE(memory.contains({}));

    for (int i = 0; i < 256; ++i)
        memory.remember("id" + juce::String(i));

    // The memory is full with id0 to id255. Repeating id0 neither takes a second place nor makes
    // it younger, as the next push shows.
    memory.remember("id0");
    EXPECT_TRUE(memory.contains("id0")) << "remembering a known id again must not push anything out";

    // The 257th id pushes out the one first remembered. That is still id0, although it was
    // repeated just before.
    memory.remember("id256");
    EXPECT_FALSE(memory.contains("id0"));
    EXPECT_TRUE(memory.contains("id1"));
    EXPECT_TRUE(memory.contains("id256"));
}

// ---- set_json -------------------------------------------------------------

TEST(McpSetJson, AppliesTheProjectAndPublishesTheNewRevisionAtOnce)
{
    JsonHarness harness;
    // Taken before the request because the answer's revision is compared with it; one applied
    // change must raise it by exactly one.
    const auto before = harness.revision();

    const auto response = harness.send(harness.change("r1", "set_json", songNamed("Chorus"), before, "c1"));

    expectOk(response);
    EXPECT_TRUE(static_cast<bool>(response["contentChanged"]));
    EXPECT_EQ(static_cast<juce::int64>(response["revision"]), before + 1);
    EXPECT_EQ(response["changeId"].toString(), "c1");
    EXPECT_EQ(response["project"]["name"].toString(), "Chorus");
    EXPECT_EQ(harness.fake.project["name"].toString(), "Chorus");
    // Comparing the whole list also catches a second notice for the same change.
    EXPECT_EQ(harness.fake.changeNotices, juce::StringArray("c1"));

    // The clock has not moved, so only the change itself can have rewritten it.
    const auto presence = readJsonFile(Access::presenceFile(*harness.bridge));
    EXPECT_EQ(static_cast<juce::int64>(presence["revision"]), before + 1);
    EXPECT_EQ(presence["contentRevision"].toString(), response["contentRevision"].toString());
}

// Each case prepares a fresh bridge and returns one request. The shared loop then checks the
// refusal and that project, revision and number of applied candidates are what they were before
// sending.
TEST(McpChanges, RefusedChangesLeaveTheSongAsItWas)
{
    struct Case
    {
        const char* name;
        // Prepares the bridge; returns the request that must be refused.
        std::function<juce::var(JsonHarness&)> arrange;
        const char* code;
        const char* message;
    };

    // Opens transaction t1 and leaves it open. change() does not set a transactionId, so it is
    // added by hand before sending.
    const auto startTransaction = [](JsonHarness& harness)
    {
        auto prepare = harness.change("p1", "prepare_set", songNamed("Bridge"), harness.revision(), "cp");
        prepare.getDynamicObject()->setProperty("transactionId", "t1");
        expectOk(harness.send(prepare));
    };

    const std::vector<Case> cases{
        {"the same change id with another project",
         [](JsonHarness& harness)
         {
             expectOk(harness.send(harness.change("r1", "set_json", songNamed("Chorus"), harness.revision(), "c1")));
             // The request id is new and the revision current, so the reused change id is the only
             // thing left to refuse.
             return harness.change("r2", "set_json", songNamed("Outro"), harness.revision(), "c1");
         },
         "DUPLICATE_CHANGE", "changeId has already been used"},
        {"a stale expected revision",
         [](JsonHarness& harness)
         {
             // Read before the edit and kept. By the time the request is handled, the refresh has
             // seen the edit and moved the revision past this value.
             const auto seen = harness.revision();
             harness.fake.editInEditor("name", "Edited");
             return harness.change("r1", "set_json", songNamed("Outro"), seen, "c1");
         },
         "REVISION_CONFLICT", "Project revision has changed"},
        {"set_json during a transaction",
         [startTransaction](JsonHarness& harness)
         {
             startTransaction(harness);
             return harness.change("r1", "set_json", songNamed("Outro"), harness.revision(), "c1");
         },
         "TRANSACTION_BUSY", "Another MCP transaction is active"},
        {"undo during a transaction",
         [startTransaction](JsonHarness& harness)
         {
             // Applies a change first so that there is something to undo. Without it the refusal
             // could come from the empty undo stack rather than from the open transaction.
             expectOk(harness.send(harness.change("r0", "set_json", songNamed("Chorus"), harness.revision(), "c0")));
             startTransaction(harness);
             // The empty braces give a void project, which change() leaves out of the document.
             return harness.change("r1", "undo", {}, harness.revision(), "c1");
         },
         "TRANSACTION_BUSY", "Another MCP transaction is active"},
        {"prepare_set during a transaction",
         [startTransaction](JsonHarness& harness)
         {
             startTransaction(harness);
             auto second = harness.change("r1", "prepare_set", songNamed("Outro"), harness.revision(), "c1");
             // A different transaction id makes this a second transaction and not a repeat of t1.
             second.getDynamicObject()->setProperty("transactionId", "t2");
             return second;
         },
         "TRANSACTION_BUSY", "Another MCP transaction is active"},
        {"a project the processor refuses",
         [](JsonHarness& harness)
         {
             harness.fake.validateResult = juce::Result::fail("$.tempo must be between 20 and 400");
             return harness.change("r1", "set_json", songNamed("Outro"), harness.revision(), "c1");
         },
         "VALIDATION_FAILED", "$.tempo must be between 20 and 400"},
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        JsonHarness harness;
        const auto document = testCase.arrange(harness);
        // Kept as text, because a juce::var refers to a shared object: a copy of the var would
        // change along with the project and the comparison would prove nothing.
        const auto projectBefore = tavrel::json::toString(harness.fake.project, true);
        // Lets the bridge take in an edit made while arranging. In the stale revision case the
        // next tick would otherwise raise the revision itself, and the check that it stayed the
        // same would fail.
        ASSERT_TRUE(Access::refresh(*harness.bridge).wasOk());
        const auto revisionBefore = harness.revision();
        // Some cases have already applied a change while arranging, so the count is compared with
        // this value and not with zero.
        const auto appliedBefore = harness.fake.applied.size();

        const auto response = harness.send(document);

        expectRefused(response, testCase.code, testCase.message);
        EXPECT_EQ(response["changeId"].toString(), document["changeId"].toString());
        EXPECT_EQ(tavrel::json::toString(harness.fake.project, true), projectBefore);
        EXPECT_EQ(harness.revision(), revisionBefore);
        EXPECT_EQ(harness.fake.applied.size(), appliedBefore);
    }
}

TEST(McpSetJson, AFailedApplyLeavesItsChangeIdFreeForTheRetry)
{
    JsonHarness harness;
    harness.fake.failApplyWithoutChange("Host is busy");

    const auto failed = harness.send(harness.change("r1", "set_json", songNamed("Chorus"), harness.revision(), "c1"));
    expectRefused(failed, "APPLY_FAILED", "Host is busy");
    EXPECT_EQ(harness.fake.project["name"].toString(), "Start");
    EXPECT_TRUE(harness.fake.changeNotices.isEmpty());

    // With no override the fake stores the candidate again, as a host that is no longer busy
    // would.
    harness.fake.applyOverride = nullptr;
    // Uses a new request id with the old change id. Sending r1 again would only bring back the
    // cached failure.
    const auto retried = harness.send(harness.change("r2", "set_json", songNamed("Chorus"), harness.revision(), "c1"));
    expectOk(retried);
    EXPECT_EQ(harness.fake.project["name"].toString(), "Chorus");
}

// Covers two kinds of change that leave the revision alone. The first has the same content once
// keys and numbers are in canonical form. The second changes only activeSectionIndex, a key the
// content revision ignores, yet it is still reported as a change of the project.
TEST(McpSetJson, ChangesWithoutNewContentLeaveNothingToUndo)
{
    struct Case
    {
        const char* name;
        juce::var project;
        bool contentChanged;
    };

    const std::vector<Case> cases{
        {"the same project, keys in another order and 120.0 for 120",
         object({{"tempo", 120.0}, {"activeSectionIndex", 0}, {"name", "Start"}}), false},
        {"only another active Section", object({{"name", "Start"}, {"tempo", 120}, {"activeSectionIndex", 2}}), true},
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        JsonHarness harness;
        const auto revision = harness.revision();

        const auto response = harness.send(harness.change("r1", "set_json", testCase.project, revision, "c1"));
        expectOk(response);
        EXPECT_EQ(static_cast<bool>(response["contentChanged"]), testCase.contentChanged);
        // The revision follows content without the ignored keys, so it stays put even where
        // contentChanged is true.
        EXPECT_EQ(static_cast<juce::int64>(response["revision"]), revision);

        // The revision sent here is still the current one, so the refusal shows that c1 counts as
        // used although nothing new was stored.
        expectRefused(harness.send(harness.change("r2", "set_json", songNamed("Other"), revision, "c1")),
                      "DUPLICATE_CHANGE", "changeId has already been used");
        expectRefused(harness.send(harness.change("r3", "undo", {}, revision, "c2")), "NO_UNDO",
                      "No MCP change is available to undo");
    }
}

TEST(McpSetJson, RefusesAProjectWhoseMultiLineTextPassesTheLimitAsTooLarge)
{
    // About 1.5 MB as a compact request, about 4.8 MB in the multi-line form.
    const auto large = projectWithNotes(600000, 0);

    for (const char* operation : {"set_json", "prepare_set", "validate_json"})
    {
        SCOPED_TRACE(operation);
        JsonHarness harness;
        auto document = harness.change("r1", operation, large, harness.revision(), "c1");
        // prepare_set needs a transactionId; the other two operations are sent the same document
        // so that the loop stays uniform.
        document.getDynamicObject()->setProperty("transactionId", "t1");

        // Sent compactly so that the file passes the limit on request files. Otherwise the request
        // would be refused earlier, with the same code but another message.
        harness.place(document, true);
        const auto requestFile = harness.requestsFolder().getChildFile("r1.json");
        // Guards the setup: if the file itself reached 4 MiB, the test would no longer exercise
        // the project limit.
        ASSERT_LT(requestFile.getSize(), 4194304);
        harness.bridge->runTickNow();

        expectRefused(harness.collect("r1"), "MESSAGE_TOO_LARGE", "Project exceeds the 4 MB limit");
        EXPECT_EQ(harness.fake.project["name"].toString(), "Start");
    }
}

// The code is taken from the start of the reason when that is an upper-case INSTANCE_ word, so
// "INSTANCE_BUSY now" gives INSTANCE_BUSY. Other reasons get the general code, and the message is
// the reason unchanged. An empty reason gives the general code for both.
TEST(McpSetJson, AReadOnlyInstanceRefusesChangesWithTheCodeOfItsReason)
{
    struct Case
    {
        const char* reason;
        const char* code;
        const char* message;
    };

    const std::vector<Case> cases{
        {"INSTANCE_RENDERING: the host is rendering", "INSTANCE_RENDERING",
         "INSTANCE_RENDERING: the host is rendering"},
        {"INSTANCE_BUSY now", "INSTANCE_BUSY", "INSTANCE_BUSY now"},
        {"", "INSTANCE_READ_ONLY", "INSTANCE_READ_ONLY"},
        {"Host is rendering", "INSTANCE_READ_ONLY", "Host is rendering"},
        {"INSTANCE_lower: case", "INSTANCE_READ_ONLY", "INSTANCE_lower: case"},
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.reason);
        JsonHarness harness;
        // Changed after the bridge has started, so the refusal has to follow the description as it
        // is now and not as it was at the start.
        harness.fake.description.writable = false;
        harness.fake.description.readOnlyReason = testCase.reason;

        const auto response =
            harness.send(harness.change("r1", "set_json", songNamed("Chorus"), harness.revision(), "c1"));

        expectRefused(response, testCase.code, testCase.message);
        EXPECT_EQ(harness.fake.project["name"].toString(), "Start");
    }
}

TEST(McpSetJson, OfRacingClientsWithTheSameRevisionExactlyOneWins)
{
    for (const int clients : {2, 8})
    {
        SCOPED_TRACE(clients);
        JsonHarness harness;
        const auto seen = harness.revision();
        std::vector<juce::var> documents;

        // Everything but the expected revision differs between the clients, so ids cannot cause a
        // refusal and the stored name tells who won.
        for (int i = 0; i < clients; ++i)
            documents.push_back(harness.change("r" + juce::String(i), "set_json",
                                               songNamed("Client " + juce::String(i)), seen, "c" + juce::String(i)));

        // Holds the threads back until the last one has started, so that their writes overlap as
        // much as possible.
        std::latch ready(clients);
        std::vector<std::thread> threads;

        for (int i = 0; i < clients; ++i)
            threads.emplace_back(
                [&harness, &ready, &documents, i]
                {
                    ready.arrive_and_wait();
                    // Each thread has its own request id and so its own staging file. Moving the
                    // finished file into place keeps a tick from reading one that is half written.
                    harness.place(documents[static_cast<size_t>(i)]);
                });

        // Ticks run while the clients are still writing; each tick answers
        // whatever has arrived by then.
        int answered = 0;

        // The cap turns a lost request into a failed assertion instead of an endless loop. Answers
        // are not collected in here, so counting files counts answers.
        for (int tick = 0; tick < 100000 && answered < clients; ++tick)
        {
            harness.bridge->runTickNow();
            answered = Dunvane::test::filesIn(harness.responsesFolder(), "*.json").size();
        }

        // Joined before the assertion below, which leaves the test on failure; destroying a thread
        // that is still joinable would end the whole program.
        for (auto& thread : threads)
            thread.join();

        ASSERT_EQ(answered, clients);
        int winners = 0;
        juce::String winnerName;

        for (int i = 0; i < clients; ++i)
        {
            const auto response = harness.collect("r" + juce::String(i));

            if (static_cast<bool>(response["ok"]))
            {
                ++winners;
                winnerName = "Client " + juce::String(i);
                // With two or eight clients alike the revision moves by one, because the losers
                // change nothing.
                EXPECT_EQ(static_cast<juce::int64>(response["revision"]), seen + 1);
            }
            else
            {
                expectRefused(response, "REVISION_CONFLICT", "Project revision has changed");
            }
        }

        EXPECT_EQ(winners, 1);
        EXPECT_EQ(harness.fake.project["name"].toString(), winnerName);
    }
}

// ---- undo -----------------------------------------------------------------

TEST(McpUndo, RestoresTheEarlierSongButKeepsTheActiveSection)
{
    Harness<ModelProjectFake> harness;
    auto second = harness.fake.project.sections.front();
    second.name = "Chorus";
    harness.fake.project.sections.push_back(second);
    // Started only now, so that the first snapshot already holds both Sections and the added one
    // does not count as a later edit.
    harness.startBridge();

    // A copy, so the change reaches the fake only through the bridge.
    auto changed = harness.fake.project;
    changed.midiChannel = 5;
    expectOk(harness.send(harness.change("r1", "set_json", Dunvane::projectToJson(changed), harness.revision(), "c1")));
    ASSERT_EQ(harness.fake.project.midiChannel, 5);

    // The user picks the other Section; that is no content change.
    harness.fake.project.activeSectionIndex = 1;

    const auto response = harness.send(harness.change("r2", "undo", {}, harness.revision(), "c2"));

    expectOk(response);
    EXPECT_TRUE(static_cast<bool>(response["contentChanged"]));
    // Channel 1 is the value from before c1, so this shows that the undo took effect while the
    // Section chosen later survived it.
    EXPECT_EQ(harness.fake.project.midiChannel, 1);
    EXPECT_EQ(harness.fake.project.activeSectionIndex, 1);
    EXPECT_EQ(static_cast<int>(response["project"]["activeSectionIndex"]), 1);
    // An undo is announced under its own change id, not under that of the change it takes back.
    EXPECT_EQ(harness.fake.changeNotices, juce::StringArray("c1", "c2"));
}

TEST(McpUndo, UndoesOnlyTheLastTenOfElevenChanges)
{
    JsonHarness harness;

    // Each change stores the song before it, so the entries would be Start, Song 1 and so on up to
    // Song 10. That is eleven, and the oldest, Start, is dropped.
    for (int i = 1; i <= 11; ++i)
        expectOk(harness.send(harness.change("s" + juce::String(i), "set_json", songNamed("Song " + juce::String(i)),
                                             harness.revision(), "c" + juce::String(i))));

    // The first undo goes from Song 11 back to Song 10 and the tenth reaches Song 1. An undo adds
    // no entry of its own, or the undo after these would not be refused.
    for (int i = 10; i >= 1; --i)
    {
        const auto response = harness.send(
            harness.change("u" + juce::String(i), "undo", {}, harness.revision(), "undo" + juce::String(i)));
        expectOk(response);
        EXPECT_EQ(harness.fake.project["name"].toString(), "Song " + juce::String(i));
    }

    expectRefused(harness.send(harness.change("u0", "undo", {}, harness.revision(), "undo0")), "NO_UNDO",
                  "No MCP change is available to undo");
    EXPECT_EQ(harness.fake.project["name"].toString(), "Song 1");
}

TEST(McpUndo, RefusesOnceTheUserEditedTheSong)
{
    JsonHarness harness;
    expectOk(harness.send(harness.change("r1", "set_json", songNamed("Chorus"), harness.revision(), "c1")));
    harness.fake.editInEditor("tempo", 90);

    // No tick has run since the edit, so the revision sent is the one from before it. Where
    // set_json answers REVISION_CONFLICT in that position, undo answers UNDO_CONFLICT.
    const auto response = harness.send(harness.change("r2", "undo", {}, harness.revision(), "c2"));

    expectRefused(response, "UNDO_CONFLICT", "Project changed after the MCP update");
    EXPECT_EQ(static_cast<int>(harness.fake.project["tempo"]), 90);
}

// ---- validate_json --------------------------------------------------------

TEST(McpValidateJson, AnswersTheCanonicalFormAndChangesNothing)
{
    JsonHarness harness;
    // Built with request() and not change(), since this operation needs neither an expected
    // revision nor a change id.
    auto document = harness.request("r1", "validate_json");
    // Keys out of order and a whole number written as 96.0 give the canonical form something to
    // do: the answer has name before tempo, and 96 as an integer. The absent activeSectionIndex is
    // not filled in.
    document.getDynamicObject()->setProperty("project", object({{"tempo", 96.0}, {"name", "Draft"}}));

    const auto response = harness.send(document);

    expectOk(response);
    EXPECT_FALSE(static_cast<bool>(response["contentChanged"]));
    EXPECT_EQ(keysOf(response["project"]), juce::StringArray("name", "tempo"));
    EXPECT_TRUE(response["project"]["tempo"].isInt() || response["project"]["tempo"].isInt64());
    EXPECT_EQ(harness.fake.project["name"].toString(), "Start");
    EXPECT_TRUE(harness.fake.applied.empty());

    harness.fake.validateResult = juce::Result::fail("$.name must not be empty");
    auto refused = harness.request("r2", "validate_json");
    refused.getDynamicObject()->setProperty("project", songNamed(""));
    expectRefused(harness.send(refused), "VALIDATION_FAILED", "$.name must not be empty");
}
} // namespace
} // namespace Dunvane::mcptest
