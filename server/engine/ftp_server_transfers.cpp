#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QMetaObject>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/texts.h"
#include "server/engine/ftp_command_line.h"
#include "server/engine/ftp_event_guard.h"
#include "server/engine/ftp_listing.h"
#include "server/engine/ftp_server.h"

namespace {

// System calls per socket event on one data connection: enough to fill
// the socket, few enough that other sessions take their turn.
constexpr int kCallsPerTurn = 16;

// Bytes offered to one sendfile(2) call: more than a socket buffer holds,
// so that one call fills the buffer and TCP pushes once per refill.
constexpr size_t kSendFileCount = 16 << 20;

bool IsConnectionError(int error)
{
    switch (error) {
    case EPIPE:
    case ECONNRESET:
    case ECONNABORTED:
    case ENOTCONN:
    case ETIMEDOUT:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ENETDOWN:
    case ESHUTDOWN: return true;
    default: return false;
    }
}

bool SameHost(const QHostAddress &a, const QHostAddress &b)
{
    return a.isEqual(b, QHostAddress::ConvertV4MappedToIPv4);
}

// "h1,h2,h3,h4,p1,p2": six numbers 0..255, blanks and tabs around them
// allowed, a missing number counting as 0. False on anything else.
bool ParsePortParameter(const std::string &params, int (&numbers)[6])
{
    std::fill(std::begin(numbers), std::end(numbers), 0);
    int index = 0;
    size_t pos = 0;
    for (;;) {
        const size_t comma = std::min(params.find(',', pos), params.size());
        const std::string part = TrimBlanks(params.substr(pos, comma - pos));
        if (!part.empty()) {
            if (part.size() > 3 || !IsNumberText(part))
                return false;
            numbers[index] = std::stoi(part);
            if (numbers[index] > 255)
                return false;
        }
        if (comma == params.size())
            return true;
        if (++index == 6)
            return false;
        pos = comma + 1;
    }
}

}  // namespace

void TFtpServer::CommandPORT(TFtpCtrlSocket &client, std::string &params, std::string &answer)
{
    int n[6];
    if (!ParsePortParameter(params, n)) {
        answer = "501 Invalid PORT command.";
        return;
    }
    const std::string host =
        std::to_string(n[0]) + "." + std::to_string(n[1]) + "." + std::to_string(n[2]) + "." + std::to_string(n[3]);
    const int port = n[4] * 256 + n[5];
    // Data goes only to the client itself, never to a third host or to a
    // privileged port.
    if (port < 1024 || !SameHost(QHostAddress(QString::fromStdString(host)), client.peerAddress())) {
        answer = "501 Invalid PORT command.";
        return;
    }
    CloseDataConnection(client);
    client.PassiveMode = false;
    client.DataHost = host;
    client.DataPortName = std::to_string(port);
    answer = "200 Port command successful.";
}

void TFtpServer::CommandPASV(TFtpCtrlSocket &client, std::string &answer)
{
    try {
        CloseDataConnection(client);
        bool isV4 = false;
        const quint32 local = client.localAddress().toIPv4Address(&isV4);
        if (!isV4)
            throw EFtpCtrlSocketException("no IPv4 address for passive mode");
        auto *listener = new TFtpListenSocket(&client);
        listener->setObjectName(QStringLiteral("DataSocket%1").arg(client.Number()));
        if (!listener->listen(QHostAddress(local), 0)) {
            const std::string error = listener->errorString().toStdString();
            delete listener;
            throw EFtpCtrlSocketException(error);
        }
        listener->OnIncoming = [this, &client](qintptr descriptor) { AcceptPassive(client, descriptor); };
        client.passiveListener_ = listener;
        client.PassiveMode = true;
        client.PassiveStartPending = false;
        client.PassiveConnected = false;
        const quint16 port = listener->serverPort();
        answer = "227 Entering Passive Mode (" + std::to_string(local >> 24) + "," +
            std::to_string((local >> 16) & 255) + "," + std::to_string((local >> 8) & 255) + "," +
            std::to_string(local & 255) + "," + std::to_string(port >> 8) + "," + std::to_string(port & 255) + ").";
    } catch (const std::exception &e) {
        CloseDataConnection(client);
        answer = std::string("500 PASV exception: '") + e.what() + "'.";
    }
}

