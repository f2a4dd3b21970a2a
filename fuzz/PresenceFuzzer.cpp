// Presence files of other instances, read when a restored song is named. A
// peer's file may hold anything; it gives at most one name.

#include "FuzzSupport.h"

#include "engine/InstanceNames.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Dunvane::fuzz::scratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const auto instances = Dunvane::fuzz::scratchFolder().getChildFile("instances");
    const auto peer = instances.getChildFile("0f0f0f0f-1111-4222-8333-444444444444");
    peer.createDirectory();
    const auto presence = Dunvane::fuzz::writeInput("presence.json", data, size);
    presence.moveFileTo(peer.getChildFile("presence.json"));

    const auto names =
        Dunvane::collectPeerInstanceNames("own-instance", instances, [] { return juce::int64{1'800'000'000'000}; });

    Dunvane::fuzz::check(names.size() <= 1, "one presence file gave several names");
    return 0;
}
