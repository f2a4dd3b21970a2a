/*
 * Tests how publications in a shared folder are read and which of them is offered. parseSnapshot
 * turns one JSON text into a snapshot or nothing. LeaderWatch is given the path of the leader file
 * and also looks at the instance files in the folder "shared" beside it; poll returns whether the
 * offer changed. The time is handed to poll as a number, so leases and grace times are tested
 * without waiting. The fixture keeps a list of the paths a test makes and compares it with the
 * disk at the end.
 */
#include "midi/CantheraSharedFolder.h"
#include "support/FolderEntries.h"
#include "support/TemporaryFolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#if !JUCE_WINDOWS
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Dunvane::CantheraImport
{
namespace
{
constexpr std::int64_t now = 1700000000000;

// The defaults describe a valid, live publication, so a test changes just the fields it is about.
struct Publication
{
    // Files in the shared folder carry instanceId and the leader file carries leaderId. The wrong
    // key for the place makes the text unreadable.
    juce::String idKey = "instanceId";
    juce::String id = "canthera-1";
    // Held as text and put into the JSON without quotes, so a test can write 1e300 or a quoted
    // number here. The default runs out 60 seconds after now.
    juce::String lease = juce::String(now + 60000);
    std::int64_t updated = now;
    std::int64_t contentChanged = now;
    juce::String progression = "C:1 G:1";
};

juce::String textOf(const Publication& p)
{
    // The values go in without escaping, so they must not contain quotes or backslashes. Tests
    // replace parts of this text by exact match, such as "schemaVersion": 1 with its one space, so
    // a change of spacing here must be made there too.
    return "{\"schemaVersion\": 1, \"" + p.idKey + "\": \"" + p.id + "\", \"leaseUntilMs\": " + p.lease
           + ", \"updatedAtMs\": " + juce::String(p.updated) + ", \"contentChangedAtMs\": "
           + juce::String(p.contentChanged) + ", \"payload\": {\"sections\": [{\"name\": \"Verse\", \"progression\": \""
           + p.progression + "\", \"rootKey\": \"C\", \"scale\": \"Major\"}]}}";
}

void writeBytes(const juce::File& file, const std::string& bytes)
{
    // Binary mode writes the bytes as given on each platform, which the tests with a byte order
    // mark, broken UTF-8 or an exact file size depend on.
    std::ofstream stream(file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed ASSERT leaves this helper but not the calling test, which goes on with the failure
    // recorded.
    ASSERT_TRUE(stream.good());
}

void writeText(const juce::File& file, const juce::String& text)
{
    writeBytes(file, text.toStdString());
}

// Ends the program when a test has not finished in time: a read that blocks
// on a FIFO would otherwise leave the whole run waiting for ever.
class HangGuard
{
public:
    explicit HangGuard(std::chrono::seconds limit)
        : watcher([this, limit]
                  {
                      std::unique_lock lock(mutex);

                      // The predicate is checked before the first wait and after each wake-up. A
                      // guard that finishes before the thread gets here is therefore noticed, and
                      // a spurious wake-up does not end the wait.
                      if (!finishedInTime.wait_for(lock, limit, [this] { return finished; }))
                      {
                          std::fputs("A read of an outside file hung; stopping the tests.\n", stderr);
                          // A thread blocked in a read cannot be ended by a failed expectation, so
                          // the whole process is stopped.
                          std::abort();
                      }
                  })
    {
    }

    ~HangGuard()
    {
        {
            // The inner block releases the mutex before the join. The watcher needs the mutex to
            // return from its wait, so joining while holding it would never end.
            const std::lock_guard lock(mutex);
            finished = true;
        }

        finishedInTime.notify_one();
        watcher.join();
    }

private:
    std::mutex mutex;
    std::condition_variable finishedInTime;
    bool finished = false;
    // Must stay the last member: members are initialised in the order of declaration, and the
    // thread uses the mutex, the condition and the flag as soon as it starts.
    std::thread watcher;
};

// Publications in a temporary folder laid out as Canthera lays them out.
class LeaderWatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(shared().createDirectory());
    }

    void TearDown() override
    {
        // Nothing here may have been created, renamed or removed by the watch.
        EXPECT_EQ(Dunvane::test::pathsUnder(root), made);
    }

    juce::File leader() const
    {
        // Gives the path without listing it as made, for tests that have no leader file or have
        // already listed it through leaderMade().
        return root.getChildFile("leader-sync.json");
    }

    juce::File shared() const
    {
        return root.getChildFile("shared");
    }

    juce::File instance(const char* name)
    {
        // Lists the path as expected but creates nothing; the caller must write the file. A test
        // that ends without it must take it off the list again.
        made.insert("shared");
        made.insert(std::string("shared/") + name);
        return shared().getChildFile(name);
    }

    juce::File leaderMade()
    {
        made.insert("leader-sync.json");
        return leader();
    }

    Dunvane::test::TemporaryFolder temporary{"dunvane-canthera-"};
    // Initialised from temporary, so it has to be declared after it.
    const juce::File root = temporary.get();
    // SetUp creates this folder for each test, so it is expected from the start.
    std::set<std::string> made{"shared"};
};

TEST(CantheraSnapshotTest, SchemaVersionIdAndPayloadAreChecked)
{
    const auto valid = textOf({});
    EXPECT_TRUE(parseSnapshot(valid, "instanceId").has_value());
    // The version is compared as a number, so 1.0 is as good as 1, while the text "1" and true are
    // refused below.
    EXPECT_TRUE(parseSnapshot(valid.replace("\"schemaVersion\": 1", "\"schemaVersion\": 1.0"), "instanceId"));

    // Each entry spoils one thing in the valid text. The 19-digit lease would fit into 64 bits and
    // is refused all the same, whereas 1e300 is accepted and limited in the test of floating
    // stamps.
    const juce::String refused[] = {
        valid.replace("\"schemaVersion\": 1", "\"schemaVersion\": \"1\""),
        valid.replace("\"schemaVersion\": 1", "\"schemaVersion\": 2"),
        valid.replace("\"schemaVersion\": 1", "\"schemaVersion\": true"),
        valid.replace("\"schemaVersion\": 1,", ""),
        valid.replace("\"canthera-1\"", "\"\""),
        valid.replace("\"canthera-1\"", "7"),
        valid.replace("\"payload\": {", "\"payload\": [{").replace("}]}}", "}]}]}"),
        "[" + valid + "]",
        valid.replace(juce::String(now + 60000), "1234567890123456789"), // 19 digits
        "",
        valid.dropLastCharacters(1),
    };

    for (const auto& text : refused)
        EXPECT_FALSE(parseSnapshot(text, "instanceId").has_value()) << text;

    // The same text is refused when the other id key is asked for, so the caller has to name the
    // key that fits the file.
    EXPECT_FALSE(parseSnapshot(valid, "leaderId").has_value());
}

TEST(CantheraSnapshotTest, ReadsSectionsStampsAndKey)
{
    const auto snapshot = parseSnapshot(textOf({}), "instanceId");

    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(snapshot->publisherId, "canthera-1");
    EXPECT_EQ(snapshot->leaseUntilMs, now + 60000);
    EXPECT_FALSE(snapshot->live);
    ASSERT_EQ(snapshot->sections.size(), 1u);
    EXPECT_EQ(snapshot->sections[0].name, "Verse");
    ASSERT_TRUE(snapshot->scale.has_value());
    EXPECT_EQ(snapshot->scale->root, 0);
    EXPECT_TRUE(hasChords(*snapshot));
}

TEST(CantheraSnapshotTest, PayloadWithoutSectionsIsOneLiveSection)
{
    // Sections that are missing, empty or not an array have the same effect: the payload itself is
    // read as the one section.
    for (const char* payload : {R"({"progression": "Am:1"})", R"({"progression": "Am:1", "sections": []})",
                                R"({"progression": "Am:1", "sections": {}})"})
    {
        const auto snapshot = parseSnapshot(
            juce::String(R"({"schemaVersion": 1, "leaderId": "x", "payload": )") + payload + "}", "leaderId");
        ASSERT_TRUE(snapshot.has_value()) << payload;
        EXPECT_TRUE(snapshot->live);
        ASSERT_EQ(snapshot->sections.size(), 1u);
        EXPECT_EQ(snapshot->sections[0].name, "A");
        // A missing lease reads as 0 and does not make the text invalid.
        EXPECT_EQ(snapshot->leaseUntilMs, 0);
    }
}

TEST(CantheraSnapshotTest, FloatingStampsSaturateInsteadOfOverflowing)
{
    const struct
    {
        const char* lease;
        std::int64_t expected;
    } cases[] = {
        {"1e300", std::numeric_limits<std::int64_t>::max()},
        {"1e400", std::numeric_limits<std::int64_t>::max()},
        {"-1e300", std::numeric_limits<std::int64_t>::min()},
        {"-1500.9", -1500},
        {"1700000000000.7", 1700000000000},
        {"\"1700000000000\"", 0},
    };

    for (const auto& entry : cases)
    {
        Publication p;
        p.lease = entry.lease;
        const auto snapshot = parseSnapshot(textOf(p), "instanceId");
        ASSERT_TRUE(snapshot.has_value()) << entry.lease;
        EXPECT_EQ(snapshot->leaseUntilMs, entry.expected) << entry.lease;
    }
}

TEST(CantheraSnapshotTest, ContentKeyFollowsTheSongOnly)
{
    Publication p;
    const auto first = parseSnapshot(textOf(p), "instanceId");
    // A later update time and a longer lease are what a publisher changes while the song stays the
    // same, so they must not alter the key.
    p.updated += 5000;
    p.lease = juce::String(now + 99999);
    const auto renewed = parseSnapshot(textOf(p), "instanceId");
    p.progression = "C:1 G7:1";
    const auto changed = parseSnapshot(textOf(p), "instanceId");

    EXPECT_EQ(first->contentKey, renewed->contentKey);
    EXPECT_NE(first->contentKey, changed->contentKey);
}

// A name or scale given as an object read as "Object 0x" and a heap address:
// a new content key on every parse, and an address shown as a name.
TEST(CantheraSnapshotTest, ObjectValuedNameAndScaleGiveOneContentKey)
{
    const juce::String text = R"({"schemaVersion": 1, "leaderId": "x", "payload": {"sections": [
        {"name": {"text": "Verse"}, "progression": "C:1", "rootKey": "C", "scale": {"name": "Major"}},
        {"name": "Chorus", "progression": "F:1", "rootKey": "F", "scale": "Major"}]}})";

    const auto first = parseSnapshot(text, "leaderId");
    const auto second = parseSnapshot(text, "leaderId");

    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(first->contentKey, second->contentKey);
    EXPECT_FALSE(first->contentKey.contains("Object")) << first->contentKey;
    ASSERT_EQ(first->sections.size(), 2u);
    // An object in place of a text reads as empty, and the section itself is kept.
    EXPECT_EQ(first->sections[0].name, "");
    EXPECT_EQ(first->sections[0].scale, "");
    ASSERT_TRUE(first->scale.has_value()) << "the Section without a usable scale casts no vote";
    EXPECT_EQ(first->scale->root, 5);
}

