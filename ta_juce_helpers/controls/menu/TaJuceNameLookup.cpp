#include "ta_juce_helpers/controls/menu/TaJuceNameLookup.h"

#include <ares.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cmath>
#include <mutex>

namespace
{
/** c-ares' process-wide set-up, once (a function-local static: thread-safe). Never undone, as
    libcurl's is not: another part of the process may use the library. */
bool caresReady()
{
    static const bool ready = ares_library_init (ARES_LIB_INIT_ALL) == ARES_SUCCESS;
    return ready;
}

/** The test seam's name servers (empty: the system's), under their lock. */
struct TestServers
{
    std::mutex lock;
    juce::String servers;
};

TestServers& testServers()
{
    static TestServers t;
    return t;
}

juce::String nameServersForTests()
{
    auto& t = testServers();
    const std::lock_guard<std::mutex> lock (t.lock);
    return t.servers;
}

/** What the look-up's callback writes into; lives until the channel is destroyed. */
struct Answer
{
    bool done = false;
    int status = ARES_SUCCESS;
    juce::StringArray addresses;
};

void onAnswer (void* arg, int status, int /*timeouts*/, ares_addrinfo* info)
{
    auto& answer = *static_cast<Answer*> (arg);
    answer.done = true;
    answer.status = status;

    if (info == nullptr)
        return;
    for (auto* node = info->nodes; node != nullptr; node = node->ai_next)
    {
        char text[INET6_ADDRSTRLEN] = {};
        const void* address = nullptr;
        if (node->ai_family == AF_INET)
            address = &reinterpret_cast<const sockaddr_in*> (node->ai_addr)->sin_addr;
        else if (node->ai_family == AF_INET6)
            address = &reinterpret_cast<const sockaddr_in6*> (node->ai_addr)->sin6_addr;
        if (address != nullptr && inet_ntop (node->ai_family, address, text, sizeof (text)) != nullptr)
            answer.addresses.addIfNotAlreadyThere (text);
    }
    ares_freeaddrinfo (info);
}

/** The host as an address when it is one ("192.0.2.1", "[2001:db8::1]"), else empty. */
juce::String literalAddress (const juce::String& host)
{
    in_addr v4 {};
    in6_addr v6 {};
    if (host.startsWithChar ('[') && host.endsWithChar (']'))
    {
        const auto inner = host.substring (1, host.length() - 1);
        return inet_pton (AF_INET6, inner.toRawUTF8(), &v6) == 1 ? inner : juce::String();
    }
    return inet_pton (AF_INET, host.toRawUTF8(), &v4) == 1 ? host : juce::String();
}
} // namespace

//==============================================================================
void TaJuceNameLookup::setNameServersForTests (const juce::String& servers)
{
    auto& t = testServers();
    const std::lock_guard<std::mutex> lock (t.lock);
    t.servers = servers;
}

TaJuceNameLookup::Result TaJuceNameLookup::lookUp (const juce::String& host, double deadlineMs, const std::atomic<bool>& cancelled)
{
    Result result;
    const auto finish = [&result] (End end, const juce::String& error)
    {
        result.end = end;
        result.error = error;
        return result;
    };

    if (host.isEmpty())
        return finish (End::failed, "no host name");

    const auto literal = literalAddress (host);
    if (literal.isNotEmpty())
    {
        result.addresses.add (literal);
        result.literal = true;
        return finish (End::found, {});
    }

    if (cancelled)
        return finish (End::cancelled, "cancelled");
    if (! caresReady())
        return finish (End::failed, "c-ares could not be set up");

    ares_channel channel = nullptr;
    if (ares_init (&channel) != ARES_SUCCESS)
        return finish (End::failed, "c-ares could not read the system's name service configuration");

    const auto servers = nameServersForTests();
    if (servers.isNotEmpty() && ares_set_servers_ports_csv (channel, servers.toRawUTF8()) != ARES_SUCCESS)
    {
        ares_destroy (channel);
        return finish (End::failed, "the name servers " + servers.quoted() + " were refused");
    }

    // The answer outlives the channel: ares_destroy (below, on every path) runs a callback that
    // has not run yet, with ARES_EDESTRUCTION, before it returns.
    Answer answer;
    ares_addrinfo_hints hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    ares_getaddrinfo (channel, host.toRawUTF8(), nullptr, &hints, onAnswer, &answer);

    End end = End::found;
    while (! answer.done)
    {
        if (cancelled)
        {
            end = End::cancelled;
            break;
        }
        const auto left = deadlineMs - juce::Time::getMillisecondCounterHiRes();
        if (left <= 0.0)
        {
            end = End::timedOut;
            break;
        }

        // The channel's sockets (poll, not select: a host's descriptors may lie above FD_SETSIZE),
        // waited on until c-ares' own next time-out, the deadline or the end of the slice.
        ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
        const int bits = ares_getsock (channel, sockets, ARES_GETSOCK_MAXNUM);
        pollfd fds[ARES_GETSOCK_MAXNUM];
        nfds_t count = 0;
        for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i)
        {
            const short events = (short) ((ARES_GETSOCK_READABLE (bits, i) ? POLLIN : 0)
                                          | (ARES_GETSOCK_WRITABLE (bits, i) ? POLLOUT : 0));
            if (events != 0)
                fds[count++] = { sockets[i], events, 0 };
        }

        const auto sliceUs = (long) (std::ceil (juce::jmin (left, (double) sliceMs)) * 1000.0);
        timeval slice { 0, sliceUs };
        timeval wait {};
        const auto* next = ares_timeout (channel, &slice, &wait);
        const int waitMs = (int) (next->tv_sec * 1000 + (next->tv_usec + 999) / 1000);

        const int ready = ::poll (fds, count, waitMs);
        if (ready < 0 && errno != EINTR)
        {
            ares_destroy (channel);
            return finish (End::failed, "poll failed while looking up the name");
        }

        if (ready > 0)
        {
            for (nfds_t i = 0; i < count && ! answer.done; ++i)
                if (fds[i].revents != 0)
                    ares_process_fd (channel,
                                     (fds[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0 ? fds[i].fd : ARES_SOCKET_BAD,
                                     (fds[i].revents & POLLOUT) != 0 ? fds[i].fd : ARES_SOCKET_BAD);
        }
        else
        {
            ares_process_fd (channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);   // c-ares' own time-outs
        }
    }

    ares_destroy (channel);

    if (end == End::cancelled)
        return finish (end, "cancelled");
    if (end == End::timedOut)
        return finish (end, "the time ran out before the name server answered");
    if (answer.status != ARES_SUCCESS || answer.addresses.isEmpty())
        return finish (End::failed, answer.status != ARES_SUCCESS ? juce::String (ares_strerror (answer.status))
                                                                  : juce::String ("no address"));
    result.addresses = answer.addresses;
    return finish (End::found, {});
}
