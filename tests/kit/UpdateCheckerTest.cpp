/*
 * Tests an update checker from the outside: its version and link rules through static calls, and
 * whole checks through a fixture. A fixture test usually seeds the cached "updates" section,
 * builds a checker against an unreachable address or a local HTTP server, starts the check, and
 * then compares state, request count and cache text. The checker reports back through injected
 * callbacks, which count requests and signal the end of a check, and the tests keep the message
 * loop running while they wait so that change messages can arrive. The clock is injected as well,
 * so cache ages are exact and do not depend on the day of the run.
 */
#include "kit/UpdateChecker.h"

#include "kit/Json.h"
#include "kit/PlatformFiles.h"
#include "kit/SettingsStore.h"
#include "support/CapturingLogger.h"
#include "support/JsonKeys.h"
#include "support/TestHttpServer.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace Dunvane
{
namespace
{
using tavrel::UpdateChecker;
using State = UpdateChecker::State;
using test::CapturingLogger;
using test::TestHttpServer;

const juce::Identifier updatesSection{"updates"};
const juce::String settingsFolder{"TAVREL/Dunvane"};
const juce::String updatePath{"/api/updates/dunvane.json"};

// Fails at once: nothing listens on port 1 of this loopback address, and it is
// not one of the local names that make the checker ignore the cache.
const juce::String unreachableUpdateUrl{"https://127.0.0.2:1/api/updates/dunvane.json"};

// An upper limit, not a delay: the waits return as soon as their condition holds, so a passing
// test does not spend this time.
constexpr int outcomeWaitMs = 20000;

// A link the checker must refuse, with a name that labels the failing case in the test output.
struct BadLink
{
    const char* name;
    juce::String url;
};

// The host must be the one the checker under test accepts. With any other host each link would be
// refused for its host alone, and the cases about scheme, blanks, user info or length would show
// nothing.
std::vector<BadLink> badLinksFor(const juce::String& makerHost)
{
    // The cases built on this prefix have the right scheme and host, so the part appended to it is
    // the only reason left to refuse them.
    const juce::String base = "https://" + makerHost + "/";

    return {
        {"plain http", "http://" + makerHost + "/x"},
        {"other host", "https://other.example/x"},
        {"file scheme", "file:///x"},
        {"user info", "https://u@" + makerHost + "/x"},
        {"user and password", "https://u:p@" + makerHost + "/x"},
        {"blank", base + "a b"},
        {"tab", base + "a\tb"},
        {"line feed", base + "a\nb"},
        {"no-break space", base + "a" + juce::String::charToString(0xa0) + "b"},
        {"one byte too long", base
                                  + juce::String::repeatedString("a", UpdateChecker::maxDownloadUrlBytes + 1
                                                                          - (int)base.getNumBytesAsUTF8())},
        {"maker as subdomain of another host", "https://" + makerHost + ".other.example/x"},
        {"empty", ""},
    };
}

// Builds a scripted server answer. Headers in extraHeaders must carry their own line ending, as
// the redirect case does with its Location line.
TestHttpServer::Reply reply(int status, std::string body, std::string extraHeaders = {},
                            TestHttpServer::Behaviour behaviour = TestHttpServer::Behaviour::answer)
{
    TestHttpServer::Reply result;
    result.status = status;
    result.body = std::move(body);
    result.extraHeaders = std::move(extraHeaders);
    result.behaviour = behaviour;
    return result;
}

// Builds a JSON object from key and value pairs. The var takes over the released object and keeps
// it alive by reference count; until then the unique_ptr owns it, so it is not leaked if setting a
// property throws.
juce::var object(std::initializer_list<std::pair<const char*, juce::var>> members)
{
    auto result = std::make_unique<juce::DynamicObject>();

    for (const auto& [key, value] : members)
        result->setProperty(key, value);

    return juce::var(result.release());
}

// Records the change messages of one checker. It holds a reference and unregisters in its
// destructor, so it must be destroyed before the checker; the tests get this by declaring it after
// the checker.
class ChangeRecorder : public juce::ChangeListener
{
public:
    explicit ChangeRecorder(UpdateChecker& checkerToWatch) : checker(checkerToWatch)
    {
        checker.addChangeListener(this);
    }
    ~ChangeRecorder() override
    {
        checker.removeChangeListener(this);
    }

    // Number of callbacks, not of state changes: JUCE can merge several pending change messages
    // into one callback. Tests therefore ask for more than zero or for exactly none.
    int count = 0;
    // Stays false once a single callback has arrived on another thread, whatever follows.
    bool allOnMessageThread = true;
    // The state read while the callback runs, which can be later than the state that caused the
    // message.
    State lastSeen = State::idle;

private:
    void changeListenerCallback(juce::ChangeBroadcaster*) override
    {
        ++count;
        allOnMessageThread = allOnMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        lastSeen = checker.getState();
    }

    UpdateChecker& checker;
};

// Gives each test its own settings folder, a fixed clock and the callbacks that make a check
// observable. The callbacks capture the fixture, so a checker must not outlive it; the tests keep
// theirs as locals of the test body.
class UpdateCheckerTest : public ::testing::Test
{
protected:
    // Runs after the test body has ended and its local checker is gone, so the folder is not
    // removed under a running check.
    void TearDown() override
    {
        tavrel::removeEntry(baseFolder);
    }

    // The default version 1.3.9 is the reference for the whole fixture: 1.4 and 1.5 count as
    // newer, 1.2 as older. The checker gets the same folders as store(), which is how the tests
    // seed what it reads and read what it writes.
    std::unique_ptr<UpdateChecker> makeChecker(const juce::String& updateUrl, const juce::String& version = "1.3.9")
    {
        UpdateChecker::Config config{"dunvane", "Dunvane", version, updateUrl, settingsFolder};

        UpdateChecker::Dependencies dependencies;
        dependencies.settingsBaseFolder = baseFolder;
        dependencies.now = [this] { return now; };
        dependencies.onRequest = [this] { ++requests; };
        dependencies.onFinished = [this] { finished.signal(); };

        return std::make_unique<UpdateChecker>(std::move(config), std::move(dependencies));
    }

    tavrel::SettingsStore store() const
    {
        return tavrel::SettingsStore(settingsFolder, baseFolder);
    }

    // Seeds the cache with an entry that is hoursAgo old by the fixed clock. The update_available
    // flag is set to true whatever the version and link are, so a test can show that the flag
    // alone does not announce an update. A failed ASSERT_TRUE ends only this helper; the calling
    // test goes on, marked as failed.
    void writeCache(double hoursAgo, const juce::String& latestVersion, const juce::String& downloadUrl)
    {
        const auto checkedAt = now - juce::RelativeTime::hours(hoursAgo);
        ASSERT_TRUE(store().setSection(updatesSection, object({{"last_checked_utc", checkedAt.toISO8601(true)},
                                                               {"latest_version", latestVersion},
                                                               {"download_url", downloadUrl},
                                                               {"release_notes_url", ""},
                                                               {"update_available", true}})));
    }

    // The whole section as text, for comparing before and after a check. A rewrite with the
    // current time would show up here even if version and link stayed the same.
    juce::String cacheText() const
    {
        return tavrel::json::toString(store().getSection(updatesSection), true);
    }

    // Runs the message loop until the condition holds or the wait runs out.
    template <typename Condition>
    static bool pumpUntil(Condition condition, int timeoutMs = outcomeWaitMs)
    {
        // The condition is tested before the first dispatch, so one that already holds returns
        // without delivering any message. A test that needs a change callback has to wait for the
        // callback itself.
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;

        while (!condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            // Dispatches in slices of 10 ms instead of blocking, because the test runs on the
            // message thread and change messages could not be delivered while it sleeps.
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        }

        return true;
    }

    // Polls the event with a zero timeout so that the loop keeps running between looks. The event
    // stays signalled afterwards, so a test that waits once per case has to reset it first.
    bool waitUntilFinished()
    {
        return pumpUntil([this] { return finished.wait(0); });
    }

    // Lets pending change messages and any wrongly started request happen.
    static void settle()
    {
        // Always takes the full 200 ms, so it suits checks that something did not happen; for an
        // expected event pumpUntil returns sooner.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    }

    // Declared first so that JUCE's message manager exists before the other members and is torn
    // down after them.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // A random name per fixture object, so tests that run at the same time or after an aborted run
    // do not see each other's settings.
    const juce::File baseFolder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                      .getChildFile("dunvane-updates-" + juce::Uuid().toString());
    // Stands still during a test. A cache written 24 hours ago is exactly 24 hours old when the
    // checker looks at it, which makes the age limit testable.
    const juce::Time now = juce::Time::fromISO8601("2026-12-16T12:00:00Z");
    // Atomic because the checker's callback may count on another thread while the test reads.
    std::atomic<int> requests{0};
    // Manual reset: once signalled it stays so until reset() is called, and a check that ends
    // before the test starts waiting is not missed.
    juce::WaitableEvent finished{true};
};

// Covers what is tolerated, namely blanks around the text, one leading v or V and leading zeros,
// and what makes the whole text invalid: an empty part, a sign, a suffix or a blank inside.
TEST(UpdateCheckerVersions, ParsesDottedNumbers)
{
    struct Case
    {
        const char* text;
        std::optional<std::vector<juce::int64>> expected;
    };

    const std::vector<Case> cases{
        {"1.3.9", std::vector<juce::int64>{1, 3, 9}},
        {" v1.4 ", std::vector<juce::int64>{1, 4}},
        {"V2", std::vector<juce::int64>{2}},
        {"007.10", std::vector<juce::int64>{7, 10}},
        {"0000000000000000000001.2", std::vector<juce::int64>{1, 2}},
        {"999999999999999999.1", std::vector<juce::int64>{999999999999999999, 1}},
        {"1000000000000000000.1", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"v", std::nullopt},
        {"vv1", std::nullopt},
        {"1..2", std::nullopt},
        {".1", std::nullopt},
        {"1.", std::nullopt},
        {"1.4-beta", std::nullopt},
        {"1. 4", std::nullopt},
        {"-1.4", std::nullopt},
        {"+1.4", std::nullopt},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(UpdateChecker::parseVersion(c.text), c.expected);
    }
}

// Parts are compared as numbers and missing parts count as zero: 1.10 beats 1.9 because 10 is more
// than 9, and 1.3.9 equals 1.3.9.0.0.
TEST(UpdateCheckerVersions, ComparesNumberByNumber)
{
    struct Case
    {
        const char* a;
        const char* b;
        int expected;
    };

    const std::vector<Case> cases{
        {"1.4", "1.3.9", 1},      {"1.3.9", "1.4", -1},     {"1.3.9", "1.3.9.0", 0}, {"1.3.9.0.0", "1.3.9", 0},
        {"1.3.9.1", "1.3.9", 1},  {"v1.4", "1.4", 0},       {"1.10", "1.9", 1},      {"2", "1.99.99", 1},
        {"1.4-beta", "1.3.9", 0}, {"1.3.9", "1.4-beta", 0}, {"9.9", "", 0},          {"1..2", "1.0", 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.a) + " vs " + c.b);
        EXPECT_EQ(UpdateChecker::compareVersions(c.a, c.b), c.expected);
    }
}

TEST(UpdateCheckerLinks, AcceptsOnlyHttpsLinksOnTheMakerHost)
{
    const juce::String maker = "updates.tavrel.example";
    const juce::String base = "https://" + maker + "/";

    struct Case
    {
        const char* name;
        juce::String url;
    };

    const std::vector<Case> good{
        {"plain", base + "dl/Dunvane-1.4.exe"},
        {"host in other case", "https://Updates.TAVREL.example/dl"},
        {"with port", "https://" + maker + ":8443/dl"},
        {"with query", base + "dl?file=a&b=c"},
        {"exactly at the length limit",
         base + juce::String::repeatedString("a", UpdateChecker::maxDownloadUrlBytes - (int)base.getNumBytesAsUTF8())},
    };

    for (const auto& c : good)
    {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(UpdateChecker::isUsableDownloadUrl(c.url, maker));
    }

    auto bad = badLinksFor(maker);
    bad.push_back({"javascript", "javascript:alert(1)"});
    bad.push_back({"no host", "https:///dl"});
    // URL readers disagree on this one: some end the host at the backslash, others take everything
    // before the @ as user info and go to other.example. The link has to be refused whichever way
    // it is read.
    bad.push_back({"user info hidden behind a backslash", "https://" + maker + "\\@other.example/x"});

    for (const auto& c : bad)
    {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(UpdateChecker::isUsableDownloadUrl(c.url, maker));
    }

    // Without a maker host there is nothing to compare with, so even a well-formed link is
    // refused.
    EXPECT_FALSE(UpdateChecker::isUsableDownloadUrl("https://" + maker + "/dl", {}));
}

TEST_F(UpdateCheckerTest, FreshCacheNamingANewerReleaseGivesTheUpdateWithoutARequest)
{
    const juce::String link = "https://127.0.0.2/dl/Dunvane-1.4.exe";
    // At 23 hours the entry is still under the limit of 24, so the cache answers alone.
    writeCache(23.0, "1.4", link);
    const auto before = cacheText();

    auto checker = makeChecker(unreachableUpdateUrl);
    ChangeRecorder changes(*checker);
    checker->checkForUpdates();

    // Checked before the message loop runs: the cached result has to be in place when
    // checkForUpdates returns. The change message follows later through the loop.
    EXPECT_TRUE(checker->isUpdateAvailable());
    EXPECT_EQ(checker->getLatestVersion(), "1.4");
    EXPECT_EQ(checker->getDownloadUrl(), link);

    ASSERT_TRUE(pumpUntil([&] { return changes.count > 0; }));
    settle();
    EXPECT_TRUE(changes.allOnMessageThread);
    EXPECT_EQ(changes.lastSeen, State::updateAvailable);
    EXPECT_EQ(requests.load(), 0);
    EXPECT_EQ(cacheText(), before);
}

TEST_F(UpdateCheckerTest, StaleCacheKeepsTheUpdateWhenTheRefreshFails)
{
    const juce::String link = "https://127.0.0.2/dl/Dunvane-1.4.exe";
    // One hour past the limit, so the cached update is shown at once and a request is made as
    // well. The request fails, and neither the state nor the cache may lose the known update.
    writeCache(25.0, "1.4", link);
    const auto before = cacheText();

    auto checker = makeChecker(unreachableUpdateUrl);
    checker->checkForUpdates();
    EXPECT_EQ(checker->getState(), State::updateAvailable);

    ASSERT_TRUE(waitUntilFinished());
    EXPECT_EQ(requests.load(), 1);
    EXPECT_EQ(checker->getState(), State::updateAvailable);
    EXPECT_EQ(checker->getLatestVersion(), "1.4");
    EXPECT_EQ(checker->getDownloadUrl(), link);
    EXPECT_EQ(cacheText(), before);
}

// The limit itself counts as stale: at 24 hours a request is made, at 23 hours 59 minutes it is
// not. A time in the future counts as fresh, and a time that cannot be read leads to a request.
TEST_F(UpdateCheckerTest, CacheAgeDecidesWhetherToAsk)
{
    struct Case
    {
        const char* name;
        juce::String lastChecked;
        bool expectRequest;
    };

    const std::vector<Case> cases{
        {"one hour old", (now - juce::RelativeTime::hours(1)).toISO8601(true), false},
        {"just under a day old", (now - juce::RelativeTime::minutes(24 * 60 - 1)).toISO8601(true), false},
        {"a day old", (now - juce::RelativeTime::hours(24)).toISO8601(true), true},
        {"dated in the future", (now + juce::RelativeTime::hours(5)).toISO8601(true), false},
        {"not a time", "yesterday", true},
        {"the epoch", "1970-01-01T00:00:00Z", true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The counter and the event are shared by all cases of the loop. Without the reset, the
        // signal from an earlier case would end the wait before this case's request has finished.
        requests = 0;
        finished.reset();
        ASSERT_TRUE(store().setSection(updatesSection, object({{"last_checked_utc", c.lastChecked},
                                                               {"latest_version", "1.3.9"},
                                                               {"download_url", ""},
                                                               {"release_notes_url", ""},
                                                               {"update_available", false}})));

        auto checker = makeChecker(unreachableUpdateUrl);
        checker->checkForUpdates();

        if (c.expectRequest)
        {
            ASSERT_TRUE(waitUntilFinished());
            EXPECT_EQ(requests.load(), 1);
        }
        else
        {
            settle();
            EXPECT_EQ(requests.load(), 0);
        }

        // The cached version equals the running one and a request can only fail here, so both
        // branches end alike. The request count is what tells them apart.
        EXPECT_EQ(checker->getState(), State::idle);
        EXPECT_EQ(checker->getLatestVersion(), "");
    }
}

// The entry is fresh, names a newer version and has its update flag set, so the link is the only
// thing that can hold the update back. A refused link does not cause a new request either.
TEST_F(UpdateCheckerTest, CachedLinkIsCheckedAgainWhenRead)
{
    for (const auto& link : badLinksFor("127.0.0.2"))
    {
        SCOPED_TRACE(link.name);
        requests = 0;
        writeCache(1.0, "1.4", link.url);

        auto checker = makeChecker(unreachableUpdateUrl);
        checker->checkForUpdates();
        settle();

        EXPECT_FALSE(checker->isUpdateAvailable());
        EXPECT_EQ(checker->getDownloadUrl(), "");
        EXPECT_EQ(requests.load(), 0);
    }
}

TEST_F(UpdateCheckerTest, IncompleteConfigurationChecksNothing)
{
    // Were the cache read, it would announce an update.
    writeCache(1.0, "1.4", "https://127.0.0.2/dl");
    const auto before = cacheText();

    struct Case
    {
        const char* name;
        juce::String url;
        juce::String version;
    };

    const std::vector<Case> cases{
        {"no update URL", "", "1.3.9"},
        {"no running version", unreachableUpdateUrl, ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto checker = makeChecker(c.url, c.version);
        ChangeRecorder changes(*checker);
        checker->checkForUpdates();
        settle();

        EXPECT_EQ(checker->getState(), State::idle);
        // Not even a change message is expected, since the state never leaves idle.
        EXPECT_EQ(changes.count, 0);
        EXPECT_EQ(requests.load(), 0);
    }

    EXPECT_EQ(cacheText(), before);
}

TEST_F(UpdateCheckerTest, LocalServerAnswerIsUsedAndCachedWhileTheCacheIsIgnored)
{
    TestHttpServer server;
    server.queueReply(reply(200, R"({"latest_version":"1.5","download_url":"https://127.0.0.1/dl",)"
                                 R"("release_notes_url":"https://127.0.0.1/notes"})"));
    // Differs from the server's answer in version and link, so the values checked below show which
    // source was used.
    writeCache(1.0, "1.4", "https://127.0.0.1/dl-old");

    auto checker = makeChecker(server.url(updatePath));
    ChangeRecorder changes(*checker);
    checker->checkForUpdates();

    // A cache this fresh would otherwise have answered without a request.
    ASSERT_TRUE(waitUntilFinished());
    EXPECT_EQ(requests.load(), 1);
    // Waits for the state and not for the first callback, because a message may be delivered
    // before the final state is set, and the finished signal does not mean that the messages have
    // been dispatched.
    ASSERT_TRUE(pumpUntil([&] { return changes.lastSeen == State::updateAvailable; }));
    EXPECT_TRUE(changes.allOnMessageThread);

    EXPECT_TRUE(checker->isUpdateAvailable());
    EXPECT_EQ(checker->getLatestVersion(), "1.5");
    EXPECT_EQ(checker->getDownloadUrl(), "https://127.0.0.1/dl");

    const auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "GET");
    EXPECT_EQ(received[0].path, updatePath.toStdString());
    EXPECT_EQ(received[0].header("Accept"), "application/json");

    const auto cache = store().getSection(updatesSection);
    ASSERT_TRUE(cache.isObject());
    // Compares the names in their stored order, so an added, missing or moved key fails the test.
    EXPECT_EQ(test::keysOf(cache).joinIntoString(","),
              "last_checked_utc,latest_version,download_url,release_notes_url,update_available");
    EXPECT_EQ(cache["last_checked_utc"].toString(), now.toISO8601(true));
    EXPECT_EQ(cache["latest_version"].toString(), "1.5");
    EXPECT_EQ(cache["download_url"].toString(), "https://127.0.0.1/dl");
    EXPECT_EQ(cache["release_notes_url"].toString(), "https://127.0.0.1/notes");
    EXPECT_TRUE(cache["update_available"].isBool());
    EXPECT_TRUE((bool)cache["update_available"]);
}

TEST_F(UpdateCheckerTest, AnswersDecideStateAndCache)
{
    const std::string link = "https://127.0.0.1/dl";
    // Valid JSON that names a newer release with a good link. The padding alone is as long as the
    // permitted body, so the text around it pushes the total over the cap, and size is the only
    // reason to refuse it.
    const std::string oversized = R"({"latest_version":"1.4","download_url":")" + link + R"(","pad":")"
                                  + std::string(tavrel::WebRequest::maxBodyBytes, 'x') + "\"}";

    // One server answer with its expected outcome. Refused answers leave the state idle and the
    // cache as it was; usable ones are cached even if they offer no update.
    struct Case
    {
        const char* name;
        TestHttpServer::Reply reply;
        State expectedState;
        bool expectCached;
        juce::String expectedVersion; // the version named, and cached when cached
    };

    const std::vector<Case> cases{
        {"newer release with a link", reply(200, R"({"latest_version":"1.4","download_url":")" + link + "\"}"),
         State::updateAvailable, true, "1.4"},
        {"newer release without a link", reply(200, R"({"latest_version":"1.4","download_url":""})"), State::upToDate,
         true, "1.4"},
        {"newer release, link missing", reply(200, R"({"latest_version":"1.4"})"), State::upToDate, true, "1.4"},
        {"same release", reply(200, R"({"latest_version":"1.3.9","download_url":")" + link + "\"}"), State::upToDate,
         true, "1.3.9"},
        {"release that does not parse", reply(200, R"({"latest_version":"1.4-beta","download_url":")" + link + "\"}"),
         State::upToDate, true, "1.4-beta"},
        {"version as a number", reply(200, R"({"latest_version":1.4,"download_url":")" + link + "\"}"), State::upToDate,
         true, ""},
        {"other success status", reply(203, R"({"latest_version":"1.4","download_url":")" + link + "\"}"),
         State::updateAvailable, true, "1.4"},
        {"server error naming a newer release",
         reply(500, R"({"latest_version":"9.9","download_url":")" + link + "\"}"), State::idle, false, ""},
        {"not found", reply(404, R"({"latest_version":"9.9","download_url":")" + link + "\"}"), State::idle, false, ""},
        {"redirect", reply(302, "", "Location: https://127.0.0.1/elsewhere\r\n"), State::idle, false, ""},
        {"HTML page", reply(200, "<html><body>Maintenance</body></html>"), State::idle, false, ""},
        {"JSON array", reply(200, R"([{"latest_version":"9.9"}])"), State::idle, false, ""},
        {"body over the cap", reply(200, oversized), State::idle, false, ""},
        {"connection dropped", reply(200, "", "", TestHttpServer::Behaviour::dropConnection), State::idle, false, ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        finished.reset();
        // Older than the running 1.3.9 and different from the answers, so an expected state cannot
        // come from this entry, and a rewrite of it is visible in the text.
        writeCache(1.0, "1.2", "https://127.0.0.1/old");
        const auto before = cacheText();

        TestHttpServer server;
        server.queueReply(c.reply);
        auto checker = makeChecker(server.url(updatePath));
        checker->checkForUpdates();
        ASSERT_TRUE(waitUntilFinished());

        EXPECT_EQ(checker->getState(), c.expectedState);
        EXPECT_EQ(checker->getLatestVersion(), c.expectedVersion);
        // A usable link is kept with any usable answer, even one that names no newer release.
        EXPECT_EQ(checker->getDownloadUrl(),
                  c.expectCached && c.reply.body.find(link) != std::string::npos ? juce::String(link) : juce::String());

        if (c.expectCached)
        {
            const auto cache = store().getSection(updatesSection);
            EXPECT_EQ(cache["latest_version"].toString(), c.expectedVersion);
            EXPECT_EQ(cache["download_url"].toString(), checker->getDownloadUrl());
            EXPECT_EQ((bool)cache["update_available"], c.expectedState == State::updateAvailable);
        }
        else
        {
            EXPECT_EQ(cacheText(), before);
        }
    }
}

