#include "client/local/associate_forms.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/local/file_types.h"
#include "common/ini_file.h"
#include "common/platform/services.h"
#include "common/platform/window_geometry.h"
#include "common/texts.h"

namespace {

constexpr int kImageRole = Qt::UserRole;
constexpr int kAcceptedTextRole = Qt::UserRole + 1;  // the mask before an edit in place

QString UpperMask(const QString &text) { return QString::fromStdString(UpperAscii(text.toStdString())); }

bool SameMask(const QString &a, const QString &b) { return UpperMask(a) == UpperMask(b); }

// Whether a row other than `except` holds the mask, ignoring case.
bool ListHoldsMask(const QListWidget &list, const QString &mask, const QListWidgetItem *except = nullptr) {
    for (int i = 0; i < list.count(); ++i) {
        const QListWidgetItem *item = list.item(i);
        if (item != except && SameMask(item->text(), mask))
            return true;
    }
    return false;
}

// What is typed into the mask box appears in capitals.
void UpperCaseAsTyped(QLineEdit *edit) {
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString &text) {
        const QString upper = UpperMask(text);
        if (upper != text) {
            const int position = edit->cursorPosition();
            edit->setText(upper);
            edit->setCursorPosition(position);
        }
    });
}

void DeleteSelectedRows(QListWidget *list) { qDeleteAll(list->selectedItems()); }

// A push button that Enter never presses by accident: Enter belongs to the
// mask box and to editing in place.
QPushButton *Button(const QString &text, QWidget *parent) {
    auto *button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    return button;
}

bool IsKey(QEvent *event, std::initializer_list<int> keys) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

struct EditRow {
    QLineEdit *edit;
    QPushButton *add;
    QPushButton *remove;
    QPushButton *removeAll;
    QPushButton *ok;
    QPushButton *cancel;
};

// The mask box with its label and the buttons shared by both dialogs.
EditRow MakeEditRow(QDialog *dialog, QVBoxLayout *layout) {
    EditRow row{new QLineEdit(dialog),
                Button(QStringLiteral("加入"), dialog),
                Button(QStringLiteral("删除"), dialog),
                Button(QStringLiteral("删除所有"), dialog),
                Button(QStringLiteral("确定"), dialog),
                Button(QStringLiteral("放弃"), dialog)};
    UpperCaseAsTyped(row.edit);
    auto *editLine = new QHBoxLayout;
    editLine->addWidget(new QLabel(QStringLiteral("请输入关联的文件名"), dialog));
    editLine->addWidget(row.edit, 1);
    editLine->addWidget(row.add);
    layout->addLayout(editLine);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(row.remove);
    buttons->addWidget(row.removeAll);
    buttons->addStretch(1);
    buttons->addWidget(row.ok);
    buttons->addWidget(row.cancel);
    layout->addLayout(buttons);
    QObject::connect(row.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return row;
}

QLabel *Preview(QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setFixedSize(40, 40);
    label->setAlignment(Qt::AlignCenter);
    label->setFrameShape(QFrame::StyledPanel);
    return label;
}

}  // namespace

// TAssociateForm -------------------------------------------------------------

TAssociateForm::TAssociateForm(FileTypeTables &tables, IniFile &settings, std::vector<QIcon> images, QWidget *parent)
    : QDialog(parent), tables_(tables), images_(std::move(images)), icons_(new QListWidget(this)),
      associations_(new QListWidget(this)), iconPreview_(Preview(this)), rowPreview_(Preview(this)) {
    setObjectName(QLatin1String(kSection));
    setWindowTitle(QStringLiteral("文件关联"));
    setMinimumSize(470, 361);

    icons_->setViewMode(QListView::IconMode);
    icons_->setMovement(QListView::Static);
    icons_->setResizeMode(QListView::Adjust);
    icons_->setIconSize(QSize(16, 16));
    icons_->setGridSize(QSize(36, 40));
    icons_->setSelectionMode(QAbstractItemView::SingleSelection);
    for (int image = 2; image < static_cast<int>(images_.size()); ++image) {
        auto *item = new QListWidgetItem(Image(image), QString::number(image - 2), icons_);
        item->setData(kImageRole, image);
    }
    connect(icons_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *item) {
        if (!item)
            return;
        currentIcon_ = item->data(kImageRole).toInt();
        ShowLarge(iconPreview_, currentIcon_);
    });
    icons_->setCurrentRow(0);

    associations_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    associations_->setEditTriggers(QAbstractItemView::EditKeyPressed);
    associations_->installEventFilter(this);
    for (const auto &line : tables_.ImageTable())
        AddRow(QString::fromStdString(FileTypeTables::LineMask(line)),
               std::max(0, FileTypeTables::LineImageIndex(line)));
    connect(associations_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *item) {
        if (item)
            ShowLarge(rowPreview_, item->data(kImageRole).toInt());
        else
            rowPreview_->clear();
    });
    connect(associations_, &QListWidget::itemChanged, this, &TAssociateForm::RowEdited);

    auto *layout = new QVBoxLayout(this);
    auto *lists = new QGridLayout;
    lists->addWidget(new QLabel(QStringLiteral("图标"), this), 0, 0, 1, 2);
    lists->addWidget(new QLabel(QStringLiteral("关联文件"), this), 0, 2, 1, 2);
    lists->addWidget(icons_, 1, 0);
    lists->addWidget(iconPreview_, 1, 1, Qt::AlignTop);
    lists->addWidget(associations_, 1, 2);
    lists->addWidget(rowPreview_, 1, 3, Qt::AlignTop);
    lists->setColumnStretch(0, 1);
    lists->setColumnStretch(2, 1);
    layout->addLayout(lists, 1);
    const EditRow row = MakeEditRow(this, layout);
    maskEdit_ = row.edit;
    connect(row.edit, &QLineEdit::returnPressed, this, &TAssociateForm::AddMask);
    connect(row.add, &QPushButton::clicked, this, &TAssociateForm::AddMask);
    connect(row.remove, &QPushButton::clicked, this, &TAssociateForm::DeleteSelected);
    connect(row.removeAll, &QPushButton::clicked, this, &TAssociateForm::DeleteAll);
    connect(row.ok, &QPushButton::clicked, this, &TAssociateForm::ApplyAndClose);

    KeepWindowGeometry(*this, settings, kSection);
}

