#include "client/ftp/ftp_engine.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "client/ftp/ftp_reply.h"
#include "client/ftp/trusted_certificates.h"
#include "common/texts.h"

namespace {

const char *const kBusyText = "A command is already being processed!";

// The server ended the control connection where a reply was due.
class EPeerClosed : public ESockError {
public:
    EPeerClosed() : ESockError("Connection closed by the server") { }
};

bool IsValidReplyCode(int code)
{
    return code >= 100 && code <= 599;
}

TCmdType CommandTypeOf(const std::string &line)
{
    const std::string word = line.substr(0, line.find(' ')) + " ";
    if (word == "CWD ")
        return TCmdType::ChangeDir;
    if (word == "DELE ")
        return TCmdType::Delete;
    if (word == "MKD ")
        return TCmdType::MakeDir;
    if (word == "RMD ")
        return TCmdType::RemoveDir;
    return line == "PWD" ? TCmdType::CurrentDir : TCmdType::DoCommand;
}

}  // namespace

// Marks the engine busy for the wire part of an operation, so that a second
// operation started by an event handler during a wait is refused instead of
// mixing its exchange into the running one.
class TFtpEngine::BusyGuard {
public:
    explicit BusyGuard(TFtpEngine &engine) : engine_(engine)
    {
        if (engine_.busy_)
            throw EFtpError(kBusyText);
        engine_.busy_ = true;
    }
    ~BusyGuard() { engine_.busy_ = false; }
    BusyGuard(const BusyGuard &) = delete;
    BusyGuard &operator=(const BusyGuard &) = delete;

private:
    TFtpEngine &engine_;
};

TFtpEngine::TFtpEngine() = default;

// One client context for every connection: loading the CA store is costly.
const TlsContext &TFtpEngine::ClientTlsContext()
{
    static const TlsContext context = TlsContext::Client();
    return context;
}

TFtpEngine::~TFtpEngine() = default;

int64_t TFtpEngine::BytesSent() const
{
    return data_ != nullptr ? data_->BytesSent() : lastBytesSent_;
}

int64_t TFtpEngine::BytesReceived() const
{
    return data_ != nullptr ? data_->BytesReceived() : lastBytesReceived_;
}

// Operations share one frame: refuse nesting, make sure of the connection,
// run the exchange while busy, then report the outcome once the engine is
// free again, so that handlers may issue the next command.
void TFtpEngine::RunOperation(TCmdType type, bool offerErrors, const std::function<void()> &body)
{
    if (busy_)
        throw EFtpError(kBusyText);
    try {
        ClearCancel();
        EnsureConnected();
        BusyGuard guard(*this);
        body();
    } catch (const Refused &refused) {
        ReportRefusal(refused);
        return;
    } catch (const EFtpError &) {
        if (!offerErrors || !OfferFailure(type))
            throw;
        return;
    }
    if (OnSuccess)
        OnSuccess(type);
}

// A late reply of an earlier command must not be taken for the next
// command's, and a server that hung up meanwhile leaves us disconnected.
void TFtpEngine::EnsureConnected()
{
    if (Connected() && replyOwed_) {
        // An earlier command was cancelled while its reply was on the way.
        try {
            ReadReply();
        } catch (const EFtpError &error) {
            Status(1, error.what());
            Close();
        }
    }
    if (Connected() && DataAvailable()) {
        DiscardInput();
        if (PeerClosed())
            Close();
    }
    if (Connected())
        return;
    bool handled = false;
    if (OnConnectionRequired)
        OnConnectionRequired(handled);
    if (!handled || !Connected())
        throw EFtpError("Not Connected");
}

void TFtpEngine::ReportRefusal(const Refused &refused)
{
    if (refused.unsupportedCheck && replyCode_ >= 500 && replyCode_ <= 502 && OnUnSupportedFunction)
        OnUnSupportedFunction(refused.type);
    if (OfferFailure(refused.type))
        return;
    throw FTPException(WithoutLineEnd(replyText_), replyCode_);
}

bool TFtpEngine::OfferFailure(TCmdType type)
{
    if (!OnFailure)
        return false;
    bool handled = false;
    OnFailure(handled, type);
    return handled;
}

// A CR or LF inside an argument would smuggle a second command to the
// server, so such text is refused before anything is sent.
void TFtpEngine::RequireSingleLine(const std::string &text)
{
    if (text.find_first_of("\r\n") != std::string::npos)
        throw EFtpError("A command must not contain a line break");
}

