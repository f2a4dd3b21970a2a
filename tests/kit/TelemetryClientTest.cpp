/*
 * Tests a telemetry client against a scripted local server and a temporary settings folder: which
 * heartbeats go out, what they contain and what is stored afterwards. Clients made through the
 * fixture share one settings folder and one adjustable clock, so several of them act like plug-in
 * instances on one machine and move to another day together. A heartbeat needs current consent,
 * waits out an initial delay, posts, and on success records the date for its format and host,
 * which blocks another post that day. Five seconds of playing is a second way to start a run,
 * noticed by a timer that needs the message loop. The last tests race clients on the shared store
 * and destroy them in mid-run.
 */
#include "kit/TelemetryClient.h"

#include "engine/ProductConfig.h"
#include "kit/Json.h"
#include "kit/SettingsStore.h"
#include "support/CapturingLogger.h"
#include "support/JsonKeys.h"
#include "support/TemporaryFolders.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <latch>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Dunvane::test::CapturingLogger;
using Dunvane::test::keysOf;
using Dunvane::test::TestHttpServer;
using tavrel::TelemetryClient;

// Has to match the folder in the configuration under test; otherwise the fixture's store helpers
// would look at another file than the one the client writes.
const juce::String settingsFolder{"TAVREL/Dunvane"};
const juce::String heartbeatPath{"/api/telemetry/heartbeat"};
// The date on which the fixture's clock starts. juce::Time counts months from zero, so the 11
// given there is December.
const juce::String todayText{"2026-12-16"};

// Generous bound for things that must happen; never a measure of speed.
constexpr int patienceMs = 15000;

// The order in which the client writes its section. The tests compare whole lists, so a missing,
// extra or moved key fails them.
const juce::StringArray sectionKeyOrder{
    "schema",         "install_id",      "first_seen_at_utc", "telemetry_enabled",      "consent_version",
    "internal_build", "welcome_version", "last_ping_date",    "last_ping_dates_by_host"};

juce::var parseText(const juce::String& text)
{
    juce::var value;
    EXPECT_TRUE(tavrel::json::parse(text, value).wasOk()) << text;
    return value;
}

// With the defaults, reply(204) is a normal answer without body or extra headers. Extra headers
// are raw text and need their own CRLF.
TestHttpServer::Reply reply(int status, std::string body = {}, std::string extraHeaders = {},
                            TestHttpServer::Behaviour behaviour = TestHttpServer::Behaviour::answer)
{
    TestHttpServer::Reply result;
    result.status = status;
    result.body = std::move(body);
    result.extraHeaders = std::move(extraHeaders);
    result.behaviour = behaviour;
    return result;
}

juce::var bodyOf(const TestHttpServer::Received& request)
{
    return parseText(juce::String::fromUTF8(request.body.data(), static_cast<int>(request.body.size())));
}

// True when text has the shape's length and, position by position, a digit
// where the shape has '9', a lower-case hexadecimal digit where it has 'x'
// and the same character elsewhere.
bool hasShape(const juce::String& text, const juce::String& shape)
{
    // Comes first so that the loop can index both texts up to the same length.
    if (text.length() != shape.length())
        return false;
    for (int i = 0; i < shape.length(); ++i)
    {
        // In a shape, '9' and 'x' are classes and cannot stand for themselves. For "-05:00", the
        // shape "+99:99" fails at the first character, while "-99:99" fits all six.
        const auto expected = shape[i];
        const auto actual = text[i];
        const bool fits = expected == '9'   ? juce::CharacterFunctions::isDigit(actual)
                          : expected == 'x' ? juce::String("0123456789abcdef").containsChar(actual)
                                            : actual == expected;
        if (!fits)
            return false;
    }
    return true;
}

// Checks layout and letter case only: upper-case digits fail, and the digits that carry the UUID's
// version are not looked at.
bool isDashedLowerCaseUuid(const juce::String& text)
{
    return hasShape(text, "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx");
}

// Accepts a date and time with milliseconds followed by a zone. "2026-12-15T21:00:00.000-05:00"
// splits after 23 characters into the date and time and "-05:00"; a machine on UTC gives "Z"
// instead. A text that is too short leaves an empty offset and fails.
bool isLocalTimestamp(const juce::String& text)
{
    const juce::String dateAndTime{"9999-99-99T99:99:99.999"};
    const auto offset = text.substring(dateAndTime.length());
    return hasShape(text.substring(0, dateAndTime.length()), dateAndTime)
           && (offset == "Z" || hasShape(offset, "+99:99") || hasShape(offset, "-99:99"));
}

// Runs the message loop (for the trigger timer) until done() holds or the
// patience runs out.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs = patienceMs)
{
    const auto giveUpAt = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    // The condition is tested before the time limit, so something that became true in the last
    // round still counts as success.
    while (!done())
    {
        if (juce::Time::getMillisecondCounter() > giveUpAt)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }
    return true;
}

// Runs the message loop long enough for the 500 ms trigger timer to fire
// several times, so a trigger that was going to happen has happened.
void pumpSeveralTimerTicks()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(2500);
}

