#pragma once

#include "kit/PlatformInfo.h"
#include "kit/WebRequest.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

namespace tavrel
{
// What the user asks the maker's support for, as the support dialog collects it.
struct SupportRequest
{
    juce::String replyEmail;
    juce::String message;
    juce::String productId;
    juce::String productName;
    juce::String version;
    juce::String platform;
    juce::String pluginFormat;
    juce::String hostName;    // may be empty
    juce::String hostVersion; // may be empty
    juce::String projectJson; // the project snapshot text; empty when the user attaches none
};

// The outcome of one support request, ready to show to the user.
struct SupportResponse
{
    bool ok = false;
    int status = 0;         // the HTTP status; 0 when no answer came
    juce::String message;   // user-facing
    juce::String requestId; // the service's reference; may be empty
};

// Posts one support request at a time to the maker's web service on a worker
// thread and hands the outcome back on the message thread.
//
// The endpoint is contacted only when it is https:// (or a local test server
// on http://127.0.0.1:<port>); anything else answers "could not reach" at
// once. A build without a web-service host (an empty URL) answers that
// support requests are not available in it.
//
// Threads: the constructor, destructor, start(), cancel() and isThreadRunning()
// on the message thread; complete() on the worker thread. The completion always
// runs on the message thread, never after cancel() or destruction.
class SupportRequestClient : private juce::Thread
{
public:
    using Completion = std::function<void(const SupportResponse&)>;

    // endpointUrl: the service's "/api/plugin-support" URL, empty when this
    // build has no web-service host. platformInfo replaces the running
    // machine's for tests.
    SupportRequestClient(juce::String endpointUrl, int timeoutMs, PlatformInfo platformInfo = currentPlatformInfo());

    // Aborts a request in flight and waits for the worker at most the time-out
    // plus one second; the completion of that request is never called.
    ~SupportRequestClient() override;

    // What a build without a web-service host answers.
    static constexpr const char* notAvailableMessage = "Support requests are not available in this build.";

    // Whether this build names a web-service host to send requests to.
    bool isAvailable() const noexcept
    {
        return endpointUrl.isNotEmpty();
    }

    // Sends the request on the worker thread. Refused (false, nothing sent)
    // while an earlier request's worker still runs or when completion is empty.
    bool start(SupportRequest request, Completion completion);

    // Aborts the request in flight; it delivers nothing, even when its answer
    // has already been read or its completion already posted.
    void cancel();

    // Worker side: hands the response to the message thread, at most once per
    // start, unless that start has been cancelled meanwhile.
    void complete(const SupportResponse& response);

    // True while a request's worker runs, including the moment after cancel()
    // until it has ended.
    using juce::Thread::isThreadRunning;

    // The request document that is posted.
    static juce::String createRequestJson(const SupportRequest& request);

    // The platform word the service expects ("windows", "mac", "linux").
    juce::String platformName() const;

    // The host application's version, cleaned; empty where the platform tells none.
    juce::String hostVersion() const;

private:
    // One flag per start, shared with the call posted for it, so that a
    // cancelled start stays silent even when its answer is already queued.
    using CancelFlag = std::shared_ptr<std::atomic<bool>>;

    void run() override;

    const juce::String endpointUrl;
    const int timeoutMs;
    const PlatformInfo platformInfo;

    WebRequest webRequest;

    juce::CriticalSection lock;
    SupportRequest pendingRequest; // guarded by lock
    Completion completion;         // guarded by lock; emptied when taken
    CancelFlag cancelled;          // guarded by lock; the current start's flag

    JUCE_DECLARE_NON_COPYABLE(SupportRequestClient)
};
} // namespace tavrel
