/*
 * Carries out the FTP control commands of TFtpServer. Most Command methods read the client's
 * parameter text, update per-connection state on the TFtpCtrlSocket, and write one reply into
 * answer; multi-line replies are joined with CRLF. Client paths become virtual paths relative to
 * CurrentDirectory through NormalizeVirtualPath. They are then resolved through the client's file
 * view into a folder handle and a name, so the *at system calls act inside that folder.
 * Application hooks such as OnAuthenticate, OnChangeDirectory, OnMakeDirectory and the validate
 * callbacks can refuse or defer an action before it runs. Some commands depend on order: PASS
 * needs USER first, and RNTO uses the path stored by an earlier RNFR.
 */
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ctime>

#include "common/texts.h"
#include "server/engine/ftp_command_line.h"
#include "server/engine/ftp_listing.h"
#include "server/engine/ftp_server.h"

namespace {

// The directory text of the 257 and 250 answers: quotes inside are doubled
// so that clients can read the path back.
std::string QuotedDirectory(const std::string &directory)
{
    // Each quote is followed by a second one, so a"b becomes a""b, and PWD then answers "a""b".
    std::string quoted;
    for (char c : directory) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted;
}

}  // namespace

void TFtpServer::CommandUSER(TFtpCtrlSocket &client, std::string &params, std::string &answer)
{
    // Putting the state back to waiting for the user name makes a following PASS fail with 503
    // instead of being checked.
    if (RequireTlsLogin && !client.ControlProtected()) {
        client.FtpState = ftpcWaitingUserCode;
        answer = "530 This server requires TLS: send AUTH TLS before logging in.";
        return;
    }
    // Moving to ftpcWaitingPassword is what lets the next PASS through; the stored name goes to
    // OnAuthenticate later.
    client.UserName = TrimBlanks(params);
    client.FtpState = ftpcWaitingPassword;
    answer = "331 Password required for " + client.UserName + ".";
}

void TFtpServer::CommandPASS(TFtpCtrlSocket &client, std::string &params, std::string &answer)
{
    // PASS is accepted only right after USER. A second PASS is also refused, since the state has
    // moved on to ftpcWaitingAnswer.
    if (client.FtpState != ftpcWaitingPassword) {
        answer = "503 Login with USER first.";
        return;
    }
    client.PassWord = TrimBlanks(params);
    // Without an OnAuthenticate hook this default stays, so FinishLogin is called with true.
    TFtpAuthAnswer authenticated = ftpaAccepted;
    if (OnAuthenticate)
        OnAuthenticate(*this, client, client.UserName, client.PassWord, authenticated);
    client.FtpState = ftpcWaitingAnswer;  // no command runs before the answer
    // With ftpaLater no reply is written here and the state stays ftpcWaitingAnswer. Any other
    // result except ftpaAccepted counts as a refused login.
    if (authenticated == ftpaLater)
        client.authenticationPending_ = true;  // the answer comes with AnswerAuthentication
    else
        FinishLogin(client, authenticated == ftpaAccepted);
}

void TFtpServer::CommandQUIT(TFtpCtrlSocket &client, std::string &answer)
{
    answer = "221 Goodbye.";
    RequestClose(client);
}

void TFtpServer::CommandPWD(TFtpCtrlSocket &client, std::string &answer)
{
    answer = "257 \"" + QuotedDirectory(client.CurrentDirectory) + "\" is current directory.";
}

void TFtpServer::CommandTYPE(TFtpCtrlSocket &client, std::string &params, std::string &answer)
{
    // Matching ignores case and surrounding blanks, so " i " selects binary. The reply still
    // echoes the raw parameter text.
    const std::string type = UpperAscii(TrimBlanks(params));
    if (type != "A" && type != "I") {
        answer = "500 'TYPE " + params + "': command not understood.";
        return;
    }
    // true means binary (I), false means ASCII (A).
    client.ImageType = type == "I";
    answer = "200 Type set to " + params + ".";
}

void TFtpServer::CommandCWD(TFtpCtrlSocket &client, std::string &params, std::string &answer)
{
    ChangeDirectory(client, TrimBlanks(params), answer);
}

