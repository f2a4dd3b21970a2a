/*
 * Runs a small HTTP/1.1 server on the loopback address whose answers a test can script. An accept
 * thread takes a limited number of connections and gives each its own thread, which reads one
 * request, records it, picks a reply and acts it out: a full or cut answer, silence, an endless
 * trickle or a dropped connection. Replies and recorded requests sit behind one mutex, and a
 * condition variable tells a waiting test that a request has come in. The socket waits and pauses
 * check a stop flag and a deadline, which lets the destructor join the threads.
 */
#include "TestHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace Dunvane::test
{
namespace
{
// Every wait is sliced this finely so that stopping the server never waits on a
// connection that has gone quiet.
constexpr int pollSliceMs = 20;

// Bounds on what one request may send, so a broken client cannot make the
// server hold unbounded memory.
constexpr size_t maxHeaderBytes = 64 * 1024;
constexpr size_t maxRequestBodyBytes = 32 * 1024 * 1024;

// The endless body trickles: fast enough to stay above curl's low-speed abort
// (100 bytes a second), slow enough that a client's body cap is minutes away,
// so only cancelling can end the request.
constexpr size_t endlessChunkBytes = 256;
// 256 bytes every 100 ms comes to about 2,560 bytes a second, roughly 25 times the abort
// threshold.
constexpr int endlessChunkPauseMs = 100;

using Clock = std::chrono::steady_clock;

const char* reasonPhrase(int status)
{
    switch (status)
    {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

// The sizes are compared first because std::equal reads as many characters from b as a holds. The
// casts are needed because tolower is undefined for negative values, which a plain char above 0x7f
// can be.
bool equalsIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size()
           && std::equal(
               a.begin(), a.end(), b.begin(),
               [](char x, char y)
               { return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y)); });
}

// Strips spaces and tabs from both ends: for " 12 " first is 1 and the last kept index is 2, so
// substr(1, 2) gives "12". Blank text returns early, since npos as a start position would make
// substr throw.
std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");

    if (first == std::string::npos)
        return {};

    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Binding to port 0 lets the kernel pick a free port, and getsockname then writes that port into
// address, still in network byte order. On success the caller owns the descriptor; on failure
// nothing stays open.
int boundLoopbackSocket(sockaddr_in& address)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (fd < 0)
        return -1;

    address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);

    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        ::close(fd);
        return -1;
    }

    return fd;
}
} // namespace

// The first match wins when a header is repeated. An absent header and one with an empty value
// both give an empty string.
std::string TestHttpServer::Received::header(const std::string& name) const
{
    for (const auto& [headerName, value] : headers)
        if (equalsIgnoringCase(headerName, name))
            return value;

    return {};
}

// The mutex guards the queued replies, the default reply and the received requests. The request
// limit, deadline and port are set before the accept thread starts and do not change afterwards,
// so they are read without a lock. The stop flag is atomic because the destructor sets it while
// other threads poll it.
struct TestHttpServer::Impl
{
    int maxRequests = 0;
    Clock::time_point deadline;
    int listenFd = -1;
    int portNumber = 0;
    std::atomic<bool> stopping{false};

    mutable std::mutex mutex;
    mutable std::condition_variable requestArrived;
    std::deque<Reply> queuedReplies;
    Reply defaultReply;
    std::vector<Received> receivedRequests;

    std::thread acceptThread;
    std::mutex connectionsMutex;
    std::list<std::thread> connectionThreads;

    bool shouldEnd() const
    {
        return stopping.load() || Clock::now() >= deadline;
    }

