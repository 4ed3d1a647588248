/*
 * Formats the login information page from LoginFacts. The page holds a heading, the port and
 * addresses, the protection level, the time and user, and then the engine's login messages. Each
 * block is closed by a row of asterisks, and lines are joined with CR LF.
 */
#include "client/session/login_page.h"

#include <QStringList>

namespace {

const QString kRule = QStringLiteral("****************************");

QString Utf8(const std::string &text)
{
    return QString::fromStdString(text);
}

}  // namespace

QString LoginPageText(const LoginFacts &facts)
{
    QStringList lines;
    // The heading ends in three CR LFs of its own, so blank lines follow it before the first rule.
    lines << QStringLiteral("登陆 \"%1\" 信息：\r\n\r\n\r\n").arg(Utf8(facts.Host)) << kRule;
    lines << QStringLiteral("服务器端口：%1").arg(facts.Port);
    lines << QStringLiteral("连接 Internet IP：") + Utf8(facts.Host);
    lines << QStringLiteral("访问服务器动态分配：") + Utf8(facts.LocalAddress);
    lines << QStringLiteral("远程服务器：") + Utf8(facts.ServerAddress);
    // ControlProtected decides first: without it the page says plain text whatever DataProtected
    // holds.
    if (!facts.ControlProtected)
        lines << QStringLiteral("连接保护：无（明文传输）");
    else if (facts.DataProtected)
        lines << QStringLiteral("连接保护：TLS（命令与数据连接均已加密）");
    else
        lines << QStringLiteral("连接保护：TLS（仅命令连接，数据连接未加密）");
    lines << kRule;
    lines << QStringLiteral("登陆时间：") + Utf8(facts.LoginTime);
    lines << QStringLiteral("登陆身份：") + Utf8(facts.User);
    lines << QStringLiteral("登陆口令：（隐藏）") << kRule;
    lines << QStringLiteral("以下是陆到务器：%1 的登陆信息").arg(Utf8(facts.Host)) << kRule;
    for (const std::string &message : facts.Messages)
        lines << Utf8(message);
    lines << kRule;
    return lines.join(QStringLiteral("\r\n"));
}
