// Two separately loaded copies of the settings store write at once and lose no key.

#include "kit/Json.h"
#include "kit/SettingsStore.h"
#include "support/TemporaryFolders.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <thread>

namespace
{
using SetValue = int (*)(const char*, const char*, int);

// Loads its own copy of the module: dlopen of the same path twice would give
// the same copy back.
SetValue loadCopy(const juce::File& folder, const juce::String& name, std::vector<void*>& handles)
{
    const juce::File module(DUNVANE_SETTINGS_TEST_MODULE);
    const auto copy = folder.getChildFile(name);

    if (!module.copyFileTo(copy))
        return nullptr;

    auto* handle = dlopen(copy.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
        return nullptr;

    handles.push_back(handle);
    return reinterpret_cast<SetValue>(dlsym(handle, "dunvaneTestModuleSetValue"));
}
} // namespace

TEST(SettingsStoreModules, TwoLoadedCopiesLoseNoKey)
{
    const Dunvane::test::TemporaryFolder temporary{"dunvane-settings-modules-"};
    const auto& folder = temporary.get();
    const auto base = folder.getChildFile("base");

    // The copies are never unloaded: JUCE's statics inside them live until exit.
    std::vector<void*> handles;
    const auto first = loadCopy(folder, "first.so", handles);
    const auto second = loadCopy(folder, "second.so", handles);
    ASSERT_NE(first, nullptr) << dlerror();
    ASSERT_NE(second, nullptr) << dlerror();
    ASSERT_NE(handles[0], handles[1]);

    constexpr int writes = 100;
    const auto basePath = base.getFullPathName().toStdString();
    const auto writeKeys = [&](SetValue setValue, const char* prefix)
    {
        for (int i = 0; i < writes; ++i)
            setValue(basePath.c_str(), (std::string(prefix) + std::to_string(i % 10)).c_str(), i);
    };

    std::thread a(writeKeys, first, "a");
    std::thread b(writeKeys, second, "b");
    a.join();
    b.join();

    juce::var settings;
    ASSERT_TRUE(
        tavrel::json::parse(base.getChildFile("TAVREL/Dunvane/settings.json").loadFileAsString(), settings).wasOk());

    for (const auto* prefix : {"a", "b"})
        for (int k = 0; k < 10; ++k)
        {
            const auto key = juce::String(prefix) + juce::String(k);
            SCOPED_TRACE(key);
            EXPECT_EQ(static_cast<int>(settings["ui"][juce::Identifier(key)]), writes - 10 + k);
        }
}
