/*
 * Runs whole transactions against a started bridge by sending it request documents and reading the
 * answers. prepare_set checks and holds a project without applying it, commit applies it, and
 * finalize ends the transaction with the change kept; the phase goes from IDLE to PREPARED to
 * COMMITTED and back to IDLE. A rollback, or a lease that runs out after a commit, puts the
 * earlier project back unless the user has edited it meanwhile. The tests move the clock by hand
 * and compare three things: the answer, the fake's project and the reported phase.
 */
#include "McpOperationsHarness.h"

#include "kit/Json.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Dunvane::mcptest
{
namespace
{
// The harness with the transaction steps these tests repeat.
class TransactionHarness : public Harness<JsonProjectFake>
{
public:
    // The bridge is started here, so a test can send requests at once. Unless told otherwise it
    // begins with a song named "Start".
    explicit TransactionHarness(juce::var project = songNamed("Start")) : Harness(std::move(project))
    {
        startBridge();
    }

    // The expected revision is read when the document is built, not when it is sent. An edit
    // picked up in between would leave the request with an outdated revision.
    juce::var prepare(const juce::String& id, const juce::String& transactionId, const juce::String& changeId,
                      const juce::var& project) const
    {
        auto document = request(id, "prepare_set", transactionId, changeId);
        document.getDynamicObject()->setProperty("project", project);
        document.getDynamicObject()->setProperty("expectedRevision", revision());
        return document;
    }

    // Goes through a real request, so pass an id not used before in the test: a re-sent id can be
    // answered from the cache and would show an old state.
    juce::var status(const juce::String& id)
    {
        return send(request(id, "get_transaction_status"))["payload"];
    }

    // Reads the processor's own project and not the bridge's snapshot, so it shows what was really
    // applied.
    juce::String name() const
    {
        return fake.project["name"].toString();
    }
};

// A refusal must also report that no content changed, so this holds for each refused step without
// a check of its own.
void expectRefused(const juce::var& response, const juce::String& code, const juce::String& message)
{
    EXPECT_FALSE(static_cast<bool>(response["ok"]));
    EXPECT_EQ(response["errorCode"].toString(), code);
    EXPECT_EQ(response["errorMessage"].toString(), message);
    EXPECT_FALSE(static_cast<bool>(response["contentChanged"]));
}

void expectOk(const juce::var& response, bool contentChanged)
{
    EXPECT_TRUE(static_cast<bool>(response["ok"]))
        << response["errorCode"].toString().toStdString() << ": " << response["errorMessage"].toString().toStdString();
    EXPECT_EQ(static_cast<bool>(response["contentChanged"]), contentChanged);
}

TEST(McpTransaction, RunsFromPrepareThroughRepeatedCommitFinalizeAndRollback)
{
    TransactionHarness harness;
    // Later revisions are compared relative to this one, so the test does not depend on the number
    // the bridge starts with.
    const auto startRevision = harness.revision();

    // Without a transaction the fields are still there, but hold 0, an empty string or no value.
    const auto idle = harness.status("s0");
    EXPECT_EQ(idle["phase"].toString(), "IDLE");
    EXPECT_EQ(static_cast<juce::int64>(idle["leaseUntilMs"]), 0);
    EXPECT_EQ(static_cast<juce::int64>(idle["nextRevision"]), 0);
    EXPECT_EQ(idle["nextContentRevision"].toString(), "");
    EXPECT_TRUE(idle["nextJson"].isVoid());

    // The answer carries the project as it is now, still "Start". The prepared "Chorus" appears
    // only in the status, as the next JSON.
    const auto prepared = harness.send(harness.prepare("p1", "t1", "c2", songNamed("Chorus")));
    expectOk(prepared, false);
    EXPECT_EQ(prepared["changeId"].toString(), "c2");
    EXPECT_EQ(prepared["project"]["name"].toString(), "Start");
    EXPECT_EQ(harness.name(), "Start");

    // The answer itself has no change id or project, even though the request named "c2". What the
    // transaction holds is in the payload.
    const auto statusResponse = harness.send(harness.request("s1", "get_transaction_status", "t1", "c2"));
    expectOk(statusResponse, false);
    EXPECT_EQ(statusResponse["changeId"].toString(), "");
    EXPECT_TRUE(statusResponse["project"].isVoid());
    const auto status = statusResponse["payload"];
    // Compares the order of the fields as well as their names, so moving or adding a field fails
    // here.
    EXPECT_EQ(keysOf(status),
              juce::StringArray({"phase", "transactionId", "changeId", "leaseUntilMs", "currentRevision",
                                 "currentContentRevision", "currentJson", "nextRevision", "nextContentRevision",
                                 "nextJson", "lastRecoveryTransactionId", "lastRecoveryError"}));
    EXPECT_EQ(status["phase"].toString(), "PREPARED");
    EXPECT_EQ(status["transactionId"].toString(), "t1");
    EXPECT_EQ(status["changeId"].toString(), "c2");
    // The lease ends 30000 ms after prepare_set, and the clock has not been moved since.
    EXPECT_EQ(static_cast<juce::int64>(status["leaseUntilMs"]), harness.clock.nowMs + 30000);
    EXPECT_EQ(static_cast<juce::int64>(status["currentRevision"]), startRevision);
    EXPECT_EQ(status["currentJson"]["name"].toString(), "Start");
    EXPECT_EQ(static_cast<juce::int64>(status["nextRevision"]), startRevision + 1);
    EXPECT_EQ(status["nextJson"]["name"].toString(), "Chorus");

    // The two ids differ, so the second commit is not a re-sent request but a new one for the same
    // transaction. It must give the same answer, including the content change, at the same
    // revision.
    for (const auto* id : {"c1", "c1again"})
    {
        SCOPED_TRACE(id);
        const auto committed = harness.send(harness.request(id, "commit", "t1"));
        expectOk(committed, true);
        EXPECT_EQ(committed["changeId"].toString(), "c2");
        EXPECT_EQ(committed["project"]["name"].toString(), "Chorus");
        EXPECT_EQ(static_cast<juce::int64>(committed["revision"]), startRevision + 1);
    }

    EXPECT_EQ(harness.name(), "Chorus");
    // A single notice for two commits shows that the repeated one did not announce the change
    // again.
    EXPECT_EQ(harness.fake.changeNotices, juce::StringArray("c2"));
    EXPECT_EQ(harness.status("s2")["phase"].toString(), "COMMITTED");

    // Finalizing again must succeed too, so a client that missed the first answer can simply ask
    // once more.
    for (const auto* id : {"f1", "f1again"})
    {
        SCOPED_TRACE(id);
        const auto finalized = harness.send(harness.request(id, "finalize", "t1", "c2"));
        expectOk(finalized, false);
        EXPECT_EQ(finalized["changeId"].toString(), "c2");
        EXPECT_EQ(finalized["project"]["name"].toString(), "Chorus");
    }

    EXPECT_EQ(harness.status("s3")["phase"].toString(), "IDLE");

    // The phase is already IDLE, but a finalized change can still be rolled back for a while.
    // Cases further down show that this ends after 30000 ms.
    const auto rolledBack = harness.send(harness.request("b1", "rollback", "t1"));
    expectOk(rolledBack, true);
    EXPECT_EQ(rolledBack["changeId"].toString(), "c2");
    EXPECT_EQ(rolledBack["project"]["name"].toString(), "Start");
    EXPECT_EQ(harness.name(), "Start");

    // The second rollback succeeds but reports no change, because "Start" is already back.
    const auto again = harness.send(harness.request("b2", "rollback", "t1"));
    expectOk(again, false);
    EXPECT_EQ(again["project"]["name"].toString(), "Start");

    // The finalized change left an undo entry; the rollback took it away.
    auto undo = harness.request("u1", "undo", {}, "c3");
    // Sending the current revision leaves the missing undo entry as the reason for the refusal,
    // and not an outdated revision.
    undo.getDynamicObject()->setProperty("expectedRevision", harness.revision());
    expectRefused(harness.send(undo), "NO_UNDO", "No MCP change is available to undo");
}

TEST(McpTransaction, CommitKeepsTheSectionTheUserPickedAfterPrepare)
{
    TransactionHarness harness;
    // The client echoes the active Section it was given, so it only asks for the new content.
    expectOk(harness.send(harness.prepare("p1", "t1", "c1", songNamed("Chorus"))), false);
    harness.fake.editInEditor("activeSectionIndex", 3);

    // Only the active section has moved since prepare_set, and that is not a content change. The
    // commit goes through, whereas the tempo edit in the next test makes it a conflict.
    const auto committed = harness.send(harness.request("k1", "commit", "t1"));

    expectOk(committed, true);
    EXPECT_EQ(harness.name(), "Chorus");
    EXPECT_EQ(static_cast<int>(harness.fake.project["activeSectionIndex"]), 3);
    // The answer must show the section the user picked, as the applied project does, and not the
    // one that was prepared.
    EXPECT_EQ(static_cast<int>(committed["project"]["activeSectionIndex"]), 3);
}

TEST(McpTransaction, RefusesStepsThatDoNotFitTheTransactionState)
{
    struct Case
    {
        const char* name;
        // Prepares the bridge; returns the request that must be refused.
        std::function<juce::var(TransactionHarness&)> arrange;
        const char* code;
        const char* message;
    };

    // The three helpers build on each other: prepared, then committed, then finalized. They are
    // captured by value, so each case owns the copy it runs. Each checks its own steps, which
    // keeps a failed setup from passing as the expected refusal.
    const auto prepareT1 = [](TransactionHarness& harness)
    { expectOk(harness.send(harness.prepare("p1", "t1", "c1", songNamed("Chorus"))), false); };
    const auto commitT1 = [prepareT1](TransactionHarness& harness)
    {
        prepareT1(harness);
        expectOk(harness.send(harness.request("k1", "commit", "t1")), true);
    };
    const auto finalizeT1 = [commitT1](TransactionHarness& harness)
    {
        commitT1(harness);
        expectOk(harness.send(harness.request("f1", "finalize", "t1")), false);
    };

    const std::vector<Case> cases{
        {"commit without a transaction", [](TransactionHarness& h) { return h.request("x", "commit", "t1"); },
         "TRANSACTION_NOT_FOUND", "Transaction is not prepared"},
        {"finalize without a transaction", [](TransactionHarness& h) { return h.request("x", "finalize", "t1"); },
         "TRANSACTION_NOT_FOUND", "Transaction is not active"},
        {"abort without a transaction", [](TransactionHarness& h) { return h.request("x", "abort_transaction", "t1"); },
         "TRANSACTION_NOT_FOUND", "Transaction is not active"},
        {"commit of another transaction",
         [prepareT1](TransactionHarness& h)
         {
             prepareT1(h);
             // The transaction "t1" is still prepared, so a step for another id is answered as
             // busy and not as unknown.
             return h.request("x", "commit", "t2");
         },
         "TRANSACTION_BUSY", "Another MCP transaction is active"},
        {"commit with another change id",
         [prepareT1](TransactionHarness& h)
         {
             prepareT1(h);
             // The transaction was prepared with "c1". A commit may leave the change id out, but
             // one it does give has to match.
             return h.request("x", "commit", "t1", "other");
         },
         "CHANGE_ID_MISMATCH", "changeId does not match the transaction"},
        {"finalize before commit",
         [prepareT1](TransactionHarness& h)
         {
             prepareT1(h);
             return h.request("x", "finalize", "t1");
         },
         "TRANSACTION_NOT_COMMITTED", "Transaction must be committed first"},
        {"commit after an edit in the editor",
         [prepareT1](TransactionHarness& h)
         {
             prepareT1(h);
             // The tempo is content, so the project is no longer the one that prepare_set was
             // based on. Applying now would overwrite the user's edit.
             h.fake.editInEditor("tempo", 90);
             return h.request("x", "commit", "t1");
         },
         "TRANSACTION_CONFLICT", "Project changed after prepare_set"},
        {"finalize after an edit in the editor",
         [commitT1](TransactionHarness& h)
         {
             commitT1(h);
             h.fake.editInEditor("tempo", 90);
             return h.request("x", "finalize", "t1");
         },
         "TRANSACTION_CONFLICT", "Project changed after commit"},
        {"rollback of a commit after an edit in the editor",
         [commitT1](TransactionHarness& h)
         {
             commitT1(h);
             // A rollback would also throw away this later edit, so it is refused and the edited
             // project stays.
             h.fake.editInEditor("tempo", 90);
             return h.request("x", "rollback", "t1");
         },
         "ROLLBACK_CONFLICT", "Project changed after commit"},
        {"rollback of a finalized change after an edit in the editor",
         [finalizeT1](TransactionHarness& h)
         {
             finalizeT1(h);
             h.fake.editInEditor("tempo", 90);
             return h.request("x", "rollback", "t1");
         },
         "ROLLBACK_CONFLICT", "Project changed after finalize"},
        {"finalize of a finalized change with another change id",
         [finalizeT1](TransactionHarness& h)
         {
             finalizeT1(h);
             return h.request("x", "finalize", "t1", "other");
         },
         "CHANGE_ID_MISMATCH", "changeId does not match the transaction"},
        {"prepare_set with the id of a finalized transaction",
         [finalizeT1](TransactionHarness& h)
         {
             // The transaction is over and the phase is IDLE, but its id stays taken. Lapsed ids
             // behave differently, as a later test shows.
             finalizeT1(h);
             return h.prepare("x", "t1", "c9", songNamed("X"));
         },
         "DUPLICATE_TRANSACTION", "transactionId has already been used"},
        {"prepare_set with the id of a rolled back transaction",
         [prepareT1](TransactionHarness& h)
         {
             prepareT1(h);
             // Rolling back a transaction that was only prepared succeeds without a content
             // change, since nothing had been applied. It still uses up the id.
             expectOk(h.send(h.request("b1", "rollback", "t1")), false);
             return h.prepare("x", "t1", "c9", songNamed("X"));
         },
         "DUPLICATE_TRANSACTION", "transactionId has already been used"},
        {"prepare_set with a change id set_json used",
         [](TransactionHarness& h)
         {
             // Change ids are shared between set_json and transactions, so "c1" is taken although
             // no transaction has used it.
             auto set = h.request("s1", "set_json", {}, "c1");
             set.getDynamicObject()->setProperty("project", songNamed("Verse"));
             set.getDynamicObject()->setProperty("expectedRevision", h.revision());
             expectOk(h.send(set), true);
             return h.prepare("x", "t1", "c1", songNamed("X"));
         },
         "DUPLICATE_CHANGE", "changeId has already been used"},
        {"commit of a finalized change once its keep time has passed",
         [finalizeT1](TransactionHarness& h)
         {
             finalizeT1(h);
             // After 30000 ms the finalized change is no longer kept. The id is still remembered,
             // so the answer is that it has completed and not that it was not found.
             h.passTime(30000);
             return h.request("x", "commit", "t1");
         },
         "DUPLICATE_TRANSACTION", "transactionId has already completed"},
        {"rollback of a finalized change once its keep time has passed",
         [finalizeT1](TransactionHarness& h)
         {
             finalizeT1(h);
             h.passTime(30000);
             return h.request("x", "rollback", "t1");
         },
         "DUPLICATE_TRANSACTION", "transactionId has already completed"},
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        TransactionHarness harness;
        // Arranging sends requests of its own, so the project and phase are recorded after it. The
        // comparison then covers only the refused request.
        const auto document = testCase.arrange(harness);
        const auto projectBefore = tavrel::json::toString(harness.fake.project, true);
        const auto phaseBefore = harness.status("before")["phase"].toString();

        const auto response = harness.send(document);

        expectRefused(response, testCase.code, testCase.message);
        // A refusal returns the change id from the request, not the one the transaction holds. For
        // the commit with another change id that is "other", although "c1" was prepared.
        EXPECT_EQ(response["changeId"].toString(), document["changeId"].toString());
        EXPECT_EQ(tavrel::json::toString(harness.fake.project, true), projectBefore);
        // The ids "before" and "after" must differ, or the second status could be the cached first
        // answer and hide a changed phase.
        EXPECT_EQ(harness.status("after")["phase"].toString(), phaseBefore);
    }
}

TEST(McpTransaction, AbortEndsAPreparedTransactionWithoutChange)
{
    TransactionHarness harness;
    expectOk(harness.send(harness.prepare("p1", "t1", "c1", songNamed("Chorus"))), false);

    const auto aborted = harness.send(harness.request("a1", "abort_transaction", "t1"));

    expectOk(aborted, false);
    EXPECT_EQ(aborted["changeId"].toString(), "c1");
    EXPECT_EQ(harness.status("s1")["phase"].toString(), "IDLE");
    // Aborting twice is allowed, like a repeated finalize, and gives the same result.
    expectOk(harness.send(harness.request("a2", "abort_transaction", "t1")), false);
    EXPECT_EQ(harness.name(), "Start");
    // An unchanged name would not rule out that the old project was written back. The empty list
    // shows that the processor was not called at all.
    EXPECT_TRUE(harness.fake.applied.empty());
}

TEST(McpTransaction, APreparedTransactionLapsesAfterThirtySeconds)
{
    TransactionHarness harness;
    expectOk(harness.send(harness.prepare("p1", "t1", "c1", songNamed("Chorus"))), false);

    // Tests both sides of the boundary: at 29999 ms the transaction is still prepared, and one
    // millisecond later it has lapsed.
    harness.passTime(29999);
    EXPECT_EQ(harness.status("s1")["phase"].toString(), "PREPARED");
    harness.passTime(1);

    const auto status = harness.status("s2");
    EXPECT_EQ(status["phase"].toString(), "IDLE");
    EXPECT_EQ(status["lastRecoveryTransactionId"].toString(), "t1");
    // The id with an empty error means that the bridge ended the transaction itself and nothing
    // went wrong.
    EXPECT_EQ(status["lastRecoveryError"].toString(), "");
    expectRefused(harness.send(harness.request("k1", "commit", "t1")), "TRANSACTION_NOT_FOUND",
                  "Transaction is not prepared");
    // A commit of the lapsed id is refused, but a rollback succeeds without a change. The state a
    // rollback asks for already holds.
    expectOk(harness.send(harness.request("b1", "rollback", "t1")), false);
    EXPECT_EQ(harness.name(), "Start");
    EXPECT_TRUE(harness.fake.applied.empty());
}

TEST(McpTransaction, AnAbandonedCommitIsRolledBackUnlessTheUserEditedMeanwhile)
{
    struct Case
    {
        const char* name;
        bool userEdits;
        const char* finalName;
        const char* recoveryError;
    };

    const std::vector<Case> cases{
        {"untouched since the commit", false, "Start", ""},
        {"edited in the editor after the commit", true, "Edited",
         "Committed project changed independently; automatic rollback was skipped"},
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        TransactionHarness harness;
        expectOk(harness.send(harness.prepare("p1", "t1", "c1", songNamed("Chorus"))), false);
        // Uses up most of the first lease, so that a lease still counted from prepare_set would
        // end before the checks below.
        harness.passTime(20000);
        expectOk(harness.send(harness.request("k1", "commit", "t1")), true);

        // Changes the content after the commit. An automatic rollback would now destroy the user's
        // edit, so the bridge skips it and reports why.
        if (testCase.userEdits)
            harness.fake.editInEditor("name", "Edited");

        // The lease runs from the commit, not from prepare_set.
        harness.passTime(29999);
        // This is 20000 + 29999 = 49999 ms after prepare_set, well past its 30000, but still one
        // millisecond inside the lease that began with the commit.
        EXPECT_EQ(harness.status("s1")["phase"].toString(), "COMMITTED");
        harness.passTime(1);

        // The tick that ends the lease has already done the rollback, or skipped it, before the
        // next status request is sent.
        EXPECT_EQ(harness.name(), testCase.finalName);
        const auto status = harness.status("s2");
        EXPECT_EQ(status["phase"].toString(), "IDLE");
        EXPECT_EQ(status["lastRecoveryTransactionId"].toString(), "t1");
        EXPECT_EQ(status["lastRecoveryError"].toString(), testCase.recoveryError);
        EXPECT_EQ(status["currentJson"]["name"].toString(), testCase.finalName);
    }
}

TEST(McpTransaction, AFailedAutomaticRollbackIsRetriedOncePerSecond)
{
    TransactionHarness harness;
    expectOk(harness.send(harness.prepare("p1", "t1", "c1", songNamed("Chorus"))), false);
    expectOk(harness.send(harness.request("k1", "commit", "t1")), true);
    // Set after the commit, so the commit itself succeeds and only the automatic rollback meets
    // the refusal.
    harness.fake.failApplyWithoutChange("Host is busy");

    harness.passTime(30000);
    auto status = harness.status("s1");
    // A failed rollback does not drop the transaction. It stays COMMITTED with the error recorded,
    // because the earlier project still has to be restored.
    EXPECT_EQ(status["phase"].toString(), "COMMITTED");
    EXPECT_EQ(status["lastRecoveryTransactionId"].toString(), "t1");
    EXPECT_EQ(status["lastRecoveryError"].toString(), "Host is busy");
    // The list also contains the commit's own apply, so the retries are counted from this number
    // and not from zero.
    const auto attempts = harness.fake.applied.size();

    harness.passTime(999);
    // No new attempt after 999 ms, and exactly one more at 1000. Without this pause each tick
    // would call the busy processor again.
    EXPECT_EQ(harness.fake.applied.size(), attempts);
    harness.passTime(1);
    EXPECT_EQ(harness.fake.applied.size(), attempts + 1);
    // No presence publication was due in this tick, so nothing has cleared it.
    EXPECT_EQ(harness.bridge->getLastError(), "Automatic MCP rollback failed: Host is busy");

    // Removes the refusal set up above, so the next attempt, a second later, restores "Start" and
    // the recorded error becomes empty.
    harness.fake.applyOverride = nullptr;
    harness.passTime(1000);
    EXPECT_EQ(harness.name(), "Start");
    status = harness.status("s2");
    EXPECT_EQ(status["phase"].toString(), "IDLE");
    EXPECT_EQ(status["lastRecoveryError"].toString(), "");
}

// An id whose transaction lapsed may start a new one; rolling that one back
// must undo it, not answer as if it were the lapsed one.
TEST(McpTransaction, RollbackOfANewTransactionUnderALapsedIdUndoesIt)
{
    TransactionHarness harness;
    expectOk(harness.send(harness.prepare("p1", "t1", "c1", songNamed("Chorus"))), false);
    harness.passTime(30000);

    // The same transaction id is accepted again with a new change id, since the first use lapsed
    // and was neither finalized nor rolled back.
    expectOk(harness.send(harness.prepare("p2", "t1", "c2", songNamed("Bridge"))), false);
    expectOk(harness.send(harness.request("k1", "commit", "t1")), true);
    ASSERT_EQ(harness.name(), "Bridge");

    const auto rolledBack = harness.send(harness.request("b1", "rollback", "t1"));

    // The reported change is the point here. The rollback of a merely lapsed id also succeeds, but
    // without a change, and "Bridge" would then stay in place.
    expectOk(rolledBack, true);
    EXPECT_EQ(harness.name(), "Start");
    EXPECT_EQ(harness.status("s1")["phase"].toString(), "IDLE");
}

TEST(McpTransaction, AStatusTooLargeToWriteIsAnsweredWithASmallErrorOnce)
{
    // Each project's text is just under the 4 MB limit; nested two levels
    // deeper in the status, the two together pass 8 MiB.
    const auto notes = [](int value)
    {
        juce::Array<juce::var> list;
        // At about 8 bytes an entry, 523000 entries take some 4184000 bytes, just inside the range
        // asserted below.
        list.insertMultiple(0, value, 523000);
        return object({{"notes", list}});
    };

    TransactionHarness harness(notes(0));
    const auto currentText = Access::text(Access::current(*harness.bridge).json);
    // Two texts at the limit make 2 x 4190208 = 8380416 bytes, still below 8 MiB, or 8388608. It
    // takes the deeper indentation in the status to pass it, so the test only works if each text
    // is this close to the limit.
    ASSERT_GT(currentText.getNumBytesAsUTF8(), 4100000u);
    ASSERT_LE(currentText.getNumBytesAsUTF8(), 4190208u);

    auto prepare = harness.prepare("p1", "t1", "c1", notes(1));
    harness.place(prepare, true);
    harness.bridge->runTickNow();
    expectOk(harness.collect("p1"), false);

    // Placing the request and running one tick by hand allows a look at the answer file before
    // collect() reads it.
    harness.place(harness.request("s1", "get_transaction_status"));
    harness.bridge->runTickNow();

    const auto answerFile = harness.responsesFolder().getChildFile("s1.json");
    EXPECT_LT(answerFile.getSize(), 4096);
    expectRefused(harness.collect("s1"), "MESSAGE_TOO_LARGE", "MCP JSON output exceeds the 8 MB limit");
    // The request must be removed even though its real answer could not be written, or the next
    // tick would pick it up again.
    EXPECT_FALSE(harness.requestsFolder().getChildFile("s1.json").exists());
    EXPECT_EQ(harness.bridge->getLastError(), "MCP JSON output exceeds the 8 MB limit");

    harness.bridge->runTickNow();
    EXPECT_FALSE(answerFile.exists()) << "the request must not be tried again";

    // A re-sent id gets the small answer from the cache, never the large one.
    harness.place(harness.request("s1", "get_transaction_status"));
    harness.bridge->runTickNow();
    expectRefused(harness.collect("s1"), "MESSAGE_TOO_LARGE", "MCP JSON output exceeds the 8 MB limit");
}
} // namespace
} // namespace Dunvane::mcptest
