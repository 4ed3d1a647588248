/*
 * Dialogs for editing lists of file-name masks: one binds each mask to a file icon, the other
 * keeps a plain list of text-file masks. TMaskListForm supplies the mask box, the add and delete
 * buttons and OK/Cancel. Each subclass constructor fills list_, builds its own list layout and
 * then calls FinishLayout, which places that layout above the shared controls and restores the
 * saved window geometry. AddMask rejects empty and duplicate masks before asking CanStore and then
 * AddRow. Nothing reaches FileTypeTables until OK runs Apply, which replaces the whole table;
 * Cancel leaves it untouched.
 */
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
#include "common/platform/dialogs.h"
#include "common/platform/services.h"
#include "common/platform/window_geometry.h"
#include "common/texts.h"

namespace {

// Image index kept on both icon-picker items and mask rows.
constexpr int kImageRole = Qt::UserRole;
constexpr int kAcceptedTextRole = Qt::UserRole + 1;  // the mask before an edit in place

// Display and comparison both go through UpperAscii, so masks that differ only in letter case
// count as the same mask.
QString UpperMask(const QString &text)
{
    return QString::fromStdString(UpperAscii(text.toStdString()));
}

bool SameMask(const QString &a, const QString &b)
{
    return UpperMask(a) == UpperMask(b);
}

// Whether a row other than `except` holds the mask, ignoring case.
bool ListHoldsMask(const QListWidget &list, const QString &mask, const QListWidgetItem *except = nullptr)
{
    // Linear scan. `except` lets an edited row skip comparing with itself.
    for (int i = 0; i < list.count(); ++i) {
        const QListWidgetItem *item = list.item(i);
        if (item != except && SameMask(item->text(), mask))
            return true;
    }
    return false;
}

// What is typed into the mask box appears in capitals.
void UpperCaseAsTyped(QLineEdit *edit)
{
    // textEdited fires only for user edits, not for setText, so the setText below does not call
    // this handler again. setText moves the cursor to the end, so the old position is put back;
    // upper-casing keeps the length, so that position stays valid.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString &text) {
        const QString upper = UpperMask(text);
        if (upper != text) {
            const int position = edit->cursorPosition();
            edit->setText(upper);
            edit->setCursorPosition(position);
        }
    });
}

void DeleteSelectedRows(QListWidget *list)
{
    qDeleteAll(list->selectedItems());
}

// A push button that Enter never presses by accident: Enter belongs to the
// mask box and to editing in place.
QPushButton *Button(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    return button;
}

// A list of masks: Delete removes the selected rows and, where asked for,
// Enter edits the current row in place. Keys that an open editor passes on
// are not the list's own.
class MaskListWidget : public QListWidget {
public:
    MaskListWidget(bool editOnEnter, QWidget *parent) : QListWidget(parent), editOnEnter_(editOnEnter)
    {
        setSelectionMode(QAbstractItemView::ExtendedSelection);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (state() != EditingState) {
            const int key = event->key();
            // Enter is consumed even when no row is current, so it never reaches the dialog.
            if (editOnEnter_ && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
                if (QListWidgetItem *item = currentItem())
                    editItem(item);
                return;
            }
            if (key == Qt::Key_Delete) {
                DeleteSelectedRows(this);
                return;
            }
        }
        // Every other key, and every key while an editor is open, gets the list's normal handling.
        QListWidget::keyPressEvent(event);
    }

private:
    bool editOnEnter_;
};

QLabel *Preview(QWidget *parent)
{
    auto *label = new QLabel(parent);
    // A fixed 40x40 frame that holds the 32x32 pixmap ShowLarge sets.
    label->setFixedSize(40, 40);
    label->setAlignment(Qt::AlignCenter);
    label->setFrameShape(QFrame::StyledPanel);
    return label;
}

}  // namespace

// TMaskListForm --------------------------------------------------------------

TMaskListForm::TMaskListForm(const char *section, const QString &caption, QSize minimum, bool editInPlace,
                             QWidget *parent)
    : QDialog(parent), list_(new MaskListWidget(editInPlace, this)), maskEdit_(new QLineEdit(this))
{
    // The object name is also the key under which FinishLayout keeps the window geometry.
    setObjectName(QLatin1String(section));
    setWindowTitle(caption);
    setMinimumSize(minimum);
    UpperCaseAsTyped(maskEdit_);
}

