/*
 * Implements a text editor dialog that views or edits a plain text or RTF file, together with the
 * TextEditors entry points that run it modally. The constructor builds every command as a QAction
 * keyed by EditorCommand, then the menus, toolbar and name row that reuse those actions, and then
 * enables them according to the mode. Files come in through ReadInto, which chooses the RTF reader
 * or the plain text decoder and remembers the line ends, and go out through WriteTo, which chooses
 * WriteRtf or the text encoder by the rich_ flag. New, Open and closing first ask through
 * MayDiscardChanges whether modified text should be saved.
 */
#include "client/windows/text_browse_form.h"

#include <QAction>
#include <QActionGroup>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QTime>
#include <QToolBar>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "client/windows/rtf_document.h"
#include "common/ini_file.h"
#include "common/paths.h"
#include "common/platform/dialogs.h"
#include "common/platform/themed_icon.h"
#include "common/platform/window_geometry.h"

namespace {

const QString kEditorCaption = QStringLiteral("文本编辑器");
const QString kTextFilter = QStringLiteral("文本文件 (*.txt);;RTF 文件 (*.rtf);;所有文件 (*)");

// Converts with QString::fromStdString, so the bytes are taken as UTF-8.
QString Q(const std::string &s)
{
    return QString::fromStdString(s);
}

bool HasRtfExtension(const std::string &name)
{
    const QString n = Q(name);
    return n.endsWith(QLatin1String(".rtf"), Qt::CaseInsensitive);
}

// False for a missing path and for anything that is not a regular file, such as a directory.
bool IsRegularFile(const std::string &path)
{
    struct stat st { };
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Reads errno, so it must be called right after the failing call, before anything else can change
// errno.
QString SystemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

void ShowError(const QString &text)
{
    AppDialogs().Inform(MessageKind::Error, kEditorCaption, text);
}

}  // namespace

TTextBrowseForm::TTextBrowseForm(IniFile &settings, EditorMode mode, QWidget *parent)
    : QDialog(parent), settings_(settings), mode_(mode)
{
    setObjectName(QLatin1String(kSection));
    setWindowTitle(kEditorCaption);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowFlag(Qt::WindowMinimizeButtonHint);
    resize(640, 480);
    // BuildActions creates editor_ and the actions, which BuildLayout then places. ApplyMode needs
    // both, and nameRow_ in particular, so this order is required.
    BuildActions();
    BuildLayout();
    ApplyMode();
    // The colour is kept as a colour name, written by ChooseBackground. An empty or unreadable
    // value keeps the palette's default.
    const QString background = Q(settings_.ReadString(kSection, "Color", ""));
    if (QColor::isValidColorName(background))
        ApplyBackground(QColor::fromString(background));
    KeepWindowGeometry(*this, settings_, kSection);
}

void TTextBrowseForm::BuildActions()
{
    // Each action is owned by the form and stored under its command, so Action() can find it from
    // the layout and mode code.
    const auto add = [this](EditorCommand command, const QString &text, const char *icon,
                            QKeySequence shortcut = QKeySequence()) {
        auto *action = new QAction(ThemedIcon(icon), text, this);
        action->setShortcut(shortcut);
        actions_[command] = action;
        return action;
    };
    connect(add(EditorCommand::New, QStringLiteral("新建(&N)"), "document-new", QKeySequence::New), &QAction::triggered,
            this, &TTextBrowseForm::NewText);
    connect(add(EditorCommand::Open, QStringLiteral("打开(&O)..."), "document-open", QKeySequence::Open),
            &QAction::triggered, this, &TTextBrowseForm::OpenText);
    connect(add(EditorCommand::Save, QStringLiteral("保存(&S)"), "document-save", QKeySequence::Save),
            &QAction::triggered, this, &TTextBrowseForm::Save);
    connect(add(EditorCommand::SaveAs, QStringLiteral("另存为(&A)..."), "document-save-as"), &QAction::triggered, this,
            &TTextBrowseForm::SaveAs);
    connect(add(EditorCommand::Print, QStringLiteral("打印(&P)..."), "document-print", QKeySequence::Print),
            &QAction::triggered, this, &TTextBrowseForm::PrintText);
    connect(add(EditorCommand::Exit, QStringLiteral("退出(&X)"), "application-exit"), &QAction::triggered, this,
            &QWidget::close);

    editor_ = new QTextEdit(this);
    // Starts as plain text, matching the plain text switch, which is created checked.
    editor_->setAcceptRichText(false);
    connect(add(EditorCommand::Undo, QStringLiteral("撤消(&U)"), "edit-undo", QKeySequence::Undo), &QAction::triggered,
            editor_, &QTextEdit::undo);
    connect(add(EditorCommand::Cut, QStringLiteral("剪切(&T)"), "edit-cut", QKeySequence::Cut), &QAction::triggered,
            editor_, &QTextEdit::cut);
    connect(add(EditorCommand::Copy, QStringLiteral("复制(&C)"), "edit-copy", QKeySequence::Copy), &QAction::triggered,
            editor_, &QTextEdit::copy);
    connect(add(EditorCommand::Paste, QStringLiteral("粘贴(&P)"), "edit-paste", QKeySequence::Paste),
            &QAction::triggered, editor_, &QTextEdit::paste);
    connect(add(EditorCommand::InsertTime, QStringLiteral("插入时间"), "appointment-new"), &QAction::triggered, this,
            [this] { editor_->insertPlainText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))); });
    connect(add(EditorCommand::InsertDate, QStringLiteral("插入日期"), "x-office-calendar"), &QAction::triggered, this,
            [this] { editor_->insertPlainText(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))); });

    connect(add(EditorCommand::Font, QStringLiteral("字体(&F)..."), "font-select"), &QAction::triggered, this,
            &TTextBrowseForm::ChooseFont);
    auto *bold = add(EditorCommand::Bold, QStringLiteral("粗体(&B)"), "format-text-bold", QKeySequence::Bold);
    auto *italic = add(EditorCommand::Italic, QStringLiteral("斜体(&I)"), "format-text-italic", QKeySequence::Italic);
    auto *underline =
        add(EditorCommand::Underline, QStringLiteral("下划线(&U)"), "format-text-underline", QKeySequence::Underline);
    // Checkable actions pass their new state to triggered, and the bold, italic and underline
    // handlers use that state directly.
    for (QAction *a : {bold, italic, underline})
        a->setCheckable(true);
    connect(bold, &QAction::triggered, this,
            [this](bool on) { editor_->setFontWeight(on ? QFont::Bold : QFont::Normal); });
    connect(italic, &QAction::triggered, editor_, &QTextEdit::setFontItalic);
    connect(underline, &QAction::triggered, editor_, &QTextEdit::setFontUnderline);

    // The group makes the three alignment actions mutually exclusive.
    auto *alignGroup = new QActionGroup(this);
    const auto align = [&](EditorCommand command, const QString &text, const char *icon, Qt::Alignment a) {
        QAction *action = add(command, text, icon);
        action->setCheckable(true);
        alignGroup->addAction(action);
        connect(action, &QAction::triggered, this, [this, a] { editor_->setAlignment(a); });
    };
    align(EditorCommand::AlignLeft, QStringLiteral("左对齐(&L)"), "format-justify-left", Qt::AlignLeft);
    align(EditorCommand::AlignCenter, QStringLiteral("居中(&E)"), "format-justify-center", Qt::AlignHCenter);
    align(EditorCommand::AlignRight, QStringLiteral("右对齐(&R)"), "format-justify-right", Qt::AlignRight);
    auto *bullets = add(EditorCommand::Bullets, QStringLiteral("项目符号(&M)"), "view-list-bullet");
    bullets->setCheckable(true);
    connect(bullets, &QAction::triggered, this, &TTextBrowseForm::ToggleBullets);
    connect(add(EditorCommand::BackgroundColor, QStringLiteral("背景颜色(&G)..."), "preferences-color"),
            &QAction::triggered, this, &TTextBrowseForm::ChooseBackground);
    auto *plain = add(EditorCommand::PlainTextSwitch, QStringLiteral("纯文本(&W)"), "text-x-generic");
    plain->setCheckable(true);
    plain->setChecked(true);
    connect(plain, &QAction::triggered, this, &TTextBrowseForm::SwitchTextType);

    // Check marks follow both format changes and cursor moves.
    connect(editor_, &QTextEdit::currentCharFormatChanged, this, &TTextBrowseForm::UpdateFormatCommands);
    connect(editor_, &QTextEdit::cursorPositionChanged, this, &TTextBrowseForm::UpdateFormatCommands);
}