TEST(CantheraSnapshotTest, SongKeyIsTheMostCommonUsableSectionKey)
{
    const auto snapshot = parseSnapshot(R"({"schemaVersion": 1, "leaderId": "x", "payload": {"sections": [
        {"progression": "C:1", "rootKey": "D", "scale": "Dorian"},
        {"progression": "C:1", "rootKey": "A", "scale": "Natural Minor"},
        {"progression": "R:1", "rootKey": "E", "scale": "Major"},
        {"progression": "C:1", "rootKey": "A", "scale": "Minor"},
        {"progression": "C:1", "rootKey": "E", "scale": "Nonsense"}]}})",
                                        "leaderId");

    ASSERT_TRUE(snapshot.has_value());
    ASSERT_TRUE(snapshot->scale.has_value());
    // A has two votes, because Natural Minor and Minor are the same scale, against one for D
    // Dorian. E gets none: one of its sections has only a rest, the other an unknown scale.
    EXPECT_EQ(snapshot->scale->root, 9);
    EXPECT_EQ(snapshot->scale->name, "Minor");
}

TEST_F(LeaderWatchTest, ExpiredLeaderGivesWayToALiveInstance)
{
    Publication leaderPublication;
    leaderPublication.idKey = "leaderId";
    // One millisecond past its lease is enough for the leader to be passed over.
    leaderPublication.lease = juce::String(now - 1);
    leaderPublication.progression = "F:1";
    writeText(leaderMade(), textOf(leaderPublication));
    writeText(instance("a.json"), textOf({}));

    LeaderWatch watch(leader());

    EXPECT_TRUE(watch.poll(now));
    ASSERT_TRUE(watch.isAvailable());
    EXPECT_EQ(watch.snapshot().sections[0].progressionText, "C:1 G:1");

    // A live leader is chosen outright, even with older content.
    leaderPublication.lease = juce::String(now + 60000);
    leaderPublication.contentChanged = now - 100000;
    writeText(leader(), textOf(leaderPublication));
    EXPECT_TRUE(watch.poll(now));
    EXPECT_EQ(watch.snapshot().sections[0].progressionText, "F:1");
}