class TelemetryClientTest : public ::testing::Test
{
protected:
    // Makes the test's thread the message thread. As the first member it is also destroyed last,
    // after the rest of the fixture.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    Dunvane::test::TemporaryFolder temporary{"dunvane-telemetry-"};
    // Initialised from temporary, so it has to stay declared after it: members are initialised in
    // the order of their declaration.
    const juce::File folder = temporary.get();
    tavrel::TelemetryHostContext hostContext;

    // The clock every client of a test reads; tests move it across midnight.
    std::shared_ptr<std::atomic<juce::int64>> clockMillis =
        std::make_shared<std::atomic<juce::int64>>(juce::Time(2026, 11, 16, 10, 30, 15, 250, true).toMilliseconds());

    juce::Time now() const
    {
        return juce::Time(clockMillis->load());
    }

    // The plug-in's own configuration, sent to the test server, with a short
    // initial delay and a host called "HostApp".
    tavrel::TelemetryConfig makeConfig(const TestHttpServer& server)
    {
        // Starts from the product's real configuration, so the payload tests also check its
        // product id, version and consent version. The host name passed here does not matter,
        // because the URL is replaced below.
        auto config =
            Dunvane::createTelemetryConfig(juce::AudioProcessor::wrapperType_VST3, hostContext, "unused.example");
        config.heartbeatUrl = server.url(heartbeatPath);
        config.hostName = [] { return juce::String("HostApp"); };
        config.initialDelayMs = 50;
        config.requestTimeoutMs = 5000;
        return config;
    }

    // The platform defaults to the running machine; a test can pass another one to see how it is
    // described in the payload.
    TelemetryClient::Dependencies makeDependencies(tavrel::PlatformInfo platform = tavrel::currentPlatformInfo())
    {
        TelemetryClient::Dependencies dependencies;
        dependencies.settingsBaseFolder = folder;
        // Captures the shared pointer and not the fixture, so the clock lives as long as any copy
        // of this function. The value is atomic because clients may read it from other threads
        // while a test moves it.
        dependencies.now = [clock = clockMillis] { return juce::Time(clock->load()); };
        dependencies.platformInfo = std::move(platform);
        return dependencies;
    }

    std::unique_ptr<TelemetryClient> makeClient(tavrel::TelemetryConfig config)
    {
        return std::make_unique<TelemetryClient>(std::move(config), makeDependencies());
    }

    // Makes a new store for each call, separate from the ones the clients use, so a test reads
    // what was really stored and not a client's own view.
    tavrel::SettingsStore store() const
    {
        return tavrel::SettingsStore(settingsFolder, folder);
    }

    juce::var storedSection() const
    {
        return store().getSection("telemetry");
    }

    juce::var stored(const juce::Identifier& key) const
    {
        return store().getValue("telemetry", key);
    }

    void storeSection(const juce::String& jsonText)
    {
        // On failure this leaves only the helper, which is why the helper returns void; the
        // calling test goes on.
        ASSERT_TRUE(store().setSection("telemetry", parseText(jsonText)));
    }

    // Returns true at once when no run is going on, for example because consent is missing. It
    // says that a run ended, not that anything was posted, so the tests look at the server's
    // requests as well.
    static bool finishesRun(TelemetryClient& client)
    {
        return pumpUntil([&client] { return !client.isSending(); });
    }

    // Starts a run and waits until it has ended.
    static void runHeartbeat(TelemetryClient& client)
    {
        client.sendHeartbeat();
        // The run ends even when the post fails or is skipped, so this waits for the end and
        // leaves the outcome to the test. Pumping meanwhile keeps timers and posted calls going.
        ASSERT_TRUE(finishesRun(client));
    }
};

// --- Heartbeat ------------------------------------------------------------

TEST_F(TelemetryClientTest, HeartbeatPostsThePayloadWithJsonHeaders)
{
    TestHttpServer server;
    server.setDefaultReply(reply(204));
    auto client = makeClient(makeConfig(server));
    // Has to come before the heartbeat: without stored consent the run would send nothing.
    client->setTelemetryEnabled(true);

    runHeartbeat(*client);

    const auto requests = server.received();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests.front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, heartbeatPath.toStdString());
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_EQ(request.header("Content-Type"), "application/json");

    const auto body = bodyOf(request);
    // Joined into one text, so the check covers the order of the members as well as their names.
    EXPECT_EQ(keysOf(body).joinIntoString(","),
              "schema,product,version,install_id,first_seen_at,platform,os_major_version,arch,format,daw,"
              "consent_version,internal_build,event_type,event_at");
    EXPECT_EQ(body["schema"], juce::var(1));
    EXPECT_EQ(body["product"].toString(), "dunvane");
    EXPECT_EQ(body["version"].toString(), "1.3.9");
    EXPECT_TRUE(isDashedLowerCaseUuid(body["install_id"].toString())) << body["install_id"].toString();
    // The id in the payload must be the one kept on disk, or the next run would report a different
    // installation.
    EXPECT_EQ(body["install_id"].toString(), stored("install_id").toString());
    EXPECT_EQ(body["first_seen_at"].toString(), stored("first_seen_at_utc").toString());
    // This and the next expectation describe a Linux machine, for which no major version is
    // reported. The following test passes in another platform.
    EXPECT_EQ(body["platform"].toString(), "linux");
    EXPECT_EQ(body["os_major_version"].toString(), "Unknown");
    EXPECT_EQ(body["arch"].toString(), tavrel::currentPlatformInfo().arch);
    EXPECT_EQ(body["format"].toString(), "vst3");
    EXPECT_EQ(body["daw"].toString(), "HostApp");
    EXPECT_EQ(body["consent_version"].toString(), "2026-07-10");
    // Checks the type first, since a number 0 would also convert to false.
    EXPECT_TRUE(body["internal_build"].isBool());
    EXPECT_FALSE(static_cast<bool>(body["internal_build"]));
    EXPECT_EQ(body["event_type"].toString(), "daily_heartbeat");
    // The fixture's clock stands still unless a test moves it, so the time can be compared
    // exactly.
    EXPECT_EQ(body["event_at"].toString(), now().toISO8601(true));
    EXPECT_TRUE(isLocalTimestamp(body["event_at"].toString())) << body["event_at"].toString();
}