void TFtpServer::ChangeDirectory(TFtpCtrlSocket &client, const std::string &directory, std::string &answer)
{
    std::string newDirectory;
    try {
        // NewDirectoryFor throws EFtpCtrlSocketException for a target it cannot build; its message
        // is appended to the 501 reply.
        newDirectory = NewDirectoryFor(client.CurrentDirectory, directory);
    } catch (const EFtpCtrlSocketException &e) {
        answer = std::string("501 CWD failed. ") + e.what();
        return;
    }
    // Defaults to allowed, so without an OnChangeDirectory hook only the existence check below
    // decides.
    bool allowed = true;
    if (OnChangeDirectory)
        OnChangeDirectory(*this, client, newDirectory, allowed);
    bool exists = false;
    try {
        struct stat st { };
        // The new directory counts only if it resolves through the client's view, can be stat'ed,
        // and is a directory; a plain file fails here.
        exists = client.View().Target(newDirectory).Stat(st) && S_ISDIR(st.st_mode);
    } catch (const EFtpCtrlSocketException &) {
        exists = false;  // leads outside the home folder
    }
    // A refusal by the hook and a missing directory give the same reply text.
    if (!allowed || !exists) {
        answer = "501 CWD failed. No permission";
        return;
    }
    // CurrentDirectory changes only after every check has passed, so a failed CWD leaves it as it
    // was.
    client.CurrentDirectory = newDirectory;
    answer = "250 CWD command successful. \"" + QuotedDirectory(newDirectory) + "\" is current directory.";
}

void TFtpServer::CommandDELE(TFtpCtrlSocket &client, std::string &params, std::string &answer)
{
    if (params.empty()) {
        answer = "501 Syntax error in parameter.";
        return;
    }
    const std::string shown = NormalizeVirtualPath(client.CurrentDirectory, params);
    // AllowedEntry returns no value when the OnValidateDele hook or the Change access check
    // refuses the path.
    const std::optional<TFtpEntryRef> entry = AllowedEntry(client, shown, true, OnValidateDele, TFtpAccess::Change);
    struct stat st { };
    // Directories are answered as missing, so DELE only removes files; unlinkat with flag 0 works
    // relative to the entry's folder descriptor.
    if (!entry)
        answer = "500 Cannot DELE.";
    else if (!entry->Stat(st) || S_ISDIR(st.st_mode))
        answer = "550 '" + shown + "': no such file or directory.";
    else if (unlinkat(entry->Folder.Get(), entry->Name.c_str(), 0) == 0)
        answer = "250 File '" + shown + "' deleted.";
    else
        answer = "450 File '" + shown + "' can't be deleted.";
}

void TFtpServer::CommandSIZE(TFtpCtrlSocket &client, std::string &params, std::string &answer)
{
    if (params.empty()) {
        answer = "501 Syntax error in parameter.";
        return;
    }
    // Errors thrown while resolving the path become a 550 reply carrying the exception text.
    try {
        const std::string shown = NormalizeVirtualPath(client.CurrentDirectory, params);
        const TFtpFileView &view = client.View();
        const std::string name = VirtualName(shown);
        // With wildcards the first non-directory match in the parent folder gives the size. For
        // "*.txt" with a 10-byte a.txt listed first, the reply is 213 10.
        if (HasWildcards(name)) {
            for (const TFtpDirEntry &entry : ReadFolderEntries(view, VirtualParent(shown), name)) {
                if (!entry.Directory) {
                    answer = "213 " + std::to_string(entry.Size);
                    return;
                }
            }
        } else {
            struct stat st { };
            // Without wildcards the target itself is stat'ed and directories are rejected.
            if (view.Target(shown).Stat(st) && !S_ISDIR(st.st_mode)) {
                answer = "213 " + std::to_string(st.st_size);
                return;
            }
        }
        answer = "550 Command failed: File not found.";
    } catch (const std::exception &e) {
        answer = std::string("550 Command failed: ") + e.what() + ".";
    }
}