void TFtpEngine::SendCommand(const std::string &line)
{
    RequireSingleLine(line);
    replyCode_ = 0;
    Status(4, "Sending Buffer");
    try {
        WriteLine(codec_.Encode(line, RemoteCharset));
    } catch (const ESockError &) {
        Close();
        throw;
    }
    replyOwed_ = true;
}

// One reply line, decoded. The control connection is closed when the line
// cannot be had: a desynchronised session would take later replies for the
// wrong commands.
std::string TFtpEngine::ReadReplyLine(int limitMs)
{
    std::string line;
    try {
        line = ReadLine(limitMs < 0 ? TimeOut : limitMs);
    } catch (const ESockError &) {
        Close();
        throw;
    }
    if (line.empty()) {
        Close();
        throw EPeerClosed();
    }
    line = codec_.Decode(line, RemoteCharset);
    Status(1, WithoutLineEnd(line));
    return line;
}

// A reply: one line, or the lines from "ddd-" up to the next line that
// starts with a code and a blank. The first line sets ReplyCode/ReplyText.
void TFtpEngine::ReadReply(int64_t *announcedSize, int limitMs, std::vector<std::string> *body)
{
    std::string line = ReadReplyLine(limitMs);
    replyText_ = line;
    replyCode_ = ReplyCodeOf(line);
    if (announcedSize != nullptr)
        *announcedSize = ParseSizeFromReply(line);
    if (OpensMultiLineReply(line)) {
        do {
            line = ReadReplyLine(limitMs);
            if (announcedSize != nullptr && *announcedSize == 0)
                *announcedSize = ParseSizeFromReply(line);
            if (body != nullptr)
                body->push_back(WithoutLineEnd(line));
        } while (!ClosesMultiLineReply(line));
    }
    replyOwed_ = false;
}

// Some servers take long to confirm what they have already received (a
// large upload being checked or moved into place); such a final reply gets
// more time than an ordinary one.
int TFtpEngine::LongReplyLimit() const
{
    constexpr int kLongReplyMs = 120000;
    return TimeOut <= 0 ? 0 : std::max(TimeOut, kLongReplyMs);
}

void TFtpEngine::Command(const std::string &line)
{
    SendCommand(line);
    ReadReply();
}

// Whether the last reply refuses: its code is lowestRefusal..599, or it is
// no reply code at all.
bool TFtpEngine::Refuses(int lowestRefusal) const
{
    return !IsValidReplyCode(replyCode_) || replyCode_ >= lowestRefusal;
}

void TFtpEngine::CheckLoginReply()
{
    if (Refuses(401))
        throw FTPException(WithoutLineEnd(replyText_), replyCode_);
}

void TFtpEngine::Connect()
{
    if (Connected())
        return;
    {
        BusyGuard guard(*this);
        ClearCancel();
        replyCode_ = 0;
        codec_.StartSession();
        epsvRefused_ = false;
        mlsdOffered_ = false;
        protectData_ = false;
        replyOwed_ = false;
        bool socketOpen = false;
        try {
            TSyncSocket::Connect();
            socketOpen = true;
            Login();
            AskFeatures();
        } catch (...) {
            if (socketOpen) {
                if (OnConnectionFailed)
                    OnConnectionFailed();
                try {
                    SendQuit();
                } catch (const EFtpError &error) {
                    Status(1, error.what());
                }
            }
            Status(1, "Disconnected");
            throw;
        }
    }
    if (OnConnect)
        OnConnect();
}