void TMaskListForm::FinishLayout(QLayout *lists, IniFile &settings)
{
    // Runs once, at the end of a subclass constructor, after list_ is filled and `lists` is built.
    auto *add = Button(QStringLiteral("加入"), this);
    auto *remove = Button(QStringLiteral("删除"), this);
    auto *removeAll = Button(QStringLiteral("删除所有"), this);
    auto *ok = Button(QStringLiteral("确定"), this);
    auto *cancel = Button(QStringLiteral("放弃"), this);
    connect(maskEdit_, &QLineEdit::returnPressed, this, &TMaskListForm::AddMask);
    connect(add, &QPushButton::clicked, this, &TMaskListForm::AddMask);
    connect(remove, &QPushButton::clicked, this, &TMaskListForm::DeleteSelected);
    connect(removeAll, &QPushButton::clicked, this, &TMaskListForm::DeleteAll);
    connect(ok, &QPushButton::clicked, this, &TMaskListForm::ApplyAndClose);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    auto *editLine = new QHBoxLayout;
    editLine->addWidget(new QLabel(QStringLiteral("请输入关联的文件名"), this));
    editLine->addWidget(maskEdit_, 1);
    editLine->addWidget(add);
    layout->addLayout(editLine);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(remove);
    buttons->addWidget(removeAll);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    KeepWindowGeometry(*this, settings, objectName().toStdString());
}

void TMaskListForm::AddMask()
{
    const QString mask = maskEdit_->text();
    // An empty or duplicate mask only beeps. A mask CanStore refuses stays in the box so it can be
    // corrected.
    if (mask.isEmpty() || ListHoldsMask(*list_, mask)) {
        AppServices().Beep();
        return;
    }
    if (!CanStore(mask))
        return;
    list_->setCurrentItem(AddRow(mask));
    maskEdit_->clear();
}

void TMaskListForm::DeleteSelected()
{
    DeleteSelectedRows(list_);
}

void TMaskListForm::DeleteAll()
{
    // Clears without asking; the tables change only when OK is pressed.
    list_->clear();
}

void TMaskListForm::ApplyAndClose()
{
    // Apply runs before accept, so the tables are updated before the dialog reports success.
    Apply();
    accept();
}

// TAssociateForm -------------------------------------------------------------

TAssociateForm::TAssociateForm(FileTypeTables &tables, IniFile &settings, std::vector<QIcon> images, QWidget *parent)
    : TMaskListForm(kSection, QStringLiteral("文件关联"), QSize(470, 361), true, parent), tables_(tables),
      images_(std::move(images)), icons_(new QListWidget(this)), iconPreview_(Preview(this)), rowPreview_(Preview(this))
{
    icons_->setViewMode(QListView::IconMode);
    icons_->setMovement(QListView::Static);
    icons_->setResizeMode(QListView::Adjust);
    icons_->setIconSize(QSize(16, 16));
    icons_->setGridSize(QSize(36, 40));
    icons_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Images 0 and 1 are not offered. Items are labelled from 0, so with 10 images the picker
    // shows images 2 to 9 labelled 0 to 7.
    for (int image = 2; image < static_cast<int>(images_.size()); ++image) {
        auto *item = new QListWidgetItem(Image(image), QString::number(image - 2), icons_);
        item->setData(kImageRole, image);
    }
    // currentIcon_ follows the picker and is the image a newly added mask gets.
    connect(icons_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *item) {
        if (!item)
            return;
        currentIcon_ = item->data(kImageRole).toInt();
        ShowLarge(iconPreview_, currentIcon_);
    });
    // Set after the connection so the handler runs and fills currentIcon_ and the preview. With
    // fewer than three images nothing is selected and currentIcon_ keeps its starting value.
    icons_->setCurrentRow(0);

    // Editing in place starts only with the platform's edit key or Enter, never with a click.
    list_->setEditTriggers(QAbstractItemView::EditKeyPressed);
    list_->setIconSize(QSize(16, 16));
    // A negative image index from the table becomes 0.
    for (const auto &line : tables_.ImageTable())
        AddRow(QString::fromStdString(FileTypeTables::LineMask(line)),
               std::max(0, FileTypeTables::LineImageIndex(line)));
    // The preview is cleared when no row is current, for example after Delete all.
    connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *item) {
        if (item)
            ShowLarge(rowPreview_, item->data(kImageRole).toInt());
        else
            rowPreview_->clear();
    });
    // setText and setData also emit itemChanged, which is why AddRow and RowEdited block the
    // list's signals while they change a row.
    connect(list_, &QListWidget::itemChanged, this, &TAssociateForm::RowEdited);

    auto *lists = new QGridLayout;
    lists->addWidget(new QLabel(QStringLiteral("图标"), this), 0, 0, 1, 2);
    lists->addWidget(new QLabel(QStringLiteral("关联文件"), this), 0, 2, 1, 2);
    lists->addWidget(icons_, 1, 0);
    lists->addWidget(iconPreview_, 1, 1, Qt::AlignTop);
    lists->addWidget(list_, 1, 2);
    lists->addWidget(rowPreview_, 1, 3, Qt::AlignTop);
    lists->setColumnStretch(0, 1);
    lists->setColumnStretch(2, 1);
    FinishLayout(lists, settings);
}

