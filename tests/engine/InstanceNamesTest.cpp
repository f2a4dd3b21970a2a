/*
 * Checks how instance names are made, kept unique, stripped of an old suffix and gathered from
 * peers. The naming functions work on their arguments, so their tests run tables of input and
 * expected text, with SCOPED_TRACE telling which row failed. Collecting peers reads the disk: a
 * fixture builds a folder of peer subfolders with presence.json files that carry a product, a name
 * and a lease end. The scan takes its time from a clock passed in, so leases are written relative
 * to one fixed instant and the real time plays no part.
 */
#include "engine/InstanceNames.h"
#include "support/TemporaryFolders.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace Dunvane;

namespace
{
// The random-name test looks words up in these lists. A word added to the generator must be added
// here too, or that test will fail on the runs that draw it.
const juce::StringArray adjectiveWords{"Amber", "Blue",  "Cedar", "Cloud", "Copper", "Golden", "Ivory", "Lunar",
                                       "Moss",  "Night", "Quiet", "Rose",  "Silver", "Velvet", "Wild",  "Winter"};
const juce::StringArray animalWords{"Badger", "Finch", "Fox",   "Hare", "Heron", "Koi",  "Lynx", "Moth",
                                    "Otter",  "Owl",   "Raven", "Stag", "Swan",  "Tern", "Wolf", "Wren"};

// The size tests use this to reach exact byte lengths. A count of zero or less gives an empty
// text.
juce::String repeated(const juce::String& piece, int count)
{
    juce::String text;

    for (int i = 0; i < count; ++i)
        text << piece;

    return text;
}

// ---------------------------------------------------------------------------

TEST(FreshNameTest, TheNameFollowsTheHashOfTheUpperCaseDigitsOfTheUuid)
{
    // The names are written out, not computed, so a change to the hash, its input or the order of
    // the words shows up as a different name.
    struct Case
    {
        const char* uuid;
        const char* name;
    };

    // Hashing the lower-case digits or the dashed text would give other names
    // for the last two ("Copper Wren", "Moss Moth").
    const std::vector<Case> cases{
        {"01234567-89ab-cdef-0123-456789abcdef", "Amber Koi"},
        {"a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d", "Copper Moth"},
        {"fedcba98-7654-3210-fedc-ba9876543210", "Amber Hare"},
        {"00000000-0000-0000-0000-000000000001", "Blue Badger"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.uuid);
        EXPECT_EQ(makeFreshInstanceName(juce::Uuid(c.uuid)), c.name);
    }
}

TEST(FreshNameTest, ARandomNameIsAnAdjectiveAndAnAnimal)
{
    // The lists above give 16 x 16 = 256 pairs, so 50 draws sample the names and do not cover
    // them.
    for (int i = 0; i < 50; ++i)
    {
        const auto name = makeFreshInstanceName();
        SCOPED_TRACE(name.toStdString());

        const auto space = name.indexOfChar(' ');
        // indexOfChar gives -1 when there is no space, and 0 would mean an empty adjective.
        // Stopping here keeps the substring calls below from working with such an index.
        ASSERT_GT(space, 0);
        EXPECT_TRUE(adjectiveWords.contains(name.substring(0, space), false));
        // Whatever follows the first space must be one listed word, so a trailing number or suffix
        // fails here. The false argument keeps upper and lower case distinct.
        EXPECT_TRUE(animalWords.contains(name.substring(space + 1), false));
    }
}

// ---------------------------------------------------------------------------

TEST(UniqueInstanceNameTest, AppendsTheFirstFreeNumberOrKeepsTheName)
{
    // Ends up with the plain name and the numbers 2 to 998, which leaves 999 as the one free
    // candidate. all999 takes that one away as well.
    juce::StringArray upTo998{"Quiet Owl"};

    for (int k = 2; k <= 998; ++k)
        upTo998.add("Quiet Owl " + juce::String(k));

    juce::StringArray all999 = upTo998;
    all999.add("Quiet Owl 999");

    struct Case
    {
        const char* label;
        juce::String name;
        juce::StringArray taken;
        juce::String expected;
    };

    // The plain name is tried first, then 2 and upwards, and the lowest free number wins: with
    // "Quiet Owl" and "Quiet Owl 3" taken, the answer is 2. Once 2 to 999 are used up the name
    // comes back unchanged, so a caller can't count on the result being unique.
    const std::vector<Case> cases{
        {"free", "Quiet Owl", {"Blue Fox"}, "Quiet Owl"},
        {"nothing taken", "Quiet Owl", {}, "Quiet Owl"},
        {"case counts", "Quiet Owl", {"quiet owl"}, "Quiet Owl"},
        {"taken once", "Quiet Owl", {"Quiet Owl"}, "Quiet Owl 2"},
        {"taken with 2", "Quiet Owl", {"Quiet Owl", "Quiet Owl 2"}, "Quiet Owl 3"},
        {"gap is filled", "Quiet Owl", {"Quiet Owl", "Quiet Owl 3"}, "Quiet Owl 2"},
        {"numbered name only", "Quiet Owl", {"Quiet Owl 2"}, "Quiet Owl"},
        {"last candidate", "Quiet Owl", upTo998, "Quiet Owl 999"},
        {"every candidate taken", "Quiet Owl", all999, "Quiet Owl"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(makeUniqueInstanceName(c.name, c.taken), c.expected);
    }
}

TEST(UniqueInstanceNameTest, NoCandidateIsLongerThan256Utf8Bytes)
{
    const auto bytes254 = repeated("a", 254);
    const auto bytes255 = repeated("a", 255);
    // 127 two-byte characters: 254 bytes. 128 of them: 256 bytes, though only 128 characters.
    const auto accented254 = repeated(juce::String::charToString(0xe9), 127);
    // Counted in characters, this name plus " 2" would be 130 long and fit. Counted in bytes it is
    // 258 and does not.
    const auto accented256 = repeated(juce::String::charToString(0xe9), 128);

    struct Case
    {
        const char* label;
        juce::String name;
        juce::StringArray taken;
        juce::String expected;
    };

    // The limit applies to the name together with its number. 254 bytes plus " 2" makes 256 and
    // fits, while " 10" makes 257, so with 2 to 9 taken the search ends and the name is returned
    // as it was. From 255 bytes even " 2" is too long.
    const std::vector<Case> cases{
        {"255 bytes", bytes255, {bytes255}, bytes255},
        {"254 bytes fits with one digit", bytes254, {bytes254}, bytes254 + " 2"},
        {"254 bytes stops before two digits",
         bytes254,
         {bytes254, bytes254 + " 2", bytes254 + " 3", bytes254 + " 4", bytes254 + " 5", bytes254 + " 6",
          bytes254 + " 7", bytes254 + " 8", bytes254 + " 9"},
         bytes254},
        {"two-byte characters, 254 bytes", accented254, {accented254}, accented254 + " 2"},
        {"two-byte characters, 256 bytes", accented256, {accented256}, accented256},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(makeUniqueInstanceName(c.name, c.taken), c.expected);
    }
}

// ---------------------------------------------------------------------------

TEST(LegacyNameSuffixTest, OnlyAnAdjectiveAnAnimalAndFourUpperCaseHexDigitsLoseTheSuffix)
{
    struct Case
    {
        const char* name;
        const char* expected;
    };

    // The whole text has to match: a listed adjective, one space, a listed animal, one space and
    // four digits from 0-9 or A-F. The rows after the first three break that pattern somewhere and
    // must come back untouched, since a looser match would cut into a name like "My Quiet Owl
    // 3F2A".
    const std::vector<Case> cases{
        {"Quiet Owl 3F2A", "Quiet Owl"},
        {"Amber Badger 0000", "Amber Badger"},
        {"Winter Wren FFFF", "Winter Wren"},
        {"Quiet Owl 3f2a", "Quiet Owl 3f2a"},
        {"Quiet Owls 3F2A", "Quiet Owls 3F2A"},
        {"My Quiet Owl 3F2A", "My Quiet Owl 3F2A"},
        {"quiet Owl 3F2A", "quiet Owl 3F2A"},
        {"Quiet Owl 3G2A", "Quiet Owl 3G2A"},
        {"Quiet Owl 3F2", "Quiet Owl 3F2"},
        {"Quiet Owl 3F2AB", "Quiet Owl 3F2AB"},
        {"Quiet Owl ", "Quiet Owl "},
        {"Quiet  Owl 3F2A", "Quiet  Owl 3F2A"},
        {" Quiet Owl 3F2A", " Quiet Owl 3F2A"},
        {"Owl Quiet 3F2A", "Owl Quiet 3F2A"},
        {"Quiet Owl", "Quiet Owl"},
        {"Quiet", "Quiet"},
        {"", ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stripLegacyNameSuffix(c.name), c.expected);
    }
}

// ---------------------------------------------------------------------------

constexpr juce::int64 fixedNowMs = 1'700'000'000'000;
constexpr juce::int64 int64Max = std::numeric_limits<juce::int64>::max();

// The JSON is joined from text, so leaseText lands without quotes and a caller can pass a number,
// a quoted string or a literal too big for an integer. Nothing is escaped, so product and name
// must not contain quotes or backslashes.
juce::String presence(const juce::String& product, const juce::String& name, const juce::String& leaseText)
{
    return "{\"product\": \"" + product + "\", \"instanceName\": \"" + name + "\", \"leaseUntilMs\": " + leaseText
           + "}";
}

// The lease ends 1000 ms after the fixed time, so this peer counts under the default clock of
// collect().
juce::String livePresence(const juce::String& name)
{
    return presence("Dunvane", name, juce::String(fixedNowMs + 1000));
}

// Gives each test its own temporary folder with an "instances" folder inside. Things that must lie
// outside the scanned location, such as link targets, go directly under root.
class PeerNamesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        instances = root.getChildFile("instances");
        // A fatal failure in SetUp keeps the test body from running without the folder.
        ASSERT_TRUE(instances.createDirectory());
    }

