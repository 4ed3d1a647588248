#pragma once
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/tls/tls_context.h"
#include "server/engine/ftp_ctrl_socket.h"
#include "server/engine/ftp_data_socket.h"
#include "server/engine/ftp_errors.h"
#include "server/engine/ftp_listing.h"

class TFtpServer;

// The delay before the answer to the `failures`-th failed login of a
// connection: base, 2 x base, 4 x base, ... up to 16 x base.
int LoginFailureDelay(int baseMs, int failures);

// What a command does to the entry it names: a permission event without a
// handler allows reading and refuses every change, so that an application
// that forgets a handler serves no writes.
enum class TFtpAccess { Read, Change };

// The answer of an OnAuthenticate handler. ftpaLater holds the client's
// login (and its further commands) until the application calls
// TFtpCtrlSocket::AnswerAuthentication; every other client is served meanwhile.
enum TFtpAuthAnswer { ftpaAccepted, ftpaRefused, ftpaLater };

using TFtpSrvNotifyEvent = std::function<void(TFtpServer &Sender)>;
using TFtpSrvClientConnectEvent = std::function<void(TFtpServer &Sender, TFtpCtrlSocket &Client, int Error)>;
using TFtpSrvClientCommandEvent = std::function<void(TFtpServer &Sender, TFtpCtrlSocket &Client, std::string &Keyword,
                                                     std::string &Params, std::string &Answer)>;
using TFtpSrvAnswerToClientEvent = std::function<void(TFtpServer &Sender, TFtpCtrlSocket &Client, std::string &Answer)>;
using TFtpSrvAuthenticateEvent =
    std::function<void(TFtpServer &Sender, TFtpCtrlSocket &Client, const std::string &UserName,
                       const std::string &Password, TFtpAuthAnswer &Authenticated)>;
using TFtpSrvChangeDirectoryEvent =
    std::function<void(TFtpServer &Sender, TFtpCtrlSocket &Client, const std::string &Directory, bool &Allowed)>;
using TFtpSrvBuildDirectoryEvent =
    std::function<void(TFtpServer &Sender, TFtpCtrlSocket &Client, std::string &Directory, bool Detailed)>;
using TFtpSrvValidateXferEvent =
    std::function<void(TFtpServer &Sender, TFtpCtrlSocket &Client, std::string &FilePath, bool &Allowed)>;
using TFtpSrvDataSessionConnectedEvent =
    std::function<void(TFtpServer &Sender, TFtpCtrlSocket &Client, TFtpDataSocket &Data, int Error)>;
using TFtpSrvDataAvailableEvent = std::function<void(TFtpServer &Sender, TFtpCtrlSocket &Client, TFtpDataSocket &Data,
                                                     const char *Buf, int64_t Len, int Error)>;
// The end of a control connection's TLS handshake: error is empty when the
// connection is protected now (the client's Tls() tells version and cipher).
using TFtpSrvClientSecuredEvent =
    std::function<void(TFtpServer &Sender, TFtpCtrlSocket &Client, const std::string &Error)>;
using TFtpSrvRetrDataSentEvent =
    std::function<void(TFtpServer &Sender, TFtpCtrlSocket &Client, TFtpDataSocket &Data, int Error)>;

// A command handler: fills Answer (an empty answer sends nothing).
using TFtpSrvCommandProc =
    std::function<void(TFtpCtrlSocket &Client, std::string &Keyword, std::string &Params, std::string &Answer)>;

struct TFtpSrvCommandTableItem {
    std::string KeyWord;
    TFtpSrvCommandProc Proc;
    bool LoginRequired = true;
    TFtpCmdType CommandType = ftpcNone;  // ftpcNone leaves CurrentCommand as it was
};

// The FTP server engine: listens on one port, runs one session per client
// on the thread's event loop, and asks the application through its events
// who may log in and what may be written. Paths are confined to each
// session's home folder.
//
// Events are plain handlers; an event without a handler leaves its
// out-parameters as preset: the events that let a client change a file or
// folder (OnValidatePut, OnValidateDele, OnValidateRnFr, OnValidateRnTo,
// OnMakeDirectory) preset a refusal, the others an acceptance. They are
// called on the server's thread.
// Nothing is closed or freed inside its own socket event: closes and
// frees are posted to the event loop.
class TFtpServer : public QObject {
    Q_OBJECT
public:
    // Room for the built-in commands and the application's own.
    static constexpr size_t kMaxCommands = 48;
    // Upload receive block and listing send block: the memory a transfer holds.
    static constexpr size_t kTransferBlockSize = 256 * 1024;

    explicit TFtpServer(QObject *parent = nullptr);
    ~TFtpServer() override;
    TFtpServer(const TFtpServer &) = delete;
    TFtpServer &operator=(const TFtpServer &) = delete;

