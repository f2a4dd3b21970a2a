#pragma once

#include "kit/PlatformFiles.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// What the fuzz targets share: a private scratch folder that HOME points into
// (several targets start code that writes under the user's folders), and the
// check that turns a broken promise into a crash libFuzzer records.

namespace Dunvane::fuzz
{
[[noreturn]] inline void fail(const char* what, const juce::String& detail = {})
{
    std::fprintf(stderr, "\nFUZZ CHECK FAILED: %s\n%s\n", what, detail.substring(0, 2000).toRawUTF8());
    std::abort();
}

inline void check(bool condition, const char* what, const juce::String& detail = {})
{
    if (!condition)
        fail(what, detail);
}

// Where scratch folders go: memory where the system offers a folder in it
// (Linux), for the targets that make and remove files on every run, else the
// temporary folder.
inline juce::File scratchParent()
{
    const juce::File memory("/dev/shm");
    return memory.isDirectory() ? memory : juce::File::getSpecialLocation(juce::File::tempDirectory);
}

// A new folder of this process under scratchParent, with HOME pointing at
// it; removed when the process exits normally.
class ScratchFolder
{
public:
    ScratchFolder()
        : folder(scratchParent().getChildFile("dunvane-fuzz-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
        setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScratchFolder()
    {
        tavrel::removeEntry(folder);
    }

    const juce::File folder;
};

inline const juce::File& scratchFolder()
{
    static const ScratchFolder scratch;
    return scratch.folder;
}

// Writes the input to a file of the scratch folder, as a reader would find it.
inline juce::File writeInput(const char* name, const std::uint8_t* data, size_t size)
{
    const auto file = scratchFolder().getChildFile(name);
    file.deleteFile();
    juce::FileOutputStream stream(file);
    check(stream.openedOk() && (size == 0 || stream.write(data, size)), "cannot write the input file",
          file.getFullPathName());
    return file;
}
} // namespace Dunvane::fuzz
