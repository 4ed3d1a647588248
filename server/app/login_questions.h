#pragma once
#include <QString>
#include <cstdint>
#include <functional>

// Asks the person at the machine whether a login may proceed, without
// blocking: the answer arrives later while the server goes on serving.
class TLoginQuestions {
public:
    virtual ~TLoginQuestions() = default;
    // Opens question `id`; `answer` is called once with the reply, unless
    // the question is withdrawn first.
    virtual void Ask(uint64_t id, const QString &text, std::function<void(bool)> answer) = 0;
    // Closes an open question without an answer (its client has gone).
    virtual void Withdraw(uint64_t id) = 0;
};

// "是否允许来自 <address> 的用户登陆到您的FTP服务器？" with the shared folder.
QString LoginQuestionText(const QString &address, const QString &homeFolder);