    // Sleeps up to ms in short slices; false when the server is ending.
    bool pause(int ms) const
    {
        const auto until = Clock::now() + std::chrono::milliseconds(ms);

        while (Clock::now() < until)
        {
            if (shouldEnd())
                return false;

            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(pollSliceMs, ms)));
        }

        // With a delay of 0 the loop is skipped and this check alone decides the result.
        return !shouldEnd();
    }

    // Waits for the socket to become readable (or writable); false when the
    // server is ending first.
    bool waitFor(int fd, short events) const
    {
        while (!shouldEnd())
        {
            pollfd entry{fd, events, 0};
            const int ready = ::poll(&entry, 1, pollSliceMs);

            // This also covers POLLERR and POLLHUP, which poll reports without being asked; the
            // send or recv that follows then meets the error itself.
            if (ready > 0)
                return true;

            if (ready < 0 && errno != EINTR)
                return false;
        }

        return false;
    }

    bool sendAll(int fd, const std::string& data) const
    {
        size_t sent = 0;

        while (sent < data.size())
        {
            if (!waitFor(fd, POLLOUT))
                return false;

            // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
            // that would end the test program. MSG_DONTWAIT keeps a full socket buffer from
            // blocking here, beyond the reach of the stop flag.
            const auto count = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);

            if (count < 0)
            {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                    continue;

                return false;
            }

            sent += static_cast<size_t>(count);
        }

        return true;
    }

    // Appends whatever arrives next; false when the peer closed, failed or the server is ending.
    bool receiveSome(int fd, std::string& buffer) const
    {
        for (;;)
        {
            if (!waitFor(fd, POLLIN))
                return false;

            char chunk[8192];
            const auto count = ::recv(fd, chunk, sizeof(chunk), MSG_DONTWAIT);

            if (count > 0)
            {
                buffer.append(chunk, static_cast<size_t>(count));
                return true;
            }

            if (count == 0)
                return false;

            // Only these three errors mean that nothing has arrived yet, so the loop goes back to
            // waiting; any other error ends the connection.
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return false;
        }
    }

    bool readRequest(int fd, Received& request) const
    {
        std::string buffer;
        size_t headerEnd = std::string::npos;

        // The whole buffer is searched again after each read because the blank line may be split
        // between two chunks. The size is checked before reading, so the buffer can pass the limit
        // by at most one chunk.
        while ((headerEnd = buffer.find("\r\n\r\n")) == std::string::npos)
        {
            if (buffer.size() > maxHeaderBytes || !receiveSome(fd, buffer))
                return false;
        }

        const auto head = buffer.substr(0, headerEnd);
        // Reads do not stop at the blank line, so the start of the body may already be in the
        // buffer and must be carried over.
        std::string body = buffer.substr(headerEnd + 4);

        size_t lineEnd = head.find("\r\n");
        const auto requestLine = head.substr(0, lineEnd);
        const auto firstSpace = requestLine.find(' ');
        // For "POST /v1 HTTP/1.1" the spaces are at 4 and 8, so the method is the first 4
        // characters and the path is substr(5, 3), "/v1". A line without two spaces is rejected.
        const auto secondSpace = requestLine.find(' ', firstSpace == std::string::npos ? 0 : firstSpace + 1);

        if (firstSpace == std::string::npos || secondSpace == std::string::npos)
            return false;

        request.method = requestLine.substr(0, firstSpace);
        request.path = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);

        // Each turn starts two characters past the previous CRLF. A request without headers has
        // lineEnd at npos and skips the loop, and a line without a colon is ignored.
        while (lineEnd != std::string::npos)
        {
            const auto start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            const auto line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
            const auto colon = line.find(':');

            if (colon != std::string::npos)
                request.headers.emplace_back(line.substr(0, colon), trimmed(line.substr(colon + 1)));
        }

        // A request without Content-Length counts as having no body. Chunked bodies are not
        // decoded.
        size_t contentLength = 0;
        const auto lengthText = request.header("Content-Length");

        if (!lengthText.empty())
        {
            try
            {
                contentLength = static_cast<size_t>(std::stoull(lengthText));
            }
            catch (const std::exception&)
            {
                return false;
            }
        }

        // The stated size is checked before the client is told to continue, so an oversized body
        // is refused without being read. A value of "-1" also ends here, because stoull wraps it
        // to a huge number.
        if (contentLength > maxRequestBodyBytes)
            return false;

        // curl holds back a large body until the server agrees to take it.
        if (equalsIgnoringCase(request.header("Expect"), "100-continue") && body.size() < contentLength
            && !sendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n"))
            return false;

        while (body.size() < contentLength)
            if (!receiveSome(fd, body))
                return false;

        // Drops bytes that arrived beyond the stated length.
        body.resize(contentLength);
        request.body = std::move(body);
        return true;
    }

    // Choosing the reply and recording the request happen under one lock, so the order of the
    // recorded requests matches the order in which queued replies are used up. The request is
    // visible to the test before its reply has been sent, and even before the reply's delay has
    // begun.
    Reply takeReply(Received request)
    {
        const std::lock_guard<std::mutex> guard(mutex);
        Reply reply = defaultReply;

        if (!queuedReplies.empty())
        {
            reply = std::move(queuedReplies.front());
            queuedReplies.pop_front();
        }

        receivedRequests.push_back(std::move(request));
        requestArrived.notify_all();
        return reply;
    }

    // Holds the connection until the client leaves or the server ends.
    void holdOpen(int fd) const
    {
        std::string ignored;

        while (receiveSome(fd, ignored))
            ignored.clear();
    }

    // Sends no Content-Length, so only the closing of the connection could mark the end of the
    // body. The reply's status and body are not used here; only its extra headers are.
    void streamEndlessBody(int fd, const Reply& reply) const
    {
        if (!sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n" + reply.extraHeaders
                             + "\r\n"))
            return;

        const std::string chunk(endlessChunkBytes, 'x');

        while (sendAll(fd, chunk) && pause(endlessChunkPauseMs))
        {
        }
    }

    // Owns fd and closes it on every path. A request that cannot be read in full is neither
    // recorded nor answered, and it uses up no queued reply. The reply's delay comes before every
    // behaviour, including a dropped connection.
    void serveConnection(int fd)
    {
        Received request;

        if (readRequest(fd, request))
        {
            const auto reply = takeReply(std::move(request));

            if (pause(reply.delayMs))
            {
                switch (reply.behaviour)
                {
                case Behaviour::answer:
                case Behaviour::truncatedBody:
                {
                    const auto sentBody =
                        reply.behaviour == Behaviour::answer ? reply.body : reply.body.substr(0, reply.body.size() / 2);
                    std::string response =
                        "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonPhrase(reply.status) + "\r\n";
                    // The full size is announced even when only half is sent: a truncated 10-byte
                    // body states 10 but delivers 5, so the client sees the transfer end early.
                    response += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
                    response += "Connection: close\r\n";
                    // The blank line follows directly, so extra headers must be empty or end each
                    // line, including the last, with CRLF.
                    response += reply.extraHeaders;
                    response += "\r\n";
                    response += sentBody;

                    if (sendAll(fd, response))
                        ::shutdown(fd, SHUT_WR);

                    break;
                }
                case Behaviour::noAnswer: holdOpen(fd); break;
                case Behaviour::endlessBody: streamEndlessBody(fd, reply); break;
                case Behaviour::dropConnection: break;
                }
            }
        }

        ::close(fd);
    }

    void acceptLoop()
    {
        int accepted = 0;

        // The limit counts accepted connections, so one that never sends a complete request still
        // uses up a place.
        while (accepted < maxRequests && waitFor(listenFd, POLLIN))
        {
            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);

            if (fd < 0)
                continue;

            ++accepted;
            const std::lock_guard<std::mutex> guard(connectionsMutex);
            connectionThreads.emplace_back([this, fd] { serveConnection(fd); });
        }

        // Later clients are refused rather than left waiting in the backlog.
        ::close(listenFd);
        listenFd = -1;
    }
};

