/*
 * Accepts control connections and runs each FTP session on the thread's event loop. AcceptClient
 * wraps a descriptor in a control socket, wires its signals and timers, and StartSession sends the
 * banner. Each readyRead leads to ProcessInput, which takes complete lines while the client reads
 * its replies and no transfer holds them back; TriggerCommand parses each line, lets
 * OnClientCommand answer first, then dispatches through the table RegisterCommands filled. Every
 * answer passes SendAnswer, which makes each line printable and converts it to GBK for GBK
 * sessions. Closing is always posted: RequestClose queues the TLS shutdown and disconnect, and the
 * disconnected signal queues ClientClosed, which ends any transfer, unlists the client and frees
 * it later.
 */
#include "server/engine/ftp_server.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QDir>
#include <QHostAddress>
#include <QLocale>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdlib>

#include "common/encoding.h"
#include "server/engine/ftp_command_line.h"
#include "server/engine/ftp_event_guard.h"

namespace {

// The one answer to a line whose handler failed unexpectedly.
const char *const kInternalErrorAnswer = "451 Requested action aborted: local error in processing.";

}  // namespace

// Shifts the base left by failures - 1, capped at 4: a base of 500 gives 500, 1000, 2000, 4000,
// then 8000 for the fifth and every later failure; a non-positive base or count gives no delay.
int LoginFailureDelay(int baseMs, int failures)
{
    if (baseMs <= 0 || failures <= 0)
        return 0;
    return baseMs << std::min(failures - 1, 4);
}

// SIGPIPE is ignored for the whole process, not just for this server's sockets.
TFtpServer::TFtpServer(QObject *parent) : QObject(parent), listener_(new TFtpListenSocket(this))
{
    // A peer that goes away in the middle of a sendfile(2) must end that
    // transfer with an error, not the process.
    std::signal(SIGPIPE, SIG_IGN);
    listener_->setObjectName(QStringLiteral("ListenSocket"));
    // The listener hands over each accepted descriptor; AcceptClient builds the control socket
    // around it.
    listener_->OnIncoming = [this](qintptr descriptor) { AcceptClient(descriptor); };
    connect(listener_, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError error) {
        qWarning("Session available error #%d: %s", static_cast<int>(error), qPrintable(listener_->errorString()));
        // Qt stops accepting after such an error (for instance out of
        // descriptors); try again shortly.
        QTimer::singleShot(1000, listener_, [this] { listener_->resumeAccepting(); });
    });
    // The table is full of built-ins before any client arrives: 41 entries, so AddCommand leaves
    // the application 7 of the kMaxCommands slots.
    RegisterCommands();
}

TFtpServer::~TFtpServer()
{
    // Each client is cut off from this server before it is deleted, so destroying a socket cannot
    // queue ClientClosed or other lambdas on a server being torn down.
    const std::vector<TFtpCtrlSocket *> clients = std::move(clients_);
    for (TFtpCtrlSocket *client : clients) {
        client->disconnect(this);
        delete client;
    }
}

void TFtpServer::AddCommand(const std::string &keyword, TFtpSrvCommandProc proc, bool loginRequired,
                            TFtpCmdType commandType)
{
    // The check comes before the push, so the 49th call throws and the table stays at 48; a
    // repeated keyword is accepted, but TriggerCommand's find_if runs only the first entry with
    // it.
    if (commands_.size() >= kMaxCommands)
        throw FtpServerException("Too many command");
    commands_.push_back({keyword, std::move(proc), loginRequired, commandType});
}

