/*
 * Turns a line typed in the status page's command box into one client action. The Go button and
 * Enter in the combo box both reach RunFTPCommandButtonClick, which records the line in the
 * history, clears the box and passes the line to RunLine. RunLine classifies the line with
 * MatchRawCommand and hands it to the session control, the remote session or the remote pane. A
 * line that needs a connection is dropped without a message while no session is open or a command
 * is busy. Transfer lines only select rows and then log that they are not available.
 */
#include "client/shell/raw_command_box.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "client/core/client_context.h"
#include "client/remote/remote_paths.h"
#include "client/remote/remote_session.h"
#include "client/session/raw_commands.h"
#include "client/session/remote_pane.h"
#include "client/session/session_control.h"
#include "client/widgets/list_view.h"
#include "client/widgets/main_widgets.h"

RawCommandBox::RawCommandBox(ClientContext &context, RemoteSession &remote, TaskPageWidgets &widgets,
                             SessionControl &session, RemotePane &pane, QObject *parent)
    : QObject(parent), ctx_(context), remote_(remote), w_(widgets), session_(session), pane_(pane)
{
    setObjectName(QStringLiteral("RawCommandBox"));
    // Either widget may be missing; a null pointer leaves that trigger unconnected.
    if (w_.RunFTPCommandButton)
        connect(w_.RunFTPCommandButton, &QPushButton::clicked, this, &RawCommandBox::RunFTPCommandButtonClick);
    if (w_.CommandComboBox98 && w_.CommandComboBox98->lineEdit())
        connect(w_.CommandComboBox98->lineEdit(), &QLineEdit::returnPressed, this,
                &RawCommandBox::RunFTPCommandButtonClick);
}

void RawCommandBox::RunFTPCommandButtonClick()
{
    QComboBox *box = w_.CommandComboBox98;
    if (!box)
        return;
    const QString line = box->currentText();
    // A blank or whitespace-only line is neither recorded nor run.
    if (line.trimmed().isEmpty())
        return;
    // The history keeps the line as typed; repeats stay.
    if (box->count() >= 200)
        box->removeItem(0);
    box->addItem(line);
    box->setEditText(QString());
    RunLine(line.toStdString());
}

void RawCommandBox::RunLine(const std::string &line)
{
    const RawCommandMatch match = MatchRawCommand(line);
    // Ready means a session is open and no command is running.
    const bool ready = ctx_.Session.SessionOpen && !ctx_.Session.CommandBusy;
    if (match.NeedsConnection && !ready)
        return;
    switch (match.Command) {
    case RawCommand::Address: session_.ConnectFromAddress(line); return;
    case RawCommand::ClearAddressHistory: session_.ClearConnecHistory(); return;
    case RawCommand::RemoteUp: pane_.FTPListviewUpMoveToolButtonClick(); return;
    case RawCommand::GoDir:
        // A GoDir line without an argument does nothing.
        if (!match.Argument.empty())
            remote_.ChangeFolder(match.Argument, true, false);
        return;
    case RawCommand::Refresh: pane_.FTPListViewRefreshToolButtonClick(); return;
    case RawCommand::ClearCache:
        // After the cache is emptied the remote list is filled again, so it no longer shows cached
        // rows.
        remote_.Cache().Clear();
        remote_.Browser().FillRemoteList();
        return;
    case RawCommand::Select: pane_.SelectRemoteRows(match.Argument); return;
    case RawCommand::SendToServer:
        // A refusal is logged by the failure handler; the pane stays.
        if (remote_.RawCommand(line))
            pane_.FTPListViewRefreshToolButtonClick();
        return;
    case RawCommand::Upload:
    case RawCommand::AsyncUpload:
    // Upload lines select local rows and download, run, view and edit lines select remote rows.
    // They then leave the switch and, like unmatched commands, end at the status log line below.
    case RawCommand::SyncUpload: SelectLocalRows(match.Argument); break;
    case RawCommand::AsyncDownload:
    case RawCommand::SyncDownload:
    case RawCommand::Download:
    case RawCommand::Run:
    case RawCommand::View:
    case RawCommand::Edit: pane_.SelectRemoteRows(match.Argument); break;
    default: break;
    }
    // The local pane, the site table and the transfers take these once they exist.
    ctx_.LogStatus(0, QStringLiteral("\"%1\": not available yet").arg(QString::fromStdString(line)));
}

void RawCommandBox::SelectLocalRows(const std::string &mask)
{
    // Without an assigned local list nothing is selected.
    if (LocalFileList)
        SelectRowsByMask(*LocalFileList, mask);
}
