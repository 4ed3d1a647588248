#pragma once
#include <QDialog>
#include <map>
#include <string>

#include "client/windows/text_file.h"

class IniFile;
class QAction;
class QLineEdit;
class QTextEdit;
class QWidget;

// What the editor is opened for; it fixes which commands are enabled.
enum class EditorMode {
    Standalone,  // the program's "/Edit" mode: every command
    View,  // read-only: Copy and the text-type switch
    EditNew,  // editable, the name box shown; New, Open, Save As disabled
    Edit,  // as EditNew, but the name box hidden and the switch disabled
};

enum class EditorCommand {
    New,
    Open,
    Save,
    SaveAs,
    Print,
    Undo,
    Cut,
    Copy,
    Paste,
    Font,
    Bold,
    Italic,
    Underline,
    AlignLeft,
    AlignCenter,
    AlignRight,
    Bullets,
    BackgroundColor,
    InsertTime,
    InsertDate,
    PlainTextSwitch,
    Exit,
};

// The built-in text editor (caption "文本编辑器"): plain or rich (RTF) text.
// In the modal modes a save writes AddBackslash(directory) + the name box's
// name and closes the window with the Accepted result.
class TTextBrowseForm : public QDialog {
    Q_OBJECT
public:
    static constexpr const char *kSection = "TextBrowseForm";

    TTextBrowseForm(IniFile &settings, EditorMode mode, QWidget *parent = nullptr);

    // The file the editor saves to. The directory keeps or gets its
    // trailing "/"; the name shows in the name box.
    void SetFile(const std::string &directory, const std::string &name);
    std::string Directory() const { return directory_; }
    std::string FileName() const;  // the name box's text in EditNew mode
    std::string FilePath() const;

    // Loads a file: as rich text when its name ends in ".RTF" (any case),
    // as plain text otherwise. False (errno set) when it cannot be read.
    bool LoadFile(const std::string &path);

    bool IsRichText() const { return rich_; }
    // Chooses plain or rich text for what is typed next.
    void SetRichText(bool rich);
    EditorMode Mode() const { return mode_; }
    QAction *Action(EditorCommand command) const { return actions_.at(command); }
    QTextEdit *Editor() const { return editor_; }
    QLineEdit *NameBox() const { return nameBox_; }

    // Writes the text to FilePath(); in the modal modes the window then
    // closes with Accepted. False when nothing was written.
    bool Save();

    void reject() override;

private:
    IniFile &settings_;
    EditorMode mode_;
    std::string directory_;
    std::string name_;
    bool rich_ = false;
    bool loadedFromFile_ = false;  // the text is the file's, unchanged since
    LineEnds lineEnds_ = LineEnds::Lf;
    QTextEdit *editor_ = nullptr;
    QLineEdit *nameBox_ = nullptr;
    QWidget *nameRow_ = nullptr;
    std::map<EditorCommand, QAction *> actions_;

    void BuildActions();
    void BuildLayout();
    void ApplyMode();
    void UpdateFormatCommands();
    bool ReadInto(const std::string &path, bool rich);

    bool IsEditable() const { return mode_ != EditorMode::View; }
    // Asks whether to save changed text; false when the user cancels or
    // saving fails.
    bool MayDiscardChanges();
    bool SaveAs();
    bool WriteTo(const std::string &path);

    void NewText();
    void OpenText();
    void PrintText();
    void ChooseFont();
    void ChooseBackground();
    void ToggleBullets();
    void SwitchTextType(bool plain);
    void ApplyBackground(const QColor &color);
};

// The three ways the rest of the client opens the editor modally.
class TextEditors {
public:
    explicit TextEditors(IniFile &settings, QWidget *parent = nullptr) : settings_(settings), parent_(parent) { }

    // Shows the file read-only; nothing when it does not exist.
    void ViewTextFile(const std::string &fileName, const std::string &caption) const;
    // Edits a new (or existing) file whose name the user may change; true
    // when the user saved, `path` then naming the file written.
    bool EditNewTextFile(std::string &path, const std::string &caption) const;
    // Edits an existing file; false at once when it does not exist.
    bool EditTextFile(const std::string &fileName, const std::string &caption) const;

private:
    IniFile &settings_;
    QWidget *parent_;

    bool Open(TTextBrowseForm &form, const std::string &fileName, const std::string &caption) const;
};
