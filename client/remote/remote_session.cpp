/*
 * Gives the widgets one object through which every server operation runs, built on a single FTP
 * engine shared by the event hub, listing cache, browser and connector. Operations outside a
 * transfer take the context's CommandBusy mark and answer Busy while it is held; the transfer
 * steps (EnterFolder, Download, Upload) take no mark and rely on their caller. Results come back
 * as RemoteResult, with engine exceptions turned into Failed. The connection record's modes and
 * the main settings are copied into the engine and browser at construction and again whenever the
 * context signals a change.
 */
#include "client/remote/remote_session.h"

#include "client/core/client_context.h"
#include "client/ftp/ftp_engine.h"
#include "client/remote/cache_key.h"
#include "client/remote/permission_mode.h"
#include "client/remote/remote_paths.h"

RemoteSession::RemoteSession(ClientContext &context, QObject *parent)
    : QObject(parent), ctx_(context), cache_(context.Settings.RemoteIgnoreCase),
      browser_(engine_, context.Session, cache_), connector_(engine_, context.Session, browser_, history_)
{
    setObjectName(QStringLiteral("RemoteSession"));
    ReportToStatusList(events_, ctx_.Logger);
    // Each listing line the engine reports is fed to the browser, which collects the raw lines of
    // the folder being listed.
    connect(&events_, &EngineEvents::ListItem, this,
            [this](const QString &line) { browser_.AddListingLine(line.toStdString()); });
    ApplyModes();
    connect(&ctx_, &ClientContext::ConnectionChanged, this, &RemoteSession::ApplyModes);
    ApplySettings();
    connect(&ctx_, &ClientContext::SettingsChanged, this, &RemoteSession::ApplySettings);
}

RemoteSession::~RemoteSession()
{
    // Runs in the destructor body, so before any member, engine_ included, is destroyed.
    events_.Release();
}

const std::string &RemoteSession::Host() const
{
    return engine_.Host;
}

int RemoteSession::Port() const
{
    return engine_.Port;
}

bool RemoteSession::Connected() const
{
    return engine_.Connected();
}

int64_t RemoteSession::BytesReceived() const
{
    return engine_.BytesReceived();
}

int64_t RemoteSession::BytesSent() const
{
    return engine_.BytesSent();
}

void RemoteSession::ApplyModes()
{
    const ConnectionParameters &c = ctx_.Connection;
    engine_.Passive = c.Passive;
    engine_.RemoteCharset = c.RemoteCharset;
    engine_.Security = c.Security;
    engine_.ReportLevel = c.ReportLevel;
}

void RemoteSession::SetTrustFile(const std::string &path)
{
    engine_.TrustFile = path;
}

void RemoteSession::ApplySettings()
{
    const MainSettings &s = ctx_.Settings;
    // Computed before the assignments below, which would otherwise make both sides equal.
    const bool changed = browser_.IgnoreCase != s.RemoteIgnoreCase || browser_.ListMask != s.RemoteListMask;
    browser_.IgnoreCase = s.RemoteIgnoreCase;
    browser_.ListMask = s.RemoteListMask;
    cache_.SetIgnoreCase(s.RemoteIgnoreCase);
    // The shown folder follows at once, from the lines it was listed with.
    if (changed && !browser_.RawLines().empty())
        browser_.FillRemoteList();
}

ConnectionFacts RemoteSession::Facts() const
{
    ConnectionFacts facts;
    facts.Host = engine_.Host;
    facts.Port = engine_.Port;
    facts.LocalAddress = PortCommaForm(engine_.LocalAddress());
    facts.ServerAddress = engine_.RemoteAddress().HostText();
    facts.User = engine_.UserID;
    facts.ControlProtected = engine_.ControlProtected();
    facts.DataProtected = engine_.DataProtected();
    return facts;
}

ConnectionParameters RemoteSession::ModesInForce() const
{
    ConnectionParameters modes;
    modes.Passive = engine_.Passive;
    modes.RemoteCharset = engine_.RemoteCharset;
    modes.Security = engine_.Security;
    modes.ReportLevel = engine_.ReportLevel;
    return modes;
}

