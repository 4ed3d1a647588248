#pragma once
#include <sys/types.h>

#include <QDateTime>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/tls/tls_connection.h"
#include "server/engine/ftp_data_socket.h"
#include "server/engine/ftp_file_view.h"
#include "server/engine/ftp_upload_file.h"

class TFtpServer;

enum TFtpCtrlState {
    ftpcInvalid,
    ftpcWaitingUserCode,
    ftpcWaitingPassword,
    ftpcReady,
    ftpcWaitingAnswer,  // a login waits for the application's answer
};

// The kind of the last command that set it; decides what a passive data
// connection accepted later is for. ftpcNone: not set (and the value of
// commands that leave it as it was).
enum TFtpCmdType {
    ftpcNone,
    ftpcPORT,
    ftpcSTOR,
    ftpcRETR,
    ftpcCWD,
    ftpcXPWD,
    ftpcPWD,
    ftpcUSER,
    ftpcPASS,
    ftpcLIST,
    ftpcRMD,
    ftpcTYPE,
    ftpcSYST,
    ftpcQUIT,
    ftpcDELE,
    ftpcRNFR,
    ftpcMKD,
    ftpcRNTO,
    ftpcNOOP,
    ftpcNLST,
    ftpcCDUP,
    ftpcSIZE,
    ftpcREST,
    ftpcAPPE,
    ftpcSTRU,
    ftpcMDTM,
};

// What the data connection of the current command carries.
enum class TFtpTransferKind { None, Download, Listing, Upload, Append };

// One client's control connection and session.
class TFtpCtrlSocket : public QTcpSocket {
    Q_OBJECT
public:
    // Receive buffer size by default and at least: a command with a full
    // Linux path (4,096 bytes) fits.
    static constexpr int kDefaultRcvSize = 8192;
    static constexpr int kMinimumRcvSize = 4352;

    TFtpCtrlSocket(TFtpServer &server, quint32 number);
    ~TFtpCtrlSocket() override;

    // The number this connection was accepted as (1, 2, ...), naming it
    // "ClientSocket" + number and its data socket "DataSocket" + number.
    quint32 Number() const { return number_; }

    TFtpCtrlState FtpState = ftpcInvalid;
    std::string Banner;
    std::string UserName;
    std::string PassWord;
    intptr_t UserData = 0;
    // The local folder that is "/" for this session; the application sets
    // it while authenticating. Read when the login is accepted.
    std::string HomeDirectory;
    // The working directory as the client sees it: starts and ends with "/".
    std::string CurrentDirectory = "/";

    TFtpCmdType CurrentCommand = ftpcNone;
    std::string DataHost;
    std::string DataPortName = "ftp-data";
    bool PassiveMode = false;
    bool PassiveStartPending = false;
    bool PassiveConnected = false;
    bool DataSessionActive = false;
    std::string TransferFileName;  // the parameter of the last STOR, APPE or RETR
    std::string TransferPath;  // local file of the current transfer; empty for listings
    // The listing being sent; an OnBuildDirectory handler may supply it.
    std::optional<std::string> TransferListing;
    bool FileOpened = false;
    int64_t RestartOffset = 0;
    std::string RenameFrom;  // local paths
    std::string RenameTo;
    bool ImageType = false;
    bool TransferAborted = false;
    std::string AbortReason;
    bool EndOfData = false;
    int64_t BytesSent = 0;
    bool CloseWhenSent = false;
    std::string PeerAddress;  // kept after the connection closes
    QDateTime SessionStart;
    QDateTime LastCommandTime;
    int CommandCount = 0;

    int RcvSize() const { return rcvSize_; }
    // Throws EFtpCtrlSocketException "Data in buffer, can't change size"
    // while a command line is being received.
    void SetRcvSize(int size);

    // The answer to a login that the application chose to decide later
    // (OnAuthenticate with ftpaLater). Ignored once the session is over.
    void AnswerAuthentication(bool accepted);

    // A transfer command has been answered and its closing answer is still to come.
    bool TransferInProgress() const { return transfer_.Kind != TFtpTransferKind::None; }
    // The view of the home folder; it resolves nothing before login.
    const TFtpFileView &View() const { return view_; }

    // Explicit TLS: the control connection once its handshake after
    // AUTH TLS is done; data connections after PROT P.
    bool ControlProtected() const { return tls_ && tls_->HandshakeDone(); }
    bool DataProtected() const { return protectData_; }
    // The control connection's TLS (version, cipher); null before AUTH TLS.
    const TlsConnection *Tls() const { return tls_.get(); }

private:
    friend class TFtpServer;

    enum class TLineStatus { None, Line, TooLong };

    // State of the transfer between its command and its closing answer.
    struct TTransfer {
        TFtpTransferKind Kind = TFtpTransferKind::None;
        std::string VirtualPath;
        bool Started = false;  // the data session was set up (events raised)
        bool FileError = false;  // the abort came from the local file
        int FileFd = -1;  // download source
        off_t FileOffset = 0;
        size_t ListingSent = 0;
        std::unique_ptr<TFtpUploadFile> Upload;
        std::shared_ptr<void> WriteLock;  // held while an upload may write its file
        std::unique_ptr<char[]> Block;  // upload receive block; download block over TLS
        size_t BlockStart = 0;  // the part of a download block still to send
        size_t BlockEnd = 0;
        std::string Refusal;  // the closing answer when the data connection was refused
    };

    TFtpServer &server_;
    quint32 number_;
    int rcvSize_ = kDefaultRcvSize;
    std::string input_;
    size_t scanned_ = 0;
    size_t lineEnd_ = 0;
    bool discarding_ = false;
    bool closeRequested_ = false;
    bool closedHandled_ = false;
    TFtpFileView view_;
    std::string renameFromVirtual_;
    int loginFailures_ = 0;
    bool epsvAll_ = false;  // after EPSV ALL only EPSV sets up data connections
    bool utf8_ = false;  // OPTS UTF8 ON
    bool authenticationPending_ = false;  // the application answers the login later
    bool inputHeld_ = false;  // commands wait until the unsent replies have shrunk
    std::unique_ptr<TlsConnection> tls_;  // after AUTH TLS, in memory mode over this socket
    bool pbszSent_ = false;
    bool protectData_ = false;  // PROT P
    QTimer idleTimer_;  // no command for the idle time
    QTimer loginTimer_;  // not logged in within the login time
    QTimer dataTimer_;  // a data connection that does not come or does not move
    QTimer replyTimer_;  // a client that does not read its replies
    bool dataSessionDue_ = false;  // a transfer prepared by the command now answered
    quint64 transferSerial_ = 0;  // tells a late deferred close of an earlier transfer apart
    TTransfer transfer_;
    QPointer<TFtpDataSocket> data_;
    QPointer<TFtpListenSocket> passiveListener_;

    // The next complete command line in the receive buffer (without its
    // line end), reading what the socket holds as needed.
    TLineStatus PeekLine(std::string &line);
    // Removes the line returned by PeekLine (or the too-long rest up to its line end).
    void DropLine(TLineStatus status);
    bool Fill();
    // Over TLS: decrypts into input_ what room allows; false when nothing came.
    bool FillFromTls(size_t room);
    // Hands what the socket holds to the TLS layer; false when it held nothing.
    bool FeedTls();
    // Sends what the TLS layer has produced.
    void SendTlsOutput();
    // Bytes to the client: encrypted once the control connection is
    // protected, dropped while its handshake runs.
    void SendWire(const std::string &bytes);
    // The session context that ties data connections to this control connection.
    std::string TlsSessionContext() const;
    void CloseFile();
};
