/*
 * Turns a host and port into stream socket addresses with getaddrinfo. Numeric hosts are resolved
 * at once; names are resolved on a detached helper thread. That thread and HostLookup share one
 * State through a shared_ptr, so the thread can still write its results after the object is
 * destroyed. The thread writes error and addresses before it sets done, so Error() and Addresses()
 * should be read only once Done() returns true.
 */
#include "client/ftp/host_lookup.h"

#include <netdb.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

std::vector<SocketAddress> Resolve(const std::string &host, int port, int flags, int &error)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags | AI_NUMERICSERV;
    addrinfo *list = nullptr;
    error = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
    std::vector<SocketAddress> addresses;
    if (error != 0)
        return addresses;
    for (const addrinfo *entry = list; entry != nullptr; entry = entry->ai_next) {
        // Longer entries are skipped so the memcpy below never writes past storage.
        if (entry->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        SocketAddress address;
        std::memcpy(&address.storage, entry->ai_addr, entry->ai_addrlen);
        address.length = entry->ai_addrlen;
        addresses.push_back(address);
    }
    freeaddrinfo(list);
    return addresses;
}

}  // namespace

std::vector<SocketAddress> NumericHostAddresses(const std::string &host, int port)
{
    int error = 0;
    return Resolve(host, port, AI_NUMERICHOST, error);
}

struct HostLookup::State {
    std::atomic<bool> done{false};
    int error = 0;
    std::vector<SocketAddress> addresses;
};

HostLookup::HostLookup(const std::string &host, int port) : state_(std::make_shared<State>())
{
    // The lambda holds its own copy of state_, which keeps State alive until the thread ends.
    std::thread([state = state_, host, port] {
        state->addresses = Resolve(host, port, 0, state->error);
        state->done.store(true, std::memory_order_release);
    }).detach();
}

HostLookup::~HostLookup() = default;

bool HostLookup::Done() const
{
    return state_->done.load(std::memory_order_acquire);
}

int HostLookup::Error() const
{
    return state_->error;
}

const std::vector<SocketAddress> &HostLookup::Addresses() const
{
    return state_->addresses;
}
