#pragma once

#include "kit/PlatformFiles.h"
#include "midi/CantheraSong.h"
#include "model/SongRecords.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Canthera, the sibling plug-in, publishes its song as JSON: the leading
// instance writes "leader-sync.json" and every instance writes one file into
// the "shared" folder beside it. This reads those files (never writes,
// creates or removes anything there) and keeps one current offer for the
// editor's import.
//
// The files come from another process: each is read as a regular file of at
// most maxPublicationBytes (a FIFO, a device or a larger file reads as
// nothing) and parsed through the guarded JSON parser.

namespace Dunvane::CantheraImport
{
inline constexpr size_t maxPublicationBytes = 8388608;

// How long an offer outlives the file it came from, so a publisher that
// replaces its file or renews its lease late does not make it flicker.
inline constexpr std::int64_t vanishedOfferGraceMs = 1500;

// ~/.config/TAVREL/Canthera/leader-sync.json on Linux; the instance files are
// in the folder "shared" beside it.
juce::File leaderSyncFile();

// One parsed publication; a plain value.
struct Snapshot
{
    juce::String publisherId;
    std::int64_t leaseUntilMs = 0; // milliseconds since 1970; live until then
    std::int64_t updatedAtMs = 0;
    std::int64_t contentChangedAtMs = 0;
    std::vector<Section> sections;
    // The payload held no Sections of its own and was read as one Section "A".
    bool live = false;
    // The song key most of the usable Sections agree on.
    std::optional<ScaleSpec> scale;
    // Equal exactly when the song content is equal; only ever compared.
    juce::String contentKey;
};

// Whether at least one progression token is a readable chord; only
// publications with chords are offered.
bool hasChords(const Section& section);
bool hasChords(const Snapshot& snapshot);

// The Section's key when its root is a pitch class and its scale is in the
// catalogue; nothing otherwise.
std::optional<ScaleSpec> sectionKey(const Section& section);

// The key named most often (keys compared with sameScale), the first reached
// on a tie; nothing for an empty list.
std::optional<ScaleSpec> mostVotedKey(const std::vector<ScaleSpec>& keys);

// Reads the text of one publication; idKey is "leaderId" for the leader-sync
// file and "instanceId" for an instance file. Nothing for anything that is not
// a publication of the one known schema version.
std::optional<Snapshot> parseSnapshot(const juce::String& text, const juce::String& idKey);

// Keeps one current offer: the live leader's publication, or else the live
// instance publication with the newest content. Message thread only; holds no
// open files between polls.
class LeaderWatch
{
public:
    explicit LeaderWatch(const juce::File& leaderFile);

    // Re-reads the files and re-chooses the offer; nowMs is the wall-clock
    // time in milliseconds since 1970. True when the offer appeared,
    // disappeared or changed its content, which is when the editor plans the
    // import again.
    bool poll(std::int64_t nowMs);

    bool isAvailable() const noexcept;

    // A default Snapshot while nothing is offered.
    const Snapshot& snapshot() const noexcept;

private:
    struct CachedInstance
    {
        // Time with nanoseconds, size and file index: a same-size rewrite
        // within one second is still seen.
        tavrel::FileIdentity identity;
        std::optional<Snapshot> snapshot;
        int readNumber = 0;
    };

    struct Source
    {
        const Snapshot* snapshot = nullptr;
        std::string key;
        int readNumber = 0;
    };

    void readLeaderFile();
    void scanInstanceFiles();
    std::optional<Source> chooseSource(std::int64_t nowMs) const;
    const std::optional<Snapshot>* previousSource() const;
    void offer(const Source& source);
    void withdraw();

    juce::File leaderFile;
    juce::File instanceFolder;
    std::string leaderKey;
    juce::String lastLeaderText;
    // The bytes lastLeaderText was decoded from, when the last read succeeded.
    juce::MemoryBlock lastLeaderBytes;
    bool lastLeaderBytesRead = false;
    std::optional<Snapshot> leaderSnapshot;
    int leaderReadNumber = 0;
    std::map<std::string, CachedInstance> instanceCache; // by full path, byte order
    int readCounter = 1;
    std::string currentSourceKey;
    int currentReadNumber = 0;
    Snapshot current;
    juce::String signature;
    bool available = false;
    std::optional<std::int64_t> vanishedAtMs;
};
} // namespace Dunvane::CantheraImport
