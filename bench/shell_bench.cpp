// Speed of the main window's busy paths: status lines logged into the
// visible list (with its trimming), plan rows added with their duplicate
// check, and the configuration written and read.
#include <QApplication>
#include <QTreeView>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "client/core/client_context.h"
#include "client/shell/amb_form.h"
#include "client/transfers/transfers.h"
#include "client/widgets/data_module.h"
#include "common/ini_file.h"
#include "common/program.h"

namespace {

// Steady-clock time since `since`, unaffected by changes to the system clock.
double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char **argv)
{
    // The platform is picked when QApplication is built, so this must come first; offscreen lets
    // the window be shown with no display, while a platform the caller already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Line buffering makes each figure appear as soon as it is printed, even when output goes to a
    // pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    InitProgram("AMBL2000", argc, argv);
    char folder[] = "/tmp/shell-bench-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    // mkdtemp filled in the X's of `folder` in place; its path is handed on through the
    // environment so that what the program looks up there lives in this throwaway folder.
    setenv("AMBL2000_HOME", folder, 1);

    TAMBLDataModule images;
    IniFile ini(std::string(folder) + "/AMBL2000.INI", 0600);
    TAMBLForm form(images, ini);
    form.LoadConfiguration();
    form.show();
    ClientContext &ctx = *form.findChild<ClientContext *>();
    TransferPlanModel &plan = form.findChild<Transfers *>()->UploadPlan();
    // The model behind the status tree, found by its object name; its row count after logging
    // shows how many of the lines the trimming kept.
    const QAbstractItemModel &statusList = *form.findChild<QTreeView *>(QStringLiteral("FTPStatusMessage"))->model();

    const int lines = 100000;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < lines; ++i)
        ctx.LogStatus(1, QStringLiteral("150 Opening BINARY mode data connection for file %1").arg(i));
    // Lets whatever the logging left to the event loop run inside the measured time.
    QCoreApplication::processEvents();
    double s = Seconds(start);
    std::printf("status lines logged into the shown list: %d in %.3f s, %.0f lines/s, %d kept\n", lines, s, lines / s,
                statusList.rowCount());

    const int rows = 50000;
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < rows; ++i)
        plan.AddRow({"file" + std::to_string(i) + ".dat", "/home/user/site/", 0, "2026-12-12", "1"});
    s = Seconds(start);
    std::printf("plan rows added with their duplicate check: %d in %.3f s, %.0f rows/s\n", rows, s, rows / s);

    const int masks = 2000;
    start = std::chrono::steady_clock::now();
    int added = 0;
    for (int i = 0; i < masks; ++i)
        added += plan.AddRow({"*" + std::to_string(i) + "?.zip", "/home/user/site/", 0, "", ""});
    s = Seconds(start);
    std::printf("plan rows with wildcard names against %d rows: %d in %.3f s, %.0f rows/s\n", rows, masks, s,
                masks / s);

    start = std::chrono::steady_clock::now();
    const int saves = 20;
    // Each round writes the form's settings and then the file, so the figure covers both; the
    // total is divided by the 20 rounds, e.g. 0.5 s gives 25.0 ms each.
    for (int i = 0; i < saves; ++i) {
        form.SaveConfiguration();
        ini.UpdateFile();
    }
    s = Seconds(start);
    std::printf("configuration saved with a %d-row upload plan: %.1f ms each\n", plan.Count(), s * 1000 / saves);

    // The plan is emptied first, so the count printed after the load is what came back from the
    // saved configuration.
    plan.Clear();
    start = std::chrono::steady_clock::now();
    form.LoadConfiguration();
    s = Seconds(start);
    std::printf("configuration loaded with a %d-row upload plan: %.1f ms\n", plan.Count(), s * 1000);

    std::string cleanup = std::string("rm -rf ") + folder;
    // A failed removal makes the exit status 1.
    return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
