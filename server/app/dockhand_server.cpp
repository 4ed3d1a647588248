/*
 * Runs the protocol engine for the window and the headless mode. The constructor reads the
 * settings and accounts from the settings file and binds the engine's callbacks, which turn client
 * events into log rows and signals and send logins and write checks through rules_. Start copies
 * Settings() into the engine, prepares TLS, then listens; the TLS rows gathered by SetUpTls are
 * logged only after the listening row. A login can end after its callback has returned when a
 * login question is asked, and the answer then reaches the client through a guarded pointer.
 * StoreSettings changes only the in-memory file, and the caller writes it to disk.
 */
#include "server/app/dockhand_server.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSysInfo>
#include <utility>

#include "common/encoding.h"
#include "common/ini_file.h"
#include "common/program.h"
#include "common/tls/tls_certificate.h"
#include "common/tls/tls_context.h"
#include "server/app/login_questions.h"

namespace {

// Texts from a client may be GBK; the log shows them as text. Control
// characters would let a client forge rows of the log file.
QString PeerText(const std::string &bytes)
{
    QString text = QString::fromStdString(DecodeLegacyText(bytes));
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control)
            c = u'?';
    return text;
}

QString NowText()
{
    // Local time to the second, used in the start and stop rows.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

}  // namespace

std::string SelfSignedCertificateFile()
{
    // The certificate and key sit side by side in the program folder; SetUpTls makes both when
    // either is missing.
    return ProgramPath() + "dockhand-cert.pem";
}

std::string SelfSignedKeyFile()
{
    return ProgramPath() + "dockhand-key.pem";
}

const char kRequireTlsWithoutCertificate[] =
    "TLS is required for login, but TLS is not offered: give a certificate or ask for a made one";

QString StartFailureText(int port, const QString &error)
{
    // Shared by the log row, the StartFailed signal and the window's error box, so all three show
    // the same text.
    return QStringLiteral("服务器无法在端口 %1 上启动：%2").arg(port).arg(error);
}

// settings_ is read from ini before accounts_ and engine_ are built. The accounts get the user's
// home folder, which stands in for home fields of one drive letter, and rules_ starts out pointing
// at accounts_.
TDockhandServer::TDockhandServer(IniFile &ini, TServerLog &log, TLoginQuestions *questions, QObject *parent)
    : QObject(parent), ini_(ini), log_(log), questions_(questions), settings_(ReadServerSettings(ini)),
      accounts_(ini, QDir::homePath().toStdString()), engine_(std::make_unique<TFtpServer>())
{
    engine_->Banner = "220 Ambrel Server. Edition v1.0b for Windows95.98.2000.NT";
    // Every callback captures this, so they are bound once here and stay valid until the
    // destructor drops the engine.
    BindEvents();
}

TDockhandServer::~TDockhandServer()
{
    // Disconnect events of the sessions must not reach a half-destroyed server.
    engine_.reset();
}

