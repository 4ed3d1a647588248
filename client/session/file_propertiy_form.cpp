/*
 * Builds the "属性..." permission dialog and keeps its checkboxes and its octal value field in step.
 * The nine group boxes live in boxes_ at index group*3+column, and the three "全部" boxes live in
 * all_ by column. A click on any box rewrites the field through ShowValue, and digits typed into
 * the field tick the group boxes. OK stores PermissionValue of the boxes in PermissionMode, and
 * Cancel stores -1. AskPermissionMode runs the dialog modally and returns that field.
 */
#include "client/session/file_propertiy_form.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

TFilePropertiyForm::TFilePropertiyForm(QWidget *parent) : QDialog(parent), value_(new QLineEdit(this))
{
    setObjectName(QStringLiteral("FilePropertiyForm"));
    setWindowTitle(QStringLiteral("属性..."));
    auto *column = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("设置 FTP 文件属性..."), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    auto *note = new QLabel(QStringLiteral("注意：有些 FTP 服务器不支持设置文件属性，您的登录帐号也可能不允许修改属性。"
                                           "“可执行”属性通常是保留的，只应设置在无害的文件上。"),
                            this);
    note->setWordWrap(true);
    column->addWidget(note);

    auto *grid = new QGridLayout;
    static const char *const groups[] = {"登陆者", "用户组", "公用", "全部"};
    static const char *const columns[] = {"只读", "只写", "可执行"};
    // Row 0 holds the column headings in grid columns 1..3; column 0 is left for the group names.
    for (int c = 0; c < 3; ++c)
        grid->addWidget(new QLabel(QString::fromUtf8(columns[c]), this), 0, c + 1);
    for (int g = 0; g < 4; ++g) {
        grid->addWidget(new QLabel(QString::fromUtf8(groups[g]), this), g + 1, 0);
        for (int c = 0; c < 3; ++c) {
            auto *box = new QCheckBox(this);
            box->setObjectName(QStringLiteral("PermissionBox%1%2").arg(g).arg(c));
            box->setAccessibleName(QString::fromUtf8(groups[g]) + QString::fromUtf8(columns[c]));
            grid->addWidget(box, g + 1, c + 1);
            // Grid rows 1..3 are the three groups and go into boxes_. For example, group 2, column
            // 1 lands at index 7. Grid row 4 is "全部" and goes into all_.
            if (g < 3) {
                boxes_[static_cast<size_t>(g * 3 + c)] = box;
                connect(box, &QCheckBox::clicked, this, &TFilePropertiyForm::BoxClick);
            } else {
                all_[static_cast<size_t>(c)] = box;
                connect(box, &QCheckBox::clicked, this, [this, c] { AllBoxClick(c); });
            }
        }
    }
    column->addLayout(grid);

    auto *valueRow = new QHBoxLayout;
    valueRow->addWidget(new QLabel(QStringLiteral("人工设置属性值（数字）："), this));
    value_->setObjectName(QStringLiteral("PermissionValueEdit"));
    // Accepts zero to three octal digits, so an empty field is a valid state while typing.
    value_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-7]{0,3}")), value_));
    // textEdited fires only on user edits, not on setText, so ShowValue writing the field does not
    // loop back into ValueEdited.
    connect(value_, &QLineEdit::textEdited, this, &TFilePropertiyForm::ValueEdited);
    valueRow->addWidget(value_);
    column->addLayout(valueRow);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *ok = new QPushButton(QStringLiteral("确定 &O"), this);
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("取消 &C"), this);
    connect(ok, &QPushButton::clicked, this, &TFilePropertiyForm::OKButtonClick);
    connect(cancel, &QPushButton::clicked, this, &TFilePropertiyForm::CancelButtonClick);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    column->addLayout(buttons);

    // Read and write for everyone to start with.
    for (int c : {0, 1}) {
        // setChecked does not emit clicked, so AllBoxClick is called by hand to copy the column to
        // every group and write the value.
        all_[static_cast<size_t>(c)]->setChecked(true);
        AllBoxClick(c);
    }
}

PermissionBoxes TFilePropertiyForm::Boxes() const
{
    PermissionBoxes boxes{};
    for (size_t i = 0; i < boxes.size(); ++i)
        boxes[i] = boxes_[i]->isChecked();
    return boxes;
}

void TFilePropertiyForm::ShowValue()
{
    value_->setText(QString::number(PermissionValue(Boxes())));
}

void TFilePropertiyForm::BoxClick()
{
    ShowValue();
}

void TFilePropertiyForm::AllBoxClick(int column)
{
    // The group boxes are set with setChecked, which emits no clicked, so BoxClick is not
    // re-entered. ShowValue runs once at the end.
    const bool on = all_[static_cast<size_t>(column)]->isChecked();
    for (int g = 0; g < 3; ++g)
        Box(g, column)->setChecked(on);
    ShowValue();
}

void TFilePropertiyForm::ValueEdited(const QString &text)
{
    PermissionBoxes boxes{};
    // On text the parser rejects, the boxes stay as they were. The "全部" boxes are never updated
    // from the field.
    if (!PermissionBoxesFromText(text.toStdString(), boxes))
        return;
    for (size_t i = 0; i < boxes.size(); ++i)
        boxes_[i]->setChecked(boxes[i]);
}

void TFilePropertiyForm::OKButtonClick()
{
    // The mode is read from the boxes, not from the field's text.
    PermissionMode = PermissionValue(Boxes());
    accept();
}

void TFilePropertiyForm::CancelButtonClick()
{
    // Closing the dialog any other way also leaves PermissionMode at its initial -1.
    PermissionMode = -1;
    reject();
}

int AskPermissionMode(QWidget *parent)
{
    TFilePropertiyForm form(parent);
    // The result of exec is ignored; PermissionMode alone carries the outcome.
    form.exec();
    return form.PermissionMode;
}