void TFtpServer::AcceptPassive(TFtpCtrlSocket &client, qintptr descriptor)
{
    if (!client.passiveListener_ || client.PassiveConnected) {
        // A further connection accepted in the same round as the client's own.
        ::close(static_cast<int>(descriptor));
        return;
    }
    auto *data = new TFtpDataSocket(&client);
    data->setObjectName(QStringLiteral("DataSocket%1").arg(client.Number()));
    data->Adopt(static_cast<int>(descriptor));
    if (!SameHost(data->PeerAddress(), client.peerAddress())) {
        delete data;  // someone else: refused, the client's own connection is still awaited
        return;
    }
    // The listener serves one connection; it goes once its event is over.
    client.passiveListener_->pauseAccepting();
    client.passiveListener_->deleteLater();
    client.passiveListener_ = nullptr;
    if (client.data_) {
        client.data_->Close();
        client.data_->deleteLater();
    }
    client.data_ = data;
    client.PassiveConnected = true;
    if (client.PassiveStartPending)
        RunGuarded("data connection", [&] { DataSessionConnected(client, 0); });
}

void TFtpServer::CloseDataConnection(TFtpCtrlSocket &client)
{
    if (client.data_) {
        client.data_->Close();
        client.data_->deleteLater();
        client.data_ = nullptr;
    }
    if (client.passiveListener_) {
        client.passiveListener_->close();
        client.passiveListener_->deleteLater();
        client.passiveListener_ = nullptr;
    }
    client.PassiveConnected = false;
}

