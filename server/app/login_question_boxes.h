#pragma once
#include <QObject>
#include <QPointer>
#include <map>

#include "server/app/login_questions.h"

class QMessageBox;
class QWidget;

// Login questions as non-modal message boxes over the window, one per
// waiting client; the window is brought to the front for each.
class TLoginQuestionBoxes : public QObject, public TLoginQuestions {
    Q_OBJECT
public:
    explicit TLoginQuestionBoxes(QWidget *window);
    ~TLoginQuestionBoxes() override;

    void Ask(uint64_t id, const QString &text, std::function<void(bool)> answer) override;
    void Withdraw(uint64_t id) override;

    int OpenCount() const { return static_cast<int>(boxes_.size()); }

private:
    QWidget *window_;
    std::map<uint64_t, QPointer<QMessageBox>> boxes_;
};