void TFtpServer::CommandREST(TFtpCtrlSocket &client, std::string &params, std::string &answer)
{
    const std::string text = TrimBlanks(params);
    int64_t offset = 0;
    // The whole trimmed text must parse as a decimal int64. "12ab" leaves end short of the text
    // end, and a value past the int64 range sets an error; both get 501.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), offset);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        // Every refusal resets the offset to 0, so an earlier REST cannot carry over to the next
        // transfer.
        client.RestartOffset = 0;
        answer = "501 Syntax error in parameter: '" + text + "' is not a valid integer value.";
        return;
    }
    // "-5" and "0" parse fine but are still refused here.
    if (offset <= 0) {
        client.RestartOffset = 0;
        answer = "501 Required byte offset parameter bad or missing.";
        return;
    }
    client.RestartOffset = offset;
    answer = "350 REST supported. Ready to resume at byte offset " + std::to_string(offset) + ".";
}

void TFtpServer::CommandRNFR(TFtpCtrlSocket &client, std::string &params, std::string &answer)
{
    if (params.empty()) {
        answer = "501 Syntax error is parameter.";
        return;
    }
    const std::string shown = NormalizeVirtualPath(client.CurrentDirectory, params);
    // Unlike DELE, directories pass here, so RNFR can name a folder as well as a file.
    const std::optional<TFtpEntryRef> entry = AllowedEntry(client, shown, true, OnValidateRnFr, TFtpAccess::Change);
    struct stat st { };
    if (!entry) {
        answer = "500 Cannot RNFR.";
        return;
    }
    if (!entry->Stat(st)) {
        answer = "550 '" + shown + "': no such file or directory.";
        return;
    }
    // The virtual path is kept so that RNTO can resolve the source again from the home folder.
    client.RenameFrom = client.View().LocalPath(shown);
    client.renameFromVirtual_ = shown;
    answer = "350 File exists, ready for destination name.";
}

void TFtpServer::CommandRNTO(TFtpCtrlSocket &client, std::string &params, std::string &answer)
{
    if (params.empty()) {
        answer = "501 Syntax error in parameter.";
        return;
    }
    // AcceptableNewName writes its own refusal into answer.
    if (!AcceptableNewName(params, answer))
        return;
    const std::string shown = NormalizeVirtualPath(client.CurrentDirectory, params);
    const std::optional<TFtpEntryRef> to = AllowedEntry(client, shown, true, OnValidateRnTo, TFtpAccess::Change);
    struct stat st { };
    if (!to) {
        answer = "500 Cannot RNTO.";
        return;
    }
    // An existing destination is refused up front. RENAME_NOREPLACE in renameat2 also refuses one
    // that appears between this check and the rename.
    if (to->Stat(st)) {
        answer = "553 '" + shown + "': file already exists.";
        return;
    }
    const std::string &fromShown = client.renameFromVirtual_;
    // An empty source path means no RNFR has succeeded on this connection.
    if (fromShown.empty()) {
        answer = "550 '': no such file or directory.";
        return;
    }
    // Both ends are resolved now, from the home folder, so that a folder
    // renamed since RNFR cannot lead outside it.
    const TFtpEntryRef from = client.View().Entry(fromShown);
    if (!from.Stat(st)) {
        answer = "550 '" + fromShown + "': no such file or directory.";
        return;
    }
    client.RenameTo = client.View().LocalPath(shown);
    // A nonzero Error on the destination entry means it could not be resolved fully, and the reply
    // is 450 without trying the rename.
    if (to->Error == 0 &&
        renameat2(from.Folder.Get(), from.Name.c_str(), to->Folder.Get(), to->Name.c_str(), RENAME_NOREPLACE) == 0)
        answer = "250 File '" + fromShown + "' renamed to '" + shown + "'.";
    else
        answer = "450 File '" + fromShown + "' can't be renamed.";
}

