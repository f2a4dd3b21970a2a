#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// File operations for the kit services' own files under the user's home
// folder, written directly against POSIX (and Win32 on Windows) so they never
// follow a symbolic link planted where a file is expected, never block on a
// FIFO or device, and never leave a half-written file behind.
//
// On Windows there are no modes or owners to set or check: folders under the
// user's profile are private already through the access list they inherit,
// and new files and folders inherit it too. A link there is any reparse point
// (symbolic link, junction).
//
// Every function returns a juce::Result whose message names the file and what
// went wrong; on failure nothing on disk has changed.

namespace tavrel
{
// Replaces target with exactly numBytes bytes from data. The bytes go to a new
// temporary file beside the target (created exclusively, mode 0600, never
// through a link), which is flushed to disk and then renamed over the target,
// and the folder is flushed so the rename survives a power cut (on Windows the
// rename itself is written through). Readers see
// either the old file or the new one, never a mixture. A symbolic link at
// target is itself replaced by a regular file; the file it points to is left
// alone. On failure the old file is unchanged and no temporary file remains.
//
// Files that live only as long as the process that writes them (the AI
// bridge's answers and presence) may skip the flushes: other processes still
// see whole files only, but a power cut may lose the newest one.
enum class Durability
{
    survivesPowerLoss,
    processLifetime
};

juce::Result writeFileAtomically(const juce::File& target, const void* data, size_t numBytes,
                                 Durability durability = Durability::survivesPowerLoss);

// The same for text, written as UTF-8 without a byte-order mark.
juce::Result writeFileAtomically(const juce::File& target, const juce::String& text,
                                 Durability durability = Durability::survivesPowerLoss);

// Makes sure folder exists as a folder only the current user can enter.
// Missing levels are created one at a time with mode 0700; a level that turns
// out to be a symbolic link while creating is refused. An existing folder is
// accepted as it is unless it belongs to another user ("... is owned by
// another user"); an existing file or other non-folder at the path is refused.
juce::Result createPrivateFolder(const juce::File& folder);

// Reads a whole regular file of at most maxBytes bytes into out. The file is
// opened without following a symbolic link and without blocking, so a link,
// FIFO, device or folder at the path is refused at once. A file larger than
// maxBytes, or one that grows past it while being read, is refused; at most
// maxBytes + 1 bytes are ever read.
//
// When the file does not exist the result is a failure and *missing (if given)
// is set to true; for every other outcome *missing is set to false, so callers
// can treat "not there yet" differently from "there but unusable". On failure
// out is left empty.
juce::Result readRegularFile(const juce::File& file, size_t maxBytes, juce::MemoryBlock& out, bool* missing = nullptr);

// Why a read failed, for callers that answer each case differently.
enum class ReadFailure
{
    none,
    missing,
    // Larger than the limit, or grew past it while being read.
    tooLarge,
    // A link, FIFO, device or folder, a file of another user, or an error.
    unusable
};

struct ReadOptions
{
    // Refuses a file that belongs to another user ("... is owned by another
    // user"), for input that is acted on as this user. Not checked on Windows
    // (see above).
    bool mustBeOwnedByCurrentUser = false;