    // May be called again for the same id, because createDirectory succeeds on a folder that
    // exists. EXPECT is used since ASSERT can't leave a function that returns a value.
    juce::File peerFolder(const juce::String& id)
    {
        const auto folder = instances.getChildFile(id);
        EXPECT_TRUE(folder.createDirectory());
        return folder;
    }

    // A second call with the same id replaces the earlier text, which the size and lease tests
    // rely on.
    void addPeer(const juce::String& id, const juce::String& presenceText)
    {
        EXPECT_TRUE(peerFolder(id).getChildFile("presence.json").replaceWithText(presenceText));
    }

    // With the default empty ownId no peer folder is skipped. The clock handed over returns nowMs
    // however often it is asked.
    juce::StringArray collect(const juce::String& ownId = {}, juce::int64 nowMs = fixedNowMs)
    {
        return collectPeerInstanceNames(ownId, instances, [nowMs] { return nowMs; });
    }

    Dunvane::test::TemporaryFolder temporary{"peer-names-"};
    // Members are initialised in the order they are declared, so this must stay below temporary,
    // which it reads.
    const juce::File root = temporary.get();
    juce::File instances;
};

TEST_F(PeerNamesTest, OnlyLiveDunvanePeersCount)
{
    addPeer("live", livePresence("Quiet Owl"));
    addPeer("ended-a-millisecond-ago", presence("Dunvane", "Blue Fox", juce::String(fixedNowMs - 1)));
    addPeer("ends-now", presence("Dunvane", "Cedar Hare", juce::String(fixedNowMs)));
    // A lease has to end strictly after now: one ending at now is over, and one ending a
    // millisecond later still counts.
    addPeer("ends-next-millisecond", presence("Dunvane", "Moss Tern", juce::String(fixedNowMs + 1)));
    addPeer("other-product", presence("Canthera", "Rose Stag", juce::String(fixedNowMs + 1000)));
    addPeer("product-case", presence("dunvane", "Wild Wolf", juce::String(fixedNowMs + 1000)));

    auto names = collect();
    // The order in which folders are listed is not fixed, so the names are sorted before they are
    // compared.
    names.sort(false);

    EXPECT_EQ(names, juce::StringArray({"Moss Tern", "Quiet Owl"}));
}