std::string TFtpServer::BuildListingText(TFtpCtrlSocket &client, const std::string &path, bool detailed)
{
    const TFtpFileView view = client.View();
    std::string folder = NormalizeVirtualPath(client.CurrentDirectory, path);
    std::string spec = "*.*";
    struct stat st { };
    if (!path.empty() && path.back() != '/' && path.back() != '\\' && folder != "/") {
        const std::string name = VirtualName(folder);
        if (HasWildcards(name) || stat(view.TargetPath(folder).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            spec = name;
            folder = VirtualParent(folder);
        }
    }
    const std::string localFolder = view.TargetPath(folder);
    std::vector<TFtpDirEntry> entries;
    if (stat(localFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        entries = ReadFolderEntries(view, localFolder, spec);
    return BuildListing(entries, detailed, VirtualDirectory(folder) + spec);
}

void TFtpServer::CommandLIST(TFtpCtrlSocket &client, std::string &params, std::string &answer, bool detailed)
{
    std::string directory = ListingPathParameter(params);
    client.TransferListing.reset();
    try {
        if (OnBuildDirectory)
            OnBuildDirectory(*this, client, directory, detailed);
        if (!client.TransferListing)
            client.TransferListing = BuildListingText(client, directory, detailed);
        if (OnAlterDirectory)
            OnAlterDirectory(*this, client, directory, detailed);
    } catch (const std::exception &e) {
        client.TransferListing.reset();
        answer = std::string("451 Failed: ") + e.what() + ".";
        return;
    }
    client.TransferPath.clear();
    PrepareTransfer(client, TFtpTransferKind::Listing, directory);
    answer = "150 Opening data connection for directory list.";
}

void TFtpServer::CommandRETR(TFtpCtrlSocket &client, std::string &params, std::string &answer)
{
    const std::string shown = NormalizeVirtualPath(client.CurrentDirectory, params);
    try {
        const std::optional<std::string> path = AllowedPath(client, shown, false, OnValidateGet);
        if (!path) {
            answer = "500 Cannot RETR.";
            return;
        }
        client.TransferPath = *path;
    } catch (const std::exception &e) {
        answer = std::string("501 Cannot RETR. ") + e.what();
        return;
    }
    client.TransferFileName = params;
    client.TransferListing.reset();
    PrepareTransfer(client, TFtpTransferKind::Download, shown);
    answer = "150 Opening data connection for " + params + ".";
}

void TFtpServer::CommandSTOR(TFtpCtrlSocket &client, std::string &params, std::string &answer)
{
    const std::string shown = NormalizeVirtualPath(client.CurrentDirectory, params);
    try {
        const std::optional<std::string> path = AllowedPath(client, shown, false, OnValidatePut);
        if (!path) {
            answer = "501 Permission Denied";
            return;
        }
        client.TransferPath = *path;
    } catch (const std::exception &e) {
        answer = std::string("501 Cannot STOR. ") + e.what();
        return;
    }
    client.TransferFileName = params;
    PrepareTransfer(client, TFtpTransferKind::Upload, shown);
    answer = "150 Opening data connection for " + params + ".";
}

void TFtpServer::CommandAPPE(TFtpCtrlSocket &client, std::string &params, std::string &answer)
{
    const std::string shown = NormalizeVirtualPath(client.CurrentDirectory, params);
    try {
        const std::optional<std::string> path = AllowedPath(client, shown, false, OnValidatePut);
        if (!path) {
            answer = "500 Cannot APPE.";
            return;
        }
        struct stat st { };
        client.RestartOffset = stat(path->c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
        client.TransferPath = *path;
    } catch (const std::exception &) {
        answer = "550 APPE failed.";
        return;
    }
    client.TransferFileName = params;
    PrepareTransfer(client, TFtpTransferKind::Append, shown);
    answer = "150 APPE supported.  Ready to append file \"" + params + "\" at offset " +
        std::to_string(client.RestartOffset) + ".";
}

void TFtpServer::CommandABOR(TFtpCtrlSocket &client, std::string &answer)
{
    if (client.TransferInProgress()) {
        client.AbortReason = "ABORT requested by client";
        client.TransferAborted = true;
        DataSessionClosed(client, 0);
    }
    answer = "225 ABOR command successful.";
}

void TFtpServer::PrepareTransfer(TFtpCtrlSocket &client, TFtpTransferKind kind, const std::string &virtualPath)
{
    client.transfer_ = TFtpCtrlSocket::TTransfer();
    client.transfer_.Kind = kind;
    client.transfer_.VirtualPath = virtualPath;
    client.TransferAborted = false;
    client.EndOfData = false;
    client.AbortReason = "Transfer Ok";
    client.BytesSent = 0;
    client.FileOpened = false;
    const quint64 serial = ++client.transferSerial_;
    // The data session starts once the 150 answer has gone out.
    QMetaObject::invokeMethod(
        &client,
        [this, &client, serial] {
            if (client.transferSerial_ == serial && client.TransferInProgress() && !client.closedHandled_)
                RunGuarded("data connection", [&] { StartDataSession(client); });
        },
        Qt::QueuedConnection);
}

void TFtpServer::StartDataSession(TFtpCtrlSocket &client)
{
    if (client.PassiveMode) {
        if (client.PassiveConnected)
            DataSessionConnected(client, 0);
        else if (client.passiveListener_)
            client.PassiveStartPending = true;
        else
            DataSessionConnected(client, ENOTCONN);
        return;
    }
    CloseDataConnection(client);
    auto *data = new TFtpDataSocket(&client);
    data->setObjectName(QStringLiteral("DataSocket%1").arg(client.Number()));
    client.data_ = data;
    connect(data, &TFtpDataSocket::connected, this, [this, &client](int error) {
        RunGuarded("data connection", [&] { DataSessionConnected(client, error); });
    });
    const int port = PortNumberOf(client.DataPortName);
    const QHostAddress host(QString::fromStdString(client.DataHost));
    data->ConnectTo(port < 0 ? QHostAddress() : host, static_cast<quint16>(std::max(port, 0)));
}

void TFtpServer::DataSessionConnected(TFtpCtrlSocket &client, int error)
{
    TFtpCtrlSocket::TTransfer &t = client.transfer_;
    if (!client.TransferInProgress() || t.Started)
        return;
    t.Started = true;
    client.PassiveStartPending = false;
    client.PassiveMode = false;
    if (!client.data_ && error == 0)
        error = ENOTCONN;
    client.DataSessionActive = error == 0;
    TFtpDataSocket *data = client.data_;
    const bool upload = t.Kind == TFtpTransferKind::Upload || t.Kind == TFtpTransferKind::Append;
    if (data) {
        const TFtpSrvDataSessionConnectedEvent &event = upload ? OnStorSessionConnected : OnRetrSessionConnected;
        if (event)
            event(*this, client, *data, error);
    }
    if (error != 0) {
        PostDataClose(client, error);
        return;
    }
    if (upload) {
        connect(data, &TFtpDataSocket::readable, this,
                [this, &client] { RunGuarded("upload", [&] { ReceiveBlocks(client); }); });
        data->WatchRead(true);
        return;
    }
    if (!client.TransferPath.empty())
        OpenDownloadFile(client);
    if (client.TransferAborted)
        return;
    connect(data, &TFtpDataSocket::writable, this,
            [this, &client] { RunGuarded("download", [&] { SendBlocks(client); }); });
    data->WatchWrite(true);
}

void TFtpServer::OpenDownloadFile(TFtpCtrlSocket &client)
{
    TFtpCtrlSocket::TTransfer &t = client.transfer_;
    const int fd = ::open(client.TransferPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    struct stat st { };
    int error = fd < 0 ? errno : 0;
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
        error = EISDIR;
    if (error != 0) {
        if (fd >= 0)
            ::close(fd);
        AbortTransfer(client, "Cannot open file \"" + t.VirtualPath + "\". " + std::strerror(error), true);
        return;
    }
    t.FileFd = fd;
    t.FileOffset = static_cast<off_t>(client.RestartOffset);
    client.FileOpened = true;
}

void TFtpServer::SendBlocks(TFtpCtrlSocket &client)
{
    TFtpCtrlSocket::TTransfer &t = client.transfer_;
    TFtpDataSocket *data = client.data_;
    if (!data || !client.TransferInProgress() || client.TransferAborted || client.EndOfData)
        return;
    for (int call = 0; call < kCallsPerTurn; ++call) {
        ssize_t n = 0;
        if (client.TransferListing) {
            const std::string &text = *client.TransferListing;
            const size_t left = text.size() - t.ListingSent;
            if (left > 0)
                n = data->Send(text.data() + t.ListingSent, std::min(left, kTransferBlockSize));
            if (n > 0)
                t.ListingSent += static_cast<size_t>(n);
        } else if (t.FileFd >= 0) {
            n = data->SendFile(t.FileFd, t.FileOffset, kSendFileCount);
        }
        if (n > 0) {
            client.BytesSent += n;
            if (OnRetrDataSent)
                OnRetrDataSent(*this, client, *data, 0);
            continue;
        }
        if (n == 0) {
            client.EndOfData = true;
            data->WatchWrite(false);
            PostDataClose(client, 0);
            return;
        }
        const int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK)
            return;
        if (error == EINTR)
            continue;
        data->WatchWrite(false);
        if (client.TransferListing || IsConnectionError(error)) {
            if (OnRetrDataSent)
                OnRetrDataSent(*this, client, *data, error);
            AbortTransfer(client, "Send: error #" + std::to_string(error), false);
        } else {
            AbortTransfer(client, "Cannot read file \"" + t.VirtualPath + "\". " + std::strerror(error), true);
        }
        return;
    }
}

void TFtpServer::ReceiveBlocks(TFtpCtrlSocket &client)
{
    TFtpCtrlSocket::TTransfer &t = client.transfer_;
    TFtpDataSocket *data = client.data_;
    if (!data || !client.TransferInProgress() || client.TransferAborted)
        return;
    if (!t.Block)
        t.Block = std::make_unique<char[]>(kTransferBlockSize);
    for (int call = 0; call < kCallsPerTurn; ++call) {
        const ssize_t n = data->Receive(t.Block.get(), kTransferBlockSize);
        if (n > 0) {
            if (OnStorDataAvailable)
                OnStorDataAvailable(*this, client, *data, t.Block.get(), n, 0);
            WriteUploadBlock(client, t.Block.get(), static_cast<size_t>(n));
            if (client.TransferAborted)
                return;
            continue;
        }
        const int error = n == 0 ? 0 : errno;
        if (error == EAGAIN || error == EWOULDBLOCK)
            return;
        if (error == EINTR)
            continue;
        data->WatchRead(false);
        PostDataClose(client, error);
        return;
    }
}

void TFtpServer::OpenUploadFile(TFtpCtrlSocket &client)
{
    TFtpCtrlSocket::TTransfer &t = client.transfer_;
    const bool resumed = client.RestartOffset > 0;
    const bool inPlace = t.Kind == TFtpTransferKind::Append || resumed;
    // A resumed STOR replaces what lies beyond the offset; APPE starts at the end.
    t.Upload = std::make_unique<TFtpUploadFile>(client.TransferPath, inPlace, client.RestartOffset,
                                                t.Kind == TFtpTransferKind::Upload);
    client.FileOpened = true;
}

void TFtpServer::WriteUploadBlock(TFtpCtrlSocket &client, const char *data, size_t size)
{
    TFtpCtrlSocket::TTransfer &t = client.transfer_;
    try {
        if (!t.Upload)
            OpenUploadFile(client);
        t.Upload->Write(data, size);
    } catch (const std::exception &e) {
        AbortTransfer(client, e.what(), true);
    }
}

void TFtpServer::AbortTransfer(TFtpCtrlSocket &client, const std::string &reason, bool fileError)
{
    if (client.TransferAborted)
        return;
    client.TransferAborted = true;
    client.AbortReason = reason;
    client.transfer_.FileError = fileError;
    if (client.data_) {
        client.data_->WatchRead(false);
        client.data_->WatchWrite(false);
    }
    PostDataClose(client, 0);
}

void TFtpServer::PostDataClose(TFtpCtrlSocket &client, int error)
{
    const quint64 serial = client.transferSerial_;
    QMetaObject::invokeMethod(
        &client,
        [this, &client, serial, error] {
            if (client.transferSerial_ != serial || !client.TransferInProgress())
                return;
            if (client.TransferAborted && client.data_)
                client.data_->Shutdown();
            RunGuarded("data close", [&] { DataSessionClosed(client, error); });
        },
        Qt::QueuedConnection);
}

std::string TFtpServer::FinishUpload(TFtpCtrlSocket &client, int error)
{
    TFtpCtrlSocket::TTransfer &t = client.transfer_;
    try {
        // A complete upload without data still leaves the (empty) file.
        if (!t.Upload && !client.TransferAborted && error == 0)
            OpenUploadFile(client);
        if (t.Upload && t.FileError)
            t.Upload->Discard();
        else if (t.Upload)
            t.Upload->Commit();
    } catch (const std::exception &e) {
        client.TransferAborted = true;
        client.AbortReason = e.what();
    }
    t.Upload.reset();
    t.Block.reset();
    if (client.TransferAborted)
        return "426 Connection closed; " + client.AbortReason + ".";
    if (error != 0)
        return "426 Connection closed; transfer aborted. Error #" + std::to_string(error);
    return "226 File received ok";
}

void TFtpServer::DataSessionClosed(TFtpCtrlSocket &client, int error)
{
    TFtpCtrlSocket::TTransfer &t = client.transfer_;
    if (!client.TransferInProgress())
        return;
    const bool upload = t.Kind == TFtpTransferKind::Upload || t.Kind == TFtpTransferKind::Append;
    const bool started = t.Started;
    QPointer<TFtpDataSocket> data = client.data_;
    CloseDataConnection(client);
    std::string answer;
    if (upload) {
        answer = FinishUpload(client, error);
    } else {
        client.CloseFile();
        client.TransferListing.reset();
        if (client.TransferAborted && t.FileError)
            answer = "501 Cannot RETR. " + client.AbortReason;
        else if (client.TransferAborted)
            answer = "426 Connection closed; " + client.AbortReason + ".";
        else if (error != 0)
            answer = "501 Cannot RETR. Error #" + std::to_string(error);
        else
            answer = "226 File sent ok";
    }
    client.DataSessionActive = false;
    client.PassiveStartPending = false;
    client.PassiveConnected = false;
    client.RestartOffset = 0;
    client.DataPortName = "ftp-data";
    client.FileOpened = false;
    client.transfer_ = TFtpCtrlSocket::TTransfer();
    if (upload && started && data && OnStorSessionClosed)
        OnStorSessionClosed(*this, client, *data, error);
    SendAnswer(client, answer);
    if (!upload && started && data && OnRetrSessionClosed)
        OnRetrSessionClosed(*this, client, *data, error);
    ResumeInput(client);
}
