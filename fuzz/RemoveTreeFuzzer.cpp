// Removing a folder that others could write into: the input is a program that
// builds a tree of entries in a fresh folder (names of any bytes, folders,
// files, FIFOs, links out of the tree, up to it and into it, folders that deny
// access, nesting past the removal's depth limit), which is then removed.
// Nothing outside the tree may change, and nothing inside may remain but what
// the removal reports: those entries, what they hold and the folders above.

#include "FuzzSupport.h"

#include "kit/PlatformFiles.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Dunvane;

namespace
{
// The links' targets: outside the tree, above it, in it, nowhere. Never the
// root of the file system: a fault here would follow links as root.
const char* const linkTargets[] = {"../outside", "../outside/kept.txt", "..", "../..", ".", "nowhere", "a"};

// Modes a folder may be given; a tree stays removable only when its own
// folders may be opened up again.
const mode_t folderModes[] = {0700, 0500, 0300, 0555, 0, 0100, 0600, 0777};

constexpr int deepestLevel = tavrel::maxRemovalDepth + 4;

class Reader
{
public:
    Reader(const std::uint8_t* bytes, size_t count) : data(bytes), size(count) {}

    bool done() const
    {
        return position >= size;
    }

    std::uint8_t byte()
    {
        return position < size ? data[position++] : 0;
    }

    // 1 to 16 bytes of any value but '/' and the zero byte; "." and ".." get a letter.
    std::string name()
    {
        std::string text;
        const int length = 1 + byte() % 16;

        for (int i = 0; i < length && !done(); ++i)
        {
            const auto c = static_cast<char>(byte());
            text += c == '/' ? '_' : c == '\0' ? 'z' : c;
        }

        if (text.empty() || text == "." || text == "..")
            text += "x";
        return text;
    }

private:
    const std::uint8_t* data;
    size_t size;
    size_t position = 0;
};

std::string pathOf(const juce::File& folder)
{
    return folder.getFullPathName().toStdString();
}

// Every entry under the folder open at fd, relative, found by bytes and
// without following links; through descriptors, so deep trees cost no long
// path walks.
void collect(int fd, const std::string& relative, std::set<std::string>& found)
{
    auto* dir = ::fdopendir(fd);

    if (dir == nullptr)
    {
        ::close(fd);
        return;
    }

    std::vector<std::string> names;

    while (const auto* entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);

    for (const auto& name : names)
    {
        const auto child = relative.empty() ? name : relative + "/" + name;
        found.insert(child);
        const int childFd = ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);

        if (childFd >= 0)
            collect(childFd, child, found);
    }

    ::closedir(dir);
}

std::set<std::string> entriesUnder(const std::string& root)
{
    std::set<std::string> found;
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);

    if (fd >= 0)
        collect(fd, {}, found);

    return found;
}

int forceRemove(const char* path, const struct stat*, int kind, struct FTW*)
{
    if (kind == FTW_DP || kind == FTW_D || kind == FTW_DNR)
        ::rmdir(path);
    else
        ::unlink(path);

    return 0;
}

int openUp(const char* path, const struct stat*, int kind, struct FTW*)
{
    if (kind == FTW_D || kind == FTW_DNR)
        ::chmod(path, 0700);
    return 0;
}

// Whatever the removal had to leave, so the next input starts afresh.
void clearAway(const std::string& path)
{
    ::chmod(path.c_str(), 0700);
    ::nftw(path.c_str(), openUp, 64, FTW_PHYS);
    ::nftw(path.c_str(), forceRemove, 64, FTW_PHYS | FTW_DEPTH);
}

// A path for a message, every byte outside printable ASCII as \xNN.
juce::String shown(const std::string& path)
{
    juce::String text;

    for (const char c : path)
    {
        const auto byte = static_cast<unsigned char>(c);
        text << (byte >= 0x20 && byte < 0x7f ? juce::String::charToString(byte)
                                             : "\\x" + juce::String::toHexString(static_cast<int>(byte)));
    }

    return text;
}

// Whether path is the reported entry, a folder above it, or inside it (a
// folder the removal could not enter stays whole).
struct ClearedAway
{
    ~ClearedAway()
    {
        clearAway(path);
    }

