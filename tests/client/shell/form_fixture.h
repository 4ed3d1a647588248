#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <memory>

#include "client/shell/amb_form.h"
#include "client/shell/data_module.h"
#include "common/ini_file.h"
#include "common/platform/recording_services.h"
#include "common/platform/scripted_dialogs.h"
#include "common/program.h"
#include "tests/support/temp_dir.h"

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
