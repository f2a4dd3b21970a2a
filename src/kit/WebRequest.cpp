#include "WebRequest.h"

#include "kit/Utf8Text.h"

namespace tavrel
{
namespace
{
struct Authority
{
    juce::String scheme;
    bool hasUserInfo = false;
    juce::String host; // as written, without IPv6 brackets
    bool hasPort = false;
    juce::String port;
};

bool isSchemeCharacter(juce::juce_wchar c)
{
    return juce::CharacterFunctions::isLetterOrDigit(c) || c == '+' || c == '-' || c == '.';
}

// Splits "scheme://[userinfo@]host[:port][rest]"; false without "scheme://".
bool splitAuthority(const juce::String& url, Authority& out)
{
    const auto schemeEnd = url.indexOf("://");

    if (schemeEnd <= 0)
        return false;

    out.scheme = url.substring(0, schemeEnd);

    for (auto c : out.scheme)
        if (!isSchemeCharacter(c))
            return false;

    const auto afterScheme = url.substring(schemeEnd + 3);
    const auto authorityEnd = afterScheme.indexOfAnyOf("/?#");
    auto authority = authorityEnd < 0 ? afterScheme : afterScheme.substring(0, authorityEnd);

    const auto at = authority.lastIndexOfChar('@');
    out.hasUserInfo = at >= 0;
    authority = authority.substring(at + 1);

    juce::String portPart;

    if (authority.startsWithChar('['))
    {
        const auto close = authority.indexOfChar(']');

        if (close < 0)
            return false;

        out.host = authority.substring(1, close);
        portPart = authority.substring(close + 1);

        if (portPart.isNotEmpty() && !portPart.startsWithChar(':'))
            return false;
    }
    else
    {
        const auto colon = authority.indexOfChar(':');
        out.host = colon < 0 ? authority : authority.substring(0, colon);
        portPart = colon < 0 ? juce::String() : authority.substring(colon);
    }

    out.hasPort = portPart.startsWithChar(':');
    out.port = portPart.substring(1);
    return true;
}

bool isPortNumber(const juce::String& text)
{
    if (text.isEmpty() || text.length() > 5 || !text.containsOnly("0123456789"))
        return false;

    const auto value = text.getIntValue();
    return value >= 1 && value <= 65535;
}

// White space, control characters and backslashes have no place in an endpoint,
// and curl's reading of them need not match ours.
bool hasUnsafeCharacters(const juce::String& url)
{
    for (auto c : url)
        if (c <= ' ' || c == 0x7f || c == '\\')
            return true;

    return false;
}

// Lets an upload continue only while nobody asked the request to stop.
struct StopCheckingListener final : juce::WebInputStream::Listener
{
    explicit StopCheckingListener(std::function<bool()> stopRequestedToUse)
        : stopRequested(std::move(stopRequestedToUse))
    {
    }

    bool postDataSendProgress(juce::WebInputStream&, int, int) override
    {
        return !stopRequested();
    }

    std::function<bool()> stopRequested;
};
} // namespace

juce::String WebRequest::Answer::bodyText() const
{
    if (body.isEmpty())
        return {};

    return textFromUtf8(body.getData(), body.getSize()).value_or(juce::String());
}

bool WebRequest::isAllowedEndpoint(const juce::String& url)
{
    Authority parts;

    if (hasUnsafeCharacters(url) || !splitAuthority(url, parts))
        return false;

    if (parts.scheme.equalsIgnoreCase("https"))
        return parts.host.isNotEmpty() && (!parts.hasPort || isPortNumber(parts.port));

    return parts.scheme.equalsIgnoreCase("http") && !parts.hasUserInfo && parts.host == "127.0.0.1" && parts.hasPort
           && isPortNumber(parts.port);
}

juce::String WebRequest::hostOf(const juce::String& url)
{
    Authority parts;

    if (!splitAuthority(url, parts))
        return {};

    return parts.host.toLowerCase();
}

WebRequest::Answer WebRequest::perform(const Options& options, const std::function<bool()>& shouldStop)
{
    Answer answer;

    if (!isAllowedEndpoint(options.url))
        return answer;

    const auto stopRequested = [&shouldStop] { return shouldStop != nullptr && shouldStop(); };

    // Parsing would move a query string into a POST body; the address is used as written.
    auto url = juce::URL::createWithoutParsing(options.url);

    if (options.post)
        url = url.withPOSTData(juce::MemoryBlock(options.postData.toRawUTF8(), options.postData.getNumBytesAsUTF8()));

    juce::WebInputStream stream(url, options.post);
    stream.withExtraHeaders(options.extraHeaders)
        .withConnectionTimeout(options.connectionTimeoutMs)
        .withNumRedirectsToFollow(0);

    {
        // Checked under the same lock that cancel() takes: a stop that came
        // before this point is seen here, one after it finds the stream.
        const juce::ScopedLock sl(lock);

        if (stopRequested())
        {
            answer.stopped = true;
            return answer;
        }

        current = &stream;
        cancelled = false;
    }

    struct Registration
    {
        WebRequest& owner;

        ~Registration()
        {
            const juce::ScopedLock sl(owner.lock);
            owner.current = nullptr;
        }
    } registration{*this};

    // The stream's error state is read under the lock so that a cancel() on
    // another thread cannot tear curl down in the middle of the read.
    const auto streamFailed = [this, &stream]
    {
        const juce::ScopedLock sl(lock);
        return !cancelled && stream.isError();
    };

    const auto isOver = [this, &stopRequested]
    {
        {
            const juce::ScopedLock sl(lock);

            if (cancelled)
                return true;
        }

        return stopRequested();
    };

    const auto stoppedAnswer = [&answer]
    {
        answer.stopped = true;
        answer.opened = false;
        answer.bodyTooLarge = false;
        answer.body.reset();
        return answer;
    };

    StopCheckingListener listener(stopRequested);
    const bool connected = stream.connect(&listener);

    if (isOver())
        return stoppedAnswer();

    // curl's stream reports a connection even when none was made: only its
    // error state tells. A non-2xx answer is no error, so its status and body
    // come through like any other.
    {
        const juce::ScopedLock sl(lock);
        answer.status = juce::jmax(0, stream.getStatusCode());
    }

    if (!connected || streamFailed())
        return answer;

    // Small chunks keep the stop check frequent when the body only trickles in:
    // curl's read returns only once the whole chunk has arrived.
    constexpr int chunkBytes = 2048;
    juce::HeapBlock<char> chunk(chunkBytes);

    while (!isOver())
    {
        const auto count = stream.read(chunk.get(), chunkBytes);

        if (count <= 0)
            break;

        if (answer.body.getSize() + static_cast<size_t>(count) > maxBodyBytes)
        {
            answer.bodyTooLarge = true;
            answer.body.reset();
            break;
        }

        answer.body.append(chunk.get(), static_cast<size_t>(count));
    }

    if (isOver())
        return stoppedAnswer();

    // A transfer that broke off (reset, time-out, short body) leaves no body to trust.
    if (!answer.bodyTooLarge && streamFailed())
    {
        answer.body.reset();
        return answer;
    }

    answer.opened = true;
    return answer;
}

void WebRequest::cancel()
{
    const juce::ScopedLock sl(lock);

    if (current != nullptr)
    {
        cancelled = true;
        current->cancel();
    }
}
} // namespace tavrel