TEST_F(LeaderWatchTest, ChoiceBetweenTwoLiveInstances)
{
    // Newer content counts first, then being offered already, then the later update, then the
    // smaller path. The steps below settle the choice by one of these at a time.
    Publication a;
    a.progression = "A:1";
    Publication b;
    b.progression = "B:1";

    // Neither offered yet: the larger updatedAtMs wins.
    a.updated = now - 10;
    writeText(instance("a.json"), textOf(a));
    writeText(instance("b.json"), textOf(b));
    LeaderWatch watch(leader());
    watch.poll(now);
    EXPECT_EQ(watch.snapshot().sections[0].progressionText, "B:1");

    // The offered one stays while the content times are equal, even when the
    // other is updated later.
    a.updated = now + 500;
    writeText(instance("a.json"), textOf(a));
    EXPECT_FALSE(watch.poll(now));
    EXPECT_EQ(watch.snapshot().sections[0].progressionText, "B:1");

    // Newer content wins.
    a.contentChanged = now + 1;
    writeText(instance("a.json"), textOf(a));
    EXPECT_TRUE(watch.poll(now));
    EXPECT_EQ(watch.snapshot().sections[0].progressionText, "A:1");

    // All equal and nothing offered: the smaller path wins.
    LeaderWatch fresh(leader());
    // b takes over both stamps of a, now + 1 and now + 500, so the paths alone tell them apart.
    b.contentChanged = a.contentChanged;
    b.updated = a.updated;
    writeText(instance("b.json"), textOf(b));
    fresh.poll(now);
    EXPECT_EQ(fresh.snapshot().sections[0].progressionText, "A:1");
}