// An index beyond the image list shows as a plain file, as in the panes.
QIcon TAssociateForm::Image(int index) const {
    if (images_.empty())
        return QIcon();
    return images_[index >= 0 && index < static_cast<int>(images_.size()) ? static_cast<size_t>(index) : 0];
}

void TAssociateForm::ShowLarge(QLabel *preview, int image) const { preview->setPixmap(Image(image).pixmap(32, 32)); }

QListWidgetItem *TAssociateForm::AddRow(const QString &mask, int image) {
    const QSignalBlocker quiet(associations_);
    auto *item = new QListWidgetItem(Image(image), mask, associations_);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    item->setData(kImageRole, image);
    item->setData(kAcceptedTextRole, mask);
    return item;
}

void TAssociateForm::AddMask() {
    const QString mask = maskEdit_->text();
    if (mask.isEmpty() || ListHoldsMask(*associations_, mask)) {
        AppServices().Beep();
        return;
    }
    associations_->setCurrentItem(AddRow(mask, currentIcon_));
    maskEdit_->clear();
}

// An edit in place that names a mask some row already has (its own old
// text too), or leaves the mask empty, is undone.
void TAssociateForm::RowEdited(QListWidgetItem *item) {
    const QString text = item->text();
    const QString accepted = item->data(kAcceptedTextRole).toString();
    const QSignalBlocker quiet(associations_);
    if (text.isEmpty() || SameMask(text, accepted) || ListHoldsMask(*associations_, text, item))
        item->setText(accepted);
    else
        item->setData(kAcceptedTextRole, text);
}

void TAssociateForm::DeleteSelected() { DeleteSelectedRows(associations_); }

void TAssociateForm::DeleteAll() { associations_->clear(); }

void TAssociateForm::ApplyAndClose() {
    std::vector<std::string> lines;
    lines.reserve(static_cast<size_t>(associations_->count()));
    for (int i = 0; i < associations_->count(); ++i) {
        const QListWidgetItem *item = associations_->item(i);
        lines.push_back(FileTypeTables::MakeLine(item->text().toStdString(), item->data(kImageRole).toInt()));
    }
    tables_.SetImageTable(std::move(lines));
    accept();
}

bool TAssociateForm::eventFilter(QObject *watched, QEvent *event) {
    if (watched == associations_) {
        if (IsKey(event, {Qt::Key_Return, Qt::Key_Enter})) {
            if (QListWidgetItem *item = associations_->currentItem())
                associations_->editItem(item);
            return true;
        }
        if (IsKey(event, {Qt::Key_Delete})) {
            DeleteSelected();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// TTextAssociateForm ---------------------------------------------------------

TTextAssociateForm::TTextAssociateForm(FileTypeTables &tables, IniFile &settings, QWidget *parent)
    : QDialog(parent), tables_(tables), masks_(new QListWidget(this)) {
    setObjectName(QLatin1String(kSection));
    setWindowTitle(QStringLiteral("文本文件关联"));
    setMinimumSize(410, 210);

    masks_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    masks_->installEventFilter(this);
    for (const auto &mask : tables_.TextMasks())
        masks_->addItem(QString::fromStdString(mask));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(masks_, 1);
    const EditRow row = MakeEditRow(this, layout);
    maskEdit_ = row.edit;
    connect(row.edit, &QLineEdit::returnPressed, this, &TTextAssociateForm::AddMask);
    connect(row.add, &QPushButton::clicked, this, &TTextAssociateForm::AddMask);
    connect(row.remove, &QPushButton::clicked, this, &TTextAssociateForm::DeleteSelected);
    connect(row.removeAll, &QPushButton::clicked, this, &TTextAssociateForm::DeleteAll);
    connect(row.ok, &QPushButton::clicked, this, &TTextAssociateForm::ApplyAndClose);

    KeepWindowGeometry(*this, settings, kSection);
}

void TTextAssociateForm::AddMask() {
    const QString mask = maskEdit_->text();
    if (mask.isEmpty() || ListHoldsMask(*masks_, mask)) {
        AppServices().Beep();
        return;
    }
    masks_->addItem(mask);
    masks_->setCurrentRow(masks_->count() - 1);
    maskEdit_->clear();
}

void TTextAssociateForm::DeleteSelected() { DeleteSelectedRows(masks_); }

void TTextAssociateForm::DeleteAll() { masks_->clear(); }

void TTextAssociateForm::ApplyAndClose() {
    std::vector<std::string> masks;
    masks.reserve(static_cast<size_t>(masks_->count()));
    for (int i = 0; i < masks_->count(); ++i)
        masks.push_back(masks_->item(i)->text().toStdString());
    tables_.SetTextMasks(std::move(masks));
    accept();
}

bool TTextAssociateForm::eventFilter(QObject *watched, QEvent *event) {
    if (watched == masks_ && IsKey(event, {Qt::Key_Delete})) {
        DeleteSelected();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