    // Opens what a symbolic link at the path points to, for folders where
    // links are expected. The type and size checks are still made on the
    // file actually opened, so a link to a FIFO or a device is refused.
    bool followLinks = false;
};

// The same read with extra demands; *failure (if given) says why it failed,
// or ReadFailure::none.
juce::Result readRegularFile(const juce::File& file, size_t maxBytes, juce::MemoryBlock& out,
                             const ReadOptions& options, ReadFailure* failure);

// The same, with the bytes taken as UTF-8 text (a leading byte-order mark is
// dropped). Bytes that are not valid UTF-8 are refused.
juce::Result readRegularTextFile(const juce::File& file, size_t maxBytes, juce::String& out, bool* missing = nullptr);

// The same text read with extra demands; *failure (if given) says why it
// failed (bytes that are not UTF-8 count as unusable).
juce::Result readRegularTextFile(const juce::File& file, size_t maxBytes, juce::String& out,
                                 const ReadOptions& options, ReadFailure* failure);

// The check the text reads above make, for bytes already read with
// readRegularFile: a leading byte-order mark is dropped, and bytes that are
// not UTF-8 or hold a zero byte are refused. On failure out is left empty.
// For callers that keep a file's bytes to tell cheaply whether it changed.
juce::Result textFromFileBytes(const juce::File& file, const juce::MemoryBlock& bytes, juce::String& out);

// What tells one version of a file from another without reading it: a same-
// size rewrite within one second still changes the time, and a file replaced
// by a rename has a new index. Links are followed.
struct FileIdentity
{
    // Last modification, in nanoseconds since 1970 on Linux and in 100 ns
    // units since 1601 on Windows; only ever compared for equality.
    juce::int64 modificationTime = 0;
    juce::int64 size = 0;
    // The inode number on Linux, the file index on Windows.
    juce::uint64 fileIndex = 0;

    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at the path (links followed), or nothing when it
// does not exist or cannot be inspected.
std::optional<FileIdentity> fileIdentity(const juce::File& file);

// Creates folder as a new private folder (mode 0700 on Linux) inside its
// existing parent. Fails when anything already has that name, so a folder
// that someone else prepared is never taken over.
juce::Result createNewPrivateFolder(const juce::File& folder);

// Whether folder is a folder of the current user that group and others cannot
// enter. A symbolic link at the path is refused unless followLink is set, in
// which case the folder it leads to is judged. On Windows: a folder that is
// not a reparse point (or any folder when followLink is set).
bool isPrivateFolder(const juce::File& folder, bool followLink = false);

// Whether folder exists as a folder (links followed) that belongs to the
// current user; on Windows, whether it exists as a folder.
bool isOwnFolder(const juce::File& folder);

// Whether the entry at file itself (a link is not followed) is a regular file
// of zero bytes.
bool isEmptyRegularFile(const juce::File& file);

enum class SecondName
{
    given,
    nameTaken, // something is there already; try another name
    failed
};

// Gives the entry at entryToKeep a second name that keeps its exact content,
// never replacing anything. A regular file is hard-linked (or copied where
// links are not possible), so the original stays until something replaces
// it. Other entries (a FIFO, a link, a folder) have no bytes to copy: they are
// linked (on Linux, where a link is linked itself) or else moved aside.
SecondName giveSecondName(const juce::File& entryToKeep, const juce::File& secondName);

// Copies a regular file byte for byte into a new file (created exclusively,
// never through a link) and flushes it to disk. The source is read without
// following a link and must be a regular file. A partial copy is removed.
SecondName copyFileToNewName(const juce::File& source, const juce::File& destination);

// Removes the entry itself: a folder with everything it holds, a link without
// what it points to. Nothing happens when nothing is there.
//
// A folder is taken apart one level at a time through the folder already
// opened, by the bytes of its entries' names (the names of a folder others
// can write into need not be UTF-8, and JUCE's own listing would make text of
// them unchecked): every entry removed is a direct child of a folder being
// removed. A symbolic link (on Windows any reparse point, junctions included)
// is removed itself and never entered; a folder mounted there from elsewhere
// is neither entered nor removed. A folder of ours that denies us access is
// opened up first, since it goes anyway. Trees deeper than maxRemovalDepth
// levels are left below that depth.
//
// Whatever can be removed is. The result fails when anything could not be,
// naming the first such entry and why; leftBehind (if given) receives the
// path of every entry that could not be removed, relative to entry ("" for
// entry itself) with "/" between names, in the names' own bytes (on Windows
// their UTF-16 written as UTF-8, a lone surrogate as its three bytes). A
// folder listed there stays with all it holds; the folders above a listed
// entry stay as well. Neither is listed itself.
inline constexpr int maxRemovalDepth = 128;

juce::Result removeEntry(const juce::File& entry, std::vector<std::string>* leftBehind = nullptr);

// The names in folder, "." and ".." included on Linux, as UTF-8.
std::vector<std::string> entryNamesIn(const juce::File& folder);
enum class FolderEntries
{
    // Everything but folders; a symbolic link counts as a file, whatever it points to.
    files,
    // Folders, a symbolic link to a folder included.
    folders
};

// The names of a folder's entries of one kind, in the order the system lists
// them ("." and ".." left out). A name that is not UTF-8 text is skipped: no
// file of ours has one, and JUCE's own listing would make text of it
// unchecked. Empty when the folder cannot be read.
juce::StringArray listFolderEntries(const juce::File& folder, FolderEntries kind);
} // namespace tavrel