TEST_F(LeaderWatchTest, VanishedSourceIsWithdrawnAfterTheGraceTime)
{
    const auto file = instance("a.json");
    writeText(file, textOf({}));
    LeaderWatch watch(leader());
    ASSERT_TRUE(watch.poll(now - 100));

    ASSERT_TRUE(file.deleteFile());
    // The grace time starts at the poll that first misses the file, not at the last good one 100
    // ms earlier. It therefore ends at now + 1500: 1499 still keeps the offer.
    EXPECT_FALSE(watch.poll(now));
    EXPECT_TRUE(watch.isAvailable());
    EXPECT_FALSE(watch.poll(now + 1499));
    EXPECT_TRUE(watch.isAvailable());
    EXPECT_TRUE(watch.poll(now + 1500));
    EXPECT_FALSE(watch.isAvailable());
    EXPECT_TRUE(watch.snapshot().sections.empty());

    // Coming back in time cancels the withdrawal.
    writeText(file, textOf({}));
    ASSERT_TRUE(watch.poll(now + 2000));
    ASSERT_TRUE(file.deleteFile());
    EXPECT_FALSE(watch.poll(now + 3000));
    writeText(file, textOf({}));
    // The same content is back, so nothing changed for the caller. The next absence starts a new
    // count at now + 5000 and ends at now + 6500; the old one would have run out at now + 4500.
    EXPECT_FALSE(watch.poll(now + 4000));
    ASSERT_TRUE(file.deleteFile());
    EXPECT_FALSE(watch.poll(now + 5000));
    EXPECT_FALSE(watch.poll(now + 6499));
    EXPECT_TRUE(watch.isAvailable());
    EXPECT_TRUE(watch.poll(now + 6500));
    // The test ends with the file deleted, so TearDown must not expect it.
    made.erase("shared/a.json");
}