void TFtpEngine::Login()
{
    ReadReply();
    // "120 Service ready in nnn minutes" comes before the real greeting.
    while (replyCode_ >= 100 && replyCode_ < 200)
        ReadReply();
    CheckLoginReply();
    if (Security != TSecurity::None)
        StartProtection();

    if (FWAuthenticate) {
        Command("USER " + FWUserID);
        CheckLoginReply();
        if (replyCode_ == 331) {
            Status(1, "PASS ");
            Command("PASS " + FWPassword);
            CheckLoginReply();
        }
    }
    if ((UserID.empty() || Password.empty()) && OnAuthenticationNeeded) {
        bool handled = false;
        OnAuthenticationNeeded(handled);
    }
    const bool viaGateway = !Proxy.empty();
    if (viaGateway) {
        switch (FirewallType) {
        case TFirewallType::FTUser:
            // This USER is the login itself, so its refusal fails the connect.
            Status(1, "USER " + UserID + "@" + Host);
            Command("USER " + UserID + "@" + Host);
            CheckLoginReply();
            break;
        case TFirewallType::FtOpen:
            Status(1, "OPEN " + Host);
            Command("OPEN " + Host);
            break;
        case TFirewallType::FtSite:
            Status(1, "SITE " + Host);
            Command("SITE " + Host);
            break;
        }
    }
    if (!viaGateway || FirewallType != TFirewallType::FTUser) {
        Status(1, "USER " + UserID);
        Command("USER " + UserID);
        CheckLoginReply();
    }
    if (replyCode_ == 331) {
        Status(1, "PASS ");
        Command("PASS " + Password);
        CheckLoginReply();
    }
}

// AUTH TLS, the handshake and the certificate check, then PBSZ 0 and PROT P
// so that data connections are protected too. The control connection stays
// protected to the end: CCC is never sent.
void TFtpEngine::StartProtection()
{
    const bool required = Security == TSecurity::TlsRequired;
    Status(1, "AUTH TLS");
    Command("AUTH TLS");
    if (replyCode_ != 234) {
        if (required)
            throw ESecurityError("The server refused TLS (" + WithoutLineEnd(replyText_) +
                                 "); the connection is closed because TLS is required");
        Status(1, "The server does not offer TLS: the session goes on unprotected, in plain text");
        return;
    }
    StartTls(ClientTlsContext(), TlsPeerName());
    CheckCertificate();
    Status(1, "Connection protected: " + Tls()->Version() + ", " + Tls()->Cipher());
    Status(1, "PBSZ 0");
    Command("PBSZ 0");
    Status(1, "PROT P");
    Command("PROT P");
    if (replyCode_ >= 200 && replyCode_ < 300) {
        protectData_ = true;
        return;
    }
    if (required)
        throw ESecurityError("The server refused to protect data connections (" + WithoutLineEnd(replyText_) +
                             "); the connection is closed because TLS is required");
    Status(1, "The server refused PROT P: listings and files go unprotected, in plain text");
}

// The name the certificate must carry: the host the connection goes to.
std::string TFtpEngine::TlsPeerName() const
{
    return Proxy.empty() ? Host : Proxy;
}

// A certificate that a CA vouches for under the host's name passes; one
// the user trusted for this host before passes quietly; everything else is
// the user's decision, and a changed certificate is announced loudly first.
void TFtpEngine::CheckCertificate()
{
    TCertificateQuestion question;
    question.host = TlsPeerName();
    question.certificate = Tls()->PeerCertificate();
    if (Tls()->PeerVerified(question.problem))
        return;
    const std::string &fingerprint = question.certificate.fingerprint;
    std::optional<TTrustedCertificates> store;
    if (!TrustFile.empty())
        store.emplace(TrustFile);
    if (store) {
        switch (store->Check(question.host, fingerprint, &question.knownFingerprint)) {
        case TTrustedCertificates::Verdict::Trusted:
            Status(1, "Certificate trusted by the user earlier: " + fingerprint);
            return;
        case TTrustedCertificates::Verdict::Changed:
            Status(1,
                   "WARNING: the certificate of " + question.host +
                       " has CHANGED since it was trusted. Someone may be intercepting the connection. Trusted: " +
                       question.knownFingerprint + "; now: " + fingerprint);
            break;
        case TTrustedCertificates::Verdict::Unknown: break;
        }
    }
    Status(1,
           "Certificate not verified (" + question.problem + "): " + question.certificate.subject + ", issued by " +
               question.certificate.issuer + ", valid " + question.certificate.notBefore + " to " +
               question.certificate.notAfter + ", SHA-256 " + fingerprint);
    const TCertificateAnswer answer = OnVerifyCertificate ? OnVerifyCertificate(question) : TCertificateAnswer::Reject;
    if (answer == TCertificateAnswer::Reject)
        throw ESecurityError("Certificate refused: " + question.certificate.subject + " (" + question.problem + ")");
    if (answer == TCertificateAnswer::Trust && store) {
        std::string error;
        if (!store->Trust(question.host, fingerprint, error))
            Status(1, error);
    }
}

TlsCertificateInfo TFtpEngine::PeerCertificate() const
{
    return Tls() != nullptr ? Tls()->PeerCertificate() : TlsCertificateInfo();
}

