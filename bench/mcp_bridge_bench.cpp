// The bridge's per-request work: a refresh (export, canonical form, text,
// SHA-256) of a typical and of a near-limit project, and one tick that
// answers a full budget of get_json requests. The tick must stay well under
// the 100 ms timer period.

#include "BenchSongs.h"
#include "kit/Json.h"
#include "kit/McpPluginBridge.h"
#include "kit/PlatformFiles.h"
#include "model/ProjectJson.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <memory>

namespace tavrel
{
// Static pass-throughs to the bridge's own members, so that the benchmarks can time a refresh by
// itself and look at its outcome. The accessors return references into the bridge and are valid
// only while it lives.
struct McpPluginBridgeTestAccess
{
    static juce::Result refresh(McpPluginBridge& bridge)
    {
        return bridge.refreshSnapshot();
    }

    static const McpPluginBridge::Snapshot& current(const McpPluginBridge& bridge)
    {
        return bridge.current;
    }

    // The size of a project's text as the bridge holds it.
    static size_t canonicalTextSize(const juce::var& project)
    {
        juce::var canonical;
        McpPluginBridge::canonicaliseJson(project, canonical);
        // Counted in UTF-8 bytes, not characters, because the targets that songs are sized against
        // are byte counts.
        return McpPluginBridge::jsonText(canonical).getNumBytesAsUTF8();
    }

    static const juce::File& requestsFolder(const McpPluginBridge& bridge)
    {
        return bridge.requestsFolder;
    }

    static const juce::File& responsesFolder(const McpPluginBridge& bridge)
    {
        return bridge.responsesFolder;
    }
};
} // namespace tavrel

namespace
{
using Access = tavrel::McpPluginBridgeTestAccess;
using Dunvane::bench::makeSong;

size_t textSizeOf(const Dunvane::Project& project)
{
    return Access::canonicalTextSize(Dunvane::projectToJson(project));
}

// A song of the given number of Sections whose text is close to, and not
// above, targetBytes.
Dunvane::Project songOfAbout(size_t targetBytes, int sections)
{
    // The target must have room for one note per Pattern, because this starting size is not
    // measured.
    int notesPerPattern = 1;

    // Doubling stops at a count that fits while twice that count does not. If 37 were the largest
    // that fits, this loop would go 1, 2, 4 and so on to 32, and stop because 64 is too large.
    while (textSizeOf(makeSong(sections, 4, notesPerPattern * 2, 0)) <= targetBytes)
        notesPerPattern *= 2;

    // Closes the gap one note at a time, in the example from 32 to 37, where 38 is refused. Both
    // loops rely on the text growing with the note count, and each try exports a whole song.
    while (textSizeOf(makeSong(sections, 4, notesPerPattern + 1, 0)) <= targetBytes)
        ++notesPerPattern;

    return makeSong(sections, 4, notesPerPattern, 0);
}

const Dunvane::Project& typicalSong()
{
    // Built on the first call and kept for the rest of the program. The search therefore runs
    // once, before any timed loop, and a rig can hold a reference to the song.
    static const auto song = songOfAbout(64 * 1024, 1);
    return song;
}

const Dunvane::Project& nearLimitSong()
{
    // The exported text may hold at most 4190208 bytes.
    static const auto song = songOfAbout(4150000, 8);
    return song;
}

// A bridge over a fixed song in a private temporary folder, started at once.
class BridgeRig
{
public:
    // The song is held by reference and must outlive the rig. The callbacks capture this, so the
    // rig has to stay at one address while the bridge exists.
    explicit BridgeRig(const Dunvane::Project& songToServe) : song(songToServe)
    {
        tavrel::McpPluginBridge::Config config;
        config.exportJson = [this]
        {
            auto json = Dunvane::projectToJson(song);

            // The name goes into the freshly exported JSON, never into the shared song. While
            // instanceName is empty, the song's own name stands and successive exports are equal.
            if (instanceName.isNotEmpty())
                json["identity"].getDynamicObject()->setProperty("name", instanceName);

            return json;
        };
        // Any JSON passes validation but applying is refused, so the song served stays fixed.
        config.validateJson = [](const juce::var&) { return juce::Result::ok(); };
        config.applyJson = [](const juce::var&) { return juce::Result::fail("read only"); };
        config.describe = []
        {
            tavrel::McpPluginBridge::Description description;
            description.product = "Dunvane";
            description.pluginVersion = "1.3.9";
            description.displayName = "Dunvane - Bench";
            return description;
        };
        config.revisionIgnoredKeys = juce::StringArray("activeSectionIndex");
        config.rootFolder = folder;
        // The bridge gets its time from nowMs, which no benchmark advances, so its clock stands
        // still however long a run takes.
        bridge = std::make_unique<tavrel::McpPluginBridge>(config, [this] { return nowMs; });
    }

