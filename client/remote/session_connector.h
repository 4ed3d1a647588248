#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/ftp/ftp_engine.h"

class SessionState;
class RemoteBrowser;
class AddressHistory;

// Everything one connect needs: where, who, how often, and where to start.
struct ConnectRequest {
    std::string Host;  // may carry a leading "ftp://"
    std::string Port = "21";
    std::string User = "anonymous";
    std::string Password = "anonymous";
    int WaitLimit = 30000;  // milliseconds
    std::string InitialRemoteDir = "/";
    std::string InitialLocalDir = "<CURRENT>";
    bool UseGateway = false;
    std::string GatewayHost;
    std::string GatewayPort = "21";
    bool RetryAsAnonymous = true;
    int MaxAttempts = 20;
    TFirewallType FwType = TFirewallType::FTUser;
    bool FwAuthenticate = false;
    std::string FwUser;
    std::string FwPassword;
};

// The connect sequence of the session, without its window: repeated
// attempts, the anonymous fallback, positioning in the initial directory,
// the first listing and the address history. A connect ends as a whole
// when it is cancelled (abort, window close); a connect asked for while
// one runs starts once the running one has unwound.
class SessionConnector {
public:
    SessionConnector(TFtpEngine &engine, SessionState &session, RemoteBrowser &browser, AddressHistory &history);

    std::function<void(int kind, const std::string &text)> Log;
    // The question about an initial directory that cannot be entered; true
    // goes on in the server's own directory.
    std::function<bool(const std::string &question)> Ask;
    std::function<void(const std::string &address)> OpenBrowser;
    std::function<void(const std::string &address)> OpenMail;
    std::function<void(bool running)> ConnectRunning;  // busy display on / off
    std::function<void()> EnterConnectedState;
    std::function<void(const std::string &folder)> ShowLocalFolder;  // InitialLocalDir when set

    // 0 on success. Returns at once (nonzero) when called while a connect
    // runs: that one is cancelled and this request follows it.
    int ConnectWithRetries(const ConnectRequest &request);
    // 0 on success, -1 otherwise.
    int ConnectOnce(const ConnectRequest &request);
    // Ends the running connect, every attempt of it.
    void CancelConnect();

    bool Connecting() const { return connecting_; }
    // The engine's status lines during the last connect (greeting, login).
    const std::vector<std::string> &LoginMessages() const { return loginMessages_; }
    void AddLoginMessage(const std::string &line) { loginMessages_.push_back(line); }
    // The request of the last successful connect (reconnect repeats it).
    const ConnectRequest &LastRequest() const { return last_; }

private:
    void Say(int kind, const std::string &text);
    bool LogIn(const ConnectRequest &request);
    bool Position(const std::string &dir);
    void Quit();

    TFtpEngine &engine_;
    SessionState &session_;
    RemoteBrowser &browser_;
    AddressHistory &history_;
    bool connecting_ = false;
    bool cancelled_ = false;
    std::optional<ConnectRequest> pending_;
    std::vector<std::string> loginMessages_;
    ConnectRequest last_;
};

// The host without a leading "ftp://" (any case, any number of "/").
std::string HostWithoutScheme(const std::string &host);
