#pragma once
#include <string>

#include "client/remote/session_connector.h"

// One attempt at the server a benchmark measures, with a long wait limit.
inline ConnectRequest BenchRequest(const std::string &host, int port, const std::string &user,
                                   const std::string &password)
{
    ConnectRequest request;
    request.Host = host;
    request.Port = std::to_string(port);
    request.User = user;
    request.Password = password;
    request.WaitLimit = 60000;
    request.MaxAttempts = 1;
    request.RetryAsAnonymous = false;
    return request;
}