// A refused link does not spoil the rest of the answer: the version is still cached, with an empty
// link and the update flag off, and the state is up to date.
TEST_F(UpdateCheckerTest, UnsafeLinkFromTheServiceCountsAsNoLink)
{
    for (const auto& link : badLinksFor("127.0.0.1"))
    {
        SCOPED_TRACE(link.name);
        finished.reset();

        TestHttpServer server;
        // Built through the JSON writer because some links contain a tab or a line feed, which
        // must be escaped inside a JSON string.
        const auto document = object({{"latest_version", "1.4"}, {"download_url", link.url}});
        server.queueReply(reply(200, tavrel::json::toString(document, true).toStdString()));
        auto checker = makeChecker(server.url(updatePath));
        checker->checkForUpdates();
        ASSERT_TRUE(waitUntilFinished());

        EXPECT_EQ(checker->getState(), State::upToDate);
        EXPECT_EQ(checker->getDownloadUrl(), "");

        const auto cache = store().getSection(updatesSection);
        EXPECT_EQ(cache["latest_version"].toString(), "1.4");
        EXPECT_EQ(cache["download_url"].toString(), "");
        EXPECT_FALSE((bool)cache["update_available"]);
    }
}

TEST_F(UpdateCheckerTest, ChecksOnlyOnce)
{
    TestHttpServer server;
    // A default reply instead of a single queued one, so a second request would be answered too
    // and would show up in the counts.
    server.setDefaultReply(reply(200, R"({"latest_version":"1.4","download_url":""})"));

    auto checker = makeChecker(server.url(updatePath));
    checker->checkForUpdates();
    ASSERT_TRUE(waitUntilFinished());

    checker->checkForUpdates();
    // The event is still signalled from the first check and cannot be waited on again, so the test
    // gives a second request time to appear instead.
    settle();

    EXPECT_EQ(requests.load(), 1);
    EXPECT_EQ(server.received().size(), 1u);
    EXPECT_EQ(checker->getState(), State::upToDate);
}

