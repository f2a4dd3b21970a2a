#pragma once

#include "kit/McpPluginBridge.h"
#include "model/SongRecords.h"
#include "support/JsonKeys.h"
#include "support/TemporaryFolders.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

// Stand-ins for the processor's callbacks, a hand-moved clock and a few
// request-file helpers, shared by the bridge's test files.

namespace tavrel
{
// Reaches the bridge's internals that tests need to drive directly.
struct McpPluginBridgeTestAccess
{
    using Snapshot = McpPluginBridge::Snapshot;

    static const Snapshot& current(const McpPluginBridge& bridge)
    {
        return bridge.current;
    }

    static juce::Result refresh(McpPluginBridge& bridge)
    {
        return bridge.refreshSnapshot();
    }

    static juce::Result canonicalise(const juce::var& value, juce::var& canonical)
    {
        return McpPluginBridge::canonicaliseJson(value, canonical);
    }

    static juce::String text(const juce::var& value)
    {
        return McpPluginBridge::jsonText(value);
    }

    static juce::String contentRevisionOf(const McpPluginBridge& bridge, const juce::var& canonical)
    {
        return bridge.contentRevisionOf(canonical);
    }

    static juce::Result makeCandidate(const McpPluginBridge& bridge, const juce::var& project, Snapshot& candidate)
    {
        return bridge.makeCandidate(project, candidate);
    }

    static juce::StringArray keysToKeep(const McpPluginBridge& bridge, const juce::var& project)
    {
        return bridge.keysToKeep(project);
    }

    static juce::Result prepareCandidate(const McpPluginBridge& bridge, const juce::var& project,
                                         const juce::StringArray& keptKeys, Snapshot& candidate,
                                         juce::String& errorCode)
    {
        return bridge.prepareCandidate(project, keptKeys, candidate, errorCode);
    }

    static juce::Result applyCandidate(McpPluginBridge& bridge, const Snapshot& candidate, const Snapshot& previous,
                                       juce::String& errorCode, Snapshot& applied)
    {
        return bridge.applyCandidate(candidate, previous, errorCode, applied);
    }

    static juce::Result applyProject(McpPluginBridge& bridge, const juce::var& project, juce::String& errorCode,
                                     Snapshot& applied)
    {
        return bridge.applyProject(project, errorCode, applied);
    }

    static const juce::File& requestsFolder(const McpPluginBridge& bridge)
    {
        return bridge.requestsFolder;
    }

    static const juce::File& responsesFolder(const McpPluginBridge& bridge)
    {
        return bridge.responsesFolder;
    }

    static const juce::File& presenceFile(const McpPluginBridge& bridge)
    {
        return bridge.presenceFile;
    }
};
} // namespace tavrel

namespace Dunvane::mcptest
{
using Bridge = tavrel::McpPluginBridge;
using Access = tavrel::McpPluginBridgeTestAccess;

// A clock the test moves by hand; the bridge reads it through clock().
struct ManualClock
{
    juce::int64 nowMs = 1800000000000;

    Bridge::Clock clock()
    {
        return [this] { return nowMs; };
    }
};

using test::TemporaryFolder;

// The processor's callbacks over a plain juce::var project. The test reaches
// into it between ticks: `project` is what the editor holds (assign to it to
// "edit in the editor"), the hooks change how export, apply and normalise
// behave, and the call records show what the bridge asked for.
class JsonProjectFake
{
public:
    explicit JsonProjectFake(juce::var initialProject);

    JsonProjectFake(const JsonProjectFake&) = delete;
    JsonProjectFake& operator=(const JsonProjectFake&) = delete;

    // Callbacks bound to this fake (which must outlive the bridge).
    // ignoredKeys defaults to the one key the plug-in passes.
    Bridge::Config makeConfig(const juce::File& rootFolder,
                              const juce::StringArray& ignoredKeys = juce::StringArray("activeSectionIndex"));

    // Sets one top-level key of the project, as an edit in the editor would.
    void editInEditor(const juce::String& key, const juce::var& value);

    juce::var project;
    Bridge::Description description;

    // What validateJson answers.
    juce::Result validateResult = juce::Result::ok();

    // When set, exportJson returns this instead of the project.
    std::function<juce::var()> exportOverride;

    // When set, decides what applyJson does with a candidate: it may change
    // the project (or not) and returns the result. Unset, the project becomes
    // a copy of the candidate.
    std::function<juce::Result(const juce::var& candidate, juce::var& project)> applyOverride;

    // Set to pass a normaliseJson callback; it sees the candidate and fills the output.
    std::function<juce::Result(const juce::var& candidate, juce::var& normalised)> normalise;

    // Makes applyJson fail with message, leaving the project as it was.
    void failApplyWithoutChange(const juce::String& message);
    // Makes applyJson store transform(candidate) in place of the candidate.
    void storeInsteadOnApply(std::function<juce::var(const juce::var&)> transform);

    int exportCalls = 0;
    std::vector<juce::var> validated;
    std::vector<juce::var> applied;
    std::vector<juce::var> normalised;
    juce::StringArray changeNotices;
};

// The processor's callbacks over the real song model: the project JSON
// reader and writer, validation and the starter song, so "activeSectionIndex"
// and normalisation behave as in the plug-in.
class ModelProjectFake
{
public:
    ModelProjectFake();

    ModelProjectFake(const ModelProjectFake&) = delete;
    ModelProjectFake& operator=(const ModelProjectFake&) = delete;

    Bridge::Config makeConfig(const juce::File& rootFolder);

    Dunvane::Project project;
    std::vector<juce::var> applied;
    juce::StringArray changeNotices;
};

// A request document with every key a get_json needs; others are added by the caller.
juce::var makeRequest(const juce::String& requestId, const juce::String& instanceId, const juce::String& operation,
                      juce::int64 nowMs);

// Writes a document (or raw text) where a client would put it.
void writeRequestFile(const juce::File& file, const juce::var& document);
void writeRawFile(const juce::File& file, const juce::String& text);

// Parses a written response or presence file; void when missing or unparsable.
juce::var readJsonFile(const juce::File& file);

using test::keysOf;

// A copy of an object with one top-level key set.
juce::var withProperty(const juce::var& object, const juce::String& key, const juce::var& value);

// Mode bits (permission part) of a path, not following a link; 0 when missing.
int permissionsOf(const juce::File& file);
} // namespace Dunvane::mcptest
