/*
 * Reads and edits the address and port inside a sockaddr_storage according to its family. For a
 * family other than AF_INET and AF_INET6, every accessor answers an empty string, 0 or false, and
 * SetPort does nothing. SameHost and Ipv4 let a mapped IPv6 address match the plain IPv4 one, and
 * LocalAddressOf and PeerAddressOf fill a SocketAddress straight from the kernel.
 */
#include "client/ftp/socket_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

std::string SocketAddress::HostText() const
{
    char text[INET6_ADDRSTRLEN] = {};
    if (Family() == AF_INET) {
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(&storage);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    } else if (Family() == AF_INET6) {
        const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&storage);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    }
    return text;
}

int SocketAddress::PortNumber() const
{
    if (Family() == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in *>(&storage)->sin_port);
    if (Family() == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 *>(&storage)->sin6_port);
    return 0;
}

void SocketAddress::SetPort(int port)
{
    // The port is cut to 16 bits, so 65536 becomes port 0.
    if (Family() == AF_INET)
        reinterpret_cast<sockaddr_in *>(&storage)->sin_port = htons(static_cast<uint16_t>(port));
    else if (Family() == AF_INET6)
        reinterpret_cast<sockaddr_in6 *>(&storage)->sin6_port = htons(static_cast<uint16_t>(port));
}

bool SocketAddress::Ipv4(uint32_t &networkOrder) const
{
    if (Family() == AF_INET) {
        networkOrder = reinterpret_cast<const sockaddr_in *>(&storage)->sin_addr.s_addr;
        return true;
    }
    if (Family() == AF_INET6) {
        const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&storage);
        if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) {
            // The last four bytes of ::ffff:a.b.c.d hold the IPv4 address, already in network
            // order.
            std::memcpy(&networkOrder, v6->sin6_addr.s6_addr + 12, 4);
            return true;
        }
    }
    return false;
}

bool SocketAddress::SameHost(const SocketAddress &other) const
{
    uint32_t mine = 0;
    uint32_t theirs = 0;
    const bool mineV4 = Ipv4(mine);
    const bool theirsV4 = other.Ipv4(theirs);
    // Once either side is IPv4, both must be; ports and the IPv6 scope id are never compared.
    if (mineV4 || theirsV4)
        return mineV4 && theirsV4 && mine == theirs;
    if (Family() != AF_INET6 || other.Family() != AF_INET6)
        return false;
    const auto *a = reinterpret_cast<const sockaddr_in6 *>(&storage);
    const auto *b = reinterpret_cast<const sockaddr_in6 *>(&other.storage);
    return std::memcmp(&a->sin6_addr, &b->sin6_addr, sizeof a->sin6_addr) == 0;
}

namespace {

SocketAddress QueryAddress(int (*query)(int, sockaddr *, socklen_t *), int fd)
{
    SocketAddress address;
    address.length = sizeof address.storage;
    // On failure the length drops to 0, so IsSet reports false.
    if (query(fd, reinterpret_cast<sockaddr *>(&address.storage), &address.length) != 0)
        address.length = 0;
    return address;
}

}  // namespace

SocketAddress LocalAddressOf(int fd)
{
    return QueryAddress(getsockname, fd);
}

SocketAddress PeerAddressOf(int fd)
{
    return QueryAddress(getpeername, fd);
}