void TTextBrowseForm::BuildLayout()
{
    auto *menus = new QMenuBar(this);
    QMenu *file = menus->addMenu(QStringLiteral("文件(&F)"));
    for (auto c : {EditorCommand::New, EditorCommand::Open, EditorCommand::Save, EditorCommand::SaveAs})
        file->addAction(Action(c));
    file->addSeparator();
    file->addAction(Action(EditorCommand::Print));
    file->addSeparator();
    file->addAction(Action(EditorCommand::Exit));
    QMenu *edit = menus->addMenu(QStringLiteral("编辑(&E)"));
    for (auto c : {EditorCommand::Undo, EditorCommand::Cut, EditorCommand::Copy, EditorCommand::Paste})
        edit->addAction(Action(c));
    edit->addSeparator();
    edit->addAction(Action(EditorCommand::InsertTime));
    edit->addAction(Action(EditorCommand::InsertDate));
    QMenu *format = menus->addMenu(QStringLiteral("格式(&O)"));
    for (auto c : {EditorCommand::Font, EditorCommand::Bold, EditorCommand::Italic, EditorCommand::Underline})
        format->addAction(Action(c));
    format->addSeparator();
    for (auto c :
         {EditorCommand::AlignLeft, EditorCommand::AlignCenter, EditorCommand::AlignRight, EditorCommand::Bullets})
        format->addAction(Action(c));
    format->addSeparator();
    format->addAction(Action(EditorCommand::BackgroundColor));
    format->addAction(Action(EditorCommand::PlainTextSwitch));

    auto *tools = new QToolBar(this);
    tools->setIconSize(QSize(16, 16));
    for (auto c : {EditorCommand::New, EditorCommand::Open, EditorCommand::Save, EditorCommand::Print})
        tools->addAction(Action(c));
    tools->addSeparator();
    for (auto c : {EditorCommand::Undo, EditorCommand::Cut, EditorCommand::Copy, EditorCommand::Paste})
        tools->addAction(Action(c));
    tools->addSeparator();
    for (auto c : {EditorCommand::Bold, EditorCommand::Italic, EditorCommand::Underline, EditorCommand::AlignLeft,
                   EditorCommand::AlignCenter, EditorCommand::AlignRight, EditorCommand::Bullets})
        tools->addAction(Action(c));

    nameRow_ = new QWidget(this);
    auto *nameLayout = new QHBoxLayout(nameRow_);
    nameLayout->setContentsMargins(4, 0, 4, 0);
    nameBox_ = new QLineEdit(nameRow_);
    nameLayout->addWidget(new QLabel(QStringLiteral("文件名："), nameRow_));
    // Stretch factor 1 lets the name box take the row's free width.
    nameLayout->addWidget(nameBox_, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->setMenuBar(menus);
    layout->addWidget(tools);
    layout->addWidget(nameRow_);
    // Stretch factor 1 gives the editor all the remaining height.
    layout->addWidget(editor_, 1);
}

void TTextBrowseForm::ApplyMode()
{
    const bool editable = IsEditable();
    const bool standalone = mode_ == EditorMode::Standalone;
    editor_->setReadOnly(!editable);
    // Every action is disabled for read-only text first; Exit and Copy are then turned back on
    // because viewing needs them too.
    for (auto [command, action] : actions_)
        action->setEnabled(editable);
    Action(EditorCommand::Exit)->setEnabled(true);
    Action(EditorCommand::Copy)->setEnabled(true);
    for (auto c : {EditorCommand::New, EditorCommand::Open, EditorCommand::SaveAs})
        Action(c)->setEnabled(standalone);
    // In View mode the switch stays available, so an RTF file can be shown as source. In Edit mode
    // the file's type is fixed.
    Action(EditorCommand::PlainTextSwitch)->setEnabled(mode_ != EditorMode::Edit);
    nameRow_->setVisible(mode_ == EditorMode::EditNew);
    UpdateFormatCommands();
}

// Formatting commands act only on rich text that may be edited; their
// check marks follow the text at the cursor.
void TTextBrowseForm::UpdateFormatCommands()
{
    const bool on = IsEditable() && rich_;
    for (auto c : {EditorCommand::Bold, EditorCommand::Italic, EditorCommand::Underline, EditorCommand::AlignLeft,
                   EditorCommand::AlignCenter, EditorCommand::AlignRight, EditorCommand::Bullets})
        Action(c)->setEnabled(on);
    // This runs even when the commands are disabled, so the check marks still show the format at
    // the cursor.
    const QTextCharFormat format = editor_->currentCharFormat();
    Action(EditorCommand::Bold)->setChecked(format.fontWeight() >= QFont::DemiBold);
    Action(EditorCommand::Italic)->setChecked(format.fontItalic());
    Action(EditorCommand::Underline)->setChecked(format.fontUnderline());
    const Qt::Alignment alignment = editor_->alignment();
    Action(EditorCommand::AlignCenter)->setChecked(alignment & Qt::AlignHCenter);
    Action(EditorCommand::AlignRight)->setChecked(alignment & Qt::AlignRight);
    // Left is checked for anything that is neither centred nor right-aligned, justified text
    // included.
    Action(EditorCommand::AlignLeft)->setChecked(!(alignment & (Qt::AlignHCenter | Qt::AlignRight)));
    Action(EditorCommand::Bullets)->setChecked(editor_->textCursor().currentList() != nullptr);
}

void TTextBrowseForm::SetFile(const std::string &directory, const std::string &name)
{
    directory_ = AddBackslash(directory);
    name_ = name;
    nameBox_->setText(Q(name));
}

std::string TTextBrowseForm::FileName() const
{
    // A new file takes its name from the box, trimmed. The other modes use the name set through
    // SetFile.
    return mode_ == EditorMode::EditNew ? nameBox_->text().trimmed().toStdString() : name_;
}

std::string TTextBrowseForm::FilePath() const
{
    return directory_ + FileName();
}

void TTextBrowseForm::SetRichText(bool rich)
{
    rich_ = rich;
    editor_->setAcceptRichText(rich);
    // The switch is checked for plain text, so its state is the inverse of rich.
    Action(EditorCommand::PlainTextSwitch)->setChecked(!rich);
    UpdateFormatCommands();
}

bool TTextBrowseForm::ReadInto(const std::string &path, bool rich)
{
    QByteArray bytes;
    // If the file cannot be read, the editor and all state are left unchanged.
    if (!ReadFileBytes(path, bytes))
        return false;
    // RTF parsing needs both the rich request and an "{\rtf" start. Anything else is decoded as
    // text, still shown in the requested mode.
    if (rich && LooksLikeRtf(bytes)) {
        ReadRtf(bytes, *editor_->document());
    } else {
        const TextFileContent content = DecodeTextFile(bytes);
        // The line ends found are remembered, so a plain text save writes them back the same way.
        lineEnds_ = content.ends;
        editor_->setPlainText(content.text);
    }
    // A freshly loaded text has nothing to undo and counts as unmodified. SwitchTextType relies on
    // this to reread the file.
    editor_->document()->clearUndoRedoStacks();
    editor_->document()->setModified(false);
    editor_->moveCursor(QTextCursor::Start);
    loadedFromFile_ = true;
    SetRichText(rich);
    return true;
}

bool TTextBrowseForm::LoadFile(const std::string &path)
{
    return ReadInto(path, HasRtfExtension(path));
}

// A text that is still the file's own is read again in the other way, so
// that an RTF file can be seen as its source and back; edited text keeps
// its characters and gains or loses formatting.
void TTextBrowseForm::SwitchTextType(bool plain)
{
    // plain is the switch's new checked state; nothing is done when the mode already matches it.
    if (plain == !rich_)
        return;
    const std::string path = FilePath();
    // If rereading fails, the text is converted in place below instead.
    if (loadedFromFile_ && !editor_->document()->isModified() && ReadInto(path, !plain))
        return;
    if (plain) {
        const QString text = editor_->toPlainText();
        // Setting the plain text back strips all formatting while keeping the characters.
        editor_->setPlainText(text);
    }
    SetRichText(!plain);
}

bool TTextBrowseForm::WriteTo(const std::string &path)
{
    // Rich text is always written as RTF and plain text with the remembered line ends, whatever
    // the file's extension.
    const QByteArray bytes = rich_ ? WriteRtf(*editor_->document()) : EncodeTextFile(editor_->toPlainText(), lineEnds_);
    if (!WriteFileBytes(path, bytes)) {
        ShowError(QStringLiteral("无法保存文件 ") + Q(path) + QStringLiteral("：") + SystemError());
        return false;
    }
    editor_->document()->setModified(false);
    // The written file now matches the text, so a later switch of text type may reread it.
    loadedFromFile_ = true;
    return true;
}

bool TTextBrowseForm::Save()
{
    if (mode_ == EditorMode::View)
        return false;
    // A standalone editor whose text has no file yet asks for a path instead.
    if (mode_ == EditorMode::Standalone && name_.empty())
        return SaveAs();
    const std::string name = FileName();
    if (!IsSafeLocalName(name)) {
        ShowError(QStringLiteral("文件名无效：") + Q(name));
        nameBox_->setFocus();
        return false;
    }
    // A name changed in the name box must not silently replace another file.
    if (name != name_ && IsRegularFile(directory_ + name) &&
        AppDialogs().Ask(MessageKind::Question, windowTitle(),
                         QStringLiteral("文件 ") + Q(directory_ + name) + QStringLiteral(" 已经存在，是否覆盖？"),
                         DialogButton::Yes | DialogButton::No) != DialogButton::Yes)
        return false;
    if (!WriteTo(directory_ + name))
        return false;
    name_ = name;
    // In the modal modes a successful save also closes the window, with Accepted as the dialog's
    // result.
    if (mode_ != EditorMode::Standalone)
        done(QDialog::Accepted);
    return true;
}

bool TTextBrowseForm::SaveAs()
{
    const std::string path =
        AppDialogs().ChooseFileToSave(QStringLiteral("另存为"), Q(directory_ + name_), kTextFilter).toStdString();
    // An empty path means the dialog was cancelled.
    if (path.empty())
        return false;
    if (!WriteTo(path))
        return false;
    SetFile(ExtractFilePath(path), ExtractFileName(path));
    setWindowTitle(kEditorCaption + QStringLiteral(" - ") + Q(name_));
    return true;
}

bool TTextBrowseForm::MayDiscardChanges()
{
    if (!IsEditable() || !editor_->document()->isModified())
        return true;
    switch (AppDialogs().Ask(MessageKind::Question, windowTitle(), QStringLiteral("文本已经修改，是否保存？"),
                             DialogButton::Yes | DialogButton::No | DialogButton::Cancel)) {
    // If saving fails or is refused, the changes are kept and the caller does not go on.
    case DialogButton::Yes: return Save();
    case DialogButton::No: return true;
    default: return false;
    }
}

void TTextBrowseForm::NewText()
{
    if (!MayDiscardChanges())
        return;
    editor_->clear();
    editor_->document()->clearUndoRedoStacks();
    editor_->document()->setModified(false);
    directory_.clear();
    name_.clear();
    loadedFromFile_ = false;
    // New text starts as plain text with LF line ends.
    lineEnds_ = LineEnds::Lf;
    SetRichText(false);
    setWindowTitle(kEditorCaption);
}

void TTextBrowseForm::OpenText()
{
    if (!MayDiscardChanges())
        return;
    const std::string path =
        AppDialogs().ChooseFileToOpen(QStringLiteral("打开"), Q(directory_), kTextFilter).toStdString();
    if (path.empty())
        return;
    if (!LoadFile(path)) {
        // SystemError reports errno as LoadFile's failed read left it.
        ShowError(QStringLiteral("无法读取文件 ") + Q(path) + QStringLiteral("：") + SystemError());
        return;
    }
    SetFile(ExtractFilePath(path), ExtractFileName(path));
    setWindowTitle(kEditorCaption + QStringLiteral(" - ") + Q(name_));
}

void TTextBrowseForm::PrintText()
{
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted)
        editor_->print(&printer);
}

