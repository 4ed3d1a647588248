#pragma once
#include <memory>
#include <string>
#include <vector>

#include "client/ftp/socket_address.h"

// Addresses of a numeric host ("192.168.0.5", "::1"); empty for a name.
std::vector<SocketAddress> NumericHostAddresses(const std::string &host, int port);

// Looks a host name up on a helper thread, so that the caller can wait for
// it while its own events keep moving. Abandoning a lookup (destroying the
// object before it is done) is safe: the helper thread finishes on its own.
class HostLookup {
public:
    HostLookup(const std::string &host, int port);
    ~HostLookup();
    HostLookup(const HostLookup &) = delete;
    HostLookup &operator=(const HostLookup &) = delete;

    bool Done() const;
    // After Done(): the getaddrinfo() result (0 on success) and the addresses.
    int Error() const;
    const std::vector<SocketAddress> &Addresses() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};
