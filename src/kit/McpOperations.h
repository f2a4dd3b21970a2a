#pragma once

#include "kit/McpPluginBridge.h"

#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

namespace tavrel
{
// What an MCP client can do to the project beyond reading it: check a project
// (validate_json), replace it in one step (set_json), undo the bridge's own
// changes (undo), or change it in two phases (prepare_set, commit, then
// finalize, or rollback / abort_transaction), and read the transaction state
// (get_transaction_status).
//
// Every change is guarded three ways: by the revision the client last saw, by
// a change id that makes a retried request harmless, and by comparing content
// revisions, so an edit the user made in the editor meanwhile is refused as a
// conflict rather than overwritten. A client that dies between commit and
// finalize has its change rolled back by the timer 30 s after the commit.
//
// Everything lives in memory and ends with the bridge that owns it.
//
// Threads: message thread only; the bridge calls it from its timer, one
// request at a time.
class McpOperations
{
public:
    using Snapshot = McpPluginBridge::Snapshot;

    enum class Phase
    {
        prepared,
        committed
    };

    // The one two-phase change that may be in progress.
    struct Transaction
    {
        juce::String transactionId;
        juce::String changeId;
        // The project when prepare_set ran; commit and rollback compare against it.
        Snapshot before;
        // The prepared candidate, with the revision it will have once applied.
        Snapshot next;
        // Empty until commit; then the project as applied.
        Snapshot committed;
        juce::int64 expiresAtMs = 0;
        Phase phase = Phase::prepared;
        // Ignored keys (the active Section) echoed from the bridge's own
        // documents, fixed at prepare_set so commit keeps the user's choice.
        juce::StringArray keptKeys;
        // After a failed automatic rollback: the earliest time to try again.
        juce::int64 retryAtMs = 0;
    };

    // A finalized change, kept for a while so a late rollback can still undo
    // it and a repeated commit or finalize gets its answer again.
    struct FinalizedTransaction
    {
        juce::String transactionId;
        juce::String changeId;
        Snapshot before;
        Snapshot after;
        juce::int64 keepUntilMs = 0;
    };

    struct UndoEntry
    {
        juce::var beforeJson;
        juce::String beforeText;
        juce::String beforeContentRevision;
        juce::int64 beforeRevision = 0;
        juce::String afterContentRevision;
        // Empty for a set_json change.
        juce::String originTransactionId;
    };

    // The bridge's own changes, newest last. Holds at most maxEntries entries
    // and maxTextBytes bytes of project text, but always the newest entry.
    class UndoStack
    {
    public:
        static constexpr size_t maxEntries = 10;
        static constexpr size_t maxTextBytes = 16777216;

        void push(UndoEntry entry);
        void pop();
        const UndoEntry* newest() const;
        void removeOrigin(const juce::String& transactionId);
        size_t size() const noexcept
        {
            return entries.size();
        }

    private:
        std::deque<UndoEntry> entries;
        size_t textBytes = 0;
    };

    // The last ids seen, in insertion order; the oldest falls out. Empty ids
    // are never remembered.
    class IdMemory
    {
    public:
        static constexpr size_t capacity = 256;

        void remember(const juce::String& id);
        bool contains(const juce::String& id) const;

    private:
        std::deque<juce::String> ids;
    };

    static constexpr juce::int64 transactionLeaseMs = 30000;
    static constexpr juce::int64 finalizedKeepMs = 30000;
    static constexpr juce::int64 rollbackRetryMs = 1000;

    explicit McpOperations(McpPluginBridge& owner);

    McpOperations(const McpOperations&) = delete;
    McpOperations& operator=(const McpOperations&) = delete;

    // Answers a validated request whose snapshot the bridge has just
    // refreshed; every operation but get_json, which the bridge serves itself.
    juce::var dispatch(const McpPluginBridge::Request& request);

    // Timer housekeeping, run before the requests of each tick: forgets
    // finalized changes whose keep time has passed, then ends a transaction
    // whose lease has run out (rolling back a commit the client abandoned).
    void expireFinalized(juce::int64 nowMs);
    void transactionHousekeeping(juce::int64 nowMs);

private:
    using Request = McpPluginBridge::Request;

    juce::var validateJson(const Request& request);
    juce::var setJson(const Request& request);
    juce::var undo(const Request& request);
    juce::var prepareSet(const Request& request);
    juce::var commit(const Request& request);
    juce::var finalize(const Request& request);
    juce::var rollback(const Request& request);
    juce::var transactionStatus(const Request& request);

    juce::var succeed(const Request& request, bool contentChanged, const juce::String& changeId,
                      const juce::var& project, const juce::var& payload = {}) const;
    juce::var refuse(const Request& request, const juce::String& code, const juce::String& message) const;
    // A refusal when the instance is read-only; nothing when changes are allowed.
    std::optional<juce::var> refuseUnlessWritable(const Request& request) const;
    // A refusal while a transaction is open or when the request's change id
    // was used before.
    std::optional<juce::var> refuseWhileBusyOrUsed(const Request& request) const;
    // A refusal when the request names a change id other than the transaction's.
    std::optional<juce::var> refuseOtherChange(const Request& request, const juce::String& transactionChangeId) const;
    // A refusal unless the request names the open transaction and its change:
    // the id has completed, no transaction is open (notFoundMessage), another
    // one is, or the change id differs.
    std::optional<juce::var> refuseUnlessLive(const Request& request, const juce::String& notFoundMessage) const;

    const FinalizedTransaction* findFinalized(const juce::String& transactionId) const;
    void removeFinalized(const juce::String& transactionId);
    void endTransaction();
    void announceChange(const juce::String& changeId);

    McpPluginBridge& bridge;

    std::optional<Transaction> transaction;
    std::vector<FinalizedTransaction> finalized;
    UndoStack undoStack;
    IdMemory usedChangeIds;
    IdMemory completedTransactionIds;
    IdMemory endedTransactionIds;
    juce::String lastRecoveryTransactionId;
    juce::String lastRecoveryError;
};
} // namespace tavrel
