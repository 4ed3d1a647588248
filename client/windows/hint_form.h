#pragma once
#include <QWidget>

class IniFile;
class QLabel;

// The floating hint window (caption "提示窗体"): an always-on-top tool
// window with one centred, word-wrapping text. A click on the text lets the
// user choose its font. It refuses to close until the program allows it, so
// that only the program's shutdown closes it; hiding is always possible.
class THintForm : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kSection = "HintForm";

    explicit THintForm(IniFile &settings, QWidget *parent = nullptr);

    void SetHintText(const QString &text);
    QString HintText() const;
    QLabel *TextLabel() const { return text_; }

    void SetMayClose(bool mayClose) { mayClose_ = mayClose; }
    bool MayClose() const { return mayClose_; }

    // Asks for the text's font and keeps it in the window's section.
    void ChooseTextFont();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    IniFile &settings_;
    QLabel *text_;
    bool mayClose_ = false;
};