TEST_F(TelemetryClientTest, PayloadDescribesTheGivenPlatform)
{
    TestHttpServer server;
    server.setDefaultReply(reply(204));
    TelemetryClient client(makeConfig(server), makeDependencies({"windows", "arm64", "Windows 11", "1.0"}));
    client.setTelemetryEnabled(true);

    runHeartbeat(client);

    const auto requests = server.received();
    ASSERT_EQ(requests.size(), 1u);
    const auto body = bodyOf(requests.front());
    EXPECT_EQ(body["platform"].toString(), "windows");
    EXPECT_EQ(body["arch"].toString(), "arm64");
    // Taken from the name "Windows 11": only the number remains, and the separate "1.0" is not
    // used for it.
    EXPECT_EQ(body["os_major_version"].toString(), "11");
}

TEST_F(TelemetryClientTest, FirstRunStoresInstallIdBeforeSending)
{
    // Consent given by an older client that never stored an install id.
    storeSection(R"({"telemetry_enabled":true,"consent_version":"2026-07-10"})");
    TestHttpServer server;
    server.setDefaultReply(reply(204));
    auto client = makeClient(makeConfig(server));

    // Consent is current, so the run may go ahead, but it has to create the identity itself and
    // store it for the payload to match.
    runHeartbeat(*client);

    const auto requests = server.received();
    ASSERT_EQ(requests.size(), 1u);
    const auto body = bodyOf(requests.front());
    EXPECT_TRUE(isDashedLowerCaseUuid(stored("install_id").toString()));
    EXPECT_EQ(body["install_id"].toString(), stored("install_id").toString());
    EXPECT_EQ(stored("first_seen_at_utc").toString(), now().toISO8601(true));
    EXPECT_EQ(body["first_seen_at"].toString(), now().toISO8601(true));
}

TEST_F(TelemetryClientTest, DatesAndTimestampsAreLocalTime)
{
    // A POSIX zone needs no zone database: five hours behind UTC all year.
    const auto* previous = std::getenv("TZ");
    // Copied because the pointer from getenv may become invalid once setenv changes the variable.
    const std::string previousZone = previous != nullptr ? previous : "";
    ::setenv("TZ", "EST5", 1);
    ::tzset();

    // 02:00 UTC on the 16th is still the 15th in that zone.
    clockMillis->store(juce::Time(2026, 11, 16, 2, 0, 0, 0, false).toMilliseconds());
    // With the clock at 02:00 UTC and a zone five hours behind, the local time is 21:00 on the day
    // before. Both the event time and the recorded date must therefore say the 15th.
    TestHttpServer server;
    server.setDefaultReply(reply(204));
    {
        // The inner scope destroys the client, and with it the worker, before the time zone is
        // switched back, so no run sees the change halfway.
        auto client = makeClient(makeConfig(server));
        client->setTelemetryEnabled(true);
        runHeartbeat(*client);
    }

    // The zone is restored before the assertions below, because a failing ASSERT returns from the
    // test and would leave the zone set for the tests after it. An unset variable is removed again
    // rather than set to an empty text.
    if (previous != nullptr)
        ::setenv("TZ", previousZone.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();

    const auto requests = server.received();
    ASSERT_EQ(requests.size(), 1u);
    const auto body = bodyOf(requests.front());
    EXPECT_EQ(body["event_at"].toString(), "2026-12-15T21:00:00.000-05:00");
    EXPECT_EQ(stored("last_ping_date").toString(), "2026-12-15");
}

TEST_F(TelemetryClientTest, IncompleteConfigurationSendsNothing)
{
    struct Case
    {
        const char* name;
        std::function<void(tavrel::TelemetryConfig&)> change;
    };
    const std::vector<Case> cases{
        {"no heartbeat url", [](auto& config) { config.heartbeatUrl = {}; }},
        {"no product id", [](auto& config) { config.productId = {}; }},
        {"no version", [](auto& config) { config.version = {}; }},
        {"no settings folder", [](auto& config) { config.settingsFolder = {}; }},
    };

    TestHttpServer server;
    server.setDefaultReply(reply(204));
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        auto config = makeConfig(server);
        // Without a delay, a run started in spite of the gap would reach the server quickly
        // instead of ending unseen in its waiting time.
        config.initialDelayMs = 0;
        testCase.change(config);
        auto client = makeClient(config);
        client->setTelemetryEnabled(true);
        client->sendHeartbeat();
        // Read straight after the call, with no waiting: an incomplete configuration is turned
        // down before a run begins.
        EXPECT_FALSE(client->isSending());
    }
    EXPECT_TRUE(server.received().empty());
}

