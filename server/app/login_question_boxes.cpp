/*
 * Shows each login question as its own non-modal Yes/No box over the window and keeps the open
 * boxes by question id. Ask, Withdraw and each box's finished handler agree through this map: an
 * answer is given only while the id still maps to that very box.
 */
#include "server/app/login_question_boxes.h"

#include <QMessageBox>
#include <QPushButton>

TLoginQuestionBoxes::TLoginQuestionBoxes(QWidget *window) : QObject(window), window_(window)
{ }

TLoginQuestionBoxes::~TLoginQuestionBoxes()
{
    // Open questions end without an answer: their clients go with the server.
    auto boxes = std::move(boxes_);
    boxes_.clear();
    for (auto &[id, box] : boxes)
        delete box.data();
}

void TLoginQuestionBoxes::Ask(uint64_t id, const QString &text, std::function<void(bool)> answer)
{
    window_->show();
    window_->setWindowState((window_->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window_->raise();
    window_->activateWindow();

    auto *box = new QMessageBox(QMessageBox::Question, window_->windowTitle(), text, QMessageBox::Yes | QMessageBox::No,
                                window_);
    box->setObjectName(QStringLiteral("LoginQuestion%1").arg(id));
    box->setWindowModality(Qt::NonModal);
    box->setDefaultButton(QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // A repeated id replaces the entry, so the older box's finished handler then returns without
    // an answer.
    boxes_[id] = box;
    connect(box, &QMessageBox::finished, this, [this, id, box, answer = std::move(answer)](int) {
        auto it = boxes_.find(id);
        if (it == boxes_.end() || it->second != box)
            return;
        boxes_.erase(it);
        answer(box->clickedButton() == box->button(QMessageBox::Yes));
    });
    box->show();
}

void TLoginQuestionBoxes::Withdraw(uint64_t id)
{
    auto it = boxes_.find(id);
    if (it == boxes_.end())
        return;
    QPointer<QMessageBox> box = it->second;
    // Erased before closing, so the finished handler of the closing box finds no entry and calls
    // no answer.
    boxes_.erase(it);
    if (box)
        box->close();
}