RemoteResult RemoteSession::Guarded(bool &mark, const std::function<void()> &run)
{
    // A mark already held gives Busy and run is never called; the guard lives until return, so the
    // mark covers all of run. Any std::exception from run becomes Failed with its text.
    BusyGuard hold(mark);
    if (!hold)
        return RemoteResult::Refused();
    try {
        run();
    } catch (const std::exception &e) {
        return RemoteResult::Failure(e.what());
    }
    return RemoteResult::Done();
}

namespace {

// The browser's commands answer with a bool or 0; the engine's refusal has
// already gone to its failure event, so the result names the command.
RemoteResult FromBrowser(bool ok, const char *what)
{
    return ok ? RemoteResult::Done() : RemoteResult::Failure(what);
}

}  // namespace

int RemoteSession::Connect(const ConnectRequest &request)
{
    // The modes are copied again right before connecting, so the engine carries the record's
    // current values even without a ConnectionChanged signal.
    ApplyModes();
    return connector_.ConnectWithRetries(request);
}

RemoteResult RemoteSession::List()
{
    BusyGuard hold(ctx_.Session.CommandBusy);
    if (!hold)
        return RemoteResult::Refused();
    // The held variant answers 0 on success, so only a nonzero answer becomes Failed.
    return FromBrowser(browser_.ListCurrentRemoteDirHeld() == 0, "List");
}

RemoteResult RemoteSession::ChangeFolder(const std::string &target, bool refresh, bool dropCache)
{
    BusyGuard hold(ctx_.Session.CommandBusy);
    if (!hold)
        return RemoteResult::Refused();
    return FromBrowser(browser_.GoRemoteDirHeld(target, refresh, dropCache), "Change Dir");
}

RemoteResult RemoteSession::MakePath(const std::string &path)
{
    BusyGuard hold(ctx_.Session.CommandBusy);
    if (!hold)
        return RemoteResult::Refused();
    return FromBrowser(browser_.MakeRemotePathHeld(path), "Make Dir");
}

RemoteResult RemoteSession::DeleteSelection()
{
    // Only tests the mark; the mark is not taken here.
    if (ctx_.Session.CommandBusy)
        return RemoteResult::Refused();
    return FromBrowser(browser_.DeleteRemoteSelection(), "Delete");
}

RemoteResult RemoteSession::CollectSelection(RemoteWalkLists &lists)
{
    BusyGuard hold(ctx_.Session.CommandBusy);
    if (!hold)
        return RemoteResult::Refused();
    return FromBrowser(browser_.CollectRemoteSelectionHeld(lists), "Walk");
}

RemoteResult RemoteSession::Rename(const std::string &oldName, const std::string &newName)
{
    // Copied before the command so the cache keys below name the folder the rename happened in.
    const std::string dir = ctx_.Session.CurrentRemoteDir;
    RemoteResult result = Guarded(ctx_.Session.CommandBusy, [&] { engine_.Rename(oldName, newName); });
    // Busy means nothing was sent, so the cache stays; after a failed rename the listing is still
    // dropped, since the server's state is then unknown.
    if (result.Status == RemoteResult::Code::Busy)
        return result;
    cache_.DropCachedListing(dir);
    if (!result)
        return result;
    cache_.DropCachedText(CacheKey(dir, oldName));
    // Only the first row with the old name is renamed.
    for (RemoteRow &row : browser_.Rows)
        if (row.Name == oldName) {
            row.Name = newName;
            break;
        }
    emit EntryRenamed(QString::fromStdString(dir), QString::fromStdString(oldName), QString::fromStdString(newName));
    return result;
}

RemoteResult RemoteSession::Chmod(const std::string &name, int mode)
{
    return Guarded(ctx_.Session.CommandBusy, [&] { engine_.DoCommand(ChmodCommand(mode, name)); });
}

RemoteResult RemoteSession::RawCommand(const std::string &line)
{
    return Guarded(ctx_.Session.CommandBusy, [&] { engine_.DoCommand(line); });
}

RemoteResult RemoteSession::KeepAlive()
{
    // Not connected gives Failed without taking the mark or sending NOOP.
    if (!ctx_.Session.SessionOpen || !engine_.Connected())
        return RemoteResult::Failure("Not connected");
    return Guarded(ctx_.Session.CommandBusy, [&] { engine_.DoCommand("NOOP"); });
}