TEST_F(TelemetryClientTest, WithoutConsentNothingIsSentOrStored)
{
    // The flag is on but belongs to an older consent version, so it does not count as consent now.
    storeSection(R"({"telemetry_enabled":true,"consent_version":"2025-01-01"})");
    // Kept as text, so that any later change to the section shows, be it a value, a new key or
    // another order.
    const auto before = tavrel::json::toString(storedSection(), true);
    TestHttpServer server;
    auto client = makeClient(makeConfig(server));

    runHeartbeat(*client);

    EXPECT_TRUE(server.received().empty());
    EXPECT_EQ(tavrel::json::toString(storedSection(), true), before);
}

// --- Ping records ---------------------------------------------------------

TEST_F(TelemetryClientTest, SuccessfulPingIsRecordedAndEndsTheDay)
{
    TestHttpServer server;
    server.setDefaultReply(reply(204));
    auto client = makeClient(makeConfig(server));
    client->setTelemetryEnabled(true);

    runHeartbeat(*client);
    ASSERT_EQ(server.received().size(), 1u);
    EXPECT_EQ(stored("last_ping_date").toString(), todayText);
    // The key joins the format and the host name with a colon, here "vst3:HostApp".
    EXPECT_EQ(stored("last_ping_dates_by_host")["vst3:HostApp"].toString(), todayText);
    EXPECT_EQ(keysOf(storedSection()), sectionKeyOrder);

    runHeartbeat(*client);
    // A second client has no memory of the first one's run, so its silence shows that the limit
    // comes from the stored record.
    auto second = makeClient(makeConfig(server));
    runHeartbeat(*second);
    EXPECT_EQ(server.received().size(), 1u);
}

TEST_F(TelemetryClientTest, FailedPostRecordsNothing)
{
    struct Case
    {
        const char* name;
        TestHttpServer::Reply reply;
    };
    const std::vector<Case> cases{
        {"server error", reply(500, R"({"ok":false})")},
        {"not found", reply(404)},
        {"redirect", reply(302, "", "Location: /elsewhere\r\n")},
        {"dropped connection", reply(200, "", "", TestHttpServer::Behaviour::dropConnection)},
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        TestHttpServer server;
        server.setDefaultReply(testCase.reply);
        auto client = makeClient(makeConfig(server));
        client->setTelemetryEnabled(true);
        // Taken after consent is switched on, because that call writes to the section itself.
        const auto before = tavrel::json::toString(storedSection(), true);

        runHeartbeat(*client);

        // Exactly one request also shows that the run neither retries by itself nor follows the
        // redirect, whose relative target would lead back to this server.
        EXPECT_EQ(server.received().size(), 1u);
        EXPECT_EQ(tavrel::json::toString(storedSection(), true), before);

        // Nothing was recorded, so the next request tries again.
        runHeartbeat(*client);
        EXPECT_EQ(server.received().size(), 2u);
    }
}

TEST_F(TelemetryClientTest, RequestRightAfterARunEndsStartsANewRun)
{
    // Failing answers record nothing, so every run posts again.
    constexpr size_t runs = 40;
    TestHttpServer server(100);
    server.setDefaultReply(reply(500));
    auto config = makeConfig(server);
    config.initialDelayMs = 0;
    auto client = makeClient(config);
    client->setTelemetryEnabled(true);

    for (size_t i = 1; i <= runs; ++i)
    {
        client->sendHeartbeat();
        // Ask again the moment the flag drops, while the thread may still be ending.
        const auto giveUpAt = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(patienceMs);
        // Spins without sleeping or pumping, so the next request comes as close as possible to the
        // moment the flag drops.
        while (client->isSending() && juce::Time::getMillisecondCounter() < giveUpAt)
            std::this_thread::yield();
        ASSERT_FALSE(client->isSending()) << "run " << i << " never ended";
    }
    // A request swallowed while the old thread was still ending would leave the count below 40.
    EXPECT_EQ(server.received().size(), runs);
}

// The daily limit belongs to the pair of format and host. A record blocks a post only if its key
// matches and its date is today; "vst3:HostApp" from the 16th stops a vst3 run in HostApp but not
// an au run there. Stored dates that are not an object count as no record.
TEST_F(TelemetryClientTest, OnePingPerDayForEachFormatAndHost)
{
    struct Case
    {
        const char* name;
        const char* storedDates;
        const char* format;
        bool posts;
    };
    const std::vector<Case> cases{
        {"same format and host today", R"({"vst3:HostApp":"2026-12-16"})", "vst3", false},
        {"same host under another format", R"({"vst3:HostApp":"2026-12-16"})", "au", true},
        {"another host today", R"({"vst3:OtherHost":"2026-12-16"})", "vst3", true},
        {"same format and host yesterday", R"({"vst3:HostApp":"2026-12-15"})", "vst3", true},
        {"dates not an object", R"("2026-12-16")", "vst3", true},
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        // The case's dates are inserted as raw JSON, so a case can store a plain string where an
        // object is expected.
        storeSection(R"({"install_id":"0b7c56b4-3c2e-4c4e-9a51-3a0f7e0f3a11","first_seen_at_utc":"x",)"
                     R"("telemetry_enabled":true,"consent_version":"2026-07-10","last_ping_dates_by_host":)"
                     + juce::String(testCase.storedDates) + "}");
        TestHttpServer server;
        server.setDefaultReply(reply(204));
        auto config = makeConfig(server);
        config.wrapperType = testCase.format;
        auto client = makeClient(config);

        runHeartbeat(*client);

        // When nothing is posted the run still ends normally; it just finds today's record and
        // skips the request.
        EXPECT_EQ(server.received().size(), testCase.posts ? 1u : 0u);
        if (testCase.posts)
        {
            const auto dates = stored("last_ping_dates_by_host");
            EXPECT_EQ(dates[juce::Identifier(juce::String(testCase.format) + ":HostApp")].toString(), todayText);
            // Other hosts' records stay.
            const auto storedDates = parseText("[" + juce::String(testCase.storedDates) + "]")[0];
            for (const auto& key : keysOf(storedDates))
                EXPECT_TRUE(dates.hasProperty(juce::Identifier(key))) << key;
        }
    }
}

