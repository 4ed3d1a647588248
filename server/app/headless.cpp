/*
 * Runs the FTP server without a window, serving either one folder named on the command line or the
 * accounts and settings of the window's settings file. RunHeadless parses and checks the options,
 * raises the descriptor limit, and routes SIGINT and SIGTERM into a socket pair that the event
 * loop watches. Serve builds the log and the server, lays the options over the loaded settings,
 * starts listening and prints the listening line, then runs the loop until a signal drains the
 * sessions. After the loop it stops the server, lets the cut sessions log their end, and writes
 * the last batched rows.
 */
#include "server/app/headless.h"

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "common/ini_file.h"
#include "common/paths.h"
#include "common/program.h"
#include "common/texts.h"
#include "server/app/dockhand_server.h"
#include "server/app/server_log.h"
#include "server/app/server_settings.h"
#include "server/engine/ftp_command_line.h"
#include "server/engine/ftp_server.h"

namespace {

// Each unset optional keeps the value already in the settings, because ApplyNetworkOptions and
// Serve only overwrite what is set.
struct HeadlessOptions {
    std::optional<std::string> Addr;  // unset: the settings file's, "::" by default (IPv6 and IPv4)
    std::optional<int> Port;  // without --root: the settings file's port when not given
    std::string Root;  // empty: accounts and settings come from the settings file
    // Empty means the anonymous names with any password; User, Password and Write are filled only
    // when --root is given.
    std::string User;
    std::string Password;
    bool Write = false;
    // With --root, ServeRoot turns an unset value into 0; otherwise an unset value keeps the
    // settings file's value.
    std::optional<int> MaxClients;
    // Unset: the settings file's values (with --root: the engine's defaults).
    std::optional<int> IdleTimeout;
    std::optional<int> LoginTimeout;
    std::optional<int> DataTimeout;
    std::optional<int> MaxPerAddr;
    std::optional<std::string> PassivePorts;
    std::optional<std::string> ExternalAddr;
    std::optional<bool> GbkNames;
    // When --tls-cert comes without --tls-key, TlsKey is set to an empty string rather than left
    // unset, so it replaces a key file named in the settings.
    std::optional<std::string> TlsCert;
    std::optional<std::string> TlsKey;
    std::optional<bool> RequireTls;
    // The parser sets this only to false and sets RequireTls and MakeTlsCertificate only to true,
    // so a flag can switch its setting one way but never undo the other.
    std::optional<bool> RequireTlsReuse;
    std::optional<bool> MakeTlsCertificate;
    int StopTimeout = 10;  // seconds that running transfers get at a stop
};

// The network options into the settings that the window keeps too.
void ApplyNetworkOptions(const HeadlessOptions &options, TServerSettings &settings)
{
    // value_or keeps every setting that the command line leaves unset, so giving only
    // --idle-timeout 60 changes IdleTimeout alone. Port and MaxClients are not handled here; Serve
    // sets them.
    settings.ListenAddress = options.Addr.value_or(settings.ListenAddress);
    settings.IdleTimeout = options.IdleTimeout.value_or(settings.IdleTimeout);
    settings.LoginTimeout = options.LoginTimeout.value_or(settings.LoginTimeout);
    settings.DataTimeout = options.DataTimeout.value_or(settings.DataTimeout);
    settings.MaxPerAddress = options.MaxPerAddr.value_or(settings.MaxPerAddress);
    settings.PassivePorts = options.PassivePorts.value_or(settings.PassivePorts);
    settings.ExternalAddress = options.ExternalAddr.value_or(settings.ExternalAddress);
    settings.GbkNames = options.GbkNames.value_or(settings.GbkNames);
    settings.TlsCertFile = options.TlsCert.value_or(settings.TlsCertFile);
    settings.TlsKeyFile = options.TlsKey.value_or(settings.TlsKeyFile);
    settings.RequireTls = options.RequireTls.value_or(settings.RequireTls);
    settings.RequireTlsSessionReuse = options.RequireTlsReuse.value_or(settings.RequireTlsSessionReuse);
    settings.MakeTlsCertificate = options.MakeTlsCertificate.value_or(settings.MakeTlsCertificate);
}

// A self-pipe: the signal handler writes to end 1, and a QSocketNotifier on end 0 wakes the event
// loop. Both ends stay -1 until RunHeadless creates the socket pair, which happens before any
// handler is installed.
int signalPipe[2] = {-1, -1};

void OnStopSignal(int)
{
    // Only write(2) is called here because it is async-signal-safe. The byte's value is never
    // looked at, and a failed write is ignored because any byte already waiting still wakes the
    // loop.
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// The flush sends the line out at once even when stdout is a pipe or a file, which is why the
// "listening" line comes out ahead of any batched rows.
void PrintLine(const std::string &line)
{
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Returns nullopt both for text that is not an integer and for values outside the inclusive range:
// with 0 and 65535 as bounds, "70000", "-1" and "" all fail, while "0" gives 0.
std::optional<int> NumberIn(const QString &text, int low, int high)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < low || n > high)
        return std::nullopt;
    return n;
}

std::optional<HeadlessOptions> ParseOptions(const QCoreApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("dockhand, the FTP server of AMBL2000. Without --headless it opens its window."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption headless(QStringLiteral("headless"), QStringLiteral("Run without a window."));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any free port)."),
                                  QStringLiteral("N"));
    const QCommandLineOption root(QStringLiteral("root"),
                                  QStringLiteral("Folder that clients see as \"/\" (without it: the accounts "
                                                 "and settings of FTPServer.INI in the program folder)."),
                                  QStringLiteral("DIR"));
    const QCommandLineOption addr(QStringLiteral("addr"),
                                  QStringLiteral("Address to listen on, IPv4 or IPv6 (default ::, both families)."),
                                  QStringLiteral("A"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("The one account's name."),
                                  QStringLiteral("NAME"));
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("The one account's password."),
                                      QStringLiteral("PW"));
    const QCommandLineOption write(QStringLiteral("write"),
                                   QStringLiteral("Allow uploads, deletions, renames and new folders."));
    const QCommandLineOption maxClients(QStringLiteral("max-clients"),
                                        QStringLiteral("Most clients at once (default: no limit)."),
                                        QStringLiteral("N"));
    const QCommandLineOption idleTimeout(QStringLiteral("idle-timeout"),
                                         QStringLiteral("Seconds without a command before a client is "
                                                        "disconnected (default 300, 0: never)."),
                                         QStringLiteral("S"));
    const QCommandLineOption loginTimeout(QStringLiteral("login-timeout"),
                                          QStringLiteral("Seconds to log in (default 60, 0: no limit)."),
                                          QStringLiteral("S"));
    const QCommandLineOption dataTimeout(
        QStringLiteral("data-timeout"),
        QStringLiteral("Seconds for a data connection to come or to move (default 30, 0: no limit)."),
        QStringLiteral("S"));
    const QCommandLineOption maxPerAddr(QStringLiteral("max-per-addr"),
                                        QStringLiteral("Most connections from one address (default: no limit)."),
                                        QStringLiteral("N"));
    const QCommandLineOption passivePorts(QStringLiteral("passive-ports"),
                                          QStringLiteral("Ports for passive data connections (default: any)."),
                                          QStringLiteral("LO-HI"));
    const QCommandLineOption externalAddr(QStringLiteral("external-addr"),
                                          QStringLiteral("IPv4 address that PASV announces (behind NAT)."),
                                          QStringLiteral("A"));
    const QCommandLineOption nameEncoding(
        QStringLiteral("name-encoding"),
        QStringLiteral("Names on the wire until a client sends OPTS UTF8 ON: utf-8 (default) or gbk."),
        QStringLiteral("E"));
    const QCommandLineOption tls(QStringLiteral("tls"),
                                 QStringLiteral("Offer TLS with a self-signed certificate, made once in the program "
                                                "folder (without it or --tls-cert, TLS is not offered)."));
    const QCommandLineOption tlsCert(QStringLiteral("tls-cert"),
                                     QStringLiteral("Offer TLS with this certificate, PEM."), QStringLiteral("FILE"));
    const QCommandLineOption tlsKey(QStringLiteral("tls-key"),
                                    QStringLiteral("Private key of the certificate, PEM (default: the certificate "
                                                   "file)."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption requireTls(QStringLiteral("require-tls"),
                                        QStringLiteral("Refuse logins before AUTH TLS (needs --tls or --tls-cert)."));
    const QCommandLineOption noTlsReuse(QStringLiteral("no-tls-reuse"),
                                        QStringLiteral("Let protected data connections start TLS sessions of their "
                                                       "own (by default they must resume the control "
                                                       "connection's)."));
    const QCommandLineOption stopTimeout(QStringLiteral("stop-timeout"),
                                         QStringLiteral("Seconds that running transfers get to end at SIGTERM or "
                                                        "SIGINT before they are cut (default 10)."),
                                         QStringLiteral("S"));
    parser.addOptions({headless,     port,        root,         addr,        user,       password,     write,
                       maxClients,   idleTimeout, loginTimeout, dataTimeout, maxPerAddr, passivePorts, externalAddr,
                       nameEncoding, tls,         tlsCert,      tlsKey,      requireTls, noTlsReuse,   stopTimeout});
    // QCommandLineParser::process ends the program itself for --help, --version and unknown
    // options, so the code after it only sees a known set of options.
    parser.process(app);  // prints help or an unknown option and exits

    HeadlessOptions options;
    // Each check prints one message and returns nullopt, and RunHeadless turns that into exit
    // status 2.
    auto fail = [](const std::string &message) -> std::optional<HeadlessOptions> {
        std::fprintf(stderr, "dockhand: %s\n", message.c_str());
        return std::nullopt;
    };
    if (!parser.positionalArguments().isEmpty())
        return fail("unexpected argument " + parser.positionalArguments().first().toStdString());
    if (parser.isSet(port)) {
        options.Port = NumberIn(parser.value(port), 0, 65535);
        if (!options.Port)
            return fail("--port needs a number from 0 to 65535");
    }
    if (parser.isSet(addr)) {
        options.Addr = parser.value(addr).toStdString();
        if (const std::string fault = ListenAddressFault(*options.Addr); !fault.empty())
            return fail(fault);
    }
    if (parser.isSet(root)) {
        // With --root the settings file is not read, so no port could come from it. Because --port
        // is parsed above, an explicit --port 0 counts as given.
        if (!options.Port)
            return fail("--root needs --port");
        options.Root = AddBackslash(parser.value(root).toStdString());
        struct stat st { };
        // stat follows symbolic links, so a link that points to a folder is accepted.
        if (stat(options.Root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return fail("--root " + parser.value(root).toStdString() + " is not a folder");
        // The two isSet results differ exactly when one of the pair is given without the other.
        if (parser.isSet(user) != parser.isSet(password))
            return fail("--user and --password go together");
        options.User = parser.value(user).toStdString();
        options.Password = parser.value(password).toStdString();
        options.Write = parser.isSet(write);
    } else if (parser.isSet(user) || parser.isSet(password) || parser.isSet(write)) {
        return fail("--user, --password and --write go with --root");
    }
    if (parser.isSet(maxClients)) {
        const std::optional<int> most = NumberIn(parser.value(maxClients), 0, 1000000);
        if (!most)
            return fail("--max-clients needs a number");
        options.MaxClients = *most;
    }
    // Pairs each option with the field it fills so the four numeric checks share one loop. The
    // message uses the option's first name, for example "--login-timeout needs a number".
    const std::pair<const QCommandLineOption *, std::optional<int> *> numbers[] = {
        {&idleTimeout, &options.IdleTimeout},
        {&loginTimeout, &options.LoginTimeout},
        {&dataTimeout, &options.DataTimeout},
        {&maxPerAddr, &options.MaxPerAddr},
    };
    for (const auto &[option, value] : numbers) {
        if (!parser.isSet(*option))
            continue;
        *value = NumberIn(parser.value(*option), 0, 1000000);
        // value points into options, so the assignment above has already filled the field; here
        // nullopt means the text was rejected.
        if (!*value)
            return fail("--" + option->names().first().toStdString() + " needs a number");
    }
    if (parser.isSet(passivePorts)) {
        options.PassivePorts = parser.value(passivePorts).toStdString();
        if (const std::string fault = PassivePortsFault(*options.PassivePorts); !fault.empty())
            return fail(fault);
    }
    if (parser.isSet(externalAddr)) {
        options.ExternalAddr = parser.value(externalAddr).toStdString();
        if (const std::string fault = ExternalAddressFault(*options.ExternalAddr); !fault.empty())
            return fail(fault);
    }
    if (parser.isSet(nameEncoding)) {
        bool gbk = false;
        if (!ParseNameEncoding(parser.value(nameEncoding).toStdString(), gbk))
            return fail("--name-encoding needs utf-8 or gbk");
        options.GbkNames = gbk;
    }
    // The check runs before --tls-cert is read, so a key given alone is refused and never silently
    // ignored.
    if (parser.isSet(tlsKey) && !parser.isSet(tlsCert))
        return fail("--tls-key goes with --tls-cert");
    if (parser.isSet(tlsCert)) {
        options.TlsCert = parser.value(tlsCert).toStdString();
        options.TlsKey = parser.isSet(tlsKey) ? parser.value(tlsKey).toStdString() : std::string();
    }
    if (parser.isSet(tls))
        options.MakeTlsCertificate = true;
    if (parser.isSet(requireTls))
        options.RequireTls = true;
    if (parser.isSet(stopTimeout)) {
        const std::optional<int> seconds = NumberIn(parser.value(stopTimeout), 0, 3600);
        if (!seconds)
            return fail("--stop-timeout needs a number of seconds from 0 to 3600");
        options.StopTimeout = *seconds;
    }
    if (parser.isSet(noTlsReuse))
        options.RequireTlsReuse = false;
    return options;
}

// Every session holds a few descriptors; allow as many as the system lets us.
void RaiseDescriptorLimit()
{
    // Lifts only the soft limit, up to the hard limit, which needs no privilege. A failure of
    // either call keeps the old limit and is not reported.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

bool IsAnonymousName(const std::string &user)
{
    // The comparison ignores case, so "anonymous", "Anonymous" and "ftp" all match.
    const std::string name = UpperAscii(user);
    return name == "ANONYMOUS" || name == "FTP";
}

// With --root: one folder for everybody, and either the anonymous logins
// with any password or the one account of --user and --password.
class TRootAccount final : public TAccountRules {
public:
    // Only a reference is kept: the options must outlive the object. In ServeRoot both live until
    // Serve returns.
    explicit TRootAccount(const HeadlessOptions &options) : options_(options) { }

    std::optional<TServerAccount> Find(const std::string &name) const override
    {
        // Without --user only the two anonymous names are known; with --user the name must match
        // it exactly, with case counted.
        const bool known = options_.User.empty() ? IsAnonymousName(name) : name == options_.User;
        if (!known)
            return std::nullopt;
        TServerAccount account;
        account.CanWrite = options_.Write;
        account.HomeFolder = options_.Root;
        return account;
    }

    // Anonymous logins skip the password check. With --user the password must match exactly, and
    // Find then checks the name, so a right password under a wrong name still fails.
    std::optional<TServerAccount> Authenticate(const std::string &user, const std::string &password) const override
    {
        if (!options_.User.empty() && password != options_.Password)
            return std::nullopt;
        return Find(user);
    }

    // Writing needs both a known name and --write.
    bool MayWrite(const std::string &user) const override { return Find(user).has_value() && options_.Write; }

private:
    const HeadlessOptions &options_;
};

// The rows of the log on standard output, gathered and written together at
// most kPublishMs after the first of them (and at stop), with the log file:
// a busy server makes one write per sink, not one per row.
class BatchedLogOutput {
public:
    // Rows that arrive before Start pile up in pending_ without starting the timer; the first
    // Write sends them all after the "listening" line.
    explicit BatchedLogOutput(TServerLog &log) : log_(log)
    {
        timer_.setSingleShot(true);
        timer_.setInterval(TServerLog::kPublishMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Write(); });
        QObject::connect(&log_, &TServerLog::RowAdded, [this](const TLogRow &row) {
            // Each row becomes one line of time, type and message separated by spaces, passed
            // through PrintableText before it is queued.
            pending_ += PrintableText((row.Time + ' ' + row.Type + ' ' + row.Message).toStdString());
            pending_ += '\n';
            // Only the first row after a write starts the single-shot timer. Later rows join that
            // batch, so no row waits longer than kPublishMs.
            if (started_ && !timer_.isActive())
                timer_.start();
        });
    }

    // Rows come out once the "listening" line, always the first, is out.
    void Start()
    {
        started_ = true;
        Write();
    }

    void Write()
    {
        // Stopping the timer lets a direct call at Start or at stop take the whole batch, and the
        // next row starts a fresh interval.
        timer_.stop();
        if (!pending_.empty()) {
            // Lines printed through stdio, such as the "listening" line, must leave the stdio
            // buffer before the raw write so they keep their order.
            std::fflush(stdout);
            // One write(2) for all of it; when nobody reads standard output
            // any more, the log file still has the rows.
            WriteFully(STDOUT_FILENO, pending_);
            pending_.clear();
        }
        // The log file is flushed on every call, even when nothing was pending for stdout.
        log_.Flush();
    }

private:
    TServerLog &log_;
    QTimer timer_;
    std::string pending_;
    bool started_ = false;
};

// At SIGINT or SIGTERM: no new clients; sessions end once their transfers
// have, and whatever still runs after `seconds` is cut. Then the loop ends.
// A second signal ends it at once.
void StopWhenSignalled(QSocketNotifier &stopSignals, TDockhandServer &server, int seconds)
{
    // Using the server as the context object disconnects the slot when the server is destroyed.
    QObject::connect(&stopSignals, &QSocketNotifier::activated, &server, [&server, seconds] {
        char bytes[16];
        // Reads up to 16 bytes at once, so signals that arrive before the loop wakes count as one.
        [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], bytes, sizeof bytes);
        // A drain already running means this is a second signal, so the loop ends now.
        if (server.Engine().Draining()) {
            QCoreApplication::quit();
            return;
        }
        auto finishWhenIdle = [&server](int count) {
            if (count == 0)
                QCoreApplication::quit();
        };
        // The connection is made before Drain so no change of the client count is missed.
        QObject::connect(&server, &TDockhandServer::ClientCountChanged, &server, finishWhenIdle);
        // The timer ends the loop after the stop timeout even if sessions remain; with 0 seconds
        // it fires on the next pass of the loop.
        QTimer::singleShot(seconds * 1000, &server, [] { QCoreApplication::quit(); });
        server.Engine().Drain();
        // With no clients left no count change would ever arrive, so the current count is checked
        // once by hand.
        finishWhenIdle(server.ClientCount());
    });
}

// Logs as the window logs: every row on standard output and in the log
// file. Nobody is there to confirm logins. Serves until SIGINT or SIGTERM.
int Serve(QCoreApplication &app, const HeadlessOptions &options, IniFile &ini, const TAccountRules *rules)
{
    TServerLog log(QString::fromStdString(ProgramPath() + "FTPServer.log"));
    TDockhandServer server(ini, log, nullptr);
    if (rules)
        server.SetAccountRules(*rules);
    // The log takes its on/off state from the settings' DisplayMessage value.
    log.SetEnabled(server.Settings().DisplayMessage);
    BatchedLogOutput output(log);
    QObject::connect(&log, &TServerLog::LogFileFailed,
                     [](const QString &error) { std::fprintf(stderr, "dockhand: %s\n", qPrintable(error)); });
    QString failure;
    // The error text is kept for the message printed if Start returns false.
    QObject::connect(&server, &TDockhandServer::StartFailed,
                     [&failure](int, const QString &error) { failure = error; });
    // With --root, Port is always set; without it, an unset port keeps the settings file's value.
    if (options.Port)
        server.Settings().Port = *options.Port;
    if (options.MaxClients)
        server.Settings().MaxClients = *options.MaxClients;
    ApplyNetworkOptions(options, server.Settings());
    // A reference into the settings, used after Start for the listening and failure lines.
    const std::string &addr = server.Settings().ListenAddress;
    // Refused before listening, with the same status 2 as other bad options, because nobody could
    // log in.
    if (server.Settings().RequireTls && !OffersTls(server.Settings())) {
        // Nobody could log in.
        std::fprintf(stderr, "dockhand: --require-tls needs --tls-cert FILE or --tls\n");
        return 2;
    }
    if (!server.Start()) {
        // Flushes any rows logged during the failed start before the error is printed.
        log.Flush();
        std::fprintf(stderr, "dockhand: cannot listen on %s:%d: %s\n", addr.c_str(), server.Settings().Port,
                     qPrintable(failure));
        return 1;
    }
    // ListeningPort gives the port actually bound, so with --port 0 the line shows the port the
    // system chose.
    PrintLine("dockhand listening on " + addr + ":" + std::to_string(server.ListeningPort()));
    // Rows are released only after the listening line so that line always comes first.
    output.Start();
    QSocketNotifier stopSignals(signalPipe[0], QSocketNotifier::Read);
    StopWhenSignalled(stopSignals, server, options.StopTimeout);
    // The event loop's status becomes the program's exit status; Serve returns 1 and 2 for its own
    // failures.
    const int status = app.exec();
    // Order matters: Stop cuts the sessions, the posted events let them log their goodbyes and
    // delete themselves, and only then is the last batch written.
    server.Stop();
    // The sessions cut just now say goodbye in the log before it is written.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    output.Write();
    PrintLine("dockhand stopped");
    return status;
}

// One folder with at most one account, all from the command line; no
// settings are read from the settings file.
int ServeRoot(QCoreApplication &app, HeadlessOptions options)
{
    // An IniFile with an empty name stands for no settings file; the server then uses its default
    // settings.
    IniFile noFile("");
    TRootAccount account(options);
    // MaxClients becomes 0 when --max-clients is absent, which the help text describes as no
    // limit.
    options.MaxClients = options.MaxClients.value_or(0);  // no limit unless asked for
    return Serve(app, options, noFile, &account);
}

// The accounts and settings of the window's settings file.
int ServeSettingsFile(QCoreApplication &app, const HeadlessOptions &options)
{
    IniFile ini(ServerSettingsFileName(), kServerSettingsMode);
    // LoadError holds an errno value, which strerror turns into the message.
    if (ini.LoadError() != 0) {
        std::fprintf(stderr, "dockhand: cannot read %s: %s\n", ini.FileName().c_str(), std::strerror(ini.LoadError()));
        return 1;
    }
    return Serve(app, options, ini, nullptr);
}

}  // namespace

// Only exact matches count, anywhere on the command line, so "--help" asks for no window, while a
// form such as "--port=21" never does.
bool IsHeadlessCommandLine(int argc, char **argv)
{
    // Asking for the usage or the version never opens a window.
    for (int i = 1; i < argc; ++i) {
        for (const char *option : {"--headless", "--help", "-h", "--help-all", "-?", "--version", "-v"}) {
            if (std::strcmp(argv[i], option) == 0)
                return true;
        }
    }
    return false;
}

// A server's event loop wakes itself for every deferred step of a session:
// Qt's own dispatcher merges those wake-ups, GLib's writes each one. The
// local time of log rows would read the zone file again for every row
// unless TZ names it.
void TuneProcessForServing()
{
    // Must run before QCoreApplication is constructed, because the event dispatcher is chosen
    // then; this is why RunHeadless calls it first.
    qputenv("QT_NO_GLIB", "1");
    // A TZ the user set is left alone, and TZ is set only when /etc/localtime exists.
    if (qEnvironmentVariableIsEmpty("TZ") && QFileInfo::exists(QStringLiteral("/etc/localtime")))
        qputenv("TZ", ":/etc/localtime");
}

int RunHeadless(int argc, char **argv)
{
    TuneProcessForServing();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("dockhand"));
    QCoreApplication::setApplicationVersion(QStringLiteral(AMB_VERSION));
    const std::optional<HeadlessOptions> options = ParseOptions(app);
    if (!options)
        return 2;
    // Runs after parsing, so --help and bad options exit without touching the limit.
    RaiseDescriptorLimit();

    // The pair is created before the handlers are installed, so a handler never writes to
    // descriptor -1. SOCK_CLOEXEC keeps both ends out of any child process.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        std::perror("dockhand: socketpair");
        return 1;
    }
    struct sigaction action { };
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // sa_flags stays zero, so system calls that a signal interrupts are not restarted
    // automatically.
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    // An empty Root means --root was absent, since --root always yields a non-empty path that
    // passed the folder check.
    return options->Root.empty() ? ServeSettingsFile(app, *options) : ServeRoot(app, *options);
}
