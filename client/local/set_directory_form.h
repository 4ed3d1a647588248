#pragma once
#include <QDialog>
#include <string>

#include "client/local/local_volumes.h"

class IniFile;
class QLabel;
class QLineEdit;
class QPushButton;
class TDirTree;

// The directory chooser: a folder tree, the chosen path and an edit with
// completion where a path can be typed (a missing folder is offered to be
// created). "完成" returns the tree's folder; "退出" and Esc give up.
class TSetDirectoryForm : public QDialog {
    Q_OBJECT
public:
    static constexpr const char *kSection = "SetDirectoryForm";

    explicit TSetDirectoryForm(IniFile &settings, QWidget *parent = nullptr, VolumeSource volumes = SystemVolumes);

    // The folder the tree starts at.
    void SetPath(const std::string &path);
    // The tree's folder ("?" when none is selected).
    std::string Path() const;
    bool Completed() const { return completed_; }

    TDirTree &DirTree() { return *tree_; }
    QLineEdit &PathEdit() { return *edit_; }

    void DirTreeChange();
    void PathEditReturn();
    void DoneButtonClick();
    void QuitButtonClick();
    void BrowseButtonClick();

private:
    TDirTree *tree_;
    QLabel *pathLabel_;
    QLineEdit *edit_;
    bool completed_ = false;
};

// Shows the chooser modally starting at path; true, with the chosen folder
// in path, when the user pressed "完成".
bool ChooseDirectory(std::string &path, IniFile &settings, QWidget *parent = nullptr,
                     VolumeSource volumes = SystemVolumes);
