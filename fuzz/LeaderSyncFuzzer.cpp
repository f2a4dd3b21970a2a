// The sibling's leader-sync file and an instance file, polled by the editor's
// watch: the first input byte says where the leader-sync bytes end and the
// instance file's begin. Polling unchanged files, or the same bytes written
// again as new files, never tells the editor of a change; once both files are
// gone the offer is withdrawn after its grace time.

#include "FuzzSupport.h"

#include "kit/PlatformFiles.h"
#include "midi/CantheraSharedFolder.h"

using namespace Dunvane;
using namespace Dunvane::CantheraImport;

namespace
{
constexpr std::int64_t now = 1'800'000'000'000;

// Written beside the target and renamed over it, as the sibling writes: the
// watch sees a new file with the same bytes.
void replaceWith(const juce::File& target, const std::uint8_t* data, size_t size)
{
    const auto written = tavrel::writeFileAtomically(target, data, size, tavrel::Durability::processLifetime);
    fuzz::check(written.wasOk(), "cannot write an input file", written.getErrorMessage());
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::scratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    const auto folder = fuzz::scratchFolder().getChildFile("canthera");
    const auto leader = folder.getChildFile("leader-sync.json");
    const auto instance = folder.getChildFile("shared").getChildFile("instance.json");
    tavrel::removeEntry(folder);
    fuzz::check(instance.getParentDirectory().createDirectory().wasOk(), "cannot make the folders");

    const auto* bytes = data + 1;
    const auto count = size - 1;
    const auto split = count * data[0] / 255;

    replaceWith(leader, bytes, split);
    replaceWith(instance, bytes + split, count - split);

    LeaderWatch watch(leader);
    watch.poll(now);
    const bool available = watch.isAvailable();
    const auto contentKey = watch.snapshot().contentKey;
    fuzz::check(available == hasChords(watch.snapshot()), "an offer without chords, or chords not offered");

    fuzz::check(!watch.poll(now), "polling unchanged files tells of a change");

    replaceWith(leader, bytes, split);
    replaceWith(instance, bytes + split, count - split);
    fuzz::check(!watch.poll(now), "the same bytes written again tell of a change");
    fuzz::check(watch.isAvailable() == available && watch.snapshot().contentKey == contentKey,
                "the same bytes written again changed the offer");

    tavrel::removeEntry(leader);
    tavrel::removeEntry(instance);
    watch.poll(now);
    watch.poll(now + vanishedOfferGraceMs);
    fuzz::check(!watch.isAvailable(), "an offer outlived its files and the grace time");
    return 0;
}
