// The data connection operations of TFtpEngine: listing, downloads, uploads.
#include <optional>

#include "client/ftp/ftp_engine.h"
#include "client/ftp/ftp_reply.h"
#include "client/ftp/listing_parser.h"
#include "common/paths.h"

namespace {

// A server that accepted PORT but never connects must not hold the client
// forever when no TimeOut is set.
constexpr int kAcceptLimitWithoutTimeOutMs = 60000;

// What OnListItem receives: the line without its line end; lines of one or
// two characters are passed on as they came.
std::string ListingLineText(const std::string &line)
{
    return line.size() <= 2 ? line : WithoutLineEnd(line);
}

// A download without a local name is stored under the remote file's name,
// which must not lead anywhere but the current folder.
std::string LocalNameOf(const std::string &remote)
{
    const std::string name = ExtractFileName(remote);
    if (!IsSafeLocalName(name))
        throw EFileError("Not a valid local file name: \"" + name + "\"");
    return name;
}

// A restart from the first byte is a plain transfer; servers may refuse
// "REST 0" (ours does), which would fail a resume that has nothing to keep.
std::string RestartCommand(int64_t offset)
{
    return offset > 0 ? "REST " + std::to_string(offset) : std::string();
}

}  // namespace

struct TFtpEngine::TransferJob {
    enum class Direction { Listing, Receive, Send };

    TCmdType type = TCmdType::FileTransfer;
    Direction direction = Direction::Receive;
    std::string statusLine;
    std::string restCommand;  // sent first when not empty; must be answered with 350
    std::string command;
    bool unsupportedCheck = true;  // a refusal 500..502 of the command raises OnUnSupportedFunction
    bool abortOnCancel = false;  // Cancel() during the transfer sends ABOR
    bool mlsd = false;  // listing lines are MLSD facts
    TLocalFile *file = nullptr;  // read from, or appended to
    std::string createPath;  // created once data arrives or the empty file is confirmed
    int64_t sendOffset = 0;
};

// Makes the data connection reachable through the engine (counters, Abort)
// while it exists.
class TFtpEngine::DataScope {
public:
    DataScope(TFtpEngine &engine, TSyncSocket &data) : engine_(engine)
    {
        engine_.dataAbort_.store(false);
        engine_.data_ = &data;
        engine_.dataRunning_.store(true);
    }
    ~DataScope()
    {
        engine_.lastBytesSent_ = engine_.data_->BytesSent();
        engine_.lastBytesReceived_ = engine_.data_->BytesReceived();
        engine_.dataRunning_.store(false);
        engine_.data_ = nullptr;
        engine_.dataAbort_.store(false);
    }
    DataScope(const DataScope &) = delete;
    DataScope &operator=(const DataScope &) = delete;

private:
    TFtpEngine &engine_;
};

void TFtpEngine::ThrowIfCancelled()
{
    if (CancelRequested() || dataAbort_.load()) {
        ClearCancel();
        throw EAbortError("Socket send aborted");
    }
}

void TFtpEngine::OpenDataChannel(TSyncSocket &data, TCmdType type, bool passive)
{
    if (passive) {
        int port = 0;
        if (!epsvRefused_) {
            Command("EPSV");
            if (replyCode_ != 229 || !ParseExtendedPassiveReply(replyText_, port)) {
                epsvRefused_ = true;
                port = 0;
            }
        }
        if (port == 0) {
            Command("PASV");
            if (replyCode_ != 227 || !ParsePassiveReply(replyText_, port))
                throw Refused{type, false};
        }
        // The address in a PASV reply is often a private one behind NAT; the
        // server is where the control connection goes.
        SocketAddress server = RemoteAddress();
        server.SetPort(port);
        data.ConnectTo(server);
        return;
    }
    data.Listen(LocalAddress());
    const SocketAddress local = data.LocalAddress();
    const int port = local.PortNumber();
    uint32_t ipv4 = 0;
    if (local.Ipv4(ipv4)) {
        const auto *bytes = reinterpret_cast<const unsigned char *>(&ipv4);
        Command("PORT " + std::to_string(bytes[0]) + "," + std::to_string(bytes[1]) + "," + std::to_string(bytes[2]) +
                "," + std::to_string(bytes[3]) + "," + std::to_string(port / 256) + "," + std::to_string(port % 256));
    } else {
        Command("EPRT |2|" + local.HostText() + "|" + std::to_string(port) + "|");
    }
    if (Refuses(301))
        throw Refused{type, false};
}

