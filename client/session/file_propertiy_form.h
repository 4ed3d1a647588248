#pragma once
#include <QDialog>
#include <array>

#include "client/remote/permission_mode.h"

class QCheckBox;
class QLineEdit;

// "属性...": the nine permission boxes (owner, group, others by read, write,
// execute), the three "全部" boxes that set a column in every group, and the
// value field, which shows the boxes' mode and ticks them when up to three
// octal digits are typed. "确定 &O" gives the mode, everything else -1.
class TFilePropertiyForm : public QDialog {
    Q_OBJECT
public:
    explicit TFilePropertiyForm(QWidget *parent = nullptr);

    int PermissionMode = -1;

    QCheckBox *Box(int group, int column) const { return boxes_[static_cast<size_t>(group * 3 + column)]; }
    QCheckBox *AllBox(int column) const { return all_[static_cast<size_t>(column)]; }
    QLineEdit *ValueEdit() const { return value_; }

    void BoxClick();
    void AllBoxClick(int column);
    void ValueEdited(const QString &text);
    void OKButtonClick();
    void CancelButtonClick();

private:
    PermissionBoxes Boxes() const;
    void ShowValue();

    std::array<QCheckBox *, 9> boxes_{};
    std::array<QCheckBox *, 3> all_{};
    QLineEdit *value_;
};

// Shows the form modally; the mode chosen, or -1.
int AskPermissionMode(QWidget *parent);
