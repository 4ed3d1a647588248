#include "client/widgets/data_module.h"

#include <QApplication>
#include <QStandardPaths>
#include <QStyle>

#include "common/platform/themed_icon.h"

namespace {

// Freedesktop names for the historical image indexes of the list views.
const char *const kListViewImages[] = {
    "text-x-generic",  // 0 plain file
    "folder",  // 1 folder
    "text-x-generic",  // 2 text
    "application-x-executable",  // 3 program
    "text-x-script",  // 4 command file
    "application-x-sharedlib",  // 5 library, driver, data
    "help-browser",  // 6 help
    "image-x-generic",  // 7 picture
    "text-x-generic-template",  // 8 temporary file
    "text-x-preview",  // 9
    "text-x-script",  // 10 source
    "text-x-script",  // 11 header
    "x-office-document-template",  // 12
    "x-office-spreadsheet",  // 13 spreadsheet
    "text-html",  // 14 web page
    "x-office-document",  // 15 printable document
    "audio-x-generic",  // 16 sound and video
    "x-office-address-book",  // 17 index and message
    "x-office-presentation",  // 18 presentation, welcome text
    "package-x-generic",  // 19 archive
    "x-office-document",  // 20 word processing
};

}  // namespace

TAMBLDataModule::TAMBLDataModule(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("AMBLDataModule"));
    // Without a desktop theme (bare window managers, the offscreen platform)
    // the pictures come from the Adwaita theme.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QStringLiteral("hicolor")) {
        QStringList paths = QIcon::themeSearchPaths();
        for (const QString &folder : QStandardPaths::locateAll(
                 QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory))
            if (!paths.contains(folder))
                paths.append(folder);
        QIcon::setThemeSearchPaths(paths);
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    }
    for (const char *name : kListViewImages)
        listView_.push_back(Themed(name));
}

QIcon TAMBLDataModule::ListViewIcon(int index) const
{
    if (index < 0 || index >= ListViewIconCount())
        index = 0;
    return listView_[static_cast<size_t>(index)];
}

std::vector<QIcon> TAMBLDataModule::StatusMessageIcons() const
{
    return {Themed("dialog-information"), Themed("network-transmit-receive"), Themed("emblem-synchronizing")};
}

QIcon TAMBLDataModule::Themed(const char *name)
{
    const QIcon icon = ThemedIcon(name);
    return icon.isNull() ? QApplication::style()->standardIcon(QStyle::SP_FileIcon) : icon;
}
