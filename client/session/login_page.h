#pragma once
#include <QString>
#include <string>
#include <vector>

// What the login information page tells about the connection just made.
struct LoginFacts {
    std::string Host;
    int Port = 21;
    std::string LocalAddress;  // of the control connection, in the comma form of PORT
    std::string ServerAddress;  // numeric
    std::string LoginTime;
    std::string User;
    bool ControlProtected = false;
    bool DataProtected = false;
    std::vector<std::string> Messages;  // the engine's status lines of the login
};

// The text of the page "服务器登陆信息", one line per entry, CR LF between
// lines. The password is never shown.
QString LoginPageText(const LoginFacts &facts);