TEST_F(LeaderWatchTest, LiveSourceWithOnlyRestsWithdrawsAtOnce)
{
    const auto file = instance("a.json");
    Publication p;
    p.progression = "R:1 R:2";
    writeText(file, textOf(p));
    LeaderWatch watch(leader());
    // Nothing was offered before and rests give nothing to offer, so there is no change to report.
    EXPECT_FALSE(watch.poll(now));
    EXPECT_FALSE(watch.isAvailable());

    p.progression = "C:1";
    writeText(file, textOf(p));
    EXPECT_TRUE(watch.poll(now + 1));

    // H7 is no readable chord, so this counts as rests alone. The source can be read and is live,
    // so its offer goes without the grace time a vanished file gets.
    p.progression = "R:1 H7:1";
    writeText(file, textOf(p));
    EXPECT_TRUE(watch.poll(now + 2));
    EXPECT_FALSE(watch.isAvailable());
}

TEST_F(LeaderWatchTest, IdenticalRewriteChangesNothing)
{
    const auto file = instance("a.json");
    writeText(file, textOf({}));
    LeaderWatch watch(leader());
    ASSERT_TRUE(watch.poll(now));

    Publication renewed;
    // The file differs in its lease, but the song is the same, and poll reports changes of the
    // song.
    renewed.lease = juce::String(now + 90000);
    writeText(file, textOf(renewed));
    EXPECT_FALSE(watch.poll(now + 1));
    EXPECT_TRUE(watch.isAvailable());
}

TEST_F(LeaderWatchTest, IdenticalRewriteWithAnObjectValuedNameChangesNothing)
{
    Publication p;
    const auto text = textOf(p).replace(R"("name": "Verse")", R"("name": {"first": "Verse"})");
    const auto file = instance("a.json");
    writeText(file, text);
    LeaderWatch watch(leader());
    ASSERT_TRUE(watch.poll(now));
    EXPECT_EQ(watch.snapshot().sections[0].name, "");

    // Writing beside the file and moving the result over it puts a new file with the same text in
    // place. The extra name is gone again before TearDown looks, so it is not listed.
    writeText(shared().getChildFile("a.json.tmp"), text);
    ASSERT_TRUE(shared().getChildFile("a.json.tmp").moveFileTo(file));
    EXPECT_FALSE(watch.poll(now + 1));
    EXPECT_TRUE(watch.isAvailable());
}

// JUCE compares two empty byte blocks by handing memcmp their null pointers:
// undefined behaviour, which a sanitizer build stops at.
TEST_F(LeaderWatchTest, EmptyLeaderFilePolledTwiceIsNothingBothTimes)
{
    writeBytes(leaderMade(), "");
    LeaderWatch watch(leader());

    EXPECT_FALSE(watch.poll(now));
    EXPECT_FALSE(watch.poll(now + 1));
    EXPECT_FALSE(watch.isAvailable());

    Publication p;
    p.idKey = "leaderId";
    writeText(leader(), textOf(p));
    EXPECT_TRUE(watch.poll(now + 2));
    writeBytes(leader(), "");
    // An empty file counts like a missing one here: the offer stays for now, and poll has no
    // change to report.
    EXPECT_FALSE(watch.poll(now + 3)) << "the offer waits out its grace time";
    EXPECT_FALSE(watch.poll(now + 4));
}

