#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "client/ftp/ftp_errors.h"
#include "client/ftp/local_file.h"
#include "client/ftp/remote_charset.h"
#include "client/ftp/sync_socket.h"

// The kind of operation that OnSuccess, OnFailure and OnUnSupportedFunction
// report.
enum class TCmdType {
    ChangeDir = 0,  // DoCommand of a line whose first word is "CWD"
    MakeDir = 1,  // ... "MKD"
    Delete = 2,  // ... "DELE"
    RemoveDir = 3,  // ... "RMD"
    List = 4,
    Rename = 5,
    DownloadRestore = 8,
    FileTransfer = 9,  // Download, Upload, UploadRestore
    UploadAppend = 10,
    DoCommand = 14,  // any other line
    CurrentDir = 15,  // the line "PWD"
};

// How a firewall gateway is told the target host.
enum class TFirewallType {
    FTUser = 0,  // USER user@host
    FtOpen = 1,  // OPEN host, then USER user
    FtSite = 2,  // SITE host, then USER user
};

// One FTP connection: the control connection is the engine itself, and every
// listing or transfer opens a data connection of its own. Calls block their
// caller but run the thread's pump hook while they wait (pump.h), so event
// handlers of the same thread may run inside them; they may call Cancel(),
// Abort() and CloseSocket(), while a second operation started from inside
// one is refused. Failures raise exceptions derived from EFtpError.
//
// An engine belongs to the thread that uses it; Cancel() and Abort() may
// also be called from other threads. Names given to and received from the
// engine are UTF-8; RemoteCharset decides their form on the wire.
class TFtpEngine : private TSyncSocket {
public:
    TFtpEngine();
    ~TFtpEngine();

    // Set by the owner before Connect().
    using TSyncSocket::Host;
    using TSyncSocket::Port;
    using TSyncSocket::Proxy;  // firewall gateway; when set the connection goes there
    using TSyncSocket::ProxyPort;
    using TSyncSocket::ReportLevel;
    using TSyncSocket::TimeOut;  // milliseconds; 0 means no limit
    std::string UserID;
    std::string Password;
    TFirewallType FirewallType = TFirewallType::FTUser;
    bool FWAuthenticate = false;  // log in to the gateway itself first
    std::string FWUserID;
    std::string FWPassword;
    // Data connections opened by the client (EPSV, else PASV) instead of
    // by the server (PORT); needed behind NAT.
    bool Passive = false;
    TRemoteCharset RemoteCharset = TRemoteCharset::Auto;
    // Listings by MLSD when the server offers it (asked with FEAT once after
    // the login); the lines reach OnListItem in the form of a Unix listing.
    bool UseMlsd = true;

    // Status levels: 1 protocol lines, 4 socket notices, 8 socket trace.
    using TSyncSocket::OnConnectionFailed;
    using TSyncSocket::OnDisconnect;
    using TSyncSocket::OnError;
    using TSyncSocket::OnHostResolved;
    using TSyncSocket::OnInvalidHost;
    using TSyncSocket::OnStatus;
    std::function<void()> OnConnect;
    std::function<void(bool &handled)> OnAuthenticationNeeded;  // UserID or Password empty at login
    std::function<void(bool &handled)> OnConnectionRequired;  // may connect and set handled
    std::function<void(TCmdType type)> OnSuccess;
    std::function<void(bool &handled, TCmdType type)> OnFailure;  // handled: no exception
    std::function<void(TCmdType type)> OnUnSupportedFunction;  // a refusal 500..502
    std::function<void()> OnTransactionStart;
    std::function<void()> OnTransactionStop;
    std::function<void(const std::string &line)> OnListItem;  // one listing line, without line end
    std::function<void()> OnPacketSent;
    std::function<void()> OnPacketRecvd;

