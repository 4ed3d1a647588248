#pragma once
#include <QObject>
#include <cstdint>
#include <functional>
#include <string>

#include "client/core/connect_address.h"
#include "client/core/connection_parameters.h"
#include "client/remote/connection_facts.h"
#include "client/remote/engine_events.h"
#include "client/remote/listing_cache_view.h"
#include "client/remote/remote_browser.h"
#include "client/remote/remote_result.h"
#include "client/remote/session_connector.h"

class ClientContext;

// How an upload meets a file of the same name on the server.
enum class UploadKind { Store, Append, Resume };

// The client's one remote session, without widgets: the engine and its
// event hub, the current remote folder and the rows shown of it, the
// in-memory listing cache, the connect routine, and every operation that
// talks to the server. Nothing else in the client calls the engine.
//
// Each operation takes the busy marks it needs for its whole run and
// refuses with RemoteResult::Busy while one of them is held, so a click
// during a running command never starts a second one. The transfer steps
// are the exception: they run inside a transfer that already holds the
// marks (the transfers take them once for a whole batch).
class RemoteSession : public QObject {
    Q_OBJECT
public:
    explicit RemoteSession(ClientContext &context, QObject *parent = nullptr);
    ~RemoteSession() override;

    EngineEvents &Events() { return events_; }
    ListingCacheView &Cache() { return cache_; }
    RemoteBrowser &Browser() { return browser_; }
    const RemoteBrowser &Browser() const { return browser_; }
    SessionConnector &Connector() { return connector_; }
    // The addresses connected to, newest first (the address box shows them).
    AddressHistory &History() { return history_; }

    // The connection as the engine holds it.
    const std::string &Host() const;
    int Port() const;
    bool Connected() const;
    // Bytes moved by the running or last transfer.
    int64_t BytesReceived() const;
    int64_t BytesSent() const;

    // Addresses, user and protection of the connection.
    ConnectionFacts Facts() const;
    // What the engine holds of the connection record's modes now.
    ConnectionParameters ModesInForce() const;
    // The file of certificates the user chose to trust.
    void SetTrustFile(const std::string &path);

    // Connects as the request says, with the connection record's modes, in
    // as many attempts as it allows; 0 once connected.
    int Connect(const ConnectRequest &request);

    // Folders and listings.
    RemoteResult List();
    RemoteResult ChangeFolder(const std::string &target, bool refresh, bool dropCache);
    RemoteResult MakePath(const std::string &path);
    // The selected rows, folders with everything below them.
    RemoteResult DeleteSelection();
    // The selected rows, folders walked to their files.
    RemoteResult CollectSelection(RemoteWalkLists &lists);

    // Entries of the shown folder.
    RemoteResult Rename(const std::string &oldName, const std::string &newName);
    RemoteResult Chmod(const std::string &name, int mode);
    // A line typed by the user, sent as it stands.
    RemoteResult RawCommand(const std::string &line);
    // Keeps an idle connection open.
    RemoteResult KeepAlive();

    // While one lives, the transfer steps send TYPE only when it changes
    // (a queue of files of one kind sends it once).
    class TypeRun {
    public:
        explicit TypeRun(RemoteSession &session);
        ~TypeRun();
        TypeRun(const TypeRun &) = delete;
        TypeRun &operator=(const TypeRun &) = delete;

    private:
        RemoteSession &session_;
    };

    // Transfer steps, inside a transfer that holds the marks. The server's
    // current folder becomes dir (created first when makeMissing).
    RemoteResult EnterFolder(const std::string &dir, bool makeMissing);
    // text: TYPE A; otherwise TYPE I. resume: REST from the local size.
    RemoteResult Download(const std::string &name, const std::string &localPath, int64_t size, bool text, bool resume);
    RemoteResult Upload(UploadKind kind, const std::string &localPath, const std::string &name, int64_t size, bool text,
                        int64_t position);

    // Breaks off what runs on the connection (the transfer, or a wait).
    RemoteResult Abort();
    // Ends an engine wait that runs below the caller.
    void CancelWait();
    // Aborts and closes the connection; nothing is sent.
    RemoteResult Close();
    // Forgets the session's folder, rows and cached listings: the next
    // session (another host, perhaps) starts with nothing of this one.
    void Forget();

signals:
    // A name of the shown folder changed on the server.
    void EntryRenamed(const QString &folder, const QString &oldName, const QString &newName);

private:
    // The settings of the context's connection record that hold for every
    // connection (passive mode, name encoding, security, report level); the
    // address and login come with each connect.
    void ApplyModes();
    // The list mask and the case rule, into the rows and the cache.
    void ApplySettings();
    RemoteResult Guarded(bool &mark, const std::function<void()> &run);
    void SetTransferType(bool text);

    ClientContext &ctx_;
    TFtpEngine engine_;
    EngineEvents events_{engine_};
    ListingCacheView cache_;
    RemoteBrowser browser_;
    AddressHistory history_;
    SessionConnector connector_;
    bool typeRun_ = false;
    int typeSent_ = 0;  // within a TypeRun: the TYPE last sent (1 text, 2 binary), 0 none yet
};
