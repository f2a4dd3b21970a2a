#include "kit/WebRequest.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Dunvane
{
namespace
{
using tavrel::WebRequest;
using test::TestHttpServer;

// Long enough that only a real hang would ever reach it.
constexpr int generousWaitMs = 20000;

WebRequest::Options getOptions(const juce::String& url)
{
    WebRequest::Options options;
    options.url = url;
    return options;
}

TestHttpServer::Reply replyWith(int status, std::string body, std::string extraHeaders = {})
{
    TestHttpServer::Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.extraHeaders = std::move(extraHeaders);
    return reply;
}

TestHttpServer::Reply replyBehaving(TestHttpServer::Behaviour behaviour)
{
    TestHttpServer::Reply reply;
    reply.behaviour = behaviour;
    return reply;
}

std::string bodyOf(const WebRequest::Answer& answer)
{
    return answer.body.toString().toStdString();
}

TEST(WebRequestEndpoint, OnlyHttpsAndLoopbackWithPortAreAllowed)
{
    struct Case
    {
        const char* url;
        bool allowed;
    };

    const std::vector<Case> cases{
        {"https://example.com/api/plugin-support", true},
        {"https://example.com", true},
        {"HTTPS://Example.com:8443/x?y=1", true},
        {"https://user@example.com/x", true},
        {"http://127.0.0.1:8080/api", true},
        {"http://127.0.0.1:1", true},
        {"http://127.0.0.1:65535?x", true},
        {"https://", false},
        {"https:///path", false},
        {"https://example.com:/x", false},
        {"https://example.com:99999/x", false},
        {"http://127.0.0.1/api", false},
        {"http://127.0.0.1:/api", false},
        {"http://127.0.0.1:0/api", false},
        {"http://127.0.0.1:65536/api", false},
        {"http://127.0.0.1:80x/api", false},
        {"http://localhost:8080/api", false},
        {"http://127.0.0.2:8080/api", false},
        {"http://[::1]:8080/api", false},
        {"http://example.com/api", false},
        {"http://user@127.0.0.1:8080/api", false},
        {"http://127.0.0.1:8080@evil.example/api", false},
        {"http://127.0.0.1:8080\\@evil.example/api", false},
        {"https://exa mple.com/api", false},
        {"https://example.com/a\nb", false},
        {"file:///etc/passwd", false},
        {"ftp://example.com/file", false},
        {"example.com/api", false},
        {"//example.com/api", false},
        {"", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(WebRequest::isAllowedEndpoint(c.url), c.allowed);
    }
}

TEST(WebRequestEndpoint, HostOfIsLowerCasedWithoutUserPortOrBrackets)
{
    struct Case
    {
        const char* url;
        const char* host;
    };

    const std::vector<Case> cases{
        {"http://[::1]:8080/", "::1"},
        {"http://[::1]/", "::1"},
        {"https://Updates.Example.COM/api/update", "updates.example.com"},
        {"https://user:secret@Host.example:443/x", "host.example"},
        {"https://a@b@host.example/x", "host.example"},
        {"http://127.0.0.1:8080", "127.0.0.1"},
        {"https://example.com?x=1", "example.com"},
        {"https://example.com#top", "example.com"},
        {"http://localhost/", "localhost"},
        {"https:///path", ""},
        {"example.com/path", ""},
        {"://example.com/", ""},
        {"", ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(WebRequest::hostOf(c.url), juce::String(c.host));
    }
}

TEST(WebRequestPerform, DisallowedEndpointsAreNeverContacted)
{
    TestHttpServer server;
    const auto port = juce::String(server.port());
    WebRequest request;

    for (const auto& url : {"http://localhost:" + port + "/refused", "http://user@127.0.0.1:" + port + "/refused",
                            "127.0.0.1:" + port + "/refused", juce::String()})
    {
        SCOPED_TRACE(url);
        const auto answer = request.perform(getOptions(url));
        EXPECT_FALSE(answer.opened);
        EXPECT_EQ(answer.status, 0);
        EXPECT_FALSE(answer.stopped);
    }

    // The allowed request that follows is the first the server ever sees.
    ASSERT_TRUE(request.perform(getOptions(server.url("/allowed"))).isSuccess());
    const auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].path, "/allowed");
}

TEST(WebRequestPerform, GetSendsHeadersAndKeepsTheQueryAsWritten)
{
    TestHttpServer server;
    server.queueReply(replyWith(200, "{\"latest_version\":\"1.4\"}"));
    WebRequest request;

    auto options = getOptions(server.url("/api/update?product=dunvane&v=1.3%209"));
    options.extraHeaders = "Accept: application/json\r\nX-Tavrel-Client: plugin-support/1\r\n";
    const auto answer = request.perform(options);

    EXPECT_TRUE(answer.isSuccess());
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.bodyText(), "{\"latest_version\":\"1.4\"}");
    EXPECT_FALSE(answer.bodyTooLarge);

    const auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "GET");
    EXPECT_EQ(received[0].path, "/api/update?product=dunvane&v=1.3%209");
    EXPECT_EQ(received[0].header("accept"), "application/json");
    EXPECT_EQ(received[0].header("X-Tavrel-Client"), "plugin-support/1");
    EXPECT_TRUE(received[0].body.empty());
}