TEST_F(PeerNamesTest, TheOwnFolderIsSkippedByExactName)
{
    addPeer("own-id", livePresence("Quiet Owl"));
    // This needs a case-sensitive file system. Otherwise both ids would mean one folder, and this
    // call would overwrite the first peer.
    addPeer("OWN-ID", livePresence("Blue Fox"));

    EXPECT_EQ(collect("own-id"), juce::StringArray({"Blue Fox"}));

    auto withoutOwnId = collect();
    withoutOwnId.sort(false);
    EXPECT_EQ(withoutOwnId, juce::StringArray({"Blue Fox", "Quiet Owl"}));
}

TEST_F(PeerNamesTest, ANameListedByTwoPeersAppearsOnceAndCaseCounts)
{
    addPeer("a", livePresence("Quiet Owl"));
    addPeer("b", livePresence("Quiet Owl"));
    addPeer("c", livePresence("quiet owl"));

    auto names = collect();
    names.sort(false);

    EXPECT_EQ(names, juce::StringArray({"Quiet Owl", "quiet owl"}));
}

TEST_F(PeerNamesTest, AMissingOrNonFolderInstancesLocationGivesNoPeers)
{
    const auto missing = root.getChildFile("missing");
    EXPECT_TRUE(collectPeerInstanceNames({}, missing, [] { return fixedNowMs; }).isEmpty());

    const auto file = root.getChildFile("a-file");
    // The file holds a presence that would count in a peer folder, so the empty result comes from
    // the location being no folder and not from its content.
    ASSERT_TRUE(file.replaceWithText(livePresence("Quiet Owl")));
    EXPECT_TRUE(collectPeerInstanceNames({}, file, [] { return fixedNowMs; }).isEmpty());
}

