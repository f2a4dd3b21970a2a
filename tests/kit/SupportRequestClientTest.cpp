/*
 * Tests a support request client in two ways: the JSON document it builds from a request, and what
 * a caller gets back after posting that document to a scripted local HTTP server. A request runs
 * on a worker thread while its completion is expected on the message thread, so the tests pump the
 * JUCE message loop to let a result arrive, or leave it unpumped to keep a posted result queued. A
 * shared Delivery record counts completion calls and can outlive the client, which is how the
 * tests show that a cancelled or destroyed client delivers nothing. The fixture also fails a test
 * when JUCE had to kill a thread by force.
 */
#include "kit/SupportRequestClient.h"

#include "kit/Json.h"
#include "support/CapturingLogger.h"
#include "support/TestHttpServer.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Dunvane::test::CapturingLogger;
using Dunvane::test::TestHttpServer;
using tavrel::SupportRequest;
using tavrel::SupportRequestClient;
using tavrel::SupportResponse;

const juce::String supportPath = "/api/plugin-support";
const juce::String couldNotReach = "Could not reach TAVREL support. Check your connection and try again.";
const juce::String couldNotBeSent = "The support request could not be sent.";

// Long enough that a worker which ignores cancellation is still inside curl
// when the destructor's wait runs out, so the forced kill shows in the log.
constexpr int longTimeoutMs = 30000;
// For requests that should finish by themselves. It is below maxWaitMs, so even a request that
// runs into this timeout ends while a test is still waiting.
constexpr int requestTimeoutMs = 10000;
// Lies between the two timeouts on purpose: a worker stuck for longTimeoutMs (30 s) outlasts this
// 20 s wait, so a test that cancels and waits cannot pass just because the request timed out.
constexpr int maxWaitMs = 20000;