RemoteSession::TypeRun::TypeRun(RemoteSession &session) : session_(session)
{
    session_.typeRun_ = true;
    // Resetting to 0 makes the first transfer step in the run always send TYPE.
    session_.typeSent_ = 0;
}

RemoteSession::TypeRun::~TypeRun()
{
    session_.typeRun_ = false;
}

void RemoteSession::SetTransferType(bool text)
{
    // Inside a TypeRun, three text files then a binary one send TYPE kind 1 once (typeSent_
    // becomes 1, the next two return early), then kind 2 once; outside a run every call sends.
    const int kind = text ? 1 : 2;
    if (typeRun_ && typeSent_ == kind)
        return;
    engine_.SetTransferType(kind);
    if (typeRun_)
        typeSent_ = kind;
}

RemoteResult RemoteSession::EnterFolder(const std::string &dir, bool makeMissing)
{
    // Already there, so no command goes to the server.
    if (SameRemoteDir(dir, ctx_.Session.CurrentRemoteDir))
        return RemoteResult::Done();
    try {
        browser_.ChangeDirTracked(dir);
    } catch (const EFtpError &e) {
        // Without makeMissing a failed change is final; with it the path is made and the change
        // tried once more, a second failure being final.
        if (!makeMissing)
            return RemoteResult::Failure(e.what());
        if (!browser_.MakeRemotePathHeld(dir))
            return RemoteResult::Failure("Make Dir " + dir);
        try {
            browser_.ChangeDirTracked(dir);
        } catch (const EFtpError &again) {
            return RemoteResult::Failure(again.what());
        }
    }
    // Whether or not a folder had to be made, the cached listing of the session's current folder
    // is dropped.
    if (makeMissing)
        cache_.DropCachedListing(ctx_.Session.CurrentRemoteDir);
    return RemoteResult::Done();
}

RemoteResult RemoteSession::Download(const std::string &name, const std::string &localPath, int64_t size, bool text,
                                     bool resume)
{
    try {
        // Allocation is asked for only when the Allocate switch is on, with the caller's size.
        if (ctx_.Switches.Allocate)
            engine_.Allocate(size);
        SetTransferType(text);
        // Resume applies only to binary transfers; a text file is always downloaded whole.
        if (resume && !text)
            engine_.DownloadRestore(name, localPath);
        else
            engine_.Download(name, localPath);
    } catch (const EFtpError &e) {
        // Only EFtpError is turned into Failed; other exceptions pass to the caller.
        return RemoteResult::Failure(e.what());
    }
    return RemoteResult::Done();
}

RemoteResult RemoteSession::Upload(UploadKind kind, const std::string &localPath, const std::string &name, int64_t size,
                                   bool text, int64_t position)
{
    // Starts as Ok and becomes Failed only in the catch, so the cache drop below runs on both
    // outcomes.
    RemoteResult result;
    try {
        if (ctx_.Switches.Allocate)
            engine_.Allocate(size);
        SetTransferType(text);
        switch (kind) {
        case UploadKind::Store: engine_.Upload(localPath, name); break;
        case UploadKind::Append: engine_.UploadAppend(localPath, name); break;
        case UploadKind::Resume: engine_.UploadRestore(localPath, name, position); break;
        }
    } catch (const EFtpError &e) {
        result = RemoteResult::Failure(e.what());
    }
    // Whatever happened, the folder's listing no longer says what is there.
    cache_.DropCachedListing(ctx_.Session.CurrentRemoteDir);
    return result;
}

RemoteResult RemoteSession::Abort()
{
    try {
        engine_.Abort();
    } catch (const std::exception &e) {
        return RemoteResult::Failure(e.what());
    }
    return RemoteResult::Done();
}

void RemoteSession::CancelWait()
{
    engine_.Cancel();
}

RemoteResult RemoteSession::Close()
{
    try {
        engine_.Abort();
        engine_.CloseSocket();
    } catch (const std::exception &e) {
        return RemoteResult::Failure(e.what());
    }
    return RemoteResult::Done();
}

void RemoteSession::Forget()
{
    // The cache and rows go with the folder, so nothing of this session's listings is shown or
    // reused later.
    ctx_.Session.CurrentRemoteDir.clear();
    browser_.Clear();
    cache_.Clear();
}
