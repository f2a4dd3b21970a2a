/*
 * Checks how SharedAutoAdvance instances follow each other through one JSON file in a temporary
 * folder. A test creates its instances, lets one publish or writes the file by hand as a peer,
 * calls pollSharedFile on the other and then looks at what its callbacks recorded. Creation order
 * matters, because an instance does not apply a state that was already in the file when it was
 * made. Clocks are plain integers the test changes, so the stamps that decide which change is
 * newer are predictable. The parser and the name normalising are also tested directly, without
 * files or instances.
 */
#include "kit/SharedAutoAdvance.h"

#include "kit/Json.h"
#include "support/FolderEntries.h"
#include "support/JsonKeys.h"
#include "support/TemporaryFolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using tavrel::SharedAutoAdvance;

// Default names for make. The hand-written JSON lists the same three, so a change refused there is
// refused for its stamp or source and not for its names.
const juce::StringArray songNames{"Intro", "Verse", "Chorus"};

// Keeps the two callbacks apart: a change with a section is expected in sections alone, together
// with its on/off value, and one without a section in autoAdvance alone. The callbacks hold a
// reference to it, so it has to outlive the instance.
struct Calls
{
    std::vector<bool> autoAdvance;
    std::vector<std::pair<int, bool>> sections;

    bool none() const
    {
        return autoAdvance.empty() && sections.empty();
    }
};

// A parse failure is recorded but does not end the test; the caller goes on with an empty value
// whose properties read as void.
juce::var parseText(const juce::String& text)
{
    juce::var value;
    EXPECT_TRUE(tavrel::json::parse(text, value).wasOk()) << text;
    return value;
}

