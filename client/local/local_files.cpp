/*
 * Builds and wires the local side. It loads the file-type tables from the program folder, creates
 * the pane, and publishes folder and file-type services on the shared context as lambdas that call
 * into this object and its pane. The pane is declared last among the members, so it is destroyed
 * first, before the tables, opener and folder it may use.
 */
#include "client/local/local_files.h"

#include "client/core/client_context.h"
#include "client/local/associate_forms.h"
#include "client/local/local_file_model.h"
#include "client/local/local_pane.h"
#include "client/windows/web_browse_form.h"
#include "common/program.h"

#include <QUrl>

LocalFiles::LocalFiles(ClientContext &context, LocalPaneWidgets &widgets, const TextEditors &editors,
                       std::vector<QIcon> images, QWidget *dialogParent, QObject *parent)
    : QObject(parent), ctx_(context), w_(widgets), dialogParent_(dialogParent), images_(std::move(images)),
      tables_(ProgramPath()), opener_(editors)
{
    setObjectName(QStringLiteral("LocalFiles"));
    // A failed load is logged but is not fatal; the unreadable table keeps its defaults.
    if (!tables_.LoadFileTables())
        ctx_.LogStatus(0, QString::fromUtf8("无法读取文件类型表：") + QString::fromStdString(tables_.Folder()));
    // Created after tables_ and opener_ are ready, because the pane receives *this.
    pane_ = std::make_unique<LocalPane>(ctx_, w_, *this, editors, dialogParent_);
    // The configuration and other parts set the current folder here; the
    // pane shows it.
    connect(&folder_, &LocalFolder::directoryChanged, pane_.get(), &LocalPane::FollowFolder);
    OfferServices();
}

void LocalFiles::OfferServices()
{
    LocalPane &pane = *pane_;
    LocalFolderService &local = ctx_.Local;
    // These lambdas hold references to the pane and to this object, so they are valid only while
    // this object lives.
    local.CurrentDirectory = [&pane] { return pane.CurrentDirectory(); };
    local.SetCurrentDirectory = [&pane](const std::string &folder) { pane.SetCurrentDirectory(folder); };
    local.RowCount = [&pane] { return pane.Model().rowCount(); };
    local.SelectedRows = [&pane] { return pane.SelectedRows(); };
    local.ReloadLocalTree = [&pane] { pane.ReloadLocalTree(); };
    local.ChooseDirectory = [&pane](std::string &folder) { return pane.ChooseDirectory(folder); };
    FileTypeService &types = ctx_.FileTypes;
    types.IsTextFile = [this](const std::string &name) { return tables_.IsTextFile(name); };
    types.FileTypeIcon = [this](const std::string &name) { return tables_.FileTypeIcon(name); };
    // Hands out the bounds-checked image lookup.
    types.IconImage = IconSource();
}

LocalFiles::~LocalFiles() = default;

bool LocalFiles::ViewFile(const std::string &path)
{
    // The switch is read at each use, so the options dialog and the
    // configuration need not tell the opener.
    opener_.SetAllowInternalView(ctx_.Settings.AllowInternalView);
    return opener_.ViewFile(path);
}

bool LocalFiles::RunFile(const std::string &path)
{
    return opener_.RunFile(path);
}

void LocalFiles::AssociateFileClick()
{
    // The dialog receives tables_ itself together with the ini and the list-view images.
    TAssociateForm dialog(tables_, ctx_.Ini, images_, dialogParent_);
    dialog.exec();
}

void LocalFiles::TextAssociateFileClick()
{
    TTextAssociateForm dialog(tables_, ctx_.Ini, dialogParent_);
    dialog.exec();
}

void LocalFiles::BrowseFile(const std::string &path)
{
    TWebBrowseForm browser(ctx_.Ini, ProgramPath() + "URL.txt", dialogParent_);
    // The local path is turned into a file URL before navigating.
    browser.Navigate(QUrl::fromLocalFile(QString::fromStdString(path)).toString());
    browser.exec();
}

std::function<QIcon(int)> LocalFiles::IconSource() const
{
    return [this](int index) {
        // A negative or too-large index gives a null QIcon instead of reading past the vector.
        return index >= 0 && static_cast<size_t>(index) < images_.size() ? images_[static_cast<size_t>(index)]
                                                                         : QIcon();
    };
}