// The data connection resumes the control connection's TLS session (servers
// that require it refuse others) and must be with the same server.
void TFtpEngine::ProtectDataChannel(TSyncSocket &data)
{
    const TlsConnection *control = Tls();
    if (control == nullptr)
        throw ESockError("The control connection is no longer protected");
    data.StartTls(ClientTlsContext(), TlsPeerName(), control->Session());
    if (data.Tls()->PeerCertificate().fingerprint != control->PeerCertificate().fingerprint)
        throw ESockError("The data connection's certificate is not the control connection's");
    Status(4,
           data.Tls()->SessionReused() ? "Data connection protected (TLS session resumed)"
                                       : "Data connection protected (new TLS session)");
}

void TFtpEngine::MoveData(TSyncSocket &data, const TransferJob &job, TLocalFile *file)
{
    switch (job.direction) {
    case TransferJob::Direction::Listing:
        for (;;) {
            if (dataAbort_.load())
                throw EAbortError("Socket readln aborted");
            const std::string line = data.ReadLine();
            if (line.empty())
                return;
            const std::string text = codec_.Decode(ListingLineText(line), RemoteCharset);
            if (!job.mlsd) {
                if (OnListItem)
                    OnListItem(text);
                continue;
            }
            TFTP_FileData entry;
            if (!ParseMlsdLine(WithoutLineEnd(text), entry))
                Status(1, "Unreadable MLSD line: " + WithoutLineEnd(text));
            else if (entry.Kind != kEntryNone && OnListItem)
                OnListItem(UnixListingLineOf(entry));
        }
    case TransferJob::Direction::Receive:
        if (file)
            data.ReceiveFile(file->Fd(), file->Path());
        return;
    case TransferJob::Direction::Send: data.SendFile(file->Fd(), job.sendOffset); return;
    }
}

// After a transfer broke off: close the data connection and bring the
// control connection back in step, so that the next command gets its own
// reply. Returns whether the transfer's final reply refused it; the caller
// then reports that reply instead of the error that broke the transfer off.
// When the session cannot be put in step, it is closed and the status says
// why.
bool TFtpEngine::Abandon(TSyncSocket &data, const TransferJob &job, TransferPhase phase, bool restartPending)
{
    data.Close(false);
    ClearCancel();
    dataAbort_.store(false);
    const bool tellServer = job.abortOnCancel && cancelledByOwner_.exchange(false);
    if (!Connected())
        return false;
    bool refused = false;
    try {
        const bool commandOwed = phase == TransferPhase::CommandSent && replyOwed_;
        if (tellServer && (commandOwed || phase == TransferPhase::Transferring)) {
            AbortAndResynchronise();
        } else {
            bool finalOwed = phase == TransferPhase::Transferring;
            if (replyOwed_) {
                ReadReply();
                finalOwed = finalOwed || (commandOwed && replyCode_ >= 100 && replyCode_ < 200);
            }
            if (finalOwed) {
                ReadReply();
                refused = Refuses(400);
            }
        }
        if (restartPending)
            ClearRestartMarker();
    } catch (const EFtpError &error) {
        Status(1, error.what());
        if (Connected()) {
            Status(1, "Closing the connection: the server's replies are out of step");
            Close();
        }
        return false;
    }
    return refused;
}

// ABOR ends whatever the server still runs of the transfer; the replies it
// owes (the transfer command's own, its final one, ABOR's) vary from server
// to server, so a NOOP follows and everything up to its "200" is the
// transfer's.
void TFtpEngine::AbortAndResynchronise()
{
    constexpr int kMostRepliesBeforeNoop = 8;
    Status(1, "ABOR");
    SendCommand("ABOR");
    SendCommand("NOOP");
    for (int i = 0; i < kMostRepliesBeforeNoop; ++i) {
        ReadReply();
        if (replyCode_ == 200)
            return;
    }
    throw EFtpError("No reply to NOOP after ABOR");
}