TEST_F(LeaderWatchTest, HugeLeasesAreSaturatedNotConverted)
{
    const struct
    {
        const char* lease;
        bool live;
    } cases[] = {{"1e300", true}, {"1e400", true}, {"-1e300", false}};

    const auto file = instance("a.json");

    for (const auto& entry : cases)
    {
        Publication p;
        p.lease = entry.lease;
        writeText(file, textOf(p));
        // Each lease needs a new watch. With a shared one, the offer from 1e400 would still be in
        // its grace time when the expired -1e300 is polled, and would look available.
        LeaderWatch watch(leader());
        EXPECT_EQ(watch.poll(now), entry.live) << entry.lease;
        EXPECT_EQ(watch.isAvailable(), entry.live) << entry.lease;
    }
}

TEST_F(LeaderWatchTest, LeaderTextIsComparedNotItsBytes)
{
    Publication p;
    p.idKey = "leaderId";
    const auto text = textOf(p).toStdString();
    writeBytes(leaderMade(), text);
    LeaderWatch watch(leader());
    ASSERT_TRUE(watch.poll(now));

    // Other bytes, the same text: nothing to tell the editor.
    writeBytes(leader(), "\xef\xbb\xbf" + text);
    EXPECT_FALSE(watch.poll(now + 1));
    EXPECT_TRUE(watch.isAvailable());

    // Unreadable until the offer is withdrawn, then back with the bytes it
    // had before it became unreadable: read again and offered again.
    writeBytes(leader(), std::string(maxPublicationBytes + 1, ' '));
    EXPECT_FALSE(watch.poll(now + 2));
    // Unreadable since now + 2, so the 1500 ms are over at now + 1502.
    EXPECT_TRUE(watch.poll(now + 1502));
    ASSERT_FALSE(watch.isAvailable());

    writeBytes(leader(), "\xef\xbb\xbf" + text);
    EXPECT_TRUE(watch.poll(now + 1600));
    EXPECT_TRUE(watch.isAvailable());

    // Bytes that are not UTF-8 read as the empty text.
    writeBytes(leader(), text + "\xff");
    EXPECT_FALSE(watch.poll(now + 1700));
    // The grace time runs from now + 1700, the first poll that met the broken text.
    EXPECT_TRUE(watch.poll(now + 3200));
    EXPECT_FALSE(watch.isAvailable());

    writeBytes(leader(), text);
    EXPECT_TRUE(watch.poll(now + 3300));
    EXPECT_TRUE(watch.isAvailable());
}

TEST_F(LeaderWatchTest, FilesUpToTheCapAreRead)
{
    const auto padded = [](std::size_t size)
    {
        auto text = textOf({}).toStdString();
        // The blanks go in after the opening brace, where JSON ignores them, so the size alone
        // changes. size must not be below the text's own length, or the unsigned subtraction wraps
        // round.
        text.insert(1, size - text.size(), ' ');
        return text;
    };

    writeBytes(instance("over.json"), padded(maxPublicationBytes + 1));
    LeaderWatch watch(leader());
    EXPECT_FALSE(watch.poll(now));

    writeBytes(instance("exact.json"), padded(maxPublicationBytes));
    // The limit itself is still allowed; one byte more, as in over.json, is not. That file stays
    // in the folder and does not stop this one from being offered.
    EXPECT_TRUE(watch.poll(now));
    EXPECT_TRUE(watch.isAvailable());
}

