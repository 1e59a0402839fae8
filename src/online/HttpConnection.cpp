#include "online/HttpConnection.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
std::atomic<bool> loopbackOnlySwitch { false };

constexpr const char* loopbackHost = "127.0.0.1";
constexpr int defaultPort = 80;
constexpr int maxPort = 65535;

int64_t nowMs() noexcept
{
    using namespace std::chrono;
    return duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
}

bool isPrintableAscii (char c) noexcept
{
    return c > 0x20 && c < 0x7f;
}

bool startsWithIgnoringCase (const std::string& text, const char* prefix)
{
    for (size_t i = 0; prefix[i] != '\0'; ++i)
    {
        if (i >= text.size())
            return false;

        auto c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = (char) (c - 'A' + 'a');

        if (c != prefix[i])
            return false;
    }

    return true;
}
} // namespace

HttpConnection::HttpConnection()
    : cancelEvent (eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

HttpConnection::~HttpConnection()
{
    closeSocket();

    if (cancelEvent >= 0)
        ::close (cancelEvent);
}

void HttpConnection::setLoopbackOnly (bool loopbackOnly) noexcept
{
    loopbackOnlySwitch = loopbackOnly;
}

bool HttpConnection::isLoopbackOnly() noexcept
{
    return loopbackOnlySwitch;
}

bool HttpConnection::parseUrl (const std::string& url, Target& target)
{
    static constexpr const char* scheme = "http://";

    if (! startsWithIgnoringCase (url, scheme))
        return false;

    const auto authorityStart = std::strlen (scheme);
    auto authorityEnd = url.find_first_of ("/?#", authorityStart);
    if (authorityEnd == std::string::npos)
        authorityEnd = url.size();

    const auto authority = url.substr (authorityStart, authorityEnd - authorityStart);

    if (authority.empty() || authority.find ('@') != std::string::npos)
        return false;

    std::string host, port;

    if (authority.front() == '[')
    {
        const auto close = authority.find (']');
        if (close == std::string::npos || close == 1)
            return false;

        host = authority.substr (1, close - 1);
        const auto rest = authority.substr (close + 1);

        if (! rest.empty() && rest.front() != ':')
            return false;

        port = rest.empty() ? std::string() : rest.substr (1);
    }
    else
    {
        const auto colon = authority.find (':');
        host = authority.substr (0, colon);
        port = colon == std::string::npos ? std::string() : authority.substr (colon + 1);

        if (colon != std::string::npos && port.empty())
            return false;
    }

    if (host.empty() || ! std::all_of (host.begin(), host.end(), isPrintableAscii))
        return false;

    int portNumber = defaultPort;

    if (! port.empty())
    {
        if (port.size() > 5 || ! std::all_of (port.begin(), port.end(), [] (char c) { return c >= '0' && c <= '9'; }))
            return false;

        portNumber = std::stoi (port);

        if (portNumber < 1 || portNumber > maxPort)
            return false;
    }

    auto path = url.substr (authorityEnd);
    path = path.substr (0, path.find ('#'));

    if (path.empty())
        path = "/";
    else if (path.front() == '?')
        path = "/" + path;

    if (! std::all_of (path.begin(), path.end(), isPrintableAscii))
        return false;

    target.host = host;
    target.port = portNumber;
    target.path = path;
    return true;
}

void HttpConnection::cancel() noexcept
{
    cancelled = true;

    if (cancelEvent >= 0)
    {
        const uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write (cancelEvent, &one, sizeof (one));
    }
}

HttpConnection::Outcome HttpConnection::post (const Target& target, const uint8_t* body, size_t bodySize,
                                              const Options& options, HttpReplyParser& parser,
                                              const std::function<void()>& onRead)
{
    return send (Method::post, target, body, bodySize, options, parser, onRead);
}

HttpConnection::Outcome HttpConnection::get (const Target& target, const Options& options, HttpReplyParser& parser,
                                             const std::function<void()>& onRead)
{
    return send (Method::get, target, nullptr, 0, options, parser, onRead);
}

HttpConnection::Outcome HttpConnection::send (Method method, const Target& target, const uint8_t* body, size_t bodySize,
                                              const Options& options, HttpReplyParser& parser,
                                              const std::function<void()>& onRead)
{
    const auto deadline = options.deadlineMs == Options::noDeadline ? INT64_MAX : nowMs() + options.deadlineMs;

    if (isLoopbackOnly() && target.host != loopbackHost)
        return Outcome::refusedHost;

    if (! std::all_of (target.path.begin(), target.path.end(), isPrintableAscii) || target.path.empty()
        || target.path.front() != '/'
        || ! std::all_of (options.userAgent.begin(), options.userAgent.end(),
                          [] (char c) { return c == ' ' || isPrintableAscii (c); }))
        return Outcome::refusedUrl;

    auto outcome = connectTo (target, options, deadline);

    if (outcome == Outcome::complete)
    {
        const auto hostField = target.host.find (':') != std::string::npos ? "[" + target.host + "]" : target.host;

        std::string request;
        request += (method == Method::post ? "POST " : "GET ") + target.path + " HTTP/1.1\r\n";
        request += "Host: " + hostField + (target.port != defaultPort ? ":" + std::to_string (target.port) : "");
        request += "\r\nUser-Agent: " + options.userAgent;
        request += "\r\nConnection: close\r\n";

        if (method == Method::post)
            request += "Content-Length: " + std::to_string (bodySize) + "\r\n";

        request += "\r\n";

        if (bodySize > 0)
            request.append (reinterpret_cast<const char*> (body), bodySize);

        outcome = sendAll (request, options, deadline);
    }

    if (outcome == Outcome::complete)
        outcome = receiveReply (parser, options, deadline, onRead);

    closeSocket();
    return outcome;
}

HttpConnection::Wait HttpConnection::waitFor (short events, int timeoutMs, int64_t deadline) const
{
    const auto idleLimit = nowMs() + timeoutMs;

    for (;;)
    {
        if (cancelled)
            return Wait::cancelled;

        const auto now = nowMs();

        if (now >= deadline)
            return Wait::deadlinePassed;
        if (now >= idleLimit)
            return Wait::timedOut;

        const auto waitMs = (int) std::min<int64_t> (std::min (deadline, idleLimit) - now, INT_MAX);

        pollfd fds[2] = { { socketHandle, events, 0 }, { cancelEvent, POLLIN, 0 } };
        const auto count = ::poll (fds, cancelEvent >= 0 ? 2 : 1, waitMs);

        if (count < 0)
        {
            if (errno == EINTR)
                continue;
            return Wait::failed;
        }

        if (count == 0)
            continue; // the limits are checked at the top

        if (cancelEvent >= 0 && (fds[1].revents & POLLIN) != 0)
            return Wait::cancelled;

        if (fds[0].revents != 0)
            return Wait::ready; // readiness, an error or a hang-up: the next call tells which
    }
}

HttpConnection::Outcome HttpConnection::outcomeOf (Wait wait) noexcept
{
    switch (wait)
    {
        case Wait::ready:
            return Outcome::complete;
        case Wait::cancelled:
            return Outcome::cancelled;
        case Wait::timedOut:
            return Outcome::timedOut;
        case Wait::deadlinePassed:
            return Outcome::deadlinePassed;
        case Wait::failed:
            break;
    }

    return Outcome::receiveFailed;
}

HttpConnection::Outcome HttpConnection::connectTo (const Target& target, const Options& options, int64_t deadline)
{
    if (cancelled)
        return Outcome::cancelled;

    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | (isLoopbackOnly() ? AI_NUMERICHOST : 0);

    addrinfo* addresses = nullptr;

    // Name resolution cannot be cancelled; the resolver's own time-outs bound it.
    if (::getaddrinfo (target.host.c_str(), std::to_string (target.port).c_str(), &hints, &addresses) != 0
        || addresses == nullptr)
        return Outcome::resolveFailed;

    auto outcome = Outcome::connectFailed;

    for (auto* address = addresses; address != nullptr; address = address->ai_next)
    {
        socketHandle =
            ::socket (address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address->ai_protocol);

        if (socketHandle < 0)
            continue;

        if (::connect (socketHandle, address->ai_addr, address->ai_addrlen) == 0)
        {
            outcome = Outcome::complete;
            break;
        }

        if (errno == EINPROGRESS)
        {
            const auto wait = waitFor (POLLOUT, options.timeoutMs, deadline);

            if (wait == Wait::ready)
            {
                int error = 0;
                socklen_t length = sizeof (error);

                if (::getsockopt (socketHandle, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
                {
                    outcome = Outcome::complete;
                    break;
                }
            }
            else if (wait != Wait::failed && wait != Wait::timedOut)
            {
                outcome = outcomeOf (wait); // cancelled or out of time: no other address is tried
                closeSocket();
                break;
            }
            else if (wait == Wait::timedOut)
            {
                outcome = Outcome::timedOut;
            }
        }

        closeSocket();
    }

    ::freeaddrinfo (addresses);
    return outcome;
}

HttpConnection::Outcome HttpConnection::sendAll (const std::string& data, const Options& options, int64_t deadline)
{
    size_t sent = 0;

    while (sent < data.size())
    {
        const auto count = ::send (socketHandle, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);

        if (count > 0)
        {
            sent += (size_t) count;
            continue;
        }

        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        {
            const auto wait = waitFor (POLLOUT, options.timeoutMs, deadline);

            if (wait != Wait::ready)
                return wait == Wait::failed ? Outcome::sendFailed : outcomeOf (wait);
            continue;
        }

        return Outcome::sendFailed;
    }

    return Outcome::complete;
}

HttpConnection::Outcome HttpConnection::receiveReply (HttpReplyParser& parser, const Options& options, int64_t deadline,
                                                      const std::function<void()>& onRead)
{
    buffer.resize (readChunkBytes);

    while (! parser.isComplete() && ! parser.hasFailed())
    {
        const auto wait = waitFor (POLLIN, options.timeoutMs, deadline);

        if (wait != Wait::ready)
            return outcomeOf (wait);

        const auto count = ::recv (socketHandle, buffer.data(), buffer.size(), 0);

        if (count > 0)
            parser.feed (buffer.data(), (size_t) count);
        else if (count == 0)
            parser.finish();
        else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            continue;
        else
            return Outcome::receiveFailed;

        if (onRead)
            onRead();
    }

    return parser.isComplete() ? Outcome::complete : Outcome::badReply;
}

void HttpConnection::closeSocket() noexcept
{
    if (socketHandle >= 0)
        ::close (socketHandle);

    socketHandle = -1;
}

std::string HttpConnection::programUserAgent()
{
    return PELVANORE_PRODUCT_NAME "/" PELVANORE_VERSION_STRING;
}

const char* HttpConnection::describe (Outcome outcome) noexcept
{
    switch (outcome)
    {
        case Outcome::complete:
            return "complete";
        case Outcome::cancelled:
            return "cancelled";
        case Outcome::refusedUrl:
            return "not an http:// address the client can send";
        case Outcome::refusedHost:
            return "host refused (loopback only)";
        case Outcome::resolveFailed:
            return "host not found";
        case Outcome::connectFailed:
            return "could not connect";
        case Outcome::timedOut:
            return "timed out";
        case Outcome::deadlinePassed:
            return "took too long";
        case Outcome::sendFailed:
            return "could not send the request";
        case Outcome::receiveFailed:
            return "connection failed while receiving";
        case Outcome::badReply:
            return "invalid reply";
    }

    return "unknown";
}
