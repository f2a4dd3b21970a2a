#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tavrel
{
class McpOperations;

// Lets AI clients of the same user read and change one plug-in instance's
// project through files, without any network port.
//
// Each live bridge owns the folder <root>/<instanceId>/ with "presence.json"
// (who this instance is, its revisions, a lease), "requests/" (written by the
// client) and "responses/" (written here). A 100 ms timer answers at most 32
// request files per tick. The bridge never holds the song: it sees the project
// only as JSON, through the callbacks of Config.
//
// Trust boundary: the folders are private to the user (0700, files 0600; on
// Windows through the access list they inherit from the user's profile);
// anything the same user runs may drive the bridge, nobody else may reach it.
// Request files are still treated as hostile input: no file, however large,
// deep, linked or special, may block or crash the host, or answer under
// another request's name.
//
// Threads: everything, including construction and destruction, runs on the
// message thread, except getLastError(), which any thread may call.
class McpPluginBridge : public juce::Timer
{
public:
    struct Description
    {
        juce::String product;
        juce::String pluginVersion;
        juce::String displayName;
        juce::String instanceName;
        juce::String roleId;
        juce::String instrumentId;
        juce::String activeSectionName;
        int sectionCount = 0;
        bool writable = true;
        juce::String readOnlyReason;
    };

    // Answers an operation that belongs to a product resource: given the
    // operation name and its payload object, fills result (the response
    // payload) or returns a failure.
    using ProductResourceHandler =
        std::function<juce::Result(const juce::String& operation, const juce::var& payload, juce::var& result)>;

    struct Config
    {
        // The current project as a JSON object. Required.
        std::function<juce::var()> exportJson;
        // Checks a candidate project without changing anything. Required.
        std::function<juce::Result(const juce::var&)> validateJson;
        // Replaces the current project by the candidate. Required.
        std::function<juce::Result(const juce::var&)> applyJson;
        // Fills the output with the candidate exactly as the processor would
        // hold it after applying it. Optional.
        std::function<juce::Result(const juce::var& candidate, juce::var& normalised)> normaliseJson;
        // The instance description published in the presence file. Required.
        std::function<Description()> describe;
        // Told the change id after a change made through the bridge was applied. Optional.
        std::function<void(const juce::String& changeId)> onProjectChanged;
        // Optional; without it product-resource operations are refused.
        ProductResourceHandler productResource;
        // Top-level project keys that do not count as content (for example
        // which Section is active).
        juce::StringArray revisionIgnoredKeys;
        // Folder holding the instance folders; the default folder when it is
        // the empty file.
        juce::File rootFolder;
    };

    // A project as the bridge holds it: the canonical JSON, its text and the
    // two markers clients see.
    struct Snapshot
    {
        juce::var json;
        juce::String text;
        juce::String contentRevision;
        juce::int64 revision = 0;
    };

    // Milliseconds since 1970-01-01 UTC.
    using Clock = std::function<juce::int64()>;

    static constexpr int tickIntervalMs = 100;
    static constexpr int maxRequestsPerTick = 32;
    static constexpr juce::int64 startRetryMs = 1000;
    static constexpr juce::int64 presenceIntervalMs = 5000;
    static constexpr juce::int64 presenceLeaseMs = 15000;
    static constexpr juce::int64 maxCreatedAheadMs = 5000;
    static constexpr size_t maxRequestBytes = 4194304;
    static constexpr size_t maxResponseBytes = 8388608;
    static constexpr size_t maxPresenceBytes = 4194304;
    static constexpr size_t maxProjectTextBytes = 4190208;
    static constexpr size_t maxCachedResponses = 256;
    // Answers of requests near the size limit cost tens of milliseconds each:
    // a tick stops taking new files once it has used this much of the message
    // thread (it always serves at least one), and the cache of answers keeps
    // at most this many bytes of answer text besides its entry limit.
    static constexpr juce::int64 tickBudgetMs = 50;
    static constexpr size_t maxCachedResponseBytes = 64 * 1024 * 1024;
    static constexpr int maxIgnoredKeyHistory = 64;

    // The folder under the user's application-data folder that holds one
    // sub-folder per live bridge of any of the maker's plug-ins.
    static juce::File instancesFolder();

    // Fixes the folders and a fresh instance id. On the message thread it
    // starts serving at once; a failed start (or one off the message thread)
    // is retried by the timer every second. clock replaces the wall clock.
    explicit McpPluginBridge(Config config);
    McpPluginBridge(Config config, Clock clock);

    // Stops the timer and deletes this instance's folder with everything in it.
    ~McpPluginBridge() override;

    McpPluginBridge(const McpPluginBridge&) = delete;
    McpPluginBridge& operator=(const McpPluginBridge&) = delete;

    // Random version 4 UUID, dashed, lower case; the instance folder's name.
    const juce::String instanceId;

    // Why the last start, presence write or response write failed; empty
    // after one succeeded. Any thread.
    juce::String getLastError() const;

    bool isStarted() const noexcept
    {
        return started;
    }

    const juce::File& getInstanceFolder() const noexcept
    {
        return instanceFolder;
    }

    // One tick of the timer, run directly (tests and benchmarks drive the
    // bridge without a message loop).
    void runTickNow();

    void timerCallback() override;

private:
    friend struct McpPluginBridgeTestAccess;
    friend class McpOperations;

    // A request file after validation.
    struct Request
    {
        juce::String requestId;
        juce::String instanceId;
        juce::String operation;
        juce::int64 createdAtMs = 0;
        juce::int64 expiresAtMs = 0;
        bool hasExpectedRevision = false;
        juce::int64 expectedRevision = 0;
        juce::var project;
        juce::var payload;
        juce::String transactionId;
        juce::String changeId;
    };

    struct CachedResponse
    {
        juce::String requestId;
        juce::var response;
        size_t textBytes = 0;
    };

    // ---- Transport (McpPluginBridge.cpp) ----

    juce::int64 now() const;
    void setLastError(const juce::String& message);

    juce::Result start();
    juce::Result preparePrivateFolder(const juce::File& folder) const;
    void processRequestFile(const juce::File& file);
    bool parseRequest(const juce::var& document, const juce::String& stem, Request& request, juce::String& errorCode,
                      juce::String& errorMessage) const;
    void publishPresence();
    // textBytes, when given, receives the size of the document's text, whether or not it could be written.
    juce::Result writeJsonFile(const juce::File& target, const juce::var& document, size_t maxBytes,
                               size_t* textBytes = nullptr) const;

    // The instance description with the presence fallbacks applied (display
    // name, section count, read-only reason).
    Description presenceDescription() const;
    juce::var makePresence(juce::int64 updatedAtMs) const;

    // Response documents; "revision" and "contentRevision" come from the
    // current snapshot at the moment of building.
    juce::var makeResponse(const Request& request, bool ok, bool contentChanged, const juce::String& changeId,
                           const juce::var& project, const juce::String& errorCode, const juce::String& errorMessage,
                           const juce::var& payload = {}) const;
    // An error response: "ok" false, "contentChanged" false, "project" null, empty payload.
    juce::var makeErrorResponse(const Request& request, const juce::String& changeId, const juce::String& errorCode,
                                const juce::String& errorMessage) const;

    const juce::var* findCachedResponse(const juce::String& requestId) const;
    void cacheResponse(const juce::String& requestId, const juce::var& response, size_t textBytes);

    // Answers a validated request: refreshes the snapshot and serves get_json
    // itself; every other operation goes to dispatchOperation.
    juce::var dispatch(const Request& request);

    // ---- Operations and transactions ----
    // Served by the operations' own source file; until it exists,
    // McpPluginBridge.cpp refuses every operation but get_json and has no
    // transactions to look after.

    // Every operation other than get_json, for a validated request whose
    // snapshot dispatch() has just refreshed.
    juce::var dispatchOperation(const Request& request);
    // Timer housekeeping, run before the requests of each tick.
    void expireFinalized(juce::int64 nowMs);
    void transactionHousekeeping(juce::int64 nowMs);

    // ---- Snapshots and revisions (McpProjectSnapshots.cpp) ----

    // The one writer of project and document text, so equal values give equal texts.
    static juce::String jsonText(const juce::var& value);
    static size_t utf8Size(const juce::String& text);

    // Sorted keys, integral doubles as integers; refuses non-JSON values and
    // non-finite numbers.
    static juce::Result canonicaliseJson(const juce::var& value, juce::var& canonical);
    juce::String contentRevisionOf(const juce::var& canonical) const;
    juce::Result makeCandidate(const juce::var& project, Snapshot& candidate) const;
    // Builds the snapshot of what exportJson returned.
    juce::Result exportSnapshot(const juce::var& exported, Snapshot& snapshot) const;
    // Both of the above: canonical form, text and content revision, with their own refusal texts.
    juce::Result makeSnapshot(const juce::var& project, const char* notAnObject, const char* tooLarge,
                              Snapshot& snapshot) const;
    juce::Result refreshSnapshot();
    void updateIgnoredKeyHistory(bool changed);
    juce::StringArray keysToKeep(const juce::var& clientProject) const;
    juce::Result prepareCandidate(const juce::var& project, const juce::StringArray& keptKeys, Snapshot& candidate,
                                  juce::String& errorCode) const;
    juce::Result applyCandidate(const Snapshot& candidate, const Snapshot& previous, juce::String& errorCode,
                                Snapshot& applied);
    bool restorePrevious(const Snapshot& previous);
    juce::Result applyProject(const juce::var& project, juce::String& errorCode, Snapshot& applied);

    // ---- Fixed state ----

    const Config config;
    const Clock clock;
    const juce::File rootFolder;
    const juce::File instanceFolder;
    const juce::File presenceFile;
    const juce::File requestsFolder;
    const juce::File responsesFolder;

    // ---- Transport state ----

    bool started = false;
    juce::int64 nextStartAttemptMs = 0;
    juce::int64 nextPresenceMs = 0;
    mutable juce::SpinLock lastErrorLock;
    juce::String lastError;
    std::deque<CachedResponse> responseCache;
    size_t cachedResponseBytes = 0;

    // ---- Snapshot state ----

    Snapshot current;
    juce::int64 revisionCounter = 0;
    // A private copy of the export the current snapshot was built from; an
    // identical export needs no canonical form, text or digest.
    juce::var currentExport;
    // Per ignored key: JSON texts of the values it has had since the content
    // last changed, oldest first.
    std::vector<std::pair<juce::String, juce::StringArray>> ignoredKeyHistory;

    // ---- Operation state (McpOperations.cpp) ----

    // Transaction, undo history, id memories and recovery report.
    const std::unique_ptr<McpOperations> operations;
};
} // namespace tavrel
