#pragma once
#include <QDialog>
#include <QIcon>
#include <vector>

class FileTypeTables;
class IniFile;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// The file-type dialog (caption "文件关联"): edits the file-type table as
// a list of masks with icons. Changes reach the table only through "确定".
// `images` is the client's list-view image list, by image index.
class TAssociateForm : public QDialog {
    Q_OBJECT
public:
    static constexpr const char *kSection = "AssociateForm";

    TAssociateForm(FileTypeTables &tables, IniFile &settings, std::vector<QIcon> images, QWidget *parent = nullptr);

    QListWidget *IconList() const { return icons_; }
    QListWidget *AssociationList() const { return associations_; }
    QLineEdit *MaskEdit() const { return maskEdit_; }
    int CurrentIcon() const { return currentIcon_; }

    // "加入": a row with the typed mask and the current icon; an empty or
    // known mask only beeps.
    void AddMask();
    void DeleteSelected();
    void DeleteAll();
    // "确定": the rows become the file-type table; the dialog closes.
    void ApplyAndClose();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FileTypeTables &tables_;
    std::vector<QIcon> images_;
    QListWidget *icons_;
    QListWidget *associations_;
    QLineEdit *maskEdit_;
    QLabel *iconPreview_;
    QLabel *rowPreview_;
    int currentIcon_ = 2;

    QIcon Image(int index) const;
    void ShowLarge(QLabel *preview, int image) const;
    QListWidgetItem *AddRow(const QString &mask, int image);
    void RowEdited(QListWidgetItem *item);
};

// The text-file dialog (caption "文本文件关联"): edits the text-file masks.
class TTextAssociateForm : public QDialog {
    Q_OBJECT
public:
    static constexpr const char *kSection = "TextAssociateForm";

    TTextAssociateForm(FileTypeTables &tables, IniFile &settings, QWidget *parent = nullptr);

    QListWidget *MaskList() const { return masks_; }
    QLineEdit *MaskEdit() const { return maskEdit_; }

    void AddMask();
    void DeleteSelected();
    void DeleteAll();
    // "确定": the list becomes the text-file mask list; the dialog closes.
    void ApplyAndClose();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FileTypeTables &tables_;
    QListWidget *masks_;
    QLineEdit *maskEdit_;
};
