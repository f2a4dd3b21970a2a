#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace Dunvane::test
{
// A small HTTP/1.1 server on 127.0.0.1 (a random free port) for tests of the
// web-service clients. It answers each connection with the next scripted
// reply, records what it received, and stops by itself after a bounded number
// of requests or a bounded run time, so a faulty client cannot keep a test
// running forever.
//
// Threads: every function may be called from any thread; the server answers on
// threads of its own.
class TestHttpServer
{
public:
    enum class Behaviour
    {
        answer,         // status line, headers and body, then close
        noAnswer,       // read the request, then never answer until the server stops
        endlessBody,    // status 200 and a body that never ends
        dropConnection, // close the connection without a word
        truncatedBody   // announce the whole body, send only its first half, then close
    };

    struct Reply
    {
        int status = 200;
        std::string body;
        std::string extraHeaders; // "Name: value\r\n" lines, e.g. a Location for redirects
        Behaviour behaviour = Behaviour::answer;
        int delayMs = 0; // wait this long before answering
    };

    struct Received
    {
        std::string method;
        std::string path;
        std::vector<std::pair<std::string, std::string>> headers; // in arrival order, names as sent
        std::string body;

        // The value of the first header of that name (compared ignoring case), or empty.
        std::string header(const std::string& name) const;
    };

    explicit TestHttpServer(int maxRequests = 32, std::chrono::seconds maxRunTime = std::chrono::seconds(60));
    ~TestHttpServer(); // stops the server and closes every connection

    int port() const;
    juce::String url(const juce::String& path) const; // "http://127.0.0.1:<port>" + path

    // Replies are used in the order queued; when none is left, the default
    // reply answers (200 with "{}" unless changed).
    void queueReply(Reply reply);
    void setDefaultReply(Reply reply);

    std::vector<Received> received() const;

    // Waits until at least count requests have been received completely.
    bool waitForRequests(size_t count, int timeoutMs) const;

    // A port on 127.0.0.1 that nothing listens on (for "connection refused").
    static int closedPort();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace Dunvane::test
