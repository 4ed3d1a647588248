#include "server/app/server_settings.h"

#include "common/ini_file.h"
#include "common/program.h"

namespace {

const char kSection[] = "FtpServerForm";

int ReadInRange(const IniFile &ini, const char *key, int low, int high, int def)
{
    int64_t value = ini.ReadInteger(kSection, key, def);
    return value >= low && value <= high ? static_cast<int>(value) : def;
}

}  // namespace

std::string ServerSettingsFileName()
{
    return ProgramPath() + "FTPServer.INI";
}

TServerSettings ReadServerSettings(const IniFile &ini)
{
    TServerSettings s;
    s.Port = ReadInRange(ini, "FtpServerPort", 1, kMaxPort, s.Port);
    s.MaxClients = ReadInRange(ini, "FtpServerMaxClient", 1, kMaxClientLimit, s.MaxClients);
    s.Active = ini.ReadInteger(kSection, "FtpServerActive", 1) != 0;
    s.LoginHint = ini.ReadInteger(kSection, "LoginHintToolButton", 1) != 0;
    s.DisplayMessage = ini.ReadInteger(kSection, "DisplayMessageToolButton", 1) != 0;
    return s;
}

void WriteServerSettings(IniFile &ini, const TServerSettings &s)
{
    ini.WriteInteger(kSection, "FtpServerPort", s.Port);
    ini.WriteInteger(kSection, "FtpServerMaxClient", s.MaxClients);
    ini.WriteInteger(kSection, "FtpServerActive", s.Active ? 1 : 0);
    ini.WriteInteger(kSection, "LoginHintToolButton", s.LoginHint ? 1 : 0);
    ini.WriteInteger(kSection, "DisplayMessageToolButton", s.DisplayMessage ? 1 : 0);
}