// The host's own name comes first, trimmed. With no function to ask, the configured default is
// used, and if that is empty too the name is "Unknown".
TEST_F(TelemetryClientTest, HostNameFallsBackToUnknown)
{
    struct Case
    {
        const char* name;
        std::function<juce::String()> hostName;
        juce::String defaultName;
        juce::String expected;
    };
    const std::vector<Case> cases{
        {"host name trimmed", [] { return juce::String("  Reaper \n"); }, "Unknown", "Reaper"},
        {"blank host name", [] { return juce::String(" \t "); }, "Unknown", "Unknown"},
        {"no host name function", {}, "Fallback", "Fallback"},
        {"nothing at all", {}, "", "Unknown"},
    };

    TestHttpServer server;
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        auto config = makeConfig(server);
        config.hostName = testCase.hostName;
        config.defaultDawName = testCase.defaultName;
        EXPECT_EQ(makeClient(config)->dawName(), testCase.expected);
    }
}

TEST_F(TelemetryClientTest, BlankHostNameIsRecordedAsUnknown)
{
    TestHttpServer server;
    server.setDefaultReply(reply(204));
    auto config = makeConfig(server);
    config.hostName = [] { return juce::String("   "); };
    auto client = makeClient(config);
    client->setTelemetryEnabled(true);

    runHeartbeat(*client);

    const auto requests = server.received();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(bodyOf(requests.front())["daw"].toString(), "Unknown");
    // The fallback name is used for the record as well as for the payload, so hosts without a name
    // share one daily ping per format.
    EXPECT_EQ(stored("last_ping_dates_by_host")["vst3:Unknown"].toString(), todayText);
}

// --- Played-time trigger ----------------------------------------------------

class TelemetryTriggerTest : public TelemetryClientTest
{
protected:
    static constexpr int blockSize = 512;
    // Five seconds at 44.1 kHz: 5 * 44100 = 220500 samples.
    static constexpr juce::int64 thresholdAt44100 = 220500;

    // Plays this many samples in blocks of at most blockSize.
    static void play(TelemetryClient& client, juce::int64 samples, bool playing = true)
    {
        while (samples > 0)
        {
            // The last block takes what is left. For 220499 samples that is 430 blocks of 512 and
            // one of 339, so a test can stop exactly one sample short of the threshold.
            const auto block = static_cast<int>(std::min<juce::int64>(samples, blockSize));
            client.processBlock(block, playing);
            samples -= block;
        }
    }

    // A delay no test waits for: a run that posts promptly was started by
    // the played-time trigger, which skips it.
    tavrel::TelemetryConfig makeTriggerConfig(const TestHttpServer& server)
    {
        auto config = makeConfig(server);
        config.initialDelayMs = 600000;
        return config;
    }
};

TEST_F(TelemetryTriggerTest, FiveSecondsOfPlayingSendsAtOnce)
{
    TestHttpServer server;
    server.setDefaultReply(reply(204));
    auto client = makeClient(makeTriggerConfig(server));
    client->setTelemetryEnabled(true);
    client->prepare(44100.0);

    // Four times the threshold with the transport stopped; none of it may count towards the five
    // seconds.
    play(*client, thresholdAt44100 * 4, false);
    // Stops one sample before the threshold, so the single sample played further down is what sets
    // the trigger off.
    play(*client, thresholdAt44100 - 1);
    pumpSeveralTimerTicks();
    EXPECT_TRUE(server.received().empty());

    play(*client, 1);
    // The timer that notices the threshold runs on the message loop, so the loop has to be pumped.
    // The post must come within 15 seconds, far less than the configured delay of 600.
    ASSERT_TRUE(pumpUntil([&] { return server.received().size() == 1; }));
    ASSERT_TRUE(finishesRun(*client));
    EXPECT_EQ(stored("last_ping_date").toString(), todayText);
}

