// A module with its own copy of the settings store, loaded twice by the tests
// to stand in for two plug-ins of the maker in one host: each copy has its own
// process lock, so only the file lock keeps them from losing each other's keys.

#include "kit/SettingsStore.h"

extern "C" __attribute__((visibility("default"))) int dunvaneTestModuleSetValue(const char* baseFolder, const char* key,
                                                                                int value)
{
    const tavrel::SettingsStore store("TAVREL/Dunvane", juce::File(juce::String::fromUTF8(baseFolder)));
    return store.setValue("ui", juce::Identifier(juce::String::fromUTF8(key)), value) ? 1 : 0;
}