    std::string Addr = "0.0.0.0";
    std::string Port = "ftp";  // a number or a service name; "0" lets the system choose
    std::string Banner = "220 Ambrel Server V1.0b Beta ready.";
    intptr_t UserData = 0;
    int MaxClients = 0;  // 0 or less: no limit
    int MaxClientsPerAddress = 0;  // connections from one address; 0 or less: no limit
    // Time-outs in seconds; 0 or less: none. Idle: no command (a running
    // transfer counts as activity); login: from connecting to logging in;
    // data: the data connection does not come, or no byte moves on it.
    // A client that does not read its replies is dropped after the data time-out.
    int IdleTimeout = 300;
    // Names on the wire: UTF-8, or GBK for clients that have not sent
    // OPTS UTF8 ON (Chinese Windows clients). With GBK, names that GBK
    // cannot hold are refused in commands and left out of listings.
    bool GbkNames = false;
    int LoginTimeout = 60;
    int DataTimeout = 30;
    // Failed logins: each answer is delayed (the delay doubles with every
    // failure of the connection, up to 16 times this); the connection is
    // closed after MaxLoginFailures failures (0 or less: never).
    int LoginFailureDelayMs = 500;
    int MaxLoginFailures = 5;
    // Runs `action` on the server's thread after `ms` milliseconds (unset:
    // a Qt timer). The clock of the delays above; tests set their own.
    std::function<void(int ms, std::function<void()> action)> ScheduleAfter;
    // Passive data ports (0: any the system picks) and the IPv4 address
    // that PASV announces to clients not on the loopback (empty: the
    // control connection's own; set it behind NAT).
    int PassivePortLow = 0;
    int PassivePortHigh = 0;
    std::string ExternalAddress;
    // Explicit TLS (AUTH TLS, PBSZ, PROT) with this context's certificate;
    // unset: AUTH is refused. Logins may be refused on unprotected control
    // connections; a protected data connection must resume its control
    // connection's TLS session unless RequireTlsSessionReuse is off (a
    // stranger who took over the data port cannot have it).
    std::optional<TlsContext> ServerTls;
    bool RequireTlsLogin = false;
    bool RequireTlsSessionReuse = true;
    // Unsent replies beyond this stop the reading of a client's commands.
    static constexpr qint64 kMaxUnsentReplies = 64 * 1024;

    // Starts listening unless already listening; raises OnStart.
    // Throws FtpServerException when the address or port cannot be used.
    void Start();
    // Stops listening (raises OnStop); connected clients stay.
    void Stop();
    // Closes every client connection; each is removed from the list at once.
    void DisconnectAll();
    // Stops listening and lets the sessions end on their own terms: each is
    // answered "421" and closed once no transfer of it runs (a running
    // transfer ends first). DisconnectAll cuts what is left; Start ends it.
    void Drain();
    bool Draining() const { return draining_; }
    bool Active() const;
    int ClientCount() const { return static_cast<int>(clients_.size()); }
    const std::vector<TFtpCtrlSocket *> &Clients() const { return clients_; }
    // The port actually listened on (useful with Port "0"); 0 when not listening.
    quint16 ListeningPort() const;
    // Enters a command into the table; throws FtpServerException
    // "Too many command" beyond kMaxCommands entries.
    void AddCommand(const std::string &keyword, TFtpSrvCommandProc proc, bool loginRequired = true,
                    TFtpCmdType commandType = ftpcNone);

    // The seam for commands added with AddCommand that send text over a data
    // connection, as LIST does: sets up the transfer and fills the 150
    // answer, or a 425 answer when the client set up no data connection.
    // `what` names the transfer for the log.
    void SendOverDataConnection(TFtpCtrlSocket &client, std::string text, const std::string &what, std::string &answer);

    TFtpSrvNotifyEvent OnStart;
    TFtpSrvNotifyEvent OnStop;
    TFtpSrvAuthenticateEvent OnAuthenticate;
    TFtpSrvChangeDirectoryEvent OnChangeDirectory;  // with the new virtual directory
    TFtpSrvChangeDirectoryEvent OnMakeDirectory;  // with the local path
    TFtpSrvBuildDirectoryEvent OnBuildDirectory;
    TFtpSrvBuildDirectoryEvent OnAlterDirectory;
    TFtpSrvAnswerToClientEvent OnAnswerToClient;
    TFtpSrvClientConnectEvent OnClientConnect;
    TFtpSrvClientConnectEvent OnClientDisconnect;
    TFtpSrvClientCommandEvent OnClientCommand;
    TFtpSrvDataSessionConnectedEvent OnStorSessionConnected;
    TFtpSrvDataSessionConnectedEvent OnStorSessionClosed;
    TFtpSrvValidateXferEvent OnValidatePut;
    TFtpSrvValidateXferEvent OnValidateDele;  // DELE, and RMD with the folder's path
    TFtpSrvValidateXferEvent OnValidateRnFr;
    TFtpSrvValidateXferEvent OnValidateRnTo;
    TFtpSrvDataSessionConnectedEvent OnRetrSessionConnected;
    TFtpSrvDataSessionConnectedEvent OnRetrSessionClosed;
    TFtpSrvValidateXferEvent OnValidateGet;
    TFtpSrvDataAvailableEvent OnStorDataAvailable;
    TFtpSrvRetrDataSentEvent OnRetrDataSent;
    TFtpSrvClientSecuredEvent OnClientSecured;

private:
    friend class TFtpCtrlSocket;

