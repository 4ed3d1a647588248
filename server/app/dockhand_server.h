#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

#include "server/app/accounts.h"
#include "server/app/server_log.h"
#include "server/app/server_settings.h"
#include "server/engine/ftp_server.h"

class IniFile;
class TLoginQuestions;

// Why a server that requires TLS for logins but offers no TLS does not start.
extern const char kRequireTlsWithoutCertificate[];

// How the window and the log tell that the server cannot listen on a port.
QString StartFailureText(int port, const QString &error);

// The server of the program: the protocol engine with the accounts, the
// settings, the log and the login questions. The window and the headless
// mode both run one; it knows nothing of widgets.
class TDockhandServer : public QObject {
    Q_OBJECT
public:
    // questions may be null: logins are then never confirmed.
    TDockhandServer(IniFile &ini, TServerLog &log, TLoginQuestions *questions, QObject *parent = nullptr);
    ~TDockhandServer() override;

    TServerSettings &Settings() { return settings_; }
    TAccountStore &Accounts() { return accounts_; }
    // Who may log in: the settings file's accounts unless other rules are
    // given here (they must outlive the server).
    void SetAccountRules(const TAccountRules &rules) { rules_ = &rules; }
    TServerLog &Log() { return log_; }

    // Listens with the address, port and limits of Settings(). A failure is
    // logged, reported through StartFailed, and leaves the server stopped.
    bool Start();
    // Disconnects every client, then stops listening.
    void Stop();
    bool Listening() const;
    int ListeningPort() const;
    // Where it listens, as "addr:port" ("[addr]:port" for IPv6).
    std::string ListeningAddress() const;
    int ClientCount() const;

    // Writes the settings of Settings() into the settings file (in memory),
    // with plain passwords of older files replaced by their hashes.
    void StoreSettings();

    TFtpServer &Engine() { return *engine_; }
    // The SHA-256 fingerprint of the certificate that TLS uses now; empty
    // while TLS is not offered or not available.
    const std::string &TlsFingerprint() const { return tlsFingerprint_; }

signals:
    void Started();
    void Stopped();
    // The engine's reason why it cannot listen on the port.
    void StartFailed(int port, const QString &error);
    void ClientCountChanged(int count);

private:
    void BindEvents();
    void LogClientRow(TLogIcon icon, const QString &type, const TFtpCtrlSocket &client, const QString &text);
    void LogDataError(const TFtpCtrlSocket &client, const char *what, int error);
    void Authenticate(TFtpCtrlSocket &client, const std::string &user, const std::string &password,
                      TFtpAuthAnswer &answer);
    void ValidateWrite(TFtpCtrlSocket &client, bool &allowed);
    // When the settings offer TLS: loads their certificate, or the
    // self-signed one of the program folder (made when missing). False when
    // TLS is not offered, or (logged) cannot be. What it made and uses is
    // logged once the server has started.
    bool SetUpTls();

    IniFile &ini_;
    TServerLog &log_;
    TLoginQuestions *questions_;
    TServerSettings settings_;
    TAccountStore accounts_;
    const TAccountRules *rules_ = &accounts_;
    std::unique_ptr<TFtpServer> engine_;
    std::string tlsFingerprint_;
    QStringList tlsNotes_;  // rows that follow the start rows
};

// The self-signed certificate and key made when none is configured.
std::string SelfSignedCertificateFile();
std::string SelfSignedKeyFile();
