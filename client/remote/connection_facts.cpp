/*
 * Builds the comma form of a socket address that a PORT command carries: four IPv4 bytes, or the
 * host text otherwise, then the port's high and low bytes. An unset address gives empty text.
 */
#include "client/remote/connection_facts.h"

#include "client/ftp/socket_address.h"

std::string PortCommaForm(const SocketAddress &address)
{
    if (!address.IsSet())
        return {};
    std::string host = address.HostText();
    uint32_t ipv4 = 0;
    if (address.Ipv4(ipv4)) {
        const auto *bytes = reinterpret_cast<const unsigned char *>(&ipv4);
        host = std::to_string(bytes[0]) + "," + std::to_string(bytes[1]) + "," + std::to_string(bytes[2]) + "," +
            std::to_string(bytes[3]);
    }
    const int port = address.PortNumber();
    // Port 50000 gives "195,80", because 195*256 + 80 = 50000.
    return host + "," + std::to_string(port / 256) + "," + std::to_string(port % 256);
}
