#include "server/app/accounts.h"

#include "common/ini_file.h"
#include "common/mask.h"
#include "common/paths.h"

namespace {

const char kUserSection[] = "User";

bool IsDriveLetter(const std::string &field)
{
    return field.size() == 1 && ((field[0] >= 'a' && field[0] <= 'z') || (field[0] >= 'A' && field[0] <= 'Z'));
}

// The text of field `index` (0-based) of a ","-separated value.
std::string Field(const std::string &value, int index)
{
    size_t start = 0;
    for (int i = 0; i < index; ++i) {
        size_t comma = value.find(',', start);
        if (comma == std::string::npos)
            return {};
        start = comma + 1;
    }
    size_t end = value.find(',', start);
    return value.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

TServerAccount ParseAccountValue(const std::string &value, const std::string &userHome)
{
    TServerAccount account;
    account.CanWrite = !value.empty() && value[0] == '1';
    std::string home = Field(value, 1);
    if (IsDriveLetter(home))
        account.HomeFolder = AddBackslash(userHome);
    else if (!home.empty() && home[0] == '/')
        account.HomeFolder = AddBackslash(home);
    account.Password = Field(value, 2);
    return account;
}

std::string FormatAccountValue(const TServerAccount &account)
{
    return std::string(account.CanWrite ? "1" : "0") + "," + RemoveBackslash(account.HomeFolder) + "," +
        account.Password;
}

AccountProblem CheckAccount(const std::string &name, const TServerAccount &account)
{
    if (name.empty())
        return AccountProblem::EmptyName;
    // The name is a key of the settings file and arrives trimmed from USER.
    if (name.find_first_of("=\r\n") != std::string::npos || name.front() == '[' || name.front() == ';' ||
        name.front() == ' ' || name.back() == ' ' || name.front() == '\t' || name.back() == '\t')
        return AccountProblem::BadName;
    if (account.Password.find(',') != std::string::npos)
        return AccountProblem::CommaInPassword;
    if (account.HomeFolder.find(',') != std::string::npos)
        return AccountProblem::CommaInFolder;
    if (account.HomeFolder.empty() || account.HomeFolder[0] != '/')
        return AccountProblem::RelativeFolder;
    return AccountProblem::None;
}

TAccountStore::TAccountStore(IniFile &ini, std::string userHome) : ini_(ini), userHome_(std::move(userHome))
{ }

std::vector<std::string> TAccountStore::UserNames() const
{
    return ini_.ReadSection(kUserSection);
}

std::optional<TServerAccount> TAccountStore::Find(const std::string &name) const
{
    if (name.empty() || !ini_.ValueExists(kUserSection, name))
        return std::nullopt;
    return ParseAccountValue(ini_.ReadString(kUserSection, name, ""), userHome_);
}

void TAccountStore::Save(const std::string &name, const TServerAccount &account)
{
    ini_.WriteString(kUserSection, name, FormatAccountValue(account));
}

void TAccountStore::Remove(const std::string &name)
{
    ini_.DeleteKey(kUserSection, name);
}

std::optional<TServerAccount> TAccountStore::Authenticate(const std::string &user, const std::string &password) const
{
    std::optional<TServerAccount> account = Find(user);
    if (!account || account->HomeFolder.empty() || !MatchMask(true, account->Password, password))
        return std::nullopt;
    return account;
}

bool TAccountStore::MayWrite(const std::string &user) const
{
    std::optional<TServerAccount> account = Find(user);
    return account && account->CanWrite;
}
