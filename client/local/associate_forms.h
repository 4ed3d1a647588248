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

// What both association dialogs share: a list of masks, the mask box
// "请输入关联的文件名" that shows what is typed in capitals, and the buttons
// "加入", "删除", "删除所有", "确定" and "放弃". Enter in the mask box adds,
// Delete in the list removes the selected rows, Esc cancels. Changes reach
// the tables only through "确定".
class TMaskListForm : public QDialog {
    Q_OBJECT
public:
    QListWidget *MaskList() const { return list_; }
    QLineEdit *MaskEdit() const { return maskEdit_; }

    // "加入": a row for the typed mask; an empty or known mask (ignoring
    // case) only beeps, one that the table cannot hold is refused with a
    // message and left in the box.
    void AddMask();
    void DeleteSelected();
    void DeleteAll();
    // "确定": the rows replace the table; the dialog closes.
    void ApplyAndClose();

protected:
    // editInPlace: Enter in the list edits the current row's mask.
    TMaskListForm(const char *section, const QString &caption, QSize minimum, bool editInPlace, QWidget *parent);
    // Adds the mask box and buttons below `lists` and keeps the placement
    // in the dialog's section.
    void FinishLayout(QLayout *lists, IniFile &settings);

    virtual QListWidgetItem *AddRow(const QString &mask) = 0;
    virtual void Apply() = 0;
    // Whether the table can store the mask; tells the user why not.
    virtual bool CanStore(const QString &) { return true; }

    QListWidget *list_;
    QLineEdit *maskEdit_;
};

// The file-type dialog (caption "文件关联"): the file-type table as masks
// with icons. `images` is the client's list-view image list, by image index.
class TAssociateForm : public TMaskListForm {
    Q_OBJECT
public:
    static constexpr const char *kSection = "AssociateForm";

    TAssociateForm(FileTypeTables &tables, IniFile &settings, std::vector<QIcon> images, QWidget *parent = nullptr);

    QListWidget *IconList() const { return icons_; }
    QListWidget *AssociationList() const { return list_; }
    int CurrentIcon() const { return currentIcon_; }

protected:
    QListWidgetItem *AddRow(const QString &mask) override;
    void Apply() override;
    // A comma ends the mask in "image.IDX": refused with a message.
    bool CanStore(const QString &mask) override;

private:
    FileTypeTables &tables_;
    std::vector<QIcon> images_;
    QListWidget *icons_;
    QLabel *iconPreview_;
    QLabel *rowPreview_;
    int currentIcon_ = 2;

    QIcon Image(int index) const;
    void ShowLarge(QLabel *preview, int image) const;
    QListWidgetItem *AddRow(const QString &mask, int image);
    void RowEdited(QListWidgetItem *item);
};

// The text-file dialog (caption "文本文件关联"): the text-file masks.
class TTextAssociateForm : public TMaskListForm {
    Q_OBJECT
public:
    static constexpr const char *kSection = "TextAssociateForm";

    TTextAssociateForm(FileTypeTables &tables, IniFile &settings, QWidget *parent = nullptr);

protected:
    QListWidgetItem *AddRow(const QString &mask) override;
    void Apply() override;

private:
    FileTypeTables &tables_;
};