void TTextBrowseForm::ChooseFont()
{
    // In rich text the font applies to the selection or to the cursor position. In plain text it
    // applies to the whole text, so the widget font and the document's default font are both
    // changed.
    QFont font = rich_ ? editor_->currentFont() : editor_->font();
    if (!AppDialogs().ChooseFont(QStringLiteral("字体"), font))
        return;
    if (rich_) {
        QTextCharFormat format;
        format.setFont(font);
        editor_->mergeCurrentCharFormat(format);
    } else {
        editor_->setFont(font);
        editor_->document()->setDefaultFont(font);
    }
}

void TTextBrowseForm::ApplyBackground(const QColor &color)
{
    QPalette palette = editor_->palette();
    palette.setColor(QPalette::Base, color);
    editor_->setPalette(palette);
}

void TTextBrowseForm::ChooseBackground()
{
    QColor color = editor_->palette().color(QPalette::Base);
    if (!AppDialogs().ChooseColor(QStringLiteral("背景颜色"), color))
        return;
    ApplyBackground(color);
    // Stored as a colour name in the form's section; the constructor reads it back.
    settings_.WriteString(kSection, "Color", color.name().toStdString());
}

void TTextBrowseForm::ToggleBullets()
{
    QTextCursor cursor = editor_->textCursor();
    // If the cursor is in a list, every block touched by the selection leaves its list and loses
    // its indent. Otherwise the current paragraph starts a new disc list.
    if (cursor.currentList()) {
        // The edit block makes the whole removal one undo step.
        cursor.beginEditBlock();
        const int first = cursor.selectionStart();
        const int last = cursor.selectionEnd();
        for (QTextBlock block = editor_->document()->findBlock(first); block.isValid() && block.position() <= last;
             block = block.next()) {
            if (QTextList *l = block.textList()) {
                l->remove(block);
                QTextCursor c(block);
                QTextBlockFormat f = c.blockFormat();
                f.setIndent(0);
                c.setBlockFormat(f);
            }
        }
        cursor.endEditBlock();
    } else {
        cursor.createList(QTextListFormat::ListDisc);
    }
    UpdateFormatCommands();
}

