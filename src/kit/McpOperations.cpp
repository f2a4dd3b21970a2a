/*
 * Carries out a client's requests to check, replace, undo or transactionally change the project
 * that the bridge holds. dispatch picks a handler by operation name; the handler runs its refusal
 * checks in a fixed order, has the bridge apply a project where one is needed, and answers through
 * succeed or refuse. A transaction runs from prepare_set through commit to finalize or rollback,
 * under a time lease that transactionHousekeeping enforces. One transaction can be live at a time,
 * and set_json and undo are refused while it is. The handlers share the undo stack, the finalized
 * records and bounded memories of used ids, which decide how repeated or late requests are
 * answered.
 */
#include "kit/McpOperations.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace tavrel
{
namespace
{
// Any size failure of a client's project is reported as too large, whichever
// step found it, so clients can tell "too big" from "malformed".
juce::String sizeAwareCode(const juce::String& code, const juce::String& message)
{
    // The match is on the wording of the message, ignoring case, so rewording a size error without
    // "4 MB" changes the code that clients receive.
    return message.containsIgnoreCase("4 MB") ? juce::String("MESSAGE_TOO_LARGE") : code;
}

// A read-only reason may start with its own code ("INSTANCE_LOCKED: ...");
// anything else is reported under the general one.
juce::String readOnlyCode(const juce::String& reason)
{
    // "INSTANCE_LOCKED: open elsewhere" is cut at the first space to "INSTANCE_LOCKED:", then at
    // the colon to "INSTANCE_LOCKED". A reason with neither separator is taken whole.
    const auto code = reason.upToFirstOccurrenceOf(" ", false, false).upToFirstOccurrenceOf(":", false, false).trim();

    // The prefix, length and character checks keep free text out of the code field:
    // "INSTANCE_locked" has lower-case letters and falls through to the general code.
    if (code.startsWith("INSTANCE_") && code.length() <= 128
        && code.containsOnly("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"))
        return code;

    return "INSTANCE_READ_ONLY";
}

// Predicts the revision a candidate will get: with before at 7, different content gives 8 and
// equal content stays at 7. The largest int64 is returned unchanged, because adding one would
// overflow.
juce::int64 nextRevisionFor(const McpOperations::Snapshot& before, const McpOperations::Snapshot& candidate)
{
    if (candidate.contentRevision == before.contentRevision
        || before.revision == std::numeric_limits<juce::int64>::max())
        return before.revision;

    return before.revision + 1;
}
} // namespace

// ---- UndoStack ------------------------------------------------------------

void McpOperations::UndoStack::push(UndoEntry entry)
{
    // Counted before the move, which may leave the entry's text empty. textBytes must stay the sum
    // of the UTF-8 sizes of every beforeText in the stack, so each removal below subtracts the
    // same measure.
    textBytes += entry.beforeText.getNumBytesAsUTF8();
    entries.push_back(std::move(entry));

    // The newest entry always stays, however large: it is the one undo the
    // client is most likely to want.
    while (entries.size() > 1 && (entries.size() > maxEntries || textBytes > maxTextBytes))
    {
        textBytes -= entries.front().beforeText.getNumBytesAsUTF8();
        entries.pop_front();
    }
}

// Drops the newest entry; on an empty stack it does nothing, so textBytes cannot run below zero.
void McpOperations::UndoStack::pop()
{
    if (entries.empty())
        return;

    textBytes -= entries.back().beforeText.getNumBytesAsUTF8();
    entries.pop_back();
}

// The pointer refers into the stack and is good only until that entry is removed, so undo finishes
// reading it before it pops.
const McpOperations::UndoEntry* McpOperations::UndoStack::newest() const
{
    return entries.empty() ? nullptr : &entries.back();
}

// Removes the entries a finalized transaction left behind, used once that transaction has been
// rolled back. Entries from set_json carry an empty origin and so do not match a real transaction
// id.
void McpOperations::UndoStack::removeOrigin(const juce::String& transactionId)
{
    for (auto it = entries.begin(); it != entries.end();)
    {
        if (it->originTransactionId == transactionId)
        {
            textBytes -= it->beforeText.getNumBytesAsUTF8();
            it = entries.erase(it);
        }
        else
        {
            ++it;
        }
    }
}

// ---- IdMemory -------------------------------------------------------------

void McpOperations::IdMemory::remember(const juce::String& id)
{
    // A known id is not moved to the back, so ids are forgotten in the order they were first seen.
    // Once more than capacity ids have been added, the oldest is dropped and would be accepted as
    // new again.
    if (id.isEmpty() || contains(id))
        return;

    ids.push_back(id);

    while (ids.size() > capacity)
        ids.pop_front();
}

bool McpOperations::IdMemory::contains(const juce::String& id) const
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// ---- Dispatch -------------------------------------------------------------

McpOperations::McpOperations(McpPluginBridge& owner) : bridge(owner) {}

// Names are compared exactly, including case. "rollback" and "abort_transaction" share one
// handler, so an abort also takes back a committed or finalized change.
juce::var McpOperations::dispatch(const Request& request)
{
    const auto& operation = request.operation;

    if (operation == "validate_json")
        return validateJson(request);
    if (operation == "set_json")
        return setJson(request);
    if (operation == "undo")
        return undo(request);
    if (operation == "prepare_set")
        return prepareSet(request);
    if (operation == "commit")
        return commit(request);
    if (operation == "finalize")
        return finalize(request);
    if (operation == "rollback" || operation == "abort_transaction")
        return rollback(request);
    if (operation == "get_transaction_status")
        return transactionStatus(request);

    return refuse(request, "UNSUPPORTED_OPERATION", "Unsupported MCP operation");
}

juce::var McpOperations::succeed(const Request& request, bool contentChanged, const juce::String& changeId,
                                 const juce::var& project, const juce::var& payload) const
{
    return bridge.makeResponse(request, true, contentChanged, changeId, project, {}, {}, payload);
}

// Echoes the changeId of the request, not the one stored with a transaction, so after a mismatch
// the client sees the id it sent.
juce::var McpOperations::refuse(const Request& request, const juce::String& code, const juce::String& message) const
{
    return bridge.makeErrorResponse(request, request.changeId, code, message);
}

// Like the other refuse... checks, returns the finished refusal, or nullopt when the caller may go
// on. The state is asked for on each call, so a project that turned read-only after prepare_set is
// still caught at commit.
std::optional<juce::var> McpOperations::refuseUnlessWritable(const Request& request) const
{
    const auto description = bridge.presenceDescription();

    if (description.writable)
        return std::nullopt;

    return refuse(request, readOnlyCode(description.readOnlyReason), description.readOnlyReason);
}

// The live transaction is tested first, so a client that repeats a used changeId during a
// transaction hears TRANSACTION_BUSY, not DUPLICATE_CHANGE.
std::optional<juce::var> McpOperations::refuseWhileBusyOrUsed(const Request& request) const
{
    if (transaction)
        return refuse(request, "TRANSACTION_BUSY", "Another MCP transaction is active");
    if (usedChangeIds.contains(request.changeId))
        return refuse(request, "DUPLICATE_CHANGE", "changeId has already been used");
    return std::nullopt;
}

// An empty changeId passes: commit, finalize and rollback may be sent with the transactionId
// alone, but a changeId that is given must match.
std::optional<juce::var> McpOperations::refuseOtherChange(const Request& request,
                                                          const juce::String& transactionChangeId) const
{
    if (request.changeId.isNotEmpty() && request.changeId != transactionChangeId)
        return refuse(request, "CHANGE_ID_MISMATCH", "changeId does not match the transaction");
    return std::nullopt;
}

// After nullopt the transaction is present and has the requested id, so callers may dereference
// it. Completed ids are tested first; otherwise a late request for one would be told that the
// transaction was not found or that another one is active.
std::optional<juce::var> McpOperations::refuseUnlessLive(const Request& request,
                                                         const juce::String& notFoundMessage) const
{
    if (completedTransactionIds.contains(request.transactionId))
        return refuse(request, "DUPLICATE_TRANSACTION", "transactionId has already completed");
    if (!transaction)
        return refuse(request, "TRANSACTION_NOT_FOUND", notFoundMessage);
    if (transaction->transactionId != request.transactionId)
        return refuse(request, "TRANSACTION_BUSY", "Another MCP transaction is active");
    return refuseOtherChange(request, transaction->changeId);
}

// The pointer refers into finalized and must not be used after an entry is added or erased there.
const McpOperations::FinalizedTransaction* McpOperations::findFinalized(const juce::String& transactionId) const
{
    const auto found =
        std::find_if(finalized.begin(), finalized.end(),
                     [&transactionId](const auto& entry) { return entry.transactionId == transactionId; });
    return found == finalized.end() ? nullptr : &*found;
}

void McpOperations::removeFinalized(const juce::String& transactionId)
{
    finalized.erase(std::remove_if(finalized.begin(), finalized.end(),
                                   [&transactionId](const auto& entry)
                                   { return entry.transactionId == transactionId; }),
                    finalized.end());
}

// Destroys the stored transaction, so references to its fields dangle afterwards. Callers copy the
// ids they still need before calling this.
void McpOperations::endTransaction()
{
    transaction.reset();
}

// Called only after a project has been applied, and after the caller has updated its own records,
// so the callback and the published presence follow a completed change. The callback may be unset.
void McpOperations::announceChange(const juce::String& changeId)
{
    if (bridge.config.onProjectChanged)
        bridge.config.onProjectChanged(changeId);

    // Clients polling presence see the new revision without waiting for the
    // next regular publication.
    bridge.publishPresence();
}

// ---- One-step operations --------------------------------------------------

juce::var McpOperations::validateJson(const Request& request)
{
    // Changes nothing, so it needs no revision, writability or transaction check and also works
    // while a transaction is live. The answer carries the candidate's JSON, not the text of the
    // request.
    Snapshot candidate;
    const auto made = bridge.makeCandidate(request.project, candidate);

    if (made.failed())
        return refuse(request, sizeAwareCode("INVALID_PROJECT", made.getErrorMessage()), made.getErrorMessage());

    const auto valid = bridge.config.validateJson(candidate.json);

    if (valid.failed())
        return refuse(request, "VALIDATION_FAILED", valid.getErrorMessage());

    return succeed(request, false, {}, candidate.json);
}

// Replaces the project in one step. expectedRevision guards against overwriting unseen changes: a
// client that read revision 12 is refused once the project is at 13.
juce::var McpOperations::setJson(const Request& request)
{
    if (auto refusal = refuseWhileBusyOrUsed(request))
        return *refusal;
    if (request.expectedRevision != bridge.current.revision)
        return refuse(request, "REVISION_CONFLICT", "Project revision has changed");
    if (auto refusal = refuseUnlessWritable(request))
        return *refusal;

    Snapshot candidate;
    juce::String code;
    const auto prepared = bridge.prepareCandidate(request.project, bridge.keysToKeep(request.project), candidate, code);

    if (prepared.failed())
        return refuse(request, sizeAwareCode(code, prepared.getErrorMessage()), prepared.getErrorMessage());

    const auto valid = bridge.config.validateJson(candidate.json);

    if (valid.failed())
        return refuse(request, "VALIDATION_FAILED", valid.getErrorMessage());

    // Nothing to apply, so there is no undo entry and no announcement. The id is still used up,
    // and sending the same request again is refused as DUPLICATE_CHANGE.
    if (candidate.text == bridge.current.text)
    {
        usedChangeIds.remember(request.changeId);
        return succeed(request, false, request.changeId, bridge.current.json);
    }

    // A copy, because the undo entry below needs the state from before the apply.
    const auto previous = bridge.current;
    Snapshot applied;
    const auto result = bridge.applyCandidate(candidate, previous, code, applied);

    // A failed change does not use up its id: the client may retry it.
    if (result.failed())
        return refuse(request, code, result.getErrorMessage());

    // Moving only the active Section changes no content, so there is nothing
    // worth undoing.
    if (applied.contentRevision != previous.contentRevision)
        undoStack.push(
            {previous.json, previous.text, previous.contentRevision, previous.revision, applied.contentRevision, {}});

    usedChangeIds.remember(request.changeId);
    announceChange(request.changeId);
    return succeed(request, true, request.changeId, applied.json);
}

// Restores the project from before the newest recorded change. No new entry is pushed, so an undo
// cannot itself be undone here. After changes A to B to C, undoing C leaves the entry for B on
// top, and it can be undone next if the restored content has B's content revision again.
juce::var McpOperations::undo(const Request& request)
{
    if (auto refusal = refuseWhileBusyOrUsed(request))
        return *refusal;
    if (auto refusal = refuseUnlessWritable(request))
        return *refusal;

    const auto* entry = undoStack.newest();

    if (entry == nullptr)
        return refuse(request, "NO_UNDO", "No MCP change is available to undo");
    // The entry fits only the content its change produced; restoring it over anything else would
    // discard later edits. This is tested before the revision so that the client gets the more
    // specific reason.
    if (bridge.current.contentRevision != entry->afterContentRevision)
        return refuse(request, "UNDO_CONFLICT", "Project changed after the MCP update");
    if (request.expectedRevision != bridge.current.revision)
        return refuse(request, "REVISION_CONFLICT", "Project revision has changed");

    juce::String code;
    Snapshot restored;
    const auto result = bridge.applyProject(entry->beforeJson, code, restored);

    if (result.failed())
        return refuse(request, code, result.getErrorMessage());

    // Popped only after the restore succeeded. A failed undo keeps both the entry and the
    // changeId, so the client can try again.
    undoStack.pop();
    usedChangeIds.remember(request.changeId);
    announceChange(request.changeId);
    return succeed(request, true, request.changeId, restored.json);
}

// ---- Transactions ---------------------------------------------------------

juce::var McpOperations::prepareSet(const Request& request)
{
    // Checks and stores a candidate without touching the project; the content changes only at
    // commit.
    if (transaction)
        return refuse(request, "TRANSACTION_BUSY", "Another MCP transaction is active");
    // Covers transactions still kept as finalized and those already retired. An id whose lease ran
    // out while prepared is in neither place and may be used again.
    if (findFinalized(request.transactionId) != nullptr || completedTransactionIds.contains(request.transactionId))
        return refuse(request, "DUPLICATE_TRANSACTION", "transactionId has already been used");
    if (usedChangeIds.contains(request.changeId))
        return refuse(request, "DUPLICATE_CHANGE", "changeId has already been used");
    if (request.expectedRevision != bridge.current.revision)
        return refuse(request, "REVISION_CONFLICT", "Project revision has changed");
    if (auto refusal = refuseUnlessWritable(request))
        return *refusal;

    // Stored with the transaction because commit prepares the candidate a second time and needs
    // the same keys.
    const auto keptKeys = bridge.keysToKeep(request.project);
    Snapshot candidate;
    juce::String code;
    const auto prepared = bridge.prepareCandidate(request.project, keptKeys, candidate, code);

    if (prepared.failed())
        return refuse(request, sizeAwareCode(code, prepared.getErrorMessage()), prepared.getErrorMessage());

    const auto valid = bridge.config.validateJson(candidate.json);

    if (valid.failed())
        return refuse(request, "VALIDATION_FAILED", valid.getErrorMessage());

    Transaction fresh;
    fresh.transactionId = request.transactionId;
    fresh.changeId = request.changeId;
    fresh.before = bridge.current;
    fresh.next = candidate;
    // A forecast that get_transaction_status reports as nextRevision; commit takes the real
    // revision from the applied snapshot.
    fresh.next.revision = nextRevisionFor(fresh.before, candidate);
    fresh.expiresAtMs = bridge.now() + transactionLeaseMs;
    fresh.phase = Phase::prepared;
    fresh.keptKeys = keptKeys;
    transaction = std::move(fresh);

    // The changeId is spent here, not at commit, so it stays used even if the transaction is
    // aborted or expires.
    usedChangeIds.remember(request.changeId);
    return succeed(request, false, request.changeId, bridge.current.json);
}

// Applies the prepared project. Repeats are answered from the stored records, whether the
// transaction is still committed or already finalized, so a client that lost the answer can safely
// ask again without a second apply.
juce::var McpOperations::commit(const Request& request)
{
    const auto& id = request.transactionId;

    if (const auto* done = findFinalized(id))
    {
        if (auto refusal = refuseOtherChange(request, done->changeId))
            return *refusal;

        return succeed(request, done->before.contentRevision != done->after.contentRevision, done->changeId,
                       done->after.json);
    }

    if (auto refusal = refuseUnlessLive(request, "Transaction is not prepared"))
        return *refusal;

    // A repeated commit whose first answer was lost gets the same answer,
    // even when the lease is nearly over.
    if (transaction->phase == Phase::committed)
        return succeed(request, transaction->before.contentRevision != transaction->committed.contentRevision,
                       transaction->changeId, transaction->committed.json);

    const auto nowMs = bridge.now();

    // The end of the lease is exclusive: with expiresAtMs at 1000, a commit at 999 goes on and one
    // at 1000 is refused. transactionHousekeeping uses the same boundary.
    if (nowMs >= transaction->expiresAtMs)
        return refuse(request, "TRANSACTION_EXPIRED", "Transaction has expired");

    // A reference to the bridge's live state, not a copy; that is why previous is copied from it
    // before the apply.
    const auto& current = bridge.current;

    if (current.contentRevision != transaction->before.contentRevision
        || current.revision != transaction->before.revision)
        return refuse(request, "TRANSACTION_CONFLICT", "Project changed after prepare_set");

    if (auto refusal = refuseUnlessWritable(request))
        return *refusal;

    // Prepared again against the project as it is now, so the active Section
    // the user chose since prepare_set is kept.
    Snapshot candidate;
    juce::String code;
    const auto prepared = bridge.prepareCandidate(transaction->next.json, transaction->keptKeys, candidate, code);

    // No field of the transaction has changed yet, so after this or a failed apply it stays
    // prepared and commit can be repeated until the lease ends.
    if (prepared.failed())
        return refuse(request, code, prepared.getErrorMessage());

    // The project already reads as requested. The transaction still becomes committed, with the
    // current state as its result, so that finalize and rollback work as usual.
    if (candidate.text == current.text)
    {
        transaction->committed = current;
        transaction->phase = Phase::committed;
        transaction->expiresAtMs = nowMs + transactionLeaseMs;
        return succeed(request, false, transaction->changeId, current.json);
    }

    const auto previous = current;
    Snapshot applied;
    const auto result = bridge.applyCandidate(candidate, previous, code, applied);

    if (result.failed())
        return refuse(request, code, result.getErrorMessage());

    // Records what was really applied, not the stored candidate, because finalize, rollback and
    // housekeeping compare the project's content with this snapshot.
    transaction->committed = applied;
    transaction->phase = Phase::committed;
    // Commit starts a new lease. If finalize does not arrive before it ends,
    // transactionHousekeeping takes the change back.
    transaction->expiresAtMs = nowMs + transactionLeaseMs;

    // A copy keeps the id usable for the answer even if the transaction ends while the change is
    // being announced.
    const auto committedChangeId = transaction->changeId;
    announceChange(committedChangeId);
    return succeed(request, true, committedChangeId, applied.json);
}

// Accepts a committed change for good: the project stays as it is, automatic rollback no longer
// applies, and the change becomes undoable. An explicit rollback by id remains possible while the
// finalized record is kept. Repeats get a success answer from that record.
juce::var McpOperations::finalize(const Request& request)
{
    const auto& id = request.transactionId;

    if (const auto* done = findFinalized(id))
    {
        if (auto refusal = refuseOtherChange(request, done->changeId))
            return *refusal;

        return succeed(request, false, done->changeId, done->after.json);
    }

    if (auto refusal = refuseUnlessLive(request, "Transaction is not active"))
        return *refusal;
    if (transaction->phase == Phase::prepared)
        return refuse(request, "TRANSACTION_NOT_COMMITTED", "Transaction must be committed first");

    const auto nowMs = bridge.now();

    if (nowMs >= transaction->expiresAtMs)
        return refuse(request, "TRANSACTION_EXPIRED", "Transaction has expired");
    // If the content was edited after the commit, the undo entry made below would not describe the
    // step to the present project, so the transaction is not finalized.
    if (bridge.current.contentRevision != transaction->committed.contentRevision)
        return refuse(request, "TRANSACTION_CONFLICT", "Project changed after commit");

    const auto& done = *transaction;
    // Kept until the later of the lease end and now plus the keep time. With now at 1000, a keep
    // time of 500 and a lease end of 3000 the record stays until 3000, so finalizing early never
    // shortens the time for a rollback.
    finalized.push_back({done.transactionId, done.changeId, done.before, done.committed,
                         std::max(done.expiresAtMs, nowMs + finalizedKeepMs)});

    // The transaction id is stored as the origin so that a later rollback can remove this entry
    // through removeOrigin.
    if (done.before.contentRevision != done.committed.contentRevision)
        undoStack.push({done.before.json, done.before.text, done.before.contentRevision, done.before.revision,
                        done.committed.contentRevision, done.transactionId});

    // done refers into the transaction, which endTransaction destroys, so the id is copied first.
    const auto finalizedChangeId = done.changeId;
    endTransaction();
    return succeed(request, false, finalizedChangeId, bridge.current.json);
}

// Handles three cases in turn: a finalized transaction that is still kept, an id that has already
// ended, and the live transaction. The lease is not checked, so a client can still roll back after
// it ran out, as long as housekeeping has not ended the transaction.
juce::var McpOperations::rollback(const Request& request)
{
    const auto& id = request.transactionId;
    const auto& changeId = request.changeId;

    if (const auto* done = findFinalized(id))
    {
        if (auto refusal = refuseOtherChange(request, done->changeId))
            return *refusal;
        if (bridge.current.contentRevision != done->after.contentRevision)
            return refuse(request, "ROLLBACK_CONFLICT", "Project changed after finalize");

        // Copied because removeFinalized destroys the record that done points to, and the answer
        // still needs the id.
        const auto doneChangeId = done->changeId;

        // The transaction left the content as it was, so it is retired without applying anything.
        if (done->before.contentRevision == done->after.contentRevision)
        {
            removeFinalized(id);
            completedTransactionIds.remember(id);
            endedTransactionIds.remember(id);
            return succeed(request, false, doneChangeId, bridge.current.json);
        }

        juce::String code;
        Snapshot restored;
        const auto result = bridge.applyProject(done->before.json, code, restored);

        // The finalized record and its undo entry are untouched so far, so a failed restore can be
        // tried again.
        if (result.failed())
            return refuse(request, code, result.getErrorMessage());

        // The change is gone from the project, so its undo entry must go too, or it would stay on
        // top and block the undo of older changes.
        undoStack.removeOrigin(id);
        removeFinalized(id);
        // The two memories serve different requests: a completed id is refused by prepare_set,
        // commit and finalize, while an ended id lets a repeated rollback succeed without doing
        // anything.
        completedTransactionIds.remember(id);
        endedTransactionIds.remember(id);
        announceChange(doneChangeId);
        return succeed(request, true, doneChangeId, restored.json);
    }

    // An id that ended before may have been given to a new transaction
    // (expiry does not retire it); that live transaction must really be
    // rolled back, not answered as if it were the old one.
    const bool isLive = transaction && transaction->transactionId == id;

    // Must come before refuseUnlessLive, which would answer a repeated rollback of a completed id
    // with DUPLICATE_TRANSACTION.
    if (!isLive && endedTransactionIds.contains(id))
        return succeed(request, false, changeId, bridge.current.json);
    if (auto refusal = refuseUnlessLive(request, "Transaction is not active"))
        return *refusal;

    // Copied because both ways of ending the transaction below destroy it before the answer is
    // built.
    const auto transactionChangeId = transaction->changeId;
    const auto endWithoutChange = [this, &request, &id, &transactionChangeId]
    {
        endTransaction();
        endedTransactionIds.remember(id);
        completedTransactionIds.remember(id);
        return succeed(request, false, transactionChangeId, bridge.current.json);
    };

    // A prepared transaction has not touched the project, so dropping it is enough, whatever the
    // user has edited since.
    if (transaction->phase == Phase::prepared)
        return endWithoutChange();
    if (bridge.current.contentRevision != transaction->committed.contentRevision)
        return refuse(request, "ROLLBACK_CONFLICT", "Project changed after commit");
    if (transaction->before.contentRevision == transaction->committed.contentRevision)
        return endWithoutChange();

    juce::String code;
    Snapshot restored;
    const auto result = bridge.applyProject(transaction->before.json, code, restored);

    // The transaction stays committed after a failed restore: the client can repeat the rollback,
    // and housekeeping tries it as well once the lease ends.
    if (result.failed())
        return refuse(request, code, result.getErrorMessage());

    endTransaction();
    endedTransactionIds.remember(id);
    completedTransactionIds.remember(id);
    announceChange(transactionChangeId);
    return succeed(request, true, transactionChangeId, restored.json);
}

// Reports on the live transaction, whatever transactionId the request names, and changes nothing.
// Without one, the transaction fields are empty or zero.
juce::var McpOperations::transactionStatus(const Request& request)
{
    const auto& current = bridge.current;
    auto* status = new juce::DynamicObject();
    // The var shares ownership of the object by reference count, so status stays valid for the
    // calls below and nothing has to be deleted.
    const juce::var payload(status);
    const auto* active = transaction ? &*transaction : nullptr;

    // A finalized transaction shows as IDLE, because finalize has already cleared it.
    status->setProperty("phase", active == nullptr                  ? "IDLE"
                                 : active->phase == Phase::prepared ? "PREPARED"
                                                                    : "COMMITTED");
    status->setProperty("transactionId", active != nullptr ? active->transactionId : juce::String());
    status->setProperty("changeId", active != nullptr ? active->changeId : juce::String());
    status->setProperty("leaseUntilMs", active != nullptr ? active->expiresAtMs : juce::int64(0));
    status->setProperty("currentRevision", current.revision);
    status->setProperty("currentContentRevision", current.contentRevision);
    status->setProperty("currentJson", current.json);
    status->setProperty("nextRevision", active != nullptr ? active->next.revision : juce::int64(0));
    status->setProperty("nextContentRevision", active != nullptr ? active->next.contentRevision : juce::String());
    status->setProperty("nextJson", active != nullptr ? active->next.json : juce::var());
    // Tells a client that lost contact how its expired transaction ended: an empty error means it
    // was dropped or taken back, any other text says why the rollback failed or was skipped.
    status->setProperty("lastRecoveryTransactionId", lastRecoveryTransactionId);
    status->setProperty("lastRecoveryError", lastRecoveryError);

    return succeed(request, false, {}, {}, payload);
}

// ---- Housekeeping ---------------------------------------------------------

void McpOperations::expireFinalized(juce::int64 nowMs)
{
    // Forgets records whose time is up; from then on the change can no longer be rolled back by
    // id. The id moves to the completed memory, so late requests are refused as duplicates and not
    // as unknown.
    for (auto it = finalized.begin(); it != finalized.end();)
    {
        if (it->keepUntilMs <= nowMs)
        {
            completedTransactionIds.remember(it->transactionId);
            it = finalized.erase(it);
        }
        else
        {
            ++it;
        }
    }
}

// Ends a transaction whose lease has run out: a prepared one is dropped, a committed one is rolled
// back. Each call makes at most one attempt, and a failure leaves the transaction in place for a
// later call.
void McpOperations::transactionHousekeeping(juce::int64 nowMs)
{
    if (!transaction || nowMs < transaction->expiresAtMs)
        return;

    const auto id = transaction->transactionId;

    if (transaction->phase == Phase::prepared)
    {
        lastRecoveryTransactionId = id;
        lastRecoveryError = {};
        // Remembered as ended but not as completed: a late rollback is answered with success,
        // while prepare_set may take the id again.
        endedTransactionIds.remember(id);
        endTransaction();
        return;
    }

    // Spaces out the attempts after a failure, so a project that cannot be restored is not tried
    // on every call.
    if (nowMs < transaction->retryAtMs)
        return;

    const auto refreshed = bridge.refreshSnapshot();

    // The comparisons below rely on bridge.current, so without a successful refresh the decision
    // is put off and not made on an old snapshot.
    if (refreshed.failed())
    {
        bridge.setLastError(refreshed.getErrorMessage());
        transaction->retryAtMs = nowMs + rollbackRetryMs;
        return;
    }

    // The user edited the song after the commit: their edit wins, and the
    // client learns from the report that its change was not taken back.
    if (bridge.current.contentRevision != transaction->committed.contentRevision)
    {
        // The id is deliberately not added to the ended ids here: that would let a later rollback
        // report success although the change is still in the project.
        lastRecoveryTransactionId = id;
        lastRecoveryError = "Committed project changed independently; automatic rollback was skipped";
        endTransaction();
        return;
    }

    // The commit changed no content, so there is nothing to restore and no change to announce.
    if (transaction->before.contentRevision == transaction->committed.contentRevision)
    {
        lastRecoveryTransactionId = id;
        lastRecoveryError = {};
        endedTransactionIds.remember(id);
        endTransaction();
        return;
    }

    juce::String code;
    Snapshot restored;
    const auto result = bridge.applyProject(transaction->before.json, code, restored);

    // The transaction stays committed and keeps other changes out with TRANSACTION_BUSY until a
    // later attempt succeeds, the user edits the content, or the client finishes it with a
    // rollback.
    if (result.failed())
    {
        bridge.setLastError("Automatic MCP rollback failed: " + result.getErrorMessage());
        lastRecoveryTransactionId = id;
        lastRecoveryError = result.getErrorMessage();
        transaction->retryAtMs = nowMs + rollbackRetryMs;
        return;
    }

    // Copied before endTransaction, because the announcement comes last, once the recovery report
    // and the ids are up to date. No undo entry needs removing, since only finalize adds one for a
    // transaction.
    const auto changeId = transaction->changeId;
    lastRecoveryTransactionId = id;
    lastRecoveryError = {};
    endedTransactionIds.remember(id);
    endTransaction();
    announceChange(changeId);
}
} // namespace tavrel

// ---- The bridge's side ----------------------------------------------------

namespace tavrel
{
// This and the two functions below only forward. McpOperations holds a reference back to the
// bridge, so the bridge must outlive each call made through them.
juce::var McpPluginBridge::dispatchOperation(const Request& request)
{
    return operations->dispatch(request);
}

void McpPluginBridge::expireFinalized(juce::int64 nowMs)
{
    operations->expireFinalized(nowMs);
}

void McpPluginBridge::transactionHousekeeping(juce::int64 nowMs)
{
    operations->transactionHousekeeping(nowMs);
}
} // namespace tavrel