void TFtpServer::RegisterCommands()
{
    // Reorders the arguments for AddCommand; every handler below ignores the Keyword argument.
    auto add = [this](const char *keyword, bool login, TFtpCmdType type, TFtpSrvCommandProc proc) {
        AddCommand(keyword, std::move(proc), login, type);
    };
    using S = std::string;
    using C = TFtpCtrlSocket;
    add("PORT", true, ftpcPORT, [this](C &c, S &, S &p, S &a) { CommandPORT(c, p, a); });
    add("STOR", true, ftpcSTOR, [this](C &c, S &, S &p, S &a) { CommandSTOR(c, p, a); });
    add("RETR", true, ftpcRETR, [this](C &c, S &, S &p, S &a) { CommandRETR(c, p, a); });
    add("CWD", true, ftpcCWD, [this](C &c, S &, S &p, S &a) { CommandCWD(c, p, a); });
    add("XPWD", true, ftpcXPWD, [this](C &c, S &, S &, S &a) { CommandPWD(c, a); });
    add("PWD", true, ftpcPWD, [this](C &c, S &, S &, S &a) { CommandPWD(c, a); });
    add("USER", false, ftpcUSER, [this](C &c, S &, S &p, S &a) { CommandUSER(c, p, a); });
    add("PASS", false, ftpcPASS, [this](C &c, S &, S &p, S &a) { CommandPASS(c, p, a); });
    add("LIST", true, ftpcLIST, [this](C &c, S &, S &p, S &a) { CommandLIST(c, p, a, true); });
    add("NLST", true, ftpcNLST, [this](C &c, S &, S &p, S &a) { CommandLIST(c, p, a, false); });
    add("TYPE", true, ftpcTYPE, [this](C &c, S &, S &p, S &a) { CommandTYPE(c, p, a); });
    add("SYST", true, ftpcSYST, [](C &, S &, S &, S &a) { a = "215 UNIX Type: L8"; });
    add("QUIT", false, ftpcQUIT, [this](C &c, S &, S &, S &a) { CommandQUIT(c, a); });
    add("DELE", true, ftpcDELE, [this](C &c, S &, S &p, S &a) { CommandDELE(c, p, a); });
    add("SIZE", true, ftpcSIZE, [this](C &c, S &, S &p, S &a) { CommandSIZE(c, p, a); });
    add("REST", true, ftpcREST, [this](C &c, S &, S &p, S &a) { CommandREST(c, p, a); });
    add("RNFR", true, ftpcRNFR, [this](C &c, S &, S &p, S &a) { CommandRNFR(c, p, a); });
    add("RNTO", true, ftpcRNTO, [this](C &c, S &, S &p, S &a) { CommandRNTO(c, p, a); });
    add("MKD", true, ftpcMKD, [this](C &c, S &, S &p, S &a) { CommandMKD(c, p, a); });
    add("RMD", true, ftpcRMD, [this](C &c, S &, S &p, S &a) { CommandRMD(c, p, a); });
    // ABOR, PASV, EPSV, MLST and the others registered with ftpcNone leave CurrentCommand as the
    // last typed command set it.
    add("ABOR", false, ftpcNone, [this](C &c, S &, S &, S &a) { CommandABOR(c, a); });
    add("PASV", true, ftpcNone, [this](C &c, S &, S &, S &a) { CommandPASV(c, a); });
    add("NOOP", false, ftpcNOOP, [](C &, S &, S &p, S &a) { a = "200 Ok. Parameter was '" + p + "'."; });
    add("CDUP", true, ftpcCDUP, [this](C &c, S &, S &, S &a) { ChangeDirectory(c, "..", a); });
    add("APPE", true, ftpcAPPE, [this](C &c, S &, S &p, S &a) { CommandAPPE(c, p, a); });
    add("STRU", false, ftpcSTRU, [](C &, S &, S &p, S &a) { a = "200 Ok. STRU parameter '" + p + "' ignored."; });
    add("XMKD", true, ftpcMKD, [this](C &c, S &, S &p, S &a) { CommandMKD(c, p, a); });
    add("XRMD", true, ftpcRMD, [this](C &c, S &, S &p, S &a) { CommandRMD(c, p, a); });
    add("MDTM", true, ftpcMDTM, [this](C &c, S &, S &p, S &a) { CommandMDTM(c, p, a); });
    add("EPSV", true, ftpcNone, [this](C &c, S &, S &p, S &a) { CommandEPSV(c, p, a); });
    // EPRT shares PORT's command type, and MLSD shares LIST's.
    add("EPRT", true, ftpcPORT, [this](C &c, S &, S &p, S &a) { CommandEPRT(c, p, a); });
    add("MLSD", true, ftpcLIST, [this](C &c, S &, S &p, S &a) { CommandMLSD(c, p, a); });
    add("MLST", true, ftpcNone, [this](C &c, S &, S &p, S &a) { CommandMLST(c, p, a); });
    add("FEAT", false, ftpcNone, [this](C &, S &, S &, S &a) { CommandFEAT(a); });
    add("OPTS", false, ftpcNone, [this](C &c, S &, S &p, S &a) { CommandOPTS(c, p, a); });
    add("STAT", false, ftpcNone, [this](C &c, S &, S &p, S &a) { CommandSTAT(c, p, a); });
    add("HELP", false, ftpcNone, [this](C &, S &, S &, S &a) { CommandHELP(a); });
    add("AUTH", false, ftpcNone, [this](C &c, S &, S &p, S &a) { CommandAUTH(c, p, a); });
    add("PBSZ", false, ftpcNone, [this](C &c, S &, S &p, S &a) { CommandPBSZ(c, p, a); });
    add("PROT", false, ftpcNone, [this](C &c, S &, S &p, S &a) { CommandPROT(c, p, a); });
    // Back to plain text would expose the commands again.
    add("CCC", false, ftpcNone,
        [](C &, S &, S &, S &a) { a = "534 CCC not allowed: the connection stays protected."; });
}

