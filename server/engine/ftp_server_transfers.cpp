/*
 * Carries out the FTP data channel: PORT, EPRT, PASV and EPSV choose where data goes, LIST, NLST,
 * MLSD, RETR, STOR and APPE set up a transfer, and event callbacks move the bytes. A command
 * checks its path and data target, then PrepareTransfer resets the client's transfer state and
 * marks a data session as due, which StartDueDataSession starts once the 150 answer is out.
 * StartDataSession connects out or waits for AcceptPassive; DataSessionConnected then starts the
 * flow, and SendBlocks or ReceiveBlocks run on each socket event. Every end, whether normal,
 * aborted or failed, goes through PostDataClose or DataSessionClosed, which sends the final answer
 * and clears the per-transfer state.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QMetaObject>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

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

// True for errno values that mean the peer or the network went away. SendBlocks uses this to
// report a send failure as a connection error (426) rather than as a file read error (501).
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
    // Cleared first so that empty parts and parts not given stay 0; "10,0,0,5,4" ends with
    // numbers[5] == 0.
    std::fill(std::begin(numbers), std::end(numbers), 0);
    int index = 0;
    size_t pos = 0;
    for (;;) {
        // With no comma left, find returns npos and min clamps it to the string's end, so the last
        // part runs to the end.
        const size_t comma = std::min(params.find(',', pos), params.size());
        const std::string part = TrimBlanks(params.substr(pos, comma - pos));
        if (!part.empty()) {
            // At most three digits, so stoi cannot overflow and the 255 check below covers the
            // whole range.
            if (part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos)
                return false;
            numbers[index] = std::stoi(part);
            if (numbers[index] > 255)
                return false;
        }
        if (comma == params.size())
            return true;
        // Checked before the next part is written, so a seventh part fails here and numbers is
        // never indexed past 5.
        if (++index == 6)
            return false;
        pos = comma + 1;
    }
}

// The key of a file for the writer locks: its folder and its name.
std::string WriterKey(const TFtpEntryRef &target)
{
    struct stat st { };
    // An empty key means the target could not be resolved; LockForWriting treats that as nothing
    // to lock.
    if (target.Error != 0 || fstat(target.Folder.Get(), &st) != 0)
        return {};
    // The folder is named by device and inode, not by path, so two virtual paths that reach the
    // same folder give the same key.
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + "/" + target.Name;
}

}  // namespace

// Returns nullptr when another session already holds the key. Otherwise it returns a handle whose
// destruction frees the key; the caller keeps it for as long as the upload runs.
std::shared_ptr<void> TFtpServer::LockForWriting(const TFtpEntryRef &target)
{
    std::string key = WriterKey(target);
    if (key.empty())
        return std::make_shared<int>(0);  // nothing to write to: the upload fails by itself
    // insert reports false when the key is already in the set, which is how a second concurrent
    // writer to the same file is refused.
    if (!writers_->insert(key).second)
        return nullptr;
    // Type-erased behind shared_ptr<void>; the shared_ptr still runs this destructor, which
    // removes the key when the last copy goes.
    class TWriterLock {
    public:
        TWriterLock(std::shared_ptr<std::set<std::string>> writers, std::string key)
            : writers_(std::move(writers)), key_(std::move(key))
        { }
        ~TWriterLock() { writers_->erase(key_); }
        TWriterLock(const TWriterLock &) = delete;
        TWriterLock &operator=(const TWriterLock &) = delete;

    private:
        // Holds the set by shared_ptr, so the set is still there when a lock outlives the object
        // that handed it out.
        std::shared_ptr<std::set<std::string>> writers_;
        std::string key_;
    };
    return std::make_shared<TWriterLock>(writers_, std::move(key));
}

bool TFtpServer::HasDataTarget(const TFtpCtrlSocket &client, std::string &answer) const
{
    // Each transfer needs its own PORT or PASV: a data target is never
    // guessed (the client's port 20 would bypass the port rule).
    if (client.PassiveMode || !client.DataHost.empty())
        return true;
    // PASV or EPSV sets PassiveMode and PORT or EPRT sets DataHost; DataSessionConnected and
    // DataSessionClosed clear both again after each transfer.
    answer = "425 Use PORT or PASV first.";
    return false;
}

bool TFtpServer::AcceptableNewName(const std::string &params, std::string &answer) const
{
    // Only names with control characters are refused; other name checks happen in AllowedEntry.
    if (!HasControlCharacters(params))
        return true;
    answer = "553 File name not allowed.";
    return false;
}

void TFtpServer::CommandPORT(TFtpCtrlSocket &client, std::string &params, std::string &answer)
{
    // After EPSV ALL the client has promised to use EPSV only, so PORT is refused.
    if (client.epsvAll_) {
        answer = "501 Only EPSV after EPSV ALL.";
        return;
    }
    int n[6];
    if (!ParsePortParameter(params, n)) {
        answer = "501 Invalid PORT command.";
        return;
    }
    const std::string host =
        std::to_string(n[0]) + "." + std::to_string(n[1]) + "." + std::to_string(n[2]) + "." + std::to_string(n[3]);
    // The last two numbers are the high and low bytes of the port: "10,0,0,5,4,1" gives 4 * 256 +
    // 1 = 1025.
    const int port = n[4] * 256 + n[5];
    // Data goes only to the client itself, never to a third host or to a
    // privileged port.
    if (port < 1024 || !SameHost(QHostAddress(QString::fromStdString(host)), client.peerAddress())) {
        answer = "501 Invalid PORT command.";
        return;
    }
    // Any earlier passive listener or data socket is dropped, so the latest PORT, PASV, EPRT or
    // EPSV decides the target.
    CloseDataConnection(client);
    client.PassiveMode = false;
    client.DataHost = host;
    client.DataPortName = std::to_string(port);
    answer = "200 Port command successful.";
}

TFtpListenSocket *TFtpServer::OpenPassiveListener(TFtpCtrlSocket &client)
{
    // A new listener replaces any earlier one and any open data socket.
    CloseDataConnection(client);
    // The data connection comes on the control connection's own address
    // and family.
    QHostAddress local = client.localAddress();
    bool isV4 = false;
    const quint32 v4 = local.toIPv4Address(&isV4);
    // An IPv4-mapped local address is turned into plain IPv4 so the listener binds the family the
    // client connected with.
    if (isV4)
        local = QHostAddress(v4);
    auto *listener = new TFtpListenSocket(&client);
    listener->setObjectName(QStringLiteral("DataSocket%1").arg(client.Number()));
    bool listening = false;
    if (PassivePortLow > 0 && PassivePortHigh >= PassivePortLow) {
        // Ports are tried round-robin from a counter shared by all sessions, at most once each:
        // with 50000..50009 and the counter at 23, the first try is 50003.
        const int count = PassivePortHigh - PassivePortLow + 1;
        for (int i = 0; i < count && !listening; ++i) {
            const int port = PassivePortLow + (nextPassivePort_++ % count);
            listening = listener->listen(local, static_cast<quint16>(port));
        }
    } else {
        // No range configured: port 0 lets the system choose any free port.
        listening = listener->listen(local, 0);
    }
    if (!listening) {
        const std::string error = listener->errorString().toStdString();
        delete listener;
        // The listener is deleted before the throw, so a failed bind leaves no listener on the
        // client.
        throw EFtpCtrlSocketException(error);
    }
    // A connection that comes in is handed to AcceptPassive, which checks that it is from the
    // client's own host.
    listener->OnIncoming = [this, &client](qintptr descriptor) { AcceptPassive(client, descriptor); };
    client.passiveListener_ = listener;
    client.PassiveMode = true;
    // Cleared so that a STOR or RETR started before this PASV does not start on this new listener.
    client.PassiveStartPending = false;
    client.PassiveConnected = false;
    return listener;
}

void TFtpServer::CommandPASV(TFtpCtrlSocket &client, std::string &answer)
{
    if (client.epsvAll_) {
        answer = "501 Only EPSV after EPSV ALL.";
        return;
    }
    try {
        bool isV4 = false;
        client.localAddress().toIPv4Address(&isV4);
        // The 227 answer can only describe an IPv4 address; clients on IPv6 must use EPSV.
        if (!isV4)
            throw EFtpCtrlSocketException("no IPv4 address for passive mode, use EPSV");
        const quint16 port = OpenPassiveListener(client)->serverPort();
        quint32 shown = client.localAddress().toIPv4Address();
        // Behind NAT the address the clients must use is another one.
        bool external = false;
        const quint32 externalV4 = QHostAddress(QString::fromStdString(ExternalAddress)).toIPv4Address(&external);
        // Loopback peers are shown the real local address, so local tests still work when an
        // external address is set.
        if (external && !client.peerAddress().isLoopback())
            shown = externalV4;
        // Address and port are split into bytes, high first: port 50003 is sent as 195,83 (195 *
        // 256 + 83).
        answer = "227 Entering Passive Mode (" + std::to_string(shown >> 24) + "," +
            std::to_string((shown >> 16) & 255) + "," + std::to_string((shown >> 8) & 255) + "," +
            std::to_string(shown & 255) + "," + std::to_string(port >> 8) + "," + std::to_string(port & 255) + ").";
    } catch (const std::exception &e) {
        CloseDataConnection(client);
        // Any listener opened before the failure is closed again.
        answer = std::string("500 PASV exception: '") + e.what() + "'.";
    }
}

namespace {

// The network protocol number of RFC 2428 for the control connection.
int ProtocolNumberOf(const QHostAddress &address)
{
    bool isV4 = false;
    address.toIPv4Address(&isV4);
    // RFC 2428 numbers protocol 1 for IPv4 and 2 for IPv6; any address not usable as IPv4 counts
    // as 2.
    return isV4 ? 1 : 2;
}

}  // namespace

void TFtpServer::CommandEPSV(TFtpCtrlSocket &client, std::string &params, std::string &answer)
{
    // Accepts "", "ALL" and the protocol number in any case and with blanks around it.
    const std::string param = UpperAscii(TrimBlanks(params));
    const int protocol = ProtocolNumberOf(client.localAddress());
    if (param == "ALL") {
        // Only sets the flag; PORT, PASV and EPRT are refused from now on, and no listener is
        // opened for ALL itself.
        client.epsvAll_ = true;
        answer = "200 EPSV ALL ok.";
        return;
    }
    // An empty parameter, or the number of the control connection's own family, opens a listener;
    // other numbers are refused with the number that would work.
    if (!param.empty() && param != std::to_string(protocol)) {
        answer = "522 Network protocol not supported, use (" + std::to_string(protocol) + ")";
        return;
    }
    try {
        const quint16 port = OpenPassiveListener(client)->serverPort();
        // Only the port is given, between the client's chosen delimiters; the client reuses the
        // control connection's address.
        answer = "229 Entering Extended Passive Mode (|||" + std::to_string(port) + "|)";
    } catch (const std::exception &e) {
        CloseDataConnection(client);
        answer = std::string("425 Cannot open passive connection: ") + e.what();
    }
}

void TFtpServer::CommandEPRT(TFtpCtrlSocket &client, std::string &params, std::string &answer)
{
    if (client.epsvAll_) {
        answer = "501 Only EPSV after EPSV ALL.";
        return;
    }
    // |af|address|port| with any printable delimiter.
    const std::string text = TrimBlanks(params);
    std::vector<std::string> fields;
    // The string must start and end with the same printable delimiter, so the last delimiter is
    // always found and the split loop below ends at the string's end.
    if (text.size() >= 4 && text.front() == text.back() && text[0] > ' ' && text[0] < 127) {
        const char delimiter = text[0];
        size_t pos = 1;
        while (pos < text.size()) {
            const size_t next = text.find(delimiter, pos);
            // "|2|::1|5000|" gives the fields "2", "::1" and "5000"; a missing part gives an empty
            // field.
            fields.push_back(text.substr(pos, next - pos));
            pos = next + 1;
        }
    }
    const int protocol = ProtocolNumberOf(client.peerAddress());
    // Up to five digits, so stoi cannot overflow; the range 1024..65535 is checked below.
    if (fields.size() != 3 || fields[2].empty() || fields[2].size() > 5 ||
        fields[2].find_first_not_of("0123456789") != std::string::npos) {
        answer = "501 Invalid EPRT command.";
        return;
    }
    if (fields[0] != "1" && fields[0] != "2") {
        answer = "522 Network protocol not supported, use (" + std::to_string(protocol) + ")";
        return;
    }
    const QHostAddress host(QString::fromStdString(fields[1]));
    const int port = std::stoi(fields[2]);
    // Family 1 must name an IPv4 address and family 2 anything else, so "|1|::1|5000|" is refused.
    const bool familyMatches = (fields[0] == "1") == (host.protocol() == QAbstractSocket::IPv4Protocol);
    // Data goes only to the client itself, never to a third host or to a
    // privileged port.
    if (host.isNull() || !familyMatches || port < 1024 || port > 65535 || !SameHost(host, client.peerAddress())) {
        answer = "501 Invalid EPRT command.";
        return;
    }
    CloseDataConnection(client);
    client.PassiveMode = false;
    client.DataHost = host.toString().toStdString();
    client.DataPortName = std::to_string(port);
    answer = "200 EPRT command successful.";
}

void TFtpServer::AcceptPassive(TFtpCtrlSocket &client, qintptr descriptor)
{
    // No listener means the client's connection was already taken; a second one in the same round
    // gets closed as a raw descriptor, since no socket object was made for it.
    if (!client.passiveListener_ || client.PassiveConnected) {
        // A further connection accepted in the same round as the client's own.
        ::close(static_cast<int>(descriptor));
        return;
    }
    auto *data = new TFtpDataSocket(&client);
    data->setObjectName(QStringLiteral("DataSocket%1").arg(client.Number()));
    data->Adopt(static_cast<int>(descriptor));
    if (!SameHost(data->PeerAddress(), client.peerAddress())) {
        // The listener stays open, so one stray connection cannot take the client's data channel.
        delete data;  // someone else: refused, the client's own connection is still awaited
        return;
    }
    // The listener serves one connection; it goes once its event is over.
    client.passiveListener_->pauseAccepting();
    // deleteLater, not delete: this runs inside the listener's own accept event.
    client.passiveListener_->deleteLater();
    client.passiveListener_ = nullptr;
    if (client.data_) {
        // An older data socket, if any, is replaced; this should not normally happen, because
        // CloseDataConnection ran when the listener was opened.
        client.data_->Close();
        client.data_->deleteLater();
    }
    client.data_ = data;
    client.PassiveConnected = true;
    // A RETR, STOR or listing already waiting for this connection (set in StartDataSession) starts
    // now.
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
    // PassiveMode is left as it is, so a PASV done before the transfer still counts; only the
    // connection state is reset.
    client.PassiveConnected = false;
}

std::string TFtpServer::BuildListingText(TFtpCtrlSocket &client, const std::string &path, TFtpListingStyle style)
{
    const TFtpFileView &view = client.View();
    std::string folder = NormalizeVirtualPath(client.CurrentDirectory, path);
    std::string spec = "*.*";
    struct stat st { };
    if (!path.empty() && path.back() != '/' && path.back() != '\\' && folder != "/") {
        const std::string name = VirtualName(folder);
        if (HasWildcards(name) || !view.Target(folder).Stat(st) || !S_ISDIR(st.st_mode)) {
            spec = name;
            folder = VirtualParent(folder);
        }
    }
    std::vector<TFtpDirEntry> entries;
    // A folder that does not exist gives an empty listing, not an error.
    if (view.Target(folder).Stat(st) && S_ISDIR(st.st_mode))
        entries = ReadFolderEntries(view, folder, spec);
    ToWireNames(client, entries);
    return BuildListing(entries, style, VirtualDirectory(folder) + spec);
}

void TFtpServer::CommandLIST(TFtpCtrlSocket &client, std::string &params, std::string &answer, bool detailed)
{
    std::string directory = ListingPathParameter(params);
    // NLST gives names only; a detailed LIST shows hidden entries when ListingShowsHidden finds
    // that asked for in the parameters.
    const TFtpListingStyle style = !detailed ? TFtpListingStyle::Names
        : ListingShowsHidden(params)         ? TFtpListingStyle::AllLines
                                             : TFtpListingStyle::Lines;
    client.TransferListing.reset();
    try {
        // The hook may fill TransferListing itself; the built-in listing is made only when it did
        // not.
        if (OnBuildDirectory)
            OnBuildDirectory(*this, client, directory, detailed);
        if (!client.TransferListing)
            client.TransferListing = BuildListingText(client, directory, style);
        if (OnAlterDirectory)
            OnAlterDirectory(*this, client, directory, detailed);
    } catch (const std::exception &e) {
        client.TransferListing.reset();
        answer = std::string("451 Failed: ") + e.what() + ".";
        return;
    }
    // Moved out and reset so the listing is not left on the client when HasDataTarget refuses the
    // transfer below.
    std::string text = std::move(*client.TransferListing);
    client.TransferListing.reset();
    SendOverDataConnection(client, std::move(text), directory, answer);
}

void TFtpServer::SendOverDataConnection(TFtpCtrlSocket &client, std::string text, const std::string &what,
                                        std::string &answer)
{
    if (!HasDataTarget(client, answer))
        return;
    client.TransferListing = std::move(text);
    // An empty TransferPath keeps StartDataFlow from opening a file; SendBlocks sends
    // TransferListing instead.
    client.TransferPath.clear();
    PrepareTransfer(client, TFtpTransferKind::Listing, what);
    answer = "150 Opening data connection for directory list.";
}

void TFtpServer::CommandMLSD(TFtpCtrlSocket &client, std::string &params, std::string &answer)
{
    const std::string folder = NormalizeVirtualPath(client.CurrentDirectory, params);
    std::string text;
    try {
        struct stat st { };
        // MLSD lists only folders; a file or a missing path is answered 501 before any data
        // connection is made.
        if (!client.View().Target(folder).Stat(st) || !S_ISDIR(st.st_mode)) {
            answer = "501 '" + folder + "': not a directory.";
            return;
        }
        std::vector<TFtpDirEntry> entries = ReadFolderEntries(client.View(), folder, "*");
        ToWireNames(client, entries);
        for (const TFtpDirEntry &entry : entries) {
            // "." and ".." are left out of the machine listing; each line ends with CRLF.
            if (entry.Name != "." && entry.Name != "..")
                text += MachineListLine(entry) + "\r\n";
        }
    } catch (const EFtpCtrlSocketException &e) {
        answer = std::string("550 ") + e.what() + ".";
        return;
    }
    SendOverDataConnection(client, std::move(text), folder, answer);
}

void TFtpServer::CommandRETR(TFtpCtrlSocket &client, std::string &params, std::string &answer)
{
    const std::string shown = NormalizeVirtualPath(client.CurrentDirectory, params);
    try {
        // A missing value means the user may not read the path, and the answer is 500.
        const std::optional<TFtpEntryRef> target = AllowedEntry(client, shown, false, OnValidateGet, TFtpAccess::Read);
        if (!target) {
            answer = "500 Cannot RETR.";
            return;
        }
        struct stat st { };
        const bool exists = target->Stat(st);
        // A FIFO or a device would never end, or end at a writer's whim.
        if (exists && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
            answer = "550 '" + shown + "': not a regular file.";
            return;
        }
        // An offset equal to the size is allowed and sends nothing; a larger one is refused, and
        // the offset is cleared so it does not carry over to the next transfer.
        if (client.RestartOffset > 0 && exists && S_ISREG(st.st_mode) && client.RestartOffset > st.st_size) {
            client.RestartOffset = 0;
            answer = "554 Restart offset beyond end of file.";
            return;
        }
        client.TransferPath = client.View().LocalPath(shown);
    } catch (const EFtpCtrlSocketException &e) {
        answer = std::string("501 Cannot RETR. ") + e.what();
        return;
    }
    if (!HasDataTarget(client, answer))
        return;
    client.TransferFileName = params;
    client.TransferListing.reset();
    PrepareTransfer(client, TFtpTransferKind::Download, shown);
    answer = "150 Opening data connection for " + params + ".";
}

// Returns false only when AllowedEntry refuses the path. Otherwise it returns true, with the
// answer left empty when the transfer was set up and filled with an error when it was not.
bool TFtpServer::PrepareUpload(TFtpCtrlSocket &client, const std::string &shown, std::string &answer)
{
    const std::optional<TFtpEntryRef> target = AllowedEntry(client, shown, false, OnValidatePut, TFtpAccess::Change);
    if (!target)
        return false;
    struct stat st { };
    // Anything that is not a regular file counts as size 0.
    const int64_t size = target->Stat(st) && S_ISREG(st.st_mode) ? st.st_size : 0;
    const bool append = client.CurrentCommand == ftpcAPPE;
    // REST past the end is refused for STOR; APPE ignores REST and always writes at the current
    // end.
    if (!append && client.RestartOffset > size) {
        client.RestartOffset = 0;
        answer = "554 Restart offset beyond end of file.";
        return true;
    }
    if (!HasDataTarget(client, answer))
        return true;
    // Taken last, after the checks that can still refuse, so a refused command never holds the
    // writer key.
    std::shared_ptr<void> lock = LockForWriting(*target);
    if (!lock) {
        answer = "450 File '" + shown + "' is being written by another session.";
        return true;
    }
    // APPE writes at the present size: appending to a 1000-byte file sets the offset to 1000.
    if (append)
        client.RestartOffset = size;
    client.TransferPath = client.View().LocalPath(shown);
    PrepareTransfer(client, append ? TFtpTransferKind::Append : TFtpTransferKind::Upload, shown);
    // Stored after PrepareTransfer, because PrepareTransfer resets transfer_ and would drop the
    // lock; the lock lives until DataSessionClosed resets transfer_ again.
    client.transfer_.WriteLock = std::move(lock);
    return true;
}

void TFtpServer::CommandSTOR(TFtpCtrlSocket &client, std::string &params, std::string &answer)
{
    if (!AcceptableNewName(params, answer))
        return;
    const std::string shown = NormalizeVirtualPath(client.CurrentDirectory, params);
    try {
        if (!PrepareUpload(client, shown, answer)) {
            answer = "501 Permission Denied";
            return;
        }
    } catch (const EFtpCtrlSocketException &e) {
        answer = std::string("501 Cannot STOR. ") + e.what();
        return;
    }
    // A non-empty answer here is an error set by PrepareUpload (554, 425 or 450).
    if (!answer.empty())
        return;
    client.TransferFileName = params;
    answer = "150 Opening data connection for " + params + ".";
}

void TFtpServer::CommandAPPE(TFtpCtrlSocket &client, std::string &params, std::string &answer)
{
    if (!AcceptableNewName(params, answer))
        return;
    const std::string shown = NormalizeVirtualPath(client.CurrentDirectory, params);
    try {
        if (!PrepareUpload(client, shown, answer)) {
            answer = "500 Cannot APPE.";
            return;
        }
    } catch (const EFtpCtrlSocketException &) {
        answer = "550 APPE failed.";
        return;
    }
    if (!answer.empty())
        return;
    client.TransferFileName = params;
    answer = "150 APPE supported.  Ready to append file \"" + params + "\" at offset " +
        std::to_string(client.RestartOffset) + ".";
}

void TFtpServer::CommandABOR(TFtpCtrlSocket &client, std::string &answer)
{
    // An abort during a transfer ends it at once: DataSessionClosed sends the 426 answer before
    // the 225 that is returned here.
    if (client.TransferInProgress()) {
        client.AbortReason = "ABORT requested by client";
        client.TransferAborted = true;
        DataSessionClosed(client, 0);
    }
    answer = "225 ABOR command successful.";
}

void TFtpServer::PrepareTransfer(TFtpCtrlSocket &client, TFtpTransferKind kind, const std::string &virtualPath)
{
    // Every field of the previous transfer is cleared, including its file, buffers and writer
    // lock.
    client.transfer_ = TFtpCtrlSocket::TTransfer();
    client.transfer_.Kind = kind;
    client.transfer_.VirtualPath = virtualPath;
    client.TransferAborted = false;
    client.EndOfData = false;
    client.AbortReason = "Transfer Ok";
    client.BytesSent = 0;
    client.FileOpened = false;
    // The new serial makes any close still queued by PostDataClose for an earlier transfer do
    // nothing.
    ++client.transferSerial_;
    RestartDataTimer(client);
    // The data session starts once the 150 answer has gone out.
    client.dataSessionDue_ = true;
}

void TFtpServer::StartDueDataSession(TFtpCtrlSocket &client)
{
    // std::exchange clears the flag, so each PrepareTransfer starts at most one data session.
    if (!std::exchange(client.dataSessionDue_, false))
        return;
    if (client.TransferInProgress() && !client.closedHandled_)
        RunGuarded("data connection", [&] { StartDataSession(client); });
}

void TFtpServer::StartDataSession(TFtpCtrlSocket &client)
{
    if (client.PassiveMode) {
        // Passive: start now if the client is already connected, wait for AcceptPassive if a
        // listener is open, or fail with ENOTCONN when there is neither.
        if (client.PassiveConnected)
            DataSessionConnected(client, 0);
        else if (client.passiveListener_)
            client.PassiveStartPending = true;
        else
            DataSessionConnected(client, ENOTCONN);
        return;
    }
    // Active mode always opens a fresh outgoing connection to DataHost and DataPortName.
    CloseDataConnection(client);
    auto *data = new TFtpDataSocket(&client);
    data->setObjectName(QStringLiteral("DataSocket%1").arg(client.Number()));
    client.data_ = data;
    connect(data, &TFtpDataSocket::connected, this, [this, &client](int error) {
        RunGuarded("data connection", [&] { DataSessionConnected(client, error); });
    });
    const int port = PortNumberOf(client.DataPortName);
    const QHostAddress host(QString::fromStdString(client.DataHost));
    // An unusable port name gives a null address and port 0, so the connection attempt fails and
    // reports through the connected signal.
    data->ConnectTo(port < 0 ? QHostAddress() : host, static_cast<quint16>(std::max(port, 0)));
}

void TFtpServer::DataSessionConnected(TFtpCtrlSocket &client, int error)
{
    TFtpCtrlSocket::TTransfer &t = client.transfer_;
    // t.Started makes this run once per transfer, whether it is reached from AcceptPassive,
    // StartDataSession or the connected signal.
    if (!client.TransferInProgress() || t.Started)
        return;
    t.Started = true;
    client.PassiveStartPending = false;
    // Cleared so that the next transfer needs a new PASV or EPSV, as HasDataTarget demands.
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
        // The close is queued rather than done here, so the answer for the failure comes after the
        // 150.
        PostDataClose(client, error);
        return;
    }
    // When SecureDataConnection returns true it has taken over the connection, and the flow is not
    // started here.
    if (!SecureDataConnection(client))
        StartDataFlow(client);
}

void TFtpServer::StartDataFlow(TFtpCtrlSocket &client)
{
    TFtpCtrlSocket::TTransfer &t = client.transfer_;
    TFtpDataSocket *data = client.data_;
    if (t.Kind == TFtpTransferKind::Upload || t.Kind == TFtpTransferKind::Append) {
        // Uploads are driven by readable events; the file is opened only when the first data come,
        // in WriteUploadBlock.
        connect(data, &TFtpDataSocket::readable, this,
                [this, &client] { RunGuarded("upload", [&] { ReceiveBlocks(client); }); });
        data->WatchRead(true);
        return;
    }
    if (!client.TransferPath.empty())
        OpenDownloadFile(client);
    // A failed open has already posted the close, so no writer is connected.
    if (client.TransferAborted)
        return;
    connect(data, &TFtpDataSocket::writable, this,
            [this, &client] { RunGuarded("download", [&] { SendBlocks(client); }); });
    data->WatchWrite(true);
    // A fresh connection takes the first blocks now: a small file is sent
    // and answered without waiting for the event loop.
    if (!data->Secured())
        SendBlocks(client);
}

void TFtpServer::OpenDownloadFile(TFtpCtrlSocket &client)
{
    TFtpCtrlSocket::TTransfer &t = client.transfer_;
    int fd = -1;
    int error = 0;
    try {
        // Resolved again now that the data connection is there: whatever
        // was renamed since the command, the file lies beneath the home folder.
        // O_NONBLOCK: a FIFO must not stall the server.
        fd = client.View().Target(t.VirtualPath).Open(O_RDONLY | O_NONBLOCK);
        error = fd < 0 ? errno : 0;
    } catch (const EFtpCtrlSocketException &e) {
        AbortTransfer(client, e.what(), true);
        return;
    }
    struct stat st { };
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)))
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    if (error != 0) {
        if (fd >= 0)
            ::close(fd);
        AbortTransfer(client, "Cannot open file \"" + t.VirtualPath + "\". " + std::strerror(error), true);
        return;
    }
    t.FileFd = fd;
    // The REST offset is where sendfile or the block reads begin.
    t.FileOffset = static_cast<off_t>(client.RestartOffset);
    client.FileOpened = true;
}

void TFtpServer::SendBlocks(TFtpCtrlSocket &client)
{
    TFtpCtrlSocket::TTransfer &t = client.transfer_;
    TFtpDataSocket *data = client.data_;
    if (!data || !client.TransferInProgress() || client.TransferAborted || client.EndOfData)
        return;
    // A TLS write moves one record (16 KiB), not a socket's worth; corked,
    // the records of a turn leave in full-sized segments.
    const int calls = data->Secured() ? kCallsPerTurn * 16 : kCallsPerTurn;
    const TFtpDataSocket::TCork cork(*data, data->Secured());
    for (int call = 0; call < calls; ++call) {
        ssize_t n = 0;
        if (client.TransferListing) {
            const std::string &text = *client.TransferListing;
            const size_t left = text.size() - t.ListingSent;
            if (left > 0)
                n = data->Send(text.data() + t.ListingSent, std::min(left, kTransferBlockSize));
            if (n > 0)
                t.ListingSent += static_cast<size_t>(n);
        } else if (t.FileFd >= 0) {
            // sendfile(2) cannot encrypt: over TLS the file goes block by block.
            n = data->Secured() ? SendFileBlock(client) : data->SendFile(t.FileFd, t.FileOffset, kSendFileCount);
        }
        if (n > 0) {
            // The data timer is restarted once per turn that moves data, not on every call.
            if (call == 0)
                RestartDataTimer(client);
            client.BytesSent += n;
            if (OnRetrDataSent)
                OnRetrDataSent(*this, client, *data, 0);
            continue;
        }
        // Zero means the listing is sent or sendfile reached the end of the file. It also covers a
        // transfer with no listing and no open file.
        if (n == 0) {
            // Over TLS the close_notify may not go out at once; the next writable event tries
            // again and returns here.
            if (data->SendCloseNotify() == EAGAIN)
                return;
            client.EndOfData = true;
            data->WatchWrite(false);
            // The 226 goes out now, not after another turn of the event loop.
            DataSessionClosed(client, 0);
            return;
        }
        const int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK)
            return;
        if (error == EINTR)
            continue;
        data->WatchWrite(false);
        // A listing can only fail on the socket; a file transfer is a file error (501) unless the
        // errno is a connection error.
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
    // One buffer per transfer, made at the first readable event and freed in FinishUpload.
    if (!t.Block)
        t.Block = std::make_unique<char[]>(kTransferBlockSize);
    for (int call = 0; call < kCallsPerTurn; ++call) {
        const ssize_t n = data->Receive(t.Block.get(), kTransferBlockSize);
        if (n > 0) {
            if (call == 0)
                RestartDataTimer(client);
            // The hook sees each block before it is written to the file.
            if (OnStorDataAvailable)
                OnStorDataAvailable(*this, client, *data, t.Block.get(), n, 0);
            WriteUploadBlock(client, t.Block.get(), static_cast<size_t>(n));
            // A failed write has already posted the close; stop reading.
            if (client.TransferAborted)
                return;
            continue;
        }
        // n == 0 is the client's end of data. It is passed to PostDataClose as error 0, so
        // FinishUpload commits the file.
        const int error = n == 0 ? 0 : errno;
        if (error == EAGAIN || error == EWOULDBLOCK)
            return;
        if (error == EINTR)
            continue;
        data->WatchRead(false);
        if (error == 0)
            data->SendCloseNotify();  // the client may wait for it (the data are all here)
        // A TLS failure gets its own message as the abort reason; other errors reach the client as
        // an error number.
        if (error != 0 && !data->TlsError().empty())
            AbortTransfer(client, data->TlsError(), false);
        else
            PostDataClose(client, error);
        return;
    }
    // TLS may hold records already read from the socket, which will not
    // become readable for them again.
    if (data->HasPendingInput())
        QMetaObject::invokeMethod(
            &client, [this, &client] { RunGuarded("upload", [&] { ReceiveBlocks(client); }); }, Qt::QueuedConnection);
}

void TFtpServer::OpenUploadFile(TFtpCtrlSocket &client)
{
    TFtpCtrlSocket::TTransfer &t = client.transfer_;
    using TMode = TFtpUploadFile::TMode;
    // APPE appends, a STOR after REST resumes at the offset, and a plain STOR writes a fresh file.
    const TMode mode = t.Kind == TFtpTransferKind::Append ? TMode::Append
        : client.RestartOffset > 0                        ? TMode::Resume
                                                          : TMode::Fresh;
    // Resolved again at the first data, beneath the home folder.
    t.Upload = std::make_unique<TFtpUploadFile>(client.View().Target(t.VirtualPath), mode, client.RestartOffset);
    client.FileOpened = true;
}

void TFtpServer::WriteUploadBlock(TFtpCtrlSocket &client, const char *data, size_t size)
{
    TFtpCtrlSocket::TTransfer &t = client.transfer_;
    try {
        // The file is opened at the first block, so a session that never sends data does not touch
        // the file until FinishUpload.
        if (!t.Upload)
            OpenUploadFile(client);
        t.Upload->Write(data, size);
    } catch (const std::exception &e) {
        // Any write or open error ends the upload as a file error.
        AbortTransfer(client, e.what(), true);
    }
}

void TFtpServer::AbortTransfer(TFtpCtrlSocket &client, const std::string &reason, bool fileError)
{
    // Only the first reason counts; later aborts of the same transfer change nothing.
    if (client.TransferAborted)
        return;
    client.TransferAborted = true;
    client.AbortReason = reason;
    client.transfer_.FileError = fileError;
    if (client.data_) {
        client.data_->WatchRead(false);
        client.data_->WatchWrite(false);
    }
    // Error 0: the answer is built from AbortReason and FileError, not from an error number.
    PostDataClose(client, 0);
}

void TFtpServer::PostDataClose(TFtpCtrlSocket &client, int error)
{
    // The serial checked when the queued call runs is the one of the transfer that posted it.
    const quint64 serial = client.transferSerial_;
    QMetaObject::invokeMethod(
        &client,
        [this, &client, serial, error] {
            // The transfer may already have ended, or a new one begun, by the time this runs.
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
        const bool complete = !client.TransferAborted && error == 0;
        // No data arrived but the upload ended cleanly: the file is opened now, so an empty upload
        // still makes or empties the file.
        if (!t.Upload && complete)
            OpenUploadFile(client);
        // A fresh upload cut short leaves the old file as it was; one
        // written in place keeps what arrived, for the next resume.
        if (t.Upload && complete)
            t.Upload->Commit();
        else if (t.Upload)
            t.Upload->Discard();
    } catch (const std::exception &e) {
        // A failed commit or discard turns the answer into 426 with the failure's message.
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
    // Held as QPointer because CloseDataConnection schedules the socket's deletion; the hooks
    // below still get it in this call.
    QPointer<TFtpDataSocket> data = client.data_;
    CloseDataConnection(client);
    std::string answer;
    if (upload) {
        answer = FinishUpload(client, error);
    } else {
        client.CloseFile();
        client.TransferListing.reset();
        // A file error on download answers 501; other aborts 426; a plain error number 501;
        // otherwise 226.
        if (client.TransferAborted && t.FileError)
            answer = "501 Cannot RETR. " + client.AbortReason;
        else if (client.TransferAborted)
            answer = "426 Connection closed; " + client.AbortReason + ".";
        else if (error != 0)
            answer = "501 Cannot RETR. Error #" + std::to_string(error);
        else
            answer = "226 File sent ok";
    }
    // A refusal set on the transfer replaces the answer built above.
    if (!t.Refusal.empty())
        answer = t.Refusal;
    client.DataSessionActive = false;
    client.PassiveStartPending = false;
    client.PassiveConnected = false;
    client.RestartOffset = 0;
    // The data target is used up: the next transfer needs its own PORT, EPRT, PASV or EPSV.
    client.DataHost.clear();
    client.DataPortName = "ftp-data";
    client.FileOpened = false;
    // Resetting transfer_ also drops the writer lock, so another session can write the file from
    // now on.
    client.transfer_ = TFtpCtrlSocket::TTransfer();
    client.dataTimer_.stop();
    // The upload hook runs before the answer is sent, the download hook after it.
    if (upload && started && data && OnStorSessionClosed)
        OnStorSessionClosed(*this, client, *data, error);
    SendAnswer(client, answer);
    if (!upload && started && data && OnRetrSessionClosed)
        OnRetrSessionClosed(*this, client, *data, error);
    // While the server drains, the session ends after its last transfer; otherwise the control
    // connection reads its next command.
    if (draining_)
        EndDrainedSession(client);
    else
        ResumeInput(client);
}
