// settings.json, shared by every product of the maker. Whatever the file
// holds, reads answer without crashing and a write afterwards succeeds and
// reads back.

#include "FuzzSupport.h"

#include "kit/PlatformFiles.h"
#include "kit/SettingsStore.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Dunvane::fuzz::scratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    using Dunvane::fuzz::check;

    const auto base = Dunvane::fuzz::scratchFolder().getChildFile("settings-base");
    const tavrel::SettingsStore store("TAVREL/Fuzz", base);
    const auto target = store.settingsFile();
    tavrel::removeEntry(target.getParentDirectory());
    target.getParentDirectory().createDirectory();
    Dunvane::fuzz::writeInput("settings.json", data, size).moveFileTo(target);

    const juce::Identifier section("dunvane");
    store.getSection(section);
    store.getValue(section, "theme");
    store.getDouble("window", "scale", 1.0);

    check(store.setValue(section, "fuzzed", 7), "a write after any file fails");
    check(store.getValue(section, "fuzzed") == juce::var(7), "a written value does not read back");
    return 0;
}
