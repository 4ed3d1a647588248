#include "client/local/local_files.h"

#include "client/local/associate_forms.h"
#include "client/session/client_context.h"
#include "common/program.h"

LocalFiles::LocalFiles(ClientContext &context, LocalPaneWidgets &widgets, const TextEditors &editors,
                       std::vector<QIcon> images, QWidget *dialogParent, QObject *parent)
    : QObject(parent), ctx_(context), w_(widgets), dialogParent_(dialogParent), images_(std::move(images)),
      tables_(ProgramPath()), opener_(editors)
{
    setObjectName(QStringLiteral("LocalFiles"));
    if (!tables_.LoadFileTables())
        ctx_.LogStatus(0, QString::fromUtf8("无法读取文件类型表：") + QString::fromStdString(tables_.Folder()));
}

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
    TAssociateForm dialog(tables_, ctx_.Ini, images_, dialogParent_);
    dialog.exec();
}

void LocalFiles::TextAssociateFileClick()
{
    TTextAssociateForm dialog(tables_, ctx_.Ini, dialogParent_);
    dialog.exec();
}
