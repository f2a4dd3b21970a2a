// Plug-in state from a host, through the functions the processor's
// setStateInformation and getStateInformation use: a refused state is kept
// byte for byte; an accepted one, named as a restore names it, saves to bytes
// that read and save back identically.

#include "FuzzSupport.h"

#include "engine/PluginState.h"

#include <cstring>

using namespace Dunvane;

namespace
{
juce::MemoryBlock saved(const PluginStateContent& state)
{
    juce::MemoryBlock block;
    appendPluginState(block, state.song, state.editBaseline.has_value() ? &*state.editBaseline : nullptr);
    return block;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    PluginStateContent state;

    if (const auto read = readPluginState(data, size, state); read.failed())
    {
        UnreadableState kept;
        kept.keep(data, size, read.getErrorMessage());
        const auto& bytes = kept.getBytes();
        fuzz::check(bytes.getSize() == size && (size == 0 || std::memcmp(bytes.getData(), data, size) == 0),
                    "a refused state is not kept as it came");
        return 0;
    }

    nameRestoredState(state, {});
    const auto first = saved(state);

    PluginStateContent again;
    const auto reread = readPluginState(first.getData(), first.getSize(), again);
    fuzz::check(reread.wasOk(), "a saved state is refused", reread.getErrorMessage() + "\n" + first.toString());
    nameRestoredState(again, {});
    fuzz::check(saved(again) == first, "a saved state changes on a restore and save", first.toString());
    return 0;
}
