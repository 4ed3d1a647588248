#pragma once
#include <string>

struct SocketAddress;

// What the remote session can tell about its connection once it is made.
struct ConnectionFacts {
    std::string Host;
    int Port = 21;
    std::string LocalAddress;  // of the control connection, in the comma form of PORT
    std::string ServerAddress;  // numeric
    std::string User;
    bool ControlProtected = false;
    bool DataProtected = false;
};

// "h1,h2,h3,h4,p1,p2" for an IPv4 address; other addresses as "host,p1,p2".
std::string PortCommaForm(const SocketAddress &address);