TEST_F(TelemetryTriggerTest, TriggersOncePerDayFromPlayback)
{
    // Failing answers record nothing, so only the trigger keeps a second
    // request from going out on the same day.
    TestHttpServer server;
    server.setDefaultReply(reply(500));
    auto client = makeClient(makeTriggerConfig(server));
    client->setTelemetryEnabled(true);
    client->prepare(44100.0);

    // Three thresholds in one go must still lead to a single request.
    play(*client, thresholdAt44100 * 3);
    ASSERT_TRUE(pumpUntil([&] { return server.received().size() == 1; }));
    ASSERT_TRUE(finishesRun(*client));

    // Enough for another trigger if the day were not used up. These samples must not be saved for
    // the next day either, as the check after midnight shows.
    play(*client, thresholdAt44100);
    pumpSeveralTimerTicks();
    EXPECT_EQ(server.received().size(), 1u);

    // One second past midnight on the 17th, local time.
    clockMillis->store(juce::Time(2026, 11, 17, 0, 0, 1, 0, true).toMilliseconds());
    pumpSeveralTimerTicks();
    EXPECT_EQ(server.received().size(), 1u) << "a new day alone must not trigger";

    // A new day needs five new seconds of playing; only then does the second request go out.
    play(*client, thresholdAt44100);
    ASSERT_TRUE(pumpUntil([&] { return server.received().size() == 2; }));
}

TEST_F(TelemetryTriggerTest, PlayingWithTelemetryOffUsesUpTheDay)
{
    TestHttpServer server;
    server.setDefaultReply(reply(204));
    auto config = makeTriggerConfig(server);
    // The request at the end is an explicit one and waits out the initial delay. The usual 600
    // seconds of these tests would outlast the 15 seconds of patience.
    config.initialDelayMs = 300;
    auto client = makeClient(config);
    client->prepare(44100.0);

    // Reaches the threshold while telemetry is off. Nothing is sent, but the trigger counts as
    // used for today.
    play(*client, thresholdAt44100);
    pumpSeveralTimerTicks();
    EXPECT_FALSE(client->isSending());

    client->setTelemetryEnabled(true);
    play(*client, thresholdAt44100);
    pumpSeveralTimerTicks();
    EXPECT_TRUE(server.received().empty());

    // An explicit request is not bound by the trigger's daily limit, and as no ping has been
    // recorded yet it goes out.
    client->sendHeartbeat();
    ASSERT_TRUE(pumpUntil([&] { return server.received().size() == 1; }));
}

TEST_F(TelemetryTriggerTest, NoThresholdMeansNoTrigger)
{
    // Zero, negative and not-a-number: none of them gives a usable number of samples for five
    // seconds.
    const std::vector<double> sampleRates{0.0, -44100.0, std::nan("")};

    TestHttpServer server;
    server.setDefaultReply(reply(204));
    for (const auto sampleRate : sampleRates)
    {
        SCOPED_TRACE(juce::String(sampleRate).toStdString());
        auto client = makeClient(makeTriggerConfig(server));
        client->setTelemetryEnabled(true);
        // Sets a valid threshold first, so the next call has to clear it. If it survived, the
        // playing below, twice the old threshold, would start a run.
        client->prepare(44100.0);
        client->prepare(sampleRate);
        play(*client, thresholdAt44100 * 2);
        pumpSeveralTimerTicks();
        EXPECT_FALSE(client->isSending());
    }
    EXPECT_TRUE(server.received().empty());
}

// --- Consent and welcome ----------------------------------------------------

TEST_F(TelemetryClientTest, ConsentCountsOnlyForTheCurrentVersion)
{
    struct Case
    {
        const char* name;
        const char* section;
        juce::String configuredVersion;
        bool enabled;
    };
    const std::vector<Case> cases{
        {"current consent", R"({"telemetry_enabled":true,"consent_version":"2026-07-10"})", "2026-07-10", true},
        {"older consent", R"({"telemetry_enabled":true,"consent_version":"2025-01-01"})", "2026-07-10", false},
        {"switched off", R"({"telemetry_enabled":false,"consent_version":"2026-07-10"})", "2026-07-10", false},
        {"number one counts as on", R"({"telemetry_enabled":1,"consent_version":"2026-07-10"})", "2026-07-10", true},
        {"no version stored", R"({"telemetry_enabled":true})", "2026-07-10", false},
        {"no version configured", R"({"telemetry_enabled":true,"consent_version":"2025-01-01"})", "", true},
        {"nothing stored", R"({})", "2026-07-10", false},
    };

    TestHttpServer server;
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        storeSection(testCase.section);
        auto config = makeConfig(server);
        config.consentVersion = testCase.configuredVersion;
        EXPECT_EQ(makeClient(config)->isTelemetryEnabled(), testCase.enabled);
    }
}