void TDockhandServer::BindEvents()
{
    TFtpServer &engine = *engine_;
    // Two rows, then Started, which the window uses to show the listening state.
    engine.OnStart = [this](TFtpServer &) {
        log_.Add(liServer, QStringLiteral("启动"),
                 QStringLiteral("服务器响应： Ambrel Beta Edition 1.0b - 服务器已经启动"));
        log_.Add(liServer, QStringLiteral("启动时间"), QStringLiteral("服务器响应： 时间是“%1”").arg(NowText()));
        emit Started();
    };
    engine.OnStop = [this](TFtpServer &) {
        log_.Add(liServer, QStringLiteral("暂停"),
                 QStringLiteral("服务器响应： Ambrel Beta Edition 1.0b - 服务器暂停"));
        log_.Add(liServer, QStringLiteral("暂停时间"), QStringLiteral("服务器响应： 时间是“%1”").arg(NowText()));
        emit Stopped();
    };
    // Each connect and disconnect sends the engine's current client count, which the window shows
    // in its title and status bar.
    engine.OnClientConnect = [this](TFtpServer &server, TFtpCtrlSocket &client, int) {
        LogClientRow(liClient, QStringLiteral("登陆"), client, QStringLiteral("开始与服务器连接"));
        emit ClientCountChanged(server.ClientCount());
    };
    engine.OnClientDisconnect = [this](TFtpServer &server, TFtpCtrlSocket &client, int) {
        // The client's open login question is withdrawn by its number, so no box is left waiting
        // for a client that is gone.
        if (questions_)
            questions_->Withdraw(client.Number());
        LogClientRow(liClient, QStringLiteral("断开"), client, QStringLiteral("已经断开与服务器的连接"));
        emit ClientCountChanged(server.ClientCount());
    };
    engine.OnClientCommand = [this](TFtpServer &, TFtpCtrlSocket &client, std::string &keyword, std::string &params,
                                    std::string &) {
        // A password never reaches the list or the log file.
        QString shown = keyword == "PASS" ? QStringLiteral("****") : PeerText(params);
        LogClientRow(liClient, QStringLiteral("用户"), client, PeerText(keyword) + ' ' + shown);
    };
    engine.OnAnswerToClient = [this](TFtpServer &, TFtpCtrlSocket &client, std::string &answer) {
        // Every reply to a client is logged as a server row, prefixed with that client's address.
        log_.Add(liServer, QStringLiteral("服务器"),
                 QStringLiteral("服务器响应： %1 %2").arg(PeerText(client.PeerAddress), PeerText(answer)));
    };
    engine.OnAuthenticate = [this](TFtpServer &, TFtpCtrlSocket &client, const std::string &user,
                                   const std::string &password,
                                   TFtpAuthAnswer &answer) { Authenticate(client, user, password, answer); };
    // One check serves uploads, deletes and both halves of a rename. Making a folder passes its
    // path as const and so needs its own lambda.
    auto validateWrite = [this](TFtpServer &, TFtpCtrlSocket &client, std::string &, bool &allowed) {
        ValidateWrite(client, allowed);
    };
    engine.OnValidatePut = validateWrite;
    engine.OnValidateDele = validateWrite;
    engine.OnValidateRnFr = validateWrite;
    engine.OnValidateRnTo = validateWrite;
    engine.OnMakeDirectory = [this](TFtpServer &, TFtpCtrlSocket &client, const std::string &, bool &allowed) {
        ValidateWrite(client, allowed);
    };
    // LogDataError ignores calls whose error is 0, so these four add a row only on failure.
    engine.OnStorSessionConnected = [this](TFtpServer &, TFtpCtrlSocket &client, TFtpDataSocket &, int error) {
        LogDataError(client, "Data session failed to open.", error);
    };
    engine.OnStorSessionClosed = [this](TFtpServer &, TFtpCtrlSocket &client, TFtpDataSocket &, int error) {
        LogDataError(client, "Data session closed.", error);
    };
    engine.OnRetrDataSent = [this](TFtpServer &, TFtpCtrlSocket &client, TFtpDataSocket &, int error) {
        LogDataError(client, "Data sent.", error);
    };
    engine.OnRetrSessionClosed = [this](TFtpServer &, TFtpCtrlSocket &client, TFtpDataSocket &, int error) {
        LogDataError(client, "Data session closed.", error);
    };
    engine.OnClientSecured = [this](TFtpServer &, TFtpCtrlSocket &client, const std::string &error) {
        // A non-empty error means securing the connection failed; it is logged as an error and no
        // encrypted row follows.
        if (!error.empty()) {
            log_.Add(liError, QStringLiteral("错误"),
                     QStringLiteral("错误！！！ %1 TLS: %2").arg(PeerText(client.PeerAddress), PeerText(error)));
            return;
        }
        LogClientRow(
            liClient, QStringLiteral("加密"), client,
            QStringLiteral("控制连接已加密 (%1, %2)")
                .arg(QString::fromStdString(client.Tls()->Version()), QString::fromStdString(client.Tls()->Cipher())));
    };
}

void TDockhandServer::LogClientRow(TLogIcon icon, const QString &type, const TFtpCtrlSocket &client,
                                   const QString &text)
{
    log_.Add(icon, type, QStringLiteral("用户请求： %1 %2").arg(PeerText(client.PeerAddress), text));
}

