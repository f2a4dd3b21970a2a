#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>

// The per-user settings file of one product, "settings.json", addressed by
// section and key.
//
// Plug-in instances in this process, in other host processes and other
// products of the maker all read and write the same file, so nothing is kept
// in memory between calls: every operation re-reads the whole file under two
// locks (a process-wide mutex, then an exclusive FileLock on
// "settings.json.lock" beside the file; on Windows the named lock of
// lockNameFor comes before the file lock) and a write changes only the section
// or key it was asked to change. A store is a cheap value; construct one
// whenever it is needed.
//
// Every operation may be called from any thread except the audio thread. The
// wait for the locks is bounded (see setLockTimeoutMs); when it runs out the
// operation gives its empty result: void, the default or false. A store call
// made from inside an update() edit function on the same thread gives its
// empty result at once instead of deadlocking.

namespace tavrel
{
class SettingsStore
{
public:
    // relativeFolder is the product's folder below the base folder, pieces
    // separated by "/" or "\"; empty, "." and ".." pieces are ignored. A
    // relative folder with no pieces left disables the store: reads give
    // nothing and writes fail, without touching the disk. An empty base
    // folder means the user's application-data folder.
    explicit SettingsStore(juce::String relativeFolder, juce::File baseFolder = {});

    // Where the file lives; takes no lock and does not touch the disk. A
    // disabled store has no file and returns an empty juce::File.
    juce::File settingsFile() const;

    // The section's object, or void when the store is disabled, the lock
    // cannot be had, the file is missing or unusable, or the member is missing
    // or not an object.
    juce::var getSection(const juce::Identifier& section) const;

    // The key's value inside the section's object, or void.
    juce::var getValue(const juce::Identifier& section, const juce::Identifier& key) const;

    // The key's value when it is a number (int, int64 or double), otherwise
    // fallback. Strings that look like numbers and booleans are not numbers.
    double getDouble(const juce::Identifier& section, const juce::Identifier& key, double fallback) const;

    // Sets one key, turning the section into an object first when it is
    // missing or not one. True only when the file was written and moved into
    // place.
    bool setValue(const juce::Identifier& section, const juce::Identifier& key, const juce::var& value) const;

    // Replaces the whole section; value must be an object, otherwise false at
    // once with nothing read or written.
    bool setSection(const juce::Identifier& section, const juce::var& value) const;

    // Read-modify-write of one section under the locks. edit receives the
    // section's object (a new empty one when missing or not an object); an
    // empty edit gives false at once.
    bool update(const juce::Identifier& section, std::function<void(juce::DynamicObject&)> edit) const;

    // The name of the named inter-process lock of a settings file, which the
    // maker's products take on Windows: "tavrel-settings-" and the lower-case
    // hexadecimal form of JUCE's 64-bit string hash of the full path. Every
    // product derives the same name from the same path.
    static juce::String lockNameFor(const juce::File& settingsFile);

    // How long an operation waits for both locks together before giving up.
    static constexpr int defaultLockTimeoutMs = 5000;
    static void setLockTimeoutMs(int timeoutMs) noexcept;
    static int getLockTimeoutMs() noexcept;

    // The file holds a few sections of scalar keys; anything larger is not
    // ours and is treated as damaged rather than read into memory. Code that
    // reads the file itself (the theme poll) uses the same cap.
    static constexpr size_t maxFileBytes = 1024 * 1024;

    // Damaged files are kept beside settings.json under this prefix followed
    // by the UTC time of the backup; only the newest few are kept.
    static constexpr const char* corruptBackupPrefix = "settings.json.corrupt-";
    static constexpr int corruptBackupsKept = 5;

    // Files of an older layout that every successful write removes.
    static const juce::StringArray& legacyFileNames();

private:
    bool isDisabled() const noexcept;
    juce::var readRoot() const;
    bool writeWith(const std::function<void(juce::DynamicObject&)>& change) const;

    juce::StringArray pieces;
    juce::File baseFolder;
};
} // namespace tavrel