// FEAT lists one feature per line, each indented by a blank; a server
// that does not know FEAT simply refuses it.
void TFtpEngine::AskFeatures()
{
    if (!UseMlsd)
        return;
    Status(1, "FEAT");
    std::vector<std::string> features;
    SendCommand("FEAT");
    ReadReply(nullptr, -1, &features);
    if (replyCode_ != 211)
        return;
    for (const std::string &feature : features) {
        if (feature.empty() || feature[0] != ' ')
            continue;
        const std::string name = UpperAscii(FirstToken(feature.substr(1), ' '));
        if (name == "MLSD" || name == "MLST")
            mlsdOffered_ = true;
    }
}

// Sends QUIT and reads its reply; the control connection is closed
// afterwards in every case. A server that hangs up instead of answering
// has answered too.
void TFtpEngine::SendQuit()
{
    if (!Connected())
        return;
    Status(1, "QUIT");
    if (replyOwed_) {
        // The reply of a cancelled command is no answer to QUIT.
        try {
            ReadReply();
        } catch (const EFtpError &error) {
            Status(1, error.what());
        }
    }
    if (!Connected())
        return;
    try {
        DiscardInput();
        if (!PeerClosed())
            Command("QUIT");
    } catch (const EPeerClosed &) {
        replyCode_ = 0;
    } catch (...) {
        Close();
        throw;
    }
    Close();
}

void TFtpEngine::Disconnect()
{
    if (!Connected())
        return;
    if (busy_) {
        // An operation further down the stack owns the connection.
        CloseSocket();
        return;
    }
    BusyGuard guard(*this);
    ClearCancel();
    SendQuit();
    if (replyCode_ != 0 && Refuses(301))
        throw FTPException(WithoutLineEnd(replyText_), replyCode_);
}

void TFtpEngine::CloseSocket()
{
    Abort();
    Close();
}

void TFtpEngine::Cancel()
{
    TSyncSocket::Cancel();
    cancelledByOwner_.store(true);
    if (dataRunning_.load())
        dataAbort_.store(true);
}

void TFtpEngine::Abort()
{
    if (dataRunning_.load())
        dataAbort_.store(true);
}

void TFtpEngine::DoCommand(const std::string &line)
{
    const TCmdType type = CommandTypeOf(line);
    RunOperation(type, false, [&] {
        Status(1, line);
        Command(line);
        if (Refuses(400))
            throw Refused{type, true};
    });
}

void TFtpEngine::ChangeDir(const std::string &path)
{
    DoCommand("CWD " + path);
}

void TFtpEngine::MakeDir(const std::string &name)
{
    DoCommand("MKD " + name);
}

void TFtpEngine::Delete(const std::string &name)
{
    DoCommand("DELE " + name);
}

void TFtpEngine::RemoveDir(const std::string &name)
{
    DoCommand("RMD " + name);
}

void TFtpEngine::Rename(const std::string &from, const std::string &to)
{
    RequireSingleLine(from);
    RequireSingleLine(to);
    bool rnfrRefused = false;
    RunOperation(TCmdType::Rename, false, [&] {
        Status(1, "RNFR " + from);
        Command("RNFR " + from);
        if (Refuses(352)) {
            rnfrRefused = true;
            throw Refused{TCmdType::Rename, false};
        }
        SendRnto(to);
    });
    // The refusal went to the failure handler once the engine was free
    // again; when the handler accepted it, RNTO still goes out.
    if (rnfrRefused)
        RunOperation(TCmdType::Rename, false, [&] { SendRnto(to); });
}

void TFtpEngine::SendRnto(const std::string &to)
{
    Status(1, "RNTO " + to);
    Command("RNTO " + to);
    if (Refuses(301))
        throw Refused{TCmdType::Rename, true};
}

std::string TFtpEngine::CurrentDir()
{
    DoCommand("PWD");
    return QuotedPathOfReply(replyText_);
}

void TFtpEngine::SetTransferType(int kind)
{
    switch (kind) {
    case 1: DoCommand("TYPE A"); break;
    case 2: DoCommand("TYPE I"); break;
    case 3: DoCommand("TYPE L 8"); break;
    default: break;
    }
}

void TFtpEngine::Allocate(int64_t size)
{
    DoCommand("ALLO " + std::to_string(size));
}