TEST(WebRequestPerform, PostSendsTheBodyAsUtf8Unchanged)
{
    struct Case
    {
        const char* name;
        juce::String body;
    };

    // The large body makes curl ask "Expect: 100-continue" before sending it.
    const std::vector<Case> cases{
        {"small UTF-8 document", juce::String::fromUTF8("{\"message\":\"Gr\xc3\xbc\xc3\x9f\x65 & a=b?\"}")},
        {"two-megabyte document", "{\"project_json\":\"" + juce::String::repeatedString("x", 2 * 1024 * 1024) + "\"}"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestHttpServer server;
        server.queueReply(replyWith(200, "{\"ok\":true}"));
        WebRequest request;

        auto options = getOptions(server.url("/api/plugin-support?lang=en"));
        options.post = true;
        options.postData = c.body;
        options.extraHeaders = "Accept: application/json\r\nContent-Type: application/json\r\n";
        const auto answer = request.perform(options);

        EXPECT_TRUE(answer.isSuccess());
        EXPECT_EQ(answer.bodyText(), "{\"ok\":true}");

        const auto received = server.received();
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].method, "POST");
        EXPECT_EQ(received[0].path, "/api/plugin-support?lang=en");
        EXPECT_EQ(received[0].header("Content-Type"), "application/json");
        EXPECT_TRUE(received[0].body == c.body.toStdString());
    }
}

TEST(WebRequestPerform, NonSuccessAnswersComeBackWithStatusAndBody)
{
    struct Case
    {
        int status;
        std::string body;
        bool redirect;
    };

    const std::vector<Case> cases{
        {500, "{\"latest_version\":\"9.9\"}", false},
        {404, "<html>missing</html>", false},
        {429, "", false},
        {302, "moved", true},
        {301, "", true},
        {204, "", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.status);
        TestHttpServer server;
        // A followed redirect would land on the same server and show up as a second request.
        server.queueReply(replyWith(c.status, c.body,
                                    c.redirect ? "Location: " + server.url("/elsewhere").toStdString() + "\r\n" : ""));
        server.setDefaultReply(replyWith(200, "followed"));
        WebRequest request;

        const auto answer = request.perform(getOptions(server.url("/api/thing")));

        EXPECT_TRUE(answer.opened);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(bodyOf(answer), c.body);
        EXPECT_EQ(answer.isSuccess(), c.status == 204);
        EXPECT_EQ(server.received().size(), 1u);
    }
}

TEST(WebRequestPerform, BodyIsCappedAtSixtyFourKibibytes)
{
    struct Case
    {
        size_t size;
        bool tooLarge;
    };

    const std::vector<Case> cases{
        {WebRequest::maxBodyBytes, false},
        {WebRequest::maxBodyBytes + 1, true},
        {4 * WebRequest::maxBodyBytes, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.size);
        TestHttpServer server;
        server.queueReply(replyWith(200, std::string(c.size, 'a')));
        WebRequest request;

        const auto answer = request.perform(getOptions(server.url("/big")));

        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.bodyTooLarge, c.tooLarge);
        EXPECT_EQ(answer.body.getSize(), c.tooLarge ? 0u : c.size);
        EXPECT_FALSE(answer.stopped);
    }
}

TEST(WebRequestPerform, FailedTransfersDoNotOpen)
{
    TestHttpServer server;
    server.queueReply(replyBehaving(TestHttpServer::Behaviour::dropConnection));
    auto truncated = replyWith(200, "{\"latest_version\":\"1.4\",\"download_url\":\"\"}");
    truncated.behaviour = TestHttpServer::Behaviour::truncatedBody;
    server.queueReply(truncated);
    WebRequest request;

    struct Case
    {
        const char* name;
        juce::String url;
        int status;
    };

    const std::vector<Case> cases{
        {"closed port", "http://127.0.0.1:" + juce::String(TestHttpServer::closedPort()) + "/api", 0},
        {"dropped connection", server.url("/api"), 0},
        {"body broken off", server.url("/api"), 200},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto answer = request.perform(getOptions(c.url));
        EXPECT_FALSE(answer.opened);
        EXPECT_FALSE(answer.isSuccess());
        EXPECT_EQ(answer.status, c.status);
        EXPECT_FALSE(answer.stopped);
        EXPECT_TRUE(answer.body.isEmpty());
    }
}

