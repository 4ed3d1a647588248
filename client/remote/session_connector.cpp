/*
 * Runs the connect sequence: ConnectWithRetries repeats ConnectOnce up to the request's attempt
 * limit, and ConnectOnce logs in (with an anonymous fallback), positions in the initial directory
 * and lists it before marking the session open. The flags connecting_ and cancelled_ are shared by
 * every step: a cancel or a failure that cannot improve sets cancelled_, which ends the remaining
 * attempts. A request arriving during a connect is parked in pending_ and run after the current
 * one unwinds. The window is reached only through the optional callbacks, each checked before use.
 */
#include "client/remote/session_connector.h"

#include "client/core/connect_address.h"
#include "client/core/session_state.h"
#include "client/remote/remote_browser.h"
#include "client/remote/remote_paths.h"
#include "common/texts.h"

std::string HostWithoutScheme(const std::string &host)
{
    if (host.size() >= 4 && SameText(true, host.substr(0, 4), "ftp:")) {
        size_t begin = host.find_first_not_of('/', 4);
        return begin == std::string::npos ? std::string() : host.substr(begin);
    }
    return host;
}

SessionConnector::SessionConnector(TFtpEngine &engine, SessionState &session, RemoteBrowser &browser,
                                   AddressHistory &history)
    : engine_(engine), session_(session), browser_(browser), history_(history)
{ }

void SessionConnector::Say(int kind, const std::string &text)
{
    if (Log)
        Log(kind, text);
}

void SessionConnector::CancelConnect()
{
    // Outside a connect there is nothing to end, and the engine is left alone.
    if (!connecting_)
        return;
    cancelled_ = true;
    // Closing the socket too ends every wait of the connect at once, the
    // engine's own farewell to a server that never answered included.
    engine_.Cancel();
    engine_.CloseSocket();
}

int SessionConnector::ConnectWithRetries(const ConnectRequest &request)
{
    // A nested call cannot run its own connect; it parks its request and cancels, and the outer
    // loop picks the request up.
    if (connecting_) {
        // Runs inside the running connect's wait: let that one unwind first.
        pending_ = request;
        CancelConnect();
        return 1;
    }
    int result = 1;
    std::optional<ConnectRequest> next = request;
    while (next) {
        const ConnectRequest current = *next;
        next.reset();
        connecting_ = true;
        cancelled_ = false;
        if (ConnectRunning)
            ConnectRunning(true);
        result = 1;
        // A MaxAttempts of 0 or less still gives one attempt; the loop stops on success, on an
        // open session or once cancelled_ is set.
        for (int attempt = 0; attempt < std::max(1, current.MaxAttempts); ++attempt) {
            try {
                result = ConnectOnce(current);
            } catch (const std::exception &e) {
                Say(0, e.what());
                try {
                    // After a cancel nothing more is said to the server: it may be one that never answers.
                    if (cancelled_ || !engine_.Connected()) {
                        engine_.CloseSocket();
                    } else {
                        engine_.Cancel();
                        engine_.Disconnect();
                    }
                } catch (const std::exception &) {
                    // The socket is closed in every case.
                }
                result = 1;
            }
            if (result == 0 || session_.SessionOpen || cancelled_)
                break;
        }
        connecting_ = false;
        if (ConnectRunning)
            ConnectRunning(false);
        // A request parked during this run starts next with fresh flags; the value returned is
        // that of the last request run.
        if (pending_) {
            next = std::move(pending_);
            pending_.reset();
        }
    }
    return result;
}