// Esc, the close button and Exit all end here. A save in the modal modes
// has already closed the window with Accepted.
void TTextBrowseForm::reject()
{
    // MayDiscardChanges may save, and in the modal modes a save closes the window with Accepted.
    // The visibility check keeps that result from being replaced by Rejected.
    if (MayDiscardChanges() && isVisible())
        QDialog::reject();
}

// Entry points -----------------------------------------------------------

bool TextEditors::Open(TTextBrowseForm &form, const std::string &fileName, const std::string &caption) const
{
    form.setWindowTitle(Q(caption));
    form.SetFile(ExtractFilePath(fileName), ExtractFileName(fileName));
    // The mode follows the extension even when the file does not exist, so a new ".rtf" name
    // starts as rich text.
    form.SetRichText(HasRtfExtension(fileName));
    // A missing file opens as empty text, which EditNewTextFile relies on. Only an existing file
    // that cannot be read fails.
    if (IsRegularFile(fileName) && !form.LoadFile(fileName)) {
        ShowError(QStringLiteral("无法读取文件 ") + Q(fileName) + QStringLiteral("：") + SystemError());
        return false;
    }
    // Runs the form modally; true only when a save closed it with Accepted.
    return form.exec() == QDialog::Accepted;
}

void TextEditors::ViewTextFile(const std::string &fileName, const std::string &caption) const
{
    // A missing file shows nothing at all.
    if (!IsRegularFile(fileName))
        return;
    TTextBrowseForm form(settings_, EditorMode::View, parent_);
    Open(form, fileName, caption);
}

bool TextEditors::EditNewTextFile(std::string &path, const std::string &caption) const
{
    TTextBrowseForm form(settings_, EditorMode::EditNew, parent_);
    if (!Open(form, path, caption))
        return false;
    // The caller's path is changed to the name typed in the name box, inside the original
    // directory.
    path = AddBackslash(ExtractFilePath(path)) + form.FileName();
    return true;
}

bool TextEditors::EditTextFile(const std::string &fileName, const std::string &caption) const
{
    // Gives false without showing anything when the file does not exist.
    if (!IsRegularFile(fileName))
        return false;
    TTextBrowseForm form(settings_, EditorMode::Edit, parent_);
    return Open(form, fileName, caption);
}