void TFtpServer::Start()
{
    if (listener_->isListening())
        return;
    // A negative value means the port text is neither a number nor a known service name.
    const int port = PortNumberOf(Port);
    if (port < 0)
        throw FtpServerException("Unknown port '" + Port + "'");
    // "::" listens on both families (IPv4 clients arrive as mapped addresses).
    const QHostAddress address =
        Addr == "::" ? QHostAddress(QHostAddress::Any) : QHostAddress(QString::fromStdString(Addr));
    if (address.isNull())
        throw FtpServerException("Invalid address '" + Addr + "'");
    if (!listener_->listen(address, static_cast<quint16>(port)))
        throw FtpServerException(listener_->errorString().toStdString());
    // Set only after a successful listen, so calling Start after Drain ends the draining state.
    draining_ = false;
    if (OnStart)
        OnStart(*this);
}

void TFtpServer::Drain()
{
    // Listening stops first, so no new session can arrive while the others are told to leave.
    Stop();
    draining_ = true;
    const std::vector<TFtpCtrlSocket *> clients = clients_;
    for (TFtpCtrlSocket *client : clients) {
        // Sessions in a transfer are skipped here and stay open; only draining_ records that they
        // must go.
        if (!client->TransferInProgress())
            EndDrainedSession(*client);
    }
}

void TFtpServer::EndDrainedSession(TFtpCtrlSocket &client)
{
    // A session that is already closing gets no second 421.
    if (client.closeRequested_)
        return;
    SendAnswer(client, "421 Server shutting down.");
    RequestClose(client);
}

void TFtpServer::Stop()
{
    // A second Stop is a no-op, so OnStop fires once per listening period.
    if (!listener_->isListening())
        return;
    listener_->close();
    if (OnStop)
        OnStop(*this);
}

bool TFtpServer::Active() const
{
    return listener_->isListening();
}

quint16 TFtpServer::ListeningPort() const
{
    return listener_->isListening() ? listener_->serverPort() : 0;
}

void TFtpServer::DisconnectAll()
{
    // The list is moved out and cleared (a moved-from vector's contents are unspecified), so
    // Clients() is empty at once; ClientClosed later finds nothing to erase.
    const std::vector<TFtpCtrlSocket *> clients = std::move(clients_);
    clients_.clear();
    for (TFtpCtrlSocket *client : clients) {
        // closeRequested_ stops ProcessInput and the pending login answer; ClientClosed is queued
        // for each client, and closedHandled_ turns the second call from a disconnected signal
        // into a no-op.
        client->closeRequested_ = true;
        client->abort();
        // abort() reports the close only for a connection that was still open.
        QMetaObject::invokeMethod(
            client, [this, client] { ClientClosed(*client); }, Qt::QueuedConnection);
    }
}

