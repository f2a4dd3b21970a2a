/*
 * Finds the Canthera publication to import from and turns its JSON into a Snapshot.
 * LeaderWatch::poll drives the work: it refreshes the leader reading and the cache of instance
 * files, chooses a source with a live lease and chords, and then offers a copy of it or, once none
 * is left, withdraws the offer after a grace time. Unchanged files are not parsed again, and the
 * number given to each reading tells offer whether its copy is out of date. Callers hear of a
 * change when availability or the signature differs from before the poll.
 */
#include "midi/CantheraSharedFolder.h"

#include "kit/AppDataFolder.h"
#include "kit/Json.h"
#include "kit/Utf8Text.h"
#include "model/Scales.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace Dunvane::CantheraImport
{
namespace
{
// Leader and instance files share one layout and differ in the member that names the publisher, so
// parseSnapshot is told which to look for.
const juce::String leaderIdKey("leaderId");
const juce::String instanceIdKey("instanceId");

// Canthera writes integers, but a floating stamp of any size must not reach
// an out-of-range conversion, which is undefined.
std::int64_t readStamp(const juce::var& value)
{
    if (value.isInt() || value.isInt64())
        return static_cast<juce::int64>(value);

    // A missing or non-numeric stamp reads as 0, which for leaseUntilMs means long expired.
    if (!value.isDouble())
        return 0;

    const double stamp = static_cast<double>(value);
    constexpr double limit = 9223372036854775808.0; // 2^63

    if (std::isnan(stamp))
        return 0;
    // The largest 64-bit integer has no exact double and would round up to 2^63, so the comparison
    // uses 2^63 itself and includes it.
    if (stamp >= limit)
        return std::numeric_limits<std::int64_t>::max();
    // Strictly less, because -2^63 itself still fits.
    if (stamp < -limit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(stamp);
}

// Text and booleans do not count, so a schemaVersion written as "1" in quotes is refused.
bool isNumber(const juce::var& value)
{
    return value.isInt() || value.isInt64() || value.isDouble();
}

// The length in front keeps separators inside a name from blurring two different keys: "a|b" is
// written as 3:a|b.
juce::String counted(const juce::String& text)
{
    return juce::String(text.length()) + ":" + text;
}

// Fixed decimals give equal values equal text, and differences too small for six places do not
// change a key.
juce::String decimals(double value)
{
    return juce::String(value, 6);
}

std::optional<ScaleSpec> voteSongKey(const std::vector<Section>& sections)
{
    std::vector<ScaleSpec> keys;

    for (const auto& section : sections)
    {
        // Each Section that passes has one vote however long it is. Those without chords, over the
        // length limit or without a usable key have none.
        if (!hasChords(section) || section.lengthTicks / ticksPerBeat > maxSectionBeats)
            continue;

        if (auto key = sectionKey(section))
            keys.push_back(std::move(*key));
    }

    return mostVotedKey(keys);
}

// Keys of large publications run to megabytes: they are built in a stream,
// whose growth is amortised, rather than by appending to a juce::String,
// which reallocates to the exact size on every append.
void writeTokenItem(juce::MemoryOutputStream& key, const Chord& token)
{
    if (token.kind == ChordKind::rest)
        key << "R";
    else if (token.kind == ChordKind::unreadable)
        key << "X";
    else
    {
        // Root 0 with intervals 0, 4, 7 and bass 7 is written as 0:0.4.7./7 before its times. A
        // negative bass means none was given.
        key << token.root << ":";

        for (const int interval : token.intervals)
            key << interval << ".";

        if (token.bass >= 0)
            key << "/" << token.bass;
    }

    key << "@" << decimals(token.startTicks) << "+" << decimals(token.lengthTicks) << " ";
}

// Describes the music alone: publisher, time stamps, chord names and the live flag stay out, so
// publishing the same Sections again gives the same key.
juce::String buildContentKey(const Snapshot& snapshot)
{
    juce::MemoryOutputStream key;
    key << "canthera-import-1";

    if (snapshot.scale.has_value())
        key << "|key " << snapshot.scale->root << " " << counted(snapshot.scale->name);

    for (const auto& section : snapshot.sections)
    {
        key << "\n" << counted(section.name) << "|" << section.rootKey << "|" << counted(section.scale) << "|"
            << decimals(section.lengthTicks) << "|";

        for (const auto& token : section.chords)
            writeTokenItem(key, token);

        const bool hasLayerNotes =
            std::any_of(section.layers.begin(), section.layers.end(), [](const auto& notes) { return !notes.empty(); });

        // A Section without layer notes ends after its chords; with notes in at least one layer,
        // all layers are written, empty ones as a bare label.
        if (!hasLayerNotes)
            continue;

        for (int layer = 0; layer < layerCount; ++layer)
        {
            key << "|" << layerKey(layer) << ":";

            for (const auto& note : section.layers[static_cast<size_t>(layer)])
                key << note.pitch << "@" << decimals(note.startBeat) << "+" << decimals(note.lengthBeats) << "v"
                    << note.velocity << " ";
        }
    }

    return key.toUTF8();
}

// Adds to the content key what can change while the music does not. A chord renamed with the same
// tones keeps its content key but alters this text, and poll then reports a change.
juce::String buildSignature(const Snapshot& snapshot)
{
    juce::MemoryOutputStream text;
    text << snapshot.contentKey;

    if (snapshot.live)
        text << "\nlive";

    for (const auto& section : snapshot.sections)
    {
        text << "\n" << section.unreadableChordCount << "|";

        for (const auto& token : section.chords)
            text << counted(token.kind == ChordKind::rest ? juce::String("R") : token.name) << " ";
    }

    return text.toUTF8();
}

// Anything that is not a readable text within the cap reads as nothing.
juce::String readPublication(const juce::File& file, bool followLinks)
{
    tavrel::ReadOptions options;
    options.followLinks = followLinks;
    juce::String text;
    tavrel::readRegularTextFile(file, maxPublicationBytes, text, options, nullptr);
    return text;
}

// JUCE's MemoryBlock comparison hands memcmp the blocks' pointers even when
// they hold nothing, and an empty block has none: undefined behaviour.
bool sameBytes(const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return a.getSize() == b.getSize() && (a.isEmpty() || std::memcmp(a.getData(), b.getData(), a.getSize()) == 0);
}

bool isCandidate(const std::optional<Snapshot>& snapshot, std::int64_t nowMs)
{
    // The lease is inclusive: one that ends exactly at nowMs still counts.
    return snapshot.has_value() && snapshot->leaseUntilMs >= nowMs && hasChords(*snapshot);
}
} // namespace

// LeaderWatch derives the folder of instance files from this location, as the "shared" folder
// beside the file.
juce::File leaderSyncFile()
{
    return tavrel::getAppDataFolder("TAVREL/Canthera").getChildFile("leader-sync.json");
}

// Rests and unreadable tokens do not count, so a Section made up of those has no chords.
bool hasChords(const Section& section)
{
    return std::any_of(section.chords.begin(), section.chords.end(),
                       [](const Chord& token) { return token.kind == ChordKind::chord; });
}

bool hasChords(const Snapshot& snapshot)
{
    return std::any_of(snapshot.sections.begin(), snapshot.sections.end(),
                       [](const Section& section) { return hasChords(section); });
}

std::optional<ScaleSpec> sectionKey(const Section& section)
{
    // Both halves must be usable, a root from 0 to 11 and a scale name the model knows; otherwise
    // the Section has no key at all.
    if (section.rootKey < 0 || section.rootKey > 11 || !isKnownScale(section.scale))
        return std::nullopt;

    return ScaleSpec{section.rootKey, section.scale};
}

std::optional<ScaleSpec> mostVotedKey(const std::vector<ScaleSpec>& keys)
{
    // A list in order of first appearance rather than a map, since sameScale decides equality and
    // ties depend on that order.
    std::vector<std::pair<ScaleSpec, int>> votes;

    for (const auto& key : keys)
    {
        auto found = std::find_if(votes.begin(), votes.end(),
                                  [&key](const auto& vote) { return sameScale(vote.first, key); });

        if (found == votes.end())
            votes.emplace_back(key, 1);
        else
            ++found->second;
    }

    const std::pair<ScaleSpec, int>* best = nullptr;

    // Strictly greater keeps the key seen first on a tie: C, G, G, C gives two votes each, and C
    // wins.
    for (const auto& vote : votes)
        if (best == nullptr || vote.second > best->second)
            best = &vote;

    if (best == nullptr)
        return std::nullopt;
    return best->first;
}

std::optional<Snapshot> parseSnapshot(const juce::String& text, const juce::String& idKey)
{
    if (text.isEmpty())
        return std::nullopt;

    juce::var root;

    if (tavrel::json::parse(text, root).failed())
        return std::nullopt;

    // JUCE's isObject() is true for arrays as well.
    auto* object = root.getDynamicObject();

    if (object == nullptr)
        return std::nullopt;

    const auto& members = object->getProperties();
    const auto& version = members["schemaVersion"];

    // Compared as a double, so both 1 and 1.0 pass; any other version is refused rather than read
    // in part.
    if (!isNumber(version) || static_cast<double>(version) != 1.0)
        return std::nullopt;

    // JUCE hands back a void value for a missing member, so the type checks below also cover
    // absence.
    const auto& id = members[juce::Identifier(idKey)];
    const auto& payload = members["payload"];
    auto* payloadObject = payload.getDynamicObject();

    if (!id.isString() || id.toString().isEmpty() || payloadObject == nullptr)
        return std::nullopt;

    Snapshot snapshot;
    snapshot.publisherId = id.toString();
    snapshot.leaseUntilMs = readStamp(members["leaseUntilMs"]);
    snapshot.updatedAtMs = readStamp(members["updatedAtMs"]);
    snapshot.contentChangedAtMs = readStamp(members["contentChangedAtMs"]);

    const auto* sections = payloadObject->getProperties()["sections"].getArray();

    if (sections != nullptr && !sections->isEmpty())
    {
        for (const auto& section : *sections)
            snapshot.sections.push_back(parseSection(section, {}));
    }
    else
    {
        // Without a filled list of Sections the payload itself is read as the one Section, and the
        // Snapshot is marked live.
        snapshot.sections.push_back(parseSection(payload, "A"));
        snapshot.live = true;
    }

    snapshot.scale = voteSongKey(snapshot.sections);
    // Has to follow the vote, because the song key is part of the content key.
    snapshot.contentKey = buildContentKey(snapshot);
    return snapshot;
}

// The leader's key is its full path, the same kind of key the instance cache uses, so one string
// names a source of either kind.
LeaderWatch::LeaderWatch(const juce::File& leaderFileToWatch)
    : leaderFile(leaderFileToWatch),
      instanceFolder(leaderFileToWatch.getSiblingFile("shared")),
      leaderKey(leaderFileToWatch.getFullPathName().toStdString())
{
}

bool LeaderWatch::isAvailable() const noexcept
{
    return available;
}

// During the grace time this is still the last copy offered; withdraw is what empties it.
const Snapshot& LeaderWatch::snapshot() const noexcept
{
    return current;
}

void LeaderWatch::readLeaderFile()
{
    // Read on every poll and compared, so a rewrite is seen whatever its time
    // stamp; a link here is not followed and reads as nothing.
    juce::MemoryBlock bytes;
    const bool wasRead =
        tavrel::readRegularFile(leaderFile, maxPublicationBytes, bytes, tavrel::ReadOptions{}, nullptr).wasOk();

    // The same bytes make the same text: an unchanged file of megabytes costs
    // one read and one memory comparison, not a decoding and a text comparison.
    if (wasRead && lastLeaderBytesRead && sameBytes(bytes, lastLeaderBytes))
        return;

    // Stays empty when the read failed, so a leader file that disappears parses to no Snapshot and
    // stops being a source.
    juce::String text;

    if (wasRead)
        tavrel::textFromFileBytes(leaderFile, bytes, text); // not UTF-8: the empty text

    lastLeaderBytesRead = wasRead;
    // Swapping keeps the new bytes for the next comparison without copying them.
    lastLeaderBytes.swapWith(bytes);

    if (text == lastLeaderText)
        return;

    lastLeaderText = std::move(text);
    leaderSnapshot = parseSnapshot(lastLeaderText, leaderIdKey);
    // A new number marks a new reading even if the content turns out equal; offer then takes a
    // fresh copy.
    leaderReadNumber = readCounter++;
}

void LeaderWatch::scanInstanceFiles()
{
    if (!instanceFolder.isDirectory())
    {
        instanceCache.clear();
        return;
    }

    // Filled anew on each scan, so files that are gone drop out when it replaces the cache.
    std::map<std::string, CachedInstance> scanned;

    for (const auto& name : tavrel::entryNamesIn(instanceFolder))
    {
        if (name.empty() || name.front() == '.')
            continue;

        // A name that is not UTF-8 is no instance file of the sibling's.
        const auto text = tavrel::textFromUtf8(name.c_str());

        if (!text.has_value() || !text->endsWith(".json"))
            continue;

        const auto file = instanceFolder.getChildFile(*text);
        // Taken before the content is read: if the file is replaced in between, the next scan sees
        // a different identity and reads it again.
        const auto identity = tavrel::fileIdentity(file);

        // Gone since the listing, a dangling link, or a folder.
        if (!identity.has_value() || file.isDirectory())
            continue;

        auto path = file.getFullPathName().toStdString();
        const auto previous = instanceCache.find(path);

        if (previous != instanceCache.end() && previous->second.identity == *identity)
        {
            // Moves the parsed entry over with its old read number, so offer does not take it for
            // a new reading. The entry left behind is spent, which is fine because the whole cache
            // is replaced below.
            scanned.emplace(std::move(path), std::move(previous->second));
            continue;
        }

        CachedInstance entry;
        entry.identity = *identity;
        // A file that does not parse is cached too, with no Snapshot, and is not tried again until
        // its identity changes.
        entry.snapshot = parseSnapshot(readPublication(file, true), instanceIdKey);
        entry.readNumber = readCounter++;
        scanned.emplace(std::move(path), std::move(entry));
    }

    instanceCache = std::move(scanned);
}

std::optional<LeaderWatch::Source> LeaderWatch::chooseSource(std::int64_t nowMs) const
{
    // A usable leader wins outright, even over an instance with newer content.
    if (isCandidate(leaderSnapshot, nowMs))
        return Source{&*leaderSnapshot, leaderKey, leaderReadNumber};

    std::optional<Source> best;

    for (const auto& [path, entry] : instanceCache)
    {
        if (!isCandidate(entry.snapshot, nowMs))
            continue;

        // Points into instanceCache, so a Source must be used before the next scan.
        const Source candidate{&*entry.snapshot, path, entry.readNumber};

        if (!best.has_value())
        {
            best = candidate;
            continue;
        }

        const auto& a = *candidate.snapshot;
        const auto& b = *best->snapshot;
        bool wins = false;

        // The latest content change decides first. On a tie the source already on offer stays,
        // even if another was updated later, so the offer does not hop between equals. After that
        // come the later update and the lower path.
        if (a.contentChangedAtMs != b.contentChangedAtMs)
            wins = a.contentChangedAtMs > b.contentChangedAtMs;
        else if (candidate.key == currentSourceKey || best->key == currentSourceKey)
            wins = candidate.key == currentSourceKey;
        else if (a.updatedAtMs != b.updatedAtMs)
            wins = a.updatedAtMs > b.updatedAtMs;
        else
            wins = candidate.key < best->key;

        if (wins)
            best = candidate;
    }

    return best;
}

const std::optional<Snapshot>* LeaderWatch::previousSource() const
{
    // Null means the file is gone; a pointer to an empty optional means it is there but gave no
    // Snapshot. poll tests for both.
    if (currentSourceKey == leaderKey)
        return &leaderSnapshot;

    const auto found = instanceCache.find(currentSourceKey);
    return found == instanceCache.end() ? nullptr : &found->second.snapshot;
}

void LeaderWatch::offer(const Source& source)
{
    // The key alone would miss a rewrite of the same file, and the number shows it. With both
    // equal, the copy and the signature are still good and are not rebuilt.
    if (source.key != currentSourceKey || source.readNumber != currentReadNumber)
    {
        current = *source.snapshot;
        currentSourceKey = source.key;
        currentReadNumber = source.readNumber;
        signature = buildSignature(current);
    }

    available = true;
    // A source that returns within the grace time stops the countdown, and a later loss starts a
    // new one.
    vanishedAtMs.reset();
}

void LeaderWatch::withdraw()
{
    available = false;
    current = Snapshot{};
    signature.clear();
    // Without a current key, no source is favoured in the next choice, and the next offer is sure
    // to copy its Snapshot.
    currentSourceKey.clear();
    currentReadNumber = 0;
    vanishedAtMs.reset();
}

bool LeaderWatch::poll(std::int64_t nowMs)
{
    const bool wasAvailable = available;
    const auto previousSignature = signature;

    // Both readings must be fresh before the choice, because chooseSource and previousSource look
    // at the caches alone.
    readLeaderFile();
    scanInstanceFiles();

    if (const auto source = chooseSource(nowMs))
    {
        offer(*source);
    }
    else if (available)
    {
        // Records the first poll without a source; later ones measure from it. With the loss noted
        // at 1000, the offer ends at the first poll at or after 1000 plus the grace time.
        if (!vanishedAtMs.has_value())
            vanishedAtMs = nowMs;

        // A source that is still live but has lost its chords takes its offer
        // back at once; one that is gone or expired gets the grace time.
        const auto* previous = previousSource();
        const bool liveWithoutChords = previous != nullptr && previous->has_value()
                                       && (*previous)->leaseUntilMs >= nowMs && !hasChords(**previous);

        if (liveWithoutChords || nowMs - *vanishedAtMs >= vanishedOfferGraceMs)
            withdraw();
    }

    if (available != wasAvailable)
        return true;
    // A new reading with the same signature is not reported, although snapshot() then already has
    // the newer stamps.
    return signature != previousSignature;
}
} // namespace Dunvane::CantheraImport