TEST_F(PeerNamesTest, UnusablePresenceFilesContributeNothingAndTheScanGoesOn)
{
    struct Case
    {
        const char* id;
        juce::String text;
    };

    // Each text lacks one thing a usable presence needs. "cut-off", for instance, loses its last
    // two digits and the closing brace, and "lease-as-text" has a time far in the future that is
    // refused because it is a string.
    const std::vector<Case> cases{
        {"not-json", "Quiet Owl"},
        {"cut-off", livePresence("Cedar Hare").dropLastCharacters(3)},
        {"array", "[" + livePresence("Cedar Hare") + "]"},
        {"no-product", "{\"instanceName\": \"Cedar Hare\", \"leaseUntilMs\": " + juce::String(fixedNowMs + 1000) + "}"},
        {"no-name", "{\"product\": \"Dunvane\", \"leaseUntilMs\": " + juce::String(fixedNowMs + 1000) + "}"},
        {"no-lease", "{\"product\": \"Dunvane\", \"instanceName\": \"Cedar Hare\"}"},
        {"name-not-text",
         "{\"product\": \"Dunvane\", \"instanceName\": 7, \"leaseUntilMs\": " + juce::String(fixedNowMs + 1000) + "}"},
        {"lease-as-text", presence("Dunvane", "Cedar Hare", "\"99999999999999\"")},
        {"empty", ""},
    };

    for (const auto& c : cases)
        addPeer(c.id, c.text);

    addPeer("good", livePresence("Quiet Owl"));
    peerFolder("no-presence-file");
    // A folder can carry the file's name, and a plain file can lie among the peer folders. Neither
    // may end the scan or add a name.
    ASSERT_TRUE(peerFolder("presence-is-a-folder").getChildFile("presence.json").createDirectory());
    ASSERT_TRUE(instances.getChildFile("loose-file").replaceWithText(livePresence("Blue Fox")));

    EXPECT_EQ(collect(), juce::StringArray({"Quiet Owl"}));
}

