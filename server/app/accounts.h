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
    std::string Password;  // stored form: a hash, a mask or (from older files) plain text
};

// Stored passwords. A password with "*" or "?" (or none at all) is a mask,
// compared with MatchMask ignoring case, and is stored as it is. Any other
// is stored as a salted SHA-512 crypt(3) hash ("$6$...") of its text with
// ASCII letters lower-cased, so that it still matches regardless of case.
// Plain passwords of older files are still accepted until hashed.
bool IsPasswordMask(const std::string &stored);
bool IsPasswordHash(const std::string &stored);
// The stored form of a typed password; throws std::runtime_error when no
// hash can be made.
std::string StoredPassword(const std::string &typed);
bool PasswordAccepted(const std::string &stored, const std::string &typed);

// Reads an account value. A home field of one letter (a drive letter, as
// older versions stored it) stands for userHome; anything after a third ","
// is ignored.
TServerAccount ParseAccountValue(const std::string &value, const std::string &userHome);
std::string FormatAccountValue(const TServerAccount &account);

// Why an account cannot be stored: its fields would not read back the same.
enum class AccountProblem { None, EmptyName, BadName, CommaInPassword, CommaInFolder, RelativeFolder };
AccountProblem CheckAccount(const std::string &name, const TServerAccount &account);

// Who may log in, where each user's home folder is and who may write.
class TAccountRules {
public:
    virtual ~TAccountRules() = default;
    virtual std::optional<TServerAccount> Find(const std::string &name) const = 0;
    // The account when it exists, has a usable home folder and accepts the
    // password; otherwise none.
    virtual std::optional<TServerAccount> Authenticate(const std::string &user, const std::string &password) const = 0;
    // An account that vanished meanwhile may write nothing.
    virtual bool MayWrite(const std::string &user) const = 0;
};

// The accounts of section "User" of the server's settings file. Changes stay
// in memory until the settings file is written.
class TAccountStore final : public TAccountRules {
public:
    // userHome: the folder that stands for an old single drive letter.
    TAccountStore(IniFile &ini, std::string userHome);

    std::vector<std::string> UserNames() const;
    std::optional<TServerAccount> Find(const std::string &name) const override;
    void Save(const std::string &name, const TServerAccount &account);
    void Remove(const std::string &name);

    // The password rule is a mask, compared with MatchMask ignoring case.
    std::optional<TServerAccount> Authenticate(const std::string &user, const std::string &password) const override;
    bool MayWrite(const std::string &user) const override;

    // Replaces every plain stored password by its hash (in memory, for the
    // next save of the settings file).
    void HashPlainPasswords();

    const std::string &UserHome() const { return userHome_; }

private:
    IniFile &ini_;
    std::string userHome_;
};