void TFtpServer::AcceptClient(qintptr descriptor)
{
    // The counter is pre-incremented, so the first connection gets 1.
    auto *client = new TFtpCtrlSocket(*this, ++connectionCounter_);
    client->setParent(this);
    client->Banner = Banner + ", Connect Time: " +
        QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat).toStdString();
    // The home folder defaults to the system temp folder; FinishLogin opens it only at login, so
    // it can be changed until then.
    client->HomeDirectory = QDir::tempPath().toStdString() + "/";
    // A descriptor that cannot be taken over is freed before the client is listed or has any
    // signal connected.
    if (!client->setSocketDescriptor(descriptor)) {
        qWarning("FTP server: cannot take over a connection: %s", qPrintable(client->errorString()));
        delete client;
        return;
    }
    // Urgent data stays in the stream: Telnet "synch" before ABOR, and
    // clients that send the whole ABOR line as urgent data.
    const int on = 1;
    setsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_OOBINLINE, &on, sizeof on);
    // Replies go out at once: a reply held back until the client acknowledges
    // the one before stalls every transfer by the client's delayed ACK.
    client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    QHostAddress peer = client->peerAddress();
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4);
    client->PeerAddress = (isV4 ? QHostAddress(v4) : peer).toString().toStdString();
    clients_.push_back(client);
    connect(client, &QTcpSocket::readyRead, this, [this, client] { ProcessInput(*client); });
    // Completes a close that RequestClose deferred until output drained, and resumes input that
    // ProcessInput held once the unsent backlog falls to kMaxUnsentReplies or below.
    connect(client, &QTcpSocket::bytesWritten, this, [this, client] {
        if (client->CloseWhenSent && client->bytesToWrite() == 0)
            client->disconnectFromHost();
        if (client->inputHeld_ && client->bytesToWrite() <= kMaxUnsentReplies) {
            client->inputHeld_ = false;
            client->replyTimer_.stop();
            ResumeInput(*client);
        }
    });
    SetUpTimers(*client);
    // ClientClosed is posted rather than run inside the socket's own disconnected signal.
    connect(client, &QTcpSocket::disconnected, this, [this, client] {
        QMetaObject::invokeMethod(
            client, [this, client] { ClientClosed(*client); }, Qt::QueuedConnection);
    });
    if (OnClientConnect)
        RunGuarded("client connect", [&] { OnClientConnect(*this, *client, 0); });
    // OnClientConnect may close or drop the client, so a session starts only for one still listed
    // and connected.
    if (std::find(clients_.begin(), clients_.end(), client) == clients_.end() ||
        client->state() != QAbstractSocket::ConnectedState)
        return;
    // The new client is already counted: with MaxClients 10, the eleventh connection gives 11 > 10
    // and is refused; StartSession still runs so that the 421 goes out as the banner.
    if (MaxClients > 0 && ClientCount() > MaxClients) {
        client->Banner = "421 Too many users connected.";
        StartSession(*client);
        RequestClose(*client);
        return;
    }
    if (MaxClientsPerAddress > 0 && ClientsFrom(client->PeerAddress) > MaxClientsPerAddress) {
        client->Banner = "421 Too many connections from your address.";
        StartSession(*client);
        RequestClose(*client);
        return;
    }
    StartSession(*client);
}

int TFtpServer::ClientsFrom(const std::string &address) const
{
    return static_cast<int>(std::count_if(clients_.begin(), clients_.end(),
                                          [&address](const TFtpCtrlSocket *c) { return c->PeerAddress == address; }));
}

void TFtpServer::SetUpTimers(TFtpCtrlSocket &client)
{
    // All four timers are single-shot; their intervals are given when they are started.
    for (QTimer *timer : {&client.idleTimer_, &client.loginTimer_, &client.dataTimer_, &client.replyTimer_})
        timer->setSingleShot(true);
    // The lambdas capture the client by reference; the timers are the client's own members, so
    // their connections end when the client is freed.
    connect(&client.idleTimer_, &QTimer::timeout, this, [this, &client] {
        if (client.TransferInProgress()) {
            // Restarted with its previous interval.
            client.idleTimer_.start();  // the data time-out watches a transfer
            return;
        }
        SendAnswer(client, "421 Timeout.");
        RequestClose(client);
    });
    connect(&client.loginTimer_, &QTimer::timeout, this, [this, &client] {
        // Also stopped by FinishLogin; this check covers a time-out already queued.
        if (client.FtpState == ftpcReady)
            return;
        SendAnswer(client, "421 Login timeout.");
        RequestClose(client);
    });
    connect(&client.dataTimer_, &QTimer::timeout, this, [this, &client] {
        if (client.TransferInProgress())
            RunGuarded("data time-out", [&] { AbortTransfer(client, "Data connection timed out", false); });
    });
    // No 421 is sent: the client is not reading, and its backlog is discarded by abort.
    connect(&client.replyTimer_, &QTimer::timeout, this, [&client] {
        qWarning("FTP server: %s does not read its replies; dropped", client.PeerAddress.c_str());
        client.closeRequested_ = true;
        client.abort();
    });
}

