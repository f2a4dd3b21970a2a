#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <string>

#if !JUCE_WINDOWS
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Folders as anything that can write into them may leave them, for the tests
// of code that removes folders: names that are not UTF-8, links out of the
// folder, a FIFO, a read-only subfolder and deep nesting. POSIX only; every
// entry is made by its bytes, never through JUCE.

namespace Dunvane::test
{
// Names that made JUCE's own listing write past a buffer: a lead byte with
// ten letters after it, and an encoded surrogate.
inline const std::string loneLeadByteName = std::string("\xf0") + "ABCDEFGHIJ";
inline const std::string encodedSurrogateName = "\xed\xa0\x80";

inline std::string bytePath(const juce::File& folder, const std::string& relative)
{
    return folder.getFullPathName().toStdString() + "/" + relative;
}

inline void makeFileAt(const std::string& path, const std::string& bytes = "x")
{
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path;
    const auto written = ::write(fd, bytes.data(), bytes.size());
    ::close(fd);
    ASSERT_EQ(written, static_cast<ssize_t>(bytes.size())) << path;
}

inline void makeFolderAt(const std::string& path)
{
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
}

inline bool entryExistsAt(const std::string& path)
{
    struct stat info
    {
    };
    return ::lstat(path.c_str(), &info) == 0;
}

// A folder beside the one a test removes, holding one file: the planted links
// lead there, and it must come through every removal as it was.
inline void makeOutsideFolder(const juce::File& outside)
{
    ASSERT_TRUE(outside.createDirectory().wasOk()) << outside.getFullPathName();
    makeFileAt(bytePath(outside, "keep.txt"), "kept");
}

inline bool outsideFolderIsUntouched(const juce::File& outside)
{
    juce::MemoryBlock bytes;
    return outside.isDirectory() && outside.getChildFile("keep.txt").loadFileAsData(bytes)
           && bytes.toString() == "kept";
}

// Fills folder with files named loneLeadByteName and encodedSurrogateName, a
// subfolder so named that holds more such names, links to outside and to its
// file, a dangling link, a FIFO, a read-only subfolder holding a file and a
// folder, and a chain of depth nested folders with a file of such a name at
// every level.
inline void plantHostileEntries(const juce::File& folder, const juce::File& outside, int depth = 64)
{
    makeFileAt(bytePath(folder, loneLeadByteName));
    makeFileAt(bytePath(folder, encodedSurrogateName));

    const auto oddFolder = encodedSurrogateName + "-folder";
    makeFolderAt(bytePath(folder, oddFolder));
    makeFileAt(bytePath(folder, oddFolder + "/" + loneLeadByteName));
    makeFileAt(bytePath(folder, oddFolder + "/" + encodedSurrogateName + ".json"));

    const auto outsidePath = outside.getFullPathName().toStdString();
    ASSERT_EQ(::symlink(outsidePath.c_str(), bytePath(folder, "link-to-outside").c_str()), 0);
    ASSERT_EQ(::symlink((outsidePath + "/keep.txt").c_str(), bytePath(folder, "link-to-kept-file").c_str()), 0);
    ASSERT_EQ(::symlink("/nonexistent/dunvane", bytePath(folder, "dangling-link").c_str()), 0);
    ASSERT_EQ(::mkfifo(bytePath(folder, "fifo").c_str(), 0600), 0);

    makeFolderAt(bytePath(folder, "read-only"));
    makeFileAt(bytePath(folder, "read-only/file"));
    makeFolderAt(bytePath(folder, "read-only/inner"));
    ASSERT_EQ(::chmod(bytePath(folder, "read-only").c_str(), 0555), 0);

    std::string level = "nested";

    for (int i = 0; i < depth; ++i)
    {
        makeFolderAt(bytePath(folder, level));
        makeFileAt(bytePath(folder, level + "/" + loneLeadByteName));
        level += "/n";
    }
}
} // namespace Dunvane::test
#endif
