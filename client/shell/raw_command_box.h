#pragma once
#include <QObject>

class ClientContext;
class RemotePane;
class RemoteSession;
class SessionControl;
class TListView;
struct TaskPageWidgets;

// The raw command box on the status page: a line names one of the client's
// own commands (raw_commands.h), which it hands to the face that owns it,
// or goes to the server as typed.
class RawCommandBox : public QObject {
    Q_OBJECT
public:
    RawCommandBox(ClientContext &context, RemoteSession &remote, TaskPageWidgets &widgets, SessionControl &session,
                  RemotePane &pane, QObject *parent = nullptr);

    // "Go", Enter in the box.
    void RunFTPCommandButtonClick();
    // Runs one line as the box does, without touching the box.
    void RunLine(const std::string &line);

    // The local file list, whose rows the upload lines select.
    TListView *LocalFileList = nullptr;
    // Rows of the local file list whose name fits the mask become its selection.
    void SelectLocalRows(const std::string &mask);

private:
    ClientContext &ctx_;
    RemoteSession &remote_;
    TaskPageWidgets &w_;
    SessionControl &session_;
    RemotePane &pane_;
};
