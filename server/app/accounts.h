#pragma once
#include <optional>
#include <string>
#include <vector>

class IniFile;

// One account of the server: the value of its key in section "User" is
// "<write flag>,<home folder>,<password>".
struct TServerAccount {
    bool CanWrite = false;  // the first field is "1"
    std::string HomeFolder;  // absolute, ends with "/"; empty when the stored field is unusable
    std::string Password;  // a mask: compared with MatchMask, ignoring case
};

// Reads an account value. A home field of one letter (a drive letter, as
// older versions stored it) stands for userHome; anything after a third ","
// is ignored.
TServerAccount ParseAccountValue(const std::string &value, const std::string &userHome);
std::string FormatAccountValue(const TServerAccount &account);

// Why an account cannot be stored: its fields would not read back the same.
enum class AccountProblem { None, EmptyName, BadName, CommaInPassword, CommaInFolder, RelativeFolder };
AccountProblem CheckAccount(const std::string &name, const TServerAccount &account);

// The accounts of section "User" of the server's settings file. Changes stay
// in memory until the settings file is written.
class TAccountStore {
public:
    // userHome: the folder that stands for an old single drive letter.
    TAccountStore(IniFile &ini, std::string userHome);

    std::vector<std::string> UserNames() const;
    std::optional<TServerAccount> Find(const std::string &name) const;
    void Save(const std::string &name, const TServerAccount &account);
    void Remove(const std::string &name);

    // The account when it exists, has a usable home folder and its password
    // rule accepts the password; otherwise none.
    std::optional<TServerAccount> Authenticate(const std::string &user, const std::string &password) const;
    // An account that vanished meanwhile may write nothing.
    bool MayWrite(const std::string &user) const;

    const std::string &UserHome() const { return userHome_; }

private:
    IniFile &ini_;
    std::string userHome_;
};