    const std::string path;
};

bool isLeftWith(const std::string& path, const std::string& reported)
{
    return reported == path || reported.rfind(path + "/", 0) == 0 || path.rfind(reported + "/", 0) == 0;
}

void buildTree(Reader& input, const std::string& tree)
{
    std::vector<std::string> stack{tree};
    std::vector<std::string> folders{tree};

    while (!input.done())
    {
        const auto& here = stack.back();

        switch (input.byte() % 7)
        {
        case 0:
        {
            const auto folder = here + "/" + input.name();

            if (stack.size() < deepestLevel && ::mkdir(folder.c_str(), 0700) == 0)
            {
                stack.push_back(folder);
                folders.push_back(folder);
            }

            break;
        }
        case 1:
        {
            const int fd = ::open((here + "/" + input.name()).c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);

            if (fd >= 0)
                ::close(fd);
            break;
        }
        case 2:
        {
            const auto* target = linkTargets[input.byte() % std::size(linkTargets)];
            ::symlink(target, (here + "/" + input.name()).c_str());
            break;
        }
        case 3: ::mkfifo((here + "/" + input.name()).c_str(), 0600); break;
        case 4:
            if (stack.size() > 1)
                stack.pop_back();
            break;
        case 5:
            // A long run of levels in few bytes, to reach the depth limit.
            for (int i = input.byte() % 64; i > 0 && stack.size() < deepestLevel; --i)
            {
                const auto folder = stack.back() + "/d";

                if (::mkdir(folder.c_str(), 0700) != 0)
                    break;

                stack.push_back(folder);
                folders.push_back(folder);
            }

            break;
        default:
        {
            const auto& folder = folders[input.byte() % folders.size()];
            ::chmod(folder.c_str(), folderModes[input.byte() % std::size(folderModes)]);
            break;
        }
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::scratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    // What the removal has to leave is cleared away after every input.
    const auto work = fuzz::scratchFolder().getChildFile("removal");
    const auto workPath = pathOf(work);
    const ClearedAway clearedAfterwards{workPath};
    const auto tree = workPath + "/tree";
    const auto outside = workPath + "/outside";
    fuzz::check(::mkdir(workPath.c_str(), 0700) == 0 && ::mkdir(outside.c_str(), 0700) == 0
                    && ::mkdir((outside + "/folder").c_str(), 0700) == 0 && ::mkdir(tree.c_str(), 0700) == 0,
                "cannot make the folders");
    ::close(::open((outside + "/kept.txt").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));

    Reader input(data, size);
    buildTree(input, tree);
    const auto around = entriesUnder(outside);

    std::vector<std::string> leftBehind;
    const auto removed = tavrel::removeEntry(work.getChildFile("tree"), &leftBehind);

    fuzz::check(entriesUnder(outside) == around, "an entry outside the tree changed");
    const auto besideTree = entriesUnder(workPath);
    fuzz::check(besideTree.count("outside") == 1 && besideTree.count("outside/kept.txt") == 1,
                "the folder beside the tree lost an entry");
    fuzz::check(removed.wasOk() == leftBehind.empty(), "the result and the report disagree",
                removed.failed() ? removed.getErrorMessage() : juce::String());

    struct stat info
    {
    };

    if (removed.wasOk())
    {
        fuzz::check(::lstat(tree.c_str(), &info) != 0, "the tree is still there although nothing was reported");
        return 0;
    }

    // Everything still in the tree is reported, or holds it, or lies in it.
    for (const auto& entry : entriesUnder(tree))
    {
        if (std::any_of(leftBehind.begin(), leftBehind.end(),
                        [&entry](const std::string& reported) { return isLeftWith(entry, reported); }))
            continue;

        auto detail = shown(entry) + "\n" + removed.getErrorMessage();

        for (const auto& reported : leftBehind)
            detail << "\n  " << shown(reported);

        fuzz::fail("an entry remains that was not reported", detail);
    }

    for (const auto& reported : leftBehind)
        fuzz::check(::lstat((reported.empty() ? tree : tree + "/" + reported).c_str(), &info) == 0,
                    "a reported entry is gone");

    return 0;
}