    TFtpListenSocket *listener_;
    std::vector<TFtpCtrlSocket *> clients_;
    quint32 connectionCounter_ = 0;
    bool draining_ = false;
    unsigned nextPassivePort_ = 0;
    std::vector<TFtpSrvCommandTableItem> commands_;
    // Files that an upload of some session holds; shared with the locks,
    // which may outlive the server inside clients freed later.
    std::shared_ptr<std::set<std::string>> writers_ = std::make_shared<std::set<std::string>>();

    // Accepting and the life of a session (ftp_server.cpp).
    void AcceptClient(qintptr descriptor);
    void StartSession(TFtpCtrlSocket &client);
    void RequestClose(TFtpCtrlSocket &client);
    // While draining: a session without a running transfer says goodbye.
    void EndDrainedSession(TFtpCtrlSocket &client);
    void ClientClosed(TFtpCtrlSocket &client);
    void ProcessInput(TFtpCtrlSocket &client);
    void ResumeInput(TFtpCtrlSocket &client);
    // Whether the next line (nullptr: a line too long to read) may run now.
    bool MayRunNow(const TFtpCtrlSocket &client, const std::string *line) const;
    void TriggerCommand(TFtpCtrlSocket &client, const std::string &line);
    bool NamesInGbk(const TFtpCtrlSocket &client) const { return GbkNames && !client.utf8_; }
    // Listing entries as the client's wire encoding names them; entries
    // whose names it cannot hold are left out.
    void ToWireNames(const TFtpCtrlSocket &client, std::vector<TFtpDirEntry> &entries) const;
    void SendAnswer(TFtpCtrlSocket &client, std::string answer);
    // Answers a login: at once when accepted, after the failure delay when refused.
    void FinishLogin(TFtpCtrlSocket &client, bool accepted);
    // `action` after `ms` through ScheduleAfter, unless `client` is gone by then.
    void RunLater(int ms, TFtpCtrlSocket &client, std::function<void()> action);
    void SetUpTimers(TFtpCtrlSocket &client);
    void RestartDataTimer(TFtpCtrlSocket &client);
    int ClientsFrom(const std::string &address) const;
    void RegisterCommands();
    // Where a virtual path leads, as the entry itself or as what it leads
    // to, once `event` has allowed its local path; nullopt when refused.
    // Without a handler, reading is allowed and changing is refused.
    std::optional<TFtpEntryRef> AllowedEntry(TFtpCtrlSocket &client, const std::string &virtualPath, bool entry,
                                             const TFtpSrvValidateXferEvent &event, TFtpAccess access);

    // Commands without a data connection (ftp_server_commands.cpp).
    void CommandUSER(TFtpCtrlSocket &client, std::string &params, std::string &answer);
    void CommandPASS(TFtpCtrlSocket &client, std::string &params, std::string &answer);
    void CommandQUIT(TFtpCtrlSocket &client, std::string &answer);
    void CommandDELE(TFtpCtrlSocket &client, std::string &params, std::string &answer);
    void CommandSIZE(TFtpCtrlSocket &client, std::string &params, std::string &answer);
    void CommandREST(TFtpCtrlSocket &client, std::string &params, std::string &answer);
    void CommandRNFR(TFtpCtrlSocket &client, std::string &params, std::string &answer);
    void CommandRNTO(TFtpCtrlSocket &client, std::string &params, std::string &answer);
    void CommandTYPE(TFtpCtrlSocket &client, std::string &params, std::string &answer);
    void CommandCWD(TFtpCtrlSocket &client, std::string &params, std::string &answer);
    void ChangeDirectory(TFtpCtrlSocket &client, const std::string &directory, std::string &answer);
    void CommandMKD(TFtpCtrlSocket &client, std::string &params, std::string &answer);
    void CommandRMD(TFtpCtrlSocket &client, std::string &params, std::string &answer);
    void CommandPWD(TFtpCtrlSocket &client, std::string &answer);
    void CommandMDTM(TFtpCtrlSocket &client, std::string &params, std::string &answer);