struct InterruptedRun
{
    bool arrived = false;  // the server held the request when the interruption came
    bool finished = false; // perform returned after the interruption
    WebRequest::Answer answer;
};

// Starts the request on another thread, interrupts it once the server holds it,
// and waits for perform to return. curl's own give-up time is set far beyond
// that wait, so only a working interruption lets the request finish.
InterruptedRun performAndInterrupt(TestHttpServer::Behaviour behaviour, bool post,
                                   const std::function<void(WebRequest&)>& interrupt,
                                   const std::function<bool()>& shouldStop = {})
{
    auto server = std::make_unique<TestHttpServer>(4, std::chrono::seconds(120));
    server->queueReply(replyBehaving(behaviour));
    WebRequest request;

    auto options = getOptions(server->url("/hang"));
    options.post = post;
    options.postData = "{}";
    options.connectionTimeoutMs = 120000;

    InterruptedRun run;
    auto pending = std::async(std::launch::async, [&] { return request.perform(options, shouldStop); });
    run.arrived = server->waitForRequests(1, generousWaitMs);
    interrupt(request);
    run.finished = pending.wait_for(std::chrono::milliseconds(generousWaitMs)) == std::future_status::ready;

    if (!run.finished)
        server.reset(); // closing the connection frees a request that ignored the interruption

    run.answer = pending.get();
    return run;
}

TEST(WebRequestCancel, CancelFromAnotherThreadEndsAHangingRequest)
{
    struct Case
    {
        const char* name;
        TestHttpServer::Behaviour behaviour;
        bool post;
    };

    const std::vector<Case> cases{
        {"no answer to a GET", TestHttpServer::Behaviour::noAnswer, false},
        {"no answer to a POST", TestHttpServer::Behaviour::noAnswer, true},
        {"endless body", TestHttpServer::Behaviour::endlessBody, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto run = performAndInterrupt(c.behaviour, c.post, [](WebRequest& request) { request.cancel(); });

        ASSERT_TRUE(run.arrived);
        EXPECT_TRUE(run.finished);
        EXPECT_TRUE(run.answer.stopped);
        EXPECT_FALSE(run.answer.opened);
        EXPECT_FALSE(run.answer.isSuccess());
        EXPECT_TRUE(run.answer.body.isEmpty());
    }
}

TEST(WebRequestCancel, StopCheckBeforeConnectingSendsNothing)
{
    TestHttpServer server;
    WebRequest request;

    const auto stopped = request.perform(getOptions(server.url("/stopped")), [] { return true; });
    EXPECT_TRUE(stopped.stopped);
    EXPECT_FALSE(stopped.opened);

    ASSERT_TRUE(request.perform(getOptions(server.url("/next")), [] { return false; }).isSuccess());
    const auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].path, "/next");
}

TEST(WebRequestCancel, StopCheckEndsAnEndlessBody)
{
    std::atomic<bool> stop{false};
    const auto run = performAndInterrupt(
        TestHttpServer::Behaviour::endlessBody, false, [&](WebRequest&) { stop = true; }, [&] { return stop.load(); });

    ASSERT_TRUE(run.arrived);
    EXPECT_TRUE(run.finished);
    EXPECT_TRUE(run.answer.stopped);
    EXPECT_FALSE(run.answer.opened);
}

TEST(WebRequestCancel, CancelWithNothingInFlightDoesNotStopTheNextRequest)
{
    TestHttpServer server;
    WebRequest request;

    request.cancel();
    const auto answer = request.perform(getOptions(server.url("/after-cancel")));

    EXPECT_TRUE(answer.isSuccess());
    EXPECT_FALSE(answer.stopped);
}

TEST(WebRequestCancel, RequestAfterACancelledOneWorks)
{
    TestHttpServer server;
    server.queueReply(replyBehaving(TestHttpServer::Behaviour::noAnswer));
    server.queueReply(replyWith(200, "second"));
    WebRequest request;
    WebRequest::Answer first;

    std::thread worker([&] { first = request.perform(getOptions(server.url("/first"))); });
    const bool arrived = server.waitForRequests(1, generousWaitMs);
    request.cancel();
    worker.join();
    ASSERT_TRUE(arrived);
    ASSERT_TRUE(first.stopped);

    const auto second = request.perform(getOptions(server.url("/second")));
    EXPECT_TRUE(second.isSuccess());
    EXPECT_EQ(second.bodyText(), "second");
}
} // namespace
} // namespace Dunvane