bool SessionConnector::LogIn(const ConnectRequest &request)
{
    int port = 0;
    int gatewayPort = 0;
    // A port that is no number fails the same way every time: no further attempts.
    if (!ParsePortText(request.Port, port)) {
        cancelled_ = true;
        throw std::runtime_error("Invalid port \"" + request.Port + "\"");
    }
    // An empty gateway port is read as "21".
    if (request.UseGateway && !ParsePortText(request.GatewayPort.empty() ? "21" : request.GatewayPort, gatewayPort)) {
        cancelled_ = true;
        throw std::runtime_error("Invalid gateway port \"" + request.GatewayPort + "\"");
    }
    engine_.Host = HostWithoutScheme(request.Host);
    engine_.Port = port;
    engine_.TimeOut = request.WaitLimit;
    engine_.Proxy = request.UseGateway ? request.GatewayHost : std::string();
    engine_.ProxyPort = request.UseGateway ? gatewayPort : 0;
    engine_.FirewallType = request.FwType;
    engine_.FWAuthenticate = request.FwAuthenticate;
    engine_.FWUserID = request.FwUser;
    engine_.FWPassword = request.FwPassword;

    Say(0, "Wait Connect \"" + engine_.Host + "\" ..............");
    // Cleared per attempt, so LoginMessages holds only the last attempt's lines.
    loginMessages_.clear();
    // The fallback login is this attempt's only; the next attempt tries the request's own again.
    std::string user = request.User;
    std::string password = request.Password;
    for (;;) {
        engine_.UserID = user;
        engine_.Password = password;
        try {
            engine_.Connect();
            return true;
        } catch (const ESecurityError &) {
            // Refused protection ends the whole connect: no other login or attempt helps.
            cancelled_ = true;
            throw;
        } catch (const EFtpError &e) {
            if (cancelled_ || !request.RetryAsAnonymous)
                throw;
            // User "bob" fails, then anonymous/anonymous is tried; once that fails too, the error
            // is rethrown. A user already "anonymous" only has its password switched. The user is
            // compared exactly, the password via SameText.
            if (user != "anonymous") {
                user = "anonymous";
                password = "anonymous";
            } else if (!SameText(true, password, "anonymous")) {
                password = "anonymous";
            } else {
                throw;
            }
            Say(0, std::string(e.what()) + " - retry as anonymous");
        }
    }
}

void SessionConnector::Quit()
{
    try {
        engine_.Disconnect();
    } catch (const std::exception &e) {
        Say(0, e.what());
    }
}

bool SessionConnector::Position(const std::string &dir)
{
    // An empty directory means the root.
    const std::string target = dir.empty() ? "/" : dir;
    try {
        session_.CurrentRemoteDir = NormalizeRemotePath(engine_.CurrentDir());
        // No change is sent when the server already stands in the target directory.
        if (!SameRemoteDir(session_.CurrentRemoteDir, target))
            browser_.ChangeDirTracked(target);
    } catch (const EFtpError &) {
        // Failing to enter the target falls back to "/"; if even that fails, the user is asked
        // whether to go on in the server's own directory, and no Ask callback counts as no.
        if (cancelled_)
            throw;
        try {
            browser_.ChangeDirTracked("/");
        } catch (const EFtpError &) {
            if (cancelled_)
                throw;
            if (!Ask || !Ask("定位FTP目录无效，要继续吗？")) {
                Quit();
                return false;
            }
            try {
                session_.CurrentRemoteDir = NormalizeRemotePath(engine_.CurrentDir());
            } catch (const EFtpError &) {
                Quit();
                return false;
            }
        }
    }
    // Only a root in any of its forms becomes "/"; a positioned directory stays.
    if (IsRemoteRootPath(session_.CurrentRemoteDir))
        session_.CurrentRemoteDir = "/";
    return true;
}

int SessionConnector::ConnectOnce(const ConnectRequest &request)
{
    // An open session is never connected over.
    if (session_.SessionOpen)
        return -1;
    const std::string &host = request.Host;
    if (host.size() >= 7 && SameText(true, host.substr(0, 7), "http://")) {
        if (OpenBrowser)
            OpenBrowser(host);
        // Web and mail addresses go to their callbacks and set cancelled_, so no further attempt
        // is made with them.
        cancelled_ = true;
        return -1;
    }
    if (host.size() >= 7 && SameText(true, host.substr(0, 7), "mailto:")) {
        if (OpenMail)
            OpenMail(host);
        cancelled_ = true;
        return -1;
    }
    if (!LogIn(request))
        return -1;
    if (!Position(request.InitialRemoteDir))
        return -1;
    // A connect whose first listing fails is undone: the server is left and the directory cleared.
    if (browser_.ListCurrentRemoteDir() != 0) {
        Quit();
        session_.CurrentRemoteDir.clear();
        return -1;
    }
    session_.SessionOpen = true;
    session_.ProxySession = request.UseGateway;
    // Only a connect that reached this point is remembered for a later reconnect.
    last_ = request;
    if (EnterConnectedState)
        EnterConnectedState();
    // The history holds the host with its scheme stripped and the directory actually reached, not
    // the one asked for.
    history_.Add(AddressHistoryEntry(engine_.Host, request.Port, session_.CurrentRemoteDir, request.UseGateway,
                                     request.GatewayHost, request.GatewayPort));
    // The local folder changes only for a nonempty value other than "<CURRENT>", compared via
    // SameText, and only with the callback set.
    if (!SameText(true, request.InitialLocalDir, "<CURRENT>") && !request.InitialLocalDir.empty() && ShowLocalFolder)
        ShowLocalFolder(request.InitialLocalDir);
    return 0;
}