void TFtpServer::CommandMKD(TFtpCtrlSocket &client, std::string &params, std::string &answer)
{
    if (params.empty()) {
        answer = "501 Syntax error in parameter.";
        return;
    }
    if (!AcceptableNewName(params, answer))
        return;
    try {
        const std::string shown = NormalizeVirtualPath(client.CurrentDirectory, params);
        // Resolving the entry or local path may throw EFtpCtrlSocketException, which the catch
        // turns into a 550 carrying its message.
        const TFtpEntryRef entry = client.View().Entry(shown);
        const std::string path = client.View().LocalPath(shown);
        bool allowed = false;  // refused unless the application allows it
        // The hook receives the local filesystem path, not the virtual one.
        if (OnMakeDirectory)
            OnMakeDirectory(*this, client, path, allowed);
        struct stat st { };
        if (!allowed)
            answer = "550 '" + shown + "': can't create directory.";
        else if (entry.Stat(st))
            answer = "550 '" + shown + "': file or directory already exists.";
        else if (entry.Error == 0 && mkdirat(entry.Folder.Get(), entry.Name.c_str(), 0777) == 0)
            answer = "257 '" + shown + "': directory created.";
        else
            answer = "550 '" + shown + "': can't create directory.";
    } catch (const EFtpCtrlSocketException &e) {
        answer = std::string("550 '") + e.what() + "': can't create directory.";
    }
}

void TFtpServer::CommandRMD(TFtpCtrlSocket &client, std::string &params, std::string &answer)
{
    if (params.empty()) {
        answer = "501 Syntax error in parameter.";
        return;
    }
    const std::string shown = NormalizeVirtualPath(client.CurrentDirectory, params);
    // RMD reuses the OnValidateDele hook. unlinkat with AT_REMOVEDIR removes only an empty
    // directory, so a non-empty folder or a file falls to the final 550.
    const std::optional<TFtpEntryRef> entry = AllowedEntry(client, shown, true, OnValidateDele, TFtpAccess::Change);
    struct stat st { };
    if (!entry)
        answer = "550 '" + shown + "': can't remove directory.";
    else if (!entry->Stat(st))
        answer = "550 '" + shown + "': no such directory.";
    else if (unlinkat(entry->Folder.Get(), entry->Name.c_str(), AT_REMOVEDIR) == 0)
        answer = "250 '" + shown + "': directory removed.";
    else
        answer = "550 '" + shown + "': can't remove directory.";
}

void TFtpServer::CommandMDTM(TFtpCtrlSocket &client, std::string &params, std::string &answer)
{
    if (params.empty()) {
        answer = "501 Syntax error in MDTM parameter.";
        return;
    }
    try {
        const std::string shown = NormalizeVirtualPath(client.CurrentDirectory, params);
        struct stat st { };
        // Like SIZE, MDTM only answers for files; a directory gets 550.
        if (!client.View().Target(shown).Stat(st) || S_ISDIR(st.st_mode)) {
            answer = "550 '" + shown + "': no such file or directory.";
            return;
        }
        // An empty text from FtpTimeText means the time could not be formatted.
        const std::string time = FtpTimeText(st.st_mtim);
        answer = time.empty() ? "550 UTC File time retrieval failed" : "213 " + time;
    } catch (const std::exception &e) {
        answer = std::string("550 Command failed: ") + e.what() + ".";
    }
}

void TFtpServer::CommandFEAT(std::string &answer)
{
    // Feature lines start with a space and the closing line has no CRLF; the TLS features are
    // listed only when ServerTls is set.
    answer = "211-Features:\r\n";
    if (ServerTls)
        answer += " AUTH TLS\r\n"
                  " PBSZ\r\n"
                  " PROT\r\n";
    answer += " EPRT\r\n"
              " EPSV\r\n"
              " MDTM\r\n"
              " MLST type*;size*;modify*;perm*;unique*;\r\n"
              " REST STREAM\r\n"
              " SIZE\r\n"
              " UTF8\r\n"
              "211 End";
}

