// Cost of reading the sibling plug-in's published song.
//
// - unchangedFolderPoll: one LeaderWatch::poll over 100 unchanged instance files and an unchanged
//   leader-sync file of 8 MiB. The leader file is read on every poll and its bytes compared with those
//   of the last read (its text is decoded and compared only when they differ); the instance files are
//   only looked at. Target: under 10 ms.
// - parseLargePublication: parseSnapshot of a publication of 1, 2, 4 and 8 MiB, made of 64-bar Sections
//   with a full progression and three layers of notes; the time should grow linearly with the size.
// The files are written into a new folder under the temporary folder and removed at the end.

#include "kit/PlatformFiles.h"
#include "midi/CantheraSharedFolder.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace
{
using namespace Dunvane::CantheraImport;

constexpr std::int64_t now = 1700000000000;

std::string sectionText(int index)
{
    static const char* chords[] = {"C", "Am7", "Dm7/F", "G7sus", "Fmaj7", "E7b9", "Am", "G"};
    std::string text = "{\"name\": \"S" + std::to_string(index) + "\", \"rootKey\": \"C\", \"scale\": \"Major\", "
                       "\"progression\": \"";

    for (int bar = 0; bar < 64; ++bar)
        text += std::string(chords[bar % 8]) + ":1 ";

    text += "\", \"layers\": {";

    for (const char* layer : {"bass", "body", "shimmer"})
    {
        text += std::string(layer == std::string("bass") ? "" : ", ") + "\"" + layer + "\": [";

        for (int note = 0; note < 256; ++note)
            text += std::string(note == 0 ? "" : ", ") + "[" + std::to_string(48 + note % 24) + ", "
                    + std::to_string(note) + ".25, 0.5, " + std::to_string(60 + note % 60) + "]";

        text += "]";
    }

    return text + "}}";
}

std::string publicationText(const char* idKey, std::size_t targetBytes)
{
    std::string text = "{\"schemaVersion\": 1, \"" + std::string(idKey) + "\": \"bench\", \"leaseUntilMs\": "
                       + std::to_string(now + 3600000)
                       + ", \"updatedAtMs\": 1, \"contentChangedAtMs\": 1, \"payload\": {\"sections\": [";
    const std::string closing = "]}}";

    for (int index = 0;; ++index)
    {
        const auto section = (index == 0 ? "" : ", ") + sectionText(index);

        if (index > 0 && text.size() + section.size() + closing.size() > targetBytes)
            break;
        text += section;
    }

    text += closing;
    text.insert(1, targetBytes > text.size() ? targetBytes - text.size() : 0, ' ');
    return text;
}

void unchangedFolderPoll(benchmark::State& state)
{
    const auto root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("dunvane-canthera-bench-" + juce::Uuid().toString());
    const auto shared = root.getChildFile("shared");

    if (!shared.createDirectory())
        throw std::runtime_error("could not create the bench folder");

    const auto leader = root.getChildFile("leader-sync.json");
    leader.replaceWithText(publicationText("leaderId", maxPublicationBytes));
    const auto instance = publicationText("instanceId", 4096);

    for (int i = 0; i < 100; ++i)
        shared.getChildFile("instance-" + juce::String(i) + ".json").replaceWithText(instance);

    LeaderWatch watch(leader);
    watch.poll(now);

    if (!watch.isAvailable())
        throw std::runtime_error("the bench publication was not offered");

    for (auto _ : state)
        benchmark::DoNotOptimize(watch.poll(now));

    tavrel::removeEntry(root);
}

void parseLargePublication(benchmark::State& state)
{
    const auto text = juce::String::fromUTF8(
        publicationText("leaderId", static_cast<std::size_t>(state.range(0)) * 1024 * 1024).c_str());

    for (auto _ : state)
        benchmark::DoNotOptimize(parseSnapshot(text, "leaderId"));

    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * text.getNumBytesAsUTF8());
}
} // namespace

BENCHMARK(unchangedFolderPoll)->Unit(benchmark::kMillisecond);
BENCHMARK(parseLargePublication)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