// Keeps the nine permission bits and drops the file type, so results compare directly with values
// such as 0600. A failed stat gives 0, which matches none of the expected modes.
mode_t permissionsOf(const juce::File& entry)
{
    struct stat info
    {
    };
    return ::stat(entry.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

class SharedAutoAdvanceTest : public ::testing::Test
{
protected:
    // The instances start their poll timers, which need a message manager;
    // the tests poll by hand, so no message loop runs.
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    // Builds the path only. The Shared folder does not exist yet, which the tests on folder
    // creation and on failed publishing depend on.
    void SetUp() override
    {
        file = folder.getChildFile("Shared").getChildFile("auto-advance.json");
    }

    // An instance on the shared file with its own clock, the song's names and
    // callbacks that record into calls.
    std::unique_ptr<SharedAutoAdvance> make(Calls& calls, juce::int64& clock,
                                            const juce::StringArray& names = songNames, const juce::String& id = {})
    {
        // The clock is captured by reference, so a test can move it after the instance exists; the
        // integer must outlive the instance.
        auto instance = std::make_unique<SharedAutoAdvance>(
            file, [&clock] { return clock; }, id);
        // Names are captured by value because callers pass temporaries, which are gone by the time
        // a poll or publish asks for them.
        instance->sectionNames = [names] { return names; };
        instance->onAutoAdvanceChanged = [&calls](bool on) { calls.autoAdvance.push_back(on); };
        instance->onSectionChanged = [&calls](int section, bool on) { calls.sections.emplace_back(section, on); };
        return instance;
    }

    // A peer's write, made by hand.
    void writeFile(const juce::String& text)
    {
        // The folder is created here because a test may write as a peer before any instance has
        // published. A failed ASSERT leaves this helper only, not the calling test.
        ASSERT_TRUE(file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE(file.replaceWithText(text));
    }

    juce::int64 writtenStamp()
    {
        // Goes through the JSON reader, so it suits stamps of up to 18 digits; use
        // writtenStampText when the digits themselves matter.
        return static_cast<juce::int64>(parseText(file.loadFileAsString())["changedAtMs"]);
    }

    // The stamp as written; stamps of 19 digits are beyond what the JSON reader takes.
    juce::String writtenStampText()
    {
        // Cuts at the next comma, which works because published files have the source after the
        // stamp.
        return file.loadFileAsString()
            .fromFirstOccurrenceOf("\"changedAtMs\":", false, false)
            .upToFirstOccurrenceOf(",", false, false)
            .trim();
    }

    // Declared before folder, which is initialised from it; members are initialised in declaration
    // order.
    Dunvane::test::TemporaryFolder temporary{"dunvane-auto-advance-"};
    const juce::File folder = temporary.get();
    juce::File file;
    // Both clocks start equal, so a reply to a change stamped 1000 counts as newer only because
    // publish goes above the known stamp, to 1001.
    juce::int64 clockA = 1000;
    juce::int64 clockB = 1000;
    Calls callsA;
    Calls callsB;
};

TEST_F(SharedAutoAdvanceTest, SectionChoiceIsWrittenAsOneLineAndReachesOnlyThePeer)
{
    auto a = make(callsA, clockA);
    auto b = make(callsB, clockB);

    a->publish(false, 2);

    juce::MemoryBlock bytes;
    ASSERT_TRUE(file.loadFileAsData(bytes));
    const auto text = bytes.toString();
    // The size is asserted first so that reading bytes[0] below stays in range.
    ASSERT_GE(bytes.getSize(), 3u);
    EXPECT_NE(static_cast<unsigned char>(bytes[0]), 0xefu) << "no byte-order mark";
    EXPECT_FALSE(text.containsAnyOf("\r\n"));

    const auto value = parseText(text);
    ASSERT_NE(value.getDynamicObject(), nullptr);
    EXPECT_EQ(Dunvane::test::keysOf(value),
              juce::StringArray({"autoAdvance", "changedAtMs", "source", "sections", "section"}));
    EXPECT_FALSE(static_cast<bool>(value["autoAdvance"]));
    EXPECT_EQ(static_cast<juce::int64>(value["changedAtMs"]), 1000);
    EXPECT_EQ(value["source"].toString(), a->getSourceId());
    EXPECT_EQ(static_cast<int>(value["section"]), 2);
    ASSERT_TRUE(value["sections"].isArray());
    EXPECT_EQ(value["sections"].size(), 3);
    EXPECT_EQ(value["sections"][1].toString(), "Verse");

    // A real id: 32 lower-case hex digits, the UUID's version nibble 4, and
    // one per instance.
    const auto id = a->getSourceId();
    EXPECT_EQ(id.length(), 32);
    EXPECT_TRUE(id.containsOnly("0123456789abcdef")) << id;
    // Without dashes, the UUID's groups of 8 and 4 digits come first, which puts the version digit
    // at index 12.
    EXPECT_EQ(id[12], '4');
    EXPECT_NE(id, b->getSourceId());

    // The first poll delivers the change to b, a's poll meets its own write, and b's second poll
    // meets a stamp it has already applied. One entry in callsB and none in callsA therefore
    // covers both the echo and the repeat.
    b->pollSharedFile();
    a->pollSharedFile();
    b->pollSharedFile();

    EXPECT_TRUE(callsA.none());
    EXPECT_TRUE(callsB.autoAdvance.empty());
    EXPECT_EQ(callsB.sections, (std::vector<std::pair<int, bool>>{{2, false}}));
}

TEST_F(SharedAutoAdvanceTest, AutoAdvanceToggleCarriesNoSectionAndReachesThePeer)
{
    auto a = make(callsA, clockA);
    auto b = make(callsB, clockB);

    // A section of -1 means that no section was chosen; the key is then left out of the file
    // instead of being written as -1.
    a->publish(true, -1);

    EXPECT_FALSE(parseText(file.loadFileAsString()).hasProperty("section"));
    b->pollSharedFile();
    EXPECT_EQ(callsB.autoAdvance, std::vector<bool>{true});
    EXPECT_TRUE(callsB.sections.empty());
}

TEST_F(SharedAutoAdvanceTest, NewInstanceAppliesOnlyLaterChanges)
{
    auto a = make(callsA, clockA);
    a->publish(true, 1);

    Calls callsC;
    // c's clock is far behind the stamp 1000 in the file, so ignoring that state cannot come from
    // c's own time. The second publish is stamped 1001, above what c found, and is applied.
    juce::int64 clockC = 0;
    auto c = make(callsC, clockC);
    c->pollSharedFile();
    EXPECT_TRUE(callsC.none());

    a->publish(false, 0);
    c->pollSharedFile();
    EXPECT_EQ(callsC.sections, (std::vector<std::pair<int, bool>>{{0, false}}));
}

TEST_F(SharedAutoAdvanceTest, StampsKeepRisingWhenTheClockGoesBack)
{
    auto a = make(callsA, clockA);

    a->publish(true, -1);
    const auto first = writtenStamp();
    // With the clock at 500, publish has to use the last stamp plus one: 1001, not 500. Otherwise
    // peers that know 1000 would treat the new change as stale.
    clockA = 500;
    a->publish(false, -1);

    EXPECT_EQ(first, 1000);
    EXPECT_EQ(writtenStamp(), first + 1);

    // A writer whose clock lags behind a stamp it found in the file still
    // writes one more than that stamp.
    auto b = make(callsB, clockB);
    // b has not polled, yet its stamp must be 1002: one above the 1001 in the file, not its own
    // clock's 10.
    clockB = 10;
    b->publish(true, -1);
    EXPECT_EQ(writtenStamp(), first + 2);
}

TEST_F(SharedAutoAdvanceTest, StaleOrOwnStampsAreNotApplied)
{
    // The id is fixed so that the hand-written file further down can carry it as its source.
    auto b = make(callsB, clockB, songNames, "0123456789abcdef0123456789abcdef");
    writeFile(R"({"autoAdvance":true,"changedAtMs":2000,"source":"peer","sections":["Intro","Verse","Chorus"]})");
    b->pollSharedFile();
    // Proves that b does apply a peer's change here; without this, the refusals that follow could
    // pass for an unrelated reason.
    ASSERT_EQ(callsB.autoAdvance, std::vector<bool>{true});

    // New text, but the stamp does not rise: ignored.
    writeFile(R"({"autoAdvance":false,"changedAtMs":2000,"source":"peer","sections":["Intro","Verse","Chorus"]})");
    b->pollSharedFile();
    writeFile(R"({"autoAdvance":false,"changedAtMs":1999,"source":"peer","sections":["Intro","Verse","Chorus"]})");
    b->pollSharedFile();

    // B's own id in the file is never applied, whatever the stamp.
    writeFile(R"({"autoAdvance":false,"changedAtMs":900000,"source":"0123456789abcdef0123456789abcdef",)"
              R"("sections":["Intro","Verse","Chorus"]})");
    b->pollSharedFile();

    EXPECT_EQ(callsB.autoAdvance, std::vector<bool>{true});
    EXPECT_TRUE(callsB.sections.empty());
}

TEST_F(SharedAutoAdvanceTest, SectionNamesMustMatchAfterNormalising)
{
    // One publisher and receiver pair; applied says whether the receiver should accept the
    // publisher's change.
    struct Case
    {
        const char* name;
        juce::StringArray publisher;
        juce::StringArray receiver;
        bool applied;
    };

    // Names are compared position by position after trimming and lower-casing, so order and length
    // count. In the last case both lists become two empty names: they match, and a list of unnamed
    // sections is not an empty list.
    const std::vector<Case> cases{
        {"case and blanks ignored", songNames, {"intro ", " VERSE", "chorus"}, true},
        {"inner blank matters", {"Verse 1"}, {"Verse1"}, false},
        {"shorter list", songNames, {"Intro", "Verse"}, false},
        {"longer list", songNames, {"Intro", "Verse", "Chorus", "Outro"}, false},
        {"other order", songNames, {"Verse", "Intro", "Chorus"}, false},
        {"unnamed sections", {"", " "}, {" ", ""}, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Removes the previous case's state, so the new pair starts without a known stamp.
        file.deleteFile();
        Calls publisherCalls;
        Calls receiverCalls;
        // Both instances exist before the publish; a receiver made afterwards would take the state
        // as already known and ignore it, even with matching names.
        auto publisher = make(publisherCalls, clockA, c.publisher);
        auto receiver = make(receiverCalls, clockB, c.receiver);

        ++clockA;
        publisher->publish(true, 0);
        receiver->pollSharedFile();

        EXPECT_EQ(receiverCalls.sections.size(), c.applied ? 1u : 0u);
        // The change carries section 0, so it must not show up as a plain toggle whether or not
        // the names match.
        EXPECT_TRUE(receiverCalls.autoAdvance.empty());
    }
}

TEST_F(SharedAutoAdvanceTest, WithoutProviderEveryChangeAppliesButNotTheReverse)
{
    auto a = make(callsA, clockA);
    // Without a provider, a writes no names and has none to compare with, so it accepts b's change
    // below whatever names that carries.
    a->sectionNames = nullptr;
    auto b = make(callsB, clockB);

    a->publish(false, 1);
    EXPECT_FALSE(parseText(file.loadFileAsString()).hasProperty("sections"));

    // B has names to compare and the file has none: ignored.
    b->pollSharedFile();
    EXPECT_TRUE(callsB.none());

    b->publish(true, 2);
    a->pollSharedFile();
    EXPECT_EQ(callsA.sections, (std::vector<std::pair<int, bool>>{{2, true}}));
}

TEST_F(SharedAutoAdvanceTest, EmptyNameListPublishesNothingAndAppliesNothing)
{
    // A provider that returns an empty list is not the same as no provider: it blocks both
    // publishing and applying, where a null provider only drops the name check.
    auto empty = make(callsA, clockA, juce::StringArray());
    empty->publish(true, 0);
    EXPECT_FALSE(file.exists());

    auto peer = make(callsB, clockB);
    peer->publish(true, 0);
    // Kept as text, so that any rewrite by the empty instance would show, even one that changed
    // nothing but the stamp.
    const auto written = file.loadFileAsString();

    empty->publish(false, 1);
    empty->pollSharedFile();

    EXPECT_EQ(file.loadFileAsString(), written);
    EXPECT_TRUE(callsA.none());
}

TEST_F(SharedAutoAdvanceTest, MissingFoldersAreCreatedPrivately)
{
    auto a = make(callsA, clockA);
    a->publish(true, -1);

    EXPECT_EQ(permissionsOf(file.getParentDirectory()), 0700u);
    EXPECT_EQ(permissionsOf(file), 0600u);
    // A single entry means that publishing leaves no temporary or lock file next to the shared
    // one.
    EXPECT_EQ(Dunvane::test::entriesIn(file.getParentDirectory()).size(), 1);
}

TEST_F(SharedAutoAdvanceTest, FailedPublishKeepsWhatTheInstanceKnows)
{
    // A file where the folder should be: nothing can be written.
    ASSERT_TRUE(file.getParentDirectory().replaceWithText("not a folder"));
    auto a = make(callsA, clockA);
    a->publish(true, -1);
    EXPECT_TRUE(file.getParentDirectory().existsAsFile());

    // Once the folder is there, a peer's change with a small stamp still applies.
    ASSERT_TRUE(file.getParentDirectory().deleteFile());
    // Stamp 1 is the point of the test: had the failed publish kept its stamp of 1000 as known,
    // this change would look stale and be dropped.
    writeFile(R"({"autoAdvance":true,"changedAtMs":1,"source":"peer","sections":["Intro","Verse","Chorus"]})");
    a->pollSharedFile();
    EXPECT_EQ(callsA.autoAdvance, std::vector<bool>{true});
}

TEST_F(SharedAutoAdvanceTest, EmptyFileDisablesPollingAndPublishing)
{
    // With no path there is nothing to watch, so the timer must not start, and publish and poll
    // must simply return. The instance made on a real path below shows that the timer otherwise
    // runs.
    SharedAutoAdvance none{juce::File(), [] { return juce::int64{1000}; }};
    EXPECT_FALSE(none.isTimerRunning());
    none.publish(true, 0);
    none.pollSharedFile();

    auto watching = make(callsA, clockA);
    EXPECT_TRUE(watching->isTimerRunning());
}

TEST(SharedAutoAdvanceParse, ReadsTheFileFields)
{
    // For invalid rows the expected stamp and section are the defaults of a state that was not
    // read, 0 and -1.
    struct Case
    {
        const char* name;
        const char* text;
        bool valid;
        juce::int64 changedAtMs;
        int section;
    };

    constexpr auto maxStamp = SharedAutoAdvance::maxStamp;
    constexpr auto int32Max = std::numeric_limits<juce::int32>::max();
    constexpr auto int32Min = std::numeric_limits<juce::int32>::min();

    // Out-of-range numbers are clamped, not wrapped or refused: 123456789012 becomes the int32
    // maximum 2147483647, and a stamp of -5 becomes 0. Fractions are cut, so 2.7 gives section 2.
    // Numbers given as text follow the same limits.
    const std::vector<Case> cases{
        {"plain", R"({"autoAdvance":true,"changedAtMs":42,"section":3})", true, 42, 3},
        {"no section", R"({"autoAdvance":true,"changedAtMs":42})", true, 42, -1},
        {"fractional section", R"({"autoAdvance":true,"changedAtMs":42,"section":2.7})", true, 42, 2},
        {"int64 maximum stamp", R"({"autoAdvance":true,"changedAtMs":9.223372036854775807e18})", true, maxStamp, -1},
        {"huge stamp", R"({"autoAdvance":true,"changedAtMs":1e300})", true, maxStamp, -1},
        {"negative stamp", R"({"autoAdvance":true,"changedAtMs":-5})", true, 0, -1},
        {"stamp as text", R"({"autoAdvance":true,"changedAtMs":"99999999999999999999999"})", true, maxStamp, -1},
        {"huge section", R"({"autoAdvance":true,"changedAtMs":1,"section":1e300})", true, 1, int32Max},
        {"very negative section", R"({"autoAdvance":true,"changedAtMs":1,"section":-1e300})", true, 1, int32Min},
        {"int64 section", R"({"autoAdvance":true,"changedAtMs":1,"section":123456789012})", true, 1, int32Max},
        {"section as text", R"({"autoAdvance":true,"changedAtMs":1,"section":"-99999999999999999999"})", true, 1,
         int32Min},
        // The JSON reader refuses integers of more than 18 digits outright.
        {"19-digit stamp", R"({"autoAdvance":true,"changedAtMs":9223372036854775807})", false, 0, -1},
        {"no stamp", R"({"autoAdvance":true})", false, 0, -1},
        {"no auto-advance", R"({"changedAtMs":5})", false, 0, -1},
        {"array", R"([{"autoAdvance":true,"changedAtMs":5}])", false, 0, -1},
        {"not JSON", "auto-advance", false, 0, -1},
        {"empty", "", false, 0, -1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto state = tavrel::parseAutoAdvanceState(c.text);
        EXPECT_EQ(state.valid, c.valid);
        // Valid rows all hold true and invalid ones must fall back to false, so the valid column
        // doubles as the expected value.
        EXPECT_EQ(state.autoAdvance, c.valid);
        EXPECT_EQ(state.changedAtMs, c.changedAtMs);
        EXPECT_EQ(state.section, c.section);
    }

    const auto full = tavrel::parseAutoAdvanceState(
        R"({"autoAdvance":false,"changedAtMs":7,"source":"abc","sections":["A",2,null]})");
    EXPECT_TRUE(full.hasSections);
    EXPECT_EQ(full.source, "abc");
    // Entries that are not text keep their place: 2 reads as "2" and null as an empty name.
    // Dropping them would shift later names and change the length that peers compare.
    EXPECT_EQ(full.sections, juce::StringArray({"A", "2", ""}));
    EXPECT_FALSE(tavrel::parseAutoAdvanceState(R"({"autoAdvance":1,"changedAtMs":7,"sections":{}})").hasSections);

    // Values without text read as absent: an object would give "Object 0x"
    // and a heap address, new on every read.
    const auto objects = tavrel::parseAutoAdvanceState(
        R"({"autoAdvance":false,"changedAtMs":7,"source":{"id":"abc"},"sections":["A",{"name":"B"},["C"]]})");
    EXPECT_EQ(objects.source, "");
    EXPECT_EQ(objects.sections, juce::StringArray({"A", "", ""}));
}

TEST(SharedAutoAdvanceNames, NormalisingTrimsAndLowerCases)
{
    EXPECT_EQ(tavrel::normaliseSectionNames({" Verse\t", "CHORUS", "", "Verse 1"}),
              juce::StringArray({"verse", "chorus", "", "verse 1"}));
}

// No stamp a file can hold stops the instances from following each other:
// after it, a change that one publishes still reaches the other, and every
// stamp written is one the reader takes.
TEST_F(SharedAutoAdvanceTest, NoStampStopsTheSyncing)
{
    // Inserted into the JSON as they stand, which is why the text variant brings its own quotes.
    // The 19-digit entry makes the whole file unreadable, while the others parse to a very large,
    // a moderate or a negative stamp.
    const std::vector<const char*> stamps{"1e19",
                                          "1e300",
                                          R"("99999999999999999999999")",
                                          "9.223372036854775807e18",
                                          "9223372036854775807",
                                          "999999999999999999",
                                          "86401000",
                                          "-5"};

    for (const auto* stamp : stamps)
    {
        SCOPED_TRACE(stamp);
        file.deleteFile();
        Calls a;
        Calls b;
        juce::int64 clock = 1000;
        // Made before the file is written, so its stamp reaches them through a poll, as it would
        // from a running peer. Both share one clock.
        auto first = make(a, clock);
        auto second = make(b, clock);

        writeFile(juce::String(R"({"autoAdvance":true,"changedAtMs":)") + stamp
                  + R"(,"source":"peer","sections":["Intro","Verse","Chorus"]})");
        first->pollSharedFile();
        second->pollSharedFile();

        // The second round shows that the stamps written in the first do not block the syncing
        // either.
        for (int round = 0; round < 2; ++round)
        {
            clock += 10;
            b.sections.clear();
            first->publish(false, 1);
            EXPECT_TRUE(tavrel::parseAutoAdvanceState(file.loadFileAsString()).valid) << writtenStampText();
            // A found stamp is followed up to maxStampAheadMs past the clock, and publishing adds
            // one, which gives this upper bound.
            EXPECT_LE(writtenStamp(), clock + SharedAutoAdvance::maxStampAheadMs + 1);
            second->pollSharedFile();
            EXPECT_EQ(b.sections, (std::vector<std::pair<int, bool>>{{1, false}}));

            a.sections.clear();
            second->publish(true, 2);
            first->pollSharedFile();
            EXPECT_EQ(a.sections, (std::vector<std::pair<int, bool>>{{2, true}}));
        }
    }
}

TEST_F(SharedAutoAdvanceTest, StampsWithinTheToleranceStillRise)
{
    auto b = make(callsB, clockB);
    // Exactly at the tolerance, to fix that the limit itself is still accepted. The reply must
    // then be ahead + 1, although b's own clock says 1000.
    const auto ahead = clockB + SharedAutoAdvance::maxStampAheadMs;
    writeFile(R"({"autoAdvance":true,"changedAtMs":)" + juce::String(ahead)
              + R"(,"source":"peer","sections":["Intro","Verse","Chorus"]})");
    b->pollSharedFile();
    EXPECT_EQ(callsB.autoAdvance, std::vector<bool>{true});

    b->publish(false, 1);
    EXPECT_EQ(writtenStamp(), ahead + 1) << "a peer's clock a little ahead is still followed";

    // A clock at the int64 ceiling is held to the largest stamp the reader takes.
    file.deleteFile();
    // The int64 maximum has 19 digits, which the reader refuses. With the file deleted, the clock
    // is the sole source of the stamp, so the limit has to be applied to the clock's value too.
    juce::int64 lateClock = std::numeric_limits<juce::int64>::max();
    auto c = make(callsA, lateClock);
    c->publish(true, -1);
    EXPECT_EQ(writtenStampText(), "999999999999999999");
    EXPECT_TRUE(tavrel::parseAutoAdvanceState(file.loadFileAsString()).valid);
}

TEST_F(SharedAutoAdvanceTest, HostileFilesAreIgnored)
{
    auto b = make(callsB, clockB);

    // Very deep nesting can exhaust the stack of a recursive parser, so returning from the poll at
    // all is part of what is tested.
    writeFile(juce::String::repeatedString("[", 200000));
    b->pollSharedFile();

    // 100 MB, sparse: refused by its size before anything is read.
    ASSERT_TRUE(file.deleteFile());
    ASSERT_TRUE(file.create().wasOk());
    // truncate extends the file without writing data, so the test needs neither the time nor the
    // disk space of 100 MB.
    ASSERT_EQ(::truncate(file.getFullPathName().toRawUTF8(), 100 * 1024 * 1024), 0);
    b->pollSharedFile();

    // Publishing replaces the oversized file with a normal one.
    b->publish(true, 0);
    EXPECT_LT(file.getSize(), 1000);

    // Text that is not UTF-8 reads as nothing.
    const char invalid[] = {'{', '"', '\xff', '"', '}'};
    // The byte 0xff cannot occur in UTF-8. It is written as raw data, with the array's five bytes
    // and no terminator.
    ASSERT_TRUE(file.replaceWithData(invalid, sizeof(invalid)));
    b->pollSharedFile();

    EXPECT_TRUE(callsB.none());
}

TEST_F(SharedAutoAdvanceTest, FifoDoesNotBlockThePoll)
{
    auto b = make(callsB, clockB);
    ASSERT_TRUE(file.getParentDirectory().createDirectory().wasOk());
    const auto path = file.getFullPathName().toStdString();
    // Opening a FIFO for reading normally waits until a writer opens it. Here nobody does, so a
    // plain open in the poll would hang.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);

    std::promise<void> returned;
    auto done = returned.get_future();
    // Runs on its own thread so that a hang can be noticed and ended. Publishing is included
    // because it must not get stuck on the FIFO either.
    std::thread poller(
        [&]
        {
            b->pollSharedFile();
            b->publish(true, 1);
            returned.set_value();
        });

    // A generous guard rather than a timing check: only a poll stuck in open()
    // would take this long.
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
    {
        // Adds a failure without returning, since leaving here would destroy a joinable thread and
        // terminate the whole test program.
        ADD_FAILURE() << "the poll blocked on the FIFO";
        // Opening the write end releases a reader stuck in open().
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }

    // Joined before callsB is read, so the poller can no longer be writing to it, and before b and
    // returned go out of scope.
    poller.join();
    EXPECT_TRUE(callsB.none());
}
} // namespace
