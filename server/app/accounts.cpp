/*
 * Keeps FTP server accounts as keys of the User section of an ini file, each value
 * "w,home,password", where a leading 1 grants writing. A password is kept either as a mask, stored
 * as typed and matched with MatchMask, or as a SHA-512 crypt hash "$6$salt$hash" made from the
 * lower-cased password. TAccountStore reads and writes through the IniFile reference it holds, and
 * HashPlainPasswords turns plain passwords still in the file into hashes without touching the
 * other fields.
 */
#include "server/app/accounts.h"

#include <crypt.h>

#include <memory>
#include <stdexcept>

#include "common/ini_file.h"
#include "common/mask.h"
#include "common/paths.h"
#include "common/texts.h"

namespace {

const char kUserSection[] = "User";

bool IsDriveLetter(const std::string &field)
{
    return field.size() == 1 && ((field[0] >= 'a' && field[0] <= 'z') || (field[0] >= 'A' && field[0] <= 'Z'));
}

// The text of field `index` (0-based) of a ","-separated value.
std::string Field(const std::string &value, int index)
{
    // Example: in "1,/srv/a,pw" field 1 is "/srv/a" and field 3 is empty, since only two commas
    // exist.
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

// Compares in a time that does not depend on where the texts differ.
bool SameText(const std::string &a, const std::string &b)
{
    // Different lengths return at once; equal lengths are compared by OR-ing every byte's XOR, so
    // the loop never stops early.
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// crypt(3) of `phrase` with `setting` (a salt or a whole hash); empty on failure.
std::string Crypt(const std::string &phrase, const char *setting)
{
    // crypt_rn works in the caller's crypt_data; a heap copy per call keeps this large buffer off
    // the stack and shares no state between threads.
    auto data = std::make_unique<crypt_data>();
    const char *hash = crypt_rn(phrase.c_str(), setting, data.get(), sizeof(crypt_data));
    return hash ? std::string(hash) : std::string();
}

}  // namespace

bool IsPasswordMask(const std::string &stored)
{
    // An empty password or one with * or ? is a mask; masks are never hashed.
    return stored.empty() || stored.find_first_of("*?") != std::string::npos;
}

bool IsPasswordHash(const std::string &stored)
{
    // A hash here is "$6$" followed by a salt and a further '$'.
    return stored.rfind("$6$", 0) == 0 && stored.size() > 3 && stored.find('$', 3) != std::string::npos;
}

std::string StoredPassword(const std::string &typed)
{
    if (IsPasswordMask(typed))
        return typed;
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    // Without random bytes of our own, the library takes them from the system.
    if (!crypt_gensalt_rn("$6$", 0, nullptr, 0, salt, sizeof salt))
        throw std::runtime_error("cannot make a password salt");
    // Both this and PasswordAccepted lower-case the password before crypt, so the two always hash
    // the same text.
    std::string hash = Crypt(LowerAscii(typed), salt);
    if (!IsPasswordHash(hash))
        throw std::runtime_error("cannot hash the password");
    return hash;
}

bool PasswordAccepted(const std::string &stored, const std::string &typed)
{
    // The stored hash doubles as the crypt setting, so its salt is reused and an equal password
    // yields the equal text.
    if (IsPasswordHash(stored))
        return SameText(Crypt(LowerAscii(typed), stored.c_str()), stored);
    return MatchMask(true, stored, typed);
}

TServerAccount ParseAccountValue(const std::string &value, const std::string &userHome)
{
    TServerAccount account;
    account.CanWrite = !value.empty() && value[0] == '1';
    std::string home = Field(value, 1);
    // A one-letter field maps to the user's home folder; a field that is neither this nor absolute
    // leaves HomeFolder empty, which Authenticate refuses.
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
    // Commas separate the fields of the stored value, so neither the password nor the folder may
    // hold one.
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
    // An account without a home folder never logs in, whatever the password.
    if (!account || account->HomeFolder.empty() || !PasswordAccepted(account->Password, password))
        return std::nullopt;
    return account;
}

bool TAccountStore::MayWrite(const std::string &user) const
{
    std::optional<TServerAccount> account = Find(user);
    return account && account->CanWrite;
}

void TAccountStore::HashPlainPasswords()
{
    for (const std::string &name : UserNames()) {
        std::optional<TServerAccount> account = Find(name);
        if (!account || IsPasswordMask(account->Password) || IsPasswordHash(account->Password))
            continue;
        // Rewrite only the password field: the rest of the value stays as written.
        const std::string value = ini_.ReadString(kUserSection, name, "");
        // Example: "1,/srv/a,secret" gives second 9 and end npos, so the value becomes "1,/srv/a,"
        // plus the new hash; a value with fewer than two commas is left as it is.
        const size_t second = value.find(',', value.find(',') + 1);
        if (second == std::string::npos)
            continue;
        const size_t end = value.find(',', second + 1);
        ini_.WriteString(kUserSection, name,
                         value.substr(0, second + 1) + StoredPassword(account->Password) +
                             (end == std::string::npos ? "" : value.substr(end)));
    }
}