TEST_F(LeaderWatchTest, SameSizeRewriteWithinOneSecondIsSeen)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "sets times with utimensat";
#else
    const auto file = instance("a.json");
    const auto setTime = [&file](long nanoseconds)
    {
        // The first entry is the access time and the second the modification time. Both rewrites
        // get the same whole second, so the test does not depend on how fast it runs or how fine
        // the clock is.
        const timespec times[2] = {{1700000000, 0}, {1700000000, nanoseconds}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0), 0);
    };

    Publication p;
    p.progression = "C:1";
    writeText(file, textOf(p));
    setTime(1000);
    LeaderWatch watch(leader());
    ASSERT_TRUE(watch.poll(now));

    p.progression = "D:1";
    writeText(file, textOf(p));
    // C:1 and D:1 make files of equal size, and the modification times differ by 1000 ns. A
    // comparison by size and whole seconds would miss the change.
    setTime(2000);
    EXPECT_TRUE(watch.poll(now));
    EXPECT_EQ(watch.snapshot().sections[0].chords[0].root, 2);
#endif
}

#if !JUCE_WINDOWS
void makeFifo(const juce::File& file)
{
    // Opening a FIFO for reading normally blocks until something opens it for writing, and nothing
    // here does.
    ASSERT_EQ(::mkfifo(file.getFullPathName().toRawUTF8(), 0600), 0);
}

void makeSymlink(const juce::File& pointee, const juce::File& link)
{
    ASSERT_EQ(::symlink(pointee.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
}

TEST_F(LeaderWatchTest, OutsideFilesCannotBlockOrCrash)
{
    // Declared before the watch, so it is destroyed after it and covers each poll in between.
    const HangGuard guard(std::chrono::seconds(120));
    // With no reader guards, the FIFOs block forever and the nesting crashes.
    const std::string brackets(maxPublicationBytes, '[');
    // The file has exactly the permitted size, so its length does not keep it from the parser, and
    // each bracket opens one more level.
    writeBytes(leaderMade(), brackets);
    writeBytes(instance("deep.json"), brackets);
    makeFifo(instance("x.json"));
    // This device never reaches an end and has no useful file size, so a size check before reading
    // does not limit it.
    makeSymlink(juce::File("/dev/zero"), instance("zero.json"));

    LeaderWatch watch(leader());
    EXPECT_FALSE(watch.poll(now));
    EXPECT_FALSE(watch.isAvailable());

    // mkfifo fails on a path that exists, so the old leader file has to go first.
    ASSERT_TRUE(leader().deleteFile());
    makeFifo(leader());
    EXPECT_FALSE(watch.poll(now + 1));
}

TEST_F(LeaderWatchTest, InstanceLinksAreFollowedButTheLeaderLinkIsNot)
{
    const HangGuard guard(std::chrono::seconds(120));
    // This file lies outside the shared folder, so instance() does not list it.
    made.insert("elsewhere.json");
    const auto target = root.getChildFile("elsewhere.json");
    Publication p;
    p.progression = "E:1";
    writeText(target, textOf(p));
    makeSymlink(target, instance("linked.json"));

    LeaderWatch watch(leader());
    ASSERT_TRUE(watch.poll(now));
    EXPECT_EQ(watch.snapshot().sections[0].progressionText, "E:1");

    p.idKey = "leaderId";
    p.progression = "G:1";
    // Newer content would win at once if either link were accepted, so a poll that returns false
    // shows that neither was.
    p.contentChanged = now + 10;
    writeText(target, textOf(p));
    makeSymlink(target, leaderMade());
    // The leader link is refused, and through the instance link the file now
    // reads as a leader publication without an instanceId: nothing new is
    // offered and the old offer waits out its grace time.
    EXPECT_FALSE(watch.poll(now + 1));
    EXPECT_EQ(watch.snapshot().sections[0].progressionText, "E:1");
}
#endif

TEST(CantheraLocationTest, LeaderSyncFileIsInTheApplicationDataFolder)
{
    // Must exist before the path is asked for, so that the path is worked out from the temporary
    // home and not from the user's own.
    const test::ScopedTemporaryHome home;

    const auto file = leaderSyncFile();

#if JUCE_LINUX
    EXPECT_EQ(file, home.getFolder().getChildFile(".config/TAVREL/Canthera/leader-sync.json"));
#endif
    // Asking for the path must not create folders along it.
    EXPECT_FALSE(home.getFolder().getChildFile(".config").exists());
}
} // namespace
} // namespace Dunvane::CantheraImport
