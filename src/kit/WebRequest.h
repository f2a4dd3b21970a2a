#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tavrel
{
// One blocking HTTP request to the maker's web service, made on a worker
// thread and abortable from any other thread.
//
// Only https:// endpoints, or http://127.0.0.1:<port> for local test servers,
// are ever contacted. Redirects are never followed: a 3xx comes back as an
// answer like any other. The answer body is read in chunks and capped, so a
// hostile or broken server can neither hang the worker forever (cancel() and
// the stop check end it) nor make it hold an unbounded body.
//
// Threads: perform() on one worker thread at a time; cancel() from any thread.
class WebRequest
{
public:
    static constexpr size_t maxBodyBytes = 64 * 1024;

    struct Options
    {
        juce::String url;
        bool post = false;               // POST with postData as the body, else GET
        juce::String postData;           // sent as UTF-8
        juce::String extraHeaders;       // "Name: value\r\n" lines
        int connectionTimeoutMs = 10000; // curl also gives up when under 100 bytes/s arrive for this long
    };

    struct Answer
    {
        bool opened = false;       // an HTTP status came back and the answer was read to its end (or to the cap)
        int status = 0;            // the HTTP status, 0 when none came
        juce::MemoryBlock body;    // the whole body when it fitted under the cap
        bool bodyTooLarge = false; // more than maxBodyBytes arrived; body is then empty
        bool stopped = false;      // ended by cancel() or the stop check; opened is then false

        bool isSuccess() const noexcept
        {
            return opened && status >= 200 && status <= 299;
        }
        juce::String bodyText() const; // the body as UTF-8 text; empty when it is not UTF-8
    };

    WebRequest() = default;

    // Makes the request and reads the whole answer. shouldStop (may be empty)
    // is checked before connecting, while uploading and between body chunks; a
    // true result ends the request with stopped set. A disallowed endpoint is
    // never contacted and gives an answer that did not open; so does a refused
    // or dropped connection (status 0) or a transfer that broke off.
    Answer perform(const Options& options, const std::function<bool()>& shouldStop = {});

    // Aborts the request in flight, if any. Callers that want no later request
    // to start either must make their shouldStop true before calling this.
    void cancel();

    // https:// with a host, or http://127.0.0.1 with an explicit port and no
    // user info; never a URL with white space, control characters or backslashes.
    static bool isAllowedEndpoint(const juce::String& url);

    // The host part of an absolute URL, lower-cased, with the brackets of an
    // IPv6 literal removed ("http://[::1]:8080/x" gives "::1"); empty when the
    // text has no "scheme://" prefix.
    static juce::String hostOf(const juce::String& url);

private:
    juce::CriticalSection lock;
    juce::WebInputStream* current = nullptr; // guarded by lock; alive while perform() runs
    bool cancelled = false;                  // guarded by lock; cancel() hit the request in flight

    JUCE_DECLARE_NON_COPYABLE(WebRequest)
};
} // namespace tavrel