    // Commands with a data connection and the transfers (ftp_server_transfers.cpp).
    void CommandPORT(TFtpCtrlSocket &client, std::string &params, std::string &answer);
    void CommandPASV(TFtpCtrlSocket &client, std::string &answer);
    void CommandEPSV(TFtpCtrlSocket &client, std::string &params, std::string &answer);
    void CommandEPRT(TFtpCtrlSocket &client, std::string &params, std::string &answer);
    TFtpListenSocket *OpenPassiveListener(TFtpCtrlSocket &client);
    void CommandLIST(TFtpCtrlSocket &client, std::string &params, std::string &answer, bool detailed);
    void CommandRETR(TFtpCtrlSocket &client, std::string &params, std::string &answer);
    void CommandSTOR(TFtpCtrlSocket &client, std::string &params, std::string &answer);
    void CommandAPPE(TFtpCtrlSocket &client, std::string &params, std::string &answer);
    void CommandABOR(TFtpCtrlSocket &client, std::string &answer);
    void CommandMLSD(TFtpCtrlSocket &client, std::string &params, std::string &answer);
    void CommandMLST(TFtpCtrlSocket &client, std::string &params, std::string &answer);
    void CommandFEAT(std::string &answer);
    void CommandOPTS(TFtpCtrlSocket &client, std::string &params, std::string &answer);
    void CommandSTAT(TFtpCtrlSocket &client, std::string &params, std::string &answer);
    void CommandHELP(std::string &answer);

    // Explicit TLS (ftp_server_tls.cpp).
    void CommandAUTH(TFtpCtrlSocket &client, std::string &params, std::string &answer);
    void CommandPBSZ(TFtpCtrlSocket &client, std::string &params, std::string &answer);
    void CommandPROT(TFtpCtrlSocket &client, std::string &params, std::string &answer);
    // Drives the control connection's handshake with what has arrived;
    // true once it is done.
    bool ContinueControlHandshake(TFtpCtrlSocket &client);
    // The control connection's TLS ended: error empty for a close_notify.
    void ControlTlsEnded(TFtpCtrlSocket &client, const std::string &error);
    // Starts TLS on a transfer's data connection when PROT P asks for it;
    // false when the transfer goes on in plain.
    bool SecureDataConnection(TFtpCtrlSocket &client);
    void DataConnectionSecured(TFtpCtrlSocket &client, bool ok);
    // A download block read from the file and sent through TLS.
    ssize_t SendFileBlock(TFtpCtrlSocket &client);
    std::string BuildListingText(TFtpCtrlSocket &client, const std::string &path, TFtpListingStyle style);
    // Sets up STOR or APPE of `shown`; false when OnValidatePut refuses,
    // an answer when it cannot start.
    bool PrepareUpload(TFtpCtrlSocket &client, const std::string &shown, std::string &answer);
    // A writer lock on the file, held until the upload ends; null while
    // another session writes it.
    std::shared_ptr<void> LockForWriting(const TFtpEntryRef &target);
    bool HasDataTarget(const TFtpCtrlSocket &client, std::string &answer) const;
    // Names that a client may create carry no control characters, which
    // would reach listings and replies; otherwise a 553 answer.
    bool AcceptableNewName(const std::string &params, std::string &answer) const;
    void CloseDataConnection(TFtpCtrlSocket &client);
    void PrepareTransfer(TFtpCtrlSocket &client, TFtpTransferKind kind, const std::string &virtualPath);
    // Starts the data session of a transfer that the command just answered
    // has prepared.
    void StartDueDataSession(TFtpCtrlSocket &client);
    void StartDataSession(TFtpCtrlSocket &client);
    void AcceptPassive(TFtpCtrlSocket &client, qintptr descriptor);
    void DataSessionConnected(TFtpCtrlSocket &client, int error);
    // Starts moving the bytes of a connected (and, with PROT P, protected) data connection.
    void StartDataFlow(TFtpCtrlSocket &client);
    void OpenDownloadFile(TFtpCtrlSocket &client);
    void SendBlocks(TFtpCtrlSocket &client);
    void ReceiveBlocks(TFtpCtrlSocket &client);
    void WriteUploadBlock(TFtpCtrlSocket &client, const char *data, size_t size);
    void OpenUploadFile(TFtpCtrlSocket &client);
    void AbortTransfer(TFtpCtrlSocket &client, const std::string &reason, bool fileError);
    void PostDataClose(TFtpCtrlSocket &client, int error);
    void DataSessionClosed(TFtpCtrlSocket &client, int error);
    std::string FinishUpload(TFtpCtrlSocket &client, int error);
};
