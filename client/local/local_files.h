#pragma once
#include <QIcon>
#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/core/lifecycle.h"
#include "client/local/file_opener.h"
#include "client/local/file_types.h"
#include "client/local/local_folder.h"

class ClientContext;
class LocalPane;
class TextEditors;
class QWidget;
struct LocalPaneWidgets;

// The local side of the client: the local pane (folder tree, file list and
// their commands), the current local folder, the file-type tables and the
// opening of local files by their type, with the two association dialogs.
class LocalFiles : public QObject, public ClientSubsystem {
    Q_OBJECT
public:
    // `images` are the list-view images by index, shown by the file-type dialog.
    LocalFiles(ClientContext &context, LocalPaneWidgets &widgets, const TextEditors &editors, std::vector<QIcon> images,
               QWidget *dialogParent, QObject *parent = nullptr);
    ~LocalFiles() override;

    LocalPane &Pane() { return *pane_; }

    LocalFolder &Folder() { return folder_; }
    FileTypeTables &Tables() { return tables_; }

    // Opens a text file in the built-in viewer, or in the editor when the
    // setting "AllowInternalView" is off; false when the path is unusable.
    bool ViewFile(const std::string &path);
    bool RunFile(const std::string &path);
    // Shows a local file in the built-in web browser.
    void BrowseFile(const std::string &path);
    // The list-view image of an index; an empty icon beyond the list.
    std::function<QIcon(int)> IconSource() const;

    // "可解释文件关联" and "文本文件关联": the modal association dialogs.
    void AssociateFileClick();
    void TextAssociateFileClick();

private:
    // The local side's services on the context (current folder, selection,
    // tree, file types) for the other faces.
    void OfferServices();

    ClientContext &ctx_;
    LocalPaneWidgets &w_;
    QWidget *dialogParent_;
    std::vector<QIcon> images_;
    LocalFolder folder_;
    FileTypeTables tables_;
    FileOpener opener_;
    std::unique_ptr<LocalPane> pane_;
};
