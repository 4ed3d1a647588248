#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "client/remote/remote_session.h"

// A connect request to a server of the test on 127.0.0.1: one attempt, no
// anonymous fallback, a wait limit that only guards against a hang.
inline ConnectRequest LocalRequest(int port, const std::string &user = "anonymous",
                                   const std::string &password = "anonymous")
{
    ConnectRequest request;
    request.Host = "127.0.0.1";
    request.Port = std::to_string(port);
    request.User = user;
    request.Password = password;
    request.MaxAttempts = 1;
    request.RetryAsAnonymous = false;
    request.WaitLimit = 30000;
    return request;
}

// A port on 127.0.0.1 where nothing listens: a connect there is refused at
// once, and leaves the session aimed at "127.0.0.1".
inline int ClosedLocalPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), length);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Aims the session at "127.0.0.1" with a refused connect, as a test that
// needs a host name but no server does.
inline void AimAtLocalHost(RemoteSession &remote)
{
    try {
        remote.Connector().ConnectOnce(LocalRequest(ClosedLocalPort()));
    } catch (const std::exception &) {
        // Refused, as intended.
    }
}