void TDockhandServer::LogDataError(const TFtpCtrlSocket &client, const char *what, int error)
{
    // Error 0 means success and writes nothing.
    if (error == 0)
        return;
    log_.Add(
        liError, QStringLiteral("错误"),
        QStringLiteral("错误！！！ %1 %2 Error #%3").arg(PeerText(client.PeerAddress), QLatin1String(what)).arg(error));
}

void TDockhandServer::Authenticate(TFtpCtrlSocket &client, const std::string &user, const std::string &password,
                                   TFtpAuthAnswer &answer)
{
    // Two lookups through rules_. Find alone decides on an unknown name, which is refused without
    // a log row; Authenticate then checks the home folder and the password.
    std::optional<TServerAccount> account = rules_->Find(user);
    if (!account) {
        answer = ftpaRefused;
        return;
    }
    client.HomeDirectory = account->HomeFolder;
    // The request row is logged for every known name, whether or not the password is accepted.
    const bool accepted = rules_->Authenticate(user, password).has_value();
    LogClientRow(liClient, QStringLiteral("用户"), client,
                 QStringLiteral("用户 “%1” 正在请求登陆").arg(PeerText(user)));
    if (!accepted) {
        answer = ftpaRefused;
        return;
    }
    // With the hint off, or with no questions object, an accepted password logs the user in at
    // once.
    if (!settings_.LoginHint || !questions_) {
        answer = ftpaAccepted;
        return;
    }
    // ftpaLater keeps the login open until AnswerAuthentication is called with the user's choice.
    answer = ftpaLater;
    // The client may disconnect before the answer comes. The QPointer becomes null when the socket
    // object is destroyed, and the callback then does nothing.
    QPointer<TFtpCtrlSocket> waiting(&client);
    questions_->Ask(client.Number(),
                    LoginQuestionText(PeerText(client.PeerAddress), QString::fromStdString(account->HomeFolder)),
                    [waiting](bool yes) {
                        if (waiting)
                            waiting->AnswerAuthentication(yes);
                    });
}

void TDockhandServer::ValidateWrite(TFtpCtrlSocket &client, bool &allowed)
{
    // The name is looked up again at each request, so a changed write flag or a removed account
    // applies to the client's next write.
    allowed = rules_->MayWrite(client.UserName);
}

bool TDockhandServer::Start()
{
    // Every limit is copied from settings_ at each start, so restarting after a change to
    // Settings() applies it.
    engine_->Addr = settings_.ListenAddress;
    engine_->Port = std::to_string(settings_.Port);
    engine_->MaxClients = settings_.MaxClients;
    engine_->IdleTimeout = settings_.IdleTimeout;
    engine_->LoginTimeout = settings_.LoginTimeout;
    engine_->DataTimeout = settings_.DataTimeout;
    engine_->MaxClientsPerAddress = settings_.MaxPerAddress;
    // Zeroed first, so a range from an earlier Start is not kept where ParsePortRange writes
    // nothing.
    engine_->PassivePortLow = engine_->PassivePortHigh = 0;
    ParsePortRange(settings_.PassivePorts, engine_->PassivePortLow, engine_->PassivePortHigh);
    engine_->ExternalAddress = settings_.ExternalAddress;
    engine_->GbkNames = settings_.GbkNames;
    engine_->RequireTlsLogin = settings_.RequireTls;
    engine_->RequireTlsSessionReuse = settings_.RequireTlsSessionReuse;
    // A failed SetUpTls stops the start only when logins require TLS; otherwise the server listens
    // without TLS.
    if (!SetUpTls() && settings_.RequireTls) {
        // Nobody could log in: say so instead of listening in vain.
        const QString reason = OffersTls(settings_) ? QStringLiteral("TLS is required for login but not available")
                                                    : QString::fromLatin1(kRequireTlsWithoutCertificate);
        log_.Add(liError, QStringLiteral("错误"),
                 QStringLiteral("错误！！！ ") + StartFailureText(settings_.Port, reason));
        emit StartFailed(settings_.Port, reason);
        return false;
    }
    try {
        // Only FtpServerException from the engine is caught here. The TLS notes stay unlogged, and
        // the next SetUpTls clears them.
        engine_->Start();
        log_.Add(liServer, QStringLiteral("地址"),
                 QStringLiteral("服务器响应： 正在监听 %1").arg(QString::fromStdString(ListeningAddress())));
        // std::exchange empties tlsNotes_ and hands back its rows, so each note is logged once,
        // right after the listening row.
        for (const QString &note : std::exchange(tlsNotes_, {}))
            log_.Add(liServer, QStringLiteral("证书"), note);
        return true;
    } catch (const FtpServerException &error) {
        QString reason = QString::fromStdString(error.what());
        log_.Add(liError, QStringLiteral("错误"),
                 QStringLiteral("错误！！！ ") + StartFailureText(settings_.Port, reason));
        emit StartFailed(settings_.Port, reason);
        return false;
    }
}