void TFtpServer::RestartDataTimer(TFtpCtrlSocket &client)
{
    // start() also restarts a running timer, so each call grants a full DataTimeout.
    if (DataTimeout > 0)
        client.dataTimer_.start(DataTimeout * 1000);
}

void TFtpServer::StartSession(TFtpCtrlSocket &client)
{
    if (IdleTimeout > 0)
        client.idleTimer_.start(IdleTimeout * 1000);
    if (LoginTimeout > 0)
        client.loginTimer_.start(LoginTimeout * 1000);
    client.SessionStart = QDateTime::currentDateTime();
    // An invalid QDateTime marks that no command has arrived yet.
    client.LastCommandTime = QDateTime();
    client.CommandCount = 0;
    client.FtpState = ftpcWaitingUserCode;
    // Written directly rather than through SendAnswer, so the banner skips OnAnswerToClient, the
    // printable filter and GBK conversion.
    client.write((client.Banner + "\r\n").c_str());
}

void TFtpServer::RequestClose(TFtpCtrlSocket &client)
{
    // Set at once so ProcessInput stops taking lines and EndDrainedSession skips the client; the
    // close itself runs on a later turn of the event loop.
    client.closeRequested_ = true;
    QMetaObject::invokeMethod(
        &client,
        [&client] {
            if (client.ControlProtected() && client.state() == QAbstractSocket::ConnectedState) {
                client.tls_->Shutdown();  // close_notify: the client sees a complete end
                client.SendTlsOutput();
            }
            // With output still queued (the last answer, the TLS close_notify), the bytesWritten
            // handler disconnects once it is sent.
            if (client.bytesToWrite() == 0)
                client.disconnectFromHost();
            else
                client.CloseWhenSent = true;
        },
        Qt::QueuedConnection);
}

void TFtpServer::ClientClosed(TFtpCtrlSocket &client)
{
    // Runs at most once per client, whether reached through the disconnected signal or
    // DisconnectAll.
    if (client.closedHandled_)
        return;
    client.closedHandled_ = true;
    client.closeRequested_ = true;
    RunGuarded("client closed", [&] {
        // A running transfer ends as aborted with this reason before its data connection is
        // closed.
        if (client.TransferInProgress()) {
            client.TransferAborted = true;
            client.AbortReason = "Control connection closed";
            DataSessionClosed(client, 0);
        }
        CloseDataConnection(client);
    });
    std::erase(clients_, &client);
    if (OnClientDisconnect)
        RunGuarded("client disconnect", [&] { OnClientDisconnect(*this, client, 0); });
    // Freed later, so OnClientDisconnect and anything queued on this turn can still use the
    // client.
    client.deleteLater();
}

void TFtpServer::ResumeInput(TFtpCtrlSocket &client)
{
    // Posted because lines already buffered are not announced again by readyRead; they run after
    // the current handler returns.
    QMetaObject::invokeMethod(
        &client, [this, &client] { ProcessInput(client); }, Qt::QueuedConnection);
}

bool TFtpServer::MayRunNow(const TFtpCtrlSocket &client, const std::string *line) const
{
    // While a login answer is pending (a later authentication or the failure delay), no line runs,
    // not even ABOR.
    if (client.FtpState == ftpcWaitingAnswer)
        return false;
    // Commands wait for the end of a transfer, except the one that ends it.
    return !client.TransferInProgress() || (line && ParseCommandLine(RemoveTelnetCommands(*line)).Keyword == "ABOR");
}

