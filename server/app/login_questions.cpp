/*
 * Builds the login question, filling in the client's address and the folder that would be shared.
 */
#include "server/app/login_questions.h"

QString LoginQuestionText(const QString &address, const QString &homeFolder)
{
    return QStringLiteral("是否允许来自 %1 的用户登陆到您的FTP服务器？\n如果允许登陆，您的“%2” 将会被共享")
        .arg(address, homeFolder);
}