// A restart marker that no transfer used would make the next transfer
// start in the middle of its file. Servers that refuse "REST 0" reset their
// marker all the same.
void TFtpEngine::ClearRestartMarker()
{
    const int code = replyCode_;
    const std::string text = replyText_;
    Status(1, "REST 0");
    Command("REST 0");
    // The failure to report is the transfer's, not this reply.
    replyCode_ = code;
    replyText_ = text;
}

void TFtpEngine::RunTransfer(const TransferJob &job)
{
    const bool passive = Passive;
    cancelledByOwner_.store(false);
    TSyncSocket data;
    data.TimeOut = TimeOut;
    data.FollowCancel(&dataAbort_);
    data.FollowConnection(this);
    data.OnError = [this](int code, const std::string &text) {
        if (OnError)
            OnError(code, text);
    };
    data.OnPacketSent = [this] {
        if (OnPacketSent)
            OnPacketSent();
    };
    data.OnPacketRecvd = [this] {
        if (OnPacketRecvd)
            OnPacketRecvd();
    };
    DataScope scope(*this, data);
    OpenDataChannel(data, job.type, passive);

    const bool receiving = job.direction == TransferJob::Direction::Receive;
    TransferPhase phase = TransferPhase::Preparing;
    // Set from the REST until a transfer command has been accepted, which
    // uses the marker up.
    bool restartPending = false;
    std::optional<TLocalFile> created;
    try {
        Status(1, job.statusLine);
        if (!job.restCommand.empty()) {
            restartPending = true;
            // Without the restart the server would send the whole file again
            // or store only the tail as the whole file.
            Command(job.restCommand);
            if (replyCode_ != 350)
                throw Refused{job.type, true};
        }
        SendCommand(job.command);
        phase = TransferPhase::CommandSent;
        int64_t announcedSize = 0;
        ReadReply(&announcedSize);
        if (Refuses(300))
            throw Refused{job.type, job.unsupportedCheck};
        restartPending = false;
        phase = replyCode_ < 200 ? TransferPhase::Transferring : TransferPhase::Done;
        if (receiving)
            transferSize_ = announcedSize;
        if (!passive) {
            const int limit = TimeOut > 0 ? TimeOut : kAcceptLimitWithoutTimeOutMs;
            data.Accept(RemoteAddress(), limit,
                        [this](const std::string &peer) { Status(1, "Refused a data connection from " + peer); });
        }
        // Servers start TLS on a data connection once they take its
        // command, so the handshake comes after the reply.
        if (protectData_)
            ProtectDataChannel(data);
        if (OnTransactionStart)
            OnTransactionStart();
        ThrowIfCancelled();
        // A server may accept RETR and fail the file only afterwards; the
        // local file is created once data arrives, or once an empty file is
        // confirmed, so such a failure neither leaves an empty file behind
        // nor empties an existing one.
        if (!job.createPath.empty() && data.AwaitData())
            created.emplace(TLocalFile::Create(job.createPath));
        MoveData(data, job, created ? &*created : job.file);
        if (OnTransactionStop)
            OnTransactionStop();
        data.Close();
        if (receiving) {
            transferSize_ = data.BytesReceived();
            Status(1, "Received " + std::to_string(transferSize_) + " Bytes");
        }
        if (phase == TransferPhase::Transferring) {
            if (!DataAvailable())
                Status(4, "Waiting for the server's final reply");
            ReadReply(nullptr, LongReplyLimit());
            phase = TransferPhase::Done;
            if (Refuses(400))
                throw Refused{job.type, false};
        }
        if (!job.createPath.empty() && !created)
            created.emplace(TLocalFile::Create(job.createPath));
        if (receiving && OnTransactionStop)
            OnTransactionStop();
    } catch (const Refused &) {
        if (restartPending && Connected()) {
            try {
                ClearRestartMarker();
            } catch (const EFtpError &error) {
                Status(1, error.what());
                Close();
            }
        }
        throw;
    } catch (const ESockError &) {
        // A server that ends a transfer early (a full disk, a quota) closes
        // the data connection and says why on the control connection.
        if (Abandon(data, job, phase, restartPending))
            throw Refused{job.type, false};
        throw;
    } catch (const EFtpError &) {
        Abandon(data, job, phase, restartPending);
        throw;
    }
}