TEST_F(TelemetryClientTest, SwitchingOnStoresConsentAndIdentity)
{
    // Outdated consent with older ping records and one unknown key. Switching on must renew the
    // consent, keep the records and drop the stray key.
    storeSection(R"({"telemetry_enabled":true,"consent_version":"2025-01-01","stray":1,)"
                 R"("last_ping_date":"2026-12-01","last_ping_dates_by_host":{"vst3:HostApp":"2026-12-01"}})");
    TestHttpServer server;
    auto client = makeClient(makeConfig(server));
    ASSERT_FALSE(client->isTelemetryEnabled());

    client->setTelemetryEnabled(true);

    EXPECT_TRUE(client->isTelemetryEnabled());
    // The list has no place for "stray", so this also checks that the unknown key is gone.
    EXPECT_EQ(keysOf(storedSection()), sectionKeyOrder);
    EXPECT_EQ(stored("schema"), juce::var(1));
    EXPECT_EQ(stored("telemetry_enabled"), juce::var(true));
    EXPECT_EQ(stored("consent_version").toString(), "2026-07-10");
    EXPECT_EQ(stored("internal_build"), juce::var(false));
    EXPECT_EQ(stored("last_ping_date").toString(), "2026-12-01");
    EXPECT_EQ(stored("last_ping_dates_by_host")["vst3:HostApp"].toString(), "2026-12-01");
    const auto installId = stored("install_id").toString();
    const auto firstSeen = stored("first_seen_at_utc").toString();
    EXPECT_TRUE(isDashedLowerCaseUuid(installId)) << installId;
    EXPECT_EQ(firstSeen, now().toISO8601(true));

    client->setTelemetryEnabled(false);
    EXPECT_FALSE(client->isTelemetryEnabled());
    EXPECT_EQ(stored("telemetry_enabled"), juce::var(false));
    // Switching off keeps the identity, so switching on again later continues with the same
    // install id.
    EXPECT_EQ(stored("install_id").toString(), installId);

    // Moves the clock on by one hour, so that a first-seen time written anew would differ from the
    // one kept.
    clockMillis->store(clockMillis->load() + 3600000);
    client->setTelemetryEnabled(true);
    EXPECT_EQ(stored("install_id").toString(), installId);
    EXPECT_EQ(stored("first_seen_at_utc").toString(), firstSeen);
}

TEST_F(TelemetryClientTest, SwitchingOffFirstCreatesNoIdentity)
{
    TestHttpServer server;
    makeClient(makeConfig(server))->setTelemetryEnabled(false);

    EXPECT_EQ(stored("telemetry_enabled"), juce::var(false));
    // A refusal is stored with the version it was given for, just like a consent.
    EXPECT_EQ(stored("consent_version").toString(), "2026-07-10");
    // The id is created by switching on, so someone who refuses from the start has none on disk.
    EXPECT_TRUE(stored("install_id").toString().isEmpty());
}

TEST_F(TelemetryClientTest, WelcomeShowsUntilAcknowledged)
{
    TestHttpServer server;
    auto client = makeClient(makeConfig(server));
    EXPECT_TRUE(client->shouldShowWelcome());

    client->acknowledgeWelcome();
    EXPECT_FALSE(client->shouldShowWelcome());
    EXPECT_EQ(stored("welcome_version").toString(), "2026-08-26");
    // Acknowledging writes the complete section in the usual order, although only the welcome
    // version has a new value.
    EXPECT_EQ(keysOf(storedSection()), sectionKeyOrder);
    // Closing the welcome is no consent; telemetry stays off until it is switched on.
    EXPECT_FALSE(client->isTelemetryEnabled());

    // Stores an older version behind the client's back. The same client shows the welcome again,
    // so it goes by the stored value and not by a flag it remembers.
    storeSection(R"({"welcome_version":"2025-03-01"})");
    EXPECT_TRUE(client->shouldShowWelcome());
}

TEST_F(TelemetryClientTest, WithoutSettingsFolderConsentAndWelcomeDoNothing)
{
    struct Case
    {
        const char* name;
        juce::String settingsFolder;
        juce::String welcomeVersion;
    };
    const std::vector<Case> cases{
        {"no settings folder", "", "2026-08-26"},
        {"no welcome version", settingsFolder, ""},
    };

    TestHttpServer server;
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        auto config = makeConfig(server);
        config.settingsFolder = testCase.settingsFolder;
        config.welcomeVersion = testCase.welcomeVersion;
        auto client = makeClient(config);
        EXPECT_FALSE(client->shouldShowWelcome());
        client->acknowledgeWelcome();
        // Limited to the case without a folder: in the other case, consent can be stored and would
        // create the settings file that must not exist below.
        if (testCase.settingsFolder.isEmpty())
        {
            client->setTelemetryEnabled(true);
            EXPECT_FALSE(client->isTelemetryEnabled());
        }
        EXPECT_FALSE(store().settingsFile().exists());
    }
}

TEST_F(TelemetryClientTest, ConsentTextIsFixed)
{
    EXPECT_EQ(TelemetryClient::getConsentText(),
              "Send anonymous system information (OS and major version, CPU, plugin format, DAW name) and one "
              "daily usage event.");
}

// --- Concurrent clients -----------------------------------------------------

