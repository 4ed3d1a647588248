/*
 * TestServer starts one of two FTP servers as a child process and learns its port. For dockhand
 * the process object reports it. For pyftpdlib the port is parsed from the server's startup line.
 * TransferWindow is parameterised by Peer and owns two temporary folders plus the server, and Open
 * must run before anything else. Open starts the server over root and creates a form through
 * FormFixture. It sets the login, turns off per-file messages, sound and task auto-clear, connects
 * to /pub and points the local pane at the local folder. The accessors reach parts of that form,
 * and the selection helpers drive the list views as a user would.
 */
#pragma once
// A main window (offscreen, scripted dialogs) connected to dockhand or to
// pyftpdlib on 127.0.0.1, with a local folder of its own and the helpers
// the transfer tests share.
#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <memory>
#include <random>

#include "client/local/local_file_model.h"
#include "client/local/local_pane.h"
#include "client/remote/cache_key.h"
#include "client/remote/remote_session.h"
#include "client/session/remote_pane.h"
#include "client/session/session_control.h"
#include "client/transfers/file_transfers.h"
#include "client/widgets/list_view.h"
#include "tests/client/shell/form_fixture.h"
#include "tests/server/app/dockhand_process.h"
#include "tests/support/child_process.h"
#include "tests/support/random_bytes.h"

enum class Peer { Dockhand, Pyftpd };

// Gives each parameterised instance a readable suffix instead of its index.
inline std::string PeerName(const testing::TestParamInfo<Peer> &info)
{
    return info.param == Peer::Dockhand ? "dockhand" : "pyftpdlib";
}

using amb::test::RandomBytes;

// One FTP server over a root folder, user "ann" with password "pw".
class TestServer {
public:
    TestServer(Peer peer, const std::string &root)
    {
        if (peer == Peer::Dockhand) {
            dockhand_ = std::make_unique<DockhandProcess>(
                root, std::vector<std::string>{"--write", "--user", "ann", "--password", "pw"});
            // Returns early, so only one of the two process pointers is ever set.
            port_ = dockhand_->Port();
            return;
        }
        pyftpd_ = std::make_unique<amb::test::ChildProcess>(std::vector<std::string>{
            amb::test::systemPython(), std::string(AMB_SOURCE_DIR) + "/tests/support/pyftpd_server.py", "--root", root,
            "--user", "ann", "--password", "pw"});
        std::string line;
        // Blocks until the child prints its listening line, which also carries the port. If the
        // line never comes, construction fails with an exception.
        if (!pyftpd_->waitForLine("listening on", &line))
            throw std::runtime_error("pyftpdlib did not start");
        // The port is the text after the last ':', so a line ending in ":40123" gives 40123.
        port_ = std::stoi(line.substr(line.rfind(':') + 1));
    }
    int Port() const { return port_; }
    // dockhand only: its log, where every command shows.
    DockhandProcess *Dockhand() { return dockhand_.get(); }

private:
    std::unique_ptr<DockhandProcess> dockhand_;
    std::unique_ptr<amb::test::ChildProcess> pyftpd_;
    int port_ = 0;
};

class TransferWindow : public FormFixture, public testing::WithParamInterface<Peer> {
protected:
    // Starts the server of the parameter (dockhand without one) over the
    // files already written below root, and connects a window to /pub.
    void Open(Peer peer = Peer::Dockhand)
    {
        server = std::make_unique<TestServer>(peer, root.path());
        form = &NewForm();
        ClientContext &ctx = Context(*form);
        ctx.Connection.User = "ann";
        ctx.Connection.Password = "pw";
        ctx.Switches.DownloadFileMessage = false;
        ctx.Switches.UploadFileMessage = false;
        ctx.Switches.AutoClearTasks = false;
        ctx.Switches.Sound = false;
        // An ASSERT in a void helper returns only from Open. The calling test goes on after a
        // failed connection unless it checks for fatal failures.
        ASSERT_TRUE(PartOf<SessionControl>(*form).ConnectFromAddress(
            "ftp://127.0.0.1:" + std::to_string(server->Port()) + "/pub"));
        Pane().SetCurrentDirectory(local.path());
    }

    ClientContext &Ctx() { return Context(*form); }
    FileTransfers &Files() { return PartOf<Transfers>(*form).Files(); }
    TaskMonitorModel &TaskRows() { return PartOf<Transfers>(*form).TaskRows(); }
    LocalPane &Pane() { return PartOf<LocalFiles>(*form).Pane(); }
    RemoteSession &Remote() { return PartOf<RemoteSession>(*form); }

    void SelectRemote(const std::string &name)
    {
        // Row i of the browser's Rows is selected as row i of the list view's model, so both must
        // be in the same order.
        const auto &rows = Remote().Browser().Rows;
        QItemSelectionModel *selection = Widgets(*form).FTPListView->selectionModel();
        selection->clearSelection();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].Name == name)
                selection->select(Widgets(*form).FTPListView->model()->index(static_cast<int>(i), 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // Exactly one match is required: a missing name fails here, and so does a name listed
        // twice.
        ASSERT_EQ(selection->selectedRows().size(), 1) << name;
    }

    void SelectLocal(const std::string &name)
    {
        // Re-lists the directory first, so files written since the last listing show up as rows.
        Pane().ListLocalFiles(Pane().CurrentDirectory());
        LocalFileModel &model = Pane().Model();
        for (int i = 0; i < model.rowCount(); ++i)
            if (model.Row(i).Name == name) {
                Pane().SelectRows({i});
                return;
            }
        // Reached only when no row had the name.
        FAIL() << "no local row " << name;
    }

    // The texts of the message boxes asked so far, in order.
    std::vector<QString> Messages() const
    {
        std::vector<QString> texts;
        // Only message and choice dialogs are kept. Other kinds of questions are skipped.
        for (const DialogQuestion &q : dialogs.Questions())
            if (q.kind == DialogKind::Message || q.kind == DialogKind::Choice)
                texts.push_back(q.text);
        return texts;
    }

    // The task rows as "name|status|state".
    std::vector<std::string> TaskRowTexts()
    {
        std::vector<std::string> rows;
        for (int i = 0; i < TaskRows().Count(); ++i) {
            const auto &r = TaskRows().RowAt(i);
            rows.push_back(r.Name + "|" + r.Status + "|" + std::to_string(r.State));
        }
        return rows;
    }

    // access with F_OK tests whether the path exists, not whether it can be read or written.
    bool Exists(const std::string &path) const { return ::access(path.c_str(), F_OK) == 0; }

    amb::test::TempDir root;
    amb::test::TempDir local;
    std::unique_ptr<TestServer> server;
    // Set by Open and null until then, so every accessor needs Open to have run.
    TAMBLForm *form = nullptr;
};