void TFtpEngine::List()
{
    if (listBusy_)
        throw EFtpError("A list command is already being processed!");
    listBusy_ = true;
    struct ListDone {
        bool &flag;
        ~ListDone() { flag = false; }
    } listDone{listBusy_};
    RunOperation(TCmdType::List, false, [&] {
        const bool mlsd = UseMlsd && mlsdOffered_;
        try {
            RunListing(mlsd);
        } catch (const Refused &) {
            // Offered but not understood after all: LIST from now on.
            if (!mlsd || replyCode_ < 500 || replyCode_ > 502 || !Connected())
                throw;
            mlsdOffered_ = false;
            RunListing(false);
        }
    });
}

void TFtpEngine::RunListing(bool mlsd)
{
    TransferJob job;
    job.type = TCmdType::List;
    job.direction = TransferJob::Direction::Listing;
    job.statusLine = mlsd ? "MLSD" : "LIST";
    job.command = job.statusLine;
    job.abortOnCancel = true;
    job.mlsd = mlsd;
    RunTransfer(job);
}

void TFtpEngine::Download(const std::string &remote, const std::string &local)
{
    RunOperation(TCmdType::FileTransfer, true, [&] {
        RequireSingleLine(remote);
        TransferJob job;
        job.direction = TransferJob::Direction::Receive;
        job.statusLine = "RETR " + remote;
        job.command = "RETR " + remote;
        job.unsupportedCheck = false;
        job.abortOnCancel = true;
        job.createPath = local.empty() ? LocalNameOf(remote) : local;
        transferSize_ = 0;
        RunTransfer(job);
    });
}

void TFtpEngine::DownloadRestore(const std::string &remote, const std::string &local)
{
    RunOperation(TCmdType::DownloadRestore, false, [&] {
        RequireSingleLine(remote);
        // Opened before anything is sent: a missing file stops here.
        TLocalFile file = TLocalFile::OpenForAppending(local.empty() ? LocalNameOf(remote) : local);
        TransferJob job;
        job.type = TCmdType::DownloadRestore;
        job.direction = TransferJob::Direction::Receive;
        job.statusLine = "REST RETR " + remote;
        job.restCommand = RestartCommand(file.Size());
        job.command = "RETR " + remote;
        job.unsupportedCheck = false;
        job.abortOnCancel = true;
        job.file = &file;
        transferSize_ = 0;
        RunTransfer(job);
    });
}

void TFtpEngine::RunUpload(TCmdType type, const std::string &verb, const std::string &local, const std::string &remote,
                           int64_t restartOffset)
{
    const std::string remoteName = remote.empty() ? ExtractFileName(local) : remote;
    RequireSingleLine(remoteName);
    TLocalFile file = TLocalFile::OpenForReading(local);
    transferSize_ = file.Size();
    TransferJob job;
    job.type = type;
    job.direction = TransferJob::Direction::Send;
    job.statusLine = verb + " " + (remote.empty() ? local : remote);
    job.command = verb + " " + remoteName;
    job.file = &file;
    if (restartOffset >= 0) {
        if (restartOffset > transferSize_)
            throw EFtpError("The restart offset " + std::to_string(restartOffset) + " lies beyond the end of \"" +
                            local + "\"");
        job.restCommand = RestartCommand(restartOffset);
        job.statusLine = "REST " + std::to_string(restartOffset) + " " + job.statusLine;
        job.sendOffset = restartOffset;
    }
    RunTransfer(job);
}

void TFtpEngine::Upload(const std::string &local, const std::string &remote)
{
    RunOperation(TCmdType::FileTransfer, true, [&] { RunUpload(TCmdType::FileTransfer, "STOR", local, remote, -1); });
}

void TFtpEngine::UploadRestore(const std::string &local, const std::string &remote, int64_t offset)
{
    RunOperation(TCmdType::FileTransfer, false, [&] {
        if (offset < 0)
            throw EFtpError("The restart offset must not be negative");
        RunUpload(TCmdType::FileTransfer, "STOR", local, remote, offset);
    });
}

void TFtpEngine::UploadAppend(const std::string &local, const std::string &remote)
{
    RunOperation(TCmdType::UploadAppend, false, [&] { RunUpload(TCmdType::UploadAppend, "APPE", local, remote, -1); });
}