void TFtpServer::ProcessInput(TFtpCtrlSocket &client)
{
    RunGuarded("command input", [&] {
        // Until the TLS handshake completes, arrived bytes go to the handshake and no line is
        // read.
        if (client.tls_ && !client.tls_->HandshakeDone() && !client.closeRequested_ &&
            !ContinueControlHandshake(client))
            return;
        std::string line;
        // Checked on each pass because a command such as QUIT, or any handler, may request the
        // close.
        while (!client.closeRequested_) {
            if (client.bytesToWrite() > kMaxUnsentReplies) {
                // The client does not read: its commands wait, and so does
                // the memory its replies would take.
                client.inputHeld_ = true;
                if (DataTimeout > 0 && !client.replyTimer_.isActive())
                    client.replyTimer_.start(DataTimeout * 1000);
                return;
            }
            // PeekLine leaves the line buffered; it is dropped only once it may run, so a held
            // line is read again by the next ProcessInput.
            const TFtpCtrlSocket::TLineStatus status = client.PeekLine(line);
            if (status == TFtpCtrlSocket::TLineStatus::None)
                return;
            const bool tooLong = status == TFtpCtrlSocket::TLineStatus::TooLong;
            if (!MayRunNow(client, tooLong ? nullptr : &line))
                return;
            client.DropLine(status);
            // A too-long line is discarded with a 500; it neither counts as a command nor restarts
            // the idle timer.
            if (tooLong) {
                SendAnswer(client, "500 Command line too long.");
                continue;
            }
            ++client.CommandCount;
            client.LastCommandTime = QDateTime::currentDateTime();
            if (IdleTimeout > 0)
                client.idleTimer_.start(IdleTimeout * 1000);
            TriggerCommand(client, line);
        }
    });
}

void TFtpServer::TriggerCommand(TFtpCtrlSocket &client, const std::string &line)
{
    TFtpCommandLine cmd = ParseCommandLine(RemoveTelnetCommands(line));
    std::string answer;
    // A password is compared as the client sent it.
    if (NamesInGbk(client) && cmd.Keyword != "PASS") {
        std::optional<std::string> params = GbkNameToUtf8(cmd.Params);
        if (!params) {
            SendAnswer(client, "553 Name not allowed: it is not GBK text.");
            return;
        }
        cmd.Params = std::move(*params);
    }
    try {
        // OnClientCommand may rewrite Keyword and Params, which the dispatch below then uses; a
        // non-empty answer from it skips the table, including the login check.
        if (OnClientCommand)
            OnClientCommand(*this, client, cmd.Keyword, cmd.Params, answer);
    } catch (const std::exception &e) {
        qWarning("FTP server, client command: %s", e.what());
        answer = kInternalErrorAnswer;
    }
    if (!answer.empty()) {
        SendAnswer(client, answer);
        return;
    }
    const auto item = std::find_if(commands_.begin(), commands_.end(),
                                   [&cmd](const TFtpSrvCommandTableItem &i) { return i.KeyWord == cmd.Keyword; });
    // A line with no keyword echoes its parameters in the 500 answer.
    if (cmd.Keyword.empty()) {
        answer = "500 '" + cmd.Params + "': command not understood.";
    } else if (item == commands_.end()) {
        answer = "500 '" + cmd.Keyword + "': command not understood.";
    } else if (item->LoginRequired && client.FtpState != ftpcReady) {
        answer = "530 Please login with USER and PASS.";
    } else {
        // CurrentCommand is set before the handler runs, so the handler and the transfer it
        // prepares see the new type.
        if (item->CommandType != ftpcNone)
            client.CurrentCommand = item->CommandType;
        try {
            item->Proc(client, cmd.Keyword, cmd.Params, answer);
        } catch (const EFtpCtrlSocketException &e) {
            // Handler failures that EFtpCtrlSocketException reports reach the client as a 501 with
            // the exception's text; any other exception is logged and answered with a generic 451.
            answer = std::string("501 ") + e.what();
        } catch (const std::exception &e) {
            qWarning("FTP server, command %s: %s", cmd.Keyword.c_str(), e.what());
            answer = kInternalErrorAnswer;
        }
    }
    if (!answer.empty())
        SendAnswer(client, answer);
    // Runs after the answer is sent, so a 150 reaches the client before the data session starts.
    StartDueDataSession(client);
}

void TFtpServer::ToWireNames(const TFtpCtrlSocket &client, std::vector<TFtpDirEntry> &entries) const
{
    if (!NamesInGbk(client))
        return;
    std::vector<TFtpDirEntry> kept;
    kept.reserve(entries.size());
    // Entries keep their order; a name that GBK cannot hold drops the whole entry.
    for (TFtpDirEntry &entry : entries) {
        if (std::optional<std::string> name = Utf8NameToGbk(entry.Name)) {
            entry.Name = std::move(*name);
            kept.push_back(std::move(entry));
        }
    }
    entries = std::move(kept);
}

