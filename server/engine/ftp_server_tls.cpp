#include <unistd.h>

#include <cerrno>

#include "common/texts.h"
#include "server/engine/ftp_command_line.h"
#include "server/engine/ftp_event_guard.h"
#include "server/engine/ftp_server.h"

void TFtpServer::CommandAUTH(TFtpCtrlSocket &client, std::string &params, std::string &answer)
{
    const std::string mechanism = UpperAscii(TrimBlanks(params));
    if (mechanism != "TLS" && mechanism != "TLS-C" && mechanism != "SSL") {
        answer = "504 AUTH " + params + " not supported.";
        return;
    }
    if (!ServerTls) {
        // AUTH is known, but this server offers no security extension: a
        // client that asked for TLS gets a final refusal.
        answer = "502 TLS is not offered by this server.";
        return;
    }
    if (client.tls_) {
        answer = "503 TLS is already in use.";
        return;
    }
    if (client.FtpState == ftpcReady) {
        answer = "503 AUTH must come before the login.";
        return;
    }
    auto tls = std::make_unique<TlsConnection>(*ServerTls);
    if (!tls->ErrorText().empty()) {
        qWarning("FTP server: %s", tls->ErrorText().c_str());
        answer = "431 TLS is not available on this server.";
        return;
    }
    tls->SetSessionContext(client.TlsSessionContext());
    // The answer is the last plain text; a login begun before starts anew.
    SendAnswer(client, "234 AUTH " + mechanism + " successful.");
    client.FtpState = ftpcWaitingUserCode;
    client.UserName.clear();
    client.tls_ = std::move(tls);
    // Whatever followed AUTH in the same read came before the client could
    // see the answer: it belongs to the handshake, never to the commands
    // (plain text slipped in there must not pass for protected commands).
    client.tls_->Feed(client.input_.data(), client.input_.size());
    client.input_.clear();
    client.scanned_ = 0;
    ResumeInput(client);
}

void TFtpServer::CommandPBSZ(TFtpCtrlSocket &client, std::string &params, std::string &answer)
{
    if (!client.ControlProtected()) {
        answer = "503 PBSZ needs a protected control connection (AUTH TLS).";
        return;
    }
    const std::string size = TrimBlanks(params);
    if (size.empty() || size.size() > 10 || size.find_first_not_of("0123456789") != std::string::npos) {
        answer = "501 PBSZ needs a number.";
        return;
    }
    // TLS needs no buffer size: always 0.
    client.pbszSent_ = true;
    answer = "200 PBSZ=0";
}

void TFtpServer::CommandPROT(TFtpCtrlSocket &client, std::string &params, std::string &answer)
{
    if (!client.ControlProtected() || !client.pbszSent_) {
        answer = "503 PROT needs PBSZ first.";
        return;
    }
    const std::string level = UpperAscii(TrimBlanks(params));
    if (level == "C" || level == "P") {
        client.protectData_ = level == "P";
        answer = "200 Protection level set to " + level + ".";
    } else if (level == "S" || level == "E") {
        answer = "536 Protection level " + level + " not supported.";
    } else {
        answer = "504 Unknown protection level.";
    }
}

bool TFtpServer::ContinueControlHandshake(TFtpCtrlSocket &client)
{
    TlsConnection &tls = *client.tls_;
    for (;;) {
        const TlsConnection::Io io = tls.Handshake();
        client.SendTlsOutput();
        if (io == TlsConnection::Io::Done) {
            if (OnClientSecured)
                RunGuarded("client secured", [&] { OnClientSecured(*this, client, std::string()); });
            return true;
        }
        if (io != TlsConnection::Io::WantRead) {
            ControlTlsEnded(client, tls.ErrorText());
            return false;
        }
        if (!client.FeedTls())
            return false;
    }
}

void TFtpServer::ControlTlsEnded(TFtpCtrlSocket &client, const std::string &error)
{
    if (client.closeRequested_)
        return;
    if (!error.empty() && OnClientSecured)
        RunGuarded("client secured", [&] { OnClientSecured(*this, client, error); });
    // The alert that OpenSSL has written says why; the connection ends
    // after it, without a plain-text answer that the client could not read.
    RequestClose(client);
}

bool TFtpServer::SecureDataConnection(TFtpCtrlSocket &client)
{
    if (!client.protectData_ || !ServerTls)
        return false;
    TFtpDataSocket *data = client.data_;
    connect(data, &TFtpDataSocket::secured, this,
            [this, &client](bool ok) { RunGuarded("data connection", [&] { DataConnectionSecured(client, ok); }); });
    data->StartTls(*ServerTls, client.TlsSessionContext());
    return true;
}

void TFtpServer::DataConnectionSecured(TFtpCtrlSocket &client, bool ok)
{
    TFtpDataSocket *data = client.data_;
    if (!data || !client.TransferInProgress() || client.TransferAborted)
        return;
    if (!ok) {
        client.transfer_.Refusal = "425 TLS handshake on the data connection failed: " + data->TlsError() + ".";
        AbortTransfer(client, data->TlsError(), false);
        return;
    }
    if (RequireTlsSessionReuse && !data->Tls()->SessionReused()) {
        // Like servers that require it: only the client that holds the
        // control connection's session may use the data connection.
        client.transfer_.Refusal = "522 TLS session reuse required: the data connection must resume the "
                                   "control connection's session.";
        AbortTransfer(client, "TLS session not resumed", false);
        return;
    }
    StartDataFlow(client);
}

ssize_t TFtpServer::SendFileBlock(TFtpCtrlSocket &client)
{
    TFtpCtrlSocket::TTransfer &t = client.transfer_;
    if (!t.Block)
        t.Block = std::make_unique<char[]>(kTransferBlockSize);
    if (t.BlockStart == t.BlockEnd) {
        const ssize_t got = ::pread(t.FileFd, t.Block.get(), kTransferBlockSize, t.FileOffset);
        if (got <= 0)
            return got;
        t.FileOffset += got;
        t.BlockStart = 0;
        t.BlockEnd = static_cast<size_t>(got);
    }
    const ssize_t sent = client.data_->Send(t.Block.get() + t.BlockStart, t.BlockEnd - t.BlockStart);
    if (sent > 0)
        t.BlockStart += static_cast<size_t>(sent);
    return sent;
}
