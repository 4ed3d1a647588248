#pragma once
#include <string>

// What every operation of the remote session returns.
struct RemoteResult {
    enum class Code {
        Ok,
        Busy,  // another command holds a mark this one needs; nothing was sent
        Failed,  // the server refused, or the connection broke
    };

    Code Status = Code::Ok;
    std::string Message;  // the server's reply or what went wrong; empty when Ok or Busy

    static RemoteResult Done() { return {}; }
    static RemoteResult Refused() { return {Code::Busy, {}}; }
    static RemoteResult Failure(std::string message) { return {Code::Failed, std::move(message)}; }

    bool Ok() const { return Status == Code::Ok; }
    explicit operator bool() const { return Ok(); }
};
