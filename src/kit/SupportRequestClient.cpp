#include "kit/SupportRequestClient.h"

#include "kit/Json.h"

#include <utility>

namespace tavrel
{
namespace
{
const char* const couldNotReachMessage = "Could not reach TAVREL support. Check your connection and try again.";
const char* const requestHeaders = "Accept: application/json\r\n"
                                   "Content-Type: application/json\r\n"
                                   "X-Tavrel-Client: plugin-support/1\r\n";

juce::String fallbackMessage(int status, bool ok)
{
    if (status == 429)
        return "Too many support requests. Please wait a minute and try again.";

    if (status >= 500)
        return "TAVREL support is temporarily unavailable. Please try again.";

    return ok ? "Message sent." : "The support request could not be sent.";
}

// A body over the cap is treated like one that is not JSON: the fallback
// message stands and nothing in it can say "ok".
juce::var parseAnswer(const WebRequest::Answer& answer)
{
    juce::var document; // stays void when the text does not parse

    if (!answer.bodyTooLarge)
        json::parse(answer.bodyText(), document);

    return document;
}

SupportResponse responseFor(const WebRequest::Answer& answer)
{
    const auto document = parseAnswer(answer);

    SupportResponse response;
    response.status = answer.status;
    response.ok = answer.isSuccess() && static_cast<bool>(document.getProperty("ok", false));
    // Members with no text (an object would give "Object 0x" and its address)
    // read as missing.
    const auto textOf = [&document](const char* key)
    { return json::scalarText(document.getProperty(key, {})).value_or(juce::String()).trim(); };
    response.requestId = textOf("requestId");
    response.message = fallbackMessage(answer.status, response.ok);

    // The service's own words win over the generic text, whatever the status.
    if (const auto serviceMessage = textOf("message"); serviceMessage.isNotEmpty())
        response.message = serviceMessage;

    return response;
}
} // namespace

SupportRequestClient::SupportRequestClient(juce::String endpointUrlToUse, int timeoutMsToUse,
                                           PlatformInfo platformInfoToUse)
    : juce::Thread("TavrelSupportRequest"), endpointUrl(std::move(endpointUrlToUse)), timeoutMs(timeoutMsToUse),
      platformInfo(std::move(platformInfoToUse))
{
}

SupportRequestClient::~SupportRequestClient()
{
    cancel();

    // cancel() has aborted the transfer, so the worker ends well within this
    // wait; a forced kill inside curl would leave its locks in a broken state.
    stopThread(timeoutMs + 1000);
}

bool SupportRequestClient::start(SupportRequest request, Completion completionToCall)
{
    if (!completionToCall || isThreadRunning())
        return false;

    {
        const juce::ScopedLock sl(lock);
        pendingRequest = std::move(request);
        completion = std::move(completionToCall);
        cancelled = std::make_shared<std::atomic<bool>>(false);
    }

    if (startThread())
        return true;

    const juce::ScopedLock sl(lock);
    completion = nullptr;
    return false;
}

void SupportRequestClient::cancel()
{
    {
        const juce::ScopedLock sl(lock);
        completion = nullptr;

        if (cancelled != nullptr)
            cancelled->store(true);
    }

    // The exit flag goes first: it is the worker's stop check, so a request
    // that has not connected yet never will.
    signalThreadShouldExit();
    webRequest.cancel();
}

void SupportRequestClient::complete(const SupportResponse& response)
{
    Completion completionToCall;
    CancelFlag flag;

    {
        const juce::ScopedLock sl(lock);
        completionToCall = std::exchange(completion, nullptr);
        flag = cancelled;
    }

    if (!completionToCall || flag == nullptr)
        return;

    // The posted call owns everything it needs, so it is safe even when the
    // client is gone by the time it runs; the flag keeps it silent then.
    juce::MessageManager::callAsync(
        [completionToCall = std::move(completionToCall), flag = std::move(flag), response]
        {
            if (!flag->load())
                completionToCall(response);
        });
}

juce::String SupportRequestClient::createRequestJson(const SupportRequest& request)
{
    auto* object = new juce::DynamicObject();
    const juce::var document(object);

    object->setProperty("schema", 1);
    object->setProperty("reply_email", request.replyEmail.trim());
    object->setProperty("message", request.message.trim());
    object->setProperty("product", request.productId.trim().toLowerCase());
    object->setProperty("product_name", request.productName.trim());
    object->setProperty("version", request.version.trim());
    object->setProperty("platform", request.platform.trim().toLowerCase());
    object->setProperty("format", request.pluginFormat.trim().toLowerCase());

    if (const auto daw = request.hostName.trim(); daw.isNotEmpty())
        object->setProperty("daw", daw);

    if (const auto dawVersion = request.hostVersion.trim(); dawVersion.isNotEmpty())
        object->setProperty("daw_version", dawVersion);

    if (request.projectJson.isNotEmpty())
        object->setProperty("project_json", request.projectJson);

    return json::toString(document, false);
}

juce::String SupportRequestClient::platformName() const
{
    return platformInfo.platform;
}

juce::String SupportRequestClient::hostVersion() const
{
    return cleanHostVersion(platformInfo.hostVersion);
}

void SupportRequestClient::run()
{
    SupportRequest request;

    {
        const juce::ScopedLock sl(lock);
        request = pendingRequest;
    }

    if (!isAvailable())
    {
        complete({false, 0, notAvailableMessage, {}});
        return;
    }

    WebRequest::Options options;
    options.url = endpointUrl;
    options.post = true;
    options.postData = createRequestJson(request);
    options.extraHeaders = requestHeaders;
    options.connectionTimeoutMs = timeoutMs;

    const auto answer = webRequest.perform(options, [this] { return threadShouldExit(); });

    if (threadShouldExit() || answer.stopped)
        return;

    if (!answer.opened)
    {
        complete({false, answer.status, couldNotReachMessage, {}});
        return;
    }

    complete(responseFor(answer));
}

} // namespace tavrel