void TFtpServer::SendAnswer(TFtpCtrlSocket &client, std::string answer)
{
    // Answers to a connection that is no longer connected are dropped, and OnAnswerToClient is not
    // called.
    if (client.state() != QAbstractSocket::ConnectedState)
        return;
    if (OnAnswerToClient)
        RunGuarded("answer to client", [&] { OnAnswerToClient(*this, client, answer); });
    // A name sent back never carries a line end or another control
    // character that could forge a reply; multi-line answers keep their CR LF.
    std::string wire;
    size_t start = 0;
    // Splits at each CR LF, filters each piece and ends it with CR LF: "211-Features\r\n
    // MDTM\r\n211 End" becomes three lines, and a one-line answer gains its line end here.
    for (;;) {
        const size_t end = answer.find("\r\n", start);
        wire += PrintableText(answer.substr(start, end == std::string::npos ? std::string::npos : end - start));
        wire += "\r\n";
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    // Names in answers came from the client in its encoding, so they convert back.
    answer = NamesInGbk(client) ? Utf8ToGbk(wire) : std::move(wire);
    client.SendWire(answer);
    // Out now rather than on the next turn of the event loop: every
    // transfer waits for its 150 and 226.
    client.flush();
}

std::optional<TFtpEntryRef> TFtpServer::AllowedEntry(TFtpCtrlSocket &client, const std::string &virtualPath, bool entry,
                                                     const TFtpSrvValidateXferEvent &event, TFtpAccess access)
{
    const TFtpFileView &view = client.View();
    // Both the reference and the local path come from virtualPath; a handler that changes FilePath
    // changes neither the reference returned nor what it leads to.
    TFtpEntryRef ref = entry ? view.Entry(virtualPath) : view.Target(virtualPath);
    std::string path = view.LocalPath(virtualPath);
    // Without a handler, allowed stays as preset: true only for reading.
    bool allowed = access == TFtpAccess::Read;
    if (event)
        event(*this, client, path, allowed);
    if (!allowed)
        return std::nullopt;
    return ref;
}

void TFtpServer::RunLater(int ms, TFtpCtrlSocket &client, std::function<void()> action)
{
    // The QPointer keeps the action from running once the client is freed, also under a custom
    // ScheduleAfter that knows nothing of the client.
    QPointer<TFtpCtrlSocket> alive(&client);
    auto guarded = [alive, action = std::move(action)] {
        if (alive)
            action();
    };
    if (ScheduleAfter)
        ScheduleAfter(ms, std::move(guarded));
    else
        QTimer::singleShot(ms, &client, std::move(guarded));
}

void TFtpServer::FinishLogin(TFtpCtrlSocket &client, bool accepted)
{
    if (accepted) {
        // An accepted user whose home folder cannot be opened as a view falls through and counts
        // as a failed login.
        client.view_ = TFtpFileView::Open(client.HomeDirectory);
        if (client.view_.Valid()) {
            client.FtpState = ftpcReady;
            client.CurrentDirectory = "/";
            client.loginTimer_.stop();
            SendAnswer(client, "230 User " + client.UserName + " logged in.");
            // Lines that arrived while the login was pending are still buffered and run now.
            ResumeInput(client);
            return;
        }
        qWarning("FTP server: home folder %s of %s cannot be used", client.HomeDirectory.c_str(),
                 client.UserName.c_str());
    }
    // Guessing passwords costs time: the answer comes after a delay that
    // grows with each failure, and the commands after it wait meanwhile.
    ++client.loginFailures_;
    // ftpcWaitingAnswer makes MayRunNow hold every line until the delayed answer.
    client.FtpState = ftpcWaitingAnswer;
    const int failures = client.loginFailures_;
    // The failure count is captured now, so the delay and the limit use this attempt's number:
    // with MaxLoginFailures 5, the fifth failure waits 8000 ms at a 500 ms base and then gets the
    // 421.
    RunLater(LoginFailureDelay(LoginFailureDelayMs, failures), client, [this, &client, failures] {
        // A session that began closing during the delay gets no answer.
        if (client.closeRequested_)
            return;
        client.FtpState = ftpcWaitingUserCode;
        if (MaxLoginFailures > 0 && failures >= MaxLoginFailures) {
            SendAnswer(client, "421 Too many failed logins.");
            RequestClose(client);
            return;
        }
        SendAnswer(client, "530 Login incorrect.");
        ResumeInput(client);
    });
}