std::string TDockhandServer::ListeningAddress() const
{
    const std::string &addr = engine_->Addr;
    const std::string host = addr.find(':') == std::string::npos ? addr : "[" + addr + "]";
    return host + ":" + std::to_string(engine_->ListeningPort());
}

bool TDockhandServer::SetUpTls()
{
    // All three are reset first, so a start without TLS leaves no earlier context or fingerprint
    // behind, and TlsFingerprint() then reads empty.
    tlsNotes_.clear();
    engine_->ServerTls.reset();
    tlsFingerprint_.clear();
    if (!OffersTls(settings_))
        return false;
    std::string certFile = settings_.TlsCertFile;
    // A PEM file may hold the key beside the certificate.
    std::string keyFile = settings_.TlsKeyFile.empty() ? certFile : settings_.TlsKeyFile;
    std::string error;
    // Every failure below logs its text and returns false through this lambda.
    auto fail = [this](const std::string &text) {
        log_.Add(liError, QStringLiteral("错误"),
                 QStringLiteral("错误！！！ TLS 不可用：%1").arg(QString::fromStdString(text)));
        return false;
    };
    if (certFile.empty()) {
        // Made once beside the settings file, then reused.
        certFile = SelfSignedCertificateFile();
        keyFile = SelfSignedKeyFile();
        // Both files are made again when either one is missing, so a certificate is never paired
        // with a leftover key.
        if (!QFileInfo::exists(QString::fromStdString(certFile)) ||
            !QFileInfo::exists(QString::fromStdString(keyFile))) {
            const std::string host = QSysInfo::machineHostName().toStdString();
            // The machine's host name goes into the certificate, with "dockhand" used when the
            // name is empty.
            if (!MakeSelfSignedCertificate(certFile, keyFile, host.empty() ? "dockhand" : host, error))
                return fail(error);
            // The row is queued rather than logged, so it follows the start rows.
            tlsNotes_.push_back(
                QStringLiteral("服务器响应： 已生成自签名证书 %1").arg(QString::fromStdString(certFile)));
        }
    }
    try {
        // TlsContext may throw; the catch below sends that through the same failure path.
        TlsContext context = TlsContext::Server();
        if (!context.LoadCertificate(certFile, keyFile, error))
            return fail(error);
        // Only a context that has loaded the certificate and key is given to the engine.
        engine_->ServerTls = std::move(context);
    } catch (const std::exception &e) {
        return fail(e.what());
    }
    // This fingerprint is what the options dialog shows and what the next row logs.
    tlsFingerprint_ = CertificateFileFingerprint(certFile, error);
    // At every start, so that a user can pin the certificate from the log.
    tlsNotes_.push_back(QStringLiteral("服务器响应： TLS 证书 %1，SHA-256 指纹 %2")
                            .arg(QString::fromStdString(certFile), QString::fromStdString(tlsFingerprint_)));
    return true;
}

void TDockhandServer::Stop()
{
    engine_->DisconnectAll();
    engine_->Stop();
}

bool TDockhandServer::Listening() const
{
    return engine_->Active();
}

int TDockhandServer::ListeningPort() const
{
    return engine_->ListeningPort();
}

int TDockhandServer::ClientCount() const
{
    return engine_->ClientCount();
}

void TDockhandServer::StoreSettings()
{
    WriteServerSettings(ini_, settings_);
    // Runs after the settings are written, and both changes stay in memory. The caller writes the
    // file and catches the runtime_error that a failed hash throws.
    accounts_.HashPlainPasswords();
}
