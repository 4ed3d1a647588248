#pragma once
#include <QIcon>
#include <QObject>
#include <string>
#include <vector>

#include "client/local/file_opener.h"
#include "client/local/file_types.h"
#include "client/local/local_folder.h"
#include "client/session/lifecycle.h"

class ClientContext;
class TextEditors;
class QWidget;
struct LocalPaneWidgets;

// The local side of the client: the current local folder, the file-type
// tables and the opening of local files by their type, with the two
// association dialogs.
class LocalFiles : public QObject, public ClientSubsystem {
    Q_OBJECT
public:
    // `images` are the list-view images by index, shown by the file-type dialog.
    LocalFiles(ClientContext &context, LocalPaneWidgets &widgets, const TextEditors &editors, std::vector<QIcon> images,
               QWidget *dialogParent, QObject *parent = nullptr);

    LocalFolder &Folder() { return folder_; }
    FileTypeTables &Tables() { return tables_; }

    // Opens a text file in the built-in viewer, or in the editor when the
    // setting "AllowInternalView" is off; false when the path is unusable.
    bool ViewFile(const std::string &path);
    bool RunFile(const std::string &path);

    // "可解释文件关联" and "文本文件关联": the modal association dialogs.
    void AssociateFileClick();
    void TextAssociateFileClick();

private:
    ClientContext &ctx_;
    LocalPaneWidgets &w_;
    QWidget *dialogParent_;
    std::vector<QIcon> images_;
    LocalFolder folder_;
    FileTypeTables tables_;
    FileOpener opener_;
};
