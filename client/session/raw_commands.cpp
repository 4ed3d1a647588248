/*
 * Decides what a line typed in the raw command box means. It tries each table row in order and
 * each row's masks in order. The first mask that fits sets the command and whether it needs a
 * connection, so where masks overlap, the earlier row wins. A line that fits no mask keeps the
 * defaults: sent to the server and needing a connection.
 */
#include "client/session/raw_commands.h"

#include <vector>

#include "common/mask.h"
#include "common/texts.h"

namespace {

// One row of the table: the masks that select it, whether the command is refused without an open
// session, and the command itself.
struct RawCommandRow {
    std::vector<const char *> Masks;
    bool NeedsConnection;
    RawCommand Command;
};

const std::vector<RawCommandRow> &Table()
{
    // Built once on first use and shared by every call.
    static const std::vector<RawCommandRow> table = {
        {{"LOCALDIR *", "LOCALCD *", "CDLOCAL *", "LCD *"}, false, RawCommand::LocalDir},
        {{"LCDUP", "LOCALCDUP"}, false, RawCommand::LocalUp},
        {{"INPUT", "QUICKINPUT", "CONNECT INPUT"}, false, RawCommand::QuickConnect},
        {{"TABLE", "DBTABLE", "CONNECT TABLE"}, false, RawCommand::SiteTable},
        {{"CLEAR HISTROY URL"}, false, RawCommand::ClearAddressHistory},
        {{"FTP://*", "HTTP://*", "MAILTO:*"}, false, RawCommand::Address},
        {{"CLEAR CACHE"}, true, RawCommand::ClearCache},
        {{"CDUP", "UP"}, true, RawCommand::RemoteUp},
        {{"CWD *", "LIST *", "CD *"}, true, RawCommand::GoDir},
        {{"REFRESH", "LIST", "LS", "RELIST", "DIR"}, true, RawCommand::Refresh},
        {{"UPLOAD *", "PUT *"}, true, RawCommand::Upload},
        {{"ASYNCUPLOAD *"}, true, RawCommand::AsyncUpload},
        {{"SYNCUPLOAD *"}, true, RawCommand::SyncUpload},
        {{"ASYNCDOWNLOAD *"}, true, RawCommand::AsyncDownload},
        {{"SYNCDOWNLOAD *"}, true, RawCommand::SyncDownload},
        {{"DOWNLOAD *", "DOWN *", "GET *"}, true, RawCommand::Download},
        {{"RUN *"}, true, RawCommand::Run},
        {{"VIEW *"}, true, RawCommand::View},
        {{"EDIT *"}, true, RawCommand::Edit},
        {{"CREATE TEXT"}, true, RawCommand::CreateText},
        {{"SEL *", "SELECT *", "SELECTED *"}, true, RawCommand::Select},
    };
    return table;
}

}  // namespace

RawCommandMatch MatchRawCommand(const std::string &line)
{
    RawCommandMatch match;
    for (const RawCommandRow &row : Table()) {
        for (const char *mask : row.Masks) {
            // MatchMask is called with true as its first argument on every call here.
            if (MatchMask(true, mask, line)) {
                match.Command = row.Command;
                match.NeedsConnection = row.NeedsConnection;
                const std::string pattern = mask;
                if (pattern.size() > 2 && pattern.compare(pattern.size() - 2, 2, " *") == 0)
                    match.Argument = TokenRest(line, ' ');
                return match;
            }
        }
    }
    // No mask fitted, so the defaults stand: SendToServer, needing a connection, with an empty
    // argument.
    return match;
}
