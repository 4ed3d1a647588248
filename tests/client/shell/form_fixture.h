#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QTreeView>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "client/core/client_context.h"
#include "client/local/local_files.h"
#include "client/remote/remote_session.h"
#include "client/shell/amb_form.h"
#include "client/shell/configuration.h"
#include "client/shell/interface_switches.h"
#include "client/transfers/transfers.h"
#include "client/widgets/data_module.h"
#include "client/windows/hint_form.h"
#include "common/ini_file.h"
#include "common/platform/recording_services.h"
#include "common/platform/scripted_dialogs.h"
#include "common/program.h"
#include "tests/support/temp_dir.h"

// The parts of a main window, through the subsystem objects it owns.
template <typename T> T &PartOf(TAMBLForm &form)
{
    T *part = form.findChild<T *>(QString(), Qt::FindDirectChildrenOnly);
    if (!part)
        throw std::logic_error("the window has no such part");
    return *part;
}
inline ClientContext &Context(TAMBLForm &form)
{
    return PartOf<ClientContext>(form);
}
inline MainWidgets &Widgets(TAMBLForm &form)
{
    return PartOf<WindowConfiguration>(form).Context().W;
}
inline MainSettings &Settings(TAMBLForm &form)
{
    return Context(form).Settings;
}
inline InterfaceSwitches &Switches(TAMBLForm &form)
{
    return PartOf<InterfaceSwitches>(form);
}
inline LocalFolder &Local(TAMBLForm &form)
{
    return PartOf<LocalFiles>(form).Folder();
}
inline TransferPlanModel &UploadPlan(TAMBLForm &form)
{
    return PartOf<Transfers>(form).UploadPlan();
}
inline AsyncTaskRegistry &Tasks(TAMBLForm &form)
{
    return PartOf<Transfers>(form).Tasks();
}
inline StatusLogModel &StatusMessages(TAMBLForm &form)
{
    return *static_cast<StatusLogModel *>(Widgets(form).FTPStatusMessage->model());
}
inline THintForm *HintForm(TAMBLForm &form)
{
    return form.findChild<THintForm *>(QString(), Qt::FindDirectChildrenOnly);
}

// A main window in a program folder of its own, with scripted dialogs and
// recorded desktop services.
class FormFixture : public ::testing::Test {
protected:
    FormFixture()
    {
        static char name[] = "AMBL2000";
        static char *argv[] = {name, nullptr};
        InitProgram("AMBL2000", 1, argv);
        setenv("AMBL2000_HOME", home.path().c_str(), 1);
        images = std::make_unique<TAMBLDataModule>();
        ini = std::make_unique<IniFile>(IniPath(), 0600);
    }

    ~FormFixture() override
    {
        forms.clear();
        unsetenv("AMBL2000_HOME");
    }

    std::string IniPath() const { return home.path() + "AMBL2000.INI"; }

    // A new window on the settings object (as at start, before the configuration is loaded).
    TAMBLForm &NewForm()
    {
        forms.push_back(std::make_unique<TAMBLForm>(*images, *ini));
        return *forms.back();
    }

    // Reopens the settings file from disk, as the next process would. The
    // windows made so far keep the object they were given.
    void ReopenIni()
    {
        retired.push_back(std::move(ini));
        ini = std::make_unique<IniFile>(IniPath(), 0600);
    }

    amb::test::TempDir home;
    ScriptedDialogs dialogs;
    ScopedAppDialogs scopedDialogs{dialogs};
    RecordingServices services;
    ScopedAppServices scopedServices{services};
    std::unique_ptr<TAMBLDataModule> images;
    std::vector<std::unique_ptr<IniFile>> retired;
    std::unique_ptr<IniFile> ini;
    std::vector<std::unique_ptr<TAMBLForm>> forms;
};
