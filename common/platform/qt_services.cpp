/*
 * Implements Services with Qt's desktop facilities: beeps, opening files with their default
 * program, starting detached processes, the clipboard, and the help page. ShowHelp builds its
 * address with HelpUrl and then hands it to the installed viewer or to the desktop browser.
 */
#include "common/platform/qt_services.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>

#include "common/program.h"

QtServices::QtServices() : helpPage_(QString::fromStdString(ProgramDataFile("AMBL2000.html")))
{ }

void QtServices::Beep()
{
    QApplication::beep();
}

bool QtServices::OpenWithDefaultProgram(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool QtServices::StartProgram(const QString &program, const QStringList &arguments, const QString &folder)
{
    return QProcess::startDetached(program, arguments, folder);
}

QUrl QtServices::HelpUrl(const QString &keyword) const
{
    // A missing page, or a path that is not a regular file, gives an empty QUrl, which ShowHelp
    // turns into false without opening anything.
    if (!QFileInfo(helpPage_).isFile())
        return {};
    QUrl url = QUrl::fromLocalFile(QFileInfo(helpPage_).absoluteFilePath());
    if (!keyword.isEmpty())
        url.setFragment(keyword);
    return url;
}

bool QtServices::ShowHelp(const QString &keyword)
{
    const QUrl url = HelpUrl(keyword);
    if (url.isEmpty())
        return false;
    if (!helpViewer_)
        return QDesktopServices::openUrl(url);
    // The viewer returns no result, so an installed viewer always counts as success.
    helpViewer_(url);
    return true;
}

QString QtServices::ClipboardText()
{
    return QApplication::clipboard()->text();
}

void QtServices::SetClipboardText(const QString &text)
{
    QApplication::clipboard()->setText(text);
}