void TFtpServer::CommandOPTS(TFtpCtrlSocket &client, std::string &params, std::string &answer)
{
    const TFtpCommandLine option = ParseCommandLine(params);
    const std::string value = UpperAscii(TrimBlanks(option.Params));
    // The value is matched without regard to case; anything other than ON or OFF falls through to
    // 501.
    if (option.Keyword == "UTF8" && (value == "ON" || value == "OFF")) {
        client.utf8_ = value == "ON";
        answer = "200 UTF8 set to " + std::string(client.utf8_ ? "on" : "off") + ".";
    } else if (option.Keyword == "MLST") {
        answer = "200 MLST OPTS type;size;modify;perm;unique;";  // every fact is always sent
    } else {
        answer = "501 Option not understood.";
    }
}

void TFtpServer::CommandMLST(TFtpCtrlSocket &client, std::string &params, std::string &answer)
{
    const std::string shown = NormalizeVirtualPath(client.CurrentDirectory, params);
    const std::string folder = VirtualParent(shown);
    try {
        std::vector<TFtpDirEntry> entries;
        // The root has no parent folder to list, so its entry is built from a direct stat of "/"
        // and a write-access check on the view's local root.
        if (shown == "/") {
            struct stat st { };
            if (client.View().Target("/").Stat(st))
                entries.push_back({"/", true, access(client.View().Root().c_str(), W_OK) != 0, 0, st.st_mtim.tv_sec,
                                   st.st_dev, st.st_ino});
        } else {
            entries = ReadFolderEntries(client.View(), folder, VirtualName(shown));
        }
        if (entries.empty()) {
            answer = "550 '" + shown + "': no such file or directory.";
            return;
        }
        // The first match is renamed to the full virtual path, so the fact line shows the path the
        // client asked about.
        entries.front().Name = shown;
        answer = "250-Listing " + shown + "\r\n " + MachineListLine(entries.front()) + "\r\n250 End.";
    } catch (const EFtpCtrlSocketException &e) {
        answer = std::string("550 ") + e.what() + ".";
    }
}

void TFtpServer::CommandSTAT(TFtpCtrlSocket &client, std::string &params, std::string &answer)
{
    if (!TrimBlanks(params).empty()) {
        // STAT with a path needs a login; without one, the connection status below is given to
        // anyone.
        if (client.FtpState != ftpcReady) {
            answer = "530 Please login with USER and PASS.";
            return;
        }
        const std::string listing =
            BuildListingText(client, ListingPathParameter(params),
                             ListingShowsHidden(params) ? TFtpListingStyle::AllLines : TFtpListingStyle::Lines);
        std::string lines;
        // Each listing line gets a leading space so it cannot be read as a reply code. The last
        // piece without CRLF is taken to the end through npos, so "a\r\nb" becomes " a\r\n b\r\n".
        for (size_t start = 0; start < listing.size();) {
            const size_t end = listing.find("\r\n", start);
            lines += " " + listing.substr(start, end - start) + "\r\n";
            start = end == std::string::npos ? listing.size() : end + 2;
        }
        answer = "213-Status of " + TrimBlanks(params) + ":\r\n" + lines + "213 End of status.";
        return;
    }
    // ImageType and TransferInProgress give the type and data connection lines of the status.
    std::string state = client.FtpState == ftpcReady ? " Logged in as " + client.UserName : " Not logged in";
    answer = "211-dockhand FTP server status:\r\n Connected from " + client.PeerAddress + "\r\n" + state +
        "\r\n TYPE: " + (client.ImageType ? "BINARY" : "ASCII") + "\r\n" +
        (client.TransferInProgress() ? " A transfer is in progress\r\n" : " No data connection\r\n") +
        "211 End of status.";
}

void TFtpServer::CommandHELP(std::string &answer)
{
    answer = "214-The following commands are recognized:\r\n";
    std::string row;
    // Keywords are packed into rows that are flushed once they grow past 60 characters, so a row
    // may end a little longer. The leftover row is added after the loop.
    for (const TFtpSrvCommandTableItem &item : commands_) {
        row += " " + item.KeyWord;
        if (row.size() > 60) {
            answer += row + "\r\n";
            row.clear();
        }
    }
    if (!row.empty())
        answer += row + "\r\n";
    answer += "214 Help OK.";
}
