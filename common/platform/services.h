#pragma once
#include "common/platform/app_slot.h"

#include <QString>
#include <QStringList>

// What the programs ask of the desktop around them. The windows use
// QtServices; tests put RecordingServices in its place.
class Services {
public:
    virtual ~Services() = default;

    virtual void Beep() = 0;
    // Opens a file or folder with the program the desktop has for it; false
    // when the desktop cannot.
    virtual bool OpenWithDefaultProgram(const QString &path) = 0;
    // Starts a program that runs on by itself, in the given working folder;
    // false when it cannot be started.
    virtual bool StartProgram(const QString &program, const QStringList &arguments, const QString &folder) = 0;
    // Shows the help page at the topic named by keyword; does nothing and
    // gives false when the help page is missing or cannot be shown.
    virtual bool ShowHelp(const QString &keyword) = 0;
    virtual QString ClipboardText() = 0;
    virtual void SetClipboardText(const QString &text) = 0;
};

// The services of the process: QtServices unless others were put in place.
// For use on the GUI thread.
Services &AppServices();
// Puts services in place (nullptr brings back the Qt ones) and returns those
// that were in place before; the caller keeps ownership.
Services *SetAppServices(Services *services);
using ScopedAppServices = ScopedAppObject<Services, SetAppServices>;
