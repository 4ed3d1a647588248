#pragma once
#include <QIcon>
#include <QObject>
#include <vector>

// The shared pictures of the client's windows: the list-view images by the
// index that rows and the file-type table use (0 plain file, 1 folder, 2 and
// above file types), the icons of the status message kinds, and the icons
// of toolbar buttons and menu entries. Created before the main window.
class TAMBLDataModule : public QObject {
    Q_OBJECT
public:
    explicit TAMBLDataModule(QObject *parent = nullptr);

    // A list-view image; an index beyond the list gives the plain file image.
    QIcon ListViewIcon(int index) const;
    int ListViewIconCount() const { return static_cast<int>(listView_.size()); }
    // The icons of the status message kinds 0, 1 and 2.
    std::vector<QIcon> StatusMessageIcons() const;
    // A themed icon by its freedesktop name, with a standard picture of the
    // style as the fallback when the theme lacks it.
    static QIcon Themed(const char *name);

private:
    std::vector<QIcon> listView_;
};