TEST_F(PeerNamesTest, PresenceFilesAreReadUpTo64KiB)
{
    const auto text = livePresence("Quiet Owl");
    // Spaces after the closing brace are still valid JSON, so the padding changes the size and
    // nothing else. One byte over the limit must drop the whole file: reading just the first part
    // would still give a complete object and a name.
    const auto padding = static_cast<int>(maxPresenceFileBytes - text.getNumBytesAsUTF8());

    addPeer("at-limit", text + repeated(" ", padding));
    EXPECT_EQ(collect(), juce::StringArray({"Quiet Owl"}));

    addPeer("at-limit", text + repeated(" ", padding + 1));
    EXPECT_TRUE(collect().isEmpty());
}

TEST_F(PeerNamesTest, AFifoNamedPresenceJsonDoesNotBlockTheScan)
{
    const auto fifo = peerFolder("fifo").getChildFile("presence.json");
    // Opening a FIFO for reading normally waits for a writer, and none comes here, so a scan that
    // simply opened it would hang and not fail. Mode 0600 lets the owner read it, so permissions
    // are not what keeps it out.
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    addPeer("good", livePresence("Quiet Owl"));

    EXPECT_EQ(collect(), juce::StringArray({"Quiet Owl"}));
}

TEST_F(PeerNamesTest, LinkedPeerFoldersAreFollowedButLinkedPresenceFilesAreNot)
{
    const auto elsewhere = root.getChildFile("elsewhere");
    ASSERT_TRUE(elsewhere.createDirectory());
    ASSERT_TRUE(elsewhere.getChildFile("presence.json").replaceWithText(livePresence("Quiet Owl")));
    // The link stands where a peer folder would, and the presence.json behind it is a regular
    // file, so its name counts. In the second setup the folder is real and the file itself is the
    // link, which is refused.
    ASSERT_TRUE(elsewhere.createSymbolicLink(instances.getChildFile("linked-folder"), false));

    const auto target = root.getChildFile("target.json");
    ASSERT_TRUE(target.replaceWithText(livePresence("Blue Fox")));
    ASSERT_TRUE(target.createSymbolicLink(peerFolder("linked-file").getChildFile("presence.json"), false));

    EXPECT_EQ(collect(), juce::StringArray({"Quiet Owl"}));
}

// A lease of 1e300 is held at INT64_MAX - 1, so it is live at INT64_MAX - 2 and over at INT64_MAX
// - 1. Negative stamps become 0, which is not later than a clock at 0. Fractions are cut off:
// 1700000000000.9 becomes the current millisecond and is over, while 1700000000001.5 is one
// millisecond ahead and counts.
TEST_F(PeerNamesTest, ExtremeLeaseStampsAreClampedRatherThanOverflowing)
{
    struct Case
    {
        const char* leaseText;
        juce::int64 nowMs;
        bool counts;
    };

    // Stamps are held inside [0, INT64_MAX - 1]; a value JSON parsing refuses
    // (more than 18 integer digits) makes the whole file unusable.
    const std::vector<Case> cases{
        {"1e300", int64Max - 2, true},
        {"1e300", int64Max - 1, false},
        {"9.3e18", int64Max - 2, true},
        {"1e400", int64Max - 2, true},
        {"9223372036854775807", 0, false},
        {"999999999999999999", 999999999999999998, true},
        {"-5", 0, false},
        {"-1e300", 0, false},
        {"1700000000000.9", fixedNowMs, false},
        {"1700000000001.5", fixedNowMs, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.leaseText);
        addPeer("peer", presence("Dunvane", "Quiet Owl", c.leaseText));
        EXPECT_EQ(collect({}, c.nowMs).size(), c.counts ? 1 : 0);
    }
}

// ---------------------------------------------------------------------------

TEST(InstanceNameTest, TheDefaultInstancesFolderIsTheBridgesSharedFolder)
{
    // Just the end of the path is compared, because the part above it can differ between machines.
    const auto folder = defaultInstancesFolder();
    EXPECT_TRUE(folder.getFullPathName().endsWith("TAVREL/MCP/bridge/v1/instances"));
}
} // namespace