TEST_F(TelemetryClientTest, OptOutSurvivesConcurrentPingRecords)
{
    TestHttpServer server(1000, std::chrono::seconds(120));
    server.setDefaultReply(reply(204));
    const auto baseConfig = makeConfig(server);
    // Consent is on before the threads start, so the pingers can post from the beginning.
    makeClient(baseConfig)->setTelemetryEnabled(true);

    constexpr int togglers = 4;
    // An even number on purpose: the last round has i = 99 and switches off. Each toggler ends
    // that way, so the final state is off whichever of them finishes last.
    constexpr int toggles = 100;
    constexpr int pingers = 4;
    constexpr int pingsEach = 25;
    // Counts all eight threads, so none begins its loop before the others are ready.
    std::latch start(togglers + pingers);
    std::vector<std::thread> threads;

    for (int t = 0; t < togglers; ++t)
        threads.emplace_back(
            [&]
            {
                auto client = makeClient(baseConfig);
                start.arrive_and_wait();
                for (int i = 0; i < toggles; ++i)
                    client->setTelemetryEnabled(i % 2 == 0);
            });

    for (int t = 0; t < pingers; ++t)
        threads.emplace_back(
            [&, t]
            {
                start.arrive_and_wait();
                for (int i = 0; i < pingsEach; ++i)
                {
                    auto config = baseConfig;
                    config.initialDelayMs = 0;
                    // A different host for each ping, so the daily limit does not stop any of the
                    // 4 * 25 = 100 runs.
                    const auto host = "Host" + juce::String(t) + "-" + juce::String(i);
                    config.hostName = [host] { return host; };
                    auto client = makeClient(config);
                    client->sendHeartbeat();
                    // The client must not go out of scope during its run, because destroying it
                    // would break off the ping. This thread is not the message thread, so it
                    // sleeps instead of pumping.
                    while (client->isSending())
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ(stored("telemetry_enabled"), juce::var(false));
    EXPECT_EQ(keysOf(storedSection()), sectionKeyOrder);

    // Every ping the server saw was recorded: no writer lost another's record.
    const auto dates = stored("last_ping_dates_by_host");
    // Goes by the requests the server received and not by a fixed count, since a run that met a
    // moment of switched-off consent sends nothing.
    for (const auto& request : server.received())
    {
        const auto daw = bodyOf(request)["daw"].toString();
        EXPECT_EQ(dates[juce::Identifier("vst3:" + daw)].toString(), todayText) << daw;
    }
}

TEST_F(TelemetryClientTest, SimultaneousFirstConsentMakesOneInstallId)
{
    TestHttpServer server;
    const auto config = makeConfig(server);
    constexpr int clients = 8;
    // Eight clients and the watcher, so the watching begins together with the writing.
    std::latch start(clients + 1);
    std::atomic<bool> done{false};
    std::set<std::string> seenIds;

    // Looks at the stored id during the whole race and collects each value it sees. An id that was
    // stored for a moment and then replaced would turn up here, though the final state would not
    // show it.
    std::thread watcher(
        [&]
        {
            start.arrive_and_wait();
            while (!done.load())
            {
                const auto id = stored("install_id").toString();
                if (id.isNotEmpty())
                    seenIds.insert(id.toStdString());
                std::this_thread::yield();
            }
        });

    std::vector<std::thread> threads;
    // Sized before the threads start, so each one writes to its own element and no lock is needed.
    std::vector<std::string> idsAfterwards(clients);
    for (int t = 0; t < clients; ++t)
        threads.emplace_back(
            [&, t]
            {
                auto client = makeClient(config);
                start.arrive_and_wait();
                client->setTelemetryEnabled(true);
                // Read straight after this client's own consent: by then the shared id must be the
                // final one, even if another client created it.
                idsAfterwards[static_cast<size_t>(t)] = stored("install_id").toString().toStdString();
            });

    for (auto& thread : threads)
        thread.join();
    // Set after the writers have ended, then the watcher is joined. Only after that may this
    // thread read seenIds, which has no lock of its own.
    done.store(true);
    watcher.join();

    const auto finalId = stored("install_id").toString().toStdString();
    EXPECT_TRUE(isDashedLowerCaseUuid(finalId));
    for (const auto& id : idsAfterwards)
        EXPECT_EQ(id, finalId);
    for (const auto& id : seenIds)
        EXPECT_EQ(id, finalId);
}

// --- Teardown ---------------------------------------------------------------

class TelemetryTeardownTest : public TelemetryClientTest
{
protected:
    // Collects what JUCE logs during the test, including its message about a thread that did not
    // stop in time.
    CapturingLogger logger;
};

TEST_F(TelemetryTeardownTest, DestroyingDuringARequestStopsTheWorkerCleanly)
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

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        TestHttpServer server;
        server.setDefaultReply(reply(200, "", "", testCase.behaviour));
        auto config = makeConfig(server);
        config.initialDelayMs = 0;
        // Much longer than a test should take, so a quick end of the worker comes from the
        // destructor breaking off the request and not from the timeout.
        config.requestTimeoutMs = 60000;
        auto client = makeClient(config);
        client->setTelemetryEnabled(true);
        client->sendHeartbeat();
        // Makes sure that the request is under way before the client is destroyed; otherwise the
        // worker might be stopped before it has connected.
        ASSERT_TRUE(server.waitForRequests(1, patienceMs));

        client.reset();

        EXPECT_FALSE(logger.contains("killing thread by force"));
        // A request that was broken off must not count as today's ping. In the endless case the
        // status 200 may have arrived already, but the answer is not complete.
        EXPECT_TRUE(stored("last_ping_date").toString().isEmpty());
    }
}

TEST_F(TelemetryTeardownTest, DestroyingDuringTheInitialDelayStopsTheWorkerCleanly)
{
    TestHttpServer server;
    auto config = makeConfig(server);
    // Ten minutes, so the worker is still in its initial delay when the client is destroyed and
    // the destructor has to wake it.
    config.initialDelayMs = 600000;
    auto client = makeClient(config);
    client->setTelemetryEnabled(true);
    client->sendHeartbeat();
    // The run counts as sending from the start of the delay, before any request is made.
    ASSERT_TRUE(client->isSending());

    client.reset();

    EXPECT_FALSE(logger.contains("killing thread by force"));
    EXPECT_TRUE(server.received().empty());
}
} // namespace