// An index beyond the image list shows as a plain file, as in the panes.
QIcon TAssociateForm::Image(int index) const
{
    if (images_.empty())
        return QIcon();
    // An empty list gives a null icon. With 12 images, index 15 shows images_[0].
    return images_[index >= 0 && index < static_cast<int>(images_.size()) ? static_cast<size_t>(index) : 0];
}

void TAssociateForm::ShowLarge(QLabel *preview, int image) const
{
    preview->setPixmap(Image(image).pixmap(32, 32));
}

QListWidgetItem *TAssociateForm::AddRow(const QString &mask)
{
    return AddRow(mask, currentIcon_);
}

QListWidgetItem *TAssociateForm::AddRow(const QString &mask, int image)
{
    // Keeps itemChanged from calling RowEdited for a row that is still being built.
    const QSignalBlocker quiet(list_);
    auto *item = new QListWidgetItem(Image(image), mask, list_);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    item->setData(kImageRole, image);
    // The starting mask is the text an edit in place falls back to.
    item->setData(kAcceptedTextRole, mask);
    return item;
}

// An edit in place that names a mask some row already has (its own old
// text too), leaves the mask empty or cannot be stored is undone.
void TAssociateForm::RowEdited(QListWidgetItem *item)
{
    // Edits in place are not upper-cased. Restoring the old text under the blocker does not call
    // RowEdited again.
    const QString text = item->text();
    const QString accepted = item->data(kAcceptedTextRole).toString();
    const QSignalBlocker quiet(list_);
    if (text.isEmpty() || SameMask(text, accepted) || ListHoldsMask(*list_, text, item) || !CanStore(text))
        item->setText(accepted);
    else
        item->setData(kAcceptedTextRole, text);
}

bool TAssociateForm::CanStore(const QString &mask)
{
    // When the mask is refused, a warning is shown and false is returned, so AddMask and RowEdited
    // keep the old state.
    if (FileTypeTables::MaskFitsLine(mask.toStdString()))
        return true;
    AppDialogs().Inform(MessageKind::Warning, windowTitle(),
                        QStringLiteral("关联的文件名中不能有逗号“,”：%1").arg(mask));
    return false;
}

void TAssociateForm::Apply()
{
    // Rows are written in list order, each with its image index, and the whole image table is
    // replaced.
    std::vector<std::string> lines;
    lines.reserve(static_cast<size_t>(list_->count()));
    for (int i = 0; i < list_->count(); ++i) {
        const QListWidgetItem *item = list_->item(i);
        lines.push_back(FileTypeTables::MakeLine(item->text().toStdString(), item->data(kImageRole).toInt()));
    }
    tables_.SetImageTable(std::move(lines));
}

// TTextAssociateForm ---------------------------------------------------------

TTextAssociateForm::TTextAssociateForm(FileTypeTables &tables, IniFile &settings, QWidget *parent)
    : TMaskListForm(kSection, QStringLiteral("文本文件关联"), QSize(410, 210), false, parent), tables_(tables)
{
    // Rows of this form are not editable in place: the list was made without Enter editing and
    // AddRow sets no editable flag.
    for (const auto &mask : tables_.TextMasks())
        list_->addItem(QString::fromStdString(mask));
    auto *lists = new QVBoxLayout;
    lists->addWidget(list_);
    FinishLayout(lists, settings);
}

QListWidgetItem *TTextAssociateForm::AddRow(const QString &mask)
{
    // A plain row with no icon or stored roles.
    return new QListWidgetItem(mask, list_);
}

void TTextAssociateForm::Apply()
{
    // Masks are written in list order and replace the whole text-mask table.
    std::vector<std::string> masks;
    masks.reserve(static_cast<size_t>(list_->count()));
    for (int i = 0; i < list_->count(); ++i)
        masks.push_back(list_->item(i)->text().toStdString());
    tables_.SetTextMasks(std::move(masks));
}
