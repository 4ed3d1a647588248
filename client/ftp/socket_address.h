#pragma once
#include <sys/socket.h>

#include <string>

// An IPv4 or IPv6 socket address.
struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;

    bool IsSet() const { return length != 0; }
    int Family() const { return storage.ss_family; }
    const sockaddr *Raw() const { return reinterpret_cast<const sockaddr *>(&storage); }
    std::string HostText() const;  // numeric form, "192.168.0.5" or "::1"
    int PortNumber() const;
    void SetPort(int port);
    // Whether both name the same host; an IPv4 address mapped into IPv6
    // counts as that IPv4 address.
    bool SameHost(const SocketAddress &other) const;
    // The IPv4 address in network order when this is one (mapped ones too).
    bool Ipv4(uint32_t &networkOrder) const;
};

SocketAddress LocalAddressOf(int fd);
SocketAddress PeerAddressOf(int fd);