TestHttpServer::TestHttpServer(int maxRequests, std::chrono::seconds maxRunTime) : impl(std::make_unique<Impl>())
{
    impl->maxRequests = maxRequests;
    impl->deadline = Clock::now() + maxRunTime;
    impl->defaultReply.body = "{}";

    sockaddr_in address{};
    impl->listenFd = boundLoopbackSocket(address);

    if (impl->listenFd < 0 || ::listen(impl->listenFd, 16) != 0)
        throw std::runtime_error("TestHttpServer: cannot listen on 127.0.0.1");

    impl->portNumber = ntohs(address.sin_port);
    // The socket is already listening at this point, so a client may connect as soon as the
    // constructor returns; the kernel queues it until the accept thread gets to it.
    impl->acceptThread = std::thread([this] { impl->acceptLoop(); });
}

TestHttpServer::~TestHttpServer()
{
    // The flag must be set before joining, or the joins could last until the deadline.
    impl->stopping = true;

    if (impl->acceptThread.joinable())
        impl->acceptThread.join();

    // No new connection threads can appear once the accept thread is gone.
    for (auto& thread : impl->connectionThreads)
        thread.join();
}

int TestHttpServer::port() const
{
    return impl->portNumber;
}

juce::String TestHttpServer::url(const juce::String& path) const
{
    return "http://127.0.0.1:" + juce::String(impl->portNumber) + path;
}

void TestHttpServer::queueReply(Reply reply)
{
    const std::lock_guard<std::mutex> guard(impl->mutex);
    impl->queuedReplies.push_back(std::move(reply));
}

// Takes effect for later requests that find the queue empty; a reply already picked is a copy and
// does not change.
void TestHttpServer::setDefaultReply(Reply reply)
{
    const std::lock_guard<std::mutex> guard(impl->mutex);
    impl->defaultReply = std::move(reply);
}

std::vector<TestHttpServer::Received> TestHttpServer::received() const
{
    const std::lock_guard<std::mutex> guard(impl->mutex);
    return impl->receivedRequests;
}

// The count covers all requests since the server started, so it returns at once if enough have
// already arrived. On a timeout it returns false, and a negative timeout is treated as 0.
bool TestHttpServer::waitForRequests(size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard(impl->mutex);
    return impl->requestArrived.wait_for(guard, std::chrono::milliseconds(std::max(0, timeoutMs)),
                                         [this, count] { return impl->receivedRequests.size() >= count; });
}

// The socket is bound but never listens, and closing it leaves a port number that the kernel had
// just found free.
int TestHttpServer::closedPort()
{
    sockaddr_in address{};
    const int fd = boundLoopbackSocket(address);

    if (fd < 0)
        return 1; // nothing listens on port 1 of the loopback address either

    ::close(fd);
    return ntohs(address.sin_port);
}
} // namespace Dunvane::test