    ~BridgeRig()
    {
        // The bridge goes before its folder is deleted. Left to member destruction, it would still
        // be alive while its files were being removed.
        bridge.reset();
        tavrel::removeEntry(folder);
    }

    // Declared first, so JUCE is up before the other members are made and shuts down after they
    // are gone.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    const Dunvane::Project& song;
    // The random part of the name gives each rig its own folder, so files of one run do not turn
    // up in another.
    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("dunvane-mcp-bench-" + juce::Uuid().toString());
    juce::int64 nowMs = 1800000000000;
    juce::String instanceName;
    std::unique_ptr<tavrel::McpPluginBridge> bridge;
};

// changing: every refresh sees a new instance name, so it runs the whole
// pipeline (export, canonical form, text, SHA-256); otherwise the export is
// the same each time, the common case between two edits.
void refresh(benchmark::State& state, const Dunvane::Project& song, bool changing)
{
    BridgeRig rig(song);

    if (!rig.bridge->isStarted())
    {
        state.SkipWithError(rig.bridge->getLastError().toRawUTF8());
        return;
    }

    for (auto _ : state)
    {
        // The name goes from empty to A, then B, then A again, so each export differs from the one
        // before it. A and B are equally long, which keeps the text size constant between
        // iterations.
        if (changing)
            rig.instanceName = rig.instanceName == "A" ? "B" : "A";

        const auto result = Access::refresh(*rig.bridge);
        benchmark::DoNotOptimize(result);
    }

    // Read after the loop, so both counters describe the snapshot that the last refresh left.
    state.counters["textBytes"] = static_cast<double>(Access::current(*rig.bridge).text.getNumBytesAsUTF8());
    state.counters["revision"] = static_cast<double>(Access::current(*rig.bridge).revision);
}

void refreshChangedTypicalProject(benchmark::State& state)
{
    refresh(state, typicalSong(), true);
}
BENCHMARK(refreshChangedTypicalProject)->Unit(benchmark::kMillisecond);

void refreshChangedNearLimitProject(benchmark::State& state)
{
    refresh(state, nearLimitSong(), true);
}
BENCHMARK(refreshChangedNearLimitProject)->Unit(benchmark::kMillisecond);

void refreshUnchangedTypicalProject(benchmark::State& state)
{
    refresh(state, typicalSong(), false);
}
BENCHMARK(refreshUnchangedTypicalProject)->Unit(benchmark::kMillisecond);

void refreshUnchangedNearLimitProject(benchmark::State& state)
{
    refresh(state, nearLimitSong(), false);
}
BENCHMARK(refreshUnchangedNearLimitProject)->Unit(benchmark::kMillisecond);

void tickWith32GetJsonRequests(benchmark::State& state)
{
    BridgeRig rig(typicalSong());
    const auto& requests = Access::requestsFolder(*rig.bridge);
    const auto& responses = Access::responsesFolder(*rig.bridge);
    int round = 0;

    for (auto _ : state)
    {
        // Clearing the old answers and writing 32 request files is mostly disk work, so it stays
        // outside the timing.
        state.PauseTiming();
        // Answers of earlier rounds are thrown away, so the folder does not grow from one
        // iteration to the next.
        tavrel::removeEntry(responses);
        responses.createDirectory();

        for (int i = 0; i < 32; ++i)
        {
            // Round and index together keep ids and file names unique across the run: r0-0 to
            // r0-31, then r1-0 onwards.
            const auto id = "r" + juce::String(round) + "-" + juce::String(i);
            auto* request = new juce::DynamicObject();
            // The var takes a counted reference to the new object, which frees it at the end of
            // the pass; the raw pointer is good until then.
            const juce::var document(request);
            request->setProperty("format", "tavrel-mcp-request");
            request->setProperty("version", 1);
            request->setProperty("requestId", id);
            request->setProperty("instanceId", rig.bridge->instanceId);
            request->setProperty("operation", "get_json");
            request->setProperty("createdAtMs", rig.nowMs);
            // Creation and expiry are both set from the rig's fixed clock, so a request has 60
            // seconds left by that clock even on a slow machine.
            request->setProperty("expiresAtMs", rig.nowMs + 60000);
            requests.getChildFile(id + ".json").replaceWithText(tavrel::json::toString(document, false));
        }

        ++round;
        state.ResumeTiming();

        rig.bridge->runTickNow();
    }

    state.counters["textBytes"] = static_cast<double>(Access::current(*rig.bridge).text.getNumBytesAsUTF8());

    // A request file still here means that some tick did less than its 32 answers, so the time
    // would not stand for a full budget and the run is reported as an error.
    if (!tavrel::listFolderEntries(requests, tavrel::FolderEntries::files).isEmpty())
        state.SkipWithError("a tick left requests unanswered");
}
BENCHMARK(tickWith32GetJsonRequests)->Unit(benchmark::kMillisecond);
} // namespace