    using TSyncSocket::Connected;
    using TSyncSocket::LocalAddress;  // of the control connection
    using TSyncSocket::RemoteAddress;
    int ReplyCode() const { return replyCode_; }  // 0 while a command is in flight
    const std::string &ReplyText() const { return replyText_; }  // first line, with its line end
    int64_t TransferSize() const { return transferSize_; }
    int64_t BytesSent() const;
    int64_t BytesReceived() const;
    bool MlsdOffered() const { return mlsdOffered_; }  // by the server, as FEAT told

    // Control connection.
    void Connect();
    void Disconnect();  // QUIT; the socket is closed in every case
    void CloseSocket();  // closes without QUIT
    void Cancel();  // the running operation ends with its cancel error
    void Abort();  // cancels the running data connection only
    void DoCommand(const std::string &line);
    void ChangeDir(const std::string &path);
    void MakeDir(const std::string &name);
    void Delete(const std::string &name);
    void RemoveDir(const std::string &name);
    void Rename(const std::string &from, const std::string &to);
    std::string CurrentDir();
    void SetTransferType(int kind);  // 1 ASCII, 2 binary, 3 local 8-bit
    void Allocate(int64_t size);

    // Data connection. An empty local name for a download is the remote
    // name; an empty remote name for an upload is the local file's name.
    void List();
    void Download(const std::string &remote, const std::string &local);
    void DownloadRestore(const std::string &remote, const std::string &local);
    void Upload(const std::string &local, const std::string &remote);
    void UploadRestore(const std::string &local, const std::string &remote, int64_t offset);
    void UploadAppend(const std::string &local, const std::string &remote);

private:
    struct Refused {
        TCmdType type;
        bool unsupportedCheck;
    };
    struct TransferJob;
    class BusyGuard;
    class DataScope;

    void RunOperation(TCmdType type, bool offerErrors, const std::function<void()> &body);
    void EnsureConnected();
    void ReportRefusal(const Refused &refused);
    bool OfferFailure(TCmdType type);

    static void RequireSingleLine(const std::string &text);
    void SendCommand(const std::string &line);
    // Reads one whole reply; limitMs < 0 waits up to TimeOut. The lines
    // after the first go to body when given.
    void ReadReply(int64_t *announcedSize = nullptr, int limitMs = -1, std::vector<std::string> *body = nullptr);
    std::string ReadReplyLine(int limitMs);
    int LongReplyLimit() const;
    void Command(const std::string &line);
    bool Refuses(int lowestRefusal) const;
    void Login();
    void AskFeatures();
    void SendRnto(const std::string &to);
    void CheckLoginReply();
    void SendQuit();

    enum class TransferPhase { Preparing, CommandSent, Transferring, Done };
    void RunTransfer(const TransferJob &job);
    void RunListing(bool mlsd);
    void RunUpload(TCmdType type, const std::string &verb, const std::string &local, const std::string &remote,
                   int64_t restartOffset);
    void OpenDataChannel(TSyncSocket &data, TCmdType type, bool passive);
    void MoveData(TSyncSocket &data, const TransferJob &job, TLocalFile *file);
    bool Abandon(TSyncSocket &data, const TransferJob &job, TransferPhase phase, bool restartPending);
    void AbortAndResynchronise();
    void ClearRestartMarker();
    void ThrowIfCancelled();

    int replyCode_ = 0;
    std::string replyText_;
    int64_t transferSize_ = 0;
    int64_t lastBytesSent_ = 0;
    int64_t lastBytesReceived_ = 0;
    bool busy_ = false;
    bool listBusy_ = false;
    bool epsvRefused_ = false;
    bool mlsdOffered_ = false;
    bool replyOwed_ = false;  // a command was sent whose reply has not been read in full
    TSyncSocket *data_ = nullptr;
    std::atomic<bool> dataRunning_{false};
    std::atomic<bool> dataAbort_{false};
    std::atomic<bool> cancelledByOwner_{false};
    TRemoteTextCodec codec_;
};