TestHttpServer::Reply answer(int status, std::string body)
{
    TestHttpServer::Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

// Status and body stay at the Reply defaults, as the tests using this look at the connection's
// behaviour and not at an answer's content.
TestHttpServer::Reply behaving(TestHttpServer::Behaviour behaviour)
{
    TestHttpServer::Reply reply;
    reply.behaviour = behaviour;
    return reply;
}

// Fills the members by position, so the order must match the declaration of SupportRequest. The
// last one, the project, is empty, which keeps project_json out of the document unless a test sets
// it.
SupportRequest sampleRequest()
{
    return {"user@example.com",
            "The notes stop after a tempo change.",
            "dunvane",
            "Dunvane",
            "1.3.9",
            "linux",
            "vst3",
            "HostApp",
            "12.1",
            ""};
}

juce::var parseDocument(const juce::String& text)
{
    juce::var value;
    // A parse failure is recorded with the offending text but does not end the test, so the checks
    // that follow still run on whatever value holds.
    EXPECT_TRUE(tavrel::json::parse(text, value).wasOk()) << text;
    return value;
}

// Lists the property names in the order the object holds them, so comparing the result with a
// vector checks the order as well as the presence of keys. A value that is not an object gives an
// empty list.
std::vector<std::string> keysOf(const juce::var& object)
{
    std::vector<std::string> keys;

    if (auto* dynamicObject = object.getDynamicObject())
        for (const auto& property : dynamicObject->getProperties())
            keys.push_back(property.name.toString().toStdString());

    return keys;
}

// Everything a completion saw: how often it ran, where, and with what.
struct Delivery
{
    int calls = 0;
    // Starts true and stays true when nothing was called, so it means something only together with
    // calls. One call on a wrong thread turns it false for good.
    bool alwaysOnMessageThread = true;
    SupportResponse response;
};

// The completion holds its own shared pointer to the record. A call that comes after the client is
// gone therefore still writes to live memory and gets counted.
SupportRequestClient::Completion recordInto(const std::shared_ptr<Delivery>& delivery)
{
    return [delivery](const SupportResponse& response)
    {
        ++delivery->calls;
        // This check also answers false when no message manager exists, so it does not create one
        // by asking.
        delivery->alwaysOnMessageThread =
            delivery->alwaysOnMessageThread && juce::MessageManager::existsAndIsCurrentThread();
        delivery->response = response;
    };
}

// Runs calls posted to the message thread for about this long. It must be called on the message
// thread, which in these tests is the thread running the test.
void pump(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

// Counts nominal 10 ms steps, not clock time: at most 2000 rounds for maxWaitMs. A condition that
// already holds returns without pumping, and the final done() accepts one that became true during
// the last round.
bool pumpUntil(const std::function<bool()>& done)
{
    for (int waited = 0; waited < maxWaitMs && !done(); waited += 10)
        pump(10);

    return done();
}

// Waits for the worker to end without running the message loop, so whatever
// it posted is still queued afterwards.
bool waitForWorkerWithoutPumping(const SupportRequestClient& client)
{
    // Sleeping instead of pumping is the point: a completion posted by the worker cannot run here,
    // because this thread is the one that would have to dispatch it.
    for (int waited = 0; waited < maxWaitMs && client.isThreadRunning(); waited += 5)
        juce::Thread::sleep(5);

    return !client.isThreadRunning();
}

class SupportRequestClientTest : public ::testing::Test
{
protected:
    // Makes the test's thread the message thread, which both the pumping and the completion's
    // thread check depend on.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    CapturingLogger logger;

    // Runs after the test body has returned, so clients that are local to a test are already
    // destroyed and a forced kill in their destructor is in the log by now.
    void TearDown() override
    {
        EXPECT_FALSE(logger.contains("!! killing thread by force !!"));
    }

    // Runs one request to its end: the completion has run and the worker has
    // ended; a little more pumping would show a second call.
    static std::shared_ptr<Delivery> send(SupportRequestClient& client, SupportRequest request = sampleRequest())
    {
        auto delivery = std::make_shared<Delivery>();
        EXPECT_TRUE(client.start(std::move(request), recordInto(delivery)));
        // Both conditions are needed. The posted completion can run while the worker is still
        // winding down, and a start() made in that gap could be refused as already running.
        EXPECT_TRUE(pumpUntil([&] { return delivery->calls > 0 && !client.isThreadRunning(); }));
        pump(50);
        EXPECT_EQ(delivery->calls, 1);
        EXPECT_TRUE(delivery->alwaysOnMessageThread);
        return delivery;
    }
};

//==============================================================================
TEST(SupportRequestDocument, KeysInOrderTrimmedAndLowerCased)
{
    const juce::String project = " {\"format\": \"tavrel-plugin-project\"}\n";
    // Every field has surrounding blanks and several have capitals. Product, platform and format
    // must come out lower-cased, while the product name and the host name keep their capitals.
    const SupportRequest request{
        " user@example.com ", "\n It stops.  ", " DunVane ", " Dunvane Pro ", " 1.3.9 ", " Linux ", " VST3 ",
        " Host App ",         " 12.1 ",         project};

    const auto text = SupportRequestClient::createRequestJson(request);
    const auto document = parseDocument(text);

    const std::vector<std::string> expectedKeys{"schema",       "reply_email", "message",     "product",
                                                "product_name", "version",     "platform",    "format",
                                                "daw",          "daw_version", "project_json"};
    EXPECT_EQ(keysOf(document), expectedKeys);

    // Converting to int would also accept the text "1", so the stored type is checked separately.
    EXPECT_TRUE(document["schema"].isInt());
    EXPECT_EQ(static_cast<int>(document["schema"]), 1);
    EXPECT_EQ(document["reply_email"].toString(), "user@example.com");
    EXPECT_EQ(document["message"].toString(), "It stops.");
    EXPECT_EQ(document["product"].toString(), "dunvane");
    EXPECT_EQ(document["product_name"].toString(), "Dunvane Pro");
    EXPECT_EQ(document["version"].toString(), "1.3.9");
    EXPECT_EQ(document["platform"].toString(), "linux");
    EXPECT_EQ(document["format"].toString(), "vst3");
    EXPECT_EQ(document["daw"].toString(), "Host App");
    EXPECT_EQ(document["daw_version"].toString(), "12.1");
    // The project is embedded as a string and must keep its leading blank and final newline,
    // unlike the other text fields, which are trimmed.
    EXPECT_EQ(document["project_json"].toString(), project);

    // Written by the shared multi-line writer, byte for byte.
    EXPECT_TRUE(text.containsChar('\n'));
    EXPECT_EQ(text, tavrel::json::toString(document, false));
}

// The host name, host version and project appear only when something is left to send: a host name
// of two blanks or a version of one tab counts as empty. The other members are sent regardless, so
// an empty reply e-mail still yields a reply_email key.
TEST(SupportRequestDocument, OptionalMembersOnlyWhenNotEmpty)
{
    const std::vector<std::string> alwaysSent{"schema",       "reply_email", "message",  "product",
                                              "product_name", "version",     "platform", "format"};
    // Appends at the end because the document puts its optional members after the fixed ones, and
    // the comparison below is sensitive to order.
    auto with = [&alwaysSent](std::vector<std::string> extra)
    {
        auto keys = alwaysSent;
        keys.insert(keys.end(), extra.begin(), extra.end());
        return keys;
    };

    struct Case
    {
        const char* name;
        juce::String replyEmail, hostName, hostVersion, projectJson;
        std::vector<std::string> keys;
    };

    const std::vector<Case> cases{
        {"nothing optional, empty reply e-mail", "", "", "", "", alwaysSent},
        {"blank host name and version", "a@b.cd", "  ", "\t", "", alwaysSent},
        {"host name only", "a@b.cd", "HostApp", "", "", with({"daw"})},
        {"host version only", "a@b.cd", "", "12", "", with({"daw_version"})},
        {"project only", "a@b.cd", "", "", "{}", with({"project_json"})},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto request = sampleRequest();
        request.replyEmail = c.replyEmail;
        request.hostName = c.hostName;
        request.hostVersion = c.hostVersion;
        request.projectJson = c.projectJson;

        const auto document = parseDocument(SupportRequestClient::createRequestJson(request));
        EXPECT_EQ(keysOf(document), c.keys);
        EXPECT_EQ(document["reply_email"].toString(), c.replyEmail);
    }
}

TEST(SupportRequestClientPlatform, RunningMachineIsLinuxWithoutHostVersion)
{
    // Neither query needs an endpoint, so the client gets an empty one and is not started.
    const SupportRequestClient client({}, requestTimeoutMs);

#if JUCE_LINUX
    EXPECT_EQ(client.platformName(), "linux");
    EXPECT_EQ(client.hostVersion(), "");
#endif
}

TEST(SupportRequestClientPlatform, InjectedHostVersionIsCleaned)
{
    tavrel::PlatformInfo info;
    info.platform = "windows";
    info.hostVersion = "..12.0.1.7 [x64]\t";

    const SupportRequestClient client({}, requestTimeoutMs, info);

    EXPECT_EQ(client.platformName(), "windows");
    EXPECT_EQ(client.hostVersion(), "12.0.1.7 x64");
}

//==============================================================================
TEST_F(SupportRequestClientTest, PostsTheDocumentWithJsonHeaders)
{
    // Declared before the client, so the client is destroyed first and the server is there for as
    // long as the client is.
    TestHttpServer server;
    server.setDefaultReply(answer(200, R"({"ok":true})"));
    SupportRequestClient client(server.url(supportPath), requestTimeoutMs);

    auto request = sampleRequest();
    // The two escaped bytes are one non-ASCII letter in UTF-8, so a wrong encoding on the way to
    // the server makes the body comparison fail.
    request.message = juce::String::fromUTF8("Zo\xc3\xab hears no notes after bar 9.");
    request.projectJson = "{\"format\":\"tavrel-plugin-project\"}";
    send(client, request);

    ASSERT_TRUE(server.waitForRequests(1, maxWaitMs));
    const auto received = server.received();
    ASSERT_EQ(received.size(), 1u);

    const auto& post = received.front();
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.path, supportPath.toStdString());
    EXPECT_EQ(post.header("Accept"), "application/json");
    EXPECT_EQ(post.header("Content-Type"), "application/json");
    EXPECT_EQ(post.header("X-Tavrel-Client"), "plugin-support/1");
    // send() took a copy of the request, so the same values can be turned into the expected
    // document here. Decoding with an explicit length covers the whole body.
    EXPECT_EQ(juce::String::fromUTF8(post.body.data(), static_cast<int>(post.body.size())),
              SupportRequestClient::createRequestJson(request));
}

// Success needs both a success status and an ok member that is true. The service's own message
// wins when it is text and not blank after trimming; otherwise the status picks the wording, so
// 429 and the 5xx cases have their own. A request id is passed on even with a failure, as "R3"
// shows.
TEST_F(SupportRequestClientTest, AnswersBecomeUserMessages)
{
    struct Case
    {
        const char* name;
        TestHttpServer::Reply reply;
        bool ok;
        juce::String message;
        juce::String requestId;
    };

    // Well-formed JSON that reports success and carries an id, so length is the one reason to turn
    // it down. The expected empty id shows that nothing is picked out of such a body.
    std::string oversized = R"({"ok":true,"requestId":"R2","pad":")";
    oversized.append(70000, 'x').append("\"}");

    const std::vector<Case> cases{
        {"sent with a reference", answer(200, R"({"ok":true,"requestId":" R1 "})"), true, "Message sent.", "R1"},
        {"refused by the service", answer(200, R"({"ok":false})"), false, couldNotBeSent, ""},
        {"other success status", answer(201, R"({"ok":true})"), true, "Message sent.", ""},
        {"success without ok member", answer(200, R"({"requestId":"R3"})"), false, couldNotBeSent, "R3"},
        {"success that is not JSON", answer(200, "<html>ok</html>"), false, couldNotBeSent, ""},
        {"body over the cap", answer(200, oversized), false, couldNotBeSent, ""},
        {"service message replaces the text on success", answer(200, R"({"ok":true,"message":" Thanks! "})"), true,
         "Thanks!", ""},
        {"ok from an error status is ignored", answer(404, R"({"ok":true})"), false, couldNotBeSent, ""},
        {"rate limited without JSON", answer(429, "slow down"), false,
         "Too many support requests. Please wait a minute and try again.", ""},
        {"unavailable with a service message", answer(503, R"({"ok":false,"message":" Down for maintenance. "})"),
         false, "Down for maintenance.", ""},
        {"server error without JSON", answer(500, "Internal Server Error"), false,
         "TAVREL support is temporarily unavailable. Please try again.", ""},
        {"blank service message keeps the fallback", answer(503, R"({"message":"   "})"), false,
         "TAVREL support is temporarily unavailable. Please try again.", ""},
        // An object would read as "Object 0x" and a heap address.
        {"members without text read as missing", answer(503, R"({"message":{"text":"x"},"requestId":["R4"]})"), false,
         "TAVREL support is temporarily unavailable. Please try again.", ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestHttpServer server;
        server.setDefaultReply(c.reply);
        SupportRequestClient client(server.url(supportPath), requestTimeoutMs);

        // Copies the response while the temporary pointer returned by send() still holds the
        // record.
        const auto response = send(client)->response;

        EXPECT_EQ(response.ok, c.ok);
        EXPECT_EQ(response.status, c.reply.status);
        EXPECT_EQ(response.message, c.message);
        EXPECT_EQ(response.requestId, c.requestId);
    }
}

// Status 0 means that no HTTP answer arrived. The host name and ftp cases use the running server's
// port, so finding no request there shows that the address was not used for a post.
TEST_F(SupportRequestClientTest, UnreachableSupportAnswersWithoutStatus)
{
    struct Case
    {
        const char* name;
        // A function, because the port is known only once the case's own server exists.
        std::function<juce::String(const TestHttpServer&)> endpoint;
        TestHttpServer::Behaviour behaviour;
        bool contacted;
        // Most cases expect this text and leave the member out; a client without an endpoint has
        // wording of its own.
        juce::String message = couldNotReach;
    };

    const std::vector<Case> cases{
        {"no web-service host in this build", [](const TestHttpServer&) { return juce::String(); },
         TestHttpServer::Behaviour::answer, false, "Support requests are not available in this build."},
        {"closed port",
         [](const TestHttpServer&)
         { return "http://127.0.0.1:" + juce::String(TestHttpServer::closedPort()) + supportPath; },
         TestHttpServer::Behaviour::answer, false},
        {"plain http to a host name",
         [](const TestHttpServer& server) { return "http://localhost:" + juce::String(server.port()) + supportPath; },
         TestHttpServer::Behaviour::answer, false},
        {"other scheme",
         [](const TestHttpServer& server) { return "ftp://127.0.0.1:" + juce::String(server.port()) + supportPath; },
         TestHttpServer::Behaviour::answer, false},
        {"connection dropped without a word", [](const TestHttpServer& server) { return server.url(supportPath); },
         TestHttpServer::Behaviour::dropConnection, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestHttpServer server;
        auto reply = answer(200, R"({"ok":true})");
        // The scripted answer would be a success, so a failure reported to the caller has to come
        // from the address or the connection.
        reply.behaviour = c.behaviour;
        server.setDefaultReply(reply);
        SupportRequestClient client(c.endpoint(server), requestTimeoutMs);

        const auto response = send(client)->response;

        EXPECT_FALSE(response.ok);
        EXPECT_EQ(response.status, 0);
        EXPECT_EQ(response.message, c.message);
        EXPECT_EQ(response.requestId, "");

        if (!c.contacted)
        {
            EXPECT_TRUE(server.received().empty());
        }
    }
}

TEST_F(SupportRequestClientTest, RedirectIsAnAnswerNotFollowed)
{
    // Would answer with success and "R9", so following the redirect would show both in the
    // response and in this server's request list.
    TestHttpServer elsewhere;
    elsewhere.setDefaultReply(answer(200, R"({"ok":true,"requestId":"R9"})"));

    TestHttpServer server;
    auto redirect = answer(302, "");
    // Inserted as a raw header line, hence the closing CRLF.
    redirect.extraHeaders = "Location: " + elsewhere.url(supportPath).toStdString() + "\r\n";
    server.setDefaultReply(redirect);
    SupportRequestClient client(server.url(supportPath), requestTimeoutMs);

    const auto response = send(client)->response;

    EXPECT_FALSE(response.ok);
    EXPECT_EQ(response.status, 302);
    EXPECT_EQ(response.message, couldNotBeSent);
    EXPECT_EQ(response.requestId, "");
    EXPECT_EQ(server.received().size(), 1u);
    EXPECT_TRUE(elsewhere.received().empty());
}

//==============================================================================
TEST_F(SupportRequestClientTest, StartIsRefusedWithoutCompletionOrWhileRunning)
{
    TestHttpServer server;
    // Leaves the first request hanging, so the second start() is sure to meet a running worker.
    server.setDefaultReply(behaving(TestHttpServer::Behaviour::noAnswer));
    SupportRequestClient client(server.url(supportPath), longTimeoutMs);

    EXPECT_FALSE(client.start(sampleRequest(), {}));
    EXPECT_FALSE(client.isThreadRunning());

    auto first = std::make_shared<Delivery>();
    ASSERT_TRUE(client.start(sampleRequest(), recordInto(first)));
    // Waits until the request has arrived, so the refusal and the cancel below act on a request
    // that is really in flight.
    ASSERT_TRUE(server.waitForRequests(1, maxWaitMs));

    auto second = std::make_shared<Delivery>();
    EXPECT_FALSE(client.start(sampleRequest(), recordInto(second)));

    client.cancel();
    EXPECT_TRUE(pumpUntil([&] { return !client.isThreadRunning(); }));
    pump(50);

    EXPECT_EQ(first->calls, 0);
    EXPECT_EQ(second->calls, 0);
    EXPECT_EQ(server.received().size(), 1u);
}

TEST_F(SupportRequestClientTest, CancelInFlightDeliversNothingAndFreesTheClient)
{
    TestHttpServer server;
    // Used up by the first request; the next one gets the default reply. One server can so leave
    // the cancelled request hanging and answer the one that follows.
    server.queueReply(behaving(TestHttpServer::Behaviour::noAnswer));
    server.setDefaultReply(answer(200, R"({"ok":true,"requestId":"R2"})"));
    SupportRequestClient client(server.url(supportPath), longTimeoutMs);

    auto cancelled = std::make_shared<Delivery>();
    ASSERT_TRUE(client.start(sampleRequest(), recordInto(cancelled)));
    ASSERT_TRUE(server.waitForRequests(1, maxWaitMs));

    client.cancel();
    // The worker must have ended before the client is used again, since start() refuses while it
    // runs.
    ASSERT_TRUE(pumpUntil([&] { return !client.isThreadRunning(); }));
    pump(50);
    EXPECT_EQ(cancelled->calls, 0);

    const auto next = send(client);
    EXPECT_TRUE(next->response.ok);
    EXPECT_EQ(next->response.requestId, "R2");
    // Checked again because the second answer must not reach the completion of the cancelled
    // request.
    EXPECT_EQ(cancelled->calls, 0);
}

// The worker may pass its last exit check just before cancel() and then hand
// its answer over; neither that hand-over nor an already posted call may reach
// the completion.
TEST_F(SupportRequestClientTest, CancelAfterTheAnswerWasReadDeliversNothing)
{
    TestHttpServer server;
    server.setDefaultReply(answer(200, R"({"ok":true})"));
    SupportRequestClient client(server.url(supportPath), requestTimeoutMs);

    auto delivery = std::make_shared<Delivery>();
    ASSERT_TRUE(client.start(sampleRequest(), recordInto(delivery)));
    // When the worker has ended with no pumping, its answer is waiting in the message queue.
    // cancel() then has to make that queued call harmless.
    ASSERT_TRUE(waitForWorkerWithoutPumping(client));

    client.cancel();
    pump(100);

    EXPECT_EQ(delivery->calls, 0);
    // Shows that the request did go out; without this check the test would also pass if nothing
    // had been sent.
    EXPECT_EQ(server.received().size(), 1u);
}

TEST_F(SupportRequestClientTest, HandOverAfterCancelDeliversNothing)
{
    TestHttpServer server;
    server.setDefaultReply(behaving(TestHttpServer::Behaviour::noAnswer));
    SupportRequestClient client(server.url(supportPath), longTimeoutMs);

    auto delivery = std::make_shared<Delivery>();
    ASSERT_TRUE(client.start(sampleRequest(), recordInto(delivery)));
    ASSERT_TRUE(server.waitForRequests(1, maxWaitMs));

    client.cancel();
    // Plays the worker's late hand-over from the test's own thread. That fixes the order, cancel
    // first and answer second, which a real race would leave to chance.
    client.complete({true, 200, "Message sent.", "R1"});
    ASSERT_TRUE(pumpUntil([&] { return !client.isThreadRunning(); }));
    pump(100);

    EXPECT_EQ(delivery->calls, 0);
}

//==============================================================================
TEST_F(SupportRequestClientTest, DestructionInFlightEndsTheWorkerAndDeliversNothing)
{
    struct Case
    {
        const char* name;
        TestHttpServer::Behaviour behaviour;
    };

    const std::vector<Case> cases{
        {"server never answers", TestHttpServer::Behaviour::noAnswer},
        {"body never ends", TestHttpServer::Behaviour::endlessBody},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestHttpServer server(4, std::chrono::seconds(120));
        server.setDefaultReply(behaving(c.behaviour));
        auto client = std::make_unique<SupportRequestClient>(server.url(supportPath), longTimeoutMs);

        // Lives outside the client, so it can still be read after the client has been destroyed.
        auto delivery = std::make_shared<Delivery>();
        ASSERT_TRUE(client->start(sampleRequest(), recordInto(delivery)));
        ASSERT_TRUE(server.waitForRequests(1, maxWaitMs));
        juce::Thread::sleep(200); // lets an endless body flow for a while

        client.reset(); // the destructor kills the worker and logs it when it does not end in time
        pump(100);

        EXPECT_EQ(delivery->calls, 0);
        // Also checked in TearDown, but here the trace names the case that failed.
        EXPECT_FALSE(logger.contains("!! killing thread by force !!"));
    }
}

TEST_F(SupportRequestClientTest, DestructionDropsAnAnswerAlreadyPosted)
{
    TestHttpServer server;
    server.setDefaultReply(answer(200, R"({"ok":true})"));
    auto client = std::make_unique<SupportRequestClient>(server.url(supportPath), requestTimeoutMs);

    auto delivery = std::make_shared<Delivery>();
    ASSERT_TRUE(client->start(sampleRequest(), recordInto(delivery)));
    ASSERT_TRUE(waitForWorkerWithoutPumping(*client));

    client.reset();
    // Gives the call that was posted before destruction a chance to run; it must neither reach the
    // completion nor depend on the destroyed client.
    pump(100);

    EXPECT_EQ(delivery->calls, 0);
}
} // namespace