// The server really listens on this port, so an empty list of received requests shows that the
// checker refused the address, not that the connection failed. The check still signals its end,
// and no cache section is written.
TEST_F(UpdateCheckerTest, EndpointOtherThanHttpsOrLoopbackIsNeverContacted)
{
    TestHttpServer server;
    auto checker = makeChecker("http://localhost:" + juce::String(server.port()) + updatePath);
    checker->checkForUpdates();
    ASSERT_TRUE(waitUntilFinished());

    EXPECT_EQ(checker->getState(), State::idle);
    EXPECT_TRUE(server.received().empty());
    EXPECT_FALSE(store().getSection(updatesSection).isObject());
}

TEST_F(UpdateCheckerTest, DestroyingDuringARequestStopsTheThreadWithoutKillingIt)
{
    struct Case
    {
        const char* name;
        TestHttpServer::Behaviour behaviour;
    };

    const std::vector<Case> cases{
        {"server never answers", TestHttpServer::Behaviour::noAnswer},
        {"endless body", TestHttpServer::Behaviour::endlessBody},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Declared before the checker so that it still captures what is logged while the checker
        // is destroyed.
        CapturingLogger logger;
        writeCache(1.0, "1.2", "https://127.0.0.1/old");
        const auto before = cacheText();

        TestHttpServer server;
        server.queueReply(reply(200, "", "", c.behaviour));
        auto checker = makeChecker(server.url(updatePath));
        checker->checkForUpdates();
        // Waits until the request has reached the server; otherwise the checker could be destroyed
        // before there is anything to interrupt.
        ASSERT_TRUE(server.waitForRequests(1, outcomeWaitMs));

        // Checked only for the silent server. An endless body can exceed the size cap and end the
        // check before this point, so its state is not certain.
        if (c.behaviour == TestHttpServer::Behaviour::noAnswer)
        {
            EXPECT_EQ(checker->getState(), State::checking);
        }

        checker.reset();

        // JUCE logs this text when a thread does not stop in time and is killed. Its absence shows
        // that the request was interrupted and the thread ended by itself.
        EXPECT_FALSE(logger.text().contains("killing thread by force")) << logger.text();
        EXPECT_EQ(cacheText(), before);
    }
}
} // namespace
} // namespace Dunvane
